// The C interface's encoders: qpx_encode_bgra and qpx_encode_bgra_best.
#include "qpx/qpx.h"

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
