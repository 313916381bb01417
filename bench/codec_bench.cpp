// Micro benchmarks of the codec, each beside the zlib call or copy that is its
// floor, so the summary can give the overhead as a ratio:
//   DecodeQpx        against  uncompress of the same stream
//   EncodeQpx        against  compress2 (level 9) of the same transformed data
//   EncodeQpxBest    against  its five compress2 calls
//   Stored EncodeQpx (the transforms alone), ImageToBgra and BgraToImage
//                    against  a copy of the pixels into a fresh block
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_fixtures.h"
#include "bench/bench_images.h"
#include "bench/bench_registry.h"
#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "codec/qpx_header.h"
#include "codec/qpx_transforms.h"

namespace qpx_bench {
namespace {

constexpr int kSearchLevel = 9;
constexpr double kShortMinTime = 0.2;  // seconds per benchmark where 0.5 would only add to the run

std::string Choice(QpxFilter filter, QpxChannelOrder order) {
  return std::string(FilterName(filter)) + "-" + OrderName(order);
}

bool smokeRun = false;  // one iteration each: the benchmark code's checks, not its timings

// Registers a benchmark that runs for at least `minTime` seconds (one
// iteration in a smoke run).
template <typename Function>
benchmark::internal::Benchmark* Add(const std::string& name, double minTime, Function function) {
  auto* added = benchmark::RegisterBenchmark(name.c_str(), std::move(function));
  if (smokeRun) return added->Iterations(1);
  return minTime > 0 ? added->MinTime(minTime) : added;
}

void CountPixels(benchmark::State& state, const Picture& picture) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(picture.PixelBytes()));
}

// --- Decoding ------------------------------------------------------------

