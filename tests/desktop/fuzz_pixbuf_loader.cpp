// Fuzz target: any bytes through the gdk-pixbuf loader's code, both ways it
// is fed. The first byte picks the size of the pieces of an incremental load;
// the rest is the file. A picture that loads must have the header's sides,
// load the same both ways, and come back unchanged through the saver.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "desktop/pixbuf/pixbuf_loader.h"
#include "qpx/codec.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Delivered {
  GdkPixbuf* pixbuf = nullptr;  // owned by the load until it stops
  GdkPixbuf* kept = nullptr;    // our own reference
  int updatedPixels = 0;
};

void Prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
  auto* delivered = static_cast<Delivered*>(data);
  Check(delivered->pixbuf == nullptr);
  delivered->pixbuf = pixbuf;
  delivered->kept = GDK_PIXBUF(g_object_ref(pixbuf));
}

void Updated(GdkPixbuf* pixbuf, int x, int y, int width, int height, gpointer data) {
  auto* delivered = static_cast<Delivered*>(data);
  Check(pixbuf == delivered->pixbuf && x == 0 && y == 0);
  delivered->updatedPixels += width * height;
}

bool SamePixels(const GdkPixbuf* a, const GdkPixbuf* b) {
  const int width = gdk_pixbuf_get_width(a);
  const int height = gdk_pixbuf_get_height(a);
  if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b)) return false;
  for (int y = 0; y < height; ++y) {
    const guint8* rowA = gdk_pixbuf_read_pixels(a) + static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(a);
    const guint8* rowB = gdk_pixbuf_read_pixels(b) + static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(b);
    if (std::memcmp(rowA, rowB, static_cast<std::size_t>(width) * 4) != 0) return false;
  }
  return true;
}

gboolean Collect(const gchar* bytes, gsize count, GError**, gpointer data) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(data);
  out->insert(out->end(), bytes, bytes + count);
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::uint8_t* file = data + 1;
  const std::size_t length = size - 1;

  Delivered delivered;
  GError* error = nullptr;
  gpointer load = qpx_pixbuf::BeginLoad(nullptr, Prepared, Updated, &delivered, &error);
  Check(load != nullptr);
  bool ok = true;
  for (std::size_t at = 0; ok && at < length; at += piece) {
    const std::size_t count = piece < length - at ? piece : length - at;
    ok = qpx_pixbuf::LoadIncrement(load, file + at, static_cast<guint>(count), &error);
  }
  if (!ok) Check(error != nullptr && error->domain == GDK_PIXBUF_ERROR);
  g_clear_error(&error);
  const bool stopped = qpx_pixbuf::StopLoad(load, &error);
  Check(stopped == (delivered.kept != nullptr));
  Check(stopped || error != nullptr);
  g_clear_error(&error);

  // The whole-file path through a stream over the same bytes.
  GdkPixbuf* whole = nullptr;
  if (std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(file), length, "rb")) {
    whole = qpx_pixbuf::LoadFile(stream, &error);
    std::fclose(stream);
    Check((whole != nullptr) == (error == nullptr));
    g_clear_error(&error);
  }

  if (delivered.kept != nullptr) {
    GdkPixbuf* pixbuf = delivered.kept;
    Check(gdk_pixbuf_get_width(pixbuf) == (file[10] | (file[11] << 8)));
    Check(gdk_pixbuf_get_height(pixbuf) == (file[12] | (file[13] << 8)));
    Check(gdk_pixbuf_get_has_alpha(pixbuf) && gdk_pixbuf_get_n_channels(pixbuf) == 4);
    Check(delivered.updatedPixels == gdk_pixbuf_get_width(pixbuf) * gdk_pixbuf_get_height(pixbuf));
    Check(whole != nullptr && SamePixels(pixbuf, whole));
    // Small pictures also go through the saver and back.
    if (gdk_pixbuf_get_width(pixbuf) * gdk_pixbuf_get_height(pixbuf) <= 4096) {
      std::vector<std::uint8_t> saved;
      Check(qpx_pixbuf::SaveToCallback(Collect, &saved, pixbuf, nullptr, nullptr, &error));
      std::FILE* stream = fmemopen(saved.data(), saved.size(), "rb");
      Check(stream != nullptr);
      GdkPixbuf* again = qpx_pixbuf::LoadFile(stream, &error);
      std::fclose(stream);
      Check(again != nullptr && SamePixels(pixbuf, again));
      g_object_unref(again);
    }
    g_object_unref(pixbuf);
  }
  if (whole != nullptr) g_object_unref(whole);
  return 0;
}
