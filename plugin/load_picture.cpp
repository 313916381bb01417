// Reading a picture: the whole file is read by gfpLoadPictureInit, decoded at
// once by gfpLoadPictureGetInfo, and handed to the host line by line.
#include <memory>
#include <new>
#include <string>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "codec/qpx_stream_decoder.h"
#include "plugin/host_text.h"
#include "plugin/picture_handles.h"
#include "plugin/pixel_lines.h"
#include "plugin/plugin_api.h"

namespace {

constexpr int kBytesPerPixel = 4;
constexpr int kPictureTypeRgb = 0;
// A QPX file carries no resolution; the host is always told 68.
constexpr int kResolution = 68;

template <typename T>
void Put(T* variable, T value) {
  if (variable != nullptr) *variable = value;
}

}  // namespace

void* QPX_PLUGIN_API gfpLoadPictureInit(const char* path) noexcept {
  if (path == nullptr) return nullptr;
  std::unique_ptr<LoadHandle> handle;
  try {
    handle = std::make_unique<LoadHandle>();
    handle->data = LoadQpxFile(path);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!handle->data) return nullptr;  // the codec's last-error code tells why
  return LoadHandles().Hand(std::move(handle));
}

int QPX_PLUGIN_API gfpLoadPictureGetInfo(void* value, int* pictureType, int* width, int* height, int* resolution,
                                         int* bitsPerPixel, int* bytesPerLine, int* hasColormap, char* label,
                                         int labelCapacity) noexcept {
  auto* handle = static_cast<LoadHandle*>(value);
  if (handle == nullptr || handle->state != LoadHandle::State::Loaded) return 0;

  // The file is not needed again, whatever the result: a stored-form file's
  // memory becomes the picture, any other is released once decoded.
  int decodedWidth = 0, decodedHeight = 0;
  QpxBlock pixels = qpx_internal::DecodeQpxInPlace(std::move(handle->data), decodedWidth, decodedHeight);
  handle->data.Release();
  if (!pixels) {
    handle->state = LoadHandle::State::Empty;
    return 0;
  }
  handle->data = std::move(pixels);
  handle->width = decodedWidth;
  handle->height = decodedHeight;
  handle->bytesPerPixel = kBytesPerPixel;
  handle->state = LoadHandle::State::Decoded;

  Put(pictureType, kPictureTypeRgb);
  Put(width, decodedWidth);
  Put(height, decodedHeight);
  Put(resolution, kResolution);
  Put(bitsPerPixel, kBytesPerPixel * 8);
  Put(bytesPerLine, kBytesPerPixel * decodedWidth);  // at most 4 * 65535
  Put(hasColormap, 0);
  CopyToHostBuffer(kFormatLabel, label, labelCapacity);
  return 1;
}

int QPX_PLUGIN_API gfpLoadPictureGetLine(void* value, int line, unsigned char* buffer) noexcept {
  const auto* handle = static_cast<const LoadHandle*>(value);
  if (handle == nullptr || handle->state != LoadHandle::State::Decoded) return 0;
  if (line < 0 || line >= handle->height) return 0;
  const auto width = static_cast<std::size_t>(handle->width);
  const std::uint8_t* row = handle->data.data() + static_cast<std::size_t>(line) * width * kBytesPerPixel;
  CopyExchangingRedAndBlue(row, buffer, width);
  return 1;
}

int QPX_PLUGIN_API gfpLoadPictureGetColormap(void*, GfpColormap*) noexcept {
  return 0;  // pictures are 32 bits per pixel, without a colour map
}

void QPX_PLUGIN_API gfpLoadPictureExit(void* value) noexcept {
  LoadHandles().Reclaim(value);  // the handle and what it holds go here
}
