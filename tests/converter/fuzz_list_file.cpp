// Fuzz target: arbitrary bytes as a list file, through line splitting, word
// rules and job parsing. Checks what must hold for every line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "converter/job_line.h"
#include "converter/list_file.h"
#include "converter/words.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckLine(std::string_view line) {
  const std::string_view trimmed = converter::TrimSpaces(line);
  if (trimmed.empty()) return;
  const std::size_t count = converter::CountWords(trimmed);
  Check(count >= 1);
  Check(converter::GetWord(trimmed, count + 1).empty());
  const std::vector<std::string> words = converter::SplitWords(trimmed);
  Check(words.size() == count);
  for (std::size_t n = 1; n <= count; ++n) {
    Check(converter::GetWord(trimmed, n).size() <= trimmed.size());
    Check(words[n - 1] == converter::GetWord(trimmed, n));
  }
  const converter::ConversionJob job = converter::ParseJobLine(trimmed);
  Check(job.inputPath == converter::GetWord(trimmed, 1));
  Check(job.best == 0 || job.best == 1);
  Check(static_cast<int>(job.filter) >= 0 && static_cast<int>(job.filter) <= 3);
  Check(static_cast<int>(job.order) >= 0 && static_cast<int>(job.order) <= 2);
  Check(static_cast<int>(job.method) >= 0 && static_cast<int>(job.method) <= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t terminators = 0;
  for (const char c : bytes) terminators += (c == '\n' || c == '\r' || c == '\0') ? 1 : 0;
  std::size_t lines = 0;
  converter::ListLineSplitter splitter([&lines](std::string_view line) {
    ++lines;
    CheckLine(line);
  });
  // Two pieces, so that a terminator pair split between reads is exercised too.
  splitter.Feed(bytes.substr(0, size / 2));
  splitter.Feed(bytes.substr(size / 2));
  splitter.Finish();
  Check(lines <= terminators + 1);
  return 0;
}
