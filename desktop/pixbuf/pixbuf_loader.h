// The operations behind the gdk-pixbuf module's table: whole-file and
// incremental loading of QPX files into RGBA pixbufs, and saving a pixbuf as
// the smallest QPX file. Each one reports failure as a GError and lets no C++
// exception out into gdk-pixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf-io.h>

#include <cstdio>

namespace qpx_pixbuf {

GdkPixbuf* LoadFile(FILE* file, GError** error);

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error);
gboolean LoadIncrement(gpointer context, const guchar* bytes, guint size, GError** error);
gboolean StopLoad(gpointer context, GError** error);

gboolean SaveToFile(FILE* file, GdkPixbuf* pixbuf, gchar** keys, gchar** values, GError** error);
gboolean SaveToCallback(GdkPixbufSaveFunc saveFunc, gpointer userData, GdkPixbuf* pixbuf, gchar** keys,
                        gchar** values, GError** error);
gboolean IsSaveOptionSupported(const gchar* key);

}  // namespace qpx_pixbuf
