// The ranked search's two stages, shared with the maximum mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpx/block.h"
#include "qpx/codec.h"

namespace qpx_internal {

// The 12 candidates in their fixed order: filter-major (None, Sub, Up,
// Average), each with the orders None, AlphaSort, ChannelsSort.
inline constexpr std::size_t kRankedCandidates = 12;
inline QpxFilter CandidateFilter(std::size_t candidate) { return static_cast<QpxFilter>(candidate / 3); }
inline QpxChannelOrder CandidateOrder(std::size_t candidate) { return static_cast<QpxChannelOrder>(candidate % 3); }

// Whether a level-1 length makes the final: within `marginMillionths`
// parts per million of the smallest one (integer arithmetic, the same on
// every machine).
bool WithinMargin(std::size_t length, std::size_t smallest, std::int64_t marginMillionths);

// The margin as parts per million: 0.02 is 20000; negative or not a number is 0.
std::int64_t MarginMillionths(double margin);

// The winner of the ranked search and its file; `candidate` is the index of
// the winning candidate, or kRankedCandidates when zlib could not run and
// the file is the stored form of the untouched pixels.
struct RankedResult {
  QpxBlock file;
  std::size_t candidate = kRankedCandidates;
};

// Runs both stages; an empty file (code 1) when memory ran short.
RankedResult RunRankedSearch(const std::uint8_t* pixels, int width, int height, const QpxSearchOptions& options);

// Whether the sides fit the format; sets code 1 when they do not.
bool SidesFitTheFormat(const std::uint8_t* pixels, int width, int height);

}  // namespace qpx_internal
