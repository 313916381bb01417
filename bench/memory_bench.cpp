// qpx_bench_memory: the peak heap of a decode and of a search against what
// the codec's design allows.
//   decode (LoadQpxFile + DecodeQpx): the file block, the result and, for a
//     reordered file, one scratch copy of the pixels; plus inflate's state.
//   search (EncodeQpxBest): the BGRA buffer, the best file so far (at most as
//     long as the first trial's) and one encode: its file block, and either a
//     scratch copy for the transforms or the compression's output block plus
//     deflate's state, whichever is larger.
// Both bounds get an allowance for malloc's rounding.
// Then an 8192 x 8192 sprite sheet (256 MiB of pixels) through the steps of
// the programs: a conversion (SaveQpxFile, the loaded image counted), the
// plug-in's load (its four read exports) and LoadQpxImage, each as a share of
// the picture's raw size: the heap counted here, and the growth of the
// resident set of a child process that runs the step alone.
// With --converter=PATH the sheet is also converted by the real QpxConverter
// from a PNG file, and the growth of that process's peak resident set (over a
// run that converts a one-pixel PNG) is the figure; the converter is started
// from a small process forked before any picture exists.
// Prints Markdown tables; --summary=FILE also writes them there, --quick
// measures the sprites only.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_fixtures.h"
#include "bench/bench_images.h"
#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "codec/qpx_header.h"
#include "platform/image_facility.h"
#include "plugin/plugin_api.h"
#include "tests/support/test_images.h"

#if defined(QPX_BENCH_PNG)
#include <png.h>
#endif

