// The ranked search: level-1 lengths of all 12 filter and order candidates,
// then level 9 on the smallest and on every candidate within a margin of it.
//
// Stage 1 makes each filter's bytes once and measures that filter's three
// orders with one reused level-1 stream per thread; a stream stops once it
// is past the margin of the smallest one measured so far (it cannot be a
// finalist). Stage 2 runs the finalists with early abandon: a finalist's
// deflate stops once its output can no longer beat the best stream known
// when it starts.
// The winner is the smallest stream, the earlier candidate on equal lengths;
// any thread count finds the same one (a finalist is only abandoned when
// another, complete one beats or equals it with the tie rule on its side),
// and its stream is byte for byte zlib's one-shot level-9 stream.
#include "codec/qpx_ranked_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "codec/qpx_deflate.h"
#include "codec/qpx_error.h"
#include "codec/qpx_header.h"
#include "codec/qpx_internal.h"
#include "codec/qpx_parallel.h"

namespace qpx_internal {

namespace {

constexpr std::size_t kFilters = 4;
constexpr std::size_t kOrders = 3;
constexpr int kMeasureLevel = 1;

// A level-1 length that stage 1 stopped early: past the margin of a
// smaller one, so no finalist.
constexpr std::size_t kAbandoned = SIZE_MAX;

// The order stage 1 measures the filters in. Any order finds the same
// lengths; one that meets a small stream early stops more of the others.
constexpr std::array<std::size_t, kFilters> kMeasureOrder = {1, 2, 3, 0};

struct Shared {
  std::mutex lock;
  bool outOfMemory = false;
  bool zlibFailed = false;
  std::size_t smallest = 0;  // the smallest level-1 length so far; 0: none yet
};

// The longest level-1 length within the margin of `smallest`.
std::size_t MarginLimit(std::size_t smallest, std::int64_t marginMillionths) {
  return smallest + static_cast<std::size_t>(static_cast<std::uint64_t>(smallest) *
                                             static_cast<std::uint64_t>(marginMillionths) / 1000000u);
}

// Stage 1 for one filter: its bytes once, then the level-1 length of each
// order; a stream that passes the margin of the smallest so far stops there.
void MeasureFilter(const std::uint8_t* pixels, std::size_t width, std::size_t height, std::size_t filter,
                   std::int64_t margin, DeflateMeter& meter, std::array<std::size_t, kRankedCandidates>& lengths,
                   Shared& shared) {
  const std::size_t len = width * height * 4;
  const auto f = static_cast<QpxFilter>(filter);
  QpxBlock filtered;
  const std::uint8_t* filteredBytes = pixels;
  if (f != QpxFilter::None) {
    filtered = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(len));
    if (!filtered || !TransformPixels(pixels, filtered.data(), width, height, f, QpxChannelOrder::None)) {
      std::lock_guard guard(shared.lock);
      shared.outOfMemory = true;
      return;
    }
    filteredBytes = filtered.data();
  }
  QpxBlock reordered = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(len));
  if (!reordered) {
    std::lock_guard guard(shared.lock);
    shared.outOfMemory = true;
    return;
  }
  for (std::size_t order = 0; order < kOrders; ++order) {
    const std::uint8_t* data = filteredBytes;
    if (order != 0) {
      // The order of already filtered bytes needs no scratch copy.
      TransformPixels(filteredBytes, reordered.data(), width, height, QpxFilter::None,
                      static_cast<QpxChannelOrder>(order));
      data = reordered.data();
    }
    std::size_t limit = 0;
    {
      std::lock_guard guard(shared.lock);
      if (shared.smallest != 0) limit = MarginLimit(shared.smallest, margin);
    }
    std::size_t length = 0;
    const DeflateMeter::Result measured = meter.Measure(data, len, limit, length);
    std::lock_guard guard(shared.lock);
    switch (measured) {
      case DeflateMeter::Result::Measured:
        lengths[filter * kOrders + order] = length;
        if (shared.smallest == 0 || length < shared.smallest) shared.smallest = length;
        break;
      case DeflateMeter::Result::OverLimit: lengths[filter * kOrders + order] = kAbandoned; break;
      case DeflateMeter::Result::NoMemory: shared.outOfMemory = true; return;
      case DeflateMeter::Result::Failed: shared.zlibFailed = true; return;
    }
  }
}

// The best complete stage-2 stream so far.
struct Best {
  std::size_t packed = 0;  // 0: none yet
  std::size_t candidate = kRankedCandidates;
  QpxBlock file;
};

