// The transform kernels. Forward kernels are plain byte loops over contiguous
// memory, which the compiler vectorises. The inverse filters carry a
// dependency from pixel to pixel, so they step one pixel (four bytes) at a
// time with byte-wise arithmetic inside a 32-bit word.
#include "codec/qpx_transforms.h"

#include <cstring>

// QPX_SCALAR_KERNELS builds only the portable loops, as on a processor
// without these instructions, so that both kernel sets can pass one test suite.
#if defined(__SSE2__) && !defined(QPX_SCALAR_KERNELS)
#include <emmintrin.h>
#define QPX_HAVE_SSE2_PATH 1
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(QPX_SCALAR_KERNELS)
#include <tmmintrin.h>
#define QPX_HAVE_SSSE3_PATH 1
#endif

namespace qpx_kernels {
namespace {

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Four independent byte additions modulo 256.
inline std::uint32_t AddBytes(std::uint32_t a, std::uint32_t b) {
  return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}
// Four independent floor((a + b) / 2) of bytes, without overflow.
inline std::uint32_t AverageBytes(std::uint32_t a, std::uint32_t b) {
  return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

}  // namespace

void SubFilterRow(const std::uint8_t* __restrict row, std::uint8_t* __restrict dst, std::size_t width) {
  const std::size_t rowBytes = width * 4;
  std::memcpy(dst, row, rowBytes < 4 ? rowBytes : 4);
  for (std::size_t i = 4; i < rowBytes; ++i) dst[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
}

void UpFilterRow(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                 std::uint8_t* __restrict dst, std::size_t width) {
  const std::size_t rowBytes = width * 4;
  if (above == nullptr) {
    std::memcpy(dst, row, rowBytes);
    return;
  }
  for (std::size_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<std::uint8_t>(row[i] - above[i]);
}

void AverageFilterRow(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                      std::uint8_t* __restrict dst, std::size_t width) {
  const std::size_t rowBytes = width * 4;
  if (above == nullptr) {
    std::memcpy(dst, row, rowBytes);
    return;
  }
  std::memcpy(dst, row, rowBytes < 4 ? rowBytes : 4);
  for (std::size_t i = 4; i < rowBytes; ++i) {
    const unsigned prediction = (static_cast<unsigned>(above[i]) + row[i - 4]) >> 1;
    dst[i] = static_cast<std::uint8_t>(row[i] - prediction);
  }
}

void SubFilter(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, std::size_t height) {
  const std::size_t rowBytes = width * 4;
  for (std::size_t y = 0; y < height; ++y) SubFilterRow(src + y * rowBytes, dst + y * rowBytes, width);
}

void UpFilter(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, std::size_t height) {
  const std::size_t rowBytes = width * 4;
  for (std::size_t y = 0; y < height; ++y) {
    UpFilterRow(src + y * rowBytes, y == 0 ? nullptr : src + (y - 1) * rowBytes, dst + y * rowBytes, width);
  }
}

void AverageFilter(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, std::size_t height) {
  const std::size_t rowBytes = width * 4;
  for (std::size_t y = 0; y < height; ++y) {
    AverageFilterRow(src + y * rowBytes, y == 0 ? nullptr : src + (y - 1) * rowBytes, dst + y * rowBytes, width);
  }
}

void UnSubRow(std::uint8_t* row, std::size_t width) {
  if (width < 2) return;
  std::size_t i = 0;
  std::uint32_t left = 0;
#if defined(QPX_HAVE_SSE2_PATH)
  // Four pixels a step: a prefix sum inside the register, plus the pixel
  // restored last, in every lane.
  __m128i carry = _mm_setzero_si128();
  for (; i + 4 <= width; i += 4) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * i));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
    x = _mm_add_epi8(x, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * i), x);
    carry = _mm_shuffle_epi32(x, 0xFF);
  }
  left = static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry));
#endif
  if (i == 0) {
    left = Load32(row);
    i = 1;
  }
  for (; i < width; ++i) {
    left = AddBytes(Load32(row + 4 * i), left);
    Store32(row + 4 * i, left);
  }
}

void UnUpRow(std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t width) {
  if (above == nullptr) return;
  // No dependency inside the row: a byte loop the compiler vectorises.
  for (std::size_t i = 0; i < width * 4; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
}

void UnAverageRow(std::uint8_t* row, const std::uint8_t* above, std::size_t width) {
  if (above == nullptr || width < 2) return;
#if defined(QPX_HAVE_SSE2_PATH)
  // Each pixel depends on the one restored before it. pavgb rounds up; the
  // format's average rounds down, one less where the two bytes' sum is odd.
  const __m128i ones = _mm_set1_epi8(1);
  __m128i left = _mm_cvtsi32_si128(static_cast<int>(Load32(row)));
  for (std::size_t i = 4; i < width * 4; i += 4) {
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(Load32(above + i)));
    const __m128i stored = _mm_cvtsi32_si128(static_cast<int>(Load32(row + i)));
    const __m128i odd = _mm_and_si128(_mm_xor_si128(up, left), ones);
    left = _mm_add_epi8(stored, _mm_sub_epi8(_mm_avg_epu8(up, left), odd));
    Store32(row + i, static_cast<std::uint32_t>(_mm_cvtsi128_si32(left)));
  }
#else
  std::uint32_t left = Load32(row);
  for (std::size_t i = 4; i < width * 4; i += 4) {
    left = AddBytes(Load32(row + i), AverageBytes(Load32(above + i), left));
    Store32(row + i, left);
  }
#endif
}

