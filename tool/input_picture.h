// Input images for `encode`: every kind the converter loads, read into a BGRA
// buffer. Pictures without alpha (24-bit, grey, palette) come out opaque.
#pragma once

#include <string>

#include "qpx/block.h"

namespace qpx_tool {

struct InputPicture {
  QpxBlock bgra;  // width * height * 4 bytes, top row first; empty on failure
  int width = 0;
  int height = 0;
  std::string error;  // why there is no picture
};

// Reads and decodes the image file at `path`. Safe to call from several
// threads at once: the image is held by the caller, in no slot of the facility.
InputPicture ReadInputPicture(const std::string& path);

}  // namespace qpx_tool
