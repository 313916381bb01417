// The qpx tool's command line: what each form of a command line comes to,
// and every command line that is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/encode_mode.h"
#include "tool/tool_options.h"

namespace qpx_tool {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = line.find(' ', at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return words;
}

ToolOptions Parsed(const std::string& line) {
  const ParsedCommandLine parsed = ParseCommandLine(Words(line));
  EXPECT_EQ(parsed.error, "") << line;
  return parsed.options;
}

TEST(ToolOptions, EncodeWithoutModeUsesTheDefaultMode) {
  const ToolOptions options = Parsed("encode a.png b.tif");
  EXPECT_EQ(options.command, Command::Encode);
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.png", "b.tif"}));
  EXPECT_FALSE(options.output);
  EXPECT_EQ(options.jobs, 0);
  EXPECT_EQ(ResolvedMode(options.encode), kDefaultEncodeMode);
  EXPECT_EQ(kDefaultEncodeMode, EncodeMode::Ranked);
}

TEST(ToolOptions, TransformsMeanTheChosenMode) {
  struct Case {
    std::string line;
    QpxFilter filter;
    QpxChannelOrder order;
    int level;
  };
  const Case cases[] = {
      {"encode a --filter sub --order alpha --level 5", QpxFilter::Sub, QpxChannelOrder::AlphaSort, 5},
      {"encode --filter=average a", QpxFilter::Average, QpxChannelOrder::None, 9},
      {"encode a --order channels", QpxFilter::None, QpxChannelOrder::ChannelsSort, 9},
      {"encode a --level=0", QpxFilter::None, QpxChannelOrder::None, 0},
      {"encode a --filter up --filter none", QpxFilter::None, QpxChannelOrder::None, 9},  // the last one counts
  };
  for (const Case& c : cases) {
    const ToolOptions options = Parsed(c.line);
    EXPECT_EQ(ResolvedMode(options.encode), EncodeMode::Chosen) << c.line;
    EXPECT_EQ(options.encode.filter, c.filter) << c.line;
    EXPECT_EQ(options.encode.order, c.order) << c.line;
    EXPECT_EQ(options.encode.level, c.level) << c.line;
  }
  EXPECT_EQ(ResolvedMode(Parsed("encode --best a --best").encode), EncodeMode::Best);
}

TEST(ToolOptions, SearchModes) {
  EXPECT_EQ(ResolvedMode(Parsed("encode a").encode), EncodeMode::Ranked);
  EXPECT_EQ(ResolvedMode(Parsed("encode --ranked a").encode), EncodeMode::Ranked);
  const ToolOptions max = Parsed("encode a --max");
  EXPECT_EQ(ResolvedMode(max.encode), EncodeMode::Max);
  EXPECT_FALSE(max.encode.zopfli);
  for (const char* line : {"encode --zopfli a", "encode --max --zopfli a", "encode --zopfli a --max"}) {
    const ToolOptions zopfli = Parsed(line);
    EXPECT_EQ(ResolvedMode(zopfli.encode), EncodeMode::Max) << line;
    EXPECT_TRUE(zopfli.encode.zopfli) << line;
  }
}

TEST(ToolOptions, ValuesAsNextWordAfterEqualsOrGluedOn) {
  EXPECT_EQ(*Parsed("encode -o out a b").output, "out");
  EXPECT_EQ(*Parsed("encode -oout a").output, "out");
  EXPECT_EQ(*Parsed("decode --output=x.png a.qpx").output, "x.png");
  EXPECT_EQ(*Parsed("decode a.qpx --output x.png").output, "x.png");
  EXPECT_EQ(Parsed("decode -j4 a.qpx").jobs, 4);
  EXPECT_EQ(Parsed("info --jobs 16 a.qpx").jobs, 16);
  EXPECT_EQ(Parsed("--jobs 2 info a.qpx").jobs, 2);  // an option of every command may come first
  EXPECT_TRUE(Parsed("info --json a.qpx").json);
}

TEST(ToolOptions, FilesThatLookLikeOptions) {
  EXPECT_EQ(Parsed("info a -- -b --json").files, (std::vector<std::string>{"a", "-b", "--json"}));
  EXPECT_FALSE(Parsed("info a -- --json").json);
  EXPECT_EQ(Parsed("encode -").files, (std::vector<std::string>{"-"}));
}

TEST(ToolOptions, HelpAndVersion) {
  EXPECT_TRUE(Parsed("--help").help);
  EXPECT_TRUE(Parsed("-h").help);
  const ToolOptions encodeHelp = Parsed("encode --help");
  EXPECT_TRUE(encodeHelp.help);
  EXPECT_EQ(encodeHelp.command, Command::Encode);
  EXPECT_TRUE(Parsed("--version").version);
  EXPECT_TRUE(Parsed("info --version").version);
}

TEST(ToolOptions, RefusedCommandLines) {
  struct Case {
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {"", "no command given"},
      {"frob a", "unknown command 'frob'"},
      {"encode", "no files given to encode"},
      {"info --json", "no files given to info"},
      {"encode --best --filter sub a", "--best cannot be combined with --filter, --order or --level"},
      {"encode --max --level 9 a", "--max cannot be combined with --filter, --order or --level"},
      {"encode --ranked --order alpha a", "--ranked cannot be combined with --filter, --order or --level"},
      {"encode --ranked --max a", "--ranked and --max cannot be combined"},
      {"encode --best --zopfli a", "--best and --zopfli cannot be combined"},
      {"info --max a", "--max is no option of info"},
      {"encode --level 3 --best a", "--best cannot be combined with --filter, --order or --level"},
      {"encode --level 10 a", "--level takes 0 (stored) to 9, not '10'"},
      {"encode --level -1 a", "--level takes 0 (stored) to 9, not '-1'"},
      {"encode --level 5x a", "--level takes 0 (stored) to 9, not '5x'"},
      {"encode --filter median a", "--filter takes none, sub, up or average, not 'median'"},
      {"encode --order rgb a", "--order takes none, alpha or channels, not 'rgb'"},
      {"encode --jobs 0 a", "--jobs takes a number from 1 to 1024, not '0'"},
      {"encode -j x a", "--jobs takes a number from 1 to 1024, not 'x'"},
      {"encode a -o", "--output needs a value"},
      {"encode --output= a", "-o needs a file or folder name"},
      {"encode --best=1 a", "--best takes no value"},
      {"encode --frob a", "unknown option '--frob'"},
      {"encode -x a", "unknown option '-x'"},
      {"encode --bestest a", "unknown option '--bestest'"},
      {"info --best a", "--best is no option of info"},
      {"decode --json a", "--json is no option of decode"},
      {"info -o x a", "--output is no option of info"},
      {"--best encode a", "--best is no option of qpx without a command"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.line.empty() ? std::vector<std::string>{} : Words(c.line));
    EXPECT_EQ(parsed.error, c.error) << c.line;
  }
}

}  // namespace
}  // namespace qpx_tool
