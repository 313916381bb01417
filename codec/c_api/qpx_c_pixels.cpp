#include "codec/c_api/qpx_c_pixels.h"

#include <cstring>
#include <utility>

#include "qpx/format.h"

namespace qpx_c {

bool ValidPicture(const std::uint8_t* bgra, int width, int height, int stride) {
  if (bgra == nullptr || width < 1 || height < 1 || width > kQpxMaxSide || height > kQpxMaxSide) return false;
  const std::int64_t rowBytes = static_cast<std::int64_t>(width) * 4;
  return rowBytes * height <= kQpxMaxPixelBytes && static_cast<std::int64_t>(stride) >= rowBytes;
}

const std::uint8_t* PackedRows(const std::uint8_t* bgra, int width, int height, int stride,
                               QpxBlock& scratch) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  if (static_cast<std::size_t>(stride) == rowBytes) return bgra;
  scratch = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(rowBytes) * height);
  if (!scratch) return nullptr;
  for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
    std::memcpy(scratch.data() + row * rowBytes, bgra + row * static_cast<std::size_t>(stride), rowBytes);
  }
  return scratch.data();
}

std::uint8_t* HandOver(QpxBlock file, std::size_t* outSize) {
  if (!file) return nullptr;
  const std::size_t size = file.size();
  std::uint8_t* bytes = file.Detach();
  if (outSize != nullptr) *outSize = size;
  return bytes;
}

}  // namespace qpx_c
