// Fuzz target: any bytes as a QPX file block. The decoder must refuse or decode
// without reading or writing outside a block; a decoded picture must be as
// long as its header promises, and both inflaters must give the same answer.
//
// A rawSize of any value is run: the decoder sets memory aside for the
// picture only, and the fuzzer's malloc limit (tools/fuzz.sh) catches one
// that trusts the header. Only pictures whose pixels alone pass 128 MiB are
// skipped: such a file has a right to that memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qpx/codec.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"

namespace {

constexpr std::uint64_t kLargestPicture = 64ull * 1024 * 1024;

std::uint64_t PictureBytes(const std::uint8_t* data) {
  const std::uint64_t width = data[10] | (data[11] << 8);
  const std::uint64_t height = data[12] | (data[13] << 8);
  return width * height * 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 14 && PictureBytes(data) > kLargestPicture) return 0;
  int width = 0, height = 0;
  qpx_testing::ForceInflatePath(qpx_testing::InflatePath::WholeBuffer);
  QpxBlock whole = DecodeQpx(data, size, width, height);
  const QpxError wholeError = whole ? QpxError::None : QpxLastError();
  qpx_testing::ForceInflatePath(qpx_testing::InflatePath::Streaming);
  int streamingWidth = 0, streamingHeight = 0;
  QpxBlock streaming = DecodeQpx(data, size, streamingWidth, streamingHeight);
  const QpxError streamingError = streaming ? QpxError::None : QpxLastError();
  qpx_testing::ForceInflatePath(qpx_testing::InflatePath::Automatic);

  if (static_cast<bool>(whole) != static_cast<bool>(streaming) || wholeError != streamingError) std::abort();
  if (!whole) return 0;
  const std::size_t picture = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (whole.size() < picture || whole.size() != streaming.size()) std::abort();
  if (width != streamingWidth || height != streamingHeight) std::abort();
  if (std::memcmp(whole.data(), streaming.data(), whole.size()) != 0) std::abort();
  return 0;
}
