// The in-memory image facility.
#include "platform/image_facility.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace platform {
namespace {

// Images are created and freed from several threads (the plug-in's host calls
// it from many), so the registry is guarded.
std::mutex registryMutex;
std::vector<std::unique_ptr<Image>>& Registry() {
  static std::vector<std::unique_ptr<Image>> images;
  return images;
}
Image* slots[kImageSlotCount] = {};

// The calling thread's open drawing.
thread_local Image* drawingImage = nullptr;

ImageFacility& DefaultFacility() {
  static ImageFacility facility;
  return facility;
}
std::atomic<ImageFacility*> activeFacility{nullptr};

// Removes the image from the registry and from any slot; returns its ownership.
std::unique_ptr<Image> Unregister(Image* image) {
  for (Image*& slot : slots) {
    if (slot == image) slot = nullptr;
  }
  auto& images = Registry();
  auto found = std::find_if(images.begin(), images.end(), [image](const auto& held) { return held.get() == image; });
  if (found == images.end()) return nullptr;
  std::unique_ptr<Image> owned = std::move(*found);
  *found = std::move(images.back());
  images.pop_back();
  return owned;
}

}  // namespace

std::unique_ptr<Image> AllocateImage(int width, int height, int depth) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
  if (depth != 32 && depth != 24) return nullptr;
  std::unique_ptr<Image> image;
  try {
    image = std::make_unique<Image>();
    image->width = width;
    image->height = height;
    image->depth = depth;
    if (depth == 32) {
      image->pitch = width * 4;
      image->pixelFormat = kPixelFormatBgraBottomUp;
    } else {
      image->pitch = (width * 3 + 3) & ~3;  // rows of a 24-bit bitmap end on a 4-byte boundary
      image->pixelFormat = kPixelFormatBgr + kPixelFormatBottomUp;
    }
    image->storage = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(image->pitch) *
                                                                     static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  image->pixels = image->storage.get();
  const int used = width * 3;
  if (depth == 24 && used != image->pitch) {
    for (int row = 0; row < height; ++row) {
      std::memset(image->pixels + static_cast<std::size_t>(row) * image->pitch + used, 0,
                  static_cast<std::size_t>(image->pitch - used));
    }
  }
  return image;
}

Image* ImageFacility::Create(int width, int height, int depth) {
  std::unique_ptr<Image> image = AllocateImage(width, height, depth);
  if (image == nullptr) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(image->pitch) * static_cast<std::size_t>(height);
  if (depth == 32) {
    // B = G = R = 0, A = 255: an opaque black picture.
    const std::uint32_t opaqueBlack = 0xFF000000u;  // little-endian B, G, R, A
    for (std::size_t i = 0; i < bytes; i += 4) std::memcpy(image->pixels + i, &opaqueBlack, 4);
  } else {
    std::memset(image->pixels, 0, bytes);
  }
  return Adopt(std::move(image));
}

Image* ImageFacility::Adopt(std::unique_ptr<Image> image) {
  if (image == nullptr) return nullptr;
  std::lock_guard lock(registryMutex);
  Registry().push_back(std::move(image));
  return Registry().back().get();
}

void ImageFacility::Free(Image* image) {
  if (image == nullptr) return;
  if (drawingImage == image) drawingImage = nullptr;
  std::unique_ptr<Image> owned;
  {
    std::lock_guard lock(registryMutex);
    owned = Unregister(image);
  }
}

void ImageFacility::FreeAll() {
  std::vector<std::unique_ptr<Image>> all;
  {
    std::lock_guard lock(registryMutex);
    all.swap(Registry());
    std::fill(std::begin(slots), std::end(slots), nullptr);
  }
  drawingImage = nullptr;
}

int ImageFacility::Count() {
  std::lock_guard lock(registryMutex);
  return static_cast<int>(Registry().size());
}

bool ImageFacility::StartDrawing(Image* image) {
  if (image == nullptr || image->isIcon || image->pixels == nullptr) return false;
  if (drawingImage != nullptr) return false;
  drawingImage = image;
  return true;
}

std::uint8_t* ImageFacility::DrawingBuffer() { return drawingImage != nullptr ? drawingImage->pixels : nullptr; }
int ImageFacility::DrawingPitch() { return drawingImage != nullptr ? drawingImage->pitch : 0; }
int ImageFacility::DrawingPixelFormat() { return drawingImage != nullptr ? drawingImage->pixelFormat : 0; }
void ImageFacility::StopDrawing() { drawingImage = nullptr; }

ImageFacility& ActiveImageFacility() {
  ImageFacility* active = activeFacility.load(std::memory_order_acquire);
  return active != nullptr ? *active : DefaultFacility();
}

ScopedImageFacility::ScopedImageFacility(ImageFacility& facility)
    : previous_(activeFacility.exchange(&facility, std::memory_order_acq_rel)) {}

ScopedImageFacility::~ScopedImageFacility() { activeFacility.store(previous_, std::memory_order_release); }

Image* SlotImage(int slot) {
  if (slot < 0 || slot >= kImageSlotCount) return nullptr;
  std::lock_guard lock(registryMutex);
  return slots[slot];
}

void SetSlotImage(int slot, Image* image) {
  if (slot < 0 || slot >= kImageSlotCount) return;
  Image* previous = nullptr;
  {
    std::lock_guard lock(registryMutex);
    previous = slots[slot];
    slots[slot] = image;
  }
  if (previous != nullptr && previous != image) FreeImage(previous);
}

}  // namespace platform
