// The decoder's two inflaters against each other: the whole-buffer path
// (libdeflate) and the streaming path (zlib) give the same code and the same
// pixels for every kept fuzz input and for a table of damaged streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qpx/codec.h"
#include "tests/codec/file_builder.h"
#include "tests/support/test_images.h"
#include "codec/qpx_error.h"
#include "codec/qpx_inflate.h"
#include "codec/qpx_testing.h"

using qpx_test::Bytes;
using qpx_testing::InflatePath;

namespace {

struct Outcome {
  bool ok = false;
  QpxError error = QpxError::None;
  int width = -1, height = -1;
  Bytes pixels;
};

Outcome DecodeThrough(InflatePath path, const Bytes& file) {
  qpx_testing::ForceInflatePath(path);
  SetQpxLastError(QpxError::None);
  Outcome o;
  QpxBlock block = DecodeQpx(file.data(), file.size(), o.width, o.height);
  qpx_testing::ForceInflatePath(InflatePath::Automatic);
  o.ok = static_cast<bool>(block);
  o.error = QpxLastError();
  if (block) o.pixels.assign(block.data(), block.data() + block.size());
  return o;
}

void ExpectSameThroughBothPaths(const Bytes& file, const std::string& name) {
  const Outcome streaming = DecodeThrough(InflatePath::Streaming, file);
  const Outcome whole = DecodeThrough(InflatePath::WholeBuffer, file);
  EXPECT_EQ(whole.ok, streaming.ok) << name;
  EXPECT_EQ(whole.error, streaming.error) << name;
  if (whole.ok && streaming.ok) {
    EXPECT_EQ(whole.width, streaming.width) << name;
    EXPECT_EQ(whole.height, streaming.height) << name;
    EXPECT_TRUE(whole.pixels == streaming.pixels) << name;
  }
}

Bytes Encoded(const Bytes& pixels, int width, int height, QpxFilter filter, QpxChannelOrder order) {
  QpxBlock file = EncodeQpx(pixels.data(), width, height, filter, order, QpxMethod::Zlib, 9);
  return Bytes(file.data(), file.data() + file.size());
}

}  // namespace

TEST(InflatePaths, EveryKeptFuzzInputGivesTheSameAnswer) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QPX_DECODER_CORPUS)) {
    ExpectSameThroughBothPaths(qpx_test::ReadBytes(entry.path().string()), entry.path().filename().string());
    ++files;
  }
  EXPECT_GT(files, 0);
}

