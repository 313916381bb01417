// The smallest-output search: five zlib level 9 encodes, the smallest kept.
//
// Without a report nothing needs the full length of a trial that is already
// as long as the best so far: such a trial's deflate stops once its output
// reaches the best length, and the trial is out. The winner's stream is
// complete and byte for byte the one-shot stream, so the result is the same
// file either way. With a report every trial runs to its end.
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <new>
#include <cstring>

#include "qpx/codec.h"

#include "codec/qpx_error.h"
#include "codec/qpx_deflate.h"
#include "codec/qpx_internal.h"
#include "codec/qpx_parallel.h"

using namespace qpx_internal;

namespace {

class Search {
 public:
  Search(const std::uint8_t* pixels, int width, int height)
      : pixels_(pixels), len_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4),
        width_(width), height_(height) {}

  // Runs one trial. Returns its file, or an empty block: with `lost` set when
  // its stream reached `limit` bytes of file (it cannot beat the best), else
  // for a failed allocation (code 1). A limit of 0 means none.
  QpxBlock Run(QpxFilter filter, QpxChannelOrder order, std::size_t limit, bool& lost) {
    lost = false;
    const std::size_t len = len_;
    const std::uint8_t* data = pixels_;
    QpxBlock transformed;
    if (TransformFlags(filter, order) != 0) {
      transformed = QpxBlock::Allocate(static_cast<std::int64_t>(len));
      if (!transformed) return {};
      if (!TransformPixels(pixels_, transformed.data(), static_cast<std::size_t>(width_),
                           static_cast<std::size_t>(height_), filter, order)) {
        return {};
      }
      data = transformed.data();
    }

    std::size_t capacity = CompressedCapacity(len);
    if (limit != 0) capacity = std::min(capacity, limit - kQpxCompressedHeaderSize);
    QpxBlock file = QpxBlock::Allocate(static_cast<std::int64_t>(kQpxCompressedHeaderSize + capacity));
    if (!file) return {};
    std::size_t packed = 0;
    switch (deflater_.Compress(data, len, file.data() + kQpxCompressedHeaderSize, capacity, packed)) {
      case Level9Deflater::Result::OverLimit:
        lost = true;
        return {};
      case Level9Deflater::Result::Failed:
        // zlib could not run: the stored form of the untouched pixels competes instead.
        file.Release();
        transformed.Release();
        return StoredFallback(pixels_, width_, height_);
      case Level9Deflater::Result::Complete:
        break;
    }
    if (!FinishCompressedFile(file, width_, height_, TransformFlags(filter, order), len, packed)) return {};
    return file;
  }

 private:
  const std::uint8_t* pixels_;
  std::size_t len_;
  int width_;
  int height_;
  Level9Deflater deflater_;
};

struct FilterTrial {
  QpxTrial trial;
  QpxFilter filter;
};

QpxBlock SequentialSearch(const std::uint8_t* pixels, int width, int height, const QpxTrialReport& report);

constexpr FilterTrial kFilterTrials[] = {
    {QpxTrial::SubFiltered, QpxFilter::Sub},
    {QpxTrial::UpFiltered, QpxFilter::Up},
    {QpxTrial::AverageFiltered, QpxFilter::Average},
};

