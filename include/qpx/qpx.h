/* libqpx: QPX files, the Quorvel Sprite Image, from C and C++.
 *
 * A QPX file holds one lossless 32-bit picture. Pixels here are 4 bytes in
 * the order B, G, R, A (or R, G, B, A for qpx_decode_rgba), straight alpha,
 * top row first.
 *
 * Conventions of every function:
 * - Failure is a value: a function that returns a pointer returns NULL and
 *   sets the calling thread's last-error code (qpx_last_error); qpx_get_info
 *   returns the code as well. A success never resets the code.
 * - Buffers the library returns are allocated with malloc and belong to the
 *   caller, who releases them with qpx_free (free from the same C runtime
 *   works too). The library never frees or changes what it is given.
 * - No exception leaves the library; a failed allocation is QPX_ERROR_NO_MEMORY.
 * - A missing (NULL) pointer where one is required, and a value outside the
 *   ranges given below, fail with QPX_ERROR_INVALID_ARGUMENT.
 * - Functions may be called from several threads at once on different data;
 *   each thread has its own last-error code.
 *
 * Example: a picture to a file's bytes and back.
 *
 *     size_t size;
 *     uint8_t* file = qpx_encode_bgra_best(pixels, w, h, w * 4, &size);
 *     if (!file) { puts(qpx_error_name(qpx_last_error())); return 1; }
 *     int width, height;
 *     uint8_t* back = qpx_decode_bgra(file, size, &width, &height);
 *     qpx_free(file);
 *     ...
 *     qpx_free(back);
 */
#ifndef QPX_QPX_H
#define QPX_QPX_H

#include <stddef.h>
#include <stdint.h>

#include "qpx_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Values ------------------------------------------------------------ */

/* The prediction filter an encoder applies (qpx_encode_bgra's filter). */
enum {
  QPX_FILTER_NONE = 0,
  QPX_FILTER_SUB = 1,     /* difference to the pixel on the left */
  QPX_FILTER_UP = 2,      /* difference to the pixel above */
  QPX_FILTER_AVERAGE = 3  /* difference to the mean of both, truncated */
};

/* The channel order an encoder applies after the filter (qpx_encode_bgra's order). */
enum {
  QPX_ORDER_NONE = 0,
  QPX_ORDER_ALPHA_SORT = 1,    /* all A bytes first, then the B, G, R triples */
  QPX_ORDER_CHANNELS_SORT = 2  /* the B, G, R and A planes one after another */
};

/* Compression levels (qpx_encode_bgra's level): -1 or 0 give the stored form
 * (no compression), 1 ... 9 zlib's levels, 9 the smallest. */
#define QPX_LEVEL_STORED 0
#define QPX_LEVEL_FASTEST 1
#define QPX_LEVEL_SMALLEST 9

/* Bits of a file's flags byte, as qpx_get_info reports it. */
enum {
  QPX_FLAG_ZLIB = 0x01,           /* compressed form */
  QPX_FLAG_QUOR = 0x02,           /* reserved method, never written */
  QPX_FLAG_ALPHA_SORT = 0x04,     /* channel order: alpha sort */
  QPX_FLAG_CHANNELS_SORT = 0x08,  /* channel order: channels sort */
  QPX_FLAG_FILTER_MASK = 0x30     /* the filter (QPX_FILTER_*) shifted left by 4 */
};
/* The filter (QPX_FILTER_*) a flags byte names. */
#define QPX_FLAGS_FILTER(flags) (((flags) & QPX_FLAG_FILTER_MASK) >> 4)

/* Last-error codes. 10 and 11 are not assigned; 2, 3, 4 and 12 to 15 come
 * from the file and image operations of the QPX programs, not from this
 * interface. */
enum {
  QPX_OK = 0,                         /* no failure yet */
  QPX_ERROR_NO_MEMORY = 1,            /* an allocation failed; also a file whose rawSize is 0 or
                                         negative, or a stored-form file without pixels */
  QPX_ERROR_CANNOT_CREATE_FILE = 2,
  QPX_ERROR_CANNOT_OPEN_FILE = 3,
  QPX_ERROR_SHORT_READ = 4,
  QPX_ERROR_FILE_TOO_SMALL = 5,       /* fewer than 18 bytes, or fewer than the header promises */
  QPX_ERROR_BAD_MAGIC = 6,            /* the data does not begin with "QuorSpIm" */
  QPX_ERROR_BAD_VERSION = 7,          /* a format version other than 1 */
  QPX_ERROR_DECOMPRESSION_FAILED = 8, /* the zlib stream is damaged or longer than rawSize */
  QPX_ERROR_METHOD_UNAVAILABLE = 9,   /* the reserved Quor method */
  QPX_ERROR_CANNOT_CREATE_IMAGE = 12,
  QPX_ERROR_CANNOT_START_DRAWING = 13,
  QPX_ERROR_NO_DRAWING_BUFFER = 14,
  QPX_ERROR_UNSUPPORTED_PIXEL_FORMAT = 15,
  QPX_ERROR_INVALID_ARGUMENT = 16     /* a NULL pointer or a value out of range */
};

