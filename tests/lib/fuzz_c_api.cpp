// Fuzz target: any bytes through the C interface's readers. qpx_get_info must
// agree with decoding: a header it refuses fails decoding with the same code,
// and a header it accepts decodes, or fails only in its stream (code 8), to a
// picture of the sides it told. qpx_decode_rgba must be qpx_decode_bgra with
// red and blue exchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qpx/qpx.h"

namespace {

// As the decoder's own fuzz target: pictures whose pixels alone pass 64 MiB
// have a right to that memory and are skipped.
constexpr std::uint64_t kLargestPicture = 64ull * 1024 * 1024;

struct QpxFree {
  void operator()(std::uint8_t* p) const { qpx_free(p); }
};
using CBuffer = std::unique_ptr<std::uint8_t, QpxFree>;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 14 && (static_cast<std::uint64_t>(data[10] | (data[11] << 8)) * (data[12] | (data[13] << 8)) * 4 >
                     kLargestPicture)) {
    return 0;
  }
  int infoWidth = -1, infoHeight = -1, flags = -1;
  const int info = qpx_get_info(data, size, &infoWidth, &infoHeight, &flags);
  Require(info == QPX_OK || info == qpx_last_error());

  int width = -1, height = -1;
  CBuffer bgra(qpx_decode_bgra(data, size, &width, &height));
  const int decodeCode = bgra ? QPX_OK : qpx_last_error();
  if (info != QPX_OK) {
    Require(!bgra && decodeCode == info && width == 0 && height == 0);
  } else {
    Require(flags == data[9]);
    Require(bgra || decodeCode == QPX_ERROR_DECOMPRESSION_FAILED || decodeCode == QPX_ERROR_NO_MEMORY);
    if (bgra) Require(width == infoWidth && height == infoHeight);
  }

  int rgbaWidth = -1, rgbaHeight = -1;
  CBuffer rgba(qpx_decode_rgba(data, size, &rgbaWidth, &rgbaHeight));
  Require(static_cast<bool>(rgba) == static_cast<bool>(bgra) && rgbaWidth == width && rgbaHeight == height);
  if (bgra) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* b = bgra.get() + 4 * i;
      const std::uint8_t* r = rgba.get() + 4 * i;
      Require(r[0] == b[2] && r[1] == b[1] && r[2] == b[0] && r[3] == b[3]);
    }
  }
  return 0;
}
