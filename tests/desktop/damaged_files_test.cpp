// Damaged and cut-short QPX files through gdk-pixbuf: each one is a GError
// in gdk-pixbuf's domain that names the codec's error, never a crash and
// never a picture of the wrong size.
#include <gtest/gtest.h>

#include <string>

#include "tests/desktop/pixbuf_fixtures.h"
#include "tests/support/test_images.h"

namespace qpx_desktop_test {
namespace {

// Stores `value` low byte first, the order of the file's 32-bit fields: 9 * 7 * 4 - 1 = 251
// becomes FB 00 00 00. The four bytes from `at` must already exist, as nothing grows the vector.
void Put32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Loads `file` both ways and expects the same clean error from each.
void ExpectCorrupt(const std::vector<std::uint8_t>& file, const char* name) {
  qpx_test::TempDir dir;
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("damaged.qpx"), file));
  const Loaded fromFile = LoadFromFile(dir.File("damaged.qpx"));
  // Pieces of 7 bytes split the 8-byte magic, so the loader has to collect the header over several
  // calls.
  const Loaded incremental = LoadIncrementally(file, 7);
  for (const Loaded* loaded : {&fromFile, &incremental}) {
    SCOPED_TRACE(loaded == &fromFile ? "from a file" : "incrementally");
    EXPECT_EQ(loaded->pixbuf, nullptr);
    // Stops here when there is no error, because the checks below read its message. ASSERT leaves
    // only this helper, so the calling loop goes on to its next file.
    ASSERT_NE(loaded->error, nullptr);
    EXPECT_TRUE(g_error_matches(loaded->error.get(), GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE))
        << loaded->error->message;
    // A null `name` still requires the corrupt-image error, but leaves its message open.
    if (name != nullptr) {
      EXPECT_NE(std::string(loaded->error->message).find(name), std::string::npos) << loaded->error->message;
    }
  }
}

// The 9 x 7 picture has 252 bytes of pixels at 4 bytes each; the rawSize entry in the table goes
// just one below that.
std::vector<std::uint8_t> Compressed() {
  return EncodeFile(MakeTestPicture(9, 7, 3), QpxFilter::Sub, QpxChannelOrder::AlphaSort, QpxMethod::Zlib);
}
std::vector<std::uint8_t> Stored() {
  return EncodeFile(MakeTestPicture(9, 7, 3), QpxFilter::Up, QpxChannelOrder::None, QpxMethod::Stored);
}

struct Damage {
  const char* what;
  // Builds a new file at each call, so one damage never carries over into another. A lambda
  // without captures converts to this plain pointer.
  std::vector<std::uint8_t> (*make)();
  QpxError code;  // None: no codec error to name (a side of 0)
};

// The offsets follow the header: version at 8, method bits at 9, width at 10 and height at 12 in
// two bytes each. A compressed file adds rawSize at 14 and packedSize at 18, with its zlib data
// from 22. A packedSize equal to the whole file's size therefore asks for 22 bytes more than
// follow the header. The last byte belongs to the zlib checksum.
const Damage kDamages[] = {
    {"bad magic", [] { auto f = Compressed(); f[3] ^= 0x20; return f; }, QpxError::BadMagic},
    {"version 2", [] { auto f = Stored(); f[8] = 2; return f; }, QpxError::BadVersion},
    {"Quor method without zlib", [] { auto f = Stored(); f[9] |= 0x02; return f; }, QpxError::MethodUnavailable},
    {"rawSize 0", [] { auto f = Compressed(); Put32(f, 14, 0); return f; }, QpxError::NoMemory},
    {"negative rawSize", [] { auto f = Compressed(); Put32(f, 14, 0x80000000u); return f; }, QpxError::NoMemory},
    {"rawSize below the pixels", [] { auto f = Compressed(); Put32(f, 14, 9 * 7 * 4 - 1); return f; }, QpxError::FileTooSmall},
    {"packedSize beyond the file", [] { auto f = Compressed(); Put32(f, 18, static_cast<std::uint32_t>(f.size())); return f; },
     QpxError::FileTooSmall},
    {"broken zlib header", [] { auto f = Compressed(); f[22] ^= 0xFF; return f; }, QpxError::DecompressionFailed},
    {"broken checksum", [] { auto f = Compressed(); f.back() ^= 0x01; return f; }, QpxError::DecompressionFailed},
    {"width 0, compressed", [] { auto f = Compressed(); f[10] = f[11] = 0; return f; }, QpxError::None},
    {"height 0, stored", [] { auto f = Stored(); f[12] = f[13] = 0; return f; }, QpxError::None},
    {"65535 x 65535 stored, 100 bytes", [] { auto f = Stored(); f[10] = f[11] = f[12] = f[13] = 0xFF; f.resize(100); return f; },
     QpxError::FileTooSmall},
};

TEST(QpxDamagedFiles, EachDamageIsACorruptImageErrorNamingTheCause) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    ExpectCorrupt(damage.make(), damage.code == QpxError::None ? nullptr : QpxErrorName(damage.code));
  }
}

TEST(QpxDamagedFiles, EveryCutShortFileIsACleanError) {
  for (const auto& file : {Compressed(), Stored()}) {
    // Beyond 8 bytes the magic is there; below it only the name says QPX.
    for (std::size_t length = 1; length < file.size(); ++length) {
      SCOPED_TRACE("first " + std::to_string(length) + " of " + std::to_string(file.size()) + " bytes");
      const std::vector<std::uint8_t> cut(file.begin(), file.begin() + length);
      // The first 14 bytes hold the magic, version, method and both sides. From there on a cut
      // must be reported as FileTooSmall; for a shorter one the codec's error name is not checked.
      ExpectCorrupt(cut, length >= 14 ? QpxErrorName(QpxError::FileTooSmall) : nullptr);
    }
  }
}

TEST(QpxDamagedFiles, NoFlippedByteCrashesTheLoader) {
  const std::vector<std::uint8_t> original = Compressed();
  for (std::size_t at = 0; at < original.size(); ++at) {
    // The three masks flip the lowest bit, the highest bit and all eight bits of the byte.
    for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
      std::vector<std::uint8_t> file = original;
      file[at] ^= flip;
      const Loaded loaded = LoadIncrementally(file, 16);
      // Either outcome is allowed. The sides are compared with the changed `file`, not with
      // `original`, since a flip in bytes 10 to 13 changes the size that the header states.
      if (loaded.pixbuf) {
        // Whatever loads is the size its header says.
        EXPECT_EQ(gdk_pixbuf_get_width(loaded.pixbuf.get()), file[10] | (file[11] << 8));
        EXPECT_EQ(gdk_pixbuf_get_height(loaded.pixbuf.get()), file[12] | (file[13] << 8));
      } else {
        ASSERT_NE(loaded.error, nullptr) << "byte " << at;
        EXPECT_EQ(loaded.error->domain, GDK_PIXBUF_ERROR) << "byte " << at << ": " << loaded.error->message;
      }
    }
  }
}

}  // namespace
}  // namespace qpx_desktop_test
