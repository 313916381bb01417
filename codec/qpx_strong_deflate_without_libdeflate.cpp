// A build without libdeflate: the maximum mode skips its level 12.
#include "codec/qpx_strong_deflate.h"

namespace qpx_internal {

bool LibdeflateCompressorAvailable() { return false; }
std::size_t LibdeflateCompress(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) { return 0; }

}  // namespace qpx_internal
