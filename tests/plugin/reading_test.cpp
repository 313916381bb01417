// Xqpx.usr as XnView drives it: what the plug-in reports of itself, and
// reading pictures through its load exports.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "qpx/codec.h"
#include "tests/plugin/plugin_host.h"
#include "tests/support/test_images.h"

namespace plugin_test {
namespace {

// Each test gets its own PluginHost and its own folder. A fatal failure in SetUp keeps the test
// body from running, so the bodies can call the exports without checking for null pointers.
class Reading : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.ok()) << host_.error(); }

  // Returns the full path for passing on to Init. The check is an EXPECT because a fatal assertion
  // cannot be used in a function that returns a value.
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(qpx_test::WriteBytes(path, bytes));
    return path;
  }

  PluginHost host_;
  qpx_test::TempDir dir_;
};

// The 14-byte header and the stored bytes of one pixel: B 1, G 2, R 3, A 4.
Bytes OnePixelFile() {
  // After the eight magic bytes come version 1 at offset 8, method 0 at offset 9, width at 10 and
  // height at 12, both two bytes with the low byte first. The four pixel bytes bring the file to
  // 18 bytes; other tests damage it at these offsets.
  return Bytes{'Q', 'u', 'o', 'r', 'S', 'p', 'I', 'm', 1, 0, 1, 0, 1, 0, 1, 2, 3, 4};
}

TEST_F(Reading, PluginInfoOnlyForInterfaceVersionTwo) {
  char label[32], extension[32];
  int support = -1;
  ASSERT_EQ(host_.GetPluginInfo(2, label, sizeof label, extension, sizeof extension, &support), 1);
  EXPECT_STREQ(label, "Quorvel Sprite Image");
  EXPECT_STREQ(extension, "qpx;Quorvel Sprite Image");
  EXPECT_EQ(support, 3);

  // 0x102 has 2 as its low byte, so a comparison of that byte alone would wrongly accept it.
  for (std::uint32_t version : {0u, 1u, 3u, 0x102u}) {
    // The fill makes a write by a refused call visible, which the checks on the first bytes below
    // rely on.
    std::memset(label, 'x', sizeof label);
    std::memset(extension, 'y', sizeof extension);
    support = -1;
    EXPECT_EQ(host_.GetPluginInfo(version, label, sizeof label, extension, sizeof extension, &support), 0)
        << version;
    EXPECT_EQ(label[0], 'x');
    EXPECT_EQ(extension[0], 'y');
    EXPECT_EQ(support, -1);
  }
}

TEST_F(Reading, LabelsAreCutToTheHostsCapacity) {
  struct Case {
    int capacity;
    std::string written;  // the bytes that change, zero byte included
  };
  // Capacity counts the zero byte: 10 leaves room for nine characters, 1 for the zero byte alone,
  // and 0 or a negative capacity for nothing. The explicit lengths keep the zero byte inside the
  // std::string, where a plain literal would end before it.
  const Case cases[] = {{10, std::string("Quorvel S\0", 10)}, {1, std::string("\0", 1)}, {0, ""}, {-5, ""},
                        {21, std::string("Quorvel Sprite Image\0", 21)}};
  for (const Case& c : cases) {
    char label[40];
    std::memset(label, '#', sizeof label);
    char extension[40];
    int support = 0;
    ASSERT_EQ(host_.GetPluginInfo(2, label, c.capacity, extension, sizeof extension, &support), 1);
    EXPECT_EQ(std::string(label, c.written.size()), c.written) << c.capacity;
    // The byte just after the expected text must still hold the fill. For capacities 0 and -5 that
    // is byte 0, so the label must be wholly untouched.
    EXPECT_EQ(label[c.written.size()], '#') << "written past capacity " << c.capacity;
  }
  // The extension list follows the same rule.
  char label[40], extension[5];
  int support = 0;
  ASSERT_EQ(host_.GetPluginInfo(2, label, sizeof label, extension, sizeof extension, &support), 1);
  // Five bytes hold four characters and the zero byte.
  EXPECT_STREQ(extension, "qpx;");
}

