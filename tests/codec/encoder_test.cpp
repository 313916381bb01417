// The encoder's output forms, levels, limits, and round trips through the decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "qpx/codec.h"
#include "tests/codec/file_builder.h"
#include "tests/codec/reference_transforms.h"
#include "tests/support/test_images.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"

using qpx_test::Bytes;

namespace {

// These tests encode pictures with EncodeQpx, inspect the header fields and data area byte by
// byte, and in the round-trip cases decode the result to get the pixels back. The expected data
// comes from the reference transforms and from zlib's own stream, so an encoder and decoder that
// share a mistake do not pass just by agreeing. Other cases cover compression levels zlib refuses,
// filter and order values outside the known ones, and sizes the format cannot hold.
Bytes ToBytes(const QpxBlock& block) { return Bytes(block.data(), block.data() + block.size()); }

std::uint32_t U32At(const QpxBlock& b, std::size_t offset) {
  std::uint32_t v = 0;
  // The highest byte is read first and shifted up, which makes the field little-endian: 2C 01 00
  // 00 gives 0x12C, or 300.
  for (int i = 3; i >= 0; --i) v = (v << 8) | b.data()[offset + i];
  return v;
}

// A sprite whose alpha holds 0 and 255 as well as values between, with a
// noisy corner so every filter has work.
Bytes TestPicture(int width, int height) {
  Bytes pixels = qpx_test::MakeSprite(width, height, static_cast<std::uint32_t>(width * 7 + height));
  const Bytes noise = qpx_test::MakeNoise(pixels.size(), 5);
  for (std::size_t i = 0; i < pixels.size() / 3; ++i) pixels[i] = noise[i];
  // The two alpha values are set after the noise, which would otherwise overwrite the first one.
  // For a single pixel both lines hit byte 3, and 255 remains.
  pixels[3] = 0;
  pixels[pixels.size() - 1] = 255;
  return pixels;
}

}  // namespace

// Every filter x order x form, on shapes that reach each transform's edges.
class RoundTrip : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(RoundTrip, EveryFilterOrderAndForm) {
  const auto [width, height] = GetParam();
  const Bytes pixels = TestPicture(width, height);
  const Bytes untouched = pixels;
  for (int filter = 0; filter < 4; ++filter) {
    for (int order = 0; order < 3; ++order) {
      for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
        SCOPED_TRACE(testing::Message() << "filter " << filter << " order " << order << " method "
                                        << static_cast<int>(method));
        QpxBlock file = EncodeQpx(pixels.data(), width, height, static_cast<QpxFilter>(filter),
                                  static_cast<QpxChannelOrder>(order), method, 9);
        ASSERT_TRUE(file);
        // The filter number goes into bits 4 and 5. Filter 3 with order 2 and zlib gives 0x30 +
        // 0x08 + 0x01 = 0x39.
        const int expectedFlags = (filter << 4) | (order == 1 ? 0x04 : order == 2 ? 0x08 : 0) |
                                  (method == QpxMethod::Zlib ? 0x01 : 0);
        EXPECT_EQ(file.data()[9], expectedFlags);

        // The data is exactly filter-then-order of the pixels (compressed: inflated).
        Bytes expectedData = filter ? qpx_reference::Filter(pixels, width, height, filter) : pixels;
        // The order is applied after the filter, so the decoder has to undo them the other way
        // round.
        if (order) expectedData = qpx_reference::Reorder(expectedData, order);
        if (method == QpxMethod::Stored) {
          EXPECT_EQ(Bytes(file.data() + 14, file.data() + file.size()), expectedData);
        } else {
          // Bytes 14 to 17 hold the uncompressed size and 18 to 21 the stream's length. The stream
          // starts at 22 and must run exactly to the end of the file.
          EXPECT_EQ(U32At(file, 14), pixels.size());
          EXPECT_EQ(U32At(file, 18) + 22, file.size());
          EXPECT_EQ(Bytes(file.data() + 22, file.data() + file.size()), qpx_test::ZlibStream(expectedData, 9));
        }

        int w = 0, h = 0;
        QpxBlock back = DecodeQpx(file.data(), file.size(), w, h);
        ASSERT_TRUE(back);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(ToBytes(back), pixels);
      }
    }
  }
  EXPECT_EQ(pixels, untouched);  // the input is never changed
}

// 1 x 13 has no left neighbours and 13 x 1 no row above, while the odd sides catch code that works
// only on whole groups of pixels.
INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip,
                         ::testing::Values(std::tuple{1, 1}, std::tuple{1, 13}, std::tuple{13, 1}, std::tuple{7, 5},
                                           std::tuple{33, 17}, std::tuple{64, 64}));

TEST(EncodeQpx, StoredFormIsHeaderAndPixels) {
  const Bytes pixels = TestPicture(5, 3);
  QpxBlock file = EncodeQpx(pixels.data(), 5, 3, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0);
  Bytes expected = qpx_test::Header(0, 5, 3);
  expected.insert(expected.end(), pixels.begin(), pixels.end());
  EXPECT_EQ(ToBytes(file), expected);
}

TEST(EncodeQpx, SidesAreLittleEndian16Bit) {
  const Bytes pixels = TestPicture(300, 2);
  QpxBlock file = EncodeQpx(pixels.data(), 300, 2, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0);
  ASSERT_TRUE(file);
  // 300 is 0x012C, so the low byte 0x2C comes first and then 1.
  EXPECT_EQ(file.data()[10], 300 & 0xFF);
  EXPECT_EQ(file.data()[11], 300 >> 8);
  EXPECT_EQ(file.data()[12], 2);
  EXPECT_EQ(file.data()[13], 0);
}

