// One job of a list file: an input image and how to encode it.
#pragma once

#include <cstdint>
#include <string>

#include "qpx/format.h"

namespace converter {

struct ConversionJob {
  std::string inputPath;
  std::string outputPath;  // empty: derived from inputPath when the job runs
  int best = 0;            // 1: the smallest-output search, the four fields below unused
  QpxFilter filter = QpxFilter::None;
  QpxChannelOrder order = QpxChannelOrder::None;
  QpxMethod method = QpxMethod::Stored;
  std::int64_t level = 0;  // as written; its range is never checked here
};

// The level handed to zlib for a job's level. Values beyond int's range become
// a level zlib refuses rather than wrapping into a valid one.
int ZlibLevelOf(std::int64_t level);

}  // namespace converter
