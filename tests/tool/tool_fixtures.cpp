/*
 * Builds small pictures in several file formats, each paired with the BGRA pixels, top row first,
 * that the tool should produce from it. Most start from one shared sprite whose channels are
 * reordered for the format's writer, while the grey and palette pictures come from formulas that
 * give both the file's samples and the expected result. Lossless formats expect exactly what went
 * in, with alpha set to 255 where the loaded picture is opaque. JPEG instead expects what libjpeg
 * decodes from the finished file.
 */
#include "tests/tool/tool_fixtures.h"

#include <png.h>
#include <tiffio.h>

#include <array>

#include "tests/loaders/bmp_writer.h"
#include "tests/loaders/icon_tga_writers.h"
#include "tests/loaders/jp2_writer.h"
#include "tests/loaders/jpeg_writer.h"
#include "tests/loaders/png_writer.h"
#include "tests/loaders/tiff_writer.h"
#include "tests/support/test_images.h"

namespace tool_test {
namespace {

// A 24-bit row is 13 * 3 = 39 bytes and is padded to 40 in a BMP; an 8-bit row of 13 is padded to
// 16.
constexpr int kW = 13;  // odd: 24-bit and palette rows need padding
constexpr int kH = 7;

// Made once on first use and then shared by reference, so callers that need changes work on a
// copy.
const std::vector<std::uint8_t>& Sprite() {
  static const auto sprite = qpx_test::MakeSprite(kW, kH, 7);
  return sprite;
}
// Points at the four bytes B, G, R, A of one pixel. x must be below 13 and y below 7, as nothing
// checks them. At(2, 1) starts at byte (1 * 13 + 2) * 4 = 60.
const std::uint8_t* At(int x, int y) { return &Sprite()[(static_cast<std::size_t>(y) * kW + x) * 4]; }

// Takes its argument by value, so passing Sprite() leaves the shared sprite as it is.
std::vector<std::uint8_t> Opaque(std::vector<std::uint8_t> bgra) {
  for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
  return bgra;
}

// Each pixel's bytes in the given order of B (0), G (1), R (2) and A (3), top row first.
std::vector<std::uint8_t> Samples(const std::vector<std::uint8_t>& bgra, std::initializer_list<int> order) {
  std::vector<std::uint8_t> out;
  // With the order {2, 1, 0, 3}, a pixel 10, 20, 30, 40 comes out as 30, 20, 10, 40, which is
  // RGBA. Leaving out 3 drops alpha.
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    for (const int k : order) out.push_back(bgra[i + static_cast<std::size_t>(k)]);
  }
  return out;
}

InputFixture Fixture(std::string fileName, std::vector<std::uint8_t> bytes, std::vector<std::uint8_t> expected) {
  return {std::move(fileName), std::move(bytes), std::move(expected), kW, kH};
}

// The cast keeps the low eight bits: at (12, 6) the sum is 228 + 186 = 414, which becomes 158.
std::uint8_t Grey(int x, int y) { return static_cast<std::uint8_t>(x * 19 + y * 31); }
// Stays within 0 to 15, so it fits the 16 colours of PaletteBgr. At (12, 6) it is 78 % 16 = 14.
int PaletteIndex(int x, int y) { return (x * 5 + y * 3) % 16; }
// For i from 0 to 15 none of the three values leaves the range of a byte; the largest are 243, 250
// and 105.
std::array<std::uint8_t, 3> PaletteBgr(int i) {
  return {static_cast<std::uint8_t>(i * 16 + 3), static_cast<std::uint8_t>(250 - i * 9), static_cast<std::uint8_t>(i * 7)};
}

// What a palette picture comes back as.
std::vector<std::uint8_t> PaletteExpected() {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const auto bgr = PaletteBgr(PaletteIndex(x, y));
      out.insert(out.end(), {bgr[0], bgr[1], bgr[2], 255});
    }
  }
  return out;
}

}  // namespace

InputFixture SpritePng(const std::string& fileName, int width, int height, std::uint32_t seed) {
  const std::vector<std::uint8_t> bgra = qpx_test::MakeSprite(width, height, seed);
  loaders_test::PngPicture png;
  png.width = width;
  png.height = height;
  png.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  // PNG stores RGBA while the expected pixels stay BGRA, so a loader that forgets to swap red and
  // blue is caught.
  png.rows = Samples(bgra, {2, 1, 0, 3});
  return {fileName, loaders_test::EncodePng(png), bgra, width, height};
}

std::vector<InputFixture> PicturesWithAlpha(const std::string& folder) {
  std::vector<InputFixture> fixtures;
  InputFixture png = SpritePng("png_rgba.png", kW, kH, 7);
  fixtures.push_back(std::move(png));

  loaders_test::TiffPicture tiff;
  tiff.width = kW;
  tiff.height = kH;
  // Unassociated alpha means the colours are not multiplied by alpha, so the sprite's samples must
  // come back unchanged.
  tiff.extraSamples = {EXTRASAMPLE_UNASSALPHA};
  tiff.samples = Samples(Sprite(), {2, 1, 0, 3});
  fixtures.push_back(Fixture("tiff_rgba.tif", loaders_test::EncodeTiff(tiff, folder), Sprite()));

  loaders_test::DibLayout bmp = loaders_test::MakeDibLayout(kW, kH, false, 32, 40);
  bmp.pixels = loaders_test::PackRows(kW, kH, 32, false, [](int x, int y) {
    const std::uint8_t* p = At(x, y);
    // Blue goes into the lowest byte and alpha into the highest. Alpha is widened to an unsigned
    // type first because an alpha of 128 or more shifted by 24 does not fit in a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
  });
  fixtures.push_back(Fixture("bmp_bgra.bmp", loaders_test::EncodeBmp(bmp), Sprite()));
  return fixtures;
}

