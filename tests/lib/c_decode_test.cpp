// The C interface's readers: qpx_get_info on every form, the decoders' channel
// orders, and damaged files as NULL with the decoder's code.
#include <gtest/gtest.h>

#include <functional>

#include "qpx/codec.h"
#include "qpx/qpx.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"
#include "tests/codec/file_builder.h"
#include "tests/lib/c_test_pictures.h"
#include "tests/support/test_images.h"

using namespace qpx_c_test;
using qpx_test::CompressedFile;
using qpx_test::StoredFile;
using qpx_test::ZlibStream;

namespace {

// Takes filter and order as plain numbers so that tests can loop over them. The callers here keep
// to filters 0 to 3 and orders 0 to 2, since the casts check nothing.
Bytes Encoded(const Bytes& pixels, int width, int height, int filter, int order, QpxMethod method) {
  const QpxBlock file = EncodeQpx(pixels.data(), width, height, static_cast<QpxFilter>(filter),
                                  static_cast<QpxChannelOrder>(order), method, 9);
  return Bytes(file.data(), file.data() + file.size());
}

}  // namespace

TEST(CApiDecodeRgba, RedAndBlueChangePlaces) {
  // The first pixel has four different values, so any wrong swap shows. Its low alpha would also
  // reveal premultiplied colour, which would no longer be 3, 2, 1.
  const Bytes bgra = {1, 2, 3, 4, 250, 0, 128, 255, 0, 0, 0, 0};
  for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
    const Bytes file = Encoded(bgra, 3, 1, 1, 1, method);
    int w = 0, h = 0;
    CBuffer rgba(qpx_decode_rgba(file.data(), file.size(), &w, &h));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(ToBytes(rgba.get(), 12), (Bytes{3, 2, 1, 4, 128, 0, 250, 255, 0, 0, 0, 0}));
  }
}

TEST(CApiDecodeRgba, IsTheBgraPictureWithEveryPixelSwapped) {
  const Bytes pixels = qpx_test::MakeSprite(37, 23, 8);
  const Bytes file = Encoded(pixels, 37, 23, 3, 2, QpxMethod::Zlib);
  int w = 0, h = 0;
  CBuffer rgba(qpx_decode_rgba(file.data(), file.size(), &w, &h));
  ASSERT_TRUE(rgba);
  // Walks byte offsets in steps of one pixel; green and alpha keep their places while the outer
  // two colours trade. The ASSERTs stop at the first wrong byte instead of reporting hundreds.
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(rgba.get()[i], pixels[i + 2]) << "pixel " << i / 4;
    ASSERT_EQ(rgba.get()[i + 1], pixels[i + 1]);
    ASSERT_EQ(rgba.get()[i + 2], pixels[i]);
    ASSERT_EQ(rgba.get()[i + 3], pixels[i + 3]);
  }
}

TEST(CApiGetInfo, EveryFormGivesSidesAndFlags) {
  // The width of 300 doesn't fit in one byte: a reader that took only the low byte would give 44.
  const Bytes pixels = qpx_test::MakeSprite(300, 2, 5);
  for (int filter = 0; filter < 4; ++filter) {
    for (int order = 0; order < 3; ++order) {
      for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
        const Bytes file = Encoded(pixels, 300, 2, filter, order, method);
        int w = 0, h = 0, flags = 0;
        ASSERT_EQ(qpx_get_info(file.data(), file.size(), &w, &h, &flags), QPX_OK);
        EXPECT_EQ(w, 300);
        EXPECT_EQ(h, 2);
        // Byte 9 of the file holds the flags, and the reader must hand it over unchanged. The two
        // checks below then take the method and the filter out of it with the public macros.
        EXPECT_EQ(flags, file[9]);
        EXPECT_EQ((flags & QPX_FLAG_ZLIB) != 0, method == QpxMethod::Zlib);
        EXPECT_EQ(QPX_FLAGS_FILTER(flags), filter);
        // Each output pointer is optional here, unlike in the decoders, where a missing width or
        // height is an invalid argument.
        EXPECT_EQ(qpx_get_info(file.data(), file.size(), nullptr, nullptr, nullptr), QPX_OK);
      }
    }
  }
  // A compressed file may carry a picture without pixels: it reads, and decodes to no pixels.
  const Bytes empty = CompressedFile(0x01, 0, 7, 4, ZlibStream(Bytes(4, 0)));
  // The raw size above is 4, not 0, because a raw size of 0 is refused, as the damaged files below
  // show. Starting from -1 proves that the 0 was really written.
  int w = -1, h = -1;
  EXPECT_EQ(qpx_get_info(empty.data(), empty.size(), &w, &h, nullptr), QPX_OK);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 7);
  w = h = -1;
  CBuffer none(qpx_decode_bgra(empty.data(), empty.size(), &w, &h));
  // The result is non-null even without pixels, so a caller can still take NULL as failure alone.
  EXPECT_TRUE(none);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 7);

  // Bits the format ignores are reported as they stand.
  const Bytes odd = StoredFile(0xC0 | 0x0C, 1, 1, {1, 2, 3, 4});
  int flags = 0;
  EXPECT_EQ(qpx_get_info(odd.data(), odd.size(), nullptr, nullptr, &flags), QPX_OK);
  EXPECT_EQ(flags, 0xCC);
}

