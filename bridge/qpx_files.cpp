// QPX files on disk: read whole into a block, written through the platform's
// write-then-replace.
#include "codec/qpx_error.h"
#include "bridge/qpx_image.h"
#include "platform/files.h"

namespace {

QpxBlock Fail(QpxError code) {
  SetQpxLastError(code);
  return {};
}

}  // namespace

QpxBlock LoadQpxFile(const std::string& path) {
  platform::InputFile file;
  if (!file.Open(path)) return Fail(QpxError::CannotOpenFile);
  const std::int64_t length = file.Length();
  if (length < 0) return Fail(QpxError::CannotOpenFile);
  if (length < static_cast<std::int64_t>(kQpxMinimumFileSize)) return Fail(QpxError::FileTooSmall);
  QpxBlock block = QpxBlock::AllocateForOverwrite(length);  // filled by the read, or refused
  if (!block) return block;
  if (file.Read(block.data(), block.size()) != block.size()) return Fail(QpxError::ShortRead);
  return block;
}

bool WriteQpxFile(const std::string& path, const QpxBlock& file) {
  if (!platform::WriteFileReplacing(path, file.data(), file.size())) {
    SetQpxLastError(QpxError::CannotCreateFile);
    return false;
  }
  return true;
}
