// The whole-buffer inflater: libdeflate's zlib decompressor in one call.
#include <libdeflate.h>

#include <algorithm>
#include <memory>

#include "codec/qpx_error.h"
#include "codec/qpx_inflate.h"

namespace qpx_internal {

namespace {

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

bool WholeBufferInflateAvailable() { return true; }

bool InflateWholeBuffer(const CompressedData& data, PixelAssembler& assembler) {
  // A refusal here is no failure of the decode: the streaming path decides,
  // and a decode that succeeds there must not leave a code behind.
  const QpxError codeBefore = QpxLastError();
  auto keepCode = [&] {
    SetQpxLastError(codeBefore);
    return false;
  };
  const std::size_t picture = assembler.PictureSize();

  // Without a channel order the data is the picture and goes straight into
  // the result; with one it needs a buffer of its own, which the assembler
  // then reads in place of its side buffer.
  std::size_t room = 0;
  std::uint8_t* out = assembler.DirectDestination(room);
  QpxBlock separate;
  if (out == nullptr || room < picture) {
    separate = QpxBlock::AllocateForOverwrite(static_cast<std::int64_t>(picture));
    if (!separate) return keepCode();
    out = separate.data();
  }
  const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return keepCode();
  std::size_t consumed = 0;  // bytes behind the stream within packedSize are ignored, as zlib does
  std::size_t produced = 0;
  if (libdeflate_zlib_decompress_ex(decompressor.get(), data.stream, data.packedSize, out, picture, &consumed,
                                    &produced) != LIBDEFLATE_SUCCESS) {
    return keepCode();
  }
  if (!separate) {
    assembler.TookDirect(produced);
    return true;
  }
  assembler.TakeAll(std::move(separate), produced);
  return true;
}

}  // namespace qpx_internal
