// zlib's deflate at level 9 with the parameters of its one-shot compress2
// (zlib format, default window, memory level and strategy), kept open across
// the trials of a search and able to stop once its output reaches a limit.
// A stream it completes is byte for byte the one compress2 writes.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "qpx/block.h"

namespace qpx_internal {

// Counts a compression of the encoder or the search; false when the test seam
// makes it fail as zlib does without memory.
bool CompressionMayRun();

class Level9Deflater {
 public:
  enum class Result {
    Complete,   // the whole stream fits the output
    OverLimit,  // the stream is at least as long as the output's capacity
    Failed,     // zlib could not run (lack of memory)
  };

  Level9Deflater();
  ~Level9Deflater();
  Level9Deflater(const Level9Deflater&) = delete;
  Level9Deflater& operator=(const Level9Deflater&) = delete;

  // Compresses `len` bytes into `out`; `produced` is the stream's length when
  // the result is Complete.
  Result Compress(const std::uint8_t* in, std::size_t len, std::uint8_t* out, std::size_t capacity,
                  std::size_t& produced);

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// zlib's deflate at a given level (zlib format, default window, memory level
// and strategy), kept open across calls, that measures how long a stream
// would be: its output passes through a small buffer and is dropped. For the
// same input and level it always gives the same length.
class DeflateMeter {
 public:
  explicit DeflateMeter(int level);
  ~DeflateMeter();
  DeflateMeter(const DeflateMeter&) = delete;
  DeflateMeter& operator=(const DeflateMeter&) = delete;

  enum class Result {
    Measured,
    OverLimit,  // the stream is longer than the limit: it stopped there
    NoMemory,   // the codec's allocator could not give the output buffer (code 1)
    Failed,     // zlib could not run (lack of memory)
  };

  // The length of the stream of `len` bytes, or OverLimit as soon as its
  // output passes `limit` bytes (0: no limit).
  Result Measure(const std::uint8_t* in, std::size_t len, std::size_t limit, std::size_t& length);

 private:
  z_stream stream_{};
  bool ready_ = false;
  QpxBlock out_;
};

}  // namespace qpx_internal
