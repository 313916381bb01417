// Encoding straight from an image's rows: the same files EncodeQpx writes
// from the image's BGRA copy, in every layout, for every choice; the same
// codes on every failure, with nothing left allocated.
#include <gtest/gtest.h>

#include <cstring>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "tests/codec/fake_facility.h"
#include "tests/codec/file_builder.h"
#include "tests/support/test_images.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"

using qpx_test::Bytes;
using qpx_test::LayoutFacility;

namespace {

constexpr int kLayouts[] = {platform::kPixelFormatBgra, platform::kPixelFormatRgba, platform::kPixelFormatBgraBottomUp,
                            platform::kPixelFormatRgbaBottomUp};

Bytes ToBytes(const QpxBlock& block) { return Bytes(block.data(), block.data() + block.size()); }

platform::ImagePtr ImageOf(const Bytes& pixels, int width, int height) {
  QpxBlock buffer = QpxBlock::Allocate(static_cast<std::int64_t>(pixels.size()));
  std::memcpy(buffer.data(), pixels.data(), pixels.size());
  return platform::ImagePtr(BgraToImage(std::move(buffer), width, height));
}

struct Picture {
  const char* name;
  int width;
  int height;
  Bytes pixels;
};

// Small edge shapes, and pictures whose data spans several of the encoder's
// input pieces and output growth steps (a sprite and incompressible noise).
std::vector<Picture> Pictures() {
  std::vector<Picture> pictures;
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{7, 1}, std::pair{33, 17}}) {
    pictures.push_back({"sprite", w, h, qpx_test::MakeSprite(w, h, 3)});
  }
  pictures.push_back({"sprite", 301, 283, qpx_test::MakeSprite(301, 283, 5)});
  pictures.push_back({"noise", 190, 211, qpx_test::MakeNoise(190 * 211 * 4, 7)});
  return pictures;
}

}  // namespace

TEST(EncodeQpxImage, SameFileAsEncodeQpxForEveryChoiceAndLevel) {
  for (const Picture& picture : Pictures()) {
    platform::ImagePtr image = ImageOf(picture.pixels, picture.width, picture.height);
    ASSERT_TRUE(image);
    for (int filter = 0; filter < 5; ++filter) {  // 4: a value that means none
      for (int order = 0; order < 4; ++order) {   // 3: likewise
        for (auto [method, level] : {std::pair{QpxMethod::Stored, 0}, std::pair{QpxMethod::Zlib, 9},
                                     std::pair{QpxMethod::Zlib, -1}, std::pair{QpxMethod::Zlib, 0},
                                     std::pair{QpxMethod::Zlib, 1}, std::pair{QpxMethod::Zlib, 10}}) {
          SCOPED_TRACE(::testing::Message() << picture.name << " " << picture.width << "x" << picture.height << " f"
                                            << filter << " o" << order << " m" << static_cast<int>(method) << " l"
                                            << level);
          const auto f = static_cast<QpxFilter>(filter);
          const auto o = static_cast<QpxChannelOrder>(order);
          QpxBlock expected = EncodeQpx(picture.pixels.data(), picture.width, picture.height, f, o, method, level);
          QpxBlock encoded = EncodeQpxImage(image.get(), f, o, method, level);
          ASSERT_TRUE(expected);
          ASSERT_TRUE(encoded);
          ASSERT_EQ(encoded.size(), expected.size());
          EXPECT_EQ(ToBytes(encoded), ToBytes(expected));
        }
      }
    }
  }
}

// Pixel memory in any of the four layouts, with or without padding behind the rows.
TEST(EncodeQpxImage, SameFileFromEveryLayoutAndPitch) {
  const Bytes pixels = qpx_test::MakeSprite(29, 13, 9);
  for (int layout : kLayouts) {
    for (int padding : {0, 8}) {
      LayoutFacility facility;
      facility.pixelFormat = layout;
      facility.padding = padding;
      platform::ScopedImageFacility scope(facility);
      platform::ImagePtr image = ImageOf(pixels, 29, 13);
      ASSERT_TRUE(image);
      for (int filter = 0; filter < 4; ++filter) {
        for (int order = 0; order < 3; ++order) {
          for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
            SCOPED_TRACE(::testing::Message() << layout << "+" << padding << " f" << filter << " o" << order);
            const auto f = static_cast<QpxFilter>(filter);
            const auto o = static_cast<QpxChannelOrder>(order);
            EXPECT_EQ(ToBytes(EncodeQpxImage(image.get(), f, o, method, 9)),
                      ToBytes(EncodeQpx(pixels.data(), 29, 13, f, o, method, 9)));
          }
        }
      }
      EXPECT_EQ(facility.stopCount, facility.startCount);
    }
  }
}

