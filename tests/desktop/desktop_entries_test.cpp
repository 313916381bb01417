// The thumbnailer entry and the viewer's .desktop file, read as the desktop
// reads them; the thumbnailer entry's command is run as a file manager runs
// it and must draw a QPX file's thumbnail.
#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

#include "tests/desktop/pixbuf_fixtures.h"
#include "tests/support/test_images.h"

namespace qpx_desktop_test {
namespace {

// Lets unique_ptr release the key file on every way out of a test, including a failed ASSERT.
struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// A file that cannot be read marks the test as failed but still returns an empty key file, not
// null, so the callers' lookups remain valid and find nothing.
KeyFile Read(const std::string& path) {
  KeyFile file(g_key_file_new());
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &error)) {
    ADD_FAILURE() << path << ": " << error->message;
    g_error_free(error);
  }
  return file;
}

// Gives "" for a missing group or key. GLib's string is copied first because it has to be released
// with g_free.
std::string Value(GKeyFile* file, const char* group, const char* key) {
  gchar* value = g_key_file_get_string(file, group, key, nullptr);
  std::string result = value != nullptr ? value : "";
  g_free(value);
  return result;
}

std::vector<std::string> List(GKeyFile* file, const char* group, const char* key) {
  std::vector<std::string> result;
  gchar** values = g_key_file_get_string_list(file, group, key, nullptr, nullptr);
  // GLib ends the array with a null pointer and returns null for a missing key, which gives an
  // empty list here; g_strfreev accepts null too.
  for (gchar** at = values; at != nullptr && *at != nullptr; ++at) result.emplace_back(*at);
  g_strfreev(values);
  return result;
}

// Replaces every `code` (such as "%u") in `text`.
std::string Substitute(std::string text, const std::string& code, const std::string& value) {
  // The search resumes behind the inserted value, so a value that contains `code` itself is not
  // replaced again and the loop ends.
  for (std::size_t at = text.find(code); at != std::string::npos; at = text.find(code, at + value.size())) {
    text.replace(at, code.size(), value);
  }
  return text;
}

TEST(QpxDesktopEntries, ViewerEntryOpensQpxFilesWithTheViewer) {
  const KeyFile entry = Read(QPX_TEST_DESKTOP_DIR "/QpxViewer.desktop");
  EXPECT_EQ(Value(entry.get(), "Desktop Entry", "Type"), "Application");
  EXPECT_EQ(Value(entry.get(), "Desktop Entry", "Exec"), "QpxViewer %f");
  EXPECT_EQ(List(entry.get(), "Desktop Entry", "MimeType"), std::vector<std::string>{"image/x-qpx"});
}

TEST(QpxDesktopEntries, ThumbnailerDrawsAQpxFile) {
  const KeyFile entry = Read(QPX_TEST_DESKTOP_DIR "/qpx.thumbnailer");
  EXPECT_EQ(List(entry.get(), "Thumbnailer Entry", "MimeType"), std::vector<std::string>{"image/x-qpx"});
  const std::string exec = Value(entry.get(), "Thumbnailer Entry", "Exec");
  // rfind from position 0 can match only at the start, so this is a prefix test. The replacement
  // of the program's name further down relies on it.
  ASSERT_EQ(exec.rfind("gdk-pixbuf-thumbnailer ", 0), 0u) << exec;
  // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing. The entry's own
  // text has been checked by then, so only the run is skipped.
  if (std::string(QPX_TEST_THUMBNAILER).find("NOTFOUND") != std::string::npos) {
    GTEST_SKIP() << "gdk-pixbuf-thumbnailer is not installed (Debian package libgdk-pixbuf2.0-bin)";
  }

  qpx_test::TempDir dir;
  // As wide as the thumbnail size: the thumbnail is the picture itself.
  const Picture fitting = MakeTestPicture(128, 64, 21);
  // Larger: the thumbnail is scaled down to fit, keeping the aspect ratio.
  const Picture large = MakeTestPicture(400, 100, 22);
  for (const Picture* picture : {&fitting, &large}) {
    SCOPED_TRACE(std::to_string(picture->width) + "x" + std::to_string(picture->height));
    const std::string input = dir.File("sprite.qpx");
    const std::string output = dir.File("thumbnail.png");
    ASSERT_TRUE(qpx_test::WriteBytes(input, EncodeFile(*picture, QpxFilter::Average, QpxChannelOrder::AlphaSort,
                                                       QpxMethod::Zlib)));
    gchar* uri = g_filename_to_uri(input.c_str(), nullptr, nullptr);
    // Quoting keeps each value one argument when the command is split below.
    gchar* quotedUri = g_shell_quote(uri);
    gchar* quotedOutput = g_shell_quote(output.c_str());
    // The size goes in first and the URI before the output path. Percent escapes in a URI are
    // followed by hex digits, so they cannot be taken for "%o".
    std::string command = Substitute(Substitute(Substitute(exec, "%s", "128"), "%u", quotedUri), "%o", quotedOutput);
    g_free(quotedOutput);
    g_free(quotedUri);
    g_free(uri);
    // The program named by the entry, from where the build found it.
    command.replace(0, std::string("gdk-pixbuf-thumbnailer").size(), QPX_TEST_THUMBNAILER);

    gchar** argv = nullptr;
    // Splits by shell quoting rules without starting a shell.
    ASSERT_TRUE(g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr)) << command;
    gchar** envp = g_get_environ();
    if (std::string(QPX_TEST_SANITIZER_PRELOAD).size() > 0) {
      // `envp` is a copy, so the preload reaches only the child. g_environ_setenv may move the
      // array, which is why its result is stored again. Leak detection is off so that leaks do not
      // decide the exit status.
      envp = g_environ_setenv(envp, "LD_PRELOAD", QPX_TEST_SANITIZER_PRELOAD, TRUE);
      envp = g_environ_setenv(envp, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
    }
    gchar* errors = nullptr;
    gint status = -1;
    GError* error = nullptr;
    // G_SPAWN_DEFAULT does not search PATH, so the first argument has to be the program's path.
    const bool ran = g_spawn_sync(nullptr, argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &errors, &status,
                                  &error);
    g_strfreev(argv);
    g_strfreev(envp);
    ASSERT_TRUE(ran) << error->message;
    // `ran` tells only that the program was started; a non-zero exit code or a signal shows up in
    // `status`.
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << command << "\n" << errors;
    g_free(errors);

    const Loaded thumbnail = LoadFromFile(output);
    ASSERT_EQ(thumbnail.error, nullptr) << thumbnail.error->message;
    if (picture == &fitting) {
      ExpectExactPixels(thumbnail.pixbuf.get(), fitting);
    } else {
      EXPECT_EQ(gdk_pixbuf_get_width(thumbnail.pixbuf.get()), 128);
      // 400 x 100 shrinks by 128 / 400 = 0.32, which makes 128 x 32.
      EXPECT_EQ(gdk_pixbuf_get_height(thumbnail.pixbuf.get()), 32);
      EXPECT_TRUE(gdk_pixbuf_get_has_alpha(thumbnail.pixbuf.get()));
    }
  }
}

}  // namespace
}  // namespace qpx_desktop_test
