// The built program where no display can be opened, and what it carries.
#include <gtest/gtest.h>

#include <cstdio>

#include "qpx/codec.h"
#include "tests/support/test_images.h"
#include "tests/viewer/viewer_process.h"

namespace {

using namespace std::chrono_literals;

TEST(ViewerWithoutDisplayTest, WritesEachMessageToStandardErrorAndEndsWithZero) {
  qpx_test::TempDir dir;
  const std::vector<std::uint8_t> pixels = qpx_test::MakeSprite(4, 4);
  QpxBlock file = EncodeQpx(pixels.data(), 4, 4, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0);
  ASSERT_TRUE(file);
  const std::vector<std::uint8_t> bytes(file.data(), file.data() + file.size());
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("picture.qpx"), bytes));
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("picture.png"), bytes));

  const struct {
    std::vector<std::string> parameters;
    std::string output;
  } cases[] = {
      {{}, "QPX Viewer v0.01: No file as parameter.\n"},
      {{dir.File("picture.png")}, "QPX Viewer v0.01: Not supportet file type.\n"},
      {{dir.File("missing.qpx")}, "QPX Viewer v0.01: Can't load QPX.\n"},
      // Nothing to wait for without a window: the run ends at once.
      {{dir.File("picture.qpx")}, "QPX Viewer v0.01 - " + dir.File("picture.qpx") + ": Can't open display.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string log = dir.File("viewer.log");
    std::remove(log.c_str());
    qpx_test::ChildProcess viewer = qpx_test::StartViewer(c.parameters, std::nullopt, log);
    ASSERT_TRUE(viewer.started());
    EXPECT_EQ(viewer.WaitForExit(20s), 0);
    EXPECT_EQ(qpx_test::ReadText(log), c.output);
  }
}

TEST(ViewerProgramTest, CarriesItsVersionInformation) {
  const std::vector<std::uint8_t> program = qpx_test::ReadBytes(qpx_test::kViewerPath);
  static constexpr char kEntries[] =
      "ProductName=QPX Viewer\0FileDescription=Viewer for QPX Files.\0"
      "ProductVersion=0.01 Beta\0FileVersion=0.01 Beta";
  const std::string_view expected(kEntries, sizeof kEntries - 1);
  const std::string_view bytes(reinterpret_cast<const char*>(program.data()), program.size());
  EXPECT_NE(bytes.find(expected), std::string_view::npos);
}

}  // namespace
