// The transforms' arithmetic: worked examples, edge sizes, and the kernels
// against a pixel-by-pixel reference on many sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "qpx/codec.h"
#include "codec/qpx_transforms.h"
#include "tests/codec/reference_transforms.h"
#include "tests/support/test_images.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

// The data area of a stored-form file written with the given choices.
Bytes StoredData(const Bytes& pixels, int width, int height, QpxFilter filter, QpxChannelOrder order) {
  QpxBlock file = EncodeQpx(pixels.data(), width, height, filter, order, QpxMethod::Stored, 0);
  EXPECT_TRUE(file);
  if (!file) return {};
  return Bytes(file.data() + 14, file.data() + file.size());
}

Bytes Pixels(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

}  // namespace

TEST(WorkedExamples, SubFilterWrapsModulo256) {
  const Bytes pixels = Pixels({250, 0, 0, 0, 10, 0, 0, 0});
  const Bytes stored = StoredData(pixels, 2, 1, QpxFilter::Sub, QpxChannelOrder::None);
  EXPECT_EQ(stored, Pixels({250, 0, 0, 0, 16, 0, 0, 0}));
  QpxBlock file = EncodeQpx(pixels.data(), 2, 1, QpxFilter::Sub, QpxChannelOrder::None, QpxMethod::Stored, 0);
  int w = 0, h = 0;
  QpxBlock back = DecodeQpx(file.data(), file.size(), w, h);
  ASSERT_TRUE(back);
  EXPECT_EQ(Bytes(back.data(), back.data() + back.size()), pixels);
}

TEST(WorkedExamples, AveragePredictionDoesNotOverflow) {
  // 2 x 2: the bottom-right B byte has 255 above and 255 to the left.
  const Bytes pixels = Pixels({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0});
  const Bytes stored = StoredData(pixels, 2, 2, QpxFilter::Average, QpxChannelOrder::None);
  EXPECT_EQ(stored[12], 1);  // 0 - 255 mod 256, not 0 - 127
}

TEST(WorkedExamples, ChannelOrdersOfTwoPixels) {
  const Bytes pixels = Pixels({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(StoredData(pixels, 2, 1, QpxFilter::None, QpxChannelOrder::AlphaSort),
            Pixels({4, 8, 1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(StoredData(pixels, 2, 1, QpxFilter::None, QpxChannelOrder::ChannelsSort),
            Pixels({1, 5, 2, 6, 3, 7, 4, 8}));
}

TEST(EdgeSizes, OnePixelImage) {
  const Bytes pixel = Pixels({1, 2, 3, 4});
  for (QpxFilter filter : {QpxFilter::None, QpxFilter::Sub, QpxFilter::Up, QpxFilter::Average}) {
    EXPECT_EQ(StoredData(pixel, 1, 1, filter, QpxChannelOrder::None), pixel);
  }
  EXPECT_EQ(StoredData(pixel, 1, 1, QpxFilter::None, QpxChannelOrder::AlphaSort), Pixels({4, 1, 2, 3}));
  EXPECT_EQ(StoredData(pixel, 1, 1, QpxFilter::None, QpxChannelOrder::ChannelsSort), pixel);
  QpxBlock file = EncodeQpx(pixel.data(), 1, 1, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0);
  EXPECT_EQ(file.size(), 18u);
}

// Filters that have no neighbour to predict from leave the bytes as they are,
// yet the header still names the filter.
TEST(EdgeSizes, FiltersWithoutNeighboursChangeNothing) {
  const Bytes column = qpx_test::MakeNoise(4 * 9, 3);  // 1 x 9
  const Bytes row = qpx_test::MakeNoise(4 * 9, 4);     // 9 x 1
  struct Case {
    const Bytes* pixels;
    int width, height;
    QpxFilter filter;
  } cases[] = {
      {&column, 1, 9, QpxFilter::Sub},
      {&column, 1, 9, QpxFilter::Average},
      {&row, 9, 1, QpxFilter::Up},
      {&row, 9, 1, QpxFilter::Average},
  };
  for (const Case& c : cases) {
    QpxBlock file = EncodeQpx(c.pixels->data(), c.width, c.height, c.filter, QpxChannelOrder::None,
                              QpxMethod::Stored, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.data()[9], static_cast<int>(c.filter) << 4);
    EXPECT_EQ(0, std::memcmp(file.data() + 14, c.pixels->data(), c.pixels->size()));
  }
}

TEST(EdgeSizes, UpFilterSubtractsTheByteOneRowEarlier) {
  const int width = 5, height = 4;
  const Bytes pixels = qpx_test::MakeNoise(width * height * 4, 9);
  const Bytes stored = StoredData(pixels, width, height, QpxFilter::Up, QpxChannelOrder::None);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const int expected = i < 4 * width ? pixels[i] : (pixels[i] - pixels[i - 4 * width]) & 0xFF;
    ASSERT_EQ(stored[i], expected) << "byte " << i;
  }
}

// Every kernel against the reference, forward and back, on shapes that reach
// each kernel's edges.
class KernelsMatchReference : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(KernelsMatchReference, ForwardAndInverse) {
  const auto [width, height] = GetParam();
  const std::size_t n = static_cast<std::size_t>(width) * height;
  const Bytes pixels = qpx_test::MakeNoise(n * 4, static_cast<std::uint32_t>(width * 131 + height));
  using Forward = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, std::size_t);
  using Inverse = void (*)(std::uint8_t*, std::size_t, std::size_t);
  const struct {
    int filter;
    Forward forward;
    Inverse inverse;
  } filters[] = {
      {1, qpx_kernels::SubFilter, qpx_kernels::UnSubFilter},
      {2, qpx_kernels::UpFilter, qpx_kernels::UnUpFilter},
      {3, qpx_kernels::AverageFilter, qpx_kernels::UnAverageFilter},
  };
  for (const auto& f : filters) {
    Bytes filtered(pixels.size());
    f.forward(pixels.data(), filtered.data(), width, height);
    ASSERT_EQ(filtered, qpx_reference::Filter(pixels, width, height, f.filter)) << "filter " << f.filter;
    f.inverse(filtered.data(), width, height);
    ASSERT_EQ(filtered, pixels) << "inverse filter " << f.filter;
  }
  Bytes sorted(pixels.size()), restored(pixels.size());
  qpx_kernels::AlphaSort(pixels.data(), sorted.data(), n);
  EXPECT_EQ(sorted, qpx_reference::Reorder(pixels, 1));
  qpx_kernels::UnAlphaSort(sorted.data(), restored.data(), n);
  EXPECT_EQ(restored, pixels);
  qpx_kernels::ChannelsSort(pixels.data(), sorted.data(), n);
  EXPECT_EQ(sorted, qpx_reference::Reorder(pixels, 2));
  qpx_kernels::UnChannelsSort(sorted.data(), restored.data(), n);
  EXPECT_EQ(restored, pixels);
}

INSTANTIATE_TEST_SUITE_P(Shapes, KernelsMatchReference,
                         ::testing::Values(std::tuple{1, 1}, std::tuple{1, 7}, std::tuple{7, 1}, std::tuple{2, 2},
                                           std::tuple{3, 5}, std::tuple{17, 9}, std::tuple{64, 3},
                                           std::tuple{129, 65}));