void DecodeFile(benchmark::State& state, const Picture& picture, const QpxBlock& file) {
  if (!file) return state.SkipWithError("no file to decode");
  for (auto _ : state) {
    int width = 0;
    int height = 0;
    QpxBlock pixels = DecodeQpx(file.data(), file.size(), width, height);
    if (!pixels) return state.SkipWithError("DecodeQpx failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  CountPixels(state, picture);
}

// uncompress of the file's stream into a new buffer each time, as any decoder
// of the stream must do (`reuseBuffer` false), or into one buffer kept across
// iterations (the bare inflate).
void UncompressStream(benchmark::State& state, const Picture& picture, const QpxBlock& file, bool reuseBuffer) {
  if (!file || file.size() < kQpxCompressedHeaderSize) return state.SkipWithError("no compressed file");
  const std::uint32_t rawSize = qpx_internal::ReadU32(file.data() + kQpxRawSizeOffset);
  const std::uint32_t packedSize = qpx_internal::ReadU32(file.data() + kQpxPackedSizeOffset);
  auto kept = std::make_unique_for_overwrite<std::uint8_t[]>(rawSize);
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> fresh;
    if (!reuseBuffer) fresh = std::make_unique_for_overwrite<std::uint8_t[]>(rawSize);
    std::uint8_t* out = reuseBuffer ? kept.get() : fresh.get();
    uLongf produced = rawSize;
    if (uncompress(out, &produced, file.data() + kQpxCompressedHeaderSize, packedSize) != Z_OK) {
      return state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  CountPixels(state, picture);
}

void RegisterDecoding(const Picture& picture) {
  // Decodes are short; 0.2 s each keeps the 39 benchmarks per picture to a minute.
  auto add = [&picture](const std::string& label, auto fileOf) {
    const std::string suffix = picture.name + "/" + label;
    Add("DecodeQpx/" + suffix, kShortMinTime,
        [&picture, fileOf](benchmark::State& s) { DecodeFile(s, picture, fileOf()); });
    Add("Uncompress/" + suffix, kShortMinTime,
        [&picture, fileOf](benchmark::State& s) { UncompressStream(s, picture, fileOf(), false); });
    Add("UncompressInto/" + suffix, kShortMinTime,
        [&picture, fileOf](benchmark::State& s) { UncompressStream(s, picture, fileOf(), true); });
  };
  add("best", [&picture]() -> const QpxBlock& { return BestFile(picture); });
  for (QpxFilter filter : kFilters) {
    for (QpxChannelOrder order : kOrders) {
      add(Choice(filter, order),
          [&picture, filter, order]() -> const QpxBlock& { return EncodedFile(picture, filter, order); });
    }
  }
}

// The steps of a decode apart from inflate, one by one, on the picture's
// size: the zero-filled blocks it allocates, the inverse channel orders and
// the inverse filters.
void ZeroFilledBlock(benchmark::State& state, const Picture& picture) {
  for (auto _ : state) {
    QpxBlock block = QpxBlock::Allocate(static_cast<std::int64_t>(picture.PixelBytes()));
    benchmark::DoNotOptimize(block.data());
  }
  CountPixels(state, picture);
}

void InverseOrder(benchmark::State& state, const Picture& picture,
                  void (*kernel)(const std::uint8_t*, std::uint8_t*, std::size_t)) {
  std::vector<std::uint8_t> out(picture.PixelBytes());
  for (auto _ : state) {
    kernel(picture.bgra.data(), out.data(), picture.PixelBytes() / 4);
    benchmark::ClobberMemory();
  }
  CountPixels(state, picture);
}

void InverseFilter(benchmark::State& state, const Picture& picture,
                   void (*kernel)(std::uint8_t*, std::size_t, std::size_t)) {
  std::vector<std::uint8_t> data = picture.bgra;  // in place, as the decoder runs it
  for (auto _ : state) {
    kernel(data.data(), static_cast<std::size_t>(picture.width), static_cast<std::size_t>(picture.height));
    benchmark::ClobberMemory();
  }
  CountPixels(state, picture);
}

void RegisterDecodeSteps(const Picture& picture) {
  const std::string prefix = "DecodeStep/" + picture.name + "/";
  Add(prefix + "zero-filled-block", kShortMinTime, [&picture](benchmark::State& s) { ZeroFilledBlock(s, picture); });
  Add(prefix + "UnAlphaSort", kShortMinTime,
      [&picture](benchmark::State& s) { InverseOrder(s, picture, qpx_kernels::UnAlphaSort); });
  Add(prefix + "UnChannelsSort", kShortMinTime,
      [&picture](benchmark::State& s) { InverseOrder(s, picture, qpx_kernels::UnChannelsSort); });
  Add(prefix + "UnSubFilter", kShortMinTime,
      [&picture](benchmark::State& s) { InverseFilter(s, picture, qpx_kernels::UnSubFilter); });
  Add(prefix + "UnUpFilter", kShortMinTime,
      [&picture](benchmark::State& s) { InverseFilter(s, picture, qpx_kernels::UnUpFilter); });
  Add(prefix + "UnAverageFilter", kShortMinTime,
      [&picture](benchmark::State& s) { InverseFilter(s, picture, qpx_kernels::UnAverageFilter); });
}

// --- Encoding ------------------------------------------------------------

void Encode(benchmark::State& state, const Picture& picture, QpxFilter filter, QpxChannelOrder order,
            QpxMethod method) {
  for (auto _ : state) {
    QpxBlock file = EncodeQpx(picture.bgra.data(), picture.width, picture.height, filter, order, method,
                              kSearchLevel);
    if (!file) return state.SkipWithError("EncodeQpx failed");
    benchmark::DoNotOptimize(file.data());
  }
  CountPixels(state, picture);
}

// compress2 of one or more inputs into a buffer kept across iterations. With
// `expectedFileLengths`, each stream must give exactly the file length the
// codec produced (header included), or the comparison would be unfair.
void Compress(benchmark::State& state, const Picture& picture, const std::vector<std::vector<std::uint8_t>>& inputs,
              const std::vector<std::size_t>& expectedFileLengths) {
  if (inputs.empty() || inputs.front().empty()) return state.SkipWithError("no input to compress");
  auto out = std::make_unique_for_overwrite<std::uint8_t[]>(compressBound(static_cast<uLong>(inputs.front().size())));
  for (std::size_t i = 0; i < expectedFileLengths.size() && i < inputs.size(); ++i) {
    uLongf packed = compressBound(static_cast<uLong>(inputs[i].size()));
    compress2(out.get(), &packed, inputs[i].data(), static_cast<uLong>(inputs[i].size()), kSearchLevel);
    if (kQpxCompressedHeaderSize + packed != expectedFileLengths[i]) {
      return state.SkipWithError("compress2 does not reproduce the codec's stream length");
    }
  }
  for (auto _ : state) {
    for (const auto& input : inputs) {
      uLongf packed = compressBound(static_cast<uLong>(input.size()));
      if (compress2(out.get(), &packed, input.data(), static_cast<uLong>(input.size()), kSearchLevel) != Z_OK) {
        return state.SkipWithError("compress2 failed");
      }
      benchmark::DoNotOptimize(packed);
    }
  }
  CountPixels(state, picture);
}

// The search as the plug-in and a quiet converter run it (no report: trials
// that cannot win may stop early), or with a report, as the converter runs it
// when it prints the trial lines (every trial to its end).
void Search(benchmark::State& state, const Picture& picture, bool reported) {
  platform::ImagePtr image = MakeImage(picture);
  if (!image) return state.SkipWithError("no image");
  std::size_t reportedBytes = 0;
  const QpxTrialReport report = [&reportedBytes](QpxTrial, std::size_t length) { reportedBytes += length; };
  for (auto _ : state) {
    QpxBlock best = EncodeQpxBest(image.get(), reported ? report : QpxTrialReport{});
    if (!best) return state.SkipWithError("EncodeQpxBest failed");
    benchmark::DoNotOptimize(best.data());
  }
  benchmark::DoNotOptimize(reportedBytes);
  CountPixels(state, picture);
}

void RegisterEncoding(const Picture& picture) {
  // Level 9 on the 16 MB sheet takes seconds per call: one call does.
  const double levelNineTime = picture.PixelBytes() > (1u << 20) ? 0.1 : kShortMinTime;
  for (QpxFilter filter : kFilters) {
    for (QpxChannelOrder order : kOrders) {
      const std::string suffix = picture.name + "/" + Choice(filter, order);
      Add("EncodeQpx/" + suffix, levelNineTime, [&picture, filter, order](benchmark::State& s) {
        Encode(s, picture, filter, order, QpxMethod::Zlib);
      });
      Add("Compress2/" + suffix, levelNineTime, [&picture, filter, order](benchmark::State& s) {
        const std::vector<std::vector<std::uint8_t>> input{TransformedData(picture, filter, order)};
        Compress(s, picture, input, {EncodedFile(picture, filter, order).size()});
      });
      Add("EncodeQpxStored/" + suffix, kShortMinTime, [&picture, filter, order](benchmark::State& s) {
        Encode(s, picture, filter, order, QpxMethod::Stored);
      });
    }
  }
  Add("EncodeQpxBest/" + picture.name, 0, [&picture](benchmark::State& s) { Search(s, picture, false); });
  Add("EncodeQpxBestReported/" + picture.name, 0, [&picture](benchmark::State& s) { Search(s, picture, true); });
  Add("FiveCompress2/" + picture.name, 0, [&picture](benchmark::State& s) {
    const SearchInputs& inputs = SearchTrialInputs(picture);
    if (inputs.data.size() != 5) return s.SkipWithError("the search made no five reports");
    Compress(s, picture, inputs.data, inputs.reportedLengths);
  });
}

// --- Image bridge --------------------------------------------------------

// The floor of both bridge directions: a fresh zero-filled block and one copy.
void BlockCopy(benchmark::State& state, const Picture& picture) {
  for (auto _ : state) {
    QpxBlock block = QpxBlock::Allocate(static_cast<std::int64_t>(picture.PixelBytes()));
    std::memcpy(block.data(), picture.bgra.data(), picture.PixelBytes());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  CountPixels(state, picture);
}

void ToBgra(benchmark::State& state, const Picture& picture) {
  platform::ImagePtr image = MakeImage(picture);
  if (!image) return state.SkipWithError("no image");
  for (auto _ : state) {
    QpxBlock bgra = ImageToBgra(image.get());
    if (!bgra) return state.SkipWithError("ImageToBgra failed");
    benchmark::DoNotOptimize(bgra.data());
  }
  CountPixels(state, picture);
}

// Timed by hand: BgraToImage takes its buffer over, and making that buffer is
// the caller's work, not the bridge's.
void ToImage(benchmark::State& state, const Picture& picture) {
  for (auto _ : state) {
    QpxBlock buffer = QpxBlock::Allocate(static_cast<std::int64_t>(picture.PixelBytes()));
    if (!buffer) return state.SkipWithError("no memory");
    std::memcpy(buffer.data(), picture.bgra.data(), picture.PixelBytes());
    const auto start = std::chrono::steady_clock::now();
    platform::ImagePtr image(BgraToImage(std::move(buffer), picture.width, picture.height));
    const auto stop = std::chrono::steady_clock::now();
    if (!image) return state.SkipWithError("BgraToImage failed");
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  CountPixels(state, picture);
}

void RegisterBridge(const Picture& picture) {
  Add("BlockCopy/" + picture.name, 0, [&picture](benchmark::State& s) { BlockCopy(s, picture); });
  Add("ImageToBgra/" + picture.name, 0, [&picture](benchmark::State& s) { ToBgra(s, picture); });
  Add("BgraToImage/" + picture.name, 0, [&picture](benchmark::State& s) { ToImage(s, picture); })->UseManualTime();
}

}  // namespace

void RegisterCodecBenchmarks(bool smoke) {
  smokeRun = smoke;
  for (const Picture& picture : Pictures()) {
    RegisterDecoding(picture);
    RegisterDecodeSteps(picture);
    RegisterEncoding(picture);
    RegisterBridge(picture);
  }
}

}  // namespace qpx_bench
