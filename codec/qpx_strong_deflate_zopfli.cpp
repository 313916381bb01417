// zopfli for the maximum mode's slowest option.
#include <zopfli/zopfli.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec/qpx_strong_deflate.h"

namespace qpx_internal {

namespace {
struct FreeBytes {
  void operator()(unsigned char* p) const { std::free(p); }  // zopfli's output comes from malloc
};
}  // namespace

bool ZopfliAvailable() { return true; }

std::size_t ZopfliCompress(const std::uint8_t* in, std::size_t len, std::uint8_t* out, std::size_t capacity) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  // Zopfli appends to the buffer it is given and grows it with realloc, so it has to start as null
  // with length zero.
  unsigned char* produced = nullptr;
  std::size_t length = 0;
  ::ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, in, len, &produced, &length);
  const std::unique_ptr<unsigned char, FreeBytes> owner(produced);
  // Zopfli takes no capacity, so the fit is known only afterwards; the owner above already frees
  // the buffer on this early return.
  if (produced == nullptr || length == 0 || length > capacity) return 0;
  std::memcpy(out, produced, length);
  return length;
}

}  // namespace qpx_internal
