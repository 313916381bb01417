/*
 * Looks at another process from outside, through window enumeration, window messages and copies of
 * the desktop's pixels. WaitForTopLevel and WaitForClient poll until their condition holds or a
 * deadline passes, and both look at least once even with a zero timeout. A screenshot travels from
 * CaptureScreen through CaptureClient to the caller's predicate in WaitForClient. Since pixels are
 * read from the screen and not from the window, whatever covers the window appears in the shot. A
 * failed capture is a Screenshot of width 0.
 */
#include "tests/viewer/windows/window_probe.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <thread>

namespace qpx_test {

namespace {

struct TopLevelSearch {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM search) {
  auto* wanted = reinterpret_cast<TopLevelSearch*>(search);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == wanted->processId && IsWindowVisible(window)) wanted->found.push_back(window);
  // TRUE keeps EnumWindows going, so a process with several windows has them all collected; FALSE
  // would stop at the first.
  return TRUE;
}

// How often a waiting test looks again; only the deadline ends a wait.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

std::vector<HWND> VisibleTopLevels(DWORD processId) {
  TopLevelSearch search{processId, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForTopLevel(DWORD processId, const std::wstring& title, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    // The list is taken afresh on each pass, because the window may appear, or get its title, only
    // after the process has been running for a while.
    for (HWND window : VisibleTopLevels(processId)) {
      if (WindowText(window) == title) return window;
    }
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return nullptr;
}

std::wstring WindowText(HWND window) {
  // WM_GETTEXT rather than GetWindowTextW, which does not ask windows of
  // other programs for their controls' texts.
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return {};
  // WM_GETTEXTLENGTH leaves out the terminating null, while the size given to WM_GETTEXT includes
  // it, hence the extra character. For "abc" the buffer holds 4, WM_GETTEXT returns 3, and the
  // resize below drops the null so that comparisons with a title work.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, 256);
  return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::vector<HWND> Children(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

RECT PlaceInParent(HWND window) {
  RECT place{};
  GetWindowRect(window, &place);
  // GetParent returns the owner for an owned top-level window, so the WS_CHILD style decides
  // whether the rectangle is converted or stays in screen coordinates.
  if (HWND parent = GetParent(window); parent != nullptr && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0) {
    // The RECT is mapped as two points, its corners. With the parent's client area starting at
    // (300, 200) on the screen, a child at (300, 200)-(460, 280) becomes (0, 0)-(160, 80).
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
  }
  return place;
}

Screenshot CaptureScreen(const RECT& area) {
  Screenshot shot;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width < 1 || height < 1) return shot;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return shot;
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so its first word is the top-left pixel, as
  // Screenshot::At expects. At 32 bits a pixel the rows need no padding and can be read as one
  // run.
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory != nullptr && bitmap != nullptr && bits != nullptr) {
    HGDIOBJ original = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY)) {
      // GDI may batch drawing calls; the flush completes the copy before the bitmap's memory is
      // read directly.
      GdiFlush();
      const auto* words = static_cast<const std::uint32_t*>(bits);
      // The size is set only once the copy has succeeded, so every failure above leaves the shot
      // at 0 x 0.
      shot.width = width;
      shot.height = height;
      shot.pixels.reserve(static_cast<std::size_t>(width) * height);
      for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        // The top byte of a 32-bit BI_RGB pixel carries no colour. Clearing it lets callers
        // compare whole values with 0xRRGGBB colours.
        shot.pixels.push_back(words[i] & 0xFFFFFF);
      }
    }
    // A bitmap must not be deleted while it is selected into a device context, so the original
    // goes back first.
    SelectObject(memory, original);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}

Screenshot CaptureClient(HWND window) {
  RECT client{};
  if (!GetClientRect(window, &client)) return {};
  MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  return CaptureScreen(client);
}

Screenshot WaitForClient(HWND window, const std::function<bool(const Screenshot&)>& accept,
                         std::chrono::milliseconds timeout, bool& accepted) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Screenshot shot;
  do {
    shot = CaptureClient(window);
    // The predicate never sees an empty shot, so it may read At(0, 0) without checking the size.
    // It must check before reading further out, as the window can have any size at that moment.
    accepted = shot.width > 0 && accept(shot);
    if (accepted) return shot;
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return shot;
}

bool WritePng(const std::string& path, const Screenshot& shot) {
  if (shot.width < 1 || shot.height < 1) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row(static_cast<std::size_t>(shot.width) * 3);
  // libpng reports errors by jumping back to this point. The row buffer and the file are created
  // before it, so the return here still releases both.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(shot.width), static_cast<png_uint_32>(shot.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t rgb = shot.At(x, y);
      // PNG wants the bytes in the order red, green, blue: 0x123456 is stored as 12, 34, 56.
      row[x * 3] = static_cast<png_byte>(rgb >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(rgb);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::uint32_t FaceColour() {
  // COLORREF has red in its lowest byte, the reverse of the screenshots' order: 0x00C8D0D4 becomes
  // 0xD4D0C8.
  const COLORREF colour = GetSysColor(COLOR_BTNFACE);  // 0x00BBGGRR
  return static_cast<std::uint32_t>(GetRValue(colour)) << 16 | static_cast<std::uint32_t>(GetGValue(colour)) << 8 |
         GetBValue(colour);
}

}  // namespace qpx_test
