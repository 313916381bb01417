// Decoding without a second whole copy of the picture's bytes: a file read in
// pieces straight into pixel memory the caller provides (a platform image),
// and a stored-form file block turned into its picture in place. Both give
// the pixels and the codes DecodeQpx gives for the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "qpx/block.h"
#include "qpx/format.h"

namespace qpx_internal {

// What a file's header says, once it has passed DecodeQpx's checks.
struct FileLayout {
  std::uint8_t flags = 0;
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t pixelBytes = 0;  // width * height * 4
  bool compressed = false;
  std::size_t rawSize = 0;     // compressed form only
  std::uint32_t packedSize = 0;
};

// Checks the header of a file of `length` bytes, in DecodeQpx's order, from
// its first min(length, 22) bytes. Codes 5, 6, 7, 1, 9.
QpxError ReadFileLayout(const std::uint8_t* header, std::uint64_t length, FileLayout& layout);

class StreamDecoder {
 public:
  // Reads the file's next bytes into `buffer`, up to `size`; fewer only at
  // the file's end or on a failed read.
  using Reader = std::function<std::size_t(std::uint8_t* buffer, std::size_t size)>;

  // `length` is the file's length, at least 18 bytes.
  StreamDecoder(Reader reader, std::uint64_t length);

  // Reads and checks the header: code 4 when it cannot be read, else as
  // ReadFileLayout. The layout is valid after a success.
  bool ReadHeader();
  const FileLayout& layout() const { return layout_; }

  // Decodes the data into `picture`, width * height * 4 bytes of B, G, R, A
  // with the top row first, which need not be cleared; with nullptr only
  // checks the data, as DecodeQpx would. Codes 4, 8, 1.
  bool DecodeInto(std::uint8_t* picture);

 private:
  QpxError ReadStored(std::uint8_t* picture);
  QpxError Inflate(std::uint8_t* picture);

  Reader reader_;
  std::uint64_t length_;
  FileLayout layout_;
  std::uint8_t header_[22] = {};
  std::size_t headerLength_ = 0;
};

// DecodeQpx of a file block that the call takes over, with the same pixels
// and codes, holding little beside the file and the picture: for the stored
// form the picture is made in the file's own memory, which needs a side copy
// only of the planes a channel order puts first (the alpha plane of the alpha
// sort, three planes of the channels sort); the compressed form is inflated
// straight into a picture of width * height * 4 bytes. The block is released
// before the call returns, except where it becomes the picture.
QpxBlock DecodeQpxInPlace(QpxBlock file, int& width, int& height);

}  // namespace qpx_internal
