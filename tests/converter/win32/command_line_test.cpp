// The converter's command line on Windows arrives as one text and is cut into
// words by the converter's own rule, not by the system's: a word that begins
// with a double quote runs to the next one, and what follows the closing
// quote begins the next word. A batch file's `"my sprites\list.lst"/q` is the
// list file and the quiet switch.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/converter/png_fixture.h"
#include "tests/support/test_images.h"

#ifndef QPX_CONVERTER_PATH
#error "QPX_CONVERTER_PATH names the converter"
#endif

namespace converter_test {
namespace {

namespace fs = std::filesystem;

// Runs the converter in `folder` with the command line `"<program>" <rest>`,
// standard output and error to transcript.txt; its exit code, or -1.
int RunWithCommandLine(const fs::path& folder, const std::wstring& rest) {
  const std::wstring program = fs::absolute(QPX_CONVERTER_PATH).wstring();
  std::wstring line = L"\"" + program + L"\" " + rest;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = ::CreateFileW((folder / "transcript.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                            nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
  ::CloseHandle(out);
  ::CloseHandle(in);
  if (!started) return -1;
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

std::uintmax_t SizeOrZero(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

TEST(ConverterCommandLine, AQuotedWordEndsAtItsClosingQuote) {
  struct Case {
    const wchar_t* rest;  // the command line after the program's name
    const char* listFolder;
  };
  const Case cases[] = {
      {L"\"list.lst\"/q", "."},
      {L"\"my sprites\\list.lst\"/quiet", "my sprites"},
      {L"\"my sprites\\list.lst\"   /q", "my sprites"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.rest).string());
    const fs::path folder = fs::temp_directory_path() / ("qpx-command-line-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder / c.listFolder);
    const fs::path listFolder = folder / c.listFolder;
    ASSERT_TRUE(WritePng((listFolder / "a.png").string(), qpx_test::MakeSprite(5, 3), 5, 3));
    std::ofstream(listFolder / "list.lst") << "\"" << (listFolder / "a.png").string() << "\"\r\n";

    EXPECT_EQ(RunWithCommandLine(folder, c.rest), 0);
    // Quiet: no transcript at all, and the job ran.
    EXPECT_EQ(SizeOrZero(folder / "transcript.txt"), 0u);
    EXPECT_GT(SizeOrZero(listFolder / "a.qpx"), 0u);
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace converter_test
