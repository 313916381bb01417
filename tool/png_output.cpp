#include "tool/png_output.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace qpx_tool {
namespace {

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// libpng's callbacks are C: a failed append is turned into a libpng error
// instead of an exception that would unwind through it.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}
void Flush(png_structp) {}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

// Everything between setjmp and the end is plain C data: a longjmp skips no destructor.
bool WriteRows(PngWriter& writer, std::vector<std::uint8_t>& out, png_bytepp rows, int width, int height) {
  if (setjmp(png_jmpbuf(writer.png))) return false;
  png_set_write_fn(writer.png, &out, Append, Flush);
  png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer.png, writer.info);
  png_set_bgr(writer.png);  // the rows are B, G, R, A
  png_write_image(writer.png, rows);
  png_write_end(writer.png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const std::uint8_t* bgra, int width, int height) {
  std::vector<std::uint8_t> out;
  if (width < 1 || height < 1) return out;
  try {
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(bgra) + static_cast<std::size_t>(y) * width * 4;
    }
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (writer.png == nullptr) return {};
    writer.info = png_create_info_struct(writer.png);
    if (writer.info == nullptr) return {};
    if (!WriteRows(writer, out, rows.data(), width, height)) return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
  return out;
}

}  // namespace qpx_tool
