// The two functions gdk-pixbuf looks up in a loader module: what the module
// can do, and what the format it handles looks like. Nothing else leaves the
// library (exports.map).
#include <gmodule.h>

#include "desktop/pixbuf/pixbuf_loader.h"

namespace {

// gdk-pixbuf keeps pointers to these for as long as the module is loaded and
// never writes through them; its structures just lack the const.
char kName[] = "qpx";
char kMagic[] = "QuorSpIm";
char kDescription[] = "Quorvel Sprite Image";
char kMimeType[] = "image/x-qpx";
char kExtension[] = "qpx";

// The magic must match in full at offset 0 (no mask), and it is certain.
GdkPixbufModulePattern signature[] = {{kMagic, nullptr, 100}, {nullptr, nullptr, 0}};
gchar* mimeTypes[] = {kMimeType, nullptr};
gchar* extensions[] = {kExtension, nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
  module->load = qpx_pixbuf::LoadFile;
  module->begin_load = qpx_pixbuf::BeginLoad;
  module->load_increment = qpx_pixbuf::LoadIncrement;
  module->stop_load = qpx_pixbuf::StopLoad;
  module->save = qpx_pixbuf::SaveToFile;
  module->save_to_callback = qpx_pixbuf::SaveToCallback;
  module->is_save_option_supported = qpx_pixbuf::IsSaveOptionSupported;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
  info->name = kName;
  info->signature = signature;
  info->domain = nullptr;
  info->description = kDescription;
  info->mime_types = mimeTypes;
  info->extensions = extensions;
  // The codec keeps its last-error code per thread and has no other shared
  // state, so gdk-pixbuf need not serialise calls into the module.
  info->flags = GDK_PIXBUF_FORMAT_WRITABLE | GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = nullptr;  // the project states no licence of its own
}

}  // extern "C"
