// The library's attach and detach on Windows: DllMain. The C runtime has made
// the library's static objects before the attach and destroys them only after
// the detach, so both find everything they use alive. Thread attach and
// detach do nothing; the entry reports success in every case.
#include <windows.h>

#include "plugin/library_lifetime.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE library, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      ::DisableThreadLibraryCalls(library);  // no thread notifications wanted
      plugin::AttachLibrary();
      break;
    case DLL_PROCESS_DETACH:
      plugin::DetachLibrary();
      break;
    default:
      break;
  }
  return TRUE;
}
