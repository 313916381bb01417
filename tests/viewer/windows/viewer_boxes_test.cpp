// The built viewer's failures under Windows: each one a system message box
// of its own, alone, with the error icon and one OK button; pressing OK ends
// the program with exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/viewer/test_picture.h"
#include "tests/viewer/windows/viewer_windows.h"
#include "tests/viewer/windows/window_probe.h"

namespace {

using namespace std::chrono_literals;
using qpx_test::Screenshot;

// The parts of a message box, as its controls tell them.
struct BoxContents {
  std::wstring text;                  // the message (static control without an icon)
  std::vector<std::wstring> buttons;  // button texts, in order
  HWND okButton = nullptr;            // the button with the id IDOK
  HWND icon = nullptr;                // the static control showing an icon
};

BoxContents ReadBox(HWND box) {
  BoxContents contents;
  for (HWND control : qpx_test::Children(box)) {
    const std::wstring kind = qpx_test::ClassName(control);
    if (_wcsicmp(kind.c_str(), L"Button") == 0) {
      contents.buttons.push_back(qpx_test::WindowText(control));
      if (GetDlgCtrlID(control) == IDOK) contents.okButton = control;
    } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
      if ((GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        contents.icon = control;
      } else if (!qpx_test::WindowText(control).empty()) {
        contents.text = qpx_test::WindowText(control);
      }
    }
  }
  return contents;
}

// The system icon drawn as a static control draws it: over the face colour,
// stretched to the control's size.
Screenshot DrawSystemIcon(LPCWSTR name, int width, int height) {
  Screenshot shot;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ original = SelectObject(memory, bitmap);
  const RECT all{0, 0, width, height};
  FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
  DrawIconEx(memory, 0, 0, LoadIconW(nullptr, name), width, height, 0, nullptr, DI_NORMAL);
  GdiFlush();
  shot.width = width;
  shot.height = height;
  const auto* words = static_cast<const std::uint32_t*>(bits);
  for (int i = 0; i < width * height; ++i) shot.pixels.push_back(words[i] & 0xFFFFFF);
  SelectObject(memory, original);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}

long Difference(const Screenshot& a, const Screenshot& b) {
  if (a.pixels.size() != b.pixels.size()) return -1;
  long sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) sum += std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF));
  }
  return sum;
}

