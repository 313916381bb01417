// What the built QpxViewer.exe carries: a 64-bit Windows-subsystem program
// with its version information, a manifest asking for version 6 of the
// common controls and per-monitor DPI awareness, and no icon of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/viewer/windows/viewer_windows.h"

namespace {

// Cuts each wide character down to one char, which keeps ASCII text such as the expected strings
// intact and lets a failure print readably.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The string `name` of the program's version information, in its first
// language.
std::wstring VersionString(const std::vector<std::uint8_t>& info, const std::wstring& name) {
  // Mirrors one entry of the translation table: two 16-bit values, language first. The query
  // returns a pointer to the first entry, so later languages are not looked at.
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < sizeof(Translation)) {
    return L"(no translation)";
  }
  const auto* translation = static_cast<const Translation*>(value);
  wchar_t path[64];
  swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
  if (!VerQueryValueW(info.data(), (path + name).c_str(), &value, &length) || length == 0) return L"(none)";
  // The value points into the version block, so it is copied out up to its terminating null.
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(ViewerResourcesTest, CarriesItsVersionInformation) {
  const std::wstring viewer = qpx_test::ViewerPath();
  const DWORD size = GetFileVersionInfoSizeW(viewer.c_str(), nullptr);
  ASSERT_GT(size, 0u) << "no version information";
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(viewer.c_str(), 0, size, info.data()));
  EXPECT_EQ(Narrow(VersionString(info, L"ProductName")), "QPX Viewer");
  EXPECT_EQ(Narrow(VersionString(info, L"FileDescription")), "Viewer for QPX Files.");
  EXPECT_EQ(Narrow(VersionString(info, L"ProductVersion")), "0.01 Beta");
  EXPECT_EQ(Narrow(VersionString(info, L"FileVersion")), "0.01 Beta");
}

// Lets a unique_ptr release the module on every way out of the test, including a failed ASSERT. It
// is not called for a null module, so a failed load needs no special case.
struct ModuleDeleter {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModulePtr = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR types) {
  // A resource type is either a small integer in the pointer's place or a pointer to a name. Only
  // integers are collected, which is enough because the icon types looked for are integers.
  // Returning TRUE keeps the enumeration going.
  if (IS_INTRESOURCE(type)) reinterpret_cast<std::vector<ULONG_PTR>*>(types)->push_back(reinterpret_cast<ULONG_PTR>(type));
  return TRUE;
}

TEST(ViewerResourcesTest, HasAManifestForCommonControlsSixAndPerMonitorDpiAndNoIcon) {
  // Loaded as data, the viewer's resources can be read without running any of its code.
  const ModulePtr program(
      LoadLibraryExW(qpx_test::ViewerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_NE(program, nullptr);
  const HRSRC found = FindResourceW(program.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(found, nullptr) << "no manifest of a program (resource 1)";
  const HGLOBAL loaded = LoadResource(program.get(), found);
  ASSERT_NE(loaded, nullptr);
  // The length comes from the resource's size, as the resource data need not end in a null.
  const std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(program.get(), found));
  // The parts are sought as plain text, so a manifest with the same meaning but other spacing,
  // quotes or attribute order would fail.
  for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                           "publicKeyToken=\"6595b64144ccf1df\"", ">true/pm</dpiAware>",
                           ">PerMonitorV2, PerMonitor</dpiAwareness>"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part << " missing from\n" << manifest;
  }

  std::vector<ULONG_PTR> types;
  EnumResourceTypesW(program.get(), CollectType, reinterpret_cast<LONG_PTR>(&types));
  for (ULONG_PTR type : types) {
    EXPECT_NE(type, reinterpret_cast<ULONG_PTR>(RT_GROUP_ICON)) << "an icon of its own";
    EXPECT_NE(type, reinterpret_cast<ULONG_PTR>(RT_ICON)) << "an icon of its own";
  }
}

TEST(ViewerResourcesTest, IsASixtyFourBitWindowsSubsystemProgram) {
  std::ifstream file(std::filesystem::path(qpx_test::ViewerPath()), std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Each header is copied out only after the file is known to be long enough for it, and the copy
  // avoids reading a structure at a misaligned address.
  ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, bytes.data(), sizeof dos);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  // e_lfanew is the offset in the file at which the PE headers begin.
  ASSERT_GT(bytes.size(), static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64));
  IMAGE_NT_HEADERS64 headers;
  std::memcpy(&headers, bytes.data() + dos.e_lfanew, sizeof headers);
  ASSERT_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(headers.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  // The signature, file header and this magic number lie at the same offsets in 32-bit and 64-bit
  // programs, so reading the 64-bit structure still reports a 32-bit build correctly.
  EXPECT_EQ(headers.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
