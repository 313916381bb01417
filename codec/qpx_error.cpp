// The last-error code. One value per thread: the plug-in's host calls it from
// several threads at once, and each caller reads the code of its own failure.
#include "codec/qpx_error.h"

namespace {
thread_local QpxError lastError = QpxError::None;
}

QpxError QpxLastError() { return lastError; }
void SetQpxLastError(QpxError code) { lastError = code; }

const char* QpxErrorName(QpxError code) {
  switch (code) {
    case QpxError::None: return "no error";
    case QpxError::NoMemory: return "no memory";
    case QpxError::CannotCreateFile: return "cannot create file";
    case QpxError::CannotOpenFile: return "cannot open file";
    case QpxError::ShortRead: return "short read";
    case QpxError::FileTooSmall: return "file too small";
    case QpxError::BadMagic: return "bad magic";
    case QpxError::BadVersion: return "bad version";
    case QpxError::DecompressionFailed: return "decompression failed";
    case QpxError::MethodUnavailable: return "method unavailable";
    case QpxError::CannotCreateImage: return "cannot create image";
    case QpxError::CannotStartDrawing: return "cannot start drawing";
    case QpxError::NoDrawingBuffer: return "no drawing buffer";
    case QpxError::UnsupportedPixelFormat: return "unsupported pixel format";
    case QpxError::InvalidArgument: return "invalid argument";
  }
  return "unknown error";
}
