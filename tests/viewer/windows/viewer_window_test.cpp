// The built viewer's window under Windows, seen and driven from another
// program as a user and the system would: what the client area shows pixel
// by pixel, its size, the window's kind, its repainting, and every way of
// closing it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/viewer/test_picture.h"
#include "tests/viewer/windows/viewer_windows.h"
#include "tests/viewer/windows/window_probe.h"

namespace {

using namespace std::chrono_literals;
using qpx_test::Screenshot;

int Channel(std::uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 0xFF); }

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", value);
  return text;
}

std::uint32_t Rgb(const std::array<std::uint8_t, 4>& pixel) {
  return static_cast<std::uint32_t>(pixel[2]) << 16 | static_cast<std::uint32_t>(pixel[1]) << 8 | pixel[0];
}

// The pixel blended by its straight alpha over the background: opaque and
// transparent pixels exactly, the others within 2 of the exact blend (the
// premultiplied picture is rounded once, the blend once more).
bool MatchesBlend(std::uint32_t shown, const std::array<std::uint8_t, 4>& pixel, std::uint32_t background) {
  const double a = pixel[3] / 255.0;
  const int colours[3] = {pixel[2], pixel[1], pixel[0]};  // R, G, B
  for (int i = 0; i < 3; ++i) {
    const int shift = 16 - 8 * i;
    const double exact = a * colours[i] + (1 - a) * Channel(background, shift);
    const double tolerance = (pixel[3] == 0 || pixel[3] == 255) ? 0 : 2;
    if (std::abs(Channel(shown, shift) - exact) > tolerance) return false;
  }
  return true;
}

// The number of picture pixels that do not show as `expected` says, with the
// first few reported.
int WrongPixels(const Screenshot& shot, int width, int height,
                const std::function<bool(std::uint32_t shown, const std::array<std::uint8_t, 4>& pixel)>& expected) {
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto pixel = qpx_test::PicturePixel(x, y, width);
      if (!expected(shot.At(x, y), pixel) && ++wrong <= 8) {
        ADD_FAILURE() << "pixel " << x << "," << y << " (" << Hex(Rgb(pixel)) << " alpha " << int{pixel[3]}
                      << ") shows " << Hex(shot.At(x, y));
      }
    }
  }
  return wrong;
}

bool PictureShows(const Screenshot& shot, int width, int height, std::uint32_t background) {
  if (shot.width < width || shot.height < height) return false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!MatchesBlend(shot.At(x, y), qpx_test::PicturePixel(x, y, width), background)) return false;
    }
  }
  return true;
}

// Everything outside width x height shows the background.
bool BackgroundAround(const Screenshot& shot, int width, int height, std::uint32_t background) {
  for (int y = 0; y < shot.height; ++y) {
    for (int x = y < height ? width : 0; x < shot.width; ++x) {
      if (shot.At(x, y) != background) return false;
    }
  }
  return true;
}

