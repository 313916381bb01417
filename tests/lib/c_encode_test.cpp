// The C interface's encoders: the same files as the codec's own operations,
// from pictures with any row stride, and failures as codes.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <tuple>

#include "qpx/codec.h"
#include "qpx/qpx.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"
#include "tests/lib/c_test_pictures.h"
#include "tests/support/test_images.h"

using namespace qpx_c_test;

namespace {

// A sprite with alpha 0 and 255 among the values between, and a noisy third.
Bytes TestPicture(int width, int height) {
  Bytes pixels = qpx_test::MakeSprite(width, height, static_cast<std::uint32_t>(width * 3 + height));
  const Bytes noise = qpx_test::MakeNoise(pixels.size(), 9);
  for (std::size_t i = 0; i < pixels.size() / 3; ++i) pixels[i] = noise[i];
  pixels[3] = 0;
  pixels.back() = 255;
  return pixels;
}

Bytes FileBytes(const QpxBlock& block) { return Bytes(block.data(), block.data() + block.size()); }

}  // namespace

// Sides and the padding after each row (0: rows without gaps, the caller's bytes used as they are).
class CApiEncodeRoundTrip : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(CApiEncodeRoundTrip, EveryFilterOrderAndFormGivesTheCodecsFileAndDecodesBack) {
  const auto [width, height, padding] = GetParam();
  const Bytes pixels = TestPicture(width, height);
  const int stride = width * 4 + padding;
  const Bytes input = WithStride(pixels, width, height, stride);
  const Bytes untouched = input;
  for (int filter = 0; filter < 4; ++filter) {
    for (int order = 0; order < 3; ++order) {
      for (int level : {-1, 0, 1, 9}) {
        SCOPED_TRACE(testing::Message() << "filter " << filter << " order " << order << " level " << level);
        size_t size = 0;
        CBuffer file(qpx_encode_bgra(input.data(), width, height, stride, filter, order, level, &size));
        ASSERT_TRUE(file) << qpx_error_name(qpx_last_error());

        const QpxMethod method = level <= 0 ? QpxMethod::Stored : QpxMethod::Zlib;
        const QpxBlock expected = EncodeQpx(pixels.data(), width, height, static_cast<QpxFilter>(filter),
                                            static_cast<QpxChannelOrder>(order), method, level);
        EXPECT_EQ(ToBytes(file.get(), size), FileBytes(expected));

        int w = 0, h = 0, flags = -1;
        EXPECT_EQ(qpx_get_info(file.get(), size, &w, &h, &flags), QPX_OK);
        EXPECT_EQ(flags, (filter << 4) | (order == 1 ? QPX_FLAG_ALPHA_SORT : order == 2 ? QPX_FLAG_CHANNELS_SORT : 0) |
                             (level > 0 ? QPX_FLAG_ZLIB : 0));
        EXPECT_EQ(QPX_FLAGS_FILTER(flags), filter);

        CBuffer back(qpx_decode_bgra(file.get(), size, &w, &h));
        ASSERT_TRUE(back);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(ToBytes(back.get(), pixels.size()), pixels);
      }
    }
  }
  EXPECT_EQ(input, untouched);  // the rows and the bytes between them
}

INSTANTIATE_TEST_SUITE_P(Shapes, CApiEncodeRoundTrip,
                         ::testing::Values(std::make_tuple(1, 1, 0), std::make_tuple(1, 1, 4),
                                           std::make_tuple(17, 9, 0), std::make_tuple(17, 9, 3),
                                           std::make_tuple(64, 40, 256), std::make_tuple(5, 1, 1),
                                           std::make_tuple(1, 6, 8)));

TEST(CApiEncodeBest, SameBytesAsTheCodecsSearch) {
  const struct {
    int width, height, padding;
    Bytes pixels;
  } cases[] = {
      {1, 1, 0, {1, 2, 3, 4}},
      {48, 32, 0, TestPicture(48, 32)},
      {48, 32, 20, TestPicture(48, 32)},
      {33, 21, 5, qpx_test::MakeSprite(33, 21, 4)},
      {16, 16, 2, qpx_test::MakeNoise(16 * 16 * 4, 3)},  // incompressible: the plain trial wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " + " << c.padding);
    const int stride = c.width * 4 + c.padding;
    const Bytes input = WithStride(c.pixels, c.width, c.height, stride);
    size_t size = 0;
    CBuffer file(qpx_encode_bgra_best(input.data(), c.width, c.height, stride, &size));
    ASSERT_TRUE(file);
    EXPECT_EQ(ToBytes(file.get(), size), FileBytes(EncodeQpxBest(c.pixels.data(), c.width, c.height)));
    int w = 0, h = 0;
    CBuffer back(qpx_decode_bgra(file.get(), size, &w, &h));
    ASSERT_TRUE(back);
    EXPECT_EQ(ToBytes(back.get(), c.pixels.size()), c.pixels);
  }
}

