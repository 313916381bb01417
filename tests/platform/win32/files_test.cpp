// The Windows file operations: UTF-8 paths reach the wide API (a path that
// is not UTF-8 is read in the ANSI code page), a replace never loses the old
// file on failure, and no temporary file stays behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_images.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::wstring FromCodePage(const std::string& text, UINT codePage) {
  const int length = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::vector<std::wstring> Names(const std::string& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

Bytes ReadThroughPlatform(const std::string& path) {
  platform::InputFile file(path);
  if (!file.IsOpen() || file.Length() < 0) return {};
  Bytes bytes(static_cast<std::size_t>(file.Length()));
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
}

TEST(WindowsFiles, Utf8NamesReachTheWideApi) {
  qpx_test::TempDir dir;
  const std::string name = "sprite \xC3\xA4\xC3\xB6 \xE6\x97\xA5\xE6\x9C\xAC.qpx";  // "sprite äö 日本.qpx"
  const Bytes data = {1, 2, 3, 4, 5};
  ASSERT_TRUE(platform::WriteFileReplacing(dir.File(name), data.data(), data.size()));
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>({L"sprite \u00E4\u00F6 \u65E5\u672C.qpx"}));
  EXPECT_EQ(ReadThroughPlatform(dir.File(name)), data);
}

TEST(WindowsFiles, NamesThatAreNotUtf8AreReadInTheAnsiCodePage) {
  qpx_test::TempDir dir;
  const std::string name = "caf\xE9.qpx";  // a lone 0xE9: not UTF-8
  const Bytes data = {9, 8, 7};
  ASSERT_TRUE(platform::WriteFileReplacing(dir.File(name), data.data(), data.size()));
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>({FromCodePage(name, CP_ACP)}));
  EXPECT_EQ(ReadThroughPlatform(dir.File(name)), data);
}

TEST(WindowsFiles, ReplaceKeepsTheOldFileUntilTheNewOneIsWhole) {
  qpx_test::TempDir dir;
  const std::string path = dir.File("out.qpx");
  ASSERT_TRUE(qpx_test::WriteBytes(path, {'o', 'l', 'd'}));
  const Bytes data(300000, 0x5A);
  ASSERT_TRUE(platform::WriteFileReplacing(path, data.data(), data.size()));
  EXPECT_EQ(qpx_test::ReadBytes(path), data);
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>({L"out.qpx"}));

  // A folder in the way, and a folder that does not exist: false, nothing changed, nothing left.
  std::filesystem::create_directory(dir.File("folder"));
  EXPECT_FALSE(platform::WriteFileReplacing(dir.File("folder"), data.data(), data.size()));
  EXPECT_FALSE(platform::WriteFileReplacing(dir.File("no/such/out.qpx"), data.data(), data.size()));
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>({L"folder", L"out.qpx"}));
  EXPECT_EQ(qpx_test::ReadBytes(path), data);
}

TEST(WindowsFiles, OnlyFilesOnADiskOpenForReading) {
  qpx_test::TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  for (const std::string& path : {dir.File("folder"), dir.File("missing.qpx"), std::string("NUL"), std::string("nul")}) {
    platform::InputFile file(path);
    EXPECT_FALSE(file.IsOpen()) << path;
  }
}

}  // namespace