// Damage of every kind zlib can see, on files of every filter and order.
TEST(InflatePaths, DamagedStreamsGiveTheSameAnswer) {
  const int width = 37, height = 23;
  const Bytes sprite = qpx_test::MakeSprite(width, height, 5);
  const std::uint32_t picture = width * height * 4;
  int cases = 0;
  for (const QpxFilter filter : {QpxFilter::None, QpxFilter::Sub, QpxFilter::Up, QpxFilter::Average}) {
    for (const QpxChannelOrder order : {QpxChannelOrder::None, QpxChannelOrder::AlphaSort, QpxChannelOrder::ChannelsSort}) {
      const Bytes good = Encoded(sprite, width, height, filter, order);
      const std::uint8_t flags = good[9];
      const Bytes stream(good.begin() + 22, good.end());
      auto file = [&](const Bytes& s, std::int32_t rawSize = -1, std::int64_t packed = -1) {
        return qpx_test::CompressedFile(flags, width, height, rawSize < 0 ? static_cast<std::int32_t>(picture) : rawSize,
                                        s, packed);
      };
      auto check = [&](const Bytes& f, const std::string& what) {
        ExpectSameThroughBothPaths(f, what + " flags " + std::to_string(flags));
        ++cases;
      };
      check(good, "intact");
      // The stream cut short by packedSize at many points, and an empty one.
      for (std::size_t cut = 0; cut < stream.size(); cut += 1 + stream.size() / 29) {
        check(file(stream, -1, static_cast<std::int64_t>(cut)), "cut at " + std::to_string(cut));
      }
      // Single flipped bits all along the stream: headers, codes, data, checksum.
      for (std::size_t at = 0; at < stream.size(); at += 1 + stream.size() / 41) {
        for (const int bit : {0x01, 0x10, 0x80}) {
          Bytes s = stream;
          s[at] = static_cast<std::uint8_t>(s[at] ^ bit);
          check(file(s), "bit " + std::to_string(bit) + " at " + std::to_string(at));
        }
      }
      Bytes checksum = stream;
      checksum[checksum.size() - 2] ^= 0x40;
      check(file(checksum), "Adler-32 mismatch");
      Bytes trailing = stream;
      trailing.insert(trailing.end(), {0, 0xFF, 0x13});
      check(file(trailing), "bytes behind the stream within packedSize");
      Bytes withDictionary = stream;
      withDictionary[1] = static_cast<std::uint8_t>(withDictionary[1] | 0x20);
      withDictionary[1] = static_cast<std::uint8_t>(withDictionary[1] + (31 - ((withDictionary[0] * 256 + withDictionary[1]) % 31)) % 31);
      check(file(withDictionary), "preset dictionary flag");
      // Streams longer and shorter than the picture, with rawSize at and beyond it.
      Bytes transformed(picture + 37, 0);
      std::copy(sprite.begin(), sprite.end(), transformed.begin());
      const Bytes longer = qpx_test::ZlibStream(transformed, 6);
      check(file(longer), "longer than rawSize");
      check(file(longer, static_cast<std::int32_t>(picture + 37)), "longer than the picture, within rawSize");
      check(file(longer, static_cast<std::int32_t>(picture + 36)), "one byte longer than rawSize");
      check(file(longer, 0x7fffffff), "rawSize 2 GiB");
      const Bytes shorter = qpx_test::ZlibStream(Bytes(sprite.begin(), sprite.begin() + picture / 3), 1);
      check(file(shorter), "a third of the picture");
      check(file(qpx_test::ZlibStream(Bytes(), 9)), "an empty picture's stream");
      check(file(qpx_test::ZlibStream(sprite, 0)), "stored deflate blocks");
      Bytes storedLength = qpx_test::ZlibStream(sprite, 0);
      storedLength[2 + 1 + 2] ^= 0x01;  // NLEN of the first stored block no longer ~LEN
      check(file(storedLength), "stored block lengths that disagree");
    }
  }
  EXPECT_GT(cases, 12 * 100);
}

// Both paths are real: for an intact stream the whole-buffer path does the
// work itself when libdeflate is built in, and hands every stream it refuses
// to the streaming path with the last-error code untouched.
TEST(InflatePaths, WholeBufferPathDecodesIntactStreamsItself) {
  if (!qpx_internal::WholeBufferInflateAvailable()) GTEST_SKIP() << "built without libdeflate";
  const int width = 19, height = 11;
  const Bytes sprite = qpx_test::MakeSprite(width, height, 2);
  for (const QpxChannelOrder order : {QpxChannelOrder::None, QpxChannelOrder::AlphaSort, QpxChannelOrder::ChannelsSort}) {
    const Bytes good = Encoded(sprite, width, height, QpxFilter::Average, order);
    const qpx_internal::CompressedData data{good.data() + 22, static_cast<std::uint32_t>(good.size() - 22),
                                            sprite.size()};
    Bytes result(sprite.size());
    qpx_internal::PixelAssembler assembler(result.data(), result.size(), width, height, good[9]);
    ASSERT_TRUE(qpx_internal::InflateWholeBuffer(data, assembler));
    assembler.Finish();
    EXPECT_EQ(result, sprite);

    Bytes damaged = good;
    damaged.back() ^= 1;
    const qpx_internal::CompressedData bad{damaged.data() + 22, static_cast<std::uint32_t>(damaged.size() - 22),
                                           sprite.size()};
    qpx_internal::PixelAssembler other(result.data(), result.size(), width, height, damaged[9]);
    SetQpxLastError(QpxError::BadVersion);
    EXPECT_FALSE(qpx_internal::InflateWholeBuffer(bad, other));
    EXPECT_EQ(QpxLastError(), QpxError::BadVersion);
  }
}
