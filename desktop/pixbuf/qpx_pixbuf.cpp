// Copies between the codec's BGRA buffers and pixbufs. A pixbuf's rows are
// `rowstride` bytes apart and its last row may end right after its pixels, so
// every extent is worked out in 64 bits and checked against the pixbuf's
// byte length before a row is touched.
#include "desktop/pixbuf/qpx_pixbuf.h"

#include "desktop/pixbuf/pixbuf_errors.h"
#include "qpx/codec.h"
#include "qpx/format.h"

namespace qpx_pixbuf {
namespace {

// True when rows of `rowBytes` bytes, `rowstride` apart, fit into `byteLength` bytes.
bool RowsFit(std::int64_t height, std::int64_t rowstride, std::int64_t rowBytes, std::uint64_t byteLength) {
  if (height <= 0 || rowBytes <= 0 || rowstride < rowBytes) return false;
  const std::int64_t needed = (height - 1) * rowstride + rowBytes;
  return static_cast<std::uint64_t>(needed) <= byteLength;
}

}  // namespace

PixbufRef DecodeToPixbuf(const std::uint8_t* file, std::size_t length, GError** error) {
  int width = 0;
  int height = 0;
  const QpxBlock bgra = DecodeQpx(file, length, width, height);
  if (!bgra) {
    SetDecodeError(error, QpxLastError());
    return {};
  }
  // The compressed form can carry a side of 0 with a positive rawSize.
  if (width <= 0 || height <= 0) {
    SetEmptyImageError(error);
    return {};
  }
  PixbufRef pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
  if (!pixbuf) {
    SetNoMemoryError(error);
    return {};
  }
  const std::int64_t rowBytes = std::int64_t{width} * 4;
  const std::int64_t rowstride = gdk_pixbuf_get_rowstride(pixbuf.get());
  if (!RowsFit(height, rowstride, rowBytes, gdk_pixbuf_get_byte_length(pixbuf.get())) ||
      bgra.size() < static_cast<std::uint64_t>(rowBytes * height)) {
    SetNoMemoryError(error);
    return {};
  }
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf.get());
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* from = bgra.data() + y * rowBytes;
    guchar* to = rows + y * rowstride;
    for (std::int64_t x = 0; x < rowBytes; x += 4) {
      to[x + 0] = from[x + 2];
      to[x + 1] = from[x + 1];
      to[x + 2] = from[x + 0];
      to[x + 3] = from[x + 3];
    }
  }
  return pixbuf;
}

QpxBlock PixbufToBgra(const GdkPixbuf* pixbuf, GError** error) {
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      channels != (alpha ? 4 : 3)) {
    SetCannotSaveError(error, "only 8-bit RGB and RGBA pictures can be saved");
    return {};
  }
  const std::int64_t width = gdk_pixbuf_get_width(pixbuf);
  const std::int64_t height = gdk_pixbuf_get_height(pixbuf);
  if (width < 1 || height < 1 || width > kQpxMaxSide || height > kQpxMaxSide ||
      width * height * 4 > kQpxMaxPixelBytes) {
    SetCannotSaveError(error, "the picture is larger than a QPX file can hold");
    return {};
  }
  const std::int64_t rowBytes = width * channels;
  const std::int64_t rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  if (!RowsFit(height, rowstride, rowBytes, gdk_pixbuf_get_byte_length(pixbuf))) {
    SetCannotSaveError(error, "the picture's rows do not fit its pixel memory");
    return {};
  }
  QpxBlock bgra = QpxBlock::AllocateForOverwrite(width * height * 4);
  if (!bgra) {
    SetNoMemoryError(error);
    return {};
  }
  const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
  for (std::int64_t y = 0; y < height; ++y) {
    const guint8* from = rows + y * rowstride;
    std::uint8_t* to = bgra.data() + y * width * 4;
    for (std::int64_t x = 0; x < width; ++x, from += channels, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = alpha ? from[3] : 0xFF;
    }
  }
  return bgra;
}

}  // namespace qpx_pixbuf
