// Fixtures of the desktop tests: QPX files made with the tests' own copy of
// the codec, pixbufs held by RAII, and loads through gdk-pixbuf's own API.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qpx/format.h"

namespace qpx_desktop_test {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// A BGRA picture with its sides.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// A sprite with every kind of alpha, including fully transparent pixels
// whose colour is not black, which a premultiplying loader would lose.
Picture MakeTestPicture(int width, int height, std::uint32_t seed = 1);

// The picture as a QPX file with the given transforms (zlib level 9 for the
// compressed form).
std::vector<std::uint8_t> EncodeFile(const Picture& picture, QpxFilter filter, QpxChannelOrder order,
                                     QpxMethod method);
// The smallest-output search's file for the picture.
std::vector<std::uint8_t> EncodeBest(const Picture& picture);

// The outcome of a load: a pixbuf, or the error gdk-pixbuf reported.
struct Loaded {
  Pixbuf pixbuf;
  Error error;
};

// gdk_pixbuf_new_from_file.
Loaded LoadFromFile(const std::string& path);
// A GdkPixbufLoader fed `bytes` in pieces of `piece` bytes, then closed. With
// an empty `type` the loader picks the format from the bytes.
Loaded LoadIncrementally(const std::vector<std::uint8_t>& bytes, std::size_t piece, const std::string& type = "qpx");

// The pixbuf's pixels as BGRA (an RGB pixbuf comes out opaque).
Picture PixbufToPicture(const GdkPixbuf* pixbuf);
// A new pixbuf with the picture's pixels, with or without its alpha.
Pixbuf PictureToPixbuf(const Picture& picture, bool alpha = true);

// Fails the calling test unless `pixbuf` is 8-bit RGBA with alpha holding
// exactly the picture's pixels.
void ExpectExactPixels(const GdkPixbuf* pixbuf, const Picture& picture);

}  // namespace qpx_desktop_test
