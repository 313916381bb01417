// The desktop tests run against the built module and our MIME package only:
// gdk-pixbuf reads the loaders cache made for them, GIO the MIME database
// made from our package (before the system's), and nobody reads the user's
// own data folder. All of it is set before the first gdk-pixbuf or GIO call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  setenv("GDK_PIXBUF_MODULE_FILE", QPX_TEST_LOADERS_CACHE, 1);
  setenv("XDG_DATA_DIRS", (std::string(QPX_TEST_DATA_DIR) + ":/usr/local/share:/usr/share").c_str(), 1);
  setenv("XDG_DATA_HOME", QPX_TEST_DATA_DIR "/no-user-data", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
