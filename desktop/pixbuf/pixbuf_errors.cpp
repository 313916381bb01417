/*
 * Builds the module's GErrors, each from a fixed gdk-pixbuf error code and an English message.
 * GLib skips the work when the caller passed a null GError**, but an error already set must not be
 * overwritten, so a failing path calls just one of these setters, once.
 */
#include "desktop/pixbuf/pixbuf_errors.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace qpx_pixbuf {

void SetDecodeError(GError** error, QpxError code) {
  g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "Damaged QPX image: %s",
              QpxErrorName(code));
}

void SetEmptyImageError(GError** error) {
  g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                      "Damaged QPX image: its width or height is 0");
}

void SetAlreadyFailedError(GError** error) {
  g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                      "Damaged QPX image: loading it has already failed");
}

void SetNoMemoryError(GError** error) {
  g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                      "Not enough memory to load or save a QPX image");
}

void SetCannotSaveError(GError** error, const char* reason) {
  g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "Cannot save as QPX: %s", reason);
}

}  // namespace qpx_pixbuf
