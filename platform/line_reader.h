// Lines read from a stream of bytes, for the consoles' ReadLine on every system.
//
// A terminal or console hands over one typed line per read, so a read may ask
// for a whole buffer. From a file or a pipe, a read takes what is there, which
// would swallow the input meant for whoever reads after this process: a read
// size of 1 reads byte by byte and takes nothing past the end of the line.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/line_breaks.h"

namespace platform {

// `Source` is the system's side:
//   std::ptrdiff_t Read(char* into, std::size_t size): bytes read, 0 at the
//     end of the input, negative on an error;
//   void StepBack(): moves the read position one byte back (called only for a
//     seekable source).
template <class Source>
class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  LineReader(Source source, std::size_t readSize, bool seekable)
      : source_(source),
        readSize_(readSize < 1 ? 1 : (readSize > kBufferSize ? kBufferSize : readSize)),
        seekable_(seekable) {}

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
  // Refills the buffer; false at the end of the input or on an error.
  bool Refill() {
    if (atEnd_) return false;
    const std::ptrdiff_t got = source_.Read(bytes_.data(), readSize_);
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
    if (source_.Read(&next, 1) != 1) return;
    if (next == '\n') {
      breaks_.ForgetCr();
    } else {
      source_.StepBack();
    }
  }

  Source source_;
  std::size_t readSize_;
  bool seekable_;
  std::array<char, kBufferSize> bytes_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  LineBreaks breaks_;
};

}  // namespace platform