TEST(EncodeQpxImage, FailuresGiveTheBridgesCodesAndCloseTheDrawing) {
  enum Fault { None, StartFails, NoBuffer, UnknownLayout, NarrowPitch };
  const struct {
    Fault fault;
    QpxError expected;
  } cases[] = {{StartFails, QpxError::CannotStartDrawing},
               {NoBuffer, QpxError::NoDrawingBuffer},
               {UnknownLayout, QpxError::UnsupportedPixelFormat},
               {NarrowPitch, QpxError::UnsupportedPixelFormat}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    LayoutFacility facility;
    platform::ScopedImageFacility scope(facility);
    platform::ImagePtr image(platform::CreateImage(3, 3, 32));
    facility.failStartDrawing = c.fault == StartFails;
    facility.noBuffer = c.fault == NoBuffer;
    if (c.fault == UnknownLayout) image->pixelFormat = 64 + 1;
    if (c.fault == NarrowPitch) image->pitch = 8;
    for (QpxMethod method : {QpxMethod::Stored, QpxMethod::Zlib}) {
      const auto live = qpx_testing::LiveBlockCount();
      const auto allocations = qpx_testing::AllocationCount();
      SetQpxLastError(QpxError::None);
      EXPECT_FALSE(EncodeQpxImage(image.get(), QpxFilter::Sub, QpxChannelOrder::AlphaSort, method, 9));
      EXPECT_EQ(QpxLastError(), c.expected);
      EXPECT_EQ(qpx_testing::LiveBlockCount(), live);
      EXPECT_EQ(qpx_testing::AllocationCount(), allocations);
    }
    EXPECT_EQ(facility.stopCount, c.fault == StartFails ? 0 : facility.startCount);
  }

  platform::ImagePtr grey(platform::CreateImage(2, 2, 24));
  const auto allocations = qpx_testing::AllocationCount();
  SetQpxLastError(QpxError::None);
  EXPECT_FALSE(EncodeQpxImage(grey.get(), QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0));
  EXPECT_EQ(QpxLastError(), QpxError::UnsupportedPixelFormat);
  EXPECT_FALSE(EncodeQpxImage(nullptr, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Zlib, 9));
  EXPECT_EQ(QpxLastError(), QpxError::UnsupportedPixelFormat);
  EXPECT_EQ(qpx_testing::AllocationCount(), allocations);

  // The Quor method is refused after the image is read, as before.
  platform::ImagePtr image = ImageOf(qpx_test::MakeSprite(4, 4), 4, 4);
  SetQpxLastError(QpxError::None);
  EXPECT_FALSE(EncodeQpxImage(image.get(), QpxFilter::None, QpxChannelOrder::None, QpxMethod::Quor, 9));
  EXPECT_EQ(QpxLastError(), QpxError::MethodUnavailable);
}

// Each allocation of an encode failing in turn: code 1, nothing left
// allocated, drawing closed; the run that succeeds writes the right file.
TEST(EncodeQpxImage, EveryAllocationFailureLeavesNothing) {
  const Bytes pixels = qpx_test::MakeNoise(70 * 90 * 4, 2);  // grows its output block several times
  platform::ImagePtr image = ImageOf(pixels, 70, 90);
  for (int filter = 0; filter < 4; ++filter) {
    for (int order = 0; order < 3; ++order) {
      for (auto [method, level] :
           {std::pair{QpxMethod::Stored, 0}, std::pair{QpxMethod::Zlib, 9}, std::pair{QpxMethod::Zlib, 10}}) {
        SCOPED_TRACE(::testing::Message() << "f" << filter << " o" << order << " m" << static_cast<int>(method)
                                          << " l" << level);
        const auto f = static_cast<QpxFilter>(filter);
        const auto o = static_cast<QpxChannelOrder>(order);
        int failures = 0;
        for (; failures < 100; ++failures) {
          const auto live = qpx_testing::LiveBlockCount();
          SetQpxLastError(QpxError::None);
          qpx_testing::FailAllocationAfter(failures);
          QpxBlock file = EncodeQpxImage(image.get(), f, o, method, level);
          qpx_testing::DisarmAllocationFailure();
          if (file) {
            EXPECT_EQ(ToBytes(file), ToBytes(EncodeQpx(pixels.data(), 70, 90, f, o, method, level)));
            break;
          }
          EXPECT_EQ(QpxLastError(), QpxError::NoMemory) << failures;
          EXPECT_EQ(qpx_testing::LiveBlockCount(), live) << failures;
          ASSERT_TRUE(platform::StartDrawing(image.get())) << "drawing left open";
          platform::StopDrawing();
        }
        EXPECT_GT(failures, 0);
        EXPECT_LT(failures, 100);
      }
    }
  }
}

