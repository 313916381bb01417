// POSIX implementation of the file operations.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/portable/one_block.h"
#include "platform/portable/pending_files.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/files_testing.h"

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
    const ssize_t got = posix::ReadOnce(fd_, out + done, size - done);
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

// Temporary files of writes under way, for the interrupt cleanup.
PendingFiles<char, 4096> pending;

// The temporary name of a write under way, known to the interrupt cleanup
// from construction to destruction.
class PendingName {
 public:
  explicit PendingName(std::string path) : path_(std::move(path)), held_(pending, path_) {}
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string path_;
  PendingFiles<char, 4096>::Held held_;
};

std::atomic<files_testing::WrittenHook> writtenHook{nullptr};
std::atomic<bool> unnamedFilesAllowed{true};

// Every byte into the file, then the test seam's say.
bool WriteContents(int fd, FileContents& contents) {
  std::size_t total = 0;
  const void* data = nullptr;
  std::size_t size = 0;
  while (contents.Next(data, size)) {
    if (!posix::WriteAll(fd, data, size)) return false;
    total += size;
  }
  const files_testing::WrittenHook hook = writtenHook.load();
  return hook == nullptr || hook(total);
}

// A name beside `path`, in the same folder, so that the rename stays on one file system.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter.fetch_add(1));
  return path + suffix;
}

// The folder that holds `path`.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes the folder's new entries last: a rename or a new name reaches the disk
// with the folder. Some file systems cannot sync a folder; the file itself
// is on the disk by then, so a failure here fails nothing.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A file with no name in `folder`, gone with its descriptor unless it is
// given one; -1 where the file system (or the test seam) has none.
int OpenUnnamedFile(const std::string& folder) {
#if defined(O_TMPFILE)
  if (!unnamedFilesAllowed.load()) return -1;
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)folder;
  return -1;
#endif
}

constexpr int kCannotNameDescriptors = -1;

// Gives the unnamed file of `fd` the name `path`: 0, the errno of the failure
// (EEXIST when something has that name already), or kCannotNameDescriptors
// where this process has no way to do it.
int NameUnnamedFile(int fd, const char* path) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return error;
  // Without /proc, a process with the privilege may name the descriptor itself.
  if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
  return errno == EEXIST ? EEXIST : kCannotNameDescriptors;
}

enum class Outcome { Written, Failed, Unsupported };

// Puts the complete unnamed file of `fd` at `path`. An existing file is
// replaced through a temporary name given to the complete file just before
// the rename: only a kill between those two calls can leave that name behind.
Outcome NameCompleteFile(int fd, const std::string& path) {
  const int error = NameUnnamedFile(fd, path.c_str());
  if (error == 0) return Outcome::Written;
  if (error == kCannotNameDescriptors) return Outcome::Unsupported;
  if (error != EEXIST) return Outcome::Failed;
  const PendingName temporary(TemporaryNameFor(path));
  if (NameUnnamedFile(fd, temporary.c_str()) != 0) return Outcome::Failed;
  if (::rename(temporary.c_str(), path.c_str()) == 0) return Outcome::Written;
  ::unlink(temporary.c_str());
  return Outcome::Failed;
}

// The write that a killed process cannot leave half done: the bytes go to an
// unnamed file, which gets its name only once it is complete and on the disk;
// until then the system drops it with the process.
Outcome WriteThroughUnnamedFile(const std::string& path, const std::string& folder, FileContents& contents) {
  const int fd = OpenUnnamedFile(folder);
  if (fd < 0) return Outcome::Unsupported;
  Outcome outcome = Outcome::Failed;
  if (WriteContents(fd, contents) && ::fdatasync(fd) == 0) outcome = NameCompleteFile(fd, path);
  // The data is on the disk already: closing can lose nothing.
  ::close(fd);
  if (outcome == Outcome::Written) SyncFolder(folder);
  return outcome;
}

// Where there are no unnamed files: the bytes go to a temporary file beside
// `path`, which the rename puts in its place. The interrupt cleanup removes the
// temporary file; only a kill that cannot be caught leaves it behind.
bool WriteThroughTemporaryName(const std::string& path, const std::string& folder, FileContents& contents) {
  const PendingName temporary(TemporaryNameFor(path));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteContents(fd, contents) && ::fdatasync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size) {
  OneBlock contents(data, size);
  return WriteFileReplacing(path, contents);
}

bool WriteFileReplacing(const std::string& path, FileContents& contents) {
  if (path.empty()) return false;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return false;

  const std::string folder = FolderOf(path);
  const Outcome outcome = WriteThroughUnnamedFile(path, folder, contents);
  if (outcome != Outcome::Unsupported) return outcome == Outcome::Written;
  // The unnamed file may have taken some pieces before it turned out unnamable.
  return contents.Rewind() && WriteThroughTemporaryName(path, folder, contents);
}

void RemoveUnfinishedFiles() {
  pending.ForEachPath([](const char* path) { ::unlink(path); });
}

namespace files_testing {

void SetWrittenHook(WrittenHook hook) { writtenHook.store(hook); }

void AllowUnnamedFiles(bool allow) { unnamedFilesAllowed.store(allow); }

bool UnnamedFilesWorkIn(const std::string& folder) {
  const int fd = OpenUnnamedFile(folder);
  if (fd < 0) return false;
  const std::string probe = folder + "/" + TemporaryNameFor("unnamed-probe");
  const bool named = NameUnnamedFile(fd, probe.c_str()) == 0;
  if (named) ::unlink(probe.c_str());
  ::close(fd);
  return named;
}

}  // namespace files_testing

}  // namespace platform
