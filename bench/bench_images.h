// Pictures for the benchmarks: a large sprite sheet and typical single
// sprites, all made by our own generator, plus the helpers that turn them into
// what the codec's operations take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "platform/image_facility.h"

namespace qpx_bench {

struct Picture {
  std::string name;  // used in benchmark names: "sheet2048", "sprite64", ...
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;  // width * height * 4 bytes, top row first

  std::size_t PixelBytes() const { return bgra.size(); }
};

// A sprite sheet: bands of 256, 128 and 64 pixel sprites, each a different
// seed of the test generator, with transparent gaps between them.
std::vector<std::uint8_t> MakeSpriteSheet(int width, int height);

// The pictures every benchmark runs on: the 2048 x 2048 sheet, then sprites
// of 64, 128 and 256 pixels square. Made once.
const std::vector<Picture>& Pictures();

// A platform image (the facility's own layout) holding the picture; freed by
// the holder.
platform::ImagePtr MakeImage(const Picture& picture);

// The bytes a trial hands to zlib: the picture filtered and reordered as the
// encoder does it, without the header.
std::vector<std::uint8_t> TransformedData(const Picture& picture, QpxFilter filter, QpxChannelOrder order);

// Short names for benchmark labels.
const char* FilterName(QpxFilter filter);
const char* OrderName(QpxChannelOrder order);

inline constexpr QpxFilter kFilters[] = {QpxFilter::None, QpxFilter::Sub, QpxFilter::Up, QpxFilter::Average};
inline constexpr QpxChannelOrder kOrders[] = {QpxChannelOrder::None, QpxChannelOrder::AlphaSort,
                                              QpxChannelOrder::ChannelsSort};

}  // namespace qpx_bench
