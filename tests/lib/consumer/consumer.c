/* A program of libqpx's users: it sees only the installed qpx/qpx.h and the
 * library. It encodes a picture with transparency, with a row stride, in a
 * chosen and in the smallest form, reads the files back in both channel
 * orders, compares every pixel, and checks that a damaged file is refused.
 * Exit code 0 and "ok" when all holds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qpx/qpx.h>

enum { WIDTH = 61, HEIGHT = 37, STRIDE = WIDTH * 4 + 12 };

static int failures = 0;

static void check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "consumer: %s (last error: %s)\n", what, qpx_error_name(qpx_last_error()));
    ++failures;
  }
}

/* A round sprite with soft edges on a transparent ground; the row padding holds junk. */
static void draw(uint8_t* picture) {
  int x, y;
  memset(picture, 0xEE, (size_t)STRIDE * HEIGHT);
  for (y = 0; y < HEIGHT; ++y) {
    for (x = 0; x < WIDTH; ++x) {
      uint8_t* p = picture + (size_t)y * STRIDE + (size_t)x * 4;
      const int dx = x - WIDTH / 2, dy = y - HEIGHT / 2;
      const int d = dx * dx + dy * dy;
      p[0] = (uint8_t)(x * 4);
      p[1] = (uint8_t)(y * 7);
      p[2] = (uint8_t)(x ^ y);
      p[3] = (uint8_t)(d < 200 ? 255 : d < 300 ? 300 - d : 0);
    }
  }
}

/* True when `pixels` (packed, in BGRA or RGBA order) hold the picture. */
static int same_picture(const uint8_t* picture, const uint8_t* pixels, int rgba) {
  int x, y, c;
  for (y = 0; y < HEIGHT; ++y) {
    for (x = 0; x < WIDTH; ++x) {
      const uint8_t* want = picture + (size_t)y * STRIDE + (size_t)x * 4;
      const uint8_t* got = pixels + ((size_t)y * WIDTH + (size_t)x) * 4;
      for (c = 0; c < 4; ++c) {
        const int from = rgba && c != 1 && c != 3 ? 2 - c : c;
        if (got[c] != want[from]) return 0;
      }
    }
  }
  return 1;
}

static void round_trip(const uint8_t* picture, uint8_t* file, size_t size, const char* form) {
  int width = 0, height = 0, flags = 0;
  uint8_t* back;
  check(file != NULL && size > 22, form);
  if (file == NULL) return;
  check(qpx_get_info(file, size, &width, &height, &flags) == QPX_OK && width == WIDTH && height == HEIGHT,
        "qpx_get_info");
  back = qpx_decode_bgra(file, size, &width, &height);
  check(back != NULL && same_picture(picture, back, 0), "qpx_decode_bgra gives the picture back");
  qpx_free(back);
  back = qpx_decode_rgba(file, size, &width, &height);
  check(back != NULL && same_picture(picture, back, 1), "qpx_decode_rgba gives the picture back");
  qpx_free(back);

  file[0] = 'X'; /* no longer a QPX file */
  check(qpx_decode_bgra(file, size, &width, &height) == NULL && qpx_last_error() == QPX_ERROR_BAD_MAGIC,
        "a damaged file is refused as bad magic");
  qpx_free(file);
}

int main(void) {
  uint8_t* picture = malloc((size_t)STRIDE * HEIGHT);
  size_t size = 0;
  int flags = 0;
  uint8_t* file;
  if (picture == NULL) return 2;
  draw(picture);

  file = qpx_encode_bgra(picture, WIDTH, HEIGHT, STRIDE, QPX_FILTER_AVERAGE, QPX_ORDER_ALPHA_SORT,
                         QPX_LEVEL_SMALLEST, &size);
  check(file != NULL && qpx_get_info(file, size, NULL, NULL, &flags) == QPX_OK &&
            flags == (QPX_FLAG_ZLIB | QPX_FLAG_ALPHA_SORT | (QPX_FILTER_AVERAGE << 4)),
        "qpx_encode_bgra writes the chosen form");
  round_trip(picture, file, size, "qpx_encode_bgra");
  file = qpx_encode_bgra_best(picture, WIDTH, HEIGHT, STRIDE, &size);
  round_trip(picture, file, size, "qpx_encode_bgra_best");

  check(qpx_encode_bgra(picture, WIDTH, HEIGHT, WIDTH * 4 - 1, 0, 0, 9, &size) == NULL &&
            qpx_last_error() == QPX_ERROR_INVALID_ARGUMENT && size == 0,
        "a stride shorter than a row is refused");
  free(picture);
  if (failures != 0) return 1;
  puts("ok");
  return 0;
}
