// The C interface's encoders: qpx_encode_bgra, qpx_encode_bgra_best, _ranked and _max.
#include "qpx/qpx.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "qpx/codec.h"
#include "codec/c_api/qpx_c_boundary.h"
#include "codec/c_api/qpx_c_pixels.h"

using namespace qpx_c;

static_assert(QPX_FILTER_NONE == static_cast<int>(QpxFilter::None) && QPX_FILTER_SUB == static_cast<int>(QpxFilter::Sub) &&
              QPX_FILTER_UP == static_cast<int>(QpxFilter::Up) &&
              QPX_FILTER_AVERAGE == static_cast<int>(QpxFilter::Average));
static_assert(QPX_ORDER_NONE == static_cast<int>(QpxChannelOrder::None) &&
              QPX_ORDER_ALPHA_SORT == static_cast<int>(QpxChannelOrder::AlphaSort) &&
              QPX_ORDER_CHANNELS_SORT == static_cast<int>(QpxChannelOrder::ChannelsSort));

uint8_t* qpx_encode_bgra(const uint8_t* bgra, int width, int height, int stride, int filter, int order, int level,
                         size_t* out_size) noexcept {
  if (out_size != nullptr) *out_size = 0;
  if (out_size == nullptr || !ValidPicture(bgra, width, height, stride) || filter < QPX_FILTER_NONE ||
      filter > QPX_FILTER_AVERAGE || order < QPX_ORDER_NONE || order > QPX_ORDER_CHANNELS_SORT || level < -1 ||
      level > QPX_LEVEL_SMALLEST) {
    return Fail<uint8_t*>(QpxError::InvalidArgument, nullptr);
  }
  return Guarded<uint8_t*>(nullptr, [&]() -> uint8_t* {
    QpxBlock scratch;
    const uint8_t* rows = PackedRows(bgra, width, height, stride, scratch);
    if (rows == nullptr) return nullptr;
    // Here -1 and 0 mean no compression at all, unlike zlib's own levels.
    const QpxMethod method = level <= 0 ? QpxMethod::Stored : QpxMethod::Zlib;
    return HandOver(EncodeQpx(rows, width, height, static_cast<QpxFilter>(filter),
                              static_cast<QpxChannelOrder>(order), method, level),
                    out_size);
  });
}

uint8_t* qpx_encode_bgra_best(const uint8_t* bgra, int width, int height, int stride, size_t* out_size) noexcept {
  if (out_size != nullptr) *out_size = 0;
  if (out_size == nullptr || !ValidPicture(bgra, width, height, stride)) {
    return Fail<uint8_t*>(QpxError::InvalidArgument, nullptr);
  }
  return Guarded<uint8_t*>(nullptr, [&]() -> uint8_t* {
    QpxBlock scratch;
    const uint8_t* rows = PackedRows(bgra, width, height, stride, scratch);
    if (rows == nullptr) return nullptr;
    return HandOver(EncodeQpxBest(rows, width, height), out_size);
  });
}

namespace {

constexpr int kMaxThreads = 1024;

bool ValidSearch(double margin, int threads) {
  return std::isfinite(margin) && margin >= 0 && margin <= 1000 && threads >= 0 && threads <= kMaxThreads;
}

QpxSearchOptions SearchOptions(double margin, int threads, bool zopfli) {
  QpxSearchOptions options;
  options.margin = margin;
  options.threads = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  options.zopfli = zopfli;
  return options;
}

template <typename Search>
uint8_t* EncodeSearched(const uint8_t* bgra, int width, int height, int stride, double margin, int threads,
                        size_t* out_size, Search search) {
  if (out_size != nullptr) *out_size = 0;
  if (out_size == nullptr || !ValidPicture(bgra, width, height, stride) || !ValidSearch(margin, threads)) {
    return Fail<uint8_t*>(QpxError::InvalidArgument, nullptr);
  }
  return Guarded<uint8_t*>(nullptr, [&]() -> uint8_t* {
    QpxBlock scratch;
    const uint8_t* rows = PackedRows(bgra, width, height, stride, scratch);
    if (rows == nullptr) return nullptr;
    return HandOver(search(rows), out_size);
  });
}

}  // namespace

uint8_t* qpx_encode_bgra_ranked(const uint8_t* bgra, int width, int height, int stride, double margin, int threads,
                                size_t* out_size) noexcept {
  return EncodeSearched(bgra, width, height, stride, margin, threads, out_size, [&](const uint8_t* rows) {
    return EncodeQpxRanked(rows, width, height, SearchOptions(margin, threads, false));
  });
}

uint8_t* qpx_encode_bgra_max(const uint8_t* bgra, int width, int height, int stride, double margin, int threads,
                             int zopfli, size_t* out_size) noexcept {
  return EncodeSearched(bgra, width, height, stride, margin, threads, out_size, [&](const uint8_t* rows) {
    return EncodeQpxMax(rows, width, height, SearchOptions(margin, threads, zopfli != 0));
  });
}
