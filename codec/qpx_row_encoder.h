// Encoding a picture from its rows, for a caller that keeps the pixels in a
// layout of its own (a platform image). No BGRA copy of the picture and no
// copy of its transformed data is made: the filter and the channel order are
// worked out row by row as the data is needed, and zlib's stream is written
// into a block that grows to the stream's length instead of a block of the
// worst case. The file is byte for byte the one EncodeQpx writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpx/block.h"
#include "qpx/format.h"

namespace qpx_internal {

// Where the rows come from.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // Row y (0 is the top row) as width * 4 bytes of B, G, R, A: a pointer into
  // the caller's memory, or `scratch` (width * 4 bytes) filled with the row.
  // The row must stay readable until Row is asked for row y + 2.
  virtual const std::uint8_t* Row(std::size_t y, std::uint8_t* scratch) = 0;
};

// The transformed data of a picture (the filter applied, then the channel
// order) in the order a file carries it, made piece by piece from the rows.
// A channel order puts planes one after the other, so the rows are read once
// per plane.
class TransformedStream {
 public:
  TransformedStream(RowSource& rows, std::size_t width, std::size_t height, QpxFilter filter,
                    QpxChannelOrder order);

  // Gets the row buffers; false (code 1) when they cannot be had.
  bool Prepare();
  // Writes the next bytes of the data into `out`, as many as `capacity`
  // allows; returns how many. 0 once all width * height * 4 bytes are out.
  std::size_t Read(std::uint8_t* out, std::size_t capacity);

 private:
  enum class Part { Pixels, Alpha, Triples, Plane0, Plane1, Plane2, Plane3 };

  bool NextRow();
  const std::uint8_t* FilteredRow(std::size_t y);

  RowSource& rows_;
  std::size_t width_;
  std::size_t height_;
  QpxFilter filter_;
  QpxChannelOrder order_;
  Part parts_[4] = {};
  int partCount_ = 0;
  int part_ = 0;
  std::size_t nextRow_ = 0;         // of the current part
  const std::uint8_t* above_ = nullptr;  // unfiltered row nextRow_ - 1 of this part
  QpxBlock buffers_;                // two source rows, the filtered row, the reordered row
  const std::uint8_t* pending_ = nullptr;
  std::size_t pendingLength_ = 0;
};

// EncodeQpx of the picture the rows give, with the same file and the same
// codes: 1 (also for sides outside 1 ... 65535 or more than 2,147,483,647
// bytes of pixels), 9.
QpxBlock EncodeQpxRows(RowSource& rows, int width, int height, QpxFilter filter, QpxChannelOrder order,
                       QpxMethod method, int level);

}  // namespace qpx_internal
