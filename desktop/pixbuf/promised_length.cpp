/*
 * Works out a file's full length from its header fields, in 64 bits so that neither sum can wrap.
 */
#include "desktop/pixbuf/promised_length.h"

#include <algorithm>

#include "qpx/format.h"

namespace qpx_pixbuf {
namespace {

// Starts at the highest byte: 2C 01 gives 1, then 0x100 | 0x2C = 300.
std::uint64_t ReadLittleEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

std::optional<std::uint64_t> PromisedLength(const std::uint8_t* bytes, std::size_t length) {
  if (length < kQpxHeaderSize) return std::nullopt;
  std::uint64_t promised = 0;
  if (bytes[kQpxFlagsOffset] & FlagZlib) {
    if (length < kQpxCompressedHeaderSize) return std::nullopt;
    promised = kQpxCompressedHeaderSize + ReadLittleEndian(bytes + kQpxPackedSizeOffset, 4);
  } else {
    const std::uint64_t width = ReadLittleEndian(bytes + kQpxWidthOffset, 2);
    const std::uint64_t height = ReadLittleEndian(bytes + kQpxHeightOffset, 2);
    promised = kQpxHeaderSize + width * height * 4;  // below 2^35
  }
  // Only a stored header with a side of 0 falls below the minimum: 14 + 0 becomes 18.
  return std::max<std::uint64_t>(promised, kQpxMinimumFileSize);
}

}  // namespace qpx_pixbuf
