// The texts of `info`: JSON strings for any path, and the JSON object of a file.
#include <gtest/gtest.h>

#include "tests/tool/json_reader.h"
#include "tool/file_summary.h"

namespace qpx_tool {
namespace {

// Writes each text as a JSON literal and reads it back with the strict test reader, so the escapes
// may take any valid form as long as the text survives.
TEST(JsonString, EveryTextGivesAValidLiteralOfTheSameText) {
  // The text with a NUL is given its length of 8, because the constructor without a length would
  // stop at "nul".
  const std::string texts[] = {
      "plain.qpx", "quote\"d", "back\\slash", "new\nline\ttab\rcr", std::string("nul\0byte", 8),
      "\x01\x1f\x7f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",  // two-, three- and four-byte UTF-8
  };
  for (const std::string& text : texts) {
    const std::string literal = JsonString(text);
    const auto parsed = tool_test::ParseJson(literal);
    ASSERT_TRUE(parsed) << literal;
    EXPECT_EQ(parsed->kind, tool_test::JsonValue::Kind::String);
    EXPECT_EQ(parsed->text, text) << literal;
  }
}

TEST(JsonString, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // In order: a byte UTF-8 never uses, a cut two-byte sequence, an overlong slash, a surrogate, a
  // cut three-byte sequence and a value above U+10FFFF.
  const std::string texts[] = {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf5\x80\x80\x80"};
  for (const std::string& text : texts) {
    const auto parsed = tool_test::ParseJson(JsonString(text));
    ASSERT_TRUE(parsed) << JsonString(text);
    // These three bytes are U+FFFD. One is enough; how many replace a bad sequence is left open.
    EXPECT_NE(parsed->text.find("\xef\xbf\xbd"), std::string::npos) << JsonString(text);
  }
}

// The other tests take a successful parse as proof of valid JSON, so the reader itself must refuse
// near misses such as trailing commas, leading zeros, raw tabs, lone surrogates and repeated keys.
TEST(JsonReader, RefusesWhatIsNotJson) {
  for (const char* text : {"", "[1,]", "{\"a\":1,}", "\"a", "[1] 2", "01", "1.", "{a:1}", "\"\\x\"", "\"\t\"",
                           "\"\\ud800\"", "\"\xff\"", "{\"a\":1,\"a\":2}"}) {
    EXPECT_FALSE(tool_test::ParseJson(text)) << text;
  }
  EXPECT_TRUE(tool_test::ParseJson(" [ {\"a\": -1.5e3, \"b\": [true, false, null]} ] "));
}

TEST(SummaryJson, GoodAndBadFiles) {
  FileSummary good;
  good.path = "a \"b\".qpx";
  good.fileBytes = 1000;
  good.width = 10;
  good.height = 20;
  good.zlib = true;
  // The numbers are printed as words: filter 3 as "average" and order 2 as "channels".
  good.filter = 3;
  good.order = 2;
  good.rawBytes = 800;
  good.packedBytes = 200;
  const auto object = tool_test::ParseJson(SummaryJson(good));
  ASSERT_TRUE(object);
  EXPECT_EQ((*object)["file"].text, good.path);
  EXPECT_EQ((*object)["width"].number, 10);
  EXPECT_EQ((*object)["height"].number, 20);
  EXPECT_EQ((*object)["bytes"].number, 1000);
  EXPECT_EQ((*object)["form"].text, "zlib");
  EXPECT_EQ((*object)["filter"].text, "average");
  EXPECT_EQ((*object)["order"].text, "channels");
  EXPECT_EQ((*object)["raw"].number, 800);
  EXPECT_EQ((*object)["packed"].number, 200);
  // 200 / 800 is 0.25 in JSON and 25.00% in the text line.
  EXPECT_DOUBLE_EQ((*object)["ratio"].number, 0.25);
  EXPECT_EQ(SummaryLine(good),
            "a \"b\".qpx: 10x20, 1000 bytes, zlib, filter average, order channels, raw 800, packed 200, ratio 25.00%");

  FileSummary bad;
  bad.path = "x.qpx";
  bad.error = "bad magic";
  const auto failed = tool_test::ParseJson(SummaryJson(bad));
  ASSERT_TRUE(failed);
  // The error stands in place of the size and form members, which would mean nothing for a file
  // that could not be read.
  EXPECT_EQ(failed->members.size(), 2u);
  EXPECT_EQ((*failed)["error"].text, "bad magic");
  EXPECT_EQ(SummaryLine(bad), "x.qpx: bad magic");
}

}  // namespace
}  // namespace qpx_tool
