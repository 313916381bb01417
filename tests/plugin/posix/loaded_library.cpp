/*
 * Wraps the POSIX dynamic loader: opens a library with its symbols bound at once, finds exports,
 * closes it, and probes whether a path is already loaded.
 */
#include <dlfcn.h>

#include "tests/plugin/loaded_library.h"

namespace plugin_test {

void* OpenLibrary(const std::string& path, std::string& error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) error = dlerror();
  return library;
}

void* FindExport(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

bool LibraryIsLoaded(const std::string& path) {
  // RTLD_NOLOAD loads nothing, but a hit still adds a reference, which dlclose below gives back.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  dlclose(library);
  return true;
}

}  // namespace plugin_test
