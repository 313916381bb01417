// Splitting list-file lines into words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/words.h"

namespace {

using converter::CountWords;
using converter::GetWord;

struct WordCase {
  std::string line;
  std::vector<std::string> words;  // GetWord for n = 1, 2, ...
};

void PrintTo(const WordCase& c, std::ostream* out) { *out << testing::PrintToString(c.line); }

class WordTable : public testing::TestWithParam<WordCase> {};

TEST_P(WordTable, CountsAndSplitsAsTheWordRulesSay) {
  const WordCase& c = GetParam();
  ASSERT_EQ(CountWords(c.line), c.words.size()) << c.line;
  for (std::size_t n = 1; n <= c.words.size(); ++n) EXPECT_EQ(GetWord(c.line, n), c.words[n - 1]) << c.line << " n=" << n;
  // Past the last word there is nothing, however far one asks.
  EXPECT_EQ(GetWord(c.line, c.words.size() + 1), "");
  EXPECT_EQ(GetWord(c.line, c.words.size() + 7), "");
  EXPECT_EQ(GetWord(c.line, 0), "");
  // All words at once are the same words.
  EXPECT_EQ(converter::SplitWords(c.line), c.words) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WordTable,
    testing::Values(WordCase{"a b", {"a", "b"}},                  //
                    WordCase{"a   b", {"a", "b"}},                // runs of spaces make no empty words
                    WordCase{"\"a b\" c", {"a b", "c"}},          //
                    WordCase{"\"  a b  \"  x", {"a b", "x"}},     // quoted words are trimmed inside
                    WordCase{"\"a b", {"a"}},                     // no closing quote: the last character goes anyway
                    WordCase{"\"a b\"c d", {"a b\"", "d"}},       // first and last characters, whatever they are
                    WordCase{"a\"b c\"d e", {"a\"b c\"d", "e"}},  // not starting with a quote: kept whole
                    WordCase{"a \"", {"a", ""}},                  // a lone quote is an empty word
                    WordCase{"\"\"", {""}},                       //
                    WordCase{"a\tb c", {"a\tb", "c"}},            // a tab is an ordinary character
                    WordCase{"x", {"x"}},                         //
                    WordCase{"\"a  \"\"  b\" c", {"a  \"\"  b", "c"}},  // quotes pair up left to right
                    WordCase{"p.png /o \"out dir/x.qpx\" /best", {"p.png", "/o", "out dir/x.qpx", "/best"}}));

TEST(Words, EmptyAndBlankTextHaveNoWords) {
  EXPECT_EQ(CountWords(""), 0u);
  EXPECT_EQ(GetWord("", 1), "");
  EXPECT_EQ(CountWords("   "), 0u);
  EXPECT_EQ(GetWord("   ", 1), "");
  EXPECT_TRUE(converter::SplitWords("").empty());
  EXPECT_TRUE(converter::SplitWords("   ").empty());
}

TEST(Words, TrimSpacesTakesOnlySpaces) {
  EXPECT_EQ(converter::TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(converter::TrimSpaces("    "), "");
  EXPECT_EQ(converter::TrimSpaces("\ta\t"), "\ta\t");
}

TEST(Words, LowerCasingTouchesOnlyAToZ) {
  EXPECT_EQ(converter::LowerCaseAscii("/ZlibCompress"), "/zlibcompress");
  EXPECT_EQ(converter::LowerCaseAscii("\xC4@[`{Z"), "\xC4@[`{z");
}

}  // namespace