TEST(CApiEncodeArguments, OutOfRangeValuesAndMissingPointersAreInvalidArguments) {
  const Bytes pixels(16 * 4 * 4, 7);
  const uint8_t* p = pixels.data();
  const struct {
    const char* what;
    const uint8_t* bgra;
    int width, height, stride, filter, order, level;
  } cases[] = {
      {"no pixels", nullptr, 4, 4, 16, 0, 0, 9},
      {"width 0", p, 0, 4, 16, 0, 0, 9},
      {"height 0", p, 4, 0, 16, 0, 0, 9},
      {"negative width", p, -4, 4, 16, 0, 0, 9},
      {"negative height", p, 4, -1, 16, 0, 0, 9},
      {"width over 65535", p, 65536, 1, INT_MAX, 0, 0, 9},
      {"height over 65535", p, 1, 65536, 4, 0, 0, 9},
      {"over 2^31-1 bytes of pixels", p, 65535, 32769, 65535 * 4, 0, 0, 9},
      {"negative stride", p, 4, 4, -16, 0, 0, 9},
      {"stride one byte short of a row", p, 4, 4, 15, 0, 0, 9},
      {"stride 0", p, 4, 4, 0, 0, 0, 9},
      {"filter 4", p, 4, 4, 16, 4, 0, 9},
      {"filter -1", p, 4, 4, 16, -1, 0, 9},
      {"order 3", p, 4, 4, 16, 0, 3, 9},
      {"order -1", p, 4, 4, 16, 0, -1, 9},
      {"level 10", p, 4, 4, 16, 0, 0, 10},
      {"level -2", p, 4, 4, 16, 0, 0, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetQpxLastError(QpxError::None);
    size_t size = 12345;
    EXPECT_EQ(qpx_encode_bgra(c.bgra, c.width, c.height, c.stride, c.filter, c.order, c.level, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(qpx_last_error(), QPX_ERROR_INVALID_ARGUMENT);
    const bool pictureFault = c.filter >= 0 && c.filter <= 3 && c.order >= 0 && c.order <= 2 && c.level >= -1 &&
                              c.level <= 9;
    if (pictureFault) {
      SetQpxLastError(QpxError::None);
      size = 12345;
      EXPECT_EQ(qpx_encode_bgra_best(c.bgra, c.width, c.height, c.stride, &size), nullptr);
      EXPECT_EQ(size, 0u);
      EXPECT_EQ(qpx_last_error(), QPX_ERROR_INVALID_ARGUMENT);
    }
  }
  SetQpxLastError(QpxError::None);
  EXPECT_EQ(qpx_encode_bgra(p, 4, 4, 16, 0, 0, 9, nullptr), nullptr);
  EXPECT_EQ(qpx_last_error(), QPX_ERROR_INVALID_ARGUMENT);
  SetQpxLastError(QpxError::None);
  EXPECT_EQ(qpx_encode_bgra_best(p, 4, 4, 16, nullptr), nullptr);
  EXPECT_EQ(qpx_last_error(), QPX_ERROR_INVALID_ARGUMENT);
}

TEST(CApiEncodeArguments, LargestStrideIsAccepted) {
  // One row: a stride far beyond the row's bytes is never used to reach past it.
  const Bytes pixel = {9, 8, 7, 6};
  size_t size = 0;
  CBuffer file(qpx_encode_bgra(pixel.data(), 1, 1, INT_MAX, 0, 0, 0, &size));
  ASSERT_TRUE(file);
  EXPECT_EQ(size, 18u);
  EXPECT_EQ(ToBytes(file.get() + 14, 4), pixel);
}

// Each allocation of an encode in turn fails: NULL with code 1, and nothing is left allocated.
TEST(CApiEncodeMemory, EveryFailedAllocationIsNoMemoryWithoutLeaks) {
  const int width = 20, height = 10, stride = width * 4 + 8;
  const Bytes input = WithStride(TestPicture(width, height), width, height, stride);
  for (bool best : {false, true}) {
    for (int allowed = 0;; ++allowed) {
      SCOPED_TRACE(testing::Message() << (best ? "best" : "sub, alpha sort, 9") << ", allocation " << allowed);
      const std::int64_t liveBefore = qpx_testing::LiveBlockCount();
      SetQpxLastError(QpxError::None);
      qpx_testing::FailAllocationAfter(allowed);
      size_t size = 0;
      CBuffer file(best ? qpx_encode_bgra_best(input.data(), width, height, stride, &size)
                        : qpx_encode_bgra(input.data(), width, height, stride, 1, 1, 9, &size));
      qpx_testing::DisarmAllocationFailure();
      EXPECT_EQ(qpx_testing::LiveBlockCount(), liveBefore);
      if (file) break;  // every allocation of the call has been made to fail once
      EXPECT_EQ(qpx_last_error(), QPX_ERROR_NO_MEMORY);
      EXPECT_EQ(size, 0u);
      ASSERT_LT(allowed, 50);
    }
  }
}

// The ranked search and the maximum mode: the codec's files from pictures of
// any stride, the same bytes for every thread count, and their argument checks.
TEST(CApiEncodeSearches, RankedAndMaxGiveTheCodecsFilesForEveryStrideAndThreadCount) {
  for (auto [width, height, padding] : {std::tuple{37, 23, 0}, std::tuple{37, 23, 5}, std::tuple{1, 1, 3}}) {
    const Bytes pixels = TestPicture(width, height);
    const int stride = width * 4 + padding;
    const Bytes input = WithStride(pixels, width, height, stride);
    QpxSearchOptions options;
    const Bytes ranked = FileBytes(EncodeQpxRanked(pixels.data(), width, height, options));
    const Bytes max = FileBytes(EncodeQpxMax(pixels.data(), width, height, options));
    options.zopfli = true;
    const Bytes zopfli = FileBytes(EncodeQpxMax(pixels.data(), width, height, options));
    for (const int threads : {1, 0, 4}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height << " padding " << padding << " threads " << threads);
      size_t size = 0;
      CBuffer file(qpx_encode_bgra_ranked(input.data(), width, height, stride, QPX_RANKED_MARGIN, threads, &size));
      ASSERT_TRUE(file) << qpx_error_name(qpx_last_error());
      EXPECT_EQ(ToBytes(file.get(), size), ranked);
      CBuffer strong(qpx_encode_bgra_max(input.data(), width, height, stride, QPX_RANKED_MARGIN, threads, 0, &size));
      ASSERT_TRUE(strong);
      EXPECT_EQ(ToBytes(strong.get(), size), max);
      if (threads != 1) continue;  // zopfli is slow: one thread count is enough
      CBuffer strongest(qpx_encode_bgra_max(input.data(), width, height, stride, QPX_RANKED_MARGIN, threads, 1, &size));
      ASSERT_TRUE(strongest);
      EXPECT_EQ(ToBytes(strongest.get(), size), zopfli);
    }
  }
}

TEST(CApiEncodeSearches, ArgumentsOutOfRangeAreCode16) {
  const Bytes pixels = TestPicture(4, 4);
  const struct {
    const char* name;
    double margin;
    int threads;
    int stride;
  } cases[] = {
      {"negative margin", -0.01, 1, 16},     {"margin above 1000", 1000.5, 1, 16},
      {"margin not a number", std::numeric_limits<double>::quiet_NaN(), 1, 16},
      {"infinite margin", std::numeric_limits<double>::infinity(), 1, 16},
      {"negative threads", 0.02, -1, 16},    {"threads above 1024", 0.02, 1025, 16},
      {"stride below a row", 0.02, 1, 15},
  };
  for (const auto& c : cases) {
    size_t size = 99;
    SetQpxLastError(QpxError::None);
    EXPECT_EQ(qpx_encode_bgra_ranked(pixels.data(), 4, 4, c.stride, c.margin, c.threads, &size), nullptr) << c.name;
    EXPECT_EQ(qpx_last_error(), QPX_ERROR_INVALID_ARGUMENT) << c.name;
    EXPECT_EQ(size, 0u) << c.name;
    SetQpxLastError(QpxError::None);
    EXPECT_EQ(qpx_encode_bgra_max(pixels.data(), 4, 4, c.stride, c.margin, c.threads, 0, &size), nullptr) << c.name;
    EXPECT_EQ(qpx_last_error(), QPX_ERROR_INVALID_ARGUMENT) << c.name;
  }
  size_t size = 0;
  EXPECT_EQ(qpx_encode_bgra_ranked(nullptr, 4, 4, 16, 0.02, 1, &size), nullptr);
  EXPECT_EQ(qpx_encode_bgra_ranked(pixels.data(), 4, 4, 16, 0.02, 1, nullptr), nullptr);
  EXPECT_EQ(qpx_last_error(), QPX_ERROR_INVALID_ARGUMENT);
  // The edges of the ranges are accepted.
  CBuffer none(qpx_encode_bgra_ranked(pixels.data(), 4, 4, 16, 0, 1024, &size));
  EXPECT_TRUE(none);
  CBuffer wide(qpx_encode_bgra_max(pixels.data(), 4, 4, 16, 1000, 0, 0, &size));
  EXPECT_TRUE(wide);
}