/* ---- Reading ----------------------------------------------------------- */

/* Reads the header of a QPX file held in memory (data, size bytes) and checks
 * that the data holds what the header promises, without decoding. Returns 0
 * and gives the picture's width and height (0 ... 65535) and the flags byte
 * (QPX_FLAG_*); any of the three pointers may be NULL. Otherwise returns the
 * code qpx_decode_bgra would fail with on this header (5, 6, 7, 1, 9; 16 for
 * NULL data) and sets it as the last-error code. A damaged zlib stream is
 * found only by decoding (code 8). */
QPX_EXPORT int qpx_get_info(const uint8_t* data, size_t size, int* width, int* height,
                            int* flags) QPX_NOEXCEPT;

/* Decodes a QPX file held in memory into a new buffer of width * height * 4
 * bytes, B, G, R, A per pixel, rows without gaps. width and height are
 * required. Returns NULL on failure: codes 5, 6, 7, 1, 8, 9, and 16 for a
 * NULL pointer. A compressed file may hold a picture without pixels (a side
 * of 0): its buffer is not NULL but holds none, and is freed all the same. */
QPX_EXPORT uint8_t* qpx_decode_bgra(const uint8_t* data, size_t size, int* width,
                                    int* height) QPX_NOEXCEPT;

/* The same with the bytes of each pixel in the order R, G, B, A. */
QPX_EXPORT uint8_t* qpx_decode_rgba(const uint8_t* data, size_t size, int* width,
                                    int* height) QPX_NOEXCEPT;

/* ---- Writing ----------------------------------------------------------- */
/* The encoders read a BGRA picture of width x height pixels whose rows begin
 * stride bytes apart (stride >= width * 4; the bytes between rows are not
 * read), and return a new buffer holding a complete QPX file, its length in
 * *out_size. width and height are 1 ... 65535 with at most 2147483647 bytes
 * of pixels. Failures: NULL with *out_size 0 (when out_size is given), code
 * 16 for a NULL pointer, a side, stride, filter, order or level out of
 * range, code 1 when memory runs out. */

/* Encodes with the given filter (QPX_FILTER_*, 0 ... 3), channel order
 * (QPX_ORDER_*, 0 ... 2) and level (-1 ... 9, see QPX_LEVEL_*). */
QPX_EXPORT uint8_t* qpx_encode_bgra(const uint8_t* bgra, int width, int height, int stride,
                                    int filter, int order, int level,
                                    size_t* out_size) QPX_NOEXCEPT;

/* The smallest-output search: five zlib level 9 encodes (plain, alpha sort,
 * then the three filters with the better of those two orders), of which the
 * smallest file is returned, the earlier one on equal lengths. The same bytes
 * as QpxConverter's /best and the XnView plug-in's save. */
QPX_EXPORT uint8_t* qpx_encode_bgra_best(const uint8_t* bgra, int width, int height, int stride,
                                         size_t* out_size) QPX_NOEXCEPT;

/* The margin of the ranked search that qpx encode uses: 2 %. */
#define QPX_RANKED_MARGIN 0.02

/* The ranked search: all 12 combinations of filter and channel order
 * (filters none, sub, up, average, each with the orders none, alpha sort,
 * channels sort, in that order) compressed at zlib level 1, then level 9 on
 * the smallest and on every one at most `margin` longer (QPX_RANKED_MARGIN;
 * 0 ... 1000); the smallest file wins, the earlier combination on equal
 * lengths. Smaller than qpx_encode_bgra_best's file as a rule, at about half
 * its time. `threads` (0 ... 1024; 0 one for each core) run the trials; every
 * count, machine and run gives the same bytes. Code 16 also for a margin or
 * thread count out of range. */
QPX_EXPORT uint8_t* qpx_encode_bgra_ranked(const uint8_t* bgra, int width, int height, int stride,
                                           double margin, int threads, size_t* out_size) QPX_NOEXCEPT;

/* The maximum mode: the ranked search, then its winner's pixel data
 * compressed again with libdeflate's level 12 and, when `zopfli` is nonzero,
 * with zopfli (much slower), each where the library is built with it; the
 * shortest zlib stream is kept (the ranked one on equal lengths). */
QPX_EXPORT uint8_t* qpx_encode_bgra_max(const uint8_t* bgra, int width, int height, int stride, double margin,
                                        int threads, int zopfli, size_t* out_size) QPX_NOEXCEPT;

/* ---- Memory and errors ------------------------------------------------- */

/* Releases a buffer this library returned; NULL is allowed. */
QPX_EXPORT void qpx_free(void* p) QPX_NOEXCEPT;

/* The code of the calling thread's last failure (QPX_OK if none yet). */
QPX_EXPORT int qpx_last_error(void) QPX_NOEXCEPT;

/* A short English text for a code ("bad magic", "no memory", ...);
 * "unknown error" for a value that is no code. Never NULL; static storage. */
QPX_EXPORT const char* qpx_error_name(int code) QPX_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QPX_QPX_H */
