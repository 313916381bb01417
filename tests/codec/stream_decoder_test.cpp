// The decodes that hold no second whole copy: a file read in pieces into
// pixel memory (StreamDecoder, LoadQpxImage), and a stored-form file turned
// into its picture in place (DecodeQpxInPlace). Each must give exactly what
// DecodeQpx gives for the same bytes: the pixels, or the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "tests/codec/fake_facility.h"
#include "tests/codec/file_builder.h"
#include "tests/support/test_images.h"
#include "codec/qpx_error.h"
#include "codec/qpx_stream_decoder.h"
#include "codec/qpx_testing.h"

using qpx_test::Bytes;
using qpx_test::LayoutFacility;

namespace {

Bytes ToBytes(const QpxBlock& block) { return Bytes(block.data(), block.data() + block.size()); }

QpxBlock BlockOf(const Bytes& bytes) {
  QpxBlock block = QpxBlock::Allocate(static_cast<std::int64_t>(std::max<std::size_t>(bytes.size(), 1)));
  if (block && !bytes.empty()) std::memcpy(block.data(), bytes.data(), bytes.size());
  return block;
}

// What a decode gave: the code, or the picture's sides and bytes.
struct Outcome {
  QpxError code = QpxError::None;
  int width = 0;
  int height = 0;
  Bytes pixels;  // the picture's width * height * 4 bytes
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "code " << static_cast<int>(o.code) << ", " << o.width << "x" << o.height << ", " << o.pixels.size()
             << " bytes";
}

Outcome Failed() {
  Outcome o;
  o.code = QpxLastError();
  return o;
}

Outcome ByDecodeQpx(const Bytes& file) {
  SetQpxLastError(QpxError::None);
  Outcome o;
  QpxBlock pixels = DecodeQpx(file.data(), file.size(), o.width, o.height);
  if (!pixels) return Failed();
  o.pixels.assign(pixels.data(), pixels.data() + static_cast<std::size_t>(o.width) * o.height * 4);
  return o;
}

// The stream decoder over the file's bytes, read `step` bytes at most per
// call to the reader, or cut off after `readable` bytes (a file that shrank).
Outcome ByStream(const Bytes& file, bool checkOnly = false, std::size_t readable = SIZE_MAX) {
  SetQpxLastError(QpxError::None);
  std::size_t at = 0;
  qpx_internal::StreamDecoder decoder(
      [&](std::uint8_t* buffer, std::size_t size) {
        const std::size_t count = std::min(size, std::min(file.size(), readable) - std::min(at, std::min(file.size(), readable)));
        std::memcpy(buffer, file.data() + at, count);
        at += count;
        return count;
      },
      file.size());
  if (file.size() < 18) {  // LoadQpxFile's and LoadQpxImage's own refusal
    SetQpxLastError(QpxError::FileTooSmall);
    return Failed();
  }
  if (!decoder.ReadHeader()) return Failed();
  Outcome o;
  o.width = static_cast<int>(decoder.layout().width);
  o.height = static_cast<int>(decoder.layout().height);
  o.pixels.assign(decoder.layout().pixelBytes, 0xEE);  // not cleared: the decoder writes every byte
  if (!decoder.DecodeInto(checkOnly ? nullptr : o.pixels.data())) return Failed();
  if (checkOnly) o.pixels = ByDecodeQpx(file).pixels;
  return o;
}

Outcome ByInPlace(const Bytes& file) {
  SetQpxLastError(QpxError::None);
  Outcome o;
  QpxBlock block = file.empty() ? QpxBlock() : BlockOf(file);
  if (!file.empty() && !block) return Failed();  // the copy's own allocation failed (code 1)
  QpxBlock pixels = qpx_internal::DecodeQpxInPlace(std::move(block), o.width, o.height);
  if (!pixels) return Failed();
  if (!(file[9] & 0x01)) {
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(o.width) * o.height * 4);
  }
  o.pixels.assign(pixels.data(), pixels.data() + static_cast<std::size_t>(o.width) * o.height * 4);
  return o;
}

Outcome ByLoadQpxImage(const qpx_test::TempDir& dir, const Bytes& file) {
  const std::string path = dir.File("f.qpx");
  EXPECT_TRUE(qpx_test::WriteBytes(path, file));
  SetQpxLastError(QpxError::None);
  platform::ImagePtr image(LoadQpxImage(path));
  if (!image) return Failed();
  Outcome o;
  o.width = platform::ImageWidth(image.get());
  o.height = platform::ImageHeight(image.get());
  o.pixels = ToBytes(ImageToBgra(image.get()));
  return o;
}

