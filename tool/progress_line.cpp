#include "tool/progress_line.h"

#include <cstdio>

#include "platform/terminal.h"

namespace qpx_tool {
namespace {

// Long enough for any terminal line; longer names are cut at the front.
constexpr std::size_t kMaxLine = 78;

}  // namespace

ProgressLine::ProgressLine(std::string verb, std::size_t total, bool enabled)
    : verb_(std::move(verb)), total_(total), enabled_(enabled) {}

void ProgressLine::Show(std::size_t done, const std::string& latest) {
  if (!enabled_) return;
  std::string line =
      "qpx: " + verb_ + " " + std::to_string(done) + "/" + std::to_string(total_) + " ";
  if (line.size() + latest.size() > kMaxLine && line.size() + 3 < kMaxLine) {
    line += "..." + latest.substr(latest.size() - (kMaxLine - line.size() - 3));
  } else {
    line += latest;
  }
  // Spaces over what is left of a longer line before; no terminal codes, so
  // that every console shows it the same.
  std::string text(1, '\r');
  text += line;
  if (line.size() < shown_) text.append(shown_ - line.size(), ' ').append(1, '\r').append(line);
  shown_ = line.size();
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void ProgressLine::Clear() {
  if (!enabled_ || shown_ == 0) return;
  std::string text(shown_ + 2, ' ');
  text.front() = text.back() = '\r';
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  shown_ = 0;
}

bool WantProgressLine(std::size_t files) { return files > 1 && platform::StandardErrorIsTerminal(); }

}  // namespace qpx_tool
