// Pixel kernels of the QPX transforms, apart from the format logic.
//
// All work on BGRA data of width * height pixels, rows without gaps. Bytes are
// filtered one by one, modulo 256; the forward kernels read the unfiltered
// source and write elsewhere, the inverse filters run in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qpx_kernels {

// Forward filters: dst = src - prediction, for the bytes the filter affects;
// the other bytes are copied. `dst` and `src` must not overlap.
void SubFilter(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, std::size_t height);
void UpFilter(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, std::size_t height);
void AverageFilter(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, std::size_t height);
// The same for one row of `width` pixels, given the unfiltered row above
// (nullptr for the top row), for an encoder that filters rows as it needs them.
void SubFilterRow(const std::uint8_t* row, std::uint8_t* dst, std::size_t width);
void UpFilterRow(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* dst, std::size_t width);
void AverageFilterRow(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* dst, std::size_t width);

// Inverse filters, in place, over a whole picture.
void UnSubFilter(std::uint8_t* data, std::size_t width, std::size_t height);
void UnUpFilter(std::uint8_t* data, std::size_t width, std::size_t height);
void UnAverageFilter(std::uint8_t* data, std::size_t width, std::size_t height);

// The same for one row of `width` pixels, given the restored row above it
// (nullptr for the top row), so a decoder can restore rows as they arrive.
void UnSubRow(std::uint8_t* row, std::size_t width);
void UnUpRow(std::uint8_t* row, const std::uint8_t* above, std::size_t width);
void UnAverageRow(std::uint8_t* row, const std::uint8_t* above, std::size_t width);

// Channel orders over `pixels` pixels; `dst` and `src` must not overlap.
// Alpha sort: the A bytes first, then the B, G, R triples.
void AlphaSort(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);
void UnAlphaSort(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);
// Channels sort: the B, G, R and A planes.
void ChannelsSort(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);
void UnChannelsSort(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

// Pieces of the inverse channel orders, writing whole pixels in order:
// `count` pixels from the alpha sort's B, G, R triples and their alpha bytes,
void JoinTriplesAndAlpha(const std::uint8_t* triples, const std::uint8_t* alpha, std::uint8_t* pixels,
                         std::size_t count);
// and `count` pixels from the four planes of the channels sort.
void JoinPlanes(const std::uint8_t* b, const std::uint8_t* g, const std::uint8_t* r, const std::uint8_t* a,
                std::uint8_t* pixels, std::size_t count);

// Exchanges bytes 0 and 2 of each 4-byte pixel (BGRA <-> RGBA), src to dst;
// src may equal dst.
void SwapRedBlue(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

}  // namespace qpx_kernels
