// qpx_bench_memory: the peak heap of a decode and of a search against what
// the codec's design allows.
//   decode (LoadQpxFile + DecodeQpx): the file block, the result and, for a
//     reordered file, one scratch copy of the pixels; plus inflate's state.
//   search (EncodeQpxBest): the BGRA buffer, the best file so far (at most as
//     long as the first trial's) and one encode: its file block, and either a
//     scratch copy for the transforms or the compression's output block plus
//     deflate's state, whichever is larger.
// Both bounds get an allowance for malloc's rounding. Prints a Markdown
// table; --summary=FILE also writes it there, --quick measures the sprites only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_fixtures.h"
#include "bench/bench_images.h"
#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "codec/qpx_header.h"
#include "tests/support/test_images.h"

namespace {

using namespace qpx_bench;

// zlib 1.2.x with the one-shot calls' parameters (window 15 bits, memory
// level 8): deflate keeps 256 KiB of tables and window plus its ~6 KiB state;
// inflate a 32 KiB window and a ~7 KiB state.
constexpr std::int64_t kDeflateMemory = (256 + 8) * 1024;
constexpr std::int64_t kInflateMemory = 40 * 1024;
constexpr std::int64_t kRoundingAllowance = 32 * 1024;

struct Row {
  std::string picture;
  std::string operation;
  std::int64_t peak = 0;
  std::int64_t bound = 0;
  std::string boundText;
  bool leaked = false;
};

std::string Mib(std::int64_t bytes) {
  char text[32];
  if (bytes >= (1 << 20)) {
    std::snprintf(text, sizeof text, "%.2f MiB", static_cast<double>(bytes) / (1 << 20));
  } else {
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  }
  return text;
}

bool MeasureDecode(const Picture& picture, const std::string& label, const QpxBlock& file, const std::string& path,
                   std::vector<Row>& rows) {
  if (!file || !qpx_test::WriteBytes(path, std::vector<std::uint8_t>(file.data(), file.data() + file.size()))) {
    return false;
  }
  const std::int64_t rawSize = qpx_internal::ReadU32(file.data() + kQpxRawSizeOffset);
  const bool reordered = (file.data()[kQpxFlagsOffset] & (FlagAlphaSort | FlagChannelsSort)) != 0;

  const std::int64_t before = allocations::LiveBytes();
  allocations::ResetPeak();
  {
    QpxBlock loaded = LoadQpxFile(path);
    int width = 0;
    int height = 0;
    QpxBlock pixels = loaded ? DecodeQpx(loaded.data(), loaded.size(), width, height) : QpxBlock();
    if (!pixels) return false;
  }
  const bool leaked = allocations::LiveBytes() != before;
  Row row{picture.name, "decode " + label, allocations::PeakBytes() - before, 0, "", leaked};
  const std::int64_t length = static_cast<std::int64_t>(file.size());
  row.bound = length + rawSize + (reordered ? rawSize : 0) + kInflateMemory + kRoundingAllowance;
  row.boundText = "file " + Mib(length) + " + result " + Mib(rawSize) +
                  (reordered ? " + scratch " + Mib(rawSize) : std::string()) + " + inflate";
  rows.push_back(row);
  return true;
}

bool MeasureSearch(const Picture& picture, std::vector<Row>& rows) {
  platform::ImagePtr image = MakeImage(picture);
  if (!image) return false;
  std::int64_t firstTrial = 0;
  const std::int64_t before = allocations::LiveBytes();
  allocations::ResetPeak();
  {
    QpxBlock best = EncodeQpxBest(image.get(), [&](QpxTrial trial, std::size_t length) {
      if (trial == QpxTrial::Plain) firstTrial = static_cast<std::int64_t>(length);
    });
    if (!best) return false;
  }
  const bool leaked = allocations::LiveBytes() != before;
  Row row{picture.name, "search", allocations::PeakBytes() - before, 0, "", leaked};
  const auto len = static_cast<std::int64_t>(picture.PixelBytes());
  const std::int64_t fileBlock = static_cast<std::int64_t>(kQpxHeaderSize) + len;
  const std::int64_t output = static_cast<std::int64_t>(kQpxCompressedHeaderSize) + len + len / 100 + 13;
  const std::int64_t encode = fileBlock + std::max(len, output + kDeflateMemory);
  row.bound = len + firstTrial + encode + kRoundingAllowance;
  row.boundText = "BGRA " + Mib(len) + " + best " + Mib(firstTrial) + " + encode " + Mib(encode);
  rows.push_back(row);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string summaryPath;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strncmp(argv[i], "--summary=", 10) == 0) {
      summaryPath = argv[i] + 10;
    } else {
      std::cerr << "usage: qpx_bench_memory [--quick] [--summary=FILE]\n";
      return 2;
    }
  }

  qpx_test::TempDir folder;
  std::vector<Row> rows;
  bool failed = false;
  for (const Picture& picture : Pictures()) {
    if (quick && picture.PixelBytes() > (1u << 20)) continue;
    const std::string path = folder.File(picture.name + ".qpx");
    failed |= !MeasureDecode(picture, "best file", BestFile(picture), path, rows);
    failed |= !MeasureDecode(picture, "none-plain",
                             EncodedFile(picture, QpxFilter::None, QpxChannelOrder::None), path, rows);
    failed |= !MeasureDecode(picture, "average-channelssort",
                             EncodedFile(picture, QpxFilter::Average, QpxChannelOrder::ChannelsSort), path, rows);
    failed |= !MeasureSearch(picture, rows);
  }

  std::ostringstream table;
  table << "### Peak heap of a decode and a search\n\n"
           "Counted by replacing malloc: bytes held above what was held before the call (usable sizes). "
           "Bound: the blocks the design allows, plus zlib's state and 32 KiB for malloc's rounding.\n\n"
           "| Picture | Operation | Peak | Bound | Bound made of | peak / bound | |\n"
           "|---|---|---:|---:|---|---:|---|\n";
  for (const Row& row : rows) {
    char ratio[16];
    std::snprintf(ratio, sizeof ratio, "%.3f", static_cast<double>(row.peak) / static_cast<double>(row.bound));
    table << "| " << row.picture << " | " << row.operation << " | " << Mib(row.peak) << " | " << Mib(row.bound)
          << " | " << row.boundText << " | " << ratio << " | " << (row.peak <= row.bound ? "met" : "**missed**")
          << (row.leaked ? ", **leaked**" : "") << " |\n";
  }
  std::cout << table.str();
  if (!summaryPath.empty()) {
    std::ofstream out(summaryPath, std::ios::trunc);
    out << table.str();
  }
  if (failed) std::cerr << "qpx_bench_memory: a decode or search failed\n";
  return failed ? 1 : 0;
}
