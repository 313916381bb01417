#include "codec/qpx_deflate.h"

#include <atomic>
#include <cstdint>
#include <limits>

#include "codec/qpx_testing.h"

namespace {

// Process-wide rather than per thread: one more thread-local block in the
// plug-in's library trips LeakSanitizer's thread scan, and the tests that arm
// this seam run one thread.
std::atomic<std::int64_t> compressionCount{0};
std::atomic<std::int64_t> failFromCompression{-1};

}  // namespace

namespace qpx_testing {
void FailCompressionsAfter(int successfulCompressions) {
  failFromCompression = successfulCompressions < 0 ? -1 : compressionCount.load() + successfulCompressions;
}
}  // namespace qpx_testing

namespace qpx_internal {

bool CompressionMayRun() {
  const std::int64_t index = compressionCount.fetch_add(1, std::memory_order_relaxed);
  const std::int64_t failFrom = failFromCompression.load(std::memory_order_relaxed);
  return failFrom < 0 || index < failFrom;
}

// The parameters deflateInit (and so compress2) uses.
constexpr int kLevel = 9;
constexpr int kWindowBits = MAX_WBITS;
constexpr int kMemoryLevel = 8;

Level9Deflater::Level9Deflater() {
  ready_ = deflateInit2(&stream_, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

Level9Deflater::~Level9Deflater() {
  if (ready_) deflateEnd(&stream_);
}

Level9Deflater::Result Level9Deflater::Compress(const std::uint8_t* in, std::size_t len, std::uint8_t* out,
                                                std::size_t capacity, std::size_t& produced) {
  constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();
  if (!CompressionMayRun() || !ready_ || len > kMaxChunk || deflateReset(&stream_) != Z_OK) return Result::Failed;
  if (capacity > kMaxChunk) capacity = kMaxChunk;
  // All input and Z_FINISH in one call, as compress2 makes it for inputs of this size.
  stream_.next_in = const_cast<Bytef*>(in);
  stream_.avail_in = static_cast<uInt>(len);
  stream_.next_out = out;
  stream_.avail_out = static_cast<uInt>(capacity);
  const int status = deflate(&stream_, Z_FINISH);
  if (status == Z_STREAM_END) {
    produced = static_cast<std::size_t>(stream_.total_out);
    return Result::Complete;
  }
  if ((status == Z_OK || status == Z_BUF_ERROR) && stream_.avail_out == 0) return Result::OverLimit;
  return Result::Failed;
}

// Small enough that a stream past its limit stops soon after it.
constexpr std::size_t kMeterChunk = 8 * 1024;

DeflateMeter::DeflateMeter(int level) {
  out_ = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(kMeterChunk));
  ready_ = out_ && deflateInit2(&stream_, level, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

DeflateMeter::~DeflateMeter() {
  if (ready_) deflateEnd(&stream_);
}

DeflateMeter::Result DeflateMeter::Measure(const std::uint8_t* in, std::size_t len, std::size_t limit,
                                           std::size_t& length) {
  constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();
  if (!out_) return Result::NoMemory;
  if (!CompressionMayRun() || !ready_ || len > kMaxChunk || deflateReset(&stream_) != Z_OK) return Result::Failed;
  stream_.next_in = const_cast<Bytef*>(in);
  stream_.avail_in = static_cast<uInt>(len);
  std::size_t total = 0;
  for (;;) {
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(kMeterChunk);
    const int status = deflate(&stream_, Z_FINISH);
    total += kMeterChunk - stream_.avail_out;
    if (limit != 0 && total > limit) return Result::OverLimit;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) return Result::Failed;
  }
  length = total;
  return Result::Measured;
}

}  // namespace qpx_internal
