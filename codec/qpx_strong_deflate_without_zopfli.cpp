// A build without zopfli: the maximum mode skips it.
#include "codec/qpx_strong_deflate.h"

namespace qpx_internal {

bool ZopfliAvailable() { return false; }
std::size_t ZopfliCompress(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) { return 0; }

}  // namespace qpx_internal
