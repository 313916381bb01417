// The MIME type: the database built from our package file knows QPX files
// by their magic and by their name, and gdk-pixbuf picks the QPX module for
// them by that type, whatever a file is called.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/desktop/pixbuf_fixtures.h"
#include "tests/support/test_images.h"

namespace qpx_desktop_test {
namespace {

std::string Guess(const char* name, const std::vector<std::uint8_t>& data, bool& uncertain) {
  gboolean unsure = FALSE;
  gchar* type = g_content_type_guess(name, data.empty() ? nullptr : data.data(), data.size(), &unsure);
  gchar* mime = g_content_type_get_mime_type(type);
  std::string result = mime != nullptr ? mime : "";
  g_free(mime);
  g_free(type);
  uncertain = unsure;
  return result;
}

std::vector<std::uint8_t> SomeQpxFile() {
  return EncodeFile(MakeTestPicture(16, 16), QpxFilter::Sub, QpxChannelOrder::AlphaSort, QpxMethod::Zlib);
}

TEST(QpxMimeType, MagicAloneGivesTheType) {
  bool uncertain = true;
  EXPECT_EQ(Guess(nullptr, SomeQpxFile(), uncertain), "image/x-qpx");
  EXPECT_FALSE(uncertain);
  // The magic wins over a misleading name.
  EXPECT_EQ(Guess("sprite.bin", SomeQpxFile(), uncertain), "image/x-qpx");
}

TEST(QpxMimeType, NameAloneGivesTheType) {
  bool uncertain = false;
  EXPECT_EQ(Guess("sprite.qpx", {}, uncertain), "image/x-qpx");
  EXPECT_EQ(Guess("SPRITE.QPX", {}, uncertain), "image/x-qpx");
}

TEST(QpxMimeType, OtherBytesAreNotQpx) {
  bool uncertain = false;
  std::vector<std::uint8_t> almost = SomeQpxFile();
  almost[7] = 'n';  // "QuorSpIn"
  EXPECT_NE(Guess(nullptr, almost, uncertain), "image/x-qpx");
}

TEST(QpxMimeType, GdkPixbufPicksTheQpxModuleByTheMagic) {
  qpx_test::TempDir dir;
  const Picture picture = MakeTestPicture(21, 13, 7);
  const std::vector<std::uint8_t> file = EncodeFile(picture, QpxFilter::Up, QpxChannelOrder::ChannelsSort, QpxMethod::Zlib);
  // No .qpx in the name: only the content can tell.
  ASSERT_TRUE(qpx_test::WriteBytes(dir.File("sprite.data"), file));
  int width = 0, height = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(dir.File("sprite.data").c_str(), &width, &height);
  ASSERT_NE(format, nullptr);
  gchar* name = gdk_pixbuf_format_get_name(format);
  EXPECT_STREQ(name, "qpx");
  g_free(name);
  gchar** mimeTypes = gdk_pixbuf_format_get_mime_types(format);
  ASSERT_NE(mimeTypes, nullptr);
  EXPECT_STREQ(mimeTypes[0], "image/x-qpx");
  EXPECT_EQ(mimeTypes[1], nullptr);
  g_strfreev(mimeTypes);
  gchar** extensions = gdk_pixbuf_format_get_extensions(format);
  ASSERT_NE(extensions, nullptr);
  EXPECT_STREQ(extensions[0], "qpx");
  g_strfreev(extensions);
  EXPECT_EQ(width, 21);
  EXPECT_EQ(height, 13);

  const Loaded fromFile = LoadFromFile(dir.File("sprite.data"));
  ASSERT_EQ(fromFile.error, nullptr) << fromFile.error->message;
  ExpectExactPixels(fromFile.pixbuf.get(), picture);
  // A loader told nothing about the type sniffs it from the first bytes.
  const Loaded sniffed = LoadIncrementally(file, 5, "");
  ASSERT_EQ(sniffed.error, nullptr) << sniffed.error->message;
  ExpectExactPixels(sniffed.pixbuf.get(), picture);
}

TEST(QpxMimeType, OtherFormatsStillGoToTheirOwnModules) {
  // A PNG written by gdk-pixbuf itself must not be taken for QPX.
  const Pixbuf pixbuf = PictureToPixbuf(MakeTestPicture(8, 8));
  qpx_test::TempDir dir;
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), dir.File("sprite.png").c_str(), "png", nullptr, nullptr));
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(dir.File("sprite.png").c_str(), nullptr, nullptr);
  ASSERT_NE(format, nullptr);
  gchar* name = gdk_pixbuf_format_get_name(format);
  EXPECT_STREQ(name, "png");
  g_free(name);
}

}  // namespace
}  // namespace qpx_desktop_test