// zlib failing as it does without memory of its own: the stored form of the
// untouched pixels, as EncodeQpx writes it then, at every level.
TEST(EncodeQpxImage, ZlibFailingGivesTheStoredFallback) {
  const Bytes pixels = qpx_test::MakeSprite(21, 12, 4);
  platform::ImagePtr image = ImageOf(pixels, 21, 12);
  for (int level : {9, 0, 1}) {
    for (int filter = 0; filter < 4; ++filter) {
      for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(::testing::Message() << "l" << level << " f" << filter << " o" << order);
        const auto f = static_cast<QpxFilter>(filter);
        const auto o = static_cast<QpxChannelOrder>(order);
        qpx_testing::FailCompressionsAfter(0);
        QpxBlock fromImage = EncodeQpxImage(image.get(), f, o, QpxMethod::Zlib, level);
        QpxBlock fromBuffer = EncodeQpx(pixels.data(), 21, 12, f, o, QpxMethod::Zlib, level);
        qpx_testing::FailCompressionsAfter(-1);
        ASSERT_TRUE(fromImage);
        EXPECT_EQ(fromImage.data()[9], 0);
        EXPECT_EQ(ToBytes(fromImage), ToBytes(fromBuffer));
      }
    }
  }
}

// A stored file goes to the disk piece by piece: the same bytes as EncodeQpx,
// for data of several pieces, in every layout; every allocation failure is
// code 1 with nothing left and no file written.
TEST(SaveQpxFile, StoredFormWrittenAsItIsMade) {
  qpx_test::TempDir dir;
  const Bytes pixels = qpx_test::MakeSprite(520, 509, 12);  // more than one piece of the file
  for (int layout : kLayouts) {
    LayoutFacility facility;
    facility.pixelFormat = layout;
    platform::ScopedImageFacility scope(facility);
    platform::ImagePtr image = ImageOf(pixels, 520, 509);
    ASSERT_TRUE(image);
    // Every choice in the facility's own layout; two in each of the others.
    for (int filter = 0; filter < 4; ++filter) {
      for (int order = 0; order < 3; ++order) {
        if (layout != platform::kPixelFormatBgraBottomUp && !(filter == 3 && order == 1) && !(filter == 2 && order == 2)) {
          continue;
        }
        SCOPED_TRACE(::testing::Message() << layout << " f" << filter << " o" << order);
        const auto f = static_cast<QpxFilter>(filter);
        const auto o = static_cast<QpxChannelOrder>(order);
        ASSERT_TRUE(SaveQpxFile(image.get(), dir.File("s.qpx"), f, o, QpxMethod::Stored, 0));
        EXPECT_EQ(qpx_test::ReadBytes(dir.File("s.qpx")),
                  ToBytes(EncodeQpx(pixels.data(), 520, 509, f, o, QpxMethod::Stored, 0)));
      }
    }
    EXPECT_EQ(facility.stopCount, facility.startCount);
  }

  platform::ImagePtr image = ImageOf(qpx_test::MakeSprite(40, 30, 1), 40, 30);
  int failures = 0;
  for (; failures < 20; ++failures) {
    const auto live = qpx_testing::LiveBlockCount();
    SetQpxLastError(QpxError::None);
    qpx_testing::FailAllocationAfter(failures);
    const bool ok = SaveQpxFile(image.get(), dir.File("f.qpx"), QpxFilter::Up, QpxChannelOrder::AlphaSort,
                                QpxMethod::Stored, 0);
    qpx_testing::DisarmAllocationFailure();
    if (ok) break;
    EXPECT_EQ(QpxLastError(), QpxError::NoMemory) << failures;
    EXPECT_EQ(qpx_testing::LiveBlockCount(), live) << failures;
    EXPECT_TRUE(qpx_test::ReadBytes(dir.File("f.qpx")).empty()) << failures;
  }
  EXPECT_GT(failures, 0);
  EXPECT_LT(failures, 20);

  // A file that cannot be created: code 2, after the encoder's own checks.
  SetQpxLastError(QpxError::None);
  EXPECT_FALSE(SaveQpxFile(image.get(), dir.File("no/such/folder/a.qpx"), QpxFilter::None, QpxChannelOrder::None,
                           QpxMethod::Stored, 0));
  EXPECT_EQ(QpxLastError(), QpxError::CannotCreateFile);
}
