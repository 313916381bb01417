// The decoder: a QPX file into a BGRA buffer.
//
// Every size is checked against the block before it is read: a stored-form
// block must hold 14 + width * height * 4 bytes, a compressed one 22 +
// packedSize bytes and a rawSize of at least width * height * 4. The data is
// inflated piece by piece; each piece goes straight to its place in the
// picture and each completed row is restored at once (PixelAssembler).
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "qpx/codec.h"

#include "codec/qpx_error.h"
#include "codec/qpx_header.h"
#include "codec/qpx_pixel_assembler.h"

using namespace qpx_internal;

namespace {

// Small enough to stay in the cache between inflating and placing.
constexpr std::size_t kPieceSize = 128 * 1024;

QpxBlock Fail(QpxError code) {
  SetQpxLastError(code);
  return {};
}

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

// Inflates the stream into `result` (rawSize bytes) through the assembler.
// It succeeds exactly when zlib's one-shot uncompress into rawSize bytes
// would: the stream is complete, intact and no longer than rawSize. The
// code on failure: 8, or 1 when a buffer cannot be had.
QpxError InflateInto(const std::uint8_t* stream, std::uint32_t packedSize, QpxBlock& result,
                     PixelAssembler& assembler) {
  if (!assembler.Prepare()) return QpxError::NoMemory;
  QpxBlock piece;  // for the bytes that cannot be written where they belong
  Inflater inflater;
  if (!inflater.ready()) return QpxError::DecompressionFailed;
  z_stream& z = inflater.stream();
  z.next_in = const_cast<Bytef*>(stream);
  z.avail_in = packedSize;
  for (;;) {
    std::size_t room = 0;
    std::uint8_t* destination = assembler.DirectDestination(room);
    if (destination == nullptr) {
      if (!piece) {
        piece = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::min(kPieceSize, result.size())));
      }
      if (!piece) return QpxError::NoMemory;
      destination = piece.data();
      room = piece.size();
    }
    room = std::min({room, kPieceSize, result.size() - static_cast<std::size_t>(z.total_out)});
    z.next_out = destination;
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = room - z.avail_out;
    if (destination == piece.data()) {
      assembler.Take(piece.data(), produced);
    } else {
      assembler.TookDirect(produced);
    }
    if (status == Z_STREAM_END) return QpxError::None;
    if (status != Z_OK) return QpxError::DecompressionFailed;  // damaged, cut short, or longer than rawSize
  }
}

}  // namespace

QpxBlock DecodeQpx(const std::uint8_t* file, std::size_t length, int& width, int& height) {
  if (file == nullptr || length < kQpxMinimumFileSize) return Fail(QpxError::FileTooSmall);
  if (std::memcmp(file, kQpxMagic, sizeof kQpxMagic) != 0) return Fail(QpxError::BadMagic);
  if (file[kQpxVersionOffset] != kQpxVersion) return Fail(QpxError::BadVersion);

  const std::uint8_t flags = file[kQpxFlagsOffset];
  const std::size_t w = ReadU16(file + kQpxWidthOffset);
  const std::size_t h = ReadU16(file + kQpxHeightOffset);
  const std::size_t pixelBytes = w * h * 4;  // at most 65535 * 65535 * 4, fits 64 bits

  QpxBlock result;
  if (flags & FlagZlib) {
    if (length < kQpxCompressedHeaderSize) return Fail(QpxError::FileTooSmall);
    const auto rawSize = static_cast<std::int32_t>(ReadU32(file + kQpxRawSizeOffset));
    const std::uint32_t packedSize = ReadU32(file + kQpxPackedSizeOffset);
    if (rawSize <= 0) return Fail(QpxError::NoMemory);
    if (packedSize > length - kQpxCompressedHeaderSize || static_cast<std::size_t>(rawSize) < pixelBytes) {
      return Fail(QpxError::FileTooSmall);
    }
    result = QpxBlock::AllocateForOverwrite(rawSize);  // every byte is written by the assembler
    if (!result) return result;
    PixelAssembler assembler(result.data(), result.size(), w, h, flags);
    const QpxError inflated = InflateInto(file + kQpxCompressedHeaderSize, packedSize, result, assembler);
    if (inflated != QpxError::None) return Fail(inflated);
    assembler.Finish();
  } else if (flags & FlagQuor) {
    return Fail(QpxError::MethodUnavailable);
  } else {
    if (pixelBytes == 0) return Fail(QpxError::NoMemory);
    if (length - kQpxHeaderSize < pixelBytes) return Fail(QpxError::FileTooSmall);
    result = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(pixelBytes));
    if (!result) return result;
    PixelAssembler assembler(result.data(), result.size(), w, h, flags);
    if (!assembler.Prepare()) return {};
    for (std::size_t at = 0; at < pixelBytes; at += kPieceSize) {
      assembler.Take(file + kQpxHeaderSize + at, std::min(kPieceSize, pixelBytes - at));
    }
    assembler.Finish();
  }

  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return result;
}
