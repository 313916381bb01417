// The smallest-output search: its five trials, the alpha choice, the tie rule,
// and what it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "platform/image_facility.h"
#include "tests/support/test_images.h"
#include "codec/qpx_error.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

struct Report {
  QpxTrial trial;
  std::size_t length;
};

platform::ImagePtr ImageOf(const Bytes& pixels, int width, int height) {
  QpxBlock buffer = QpxBlock::Allocate(static_cast<std::int64_t>(pixels.size()));
  std::memcpy(buffer.data(), pixels.data(), pixels.size());
  return platform::ImagePtr(BgraToImage(std::move(buffer), width, height));
}

std::size_t TrialLength(const Bytes& pixels, int width, int height, QpxFilter filter, QpxChannelOrder order) {
  return EncodeQpx(pixels.data(), width, height, filter, order, QpxMethod::Zlib, 9).size();
}

// Pictures with different winners: a sprite with large transparent areas
// (the alpha sort helps), an opaque gradient (filters help), opaque noise,
// and a single pixel (every trial the same length).
struct Picture {
  const char* name;
  int width, height;
  Bytes pixels;
};

std::vector<Picture> Pictures() {
  std::vector<Picture> list;
  list.push_back({"sprite", 48, 40, qpx_test::MakeSprite(48, 40, 2)});
  Bytes gradient(64 * 32 * 4);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &gradient[(y * 64 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 3 + y);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(x + y * 2);
      p[3] = 255;
    }
  }
  list.push_back({"opaque gradient", 64, 32, gradient});
  Bytes noise = qpx_test::MakeNoise(20 * 20 * 4, 8);
  for (std::size_t i = 3; i < noise.size(); i += 4) noise[i] = 255;
  list.push_back({"opaque noise", 20, 20, noise});
  list.push_back({"one pixel", 1, 1, Bytes{9, 8, 7, 6}});
  return list;
}

}  // namespace

