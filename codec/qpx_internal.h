// Steps shared by the encoder and the smallest-output search.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpx/block.h"
#include "qpx/format.h"

namespace qpx_internal {

// The flag bits the header carries for these choices (unknown values: none).
std::uint8_t TransformFlags(QpxFilter filter, QpxChannelOrder order);

// Writes magic, version, flags and sides into the first 14 bytes of `file`.
void WriteHeader(std::uint8_t* file, int width, int height, std::uint8_t flags);

// Writes the filtered, then reordered pixels into `dst` (width * height * 4
// bytes). Needs a scratch copy only when both a filter and an order are asked
// for; false (code 1) when it cannot be had.
bool TransformPixels(const std::uint8_t* pixels, std::uint8_t* dst, std::size_t width, std::size_t height,
                     QpxFilter filter, QpxChannelOrder order);

// Completes a compressed-form file whose stream of `packed` bytes already
// stands at offset 22: the header (flags plus FlagZlib), rawSize = `len`,
// packedSize, and the block cut to the file's length. False (code 1) when the
// block cannot be resized.
bool FinishCompressedFile(QpxBlock& file, int width, int height, std::uint8_t flags, std::size_t len,
                          std::size_t packed);

// The output capacity that holds zlib's stream of `len` bytes at any level.
inline std::size_t CompressedCapacity(std::size_t len) { return len + len / 100 + 13; }

// The stored form of the untouched pixels: the file written when zlib cannot
// compress. Empty (code 1) when the block cannot be had.
QpxBlock StoredFallback(const std::uint8_t* pixels, int width, int height);

}  // namespace qpx_internal
