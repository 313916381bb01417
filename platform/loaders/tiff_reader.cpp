// TIFF files through libtiff, always as 32-bit images (A = 255 where the file
// has no alpha). libtiff's RGBA image reader decodes every layout it knows,
// but multiplies unassociated (straight) alpha into the colours, which a
// lossless converter must not do. So pictures with an alpha channel in plain
// 8- or 16-bit RGB or grey samples are read sample by sample instead, exactly
// as stored; associated (premultiplied) alpha, and alpha that only the RGBA
// reader can reach, is turned back into straight alpha.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/loaders/image_readers.h"
#include "platform/loaders/new_image.h"

namespace platform::loaders {
namespace {

constexpr std::uint16_t kOldJpeg = 6;       // COMPRESSION_OJPEG
constexpr std::uint16_t kOldDeflate = 32946;  // COMPRESSION_DEFLATE, the pre-standard code

// The file in memory, as libtiff's client procedures see it.
struct MemoryFile {
  const std::uint8_t* data;
  toff_t size;
  toff_t offset;
};

tmsize_t ReadMemory(thandle_t handle, void* out, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size <= 0 || file->offset >= file->size) return 0;
  const toff_t count = std::min<toff_t>(static_cast<toff_t>(size), file->size - file->offset);
  std::memcpy(out, file->data + file->offset, static_cast<std::size_t>(count));  // count <= size
  file->offset += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t WriteNothing(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = file->offset;
  if (whence == SEEK_END) base = file->size;
  if (offset > ~toff_t{0} - base) return static_cast<toff_t>(-1);
  file->offset = base + offset;
  return file->offset;
}
int CloseNothing(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
int MapMemory(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<MemoryFile*>(handle);
  *base = const_cast<std::uint8_t*>(file->data);
  *size = file->size;
  return 1;
}
void UnmapNothing(thandle_t, void*, toff_t) {}

// libtiff must never print: its messages end here (1 = handled, no default handler).
int Silence(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;
struct OptionsFreer {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TiffPtr Open(MemoryFile& file, const ReadLimits& limits) {
  // Messages raised before a file has its own handlers go to the process-wide
  // ones; those are silenced too, once.
  static const bool silenced = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)silenced;
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Silence, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Silence, nullptr);
  // No single buffer inside libtiff may outgrow what the largest picture could need.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limits.maxPixels) * 16);
  return TiffPtr(TIFFClientOpenExt("memory", "r", &file, ReadMemory, WriteNothing, SeekMemory, CloseNothing,
                                   MemorySize, MapMemory, UnmapNothing, options.get()));
}

// The sample layout of a picture whose alpha is read directly.
struct DirectLayout {
  bool grey = false;
  bool whiteIsZero = false;
  bool associated = false;  // the colours are premultiplied
  int bytesPerSample = 1;
  int samplesPerPixel = 0;
  int usedSamples = 0;  // colour samples and the alpha sample
  bool separatePlanes = false;
};

// Whether the picture is plain RGB or grey samples with an alpha channel,
// in the orientation of our rows.
bool FindDirectLayout(TIFF* tiff, DirectLayout& layout) {
  std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = 0, orientation = 0, extras = 0;
  std::uint16_t* extraKinds = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &extraKinds);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT || orientation != ORIENTATION_TOPLEFT) return false;
  if (extras < 1 || extras >= samples || extraKinds == nullptr) return false;
  if (extraKinds[0] != EXTRASAMPLE_UNASSALPHA && extraKinds[0] != EXTRASAMPLE_ASSOCALPHA) return false;
  const int colours = samples - extras;
  if (photometric == PHOTOMETRIC_RGB && colours == 3) {
    layout.grey = false;
  } else if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && colours == 1) {
    layout.grey = true;
    layout.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  } else {
    return false;
  }
  layout.associated = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
  layout.bytesPerSample = bits / 8;
  layout.samplesPerPixel = samples;
  layout.usedSamples = colours + 1;
  layout.separatePlanes = planar == PLANARCONFIG_SEPARATE;
  return true;
}

// Writes `count` pixels' samples from a decoded run into picture row y from
// column x: `first` is the index of the first sample of each pixel held,
// `held` how many are used, `stride` how many samples a pixel takes in the run.
void Scatter(const DirectLayout& layout, const std::uint8_t* run, Image& image, int x, int y, int count, int first,
             int held, int stride) {
  std::uint8_t* out = RowFromTop(image, y) + static_cast<std::size_t>(x) * 4;
  for (int i = 0; i < count; ++i, out += 4) {
    for (int s = 0; s < held; ++s) {
      const std::size_t at = static_cast<std::size_t>(i) * stride + s;
      std::uint8_t value;
      if (layout.bytesPerSample == 1) {
        value = run[at];
      } else {
        std::uint16_t wide;  // libtiff gives 16-bit samples in our byte order
        std::memcpy(&wide, run + at * 2, 2);
        value = static_cast<std::uint8_t>((wide + 128u) / 257u);  // to 8 bits as libtiff's RGBA reader does
      }
      const int sample = first + s;
      if (sample == layout.usedSamples - 1) {
        out[3] = value;
      } else if (layout.grey) {
        if (layout.whiteIsZero) value = static_cast<std::uint8_t>(255 - value);
        out[0] = out[1] = out[2] = value;
      } else {
        out[2 - sample] = value;  // R, G, B become B, G, R
      }
    }
  }
}

