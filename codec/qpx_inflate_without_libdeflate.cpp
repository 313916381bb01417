// A build without libdeflate: every stream takes the streaming path.
#include "codec/qpx_inflate.h"

namespace qpx_internal {

bool WholeBufferInflateAvailable() { return false; }

bool InflateWholeBuffer(const CompressedData&, PixelAssembler&) { return false; }

}  // namespace qpx_internal
