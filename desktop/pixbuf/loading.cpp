// Loading entry points of the module. gdk-pixbuf is C: a C++ exception (a
// failed allocation of the byte buffer) stops here and becomes a GError.
#include <memory>
#include <new>
#include <vector>

#include "desktop/pixbuf/incremental_load.h"
#include "desktop/pixbuf/pixbuf_errors.h"
#include "desktop/pixbuf/pixbuf_loader.h"
#include "desktop/pixbuf/qpx_pixbuf.h"

namespace qpx_pixbuf {

GdkPixbuf* LoadFile(FILE* file, GError** error) {
  try {
    // Read to the end rather than trusting a size asked up front: the file
    // may be a pipe, or change while it is read.
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(file)) {
      g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO, "Cannot read the QPX file");
      return nullptr;
    }
    return DecodeToPixbuf(bytes.data(), bytes.size(), error).release();
  } catch (const std::bad_alloc&) {
    SetNoMemoryError(error);
    return nullptr;
  }
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
  try {
    // Owned by gdk-pixbuf from here until it hands it back to StopLoad.
    return std::make_unique<IncrementalLoad>(sizeFunc, preparedFunc, updatedFunc, userData).release();
  } catch (const std::bad_alloc&) {
    SetNoMemoryError(error);
    return nullptr;
  }
}

gboolean LoadIncrement(gpointer context, const guchar* bytes, guint size, GError** error) {
  try {
    return static_cast<IncrementalLoad*>(context)->Take(bytes, size, error);
  } catch (const std::bad_alloc&) {
    SetNoMemoryError(error);
    return FALSE;
  }
}

gboolean StopLoad(gpointer context, GError** error) {
  const std::unique_ptr<IncrementalLoad> load(static_cast<IncrementalLoad*>(context));
  try {
    return load->Finish(error);
  } catch (const std::bad_alloc&) {
    SetNoMemoryError(error);
    return FALSE;
  }
}

}  // namespace qpx_pixbuf
