// The image bridge under every pixel layout, and its failure paths.
#include <gtest/gtest.h>

#include <thread>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "tests/codec/fake_facility.h"
#include "tests/codec/file_builder.h"
#include "tests/support/test_images.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"

using qpx_test::Bytes;
using qpx_test::LayoutFacility;

namespace {

// These tests push BGRA buffers into platform images with BgraToImage, read them back with
// ImageToBgra, and load QPX files straight into images with LoadQpxImage. Most of the layout and
// fault cases put a LayoutFacility in a ScopedImageFacility, so one test can choose the pixel
// format, the row padding or the step that fails; the rest run without one. The failure tests set
// the last error to None before the call and then compare the code, and several also compare block
// and image counts with values taken beforehand. Those counts must be taken after the test's own
// images exist, or the images would look like leaks.
constexpr int kLayouts[] = {platform::kPixelFormatBgra, platform::kPixelFormatRgba, platform::kPixelFormatBgraBottomUp,
                            platform::kPixelFormatRgbaBottomUp};

// The block has exactly the size of the bytes, so a width and height that do not match the data
// would not be hidden by spare room.
QpxBlock BlockOf(const Bytes& bytes) {
  QpxBlock block = QpxBlock::Allocate(static_cast<std::int64_t>(bytes.size()));
  std::memcpy(block.data(), bytes.data(), bytes.size());
  return block;
}

Bytes ToBytes(const QpxBlock& block) { return Bytes(block.data(), block.data() + block.size()); }

// The bytes of stored row k of an image, padding excluded.
Bytes StoredRow(const platform::Image* image, int k) {
  // Row k counts from the start of memory, not from the top of the picture, so for a bottom-up
  // image row 0 is the picture's last row. The step is the pitch, which may exceed width * 4.
  const std::uint8_t* row = image->pixels + static_cast<std::size_t>(k) * image->pitch;
  return Bytes(row, row + image->width * 4);
}

}  // namespace

TEST(ImageFacility, NewImageIsOpaqueBlackBottomUp) {
  platform::ImagePtr image(platform::CreateImage(3, 2, 32));
  ASSERT_TRUE(image);
  EXPECT_EQ(platform::ImageWidth(image.get()), 3);
  EXPECT_EQ(platform::ImageHeight(image.get()), 2);
  EXPECT_EQ(platform::ImageDepth(image.get()), 32);
  ASSERT_TRUE(platform::StartDrawing(image.get()));
  // 3 pixels of 4 bytes make 12, so a new image has no padding between its rows.
  EXPECT_EQ(platform::DrawingPitch(), 12);
  // 32832 is 32768 + 64: the bottom-up bit plus the code whose stored bytes are already in buffer
  // order.
  EXPECT_EQ(platform::DrawingPixelFormat(), 32832);
  const std::uint8_t* p = platform::DrawingBuffer();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Bytes(p + 4 * i, p + 4 * i + 4), (Bytes{0, 0, 0, 255}));
  // The first drawing is still open here, so this call has to come before StopDrawing.
  EXPECT_FALSE(platform::StartDrawing(image.get())) << "one drawing per thread";
  platform::StopDrawing();
  EXPECT_FALSE(platform::CreateImage(32768, 1, 32));
  EXPECT_FALSE(platform::CreateImage(1, 0, 32));
  // 32767 is the longest side accepted, one below the refused 32768 above. This call does create
  // an image, so an ImagePtr takes it and releases it.
  EXPECT_TRUE(platform::ImagePtr(platform::CreateImage(32767, 1, 32)));
}

TEST(ImageBridge, StoredBytesArriveByLayout) {
  const struct {
    int code;
    Bytes expected;  // buffer bytes B, G, R, A for the stored bytes 3, 2, 1, 4
  } cases[] = {{64, {3, 2, 1, 4}}, {32832, {3, 2, 1, 4}}, {32, {1, 2, 3, 4}}, {32800, {1, 2, 3, 4}}};
  // With a single pixel, bottom-up and top-down rows coincide, so only the channel order can make
  // a difference: codes 32 and 32800 swap the first and third byte, 64 and 32832 leave them.
  for (const auto& c : cases) {
    LayoutFacility facility;
    facility.pixelFormat = c.code;
    platform::ScopedImageFacility scope(facility);
    platform::ImagePtr image(platform::CreateImage(1, 1, 32));
    // The bytes are written straight into the image's memory, so the reading direction is checked
    // without relying on BgraToImage.
    std::memcpy(image->pixels, Bytes{3, 2, 1, 4}.data(), 4);
    EXPECT_EQ(ToBytes(ImageToBgra(image.get())), c.expected) << c.code;
  }
}

