// GErrors of the QPX loader module, in gdk-pixbuf's error domain.
#pragma once

#include <glib.h>

#include "qpx/format.h"

namespace qpx_pixbuf {

// A file the codec refused: GDK_PIXBUF_ERROR_CORRUPT_IMAGE naming the codec's error.
void SetDecodeError(GError** error, QpxError code);
// A file that decoded but holds no pixels (a side of 0).
void SetEmptyImageError(GError** error);
// A load that goes on after it failed.
void SetAlreadyFailedError(GError** error);
// No memory for a pixbuf or a buffer.
void SetNoMemoryError(GError** error);
// A pixbuf that cannot be saved as QPX, with the reason.
void SetCannotSaveError(GError** error, const char* reason);

}  // namespace qpx_pixbuf
