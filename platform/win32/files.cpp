// Windows implementation of the file operations. Paths arrive as UTF-8 and
// go to the wide API; the file descriptor InputFile keeps is the C runtime's
// view of the Windows handle.
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

#include "platform/portable/one_block.h"
#include "platform/portable/pending_files.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// ReadFile and WriteFile take at most a DWORD; larger requests go in pieces.
constexpr std::size_t kMaxPiece = 1u << 30;

}  // namespace

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool InputFile::Open(const std::string& path) {
  Close();
  const std::wstring wide = win32::WideFromText(path);
  if (wide.empty()) return false;
  HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;  // folders fail here too
  // Only files on a disk: not a device such as NUL or CON, not a pipe.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return false;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return false;
  }
  fd_ = fd;
  return true;
}

std::int64_t InputFile::Length() const {
  LARGE_INTEGER size{};
  if (fd_ < 0 || !::GetFileSizeEx(HandleOf(fd_), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

std::size_t InputFile::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) return 0;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t piece = size - done < kMaxPiece ? size - done : kMaxPiece;
    DWORD got = 0;
    if (!::ReadFile(HandleOf(fd_), out + done, static_cast<DWORD>(piece), &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

void InputFile::Close() {
  if (fd_ >= 0) ::_close(fd_);  // closes the Windows handle too
  fd_ = -1;
}

namespace {

// Temporary files of writes under way, for the close notification; longer
// paths are written, just not cleaned up.
PendingFiles<wchar_t, 2048> pending;

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t piece = size - done < kMaxPiece ? size - done : kMaxPiece;
    DWORD put = 0;
    if (!::WriteFile(file, in + done, static_cast<DWORD>(piece), &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

// Marks the open file to be deleted when its last handle closes, or takes the
// mark back. While a write is under way the mark is set, so a process that is
// killed leaves no temporary file behind.
bool MarkForDeletion(HANDLE file, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteIt ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A name beside `path`, in the same folder, so that the move stays on one volume.
std::wstring TemporaryNameFor(const std::wstring& path) {
  static std::atomic<unsigned> counter{0};
  wchar_t suffix[64];
  std::swprintf(suffix, 64, L".%lu.%u.tmp", static_cast<unsigned long>(::GetCurrentProcessId()),
                counter.fetch_add(1));
  return path + suffix;
}

// Every piece of the contents into the file.
bool WriteContents(HANDLE file, FileContents& contents) {
  const void* data = nullptr;
  std::size_t size = 0;
  while (contents.Next(data, size)) {
    if (!WriteAll(file, data, size)) return false;
  }
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size) {
  OneBlock contents(data, size);
  return WriteFileReplacing(path, contents);
}

bool WriteFileReplacing(const std::string& path, FileContents& contents) {
  if (path.empty()) return false;
  const std::wstring target = win32::WideFromText(path);
  if (target.empty()) return false;
  const DWORD existing = ::GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;

  const std::wstring temporary = TemporaryNameFor(target);
  const PendingFiles<wchar_t, 2048>::Held held(pending, temporary);
  HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // A file system without the deletion mark still gets the write; only a
  // killed process would then leave the temporary file.
  const bool marked = MarkForDeletion(file, true);
  bool ok = WriteContents(file, contents);
  ok = ok && ::FlushFileBuffers(file) != 0;
  if (ok && marked) ok = MarkForDeletion(file, false);
  ok = (::CloseHandle(file) != 0) && ok;
  ok = ok && ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) ::DeleteFileW(temporary.c_str());
  return ok;
}

void RemoveUnfinishedFiles() {
  pending.ForEachPath([](const wchar_t* path) { ::DeleteFileW(path); });
}

}  // namespace platform