// The DPI awareness of another program's window; nothing where the system
// cannot tell.
std::optional<DPI_AWARENESS> WindowDpiAwareness(HWND window) {
  using WindowContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
  using ContextAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto windowContext =
      reinterpret_cast<WindowContext>(reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
  const auto contextAwareness = reinterpret_cast<ContextAwareness>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (windowContext == nullptr || contextAwareness == nullptr) return std::nullopt;
  return contextAwareness(windowContext(window));
}

SIZE ClientSize(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return {client.right, client.bottom};
}

// Resizes another program's window so that its client area becomes
// width x height, as a user dragging its border would.
void ResizeClient(HWND window, int width, int height) {
  RECT outer{};
  GetWindowRect(window, &outer);
  const SIZE client = ClientSize(window);
  SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + width - client.cx,
               outer.bottom - outer.top + height - client.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Handles the messages of the test's own windows.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

std::string ScreenshotPath(const std::string& name) {
  return (qpx_test::TestProgramFolder() / ("viewer_windows_" + name + ".png")).string();
}

class ViewerWindowTest : public ::testing::Test {
 protected:
  // Writes the test picture of the given size and starts the viewer on it;
  // the viewer's window, or nullptr.
  // `program` replaces the built viewer by a copy of it.
  HWND StartOn(const std::filesystem::path& path, int width, int height, const std::wstring& program = {}) {
    std::filesystem::create_directories(path.parent_path());
    if (!qpx_test::WriteQpxFile(path, qpx_test::MakePicture(width, height), width, height)) return nullptr;
    const std::wstring arguments = L" " + qpx_test::Quoted(path.wstring());
    viewer_ = program.empty() ? qpx_test::StartViewer(arguments)
                              : qpx_test::StartedProgram::Start(program, qpx_test::Quoted(program) + arguments);
    if (!viewer_.started()) return nullptr;
    return qpx_test::WaitForTopLevel(viewer_.id(), qpx_test::kWindowTitlePrefix + path.wstring(), qpx_test::kPatience);
  }

  qpx_test::TempFolder folder_;
  qpx_test::StartedProgram viewer_;
};

TEST_F(ViewerWindowTest, ShowsThePictureBlendedOverTheFaceColourThroughResizingCoveringAndMinimising) {
  constexpr int kWidth = 160, kHeight = 80;
  // A path with spaces and letters outside ASCII reaches the title unchanged.
  const std::filesystem::path path = folder_.path() / L"Bilder f\u00fcr Tests" / L"Sprite \u00d6l.qpx";
  const HWND window = StartOn(path, kWidth, kHeight);
  ASSERT_NE(window, nullptr) << "no viewer window";

  // The program's only window: a normal, visible top-level window with
  // caption, system menu, minimise button and sizing border, no maximise
  // button. (Its class, which another program cannot read under Wine, is
  // the window system test's.)
  EXPECT_EQ(qpx_test::VisibleTopLevels(viewer_.id()), std::vector<HWND>{window});
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  for (DWORD bit : {DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(WS_MINIMIZEBOX), DWORD(WS_THICKFRAME)}) {
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  }
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
  EXPECT_EQ(style & WS_CHILD, 0u);
  EXPECT_TRUE(IsWindowVisible(window));
  // The manifest's per-monitor DPI awareness has reached the window (the
  // functions exist from Windows 10 1607 on, and in Wine).
  if (const std::optional<DPI_AWARENESS> awareness = WindowDpiAwareness(window)) {
    EXPECT_EQ(*awareness, DPI_AWARENESS_PER_MONITOR_AWARE);
  }
  EXPECT_FALSE(IsIconic(window));
  EXPECT_FALSE(IsZoomed(window));

  // The client area is the picture's size, and the image view one child at
  // (0, 0) of that size.
  const SIZE client = ClientSize(window);
  EXPECT_EQ(client.cx, kWidth);
  EXPECT_EQ(client.cy, kHeight);
  const std::vector<HWND> children = qpx_test::Children(window);
  ASSERT_EQ(children.size(), 1u);
  const HWND view = children[0];
  const RECT place = qpx_test::PlaceInParent(view);
  EXPECT_EQ(place.left, 0);
  EXPECT_EQ(place.top, 0);
  EXPECT_EQ(place.right, kWidth);
  EXPECT_EQ(place.bottom, kHeight);

  // What the screen shows: opaque pixels unchanged, transparent ones as the
  // face colour, the others blended over it.
  const std::uint32_t face = qpx_test::FaceColour();
  std::printf("face colour: %s\n", Hex(face).c_str());
  bool drawn = false;
  const Screenshot shot = qpx_test::WaitForClient(
      window, [&](const Screenshot& s) { return PictureShows(s, kWidth, kHeight, face); }, qpx_test::kPatience, drawn);
  EXPECT_TRUE(qpx_test::WritePng(ScreenshotPath("window"), shot));
  ASSERT_EQ(shot.width, kWidth);
  ASSERT_EQ(shot.height, kHeight);
  if (!drawn) {
    EXPECT_EQ(WrongPixels(shot, kWidth, kHeight, [&](std::uint32_t shown, const auto& pixel) {
                return MatchesBlend(shown, pixel, face);
              }),
              0)
        << "see " << ScreenshotPath("window");
  }

  // Enlarged, the window shows the face colour beside and below the picture,
  // which stays at (0, 0) at its own size.
  constexpr int kWideWidth = kWidth + 60, kWideHeight = kHeight + 40;
  ResizeClient(window, kWideWidth, kWideHeight);
  const Screenshot wide = qpx_test::WaitForClient(
      window,
      [&](const Screenshot& s) {
        return s.width == kWideWidth && s.height == kWideHeight && PictureShows(s, kWidth, kHeight, face) &&
               BackgroundAround(s, kWidth, kHeight, face);
      },
      qpx_test::kPatience, drawn);
  EXPECT_TRUE(qpx_test::WritePng(ScreenshotPath("window_enlarged"), wide));
  EXPECT_TRUE(drawn) << "see " << ScreenshotPath("window_enlarged");
  EXPECT_EQ(qpx_test::PlaceInParent(view).right, kWidth);

  // Covered by another program's window and uncovered, it paints again.
  const RECT all{0, 0, kWideWidth, kWideHeight};
  RECT onScreen = all;
  MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&onScreen), 2);
  WNDCLASSW black{};
  black.lpfnWndProc = DefWindowProcW;
  black.hInstance = GetModuleHandleW(nullptr);
  black.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  black.lpszClassName = L"QpxTestCover";
  RegisterClassW(&black);
  HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"QpxTestCover", L"", WS_POPUP | WS_VISIBLE,
                               onScreen.left, onScreen.top, kWideWidth, kWideHeight, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(cover, nullptr);
  UpdateWindow(cover);
  qpx_test::WaitForClient(
      window,
      [](const Screenshot& s) {
        PumpMessages();
        return s.At(0, 0) == 0 && s.At(s.width - 1, s.height - 1) == 0;
      },
      qpx_test::kPatience, drawn);
  EXPECT_TRUE(drawn) << "the cover does not show";
  DestroyWindow(cover);
  PumpMessages();
  const Screenshot uncovered = qpx_test::WaitForClient(
      window,
      [&](const Screenshot& s) {
        return PictureShows(s, kWidth, kHeight, face) && BackgroundAround(s, kWidth, kHeight, face);
      },
      qpx_test::kPatience, drawn);
  EXPECT_TRUE(qpx_test::WritePng(ScreenshotPath("window_uncovered"), uncovered));
  EXPECT_TRUE(drawn) << "not painted again; see " << ScreenshotPath("window_uncovered");

  // Minimised by its button and restored, it paints again.
  ShowWindowAsync(window, SW_MINIMIZE);
  const auto deadline = std::chrono::steady_clock::now() + qpx_test::kPatience;
  while (!IsIconic(window) && std::chrono::steady_clock::now() < deadline) Sleep(20);
  EXPECT_TRUE(IsIconic(window)) << "not minimised";
  ShowWindowAsync(window, SW_RESTORE);
  const Screenshot restored = qpx_test::WaitForClient(
      window,
      [&](const Screenshot& s) {
        return !IsIconic(window) && s.width == kWideWidth && s.height == kWideHeight &&
               PictureShows(s, kWidth, kHeight, face) && BackgroundAround(s, kWidth, kHeight, face);
      },
      qpx_test::kPatience, drawn);
  EXPECT_TRUE(drawn) << "not restored and painted; client " << restored.width << "x" << restored.height;

  // Made smaller, the window cuts the picture off; nothing moves or scales.
  constexpr int kSmallWidth = kWidth / 2, kSmallHeight = kHeight / 2 + 3;
  ResizeClient(window, kSmallWidth, kSmallHeight);
  const Screenshot small = qpx_test::WaitForClient(
      window,
      [&](const Screenshot& s) {
        return s.width == ClientSize(window).cx && s.height == ClientSize(window).cy && s.width < kWidth &&
               PictureShows(s, s.width, std::min<int>(s.height, kHeight), face);
      },
      qpx_test::kPatience, drawn);
  EXPECT_TRUE(drawn) << "client " << small.width << "x" << small.height;
  EXPECT_EQ(qpx_test::PlaceInParent(view).right, kWidth);
  EXPECT_EQ(qpx_test::PlaceInParent(view).bottom, kHeight);

  // A close request from another program.
  EXPECT_FALSE(viewer_.WaitForExit(100ms)) << "ended before it was asked to";
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer_.WaitForExit(qpx_test::kPatience), 0u);
}

