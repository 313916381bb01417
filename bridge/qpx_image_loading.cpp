// LoadQpxImage: a QPX file into a new image, read in pieces and decoded
// straight into the image's pixel memory, so that neither the whole file nor
// a BGRA copy of the picture is held beside the image.
#include <algorithm>

#include "bridge/drawn_pixels.h"
#include "bridge/qpx_image.h"
#include "codec/qpx_error.h"
#include "codec/qpx_stream_decoder.h"
#include "codec/qpx_transforms.h"
#include "platform/files.h"
#include "platform/image_facility.h"

namespace {

platform::Image* Fail(QpxError code) {
  SetQpxLastError(code);
  return nullptr;
}

// Turns the picture decoded into the pixel memory (B, G, R, A, top row first,
// rows packed) into the image's own layout.
void ArrangeInPlace(const qpx_bridge::DrawnPixels& drawn) {
  const std::size_t rowBytes = drawn.width * 4;
  if (drawn.bottomUp) {
    for (std::size_t top = 0, bottom = drawn.height - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(drawn.pixels + top * rowBytes, drawn.pixels + (top + 1) * rowBytes,
                       drawn.pixels + bottom * rowBytes);
    }
  }
  if (drawn.rgba) qpx_kernels::SwapRedBlue(drawn.pixels, drawn.pixels, drawn.width * drawn.height);
}

}  // namespace

platform::Image* LoadQpxImage(const std::string& path) {
  platform::InputFile file;
  if (!file.Open(path)) return Fail(QpxError::CannotOpenFile);
  const std::int64_t length = file.Length();
  if (length < 0) return Fail(QpxError::CannotOpenFile);
  if (length < static_cast<std::int64_t>(kQpxMinimumFileSize)) return Fail(QpxError::FileTooSmall);
  qpx_internal::StreamDecoder decoder([&file](std::uint8_t* buffer, std::size_t size) { return file.Read(buffer, size); },
                                      static_cast<std::uint64_t>(length));
  if (!decoder.ReadHeader()) return nullptr;
  const qpx_internal::FileLayout& layout = decoder.layout();
  const int width = static_cast<int>(layout.width);
  const int height = static_cast<int>(layout.height);

  // The image is made before the data is decoded. When the facility cannot
  // give it, the data is still checked, so that a damaged file reports its
  // own code first, as when the picture was decoded before the image was made.
  auto facilityFailed = [&decoder](QpxError code) -> platform::Image* {
    if (!decoder.DecodeInto(nullptr)) return nullptr;
    return Fail(code);
  };
  platform::Image* created = platform::CreateImage(width, height, 32);
  if (created == nullptr) return facilityFailed(QpxError::CannotCreateImage);
  platform::ImagePtr image(created);
  if (!platform::StartDrawing(image.get())) return facilityFailed(QpxError::CannotStartDrawing);
  platform::DrawingScope drawing;
  qpx_bridge::DrawnPixels drawn;
  const QpxError error = qpx_bridge::OpenDrawnPixels(width, height, drawn);
  if (error != QpxError::None) return facilityFailed(error);

  if (drawn.pitch == drawn.width * 4) {
    if (!decoder.DecodeInto(drawn.pixels)) return nullptr;
    ArrangeInPlace(drawn);
  } else {
    // Rows with gaps between them: the picture is decoded aside and copied,
    // leaving the gaps untouched.
    QpxBlock buffer = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(layout.pixelBytes));
    if (!buffer || !decoder.DecodeInto(buffer.data())) return nullptr;
    qpx_bridge::CopyBufferToImage(buffer.data(), drawn);
  }
  return image.release();
}
