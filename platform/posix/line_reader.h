// Lines read from a file descriptor, for the console's ReadLine.
#pragma once

#include <unistd.h>

#include <array>
#include <cstddef>
#include <string>

#include "platform/line_breaks.h"
#include "platform/posix/descriptors.h"

namespace platform::posix {

class LineReader {
 public:
  // A terminal hands over one typed line per read, so a read may ask for a
  // whole buffer. From a file or a pipe, a read takes what is there, which
  // would swallow the input meant for whoever reads after this process:
  // `readSize` 1 reads byte by byte and takes nothing past the end of the line.
  LineReader(int fd, std::size_t readSize)
      : fd_(fd),
        readSize_(readSize < 1 ? 1 : (readSize > kBufferSize ? kBufferSize : readSize)),
        seekable_(::lseek(fd, 0, SEEK_CUR) >= 0) {}

  // One line up to LF, CR or CR LF, which is not part of it. False at the end
  // of the input (or on an error) when nothing was read.
  bool ReadLine(std::string& line) {
    line.clear();
    bool readSomething = false;
    for (;;) {
      if (begin_ == end_ && !Refill()) return readSomething;
      const char c = bytes_[begin_++];
      switch (breaks_.Next(c)) {
        case LineBreaks::Byte::CrLfEnd:
          continue;  // the end of the line before
        case LineBreaks::Byte::Break:
          if (breaks_.AfterCr()) TakeLfAfterCr();
          return true;
        case LineBreaks::Byte::Text:
          readSomething = true;
          line.push_back(c);
          break;
      }
    }
  }

 private:
  static constexpr std::size_t kBufferSize = 4096;

  // Refills the buffer; false at the end of the input or on an error.
  bool Refill() {
    if (atEnd_) return false;
    const ssize_t got = ReadOnce(fd_, bytes_.data(), readSize_);
    if (got <= 0) {
      atEnd_ = true;
      return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }

  // A line ended by CR: its LF, if one follows, belongs to it. From a file,
  // reading byte by byte, it is taken now (and any other byte put back), so
  // that the next reader does not start with it. From a pipe that could wait
  // for the next line: the next ReadLine skips it instead.
  void TakeLfAfterCr() {
    if (begin_ != end_ || readSize_ != 1 || !seekable_) return;
    char next = 0;
    if (ReadOnce(fd_, &next, 1) != 1) return;
    if (next == '\n') {
      breaks_.ForgetCr();
    } else {
      ::lseek(fd_, -1, SEEK_CUR);
    }
  }

  int fd_;
  std::size_t readSize_;
  bool seekable_;
  std::array<char, kBufferSize> bytes_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  LineBreaks breaks_;
};

}  // namespace platform::posix