TEST(EncodeQpx, Levels) {
  const int width = 16, height = 16;
  const Bytes pixels = TestPicture(width, height);
  const struct {
    int level;
    bool compressed;
  } cases[] = {{9, true}, {1, true}, {-1, true}, {0, true}, {10, false}, {-2, false}, {1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    QpxBlock file = EncodeQpx(pixels.data(), width, height, QpxFilter::Up, QpxChannelOrder::AlphaSort,
                              QpxMethod::Zlib, c.level);
    ASSERT_TRUE(file);
    if (c.compressed) {
      // 0x25 is the up filter (0x20), the alpha sort (0x04) and zlib (0x01).
      EXPECT_EQ(file.data()[9], 0x25);
      if (c.level == 0) {
        // Level 0 adds block headers without shrinking anything, so the stream exceeds the 1024
        // pixel bytes. The encoder still keeps the compressed form.
        EXPECT_GT(U32At(file, 18), pixels.size());  // deflate's stored blocks
      }
      if (c.level == -1) {
        // Level -1 selects zlib's default, which is level 6, so both must give the same stream.
        const Bytes data = qpx_reference::Reorder(qpx_reference::Filter(pixels, width, height, 2), 1);
        EXPECT_EQ(Bytes(file.data() + 22, file.data() + file.size()), qpx_test::ZlibStream(data, 6));
      }
    } else {
      // zlib refuses the level: the stored form of the unfiltered pixels.
      EXPECT_EQ(file.data()[9], 0);
      // Filter, order and compression are all dropped together, leaving 14 + 1024 = 1038 bytes. A
      // filter bit kept in the flags would make the decoder alter plain pixels.
      EXPECT_EQ(file.size(), 14 + pixels.size());
      EXPECT_EQ(0, std::memcmp(file.data() + 14, pixels.data(), pixels.size()));
    }
    int w = 0, h = 0;
    QpxBlock back = DecodeQpx(file.data(), file.size(), w, h);
    ASSERT_TRUE(back);
    EXPECT_EQ(ToBytes(back), pixels);
  }
}

TEST(EncodeQpx, OnePixelCompressed) {
  const Bytes pixel = {1, 2, 3, 4};
  QpxBlock file = EncodeQpx(pixel.data(), 1, 1, QpxFilter::Sub, QpxChannelOrder::None, QpxMethod::Zlib, 9);
  ASSERT_TRUE(file);
  // The filter bit is recorded even though a single pixel has no left neighbour to subtract.
  EXPECT_EQ(file.data()[9], 0x11);
  EXPECT_EQ(U32At(file, 14), 4u);
  EXPECT_EQ(file.size(), 22 + qpx_test::ZlibStream(pixel).size());
}

TEST(EncodeQpx, UnknownFilterAndOrderMeanNone) {
  const Bytes pixels = TestPicture(4, 4);
  QpxBlock file = EncodeQpx(pixels.data(), 4, 4, static_cast<QpxFilter>(7), static_cast<QpxChannelOrder>(5),
                            QpxMethod::Stored, 0);
  ASSERT_TRUE(file);
  // Shifted in unchecked, filter 7 would give 0x70 and reach bit 6, so both unknown values must be
  // replaced before the flags are formed.
  EXPECT_EQ(file.data()[9], 0);
  EXPECT_EQ(0, std::memcmp(file.data() + 14, pixels.data(), pixels.size()));
}

TEST(EncodeQpx, QuorMethodIsCode9) {
  const Bytes pixels = TestPicture(4, 4);
  SetQpxLastError(QpxError::None);
  const auto live = qpx_testing::LiveBlockCount();
  EXPECT_FALSE(EncodeQpx(pixels.data(), 4, 4, QpxFilter::Sub, QpxChannelOrder::None, QpxMethod::Quor, 9));
  EXPECT_EQ(QpxLastError(), QpxError::MethodUnavailable);
  EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
}

// Sizes a QPX file cannot carry are refused before anything is allocated.
TEST(EncodeQpx, RefusesSizesTheFormatCannotCarry) {
  // 16 bytes cover none of the larger sizes below, so the size check has to come before the pixels
  // are read.
  const Bytes pixels(16, 0);
  // 65536 is one more than a 16-bit side can hold. The last two have valid sides but too many
  // bytes for a signed 32-bit size: 32768 x 16384 x 4 is 2147483648, one above the maximum, and
  // 65535 x 8193 x 4 is 2147713020.
  const struct {
    int width, height;
  } cases[] = {{0, 1}, {1, 0}, {-1, 5}, {65536, 1}, {1, 65536}, {65535, 8193}, {32768, 16384}};
  for (const auto& c : cases) {
    SetQpxLastError(QpxError::None);
    const auto allocations = qpx_testing::AllocationCount();
    EXPECT_FALSE(EncodeQpx(pixels.data(), c.width, c.height, QpxFilter::None, QpxChannelOrder::None,
                           QpxMethod::Stored, 0))
        << c.width << " x " << c.height;
    EXPECT_EQ(QpxLastError(), QpxError::NoMemory);
    EXPECT_EQ(qpx_testing::AllocationCount(), allocations);
  }
}