// Buffer to image and back under each layout, with and without padding: the
// bytes come back, the rows sit where the layout says, and padding stays untouched.
TEST(ImageBridge, RoundTripEveryLayoutAndPitch) {
  for (int code : kLayouts) {
    for (int padding : {0, 12}) {
      for (auto [width, height] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{31, 7}}) {
        SCOPED_TRACE(testing::Message() << "code " << code << " padding " << padding << " " << width << "x" << height);
        LayoutFacility facility;
        facility.pixelFormat = code;
        facility.padding = padding;
        platform::ScopedImageFacility scope(facility);
        const Bytes pixels = qpx_test::MakeNoise(static_cast<std::size_t>(width) * height * 4, width + height);

        platform::ImagePtr image(BgraToImage(BlockOf(pixels), width, height));
        ASSERT_TRUE(image);
        // The code splits into a direction bit and a channel order. For 32800, the 32768 bit is
        // set, so rows are bottom-up, and the remaining 32 means the first and third channel are
        // swapped in memory.
        const bool bottomUp = code & 32768;
        const bool rgba = (code & ~32768) == 32;
        for (int i = 0; i < height; ++i) {
          // The expected row is taken from the buffer in buffer order and then turned into stored
          // order, so it can be compared with raw image memory.
          Bytes expected(pixels.begin() + i * width * 4, pixels.begin() + (i + 1) * width * 4);
          if (rgba) {
            for (int x = 0; x < width; ++x) std::swap(expected[4 * x], expected[4 * x + 2]);
          }
          // With height 3 and a bottom-up layout, buffer row 0 must sit in stored row 2 and buffer
          // row 2 in stored row 0.
          EXPECT_EQ(StoredRow(image.get(), bottomUp ? height - 1 - i : i), expected) << "buffer row " << i;
          for (int b = 0; b < padding; ++b) {
            // The padding must still hold 0xAB after the write. For width 5 and padding 12 these
            // are bytes 20 to 31 of each stored row, which a copy running past the 20 pixel bytes
            // would overwrite.
            ASSERT_EQ(image->pixels[static_cast<std::size_t>(i) * image->pitch + width * 4 + b], 0xAB);
          }
        }
        // Padding bytes changed now must not reach the buffer.
        for (int i = 0; i < height; ++i) std::memset(image->pixels + i * image->pitch + width * 4, 0x11, padding);
        EXPECT_EQ(ToBytes(ImageToBgra(image.get())), pixels);
        // Both directions have run by now, so equal counts mean that each drawing opened by either
        // of them was closed.
        EXPECT_EQ(facility.startCount, facility.stopCount);
      }
    }
  }
}

TEST(ImageBridge, RealFacilityRoundTripKeepsAlpha) {
  const Bytes pixels = qpx_test::MakeSprite(40, 23);
  platform::ImagePtr image(BgraToImage(BlockOf(pixels), 40, 23));
  ASSERT_TRUE(image);
  // 40 pixels take 160 bytes, so the last 160 bytes of the buffer are the bottom row.
  EXPECT_EQ(StoredRow(image.get(), 0), Bytes(pixels.end() - 160, pixels.end()));  // the bottom row comes first
  EXPECT_EQ(ToBytes(ImageToBgra(image.get())), pixels);
}

TEST(ImageToBgra, RefusesOtherDepthsBeforeAllocating) {
  platform::ImagePtr image(platform::CreateImage(4, 4, 24));
  ASSERT_TRUE(image);
  // The count is taken after the image is made, so a later difference can only come from
  // ImageToBgra. An unchanged count shows that the depth is checked before a block is requested.
  const auto allocations = qpx_testing::AllocationCount();
  SetQpxLastError(QpxError::None);
  EXPECT_FALSE(ImageToBgra(image.get()));
  EXPECT_EQ(QpxLastError(), QpxError::UnsupportedPixelFormat);
  EXPECT_EQ(qpx_testing::AllocationCount(), allocations);
}

// Each failing step: its code, drawing closed again, nothing left allocated.
TEST(ImageBridge, FailuresReleaseEverything) {
  enum Fault { StartFails, NoBuffer, UnknownLayout, CreateFails };
  const struct {
    Fault fault;
    QpxError expected;
  } cases[] = {{StartFails, QpxError::CannotStartDrawing},
               {NoBuffer, QpxError::NoDrawingBuffer},
               {UnknownLayout, QpxError::UnsupportedPixelFormat},
               {CreateFails, QpxError::CannotCreateImage}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    LayoutFacility facility;
    platform::ScopedImageFacility scope(facility);
    platform::ImagePtr source(platform::CreateImage(3, 3, 32));  // made before the fault is armed
    facility.failStartDrawing = c.fault == StartFails;
    facility.noBuffer = c.fault == NoBuffer;
    facility.failCreate = c.fault == CreateFails;
    // 65 matches none of the four layout codes. It is set on the existing source image, which
    // ImageToBgra reads, and on the facility, for the image that BgraToImage creates.
    if (c.fault == UnknownLayout) source->pixelFormat = facility.pixelFormat = 64 + 1;

    const auto live = qpx_testing::LiveBlockCount();
    const int images = platform::ImageCount();
    SetQpxLastError(QpxError::None);
    // 36 bytes are 3 x 3 pixels of 4 bytes, so the size is right and only the armed fault can
    // cause the refusal. The block is handed over as a temporary and must be gone afterwards even
    // though the call fails.
    EXPECT_FALSE(BgraToImage(QpxBlock::Allocate(36), 3, 3));
    EXPECT_EQ(QpxLastError(), c.expected);
    EXPECT_EQ(platform::ImageCount(), images);
    EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
    // ImageToBgra reads an image that already exists, so a failing creation does not concern it.
    if (c.fault != CreateFails) {
      SetQpxLastError(QpxError::None);
      EXPECT_FALSE(ImageToBgra(source.get()));
      EXPECT_EQ(QpxLastError(), c.expected);
      EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
    }
    // A drawing that never started must not be stopped, hence 0 for StartFails. In the other cases
    // each start needs its stop, including when the failure comes after drawing began.
    EXPECT_EQ(facility.stopCount, c.fault == StartFails ? 0 : facility.startCount);
  }
}