// Stage 2 for one finalist.
void RunFinalist(const std::uint8_t* pixels, int width, int height, std::size_t candidate, Level9Deflater& deflater,
                 Best& best, Shared& shared) {
  const std::size_t len = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const QpxFilter filter = CandidateFilter(candidate);
  const QpxChannelOrder order = CandidateOrder(candidate);
  auto outOfMemory = [&] {
    std::lock_guard guard(shared.lock);
    shared.outOfMemory = true;
  };

  // The room that can still win: less than the best, or as much when this
  // candidate comes earlier and so wins a tie.
  std::size_t capacity = CompressedCapacity(len);
  {
    std::lock_guard guard(shared.lock);
    if (best.packed != 0) capacity = std::min(capacity, best.candidate > candidate ? best.packed + 1 : best.packed);
  }

  QpxBlock transformed;
  const std::uint8_t* data = pixels;
  if (TransformFlags(filter, order) != 0) {
    transformed = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(len));
    if (!transformed || !TransformPixels(pixels, transformed.data(), static_cast<std::size_t>(width),
                                         static_cast<std::size_t>(height), filter, order)) {
      return outOfMemory();
    }
    data = transformed.data();
  }
  QpxBlock file = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(kQpxCompressedHeaderSize + capacity));
  if (!file) return outOfMemory();
  std::size_t packed = 0;
  switch (deflater.Compress(data, len, file.data() + kQpxCompressedHeaderSize, capacity, packed)) {
    case Level9Deflater::Result::OverLimit: return;
    case Level9Deflater::Result::Failed: {
      std::lock_guard guard(shared.lock);
      shared.zlibFailed = true;
      return;
    }
    case Level9Deflater::Result::Complete: break;
  }
  transformed.Release();
  if (!FinishCompressedFile(file, width, height, TransformFlags(filter, order), len, packed)) return outOfMemory();
  std::lock_guard guard(shared.lock);
  if (best.packed == 0 || packed < best.packed || (packed == best.packed && candidate < best.candidate)) {
    best.packed = packed;
    best.candidate = candidate;
    best.file = std::move(file);
  }
}

}  // namespace

std::int64_t MarginMillionths(double margin) {
  if (!(margin > 0)) return 0;  // also not a number
  if (margin > 1000) margin = 1000;
  return static_cast<std::int64_t>(std::llround(margin * 1e6));
}

bool WithinMargin(std::size_t length, std::size_t smallest, std::int64_t marginMillionths) {
  // length <= smallest * (1 + margin), in integers: lengths stay far below 2^40.
  const auto excess = static_cast<std::uint64_t>(length - std::min(length, smallest));
  return excess * 1000000u <= static_cast<std::uint64_t>(smallest) * static_cast<std::uint64_t>(marginMillionths);
}

bool SidesFitTheFormat(const std::uint8_t* pixels, int width, int height) {
  if (pixels == nullptr || width < 1 || height < 1 || width > kQpxMaxSide || height > kQpxMaxSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 >
          static_cast<std::uint64_t>(kQpxMaxPixelBytes)) {
    SetQpxLastError(QpxError::NoMemory);
    return false;
  }
  return true;
}

RankedResult RunRankedSearch(const std::uint8_t* pixels, int width, int height, const QpxSearchOptions& options) {
  RankedResult result;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  Shared shared;
  auto zlibFallback = [&] {
    result.file = StoredFallback(pixels, width, height);
    result.candidate = kRankedCandidates;
    return std::move(result);
  };

  // Stage 1: the level-1 length of every candidate (or kAbandoned).
  const std::int64_t margin = MarginMillionths(options.margin);
  std::array<std::size_t, kRankedCandidates> lengths{};
  {
    std::deque<DeflateMeter> meters;  // one reused stream per worker
    const int workers = WorkerCount(kFilters, options.threads);
    for (int i = 0; i < workers; ++i) meters.emplace_back(kMeasureLevel);
    RunTasks(kFilters, workers, [&](std::size_t task, int worker) {
      MeasureFilter(pixels, w, h, kMeasureOrder[task], margin, meters[static_cast<std::size_t>(worker)], lengths,
                    shared);
    });
  }
  if (shared.outOfMemory) {
    SetQpxLastError(QpxError::NoMemory);
    return result;
  }
  if (shared.zlibFailed) return zlibFallback();

  // The finalists, shortest level-1 stream first (then candidate order): the
  // likely winner runs first and gives the others a tight limit. The order
  // they run in changes no result, only how early the losers stop.
  const std::size_t smallest = *std::min_element(lengths.begin(), lengths.end());
  std::vector<std::size_t> finalists;
  for (std::size_t c = 0; c < kRankedCandidates; ++c) {
    if (lengths[c] != kAbandoned && WithinMargin(lengths[c], smallest, margin)) finalists.push_back(c);
  }
  std::stable_sort(finalists.begin(), finalists.end(),
                   [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });

  // Stage 2: level 9 on the finalists.
  Best best;
  {
    const int workers = WorkerCount(finalists.size(), options.threads);
    std::deque<Level9Deflater> deflaters(static_cast<std::size_t>(workers));
    RunTasks(finalists.size(), workers, [&](std::size_t index, int worker) {
      RunFinalist(pixels, width, height, finalists[index], deflaters[static_cast<std::size_t>(worker)], best, shared);
    });
  }
  if (shared.outOfMemory) {
    SetQpxLastError(QpxError::NoMemory);
    return result;
  }
  if (shared.zlibFailed || !best.file) return zlibFallback();
  result.file = std::move(best.file);
  result.candidate = best.candidate;
  return result;
}

}  // namespace qpx_internal

QpxBlock EncodeQpxRanked(const std::uint8_t* pixels, int width, int height, const QpxSearchOptions& options) {
  if (!qpx_internal::SidesFitTheFormat(pixels, width, height)) return {};
  try {
    return qpx_internal::RunRankedSearch(pixels, width, height, options).file;
  } catch (const std::bad_alloc&) {  // the search's few bookkeeping containers
    SetQpxLastError(QpxError::NoMemory);
    return {};
  }
}