// In these pictures alpha is either absent from the file or ignored on loading, so each expected
// pixel ends in 255.
std::vector<InputFixture> OpaquePictures() {
  std::vector<InputFixture> fixtures;

  loaders_test::PngPicture rgb;
  rgb.width = kW;
  rgb.height = kH;
  rgb.colorType = PNG_COLOR_TYPE_RGB;
  rgb.rows = Samples(Sprite(), {2, 1, 0});
  fixtures.push_back(Fixture("png_rgb.png", loaders_test::EncodePng(rgb), Opaque(Sprite())));

  loaders_test::PngPicture grey;
  grey.width = kW;
  grey.height = kH;
  grey.colorType = PNG_COLOR_TYPE_GRAY;
  std::vector<std::uint8_t> greyExpected;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      grey.rows.push_back(Grey(x, y));
      greyExpected.insert(greyExpected.end(), {Grey(x, y), Grey(x, y), Grey(x, y), 255});
    }
  }
  fixtures.push_back(Fixture("png_grey.png", loaders_test::EncodePng(grey), greyExpected));

  loaders_test::PngPicture palette;
  palette.width = kW;
  palette.height = kH;
  palette.colorType = PNG_COLOR_TYPE_PALETTE;
  for (int i = 0; i < 16; ++i) {
    const auto bgr = PaletteBgr(i);
    // The PNG palette is in R, G, B order, hence the reversed indices; the BMP palette below takes
    // the colours as they are.
    palette.paletteRgb.insert(palette.paletteRgb.end(), {bgr[2], bgr[1], bgr[0]});
    palette.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 16));  // dropped: the picture loads opaque
  }
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) palette.rows.push_back(static_cast<std::uint8_t>(PaletteIndex(x, y)));
  }
  fixtures.push_back(Fixture("png_palette.png", loaders_test::EncodePng(palette), PaletteExpected()));

  loaders_test::DibLayout bmp8 = loaders_test::MakeDibLayout(kW, kH, false, 8, 40);
  // Fills all 256 entries by repeating the 16 colours, although the pixels use only the first 16.
  for (int i = 0; i < 256; ++i) bmp8.palette.push_back(PaletteBgr(i % 16));
  bmp8.pixels = loaders_test::PackRows(kW, kH, 8, false,
                                       [](int x, int y) { return static_cast<std::uint32_t>(PaletteIndex(x, y)); });
  fixtures.push_back(Fixture("bmp_palette.bmp", loaders_test::EncodeBmp(bmp8), PaletteExpected()));

  loaders_test::DibLayout bmp24 = loaders_test::MakeDibLayout(kW, kH, true, 24, 40);
  bmp24.pixels = loaders_test::PackRows(kW, kH, 24, true, [](int x, int y) {
    const std::uint8_t* p = At(x, y);
    return p[0] | (p[1] << 8) | (p[2] << 16);
  });
  fixtures.push_back(Fixture("bmp_bgr.bmp", loaders_test::EncodeBmp(bmp24), Opaque(Sprite())));

  for (const int bits : {24, 32}) {
    loaders_test::TgaLayout tga;
    tga.imageType = 2;
    tga.width = kW;
    tga.height = kH;
    tga.bits = bits;
    tga.descriptor = static_cast<std::uint8_t>(0x20 | (bits == 32 ? 8 : 0));  // top row first
    // The 32-bit file carries the sprite's real alpha, yet the expected picture is opaque for both
    // depths.
    tga.data = bits == 32 ? Sprite() : Samples(Sprite(), {0, 1, 2});
    fixtures.push_back(Fixture("tga_" + std::to_string(bits) + ".tga", loaders_test::EncodeTga(tga), Opaque(Sprite())));
  }
  return fixtures;
}

std::vector<InputFixture> JpegAndJpeg2000() {
  std::vector<InputFixture> fixtures;
  // Four components include alpha and must bring it back; three have none and come out opaque.
  for (const int components : {4, 3}) {
    loaders_test::Jp2Picture j2k{kW, kH, 8, false, 1, std::vector<std::vector<std::int32_t>>(static_cast<std::size_t>(components))};
    for (std::size_t i = 0; i < Sprite().size(); i += 4) {
      // The writer wants one plane for each component, so the BGRA pixels are taken apart in the
      // order R, G, B, A. With three components the alpha value is not used.
      const int rgba[4] = {Sprite()[i + 2], Sprite()[i + 1], Sprite()[i], Sprite()[i + 3]};
      for (int c = 0; c < components; ++c) j2k.planes[static_cast<std::size_t>(c)].push_back(rgba[c]);
    }
    fixtures.push_back(Fixture("j2k_" + std::to_string(components) + ".j2k", loaders_test::EncodeJ2k(j2k),
                               components == 4 ? Sprite() : Opaque(Sprite())));
  }

  loaders_test::JpegPicture jpeg;
  jpeg.width = kW;
  jpeg.height = kH;
  jpeg.samples = Samples(Sprite(), {2, 1, 0});
  std::vector<std::uint8_t> file = loaders_test::EncodeJpeg(jpeg);
  std::vector<std::uint8_t> expected;
  // The decoding must come before the file is moved into the fixture below. It gives three bytes
  // for each pixel, and the loop adds 255 as alpha.
  const std::vector<std::uint8_t> bgr = loaders_test::DecodeJpegWithLibjpeg(file);
  for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) expected.insert(expected.end(), {bgr[i], bgr[i + 1], bgr[i + 2], 255});
  fixtures.push_back(Fixture("photo.jpg", std::move(file), std::move(expected)));
  return fixtures;
}

}  // namespace tool_test
