// The platform image facility: the images the programs hold pictures in.
//
// An image is a rectangle of pixels in memory, as a Windows device-independent
// bitmap is. While drawing is open on an image, the facility gives the address
// of its pixel memory, the pitch (bytes from one stored row to the next) and a
// pixel-format code. A thread has at most one drawing open at a time.
//
// New 32-bit images keep their rows bottom-up with a pitch of width * 4 and
// report kPixelFormatBgraBottomUp; every pixel starts as B=0, G=0, R=0, A=255.
// Sides run from 1 to 32767 pixels.
//
// All calls go through the active ImageFacility. Tests replace it with
// ScopedImageFacility to hand the codec pixel memory in other layouts or to
// make a step fail.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

// Pixel-format codes: a layout, plus kPixelFormatBottomUp when the first
// stored row is the bottom row of the picture.
inline constexpr int kPixelFormatRgba = 32;  // bytes R, G, B, A
inline constexpr int kPixelFormatBgra = 64;  // bytes B, G, R, A
inline constexpr int kPixelFormatBottomUp = 32768;
inline constexpr int kPixelFormatBgraBottomUp = kPixelFormatBgra + kPixelFormatBottomUp;  // 32832
inline constexpr int kPixelFormatRgbaBottomUp = kPixelFormatRgba + kPixelFormatBottomUp;  // 32800
inline constexpr int kPixelFormatBgr = 16;   // 24-bit: bytes B, G, R

inline constexpr int kMaxImageSide = 32767;

// One image. The facility owns every image it creates; callers hold pointers
// and hand them back to FreeImage (or let FreeAllImages take them).
struct Image {
  int width = 0;
  int height = 0;
  int depth = 0;        // bits per pixel: 32, 24, or the bit count of a loaded bitmap
  int pitch = 0;        // bytes from one stored row to the next
  int pixelFormat = 0;  // reported while drawing is open
  bool isIcon = false;  // icons can be shown but not drawn on
  std::uint8_t* pixels = nullptr;  // the pixel memory; may be memory the image does not own
  std::unique_ptr<std::uint8_t[]> storage;  // the memory `pixels` points into, when owned
};

// The facility's operations. The default implementation keeps images in
// memory; a test may derive from it to change one step.
class ImageFacility {
 public:
  virtual ~ImageFacility() = default;

  // A new image of width x height pixels and the given depth (32 or 24), or
  // nullptr when a side is outside 1 ... 32767 or memory runs out.
  virtual Image* Create(int width, int height, int depth);
  // Takes over an image made elsewhere (a loader's result) and registers it.
  virtual Image* Adopt(std::unique_ptr<Image> image);
  virtual void Free(Image* image);
  virtual void FreeAll();
  // Images currently held.
  virtual int Count();

  // Opens drawing on the image for the calling thread. Fails for an icon, for
  // an image without pixel memory, and when the thread already draws.
  virtual bool StartDrawing(Image* image);
  // The open drawing of the calling thread; nullptr / 0 when none is open.
  virtual std::uint8_t* DrawingBuffer();
  virtual int DrawingPitch();
  virtual int DrawingPixelFormat();
  virtual void StopDrawing();
};

// An image in the layout Create gives (rows bottom-up; 32-bit B, G, R, A with
// a pitch of width * 4; 24-bit B, G, R with rows padded to 4 bytes, the
// padding zeroed), not yet held by the facility and with its pixels unwritten:
// for readers that write every pixel and then hand the image to AdoptImage.
// nullptr when a side is outside 1 ... 32767, the depth is not 32 or 24, or
// memory runs out.
std::unique_ptr<Image> AllocateImage(int width, int height, int depth);

// The facility every call below goes to.
ImageFacility& ActiveImageFacility();

// Makes `facility` the active one for its lifetime (tests only; not thread-safe).
class ScopedImageFacility {
 public:
  explicit ScopedImageFacility(ImageFacility& facility);
  ~ScopedImageFacility();
  ScopedImageFacility(const ScopedImageFacility&) = delete;
  ScopedImageFacility& operator=(const ScopedImageFacility&) = delete;

 private:
  ImageFacility* previous_;
};

inline Image* CreateImage(int width, int height, int depth) { return ActiveImageFacility().Create(width, height, depth); }
inline Image* AdoptImage(std::unique_ptr<Image> image) { return ActiveImageFacility().Adopt(std::move(image)); }
inline void FreeImage(Image* image) { ActiveImageFacility().Free(image); }
inline void FreeAllImages() { ActiveImageFacility().FreeAll(); }
inline int ImageCount() { return ActiveImageFacility().Count(); }

// Size and depth queries; sides are signed 16-bit values, as on Windows.
inline std::int16_t ImageWidth(const Image* image) { return static_cast<std::int16_t>(image->width); }
inline std::int16_t ImageHeight(const Image* image) { return static_cast<std::int16_t>(image->height); }
inline int ImageDepth(const Image* image) { return image->depth; }

inline bool StartDrawing(Image* image) { return ActiveImageFacility().StartDrawing(image); }
inline std::uint8_t* DrawingBuffer() { return ActiveImageFacility().DrawingBuffer(); }
inline int DrawingPitch() { return ActiveImageFacility().DrawingPitch(); }
inline int DrawingPixelFormat() { return ActiveImageFacility().DrawingPixelFormat(); }
inline void StopDrawing() { ActiveImageFacility().StopDrawing(); }

// Stops the calling thread's drawing when it goes out of scope: made right
// after a StartDrawing that succeeded, it closes the drawing on every return.
struct DrawingScope {
  DrawingScope() = default;
  DrawingScope(const DrawingScope&) = delete;
  DrawingScope& operator=(const DrawingScope&) = delete;
  ~DrawingScope() { StopDrawing(); }
};

// Frees the image when the holder goes out of scope.
struct ImageDeleter {
  void operator()(Image* image) const {
    if (image != nullptr) FreeImage(image);
  }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

}  // namespace platform

namespace platform {

// Image slots: numbered places that hold one image each (the converter keeps
// its input in slot 0). Setting a slot frees the image it held; FreeAllImages
// empties every slot.
inline constexpr int kImageSlotCount = 16;
Image* SlotImage(int slot);
void SetSlotImage(int slot, Image* image);

}  // namespace platform
