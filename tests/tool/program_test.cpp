// The built qpx tool end to end: round trips through every input format,
// the bytes of each encode mode, info on every form, failures and exit
// codes, where outputs go, several jobs, and the progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/qpx_image.h"
#include "platform/loaders/image_readers.h"
#include "qpx/codec.h"
#include "tests/loaders/icon_tga_writers.h"
#include "tests/loaders/loaded_pixels.h"
#include "tests/support/program_process.h"
#include "tests/support/test_images.h"
#include "tests/tool/json_reader.h"
#include "tests/tool/tool_fixtures.h"

#ifndef QPX_TOOL_PATH
#error "QPX_TOOL_PATH names the built qpx tool"
#endif

namespace tool_test {
namespace {

namespace fs = std::filesystem;
using qpx_test::ProcessResult;
using qpx_test::RunOptions;

// The PNG value of the colour type RGBA (IHDR byte 25).
constexpr int kPngRgba = 6;

// The last line gets its newline too, so the result can be compared with the whole error stream of
// a run.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The pixels of a PNG file, which must be 8-bit RGBA; empty otherwise.
std::vector<std::uint8_t> PngPixels(const std::vector<std::uint8_t>& png) {
  // IHDR is the first chunk: bit depth at byte 24, colour type at byte 25.
  if (png.size() < 26 || png[24] != 8 || png[25] != kPngRgba) return {};
  // The header check above refuses other PNG kinds before loading, because the loader could turn
  // them into 32-bit pixels and hide that the tool wrote the wrong format.
  const auto image = platform::loaders::ReadPng(platform::loaders::Bytes(png), {});
  if (image == nullptr || image->depth != 32) return {};
  return loaders_test::TopDownPixels(*image);
}

// Cuts at the last dot and keeps any folder part. A name without a dot comes back whole, since
// rfind then gives npos and substr takes everything.
std::string Stem(const std::string& fileName) { return fileName.substr(0, fileName.rfind('.')); }

// Every test gets its own temporary folder, which is also handed to each program run. Tests
// therefore pass bare file names on the command line and look at the same files through Path,
// Exists, Bytes and Write. Files stay in place between runs of one test, so a later run can use
// what an earlier one wrote.
class ToolRun : public testing::Test {
 protected:
  ProcessResult Run(const std::vector<std::string>& parameters, const RunOptions& options = {}) {
    return qpx_test::RunProgram(QPX_TOOL_PATH, dir_.path(), parameters, options);
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
  std::vector<std::uint8_t> Bytes(const std::string& name) const { return qpx_test::ReadBytes(Path(name)); }
  // Returns void because ASSERT_TRUE can only be used in a function that returns nothing.
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(qpx_test::WriteBytes(Path(name), bytes));
  }
  void Write(const InputFixture& fixture) { Write(fixture.fileName, fixture.bytes); }

  // Encodes the fixtures in one run (each beside its input), decodes them in
  // another (into a folder), and compares every picture on the way.
  void ExpectRoundTrips(const std::vector<InputFixture>& fixtures) {
    // Both command lines are built in the same pass so that their file order agrees. Encoding has
    // no -o, so "x.tif" becomes "x.qpx" beside it, and that is the name the decode run is given.
    // Since all PNGs land in "back", the fixtures' stems must differ from one another.
    std::vector<std::string> encode = {"encode"};
    std::vector<std::string> decode = {"decode", "-o", "back"};
    for (const InputFixture& fixture : fixtures) {
      Write(fixture);
      encode.push_back(fixture.fileName);
      decode.push_back(Stem(fixture.fileName) + ".qpx");
    }
    const ProcessResult encoded = Run(encode);
    EXPECT_EQ(encoded.exitCode, 0);
    EXPECT_EQ(encoded.errors, "");
    // A successful run is silent on both streams when errors do not go to a terminal.
    EXPECT_EQ(encoded.output, "");
    const ProcessResult decoded = Run(decode);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.errors, "");
    // The QPX file is checked with the codec directly as well as through the tool's PNG. Comparing
    // the final PNG alone would miss a mistake in encoding that decoding happens to undo, such as
    // swapped colour channels.
    for (const InputFixture& fixture : fixtures) {
      EXPECT_EQ(QpxPixels(Stem(fixture.fileName) + ".qpx"), fixture.expected) << fixture.fileName;
      EXPECT_EQ(PngPixels(Bytes("back/" + Stem(fixture.fileName) + ".png")), fixture.expected) << fixture.fileName;
    }
  }

