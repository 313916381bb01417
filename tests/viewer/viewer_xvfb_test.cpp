// The built viewer on a private X server, seen and driven as a user and a
// window manager would: what the window shows, pixel by pixel, how it closes,
// and the message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "qpx/codec.h"
#include "tests/support/test_images.h"
#include "tests/viewer/test_picture.h"
#include "tests/viewer/viewer_process.h"
#include "tests/viewer/x_probe.h"
#include "tests/viewer/x_server.h"

namespace {

using namespace std::chrono_literals;
using qpx_test::Screenshot;

constexpr auto kPatience = 15s;  // generous: sanitizer builds start GTK slowly
const std::string kBoxTitle = "QPX Viewer v0.01";

using qpx_test::MakePicture;
using qpx_test::PicturePixel;

// Colour of channel `shift` (16 red, 8 green, 0 blue) of a 0xRRGGBB value.
int Channel(std::uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 0xFF); }

// The pixel blended by its straight alpha over the background.
bool MatchesBlend(std::uint32_t shown, const std::array<std::uint8_t, 4>& pixel, std::uint32_t background) {
  const double a = pixel[3] / 255.0;
  const int colours[3] = {pixel[2], pixel[1], pixel[0]};  // R, G, B
  for (int i = 0; i < 3; ++i) {
    const int shift = 16 - 8 * i;
    const double exact = a * colours[i] + (1 - a) * Channel(background, shift);
    // Opaque and transparent pixels are exact; blended ones within 1.
    const double tolerance = (pixel[3] == 0 || pixel[3] == 255) ? 0 : 1;
    if (std::abs(Channel(shown, shift) - exact) > tolerance) return false;
  }
  return true;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", value);
  return text;
}

class ViewerOnXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qpx_test::XServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(server_.Start(dir_.File("xvfb.log"), error)) << error;
    qpx_test::InstallQuietXErrorHandler();
  }

  qpx_test::XDisplay* display() { return server_.display(); }

  std::string WritePicture(const std::string& name, int width, int height) {
    const std::vector<std::uint8_t> pixels = MakePicture(width, height);
    QpxBlock file = EncodeQpx(pixels.data(), width, height, QpxFilter::Average, QpxChannelOrder::AlphaSort,
                              QpxMethod::Zlib, 9);
    EXPECT_TRUE(file);
    const std::string path = dir_.File(name);
    EXPECT_TRUE(qpx_test::WriteBytes(path, std::vector<std::uint8_t>(file.data(), file.data() + file.size())));
    return path;
  }

  qpx_test::ChildProcess Start(const std::vector<std::string>& parameters) {
    return qpx_test::StartViewer(parameters, server_.name(), log());
  }
  std::string log() const { return dir_.File("viewer.log"); }
  std::string Output() const { return "viewer output:\n" + qpx_test::ReadText(log()); }
  // GLib's criticals and warnings mean the window system was misused.
  void ExpectNoToolkitComplaints() const {
    const std::string output = qpx_test::ReadText(log());
    EXPECT_EQ(output.find("-CRITICAL **"), std::string::npos) << output;
    EXPECT_EQ(output.find("-WARNING **"), std::string::npos) << output;
  }

  static std::string ScreenshotPath(const std::string& name) {
    return std::string(QPX_SCREENSHOT_DIR) + "/" + name + ".png";
  }

  qpx_test::TempDir dir_;
  qpx_test::XServer server_;
};

