#include "platform/program_parameters.h"

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t p = 0;
  while (p < line.size()) {
    if (line[p] == ' ') {
      ++p;
      continue;
    }
    if (line[p] == '"') {
      // The closing quote ends the word; what follows it starts the next.
      const std::size_t close = line.find('"', p + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      words.emplace_back(line.substr(p + 1, end - p - 1));
      p = close == std::string_view::npos ? line.size() : close + 1;
      continue;
    }
    const std::size_t space = line.find(' ', p);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    words.emplace_back(line.substr(p, end - p));
    p = end;
  }
  return words;
}

}  // namespace platform
