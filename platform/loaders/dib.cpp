#include "platform/loaders/dib.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/loaders/byte_order.h"
#include "platform/loaders/new_image.h"

namespace platform::loaders {
namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

bool IsKnownInfoHeaderSize(std::uint32_t size) {
  // BITMAPINFOHEADER, its V2 and V3 extensions (masks), BITMAPV4HEADER, BITMAPV5HEADER.
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// A contiguous run of bits; shifts and widths turn it into an 8-bit sample.
struct BitField {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  bool Set(std::uint32_t m) {
    mask = m;
    if (m == 0) return true;
    shift = std::countr_zero(m);
    const std::uint32_t value = m >> shift;
    if ((value & (value + 1)) != 0) return false;  // not contiguous
    bits = std::popcount(value);
    return true;
  }
  std::uint8_t Sample(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t value = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
    const std::uint32_t max = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);  // nearest 8-bit level
  }
};

struct Fields {
  BitField red, green, blue, alpha;
};

bool SetUpFields(const DibHeader& header, Fields& fields) {
  std::array<std::uint32_t, 4> masks = header.masks;
  if (header.compression != DibCompression::kBitFields) masks = {0x7C00, 0x03E0, 0x001F, 0};  // 16-bit 5-5-5
  return fields.red.Set(masks[0]) && fields.green.Set(masks[1]) && fields.blue.Set(masks[2]) &&
         fields.alpha.Set(masks[3]);
}

// True when 32-bit pixels are plain B, G, R bytes with the fourth byte beside them.
bool IsPlainBgrx(const DibHeader& header) {
  if (header.compression == DibCompression::kNone) return true;
  return header.masks[0] == 0x00FF0000 && header.masks[1] == 0x0000FF00 && header.masks[2] == 0x000000FF &&
         (header.masks[3] == 0 || header.masks[3] == 0xFF000000);
}

std::uint64_t StoredRowBytes(int width, int bitCount) {
  return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) / 32 * 4;
}

void WritePaletteColour(const DibHeader& header, unsigned index, std::uint8_t* out) {
  std::memcpy(out, header.palette[index].data(), 3);
}

