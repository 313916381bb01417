// Truevision TGA files of true-colour pictures, uncompressed (type 2) or
// run-length encoded (type 10), 15, 16, 24 or 32 bits a pixel. They load as
// 24-bit images: an alpha channel or attribute bit is dropped.
#include <cstring>

#include "platform/loaders/byte_order.h"
#include "platform/loaders/image_readers.h"
#include "platform/loaders/new_image.h"

namespace platform::loaders {
namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr std::uint8_t kUncompressed = 2;
constexpr std::uint8_t kRunLength = 10;
constexpr unsigned kMaxPacketPixels = 128;

// Writes pixels in file order into a bottom-up image, whichever corner the
// file starts in.
class PixelWriter {
 public:
  PixelWriter(Image& image, bool topOrigin, bool rightToLeft)
      : image_(image), topOrigin_(topOrigin), rightToLeft_(rightToLeft) {
    StartRow();
  }
  void Put(const std::uint8_t* bgr) {
    std::memcpy(at_, bgr, 3);
    at_ += step_;
    if (--left_ == 0 && ++row_ < image_.height) StartRow();
  }

 private:
  void StartRow() {
    const int stored = topOrigin_ ? image_.height - 1 - row_ : row_;
    at_ = image_.pixels + static_cast<std::size_t>(stored) * static_cast<std::size_t>(image_.pitch);
    if (rightToLeft_) at_ += static_cast<std::size_t>(image_.width - 1) * 3;
    step_ = rightToLeft_ ? -3 : 3;
    left_ = image_.width;
  }

  Image& image_;
  bool topOrigin_;
  bool rightToLeft_;
  int row_ = 0;
  int left_ = 0;
  std::ptrdiff_t step_ = 3;
  std::uint8_t* at_ = nullptr;
};

// One stored pixel as B, G, R; 15- and 16-bit pixels are X1R5G5B5.
void ToBgr(const std::uint8_t* in, int bytesPerPixel, std::uint8_t* bgr) {
  if (bytesPerPixel >= 3) {
    std::memcpy(bgr, in, 3);
    return;
  }
  const unsigned v = Le16(in);
  auto scale = [](unsigned five) { return static_cast<std::uint8_t>((five * 255 + 15) / 31); };
  bgr[0] = scale(v & 31);
  bgr[1] = scale((v >> 5) & 31);
  bgr[2] = scale((v >> 10) & 31);
}

}  // namespace

bool IsTga(Bytes file) { return file.size() >= kHeaderSize && (file[2] == kUncompressed || file[2] == kRunLength); }

std::unique_ptr<Image> ReadTga(Bytes file, const ReadLimits& limits) {
  if (!IsTga(file)) return nullptr;
  const bool runLength = file[2] == kRunLength;
  const int width = Le16(&file[12]);
  const int height = Le16(&file[14]);
  const int bits = file[16];
  const std::uint8_t descriptor = file[17];
  if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  if (!FitsLimits(width, height, limits)) return nullptr;
  const int bytesPerPixel = (bits + 7) / 8;

  // The image ID and a colour map (only map type 1 has one) come before the pixels.
  std::uint64_t offset = kHeaderSize + file[0];
  if (file[1] == 1) offset += std::uint64_t{Le16(&file[5])} * ((file[7] + 7u) / 8u);
  if (offset > file.size()) return nullptr;
  const Bytes data = file.subspan(static_cast<std::size_t>(offset));
  const std::uint64_t pixelCount = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // The pixels must fit in the data before a picture is made for them.
  const std::uint64_t mostPixels = runLength
                                       ? (data.size() + bytesPerPixel) / (1 + bytesPerPixel) * kMaxPacketPixels
                                       : data.size() / static_cast<std::uint64_t>(bytesPerPixel);
  if (pixelCount > mostPixels) return nullptr;

  std::unique_ptr<Image> image = NewImage(width, height, 24);
  if (image == nullptr) return nullptr;
  PixelWriter writer(*image, (descriptor & 0x20) != 0, (descriptor & 0x10) != 0);
  std::uint8_t bgr[3];
  if (!runLength) {
    for (std::uint64_t i = 0; i < pixelCount; ++i) {
      // Within the data: pixelCount * bytesPerPixel <= data.size() was checked above.
      ToBgr(&data[static_cast<std::size_t>(i * static_cast<std::uint64_t>(bytesPerPixel))], bytesPerPixel, bgr);
      writer.Put(bgr);
    }
    return image;
  }
  // Packets may run on from one row into the next, but not past the picture.
  std::size_t at = 0;
  std::uint64_t done = 0;
  while (done < pixelCount) {
    if (at >= data.size()) return nullptr;
    const std::uint8_t packet = data[at++];
    const unsigned count = (packet & 0x7F) + 1u;
    if (done + count > pixelCount) return nullptr;
    const std::size_t needed = (packet & 0x80) ? bytesPerPixel : std::size_t{count} * bytesPerPixel;
    if (data.size() - at < needed) return nullptr;
    if (packet & 0x80) {
      ToBgr(&data[at], bytesPerPixel, bgr);
      for (unsigned i = 0; i < count; ++i) writer.Put(bgr);
    } else {
      for (unsigned i = 0; i < count; ++i) {
        ToBgr(&data[at + std::size_t{i} * bytesPerPixel], bytesPerPixel, bgr);
        writer.Put(bgr);
      }
    }
    at += needed;
    done += count;
  }
  return image;
}

}  // namespace platform::loaders