  // The pixels of a QPX file the tool wrote, decoded by the codec.
  std::vector<std::uint8_t> QpxPixels(const std::string& name) {
    const std::vector<std::uint8_t> file = Bytes(name);
    int width = 0;
    int height = 0;
    // A block that tests false means decoding failed. It becomes an empty vector, which differs
    // from the expected pixels of any picture and so fails the comparison in the calling test.
    const QpxBlock pixels = DecodeQpx(file.data(), file.size(), width, height);
    if (!pixels) return {};
    return {pixels.data(), pixels.data() + pixels.size()};
  }

  qpx_test::TempDir dir_;
};

TEST_F(ToolRun, RoundTripsArePixelExactForPngTiffBmpAndTga) {
  std::vector<InputFixture> fixtures = PicturesWithAlpha(dir_.path());
  // The loop keeps the temporary vector alive until it ends, so its fixtures can be moved out
  // rather than copied.
  for (InputFixture& fixture : OpaquePictures()) fixtures.push_back(std::move(fixture));
  ExpectRoundTrips(fixtures);
}

// JPEG loses detail, so its fixture expects what libjpeg decodes from the same file, not the
// sprite it was made from. From there on the comparison is exact, as for the other formats.
TEST_F(ToolRun, RoundTripsOfJpegAndJpeg2000) { ExpectRoundTrips(JpegAndJpeg2000()); }

TEST_F(ToolRun, PicturesWithoutAlphaComeOutOpaque) {
  for (const InputFixture& fixture : OpaquePictures()) {
    Write(fixture);
    // Every pass writes the same out.qpx, so the run must also replace an existing output. The
    // explicit filter and level take this test through the chosen-transform path instead of the
    // default search.
    const ProcessResult result = Run({"encode", fixture.fileName, "-o", "out.qpx", "--filter", "up", "--level", "6"});
    EXPECT_EQ(result.exitCode, 0) << fixture.fileName << result.errors;
    const std::vector<std::uint8_t> pixels = QpxPixels("out.qpx");
    // The sizes have to agree before the alpha loop, or an empty result would pass that loop
    // without a single check.
    ASSERT_EQ(pixels.size(), fixture.expected.size()) << fixture.fileName;
    // Alpha is the fourth byte of each pixel, at offsets 3, 7, 11 and so on. Checking it first
    // gives a clearer failure than the full comparison below.
    for (std::size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 255) << fixture.fileName;
    EXPECT_EQ(pixels, fixture.expected) << fixture.fileName;
  }
}

// Each mode encodes the same three sprites into its own folder, and the files are compared byte
// for byte with what the library function for that mode returns. Equal pixels would not be enough,
// because different modes can store the same picture in different bytes. The 1x1 sprite covers the
// smallest picture.
TEST_F(ToolRun, EveryModeWritesTheLibrarysBytes) {
  const InputFixture sprites[] = {SpritePng("a.png", 40, 30, 1), SpritePng("b.png", 17, 64, 2),
                                  SpritePng("c.png", 1, 1, 3)};
  for (const InputFixture& sprite : sprites) Write(sprite);
  ASSERT_EQ(Run({"encode", "--best", "a.png", "b.png", "c.png", "-o", "best"}).exitCode, 0);
  ASSERT_EQ(Run({"encode", "a.png", "b.png", "c.png", "-o", "default"}).exitCode, 0);
  ASSERT_EQ(Run({"encode", "--ranked", "a.png", "b.png", "c.png", "-o", "ranked"}).exitCode, 0);
  ASSERT_EQ(Run({"encode", "--max", "a.png", "b.png", "c.png", "-o", "max"}).exitCode, 0);
  ASSERT_EQ(Run({"encode", "--zopfli", "a.png", "b.png", "c.png", "-o", "zopfli"}).exitCode, 0);
  auto bytesOf = [](const QpxBlock& block) { return std::vector<std::uint8_t>(block.data(), block.data() + block.size()); };
  for (const InputFixture& sprite : sprites) {
    const std::uint8_t* px = sprite.expected.data();
    const std::string qpx = Stem(sprite.fileName) + ".qpx";
    const std::vector<std::uint8_t> best = bytesOf(EncodeQpxBest(px, sprite.width, sprite.height));
    const std::vector<std::uint8_t> ranked = bytesOf(EncodeQpxRanked(px, sprite.width, sprite.height));
    QpxSearchOptions withZopfli;
    // The --zopfli mode is the --max search with this one option switched on, so both are checked
    // through EncodeQpxMax.
    withZopfli.zopfli = true;
    // An encoder that failed would give an empty vector here, and that could equal the bytes of an
    // output that is empty too.
    ASSERT_FALSE(best.empty());
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(Bytes("best/" + qpx), best) << sprite.fileName;
    EXPECT_EQ(Bytes("default/" + qpx), ranked) << sprite.fileName;  // the ranked search is the default
    EXPECT_EQ(Bytes("ranked/" + qpx), ranked) << sprite.fileName;
    EXPECT_EQ(Bytes("max/" + qpx), bytesOf(EncodeQpxMax(px, sprite.width, sprite.height))) << sprite.fileName;
    EXPECT_EQ(Bytes("zopfli/" + qpx), bytesOf(EncodeQpxMax(px, sprite.width, sprite.height, withZopfli)))
        << sprite.fileName;
  }
#ifdef QPX_CONVERTER_PATH
  // And what QpxConverter's /best writes for the same input files.
  std::string list;
  // One line for each sprite, for example "a.png /o conv_a.qpx /best". The "conv_" prefix keeps
  // these outputs apart from the tool's own.
  for (const InputFixture& sprite : sprites) list += sprite.fileName + " /o conv_" + Stem(sprite.fileName) + ".qpx /best\n";
  Write("list.txt", {list.begin(), list.end()});
  ASSERT_EQ(qpx_test::RunProgram(QPX_CONVERTER_PATH, dir_.path(), {"list.txt", "/q"}).exitCode, 0);
  for (const InputFixture& sprite : sprites) {
    EXPECT_EQ(Bytes("conv_" + Stem(sprite.fileName) + ".qpx"), Bytes("best/" + Stem(sprite.fileName) + ".qpx"));
  }
#endif
}

// Options that name a filter, an order or a level replace the search by one EncodeQpx call with
// exactly those settings. Each case pairs the options with the arguments they must lead to.
TEST_F(ToolRun, ChosenTransformsAreTheEncodersBytes) {
  const InputFixture sprite = SpritePng("s.png", 23, 19, 4);
  Write(sprite);
  struct Case {
    std::vector<std::string> options;
    QpxFilter filter;
    QpxChannelOrder order;
    QpxMethod method;
    int level;
  };
  // The cases also fix the defaults: a missing filter or order means None, and a missing level
  // means 9, as in the first case. Level 0 selects the Stored method instead of Zlib. Values may
  // follow an option after a space or after "=", and both spellings appear.
  const Case cases[] = {
      {{"--filter", "sub"}, QpxFilter::Sub, QpxChannelOrder::None, QpxMethod::Zlib, 9},
      {{"--filter", "average", "--order", "channels", "--level", "3"}, QpxFilter::Average,
       QpxChannelOrder::ChannelsSort, QpxMethod::Zlib, 3},
      {{"--order", "alpha", "--level=1"}, QpxFilter::None, QpxChannelOrder::AlphaSort, QpxMethod::Zlib, 1},
      {{"--filter=up", "--level", "0"}, QpxFilter::Up, QpxChannelOrder::None, QpxMethod::Stored, 0},
      {{"--level", "0"}, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parameters = {"encode", "s.png", "-o", "out.qpx"};
    parameters.insert(parameters.end(), c.options.begin(), c.options.end());
    const ProcessResult result = Run(parameters);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    const QpxBlock expected = EncodeQpx(sprite.expected.data(), sprite.width, sprite.height, c.filter, c.order,
                                        c.method, c.level);
    // Without this check a failed encode would go on to build a vector from a block that holds no
    // data.
    ASSERT_TRUE(expected);
    EXPECT_EQ(Bytes("out.qpx"), std::vector<std::uint8_t>(expected.data(), expected.data() + expected.size()))
        << c.options.front() << " " << c.options.back();
  }
}

// Every filter x order x form, and a file with both order bits (read as the alpha sort).
struct FormFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
  // The filter and order are kept as the words that info prints, so they can be compared with its
  // output directly.
  std::string filter;
  std::string order;
  bool zlib;
};

// Makes 2 forms x 4 filters x 3 orders = 24 files, plus one with both order bits, 25 in all. A
// file's index is form * 12 + f * 3 + o, so the order of the loops decides which file a fixed
// index finds.
std::vector<FormFile> EveryForm() {
  constexpr int kW = 21, kH = 11;
  const std::vector<std::uint8_t> sprite = qpx_test::MakeSprite(kW, kH, 9);
  const char* filters[] = {"none", "sub", "up", "average"};
  const char* orders[] = {"none", "alpha", "channels"};
  std::vector<FormFile> files;
  for (int form = 0; form < 2; ++form) {
    for (int f = 0; f < 4; ++f) {
      for (int o = 0; o < 3; ++o) {
        // The casts turn the loop counters into enum values, so the name tables above must list
        // the filters and orders in the numeric order of their enums. Otherwise a file would be
        // labelled with a transform it does not have.
        const QpxBlock block = EncodeQpx(sprite.data(), kW, kH, static_cast<QpxFilter>(f), static_cast<QpxChannelOrder>(o),
                                         form == 0 ? QpxMethod::Stored : QpxMethod::Zlib, 9);
        files.push_back({std::string(form == 0 ? "stored" : "zlib") + "_" + filters[f] + "_" + orders[o] + ".qpx",
                         {block.data(), block.data() + block.size()}, filters[f], orders[o], form == 1});
      }
    }
  }
  // Index 1 is form 0, filter 0, order 1. Its "alpha" label is copied along and remains the
  // expected answer after the second order bit is added.
  FormFile both = files[1];  // stored, no filter, alpha sort
  both.name = "both_orders.qpx";
  both.bytes[kQpxFlagsOffset] |= FlagChannelsSort;
  files.push_back(both);
  return files;
}

// Builds the line info must print for one of the 21x11 files. Raw size is 21 * 11 * 4 = 924 bytes.
// A stored file has 924 packed bytes and ratio 100.00%; a zlib file of 522 bytes would have 522 -
// 22 = 500 packed bytes and ratio 54.11%.
std::string ExpectedLine(const FormFile& file) {
  constexpr std::int64_t kRaw = 21 * 11 * 4;
  const std::int64_t packed = file.zlib ? static_cast<std::int64_t>(file.bytes.size()) - 22 : kRaw;
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.2f%%", 100.0 * static_cast<double>(packed) / kRaw);
  return file.name + ": 21x11, " + std::to_string(file.bytes.size()) + " bytes, " + (file.zlib ? "zlib" : "stored") +
         ", filter " + file.filter + ", order " + file.order + ", raw " + std::to_string(kRaw) + ", packed " +
         std::to_string(packed) + ", ratio " + ratio;
}

// One run gets all the files, and both the text and the JSON must list them in command-line order.
// The text is compared as a whole, so a stray or missing line fails as well.
TEST_F(ToolRun, InfoOnEveryForm) {
  const std::vector<FormFile> files = EveryForm();
  std::vector<std::string> parameters = {"info"};
  std::string expected;
  for (const FormFile& file : files) {
    Write(file.name, file.bytes);
    parameters.push_back(file.name);
    expected += ExpectedLine(file) + "\n";
  }
  const ProcessResult result = Run(parameters);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, expected);

