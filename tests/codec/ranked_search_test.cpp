// The ranked search and the maximum mode: against a plain reference built on
// zlib's one-shot compression, the tie and margin rules, the same bytes for
// every thread count, and files that decode to their input.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "qpx/codec.h"
#include "tests/codec/file_builder.h"
#include "tests/support/test_images.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"

using qpx_test::Bytes;

namespace {

struct Picture {
  const char* name;
  int width, height;
  Bytes pixels;
};

std::vector<Picture> Pictures() {
  std::vector<Picture> list;
  list.push_back({"sprite", 61, 47, qpx_test::MakeSprite(61, 47, 3)});
  list.push_back({"large sprite", 160, 120, qpx_test::MakeSprite(160, 120, 9)});
  Bytes gradient(64 * 32 * 4);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &gradient[static_cast<std::size_t>(y * 64 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 3 + y);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(x + y * 2);
      p[3] = 255;
    }
  }
  list.push_back({"opaque gradient", 64, 32, gradient});
  Bytes planes = qpx_test::MakeNoise(40 * 30 * 4, 12);  // noisy colours, two-valued alpha
  for (std::size_t i = 0; i < 40 * 30; ++i) planes[4 * i + 3] = (i % 40) < 13 ? 0 : 255;
  list.push_back({"noise over a simple alpha plane", 40, 30, planes});
  list.push_back({"one pixel", 1, 1, Bytes{9, 8, 7, 6}});
  list.push_back({"one row", 33, 1, qpx_test::MakeSprite(33, 1, 4)});
  return list;
}

Bytes ToBytes(const QpxBlock& block) { return Bytes(block.data(), block.data() + block.size()); }

std::size_t StreamLength(const Bytes& data, int level) {
  return qpx_test::ZlibStream(data, level).size();
}

Bytes Transformed(const Picture& p, std::size_t candidate) {
  QpxBlock file = EncodeQpx(p.pixels.data(), p.width, p.height, static_cast<QpxFilter>(candidate / 3),
                            static_cast<QpxChannelOrder>(candidate % 3), QpxMethod::Stored, 0);
  return Bytes(file.data() + 14, file.data() + file.size());
}

// The ranked search written out plainly: level-1 lengths of the 12
// candidates, the finalists within the margin, their level-9 lengths, the
// first of the smallest. Returns the winner's index.
std::size_t ReferenceWinner(const Picture& p, double margin) {
  std::array<std::size_t, 12> level1{};
  for (std::size_t c = 0; c < 12; ++c) level1[c] = StreamLength(Transformed(p, c), 1);
  const std::size_t smallest = *std::min_element(level1.begin(), level1.end());
  std::size_t winner = 12, winnerLength = 0;
  for (std::size_t c = 0; c < 12; ++c) {
    if (static_cast<double>(level1[c]) > static_cast<double>(smallest) * (1 + margin)) continue;
    const std::size_t length = StreamLength(Transformed(p, c), 9);
    if (winner == 12 || length < winnerLength) {
      winner = c;
      winnerLength = length;
    }
  }
  return winner;
}

Bytes Decoded(const Bytes& file) {
  int w = 0, h = 0;
  QpxBlock back = DecodeQpx(file.data(), file.size(), w, h);
  return ToBytes(back);
}

}  // namespace

// The result is the reference winner's level-9 file, byte for byte, for
// margins from none to all candidates; it decodes to the input.
TEST(EncodeQpxRanked, IsTheReferenceWinnersLevel9File) {
  for (const Picture& p : Pictures()) {
    for (const double margin : {0.0, 0.005, 0.02, 0.1, 1000.0}) {
      SCOPED_TRACE(std::string(p.name) + " margin " + std::to_string(margin));
      QpxSearchOptions options;
      options.margin = margin;
      const Bytes ranked = ToBytes(EncodeQpxRanked(p.pixels.data(), p.width, p.height, options));
      ASSERT_FALSE(ranked.empty());
      const std::size_t winner = ReferenceWinner(p, margin);
      const Bytes expected = ToBytes(EncodeQpx(p.pixels.data(), p.width, p.height, static_cast<QpxFilter>(winner / 3),
                                               static_cast<QpxChannelOrder>(winner % 3), QpxMethod::Zlib, 9));
      EXPECT_EQ(ranked, expected) << "winner " << winner;
      EXPECT_EQ(Decoded(ranked), p.pixels);
    }
  }
}

