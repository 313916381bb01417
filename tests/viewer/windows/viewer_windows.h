// What the Windows viewer tests share: the built program, QPX files in a
// folder of the test's own, and the patience of a test under Wine.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
StartedProgram StartViewer(const std::wstring& arguments, const std::vector<std::wstring>& environment = {});

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// A QPX file of the BGRA pixels, compressed and filtered.
bool WriteQpxFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& pixels, int width, int height);

}  // namespace qpx_test