// The system icon that the control shows, judged by its pixels on the screen
// against each of the four message box icons.
std::wstring IconShown(HWND iconControl) {
  RECT place{};
  GetWindowRect(iconControl, &place);
  bool drawn = false;
  const Screenshot shown = qpx_test::WaitForClient(
      iconControl, [](const Screenshot& s) { return std::count(s.pixels.begin(), s.pixels.end(), s.pixels[0]) < long(s.pixels.size()); },
      qpx_test::kPatience, drawn);
  if (!drawn) return L"nothing";
  const struct {
    LPCWSTR id;
    const wchar_t* name;
  } icons[] = {{IDI_ERROR, L"error"}, {IDI_WARNING, L"warning"}, {IDI_INFORMATION, L"information"},
               {IDI_QUESTION, L"question"}};
  std::wstring best = L"none";
  long bestDifference = -1;
  for (const auto& icon : icons) {
    const long difference = Difference(shown, DrawSystemIcon(icon.id, shown.width, shown.height));
    if (difference >= 0 && (bestDifference < 0 || difference < bestDifference)) {
      bestDifference = difference;
      best = icon.name;
    }
  }
  return best;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string ScreenshotPath(std::string name) {
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return (qpx_test::TestProgramFolder() / ("viewer_windows_box_" + name + ".png")).string();
}

TEST(ViewerMessageBoxTest, EachFailureShowsItsOwnBoxAloneAndPressingOkEndsTheProgramWithZero) {
  qpx_test::TempFolder folder;
  const auto& dir = folder.path();
  const std::vector<std::uint8_t> pixels = qpx_test::MakePicture(8, 8);
  ASSERT_TRUE(qpx_test::WriteQpxFile(dir / L"picture.png", pixels, 8, 8));  // a real QPX file, a wrong name
  ASSERT_TRUE(qpx_test::WriteFile(dir / L"seventeen.qpx", std::vector<std::uint8_t>(17, 0x51)));
  // Sides above 32767 are refused as the image facility cannot hold them.
  ASSERT_TRUE(qpx_test::WriteQpxFile(dir / L"wide.qpx", std::vector<std::uint8_t>(32768 * 4, 0x80), 32768, 1));
  ASSERT_TRUE(qpx_test::WriteQpxFile(dir / L"tall.qpx", std::vector<std::uint8_t>(40000 * 4, 0x80), 1, 40000));

  const std::wstring noFile = L"No file as parameter.";
  const std::wstring wrongType = L"Not supportet file type.";
  const std::wstring cannotLoad = L"Can't load QPX.";
  const struct {
    const char* name;
    std::wstring arguments;  // after the program's quoted name
    std::wstring message;
  } cases[] = {
      {"no argument", L"", noFile},
      {"spaces only", L"   ", noFile},
      {"empty quoted argument", L" \"\" " + qpx_test::Quoted((dir / L"picture.png").wstring()), noFile},
      {"wrong extension", L" " + qpx_test::Quoted((dir / L"picture.png").wstring()), wrongType},
      {"no extension", L" " + qpx_test::Quoted((dir / L"old.files\\picture").wstring()), wrongType},
      // A quoted word ends at the next quote, a backslash before it
      // included: the path is a folder, not "a b\" c.qpx".
      {"quoted folder", L" " + qpx_test::Quoted((dir / L"a b\\").wstring()) + L" c.qpx", wrongType},
      {"missing file", L" " + qpx_test::Quoted((dir / L"missing.qpx").wstring()), cannotLoad},
      {"17-byte file", L" " + qpx_test::Quoted((dir / L"seventeen.qpx").wstring()), cannotLoad},
      {"32768 wide", L" " + qpx_test::Quoted((dir / L"wide.qpx").wstring()), cannotLoad},
      {"40000 tall", L" " + qpx_test::Quoted((dir / L"tall.qpx").wstring()), cannotLoad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qpx_test::StartedProgram viewer = qpx_test::StartViewer(c.arguments);
    ASSERT_TRUE(viewer.started()) << "cannot start " << Narrow(qpx_test::ViewerPath());
    const HWND box = qpx_test::WaitForTopLevel(viewer.id(), qpx_test::kBoxTitle, qpx_test::kPatience);
    ASSERT_NE(box, nullptr) << "no message box";

    // The system's message box, the program's only window, owned by none.
    EXPECT_EQ(qpx_test::ClassName(box), L"#32770");
    EXPECT_EQ(qpx_test::VisibleTopLevels(viewer.id()), std::vector<HWND>{box});
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    const BoxContents contents = ReadBox(box);
    EXPECT_EQ(Narrow(contents.text), Narrow(c.message));
    EXPECT_EQ(contents.buttons, std::vector<std::wstring>{L"OK"});
    ASSERT_NE(contents.okButton, nullptr);
    ASSERT_NE(contents.icon, nullptr);
    EXPECT_EQ(Narrow(IconShown(contents.icon)), "error");
    RECT boxPlace{};
    GetWindowRect(box, &boxPlace);
    EXPECT_TRUE(qpx_test::WritePng(ScreenshotPath(c.name), qpx_test::CaptureScreen(boxPlace)));

    EXPECT_FALSE(viewer.WaitForExit(100ms)) << "ended before the box was dismissed";
    // What the OK button sends when it is clicked.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(contents.okButton));
    EXPECT_EQ(viewer.WaitForExit(qpx_test::kPatience), 0u);
  }
}

}  // namespace
