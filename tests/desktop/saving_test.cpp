// Saving pixbufs as QPX through gdk-pixbuf: the bytes are the smallest-output
// search's file, the pixels come back exactly, pixbufs without alpha or with
// padded rows are read row by row, and what QPX cannot hold is refused.
#include <gtest/gtest.h>

#include <string>

#include "tests/desktop/pixbuf_fixtures.h"
#include "tests/support/test_images.h"

namespace qpx_desktop_test {
namespace {

// Gives the saved bytes with `error` null, or no bytes with `error` set. Resetting `error` also
// frees whatever it held from an earlier call.
std::vector<std::uint8_t> SaveToBuffer(GdkPixbuf* pixbuf, Error& error) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* raw = nullptr;
  std::vector<std::uint8_t> bytes;
  // The null after the error argument ends the list of option keys and values, so this saves with
  // no options.
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "qpx", &raw, nullptr)) {
    bytes.assign(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
  }
  // Runs on both paths, as g_free accepts the null left by a failed save.
  g_free(buffer);
  error.reset(raw);
  return bytes;
}

TEST(QpxSaving, FormatIsWritable) {
  bool found = false;
  // The walk covers every format gdk-pixbuf knows, so the test also fails when the QPX module
  // isn't registered at all.
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* at = formats; at != nullptr; at = at->next) {
    auto* format = static_cast<GdkPixbufFormat*>(at->data);
    gchar* name = gdk_pixbuf_format_get_name(format);
    if (std::string(name) == "qpx") {
      found = true;
      EXPECT_TRUE(gdk_pixbuf_format_is_writable(format));
      EXPECT_FALSE(gdk_pixbuf_format_is_scalable(format));
    }
    g_free(name);
  }
  // Only the list belongs to the caller; the formats in it stay with gdk-pixbuf.
  g_slist_free(formats);
  EXPECT_TRUE(found);
}

TEST(QpxSaving, SavedBytesAreTheSmallestOutputSearchsFileAndLoadBack) {
  // Covers a usual size, a single pixel and a picture of only three rows. The seed is the sum of
  // the sides, so the sprites get seeds 76, 2 and 131.
  for (const auto& [width, height] : {std::pair{45, 31}, std::pair{1, 1}, std::pair{128, 3}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const Picture picture = MakeTestPicture(width, height, static_cast<std::uint32_t>(width + height));
    const Pixbuf pixbuf = PictureToPixbuf(picture);
    Error error;
    const std::vector<std::uint8_t> saved = SaveToBuffer(pixbuf.get(), error);
    ASSERT_EQ(error, nullptr) << error->message;
    // Comparing whole files is stricter than comparing pixels: a lossless save with another choice
    // of transforms would pass the pixel check below but fail here.
    EXPECT_EQ(saved, EncodeBest(picture));
    const Loaded loaded = LoadIncrementally(saved, 4096);
    ASSERT_EQ(loaded.error, nullptr) << loaded.error->message;
    ExpectExactPixels(loaded.pixbuf.get(), picture);
  }
}

TEST(QpxSaving, SavingToAFileWritesTheSameBytes) {
  const Picture picture = MakeTestPicture(50, 40, 8);
  const Pixbuf pixbuf = PictureToPixbuf(picture);
  qpx_test::TempDir dir;
  GError* error = nullptr;
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), dir.File("saved.qpx").c_str(), "qpx", &error, nullptr))
      << error->message;
  EXPECT_EQ(qpx_test::ReadBytes(dir.File("saved.qpx")), EncodeBest(picture));
  // Loads by path, so gdk-pixbuf has to recognise the format itself, unlike the loader in the test
  // above, which is told the type.
  const Loaded loaded = LoadFromFile(dir.File("saved.qpx"));
  ASSERT_EQ(loaded.error, nullptr) << loaded.error->message;
  ExpectExactPixels(loaded.pixbuf.get(), picture);
}