  // The option comes after the file names, so the tool must accept options in that position too.
  parameters.push_back("--json");
  const ProcessResult json = Run(parameters);
  EXPECT_EQ(json.exitCode, 0);
  const auto parsed = ParseJson(json.output);
  ASSERT_TRUE(parsed) << json.output;
  // Has to hold before the loop, which uses the same index for the parsed items and the files.
  ASSERT_EQ(parsed->items.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const JsonValue& item = parsed->items[i];
    const FormFile& file = files[i];
    EXPECT_EQ(item["file"].text, file.name);
    EXPECT_EQ(item["width"].number, 21);
    EXPECT_EQ(item["height"].number, 11);
    EXPECT_EQ(item["bytes"].number, static_cast<double>(file.bytes.size()));
    EXPECT_EQ(item["form"].text, file.zlib ? "zlib" : "stored");
    EXPECT_EQ(item["filter"].text, file.filter);
    EXPECT_EQ(item["order"].text, file.order);
    EXPECT_EQ(item["raw"].number, 21 * 11 * 4);
    EXPECT_EQ(item["packed"].number, file.zlib ? static_cast<double>(file.bytes.size() - 22) : 21 * 11 * 4);
    // JSON gives the ratio as a fraction, not as the percentage of the text form. It is compared
    // with a tolerance because a decimal text need not carry every digit of the quotient.
    EXPECT_NEAR(item["ratio"].number, item["packed"].number / item["raw"].number, 1e-6);
  }
}

