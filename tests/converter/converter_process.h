// Runs the built QpxConverter as a child process in a folder of the test's
// (fork and exec on POSIX, CreateProcessW on Windows), its standard streams
// connected to files or to pipes that the test holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_process.h"

namespace converter_test {

using qpx_test::ProcessResult;
using qpx_test::RunOptions;

// Whether RunOptions::fileSizeLimit can be had (POSIX has RLIMIT_FSIZE;
// Windows has no such limit for a process).
bool FileSizeLimitAvailable();

// Runs the converter with `parameters` in `folder` until it ends.
ProcessResult RunConverter(const std::string& folder, const std::vector<std::string>& parameters,
                           const RunOptions& options = {});

// A converter whose standard input and output are pipes held by the test, for
// runs that wait for the user.
class InteractiveConverter {
 public:
  // `ignoreHangUp` starts it with SIGHUP ignored, as nohup does (POSIX).
  InteractiveConverter(const std::string& folder, const std::vector<std::string>& parameters,
                       bool ignoreHangUp = false);
  ~InteractiveConverter();
  InteractiveConverter(const InteractiveConverter&) = delete;
  InteractiveConverter& operator=(const InteractiveConverter&) = delete;

  // Reads the output until it ends with `text`; false after `timeout` or at its end.
  bool WaitForOutputEnding(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits until the process sits in a read of its standard input, as the system
  // reports it; false when it ends first or `timeout` passes. (Windows reports
  // no such thing: there it tells whether the process, whose output so far
  // has been read, is still there.)
  bool WaitUntilReadingInput(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Send(std::string_view bytes);
  void CloseInput();
  void Signal(int signalNumber);  // POSIX only
  // Waits for the end of the process (at most `timeout`, then kills it) and the rest of its output.
  ProcessResult Finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  const std::string& output() const { return output_; }

 private:
  // Reads what is there within `timeout`; false at the end of the output.
  bool ReadSome(std::chrono::milliseconds timeout);
  // Collects the exit status once the process has ended; true when it has.
  bool Reap(bool wait);

  struct Child;  // the system's process and pipes
  std::unique_ptr<Child> child_;
  std::string output_;
};

}  // namespace converter_test
