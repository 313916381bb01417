// The decoder's acceptance rules and failure codes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "tests/codec/file_builder.h"
#include "tests/codec/reference_transforms.h"
#include "tests/support/test_images.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"

using qpx_test::Bytes;

namespace {

// These tests build QPX files byte by byte, pass them to DecodeQpx or LoadQpxFile, and check
// either the pixels or the exact error code. Decode gathers the outcome of one call in a Decoded,
// which tables of refused and accepted files are then compared with. The later tests compare the
// decoder with a plain reference built from qpx_reference, and check that memory use follows the
// picture and not the sizes a header claims. The last error is kept between calls, so it has to be
// reset before a call whose code is examined.
struct Decoded {
  bool ok = false;
  QpxError error = QpxError::None;
  int width = -1, height = -1;
  Bytes pixels;
};

Decoded Decode(const Bytes& file) {
  // A successful decode leaves the last error as it was, so without this reset the code of an
  // earlier case would show up in this result.
  SetQpxLastError(QpxError::None);
  Decoded d;
  QpxBlock block = DecodeQpx(file.data(), file.size(), d.width, d.height);
  d.ok = static_cast<bool>(block);
  d.error = QpxLastError();
  // The pixels are copied out because the block is released when this function returns. After a
  // refusal they stay empty.
  if (block) d.pixels.assign(block.data(), block.data() + block.size());
  return d;
}

const Bytes kPixel = {1, 2, 3, 4};

}  // namespace

TEST(DecodeQpx, SmallestFileIsOnePixel) {
  // The file is 18 bytes: 14 of header and 4 of pixel data.
  const Decoded d = Decode(qpx_test::StoredFile(0, 1, 1, kPixel));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 1);
  EXPECT_EQ(d.height, 1);
  EXPECT_EQ(d.pixels, kPixel);
}

struct FailureCase {
  const char* name;
  Bytes file;
  QpxError expected;
};

