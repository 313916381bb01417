// List-file lines as conversion jobs, and the level handed to zlib.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "converter/job_line.h"
#include "converter/words.h"

namespace {

using converter::ConversionJob;
using converter::ParseJobLine;

struct JobCase {
  std::string line;
  ConversionJob job;
};

void PrintTo(const JobCase& c, std::ostream* out) { *out << testing::PrintToString(c.line); }

// A readable job literal: the fields in record order.
ConversionJob Job(std::string input, std::string output = "", int best = 0, QpxFilter filter = QpxFilter::None,
                  QpxChannelOrder order = QpxChannelOrder::None, QpxMethod method = QpxMethod::Stored,
                  std::int64_t level = 0) {
  return {std::move(input), std::move(output), best, filter, order, method, level};
}

void ExpectJob(const ConversionJob& got, const ConversionJob& want, const std::string& line) {
  EXPECT_EQ(got.inputPath, want.inputPath) << line;
  EXPECT_EQ(got.outputPath, want.outputPath) << line;
  EXPECT_EQ(got.best, want.best) << line;
  EXPECT_EQ(got.filter, want.filter) << line;
  EXPECT_EQ(got.order, want.order) << line;
  EXPECT_EQ(got.method, want.method) << line;
  EXPECT_EQ(got.level, want.level) << line;
}

class JobTable : public testing::TestWithParam<JobCase> {};

TEST_P(JobTable, Parses) { ExpectJob(ParseJobLine(GetParam().line), GetParam().job, GetParam().line); }

using F = QpxFilter;
using O = QpxChannelOrder;
using M = QpxMethod;

INSTANTIATE_TEST_SUITE_P(
    EveryOption, JobTable,
    testing::Values(JobCase{"a.png", Job("a.png")},
                    JobCase{"a.png /output b.qpx", Job("a.png", "b.qpx")},
                    JobCase{"a.png /o b", Job("a.png", "b")},
                    JobCase{"a.png /best", Job("a.png", "", 1)},
                    JobCase{"a.png /b", Job("a.png", "", 1)},
                    JobCase{"a.png /subfilter", Job("a.png", "", 0, F::Sub)},
                    JobCase{"a.png /sf", Job("a.png", "", 0, F::Sub)},
                    JobCase{"a.png /upfilter", Job("a.png", "", 0, F::Up)},
                    JobCase{"a.png /uf", Job("a.png", "", 0, F::Up)},
                    JobCase{"a.png /averagefilter", Job("a.png", "", 0, F::Average)},
                    JobCase{"a.png /af", Job("a.png", "", 0, F::Average)},
                    JobCase{"a.png /alphasort", Job("a.png", "", 0, F::None, O::AlphaSort)},
                    JobCase{"a.png /as", Job("a.png", "", 0, F::None, O::AlphaSort)},
                    JobCase{"a.png /channelssort", Job("a.png", "", 0, F::None, O::ChannelsSort)},
                    JobCase{"a.png /cs", Job("a.png", "", 0, F::None, O::ChannelsSort)},
                    JobCase{"a.png /zlibcompress", Job("a.png", "", 0, F::None, O::None, M::Zlib)},
                    JobCase{"a.png /zc", Job("a.png", "", 0, F::None, O::None, M::Zlib)},
                    JobCase{"a.png /quorcompress", Job("a.png", "", 0, F::None, O::None, M::Quor)},
                    JobCase{"a.png /qc", Job("a.png", "", 0, F::None, O::None, M::Quor)},
                    JobCase{"a.png /compressionlevel 7", Job("a.png", "", 0, F::None, O::None, M::Stored, 7)},
                    JobCase{"a.png /cl $ff", Job("a.png", "", 0, F::None, O::None, M::Stored, 255)},
                    JobCase{"a.png /cl -1", Job("a.png", "", 0, F::None, O::None, M::Stored, -1)},
                    JobCase{"a.png /zc /as /sf", Job("a.png", "", 0, F::Sub, O::AlphaSort, M::Zlib)}));

INSTANTIATE_TEST_SUITE_P(
    ValuesAndOrder, JobTable,
    testing::Values(
        // A value option consumes the next word whatever it says.
        JobCase{"a.png /o /best", Job("a.png", "/best")},
        JobCase{"a.png /cl /zc", Job("a.png", "", 0, F::None, O::None, M::Stored, 0)},
        // As the last word it has the empty value, which clears an earlier one.
        JobCase{"a.png /o x.qpx /o", Job("a.png", "")},
        JobCase{"a.png /cl 5 /cl", Job("a.png", "", 0, F::None, O::None, M::Stored, 0)},
        // The last option for a field wins; other fields combine.
        JobCase{"a.png /sf /uf /af /uf", Job("a.png", "", 0, F::Up)},
        JobCase{"a.png /as /cs", Job("a.png", "", 0, F::None, O::ChannelsSort)},
        JobCase{"a.png /qc /zc", Job("a.png", "", 0, F::None, O::None, M::Zlib)},
        JobCase{"a.png /o x /o y /cl 1 /cl 2", Job("a.png", "y", 0, F::None, O::None, M::Stored, 2)},
        // /best leaves the other fields as they are.
        JobCase{"a.png /sf /best /zc /cl 3", Job("a.png", "", 1, F::Sub, O::None, M::Zlib, 3)}));

INSTANTIATE_TEST_SUITE_P(
    CapitalsQuotesAndStrangers, JobTable,
    testing::Values(
        JobCase{"A.PNG /BEST /ZlibCompress /CL 4", Job("A.PNG", "", 1, F::None, O::None, M::Zlib, 4)},
        JobCase{"a.png \"/sf\" \"/O\" \"Out Dir/X.qpx\"", Job("a.png", "Out Dir/X.qpx", 0, F::Sub)},
        JobCase{"\"my pics/a b.png\" /zc", Job("my pics/a b.png", "", 0, F::None, O::None, M::Zlib)},
        JobCase{"a.png /cl $FF", Job("a.png", "", 0, F::None, O::None, M::Stored, 255)},
        // Word 1 is the input path even when it looks like an option.
        JobCase{"/best /sf", Job("/best", "", 0, F::Sub)},
        // Options match whole words only; command-line switches mean nothing here.
        JobCase{"a.png /outputs x /q /quite /a /bestx sf", Job("a.png")},
        // The value keeps its case; only option words are lower-cased.
        JobCase{"a.png /o OUT.QPX", Job("a.png", "OUT.QPX")},
        JobCase{"\ta\t /zc", Job("\ta\t", "", 0, F::None, O::None, M::Zlib)}));

TEST(JobLine, ALineOfManyWordsIsScannedOnce) {
  // 200 000 words: options of every kind over and over, the last of each field winning.
  std::string line = "in.png";
  for (int i = 0; i < 40000; ++i) line += " /o out" + std::to_string(i) + ".qpx /uf /CL " + std::to_string(i);
  line += " /af /cs /zc";
  ASSERT_EQ(converter::CountWords(line), 200004u);
  const std::uint64_t before = converter::ScannedCharacters();
  const ConversionJob job = ParseJobLine(line);
  const std::uint64_t scanned = converter::ScannedCharacters() - before;
  ExpectJob(job, Job("in.png", "out39999.qpx", 0, QpxFilter::Average, QpxChannelOrder::ChannelsSort, QpxMethod::Zlib, 39999),
            "many words");
  // One pass; a scan per word would look at about 200 000 times as many characters.
  EXPECT_LE(scanned, line.size());
}

TEST(ZlibLevel, KeepsIntValuesAndRefusesTheRest) {
  EXPECT_EQ(converter::ZlibLevelOf(9), 9);
  EXPECT_EQ(converter::ZlibLevelOf(-1), -1);
  EXPECT_EQ(converter::ZlibLevelOf(255), 255);
  EXPECT_EQ(converter::ZlibLevelOf(INT_MAX), INT_MAX);
  EXPECT_EQ(converter::ZlibLevelOf(INT_MIN), INT_MIN);
  // 2^32 + 5 and -2^32 - 1 would wrap to the valid levels 5 and -1.
  EXPECT_EQ(converter::ZlibLevelOf((std::int64_t{1} << 32) + 5), INT_MAX);
  EXPECT_EQ(converter::ZlibLevelOf(-(std::int64_t{1} << 32) - 1), INT_MIN);
}

}  // namespace
