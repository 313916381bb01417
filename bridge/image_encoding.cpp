// Encoding platform images. A stored or zlib encode reads the image's rows
// where the image keeps them: no BGRA copy of the picture is made, so a
// conversion holds the image and the file it writes, and little else. The
// search and the Quor method go through ImageToBgra.
#include "bridge/drawn_pixels.h"
#include "bridge/qpx_image.h"
#include "codec/qpx_error.h"
#include "codec/qpx_row_encoder.h"
#include "codec/qpx_transforms.h"
#include "platform/image_facility.h"

namespace {

// The rows of an image open for drawing, as B, G, R, A, top row first.
class ImageRows : public qpx_internal::RowSource {
 public:
  explicit ImageRows(const qpx_bridge::DrawnPixels& drawn) : drawn_(drawn) {}
  const std::uint8_t* Row(std::size_t y, std::uint8_t* scratch) override {
    const std::uint8_t* stored = drawn_.StoredRow(y);
    if (!drawn_.rgba) return stored;
    qpx_kernels::SwapRedBlue(stored, scratch, drawn_.width);
    return scratch;
  }

 private:
  const qpx_bridge::DrawnPixels& drawn_;
};

// EncodeQpx of the image's pixels, failing as ImageToBgra and EncodeQpx would.
QpxBlock EncodeFromRows(platform::Image* image, QpxFilter filter, QpxChannelOrder order, QpxMethod method,
                        int level) {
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
  if (!platform::StartDrawing(image)) {
    SetQpxLastError(QpxError::CannotStartDrawing);
    return {};
  }
  platform::DrawingScope drawing;
  qpx_bridge::DrawnPixels drawn;
  const QpxError error = qpx_bridge::OpenDrawnPixels(width, height, drawn);
  if (error != QpxError::None) {
    SetQpxLastError(error);
    return {};
  }
  ImageRows rows(drawn);
  return qpx_internal::EncodeQpxRows(rows, width, height, filter, order, method, level);
}

}  // namespace

QpxBlock EncodeQpxImage(platform::Image* image, QpxFilter filter, QpxChannelOrder order, QpxMethod method,
                        int level) {
  if (method == QpxMethod::Stored || method == QpxMethod::Zlib) {
    return EncodeFromRows(image, filter, order, method, level);
  }
  QpxBlock bgra = ImageToBgra(image);
  if (!bgra) return bgra;
  return EncodeQpx(bgra.data(), platform::ImageWidth(image), platform::ImageHeight(image), filter, order, method,
                   level);
}

bool SaveQpxFile(platform::Image* image, const std::string& path, QpxFilter filter, QpxChannelOrder order,
                 QpxMethod method, int level) {
  QpxBlock file = EncodeQpxImage(image, filter, order, method, level);
  if (!file) return false;
  return WriteQpxFile(path, file);
}

QpxBlock EncodeQpxBest(platform::Image* image, const QpxTrialReport& report) {
  QpxBlock bgra = ImageToBgra(image);
  if (!bgra) return bgra;
  return EncodeQpxBest(bgra.data(), platform::ImageWidth(image), platform::ImageHeight(image), report);
}

bool SaveQpxFileBest(platform::Image* image, const std::string& path, const QpxTrialReport& report) {
  QpxBlock file = EncodeQpxBest(image, report);
  if (!file) return false;
  return WriteQpxFile(path, file);
}
