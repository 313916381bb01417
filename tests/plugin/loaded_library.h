// Loading a dynamic library and finding its exports, the way a host does on
// each system (dlopen on POSIX, LoadLibraryW on Windows).
#pragma once

#include <string>

namespace plugin_test {

// The library, or nullptr with the system's reason in `error`.
void* OpenLibrary(const std::string& path, std::string& error);
void* FindExport(void* library, const char* name);
void CloseLibrary(void* library);
// Whether the library at `path` is loaded into this process.
bool LibraryIsLoaded(const std::string& path);

}  // namespace plugin_test
