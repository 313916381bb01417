// Reading and writing POSIX file descriptors, shared by the file and console
// backends: calls that a signal interrupts are made again.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform::posix {

// Writes all `size` bytes, going on after short writes and after signals that
// interrupt the call; false when the descriptor takes no more.
inline bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, in + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// One read of up to `size` bytes: what it got, 0 at the end, -1 on an error.
inline ssize_t ReadOnce(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace platform::posix