// The same trials on several threads: Plain and AlphaSorted together, then
// the three filter trials together. A trial stops early once it cannot beat
// the best file known when it starts (an earlier trial wins a tie, so one
// that comes before the best gets a byte more room); the winner is the same.
QpxBlock ParallelSearch(const std::uint8_t* pixels, int width, int height, const QpxTrialReport& report,
                        int threads) {
  const bool fullLengths = static_cast<bool>(report);
  std::deque<Search> searches;  // one deflate stream per worker
  for (int i = 0; i < std::min(threads, 3); ++i) searches.emplace_back(pixels, width, height);

  std::mutex lock;
  QpxBlock best;
  int bestTrial = 0;
  std::array<std::size_t, 5> lengths{};  // 0: lost (no shorter than the best when it stopped)
  bool failed = false;

  auto runTrials = [&](std::size_t first, std::size_t count, QpxChannelOrder filterOrder) {
    RunTasks(count, threads, [&](std::size_t index, int worker) {
      const auto trial = static_cast<int>(first + index);
      const QpxFilter filter = trial < 2 ? QpxFilter::None : kFilterTrials[trial - 2].filter;
      const QpxChannelOrder order = trial == 0 ? QpxChannelOrder::None
                                    : trial == 1 ? QpxChannelOrder::AlphaSort
                                                 : filterOrder;
      std::size_t limit = 0;
      {
        std::lock_guard guard(lock);
        if (!fullLengths && best) limit = best.size() + (bestTrial > trial ? 1 : 0);
      }
      bool lost = false;
      QpxBlock file = searches[static_cast<std::size_t>(worker)].Run(filter, order, limit, lost);
      std::lock_guard guard(lock);
      if (lost) return;
      if (!file) {
        failed = true;
        return;
      }
      lengths[static_cast<std::size_t>(trial)] = file.size();
      if (!best || file.size() < best.size() || (file.size() == best.size() && trial < bestTrial)) {
        best = std::move(file);
        bestTrial = trial;
      }
    });
  };
  auto fail = [] {
    SetQpxLastError(QpxError::NoMemory);  // the trial's code was set on its own thread
    return QpxBlock();
  };

  runTrials(0, 2, QpxChannelOrder::None);
  if (failed) return fail();
  if (report) {
    report(QpxTrial::Plain, lengths[0]);
    report(QpxTrial::AlphaSorted, lengths[1]);
  }
  const bool sortedIsSmaller = lengths[1] != 0 && lengths[1] < lengths[0];
  runTrials(2, 3, sortedIsSmaller ? QpxChannelOrder::AlphaSort : QpxChannelOrder::None);
  if (failed) return fail();
  if (report) {
    for (std::size_t i = 0; i < 3; ++i) report(kFilterTrials[i].trial, lengths[2 + i]);
  }
  return best;
}

}  // namespace

QpxBlock EncodeQpxBest(const std::uint8_t* pixels, int width, int height, const QpxTrialReport& report,
                       int threads) {
  if (threads > 1 && pixels != nullptr && width >= 1 && height >= 1 && width <= kQpxMaxSide &&
      height <= kQpxMaxSide &&
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 <=
          static_cast<std::uint64_t>(kQpxMaxPixelBytes)) {
    try {
      return ParallelSearch(pixels, width, height, report, threads);
    } catch (const std::bad_alloc&) {
      SetQpxLastError(QpxError::NoMemory);
      return {};
    }
  }
  return SequentialSearch(pixels, width, height, report);
}

namespace {

QpxBlock SequentialSearch(const std::uint8_t* pixels, int width, int height, const QpxTrialReport& report) {
  // The same limits as EncodeQpx: 16-bit sides, a signed 32-bit rawSize.
  if (pixels == nullptr || width < 1 || height < 1 || width > kQpxMaxSide || height > kQpxMaxSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 >
          static_cast<std::uint64_t>(kQpxMaxPixelBytes)) {
    SetQpxLastError(QpxError::NoMemory);
    return {};
  }
  Search search(pixels, width, height);
  const bool fullLengths = static_cast<bool>(report);
  bool lost = false;

  QpxBlock best = search.Run(QpxFilter::None, QpxChannelOrder::None, 0, lost);
  if (!best) return best;
  if (report) report(QpxTrial::Plain, best.size());

  // Runs a trial and keeps it when it is strictly smaller than the best so far.
  auto challenge = [&](QpxTrial trial, QpxFilter filter, QpxChannelOrder order) -> bool {
    QpxBlock candidate = search.Run(filter, order, fullLengths ? 0 : best.size(), lost);
    if (lost) return true;
    if (!candidate) return false;
    if (report) report(trial, candidate.size());
    if (candidate.size() < best.size()) best = std::move(candidate);
    return true;
  };

  const std::size_t plainSize = best.size();
  if (!challenge(QpxTrial::AlphaSorted, QpxFilter::None, QpxChannelOrder::AlphaSort)) return {};
  const QpxChannelOrder alphaChoice = best.size() < plainSize ? QpxChannelOrder::AlphaSort : QpxChannelOrder::None;

  for (const FilterTrial& t : kFilterTrials) {
    if (!challenge(t.trial, t.filter, alphaChoice)) return {};
  }
  return best;
}

}  // namespace
