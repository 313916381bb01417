// Allocation failures at every step, made real through the allocator's seam:
// each one gives code 1 and leaves nothing allocated. Also the file-writing
// failures of the save operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <set>
#include <vector>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "platform/image_facility.h"
#include "tests/codec/file_builder.h"
#include "tests/support/test_images.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"

using qpx_test::Bytes;

namespace {

// Runs `operation` with the n-th allocation failing, for n = 0, 1, ... until
// it succeeds; checks every failed run. Returns the number of failing runs.
template <typename Operation>
int FailEachAllocation(Operation operation) {
  for (int n = 0; n < 100; ++n) {
    const auto live = qpx_testing::LiveBlockCount();
    const int images = platform::ImageCount();
    SetQpxLastError(QpxError::None);
    qpx_testing::FailAllocationAfter(n);
    const bool ok = operation();
    qpx_testing::DisarmAllocationFailure();
    if (ok) return n;
    EXPECT_EQ(QpxLastError(), QpxError::NoMemory) << "allocation " << n;
    EXPECT_EQ(qpx_testing::LiveBlockCount(), live) << "allocation " << n;
    EXPECT_EQ(platform::ImageCount(), images) << "allocation " << n;
  }
  ADD_FAILURE() << "never succeeded";
  return -1;
}

platform::ImagePtr ImageOf(const Bytes& pixels, int width, int height) {
  QpxBlock buffer = QpxBlock::Allocate(static_cast<std::int64_t>(pixels.size()));
  std::memcpy(buffer.data(), pixels.data(), pixels.size());
  return platform::ImagePtr(BgraToImage(std::move(buffer), width, height));
}

}  // namespace

TEST(AllocationFailure, EncodeEveryStep) {
  const Bytes pixels = qpx_test::MakeSprite(17, 9);
  for (int filter = 0; filter < 4; ++filter) {
    for (int order = 0; order < 3; ++order) {
      const int steps = FailEachAllocation([&] {
        return static_cast<bool>(EncodeQpx(pixels.data(), 17, 9, static_cast<QpxFilter>(filter),
                                           static_cast<QpxChannelOrder>(order), QpxMethod::Zlib, 9));
      });
      // file block, scratch copy when both transforms run, output block, final resize
      EXPECT_EQ(steps, (filter && order) ? 4 : 3) << filter << "/" << order;
    }
  }
}

TEST(AllocationFailure, DecodeEveryStep) {
  const Bytes pixels = qpx_test::MakeSprite(17, 9);
  for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
    QpxBlock file = EncodeQpx(pixels.data(), 17, 9, QpxFilter::Up, QpxChannelOrder::AlphaSort, method, 9);
    FailEachAllocation([&] {
      int w, h;
      return static_cast<bool>(DecodeQpx(file.data(), file.size(), w, h));
    });
  }
}

TEST(AllocationFailure, LoadAndBridge) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(8, 8);
  QpxBlock file = EncodeQpx(pixels.data(), 8, 8, QpxFilter::Sub, QpxChannelOrder::None, QpxMethod::Zlib, 9);
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("a.qpx"), Bytes(file.data(), file.data() + file.size())));
  FailEachAllocation([&] { return platform::ImagePtr(LoadQpxImage(dir.File("a.qpx"))) != nullptr; });
  platform::ImagePtr image = ImageOf(pixels, 8, 8);
  FailEachAllocation([&] { return static_cast<bool>(ImageToBgra(image.get())); });
}

// A search that fails in trial k has made exactly k - 1 reports; failing each
// allocation in turn reaches every trial.
TEST(AllocationFailure, SearchStopsAtTheFailedTrial) {
  const Bytes pixels = qpx_test::MakeSprite(24, 24);
  platform::ImagePtr image = ImageOf(pixels, 24, 24);
  std::set<std::size_t> reportCountsAtFailure;
  std::size_t reports = 0;
  FailEachAllocation([&] {
    reports = 0;
    const bool ok = static_cast<bool>(EncodeQpxBest(image.get(), [&](QpxTrial trial, std::size_t) {
      EXPECT_EQ(static_cast<std::size_t>(trial), reports);
      ++reports;
    }));
    if (!ok) reportCountsAtFailure.insert(reports);
    return ok;
  });
  EXPECT_EQ(reports, 5u);
  EXPECT_EQ(reportCountsAtFailure, (std::set<std::size_t>{0, 1, 2, 3, 4}));
}

// zlib failing for want of memory of its own, through the compression seam.
class CompressionFailure : public testing::Test {
 protected:
  void TearDown() override { qpx_testing::FailCompressionsAfter(-1); }

  static Bytes ToBytes(const QpxBlock& block) { return Bytes(block.data(), block.data() + block.size()); }
  static Bytes StoredFile(const Bytes& pixels, int width, int height) {
    return ToBytes(EncodeQpx(pixels.data(), width, height, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0));
  }
};

TEST_F(CompressionFailure, TheEncoderFallsBackToTheStoredFormOfTheUntouchedPixels) {
  const Bytes pixels = qpx_test::MakeSprite(19, 11);
  const Bytes stored = StoredFile(pixels, 19, 11);
  for (int filter = 0; filter < 4; ++filter) {
    for (int order = 0; order < 3; ++order) {
      const auto live = qpx_testing::LiveBlockCount();
      SetQpxLastError(QpxError::None);
      qpx_testing::FailCompressionsAfter(0);
      QpxBlock file = EncodeQpx(pixels.data(), 19, 11, static_cast<QpxFilter>(filter),
                                static_cast<QpxChannelOrder>(order), QpxMethod::Zlib, 9);
      qpx_testing::FailCompressionsAfter(-1);
      ASSERT_TRUE(file) << filter << "/" << order;
      EXPECT_EQ(ToBytes(file), stored) << filter << "/" << order;  // flags 0, the input bytes
      EXPECT_EQ(QpxLastError(), QpxError::None);  // no failure of the call
      file.Release();
      EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
    }
  }
}

