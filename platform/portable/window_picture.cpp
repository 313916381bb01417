#include "platform/window_picture.h"

#include <cstring>

#include "platform/image_facility.h"

namespace platform {
namespace {

// c * a / 255 rounded to the nearest integer; never a tie, as 255 is odd.
constexpr std::uint32_t Premultiply(std::uint32_t colour, std::uint32_t alpha) { return (colour * alpha + 127) / 255; }

// Rows of 0xAARRGGBB words from the image, colours multiplied by alpha when
// `premultiply`.
bool CopyImageRows(Image* image, std::uint8_t* rows, std::size_t stride, bool premultiply) {
  if (image == nullptr || ImageDepth(image) != 32) return false;
  const int width = ImageWidth(image);
  const int height = ImageHeight(image);
  if (width < 1 || height < 1 || stride < static_cast<std::size_t>(width) * 4) return false;
  if (!StartDrawing(image)) return false;
  DrawingScope drawing;
  const std::uint8_t* pixels = DrawingBuffer();
  const int pitch = DrawingPitch();
  const int format = DrawingPixelFormat();
  const int layout = format & ~kPixelFormatBottomUp;
  if (pixels == nullptr || pitch < width * 4 || (layout != kPixelFormatBgra && layout != kPixelFormatRgba)) {
    return false;
  }
  const bool bottomUp = (format & kPixelFormatBottomUp) != 0;
  const int red = layout == kPixelFormatBgra ? 2 : 0;
  const int blue = 2 - red;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = pixels + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * pitch;
    std::uint8_t* to = rows + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, from += 4, to += 4) {
      const std::uint32_t a = from[3];
      const std::uint32_t weight = premultiply ? a : 255;
      const std::uint32_t word = a << 24 | Premultiply(from[red], weight) << 16 | Premultiply(from[1], weight) << 8 |
                                 Premultiply(from[blue], weight);
      std::memcpy(to, &word, 4);
    }
  }
  return true;
}

}  // namespace

bool CopyImagePremultiplied(Image* image, std::uint8_t* rows, std::size_t stride) {
  return CopyImageRows(image, rows, stride, true);
}

bool CopyImageStraight(Image* image, std::uint8_t* rows, std::size_t stride) {
  return CopyImageRows(image, rows, stride, false);
}

}  // namespace platform
