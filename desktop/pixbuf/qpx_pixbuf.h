// QPX pictures as gdk-pixbuf pixbufs: 8-bit RGBA with straight alpha, the
// form closest to the codec's BGRA buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "qpx/block.h"

namespace qpx_pixbuf {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
// One reference to a pixbuf, dropped by the destructor.
using PixbufRef = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Decodes a whole QPX file into a new RGBA pixbuf; on failure sets `error`
// and returns nothing.
PixbufRef DecodeToPixbuf(const std::uint8_t* file, std::size_t length, GError** error);

// The pixbuf's pixels as a BGRA buffer (a pixbuf without alpha comes out
// opaque); on failure sets `error` and returns an empty block. Only 8-bit RGB
// and RGBA pixbufs whose sides fit a QPX file are accepted.
QpxBlock PixbufToBgra(const GdkPixbuf* pixbuf, GError** error);

}  // namespace qpx_pixbuf