// A trial whose compression fails competes with the stored form of the
// untouched pixels, and the search goes on; with and without a report the
// result is the same file.
TEST_F(CompressionFailure, TheSearchGoesOnWithTheStoredFormOfFailedTrials) {
  const int width = 24, height = 20;
  const Bytes pixels = qpx_test::MakeSprite(width, height);
  const Bytes stored = StoredFile(pixels, width, height);
  std::vector<std::size_t> normal;
  const Bytes unhindered = ToBytes(EncodeQpxBest(pixels.data(), width, height,
                                                 [&](QpxTrial, std::size_t length) { normal.push_back(length); }));
  ASSERT_EQ(normal.size(), 5u);
  ASSERT_LT(normal[0], stored.size());  // the picture compresses

  for (int working = 0; working <= 5; ++working) {
    SCOPED_TRACE(working);
    const auto live = qpx_testing::LiveBlockCount();
    qpx_testing::FailCompressionsAfter(working);
    std::vector<std::size_t> reported;
    QpxBlock best = EncodeQpxBest(pixels.data(), width, height,
                                  [&](QpxTrial, std::size_t length) { reported.push_back(length); });
    qpx_testing::FailCompressionsAfter(working);
    QpxBlock unreported = EncodeQpxBest(pixels.data(), width, height);
    qpx_testing::FailCompressionsAfter(-1);
    ASSERT_TRUE(best);
    ASSERT_TRUE(unreported);
    EXPECT_EQ(ToBytes(unreported), ToBytes(best));

    // The trials before the failure report their own lengths, the rest the stored file's.
    ASSERT_EQ(reported.size(), 5u);
    std::size_t smallest = 0;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(reported[i], i < working ? normal[i] : stored.size()) << "trial " << i;
      if (reported[i] < reported[smallest]) smallest = static_cast<std::size_t>(i);
    }
    EXPECT_EQ(best.size(), reported[smallest]);
    if (working == 0) {
      EXPECT_EQ(ToBytes(best), stored);  // every trial stored: the plain one stays
    }
    if (working == 5) {
      EXPECT_EQ(ToBytes(best), unhindered);
    }
    int w = 0, h = 0;
    QpxBlock back = DecodeQpx(best.data(), best.size(), w, h);
    ASSERT_TRUE(back);
    EXPECT_EQ(ToBytes(back), pixels);
    best.Release();
    unreported.Release();
    back.Release();
    EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
  }
}

TEST(SaveQpxFile, WritesTheEncodedFile) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(12, 10);
  platform::ImagePtr image = ImageOf(pixels, 12, 10);
  ASSERT_TRUE(SaveQpxFile(image.get(), dir.File("a.qpx"), QpxFilter::Average, QpxChannelOrder::AlphaSort,
                          QpxMethod::Zlib, 9));
  QpxBlock expected = EncodeQpx(pixels.data(), 12, 10, QpxFilter::Average, QpxChannelOrder::AlphaSort,
                                QpxMethod::Zlib, 9);
  EXPECT_EQ(qpx_test::ReadBytes(dir.File("a.qpx")), Bytes(expected.data(), expected.data() + expected.size()));
  // Writing again replaces the file.
  ASSERT_TRUE(SaveQpxFile(image.get(), dir.File("a.qpx"), QpxFilter::None, QpxChannelOrder::None,
                          QpxMethod::Stored, 0));
  EXPECT_EQ(qpx_test::ReadBytes(dir.File("a.qpx")).size(), 14u + pixels.size());
}

// A failed save leaves an existing file as it was and no temporary behind.
TEST(SaveQpxFile, FailuresLeaveTheOldFile) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(6, 6);
  platform::ImagePtr image = ImageOf(pixels, 6, 6);
  const Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("keep.qpx"), old));
  std::filesystem::create_directory(dir.File("folder.qpx"));

  SetQpxLastError(QpxError::None);
  EXPECT_FALSE(SaveQpxFile(image.get(), dir.File("keep.qpx"), QpxFilter::None, QpxChannelOrder::None,
                           QpxMethod::Quor, 9));
  EXPECT_EQ(QpxLastError(), QpxError::MethodUnavailable);
  EXPECT_EQ(qpx_test::ReadBytes(dir.File("keep.qpx")), old);

  for (const std::string& path : {dir.File("no/such/folder/a.qpx"), dir.File("folder.qpx"), std::string()}) {
    SetQpxLastError(QpxError::None);
    EXPECT_FALSE(SaveQpxFile(image.get(), path, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Zlib, 9)) << path;
    EXPECT_EQ(QpxLastError(), QpxError::CannotCreateFile) << path;
    SetQpxLastError(QpxError::None);
    EXPECT_FALSE(SaveQpxFileBest(image.get(), path)) << path;
    EXPECT_EQ(QpxLastError(), QpxError::CannotCreateFile) << path;
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);  // keep.qpx and folder.qpx, no temporaries
}
