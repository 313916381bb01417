#include "platform/win32/picture_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/image_facility.h"
#include "platform/window_picture.h"

namespace platform::win32 {

namespace {

// A library from the system folder by its full path (which works on every
// Windows, unlike LOAD_LIBRARY_SEARCH_SYSTEM32 on Windows 7 without its
// update); nullptr when it is not there.
HMODULE LoadSystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path(folder, length);
  path.append(L"\\").append(name);
  return LoadLibraryW(path.c_str());
}

}  // namespace

std::unique_ptr<PictureBitmap> PictureBitmap::FromImage(Image* image) {
  if (image == nullptr) return nullptr;
  const int width = ImageWidth(image);
  const int height = ImageHeight(image);
  if (width < 1 || height < 1) return nullptr;

  auto picture = std::make_unique<PictureBitmap>(Made{});
  picture->width_ = width;
  picture->height_ = height;
  // Looked up rather than imported: the program starts where the library
  // is missing and then shows the colour bytes unblended. Only the system
  // folder's copy is taken, never one planted beside a picture.
  picture->msimg32_ = LoadSystemLibrary(L"msimg32.dll");
  if (picture->msimg32_ != nullptr) {
    picture->alphaBlend_ =
        reinterpret_cast<AlphaBlendFunction>(reinterpret_cast<void*>(GetProcAddress(picture->msimg32_, "AlphaBlend")));
  }

  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  picture->bitmap_ = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (picture->bitmap_ == nullptr || bits == nullptr) return nullptr;
  // Rows of a 32-bit DIB are DWORDs 0xAARRGGBB, width * 4 bytes apart.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  auto* rows = static_cast<std::uint8_t*>(bits);
  const bool copied = picture->blends() ? CopyImagePremultiplied(image, rows, stride)
                                        : CopyImageStraight(image, rows, stride);
  if (!copied) return nullptr;
  GdiFlush();  // the bits are written before GDI reads them

  picture->memory_ = CreateCompatibleDC(nullptr);
  if (picture->memory_ == nullptr) return nullptr;
  picture->original_ = SelectObject(picture->memory_, picture->bitmap_);
  if (picture->original_ == nullptr || picture->original_ == HGDI_ERROR) {
    picture->original_ = nullptr;
    return nullptr;
  }
  return picture;
}

PictureBitmap::~PictureBitmap() {
  if (memory_ != nullptr) {
    if (original_ != nullptr) SelectObject(memory_, original_);
    DeleteDC(memory_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  if (msimg32_ != nullptr) FreeLibrary(msimg32_);
}

void PictureBitmap::Draw(HDC target, const RECT& area) const {
  const int left = std::max<int>(area.left, 0);
  const int top = std::max<int>(area.top, 0);
  const int right = std::min<int>(area.right, width_);
  const int bottom = std::min<int>(area.bottom, height_);
  if (left >= right || top >= bottom) return;
  const int width = right - left;
  const int height = bottom - top;
  if (alphaBlend_ != nullptr) {
    // Source over: colour + background * (255 - alpha) / 255.
    const BLENDFUNCTION sourceOver{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    alphaBlend_(target, left, top, width, height, memory_, left, top, width, height, sourceOver);
  } else {
    BitBlt(target, left, top, width, height, memory_, left, top, SRCCOPY);
  }
}

}  // namespace platform::win32