// Alt+F4 as the keyboard delivers it to the focused window: F4 pressed and
// released while Alt is down, as system keys. (Posted to the window rather
// than typed: the Wine prefix, and with it the keyboard focus, is shared
// with the tests running beside this one.)
void PressAltF4(HWND window) {
  constexpr LPARAM kAltDown = LPARAM{1} << 29;
  const UINT scanCode = MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC);
  const LPARAM press = 1 | static_cast<LPARAM>(scanCode) << 16 | kAltDown;
  const LPARAM release = press | LPARAM{1} << 30 | LPARAM{1} << 31;
  PostMessageW(window, WM_SYSKEYDOWN, VK_F4, press);
  PostMessageW(window, WM_SYSKEYUP, VK_F4, release);
}

TEST_F(ViewerWindowTest, EveryKindOfCloseRequestEndsTheProgramWithZero) {
  enum class Close { Posted, Sent, SystemCommand, AltF4 };
  const struct {
    const char* name;
    Close how;
  } cases[] = {
      {"WM_CLOSE posted by another program", Close::Posted},
      {"WM_CLOSE sent by another program", Close::Sent},
      {"close button or Close in the system menu", Close::SystemCommand},
      {"Alt+F4", Close::AltF4},
  };
  const std::uint32_t face = qpx_test::FaceColour();
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A one-pixel picture: the window may be larger than asked for (the
    // system's smallest window), the pixel at the top-left corner and the
    // rest the face colour.
    const HWND window = StartOn(folder_.path() / (L"dot" + std::to_wstring(run++) + L".qpx"), 1, 1);
    ASSERT_NE(window, nullptr) << "no viewer window";
    const SIZE client = ClientSize(window);
    EXPECT_GE(client.cx, 1);
    EXPECT_GE(client.cy, 1);
    bool drawn = false;
    const Screenshot shot = qpx_test::WaitForClient(
        window, [&](const Screenshot& s) { return s.At(0, 0) == 0xFF0000 && BackgroundAround(s, 1, 1, face); },
        qpx_test::kPatience, drawn);
    EXPECT_TRUE(drawn) << "the corner shows " << Hex(shot.At(0, 0));

    EXPECT_FALSE(viewer_.WaitForExit(100ms)) << "ended before it was asked to";
    switch (c.how) {
      case Close::Posted: PostMessageW(window, WM_CLOSE, 0, 0); break;
      case Close::Sent: {
        // Handled without destroying the window: the call returns 0.
        DWORD_PTR result = 1;
        EXPECT_TRUE(SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &result));
        EXPECT_EQ(result, 0u);
        break;
      }
      case Close::SystemCommand: PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); break;
      case Close::AltF4: PressAltF4(window); break;
    }
    EXPECT_EQ(viewer_.WaitForExit(qpx_test::kPatience), 0u);
  }
}

