#include "tests/support/test_images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qpx_test {
namespace {

// xorshift32: a small deterministic generator.
struct Random {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

}  // namespace

std::vector<std::uint8_t> MakeSprite(int width, int height, std::uint32_t seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  Random random{seed * 2654435761u + 1};
  const double cx = width / 2.0, cy = height / 2.0;
  const double radius = std::max(1.0, std::min(width, height) * 0.42);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
      const double coverage = std::clamp((1.0 - d) * 6.0, 0.0, 1.0);
      const auto alpha = static_cast<std::uint8_t>(std::lround(coverage * 255));
      if (alpha == 0) continue;  // transparent black around the shape
      const std::uint32_t noise = random.Next() & 7;
      p[0] = static_cast<std::uint8_t>(40 + (x * 160) / std::max(1, width) + noise);
      p[1] = static_cast<std::uint8_t>(60 + (y * 150) / std::max(1, height));
      p[2] = static_cast<std::uint8_t>(((x / 4 + y / 4) & 1) ? 220 : 90);
      p[3] = alpha;
    }
  }
  return pixels;
}

std::vector<std::uint8_t> MakeNoise(std::size_t bytes, std::uint32_t seed) {
  std::vector<std::uint8_t> data(bytes);
  Random random{seed | 1u};
  for (auto& b : data) b = static_cast<std::uint8_t>(random.Next() >> 24);
  return data;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace qpx_test
