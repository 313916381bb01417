// The C interface's last-error code and error names.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <thread>

#include "qpx/format.h"
#include "qpx/qpx.h"
#include "codec/qpx_error.h"

TEST(CApiErrorNames, TheCodecsNamesForEveryValue) {
  for (int code = -3; code <= 40; ++code) {
    EXPECT_STREQ(qpx_error_name(code), QpxErrorName(static_cast<QpxError>(code))) << code;
  }
  EXPECT_STREQ(qpx_error_name(QPX_ERROR_INVALID_ARGUMENT), "invalid argument");
  EXPECT_STREQ(qpx_error_name(QPX_ERROR_BAD_MAGIC), "bad magic");
  EXPECT_STREQ(qpx_error_name(10), "unknown error");
  EXPECT_STREQ(qpx_error_name(INT_MIN), "unknown error");
}

TEST(CApiLastError, KeptBySuccessesAndHeldPerThread) {
  const uint8_t notQpx[20] = {'P', 'N', 'G'};
  int w = 0, h = 0;
  EXPECT_EQ(qpx_decode_bgra(notQpx, sizeof notQpx, &w, &h), nullptr);
  EXPECT_EQ(qpx_last_error(), QPX_ERROR_BAD_MAGIC);

  const uint8_t pixel[4] = {1, 2, 3, 4};
  size_t size = 0;
  uint8_t* file = qpx_encode_bgra(pixel, 1, 1, 4, 0, 0, 9, &size);
  ASSERT_NE(file, nullptr);
  qpx_free(file);
  EXPECT_EQ(qpx_last_error(), QPX_ERROR_BAD_MAGIC);  // a success leaves the code

  int otherThreadsCode = -1;
  std::thread other([&] {
    otherThreadsCode = qpx_last_error();
    EXPECT_EQ(qpx_encode_bgra(pixel, 0, 1, 4, 0, 0, 9, &size), nullptr);
  });
  other.join();
  EXPECT_EQ(otherThreadsCode, QPX_OK);
  EXPECT_EQ(qpx_last_error(), QPX_ERROR_BAD_MAGIC);
  qpx_free(nullptr);
}
