// What the Windows viewer tests share: the built program, QPX files in a
// folder of the test's own, and the patience of a test under Wine.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_images.h"
#include "tests/viewer/windows/started_program.h"

namespace qpx_test {

// Generous: a Wine process and its first window take a second or two, more
// on a busy machine.
inline constexpr std::chrono::milliseconds kPatience{20000};

inline const std::wstring kBoxTitle = L"QPX Viewer v0.01";
inline const std::wstring kWindowTitlePrefix = L"QPX Viewer v0.01 - ";

// The folder of the running test program (tests/bin of the build).
std::filesystem::path TestProgramFolder();
// The built QpxViewer.exe (bin/ of the same build).
std::wstring ViewerPath();

// The viewer started with `arguments` after its quoted name, exactly as
// given (spaces and quotes included).
StartedProgram StartViewer(const std::wstring& arguments);

// The test's own temporary folder (removed afterwards) as a path, for the
// names outside ASCII that the tests give files in it.
class TempFolder {
 public:
  const std::filesystem::path& path() const { return path_; }

 private:
  TempDir dir_;
  std::filesystem::path path_{dir_.path()};
};

// Writes the bytes as the file; the wide path reaches the system unchanged.
bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// A QPX file of the BGRA pixels, compressed and filtered.
bool WriteQpxFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& pixels, int width, int height);

}  // namespace qpx_test
