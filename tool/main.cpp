// qpx: converts pictures to and from QPX files, and tells what QPX files
// hold. Usage: tool/usage.cpp; the command line: tool/tool_options.h.
#include <cstdio>
#include <new>

#include "platform/interrupts.h"
#include "platform/program_parameters.h"
#include "tool/commands.h"
#include "tool/usage.h"

namespace {

// What a script reads must be complete: an output that could not be written
// (a full disk) fails the run.
int WithOutputChecked(int exitCode) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("qpx: cannot write to standard output\n", stderr);
    return exitCode == qpx_tool::kExitSuccess ? qpx_tool::kExitFailure : exitCode;
  }
  return exitCode;
}

int Run(int argc, char** argv) {
  using namespace qpx_tool;
  // An interrupted run leaves no temporary file of a write under way.
  platform::InstallInterruptCleanup();
  try {
    const ParsedCommandLine parsed = ParseCommandLine(platform::ProgramParameters(argc, argv));
    const ToolOptions& options = parsed.options;
    if (!parsed.error.empty()) {
      std::fprintf(stderr, "qpx: %s\nTry 'qpx --help'.\n", parsed.error.c_str());
      return kExitUsage;
    }
    if (options.help) {
      std::fputs(UsageText(options.command).c_str(), stdout);
      return kExitSuccess;
    }
    if (options.version) {
      std::fputs(VersionText().c_str(), stdout);
      return kExitSuccess;
    }
    switch (options.command) {
      case Command::Encode: return RunEncode(options);
      case Command::Decode: return RunDecode(options);
      case Command::Info: return RunInfo(options);
      case Command::None: break;
    }
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    std::fputs("qpx: out of memory\n", stderr);
    return kExitFailure;
  }
}

}  // namespace

int main(int argc, char** argv) { return WithOutputChecked(Run(argc, argv)); }
