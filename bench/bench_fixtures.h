// What the benchmarks decode and compress, made once per picture and choice
// (level 9 encodes of a 2048 x 2048 sheet take a while) and kept for the run.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/bench_images.h"
#include "bridge/qpx_image.h"
#include "qpx/codec.h"

namespace qpx_bench {

// EncodeQpx of the picture with zlib level 9 and the given choices.
const QpxBlock& EncodedFile(const Picture& picture, QpxFilter filter, QpxChannelOrder order);

// EncodeQpxBest of the picture.
const QpxBlock& BestFile(const Picture& picture);

// The five inputs that the search hands to zlib, in trial order (the alpha
// choice taken from the first two trials' lengths), and the file lengths the
// search reported for them.
struct SearchInputs {
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<std::size_t> reportedLengths;
};
const SearchInputs& SearchTrialInputs(const Picture& picture);

}  // namespace qpx_bench
