// The viewer's run against the recording stand-in of the window system: the
// checks and their messages, the window's title and size, the order of the
// operations, and that every image is freed at the end.
#include <gtest/gtest.h>

#include <filesystem>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "platform/image_facility.h"
#include "tests/support/test_images.h"
#include "tests/viewer/recording_window_system.h"
#include "platform/paths.h"
#include "viewer/viewer_run.h"

namespace {

using platform::WindowEvent;
using qpx_test::RecordingWindowSystem;

std::vector<std::uint8_t> EncodedPicture(int width, int height, const std::vector<std::uint8_t>& pixels) {
  QpxBlock file = EncodeQpx(pixels.data(), width, height, QpxFilter::Sub, QpxChannelOrder::AlphaSort,
                            QpxMethod::Zlib, 9);
  EXPECT_TRUE(file);
  return file ? std::vector<std::uint8_t>(file.data(), file.data() + file.size()) : std::vector<std::uint8_t>{};
}

std::string Box(std::string_view text) { return "box QPX Viewer v0.01|" + std::string(text); }

class ViewerRunTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(platform::ImageCount(), 0) << "the run left images behind"; }

  // A valid 5 x 3 picture under the given file name.
  std::string WritePicture(const std::string& name) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(qpx_test::WriteBytes(path, EncodedPicture(5, 3, sprite_)));
    return path;
  }

  int Run(const std::vector<std::string>& parameters) { return viewer::RunViewer(parameters, windows_); }

  qpx_test::TempDir dir_;
  RecordingWindowSystem windows_;
  const std::vector<std::uint8_t> sprite_ = qpx_test::MakeSprite(5, 3, 7);
};

TEST_F(ViewerRunTest, EveryFailureShowsItsMessageBoxAloneAndEndsWithZero) {
  const std::string valid = WritePicture("picture.qpx");
  const std::string validElsewhere = WritePicture("picture.png");
  const std::vector<std::uint8_t> file = qpx_test::ReadBytes(valid);
  ASSERT_TRUE(qpx_test::WriteBytes(dir_.File("17bytes.qpx"), {file.begin(), file.begin() + 17}));
  ASSERT_TRUE(qpx_test::WriteBytes(dir_.File("truncated.qpx"), {file.begin(), file.end() - 1}));
  ASSERT_TRUE(qpx_test::WriteBytes(dir_.File("text.qpx"), std::vector<std::uint8_t>(64, 'x')));
  std::filesystem::create_directory(dir_.File("folder.qpx"));
  // The QPX header allows sides up to 65535, the image facility only 32767.
  ASSERT_TRUE(qpx_test::WriteBytes(dir_.File("wide.qpx"),
                                   EncodedPicture(32768, 1, std::vector<std::uint8_t>(32768 * 4, 0x80))));
  ASSERT_TRUE(qpx_test::WriteBytes(dir_.File("tall.qpx"),
                                   EncodedPicture(1, 32768, std::vector<std::uint8_t>(32768 * 4, 0x80))));

  const struct {
    std::vector<std::string> parameters;
    std::string_view message;
  } cases[] = {
      {{}, viewer::kNoFileText},
      {{""}, viewer::kNoFileText},
      {{"", valid}, viewer::kNoFileText},
      {{validElsewhere}, viewer::kWrongTypeText},  // judged by the name, not the contents
      {{dir_.File("picture")}, viewer::kWrongTypeText},
      {{dir_.File("picture.")}, viewer::kWrongTypeText},
      {{valid + ".bak"}, viewer::kWrongTypeText},
      {{dir_.File("picture.qpxx")}, viewer::kWrongTypeText},
      {{dir_.File("old.files/picture")}, viewer::kWrongTypeText},
      {{"old.qpx\\picture"}, viewer::kWrongTypeText},
      {{dir_.File("missing.qpx")}, viewer::kCannotLoadText},
      {{dir_.File("17bytes.qpx")}, viewer::kCannotLoadText},
      {{dir_.File("text.qpx")}, viewer::kCannotLoadText},
      {{dir_.File("truncated.qpx")}, viewer::kCannotLoadText},
      {{dir_.File("folder.qpx")}, viewer::kCannotLoadText},
      {{dir_.File("wide.qpx")}, viewer::kCannotLoadText},
      {{dir_.File("tall.qpx")}, viewer::kCannotLoadText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters.empty() ? "(no parameters)" : c.parameters.front());
    windows_.calls.clear();
    EXPECT_EQ(Run(c.parameters), 0);
    EXPECT_EQ(windows_.calls, std::vector<std::string>{Box(c.message)});
    EXPECT_EQ(platform::ImageCount(), 0);
  }
}

