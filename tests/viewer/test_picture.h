// The picture the viewer's window tests show, B, G, R, A: bands of 16 rows
// from the top.
//   opaque blocks of six colours; the same colours at alpha 128; the same
//   colours at alpha 0 (colour bytes that must not show); then alpha rising
//   from 0 to 255 from left to right under a colour gradient.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qpx_test {

inline std::array<std::uint8_t, 4> PicturePixel(int x, int y, int width) {
  static constexpr std::uint8_t kColours[6][3] = {
      {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0x12, 0x34, 0x56}};
  const auto& colour = kColours[(x / 16) % 6];
  const std::uint8_t band = static_cast<std::uint8_t>(y / 16);
  if (band < 3) {
    const std::uint8_t alpha = band == 0 ? 255 : band == 1 ? 128 : 0;
    return {colour[0], colour[1], colour[2], alpha};
  }
  const auto alpha = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 255);
  return {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(255 - y), static_cast<std::uint8_t>(y * 3),
          alpha};
}

inline std::vector<std::uint8_t> MakePicture(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (std::uint8_t byte : PicturePixel(x, y, width)) pixels[at++] = byte;
    }
  }
  return pixels;
}

}  // namespace qpx_test