bool ReadDirect(TIFF* tiff, const DirectLayout& layout, Image& image) {
  const int width = image.width;
  const int height = image.height;
  const int planes = layout.separatePlanes ? layout.usedSamples : 1;
  const int stride = layout.separatePlanes ? 1 : layout.samplesPerPixel;
  const int held = layout.separatePlanes ? 1 : layout.usedSamples;
  if (!TIFFIsTiled(tiff)) {
    const tmsize_t lineBytes = TIFFScanlineSize(tiff);
    if (lineBytes < static_cast<tmsize_t>(width) * stride * layout.bytesPerSample) return false;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
    for (int plane = 0; plane < planes; ++plane) {
      for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(plane)) < 0) {
          return false;
        }
        Scatter(layout, line.data(), image, 0, y, width, layout.separatePlanes ? plane : 0, held, stride);
      }
    }
    return true;
  }
  std::uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const tmsize_t tileBytes = TIFFTileSize(tiff);
  const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
  // Tiles may overhang a small picture, but not by more than a few times its size.
  const std::uint64_t tilePixels = std::uint64_t{tileWidth} * tileHeight;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tilePixels > std::max<std::uint64_t>(65536, 4 * pixels) ||
      tileRowBytes < static_cast<tmsize_t>(tileWidth) * stride * layout.bytesPerSample ||
      tileBytes < tileRowBytes * static_cast<tmsize_t>(tileHeight)) {
    return false;
  }
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
  for (int plane = 0; plane < planes; ++plane) {
    for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(height); top += tileHeight) {
      for (std::uint32_t left = 0; left < static_cast<std::uint32_t>(width); left += tileWidth) {
        const std::uint32_t index = TIFFComputeTile(tiff, left, top, 0, static_cast<std::uint16_t>(plane));
        if (TIFFReadEncodedTile(tiff, index, tile.data(), tileBytes) != tileBytes) return false;
        const int columns = static_cast<int>(std::min<std::uint32_t>(tileWidth, width - left));
        const int rows = static_cast<int>(std::min<std::uint32_t>(tileHeight, height - top));
        for (int r = 0; r < rows; ++r) {
          Scatter(layout, tile.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(tileRowBytes), image,
                  static_cast<int>(left), static_cast<int>(top) + r, columns, layout.separatePlanes ? plane : 0, held,
                  stride);
        }
      }
    }
  }
  return true;
}

// Premultiplied colours back to straight ones, to the nearest level.
void MakeStraight(Image& image) {
  const std::size_t bytes = static_cast<std::size_t>(image.pitch) * static_cast<std::size_t>(image.height);
  for (std::size_t i = 0; i < bytes; i += 4) {
    std::uint8_t* p = image.pixels + i;
    const unsigned alpha = p[3];
    if (alpha == 255) continue;
    for (int c = 0; c < 3; ++c) {
      p[c] = alpha == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + alpha / 2) / alpha));
    }
  }
}

bool HasAlphaChannel(TIFF* tiff) {
  std::uint16_t extras = 0;
  std::uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
  return extras >= 1 && kinds != nullptr &&
         (kinds[0] == EXTRASAMPLE_UNASSALPHA || kinds[0] == EXTRASAMPLE_ASSOCALPHA);
}

bool ReadThroughRgba(TIFF* tiff, Image& image) {
  // The RGBA reader fills 32-bit words R | G << 8 | B << 16 | A << 24, bottom row first.
  auto* raster = reinterpret_cast<std::uint32_t*>(image.pixels);
  if (!TIFFReadRGBAImageOriented(tiff, static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                                 raster, ORIENTATION_BOTLEFT, 1)) {
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image.pitch) * static_cast<std::size_t>(image.height);
  for (std::size_t i = 0; i < bytes; i += 4) std::swap(image.pixels[i], image.pixels[i + 2]);
  if (HasAlphaChannel(tiff)) MakeStraight(image);  // the reader premultiplied it, or the file did
  return true;
}

}  // namespace

bool IsTiff(Bytes file) {
  if (file.size() < 8) return false;
  const bool little = file[0] == 'I' && file[1] == 'I' && file[3] == 0 && (file[2] == 42 || file[2] == 43);
  const bool big = file[0] == 'M' && file[1] == 'M' && file[2] == 0 && (file[3] == 42 || file[3] == 43);
  return little || big;
}

std::unique_ptr<Image> ReadTiff(Bytes file, const ReadLimits& limits) {
  if (!IsTiff(file)) return nullptr;
  MemoryFile memory{file.data(), file.size(), 0};
  TiffPtr tiff = Open(memory, limits);
  if (tiff == nullptr) return nullptr;
  std::uint32_t width = 0, height = 0;
  std::uint16_t compression = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
    return nullptr;
  }
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
  if (compression == kOldJpeg || compression == kOldDeflate) return nullptr;
  if (!FitsLimits(width, height, limits)) return nullptr;

  std::unique_ptr<Image> image = NewImage(static_cast<int>(width), static_cast<int>(height), 32);
  if (image == nullptr) return nullptr;
  DirectLayout layout;
  if (FindDirectLayout(tiff.get(), layout)) {
    if (!ReadDirect(tiff.get(), layout, *image)) return nullptr;
    if (layout.associated) MakeStraight(*image);
  } else if (!ReadThroughRgba(tiff.get(), *image)) {
    return nullptr;
  }
  return image;
}

}  // namespace platform::loaders
