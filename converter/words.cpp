#include "converter/words.h"

#include "platform/paths.h"

namespace converter {

namespace {

// One word of a line: its first position and its length (0-based).
struct WordSpan {
  std::size_t start = 0;
  std::size_t length = 0;
};

thread_local std::uint64_t scannedCharacters = 0;

// Calls `visit` with each word in order until it returns false.
template <typename Visit>
void ScanWords(std::string_view line, Visit visit) {
  bool insideQuotes = false;
  std::size_t start = 0;
  std::size_t p = 0;
  for (; p < line.size(); ++p) {
    const char c = line[p];
    if (c == '"') {
      insideQuotes = !insideQuotes;
    } else if (c == ' ' && !insideQuotes) {
      if (p != start && !visit(WordSpan{start, p - start})) break;
      start = p + 1;
    }
  }
  scannedCharacters += p;
  if (p == line.size() && start != line.size()) visit(WordSpan{start, line.size() - start});
}

// A word as the word rules hand it out: one that begins with a double quote
// loses its first and last characters and then the spaces at its ends.
std::string WordText(std::string_view word) {
  if (word.front() != '"') return std::string(word);
  // A lone quote has no inside; otherwise drop the first and last characters.
  if (word.size() < 2) return {};
  return std::string(TrimSpaces(word.substr(1, word.size() - 2)));
}

}  // namespace

std::size_t CountWords(std::string_view line) {
  std::size_t count = 0;
  ScanWords(line, [&count](WordSpan) {
    ++count;
    return true;
  });
  return count;
}

std::string GetWord(std::string_view line, std::size_t n) {
  if (n == 0) return {};
  std::string_view word;
  bool found = false;
  std::size_t seen = 0;
  ScanWords(line, [&](WordSpan span) {
    if (++seen < n) return true;
    word = line.substr(span.start, span.length);
    found = true;
    return false;
  });
  if (!found) return {};
  return WordText(word);
}

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  ScanWords(line, [&](WordSpan span) {
    words.push_back(WordText(line.substr(span.start, span.length)));
    return true;
  });
  return words;
}

std::uint64_t ScannedCharacters() { return scannedCharacters; }

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string LowerCaseAscii(std::string_view text) { return platform::LowerCaseAscii(text); }

}  // namespace converter
