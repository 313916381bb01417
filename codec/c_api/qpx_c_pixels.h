// Pictures as C callers hand them in (rows `stride` bytes apart) and files as
// they are handed back (malloc'd bytes and a length).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpx/block.h"

namespace qpx_c {

// True when the arguments describe a picture a QPX file can carry: `bgra`
// given, sides 1 ... 65535, at most 2,147,483,647 bytes of pixels, and a
// stride of at least one row's bytes. Checks only; sets no code.
bool ValidPicture(const std::uint8_t* bgra, int width, int height, int stride);

// The picture's rows without gaps, as the codec reads them: the caller's own
// bytes when the stride is width * 4, else a packed copy made in `scratch`.
// Null (code 1) when the copy cannot be had. The picture must be valid.
const std::uint8_t* PackedRows(const std::uint8_t* bgra, int width, int height, int stride,
                               QpxBlock& scratch);

// Gives a file's bytes to a C caller, its length in `outSize`; null (the
// code already set) for an empty block.
std::uint8_t* HandOver(QpxBlock file, std::size_t* outSize);

}  // namespace qpx_c
