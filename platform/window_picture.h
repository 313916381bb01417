// The viewer window's picture: an image's straight-alpha pixels turned into
// the premultiplied pixels a compositor blends with, or copied as they are
// for a window system that cannot blend.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct Image;

// Copies the 32-bit image into rows of 32-bit words 0xAARRGGBB whose colours
// are multiplied by alpha and rounded to the nearest value (cairo's ARGB32
// layout), the picture's top row first, `stride` bytes from one row to the
// next. Reads the image through the facility's drawing; any of the four
// 32-bit pixel-format codes works. False, with nothing written, when drawing
// cannot be opened or the image's pixel memory is in another layout.
bool CopyImagePremultiplied(Image* image, std::uint8_t* rows, std::size_t stride);

// The same copy with the colours as they are stored (straight, not multiplied
// by alpha) and alpha unchanged: what a window system shows that draws colour
// bytes without regard to alpha.
bool CopyImageStraight(Image* image, std::uint8_t* rows, std::size_t stride);

}  // namespace platform
