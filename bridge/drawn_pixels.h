// The pixel memory of an image while drawing is open on it, as the bridge's
// operations read and write it (internal to the bridge).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpx/format.h"

namespace qpx_bridge {

struct DrawnPixels {
  std::uint8_t* pixels = nullptr;
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t pitch = 0;  // bytes from one stored row to the next
  bool rgba = false;      // bytes 0 and 2 exchanged against a BGRA buffer
  bool bottomUp = false;  // first stored row is the picture's bottom row

  // The stored row that holds row y of the picture (0 is the top row).
  std::uint8_t* StoredRow(std::size_t y) const { return pixels + (bottomUp ? height - 1 - y : y) * pitch; }
};

// With drawing open on an image of width x height: its pixel memory, or the
// code why it cannot be used (14 no buffer, 15 a layout the bridge does not know).
QpxError OpenDrawnPixels(int width, int height, DrawnPixels& drawn);

// Copies a BGRA buffer of the drawn image's size into its pixel memory, as
// BgraToImage does.
void CopyBufferToImage(const std::uint8_t* buffer, const DrawnPixels& drawn);

}  // namespace qpx_bridge
