// Names of the last-error codes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qpx/format.h"

TEST(QpxErrorName, EveryCodeHasANameOfItsOwn) {
  const QpxError codes[] = {
      QpxError::None,          QpxError::NoMemory,           QpxError::CannotCreateFile,
      QpxError::CannotOpenFile, QpxError::ShortRead,          QpxError::FileTooSmall,
      QpxError::BadMagic,      QpxError::BadVersion,         QpxError::DecompressionFailed,
      QpxError::MethodUnavailable, QpxError::CannotCreateImage, QpxError::CannotStartDrawing,
      QpxError::NoDrawingBuffer, QpxError::UnsupportedPixelFormat, QpxError::InvalidArgument,
  };
  std::set<std::string> names;
  for (QpxError code : codes) {
    const char* name = QpxErrorName(code);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(std::string(name), "unknown error") << static_cast<int>(code);
    EXPECT_FALSE(std::string(name).empty());
    names.insert(name);
  }
  EXPECT_EQ(names.size(), std::size(codes));
  EXPECT_STREQ(QpxErrorName(QpxError::DecompressionFailed), "decompression failed");
}

TEST(QpxErrorName, ValuesThatAreNoCodeAreUnknown) {
  for (int value : {-1, 10, 11, 17, 255, 1 << 20}) {
    EXPECT_STREQ(QpxErrorName(static_cast<QpxError>(value)), "unknown error") << value;
  }
}
