// libdeflate's strongest level for the maximum mode.
#include <libdeflate.h>

#include <memory>

#include "codec/qpx_strong_deflate.h"

namespace qpx_internal {

namespace {
constexpr int kStrongestLevel = 12;

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
}  // namespace

bool LibdeflateCompressorAvailable() { return true; }

std::size_t LibdeflateCompress(const std::uint8_t* in, std::size_t len, std::uint8_t* out, std::size_t capacity) {
  // A new compressor for each call leaves no state shared between calls, and the unique_ptr frees
  // it on every return.
  const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(libdeflate_alloc_compressor(kStrongestLevel));
  if (!compressor) return 0;
  // libdeflate itself returns 0 when the stream does not fit, which is already this function's
  // failure value.
  return libdeflate_zlib_compress(compressor.get(), in, len, out, capacity);
}

}  // namespace qpx_internal
