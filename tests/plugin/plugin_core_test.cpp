// The plug-in's code called in-process: the size limit of a saved picture,
// the host text rule, and that every path releases what it made, also when
// an allocation fails.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "platform/image_facility.h"
#include "plugin/host_text.h"
#include "plugin/picture_handles.h"
#include "plugin/plugin_api.h"
#include "plugin/save_limits.h"
#include "tests/support/test_images.h"
#include "codec/qpx_testing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SaveLimits, SidesAndBufferSize) {
  struct Case {
    int width, height;
    bool fits;
  };
  const Case cases[] = {{1, 1, true},
                        {32767, 1, true},
                        {32767, 16384, true},   // 2,147,418,112 bytes
                        {16384, 32767, true},
                        {32767, 16385, false},  // 2,147,549,180 bytes
                        {16385, 32767, false},
                        {32767, 32767, false},
                        {0, 1, false},
                        {1, 0, false},
                        {-1, -1, false},
                        {32768, 1, false},
                        {1, 32768, false},
                        {65536, 65536, false},  // the product wraps to 0 in 32 bits
                        {INT_MAX, INT_MAX, false},
                        {INT_MIN, INT_MIN, false}};
  for (const Case& c : cases) EXPECT_EQ(SavePictureFits(c.width, c.height), c.fits) << c.width << "x" << c.height;
}

TEST(HostText, CopiesAtMostCapacityLessOne) {
  struct Case {
    int capacity;
    std::size_t changed;  // bytes written, the zero byte included
  };
  const Case cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {20, 20}, {21, 21}, {22, 21}, {100, 21}};
  for (const Case& c : cases) {
    char buffer[128];
    std::memset(buffer, '#', sizeof buffer);
    CopyToHostBuffer(kFormatLabel, buffer, c.capacity);
    if (c.changed > 0) {
      EXPECT_EQ(std::string(buffer, c.changed - 1), std::string(kFormatLabel, c.changed - 1)) << c.capacity;
      EXPECT_EQ(buffer[c.changed - 1], '\0') << c.capacity;
    }
    EXPECT_EQ(buffer[c.changed], '#') << c.capacity;
  }
  CopyToHostBuffer(kFormatLabel, nullptr, 10);  // no buffer: nothing happens
}

class Releasing : public ::testing::Test {
 protected:
  void SetUp() override {
    const Bytes bgra = qpx_test::MakeSprite(10, 7, 2);
    {
      QpxBlock file = EncodeQpx(bgra.data(), 10, 7, QpxFilter::Average, QpxChannelOrder::AlphaSort,
                                QpxMethod::Zlib, 9);
      ASSERT_TRUE(qpx_test::WriteBytes(good_, Bytes(file.data(), file.data() + file.size())));
    }
    ASSERT_TRUE(qpx_test::WriteBytes(bad_, Bytes(30, 'q')));
    blocks_ = qpx_testing::LiveBlockCount();
  }
  void TearDown() override { qpx_testing::DisarmAllocationFailure(); }

  // Built in steps: GCC 12 warns falsely (-Wrestrict) about "text" + std::string + "text" in 32-bit builds.
  static std::string FailedAllocation(int fail) {
    std::string text = "allocation ";
    text += std::to_string(fail);
    text += " failed";
    return text;
  }

  // Nothing the plug-in made is left: no handle, no block, no image.
  void ExpectNothingHeld(const std::string& what) {
    EXPECT_EQ(LoadHandles().Count(), 0u) << what;
    EXPECT_EQ(SaveHandles().Count(), 0u) << what;
    EXPECT_EQ(qpx_testing::LiveBlockCount(), blocks_) << what;
    EXPECT_EQ(platform::ImageCount(), 0) << what;
  }

  qpx_test::TempDir dir_;
  std::string good_ = dir_.File("good.qpx");
  std::string bad_ = dir_.File("bad.qpx");
  std::int64_t blocks_ = 0;
};

TEST_F(Releasing, EveryReadingPath) {
  int type, width, height, resolution, bits, bytesPerLine, colormap;
  char label[32];
  for (const std::string& path : {good_, bad_}) {
    void* handle = gfpLoadPictureInit(path.c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(LoadHandles().Count(), 1u);
    gfpLoadPictureGetInfo(handle, &type, &width, &height, &resolution, &bits, &bytesPerLine, &colormap, label,
                          sizeof label);
    gfpLoadPictureExit(handle);
    gfpLoadPictureExit(handle);  // released once only
    ExpectNothingHeld(path);
  }
  void* unread = gfpLoadPictureInit(good_.c_str());
  gfpLoadPictureExit(unread);
  ExpectNothingHeld("exit before GetInfo");
}

// Each allocation of a read in turn fails: the export fails, and nothing stays.
TEST_F(Releasing, ReadingWhenMemoryRunsOut) {
  int type, width, height, resolution, bits, bytesPerLine, colormap;
  char label[32];
  for (int fail = 0; fail < 4; ++fail) {
    qpx_testing::FailAllocationAfter(fail);
    void* handle = gfpLoadPictureInit(good_.c_str());
    if (handle != nullptr) {
      const int decoded = gfpLoadPictureGetInfo(handle, &type, &width, &height, &resolution, &bits, &bytesPerLine,
                                                &colormap, label, sizeof label);
      if (decoded == 1) {
        EXPECT_EQ(width, 10);
      }
      gfpLoadPictureExit(handle);
    }
    qpx_testing::DisarmAllocationFailure();
    ExpectNothingHeld(FailedAllocation(fail));
  }
}

// Each allocation of a save in turn fails, in Init or in Exit: either a
// complete file that reads back, or no file; nothing stays.
TEST_F(Releasing, SavingWhenMemoryRunsOut) {
  const int width = 11, height = 6;
  const Bytes rgba = qpx_test::MakeSprite(width, height, 8);
  const std::string path = dir_.File("saved.qpx");
  bool sawFailure = false;
  for (int fail = 0; fail < 40; ++fail) {
    std::filesystem::remove(path);
    qpx_testing::FailAllocationAfter(fail);
    const std::int64_t before = qpx_testing::AllocationCount();
    void* handle = gfpSavePictureInit(path.c_str(), width, height, 32, 72, nullptr, nullptr, 0);
    if (handle != nullptr) {
      for (int line = 0; line < height; ++line) gfpSavePicturePutLine(handle, line, &rgba[line * width * 4]);
      gfpSavePictureExit(handle);
    }
    const bool failed = qpx_testing::AllocationCount() - before > fail;
    qpx_testing::DisarmAllocationFailure();
    ExpectNothingHeld(FailedAllocation(fail));
    if (!std::filesystem::exists(path)) {
      sawFailure = true;
      continue;
    }
    void* read = gfpLoadPictureInit(path.c_str());
    int type, w, h, resolution, bits, bytesPerLine, colormap;
    ASSERT_EQ(gfpLoadPictureGetInfo(read, &type, &w, &h, &resolution, &bits, &bytesPerLine, &colormap, nullptr, 0), 1);
    Bytes line(width * 4);
    for (int n = 0; n < height; ++n) {
      ASSERT_EQ(gfpLoadPictureGetLine(read, n, line.data()), 1);
      EXPECT_EQ(0, std::memcmp(line.data(), &rgba[n * width * 4], line.size())) << "allocation " << fail;
    }
    gfpLoadPictureExit(read);
    if (!failed) break;  // this save ran out of allocations to fail
  }
  EXPECT_TRUE(sawFailure);
  ExpectNothingHeld("after the saves");
}

}  // namespace
