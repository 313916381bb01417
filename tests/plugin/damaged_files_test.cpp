// Damaged files through the host: cut short, bytes flipped, sizes and flags
// changed. The plug-in refuses them or hands out lines of the size it
// reported, and never reads or writes outside its blocks (the sanitizer build
// runs these too).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qpx/codec.h"
#include "tests/plugin/plugin_host.h"
#include "tests/support/test_images.h"

namespace plugin_test {
namespace {

class DamagedFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.ok()) << host_.error(); }

  // Drives the plug-in over one file as XnView would and checks what a
  // decoded picture reports against the file's own header.
  void Drive(const Bytes& bytes, const std::string& what) {
    ASSERT_TRUE(qpx_test::WriteBytes(path_, bytes));
    void* handle = host_.LoadPictureInit(path_.c_str());
    if (handle == nullptr) {
      EXPECT_LT(bytes.size(), 18u) << what << ": a file of 18 bytes or more is read";
      return;
    }
    PictureInfo info;
    if (GetInfo(host_, handle, info) == 1) {
      ++decoded_;
      EXPECT_EQ(info.width, bytes[10] | bytes[11] << 8) << what;
      EXPECT_EQ(info.height, bytes[12] | bytes[13] << 8) << what;
      EXPECT_EQ(info.bytesPerLine, info.width * 4) << what;
      // Exactly one line, so that an overrun shows. (The compressed form
      // allows a picture 0 pixels wide: its lines are empty.)
      Bytes line(static_cast<std::size_t>(info.bytesPerLine));
      for (int n = 0; n < info.height; ++n) EXPECT_EQ(host_.LoadPictureGetLine(handle, n, line.data()), 1) << what;
      EXPECT_EQ(host_.LoadPictureGetLine(handle, info.height, line.data()), 0) << what;
    }
    host_.LoadPictureExit(handle);
  }

  PluginHost host_;
  qpx_test::TempDir dir_;
  std::string path_ = dir_.File("damaged.qpx");
  int decoded_ = 0;
};

struct Original {
  const char* name;
  QpxFilter filter;
  QpxChannelOrder order;
  QpxMethod method;
};
constexpr Original kOriginals[] = {
    {"zlib, sub, alpha sort", QpxFilter::Sub, QpxChannelOrder::AlphaSort, QpxMethod::Zlib},
    {"zlib, average, channels sort", QpxFilter::Average, QpxChannelOrder::ChannelsSort, QpxMethod::Zlib},
    {"stored, up, alpha sort", QpxFilter::Up, QpxChannelOrder::AlphaSort, QpxMethod::Stored},
    {"stored, plain", QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored},
};

Bytes Encode(const Original& original) {
  const Bytes bgra = qpx_test::MakeSprite(9, 6, 3);
  QpxBlock file = EncodeQpx(bgra.data(), 9, 6, original.filter, original.order, original.method, 9);
  return Bytes(file.data(), file.data() + file.size());
}

void PutU16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  PutU16(bytes, offset, value & 0xFFFF);
  PutU16(bytes, offset + 2, value >> 16);
}

TEST_F(DamagedFiles, CutShortAtEveryLength) {
  for (const Original& original : kOriginals) {
    const Bytes file = Encode(original);
    for (std::size_t length = 0; length < file.size(); ++length) {
      Drive(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)),
            std::string(original.name) + " cut to " + std::to_string(length));
    }
  }
}

TEST_F(DamagedFiles, FlippedBytes) {
  for (const Original& original : kOriginals) {
    const Bytes file = Encode(original);
    for (std::size_t offset = 0; offset < file.size(); ++offset) {
      for (int mask : {0xFF, 0x01, 0x80}) {
        Bytes damaged = file;
        damaged[offset] = static_cast<std::uint8_t>(damaged[offset] ^ mask);
        Drive(damaged, std::string(original.name) + " offset " + std::to_string(offset));
      }
    }
  }
  EXPECT_GT(decoded_, 0) << "flips in the pixel data still decode";
}

TEST_F(DamagedFiles, WrongSizesAndFlags) {
  const std::uint32_t sides[] = {0, 1, 2, 5, 8, 10, 255, 256, 32767, 32768, 65535};
  for (const Original& original : kOriginals) {
    const Bytes file = Encode(original);
    const std::string name = original.name;
    for (std::uint32_t side : sides) {
      Bytes wide = file;
      PutU16(wide, 10, side);
      Drive(wide, name + " width " + std::to_string(side));
      Bytes tall = file;
      PutU16(tall, 12, side);
      Drive(tall, name + " height " + std::to_string(side));
    }
    for (int flags = 0; flags < 256; ++flags) {
      Bytes flagged = file;
      flagged[9] = static_cast<std::uint8_t>(flags);
      Drive(flagged, name + " flags " + std::to_string(flags));
    }
    if (original.method != QpxMethod::Zlib) continue;
    const std::uint32_t rawSize = 9 * 6 * 4;
    const std::uint32_t packedSize = static_cast<std::uint32_t>(file.size() - 22);
    for (std::uint32_t raw : {0u, 0xFFFFFFFFu, 0x80000000u, 1u, rawSize - 1, rawSize + 1, rawSize * 3}) {
      Bytes changed = file;
      PutU32(changed, 14, raw);
      Drive(changed, name + " rawSize " + std::to_string(raw));
    }
    for (std::uint32_t packed : {0u, 1u, packedSize - 1, packedSize + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      Bytes changed = file;
      PutU32(changed, 18, packed);
      Drive(changed, name + " packedSize " + std::to_string(packed));
    }
  }
}

TEST_F(DamagedFiles, RandomDamage) {
  std::uint32_t state = 2463534242u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (const Original& original : kOriginals) {
    const Bytes file = Encode(original);
    for (int round = 0; round < 150; ++round) {
      Bytes damaged = file;
      const int changes = 1 + static_cast<int>(next() % 4);
      for (int i = 0; i < changes; ++i) damaged[next() % damaged.size()] = static_cast<std::uint8_t>(next() >> 24);
      if (next() % 4 == 0) damaged.resize(18 + next() % (damaged.size() - 18));
      Drive(damaged, std::string(original.name) + " round " + std::to_string(round));
    }
  }
}

}  // namespace
}  // namespace plugin_test