// One stored row into one image row.
void DecodeRow(const DibHeader& header, const Fields& fields, const std::uint8_t* in, std::uint8_t* out) {
  const int width = header.width;
  switch (header.bitCount) {
    case 1:
      for (int x = 0; x < width; ++x) WritePaletteColour(header, (in[x >> 3] >> (7 - (x & 7))) & 1, out + x * 3);
      break;
    case 4:
      for (int x = 0; x < width; ++x) WritePaletteColour(header, (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15, out + x * 3);
      break;
    case 8:
      for (int x = 0; x < width; ++x) WritePaletteColour(header, in[x], out + x * 3);
      break;
    case 16:
      for (int x = 0; x < width; ++x, out += 3) {
        const std::uint32_t pixel = Le16(in + x * 2);
        out[0] = fields.blue.Sample(pixel);
        out[1] = fields.green.Sample(pixel);
        out[2] = fields.red.Sample(pixel);
      }
      break;
    case 24:
      std::memcpy(out, in, static_cast<std::size_t>(width) * 3);
      break;
    case 32:
      if (IsPlainBgrx(header)) {
        std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
        break;
      }
      for (int x = 0; x < width; ++x, out += 4) {
        const std::uint32_t pixel = Le32(in + x * 4);
        out[0] = fields.blue.Sample(pixel);
        out[1] = fields.green.Sample(pixel);
        out[2] = fields.red.Sample(pixel);
        out[3] = fields.alpha.bits != 0 ? fields.alpha.Sample(pixel) : 255;
      }
      break;
  }
}

bool DecodeRows(const DibHeader& header, Bytes pixels, Image& image) {
  const std::uint64_t rowBytes = StoredRowBytes(header.width, header.bitCount);
  const std::uint64_t usedLastRow = (static_cast<std::uint64_t>(header.width) * header.bitCount + 7) / 8;
  // The last row may lack its padding; every pixel must be there.
  if (rowBytes * static_cast<std::uint64_t>(header.height - 1) + usedLastRow > pixels.size()) return false;
  Fields fields;
  if (!SetUpFields(header, fields)) return false;
  for (int row = 0; row < header.height; ++row) {
    const int stored = header.topDown ? header.height - 1 - row : row;
    DecodeRow(header, fields, pixels.data() + rowBytes * static_cast<std::uint64_t>(row),
              image.pixels + static_cast<std::size_t>(stored) * static_cast<std::size_t>(image.pitch));
  }
  return true;
}

// RLE8 and RLE4: runs and literal groups, end-of-line, delta and end-of-bitmap
// escapes. Pixels the stream skips keep palette colour 0. A run or a group
// that crosses the row's end, a delta outside the picture, or a stream that
// stops before the last row fails the bitmap.
bool DecodeRle(const DibHeader& header, Bytes data, Image& image) {
  const bool four = header.compression == DibCompression::kRle4;
  const int width = header.width;
  const int height = header.height;
  for (int row = 0; row < height; ++row) {
    std::uint8_t* out = image.pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(image.pitch);
    for (int x = 0; x < width; ++x) WritePaletteColour(header, 0, out + x * 3);
  }
  auto put = [&](int x, int y, unsigned index) {
    WritePaletteColour(header, index,
                       image.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.pitch) + x * 3);
  };
  std::size_t at = 0;
  int x = 0;
  int y = 0;
  while (true) {
    if (data.size() - at < 2) return y == height;  // the stream may stop right after the last row
    const unsigned count = data[at];
    const unsigned value = data[at + 1];
    at += 2;
    if (count > 0) {
      if (y >= height || x + static_cast<int>(count) > width) return false;
      for (unsigned i = 0; i < count; ++i) put(x++, y, four ? ((i & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        if (++y > height) return false;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta: move right and up
        if (data.size() - at < 2) return false;
        x += data[at];
        y += data[at + 1];
        at += 2;
        if (x > width || y >= height) return false;
        break;
      }
      default: {  // a literal group of `value` pixels, padded to an even byte count
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        const std::size_t padded = (bytes + 1) & ~std::size_t{1};
        if (y >= height || x + static_cast<int>(value) > width || data.size() - at < bytes) return false;
        for (unsigned i = 0; i < value; ++i) {
          const std::uint8_t byte = data[at + (four ? i / 2 : i)];
          put(x++, y, four ? ((i & 1) ? byte & 15 : byte >> 4) : byte);
        }
        at += std::min(padded, data.size() - at);
        break;
      }
    }
  }
}

}  // namespace

bool ParseDibHeader(Bytes dib, DibHeader& header) {
  header = DibHeader{};
  if (dib.size() < 4) return false;
  const std::uint32_t headerSize = Le32(dib.data());
  const std::uint8_t* p = dib.data();
  std::uint64_t paletteEntries = 0;
  std::uint64_t entryBytes = 4;
  std::uint64_t maskBytes = 0;
  if (headerSize == kCoreHeaderSize) {
    if (dib.size() < kCoreHeaderSize) return false;
    header.width = Le16(p + 4);
    header.height = Le16(p + 6);
    header.bitCount = Le16(p + 10);
    if (header.bitCount != 1 && header.bitCount != 4 && header.bitCount != 8 && header.bitCount != 24) return false;
    entryBytes = 3;
    if (header.bitCount <= 8) paletteEntries = 1u << header.bitCount;
  } else if (IsKnownInfoHeaderSize(headerSize)) {
    if (dib.size() < headerSize) return false;
    const std::int64_t width = Le32Signed(p + 4);
    const std::int64_t height = Le32Signed(p + 8);
    if (width < 1 || width > kMaxImageSide || height == 0 || height < -kMaxImageSide || height > kMaxImageSide) {
      return false;
    }
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height < 0 ? -height : height);
    header.topDown = height < 0;
    header.bitCount = Le16(p + 14);
    const std::uint32_t compression = Le32(p + 16);
    const std::uint32_t coloursUsed = Le32(p + 32);
    const int bits = header.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    switch (compression) {
      case 0:
        break;
      case 1:
        if (bits != 8) return false;
        header.compression = DibCompression::kRle8;
        break;
      case 2:
        if (bits != 4) return false;
        header.compression = DibCompression::kRle4;
        break;
      case 3:  // BI_BITFIELDS
      case 6:  // BI_ALPHABITFIELDS
        if (bits != 16 && bits != 32) return false;
        header.compression = DibCompression::kBitFields;
        break;
      default:  // JPEG, PNG and CMYK bitmaps are for printers
        return false;
    }
    // Windows keeps compressed bitmaps bottom-up only.
    if (header.topDown && header.compression != DibCompression::kNone &&
        header.compression != DibCompression::kBitFields) {
      return false;
    }
    if (header.compression == DibCompression::kBitFields) {
      const std::uint8_t* masks = p + kInfoHeaderSize;
      int count = headerSize >= 56 ? 4 : 3;
      if (headerSize == kInfoHeaderSize) {
        count = compression == 6 ? 4 : 3;
        maskBytes = static_cast<std::uint64_t>(count) * 4;
        if (dib.size() < kInfoHeaderSize + maskBytes) return false;
      }
      for (int i = 0; i < count; ++i) header.masks[static_cast<std::size_t>(i)] = Le32(masks + 4 * i);
      header.alphaMaskGiven = count == 4 && header.masks[3] != 0;
      if (bits == 16 && (header.masks[0] | header.masks[1] | header.masks[2] | header.masks[3]) > 0xFFFF) return false;
    }
    // A palette may be held even by bitmaps of more than 8 bits (for displays with few colours).
    paletteEntries = coloursUsed;
    if (bits <= 8 && coloursUsed == 0) paletteEntries = 1u << bits;
  } else {
    return false;
  }
  if (header.width < 1 || header.height < 1) return false;

  const std::uint64_t paletteStart = headerSize + maskBytes;
  header.end = paletteStart + paletteEntries * entryBytes;
  if (header.bitCount <= 8) {
    const std::uint64_t held = (dib.size() - std::min<std::uint64_t>(dib.size(), paletteStart)) / entryBytes;
    const std::uint64_t usable = std::min<std::uint64_t>({paletteEntries, 256, held});
    for (std::uint64_t i = 0; i < usable; ++i) {
      const std::uint8_t* entry = p + paletteStart + i * entryBytes;
      header.palette[static_cast<std::size_t>(i)] = {entry[0], entry[1], entry[2]};  // i < 256
    }
  }
  return true;
}

