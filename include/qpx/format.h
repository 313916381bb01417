// QPX, the Quorvel Sprite Image: one lossless 32-bit sprite per file.
//
// Layout (all integers little-endian, offsets from the start of the file):
//
//   0   8  magic      "QuorSpIm"
//   8   1  version    1
//   9   1  flags      see the Flag* bits below
//   10  2  width      pixels per row, unsigned 16-bit
//   12  2  height     rows, unsigned 16-bit
//
// Stored form (flags bit 0 clear): offset 14 holds width * height * 4 bytes of
// transformed pixel data.
// Compressed form (flags bit 0 set):
//   14  4  rawSize    length of the transformed data, read as signed 32-bit
//   18  4  packedSize length of the zlib stream (RFC 1950) that follows
//   22  .. stream
//
// Pixels are BGRA (straight alpha), top row first, rows without gaps. A writer
// filters the pixels, then reorders the channels, then compresses; a reader
// undoes the steps in the opposite order.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kQpxMagic[8] = {'Q', 'u', 'o', 'r', 'S', 'p', 'I', 'm'};
inline constexpr std::uint8_t kQpxVersion = 1;
inline constexpr std::size_t kQpxHeaderSize = 14;            // magic, version, flags, sizes
inline constexpr std::size_t kQpxCompressedHeaderSize = 22;  // plus rawSize and packedSize
inline constexpr std::size_t kQpxMinimumFileSize = 18;       // a header and one pixel
inline constexpr int kQpxMaxSide = 65535;
inline constexpr std::int64_t kQpxMaxPixelBytes = 2147483647;  // rawSize is signed 32-bit

// Offsets of the header fields.
inline constexpr std::size_t kQpxVersionOffset = 8;
inline constexpr std::size_t kQpxFlagsOffset = 9;
inline constexpr std::size_t kQpxWidthOffset = 10;
inline constexpr std::size_t kQpxHeightOffset = 12;
inline constexpr std::size_t kQpxRawSizeOffset = 14;
inline constexpr std::size_t kQpxPackedSizeOffset = 18;

// Flag bits of the header's flags byte.
inline constexpr std::uint8_t FlagZlib = 0x01;          // compressed form
inline constexpr std::uint8_t FlagQuor = 0x02;          // reserved Quor method, never written
inline constexpr std::uint8_t FlagAlphaSort = 0x04;     // alpha plane first, then B, G, R triples
inline constexpr std::uint8_t FlagChannelsSort = 0x08;  // B, G, R and A planes
inline constexpr std::uint8_t FilterMask = 0x30;        // filter number << 4
inline constexpr int kQpxFilterShift = 4;

enum class QpxFilter : int { None = 0, Sub = 1, Up = 2, Average = 3 };
enum class QpxChannelOrder : int { None = 0, AlphaSort = 1, ChannelsSort = 2 };
enum class QpxMethod : int { Stored = 0, Zlib = 1, Quor = 2 };

// The five trials of the smallest-output search, in the order they run.
enum class QpxTrial : int { Plain = 0, AlphaSorted = 1, SubFiltered = 2, UpFiltered = 3, AverageFiltered = 4 };

// The codec's last-error codes. 0 means no codec operation has failed yet.
enum class QpxError : int {
  None = 0,
  NoMemory = 1,
  CannotCreateFile = 2,
  CannotOpenFile = 3,
  ShortRead = 4,
  FileTooSmall = 5,  // also: a block shorter than its header promises
  BadMagic = 6,
  BadVersion = 7,
  DecompressionFailed = 8,
  MethodUnavailable = 9,
  CannotCreateImage = 12,
  CannotStartDrawing = 13,
  NoDrawingBuffer = 14,
  UnsupportedPixelFormat = 15,
  InvalidArgument = 16,  // the C interface: a missing pointer or a value out of range
};

// The code of the calling thread's last failed codec operation; successes never reset it.
QpxError QpxLastError();

// A short English text for a last-error code ("no memory", "bad magic", ...);
// "unknown error" for a value that is no code.
const char* QpxErrorName(QpxError code);
