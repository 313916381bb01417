// The command line from GetCommandLineW, split by the system's own rules
// (quotes and backslashes as every Windows program reads them) or into
// quoted words.
#include "platform/program_parameters.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "platform/win32/wide_text.h"

namespace platform {

namespace {

struct LocalFreeDeleter {
  void operator()(LPWSTR* words) const { ::LocalFree(words); }
};

}  // namespace

std::vector<std::string> ProgramParameters(int, char**, CommandLineRule rule) {
  if (rule == CommandLineRule::QuotedWords) {
    std::vector<std::string> words = SplitCommandLine(win32::Utf8FromWide(::GetCommandLineW()));
    if (!words.empty()) words.erase(words.begin());  // the program's own name
    return words;
  }
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFreeDeleter> words(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::string> parameters;
  if (!words) return parameters;
  for (int i = 1; i < count; ++i) parameters.push_back(win32::Utf8FromWide(words.get()[i]));
  return parameters;
}

}  // namespace platform
