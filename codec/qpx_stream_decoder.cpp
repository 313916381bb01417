/*
 * Decodes files without holding a second full copy of the picture. ReadFileLayout checks the
 * header and fills the FileLayout that the other code works from. StreamDecoder pulls bytes from a
 * reader that only moves forward: ReadHeader must succeed first, and DecodeInto continues where
 * the header's read stopped, so one decoder serves one decode. Stored data go through ReadStored
 * and zlib data through Inflate. DecodeQpxInPlace wraps a compressed block in such a reader, but
 * rearranges a stored file inside its own memory.
 */
#include "codec/qpx_stream_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qpx/codec.h"

#include "codec/qpx_error.h"
#include "codec/qpx_header.h"
#include "codec/qpx_inflate.h"
#include "codec/qpx_pixel_assembler.h"
#include "codec/qpx_transforms.h"

namespace qpx_internal {

namespace {

// Read, inflated and placed at a time: small enough to stay in the cache.
constexpr std::size_t kPieceSize = 128 * 1024;

}  // namespace

// The layout is filled as the checks proceed, so after an error it may hold only some of its
// fields. On success pixelBytes fits a size_t, which later size arithmetic relies on.
QpxError ReadFileLayout(const std::uint8_t* header, std::uint64_t length, FileLayout& layout) {
  if (header == nullptr || length < kQpxMinimumFileSize) return QpxError::FileTooSmall;
  if (std::memcmp(header, kQpxMagic, sizeof kQpxMagic) != 0) return QpxError::BadMagic;
  if (header[kQpxVersionOffset] != kQpxVersion) return QpxError::BadVersion;
  layout.flags = header[kQpxFlagsOffset];
  layout.width = ReadU16(header + kQpxWidthOffset);
  layout.height = ReadU16(header + kQpxHeightOffset);
  // At most 65535 * 65535 * 4: 64 bits hold it, a 32-bit size_t may not.
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(layout.width) * layout.height * 4;
  layout.compressed = (layout.flags & FlagZlib) != 0;
  if (layout.compressed) {
    if (length < kQpxCompressedHeaderSize) return QpxError::FileTooSmall;
    const auto rawSize = static_cast<std::int32_t>(ReadU32(header + kQpxRawSizeOffset));
    layout.packedSize = ReadU32(header + kQpxPackedSizeOffset);
    // Taken as signed: a size field of 0x80000000 turns negative and is refused just as zero is.
    if (rawSize <= 0) return QpxError::NoMemory;
    layout.rawSize = static_cast<std::size_t>(rawSize);
    // Surplus raw bytes are allowed, missing ones are not: a 10 by 10 picture needs 400, so a raw
    // size of 500 passes and 399 fails.
    if (layout.packedSize > length - kQpxCompressedHeaderSize || static_cast<std::uint64_t>(rawSize) < pixelBytes) {
      return QpxError::FileTooSmall;
    }
    layout.pixelBytes = static_cast<std::size_t>(pixelBytes);  // below rawSize, a signed 32-bit value
    return QpxError::None;
  }
  if (layout.flags & FlagQuor) return QpxError::MethodUnavailable;
  if (pixelBytes == 0) return QpxError::NoMemory;
  if (length - kQpxHeaderSize < pixelBytes) return QpxError::FileTooSmall;
  if (pixelBytes > SIZE_MAX) return QpxError::NoMemory;  // as no block of that size can be had
  layout.pixelBytes = static_cast<std::size_t>(pixelBytes);
  return QpxError::None;
}

StreamDecoder::StreamDecoder(Reader reader, std::uint64_t length) : reader_(std::move(reader)), length_(length) {}

bool StreamDecoder::ReadHeader() {
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length_, sizeof header_));
  headerLength_ = reader_(header_, wanted);
  QpxError error = headerLength_ < wanted ? QpxError::ShortRead : ReadFileLayout(header_, length_, layout_);
  if (error != QpxError::None) {
    SetQpxLastError(error);
    return false;
  }
  return true;
}

