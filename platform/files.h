// The platform file operations the codec and the programs use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file opened for reading; closed when the object goes away.
class InputFile {
 public:
  InputFile() = default;
  explicit InputFile(const std::string& path) { Open(path); }
  ~InputFile() { Close(); }
  InputFile(InputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens an existing regular file; folders and missing files fail.
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // The file's length from the file system, or -1.
  std::int64_t Length() const;
  // Reads up to `size` bytes, retrying short reads; returns the bytes read.
  std::size_t Read(void* buffer, std::size_t size);
  void Close();

 private:
  int fd_ = -1;
};

// Writes `size` bytes as the file `path`, replacing an existing file only when
// every byte reached the disk: the bytes go to a new file in the same folder
// that has no name yet where the system allows it (else a temporary name),
// are flushed to the disk, and only then does the file take the place of
// `path`. On any failure nothing new is left, an existing file at `path` stays
// as it was, and the result is false; a process killed while it writes leaves
// no partial file behind.
bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size);

// The bytes of a file handed out piece by piece, in order, for a writer that
// never holds the whole file at once.
class FileContents {
 public:
  virtual ~FileContents() = default;
  // The next piece: its address and length, valid until the next call; false
  // once every piece has been given.
  virtual bool Next(const void*& data, std::size_t& size) = 0;
  // Goes back to the first piece, for a write that has to start again in
  // another way; false when the pieces cannot be had again.
  virtual bool Rewind() = 0;
};

// WriteFileReplacing of the bytes `contents` hands out, with the same
// guarantees.
bool WriteFileReplacing(const std::string& path, FileContents& contents);

// Removes the temporary files of writes still under way (the process is about
// to end). Safe to call from a signal handler.
void RemoveUnfinishedFiles();

}  // namespace platform
