// Reading list files: line endings, blank lines, trimming, files that cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/list_file.h"
#include "tests/support/test_images.h"

namespace {

using qpx_test::TempDir;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The input paths of the jobs of a list file holding `text`.
std::vector<std::string> InputsOf(const std::string& text) {
  TempDir dir;
  const std::string path = dir.File("list.txt");
  EXPECT_TRUE(qpx_test::WriteBytes(path, Bytes(text)));
  const auto jobs = converter::ReadListFile(path);
  EXPECT_TRUE(jobs.has_value());
  std::vector<std::string> inputs;
  if (jobs) {
    for (const auto& job : *jobs) inputs.push_back(job.inputPath);
  }
  return inputs;
}

// The lines the splitter makes of `text`, fed `piece` bytes at a time.
std::vector<std::string> LinesOf(const std::string& text, std::size_t piece) {
  std::vector<std::string> lines;
  converter::ListLineSplitter splitter([&lines](std::string_view line) { lines.emplace_back(line); });
  for (std::size_t at = 0; at < text.size(); at += piece) splitter.Feed(std::string_view(text).substr(at, piece));
  splitter.Finish();
  return lines;
}

struct LineCase {
  std::string name;
  std::string text;
  std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineEndings : public testing::TestWithParam<LineCase> {};

TEST_P(LineEndings, SplitTheSameInAnyPieces) {
  const LineCase& c = GetParam();
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.text.size() + 1}) {
    EXPECT_EQ(LinesOf(c.text, piece), c.lines) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminators, LineEndings,
    testing::Values(LineCase{"Lf", "a\nb\n", {"a", "b"}},
                    LineCase{"Cr", "a\rb\r", {"a", "b"}},
                    LineCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                    LineCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},  // the second line is empty
                    LineCase{"LfCr", "a\n\rb", {"a", "", "b"}},      // LF CR is two terminators
                    LineCase{"Nul", std::string("a\0b", 3), {"a", "b"}},
                    LineCase{"CrNul", std::string("a\r\0b", 4), {"a", "", "b"}},
                    LineCase{"NoFinalTerminator", "a\nb", {"a", "b"}},
                    LineCase{"Empty", "", {}},
                    LineCase{"OnlyTerminators", "\r\n\n", {"", ""}},
                    LineCase{"BytesUnchanged", "\xEF\xBB\xBF" "a\xFF\t", {"\xEF\xBB\xBF" "a\xFF\t"}}),
    [](const testing::TestParamInfo<LineCase>& param) { return param.param.name; });

TEST(ListFile, EachTerminatorEndsOneJobAndBlankLinesAreSkipped) {
  EXPECT_EQ(InputsOf("a.png\rb.png\nc.png\r\nd.png"), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}));
  EXPECT_EQ(InputsOf("a.png\r\r\nb.png\r\n"), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(InputsOf(std::string("a.png /o x\0b.png", 16)), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(InputsOf("   \n\n  a.png  \n \t \n"), (std::vector<std::string>{"a.png", "\t"}));
}

TEST(ListFile, AByteOrderMarkIsSkippedAtTheStartOfTheFileOnly) {
  const std::string mark = "\xEF\xBB\xBF";
  EXPECT_EQ(InputsOf(mark + "a.png\r\nb.png\r\n"), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(InputsOf(mark + "\"my a.png\" /zc"), (std::vector<std::string>{"my a.png"}));
  EXPECT_TRUE(InputsOf(mark).empty());
  EXPECT_TRUE(InputsOf(mark + "\r\n").empty());
  // Anywhere else the bytes are part of the text, as are one mark after another or part of one.
  EXPECT_EQ(InputsOf("a.png\n" + mark + "b.png"), (std::vector<std::string>{"a.png", mark + "b.png"}));
  EXPECT_EQ(InputsOf(" " + mark + "a.png"), (std::vector<std::string>{mark + "a.png"}));
  EXPECT_EQ(InputsOf(mark + mark + "a.png"), (std::vector<std::string>{mark + "a.png"}));
  EXPECT_EQ(InputsOf("\xEF\xBB" "a.png"), (std::vector<std::string>{"\xEF\xBB" "a.png"}));
  // A first line longer than one read keeps all of itself.
  const std::string longName(100000, 'x');
  EXPECT_EQ(InputsOf(mark + longName + "\n" + mark), (std::vector<std::string>{longName, mark}));
}

TEST(ListFile, EmptyOrBlankFilesOpenWithNoJobs) {
  EXPECT_TRUE(InputsOf("").empty());
  EXPECT_TRUE(InputsOf("\r\n   \n\r").empty());
}

TEST(ListFile, LongLinesAreReadWhole) {
  const std::string longName(200000, 'x');  // spans several read chunks
  EXPECT_EQ(InputsOf("a\n" + longName + "\r\nb"), (std::vector<std::string>{"a", longName, "b"}));
}

TEST(ListFile, JobsKeepTheirOptions) {
  TempDir dir;
  const std::string path = dir.File("list.txt");
  ASSERT_TRUE(qpx_test::WriteBytes(path, Bytes("  \"a b.png\" /O Out.qpx /ZC /cl 3  \r\nc.png /best\r\n")));
  const auto jobs = converter::ReadListFile(path);
  ASSERT_TRUE(jobs.has_value());
  ASSERT_EQ(jobs->size(), 2u);
  EXPECT_EQ((*jobs)[0].inputPath, "a b.png");
  EXPECT_EQ((*jobs)[0].outputPath, "Out.qpx");
  EXPECT_EQ((*jobs)[0].method, QpxMethod::Zlib);
  EXPECT_EQ((*jobs)[0].level, 3);
  EXPECT_EQ((*jobs)[1].best, 1);
}

TEST(ListFile, MissingFilesAndFoldersCannotBeOpened) {
  TempDir dir;
  EXPECT_FALSE(converter::ReadListFile(dir.File("missing.txt")).has_value());
  EXPECT_FALSE(converter::ReadListFile(dir.path()).has_value());
  EXPECT_FALSE(converter::ReadListFile("").has_value());
}

}  // namespace