// The info lines of 25 files come to far more than 100 bytes, so the output cannot fit under the
// limit. The tool has to notice the failed write and report it through the error stream and the
// exit code, although every input was good.
TEST_F(ToolRun, AnOutputThatCannotBeWrittenFailsTheRun) {
  const std::vector<FormFile> files = EveryForm();
  std::vector<std::string> parameters = {"info"};
  for (const FormFile& file : files) {
    Write(file.name, file.bytes);
    parameters.push_back(file.name);
  }
  RunOptions small;
  small.fileSizeLimit = 100;  // standard output is a file: a full disk after 100 bytes
  const ProcessResult result = Run(parameters, small);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.errors, "qpx: cannot write to standard output\n");
}

// Damaged QPX files and what the codec calls each of them.
struct DamagedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::string error;
};

// Each entry changes one thing in a copy of the same good file, so the expected error has a single
// cause. The order matters to the caller, which looks up one of the entries by its index.
std::vector<DamagedFile> DamagedFiles() {
  const std::vector<std::uint8_t> sprite = qpx_test::MakeSprite(16, 16, 3);
  const QpxBlock block = EncodeQpx(sprite.data(), 16, 16, QpxFilter::Sub, QpxChannelOrder::None, QpxMethod::Zlib, 9);
  const std::vector<std::uint8_t> good(block.data(), block.data() + block.size());
  std::vector<DamagedFile> files;
  // The first 17 bytes still begin with the right magic, so the length is what gets reported.
  files.push_back({"short.qpx", {good.begin(), good.begin() + 17}, "file too small"});
  auto magic = good;
  magic[0] = 'X';
  files.push_back({"magic.qpx", magic, "bad magic"});
  auto version = good;
  version[kQpxVersionOffset] = 2;
  files.push_back({"version.qpx", version, "bad version"});
  auto stream = good;
  // XOR with a value other than zero changes every one of these ten bytes. They lie inside the
  // compressed data, so the header still reads well and the error comes from unpacking.
  for (std::size_t i = 30; i < 40; ++i) stream[i] ^= 0x5A;
  files.push_back({"stream.qpx", stream, "decompression failed"});
  files.push_back({"cut.qpx", {good.begin(), good.end() - 5}, "file too small"});  // packedSize beyond the end
  auto quor = good;
  // Assigned rather than added with OR, so the flags for the filter and for zlib are gone and this
  // method is the only one asked for.
  quor[kQpxFlagsOffset] = FlagQuor;
  files.push_back({"quor.qpx", quor, "method unavailable"});
  // Plain text of 19 bytes, two more than short.qpx, and reported for its magic rather than for
  // its length.
  files.push_back({"text.qpx", {'h', 'e', 'l', 'l', 'o', ' ', 'q', 'p', 'x', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '\n'}, "bad magic"});
  return files;
}