DibPixels DecodeDibPixels(const DibHeader& header, Bytes pixels, const ReadLimits& limits) {
  DibPixels result;
  if (!FitsLimits(header.width, header.height, limits)) return result;
  const bool rle = header.compression == DibCompression::kRle8 || header.compression == DibCompression::kRle4;
  // Rows must be in the file before a picture is made for them.
  if (!rle && StoredRowBytes(header.width, header.bitCount) * static_cast<std::uint64_t>(header.height - 1) >
                  pixels.size()) {
    return result;
  }
  std::unique_ptr<Image> image = NewImage(header.width, header.height, header.bitCount == 32 ? 32 : 24);
  if (image == nullptr) return result;
  if (!(rle ? DecodeRle(header, pixels, *image) : DecodeRows(header, pixels, *image))) return result;
  image->depth = header.bitCount;
  if (header.bitCount == 32 && IsPlainBgrx(header) && !header.alphaMaskGiven) {
    const std::size_t bytes = static_cast<std::size_t>(image->pitch) * static_cast<std::size_t>(image->height);
    result.alphaAllZero = true;
    for (std::size_t i = 3; i < bytes; i += 4) {
      if (image->pixels[i] != 0) {
        result.alphaAllZero = false;
        break;
      }
    }
  }
  result.image = std::move(image);
  return result;
}

void MakeOpaque(Image& image) {
  const std::size_t bytes = static_cast<std::size_t>(image.pitch) * static_cast<std::size_t>(image.height);
  for (std::size_t i = 3; i < bytes; i += 4) image.pixels[i] = 255;
}

}  // namespace platform::loaders
