// Saving pictures through the plug-in's save exports, and reading them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "platform/image_facility.h"
#include "tests/plugin/plugin_host.h"
#include "tests/support/test_images.h"

namespace plugin_test {
namespace {

// When the library or an export is missing, the assertion in SetUp stops the test before its body,
// so no test calls through a null pointer.
class Saving : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.ok()) << host_.error(); }

  PluginHost host_;
  qpx_test::TempDir dir_;
};

// The file the smallest-output search makes of these BGRA pixels, made by
// this process's own codec.
Bytes SmallestOutputFile(const Bytes& bgra, int width, int height) {
  // The pixels are copied into a block of their own because BgraToImage takes the buffer by move,
  // while the caller's bgra is const and is still needed afterwards.
  QpxBlock buffer = QpxBlock::Allocate(static_cast<std::int64_t>(bgra.size()));
  std::memcpy(buffer.data(), bgra.data(), bgra.size());
  platform::ImagePtr image(BgraToImage(std::move(buffer), width, height));
  QpxBlock file = EncodeQpxBest(image.get());
  return Bytes(file.data(), file.data() + file.size());
}

// The length of the shortest of the search's five trials.
std::size_t ShortestTrial(const Bytes& bgra, int width, int height) {
  // The trials differ only in filter and channel order; the method and the last argument are the
  // same for all of them.
  auto length = [&](QpxFilter filter, QpxChannelOrder order) {
    return EncodeQpx(bgra.data(), width, height, filter, order, QpxMethod::Zlib, 9).size();
  };
  const std::size_t plain = length(QpxFilter::None, QpxChannelOrder::None);
  const std::size_t sorted = length(QpxFilter::None, QpxChannelOrder::AlphaSort);
  // AlphaSort must be strictly shorter to be chosen: with 120 bytes each the choice is None, with
  // 119 against 120 it is AlphaSort. The other three filters are tried with that order only, which
  // makes five trials instead of the eight that four filters and two orders would give.
  const QpxChannelOrder choice = sorted < plain ? QpxChannelOrder::AlphaSort : QpxChannelOrder::None;
  return std::min({plain, sorted, length(QpxFilter::Sub, choice), length(QpxFilter::Up, choice),
                   length(QpxFilter::Average, choice)});
}

TEST_F(Saving, SupportAnswers) {
  struct Case {
    int width, height, bitsPerPixel, hasColormap, supported;
  };
  // The answer depends on the pixel format alone: 32 bits with a hasColormap of exactly 0. Sizes
  // such as 0 by 0 or 100000 by -7 are still answered with 1, and it is Init that refuses them. A
  // hasColormap of -1 counts as having one.
  const Case cases[] = {{1, 1, 32, 0, 1},      {0, 0, 32, 0, 1},     {100000, -7, 32, 0, 1}, {640, 480, 24, 0, 0},
                        {640, 480, 32, 1, 0},  {640, 480, 8, 1, 0},  {640, 480, 16, 0, 0},   {640, 480, 64, 0, 0},
                        {640, 480, 32, -1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(host_.SavePictureIsSupported(c.width, c.height, c.bitsPerPixel, c.hasColormap), c.supported)
        << c.width << "x" << c.height << " " << c.bitsPerPixel << " bits, colour map " << c.hasColormap;
  }
}

TEST_F(Saving, InitRefusesWhatCannotBeSaved) {
  struct Case {
    const char* why;
    int width, height, bitsPerPixel;
  };
  // Both sides of 32767 by 32767 are within the limit, but the picture needs 4,294,705,156 bytes,
  // so the total has to be checked as well. 65536 * 65536 is 2 to the power of 32, which becomes 0
  // in 32 bits and would pass a size check made in that width.
  const Case cases[] = {{"24 bits", 10, 10, 24},
                        {"8 bits", 10, 10, 8},
                        {"width 0", 0, 10, 32},
                        {"height 0", 10, 0, 32},
                        {"negative width", -3, 10, 32},
                        {"negative height", 10, INT_MIN, 32},
                        {"width over 32767", 32768, 1, 32},
                        {"height over 32767", 1, 32768, 32},
                        {"over 2,147,483,647 bytes", 32767, 32767, 32},
                        {"sides whose product overflows 32 bits", 65536, 65536, 32},
                        {"largest int sides", INT_MAX, INT_MAX, 32}};
  const std::string path = dir_.File("refused.qpx");
  for (const Case& c : cases) {
    int pictureType = -1;
    char label[32];
    std::memset(label, '#', sizeof label);
    EXPECT_EQ(host_.SavePictureInit(path.c_str(), c.width, c.height, c.bitsPerPixel, 72, &pictureType, label,
                                    sizeof label),
              nullptr)
        << c.why;
    // A refused Init must leave the host's variables alone, so both keep the values set before the
    // call.
    EXPECT_EQ(pictureType, -1) << c.why;
    EXPECT_EQ(label[0], '#') << c.why;
  }
  EXPECT_EQ(host_.SavePictureInit(nullptr, 4, 4, 32, 72, nullptr, nullptr, 0), nullptr) << "no path";
  // All cases share this path, so one check at the end shows that no refused Init left a file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Saving, InitReportsPictureTypeAndLabel) {
  int pictureType = -1;
  char label[10];
  // The label buffer of 10 bytes takes nine characters and the zero byte, which gives the cut text
  // checked below.
  void* handle = host_.SavePictureInit(dir_.File("a.qpx").c_str(), 3, 2, 32, 300, &pictureType, label, sizeof label);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(pictureType, 0);
  EXPECT_STREQ(label, "Quorvel S");
  // No line has been put, yet Exit still writes the file.
  host_.SavePictureExit(handle);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("a.qpx")));
}