TEST(BgraToImage, SidesBeyondTheFacilityAreCode12) {
  const auto live = qpx_testing::LiveBlockCount();
  // The 16-byte block is far smaller than 32768 x 1 pixels need (131072 bytes), so the refusal has
  // to come before pixels are copied.
  for (auto [width, height] : {std::pair{32768, 1}, std::pair{1, 40000}, std::pair{0, 4}}) {
    SetQpxLastError(QpxError::None);
    EXPECT_FALSE(BgraToImage(QpxBlock::Allocate(16), width, height));
    EXPECT_EQ(QpxLastError(), QpxError::CannotCreateImage);
  }
  EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
}

TEST(BgraToImage, IconImagesCannotBeDrawnOn) {
  platform::ImagePtr icon(platform::CreateImage(2, 2, 32));
  icon->isIcon = true;
  SetQpxLastError(QpxError::None);
  EXPECT_FALSE(ImageToBgra(icon.get()));
  EXPECT_EQ(QpxLastError(), QpxError::CannotStartDrawing);
}

TEST(LoadQpxImage, DecodesIntoANewImage) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(9, 4);
  // Average filter, channels sort and zlib are combined so that loading has to undo all three
  // steps before the pixels can match.
  QpxBlock file = EncodeQpx(pixels.data(), 9, 4, QpxFilter::Average, QpxChannelOrder::ChannelsSort, QpxMethod::Zlib, 9);
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("s.qpx"), ToBytes(file)));
  platform::ImagePtr image(LoadQpxImage(dir.File("s.qpx")));
  ASSERT_TRUE(image);
  EXPECT_EQ(platform::ImageWidth(image.get()), 9);
  EXPECT_EQ(ToBytes(ImageToBgra(image.get())), pixels);
}

TEST(LoadQpxImage, FailuresKeepTheInnerCode) {
  qpx_test::TempDir dir;
  Bytes wrongVersion = qpx_test::StoredFile(0, 1, 1, {1, 2, 3, 4});
  // Byte 8 holds the version, right after the eight magic bytes. The rest of the file stays valid,
  // so the version alone causes the refusal.
  wrongVersion[8] = 3;
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("v3.qpx"), wrongVersion));
  // 40000 fits the header's 16-bit width and the data is complete (40000 * 4 = 160000 bytes), so
  // decoding succeeds. The image side limit of 32767 then stops it, and the decoded block must
  // still be released.
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("big.qpx"),
                                   qpx_test::StoredFile(0, 40000, 1, Bytes(160000, 1))));
  const struct {
    std::string path;
    QpxError expected;
  } cases[] = {{dir.File("missing.qpx"), QpxError::CannotOpenFile},
               {dir.File("v3.qpx"), QpxError::BadVersion},
               {dir.File("big.qpx"), QpxError::CannotCreateImage}};
  const auto live = qpx_testing::LiveBlockCount();
  const int images = platform::ImageCount();
  for (const auto& c : cases) {
    SetQpxLastError(QpxError::None);
    EXPECT_FALSE(LoadQpxImage(c.path)) << c.path;
    EXPECT_EQ(QpxLastError(), c.expected) << c.path;
  }
  EXPECT_EQ(platform::ImageCount(), images);
  EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
}

// Each thread reads the code of its own last failure.
TEST(LastError, IsPerThread) {
  SetQpxLastError(QpxError::None);
  QpxError seenByOther = QpxError::None;
  std::thread other([&] {
    // 17 bytes are one short of the smallest file: a 14-byte header and one pixel.
    const Bytes tiny(17, 0);
    int w, h;
    EXPECT_FALSE(DecodeQpx(tiny.data(), tiny.size(), w, h));
    seenByOther = QpxLastError();
  });
  // The join must come before seenByOther is read, since the other thread writes it without a
  // lock.
  other.join();
  EXPECT_EQ(seenByOther, QpxError::FileTooSmall);
  EXPECT_EQ(QpxLastError(), QpxError::None);
}
