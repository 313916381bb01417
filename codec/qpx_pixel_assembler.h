// Puts the transformed bytes of a QPX file, which arrive in stream order, at
// their places in the picture, and restores each row as soon as all of its
// stored bytes are there, while they are still in the cache.
//
// Without a channel order the bytes are the picture itself and can be
// written straight into the result. With one, the planes that come first
// (the alpha plane of the alpha sort; B, G and R of the channels sort) are
// kept in a side buffer, and the last part completes whole pixels as it
// arrives: each pixel of the result is written once, in order. Where memory
// counts more than speed, the first planes can instead go straight to their
// places in the result, one byte in four, and no side buffer is needed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpx/block.h"

namespace qpx_internal {

// Where the planes that a channel order puts first wait for the last part.
enum class FirstPlanes {
  Aside,      // in a side buffer; each pixel of the result is written once
  InPicture,  // at their places in the result; no side buffer
};

class PixelAssembler {
 public:
  // `buffer` is the result, `size` bytes: the width * height * 4 bytes of
  // the picture. Data beyond them is dropped. Finish defines every byte of
  // the buffer, so it needs no zero fill. `flags` is the header's. The caller
  // has checked width * height * 4 in 64 bits against what it allocated (the
  // decoder does): the products of width and height here are then exact, even
  // where size_t has 32 bits.
  PixelAssembler(std::uint8_t* buffer, std::size_t size, std::size_t width, std::size_t height, std::uint8_t flags,
                 FirstPlanes firstPlanes = FirstPlanes::Aside);

  // Gets the side buffer the channel order needs (once; later calls keep
  // it); false (code 1) when it cannot be had.
  bool Prepare();

  // Bytes of the picture: width * height * 4.
  std::size_t PictureSize() const { return 4 * pixels_; }

  // Where the next bytes of the data can be written directly, and how many
  // (`room`); nullptr when they must come through Take.
  std::uint8_t* DirectDestination(std::size_t& room);
  // `count` bytes were written at DirectDestination.
  void TookDirect(std::size_t count);
  // The next `count` bytes of the data.
  void Take(const std::uint8_t* bytes, std::size_t count);
  // All the data at once, in a block the assembler keeps until it is gone:
  // `count` bytes of it (fewer than the picture when the data ended early).
  // Instead of Prepare and Take: the planes that come first are read where
  // they lie, so no side buffer is needed.
  void TakeAll(QpxBlock data, std::size_t count);
  // The data has ended: completes the pixels and rows it did not reach.
  void Finish();

 private:
  enum class Order { None, AlphaSort, ChannelsSort };

  void CompletePixels(const std::uint8_t* last, std::size_t start, std::size_t count);
  void PlaceFirstPlanes(const std::uint8_t* bytes, std::size_t start, std::size_t count);
  void CompletePixelsInPicture(const std::uint8_t* last, std::size_t start, std::size_t count);
  void FinishInPicture();
  std::size_t CompleteRows() const;
  void RestoreRows(std::size_t rows);

  std::uint8_t* buffer_;
  std::size_t size_;
  std::size_t width_;
  std::size_t height_;
  std::size_t pixels_;
  Order order_;
  int filter_;
  std::size_t sideLength_;  // bytes of the data before the last part
  bool inPicture_;
  QpxBlock side_;
  std::size_t received_ = 0;
  std::size_t restored_ = 0;
};

}  // namespace qpx_internal
