// The search's streaming deflate against zlib's one-shot compress2: over many
// pictures and every transform, a stream it completes is byte for byte the
// one-shot stream, and it stops exactly when the output reaches its capacity.
#include <gtest/gtest.h>

#include <zlib.h>

#include "qpx/codec.h"
#include "codec/qpx_deflate.h"
#include "tests/codec/file_builder.h"
#include "tests/support/test_images.h"

using qpx_internal::Level9Deflater;
using qpx_test::Bytes;

namespace {

std::vector<std::pair<int, int>> Sizes() { return {{1, 1}, {3, 7}, {16, 16}, {61, 33}, {128, 96}, {300, 200}}; }

// The data area of a stored-form file: the transformed pixels.
Bytes Transformed(const Bytes& pixels, int width, int height, int filter, int order) {
  QpxBlock file = EncodeQpx(pixels.data(), width, height, static_cast<QpxFilter>(filter),
                            static_cast<QpxChannelOrder>(order), QpxMethod::Stored, 0);
  return Bytes(file.data() + 14, file.data() + file.size());
}

}  // namespace

TEST(Level9Deflater, MatchesOneShotCompressionOnManyPictures) {
  Level9Deflater deflater;  // one stream for every case, as the search keeps it
  int cases = 0;
  for (auto [width, height] : Sizes()) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      Bytes pixels = qpx_test::MakeSprite(width, height, seed);
      if (seed == 4) pixels = qpx_test::MakeNoise(pixels.size(), seed);  // incompressible: stored deflate blocks
      for (int filter = 0; filter < 4; ++filter) {
        for (int order = 0; order < 2; ++order) {
          SCOPED_TRACE(testing::Message() << width << "x" << height << " seed " << seed << " f" << filter << " o" << order);
          const Bytes data = Transformed(pixels, width, height, filter, order);
          const Bytes oneShot = qpx_test::ZlibStream(data, 9);

          Bytes out(data.size() + data.size() / 100 + 13);
          std::size_t produced = 0;
          ASSERT_EQ(deflater.Compress(data.data(), data.size(), out.data(), out.size(), produced),
                    Level9Deflater::Result::Complete);
          out.resize(produced);
          ASSERT_EQ(out, oneShot);

          // Room for exactly the stream: complete; one byte less: over the limit.
          Bytes exact(oneShot.size() + 1);
          ASSERT_EQ(deflater.Compress(data.data(), data.size(), exact.data(), oneShot.size(), produced),
                    Level9Deflater::Result::Complete);
          ASSERT_EQ(Bytes(exact.begin(), exact.begin() + produced), oneShot);
          ASSERT_EQ(deflater.Compress(data.data(), data.size(), exact.data(), oneShot.size() - 1, produced),
                    Level9Deflater::Result::OverLimit);
          ++cases;
        }
      }
    }
  }
  EXPECT_EQ(cases, 6 * 4 * 8);
}

// The ranked search's level-1 meter: one reused stream gives the length of
// zlib's one-shot stream at its level, also for data longer than its buffer.
TEST(DeflateMeter, MeasuresTheOneShotStreamsLength) {
  for (const int level : {1, 6, 9}) {
    qpx_internal::DeflateMeter meter(level);
    for (auto [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {61, 33}, {300, 200}, {512, 300}}) {
      for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        Bytes pixels = qpx_test::MakeSprite(width, height, seed);
        if (seed == 2) pixels = qpx_test::MakeNoise(pixels.size(), seed);
        for (int filter = 0; filter < 4; ++filter) {
          const Bytes data = Transformed(pixels, width, height, filter, 2);
          std::size_t length = 0;
          ASSERT_EQ(meter.Measure(data.data(), data.size(), 0, length), qpx_internal::DeflateMeter::Result::Measured);
          const std::size_t oneShot = qpx_test::ZlibStream(data, level).size();
          EXPECT_EQ(length, oneShot)
              << "level " << level << " " << width << "x" << height << " seed " << seed << " filter " << filter;
          // A limit at the length still measures it; one byte below stops.
          ASSERT_EQ(meter.Measure(data.data(), data.size(), oneShot, length),
                    qpx_internal::DeflateMeter::Result::Measured);
          EXPECT_EQ(length, oneShot);
          EXPECT_EQ(meter.Measure(data.data(), data.size(), oneShot - 1, length),
                    qpx_internal::DeflateMeter::Result::OverLimit);
        }
      }
    }
  }
}