// Lines come in any order, a line put twice keeps the later pixels, lines
// never put are transparent black; the file reads back byte for byte and is
// the smallest-output file of those pixels.
TEST_F(Saving, SavedLinesReadBackExactly) {
  const int width = 37, height = 23;
  const Bytes sprite = ExchangeRedAndBlue(qpx_test::MakeSprite(width, height, 9));
  const std::size_t lineBytes = width * 4;
  Bytes expected = sprite;
  const int neverPut[] = {3, 17};
  for (int line : neverPut) std::fill_n(expected.begin() + line * lineBytes, lineBytes, 0);

  const std::string path = dir_.File("saved.qpx");
  int pictureType = -1;
  char label[32];
  void* handle = host_.SavePictureInit(path.c_str(), width, height, 32, 96, &pictureType, label, sizeof label);
  ASSERT_NE(handle, nullptr);
  std::vector<int> order;
  for (int line = 0; line < height; ++line) {
    if (std::find(std::begin(neverPut), std::end(neverPut), line) == std::end(neverPut)) order.push_back(line);
  }
  // The fixed seed restarts the generator in the same state on every run, so a failure that
  // depends on the order can be repeated.
  std::shuffle(order.begin(), order.end(), std::mt19937(4));
  const Bytes scribble = qpx_test::MakeNoise(lineBytes, 7);
  ASSERT_EQ(host_.SavePicturePutLine(handle, 5, scribble.data()), 1);  // overwritten below
  for (int line : order) ASSERT_EQ(host_.SavePicturePutLine(handle, line, &sprite[line * lineBytes]), 1) << line;
  for (int refused : {-1, height, INT_MAX, INT_MIN}) {
    EXPECT_EQ(host_.SavePicturePutLine(handle, refused, scribble.data()), 0) << refused;
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the file is written by Exit";
  host_.SavePictureExit(handle);

  std::optional<HostPicture> read = ReadThroughPlugin(host_, path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->width, width);
  EXPECT_EQ(read->height, height);
  EXPECT_EQ(read->rgba, expected);

  const Bytes bgra = ExchangeRedAndBlue(expected);
  const Bytes saved = qpx_test::ReadBytes(path);
  // SmallestOutputFile runs the codec's own search, so a poor choice by that search could appear
  // on both sides. The length check after it encodes the trials one by one and does not depend on
  // the search.
  EXPECT_EQ(saved, SmallestOutputFile(bgra, width, height));
  EXPECT_EQ(saved.size(), ShortestTrial(bgra, width, height));
}

TEST_F(Saving, PicturesOfEveryKindRoundTrip) {
  struct Case {
    const char* what;
    int width, height;
    Bytes rgba;
  };
  Bytes opaque = qpx_test::MakeNoise(16 * 9 * 4, 11);
  // Every fourth byte from offset 3 is an A byte; setting them to 255 makes the noise opaque.
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  const Case cases[] = {{"one pixel", 1, 1, Bytes{10, 20, 30, 40}},
                        {"one column", 1, 40, ExchangeRedAndBlue(qpx_test::MakeSprite(1, 40, 3))},
                        {"one row", 50, 1, ExchangeRedAndBlue(qpx_test::MakeSprite(50, 1, 4))},
                        {"noise", 13, 13, qpx_test::MakeNoise(13 * 13 * 4, 5)},
                        {"opaque noise", 16, 9, opaque},
                        {"all transparent", 30, 20, Bytes(30 * 20 * 4, 0)}};
  for (const Case& c : cases) {
    // The path is the same for all cases, so from the second one on, each save also replaces the
    // previous picture.
    const std::string path = dir_.File("kind.qpx");
    ASSERT_TRUE(SaveThroughPlugin(host_, path, c.width, c.height, c.rgba)) << c.what;
    std::optional<HostPicture> read = ReadThroughPlugin(host_, path);
    ASSERT_TRUE(read.has_value()) << c.what;
    EXPECT_EQ(read->rgba, c.rgba) << c.what;
    const Bytes bgra = ExchangeRedAndBlue(c.rgba);
    EXPECT_EQ(qpx_test::ReadBytes(path), SmallestOutputFile(bgra, c.width, c.height)) << c.what;
  }
}

TEST_F(Saving, ExitReplacesAnExistingFile) {
  const std::string path = dir_.File("old.qpx");
  // The new picture has only 6 * 5 * 4 = 120 pixel bytes, so the old file is much longer. Writing
  // over it without truncating would leave old bytes behind the new data.
  ASSERT_TRUE(qpx_test::WriteBytes(path, Bytes(5000, 'x')));
  const Bytes rgba = ExchangeRedAndBlue(qpx_test::MakeSprite(6, 5, 1));
  ASSERT_TRUE(SaveThroughPlugin(host_, path, 6, 5, rgba));
  std::optional<HostPicture> read = ReadThroughPlugin(host_, path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->rgba, rgba);
}

TEST_F(Saving, AFileThatCannotBeCreatedIsNotWritten) {
  const std::string path = dir_.File("no-such-folder/picture.qpx");
  // The picture type and label are optional outputs: Init accepts null for both, here with a
  // capacity of 0.
  void* handle = host_.SavePictureInit(path.c_str(), 4, 4, 32, 72, nullptr, nullptr, 0);
  ASSERT_NE(handle, nullptr);  // the path is only looked at when the file is written
  host_.SavePictureExit(handle);
  EXPECT_FALSE(std::filesystem::exists(path));
  host_.SavePictureExit(nullptr);
  host_.SavePictureExit(handle);  // already released: nothing happens
}

}  // namespace
}  // namespace plugin_test