// The good file comes first and must be handled normally although all the others fail. info, info
// --json and decode must each print the same errors in command-line order and end with exit code
// 1.
TEST_F(ToolRun, DamagedAndMissingFilesAreNamedWithTheirErrors) {
  const std::vector<std::uint8_t> sprite = qpx_test::MakeSprite(8, 8, 1);
  const QpxBlock good = EncodeQpx(sprite.data(), 8, 8, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Zlib, 9);
  Write("good.qpx", {good.data(), good.data() + good.size()});
  std::vector<std::string> info = {"info", "good.qpx", "missing.qpx"};
  std::vector<std::string> decode = {"decode", "good.qpx", "missing.qpx"};
  // The expected text grows in the order in which the names are added to the command lines,
  // missing.qpx first and then the damaged files.
  std::string errors = "qpx: missing.qpx: cannot open file\n";
  for (const DamagedFile& file : DamagedFiles()) {
    Write(file.name, file.bytes);
    info.push_back(file.name);
    decode.push_back(file.name);
    errors += "qpx: " + file.name + ": " + file.error + "\n";
  }

  const ProcessResult shown = Run(info);
  EXPECT_EQ(shown.exitCode, 1);
  EXPECT_EQ(shown.errors, errors);
  EXPECT_TRUE(shown.output.starts_with("good.qpx: 8x8, ")) << shown.output;
  // One newline means one line: the failed files are named on the error stream and leave no line
  // in the text output.
  EXPECT_EQ(std::count(shown.output.begin(), shown.output.end(), '\n'), 1);

  info.push_back("--json");
  const ProcessResult json = Run(info);
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_EQ(json.errors, errors);
  const auto parsed = ParseJson(json.output);
  ASSERT_TRUE(parsed) << json.output;
  // The two parameters that are not files are "info" and "--json". With 11 parameters that leaves
  // 9 items, so in JSON a failed file has an entry of its own, unlike in the text form.
  ASSERT_EQ(parsed->items.size(), info.size() - 2);
  EXPECT_EQ(parsed->items[0]["form"].text, "zlib");
  EXPECT_EQ(parsed->items[1]["error"].text, "cannot open file");
  // Item 0 is good.qpx, 1 is missing.qpx, 2 is short.qpx and 3 is magic.qpx.
  EXPECT_EQ(parsed->items[3]["error"].text, "bad magic");

  const ProcessResult decoded = Run(decode);
  EXPECT_EQ(decoded.exitCode, 1);
  EXPECT_EQ(decoded.errors, errors);
  EXPECT_EQ(PngPixels(Bytes("good.png")), sprite);
  // A failed decode must not leave a PNG behind, not even an empty or partial one.
  for (const DamagedFile& file : DamagedFiles()) EXPECT_FALSE(Exists(Stem(file.name) + ".png")) << file.name;
}

