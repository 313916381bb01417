// Splitting a command line that arrives as one text into the program's
// words: spaces separate, a word that begins with a double quote runs to the
// next one.
#include <gtest/gtest.h>

#include "platform/program_parameters.h"

namespace {

using Words = std::vector<std::string>;

TEST(CommandLineTest, SplitsAtSpacesAndKeepsQuotedSpaces) {
  const struct {
    std::string line;
    Words words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"QpxViewer.exe", {"QpxViewer.exe"}},
      {"QpxViewer.exe picture.qpx", {"QpxViewer.exe", "picture.qpx"}},
      {"  QpxViewer.exe    picture.qpx  more ", {"QpxViewer.exe", "picture.qpx", "more"}},
      // Quoted words may hold spaces; the quotes are not part of them.
      {"\"C:\\Program Files\\QPX\\QpxViewer.exe\" \"C:\\My Sprites\\hero.qpx\"",
       {"C:\\Program Files\\QPX\\QpxViewer.exe", "C:\\My Sprites\\hero.qpx"}},
      // An empty quoted word is a word, and empty.
      {"QpxViewer.exe \"\" picture.qpx", {"QpxViewer.exe", "", "picture.qpx"}},
      {"QpxViewer.exe \"\"", {"QpxViewer.exe", ""}},
      // The closing quote ends the word; what follows begins the next one.
      {"v \"a b\"c d", {"v", "a b", "c", "d"}},
      {"v \"a\"\"b\"", {"v", "a", "b"}},
      // A quote inside an unquoted word is an ordinary character.
      {"v a\"b c\" d", {"v", "a\"b", "c\"", "d"}},
      // An unclosed quote runs to the end of the line.
      {"v \"my picture.qpx", {"v", "my picture.qpx"}},
      {"v \"", {"v", ""}},
      // Only the space separates: tabs belong to words.
      {"v a\tb", {"v", "a\tb"}},
      // UTF-8 passes through byte for byte.
      {"v \"Bilder f\xC3\xBCr Tests\\\xC3\x96l.qpx\"", {"v", "Bilder f\xC3\xBCr Tests\\\xC3\x96l.qpx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.words);
  }
}

}  // namespace