bool StreamDecoder::DecodeInto(std::uint8_t* picture) {
  const QpxError error = layout_.compressed ? Inflate(picture) : ReadStored(picture);
  if (error != QpxError::None) {
    SetQpxLastError(error);
    return false;
  }
  return true;
}

QpxError StreamDecoder::ReadStored(std::uint8_t* picture) {
  if (picture == nullptr) return QpxError::None;  // nothing in stored data can be wrong
  PixelAssembler assembler(picture, layout_.pixelBytes, layout_.width, layout_.height, layout_.flags,
                           FirstPlanes::InPicture);
  if (!assembler.Prepare()) return QpxError::NoMemory;
  // The header's read took the first bytes of the data along.
  const std::size_t early = std::min(headerLength_ - kQpxHeaderSize, layout_.pixelBytes);
  assembler.Take(header_ + kQpxHeaderSize, early);
  std::size_t remaining = layout_.pixelBytes - early;
  QpxBlock piece;  // for the bytes that cannot be read where they belong
  // For a 300 by 250 picture, 300000 bytes, 299992 remain here; given enough room they arrive as
  // 131072, 131072 and 37848.
  while (remaining > 0) {
    std::size_t room = 0;
    std::uint8_t* destination = assembler.DirectDestination(room);
    if (destination == nullptr) {
      if (!piece) piece = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::min(kPieceSize, remaining)));
      if (!piece) return QpxError::NoMemory;
      destination = piece.data();
      room = piece.size();
    }
    const std::size_t wanted = std::min({room, kPieceSize, remaining});
    const std::size_t got = reader_(destination, wanted);
    // The bytes that did arrive are handed over before a short read is reported, so a failed
    // decode can leave the picture partly written.
    if (destination == piece.data()) {
      assembler.Take(piece.data(), got);
    } else {
      assembler.TookDirect(got);
    }
    if (got < wanted) return QpxError::ShortRead;
    remaining -= wanted;
  }
  assembler.Finish();
  return QpxError::None;
}

// The stream read a piece at a time through the reader, inflated by the
// decoder's streaming inflater: the same pixels and codes as DecodeQpx.
QpxError StreamDecoder::Inflate(std::uint8_t* picture) {
  PixelAssembler assembler(picture, layout_.pixelBytes, layout_.width, layout_.height, layout_.flags,
                           FirstPlanes::InPicture);
  QpxBlock input;
  std::size_t unread = layout_.packedSize;
  // Gives the inflater its next input. A count of zero without an error means the packed data are
  // used up; file bytes past packedSize are not requested. Each call overwrites the same block, so
  // the previous piece must be consumed by then.
  const StreamInput fromReader = [&](const std::uint8_t*& next, std::size_t& count) {
    count = 0;
    if (unread == 0) return QpxError::None;
    if (!input) input = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::min(kPieceSize, unread)));
    if (!input) return QpxError::NoMemory;
    const std::size_t wanted = std::min(input.size(), unread);
    if (reader_(input.data(), wanted) < wanted) return QpxError::ShortRead;
    unread -= wanted;
    next = input.data();
    count = wanted;
    return QpxError::None;
  };
  const QpxError inflated = InflateStreaming(fromReader, layout_.rawSize, picture != nullptr ? &assembler : nullptr);
  if (inflated != QpxError::None) return inflated;
  if (picture != nullptr) assembler.Finish();
  return QpxError::None;
}

namespace {

// Pixels joined per step of the in-place reordering: the part of the last
// plane they need is copied aside first, since the joined pixels overwrite it.
constexpr std::size_t kJoinPixels = 16 * 1024;

QpxBlock Fail(QpxError code) {
  SetQpxLastError(code);
  return {};
}

}  // namespace

