#include "converter/list_file.h"

#include <array>

#include "converter/job_line.h"
#include "converter/words.h"
#include "platform/files.h"

namespace converter {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

void ListLineSplitter::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    // A NUL byte ends a line as LF does; it is no CR, so an LF after it is a line break of its own.
    const platform::LineBreaks::Byte kind = breaks_.Next(c);
    if (kind == platform::LineBreaks::Byte::CrLfEnd) continue;
    if (kind == platform::LineBreaks::Byte::Break || c == '\0') {
      sink_(line_);
      line_.clear();
    } else {
      line_.push_back(c);
    }
  }
}

void ListLineSplitter::Finish() {
  // An empty remainder is no line: a final terminator adds nothing.
  if (!line_.empty()) sink_(line_);
  line_.clear();
  breaks_ = {};
}

std::optional<std::vector<ConversionJob>> ReadListFile(const std::string& path) {
  platform::InputFile file;
  if (!file.Open(path)) return std::nullopt;

  std::vector<ConversionJob> jobs;
  ListLineSplitter splitter([&jobs](std::string_view line) {
    const std::string_view trimmed = TrimSpaces(line);
    if (!trimmed.empty()) jobs.push_back(ParseJobLine(trimmed));
  });
  std::array<char, 64 * 1024> chunk;
  bool first = true;
  for (;;) {
    const std::size_t got = file.Read(chunk.data(), chunk.size());
    if (got == 0) break;
    std::string_view bytes(chunk.data(), got);
    // Editors that save UTF-8 with a byte-order mark put it before the first
    // path, which no one names on purpose: it is dropped at the very start of
    // the file, and nowhere else. The first read holds the whole of it, as a
    // read stops short only at the end of the file.
    if (first && bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
    first = false;
    splitter.Feed(bytes);
  }
  splitter.Finish();
  file.Close();
  return jobs;
}

}  // namespace converter
