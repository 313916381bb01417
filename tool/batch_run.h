// Running one operation over many files, on several threads, with the
// messages in the order of the files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tool/progress_line.h"

namespace qpx_tool {

struct FileOutcome {
  bool ok = true;
  std::string output;  // for standard output, line ends included
  std::string error;   // for standard error, after "qpx: "; empty when none
};

// Works on file `index`; called from any thread, for each index once.
using FileWork = std::function<FileOutcome(std::size_t index)>;

// The number of threads when the command line names none: one for each core.
int DefaultJobs();

// Runs `work` for the files 0 ... names.size() - 1 on up to `jobs` threads
// (the files themselves are independent; with several threads the largest
// files start first) and writes each outcome, in the order of the files,
// while the progress line counts the finished ones.
// True when every file succeeded.
bool RunBatch(const std::vector<std::string>& names, int jobs, const FileWork& work, ProgressLine& progress);

}  // namespace qpx_tool
