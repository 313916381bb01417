// JPEG 2000 codestreams through OpenJPEG: 3 components load as a 24-bit
// image, 4 (the fourth being straight alpha) as a 32-bit one; samples of any
// precision come to 8 bits. OpenJPEG's messages are swallowed, it runs on the
// caller's thread only, and it is strict: a codestream cut short fails rather
// than giving a partly decoded picture.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>

#include "platform/loaders/image_readers.h"
#include "platform/loaders/new_image.h"

namespace platform::loaders {
namespace {

constexpr std::size_t kMaxChunk = OPJ_J2K_STREAM_CHUNK_SIZE;
constexpr OPJ_UINT32 kMaxPrecision = 16;

struct MemoryStream {
  const std::uint8_t* data;
  std::uint64_t size;
  std::uint64_t offset;
};

OPJ_SIZE_T ReadStream(void* out, OPJ_SIZE_T count, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  if (stream->offset >= stream->size) return static_cast<OPJ_SIZE_T>(-1);  // the end
  const std::uint64_t n = std::min<std::uint64_t>(count, stream->size - stream->offset);
  std::memcpy(out, stream->data + stream->offset, static_cast<std::size_t>(n));  // n <= count
  stream->offset += n;
  return static_cast<OPJ_SIZE_T>(n);
}
OPJ_OFF_T SkipStream(OPJ_OFF_T count, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  const auto size = static_cast<OPJ_OFF_T>(stream->size);
  const auto from = static_cast<OPJ_OFF_T>(stream->offset);
  OPJ_OFF_T to = 0;  // a skip ends inside the data
  if (count >= 0) {
    to = count > size - from ? size : from + count;
  } else {
    to = -count > from ? 0 : from + count;
  }
  stream->offset = static_cast<std::uint64_t>(to);
  return to - from;
}
OPJ_BOOL SeekStream(OPJ_OFF_T position, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  if (position < 0 || static_cast<std::uint64_t>(position) > stream->size) return OPJ_FALSE;
  stream->offset = static_cast<std::uint64_t>(position);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The picture size and component count from the SIZ segment that opens every
// codestream, checked before OpenJPEG sets aside anything for the picture or its tiles.
bool SizeSegmentFits(Bytes file, const ReadLimits& limits) {
  constexpr std::size_t kComponentsAt = 40;
  if (file.size() < kComponentsAt + 2) return false;
  const std::int64_t width = std::int64_t{BigEndian32(&file[8])} - BigEndian32(&file[16]);
  const std::int64_t height = std::int64_t{BigEndian32(&file[12])} - BigEndian32(&file[20]);
  const int components = (file[kComponentsAt] << 8) | file[kComponentsAt + 1];
  return FitsLimits(width, height, limits) && (components == 3 || components == 4);
}

struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// One component's sample as 8 bits.
struct SampleScale {
  OPJ_INT32 offset = 0;  // makes signed samples unsigned
  OPJ_INT32 max = 255;
  int shift = 0;  // for precisions above 8

  explicit SampleScale(const opj_image_comp_t& component) {
    const auto precision = static_cast<int>(component.prec);
    offset = component.sgnd != 0 ? 1 << (precision - 1) : 0;
    max = (1 << precision) - 1;
    shift = std::max(0, precision - 8);
  }
  std::uint8_t operator()(OPJ_INT32 sample) const {
    const OPJ_INT32 value = std::clamp(sample + offset, 0, max);
    if (max >= 255) return static_cast<std::uint8_t>(value >> shift);
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
  }
};

}  // namespace

bool IsJp2(Bytes file) {
  return file.size() >= 4 && file[0] == 0xFF && file[1] == 0x4F && file[2] == 0xFF && file[3] == 0x51;
}

std::unique_ptr<Image> ReadJp2(Bytes file, const ReadLimits& limits) {
  if (!IsJp2(file) || !SizeSegmentFits(file, limits)) return nullptr;
  MemoryStream memory{file.data(), file.size(), 0};
  const std::size_t chunk = std::clamp<std::size_t>(file.size(), 4096, kMaxChunk);
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(chunk, OPJ_TRUE));
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(OPJ_CODEC_J2K));
  if (stream == nullptr || codec == nullptr) return nullptr;
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  opj_stream_set_user_data_length(stream.get(), memory.size);
  opj_stream_set_read_function(stream.get(), ReadStream);
  opj_stream_set_skip_function(stream.get(), SkipStream);
  opj_stream_set_seek_function(stream.get(), SeekStream);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_error_handler(codec.get(), Quiet, nullptr);

  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters) || !opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE) ||
      !opj_codec_set_threads(codec.get(), 0)) {
    return nullptr;
  }
  opj_image_t* header = nullptr;
  const bool read = opj_read_header(stream.get(), codec.get(), &header) != 0;
  std::unique_ptr<opj_image_t, ImageDeleter> decoded(header);
  if (!read || decoded == nullptr) return nullptr;

  const opj_image_t& picture = *decoded;
  if (picture.numcomps != 3 && picture.numcomps != 4) return nullptr;
  if (picture.x1 <= picture.x0 || picture.y1 <= picture.y0) return nullptr;
  const std::int64_t width = std::int64_t{picture.x1} - picture.x0;
  const std::int64_t height = std::int64_t{picture.y1} - picture.y0;
  if (!FitsLimits(width, height, limits)) return nullptr;
  for (OPJ_UINT32 c = 0; c < picture.numcomps; ++c) {
    const opj_image_comp_t& component = picture.comps[c];
    // Subsampled components (a chroma plane at half size) are not taken.
    if (component.dx != 1 || component.dy != 1 || component.prec < 1 || component.prec > kMaxPrecision) return nullptr;
  }

  if (!opj_decode(codec.get(), stream.get(), decoded.get()) || !opj_end_decompress(codec.get(), stream.get())) {
    return nullptr;
  }
  for (OPJ_UINT32 c = 0; c < picture.numcomps; ++c) {
    const opj_image_comp_t& component = picture.comps[c];
    if (component.data == nullptr || component.w != width || component.h != height) return nullptr;
  }

  const int depth = picture.numcomps == 4 ? 32 : 24;
  std::unique_ptr<Image> image = NewImage(static_cast<int>(width), static_cast<int>(height), depth);
  if (image == nullptr) return nullptr;
  const int channels = depth / 8;
  for (OPJ_UINT32 c = 0; c < picture.numcomps; ++c) {
    const SampleScale scale(picture.comps[c]);
    const int target = c < 3 ? 2 - static_cast<int>(c) : 3;  // R, G, B, A into B, G, R, A
    const OPJ_INT32* samples = picture.comps[c].data;
    for (int y = 0; y < image->height; ++y) {
      std::uint8_t* out = RowFromTop(*image, y) + target;
      const OPJ_INT32* in = samples + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      for (int x = 0; x < image->width; ++x, out += channels) *out = scale(in[x]);
    }
  }
  return image;
}

}  // namespace platform::loaders
