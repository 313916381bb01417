/*
 * Makes test pictures, turns them into QPX files or pixbufs, loads files through gdk-pixbuf and
 * compares the pixels that come back. Pictures are BGRA with tightly packed rows, while pixbufs
 * are RGB or RGBA with rows a rowstride apart, so both conversions swap red and blue and compute
 * the two offsets separately. ExpectExactPixels converts the pixbuf back with PixbufToPicture, so
 * both sides of a comparison have the same layout. Loads hand over ownership of the pixbuf or the
 * error in a Loaded.
 */
#include "tests/desktop/pixbuf_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "qpx/codec.h"
#include "tests/support/test_images.h"

namespace qpx_desktop_test {

Picture MakeTestPicture(int width, int height, std::uint32_t seed) {
  Picture picture{width, height, qpx_test::MakeSprite(width, height, seed)};
  // Colour under alpha 0 in every other transparent pixel.
  for (std::size_t at = 0; at < picture.bgra.size(); at += 8) {
    // The step of 8 bytes visits pixels 0, 2, 4 and so on, and only those with alpha 0 are
    // changed. At offset 8, which is pixel 2, blue becomes 56 and red 1; the fixed green keeps the
    // colour from being black even at offset 0.
    if (picture.bgra[at + 3] == 0) {
      picture.bgra[at + 0] = static_cast<std::uint8_t>(at * 7);
      picture.bgra[at + 1] = 0x80;
      picture.bgra[at + 2] = static_cast<std::uint8_t>(at >> 3);
    }
  }
  return picture;
}

std::vector<std::uint8_t> EncodeFile(const Picture& picture, QpxFilter filter, QpxChannelOrder order,
                                     QpxMethod method) {
  const QpxBlock file = EncodeQpx(picture.bgra.data(), picture.width, picture.height, filter, order, method, 9);
  // An empty vector is the only sign of a failed encode; no error code is passed on.
  if (!file) return {};
  return {file.data(), file.data() + file.size()};
}

std::vector<std::uint8_t> EncodeBest(const Picture& picture) {
  const QpxBlock file = EncodeQpxBest(picture.bgra.data(), picture.width, picture.height);
  if (!file) return {};
  return {file.data(), file.data() + file.size()};
}

Loaded LoadFromFile(const std::string& path) {
  GError* error = nullptr;
  Loaded loaded;
  loaded.pixbuf.reset(gdk_pixbuf_new_from_file(path.c_str(), &error));
  loaded.error.reset(error);
  return loaded;
}

Loaded LoadIncrementally(const std::vector<std::uint8_t>& bytes, std::size_t piece, const std::string& type) {
  Loaded loaded;
  // GLib wants a GError pointer to be null before a call may set it.
  GError* error = nullptr;
  GdkPixbufLoader* loader =
      type.empty() ? gdk_pixbuf_loader_new() : gdk_pixbuf_loader_new_with_type(type.c_str(), &error);
  if (loader == nullptr) {
    loaded.error.reset(error);
    return loaded;
  }
  bool written = true;
  // `piece` must be above 0, or the offset would never advance. Twelve bytes in pieces of 5 are
  // written as 5, 5 and 2, and the first failed write ends the loop with its error kept.
  for (std::size_t at = 0; written && at < bytes.size(); at += piece) {
    written = gdk_pixbuf_loader_write(loader, bytes.data() + at, std::min(piece, bytes.size() - at), &error);
  }
  // Closing after a failed write is allowed and reports nothing new.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (written && closed) {
    // The loader only lends its pixbuf, so an own reference is taken before the loader is released
    // below.
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) loaded.pixbuf.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
  }
  loaded.error.reset(error);
  g_object_unref(loader);
  return loaded;
}

Picture PixbufToPicture(const GdkPixbuf* pixbuf) {
  Picture picture{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const std::size_t rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
  picture.bgra.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // With 5 opaque pixels a row and a rowstride of 16, pixel (2,1) is read at 16 + 6 = 22 and
      // stored at (5 + 2) * 4 = 28.
      const guint8* from = rows + y * rowstride + static_cast<std::size_t>(x) * channels;
      std::uint8_t* to = &picture.bgra[(static_cast<std::size_t>(y) * picture.width + x) * 4];
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      // Without alpha, from[3] would be the next pixel's red or row padding.
      to[3] = alpha ? from[3] : 0xFF;
    }
  }
  return picture;
}

Pixbuf PictureToPixbuf(const Picture& picture, bool alpha) {
  Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, picture.width, picture.height));
  // gdk-pixbuf chooses the rowstride, so it is asked for rather than computed; padding bytes at
  // row ends are left unwritten.
  const std::size_t rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  const int channels = alpha ? 4 : 3;
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf.get());
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* from = &picture.bgra[(static_cast<std::size_t>(y) * picture.width + x) * 4];
      guchar* to = rows + y * rowstride + static_cast<std::size_t>(x) * channels;
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      if (alpha) to[3] = from[3];
    }
  }
  return pixbuf;
}

void ExpectExactPixels(const GdkPixbuf* pixbuf, const Picture& picture) {
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_colorspace(pixbuf), GDK_COLORSPACE_RGB);
  EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf), 8);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);
  // Equal sides are asserted before the comparison because std::mismatch below reads as many bytes
  // from the picture as the pixbuf gave. A failed ASSERT leaves only this helper, and the calling
  // test goes on.
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), picture.width);
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), picture.height);
  const Picture got = PixbufToPicture(pixbuf);
  // Report the first differing pixel rather than a wall of bytes.
  const auto [mine, theirs] = std::mismatch(got.bgra.begin(), got.bgra.end(), picture.bgra.begin());
  if (mine != got.bgra.end()) {
    // With width 21, a difference at byte 94 is pixel 23, reported as 2,1 channel 2, which is red
    // in BGRA.
    const std::size_t pixel = static_cast<std::size_t>(mine - got.bgra.begin()) / 4;
    ADD_FAILURE() << "pixel " << pixel % picture.width << "," << pixel / picture.width << " channel "
                  << (mine - got.bgra.begin()) % 4 << ": got " << int{*mine} << ", want " << int{*theirs};
  }
}

}  // namespace qpx_desktop_test
