#include "converter/conversion_run.h"

#include <string>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "converter/list_file.h"
#include "converter/messages.h"
#include "converter/output_paths.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/image_loading.h"

namespace converter {

namespace {

// Where the run's lines and pauses go: nowhere in quiet mode, and no pauses in auto mode.
class Transcript {
 public:
  explicit Transcript(const ConverterArguments& arguments)
      : quiet_(arguments.quietMode), pauses_(!arguments.quietMode && !arguments.autoMode) {}

  bool quiet() const { return quiet_; }

  void Line(std::string_view text) const {
    if (!quiet_) platform::WriteLine(text);
  }
  void PauseUnlessAuto(std::string_view prompt) const {
    if (pauses_) Pause(prompt);
  }
  // A line that asks the user to go on: a failure's message, or the final "Done".
  void LineAndPause(std::string_view message, std::string_view prompt) const {
    Line(message);
    PauseUnlessAuto(prompt);
  }

 private:
  bool quiet_;
  bool pauses_;
};

void ReportTrial(QpxTrial trial, std::size_t length) {
  std::string line = std::to_string(length);
  line.append(messages::TrialText(trial));
  platform::WriteLine(line);
}

void RunJob(ConversionJob job, const Transcript& transcript) {
  transcript.Line("");
  std::string converting(messages::kConverting);
  converting.append(job.inputPath).append(messages::kConvertingEnd);
  transcript.Line(converting);

  if (!platform::LoadImage(0, job.inputPath)) {
    transcript.LineAndPause(messages::kCannotLoad, messages::kPressToContinue);
    return;
  }
  platform::Image* image = platform::SlotImage(0);
  if (job.outputPath.empty()) job.outputPath = DeriveOutputPath(job.inputPath);

  bool ok = false;
  if (job.best == 1) {
    const QpxTrialReport report = transcript.quiet() ? QpxTrialReport{} : QpxTrialReport{ReportTrial};
    ok = SaveQpxFileBest(image, job.outputPath, report);
  } else {
    if (job.method != QpxMethod::Stored && job.level == 0) job.level = 9;
    ok = SaveQpxFile(image, job.outputPath, job.filter, job.order, job.method, ZlibLevelOf(job.level));
  }
  if (!ok) transcript.LineAndPause(messages::kCannotConvert, messages::kPressToContinue);
}

}  // namespace

void Pause(std::string_view prompt) {
  platform::WriteLine(prompt);
  std::string ignored;
  platform::ReadLine(ignored);
}

void EndCleanup() {
  // The list file was closed when it had been read, and every output file
  // when its write ended; what is left to release are the images.
  platform::FreeAllImages();
}

void EndCleanupOnClose() { platform::RemoveUnfinishedFiles(); }

void RunConverter(const ConverterArguments& arguments) {
  const Transcript transcript(arguments);
  if (!transcript.quiet()) {
    platform::OpenConsole(EndCleanupOnClose);
    for (const std::string_view line : messages::kHeader) transcript.Line(line);
  }

  if (arguments.listFilePath.empty()) {
    transcript.LineAndPause(messages::kNoListFile, messages::kPressToExit);
    EndCleanup();
    return;
  }

  transcript.Line(messages::kReadingListFile);
  std::optional<std::vector<ConversionJob>> jobs = ReadListFile(arguments.listFilePath);
  if (!jobs) {
    transcript.Line("");
    transcript.LineAndPause(messages::kCannotOpenListFile, messages::kPressToExit);
    EndCleanup();
    return;
  }
  transcript.Line(messages::kDone);

  for (ConversionJob& job : *jobs) RunJob(std::move(job), transcript);

  transcript.Line("");
  transcript.LineAndPause(messages::kDone, messages::kPressToExit);
  EndCleanup();
}

}  // namespace converter
