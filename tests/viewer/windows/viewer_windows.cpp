/*
 * Finds the built viewer relative to the running test executable, starts it, and prepares the QPX
 * files it opens. Paths come from the executable's own place, so the current directory does not
 * matter. WriteQpxFile encodes in memory and passes the bytes on to WriteFile.
 */
#include "tests/viewer/windows/viewer_windows.h"

#include <fstream>

#include "qpx/codec.h"

namespace qpx_test {

std::filesystem::path TestProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 characters and on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

std::wstring ViewerPath() { return (TestProgramFolder() / L".." / L".." / L"bin" / L"QpxViewer.exe").lexically_normal().wstring(); }

StartedProgram StartViewer(const std::wstring& arguments) {
  const std::wstring viewer = ViewerPath();
  return StartedProgram::Start(viewer, Quoted(viewer) + arguments);
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing first makes a failure to write the buffered bytes count in the result.
  return static_cast<bool>(out.flush());
}

bool WriteQpxFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& pixels, int width, int height) {
  QpxBlock file = EncodeQpx(pixels.data(), width, height, QpxFilter::Average, QpxChannelOrder::AlphaSort,
                            QpxMethod::Zlib, 9);
  // An empty block means encoding failed; no file is created then.
  if (!file) return false;
  return WriteFile(path, std::vector<std::uint8_t>(file.data(), file.data() + file.size()));
}

}  // namespace qpx_test
