// The decoder: a QPX file into a BGRA buffer.
//
// Every size is checked against the block before it is read: a stored-form
// block must hold 14 + width * height * 4 bytes, a compressed one 22 +
// packedSize bytes and a rawSize of at least width * height * 4. The result
// holds the picture only: data that a rawSize promises behind the picture is
// inflated and checked, but never kept. Each byte goes straight to its place
// in the picture and each completed row is restored at once (PixelAssembler).
//
// The compressed form is inflated in one call into a buffer of the picture's
// size when libdeflate is there (it is much faster than zlib's inflate);
// zlib's streaming inflate serves when libdeflate is missing, when a picture
// with a channel order is too large for a second buffer of its size, and
// whenever libdeflate refuses a stream, so that zlib's answer is the answer.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "qpx/codec.h"

#include "codec/qpx_error.h"
#include "codec/qpx_header.h"
#include "codec/qpx_inflate.h"
#include "codec/qpx_pixel_assembler.h"
#include "codec/qpx_testing.h"

using namespace qpx_internal;

namespace {

// Small enough to stay in the cache between copying and placing.
constexpr std::size_t kPieceSize = 128 * 1024;

// Above this, a picture with a channel order takes the streaming path, whose
// side buffer is a quarter or three quarters of the picture instead of a
// whole second copy.
constexpr std::size_t kSecondBufferLimit = 64 * 1024 * 1024;

// One value for the process: the seam is for tests, which set it around a decode.
std::atomic<qpx_testing::InflatePath> forcedPath{qpx_testing::InflatePath::Automatic};

QpxBlock Fail(QpxError code) {
  SetQpxLastError(code);
  return {};
}

bool UseWholeBuffer(std::size_t pixelBytes, std::uint8_t flags) {
  switch (forcedPath.load(std::memory_order_relaxed)) {
    case qpx_testing::InflatePath::Streaming: return false;
    case qpx_testing::InflatePath::WholeBuffer: return true;
    case qpx_testing::InflatePath::Automatic: break;
  }
  if (!WholeBufferInflateAvailable()) return false;
  const bool reordered = (flags & (FlagAlphaSort | FlagChannelsSort)) != 0;
  return !reordered || pixelBytes <= kSecondBufferLimit;
}

}  // namespace

namespace qpx_testing {
void ForceInflatePath(InflatePath path) { forcedPath.store(path, std::memory_order_relaxed); }
}  // namespace qpx_testing

QpxBlock DecodeQpx(const std::uint8_t* file, std::size_t length, int& width, int& height) {
  if (file == nullptr || length < kQpxMinimumFileSize) return Fail(QpxError::FileTooSmall);
  if (std::memcmp(file, kQpxMagic, sizeof kQpxMagic) != 0) return Fail(QpxError::BadMagic);
  if (file[kQpxVersionOffset] != kQpxVersion) return Fail(QpxError::BadVersion);

  const std::uint8_t flags = file[kQpxFlagsOffset];
  const std::size_t w = ReadU16(file + kQpxWidthOffset);
  const std::size_t h = ReadU16(file + kQpxHeightOffset);
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(w) * h * 4;  // at most 65535 * 65535 * 4

  QpxBlock result;
  if (flags & FlagZlib) {
    if (length < kQpxCompressedHeaderSize) return Fail(QpxError::FileTooSmall);
    const auto rawSize = static_cast<std::int32_t>(ReadU32(file + kQpxRawSizeOffset));
    const std::uint32_t packedSize = ReadU32(file + kQpxPackedSizeOffset);
    if (rawSize <= 0) return Fail(QpxError::NoMemory);
    if (packedSize > length - kQpxCompressedHeaderSize || static_cast<std::uint64_t>(rawSize) < pixelBytes) {
      return Fail(QpxError::FileTooSmall);
    }
    // From here pixelBytes <= rawSize < 2^31: it fits a size_t everywhere.
    const auto picture = static_cast<std::size_t>(pixelBytes);
    // A picture without pixels (a side of 0) still gets a block: one zero byte.
    result = picture == 0 ? QpxBlock::Allocate(1) : QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(picture));
    if (!result) return result;
    PixelAssembler assembler(result.data(), picture, w, h, flags);
    const CompressedData data{file + kQpxCompressedHeaderSize, packedSize, static_cast<std::size_t>(rawSize)};
    if (!(UseWholeBuffer(picture, flags) && InflateWholeBuffer(data, assembler))) {
      const QpxError inflated = InflateStreaming(data, assembler);
      if (inflated != QpxError::None) return Fail(inflated);
    }
    assembler.Finish();
  } else if (flags & FlagQuor) {
    return Fail(QpxError::MethodUnavailable);
  } else {
    if (pixelBytes == 0) return Fail(QpxError::NoMemory);
    if (length - kQpxHeaderSize < pixelBytes) return Fail(QpxError::FileTooSmall);
    const auto picture = static_cast<std::size_t>(pixelBytes);  // the block holds it
    result = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(picture));
    if (!result) return result;
    PixelAssembler assembler(result.data(), result.size(), w, h, flags);
    if (!assembler.Prepare()) return {};
    for (std::size_t at = 0; at < picture; at += kPieceSize) {
      assembler.Take(file + kQpxHeaderSize + at, std::min(kPieceSize, picture - at));
    }
    assembler.Finish();
  }

  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return result;
}
