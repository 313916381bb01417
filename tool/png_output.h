// PNG files of decoded pictures, written with libpng.
#pragma once

#include <cstdint>
#include <vector>

namespace qpx_tool {

// The PNG file of a BGRA picture (top row first): 8-bit RGBA, straight alpha,
// every sample as given. Empty when libpng fails or memory runs out.
std::vector<std::uint8_t> EncodePng(const std::uint8_t* bgra, int width, int height);

}  // namespace qpx_tool