// Every candidate's file decodes: with the margin open to all twelve, pictures
// made to favour each filter and order still give back their input.
TEST(EncodeQpxRanked, FilesOfEveryFilterAndOrderDecodeToTheInput) {
  std::array<bool, 12> won{};
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    const int width = 8 + static_cast<int>(seed * 7 % 50), height = 3 + static_cast<int>(seed * 5 % 31);
    Bytes pixels = seed % 3 == 0 ? qpx_test::MakeNoise(static_cast<std::size_t>(width * height * 4), seed)
                                 : qpx_test::MakeSprite(width, height, seed);
    if (seed % 4 == 1) {  // smooth columns favour the up filter
      for (int y = 1; y < height; ++y) {
        std::copy_n(&pixels[static_cast<std::size_t>((y - 1) * width * 4)], width * 4, &pixels[static_cast<std::size_t>(y * width * 4)]);
      }
    }
    for (const double margin : {0.0, 1000.0}) {
      QpxSearchOptions options;
      options.margin = margin;
      const Bytes ranked = ToBytes(EncodeQpxRanked(pixels.data(), width, height, options));
      ASSERT_FALSE(ranked.empty());
      EXPECT_EQ(Decoded(ranked), pixels) << "seed " << seed;
      const int flags = ranked[9];
      const int order = (flags & 0x04) ? 1 : (flags & 0x08) ? 2 : 0;
      won[static_cast<std::size_t>(((flags >> 4) & 3) * 3 + order)] = true;
    }
  }
  // Decoding of each of the 12 candidates' files, winners or not.
  const Picture p{"sprite", 29, 17, qpx_test::MakeSprite(29, 17, 8)};
  for (std::size_t c = 0; c < 12; ++c) {
    const Bytes file = ToBytes(EncodeQpx(p.pixels.data(), p.width, p.height, static_cast<QpxFilter>(c / 3),
                                         static_cast<QpxChannelOrder>(c % 3), QpxMethod::Zlib, 9));
    EXPECT_EQ(Decoded(file), p.pixels) << "candidate " << c;
  }
  EXPECT_GT(std::count(won.begin(), won.end(), true), 2);
}

// Equal lengths keep the earlier candidate: a picture of zeros is the same
// bytes under every filter and order, so the plain candidate wins.
TEST(EncodeQpxRanked, TiesKeepTheEarlierCandidate) {
  const Bytes zeros(24 * 16 * 4, 0);
  for (const int threads : {1, 5, 12}) {
    QpxSearchOptions options;
    options.threads = threads;
    options.margin = 1000;
    const Bytes ranked = ToBytes(EncodeQpxRanked(zeros.data(), 24, 16, options));
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(ranked[9], 0x01) << threads << " threads";
  }
  // Opaque pixels of one colour: the sub, up and average filters all leave
  // (mostly) zeros; whichever ties, the earliest of the smallest is kept.
  Bytes flat(32 * 32 * 4);
  for (std::size_t i = 0; i < flat.size(); i += 4) flat[i] = 10, flat[i + 1] = 20, flat[i + 2] = 30, flat[i + 3] = 255;
  const Picture p{"flat", 32, 32, flat};
  QpxSearchOptions all;
  all.margin = 1000;
  const Bytes ranked = ToBytes(EncodeQpxRanked(flat.data(), 32, 32, all));
  const std::size_t winner = ReferenceWinner(p, 1000);
  EXPECT_EQ(((ranked[9] >> 4) & 3) * 3 + ((ranked[9] & 4) ? 1 : (ranked[9] & 8) ? 2 : 0), winner);
}

// A wider margin lets more candidates into stage 2, so the file can only
// shrink; margin 0 runs the level-1 winner (and its equals) alone.
TEST(EncodeQpxRanked, WiderMarginsNeverGiveLargerFiles) {
  for (const Picture& p : Pictures()) {
    std::size_t previous = SIZE_MAX;
    for (const double margin : {0.0, 0.01, 0.02, 0.05, 0.2, 1000.0}) {
      QpxSearchOptions options;
      options.margin = margin;
      const std::size_t size = EncodeQpxRanked(p.pixels.data(), p.width, p.height, options).size();
      EXPECT_LE(size, previous) << p.name << " margin " << margin;
      previous = size;
    }
    // Negative or not-a-number margins count as 0.
    QpxSearchOptions none, negative, nan;
    none.margin = 0;
    negative.margin = -3;
    nan.margin = std::numeric_limits<double>::quiet_NaN();
    const Bytes atZero = ToBytes(EncodeQpxRanked(p.pixels.data(), p.width, p.height, none));
    EXPECT_EQ(ToBytes(EncodeQpxRanked(p.pixels.data(), p.width, p.height, negative)), atZero) << p.name;
    EXPECT_EQ(ToBytes(EncodeQpxRanked(p.pixels.data(), p.width, p.height, nan)), atZero) << p.name;
  }
}

TEST(EncodeQpxRanked, EveryThreadCountGivesTheSameBytes) {
  for (const Picture& p : Pictures()) {
    for (const double margin : {0.02, 1000.0}) {
      QpxSearchOptions one;
      one.margin = margin;
      const Bytes ranked = ToBytes(EncodeQpxRanked(p.pixels.data(), p.width, p.height, one));
      const Bytes max = ToBytes(EncodeQpxMax(p.pixels.data(), p.width, p.height, one));
      for (const int threads : {0, 2, 3, 5, 12, 64}) {
        QpxSearchOptions options = one;
        options.threads = threads;
        EXPECT_EQ(ToBytes(EncodeQpxRanked(p.pixels.data(), p.width, p.height, options)), ranked)
            << p.name << " threads " << threads;
        EXPECT_EQ(ToBytes(EncodeQpxMax(p.pixels.data(), p.width, p.height, options)), max)
            << p.name << " threads " << threads;
      }
    }
  }
}