TEST_F(ViewerOnXvfbTest, ShowsThePictureBlendedOverTheWindowBackgroundAndClosesOnRequest) {
  constexpr int kWidth = 100, kHeight = 70;
  const std::string path = WritePicture("sprite.qpx", kWidth, kHeight);
  qpx_test::ChildProcess viewer = Start({path});
  ASSERT_TRUE(viewer.started());
  const qpx_test::XWindow window = qpx_test::WaitForWindow(display(), "QPX Viewer v0.01 - " + path, kPatience);
  ASSERT_NE(window, qpx_test::kNoWindow) << Output();

  // The client area is the picture's size.
  int width = 0, height = 0;
  ASSERT_TRUE(qpx_test::WindowSize(display(), window, width, height));
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);

  // What a window manager reads: the close protocol, a resizable window, and
  // Motif hints that take away maximising and nothing else.
  EXPECT_TRUE(qpx_test::AcceptsCloseRequests(display(), window));
  EXPECT_FALSE(qpx_test::HasFixedSize(display(), window));
  EXPECT_FALSE(qpx_test::HasOwner(display(), window));
  const std::vector<long> motif = qpx_test::CardinalProperty(display(), window, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u) << "no Motif hints";
  const auto allowed = [](long set, long bit) { return (set & 1) != 0 ? (set & bit) == 0 : (set & bit) != 0; };
  ASSERT_EQ(motif[0] & 3, 3) << "functions and decorations";
  EXPECT_FALSE(allowed(motif[1], 16)) << "maximise function";
  for (long function : {2, 4, 8, 32}) EXPECT_TRUE(allowed(motif[1], function)) << "function " << function;
  EXPECT_FALSE(allowed(motif[2], 64)) << "maximise button";
  for (long decoration : {2, 4, 8, 16, 32}) EXPECT_TRUE(allowed(motif[2], decoration)) << "decoration " << decoration;

  // Enlarged, the window shows its background beside and below the picture,
  // one colour everywhere; the picture stays at (0, 0) at its own size.
  constexpr int kWideWidth = kWidth + 60, kWideHeight = kHeight + 40;
  qpx_test::ResizeWindow(display(), window, kWideWidth, kWideHeight);
  bool drawn = false;
  const Screenshot shot = qpx_test::WaitForScreenshot(
      display(), window,
      [&](const Screenshot& s) {
        if (s.width != kWideWidth || s.height != kWideHeight) return false;
        // Painted after the resize: the new area shows what the picture's
        // transparent band shows.
        const std::uint32_t background = s.At(kWideWidth - 1, kWideHeight - 1);
        if (s.At(0, 40) != background) return false;
        for (int y = 0; y < s.height; ++y) {
          for (int x = y < kHeight ? kWidth : 0; x < s.width; ++x) {
            if (s.At(x, y) != background) return false;
          }
        }
        // ... and the picture has been painted: its first opaque block.
        return s.At(0, 0) == 0xFF0000;
      },
      kPatience, drawn);
  EXPECT_TRUE(qpx_test::WritePng(ScreenshotPath("viewer_window"), shot));
  ASSERT_TRUE(drawn) << "no steady picture and background; see " << ScreenshotPath("viewer_window");
  const std::uint32_t background = shot.At(kWideWidth - 1, kWideHeight - 1);
  std::printf("window background: #%s\n", Hex(background).c_str());
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto pixel = PicturePixel(x, y, kWidth);
      if (!MatchesBlend(shot.At(x, y), pixel, background) && ++wrong <= 8) {
        ADD_FAILURE() << "pixel " << x << "," << y << " alpha " << int{pixel[3]} << " shows #" << Hex(shot.At(x, y));
      }
    }
  }
  EXPECT_EQ(wrong, 0);

  // Made smaller, the window cuts the picture off; nothing moves or scales.
  constexpr int kSmallWidth = kWidth / 2, kSmallHeight = kHeight / 2 + 3;
  qpx_test::ResizeWindow(display(), window, kSmallWidth, kSmallHeight);
  const Screenshot small = qpx_test::WaitForScreenshot(
      display(), window, [&](const Screenshot& s) { return s.width == kSmallWidth && s.height == kSmallHeight; },
      kPatience, drawn);
  ASSERT_TRUE(drawn);
  for (int y = 0; y < kSmallHeight; ++y) {
    for (int x = 0; x < kSmallWidth; ++x) ASSERT_EQ(small.At(x, y), shot.At(x, y)) << x << "," << y;
  }

  // The close button or menu of a window manager: a WM_DELETE_WINDOW message.
  ASSERT_TRUE(viewer.WaitUntilWaitingForEvents(kPatience)) << "ended before it was asked to";
  qpx_test::SendCloseRequest(display(), window);
  EXPECT_EQ(viewer.WaitForExit(kPatience), 0) << Output();
  ExpectNoToolkitComplaints();
}

TEST_F(ViewerOnXvfbTest, ControlWClosesTheWindowOfAOnePixelPicture) {
  const std::string path = WritePicture("dot.qpx", 1, 1);
  qpx_test::ChildProcess viewer = Start({path});
  const qpx_test::XWindow window = qpx_test::WaitForWindow(display(), "QPX Viewer v0.01 - " + path, kPatience);
  ASSERT_NE(window, qpx_test::kNoWindow) << Output();
  bool drawn = false;
  const Screenshot shot = qpx_test::WaitForScreenshot(
      display(), window, [](const Screenshot& s) { return s.At(0, 0) == 0xFF0000; }, kPatience, drawn);
  EXPECT_TRUE(drawn) << "the pixel at the top-left corner shows #" << Hex(shot.At(0, 0));
  ASSERT_TRUE(qpx_test::TypeKey(display(), window, "w", true)) << "no XTEST extension";
  EXPECT_EQ(viewer.WaitForExit(kPatience), 0) << Output();
  ExpectNoToolkitComplaints();
}

