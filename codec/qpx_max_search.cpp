// The maximum mode: the ranked search's winner, compressed again by stronger
// compressors; the shortest zlib stream is kept.
#include <array>
#include <cstring>
#include <new>

#include "qpx/codec.h"

#include "codec/qpx_error.h"
#include "codec/qpx_header.h"
#include "codec/qpx_internal.h"
#include "codec/qpx_parallel.h"
#include "codec/qpx_ranked_search.h"
#include "codec/qpx_strong_deflate.h"

using namespace qpx_internal;

namespace {

using Compressor = std::size_t (*)(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t);

// A compressor's try: its stream in a block of the file's layout.
struct Attempt {
  QpxBlock file;
  std::size_t packed = 0;  // 0: none (missing, failed, or not shorter)
};

}  // namespace

bool QpxHasLibdeflate() { return LibdeflateCompressorAvailable(); }
bool QpxHasZopfli() { return ZopfliAvailable(); }

namespace {

QpxBlock RunMaxSearch(const std::uint8_t* pixels, int width, int height, const QpxSearchOptions& options) {
  RankedResult ranked = RunRankedSearch(pixels, width, height, options);
  if (!ranked.file || ranked.candidate == kRankedCandidates) return std::move(ranked.file);

  const std::size_t len = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const QpxFilter filter = CandidateFilter(ranked.candidate);
  const QpxChannelOrder order = CandidateOrder(ranked.candidate);
  QpxBlock transformed = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(len));
  if (!transformed || !TransformPixels(pixels, transformed.data(), static_cast<std::size_t>(width),
                                       static_cast<std::size_t>(height), filter, order)) {
    return {};
  }

  // Only a stream shorter than the ranked one can replace it.
  const std::size_t rankedPacked = ranked.file.size() - kQpxCompressedHeaderSize;
  std::array<Compressor, 2> compressors{};
  std::size_t count = 0;
  if (LibdeflateCompressorAvailable()) compressors[count++] = LibdeflateCompress;
  if (options.zopfli && ZopfliAvailable()) compressors[count++] = ZopfliCompress;
  std::array<Attempt, 2> attempts;
  bool outOfMemory = false;
  for (std::size_t i = 0; i < count; ++i) {
    attempts[i].file = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(kQpxCompressedHeaderSize + rankedPacked));
    if (!attempts[i].file) outOfMemory = true;
  }
  if (outOfMemory) return {};
  RunTasks(count, options.threads, [&](std::size_t i, int) {
    // A stream must be shorter than the ranked one: rankedPacked - 1 bytes of room.
    attempts[i].packed = compressors[i](transformed.data(), len, attempts[i].file.data() + kQpxCompressedHeaderSize,
                                        rankedPacked - 1);
  });

  // The earliest of the shortest: ranked, then libdeflate, then zopfli.
  QpxBlock best = std::move(ranked.file);
  std::size_t bestPacked = rankedPacked;
  for (std::size_t i = 0; i < count; ++i) {
    if (attempts[i].packed != 0 && attempts[i].packed < bestPacked) {
      bestPacked = attempts[i].packed;
      best = std::move(attempts[i].file);
    }
  }
  if (bestPacked != rankedPacked &&
      !FinishCompressedFile(best, width, height, TransformFlags(filter, order), len, bestPacked)) {
    return {};
  }
  return best;
}

}  // namespace

QpxBlock EncodeQpxMax(const std::uint8_t* pixels, int width, int height, const QpxSearchOptions& options) {
  if (!SidesFitTheFormat(pixels, width, height)) return {};
  try {
    return RunMaxSearch(pixels, width, height, options);
  } catch (const std::bad_alloc&) {  // the search's few bookkeeping containers
    SetQpxLastError(QpxError::NoMemory);
    return {};
  }
}