// One good picture stands among five inputs that fail for different reasons. The run must still
// write s.qpx, name each failure in command-line order and return 1.
TEST_F(ToolRun, EncodeFailuresLeaveTheOtherFilesDone) {
  const InputFixture sprite = SpritePng("s.png", 9, 9, 1);
  Write(sprite);
  Write("notes.txt", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  Write("empty.png", {});
  Write("qpx.qpx", Bytes("s.png"));  // a PNG file called .qpx: its output would be itself
  // The icon holds a valid PNG, so it is refused for being an icon and not because its picture
  // cannot be read.
  Write("icon.ico", loaders_test::EncodeIcon({loaders_test::MakePngIconImage(9, 9, sprite.bytes)}));
  const ProcessResult result = Run({"encode", "missing.png", "s.png", "notes.txt", "empty.png", "qpx.qpx", "icon.ico"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.errors, Lines({"qpx: missing.png: cannot open file",
                                  "qpx: notes.txt: not an image the tool can read (unknown format or damaged)",
                                  "qpx: empty.png: not an image the tool can read",
                                  "qpx: qpx.qpx: the output would replace the input",
                                  "qpx: icon.ico: icon files cannot be converted"}));
  EXPECT_EQ(QpxPixels("s.qpx"), sprite.expected);
  EXPECT_FALSE(Exists("missing.qpx"));
  EXPECT_FALSE(Exists("notes.qpx"));
  EXPECT_FALSE(Exists("icon.qpx"));
  // The refused input still has its PNG bytes, so the check came before anything was written over
  // it.
  EXPECT_EQ(Bytes("qpx.qpx"), Bytes("s.png"));
}

// A command line that makes no sense ends with exit code 2, whereas a run whose files fail ends
// with 1. Asking for help or the version is a success.
TEST_F(ToolRun, CommandLineErrorsHelpAndVersion) {
  const ProcessResult none = Run({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.errors, "qpx: no command given\nTry 'qpx --help'.\n");
  // No a.png exists in this folder. The option is the one thing reported, so parsing has to finish
  // before any input is opened.
  const ProcessResult unknown = Run({"encode", "--frob", "a.png"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.errors, "qpx: unknown option '--frob'\nTry 'qpx --help'.\n");
  const ProcessResult mixed = Run({"encode", "a.png", "--best", "--order", "alpha"});
  EXPECT_EQ(mixed.exitCode, 2);
  EXPECT_EQ(mixed.errors, "qpx: --best cannot be combined with --filter, --order or --level\nTry 'qpx --help'.\n");

  const ProcessResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: qpx COMMAND")) << help.output;
  EXPECT_EQ(help.errors, "");
  const ProcessResult encodeHelp = Run({"encode", "--help"});
  EXPECT_EQ(encodeHelp.exitCode, 0);
  EXPECT_TRUE(encodeHelp.output.starts_with("Usage: qpx encode")) << encodeHelp.output;
  const ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "qpx 0.01\n");
}

// The steps build on each other: picture.bin and the folder new/deeper, written by the first
// encodes, serve as inputs and obstacles further down.
TEST_F(ToolRun, OutputToAFileToAFolderAndToANewFolder) {
  const InputFixture a = SpritePng("a.png", 12, 5, 1);
  const InputFixture b = SpritePng("b.png", 6, 14, 2);
  Write(a);
  Write(b);

  EXPECT_EQ(Run({"encode", "a.png", "-o", "picture.bin"}).exitCode, 0);  // no extension added
  EXPECT_EQ(QpxPixels("picture.bin"), a.expected);

  EXPECT_EQ(Run({"encode", "a.png", "b.png", "-o", "new/deeper"}).exitCode, 0);
  EXPECT_EQ(QpxPixels("new/deeper/a.qpx"), a.expected);
  EXPECT_EQ(QpxPixels("new/deeper/b.qpx"), b.expected);

  fs::create_directory(Path("existing"));
  EXPECT_EQ(Run({"encode", "b.png", "-o", "existing"}).exitCode, 0);  // one input into a folder
  EXPECT_EQ(QpxPixels("existing/b.qpx"), b.expected);

  EXPECT_EQ(Run({"decode", "new/deeper/a.qpx", "new/deeper/b.qpx", "-o", "pngs"}).exitCode, 0);
  EXPECT_EQ(PngPixels(Bytes("pngs/a.png")), a.expected);
  EXPECT_EQ(PngPixels(Bytes("pngs/b.png")), b.expected);
  // The input has no .qpx extension, so decode must go by what the file contains and not by its
  // name.
  EXPECT_EQ(Run({"decode", "picture.bin", "-o", "one.png"}).exitCode, 0);
  EXPECT_EQ(PngPixels(Bytes("one.png")), a.expected);

  // picture.bin exists as a regular file since the first encode, and two inputs need a folder. The
  // same path was accepted when there was one input.
  const ProcessResult notFolder = Run({"encode", "a.png", "b.png", "-o", "picture.bin"});
  EXPECT_EQ(notFolder.exitCode, 1);
  EXPECT_EQ(notFolder.errors, "qpx: picture.bin is not a folder\n");
  // The two spellings name the same file, but the clash is found from the output path: both stems
  // are "a", so both lead to x/a.qpx.
  const ProcessResult clash = Run({"encode", "a.png", "new/../a.png", "-o", "x"});
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_EQ(clash.errors, "qpx: a.png and new/../a.png would both be written to x/a.qpx\n");
  // The clash has to be found before the output folder is made, or an empty "x" would be left
  // over.
  EXPECT_FALSE(Exists("x"));
}

// Runs the same batch with one job and with four. Neither the bytes of an output nor the order of
// the messages may depend on which job finishes first.
TEST_F(ToolRun, SeveralJobsGiveTheBytesOfOneJobAndMessagesInOrder) {
  std::vector<std::string> names;
  std::string errors;
  for (int i = 0; i < 14; ++i) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "s" + ... + ".png".
    std::string name = "s";
    name += std::to_string(i);
    name += ".png";
    names.push_back(name);
    // Inputs 2, 7 and 12 are never written, so 3 of the 14 are missing and 11 remain. Spreading
    // them through the batch makes the order of the messages a real test with several jobs.
    if (i % 5 == 2) {
      errors += "qpx: " + name + ": cannot open file\n";  // missing
      continue;
    }
    // Sizes run from 20x48 to 111x22, so the pictures take different amounts of work and may
    // finish out of order.
    Write(SpritePng(name, 20 + i * 7, 48 - i * 2, static_cast<std::uint32_t>(i)));
  }
  // Each job count writes to its own folder, qpx1 or qpx4, so that the results can be compared
  // afterwards.
  for (const std::string jobs : {"1", "4"}) {
    std::vector<std::string> parameters = {"encode", "--jobs", jobs, "-o", "qpx" + jobs};
    parameters.insert(parameters.end(), names.begin(), names.end());
    const ProcessResult result = Run(parameters);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, errors) << jobs;
  }
  std::vector<std::string> decode4 = {"decode", "-j4", "-o", "png4"};
  std::vector<std::string> decode1 = {"decode", "-j1", "-o", "png1"};
  for (const std::string& name : names) {
    const std::string qpx = Stem(name) + ".qpx";
    // The missing inputs have no output to compare or decode.
    if (!Exists("qpx1/" + qpx)) continue;
    EXPECT_EQ(Bytes("qpx4/" + qpx), Bytes("qpx1/" + qpx)) << name;
    decode4.push_back("qpx4/" + qpx);
    decode1.push_back("qpx1/" + qpx);
  }
  // Four fixed parameters and 11 files. Without this count, a run that wrote nothing would skip
  // every comparison above and still pass.
  EXPECT_EQ(decode4.size(), 4u + 11u);
  EXPECT_EQ(Run(decode4).exitCode, 0);
  EXPECT_EQ(Run(decode1).exitCode, 0);
  // Starts at 4 to step over the command and its options; the file names follow.
  for (std::size_t i = 4; i < decode4.size(); ++i) {
    const std::string png = fs::path(decode4[i]).stem().string() + ".png";
    EXPECT_EQ(Bytes("png4/" + png), Bytes("png1/" + png)) << png;
  }
}

// The progress line is meant for someone watching, so it appears when the error stream is a
// terminal and more than one file is given. Error messages have to come through whole in either
// case.
TEST_F(ToolRun, ProgressLineOnlyOnATerminal) {
  for (const char* name : {"a.png", "b.png", "c.png"}) Write(SpritePng(name, 10, 10, 1));
  RunOptions terminal;
  terminal.errorsOnTerminal = true;
  const ProcessResult shown = Run({"encode", "a.png", "b.png", "missing.png", "c.png", "-j", "2"}, terminal);
  EXPECT_EQ(shown.exitCode, 1);
  // The missing file counts as done, so the counter reaches 4/4 although only three pictures were
  // encoded.
  EXPECT_NE(shown.errors.find("qpx: encoding 4/4 "), std::string::npos) << shown.errors;
  EXPECT_NE(shown.errors.find("qpx: missing.png: cannot open file\n"), std::string::npos) << shown.errors;
  EXPECT_TRUE(shown.errors.ends_with("\r")) << "the line is blanked at the end";

  // Exact equality here, since any trace of the progress line in a redirected error stream would
  // be wrong.
  const ProcessResult piped = Run({"encode", "a.png", "b.png", "missing.png", "c.png", "-j", "2"});
  EXPECT_EQ(piped.errors, "qpx: missing.png: cannot open file\n");

  const ProcessResult single = Run({"encode", "a.png"}, terminal);  // one file is no batch
  EXPECT_EQ(single.exitCode, 0);
  EXPECT_EQ(single.errors, "");
}

}  // namespace
}  // namespace tool_test
