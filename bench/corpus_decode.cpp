// qpx_corpus_decode: decode speed and exactness of the corpus comparison's
// four formats, each read by its own library:
//   QPX   DecodeQpx              (from the converter's files)
//   PNG   libpng                 (optipng's files, and the files as shipped)
//   QOI   qoi_decode             (qoiconv's files)
//   WebP  WebPDecodeRGBA         (cwebp's files)
// and, as the floor of DecodeQpx, zlib's uncompress of the QPX files' streams.
// Every decoded picture is compared byte for byte with libpng's decode of the
// shipped file (RGBA, 8 bits). Each file is decoded in batches of at least
// 10 ms of CPU time; the fastest of three batches counts.
//
// usage: qpx_corpus_decode NAMES SHIPPED QPX OPTIPNG QOI WEBP PER_FILE_TSV
//   NAMES    a file of base names, one a line; each folder holds NAME.png,
//            NAME.qpx, NAME.png, NAME.qoi and NAME.webp respectively.
// Prints one line per decoder (in the order above): decoder, files, file bytes, pixel bytes,
// seconds, MB/s of pixels, mismatches; writes per-file seconds to PER_FILE_TSV.
#include <png.h>
#include <webp/decode.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "qpx/codec.h"
#include "codec/qpx_header.h"

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Decoded {
  int width = 0;
  int height = 0;
  Bytes rgba;  // filled only when the caller asks for the pixels
};

// Decodes into `out` when it is given; a timing run passes none, so that only
// the decoder's own work (its allocation included) is measured.
using Decoder = std::function<bool(const Bytes& file, Decoded* out)>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// libpng's classic reader from memory, expanded to 8-bit RGBA without any
// gamma or colour handling: the stored values, as the other formats keep them.
// An error makes libpng longjmp back into the step that called it.
struct MemoryReader {
  const Bytes* file;
  std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->offset + length > reader->file->size()) png_error(png, "read past the end");
  std::memcpy(data, reader->file->data() + reader->offset, length);
  reader->offset += length;
}

// The two libpng steps that may longjmp back on an error, each in a function
// of its own that holds nothing but libpng's structures.
bool ReadPngHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool ReadPngRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

// Shipped files carry odd ICC profiles; libpng's complaints about them would
// bury the comparison's own messages.
void IgnoreWarning(png_structp, png_const_charp) {}

