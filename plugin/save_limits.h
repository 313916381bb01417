// The largest picture the plug-in can save.
#pragma once

#include <cstdint>

#include "qpx/format.h"
#include "platform/image_facility.h"

// True when a width x height picture fits the image facility (sides 1 ... 32767)
// and a QPX file (at most 2,147,483,647 bytes of pixels). The product is taken
// in 64 bits, so it cannot overflow in a 32-bit build either.
constexpr bool SavePictureFits(int width, int height) {
  if (width < 1 || height < 1 || width > platform::kMaxImageSide || height > platform::kMaxImageSide) return false;
  return static_cast<std::int64_t>(width) * height * 4 <= kQpxMaxPixelBytes;
}