TEST_F(ViewerWindowTest, APictureOfTheLargestSideOpensAWindowAndCloses) {
  const HWND window = StartOn(folder_.path() / L"line.qpx", 32767, 1);
  ASSERT_NE(window, nullptr) << "no viewer window";
  // The window is as large as the system allows; the view is the picture's.
  const std::vector<HWND> children = qpx_test::Children(window);
  ASSERT_EQ(children.size(), 1u);
  const RECT place = qpx_test::PlaceInParent(children[0]);
  EXPECT_EQ(place.right - place.left, 32767);
  EXPECT_EQ(place.bottom - place.top, 1);
  const SIZE client = ClientSize(window);
  std::printf("client area for 32767 x 1: %ld x %ld\n", client.cx, client.cy);
  EXPECT_GE(client.cx, 1);
  EXPECT_GE(client.cy, 1);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer_.WaitForExit(qpx_test::kPatience), 0u);
}

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Wine keeps a library from loading into the programs of one name when its
// registry says so (Windows cannot): a copy of the viewer under a name of its
// own runs without msimg32.dll.
class ScopedDisabledLibrary {
 public:
  ScopedDisabledLibrary(const std::wstring& programName, const wchar_t* library)
      : key_(L"Software\\Wine\\AppDefaults\\" + programName) {
    set_ = RegSetKeyValueW(HKEY_CURRENT_USER, (key_ + L"\\DllOverrides").c_str(), library, REG_SZ, L"",
                           sizeof(wchar_t)) == ERROR_SUCCESS;
  }
  ~ScopedDisabledLibrary() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
  ScopedDisabledLibrary(const ScopedDisabledLibrary&) = delete;
  ScopedDisabledLibrary& operator=(const ScopedDisabledLibrary&) = delete;
  bool set() const { return set_; }

 private:
  std::wstring key_;
  bool set_ = false;
};

TEST_F(ViewerWindowTest, WithoutAlphaBlendTheColourBytesShowAsTheyAre) {
  if (!UnderWine()) GTEST_SKIP() << "needs Wine's DLL overrides";
  const std::wstring name = L"QpxViewerUnblended" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  const std::filesystem::path copy = folder_.path() / name;
  ASSERT_TRUE(std::filesystem::copy_file(qpx_test::ViewerPath(), copy));
  const ScopedDisabledLibrary noAlphaBlend(name, L"msimg32");
  ASSERT_TRUE(noAlphaBlend.set());
  constexpr int kWidth = 160, kHeight = 64;
  const HWND window = StartOn(folder_.path() / L"unblended.qpx", kWidth, kHeight, copy.wstring());
  ASSERT_NE(window, nullptr) << "no viewer window";
  const auto asStored = [&](std::uint32_t shown, const std::array<std::uint8_t, 4>& pixel) {
    return shown == Rgb(pixel);
  };
  bool drawn = false;
  const Screenshot shot = qpx_test::WaitForClient(
      window,
      [&](const Screenshot& s) {
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) {
            if (!asStored(s.At(x, y), qpx_test::PicturePixel(x, y, kWidth))) return false;
          }
        }
        return true;
      },
      qpx_test::kPatience, drawn);
  EXPECT_TRUE(qpx_test::WritePng(ScreenshotPath("window_unblended"), shot));
  if (!drawn) {
    EXPECT_EQ(WrongPixels(shot, kWidth, kHeight, asStored), 0);
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer_.WaitForExit(qpx_test::kPatience), 0u);
}

}  // namespace
