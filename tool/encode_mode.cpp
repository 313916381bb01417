#include "tool/encode_mode.h"

#include "qpx/codec.h"

namespace qpx_tool {

EncodeMode ResolvedMode(const EncodeChoices& choices) {
  if (choices.mode) return *choices.mode;
  return choices.transformsGiven ? EncodeMode::Chosen : kDefaultEncodeMode;
}

QpxBlock EncodePicture(const EncodeChoices& choices, const std::uint8_t* bgra, int width, int height) {
  switch (ResolvedMode(choices)) {
    case EncodeMode::Ranked:
      return EncodeQpxRanked(bgra, width, height);
    case EncodeMode::Max: {
      QpxSearchOptions options;
      options.zopfli = choices.zopfli;
      return EncodeQpxMax(bgra, width, height, options);
    }
    case EncodeMode::Best:
      return EncodeQpxBest(bgra, width, height);
    case EncodeMode::Chosen: {
      const QpxMethod method = choices.level == 0 ? QpxMethod::Stored : QpxMethod::Zlib;
      return EncodeQpx(bgra, width, height, choices.filter, choices.order, method, choices.level);
    }
  }
  return {};
}

}  // namespace qpx_tool
