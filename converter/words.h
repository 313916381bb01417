// Words of a list-file line.
//
// A space separates words only outside double quotes; a double quote switches
// between outside and inside and stays part of the word. Runs of spaces make
// no empty words, and no other character (a tab included) is special.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace converter {

// The number of words in a trimmed line.
std::size_t CountWords(std::string_view line);

// Word n of a trimmed line, counting from 1, or the empty text when the line
// has fewer words. A word that begins with a double quote loses its first and
// last characters, whatever they are, and then the spaces at both its ends.
std::string GetWord(std::string_view line, std::size_t n);

// Every word of a trimmed line, as GetWord gives them, in one pass over the
// line: a job line of many words costs time in proportion to its length.
std::vector<std::string> SplitWords(std::string_view line);

// How many characters the word scans of this thread have looked at so far, so
// that a test can tell one pass over a line from one pass per word.
std::uint64_t ScannedCharacters();

// The text without the spaces (0x20 only) at its ends.
std::string_view TrimSpaces(std::string_view text);

// The text with the letters A to Z made lower case and every other byte kept.
std::string LowerCaseAscii(std::string_view text);

}  // namespace converter
