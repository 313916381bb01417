// Encoding platform images. A stored or zlib encode reads the image's rows
// where the image keeps them: no BGRA copy of the picture is made, so a
// conversion holds the image and its zlib file, and little else; a stored
// file goes to the disk piece by piece as it is made. The search and the
// Quor method go through ImageToBgra.
#include <algorithm>
#include <optional>

#include "bridge/drawn_pixels.h"
#include "bridge/qpx_image.h"
#include "codec/qpx_error.h"
#include "codec/qpx_internal.h"
#include "codec/qpx_row_encoder.h"
#include "codec/qpx_transforms.h"
#include "platform/files.h"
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

// Opens drawing on a 32-bit image for reading its rows, failing with
// ImageToBgra's codes; `drawing` then closes it.
bool OpenRows(platform::Image* image, std::optional<platform::DrawingScope>& drawing, qpx_bridge::DrawnPixels& drawn) {
  if (image == nullptr || platform::ImageDepth(image) != 32) {
    SetQpxLastError(QpxError::UnsupportedPixelFormat);
    return false;
  }
  const int width = platform::ImageWidth(image);
  const int height = platform::ImageHeight(image);
  if (width < 1 || height < 1) {
    SetQpxLastError(QpxError::NoMemory);
    return false;
  }
  if (!platform::StartDrawing(image)) {
    SetQpxLastError(QpxError::CannotStartDrawing);
    return false;
  }
  drawing.emplace();
  const QpxError error = qpx_bridge::OpenDrawnPixels(width, height, drawn);
  if (error != QpxError::None) {
    SetQpxLastError(error);
    return false;
  }
  return true;
}

// EncodeQpx of the image's pixels, failing as ImageToBgra and EncodeQpx would.
QpxBlock EncodeFromRows(platform::Image* image, QpxFilter filter, QpxChannelOrder order, QpxMethod method,
                        int level) {
  std::optional<platform::DrawingScope> drawing;
  qpx_bridge::DrawnPixels drawn;
  if (!OpenRows(image, drawing, drawn)) return {};
  ImageRows rows(drawn);
  return qpx_internal::EncodeQpxRows(rows, static_cast<int>(drawn.width), static_cast<int>(drawn.height), filter,
                                     order, method, level);
}

// A stored-form file as it is made: the header, then the transformed data a
// piece at a time, so that the file is never held whole.
class StoredFileContents : public platform::FileContents {
 public:
  StoredFileContents(qpx_internal::RowSource& rows, std::size_t width, std::size_t height, QpxFilter filter,
                     QpxChannelOrder order)
      : rows_(rows), width_(width), height_(height), filter_(filter), order_(order) {
    qpx_internal::WriteHeader(header_, static_cast<int>(width), static_cast<int>(height),
                              qpx_internal::TransformFlags(filter, order));
  }

  // The buffers; false (code 1) when they cannot be had.
  bool Prepare() {
    const std::size_t len = width_ * height_ * 4;
    piece_ = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(std::min(kPieceSize, len)));
    return piece_ && Rewind();
  }

  bool Next(const void*& data, std::size_t& size) override {
    if (!headerGiven_) {
      headerGiven_ = true;
      data = header_;
      size = sizeof header_;
      return true;
    }
    size = data_->Read(piece_.data(), piece_.size());
    data = piece_.data();
    return size > 0;
  }

  bool Rewind() override {
    headerGiven_ = false;
    data_.emplace(rows_, width_, height_, filter_, order_);
    return data_->Prepare();
  }

 private:
  static constexpr std::size_t kPieceSize = 1024 * 1024;

  qpx_internal::RowSource& rows_;
  std::size_t width_;
  std::size_t height_;
  QpxFilter filter_;
  QpxChannelOrder order_;
  std::uint8_t header_[kQpxHeaderSize];
  bool headerGiven_ = false;
  std::optional<qpx_internal::TransformedStream> data_;
  QpxBlock piece_;
};

// SaveQpxFile of the stored form: the same file and codes, written as it is made.
bool SaveStoredFile(platform::Image* image, const std::string& path, QpxFilter filter, QpxChannelOrder order) {
  std::optional<platform::DrawingScope> drawing;
  qpx_bridge::DrawnPixels drawn;
  if (!OpenRows(image, drawing, drawn)) return false;
  if (static_cast<std::uint64_t>(drawn.width) * drawn.height * 4 >
      static_cast<std::uint64_t>(kQpxMaxPixelBytes)) {  // as EncodeQpx refuses it
    SetQpxLastError(QpxError::NoMemory);
    return false;
  }
  ImageRows rows(drawn);
  StoredFileContents contents(rows, drawn.width, drawn.height, filter, order);
  if (!contents.Prepare()) return false;
  if (!platform::WriteFileReplacing(path, contents)) {
    SetQpxLastError(QpxError::CannotCreateFile);
    return false;
  }
  return true;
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
  if (method == QpxMethod::Stored) return SaveStoredFile(image, path, filter, order);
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
