// Writes seed inputs for the pixbuf loader's fuzz target, made by our codec:
// pixbuf_seeds <folder>. Each seed is one piece-size byte and a QPX file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qpx/codec.h"
#include "tests/support/test_images.h"

// Exits with 2 for a wrong argument count, and with 1 as soon as one seed can't be encoded or
// written; seeds written before that stay in the folder.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pixbuf_seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto sprite = qpx_test::MakeSprite(7, 5, 3);
  struct Seed {
    const char* name;
    std::uint8_t piece;
    QpxFilter filter;
    QpxChannelOrder order;
    QpxMethod method;
  };
  const Seed seeds[] = {
      {"stored", 0, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored},
      {"stored_up_channels", 12, QpxFilter::Up, QpxChannelOrder::ChannelsSort, QpxMethod::Stored},
      {"zlib_sub_alpha", 21, QpxFilter::Sub, QpxChannelOrder::AlphaSort, QpxMethod::Zlib},
      {"zlib_average", 63, QpxFilter::Average, QpxChannelOrder::None, QpxMethod::Zlib},
  };
  for (const Seed& seed : seeds) {
    // The sides must match the 7 and 5 given to MakeSprite above, since the encoder gets a bare
    // pointer without a length.
    const QpxBlock file = EncodeQpx(sprite.data(), 7, 5, seed.filter, seed.order, seed.method, 9);
    if (!file) return 1;
    // The extra byte in front holds the piece size, so the QPX file starts at offset 1: a 40-byte
    // file gives a 41-byte seed.
    std::vector<std::uint8_t> bytes(1 + file.size());
    bytes[0] = seed.piece;
    std::copy(file.data(), file.data() + file.size(), bytes.begin() + 1);
    if (!qpx_test::WriteBytes(folder + "/" + seed.name, bytes)) return 1;
  }
  return 0;
}