// A damaged file: qpx_get_info gives the code the decoder fails with on its
// header, and both decoders give NULL with that code, as the codec does.
TEST(CApiDamagedFiles, NullWithTheDecodersCode) {
  const Bytes pixels = qpx_test::MakeSprite(8, 4, 2);
  const Bytes stored = Encoded(pixels, 8, 4, 1, 1, QpxMethod::Stored);
  const Bytes compressed = Encoded(pixels, 8, 4, 2, 2, QpxMethod::Zlib);
  // The zlib stream starts after the 22 header bytes. Cutting it out lets the table pair a good
  // stream with a wrong raw size.
  const Bytes stream(compressed.begin() + 22, compressed.end());
  // Both helpers take the file by value, so each case damages its own copy and the originals stay
  // whole for the next one.
  auto cut = [](Bytes b, std::size_t n) { b.resize(b.size() - n); return b; };
  auto with = [](Bytes b, std::size_t at, std::uint8_t v) { b[at] = v; return b; };
  // Most cases fail alike for qpx_get_info and decoding. An infoCode of 0 marks damage that shows
  // only when the stream is unpacked, where decoding gives 8. A file one byte short already fails
  // in qpx_get_info, so it checks the length as well as the header fields. Wrong magic together
  // with a wrong version gives 6, not 7, so the magic is judged first. For 8 by 4 pixels the raw
  // size must reach 8 * 4 * 4 = 128, and 127 gives 5.
  const struct {
    const char* what;
    Bytes file;
    int infoCode;    // from the header alone
    int decodeCode;  // from decoding
  } cases[] = {
      {"17 bytes", Bytes(stored.begin(), stored.begin() + 17), 5, 5},
      {"one byte", Bytes{'Q'}, 5, 5},
      {"wrong magic", with(stored, 0, 'q'), 6, 6},
      {"wrong magic and version", with(with(stored, 0, 'q'), 8, 2), 6, 6},
      {"version 2", with(stored, 8, 2), 7, 7},
      {"reserved method alone", StoredFile(0x02, 1, 1, {1, 2, 3, 4}), 9, 9},
      {"stored, one byte short", cut(stored, 1), 5, 5},
      {"stored, no pixels", StoredFile(0, 0, 5, Bytes(8, 0)), 1, 1},
      {"compressed, header cut", Bytes(compressed.begin(), compressed.begin() + 20), 5, 5},
      {"compressed, stream one byte short", cut(compressed, 1), 5, 5},
      {"compressed, rawSize 0", CompressedFile(0x01, 8, 4, 0, stream), 1, 1},
      {"compressed, rawSize negative", CompressedFile(0x01, 8, 4, -128, stream), 1, 1},
      {"compressed, rawSize below the pixels", CompressedFile(0x01, 8, 4, 8 * 4 * 4 - 1, stream), 5, 5},
      {"compressed, stream damaged", with(compressed, 30, static_cast<std::uint8_t>(compressed[30] ^ 0xFF)), 0, 8},
      {"compressed, Adler-32 wrong", with(compressed, compressed.size() - 1, static_cast<std::uint8_t>(compressed.back() + 1)), 0, 8},
      {"compressed, stream longer than rawSize", CompressedFile(0x01, 1, 1, 4, ZlibStream(Bytes(8, 1))), 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared before each call, so the code read afterwards can't be left over from an earlier
    // one.
    SetQpxLastError(QpxError::None);
    int w = -1, h = -1, flags = -1;
    EXPECT_EQ(qpx_get_info(c.file.data(), c.file.size(), &w, &h, &flags), c.infoCode);
    // On failure the outputs must be set to 0, not left at -1. Cases with an infoCode of 0 are
    // skipped, as their headers give real sides and flags.
    if (c.infoCode != 0) {
      EXPECT_EQ(qpx_last_error(), c.infoCode);
      EXPECT_EQ(w, 0);
      EXPECT_EQ(h, 0);
      EXPECT_EQ(flags, 0);
    }
    // The two decoders share one signature, so one loop holds both to the same code and the same
    // zeroed sides.
    for (auto decode : {qpx_decode_bgra, qpx_decode_rgba}) {
      SetQpxLastError(QpxError::None);
      w = h = -1;
      EXPECT_EQ(decode(c.file.data(), c.file.size(), &w, &h), nullptr);
      EXPECT_EQ(qpx_last_error(), c.decodeCode);
      EXPECT_EQ(w, 0);
      EXPECT_EQ(h, 0);
    }
    // The codec's own decoder gets the same bytes, to show that the C interface passes its codes
    // through without changing them.
    int cw = 0, ch = 0;
    SetQpxLastError(QpxError::None);
    EXPECT_FALSE(DecodeQpx(c.file.data(), c.file.size(), cw, ch));
    EXPECT_EQ(static_cast<int>(QpxLastError()), c.decodeCode);
  }
}

TEST(CApiDecodeArguments, MissingPointersAreInvalidArguments) {
  // A valid 1 by 1 file, so the missing pointer is the only reason to fail.
  const Bytes file = StoredFile(0, 1, 1, {1, 2, 3, 4});
  int w = 0, h = 0;
  for (auto decode : {qpx_decode_bgra, qpx_decode_rgba}) {
    // Leaves out one pointer per round: the data, then the width, then the height.
    for (int which = 0; which < 3; ++which) {
      SetQpxLastError(QpxError::None);
      EXPECT_EQ(decode(which == 0 ? nullptr : file.data(), file.size(), which == 1 ? nullptr : &w,
                       which == 2 ? nullptr : &h),
                nullptr);
      EXPECT_EQ(qpx_last_error(), QPX_ERROR_INVALID_ARGUMENT);
    }
  }
  SetQpxLastError(QpxError::None);
  // The size of 100 shows that null data is refused even when a length comes with it. The null
  // flags pointer is allowed and isn't the cause.
  EXPECT_EQ(qpx_get_info(nullptr, 100, &w, &h, nullptr), QPX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(qpx_last_error(), QPX_ERROR_INVALID_ARGUMENT);
}

TEST(CApiDecodeMemory, AFailedAllocationIsNoMemoryWithoutLeaks) {
  const Bytes pixels = qpx_test::MakeSprite(30, 30, 6);
  for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
    const Bytes file = Encoded(pixels, 30, 30, 3, 1, method);
    // Counted after the file is encoded and before the failure is armed, so only blocks the
    // decoder leaves behind can change the number.
    const std::int64_t liveBefore = qpx_testing::LiveBlockCount();
    SetQpxLastError(QpxError::None);
    // Armed only now, because the encoding above must succeed.
    qpx_testing::FailAllocationAfter(0);
    int w = 0, h = 0;
    EXPECT_EQ(qpx_decode_rgba(file.data(), file.size(), &w, &h), nullptr);
    // Disarmed straight after the one call under test, so the failure can't reach the next round's
    // encoding.
    qpx_testing::DisarmAllocationFailure();
    EXPECT_EQ(qpx_last_error(), QPX_ERROR_NO_MEMORY);
    // Both methods are tried, so neither the stored nor the zlib path may keep a block when it
    // gives up.
    EXPECT_EQ(qpx_testing::LiveBlockCount(), liveBefore);
  }
}
