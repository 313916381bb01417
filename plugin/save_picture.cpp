// Writing a picture: the host's lines collect in a BGRA buffer, and
// gfpSavePictureExit writes the smallest of the search's encodings. The host
// has no say in filter, channel order or compression.
#include <memory>
#include <new>
#include <string>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "platform/image_facility.h"
#include "plugin/host_text.h"
#include "plugin/picture_handles.h"
#include "plugin/pixel_lines.h"
#include "plugin/plugin_api.h"
#include "plugin/save_limits.h"

namespace {

constexpr int kBitsPerPixel = 32;
constexpr int kBytesPerPixel = 4;
constexpr int kPictureTypeRgb = 0;

}  // namespace

int QPX_PLUGIN_API gfpSavePictureIsSupported(int, int, int bitsPerPixel, int hasColormap) noexcept {
  return bitsPerPixel == kBitsPerPixel && hasColormap == 0 ? 1 : 0;
}

void* QPX_PLUGIN_API gfpSavePictureInit(const char* path, int width, int height, int bitsPerPixel, int,
                                        int* pictureType, char* label, int labelCapacity) noexcept {
  // A QPX file has no field for the resolution; it is not kept.
  if (path == nullptr || bitsPerPixel != kBitsPerPixel || !SavePictureFits(width, height)) return nullptr;
  std::unique_ptr<SaveHandle> handle;
  try {
    handle = std::make_unique<SaveHandle>();
    handle->record.path = path;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  handle->record.width = width;
  handle->record.height = height;
  handle->record.pixels = QpxBlock::Allocate(static_cast<std::int64_t>(width) * height * kBytesPerPixel);
  if (!handle->record.pixels) return nullptr;
  handle->width = width;
  handle->bytesPerPixel = kBytesPerPixel;

  void* value = SaveHandles().Hand(std::move(handle));
  if (value == nullptr) return nullptr;
  if (pictureType != nullptr) *pictureType = kPictureTypeRgb;
  CopyToHostBuffer(kFormatLabel, label, labelCapacity);
  return value;
}

int QPX_PLUGIN_API gfpSavePicturePutLine(void* value, int line, const unsigned char* buffer) noexcept {
  auto* handle = static_cast<SaveHandle*>(value);
  if (handle == nullptr) return 0;
  SaveRecord& record = handle->record;
  if (line < 0 || line >= record.height) return 0;
  const auto width = static_cast<std::size_t>(record.width);
  std::uint8_t* row = record.pixels.data() + static_cast<std::size_t>(line) * width * kBytesPerPixel;
  CopyExchangingRedAndBlue(buffer, row, width);  // a line put twice keeps the later pixels
  return 1;
}

void QPX_PLUGIN_API gfpSavePictureExit(void* value) noexcept {
  std::unique_ptr<SaveHandle> handle = SaveHandles().Reclaim(value);
  if (handle == nullptr) return;
  SaveRecord& record = handle->record;
  // BgraToImage takes the buffer over. The host learns nothing of a failure:
  // the export has no result, and no file is written.
  platform::ImagePtr image(BgraToImage(std::move(record.pixels), record.width, record.height));
  if (image) SaveQpxFileBest(image.get(), record.path);
}
