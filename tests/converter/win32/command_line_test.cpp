// The converter's command line on Windows arrives as one text and is cut into
// words by the converter's own rule, not by the system's: a word that begins
// with a double quote runs to the next one, and what follows the closing
// quote begins the next word. A batch file's `"my sprites\list.lst"/q` is the
// list file and the quiet switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/converter/png_fixture.h"
#include "tests/converter/win32/transcript_run.h"
#include "tests/support/test_images.h"

#ifndef QPX_CONVERTER_PATH
#error "QPX_CONVERTER_PATH names the converter"
#endif

namespace converter_test {
namespace {

namespace fs = std::filesystem;

// Runs the converter in `folder` with the command line `"<program>" <rest>`.
int RunWithCommandLine(const fs::path& folder, const std::wstring& rest) {
  return RunToTranscript(fs::absolute(QPX_CONVERTER_PATH).wstring(), rest, folder.wstring(),
                         (folder / "transcript.txt").wstring());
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
    const qpx_test::TempDir dir;
    const fs::path folder = fs::path(dir.path());
    fs::create_directories(folder / c.listFolder);
    const fs::path listFolder = folder / c.listFolder;
    ASSERT_TRUE(WritePng((listFolder / "a.png").string(), qpx_test::MakeSprite(5, 3), 5, 3));
    std::ofstream(listFolder / "list.lst") << "\"" << (listFolder / "a.png").string() << "\"\r\n";

    EXPECT_EQ(RunWithCommandLine(folder, c.rest), 0);
    // Quiet: no transcript at all, and the job ran.
    EXPECT_EQ(SizeOrZero(folder / "transcript.txt"), 0u);
    EXPECT_GT(SizeOrZero(listFolder / "a.qpx"), 0u);
  }
}

}  // namespace
}  // namespace converter_test