// Every refusal, with the code it reports. Codes follow the order of the
// checks: magic before version, rawSize before the stream.
TEST(DecodeQpx, RefusalsReportTheirCodes) {
  const Bytes image(4 * 6, 7);  // 3 x 2
  const Bytes stream = qpx_test::ZlibStream(image);
  // One byte in the middle of the stream is changed, while the header and both sizes stay right,
  // so only inflating can reveal the damage.
  Bytes damaged = stream;
  damaged[damaged.size() / 2] ^= 0x5A;
  Bytes badChecksum = stream;
  // A zlib stream ends with its Adler-32 checksum. Flipping a bit of the last byte leaves the
  // compressed data intact, so the refusal has to come from comparing the checksum.
  badChecksum.back() ^= 1;
  Bytes seventeen = qpx_test::StoredFile(0, 1, 1, kPixel);
  seventeen.pop_back();
  // This stream inflates to 25 bytes, one more than the rawSize of 24 it is paired with below.
  const Bytes tooMuch = qpx_test::ZlibStream(Bytes(4 * 6 + 1, 7));

  // Most entries break one thing in an otherwise valid file. The sizes sit next to their limits:
  // rawSize 23 is one below the 24 bytes of a 3 x 2 picture, packedSize one above the stream
  // reaches past the file, and packedSize minus 3 cuts into the checksum. The entry with both
  // magic and version wrong settles which check comes first. The header cut short has 14 + 5 = 19
  // bytes, where the compressed form needs 22 before its stream.
  const FailureCase cases[] = {
      {"17 bytes", seventeen, QpxError::FileTooSmall},
      {"wrong magic and version", [] { auto f = qpx_test::StoredFile(0, 1, 1, kPixel); f[0] = 'q'; f[8] = 2; return f; }(),
       QpxError::BadMagic},
      {"version 2", [] { auto f = qpx_test::StoredFile(0, 1, 1, kPixel); f[8] = 2; return f; }(), QpxError::BadVersion},
      {"version 0", [] { auto f = qpx_test::StoredFile(0, 1, 1, kPixel); f[8] = 0; return f; }(), QpxError::BadVersion},
      {"Quor without zlib", qpx_test::StoredFile(0x02, 1, 1, kPixel), QpxError::MethodUnavailable},
      {"Quor with a filter, no zlib", qpx_test::StoredFile(0x12, 1, 1, kPixel), QpxError::MethodUnavailable},
      {"rawSize 0", qpx_test::CompressedFile(0x01, 3, 2, 0, stream), QpxError::NoMemory},
      {"rawSize negative", qpx_test::CompressedFile(0x01, 3, 2, -24, stream), QpxError::NoMemory},
      {"damaged stream", qpx_test::CompressedFile(0x01, 3, 2, 24, damaged), QpxError::DecompressionFailed},
      {"Adler-32 mismatch", qpx_test::CompressedFile(0x01, 3, 2, 24, badChecksum), QpxError::DecompressionFailed},
      {"stream longer than rawSize", qpx_test::CompressedFile(0x01, 3, 2, 24, tooMuch), QpxError::DecompressionFailed},
      {"packedSize ends the stream early",
       [&] { auto s = stream; auto f = qpx_test::CompressedFile(0x01, 3, 2, 24, s, static_cast<std::int64_t>(s.size()) - 3); return f; }(),
       QpxError::DecompressionFailed},
      {"packedSize beyond the block",
       qpx_test::CompressedFile(0x01, 3, 2, 24, stream, static_cast<std::int64_t>(stream.size()) + 1),
       QpxError::FileTooSmall},
      {"packedSize 0xFFFFFFFF", qpx_test::CompressedFile(0x01, 3, 2, 24, stream, 0xFFFFFFFFll), QpxError::FileTooSmall},
      {"rawSize below width * height * 4", qpx_test::CompressedFile(0x01, 3, 2, 23, stream), QpxError::FileTooSmall},
      {"compressed header cut short", [] { auto f = qpx_test::Header(0x01, 1, 1); f.insert(f.end(), {4, 0, 0, 0, 9}); return f; }(),
       QpxError::FileTooSmall},
      {"stored data cut short", qpx_test::StoredFile(0, 3, 2, Bytes(23, 0)), QpxError::FileTooSmall},
      {"stored width 0", qpx_test::StoredFile(0, 0, 5, kPixel), QpxError::NoMemory},
      {"stored height 0", qpx_test::StoredFile(0, 5, 0, kPixel), QpxError::NoMemory},
      {"stored 65535 x 65535 in a tiny block", qpx_test::StoredFile(0, 65535, 65535, kPixel), QpxError::FileTooSmall},
  };
  for (const FailureCase& c : cases) {
    const Decoded d = Decode(c.file);
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_EQ(d.error, c.expected) << c.name;
  }
}

// 32768 x 32769 pixels are 4 GiB + 128 KiB, which a 32-bit size_t wraps to
// 128 KiB: a file that claims that size and carries 128 KiB of data must be
// refused before anything is allocated, or the picture is written far past
// the block. The compressed files are under 200 bytes.
TEST(DecodeQpx, PictureSizesPastThirtyTwoBitsAreRefused) {
  // Both sides fit the header's 16-bit fields, so no limit on a single side refuses them. Only
  // their product does.
  constexpr std::uint32_t kWidth = 32768, kHeight = 32769;
  // The data has exactly the wrapped size, so a check made with 32-bit arithmetic would find
  // rawSize and picture size in agreement.
  const Bytes wrapped(128 * 1024, 0);
  const Bytes stream = qpx_test::ZlibStream(wrapped);
  const FailureCase cases[] = {
      {"compressed", qpx_test::CompressedFile(FlagZlib, kWidth, kHeight, 128 * 1024, stream), QpxError::FileTooSmall},
      {"compressed, alpha sort",
       qpx_test::CompressedFile(FlagZlib | FlagAlphaSort, kWidth, kHeight, 128 * 1024, stream), QpxError::FileTooSmall},
      {"compressed, channels sort, sub filter",
       qpx_test::CompressedFile(FlagZlib | FlagChannelsSort | 0x10, kWidth, kHeight, 128 * 1024, stream),
       QpxError::FileTooSmall},
      {"stored", qpx_test::StoredFile(0, kWidth, kHeight, wrapped), QpxError::FileTooSmall},
      {"stored, alpha sort", qpx_test::StoredFile(FlagAlphaSort, kWidth, kHeight, wrapped), QpxError::FileTooSmall},
  };
  // 128 KiB of zeros shrink to under 200 bytes, so a small file says nothing about how large a
  // picture its header claims.
  EXPECT_LT(cases[0].file.size(), 200u);
  for (const FailureCase& c : cases) {
    const Decoded d = Decode(c.file);
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_EQ(d.error, c.expected) << c.name;
  }
}

