#include "codec/qpx_pixel_assembler.h"

#include <algorithm>
#include <cstring>

#include "qpx/format.h"
#include "codec/qpx_transforms.h"

namespace qpx_internal {

PixelAssembler::PixelAssembler(std::uint8_t* buffer, std::size_t size, std::size_t width, std::size_t height,
                               std::uint8_t flags, FirstPlanes firstPlanes)
    : buffer_(buffer),
      size_(size),
      width_(width),
      height_(height),
      pixels_(width * height),
      order_((flags & FlagAlphaSort)      ? Order::AlphaSort
             : (flags & FlagChannelsSort) ? Order::ChannelsSort
                                          : Order::None),
      filter_((flags & FilterMask) >> kQpxFilterShift),
      sideLength_(order_ == Order::AlphaSort      ? pixels_
                  : order_ == Order::ChannelsSort ? 3 * pixels_
                                                  : 0),
      inPicture_(firstPlanes == FirstPlanes::InPicture) {}

bool PixelAssembler::Prepare() {
  if (sideLength_ == 0 || inPicture_ || side_) return true;
  side_ = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(sideLength_));
  return static_cast<bool>(side_);
}

std::uint8_t* PixelAssembler::DirectDestination(std::size_t& room) {
  if (received_ < sideLength_) {
    if (inPicture_) {
      room = 0;
      return nullptr;
    }
    room = sideLength_ - received_;
    return side_.data() + received_;
  }
  if (order_ == Order::None || received_ >= 4 * pixels_) {
    room = size_ - received_;
    return buffer_ + received_;
  }
  room = 0;
  return nullptr;
}

void PixelAssembler::TookDirect(std::size_t count) {
  received_ = std::min(size_, received_ + count);
  RestoreRows(CompleteRows());
}

void PixelAssembler::Take(const std::uint8_t* bytes, std::size_t count) {
  count = std::min(count, size_ - received_);
  const std::size_t end = received_ + count;
  while (received_ < end) {
    const std::uint8_t* piece = bytes + (count - (end - received_));
    std::size_t length = end - received_;
    if (received_ < sideLength_) {
      length = std::min(length, sideLength_ - received_);
      if (inPicture_) {
        PlaceFirstPlanes(piece, received_, length);
      } else {
        std::memcpy(side_.data() + received_, piece, length);
      }
    } else if (order_ != Order::None && received_ < 4 * pixels_) {
      length = std::min(length, 4 * pixels_ - received_);
      if (inPicture_) {
        CompletePixelsInPicture(piece, received_ - sideLength_, length);
      } else {
        CompletePixels(piece, received_ - sideLength_, length);
      }
    } else {
      std::memcpy(buffer_ + received_, piece, length);
    }
    received_ += length;
  }
  RestoreRows(CompleteRows());
}

void PixelAssembler::TakeAll(QpxBlock data, std::size_t count) {
  constexpr std::size_t kPiece = 128 * 1024;  // joined and restored while in the cache
  count = std::min(count, size_);
  side_ = std::move(data);  // its first sideLength_ bytes are the side part
  received_ = std::min(count, sideLength_);
  for (std::size_t at = received_; at < count; at += kPiece) Take(side_.data() + at, std::min(kPiece, count - at));
}

// Writes the pixels that the last part's bytes [start, start + count) reach,
// with the side buffer's bytes. A pixel cut by a piece's edge gets its bytes
// one by one.
void PixelAssembler::CompletePixels(const std::uint8_t* last, std::size_t start, std::size_t count) {
  const std::uint8_t* side = side_.data();
  if (order_ == Order::ChannelsSort) {
    qpx_kernels::JoinPlanes(side + start, side + pixels_ + start, side + 2 * pixels_ + start, last,
                            buffer_ + start * 4, count);
    return;
  }
  std::size_t pixel = start / 3;
  std::size_t channel = start % 3;
  std::size_t i = 0;
  auto putByte = [&](std::uint8_t value) {
    buffer_[pixel * 4 + channel] = value;
    buffer_[pixel * 4 + 3] = side[pixel];
    if (++channel == 3) {
      channel = 0;
      ++pixel;
    }
  };
  for (; channel != 0 && i < count; ++i) putByte(last[i]);
  const std::size_t whole = (count - i) / 3;
  qpx_kernels::JoinTriplesAndAlpha(last + i, side + pixel, buffer_ + pixel * 4, whole);
  i += whole * 3;
  pixel += whole;
  for (; i < count; ++i) putByte(last[i]);
}

// Bytes [start, start + count) of the first planes, each to its byte of its pixel.
void PixelAssembler::PlaceFirstPlanes(const std::uint8_t* bytes, std::size_t start, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const std::size_t at = start + done;
    const std::size_t plane = order_ == Order::AlphaSort ? 3 : at / pixels_;
    const std::size_t first = order_ == Order::AlphaSort ? at : at % pixels_;
    const std::size_t run = std::min(count - done, pixels_ - first);
    std::uint8_t* out = buffer_ + first * 4 + plane;
    for (std::size_t i = 0; i < run; ++i) out[4 * i] = bytes[done + i];
    done += run;
  }
}

