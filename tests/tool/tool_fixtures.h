// Input pictures for the qpx tool's tests, in every format the tool reads,
// written by the loaders' fixture writers, with the BGRA pixels each must
// come back as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool_test {

struct InputFixture {
  std::string fileName;                // "png_rgba.png"
  std::vector<std::uint8_t> bytes;     // the file
  std::vector<std::uint8_t> expected;  // B, G, R, A top row first, after encode and decode
  int width = 0;
  int height = 0;
};

// Pictures with alpha that every reader keeps exactly: PNG, TIFF and BMP.
// `folder` is a scratch folder (libtiff writes through a file).
std::vector<InputFixture> PicturesWithAlpha(const std::string& folder);

// Pictures that load without alpha and come back opaque: 24-bit PNG, grey
// and palette PNG, 8-bit palette and 24-bit BMP, 24- and 32-bit TGA (TGA's
// alpha is dropped on loading).
std::vector<InputFixture> OpaquePictures();

// JPEG 2000 codestreams of four components (alpha kept exactly) and three
// (opaque), and a JPEG file (opaque; its pixels are those libjpeg decodes).
std::vector<InputFixture> JpegAndJpeg2000();

// A PNG file with alpha of a sprite of the given size (seeded).
InputFixture SpritePng(const std::string& fileName, int width, int height, std::uint32_t seed);

}  // namespace tool_test
