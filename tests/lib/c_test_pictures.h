// Pictures for the C interface's tests: BGRA pixels laid out with a row
// stride, and the C buffers the library hands back, owned and freed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qpx/qpx.h"

namespace qpx_c_test {

using Bytes = std::vector<std::uint8_t>;

// A buffer from the C interface, released with qpx_free.
struct QpxFree {
  void operator()(std::uint8_t* p) const { qpx_free(p); }
};
using CBuffer = std::unique_ptr<std::uint8_t, QpxFree>;

// Packed rows laid out `stride` bytes apart; the bytes between rows are `fill`.
inline Bytes WithStride(const Bytes& packed, int width, int height, int stride, std::uint8_t fill = 0xA5) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  Bytes out(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), fill);
  for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
    std::copy(packed.begin() + static_cast<std::ptrdiff_t>(row * rowBytes),
              packed.begin() + static_cast<std::ptrdiff_t>((row + 1) * rowBytes),
              out.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(stride)));
  }
  return out;
}

inline Bytes ToBytes(const std::uint8_t* p, std::size_t size) { return Bytes(p, p + size); }

}  // namespace qpx_c_test