struct AcceptCase {
  const char* name;
  Bytes file;
  Bytes expected;
};

TEST(DecodeQpx, FlagsAndLayoutVariantsThatAreAccepted) {
  const Bytes two = {1, 2, 3, 4, 5, 6, 7, 8};
  // The alpha sort puts all alpha bytes first, 4 and 8 here, followed by the remaining three bytes
  // of each pixel in order.
  const Bytes alphaSorted = {4, 8, 1, 2, 3, 5, 6, 7};
  const Bytes image(4 * 6, 7);
  const Bytes shortImage(10, 9);  // a complete stream of fewer than rawSize bytes
  Bytes shortExpected(24, 0);
  // The stream supplies the first 10 of 24 bytes. The other 14 must be zero, not whatever the
  // block's memory held before.
  std::fill(shortExpected.begin(), shortExpected.begin() + 10, 9);
  Bytes trailing = qpx_test::StoredFile(0, 2, 1, two);
  trailing.insert(trailing.end(), {0xDE, 0xAD});

  // The flag bytes combine bits: 0x03 is zlib plus Quor, and zlib wins; 0x0C sets both orders;
  // 0xC4 is the alpha sort plus bits 6 and 7. The filter entries use pictures one pixel wide or
  // high, where a neighbour is missing. The average filter leaves the pixels alone if either the
  // left or the upper neighbours are absent, so it appears with both shapes.
  const AcceptCase cases[] = {
      {"zlib with the Quor bit", qpx_test::CompressedFile(0x03, 3, 2, 24, qpx_test::ZlibStream(image)), image},
      {"both orders: only the alpha sort is undone", qpx_test::StoredFile(0x0C, 2, 1, alphaSorted), two},
      {"bits 6 and 7 are ignored", qpx_test::StoredFile(0xC4, 2, 1, alphaSorted), two},
      {"bytes behind the data are ignored", trailing, two},
      {"a stream shorter than rawSize leaves zeros",
       qpx_test::CompressedFile(0x01, 3, 2, 24, qpx_test::ZlibStream(shortImage)), shortExpected},
      {"level 0 stream (stored deflate blocks)", qpx_test::CompressedFile(0x01, 3, 2, 24, qpx_test::ZlibStream(image, 0)),
       image},
      {"sub filter with width 1 changes nothing", qpx_test::StoredFile(0x10, 1, 2, two), two},
      {"up filter with height 1 changes nothing", qpx_test::StoredFile(0x20, 2, 1, two), two},
      {"average filter with width 1 changes nothing", qpx_test::StoredFile(0x30, 1, 2, two), two},
      {"average filter with height 1 changes nothing", qpx_test::StoredFile(0x30, 2, 1, two), two},
  };
  for (const AcceptCase& c : cases) {
    const Decoded d = Decode(c.file);
    ASSERT_TRUE(d.ok) << c.name << ": code " << static_cast<int>(d.error);
    EXPECT_EQ(d.pixels, c.expected) << c.name;
  }
}