bool DecodePng(const Bytes& file, Decoded* out) {
  Decoded local;
  Decoded& result = out ? *out : local;
  MemoryReader reader{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  bool ok = info != nullptr;
  if (ok) {
    png_set_read_fn(png, &reader, ReadFromMemory);
    ok = ReadPngHeader(png, info);
  }
  if (ok) {
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    ok = rowBytes == static_cast<std::size_t>(result.width) * 4;
    if (ok) {
      result.rgba.resize(rowBytes * static_cast<std::size_t>(result.height));
      std::vector<png_bytep> rows(static_cast<std::size_t>(result.height));
      for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = result.rgba.data() + y * rowBytes;
      ok = ReadPngRows(png, rows.data());
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

bool DecodeQpxFile(const Bytes& file, Decoded* out) {
  int width = 0;
  int height = 0;
  QpxBlock pixels = DecodeQpx(file.data(), file.size(), width, height);
  if (!pixels) return false;
  if (out != nullptr) {
    out->width = width;
    out->height = height;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    out->rgba.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {  // B, G, R, A to R, G, B, A
      const std::uint8_t* p = pixels.data() + 4 * i;
      std::uint8_t* q = out->rgba.data() + 4 * i;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = p[3];
    }
  }
  return true;
}

// The floor of DecodeQpx: zlib's uncompress of the file's stream into a new
// buffer, without the header checks, channel order or filter.
bool InflateQpxStream(const Bytes& file, Decoded*) {
  if (file.size() < kQpxCompressedHeaderSize || (file[kQpxFlagsOffset] & FlagZlib) == 0) return false;
  const std::uint32_t rawSize = qpx_internal::ReadU32(file.data() + kQpxRawSizeOffset);
  const std::uint32_t packedSize = qpx_internal::ReadU32(file.data() + kQpxPackedSizeOffset);
  auto raw = std::make_unique_for_overwrite<std::uint8_t[]>(rawSize);
  uLongf produced = rawSize;
  return uncompress(raw.get(), &produced, file.data() + kQpxCompressedHeaderSize, packedSize) == Z_OK;
}

bool DecodeQoi(const Bytes& file, Decoded* out) {
  qoi_desc desc{};
  void* pixels = qoi_decode(file.data(), static_cast<int>(file.size()), &desc, 4);
  if (pixels == nullptr) return false;
  if (out != nullptr) {
    out->width = static_cast<int>(desc.width);
    out->height = static_cast<int>(desc.height);
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    out->rgba.assign(bytes, bytes + static_cast<std::size_t>(desc.width) * desc.height * 4);
  }
  std::free(pixels);
  return true;
}

bool DecodeWebp(const Bytes& file, Decoded* out) {
  int width = 0;
  int height = 0;
  std::uint8_t* pixels = WebPDecodeRGBA(file.data(), file.size(), &width, &height);
  if (pixels == nullptr) return false;
  if (out != nullptr) {
    out->width = width;
    out->height = height;
    out->rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  }
  WebPFree(pixels);
  return true;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds of one decode: the fastest of three batches of at least 10 ms.
double TimeDecode(const Decoder& decode, const Bytes& file) {
  double best = 1e30;
  for (int batch = 0; batch < 3; ++batch) {
    int count = 0;
    const double start = CpuSeconds();
    double elapsed = 0;
    do {
      decode(file, nullptr);
      ++count;
      elapsed = CpuSeconds() - start;
    } while (elapsed < 0.010);
    best = std::min(best, elapsed / count);
  }
  return best;
}

struct Format {
  std::string name;
  std::string folder;
  std::string extension;
  Decoder decode;
  bool givesPixels = true;  // false for the stream floor, whose output is the stored data
  std::uint64_t fileBytes = 0;
  std::uint64_t pixelBytes = 0;
  double seconds = 0;
  int files = 0;
  int mismatches = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::cerr << "usage: qpx_corpus_decode NAMES SHIPPED QPX OPTIPNG QOI WEBP PER_FILE_TSV\n";
    return 2;
  }
  std::vector<std::string> names;
  {
    std::ifstream list(argv[1]);
    for (std::string line; std::getline(list, line);) {
      if (!line.empty()) names.push_back(line);
    }
  }
  std::vector<Format> formats;
  formats.push_back({"shipped PNG (libpng)", argv[2], ".png", DecodePng});
  formats.push_back({"QPX (DecodeQpx)", argv[3], ".qpx", DecodeQpxFile});
  formats.push_back({"optipng PNG (libpng)", argv[4], ".png", DecodePng});
  formats.push_back({"QOI (qoi_decode)", argv[5], ".qoi", DecodeQoi});
  formats.push_back({"WebP (libwebp)", argv[6], ".webp", DecodeWebp});
  formats.push_back({"QPX stream (uncompress only)", argv[3], ".qpx", InflateQpxStream, false});

  std::ofstream perFile(argv[7], std::ios::trunc);
  perFile << "name\twidth\theight";
  for (const Format& format : formats) perFile << "\t" << format.extension.substr(1) << ":" << format.name;
  perFile << "\n";

  for (const std::string& name : names) {
    Decoded reference;
    const Bytes shipped = ReadFile(formats[0].folder + "/" + name + ".png");
    if (!DecodePng(shipped, &reference)) {
      std::cerr << "qpx_corpus_decode: cannot decode " << name << ".png as shipped\n";
      return 1;
    }
    perFile << name << "\t" << reference.width << "\t" << reference.height;
    for (Format& format : formats) {
      const Bytes file = ReadFile(format.folder + "/" + name + format.extension);
      Decoded decoded;
      if (file.empty() || !format.decode(file, &decoded)) {
        std::cerr << "qpx_corpus_decode: " << format.name << " cannot decode " << name << "\n";
        return 1;
      }
      if (format.givesPixels && (decoded.width != reference.width || decoded.height != reference.height ||
                                 decoded.rgba != reference.rgba)) {
        ++format.mismatches;
        std::cerr << "qpx_corpus_decode: " << format.name << " differs from the shipped pixels: " << name << "\n";
      }
      const double seconds = TimeDecode(format.decode, file);
      format.files += 1;
      format.fileBytes += file.size();
      format.pixelBytes += reference.rgba.size();
      format.seconds += seconds;
      perFile << "\t" << seconds;
    }
    perFile << "\n";
  }

  for (const Format& format : formats) {
    std::printf("%s\t%d\t%llu\t%llu\t%.6f\t%.1f\t%d\n", format.name.c_str(), format.files,
                static_cast<unsigned long long>(format.fileBytes), static_cast<unsigned long long>(format.pixelBytes),
                format.seconds, static_cast<double>(format.pixelBytes) / format.seconds / 1e6, format.mismatches);
  }
  return 0;
}
