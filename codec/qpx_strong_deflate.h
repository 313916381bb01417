// The maximum mode's stronger zlib-format compressors. Each is optional: a
// build without its library has a stand-in that says it is missing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpx/block.h"

namespace qpx_internal {

// libdeflate at level 12: the zlib stream of `len` bytes written to `out`,
// its length as the result; 0 when libdeflate is missing, could not run or
// the stream does not fit `capacity`.
bool LibdeflateCompressorAvailable();
std::size_t LibdeflateCompress(const std::uint8_t* in, std::size_t len, std::uint8_t* out, std::size_t capacity);

// zopfli with its default iterations: the same contract.
bool ZopfliAvailable();
std::size_t ZopfliCompress(const std::uint8_t* in, std::size_t len, std::uint8_t* out, std::size_t capacity);

}  // namespace qpx_internal