namespace {

using namespace qpx_bench;

// zlib 1.2.x with the one-shot calls' parameters (window 15 bits, memory
// level 8): deflate keeps 256 KiB of tables and window plus its ~6 KiB state;
// inflate a 32 KiB window and a ~7 KiB state.
constexpr std::int64_t kDeflateMemory = (256 + 8) * 1024;
constexpr std::int64_t kInflateMemory = 40 * 1024;
constexpr std::int64_t kRoundingAllowance = 32 * 1024;

struct Row {
  std::string picture;
  std::string operation;
  std::int64_t peak = 0;
  std::int64_t bound = 0;
  std::string boundText;
  bool leaked = false;
};

std::string Mib(std::int64_t bytes) {
  char text[32];
  if (bytes >= (1 << 20)) {
    std::snprintf(text, sizeof text, "%.2f MiB", static_cast<double>(bytes) / (1 << 20));
  } else {
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  }
  return text;
}

bool MeasureDecode(const Picture& picture, const std::string& label, const QpxBlock& file, const std::string& path,
                   std::vector<Row>& rows) {
  if (!file || !qpx_test::WriteBytes(path, std::vector<std::uint8_t>(file.data(), file.data() + file.size()))) {
    return false;
  }
  const std::int64_t rawSize = qpx_internal::ReadU32(file.data() + kQpxRawSizeOffset);
  const bool reordered = (file.data()[kQpxFlagsOffset] & (FlagAlphaSort | FlagChannelsSort)) != 0;

  const std::int64_t before = allocations::LiveBytes();
  allocations::ResetPeak();
  {
    QpxBlock loaded = LoadQpxFile(path);
    int width = 0;
    int height = 0;
    QpxBlock pixels = loaded ? DecodeQpx(loaded.data(), loaded.size(), width, height) : QpxBlock();
    if (!pixels) return false;
  }
  const bool leaked = allocations::LiveBytes() != before;
  Row row{picture.name, "decode " + label, allocations::PeakBytes() - before, 0, "", leaked};
  const std::int64_t length = static_cast<std::int64_t>(file.size());
  row.bound = length + rawSize + (reordered ? rawSize : 0) + kInflateMemory + kRoundingAllowance;
  row.boundText = "file " + Mib(length) + " + result " + Mib(rawSize) +
                  (reordered ? " + scratch " + Mib(rawSize) : std::string()) + " + inflate";
  rows.push_back(row);
  return true;
}

bool MeasureSearch(const Picture& picture, std::vector<Row>& rows) {
  platform::ImagePtr image = MakeImage(picture);
  if (!image) return false;
  std::int64_t firstTrial = 0;
  const std::int64_t before = allocations::LiveBytes();
  allocations::ResetPeak();
  {
    QpxBlock best = EncodeQpxBest(image.get(), [&](QpxTrial trial, std::size_t length) {
      if (trial == QpxTrial::Plain) firstTrial = static_cast<std::int64_t>(length);
    });
    if (!best) return false;
  }
  const bool leaked = allocations::LiveBytes() != before;
  Row row{picture.name, "search", allocations::PeakBytes() - before, 0, "", leaked};
  const auto len = static_cast<std::int64_t>(picture.PixelBytes());
  const std::int64_t fileBlock = static_cast<std::int64_t>(kQpxHeaderSize) + len;
  const std::int64_t output = static_cast<std::int64_t>(kQpxCompressedHeaderSize) + len + len / 100 + 13;
  const std::int64_t encode = fileBlock + std::max(len, output + kDeflateMemory);
  row.bound = len + firstTrial + encode + kRoundingAllowance;
  row.boundText = "BGRA " + Mib(len) + " + best " + Mib(firstTrial) + " + encode " + Mib(encode);
  rows.push_back(row);
  return true;
}

// --- The big sheet through the programs' steps ------------------------------

constexpr int kBigSide = 8192;

struct ShareRow {
  std::string operation;
  std::int64_t heap = -1;      // bytes
  std::int64_t resident = -1;  // bytes
  int target = 0;              // per cent of the raw size
};

// The image a conversion holds: the facility's own image with the picture's
// pixels, filled row by row so that no second copy exists even for a moment.
platform::ImagePtr ImageFromPicture(const Picture& picture) {
  platform::ImagePtr image(platform::CreateImage(picture.width, picture.height, 32));
  if (!image || !platform::StartDrawing(image.get())) return nullptr;
  std::uint8_t* stored = platform::DrawingBuffer();
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
  const auto pitch = static_cast<std::size_t>(platform::DrawingPitch());
  for (int y = 0; y < picture.height; ++y) {  // the facility keeps its rows bottom-up
    std::memcpy(stored + static_cast<std::size_t>(picture.height - 1 - y) * pitch,
                picture.bgra.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  }
  platform::StopDrawing();
  return image;
}

bool LoadThroughPlugin(const std::string& path) {
#if !defined(QPX_BENCH_PLUGIN)
  (void)path;
  return false;  // the plug-in is not built
#else
  void* handle = gfpLoadPictureInit(path.c_str());
  if (handle == nullptr) return false;
  int type = 0, width = 0, height = 0, resolution = 0, bits = 0, bytesPerLine = 0, colormap = 0;
  const bool ok =
      gfpLoadPictureGetInfo(handle, &type, &width, &height, &resolution, &bits, &bytesPerLine, &colormap, nullptr, 0) == 1;
  if (ok) {
    std::vector<unsigned char> line(static_cast<std::size_t>(bytesPerLine));
    for (int y = 0; y < height; ++y) gfpLoadPictureGetLine(handle, y, line.data());
  }
  gfpLoadPictureExit(handle);
  return ok;
#endif
}

bool LoadAsImage(const std::string& path) { return platform::ImagePtr(LoadQpxImage(path)) != nullptr; }

// Peak heap of `step` above what was held before `prepare` (whose own
// allocations, such as the converter's image, count).
template <typename Prepare, typename Step>
std::int64_t HeapOf(Prepare prepare, Step step) {
  const std::int64_t before = allocations::LiveBytes();
  std::int64_t peak = -1;
  {
    auto held = prepare();
    allocations::ResetPeak();
    if (step(held)) peak = allocations::PeakBytes() - before;
  }
  return peak;
}

std::int64_t StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::stoll(line.substr(length + 1));
  }
  return -1;
}

// The same in a child process: the high-water mark of its resident set at the
// end, less its resident set at the start (the parent's pages it shares).
template <typename Prepare, typename Step>
std::int64_t ResidentOf(Prepare prepare, Step step) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  std::cout.flush();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(pipeEnds[0]);
    malloc_trim(0);  // heap the parent freed but kept would otherwise serve the step unseen
    const std::int64_t start = StatusKib("VmRSS:");
    std::int64_t grown = -1;
    {
      auto held = prepare();
      if (step(held)) grown = (StatusKib("VmHWM:") - start) * 1024;
    }
    (void)!write(pipeEnds[1], &grown, sizeof grown);
    _exit(0);
  }
  close(pipeEnds[1]);
  std::int64_t grown = -1;
  if (read(pipeEnds[0], &grown, sizeof grown) != static_cast<ssize_t>(sizeof grown)) grown = -1;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return grown;
}

