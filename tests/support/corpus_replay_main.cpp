// Replays a fuzz target's kept corpus as an ordinary test: every file under the
// folders given on the command line goes through the target once. A crash, a
// sanitizer report or a hang fails the test, and so does a folder that is
// missing, cannot be read or holds no input: a replay of nothing proves nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER...\n", argv[0]);
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    std::size_t replayed = 0;
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(argv[i], error), end;
    for (; !error && entry != end; entry.increment(error)) {
      if (!entry->is_regular_file()) continue;
      std::ifstream in(entry->path(), std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", entry->path().string().c_str());
        return 1;
      }
      std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++replayed;
    }
    if (error) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
      return 1;
    }
    if (replayed == 0) {
      std::fprintf(stderr, "%s: no inputs to replay\n", argv[i]);
      return 1;
    }
    std::printf("%s: replayed %zu inputs\n", argv[i], replayed);
  }
  return 0;
}
