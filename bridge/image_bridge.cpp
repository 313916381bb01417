// The image bridge: pixels between platform images and BGRA buffers.
//
// Four pixel-format codes are known: B,G,R,A or R,G,B,A, each top-down or
// bottom-up. Rows move with block copies; only the R,G,B,A layouts touch
// each pixel (red and blue change places).
#include <cstring>

#include "bridge/drawn_pixels.h"
#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "codec/qpx_transforms.h"
#include "platform/image_facility.h"
#include "codec/qpx_error.h"

namespace {

struct Layout {
  bool rgba = false;      // bytes 0 and 2 exchanged against the buffer
  bool bottomUp = false;  // first stored row is the picture's bottom row
};

bool LayoutOf(int pixelFormat, Layout& layout) {
  switch (pixelFormat) {
    case platform::kPixelFormatBgra: layout = {false, false}; return true;
    case platform::kPixelFormatRgba: layout = {true, false}; return true;
    case platform::kPixelFormatBgraBottomUp: layout = {false, true}; return true;
    case platform::kPixelFormatRgbaBottomUp: layout = {true, true}; return true;
    default: return false;
  }
}

// Copies `height` rows of `width` pixels between the buffer (rows packed, top
// first) and stored rows (`pitch` apart, in the layout's order).
enum class Direction { ToBuffer, ToImage };
void CopyRows(std::uint8_t* buffer, std::uint8_t* stored, std::size_t width, std::size_t height, std::size_t pitch,
              Layout layout, Direction direction) {
  const std::size_t rowBytes = width * 4;
  if (!layout.rgba && !layout.bottomUp && pitch == rowBytes) {
    if (direction == Direction::ToBuffer) {
      std::memcpy(buffer, stored, rowBytes * height);
    } else {
      std::memcpy(stored, buffer, rowBytes * height);
    }
    return;
  }
  for (std::size_t i = 0; i < height; ++i) {
    std::uint8_t* bufferRow = buffer + i * rowBytes;
    std::uint8_t* storedRow = stored + (layout.bottomUp ? height - 1 - i : i) * pitch;
    const std::uint8_t* from = direction == Direction::ToBuffer ? storedRow : bufferRow;
    std::uint8_t* to = direction == Direction::ToBuffer ? bufferRow : storedRow;
    if (layout.rgba) {
      qpx_kernels::SwapRedBlue(from, to, width);
    } else {
      std::memcpy(to, from, rowBytes);
    }
  }
}

// With drawing open on an image of width x height, copies in the given
// direction; the error code on failure.
QpxError CopyWhileDrawing(std::uint8_t* buffer, int width, int height, Direction direction) {
  qpx_bridge::DrawnPixels drawn;
  const QpxError error = qpx_bridge::OpenDrawnPixels(width, height, drawn);
  if (error != QpxError::None) return error;
  CopyRows(buffer, drawn.pixels, drawn.width, drawn.height, drawn.pitch, {drawn.rgba, drawn.bottomUp}, direction);
  return QpxError::None;
}

}  // namespace

namespace qpx_bridge {

QpxError OpenDrawnPixels(int width, int height, DrawnPixels& drawn) {
  std::uint8_t* pixels = platform::DrawingBuffer();
  if (pixels == nullptr) return QpxError::NoDrawingBuffer;
  const int pitch = platform::DrawingPitch();
  Layout layout;
  if (!LayoutOf(platform::DrawingPixelFormat(), layout) || pitch < width * 4) {
    return QpxError::UnsupportedPixelFormat;
  }
  drawn.pixels = pixels;
  drawn.width = static_cast<std::size_t>(width);
  drawn.height = static_cast<std::size_t>(height);
  drawn.pitch = static_cast<std::size_t>(pitch);
  drawn.rgba = layout.rgba;
  drawn.bottomUp = layout.bottomUp;
  return QpxError::None;
}

void CopyBufferToImage(const std::uint8_t* buffer, const DrawnPixels& drawn) {
  CopyRows(const_cast<std::uint8_t*>(buffer), drawn.pixels, drawn.width, drawn.height, drawn.pitch,
           {drawn.rgba, drawn.bottomUp}, Direction::ToImage);
}

}  // namespace qpx_bridge

QpxBlock ImageToBgra(platform::Image* image) {
  if (image == nullptr || platform::ImageDepth(image) != 32) {
    SetQpxLastError(QpxError::UnsupportedPixelFormat);
    return {};
  }
  const int width = platform::ImageWidth(image);
  const int height = platform::ImageHeight(image);
  if (width < 1 || height < 1) {
    SetQpxLastError(QpxError::NoMemory);
    return {};
  }
  QpxBlock buffer = QpxBlock::Allocate(static_cast<std::int64_t>(width) * height * 4);
  if (!buffer) return buffer;
  if (!platform::StartDrawing(image)) {
    SetQpxLastError(QpxError::CannotStartDrawing);
    return {};
  }
  platform::DrawingScope drawing;
  const QpxError error = CopyWhileDrawing(buffer.data(), width, height, Direction::ToBuffer);
  if (error != QpxError::None) {
    SetQpxLastError(error);
    return {};
  }
  return buffer;
}

platform::Image* BgraToImage(QpxBlock buffer, int width, int height) {
  const std::uint64_t needed = static_cast<std::uint64_t>(width < 0 ? 0 : width) * (height < 0 ? 0 : height) * 4;
  platform::Image* created = buffer.size() >= needed ? platform::CreateImage(width, height, 32) : nullptr;
  if (created == nullptr) {
    SetQpxLastError(QpxError::CannotCreateImage);
    return nullptr;
  }
  platform::ImagePtr image(created);
  if (!platform::StartDrawing(image.get())) {
    SetQpxLastError(QpxError::CannotStartDrawing);
    return nullptr;
  }
  platform::DrawingScope drawing;
  const QpxError error = CopyWhileDrawing(buffer.data(), width, height, Direction::ToImage);
  if (error != QpxError::None) {
    SetQpxLastError(error);
    return nullptr;
  }
  return image.release();
}