// A rawSize beyond the picture promises data that is no pixel: the stream may
// hold it (and is checked up to rawSize), but the result is the picture alone.
TEST(DecodeQpx, CompressedFormBufferHoldsThePictureOnly) {
  const Bytes image(4 * 6, 7);
  Bytes longer = image;
  longer.insert(longer.end(), 16, 9);
  // The first stream gives 24 bytes and the second 40, which exactly fills the rawSize of 40. Both
  // must yield the same 24-byte picture.
  for (const Bytes& data : {image, longer}) {
    const Decoded d = Decode(qpx_test::CompressedFile(0x01, 3, 2, 40, qpx_test::ZlibStream(data)));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, image);
  }
  // With rawSize 39 the same 40-byte stream is one byte too long. The surplus lies beyond the
  // picture, yet it is still refused.
  const Decoded tooLong = Decode(qpx_test::CompressedFile(0x01, 3, 2, 39, qpx_test::ZlibStream(longer)));
  EXPECT_FALSE(tooLong.ok);
  EXPECT_EQ(tooLong.error, QpxError::DecompressionFailed);
}

TEST(DecodeQpx, SuccessKeepsTheLastErrorCode) {
  SetQpxLastError(QpxError::BadMagic);
  int w = 0, h = 0;
  const Bytes file = qpx_test::StoredFile(0, 1, 1, kPixel);
  // The stale code survives a successful call, so callers must look at the returned block first
  // and read the code only when it is empty.
  EXPECT_TRUE(DecodeQpx(file.data(), file.size(), w, h));
  EXPECT_EQ(QpxLastError(), QpxError::BadMagic);
}

TEST(LoadQpxFile, ReadsTheWholeFile) {
  qpx_test::TempDir dir;
  Bytes file = qpx_test::StoredFile(0, 1, 1, kPixel);
  // The 100 extra bytes follow a complete file. The loader hands them over too and leaves it to
  // the decoder to ignore what lies behind the data.
  file.insert(file.end(), 100, 0xEE);
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("a.qpx"), file));
  QpxBlock block = LoadQpxFile(dir.File("a.qpx"));
  ASSERT_TRUE(block);
  EXPECT_EQ(Bytes(block.data(), block.data() + block.size()), file);
}

TEST(LoadQpxFile, FailureCodes) {
  qpx_test::TempDir dir;
  // 17 bytes is one below the smallest file, so the loader itself reports the size and no decoder
  // is involved.
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("17.qpx"), Bytes(17, 'Q')));
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("empty.qpx"), {}));
  std::filesystem::create_directory(dir.File("folder.qpx"));
  const struct {
    std::string path;
    QpxError expected;
  } cases[] = {
      {dir.File("missing.qpx"), QpxError::CannotOpenFile},
      {dir.File("folder.qpx"), QpxError::CannotOpenFile},
      {dir.File("17.qpx"), QpxError::FileTooSmall},
      {dir.File("empty.qpx"), QpxError::FileTooSmall},
  };
  for (const auto& c : cases) {
    SetQpxLastError(QpxError::None);
    EXPECT_FALSE(LoadQpxFile(c.path)) << c.path;
    EXPECT_EQ(QpxLastError(), c.expected) << c.path;
  }
}

// Kernel attribute files claim a length of a page but hold a few bytes: a real
// file that reads shorter than its length.
TEST(LoadQpxFile, ShortReadIsCode4) {
  const char* path = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat info {};
  // Without the file the code would be CannotOpenFile, and with a claimed length under 18 it would
  // be FileTooSmall. Either would hide the short read, so the test is skipped then.
  if (::stat(path, &info) != 0 || info.st_size < 18) GTEST_SKIP() << "no sysfs attribute to read";
  SetQpxLastError(QpxError::None);
  EXPECT_FALSE(LoadQpxFile(path));
  EXPECT_EQ(QpxLastError(), QpxError::ShortRead);
}

