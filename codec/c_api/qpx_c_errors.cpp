// The C interface's memory and error functions.
#include "qpx/qpx.h"

#include <cstdlib>

#include "qpx/format.h"

static_assert(QPX_ERROR_NO_MEMORY == static_cast<int>(QpxError::NoMemory) &&
              QPX_ERROR_FILE_TOO_SMALL == static_cast<int>(QpxError::FileTooSmall) &&
              QPX_ERROR_BAD_MAGIC == static_cast<int>(QpxError::BadMagic) &&
              QPX_ERROR_BAD_VERSION == static_cast<int>(QpxError::BadVersion) &&
              QPX_ERROR_DECOMPRESSION_FAILED == static_cast<int>(QpxError::DecompressionFailed) &&
              QPX_ERROR_METHOD_UNAVAILABLE == static_cast<int>(QpxError::MethodUnavailable) &&
              QPX_ERROR_UNSUPPORTED_PIXEL_FORMAT == static_cast<int>(QpxError::UnsupportedPixelFormat) &&
              QPX_ERROR_INVALID_ARGUMENT == static_cast<int>(QpxError::InvalidArgument));

// The codec allocates with malloc and calloc (QpxBlock); its blocks are handed out as they are.
void qpx_free(void* p) noexcept { std::free(p); }

int qpx_last_error(void) noexcept { return static_cast<int>(QpxLastError()); }

const char* qpx_error_name(int code) noexcept { return QpxErrorName(static_cast<QpxError>(code)); }