TEST_F(ViewerRunTest, ShowsThePictureAfterLoadingItAndEndsOnTheCloseEvent) {
  const std::string path = WritePicture("picture.qpx");
  windows_.events = {WindowEvent::Other, WindowEvent::Other, WindowEvent::Close, WindowEvent::Other};
  EXPECT_EQ(Run({path, "ignored", "/q"}), 0);
  // The image exists (is loaded) when the window opens; the window goes at the end.
  EXPECT_EQ(windows_.calls, (std::vector<std::string>{
                                "open 5x3 QPX Viewer v0.01 - " + path + " (1 images)",
                                "view 0,0 5x3",
                                "wait -> other",
                                "wait -> other",
                                "wait -> close",
                                "destroy window",
                            }));
  EXPECT_EQ(windows_.shownPixels, sprite_);
}

TEST_F(ViewerRunTest, AcceptsTheExtensionInAnyCaseAndTitlesTheWindowWithThePathAsGiven) {
  std::filesystem::create_directory(dir_.File("a dir.v2"));
  for (const std::string name : {"picture.QPX", "picture.Qpx", "a dir.v2/picture.qPx", ".qpx"}) {
    const std::string path = WritePicture(name);
    for (const std::string& given : {path, dir_.path() + "/./" + name}) {
      SCOPED_TRACE(given);
      windows_.calls.clear();
      EXPECT_EQ(Run({given}), 0);
      ASSERT_EQ(windows_.calls.size(), 4u);
      EXPECT_EQ(windows_.calls.front(), "open 5x3 QPX Viewer v0.01 - " + given + " (1 images)");
    }
  }
}

TEST_F(ViewerRunTest, SmallestAndLargestSidesOpenAWindowOfThePictureSize) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1, 1}, Size{32767, 1}, Size{1, 32767}}) {
    const std::string path = dir_.File("edge.qpx");
    const std::vector<std::uint8_t> pixels = qpx_test::MakeSprite(size.width, size.height, 3);
    ASSERT_TRUE(qpx_test::WriteBytes(path, EncodedPicture(size.width, size.height, pixels)));
    windows_.calls.clear();
    EXPECT_EQ(Run({path}), 0);
    const std::string dimensions = std::to_string(size.width) + "x" + std::to_string(size.height);
    EXPECT_EQ(windows_.calls, (std::vector<std::string>{
                                  "open " + dimensions + " QPX Viewer v0.01 - " + path + " (1 images)",
                                  "view 0,0 " + dimensions,
                                  "wait -> close",
                                  "destroy window",
                              }));
    EXPECT_EQ(windows_.shownPixels, pixels);
  }
}

TEST_F(ViewerRunTest, WithoutAWindowTheRunEndsWithoutWaiting) {
  windows_.windowOpens = false;
  const std::string path = WritePicture("picture.qpx");
  EXPECT_EQ(Run({path}), 0);
  EXPECT_EQ(windows_.calls, std::vector<std::string>{"open 5x3 QPX Viewer v0.01 - " + path + " (1 images)"});
}

TEST_F(ViewerRunTest, WithoutAViewTheWindowStillWaitsForTheCloseEvent) {
  windows_.viewIsCreated = false;
  windows_.events = {WindowEvent::Other, WindowEvent::Close};
  const std::string path = WritePicture("picture.qpx");
  EXPECT_EQ(Run({path}), 0);
  EXPECT_EQ(windows_.calls, (std::vector<std::string>{
                                "open 5x3 QPX Viewer v0.01 - " + path + " (1 images)",
                                "view 0,0 5x3",
                                "wait -> other",
                                "wait -> close",
                                "destroy window",
                            }));
}

TEST(ExtensionOfTest, TakesTheTextAfterTheLastDotOfTheLastComponent) {
  const struct {
    std::string_view path, extension;
  } cases[] = {
      {"a.QPX", "QPX"},
      {"picture.qpx", "qpx"},
      {".qpx", "qpx"},
      {"dir/.qpx", "qpx"},
      {"a.b.qpx", "qpx"},
      {"picture.qpx.bak", "bak"},
      {"picture.", ""},
      {"picture", ""},
      {"", ""},
      {"photos.old\\picture", ""},
      {"photos.old/picture", ""},
      {"photos/pic.ture", "ture"},
      {"C:\\pics\\a.qpx", "qpx"},
      {"picture.qpx\"", "qpx"},
      {"picture.q\"p\"x", "q"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ExtensionOf(c.path), c.extension) << c.path;
}

TEST(ExtensionOfTest, LowerCasingTouchesOnlyTheLettersAToZ) {
  EXPECT_EQ(platform::LowerCaseAscii("QpX-Z@[`az\xC3\x84"), "qpx-z@[`az\xC3\x84");
}

}  // namespace