TEST(EncodeQpxRanked, RefusesSidesOutsideTheFormat) {
  const Bytes pixel = {1, 2, 3, 4};
  for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 5}, std::pair{65536, 1}}) {
    SetQpxLastError(QpxError::None);
    EXPECT_FALSE(EncodeQpxRanked(pixel.data(), w, h));
    EXPECT_EQ(QpxLastError(), QpxError::NoMemory);
    SetQpxLastError(QpxError::None);
    EXPECT_FALSE(EncodeQpxMax(pixel.data(), w, h));
    EXPECT_EQ(QpxLastError(), QpxError::NoMemory);
  }
  SetQpxLastError(QpxError::None);
  EXPECT_FALSE(EncodeQpxRanked(nullptr, 1, 1));
  EXPECT_EQ(QpxLastError(), QpxError::NoMemory);
}

// The maximum mode keeps the shortest stream: never longer than the ranked
// file, the same filter and order, and it decodes to the input; zopfli only
// adds a chance to shrink.
TEST(EncodeQpxMax, NeverLargerThanRankedAndDecodes) {
  for (const Picture& p : Pictures()) {
    SCOPED_TRACE(p.name);
    const Bytes ranked = ToBytes(EncodeQpxRanked(p.pixels.data(), p.width, p.height));
    const Bytes max = ToBytes(EncodeQpxMax(p.pixels.data(), p.width, p.height));
    ASSERT_FALSE(max.empty());
    EXPECT_LE(max.size(), ranked.size());
    EXPECT_EQ(max[9], ranked[9]);
    EXPECT_EQ(Decoded(max), p.pixels);
    if (!QpxHasLibdeflate()) {
      EXPECT_EQ(max, ranked);
    }
    QpxSearchOptions withZopfli;
    withZopfli.zopfli = true;
    const Bytes zopfli = ToBytes(EncodeQpxMax(p.pixels.data(), p.width, p.height, withZopfli));
    EXPECT_LE(zopfli.size(), max.size());
    EXPECT_EQ(Decoded(zopfli), p.pixels);
  }
}

// On a picture large enough for it, libdeflate's level 12 beats zlib's 9.
TEST(EncodeQpxMax, StrongerCompressorsShrinkARealSprite) {
  if (!QpxHasLibdeflate()) GTEST_SKIP() << "built without libdeflate";
  const Picture p{"sprite", 200, 160, qpx_test::MakeSprite(200, 160, 21)};
  const Bytes ranked = ToBytes(EncodeQpxRanked(p.pixels.data(), p.width, p.height));
  const Bytes max = ToBytes(EncodeQpxMax(p.pixels.data(), p.width, p.height));
  EXPECT_LT(max.size(), ranked.size());
  EXPECT_EQ(std::equal(max.begin(), max.begin() + 14, ranked.begin()), true);  // header up to the sides
  EXPECT_EQ(Decoded(max), p.pixels);
}

// When zlib cannot run, at any of the search's compressions, the file is the
// stored form of the untouched pixels, as EncodeQpx writes it then.
TEST(EncodeQpxRanked, ZlibFailuresGiveTheStoredForm) {
  const Bytes pixels = qpx_test::MakeSprite(23, 14, 4);
  const Bytes stored = ToBytes(EncodeQpx(pixels.data(), 23, 14, QpxFilter::None, QpxChannelOrder::None,
                                         QpxMethod::Stored, 0));
  for (const int n : {0, 1, 5, 11, 12}) {  // stage 1 is 12 compressions, stage 2 follows
    qpx_testing::FailCompressionsAfter(n);
    const Bytes ranked = ToBytes(EncodeQpxRanked(pixels.data(), 23, 14));
    const Bytes max = ToBytes(EncodeQpxMax(pixels.data(), 23, 14));
    qpx_testing::FailCompressionsAfter(-1);
    EXPECT_EQ(ranked, stored) << "failing from compression " << n;
    EXPECT_EQ(max, stored) << "failing from compression " << n;
  }
}

// Allocation failures at every step: code 1 and nothing left allocated.
TEST(EncodeQpxRanked, AllocationFailuresAtEveryStep) {
  const Bytes pixels = qpx_test::MakeSprite(17, 9);
  for (const bool max : {false, true}) {
    int n = 0;
    for (; n < 200; ++n) {
      const auto live = qpx_testing::LiveBlockCount();
      SetQpxLastError(QpxError::None);
      qpx_testing::FailAllocationAfter(n);
      QpxBlock file = max ? EncodeQpxMax(pixels.data(), 17, 9) : EncodeQpxRanked(pixels.data(), 17, 9);
      qpx_testing::DisarmAllocationFailure();
      if (file) break;
      EXPECT_EQ(QpxLastError(), QpxError::NoMemory) << "allocation " << n;
      EXPECT_EQ(qpx_testing::LiveBlockCount(), live) << "allocation " << n;
    }
    EXPECT_GT(n, 5) << (max ? "max" : "ranked");
    EXPECT_LT(n, 200) << (max ? "max" : "ranked");
  }
}
