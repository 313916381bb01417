// The encoder: a BGRA buffer into a QPX file, with the caller's filter,
// channel order, method and zlib level.
#include <zlib.h>

#include <cstring>

#include "qpx/codec.h"

#include "codec/qpx_deflate.h"
#include "codec/qpx_error.h"
#include "codec/qpx_header.h"
#include "codec/qpx_internal.h"
#include "codec/qpx_transforms.h"

using namespace qpx_internal;

namespace {

// Records the code for the calling thread and yields the empty block that callers test as failure,
// so an error exit is one return statement.
QpxBlock Fail(QpxError code) {
  SetQpxLastError(code);
  return {};
}

using ForwardFilter = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, std::size_t);
using ForwardOrder = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

// Null means no filter, for None and unknown values alike. TransformFlags and TransformPixels both
// ask this function, so the header bits and the bytes written cannot disagree.
ForwardFilter FilterKernel(QpxFilter filter) {
  switch (filter) {
    case QpxFilter::Sub: return qpx_kernels::SubFilter;
    case QpxFilter::Up: return qpx_kernels::UpFilter;
    case QpxFilter::Average: return qpx_kernels::AverageFilter;
    default: return nullptr;
  }
}

ForwardOrder OrderKernel(QpxChannelOrder order) {
  switch (order) {
    case QpxChannelOrder::AlphaSort: return qpx_kernels::AlphaSort;
    case QpxChannelOrder::ChannelsSort: return qpx_kernels::ChannelsSort;
    default: return nullptr;
  }
}

}  // namespace

namespace qpx_internal {

std::uint8_t TransformFlags(QpxFilter filter, QpxChannelOrder order) {
  // The enum's number itself goes into the file. PixelAssembler shifts it back down and takes 1, 2
  // and 3 as Sub, Up and Average, so renumbering the enum would break decoding.
  std::uint8_t flags = FilterKernel(filter) ? static_cast<std::uint8_t>(static_cast<int>(filter) << kQpxFilterShift) : 0;
  if (order == QpxChannelOrder::AlphaSort) flags |= FlagAlphaSort;
  if (order == QpxChannelOrder::ChannelsSort) flags |= FlagChannelsSort;
  return flags;
}

bool TransformPixels(const std::uint8_t* pixels, std::uint8_t* dst, std::size_t width, std::size_t height,
                     QpxFilter filter, QpxChannelOrder order) {
  const std::size_t count = width * height;
  const ForwardFilter filterKernel = FilterKernel(filter);
  const ForwardOrder orderKernel = OrderKernel(order);
  if (filterKernel && orderKernel) {
    QpxBlock filtered = QpxBlock::Allocate(static_cast<std::int64_t>(count * 4));
    if (!filtered) return false;
    // The filter runs before the reordering because the decoder works backwards: it puts the
    // channels back in place first and then restores the filtered rows.
    filterKernel(pixels, filtered.data(), width, height);
    orderKernel(filtered.data(), dst, count);
  } else if (filterKernel) {
    filterKernel(pixels, dst, width, height);
  } else if (orderKernel) {
    orderKernel(pixels, dst, count);
  } else {
    std::memcpy(dst, pixels, count * 4);
  }
  return true;
}

void WriteHeader(std::uint8_t* file, int width, int height, std::uint8_t flags) {
  std::memcpy(file, kQpxMagic, sizeof kQpxMagic);
  file[kQpxVersionOffset] = kQpxVersion;
  file[kQpxFlagsOffset] = flags;
  WriteU16(file + kQpxWidthOffset, static_cast<std::uint32_t>(width));
  WriteU16(file + kQpxHeightOffset, static_cast<std::uint32_t>(height));
}

bool FinishCompressedFile(QpxBlock& file, int width, int height, std::uint8_t flags, std::size_t len,
                          std::size_t packed) {
  // FlagZlib is added here, so callers pass the transform bits alone.
  WriteHeader(file.data(), width, height, static_cast<std::uint8_t>(flags | FlagZlib));
  WriteU32(file.data() + kQpxRawSizeOffset, static_cast<std::uint32_t>(len));
  WriteU32(file.data() + kQpxPackedSizeOffset, static_cast<std::uint32_t>(packed));
  return file.Resize(static_cast<std::int64_t>(kQpxCompressedHeaderSize + packed));
}

QpxBlock StoredFallback(const std::uint8_t* pixels, int width, int height) {
  // Nothing here checks the range, so the sides must already be positive and fit the format.
  const std::size_t len = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  QpxBlock file = QpxBlock::Allocate(static_cast<std::int64_t>(kQpxHeaderSize + len));
  if (!file) return file;
  WriteHeader(file.data(), width, height, 0);
  std::memcpy(file.data() + kQpxHeaderSize, pixels, len);
  return file;
}

}  // namespace qpx_internal

