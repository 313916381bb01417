// Fuzz target: any bytes as a file XnView opens through the plug-in. Init,
// GetInfo, every line into a buffer of exactly the reported line length, a
// line past the end, Exit: nothing may read or write outside a block.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/plugin_api.h"

namespace {

// One file per process, rewritten for every input.
class InputFile {
 public:
  InputFile() {
    char pattern[] = "/tmp/qpx-fuzz-plugin-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) {
      close(fd);
      path_ = pattern;
    }
  }
  ~InputFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  const std::string& Write(const std::uint8_t* data, std::size_t size) {
    if (std::FILE* file = std::fopen(path_.c_str(), "wb")) {
      if (size > 0) std::fwrite(data, 1, size, file);
      std::fclose(file);
    }
    return path_;
  }

 private:
  std::string path_;
};

}  // namespace

// A rawSize of any value is run, under the fuzzer's malloc limit
// (tools/fuzz.sh); only files whose picture alone passes 64 MiB are
// skipped, since such a picture has a right to that memory.
constexpr std::uint64_t kLargestPicture = 64ull * 1024 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 14) {
    const std::uint64_t width = data[10] | (data[11] << 8);
    const std::uint64_t height = data[12] | (data[13] << 8);
    if (width * height * 4 > kLargestPicture) return 0;
  }
  static InputFile input;
  void* handle = gfpLoadPictureInit(input.Write(data, size).c_str());
  if (handle == nullptr) return 0;
  int type = 0, width = 0, height = 0, resolution = 0, bits = 0, bytesPerLine = 0, colormap = 0;
  char label[32];
  if (gfpLoadPictureGetInfo(handle, &type, &width, &height, &resolution, &bits, &bytesPerLine, &colormap, label,
                            sizeof label) == 1) {
    if (bytesPerLine != width * 4) std::abort();
    std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine));
    for (int n = 0; n < height; ++n) {
      if (gfpLoadPictureGetLine(handle, n, line.data()) != 1) std::abort();
    }
    if (gfpLoadPictureGetLine(handle, height, line.data()) != 0) std::abort();
  }
  gfpLoadPictureExit(handle);
  return 0;
}
