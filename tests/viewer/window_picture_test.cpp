// The picture the viewer window composites: straight alpha made
// premultiplied with exact rounding (or kept straight for a window system
// that cannot blend), rows and bytes in cairo's and a DIB's order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/image_facility.h"
#include "platform/window_picture.h"

namespace {

// Copying the four bytes avoids a misaligned read. On a little-endian machine the first byte is
// the lowest, so stored blue, green, red, alpha read as 0xAARRGGBB: bytes 3, 2, 1, 255 give
// 0xFF010203.
std::uint32_t WordAt(const std::vector<std::uint8_t>& rows, std::size_t stride, int x, int y) {
  std::uint32_t word = 0;
  std::memcpy(&word, rows.data() + y * stride + x * 4, 4);
  return word;
}

std::uint32_t Rounded(int colour, int alpha) {
  return static_cast<std::uint32_t>(std::lround(colour * alpha / 255.0));
}

TEST(WindowPictureTest, PremultipliesEveryColourAndAlphaWithExactRoundingAndPutsTheTopRowFirst) {
  // Pixel (x, y) of the picture holds colour x with alpha y; the image keeps
  // its rows bottom-up, so a flipped copy shows as a wrong alpha.
  platform::ImagePtr image(platform::CreateImage(256, 256, 32));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->pixelFormat, platform::kPixelFormatBgraBottomUp);
  for (int y = 0; y < 256; ++y) {
    // Memory row 0 holds picture row 255, and the picture's top row, with alpha 0, lies last in
    // memory.
    std::uint8_t* row = image->pixels + static_cast<std::size_t>(255 - y) * image->pitch;
    for (int x = 0; x < 256; ++x) {
      // Over one row x, 255 - x and x ^ 0x5A each run through all 256 values, so with the 256
      // alphas each channel meets every pair of colour and alpha. The three differ from one
      // another in most pixels, which makes swapped channels show as well.
      const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(255 - x),
                                     static_cast<std::uint8_t>(x ^ 0x5A), static_cast<std::uint8_t>(y)};
      std::memcpy(row + x * 4, pixel, 4);
    }
  }
  const std::size_t stride = 256 * 4 + 16;  // the gap at each row's end stays untouched
  // The filler 0xEE is what the check of each row's gap below looks for.
  std::vector<std::uint8_t> rows(stride * 256, 0xEE);
  ASSERT_TRUE(platform::CopyImagePremultiplied(image.get(), rows.data(), stride));
  int wrong = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // For x = 255, y = 128: red is 165 * 128 / 255 = 82.8, so 83, green is 0 and blue 128, which
      // makes the word 0x80530080.
      const std::uint32_t expected = static_cast<std::uint32_t>(y) << 24 | Rounded(x ^ 0x5A, y) << 16 |
                                     Rounded(255 - x, y) << 8 | Rounded(x, y);
      const std::uint32_t actual = WordAt(rows, stride, x, y);
      // Every mismatch is counted but only the first five are printed, so a broken copy does not
      // flood the log with up to 65536 failures and the total still appears at the end.
      if (actual != expected && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << actual;
    }
    for (std::size_t i = 256 * 4; i < stride; ++i) ASSERT_EQ(rows[y * stride + i], 0xEE);
  }
  EXPECT_EQ(wrong, 0);
}

