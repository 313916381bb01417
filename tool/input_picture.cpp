/*
 * Turns an image file into a top-down BGRA buffer or an error text. ReadInputPicture loads the
 * whole file into memory, hands the bytes to the platform readers and picks a conversion by depth:
 * 32-bit pictures go through ImageToBgra, the others through OpaqueBgra, which widens three bytes
 * a pixel to four. Failures seen here are reported as text in InputPicture::error.
 */
#include "tool/input_picture.h"

#include <cstring>
#include <memory>
#include <new>

#include "bridge/qpx_image.h"
#include "platform/files.h"
#include "platform/image_facility.h"
#include "platform/loaders/image_readers.h"

namespace qpx_tool {
namespace {

InputPicture Failed(std::string error) {
  InputPicture picture;
  picture.error = std::move(error);
  return picture;
}

// A picture of B, G, R bytes as BGRA with every A byte 255.
QpxBlock OpaqueBgra(platform::Image* image, std::string& error) {
  const int width = image->width;
  const int height = image->height;
  // Widening to 64 bits first keeps the product from overflowing int: 30000 x 30000 x 4 is
  // 3,600,000,000.
  QpxBlock buffer = QpxBlock::AllocateForOverwrite(std::int64_t{width} * height * 4);
  if (!buffer) {
    error = QpxErrorName(QpxError::NoMemory);
    return buffer;
  }
  if (!platform::StartDrawing(image)) {
    error = QpxErrorName(QpxError::CannotStartDrawing);
    return {};
  }
  platform::DrawingScope drawing;
  const std::uint8_t* stored = platform::DrawingBuffer();
  const int format = platform::DrawingPixelFormat();
  const bool bottomUp = (format & platform::kPixelFormatBottomUp) != 0;
  const std::int64_t pitch = platform::DrawingPitch();
  // The orientation bit is masked off so that both row orders pass; another layout would be
  // misread as three bytes a pixel. The pitch may exceed width * 3, since rows can be padded: 5
  // pixels need 15 bytes and may take 16.
  if (stored == nullptr || (format & ~platform::kPixelFormatBottomUp) != platform::kPixelFormatBgr ||
      pitch < std::int64_t{width} * 3) {
    error = QpxErrorName(QpxError::UnsupportedPixelFormat);
    return {};
  }
  for (int y = 0; y < height; ++y) {
    // Bottom-up storage is flipped here: with height 3, output row 0 comes from stored row 2.
    const std::uint8_t* from = stored + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * pitch;
    std::uint8_t* to = buffer.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
  }
  return buffer;
}

}  // namespace

InputPicture ReadInputPicture(const std::string& path) {
  platform::InputFile file(path);
  if (!file.IsOpen()) return Failed(QpxErrorName(QpxError::CannotOpenFile));
  const std::int64_t length = file.Length();
  if (length <= 0) return Failed("not an image the tool can read");
  // Where size_t has 32 bits, the casts below would cut a longer length short.
  if (static_cast<std::uint64_t>(length) > SIZE_MAX) return Failed(QpxErrorName(QpxError::NoMemory));
  std::unique_ptr<std::uint8_t[]> bytes;
  try {
    bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return Failed(QpxErrorName(QpxError::NoMemory));
  }
  const std::size_t got = file.Read(bytes.get(), static_cast<std::size_t>(length));
  if (got != static_cast<std::size_t>(length)) return Failed(QpxErrorName(QpxError::ShortRead));
  file.Close();

  // The readers and their dispatch are those of platform::LoadImage, without
  // the slot: several threads load at once.
  std::unique_ptr<platform::Image> image = platform::loaders::ReadImageFile(platform::loaders::Bytes(bytes.get(), got));
  // Frees the file's bytes before the BGRA buffer is allocated, which lowers peak memory.
  bytes.reset();
  if (image == nullptr) return Failed("not an image the tool can read (unknown format or damaged)");
  if (image->isIcon) return Failed("icon files cannot be converted");

  InputPicture picture;
  // The size is set even when the conversion below fails, so callers have to look at error or
  // bgra, not at width.
  picture.width = image->width;
  picture.height = image->height;
  if (platform::ImageDepth(image.get()) == 32) {
    picture.bgra = ImageToBgra(image.get());
    if (!picture.bgra) picture.error = QpxErrorName(QpxLastError());
  } else {
    picture.bgra = OpaqueBgra(image.get(), picture.error);
  }
  return picture;
}

}  // namespace qpx_tool
