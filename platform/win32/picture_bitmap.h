// The image view's picture as a GDI bitmap: a 32-bit top-down DIB section
// made once from the image, drawn at its own size.
#pragma once

#include <windows.h>

#include <memory>

namespace platform {
struct Image;
}

namespace platform::win32 {

class PictureBitmap {
 public:
  ~PictureBitmap();
  PictureBitmap(const PictureBitmap&) = delete;
  PictureBitmap& operator=(const PictureBitmap&) = delete;

  // The picture of a 32-bit image: premultiplied for AlphaBlend where the
  // system has it (msimg32.dll), else with the colour bytes as they are.
  // Nothing when the bitmap cannot be made (no memory for it, or an image
  // the window picture cannot read).
  static std::unique_ptr<PictureBitmap> FromImage(Image* image);

  // Draws the part of the picture that lies in `area` (the picture's own
  // coordinates, which are the view's) onto `target` at the same place:
  // blended by alpha over what `target` shows there, or copied.
  void Draw(HDC target, const RECT& area) const;

  bool blends() const { return alphaBlend_ != nullptr; }

 private:
  struct Made {};  // only FromImage makes pictures

 public:
  explicit PictureBitmap(Made) {}

 private:
  using AlphaBlendFunction = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

  int width_ = 0;
  int height_ = 0;
  HDC memory_ = nullptr;       // holds bitmap_ while the picture lives
  HBITMAP bitmap_ = nullptr;   // the DIB section
  HGDIOBJ original_ = nullptr; // the memory DC's bitmap before ours
  HMODULE msimg32_ = nullptr;
  AlphaBlendFunction alphaBlend_ = nullptr;
};

}  // namespace platform::win32