template <typename Prepare, typename Step>
ShareRow Measure(const std::string& operation, int target, Prepare prepare, Step step) {
  ShareRow row{operation, HeapOf(prepare, step), ResidentOf(prepare, step), target};
  std::cerr << "qpx_bench_memory: " << operation << " done\n";
  return row;
}

std::string Share(std::int64_t bytes, std::int64_t raw) {
  if (bytes < 0) return "failed";
  char text[48];
  std::snprintf(text, sizeof text, "%s (%.0f %%)", Mib(bytes).c_str(), 100.0 * static_cast<double>(bytes) / static_cast<double>(raw));
  return text;
}

// Runs the converter for the benchmark from a small process made before any
// picture exists: a child's peak resident set starts at what its parent held
// when it forked, so the benchmark's own pictures must not be there.
class ConverterLauncher {
 public:
  explicit ConverterLauncher(std::string converter) : converter_(std::move(converter)) {
    int requests[2], answers[2];
    if (converter_.empty() || pipe(requests) != 0 || pipe(answers) != 0) return;
    std::cout.flush();
    launcher_ = fork();
    if (launcher_ == 0) {
      close(requests[1]);
      close(answers[0]);
      Serve(requests[0], answers[1]);
      _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    requests_ = requests[1];
    answers_ = answers[0];
  }
  ~ConverterLauncher() {
    if (requests_ >= 0) close(requests_);
    if (answers_ >= 0) close(answers_);
    if (launcher_ > 0) waitpid(launcher_, nullptr, 0);
  }
  ConverterLauncher(const ConverterLauncher&) = delete;
  ConverterLauncher& operator=(const ConverterLauncher&) = delete;

  bool ready() const { return launcher_ > 0; }

  // The peak resident set of `QpxConverter LIST /q`, in bytes; -1 when it
  // could not be run or did not end with 0.
  std::int64_t PeakOf(const std::string& list) {
    if (!ready()) return -1;
    const std::uint32_t length = static_cast<std::uint32_t>(list.size());
    std::int64_t peak = -1;
    if (write(requests_, &length, sizeof length) != sizeof length ||
        write(requests_, list.data(), list.size()) != static_cast<ssize_t>(list.size()) ||
        read(answers_, &peak, sizeof peak) != sizeof peak) {
      return -1;
    }
    return peak;
  }

 private:
  void Serve(int requests, int answers) {
    std::uint32_t length = 0;
    while (read(requests, &length, sizeof length) == sizeof length) {
      std::string list(length, '\0');
      if (read(requests, list.data(), length) != static_cast<ssize_t>(length)) return;
      std::int64_t peak = -1;
      const pid_t child = fork();
      if (child == 0) {
        execl(converter_.c_str(), converter_.c_str(), list.c_str(), "/q", static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      rusage usage{};
      if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        peak = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
      }
      if (write(answers, &peak, sizeof peak) != sizeof peak) return;
    }
  }

  std::string converter_;
  pid_t launcher_ = -1;
  int requests_ = -1;
  int answers_ = -1;
};

std::int64_t ConverterPeak(ConverterLauncher& launcher, const std::string& list, const std::string& line) {
  if (!qpx_test::WriteBytes(list, std::vector<std::uint8_t>(line.begin(), line.end()))) return -1;
  return launcher.PeakOf(list);
}

bool WritePng(const std::string& path, const Picture& picture) {
#if defined(QPX_BENCH_PNG)
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.bgra.data(), 0, nullptr) != 0;
#else
  (void)path;
  (void)picture;
  return false;
#endif
}

// The real converter: the sheet from a PNG file, against a one-pixel PNG.
bool MeasureConverterProcess(ConverterLauncher& launcher, const qpx_test::TempDir& folder, const Picture& sheet,
                             std::ostringstream& table) {
  const Picture dot{"dot", 1, 1, {10, 20, 30, 128}};
  const std::string sheetPng = folder.File("sheet8192.png");
  const std::string dotPng = folder.File("dot.png");
  if (!WritePng(sheetPng, sheet) || !WritePng(dotPng, dot)) return false;
  const auto raw = static_cast<std::int64_t>(sheet.PixelBytes());
  const std::string out = folder.File("converted.qpx");
  table << "\n### The real converter on the sheet\n\n"
           "`QpxConverter LIST /q`, the list one line: the sheet as a PNG file, `/sf /as` and the form, `/o` a file. "
           "Growth of the process's peak resident set (wait4) over the same run on a one-pixel PNG file.\n\n"
           "| Job | Peak resident set | Growth | Target | |\n|---|---:|---:|---:|---|\n";
  bool ok = true;
  for (const char* form : {"/zc", ""}) {
    const std::string options = std::string(" /sf /as ") + form + " /o " + out + "\n";
    const std::int64_t base = ConverterPeak(launcher, folder.File("dot.lst"), dotPng + options);
    const std::int64_t peak = ConverterPeak(launcher, folder.File("sheet.lst"), sheetPng + options);
    const std::int64_t growth = base < 0 || peak < 0 ? -1 : peak - base;
    const bool met = growth >= 0 && growth * 100 <= 220 * raw;
    table << "| " << (*form ? "zlib level 9" : "stored") << " (sub, alpha sort) | " << Share(peak, raw) << " | "
          << Share(growth, raw) << " | ≤ 220 % | " << (met ? "met" : "**missed**") << " |\n";
    ok = ok && growth >= 0;
    std::cerr << "qpx_bench_memory: converter " << (*form ? "zlib" : "stored") << " done\n";
  }
  return ok;
}

bool MeasureBigSheet(const qpx_test::TempDir& folder, ConverterLauncher& launcher, std::ostringstream& table) {
  const Picture sheet{"sheet8192", kBigSide, kBigSide, MakeSpriteSheet(kBigSide, kBigSide)};
  const auto raw = static_cast<std::int64_t>(sheet.PixelBytes());
  const std::string zlibPath = folder.File("sheet8192-zlib.qpx");
  const std::string storedPath = folder.File("sheet8192-stored.qpx");
  const std::string plainPath = folder.File("sheet8192-plain.qpx");
  const std::string scratchPath = folder.File("sheet8192-out.qpx");
  {
    platform::ImagePtr image = ImageFromPicture(sheet);
    if (!image || !SaveQpxFile(image.get(), zlibPath, QpxFilter::Sub, QpxChannelOrder::AlphaSort, QpxMethod::Zlib, 9) ||
        !SaveQpxFile(image.get(), storedPath, QpxFilter::Sub, QpxChannelOrder::AlphaSort, QpxMethod::Stored, 0) ||
        !SaveQpxFile(image.get(), plainPath, QpxFilter::None, QpxChannelOrder::None, QpxMethod::Stored, 0)) {
      return false;
    }
  }
  auto image = [&sheet] { return ImageFromPicture(sheet); };
  auto nothing = [] { return 0; };
  auto convert = [&](QpxMethod method) {
    return [&, method](const platform::ImagePtr& held) {
      return held && SaveQpxFile(held.get(), scratchPath, QpxFilter::Sub, QpxChannelOrder::AlphaSort, method,
                                 method == QpxMethod::Zlib ? 9 : 0);
    };
  };
  auto plugin = [](const std::string& path) { return [path](int) { return LoadThroughPlugin(path); }; };
  auto asImage = [](const std::string& path) { return [path](int) { return LoadAsImage(path); }; };

  std::vector<ShareRow> rows;
  rows.push_back(Measure("convert, zlib level 9 (sub, alpha sort)", 220, image, convert(QpxMethod::Zlib)));
  rows.push_back(Measure("convert, stored (sub, alpha sort)", 220, image, convert(QpxMethod::Stored)));
  rows.push_back(Measure("plug-in load, zlib (sub, alpha sort)", 130, nothing, plugin(zlibPath)));
  rows.push_back(Measure("plug-in load, stored (plain)", 130, nothing, plugin(plainPath)));
  rows.push_back(Measure("plug-in load, stored (sub, alpha sort)", 130, nothing, plugin(storedPath)));
  rows.push_back(Measure("LoadQpxImage, zlib (sub, alpha sort)", 130, nothing, asImage(zlibPath)));
  rows.push_back(Measure("LoadQpxImage, stored (plain)", 130, nothing, asImage(plainPath)));
  rows.push_back(Measure("LoadQpxImage, stored (sub, alpha sort)", 130, nothing, asImage(storedPath)));

  table << "\n### An 8192 × 8192 sprite sheet through the programs' steps\n\n"
           "Share of the picture's raw size (" << Mib(raw) << "). Heap: counted as above, from before the step's "
           "input was made (a conversion's loaded image counts). Resident: a child process runs the step alone; the "
           "high-water mark of its resident set at the end less its resident set at the start. The zlib file is "
        << Mib(static_cast<std::int64_t>(qpx_test::ReadBytes(zlibPath).size())) << ".\n\n"
           "| Step | Heap peak | Resident growth | Target | |\n|---|---:|---:|---:|---|\n";
  for (const ShareRow& row : rows) {
    const bool met = row.heap >= 0 && row.resident >= 0 && row.heap * 100 <= row.target * raw &&
                     row.resident * 100 <= row.target * raw;
    table << "| " << row.operation << " | " << Share(row.heap, raw) << " | " << Share(row.resident, raw) << " | ≤ "
          << row.target << " % | " << (met ? "met" : "**missed**") << " |\n";
  }
  bool ok = true;
  for (const ShareRow& row : rows) ok = ok && row.heap >= 0 && row.resident >= 0;
  if (launcher.ready()) ok = MeasureConverterProcess(launcher, folder, sheet, table) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string summaryPath;
  std::string converter;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strncmp(argv[i], "--summary=", 10) == 0) {
      summaryPath = argv[i] + 10;
    } else if (std::strncmp(argv[i], "--converter=", 12) == 0) {
      converter = argv[i] + 12;
    } else {
      std::cerr << "usage: qpx_bench_memory [--quick] [--summary=FILE] [--converter=PATH]\n";
      return 2;
    }
  }
  ConverterLauncher launcher(quick ? std::string() : converter);  // before any picture is made

  qpx_test::TempDir folder;
  std::vector<Row> rows;
  bool failed = false;
  for (const Picture& picture : Pictures()) {
    if (quick && picture.PixelBytes() > (1u << 20)) continue;
    const std::string path = folder.File(picture.name + ".qpx");
    failed |= !MeasureDecode(picture, "best file", BestFile(picture), path, rows);
    failed |= !MeasureDecode(picture, "none-plain",
                             EncodedFile(picture, QpxFilter::None, QpxChannelOrder::None), path, rows);
    failed |= !MeasureDecode(picture, "average-channelssort",
                             EncodedFile(picture, QpxFilter::Average, QpxChannelOrder::ChannelsSort), path, rows);
    failed |= !MeasureSearch(picture, rows);
  }

  std::ostringstream table;
  table << "### Peak heap of a decode and a search\n\n"
           "Counted by replacing malloc: bytes held above what was held before the call (usable sizes). "
           "Bound: the blocks the design allows, plus zlib's state and 32 KiB for malloc's rounding.\n\n"
           "| Picture | Operation | Peak | Bound | Bound made of | peak / bound | |\n"
           "|---|---|---:|---:|---|---:|---|\n";
  for (const Row& row : rows) {
    char ratio[16];
    std::snprintf(ratio, sizeof ratio, "%.3f", static_cast<double>(row.peak) / static_cast<double>(row.bound));
    table << "| " << row.picture << " | " << row.operation << " | " << Mib(row.peak) << " | " << Mib(row.bound)
          << " | " << row.boundText << " | " << ratio << " | " << (row.peak <= row.bound ? "met" : "**missed**")
          << (row.leaked ? ", **leaked**" : "") << " |\n";
  }
  if (!quick) failed |= !MeasureBigSheet(folder, launcher, table);
  std::cout << table.str();
  if (!summaryPath.empty()) {
    std::ofstream out(summaryPath, std::ios::trunc);
    out << table.str();
  }
  if (failed) std::cerr << "qpx_bench_memory: a decode or search failed\n";
  return failed ? 1 : 0;
}