TEST_F(Reading, OnePixelStoredFile) {
  const std::string path = Write("one.qpx", OnePixelFile());
  void* handle = host_.LoadPictureInit(path.c_str());
  ASSERT_NE(handle, nullptr);
  PictureInfo info;
  ASSERT_EQ(GetInfo(host_, handle, info), 1);
  EXPECT_EQ(info.pictureType, 0);
  EXPECT_EQ(info.width, 1);
  EXPECT_EQ(info.height, 1);
  EXPECT_EQ(info.resolution, 68);
  EXPECT_EQ(info.bitsPerPixel, 32);
  EXPECT_EQ(info.bytesPerLine, 4);
  EXPECT_EQ(info.hasColormap, 0);
  EXPECT_STREQ(info.label, "Quorvel Sprite Image");

  unsigned char line[4] = {};
  ASSERT_EQ(host_.LoadPictureGetLine(handle, 0, line), 1);
  // The file stores B 1, G 2, R 3, A 4, and the host receives R, G, B, A: bytes 0 and 2 change
  // places, A stays last.
  EXPECT_EQ(Bytes(line, line + 4), (Bytes{3, 2, 1, 4}));

  GfpColormap colormap;
  // With every byte set to 0x5A, the first red and the last blue entry show whether the refused
  // call wrote at either end of the structure.
  std::memset(&colormap, 0x5A, sizeof colormap);
  EXPECT_EQ(host_.LoadPictureGetColormap(handle, &colormap), 0);
  EXPECT_EQ(colormap.red[0], 0x5A);
  EXPECT_EQ(colormap.blue[255], 0x5A);

  // A second GetInfo finds no file left to decode, and changes nothing.
  PictureInfo again;
  EXPECT_EQ(GetInfo(host_, handle, again), 0);
  EXPECT_EQ(again.width, -1);
  ASSERT_EQ(host_.LoadPictureGetLine(handle, 0, line), 1);
  EXPECT_EQ(line[0], 3);
  host_.LoadPictureExit(handle);
}

// Every filter, channel order and form the encoder writes, with A bytes of 0
// and 255 among the pixels, reaches the host as the same R, G, B, A bytes.
TEST_F(Reading, EveryFilterOrderAndForm) {
  const int width = 23, height = 11;
  const Bytes bgra = qpx_test::MakeSprite(width, height, 5);
  const Bytes expected = ExchangeRedAndBlue(bgra);
  // Four filters, three orders and two methods make 24 files. They share one path, so each file
  // replaces the one before it and is opened through a new handle.
  for (int filter = 0; filter <= 3; ++filter) {
    for (int order = 0; order <= 2; ++order) {
      for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
        SCOPED_TRACE("filter " + std::to_string(filter) + " order " + std::to_string(order) + " method " +
                     std::to_string(static_cast<int>(method)));
        QpxBlock file = EncodeQpx(bgra.data(), width, height, static_cast<QpxFilter>(filter),
                                  static_cast<QpxChannelOrder>(order), method, 9);
        // Checked first because the data and size of the block are used on the next line.
        ASSERT_TRUE(file);
        const std::string path = Write("picture.qpx", Bytes(file.data(), file.data() + file.size()));
        std::optional<HostPicture> picture = ReadThroughPlugin(host_, path);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, width);
        EXPECT_EQ(picture->height, height);
        EXPECT_EQ(picture->rgba, expected);
      }
    }
  }
}

