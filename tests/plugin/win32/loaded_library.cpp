// The Windows host: LoadLibraryW with the library's full path (its name has
// no .dll ending, so the path is always given whole), GetProcAddress by name.
#include <windows.h>

#include <string>

#include "tests/plugin/loaded_library.h"

namespace plugin_test {

namespace {

std::wstring FullWidePath(const std::string& path) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
  wchar_t full[MAX_PATH * 4];
  const DWORD size = ::GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
  if (size == 0 || size >= MAX_PATH * 4) return {};
  return std::wstring(full, size);
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string& error) {
  HMODULE library = ::LoadLibraryW(FullWidePath(path).c_str());
  if (library == nullptr) error = "LoadLibraryW failed with error " + std::to_string(::GetLastError());
  return reinterpret_cast<void*>(library);
}

void* FindExport(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

bool LibraryIsLoaded(const std::string& path) { return ::GetModuleHandleW(FullWidePath(path).c_str()) != nullptr; }

}  // namespace plugin_test
