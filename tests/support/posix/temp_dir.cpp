// A new folder of the test's own under the system's temporary folder.
#include <stdlib.h>

#include <filesystem>

#include "tests/support/test_images.h"

namespace qpx_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qpx-test-XXXXXX").string();
  if (char* made = ::mkdtemp(pattern.data())) path_ = made;
}

}  // namespace qpx_test
