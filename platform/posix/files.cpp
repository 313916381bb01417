// POSIX implementation of the file operations.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

std::int64_t InputFile::Length() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::size_t InputFile::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) return 0;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd_, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// Temporary files of writes under way, kept in fixed storage so that a signal
// handler can remove them without allocating.
constexpr int kPendingSlots = 64;
constexpr std::size_t kPendingPathMax = 4096;
struct PendingFile {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false};
  char path[kPendingPathMax];
};
std::array<PendingFile, kPendingSlots> pending;

// Claims a slot for `path`; -1 when the path is too long or all slots are taken
// (the write still goes ahead, it just cannot be cleaned up from a signal).
int RememberPending(const std::string& path) {
  if (path.size() >= kPendingPathMax) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    bool expected = false;
    if (pending[i].used.compare_exchange_strong(expected, true)) {
      std::memcpy(pending[i].path, path.c_str(), path.size() + 1);
      pending[i].ready.store(true, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void ForgetPending(int slot) {
  if (slot < 0) return;
  pending[slot].ready.store(false, std::memory_order_release);
  pending[slot].used.store(false, std::memory_order_release);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(fd, in + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// A name beside `path`, in the same folder, so that the rename stays on one file system.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter.fetch_add(1));
  return path + suffix;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size) {
  if (path.empty()) return false;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return false;

  const std::string temporary = TemporaryNameFor(path);
  const int slot = RememberPending(temporary);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    ForgetPending(slot);
    return false;
  }
  bool ok = WriteAll(fd, data, size);
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  ForgetPending(slot);
  return ok;
}

void RemoveUnfinishedFiles() {
  for (PendingFile& file : pending) {
    if (file.ready.load(std::memory_order_acquire)) ::unlink(file.path);
  }
}

}  // namespace platform