TEST_F(Reading, LinesOutsideThePictureAreRefused) {
  const int width = 4, height = 3;
  const Bytes bgra = qpx_test::MakeNoise(width * height * 4, 3);
  QpxBlock file = EncodeQpx(bgra.data(), width, height, QpxFilter::Up, QpxChannelOrder::None, QpxMethod::Zlib, 6);
  const std::string path = Write("lines.qpx", Bytes(file.data(), file.data() + file.size()));
  void* handle = host_.LoadPictureInit(path.c_str());
  ASSERT_NE(handle, nullptr);
  // The fill value lets one comparison after the loop show that none of the refused calls wrote
  // here.
  Bytes line(width * 4, 0xEE);
  EXPECT_EQ(host_.LoadPictureGetLine(handle, 0, line.data()), 0) << "no line before GetInfo";
  PictureInfo info;
  ASSERT_EQ(GetInfo(host_, handle, info), 1);
  for (int refused : {height, height + 1, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(host_.LoadPictureGetLine(handle, refused, line.data()), 0) << refused;
  }
  EXPECT_EQ(line, Bytes(width * 4, 0xEE)) << "a refused line wrote into the buffer";
  EXPECT_EQ(host_.LoadPictureGetLine(handle, height - 1, line.data()), 1);
  host_.LoadPictureExit(handle);
}

TEST_F(Reading, FilesThatCannotBeRead) {
  // Without its last byte the file holds the header and three of the four pixel bytes. Init
  // already refuses it, whereas the 18-byte files of the next test get a handle and fail in
  // GetInfo.
  Bytes seventeen = OnePixelFile();
  seventeen.pop_back();
  EXPECT_EQ(host_.LoadPictureInit(dir_.File("missing.qpx").c_str()), nullptr);
  EXPECT_EQ(host_.LoadPictureInit(Write("seventeen.qpx", seventeen).c_str()), nullptr);
  EXPECT_EQ(host_.LoadPictureInit(Write("empty.qpx", {}).c_str()), nullptr);
  EXPECT_EQ(host_.LoadPictureInit(dir_.path().c_str()), nullptr) << "a folder";
  EXPECT_EQ(host_.LoadPictureInit(nullptr), nullptr);
  host_.LoadPictureExit(nullptr);  // none: nothing to release
}

// Files that are read but do not decode: Init gives a handle, GetInfo fails
// without touching the host's variables, the handle then answers nothing and
// Exit releases it once.
TEST_F(Reading, FilesThatDoNotDecode) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  // Each case changes a single byte of the valid file, so the length stays 18 and Init still
  // succeeds. The file has four pixel bytes, while width 2 would need 8 and height 9 would need
  // 36. The first case differs from the real magic only in the case of one letter.
  const Case cases[] = {{"wrong magic", 0, 'q'},      {"version 2", 8, 2},          {"Quor method", 9, 0x02},
                        {"width beyond data", 10, 2}, {"height beyond data", 12, 9}, {"stored width 0", 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = OnePixelFile();
    bytes[c.offset] = c.value;
    const std::string path = Write("bad.qpx", bytes);
    void* handle = host_.LoadPictureInit(path.c_str());
    ASSERT_NE(handle, nullptr);
    PictureInfo info;
    // PictureInfo starts with a label of zero bytes, which would look the same as an empty label
    // written by GetInfo; the fill tells the two apart.
    std::memset(info.label, '#', sizeof info.label);
    EXPECT_EQ(GetInfo(host_, handle, info), 0);
    EXPECT_EQ(info.width, -1);
    EXPECT_EQ(info.height, -1);
    EXPECT_EQ(info.bytesPerLine, -1);
    EXPECT_EQ(info.label[0], '#');
    // The failure lasts: asking the same handle again gives no second chance to decode.
    EXPECT_EQ(GetInfo(host_, handle, info), 0);
    unsigned char line[8] = {};
    EXPECT_EQ(host_.LoadPictureGetLine(handle, 0, line), 0);
    host_.LoadPictureExit(handle);
    host_.LoadPictureExit(handle);  // a second Exit for the same handle releases nothing
  }

  // A damaged zlib stream fails the same way.
  const Bytes bgra = qpx_test::MakeSprite(8, 8, 2);
  QpxBlock file = EncodeQpx(bgra.data(), 8, 8, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Zlib, 9);
  Bytes damaged(file.data(), file.data() + file.size());
  // XOR with 0xFF changes the byte whatever it was. The compressed data before it stays intact, so
  // it is the check at the end of the stream that has to catch this.
  damaged[damaged.size() - 1] ^= 0xFF;  // the Adler-32 check value
  void* handle = host_.LoadPictureInit(Write("stream.qpx", damaged).c_str());
  ASSERT_NE(handle, nullptr);
  PictureInfo info;
  EXPECT_EQ(GetInfo(host_, handle, info), 0);
  host_.LoadPictureExit(handle);
}

}  // namespace
}  // namespace plugin_test