// Uses the same pattern as the premultiplied case, but the colours must survive at every alpha. At
// x = 255, y = 0 the word must be 0x00A500FF, where premultiplying would leave 0.
TEST(WindowPictureTest, StraightCopyKeepsEveryColourAndAlphaAsStoredAndPutsTheTopRowFirst) {
  // Pixel (x, y) holds colour x with alpha y, rows kept bottom-up.
  platform::ImagePtr image(platform::CreateImage(256, 256, 32));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->pixelFormat, platform::kPixelFormatBgraBottomUp);
  for (int y = 0; y < 256; ++y) {
    std::uint8_t* row = image->pixels + static_cast<std::size_t>(255 - y) * image->pitch;
    for (int x = 0; x < 256; ++x) {
      const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(255 - x),
                                     static_cast<std::uint8_t>(x ^ 0x5A), static_cast<std::uint8_t>(y)};
      std::memcpy(row + x * 4, pixel, 4);
    }
  }
  // Each row is 1024 bytes of pixels and a gap of 8, so a copy that ignored the stride would put
  // the second row in the wrong place.
  const std::size_t stride = 256 * 4 + 8;
  std::vector<std::uint8_t> rows(stride * 256, 0xEE);
  ASSERT_TRUE(platform::CopyImageStraight(image.get(), rows.data(), stride));
  int wrong = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const std::uint32_t expected = static_cast<std::uint32_t>(y) << 24 | static_cast<std::uint32_t>(x ^ 0x5A) << 16 |
                                     static_cast<std::uint32_t>(255 - x) << 8 | static_cast<std::uint32_t>(x);
      const std::uint32_t actual = WordAt(rows, stride, x, y);
      if (actual != expected && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << actual;
    }
    for (std::size_t i = 256 * 4; i < stride; ++i) ASSERT_EQ(rows[y * stride + i], 0xEE);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(WindowPictureTest, ReadsEachOfTheFourLayoutsOfThirtyTwoBitPixelMemory) {
  // Two rows of one opaque pixel each, with padding: the top pixel is
  // R=1 G=2 B=3, the bottom one R=4 G=5 B=6.
  const struct {
    int pixelFormat;
    // The two rows in memory order, each with four pixel bytes and four of padding. The padding
    // value 9 occurs in no pixel, so reading past a row's pixel shows up in the result.
    std::uint8_t stored[2][8];
  } cases[] = {
      {platform::kPixelFormatBgra, {{3, 2, 1, 255, 9, 9, 9, 9}, {6, 5, 4, 255, 9, 9, 9, 9}}},
      {platform::kPixelFormatRgba, {{1, 2, 3, 255, 9, 9, 9, 9}, {4, 5, 6, 255, 9, 9, 9, 9}}},
      {platform::kPixelFormatBgraBottomUp, {{6, 5, 4, 255, 9, 9, 9, 9}, {3, 2, 1, 255, 9, 9, 9, 9}}},
      {platform::kPixelFormatRgbaBottomUp, {{4, 5, 6, 255, 9, 9, 9, 9}, {1, 2, 3, 255, 9, 9, 9, 9}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixelFormat);
    std::uint8_t memory[16];
    std::memcpy(memory, c.stored, sizeof memory);
    platform::Image image;
    image.width = 1;
    image.height = 2;
    image.depth = 32;
    image.pitch = 8;
    image.pixelFormat = c.pixelFormat;
    image.pixels = memory;
    // Two rows of four bytes without a gap, so the destination stride of 4 differs from the source
    // pitch of 8.
    std::vector<std::uint8_t> rows(8);
    ASSERT_TRUE(platform::CopyImagePremultiplied(&image, rows.data(), 4));
    // Alpha 255 leaves the colours unchanged by premultiplying, so all four layouts must give the
    // same two words.
    EXPECT_EQ(WordAt(rows, 4, 0, 0), 0xFF010203u);
    EXPECT_EQ(WordAt(rows, 4, 0, 1), 0xFF040506u);
  }
}

// An image over pixel memory of the test's own, as the facility describes it.
platform::Image DescribedImage(int width, int depth, int pitch, int pixelFormat, std::uint8_t* pixels,
                               bool isIcon = false) {
  platform::Image image;
  image.width = width;
  // With a single row, an image of two 32-bit pixels needs just the 8 bytes that the caller's
  // array holds.
  image.height = 1;
  image.depth = depth;
  image.pitch = pitch;
  image.pixelFormat = pixelFormat;
  image.isIcon = isIcon;
  // The image points at the caller's array, which must therefore outlive it.
  image.pixels = pixels;
  return image;
}

TEST(WindowPictureTest, RefusesWhatItCannotReadAndLeavesNoDrawingOpen) {
  constexpr int kBgraBottomUp = platform::kPixelFormatBgraBottomUp;
  std::uint8_t memory[8] = {};
  platform::Image twentyFourBit =
      DescribedImage(2, 24, 8, platform::kPixelFormatBgr + platform::kPixelFormatBottomUp, memory);
  // Differs from a readable image by a format value one above a known one, with depth and pitch
  // left valid.
  platform::Image unknownFormat = DescribedImage(2, 32, 8, platform::kPixelFormatBgra + 1, memory);
  platform::Image icon = DescribedImage(2, 32, 8, kBgraBottomUp, memory, true);
  platform::Image noMemory = DescribedImage(2, 32, 8, kBgraBottomUp, nullptr);
  // Two pixels of four bytes need a pitch of at least 8.
  platform::Image shortPitch = DescribedImage(2, 32, 4, kBgraBottomUp, memory);
  // The readable image serves two ends: it probes for a drawing left open, and it shows below that
  // a short destination stride is refused even when the source is good.
  platform::Image fine = DescribedImage(2, 32, 8, kBgraBottomUp, memory);

  std::vector<std::uint8_t> rows(8, 0xEE);
  for (platform::Image* image : {&twentyFourBit, &unknownFormat, &icon, &noMemory, &shortPitch}) {
    EXPECT_FALSE(platform::CopyImagePremultiplied(image, rows.data(), 8));
    // A refusal must come before the first write, so the destination still holds its filler.
    EXPECT_EQ(rows, std::vector<std::uint8_t>(8, 0xEE));
    // Starting a drawing on the good image is the probe for one left open by the refused copy. It
    // is stopped again at once, so that the next round starts with none open.
    ASSERT_TRUE(platform::StartDrawing(&fine)) << "a drawing was left open";
    platform::StopDrawing();
  }
  EXPECT_FALSE(platform::CopyImagePremultiplied(&fine, rows.data(), 4)) << "rows too short for the picture";
  EXPECT_FALSE(platform::CopyImagePremultiplied(nullptr, rows.data(), 8));
}

}  // namespace
