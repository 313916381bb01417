// A new folder of the test's own under the system's temporary folder. The
// C runtime has no mkdtemp: a name from the process id and a counter, made
// with CreateDirectoryW, which fails when the name is taken.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "tests/support/test_images.h"

namespace qpx_test {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path candidate =
        base / ("qpx-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter.fetch_add(1)) +
                "-" + std::to_string(::GetTickCount()));
    if (::CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
      path_ = candidate.string();
      return;
    }
  }
}

}  // namespace qpx_test
