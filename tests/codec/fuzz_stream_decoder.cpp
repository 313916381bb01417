// Fuzz target: any bytes as a QPX file, decoded the two ways that hold no
// second copy (read in pieces into the caller's picture; a file block turned
// into its picture in place) must give exactly what DecodeQpx gives: the same
// code, or the same sides and pixels. Pictures whose pixels alone pass 64 MiB
// are skipped, as in the decoder's target.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qpx/codec.h"
#include "codec/qpx_error.h"
#include "codec/qpx_stream_decoder.h"

namespace {

constexpr std::uint64_t kLargestPicture = 64ull * 1024 * 1024;

std::uint64_t PictureBytes(const std::uint8_t* data) {
  const std::uint64_t width = data[10] | (data[11] << 8);
  const std::uint64_t height = data[12] | (data[13] << 8);
  return width * height * 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 14 && PictureBytes(data) > kLargestPicture) return 0;
  int width = 0, height = 0;
  SetQpxLastError(QpxError::None);
  QpxBlock expected = DecodeQpx(data, size, width, height);
  const QpxError expectedError = expected ? QpxError::None : QpxLastError();
  const std::size_t picture = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;

  // In place, from a copy of the block.
  QpxBlock copy = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::max<std::size_t>(size, 1)));
  if (!copy) return 0;
  if (size > 0) std::memcpy(copy.data(), data, size);
  int inPlaceWidth = 0, inPlaceHeight = 0;
  SetQpxLastError(QpxError::None);
  QpxBlock inPlace = qpx_internal::DecodeQpxInPlace(size > 0 ? std::move(copy) : QpxBlock(), inPlaceWidth,
                                                    inPlaceHeight);
  if (static_cast<bool>(inPlace) != static_cast<bool>(expected)) std::abort();
  if (!inPlace && QpxLastError() != expectedError) std::abort();
  if (inPlace && (inPlaceWidth != width || inPlaceHeight != height || inPlace.size() < picture ||
                  (picture > 0 && std::memcmp(inPlace.data(), expected.data(), picture) != 0))) {
    std::abort();
  }

  // In pieces, through a reader, as LoadQpxImage reads a file of 18 bytes or more.
  if (size < 18) return 0;
  std::size_t at = 0;
  qpx_internal::StreamDecoder decoder(
      [&](std::uint8_t* buffer, std::size_t wanted) {
        const std::size_t count = std::min(wanted, size - at);
        std::memcpy(buffer, data + at, count);
        at += count;
        return count;
      },
      size);
  SetQpxLastError(QpxError::None);
  bool ok = decoder.ReadHeader();
  std::vector<std::uint8_t> pixels;
  if (ok) {
    pixels.assign(decoder.layout().pixelBytes, 0xA5);
    ok = decoder.DecodeInto(pixels.data());
  }
  if (ok != static_cast<bool>(expected)) std::abort();
  if (!ok && QpxLastError() != expectedError) std::abort();
  if (ok && (pixels.size() != picture || (picture > 0 && std::memcmp(pixels.data(), expected.data(), picture) != 0))) {
    std::abort();
  }
  return 0;
}
