// The two ways the decoder inflates the compressed form's zlib stream into a
// picture, both through the PixelAssembler, which places and restores the
// bytes. They give the same pixels and the same codes for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "qpx/format.h"
#include "codec/qpx_pixel_assembler.h"

namespace qpx_internal {

// The compressed form's data: a zlib stream of `packedSize` bytes that must
// inflate to at most `rawSize` bytes. Only the first bytes, as many as the
// assembler's picture holds, are pixels; the rest are inflated and dropped.
struct CompressedData {
  const std::uint8_t* stream;
  std::uint32_t packedSize;
  std::size_t rawSize;
};

// zlib's inflate piece by piece, each piece going straight to its place. It
// succeeds exactly when zlib's one-shot uncompress into rawSize bytes would:
// the stream is complete, intact and no longer than rawSize (a shorter one
// leaves zeros). Codes: 8, or 1 when a buffer cannot be had.
QpxError InflateStreaming(const CompressedData& data, PixelAssembler& assembler);

// Where the streaming inflater takes a stream that is not in memory whole:
// points `next` at the stream's next `count` bytes (count 0 once there are
// none left), or returns the code of a read that failed.
using StreamInput = std::function<QpxError(const std::uint8_t*& next, std::size_t& count)>;

// The same with the stream taken from `input`, inflating to at most `rawSize`
// bytes; with no assembler the stream is only checked and every byte dropped.
QpxError InflateStreaming(const StreamInput& input, std::size_t rawSize, PixelAssembler* assembler);

// Whether the whole-buffer inflater (libdeflate) is part of this build.
bool WholeBufferInflateAvailable();

// One call of libdeflate's zlib decompressor into a buffer of the picture's
// size, then the assembler. True when the picture is complete; false, with
// the assembler untouched, when the stream needs another look (libdeflate is
// missing, refused the stream, or it holds more than the picture) or memory
// ran short: the caller then takes the streaming path, which gives the code.
bool InflateWholeBuffer(const CompressedData& data, PixelAssembler& assembler);

}  // namespace qpx_internal
