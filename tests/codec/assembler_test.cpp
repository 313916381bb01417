// The decoder's assembler fed the data in pieces of every length, written
// directly where it allows that or handed over: whatever the cuts, and also
// for data shorter or longer than the picture, the result equals the
// straightforward decode.
#include <gtest/gtest.h>

#include <algorithm>

#include "codec/qpx_pixel_assembler.h"
#include "tests/codec/reference_transforms.h"
#include "tests/support/test_images.h"

using qpx_internal::PixelAssembler;
using qpx_reference::Bytes;

namespace {

// Feeds `data` as the streaming decoder does: into the direct destination when there
// is one (if `direct`), else through Take, at most `pieceLength` bytes a time.
Bytes Assemble(const Bytes& data, std::size_t size, int width, int height, std::uint8_t flags,
               std::size_t pieceLength, bool direct, qpx_internal::FirstPlanes firstPlanes) {
  Bytes buffer(size, 0xCD);  // the decoder's result is not zero-filled: Finish must define every byte
  PixelAssembler assembler(buffer.data(), buffer.size(), width, height, flags, firstPlanes);
  EXPECT_TRUE(assembler.Prepare());
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t room = 0;
    std::uint8_t* destination = assembler.DirectDestination(room);
    const std::size_t count = std::min(pieceLength, data.size() - at);
    if (direct && destination != nullptr) {
      const std::size_t n = std::min(count, room);
      std::copy(data.begin() + at, data.begin() + at + n, destination);
      assembler.TookDirect(n);
      at += n;
    } else {
      assembler.Take(data.data() + at, count);
      at += count;
    }
  }
  assembler.Finish();
  return buffer;
}

// Hands `data` over at once in a block of its own (TakeAll), as the
// whole-buffer inflater does; no Prepare, no side buffer.
Bytes AssembleAll(const Bytes& data, std::size_t size, int width, int height, std::uint8_t flags) {
  Bytes buffer(size, 0xCD);
  PixelAssembler assembler(buffer.data(), buffer.size(), width, height, flags);
  QpxBlock block = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::max<std::size_t>(data.size(), 1)));
  std::copy(data.begin(), data.end(), block.data());
  assembler.TakeAll(std::move(block), data.size());
  assembler.Finish();
  return buffer;
}

}  // namespace

TEST(PixelAssembler, AnyCutsGiveTheSamePicture) {
  for (auto [width, height] : {std::pair{1, 1}, std::pair{5, 4}, std::pair{1, 6}, std::pair{6, 1}, std::pair{13, 11}}) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    for (std::uint8_t flags = 0; flags < 0x40; flags += 4) {
      for (const std::size_t dataLength : {n * 4 + 7, n * 4, n * 4 * 3 / 5, n / 2, n * 3 + 1}) {
        const std::size_t size = std::max(n * 4, dataLength);
        const Bytes data = qpx_test::MakeNoise(dataLength, static_cast<std::uint32_t>(flags * 31 + width + dataLength));
        Bytes expected(size, 0);
        std::copy(data.begin(), data.end(), expected.begin());
        const int order = (flags & 4) ? 1 : (flags & 8) ? 2 : 0;
        if (order) expected = qpx_reference::Unreorder(expected, n, order);
        const Bytes picture = qpx_reference::Unfilter(Bytes(expected.begin(), expected.begin() + n * 4), width,
                                                      height, (flags >> 4) & 3);
        std::copy(picture.begin(), picture.end(), expected.begin());

        ASSERT_EQ(AssembleAll(data, size, width, height, flags), expected)
            << width << "x" << height << " flags " << int(flags) << " data " << dataLength << " at once";
        for (std::size_t pieceLength : {1, 2, 3, 5, 7, 64, 100000}) {
          for (bool direct : {false, true}) {
            for (auto firstPlanes : {qpx_internal::FirstPlanes::Aside, qpx_internal::FirstPlanes::InPicture}) {
              ASSERT_EQ(Assemble(data, size, width, height, flags, pieceLength, direct, firstPlanes), expected)
                  << width << "x" << height << " flags " << int(flags) << " data " << dataLength << " pieces of "
                  << pieceLength << (direct ? " direct" : "")
                  << (firstPlanes == qpx_internal::FirstPlanes::InPicture ? " in picture" : "");
            }
          }
        }
      }
    }
  }
}
