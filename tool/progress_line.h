// A line on standard error that counts the files of a batch as they finish,
// redrawn in place; drawn only when standard error is a terminal.
#pragma once

#include <cstddef>
#include <string>

namespace qpx_tool {

class ProgressLine {
 public:
  // `enabled` false makes every call do nothing.
  ProgressLine(std::string verb, std::size_t total, bool enabled);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows "qpx: encoding 3/20 sprite.png".
  void Show(std::size_t done, const std::string& latest);
  // Blanks the line, so that another message can be written there.
  void Clear();

 private:
  std::string verb_;
  std::size_t total_;
  bool enabled_;
  std::size_t shown_ = 0;  // characters on the line now
};

// A progress line is worth drawing for more than one file, on a terminal.
bool WantProgressLine(std::size_t files);

}  // namespace qpx_tool
