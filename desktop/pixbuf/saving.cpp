// Saving entry points of the module: a pixbuf becomes the smallest QPX file
// the codec's search finds. There are no options to choose.
#include <cerrno>
#include <exception>

#include "desktop/pixbuf/pixbuf_errors.h"
#include "desktop/pixbuf/pixbuf_loader.h"
#include "desktop/pixbuf/qpx_pixbuf.h"
#include "qpx/codec.h"

namespace qpx_pixbuf {
namespace {

// The save callback behind SaveToFile; a short write counts as failure, even if some bytes went
// out.
gboolean WriteToFile(const gchar* bytes, gsize count, GError** error, gpointer file) {
  if (std::fwrite(bytes, 1, count, static_cast<FILE*>(file)) != count) {
    // Read first, because the calls below may change errno.
    const int code = errno;
    g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(code), "Cannot write the QPX file: %s",
                g_strerror(code));
    return FALSE;
  }
  return TRUE;
}

// Both a null list and one that ends at once mean no options; otherwise the error names just the
// first key.
bool RefuseOptions(gchar** keys, GError** error) {
  if (keys == nullptr || keys[0] == nullptr) return true;
  g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_BAD_OPTION,
              "The QPX saver takes no options (\"%s\" given): it always writes the smallest file", keys[0]);
  return false;
}

}  // namespace

gboolean SaveToCallback(GdkPixbufSaveFunc saveFunc, gpointer userData, GdkPixbuf* pixbuf, gchar** keys,
                        gchar** /*values*/, GError** error) {
  if (!RefuseOptions(keys, error)) return FALSE;
  try {
    QpxBlock bgra = PixbufToBgra(pixbuf, error);
    if (!bgra) return FALSE;
    const QpxBlock file =
        EncodeQpxBest(bgra.data(), gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    // The encoded file stands on its own, so the pixel copy need not stay in memory while saveFunc
    // runs.
    bgra.Release();
    // PixbufToBgra has already refused sides the encoder rejects, which leaves memory as the
    // reason to report.
    if (!file) {
      SetNoMemoryError(error);
      return FALSE;
    }
    return saveFunc(reinterpret_cast<const gchar*>(file.data()), file.size(), error, userData);
  } catch (const std::exception&) {
    // Any std::exception is reported this way, not just a failed allocation.
    SetNoMemoryError(error);
    return FALSE;
  }
}

// The FILE* travels as user data and comes back as WriteToFile's last argument; it stays open for
// the caller.
gboolean SaveToFile(FILE* file, GdkPixbuf* pixbuf, gchar** keys, gchar** values, GError** error) {
  return SaveToCallback(WriteToFile, file, pixbuf, keys, values, error);
}

gboolean IsSaveOptionSupported(const gchar* /*key*/) { return FALSE; }

}  // namespace qpx_pixbuf