namespace {

// The compressed form of the transformed data in `stored`, or an empty block
// when zlib refuses (the level, or its own lack of memory: `zlibFailed` is set)
// or the codec's allocator fails (code 1).
QpxBlock Compress(const QpxBlock& stored, int width, int height, int level, bool& zlibFailed) {
  zlibFailed = false;
  // The length is taken from the block's size, so `stored` must be exactly the plain header plus
  // the transformed pixels.
  const std::size_t len = stored.size() - kQpxHeaderSize;
  // A 10 x 10 picture has 400 bytes of data, which gives 400 + 4 + 13 = 417 bytes of room behind
  // the longer header.
  const std::size_t capacity = CompressedCapacity(len);
  QpxBlock file = QpxBlock::Allocate(static_cast<std::int64_t>(kQpxCompressedHeaderSize + capacity));
  // `zlibFailed` stays false here, which makes EncodeQpx give up instead of falling back to the
  // stored form.
  if (!file) return file;
  // Goes into compress2 as the room available and comes back as the stream's length.
  uLongf packed = static_cast<uLongf>(capacity);
  if (!CompressionMayRun() || compress2(file.data() + kQpxCompressedHeaderSize, &packed,
                                        stored.data() + kQpxHeaderSize, static_cast<uLong>(len), level) != Z_OK) {
    zlibFailed = true;
    return {};
  }
  // The flags come from the stored header, so both forms name the same transforms.
  if (!FinishCompressedFile(file, width, height, stored.data()[kQpxFlagsOffset], len, packed)) return {};
  return file;
}

}  // namespace

QpxBlock EncodeQpx(const std::uint8_t* pixels, int width, int height, QpxFilter filter, QpxChannelOrder order,
                   QpxMethod method, int level) {
  // The header holds 16-bit sides and readers take rawSize as signed 32-bit.
  if (pixels == nullptr || width < 1 || height < 1 || width > kQpxMaxSide || height > kQpxMaxSide) {
    return Fail(QpxError::NoMemory);
  }
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // Computed in 64 bits, since two 16-bit sides can pass 32 bits together: 40000 x 40000 x 4 is
  // 6,400,000,000.
  const std::uint64_t len = static_cast<std::uint64_t>(w) * h * 4;
  if (len > static_cast<std::uint64_t>(kQpxMaxPixelBytes)) return Fail(QpxError::NoMemory);

  QpxBlock file = QpxBlock::Allocate(static_cast<std::int64_t>(kQpxHeaderSize + len));
  if (!file) return file;
  // The stored form is built first whatever the method: it is the result for Stored, and the input
  // and the fallback for Zlib.
  WriteHeader(file.data(), width, height, TransformFlags(filter, order));
  if (!TransformPixels(pixels, file.data() + kQpxHeaderSize, w, h, filter, order)) return {};

  switch (method) {
    case QpxMethod::Stored:
      return file;
    case QpxMethod::Zlib: {
      bool zlibFailed = false;
      QpxBlock compressed = Compress(file, width, height, level, zlibFailed);
      // Returned even when it is longer than the stored form, as the sizes are not compared.
      if (compressed) return compressed;
      if (!zlibFailed) return {};
      // zlib refused: the stored form of the untouched pixels.
      std::memcpy(file.data() + kQpxHeaderSize, pixels, static_cast<std::size_t>(len));  // within kQpxMaxPixelBytes
      // Width and height stay valid, but the flags must go: with them a decoder would undo
      // transforms that these pixels never had.
      file.data()[kQpxFlagsOffset] = 0;
      return file;
    }
    default:
      return Fail(QpxError::MethodUnavailable);
  }
}