TEST(QpxSaving, PixbufWithoutAlphaIsSavedOpaque) {
  // Width 5 of 3-byte pixels pads every row to 16 bytes.
  for (const int width : {5, 6, 33}) {
    SCOPED_TRACE("width " + std::to_string(width));
    Picture picture = MakeTestPicture(width, 9, 12);
    const Pixbuf pixbuf = PictureToPixbuf(picture, false);
    // Rounds the row up to a multiple of 4: widths 5, 6 and 33 need 15, 18 and 99 bytes and get
    // 16, 20 and 100. Each width thus has padding that would shift later rows if it were read as
    // pixels.
    ASSERT_EQ(gdk_pixbuf_get_rowstride(pixbuf.get()), (width * 3 + 3) / 4 * 4);
    // Only alpha changes in the expected picture. The colours under former alpha 0 stay, because
    // the RGB pixbuf received them too and they must be saved as visible pixels.
    for (std::size_t at = 3; at < picture.bgra.size(); at += 4) picture.bgra[at] = 0xFF;
    Error error;
    const std::vector<std::uint8_t> saved = SaveToBuffer(pixbuf.get(), error);
    ASSERT_EQ(error, nullptr) << error->message;
    EXPECT_EQ(saved, EncodeBest(picture));
    const Loaded loaded = LoadIncrementally(saved, 100);
    ASSERT_EQ(loaded.error, nullptr) << loaded.error->message;
    ExpectExactPixels(loaded.pixbuf.get(), picture);
  }
}

TEST(QpxSaving, PartOfALargerPixbufSavesOnlyItsOwnPixels) {
  // A sub-pixbuf's rows are its parent's rowstride apart and its last row
  // ends well before the parent's memory does.
  const Picture whole = MakeTestPicture(60, 50, 13);
  const Pixbuf parent = PictureToPixbuf(whole);
  // The part shares its parent's pixels: its rows hold 23 * 4 = 92 bytes but start 240 bytes
  // apart.
  const Pixbuf part(gdk_pixbuf_new_subpixbuf(parent.get(), 7, 11, 23, 19));
  Picture expected{23, 19, {}};
  for (int y = 0; y < 19; ++y) {
    // Cuts the same rectangle out of the source picture. The first row starts at (11 * 60 + 7) * 4
    // = 2668, and the last ends at 7080 of the parent's 12000 bytes.
    const auto row = whole.bgra.begin() + ((y + 11) * 60 + 7) * 4;
    expected.bgra.insert(expected.bgra.end(), row, row + 23 * 4);
  }
  Error error;
  const std::vector<std::uint8_t> saved = SaveToBuffer(part.get(), error);
  ASSERT_EQ(error, nullptr) << error->message;
  EXPECT_EQ(saved, EncodeBest(expected));
}

TEST(QpxSaving, OptionsAreRefused) {
  const Pixbuf pixbuf = PictureToPixbuf(MakeTestPicture(4, 4));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* raw = nullptr;
  EXPECT_FALSE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "qpx", &raw, "compression", "9", nullptr));
  // Owned before the assertions, so an early return from the test can't leak it.
  const Error error(raw);
  ASSERT_NE(error, nullptr);
  // The code matters as well as the refusal: a bad option is told apart from a picture that can't
  // be saved, which gives FAILED in the next test.
  EXPECT_TRUE(g_error_matches(error.get(), GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_BAD_OPTION)) << error->message;
  g_free(buffer);
}

TEST(QpxSaving, PicturesWiderOrTallerThanTheFormatAreRefused) {
  // One side at a time is too large, so a check that looked at only the width or only the height
  // would fail one of the cases. The other side is 1, which keeps each pixbuf at 256 KiB.
  for (const auto& [width, height] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
    const Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    ASSERT_NE(pixbuf, nullptr);
    // A new pixbuf's memory isn't cleared, so it gets a known colour before the saver may read it.
    gdk_pixbuf_fill(pixbuf.get(), 0x11223344);
    Error error;
    EXPECT_TRUE(SaveToBuffer(pixbuf.get(), error).empty());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error.get(), GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED)) << error->message;
  }
}

}  // namespace
}  // namespace qpx_desktop_test
