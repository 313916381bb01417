// The list file: one conversion job per non-empty line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion_job.h"
#include "platform/line_breaks.h"

namespace converter {

// Cuts 8-bit text into lines. A line ends at LF, at CR, at CR LF (one
// terminator) or at a NUL byte; the terminator is dropped. Bytes may arrive in
// pieces of any size, a CR LF pair split between two pieces included.
class ListLineSplitter {
 public:
  using LineSink = std::function<void(std::string_view line)>;
  explicit ListLineSplitter(LineSink sink) : sink_(std::move(sink)) {}

  void Feed(std::string_view bytes);
  // The end of the text ends the last line, which needs no terminator.
  void Finish();

 private:
  LineSink sink_;
  std::string line_;
  platform::LineBreaks breaks_;
};

// Reads every job of the list file, in file order; nothing when the file
// cannot be opened. A UTF-8 byte-order mark at the start of the file is
// skipped. Lines are trimmed of spaces; blank lines make no job.
// Relative paths in the file stay relative to the current folder.
std::optional<std::vector<ConversionJob>> ReadListFile(const std::string& path);

}  // namespace converter
