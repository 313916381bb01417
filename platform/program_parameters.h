// The words of the command line after the program's name, as the platform
// hands them over: 8-bit text (UTF-8 where the system's command line is wide).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How a command line that arrives as one text (Windows) is cut into words.
// Where the system hands over the words already cut (POSIX), both rules give
// them as they are.
enum class CommandLineRule {
  // The system's own rules: CommandLineToArgvW, with its backslashes before
  // quotes.
  System,
  // Spaces separate words; a word that begins with a double quote runs to the
  // next one (SplitCommandLine). A backslash is an ordinary character, so a
  // quoted folder ending in one ("C:\My Sprites\") stays whole.
  QuotedWords,
};

// `argc` and `argv` are main's; a platform with a command line of its own
// (Windows) reads that instead, so no word is lost to the ANSI code page.
std::vector<std::string> ProgramParameters(int argc, char** argv, CommandLineRule rule = CommandLineRule::System);

// Splits a command line into its words. One or more spaces separate words; a
// word that begins with a double quote runs to the next double quote (or to
// the end of the line) and may hold spaces, the two quotes not being part of
// it, so "" is an empty word; what follows the closing quote begins the next
// word. A double quote inside a word that did not begin with one is an
// ordinary character, and so is every character other than the space.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace platform
