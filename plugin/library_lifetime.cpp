#include "plugin/library_lifetime.h"

#include "plugin/picture_handles.h"
#include "platform/image_facility.h"

namespace plugin {

void AttachLibrary() {
  (void)platform::ImageCount();  // sets the image facility up
  (void)LoadHandles().Count();
  (void)SaveHandles().Count();
}

// No file is open here: every export closes the files it opens before it returns.
void DetachLibrary() {
  LoadHandles().ReleaseAll();
  SaveHandles().ReleaseAll();
  platform::FreeAllImages();
}

}  // namespace plugin