// The decoder against a plain one written from the format's description:
// inflate everything into rawSize zero bytes, undo the order, undo the filter,
// keep the picture.
// The cases include streams shorter and longer than the picture and both order bits.
TEST(DecodeQpx, MatchesAStraightforwardDecoder) {
  int cases = 0;
  for (auto [width, height] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{1, 9}, std::pair{300, 260}}) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    // Steps of 4 keep bits 0 and 1 clear and give 16 values, 0 to 60. The zlib bit is added when
    // the file is built.
    for (std::uint8_t flags = 0; flags < 0x40; flags += 4) {  // every filter and order combination
      for (const double fraction : {1.0, 0.37, 1.2}) {
        // For 7 x 3 the picture is 84 bytes, so the three fractions give streams of 84, 31 and 100
        // bytes.
        const Bytes data = qpx_test::MakeNoise(static_cast<std::size_t>(static_cast<double>(n * 4) * fraction),
                                               static_cast<std::uint32_t>(flags + width));
        // rawSize must cover both the picture and the stream, or the decoder would refuse the
        // file. The long streams get 5 more: 100 bytes of data with rawSize 105, so the stream
        // also ends before rawSize is reached.
        const auto rawSize = static_cast<std::int32_t>(std::max(n * 4, data.size()) + (fraction > 1 ? 5 : 0));
        const Bytes file = qpx_test::CompressedFile(static_cast<std::uint8_t>(flags | 1), width, height, rawSize,
                                                    qpx_test::ZlibStream(data, 1));
        Bytes expected(static_cast<std::size_t>(rawSize), 0);
        std::copy(data.begin(), data.end(), expected.begin());
        // Bit 2 is tested first, so with both order bits set only the alpha sort is undone.
        const int order = (flags & 4) ? 1 : (flags & 8) ? 2 : 0;
        if (order) expected = qpx_reference::Unreorder(expected, n, order);
        // The cut to the picture comes after the order is undone, because sorted data may keep a
        // pixel's bytes far apart, and before the filter, which needs whole rows of the picture.
        Bytes picture(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n * 4));
        expected = qpx_reference::Unfilter(picture, width, height, (flags >> 4) & 3);

        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok) << width << "x" << height << " flags " << int(flags) << " fraction " << fraction;
        ASSERT_EQ(d.pixels, expected) << width << "x" << height << " flags " << int(flags) << " fraction " << fraction;
        ++cases;
      }
    }
  }
  // Four sizes, 16 flag values and three fractions make 192, so a loop that skips combinations is
  // noticed.
  EXPECT_EQ(cases, 4 * 16 * 3);
}

// A header's rawSize is no reason to set memory aside: a one-pixel file that
// claims 2 GiB of data costs the picture, whatever the inflater and order.
TEST(DecodeQpx, RawSizeBeyondThePictureCostsNoMemory) {
  const Bytes pixel = {1, 2, 3, 4};
  for (const auto path : {qpx_testing::InflatePath::Streaming, qpx_testing::InflatePath::WholeBuffer}) {
    qpx_testing::ForceInflatePath(path);
    // The flags stand for no order, the alpha sort, the channels sort, and the average filter
    // without an order, each with zlib.
    for (const int flags : {0x01, 0x05, 0x09, 0x31}) {
      const Bytes file = qpx_test::CompressedFile(static_cast<std::uint8_t>(flags), 1, 1, 0x7fffffff, qpx_test::ZlibStream(pixel));
      // 14 bytes of header, 8 of the two sizes and a 12-byte stream make 34. The claimed rawSize
      // is the largest a signed 32-bit field can hold.
      ASSERT_EQ(file.size(), 34u);
      const std::int64_t before = qpx_testing::AllocatedBytes();
      const Decoded d = Decode(file);
      const std::int64_t used = qpx_testing::AllocatedBytes() - before;
      ASSERT_TRUE(d.ok) << flags;
      EXPECT_EQ(d.pixels.size(), 4u);
      // The bound leaves ample room above the 4-byte picture but lies far below the claimed 2 GiB.
      EXPECT_LT(used, 256 * 1024) << "flags " << flags;
    }
    // A picture without pixels gets a block of one byte.
    const Decoded empty = Decode(qpx_test::CompressedFile(0x01, 0, 7, 0x7fffffff, qpx_test::ZlibStream(pixel)));
    // Width 0 is accepted in the compressed form, whereas the stored form refuses it with
    // NoMemory.
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.pixels.size(), 1u);
  }
  // The forced path stays in effect after the loop, so it is set back for the tests that run
  // later.
  qpx_testing::ForceInflatePath(qpx_testing::InflatePath::Automatic);
}