// The last part's bytes [start, start + count) around the first planes'
// bytes already in place: the B, G, R triples of the alpha sort, or the A
// plane of the channels sort.
void PixelAssembler::CompletePixelsInPicture(const std::uint8_t* last, std::size_t start, std::size_t count) {
  if (order_ == Order::ChannelsSort) {
    std::uint8_t* out = buffer_ + start * 4 + 3;
    for (std::size_t i = 0; i < count; ++i) out[4 * i] = last[i];
    return;
  }
  std::size_t pixel = start / 3;
  std::size_t channel = start % 3;
  std::size_t i = 0;
  auto putByte = [&](std::uint8_t value) {
    buffer_[pixel * 4 + channel] = value;
    if (++channel == 3) {
      channel = 0;
      ++pixel;
    }
  };
  for (; channel != 0 && i < count; ++i) putByte(last[i]);
  // Whole triples; the last one byte by byte, so that no load passes the piece.
  for (; i + 4 <= count; i += 3, ++pixel) {
    std::uint32_t colour, kept;
    std::memcpy(&colour, last + i, 4);
    std::memcpy(&kept, buffer_ + pixel * 4, 4);
    const std::uint32_t joined = (colour & 0x00FFFFFFu) | (kept & 0xFF000000u);  // little-endian B, G, R, A
    std::memcpy(buffer_ + pixel * 4, &joined, 4);
  }
  for (; i < count; ++i) putByte(last[i]);
}

// Finish when the first planes went into the picture: every byte of a pixel
// whose stored byte never arrived becomes 0, as with the side buffer.
void PixelAssembler::FinishInPicture() {
  if (order_ == Order::AlphaSort) {
    for (std::size_t i = std::min(received_, pixels_); i < pixels_; ++i) buffer_[i * 4 + 3] = 0;
    const std::size_t arrived = received_ > pixels_ ? received_ - pixels_ : 0;  // bytes of the triples
    for (std::size_t t = arrived; t < 3 * pixels_; ++t) buffer_[(t / 3) * 4 + t % 3] = 0;
  } else {
    for (std::size_t plane = 0; plane < 4; ++plane) {
      const std::size_t planeStart = plane * pixels_;
      const std::size_t arrived = received_ > planeStart ? std::min(received_ - planeStart, pixels_) : 0;
      for (std::size_t i = arrived; i < pixels_; ++i) buffer_[i * 4 + plane] = 0;
    }
  }
  const std::size_t written = std::max(received_, 4 * pixels_);
  if (written < size_) std::memset(buffer_ + written, 0, size_ - written);
  RestoreRows(height_);
}

void PixelAssembler::Finish() {
  if (inPicture_ && order_ != Order::None) {
    FinishInPicture();
    return;
  }
  // Data that ended early leaves its missing bytes 0: the picture's pixels
  // the last part never reached take their side bytes (0 where the side
  // buffer was not reached either), and everything else not written is zeroed.
  const std::size_t picture = 4 * pixels_;
  auto sideByte = [&](std::size_t at) -> std::uint8_t { return at < received_ ? side_.data()[at] : 0; };
  if (order_ == Order::AlphaSort) {
    const std::size_t arrived = received_ > pixels_ ? received_ - pixels_ : 0;  // bytes of the triples
    std::size_t pixel = arrived / 3;
    if (arrived % 3 != 0 && pixel < pixels_) {
      for (std::size_t c = arrived % 3; c < 3; ++c) buffer_[pixel * 4 + c] = 0;
      ++pixel;
    }
    for (; pixel < pixels_; ++pixel) {
      buffer_[pixel * 4] = buffer_[pixel * 4 + 1] = buffer_[pixel * 4 + 2] = 0;
      buffer_[pixel * 4 + 3] = sideByte(pixel);
    }
  } else if (order_ == Order::ChannelsSort) {
    const std::size_t arrived = received_ > 3 * pixels_ ? received_ - 3 * pixels_ : 0;  // bytes of the A plane
    for (std::size_t pixel = std::min(arrived, pixels_); pixel < pixels_; ++pixel) {
      for (std::size_t c = 0; c < 3; ++c) buffer_[pixel * 4 + c] = sideByte(c * pixels_ + pixel);
      buffer_[pixel * 4 + 3] = 0;
    }
  }
  const std::size_t written = order_ == Order::None ? received_ : std::max(received_, picture);
  if (written < size_) std::memset(buffer_ + written, 0, size_ - written);
  RestoreRows(height_);
}

// Rows whose stored bytes have all arrived: the picture's rows in stream
// order; with a channel order once the last part has reached their end.
std::size_t PixelAssembler::CompleteRows() const {
  if (pixels_ == 0) return height_;
  std::size_t rows = 0;
  switch (order_) {
    case Order::None: rows = received_ / (4 * width_); break;
    case Order::AlphaSort: rows = received_ <= pixels_ ? 0 : (received_ - pixels_) / (3 * width_); break;
    case Order::ChannelsSort: rows = received_ <= 3 * pixels_ ? 0 : (received_ - 3 * pixels_) / width_; break;
  }
  return std::min(rows, height_);
}

void PixelAssembler::RestoreRows(std::size_t rows) {
  if (pixels_ == 0 || filter_ == 0) {
    restored_ = std::max(restored_, rows);
    return;
  }
  const std::size_t rowBytes = width_ * 4;
  for (; restored_ < rows; ++restored_) {
    std::uint8_t* row = buffer_ + restored_ * rowBytes;
    const std::uint8_t* above = restored_ == 0 ? nullptr : row - rowBytes;
    switch (filter_) {
      case 1: qpx_kernels::UnSubRow(row, width_); break;
      case 2: qpx_kernels::UnUpRow(row, above, width_); break;
      case 3: qpx_kernels::UnAverageRow(row, above, width_); break;
      default: break;
    }
  }
}

}  // namespace qpx_internal