void UnSubFilter(std::uint8_t* data, std::size_t width, std::size_t height) {
  for (std::size_t y = 0; y < height; ++y) UnSubRow(data + y * width * 4, width);
}

void UnUpFilter(std::uint8_t* data, std::size_t width, std::size_t height) {
  for (std::size_t y = 1; y < height; ++y) UnUpRow(data + y * width * 4, data + (y - 1) * width * 4, width);
}

void UnAverageFilter(std::uint8_t* data, std::size_t width, std::size_t height) {
  for (std::size_t y = 1; y < height; ++y) UnAverageRow(data + y * width * 4, data + (y - 1) * width * 4, width);
}

void AlphaSort(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, std::size_t pixels) {
  std::uint8_t* __restrict alpha = dst;
  std::uint8_t* __restrict colour = dst + pixels;
  for (std::size_t i = 0; i < pixels; ++i) alpha[i] = src[4 * i + 3];
  for (std::size_t i = 0; i < pixels; ++i) {
    colour[3 * i] = src[4 * i];
    colour[3 * i + 1] = src[4 * i + 1];
    colour[3 * i + 2] = src[4 * i + 2];
  }
}

void UnAlphaSort(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  JoinTriplesAndAlpha(src + pixels, src, dst, pixels);
}

void ChannelsSort(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, std::size_t pixels) {
  std::uint8_t* __restrict b = dst;
  std::uint8_t* __restrict g = dst + pixels;
  std::uint8_t* __restrict r = dst + 2 * pixels;
  std::uint8_t* __restrict a = dst + 3 * pixels;
  for (std::size_t i = 0; i < pixels; ++i) {
    b[i] = src[4 * i];
    g[i] = src[4 * i + 1];
    r[i] = src[4 * i + 2];
    a[i] = src[4 * i + 3];
  }
}

void UnChannelsSort(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  JoinPlanes(src, src + pixels, src + 2 * pixels, src + 3 * pixels, dst, pixels);
}

namespace {

#if defined(QPX_HAVE_SSSE3_PATH)
// Four pixels a step: one shuffle spreads four triples into four pixels,
// another puts the four alpha bytes beside them. Returns the pixels done.
__attribute__((target("ssse3"))) std::size_t JoinTriplesAndAlphaSsse3(const std::uint8_t* triples,
                                                                      const std::uint8_t* alpha,
                                                                      std::uint8_t* pixels, std::size_t count) {
  const __m128i spreadColour = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i spreadAlpha = _mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3);
  std::size_t i = 0;
  // Each step loads 16 bytes of triples, 4 more than it uses: stop early enough.
  for (; i + 6 <= count; i += 4) {
    const __m128i colour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(triples + 3 * i));
    const __m128i a = _mm_cvtsi32_si128(static_cast<int>(Load32(alpha + i)));
    const __m128i joined = _mm_or_si128(_mm_shuffle_epi8(colour, spreadColour), _mm_shuffle_epi8(a, spreadAlpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4 * i), joined);
  }
  return i;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

void JoinTriplesAndAlpha(const std::uint8_t* __restrict triples, const std::uint8_t* __restrict alpha,
                         std::uint8_t* __restrict pixels, std::size_t count) {
  if (count == 0) return;
  std::size_t i = 0;
#if defined(QPX_HAVE_SSSE3_PATH)
  if (HasSsse3()) i = JoinTriplesAndAlphaSsse3(triples, alpha, pixels, count);
#endif
  // One 4-byte load per triple; the last triple is read byte by byte so no
  // load passes the end of the data.
  for (; i + 1 < count; ++i) {
    const std::uint32_t colour = Load32(triples + 3 * i) & 0x00FFFFFFu;
    Store32(pixels + 4 * i, colour | (static_cast<std::uint32_t>(alpha[i]) << 24));
  }
  const std::size_t last = count - 1;
  pixels[4 * last] = triples[3 * last];
  pixels[4 * last + 1] = triples[3 * last + 1];
  pixels[4 * last + 2] = triples[3 * last + 2];
  pixels[4 * last + 3] = alpha[last];
}

void JoinPlanes(const std::uint8_t* __restrict b, const std::uint8_t* __restrict g, const std::uint8_t* __restrict r,
                const std::uint8_t* __restrict a, std::uint8_t* __restrict pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    pixels[4 * i] = b[i];
    pixels[4 * i + 1] = g[i];
    pixels[4 * i + 2] = r[i];
    pixels[4 * i + 3] = a[i];
  }
}

void SwapRedBlue(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t d = Load32(src + 4 * i);
    Store32(dst + 4 * i, (d & 0xFF00FF00u) | ((d & 0xFFu) << 16) | ((d >> 16) & 0xFFu));
  }
}

}  // namespace qpx_kernels
