// The C interface's decoders: qpx_decode_bgra and qpx_decode_rgba.
#include "qpx/qpx.h"

#include <utility>

#include "qpx/codec.h"
#include "codec/c_api/qpx_c_boundary.h"
#include "codec/c_api/qpx_c_pixels.h"

using namespace qpx_c;

namespace {

// Decodes into a buffer for a C caller; width and height are 0 on failure.
uint8_t* Decode(const uint8_t* data, size_t size, int* width, int* height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (data == nullptr || width == nullptr || height == nullptr) {
    return Fail<uint8_t*>(QpxError::InvalidArgument, nullptr);
  }
  int w = 0;
  int h = 0;
  uint8_t* pixels = HandOver(DecodeQpx(data, size, w, h), nullptr);
  if (pixels == nullptr) return nullptr;
  *width = w;
  *height = h;
  return pixels;
}

}  // namespace

uint8_t* qpx_decode_bgra(const uint8_t* data, size_t size, int* width, int* height) noexcept {
  return Guarded<uint8_t*>(nullptr, [&] { return Decode(data, size, width, height); });
}

uint8_t* qpx_decode_rgba(const uint8_t* data, size_t size, int* width, int* height) noexcept {
  return Guarded<uint8_t*>(nullptr, [&]() -> uint8_t* {
    uint8_t* pixels = Decode(data, size, width, height);
    if (pixels == nullptr) return nullptr;
    const size_t count = static_cast<size_t>(*width) * static_cast<size_t>(*height);
    for (size_t i = 0; i < count; ++i) std::swap(pixels[4 * i], pixels[4 * i + 2]);
    return pixels;
  });
}
