// Lines read from a file descriptor, for the console's ReadLine.
#pragma once

#include <unistd.h>

#include <cstddef>

#include "platform/line_reader.h"
#include "platform/posix/descriptors.h"

namespace platform::posix {

// A descriptor as the line reader's source of bytes.
struct DescriptorBytes {
  int fd;
  std::ptrdiff_t Read(char* into, std::size_t size) const { return ReadOnce(fd, into, size); }
  void StepBack() const { ::lseek(fd, -1, SEEK_CUR); }
};

// See platform::LineReader; a descriptor that can seek is a file.
class LineReader : public platform::LineReader<DescriptorBytes> {
 public:
  LineReader(int fd, std::size_t readSize)
      : platform::LineReader<DescriptorBytes>(DescriptorBytes{fd}, readSize, ::lseek(fd, 0, SEEK_CUR) >= 0) {}
};

}  // namespace platform::posix
