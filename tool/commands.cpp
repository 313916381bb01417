#include "tool/commands.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bridge/qpx_image.h"
#include "platform/files.h"
#include "qpx/codec.h"
#include "tool/batch_run.h"
#include "tool/encode_mode.h"
#include "tool/file_summary.h"
#include "tool/input_picture.h"
#include "tool/output_paths.h"
#include "tool/png_output.h"
#include "tool/progress_line.h"

namespace qpx_tool {
namespace {

FileOutcome Failed(const std::string& path, const std::string& error) {
  FileOutcome outcome;
  outcome.ok = false;
  outcome.error = path + ": " + error;
  return outcome;
}

// True when writing `output` would replace the file `input` itself.
bool SameFile(const std::string& input, const std::string& output) {
  std::error_code error;
  return std::filesystem::equivalent(FileSystemPath(input), FileSystemPath(output), error);
}

int Jobs(const ToolOptions& options) { return options.jobs > 0 ? options.jobs : DefaultJobs(); }

// Plans the outputs and runs `convert` on every input; the exit code.
int RunConversions(const ToolOptions& options, const char* extension, const char* verb,
                   FileOutcome (*convert)(const ToolOptions&, const std::string& input, const std::string& output)) {
  const OutputPlan plan = PlanOutputs(options.files, options.output ? &*options.output : nullptr, extension);
  std::string error = plan.error.empty() ? MakeOutputFolder(plan) : plan.error;
  if (!error.empty()) {
    std::fprintf(stderr, "qpx: %s\n", error.c_str());
    return kExitFailure;
  }
  ProgressLine progress(verb, options.files.size(), WantProgressLine(options.files.size()));
  const bool ok = RunBatch(options.files, Jobs(options), [&](std::size_t i) {
    if (SameFile(options.files[i], plan.paths[i])) return Failed(options.files[i], "the output would replace the input");
    return convert(options, options.files[i], plan.paths[i]);
  }, progress);
  return ok ? kExitSuccess : kExitFailure;
}

FileOutcome EncodeFile(const ToolOptions& options, const std::string& input, const std::string& output) {
  InputPicture picture = ReadInputPicture(input);
  if (!picture.bgra) return Failed(input, picture.error);
  const QpxBlock file = EncodePicture(options.encode, picture.bgra.data(), picture.width, picture.height);
  if (!file) return Failed(input, QpxErrorName(QpxLastError()));
  picture.bgra.Release();
  if (!WriteQpxFile(output, file)) return Failed(output, QpxErrorName(QpxLastError()));
  return {};
}

FileOutcome DecodeFile(const ToolOptions&, const std::string& input, const std::string& output) {
  QpxBlock file = LoadQpxFile(input);
  if (!file) return Failed(input, QpxErrorName(QpxLastError()));
  int width = 0;
  int height = 0;
  const QpxBlock pixels = DecodeQpx(file.data(), file.size(), width, height);
  if (!pixels) return Failed(input, QpxErrorName(QpxLastError()));
  file.Release();
  const std::vector<std::uint8_t> png = EncodePng(pixels.data(), width, height);
  if (png.empty()) return Failed(input, "cannot make the PNG file");
  if (!platform::WriteFileReplacing(output, png.data(), png.size())) {
    return Failed(output, QpxErrorName(QpxError::CannotCreateFile));
  }
  return {};
}

}  // namespace

int RunEncode(const ToolOptions& options) { return RunConversions(options, "qpx", "encoding", EncodeFile); }

int RunDecode(const ToolOptions& options) { return RunConversions(options, "png", "decoding", DecodeFile); }

int RunInfo(const ToolOptions& options) {
  const std::size_t count = options.files.size();
  ProgressLine progress("reading", count, WantProgressLine(count));
  if (options.json) std::fputs("[\n", stdout);
  const bool ok = RunBatch(options.files, Jobs(options), [&](std::size_t i) {
    const FileSummary summary = SummarizeQpxFile(options.files[i]);
    FileOutcome outcome;
    outcome.ok = summary.error.empty();
    if (!outcome.ok) outcome.error = summary.path + ": " + summary.error;
    if (options.json) {
      outcome.output = "  " + SummaryJson(summary) + (i + 1 < count ? ",\n" : "\n");
    } else if (outcome.ok) {
      outcome.output = SummaryLine(summary) + "\n";
    }
    return outcome;
  }, progress);
  if (options.json) std::fputs("]\n", stdout);
  std::fflush(stdout);
  return ok ? kExitSuccess : kExitFailure;
}

}  // namespace qpx_tool