// LoadQpxImage as it was composed before: the whole file, DecodeQpx, BgraToImage.
Outcome ByWholeFileAndCopy(const Bytes& file) {
  if (file.size() < 18) {
    Outcome o;
    o.code = QpxError::FileTooSmall;
    return o;
  }
  Outcome decoded = ByDecodeQpx(file);
  if (decoded.code != QpxError::None) return decoded;
  SetQpxLastError(QpxError::None);
  QpxBlock buffer = BlockOf(decoded.pixels);
  platform::ImagePtr image(BgraToImage(std::move(buffer), decoded.width, decoded.height));
  if (!image) return Failed();
  return decoded;
}

Bytes Encoded(const Bytes& pixels, int width, int height, int filter, int order, QpxMethod method) {
  return ToBytes(EncodeQpx(pixels.data(), width, height, static_cast<QpxFilter>(filter),
                           static_cast<QpxChannelOrder>(order), method, 9));
}

// Files no encoder writes: the edge cases of the format, each valid or refused.
std::vector<std::pair<const char*, Bytes>> OddFiles() {
  const Bytes pixels = qpx_test::MakeSprite(5, 3, 4);
  const Bytes plain = Encoded(pixels, 5, 3, 0, 0, QpxMethod::Zlib);
  std::vector<std::pair<const char*, Bytes>> files;
  auto withFlags = [](Bytes b, std::uint8_t flags) {
    b[9] = flags;
    return b;
  };
  auto withU32 = [](Bytes b, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  const Bytes stream = qpx_test::ZlibStream(pixels);
  files.push_back({"one pixel stored", qpx_test::StoredFile(0, 1, 1, {1, 2, 3, 4})});
  files.push_back({"quor without zlib", qpx_test::StoredFile(0x02, 1, 1, {1, 2, 3, 4})});
  files.push_back({"zlib and quor", withFlags(plain, 0x03)});
  files.push_back({"both orders", withFlags(Encoded(pixels, 5, 3, 2, 1, QpxMethod::Stored), 0x2C)});
  files.push_back({"both orders zlib", withFlags(Encoded(pixels, 5, 3, 3, 1, QpxMethod::Zlib), 0x3D)});
  files.push_back({"high flag bits", withFlags(Encoded(pixels, 5, 3, 1, 2, QpxMethod::Stored), 0xD8)});
  files.push_back({"version 2", [&] { Bytes b = plain; b[8] = 2; return b; }()});
  files.push_back({"bad magic", [&] { Bytes b = plain; b[0] = 'q'; b[8] = 2; return b; }()});
  files.push_back({"raw size 0", withU32(plain, 14, 0)});
  files.push_back({"raw size negative", withU32(plain, 14, 0x80000000u)});
  files.push_back({"raw size below the picture", withU32(plain, 14, 59)});
  files.push_back({"raw size above the stream", withU32(plain, 14, 200)});
  files.push_back({"stream longer than raw size", qpx_test::CompressedFile(0x01, 5, 2, 40, stream)});
  files.push_back({"packed size beyond the file", withU32(plain, 18, static_cast<std::uint32_t>(plain.size()))});
  files.push_back({"packed size 0", withU32(plain, 18, 0)});
  files.push_back({"packed size cuts the stream", withU32(plain, 18, static_cast<std::uint32_t>(stream.size() - 3))});
  files.push_back({"stream damaged", [&] { Bytes b = plain; b[30] ^= 0x55; return b; }()});
  files.push_back({"adler damaged", [&] { Bytes b = plain; b.back() ^= 1; return b; }()});
  files.push_back({"bytes behind the stream", [&] { Bytes b = plain; b.insert(b.end(), 9, 7); return b; }()});
  files.push_back({"bytes behind stored data", [&] { Bytes b = Encoded(pixels, 5, 3, 3, 2, QpxMethod::Stored); b.insert(b.end(), 5, 1); return b; }()});
  files.push_back({"stored width 0", qpx_test::StoredFile(0, 0, 3, Bytes(8, 1))});
  files.push_back({"zlib width 0", qpx_test::CompressedFile(0x11, 0, 3, 12, qpx_test::ZlibStream(Bytes(12, 5)))});
  files.push_back({"stored, data cut short", Bytes(plain.begin(), plain.begin() + 20)});
  files.push_back({"17 bytes", Bytes(plain.begin(), plain.begin() + 17)});
  files.push_back({"21 bytes zlib", Bytes(plain.begin(), plain.begin() + 21)});
  files.push_back({"stored data short", qpx_test::StoredFile(0x10, 2, 2, Bytes(15, 9))});
  return files;
}

}  // namespace

