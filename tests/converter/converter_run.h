// The converter end to end: the fixture shared by the test files that run
// the built program in a folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "tests/converter/converter_process.h"
#include "tests/converter/png_fixture.h"
#include "tests/support/test_images.h"

namespace converter_test {

using namespace std::chrono_literals;

// Console lines as the converter writes them.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

const std::string kHeader = Lines({"QPX Converter v0.01", "", "Command line using: QpxConverter.exe ListFile [/Auto] [/Quiet]",
                                   "", "Supported input formats: BMP, PNG, TIFF, JPEG, JPEG2000",
                                   "Supported output formats: QPX", ""});
const std::string kToExit = "Press any key to exit.";
const std::string kToContinue = "Press any key to continue.";
const std::string kCannotLoad = "Error: Can't load image from file.";
const std::string kCannotConvert = "Error: Can't convert image.";

inline RunOptions Input(std::string bytes) {
  RunOptions options;
  options.input = std::move(bytes);
  return options;
}
inline RunOptions ClosedInput() {
  RunOptions options;
  options.closedInput = true;
  return options;
}
inline RunOptions FileSizeLimit(std::uint64_t bytes) {
  RunOptions options;
  options.fileSizeLimit = bytes;
  return options;
}

inline std::string Converting(const std::string& input) { return "Converting " + input + "..."; }

struct Picture {
  std::vector<std::uint8_t> bgra;
  int width = 0;
  int height = 0;
};

class ConverterRun : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  std::vector<std::uint8_t> Bytes(const std::string& name) const { return qpx_test::ReadBytes(Path(name)); }

  void WriteList(const std::string& text, const std::string& name = "list.txt") {
    ASSERT_TRUE(qpx_test::WriteBytes(Path(name), {text.begin(), text.end()}));
  }
  void WriteFile(const std::string& name, const std::string& text) {
    ASSERT_TRUE(qpx_test::WriteBytes(Path(name), {text.begin(), text.end()}));
  }

  // A sprite with transparency written as a PNG file; its pixels as they should come back.
  Picture Sprite(const std::string& name, int width, int height, std::uint32_t seed = 1, bool withAlpha = true) {
    Picture picture{qpx_test::MakeSprite(width, height, seed), width, height};
    EXPECT_TRUE(converter_test::WritePng(Path(name), picture.bgra, width, height, withAlpha));
    return picture;
  }

  // The file the codec makes of the picture with these choices.
  static std::vector<std::uint8_t> Encoded(const Picture& p, QpxFilter filter, QpxChannelOrder order, QpxMethod method,
                                           int level) {
    QpxBlock file = EncodeQpx(p.bgra.data(), p.width, p.height, filter, order, method, level);
    return {file.data(), file.data() + file.size()};
  }

  // The five trial lines the smallest-output search writes for the picture, and the file it keeps.
  static std::string TrialLines(const Picture& p, std::vector<std::uint8_t>* winner = nullptr) {
    using F = QpxFilter;
    using O = QpxChannelOrder;
    const auto plain = Encoded(p, F::None, O::None, QpxMethod::Zlib, 9);
    const auto sorted = Encoded(p, F::None, O::AlphaSort, QpxMethod::Zlib, 9);
    const O choice = sorted.size() < plain.size() ? O::AlphaSort : O::None;
    const std::vector<std::vector<std::uint8_t>> trials = {plain, sorted,
                                                           Encoded(p, F::Sub, choice, QpxMethod::Zlib, 9),
                                                           Encoded(p, F::Up, choice, QpxMethod::Zlib, 9),
                                                           Encoded(p, F::Average, choice, QpxMethod::Zlib, 9)};
    const char* texts[] = {" byte: Size of QPX without filter and transformation.",
                           " byte: Size of QPX With alpha sort transformation.", " byte: Size of QPX With sub filter.",
                           " byte: Size of QPX With up filter.", " byte: Size of QPX With average filter."};
    std::string lines;
    std::size_t best = 0;
    for (std::size_t i = 0; i < trials.size(); ++i) {
      lines += Lines({std::to_string(trials[i].size()) + texts[i]});
      if (trials[i].size() < trials[best].size()) best = i;  // ties keep the earlier trial
    }
    if (winner != nullptr) *winner = trials[best];
    return lines;
  }

  // Decodes an output file; an empty picture when it does not decode.
  Picture Decoded(const std::string& name) const {
    QpxBlock file = LoadQpxFile(Path(name));
    if (!file) return {};
    Picture picture;
    QpxBlock pixels = DecodeQpx(file.data(), file.size(), picture.width, picture.height);
    if (pixels) picture.bgra.assign(pixels.data(), pixels.data() + pixels.size());
    return picture;
  }

  void ExpectDecodesTo(const std::string& name, const Picture& want) const {
    const Picture got = Decoded(name);
    EXPECT_EQ(got.width, want.width) << name;
    EXPECT_EQ(got.height, want.height) << name;
    EXPECT_TRUE(got.bgra == want.bgra) << name << " does not decode to the input pixels";
  }

  // Files left in the run's folder, for spotting stray temporaries.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ProcessResult Run(const std::vector<std::string>& parameters, const RunOptions& options = {}) {
    ProcessResult result = converter_test::RunConverter(dir_.path(), parameters, options);
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal;
    EXPECT_EQ(result.errors, "");  // no library or sanitizer ever speaks on standard error
    return result;
  }

  qpx_test::TempDir dir_;
};

}  // namespace converter_test