TEST(EncodeQpxBest, FiveReportsInOrderAndTheSmallestWins) {
  for (const Picture& picture : Pictures()) {
    SCOPED_TRACE(picture.name);
    platform::ImagePtr image = ImageOf(picture.pixels, picture.width, picture.height);
    std::vector<Report> reports;
    QpxBlock best = EncodeQpxBest(image.get(), [&](QpxTrial t, std::size_t n) { reports.push_back({t, n}); });
    ASSERT_TRUE(best);
    ASSERT_EQ(reports.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(reports[i].trial, static_cast<QpxTrial>(i));

    const auto w = picture.width, h = picture.height;
    const Bytes& px = picture.pixels;
    const std::size_t plain = TrialLength(px, w, h, QpxFilter::None, QpxChannelOrder::None);
    const std::size_t sorted = TrialLength(px, w, h, QpxFilter::None, QpxChannelOrder::AlphaSort);
    const QpxChannelOrder choice = sorted < plain ? QpxChannelOrder::AlphaSort : QpxChannelOrder::None;
    const std::size_t expected[5] = {plain, sorted, TrialLength(px, w, h, QpxFilter::Sub, choice),
                                     TrialLength(px, w, h, QpxFilter::Up, choice),
                                     TrialLength(px, w, h, QpxFilter::Average, choice)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(reports[i].length, expected[i]) << "trial " << i;

    // The winner: the first trial of the smallest length.
    int winner = 0;
    for (int i = 1; i < 5; ++i) {
      if (expected[i] < expected[winner]) winner = i;
    }
    static constexpr int kFilterBits[5] = {0, 0, 0x10, 0x20, 0x30};
    int flags = 0x01 | kFilterBits[winner];
    if (winner == 1 || (winner >= 2 && choice == QpxChannelOrder::AlphaSort)) flags |= 0x04;
    EXPECT_EQ(best.data()[9], flags);
    EXPECT_EQ(best.size(), expected[winner]);
    EXPECT_FALSE(best.data()[9] & 0x08);

    int dw = 0, dh = 0;
    QpxBlock back = DecodeQpx(best.data(), best.size(), dw, dh);
    ASSERT_TRUE(back);
    EXPECT_EQ(Bytes(back.data(), back.data() + back.size()), px);
  }
}

TEST(EncodeQpxBest, TiesKeepTheEarlierTrial) {
  // One pixel: every trial gives the same length, so the plain file stays.
  platform::ImagePtr image = ImageOf(Bytes{9, 8, 7, 6}, 1, 1);
  QpxBlock best = EncodeQpxBest(image.get());
  ASSERT_TRUE(best);
  EXPECT_EQ(best.data()[9], 0x01);
}

// Noisy colours under an alpha plane of two large areas: the alpha plane on
// its own costs next to nothing, interleaved it costs bits in every pixel.
TEST(EncodeQpxBest, SimpleAlphaPlaneTakesTheAlphaSort) {
  Bytes pixels = qpx_test::MakeNoise(96 * 96 * 4, 4);
  for (std::size_t i = 0; i < 96 * 96; ++i) pixels[4 * i + 3] = (i % 96) < 40 ? 0 : 255;
  platform::ImagePtr image = ImageOf(pixels, 96, 96);
  std::vector<Report> reports;
  QpxBlock best = EncodeQpxBest(image.get(), [&](QpxTrial t, std::size_t n) { reports.push_back({t, n}); });
  ASSERT_TRUE(best);
  ASSERT_LT(reports[1].length, reports[0].length);
  EXPECT_TRUE(best.data()[9] & 0x04);
}

TEST(EncodeQpxBest, RefusesImagesThatAreNot32Bit) {
  platform::ImagePtr image(platform::CreateImage(8, 8, 24));
  int calls = 0;
  SetQpxLastError(QpxError::None);
  EXPECT_FALSE(EncodeQpxBest(image.get(), [&](QpxTrial, std::size_t) { ++calls; }));
  EXPECT_EQ(QpxLastError(), QpxError::UnsupportedPixelFormat);
  EXPECT_EQ(calls, 0);
}

TEST(SaveQpxFileBest, WritesTheSearchResult) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(30, 20, 6);
  platform::ImagePtr image = ImageOf(pixels, 30, 20);
  ASSERT_TRUE(SaveQpxFileBest(image.get(), dir.File("best.qpx")));
  QpxBlock expected = EncodeQpxBest(image.get());
  EXPECT_EQ(qpx_test::ReadBytes(dir.File("best.qpx")), Bytes(expected.data(), expected.data() + expected.size()));
}

// Without a report the search stops losing trials early; the file it picks is
// the same, byte for byte, as with a report, and is what EncodeQpx writes for
// the winning choices.
TEST(EncodeQpxBest, SameFileWithAndWithoutReport) {
  std::vector<Picture> pictures = Pictures();
  for (std::uint32_t seed = 10; seed < 22; ++seed) {
    const int w = 8 + static_cast<int>(seed * 7 % 90), h = 5 + static_cast<int>(seed * 13 % 70);
    pictures.push_back({"sprite", w, h, qpx_test::MakeSprite(w, h, seed)});
  }
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(testing::Message() << picture.name << " " << picture.width << "x" << picture.height);
    platform::ImagePtr image = ImageOf(picture.pixels, picture.width, picture.height);
    int reports = 0;
    QpxBlock reported = EncodeQpxBest(image.get(), [&](QpxTrial, std::size_t) { ++reports; });
    QpxBlock quiet = EncodeQpxBest(image.get());
    ASSERT_TRUE(reported);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(reports, 5);
    ASSERT_EQ(Bytes(quiet.data(), quiet.data() + quiet.size()), Bytes(reported.data(), reported.data() + reported.size()));
    const std::uint8_t flags = quiet.data()[9];
    QpxBlock direct = EncodeQpx(picture.pixels.data(), picture.width, picture.height,
                                static_cast<QpxFilter>((flags >> 4) & 3),
                                (flags & 0x04) ? QpxChannelOrder::AlphaSort : QpxChannelOrder::None, QpxMethod::Zlib, 9);
    EXPECT_EQ(Bytes(quiet.data(), quiet.data() + quiet.size()), Bytes(direct.data(), direct.data() + direct.size()));
  }
}

// Several threads give the same file and, with a report, the same five
// lengths in the same order; without a report the early stops change nothing.
TEST(EncodeQpxBest, EveryThreadCountGivesTheSameFileAndReports) {
  for (const Picture& picture : Pictures()) {
    SCOPED_TRACE(picture.name);
    const Bytes& px = picture.pixels;
    std::vector<std::pair<int, std::size_t>> oneThread;
    QpxBlock one = EncodeQpxBest(px.data(), picture.width, picture.height,
                                 [&](QpxTrial t, std::size_t n) { oneThread.emplace_back(static_cast<int>(t), n); });
    ASSERT_TRUE(one);
    const Bytes expected(one.data(), one.data() + one.size());
    for (const int threads : {2, 3, 4, 16}) {
      std::vector<std::pair<int, std::size_t>> reports;
      QpxBlock many = EncodeQpxBest(px.data(), picture.width, picture.height,
                                    [&](QpxTrial t, std::size_t n) { reports.emplace_back(static_cast<int>(t), n); },
                                    threads);
      ASSERT_TRUE(many);
      EXPECT_EQ(Bytes(many.data(), many.data() + many.size()), expected) << threads << " threads";
      EXPECT_EQ(reports, oneThread) << threads << " threads";
      QpxBlock quiet = EncodeQpxBest(px.data(), picture.width, picture.height, {}, threads);
      EXPECT_EQ(Bytes(quiet.data(), quiet.data() + quiet.size()), expected) << threads << " threads, no report";
    }
  }
}
