// qpx_get_info: a QPX file's header, checked as the decoder checks it before
// it decodes, so that a file it accepts fails decoding only in its stream.
#include "qpx/qpx.h"

#include <cstring>

#include "qpx/format.h"
#include "codec/c_api/qpx_c_boundary.h"
#include "codec/qpx_header.h"

using namespace qpx_c;
using namespace qpx_internal;

namespace {

QpxError CheckHeader(const uint8_t* data, size_t size) {
  if (size < kQpxMinimumFileSize) return QpxError::FileTooSmall;
  if (std::memcmp(data, kQpxMagic, sizeof kQpxMagic) != 0) return QpxError::BadMagic;
  if (data[kQpxVersionOffset] != kQpxVersion) return QpxError::BadVersion;
  const uint8_t flags = data[kQpxFlagsOffset];
  const uint64_t pixelBytes =
      static_cast<uint64_t>(ReadU16(data + kQpxWidthOffset)) * ReadU16(data + kQpxHeightOffset) * 4;
  if (flags & FlagZlib) {
    if (size < kQpxCompressedHeaderSize) return QpxError::FileTooSmall;
    const auto rawSize = static_cast<int32_t>(ReadU32(data + kQpxRawSizeOffset));
    const uint32_t packedSize = ReadU32(data + kQpxPackedSizeOffset);
    if (rawSize <= 0) return QpxError::NoMemory;
    if (packedSize > size - kQpxCompressedHeaderSize || static_cast<uint64_t>(rawSize) < pixelBytes) {
      return QpxError::FileTooSmall;
    }
    return QpxError::None;
  }
  if (flags & FlagQuor) return QpxError::MethodUnavailable;
  if (pixelBytes == 0) return QpxError::NoMemory;
  if (size - kQpxHeaderSize < pixelBytes) return QpxError::FileTooSmall;
  return QpxError::None;
}

}  // namespace

int qpx_get_info(const uint8_t* data, size_t size, int* width, int* height, int* flags) noexcept {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (flags != nullptr) *flags = 0;
  if (data == nullptr) return static_cast<int>(Fail(QpxError::InvalidArgument, QpxError::InvalidArgument));
  const QpxError code = CheckHeader(data, size);
  if (code != QpxError::None) return static_cast<int>(Fail(code, code));
  if (width != nullptr) *width = ReadU16(data + kQpxWidthOffset);
  if (height != nullptr) *height = ReadU16(data + kQpxHeightOffset);
  if (flags != nullptr) *flags = data[kQpxFlagsOffset];
  return QPX_OK;
}