TEST(StreamDecode, SamePixelsAsDecodeQpxForEveryFilterOrderAndForm) {
  qpx_test::TempDir dir;
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{37, 23}, std::pair{333, 301}}) {
    const Bytes pixels = qpx_test::MakeSprite(w, h, static_cast<std::uint32_t>(w + h));
    for (int filter = 0; filter < 4; ++filter) {
      for (int order = 0; order < 3; ++order) {
        for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
          SCOPED_TRACE(::testing::Message() << w << "x" << h << " f" << filter << " o" << order << " m"
                                            << static_cast<int>(method));
          const Bytes file = Encoded(pixels, w, h, filter, order, method);
          const Outcome expected = ByDecodeQpx(file);
          ASSERT_EQ(expected.pixels, pixels);
          EXPECT_EQ(ByStream(file), expected);
          EXPECT_EQ(ByStream(file, true), expected);
          EXPECT_EQ(ByInPlace(file), expected);
          EXPECT_EQ(ByLoadQpxImage(dir, file), expected);
        }
      }
    }
  }
}

TEST(StreamDecode, OddAndDamagedFilesGiveDecodeQpxsCodeAndPixels) {
  qpx_test::TempDir dir;
  const auto live = qpx_testing::LiveBlockCount();
  const int images = platform::ImageCount();
  for (const auto& [name, file] : OddFiles()) {
    SCOPED_TRACE(name);
    const Outcome expected = ByDecodeQpx(file);
    if (file.size() >= 18) {
      EXPECT_EQ(ByStream(file), expected);
      EXPECT_EQ(ByStream(file, true).code, expected.code);
    }
    EXPECT_EQ(ByInPlace(file), expected);
    EXPECT_EQ(ByLoadQpxImage(dir, file), ByWholeFileAndCopy(file));
  }
  EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
  EXPECT_EQ(platform::ImageCount(), images);
}

// Every length of a few files, and every byte flipped: the same code or the
// same pixels as DecodeQpx (LoadQpxImage: as the whole-file composition).
TEST(StreamDecode, CutShortAndFlippedAsDecodeQpx) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(7, 5, 11);
  for (auto [filter, order, method] : {std::tuple{1, 1, QpxMethod::Zlib}, std::tuple{3, 2, QpxMethod::Zlib},
                                       std::tuple{2, 1, QpxMethod::Stored}, std::tuple{0, 0, QpxMethod::Stored}}) {
    const Bytes file = Encoded(pixels, 7, 5, filter, order, method);
    for (std::size_t length = 0; length <= file.size(); ++length) {
      SCOPED_TRACE(::testing::Message() << "f" << filter << " o" << order << " cut to " << length);
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      const Outcome expected = ByDecodeQpx(cut);
      if (length >= 18) {
        EXPECT_EQ(ByStream(cut), expected);
      }
      if (length > 0) {
        EXPECT_EQ(ByInPlace(cut), expected);
      }
      EXPECT_EQ(ByLoadQpxImage(dir, cut), ByWholeFileAndCopy(cut));
    }
    for (std::size_t at = 0; at < file.size(); ++at) {
      // The top byte of rawSize would only make DecodeQpx set aside gigabytes.
      if (method == QpxMethod::Zlib && at == 17) continue;
      SCOPED_TRACE(::testing::Message() << "f" << filter << " o" << order << " flipped " << at);
      Bytes flipped = file;
      flipped[at] ^= static_cast<std::uint8_t>(0x5A + at);
      const Outcome expected = ByDecodeQpx(flipped);
      EXPECT_EQ(ByStream(flipped), expected);
      EXPECT_EQ(ByInPlace(flipped), expected);
      EXPECT_EQ(ByLoadQpxImage(dir, flipped), ByWholeFileAndCopy(flipped));
    }
  }
}

// A file that gives fewer bytes than its length (it shrank while read): code 4.
TEST(StreamDecode, AReadThatComesUpShortIsCode4) {
  const Bytes pixels = qpx_test::MakeSprite(40, 30, 2);
  for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
    const Bytes file = Encoded(pixels, 40, 30, 1, 1, method);
    for (std::size_t readable : {std::size_t{10}, std::size_t{30}, file.size() / 2, file.size() - 1}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(method) << " readable " << readable);
      EXPECT_EQ(ByStream(file, false, readable).code, QpxError::ShortRead);
    }
  }
}