TEST_F(ViewerOnXvfbTest, MessageBoxesAppearAloneAndEndTheProgramWithZeroWhenDismissed) {
  const std::string picture = WritePicture("picture.qpx", 8, 8);
  ASSERT_TRUE(qpx_test::WriteBytes(dir_.File("picture.png"), qpx_test::ReadBytes(picture)));
  enum class Dismiss { Enter, Escape, CloseRequest };
  const struct {
    std::string name;
    std::vector<std::string> parameters;
    Dismiss dismiss;
  } cases[] = {
      {"no_argument", {}, Dismiss::Enter},
      {"wrong_extension", {dir_.File("picture.png")}, Dismiss::CloseRequest},
      {"missing_file", {dir_.File("missing.qpx")}, Dismiss::Escape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qpx_test::ChildProcess viewer = Start(c.parameters);
    const qpx_test::XWindow box = qpx_test::WaitForWindow(display(), kBoxTitle, kPatience);
    ASSERT_NE(box, qpx_test::kNoWindow) << Output();
    // No other window of the program exists, and the box has no owner.
    EXPECT_EQ(qpx_test::ViewableTitles(display()), std::vector<std::string>{kBoxTitle});
    EXPECT_FALSE(qpx_test::HasOwner(display(), box));
    EXPECT_EQ(qpx_test::WindowTypes(display(), box), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});

    // Drawn: the box shows more than its background (icon, text, button).
    bool drawn = false;
    const Screenshot shot = qpx_test::WaitForScreenshot(
        display(), box,
        [](const Screenshot& s) {
          const auto background = std::count(s.pixels.begin(), s.pixels.end(), s.At(0, 0));
          return static_cast<long>(s.pixels.size()) - background > 500;
        },
        kPatience, drawn);
    EXPECT_TRUE(qpx_test::WritePng(ScreenshotPath("viewer_box_" + c.name), shot));
    EXPECT_TRUE(drawn);

    ASSERT_TRUE(viewer.WaitUntilWaitingForEvents(kPatience)) << "ended before the box was dismissed";
    switch (c.dismiss) {
      case Dismiss::Enter: ASSERT_TRUE(qpx_test::TypeKey(display(), box, "Return", false)); break;
      case Dismiss::Escape: ASSERT_TRUE(qpx_test::TypeKey(display(), box, "Escape", false)); break;
      case Dismiss::CloseRequest: qpx_test::SendCloseRequest(display(), box); break;
    }
    EXPECT_EQ(viewer.WaitForExit(kPatience), 0) << Output();
  }
  ExpectNoToolkitComplaints();
}

// Another program destroying the window (not its connection) is rare, and
// GDK itself complains and may end the process with code 1 when it draws into
// the vanished window first; what the viewer guarantees is that the run ends.
TEST_F(ViewerOnXvfbTest, AWindowDestroyedByAnotherProgramEndsTheRun) {
  const std::string path = WritePicture("picture.qpx", 16, 16);
  for (const bool isBox : {false, true}) {
    SCOPED_TRACE(isBox ? "message box" : "viewer window");
    qpx_test::ChildProcess viewer = Start({isBox ? dir_.File("missing.qpx") : path});
    const qpx_test::XWindow window =
        qpx_test::WaitForWindow(display(), isBox ? kBoxTitle : "QPX Viewer v0.01 - " + path, kPatience);
    ASSERT_NE(window, qpx_test::kNoWindow) << Output();
    qpx_test::DestroyWindow(display(), window);
    EXPECT_TRUE(viewer.WaitForExit(kPatience).has_value()) << Output();
  }
}

TEST_F(ViewerOnXvfbTest, LosingTheDisplayEndsTheProgramWithZero) {
  const std::string path = WritePicture("picture.qpx", 16, 16);
  qpx_test::ChildProcess viewer = Start({path});
  ASSERT_NE(qpx_test::WaitForWindow(display(), "QPX Viewer v0.01 - " + path, kPatience), qpx_test::kNoWindow) << Output();
  server_.Stop();
  EXPECT_EQ(viewer.WaitForExit(kPatience), 0) << Output();
}

}  // namespace
