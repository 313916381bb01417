// The streaming inflater: zlib's inflate in pieces small enough to stay in
// the cache between inflating and placing.
#include <zlib.h>

#include <algorithm>

#include "codec/qpx_inflate.h"

namespace qpx_internal {

namespace {

constexpr std::size_t kPieceSize = 128 * 1024;

// zlib's inflate state, ended on every path.
class Inflater {
 public:
  Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ready() const { return ready_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

QpxError InflateStreaming(const CompressedData& data, PixelAssembler& assembler) {
  bool given = false;
  const StreamInput whole = [&](const std::uint8_t*& next, std::size_t& count) {
    next = given ? nullptr : data.stream;
    count = given ? 0 : data.packedSize;
    given = true;
    return QpxError::None;
  };
  return InflateStreaming(whole, data.rawSize, &assembler);
}

QpxError InflateStreaming(const StreamInput& input, std::size_t rawSize, PixelAssembler* assembler) {
  if (assembler != nullptr && !assembler->Prepare()) return QpxError::NoMemory;
  QpxBlock piece;  // for the bytes that cannot be written where they belong, and those behind the picture
  Inflater inflater;
  if (!inflater.ready()) return QpxError::DecompressionFailed;
  z_stream& z = inflater.stream();
  std::size_t produced = 0;
  for (;;) {
    if (z.avail_in == 0) {
      const std::uint8_t* next = nullptr;
      std::size_t count = 0;
      const QpxError read = input(next, count);
      if (read != QpxError::None) return read;
      z.next_in = const_cast<Bytef*>(next);
      z.avail_in = static_cast<uInt>(count);  // pieces and packedSize are below 4 GiB
    }
    std::size_t room = 0;
    std::uint8_t* destination = assembler != nullptr ? assembler->DirectDestination(room) : nullptr;
    if (destination == nullptr || room == 0) {
      if (!piece) piece = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::min(kPieceSize, rawSize)));
      if (!piece) return QpxError::NoMemory;
      destination = piece.data();
      room = piece.size();
    }
    // Never more than rawSize in all: a stream that holds more fails as uncompress would.
    room = std::min({room, kPieceSize, rawSize - produced});
    z.next_out = destination;
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t count = room - z.avail_out;
    produced += count;
    if (assembler != nullptr) {
      if (destination == piece.data()) {
        assembler->Take(piece.data(), count);  // drops what lies behind the picture
      } else {
        assembler->TookDirect(count);
      }
    }
    if (status == Z_STREAM_END) return QpxError::None;
    if (status != Z_OK) return QpxError::DecompressionFailed;  // damaged, cut short, or longer than rawSize
  }
}

}  // namespace qpx_internal