QpxBlock DecodeQpxInPlace(QpxBlock file, int& width, int& height) {
  // Handled first so that the flags byte is not read from a block too short to hold it; DecodeQpx
  // reports the error.
  if (file.empty() || file.size() < kQpxMinimumFileSize) return DecodeQpx(file.data(), file.size(), width, height);
  if (file.data()[kQpxFlagsOffset] & FlagZlib) {
    // The stream, read from the block, inflated straight into the picture.
    std::size_t at = 0;
    StreamDecoder decoder(
        [&file, &at](std::uint8_t* buffer, std::size_t size) {
          const std::size_t count = std::min(size, file.size() - at);
          std::memcpy(buffer, file.data() + at, count);
          at += count;
          return count;
        },
        file.size());
    if (!decoder.ReadHeader()) return {};
    const FileLayout& layout = decoder.layout();
    if (layout.pixelBytes == 0) return DecodeQpx(file.data(), file.size(), width, height);  // no picture to hold
    QpxBlock pixels = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(layout.pixelBytes));
    if (!pixels || !decoder.DecodeInto(pixels.data())) return {};
    width = static_cast<int>(layout.width);
    height = static_cast<int>(layout.height);
    return pixels;
  }
  FileLayout layout;
  const QpxError error = ReadFileLayout(file.data(), file.size(), layout);
  if (error != QpxError::None) return Fail(error);

  // The data stands 14 bytes further on than the picture it becomes. Each
  // pixel i is written at 4i, never beyond the data of the pixels after it.
  std::uint8_t* bytes = file.data();
  const std::uint8_t* data = bytes + kQpxHeaderSize;
  // Cannot overflow: ReadFileLayout has already fitted four times this product into a size_t.
  const std::size_t n = layout.width * layout.height;
  if (layout.flags & FlagAlphaSort) {
    QpxBlock alpha = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(n));
    QpxBlock triples = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(3 * std::min(kJoinPixels, n)));
    if (!alpha || !triples) return {};
    std::memcpy(alpha.data(), data, n);
    for (std::size_t i = 0; i < n; i += kJoinPixels) {
      const std::size_t count = std::min(kJoinPixels, n - i);
      // With n = 20000 the first step writes pixels up to byte 65536, over the very triples it
      // reads, hence the side copy. The next step's triples start at 14 + 20000 + 49152 = 69166,
      // still untouched.
      std::memcpy(triples.data(), data + n + 3 * i, 3 * count);
      qpx_kernels::JoinTriplesAndAlpha(triples.data(), alpha.data() + i, bytes + 4 * i, count);
    }
  } else if (layout.flags & FlagChannelsSort) {
    QpxBlock planes = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(3 * n));
    QpxBlock alpha = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::min(kJoinPixels, n)));
    if (!planes || !alpha) return {};
    // The joined pixels would overrun these planes before they are used up, while alpha comes last
    // and can be saved step by step: for n = 20000 the first step ends at 65536 and the next alpha
    // starts at 76398.
    std::memcpy(planes.data(), data, 3 * n);
    for (std::size_t i = 0; i < n; i += kJoinPixels) {
      const std::size_t count = std::min(kJoinPixels, n - i);
      std::memcpy(alpha.data(), data + 3 * n + i, count);
      qpx_kernels::JoinPlanes(planes.data() + i, planes.data() + n + i, planes.data() + 2 * n + i, alpha.data(),
                              bytes + 4 * i, count);
    }
  } else {
    // memmove, because source and target overlap, just 14 bytes apart.
    std::memmove(bytes, data, layout.pixelBytes);
  }
  // The filters predict from neighbouring whole pixels, so they are undone only after the channels
  // are joined again. A filter value outside 1 to 3 leaves the bytes as they are.
  switch ((layout.flags & FilterMask) >> kQpxFilterShift) {
    case 1: qpx_kernels::UnSubFilter(bytes, layout.width, layout.height); break;
    case 2: qpx_kernels::UnUpFilter(bytes, layout.width, layout.height); break;
    case 3: qpx_kernels::UnAverageFilter(bytes, layout.width, layout.height); break;
    default: break;
  }
  // Shrinking has to wait until here, since the last data bytes lie beyond the picture's end until
  // they are moved.
  if (!file.Resize(static_cast<std::int64_t>(layout.pixelBytes))) return {};
  width = static_cast<int>(layout.width);
  height = static_cast<int>(layout.height);
  return file;
}

}  // namespace qpx_internal