// The picture goes into the image's own memory in every layout; rows with
// padding are decoded aside and copied, and the padding stays as it was.
TEST(LoadQpxImage, EveryLayoutAndPitch) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(13, 6, 8);
  const int layouts[] = {platform::kPixelFormatBgra, platform::kPixelFormatRgba, platform::kPixelFormatBgraBottomUp,
                         platform::kPixelFormatRgbaBottomUp};
  for (int layout : layouts) {
    for (int padding : {0, 12}) {
      for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
        SCOPED_TRACE(::testing::Message() << layout << "+" << padding << " m" << static_cast<int>(method));
        LayoutFacility facility;
        facility.pixelFormat = layout;
        facility.padding = padding;
        platform::ScopedImageFacility scope(facility);
        const Bytes file = Encoded(pixels, 13, 6, 3, 1, method);
        ASSERT_TRUE(qpx_test::WriteBytes(dir.File("l.qpx"), file));
        platform::ImagePtr image(LoadQpxImage(dir.File("l.qpx")));
        ASSERT_TRUE(image);
        EXPECT_EQ(ToBytes(ImageToBgra(image.get())), pixels);
        for (int row = 0; row < 6; ++row) {
          const std::uint8_t* gap = image->pixels + static_cast<std::size_t>(row) * image->pitch + 13 * 4;
          EXPECT_TRUE(std::all_of(gap, gap + padding, [&](std::uint8_t b) { return b == facility.paddingByte; }));
        }
        EXPECT_EQ(facility.stopCount, facility.startCount);
      }
    }
  }
}

// A facility step that fails reports its code, but a damaged file reports its
// own first, as when the picture was decoded before the image was made.
TEST(LoadQpxImage, FacilityFailuresAfterTheDataIsChecked) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(6, 4, 1);
  const Bytes good = Encoded(pixels, 6, 4, 1, 1, QpxMethod::Zlib);
  Bytes damaged = good;
  damaged[28] ^= 0x33;
  ASSERT_EQ(ByDecodeQpx(damaged).code, QpxError::DecompressionFailed);
  enum Fault { CreateFails, StartFails, NoBuffer, UnknownLayout };
  const std::pair<Fault, QpxError> cases[] = {{CreateFails, QpxError::CannotCreateImage},
                                              {StartFails, QpxError::CannotStartDrawing},
                                              {NoBuffer, QpxError::NoDrawingBuffer},
                                              {UnknownLayout, QpxError::UnsupportedPixelFormat}};
  for (auto [fault, code] : cases) {
    SCOPED_TRACE(static_cast<int>(fault));
    LayoutFacility facility;
    facility.failCreate = fault == CreateFails;
    facility.failStartDrawing = fault == StartFails;
    facility.noBuffer = fault == NoBuffer;
    if (fault == UnknownLayout) facility.pixelFormat = 64 + 1;
    platform::ScopedImageFacility scope(facility);
    const auto live = qpx_testing::LiveBlockCount();
    const int images = platform::ImageCount();
    for (const auto& [file, expected] : {std::pair{good, code}, std::pair{damaged, QpxError::DecompressionFailed},
                                         std::pair{Encoded(pixels, 6, 4, 2, 2, QpxMethod::Stored), code}}) {
      ASSERT_TRUE(qpx_test::WriteBytes(dir.File("x.qpx"), file));
      SetQpxLastError(QpxError::None);
      EXPECT_FALSE(LoadQpxImage(dir.File("x.qpx")));
      EXPECT_EQ(QpxLastError(), expected);
    }
    EXPECT_EQ(platform::ImageCount(), images);
    EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
    EXPECT_EQ(facility.stopCount, fault == StartFails || fault == CreateFails ? 0 : facility.startCount);
  }
}

// Each allocation failing in turn: code 1, nothing left allocated or held.
TEST(StreamDecode, EveryAllocationFailureLeavesNothing) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(30, 20, 6);
  for (int order = 0; order < 3; ++order) {
    for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
      const Bytes file = Encoded(pixels, 30, 20, 2, order, method);
      ASSERT_TRUE(qpx_test::WriteBytes(dir.File("a.qpx"), file));
      const std::function<bool()> operations[] = {
          [&] { return ByStream(file).code == QpxError::None; },
          [&] { return ByInPlace(file).code == QpxError::None; },
          [&] { return platform::ImagePtr(LoadQpxImage(dir.File("a.qpx"))) != nullptr; },
      };
      for (const auto& operation : operations) {
        int failures = 0;
        for (; failures < 50; ++failures) {
          SCOPED_TRACE(::testing::Message() << "o" << order << " m" << static_cast<int>(method) << " failing "
                                            << failures);
          const auto live = qpx_testing::LiveBlockCount();
          const int images = platform::ImageCount();
          qpx_testing::FailAllocationAfter(failures);
          const bool ok = operation();
          qpx_testing::DisarmAllocationFailure();
          if (ok) break;
          EXPECT_EQ(QpxLastError(), QpxError::NoMemory);
          EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
          EXPECT_EQ(platform::ImageCount(), images);
        }
        EXPECT_LT(failures, 50);
      }
    }
  }
}
