// Fuzz target: any bytes as a QPX file block. The decoder must refuse or decode
// without reading or writing outside a block; a decoded picture must be as
// long as its header promises.
#include <cstdint>
#include <cstdlib>

#include "qpx/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A compressed file may ask for up to 2 GiB of output; such blocks only cost
  // the fuzzer time, so keep rawSize below 16 MiB.
  if (size >= 18 && (data[9] & 1) && data[17] != 0) return 0;
  int width = 0, height = 0;
  QpxBlock pixels = DecodeQpx(data, size, width, height);
  if (pixels && pixels.size() < static_cast<std::size_t>(width) * height * 4) std::abort();
  return 0;
}
