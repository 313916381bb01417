// Runs a built program of this tree as a child process, in a folder of the
// test's, and collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qpx_test {

struct ProcessResult {
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error
  int exitCode = -1;   // -1 when the process did not end by exiting
  int signal = 0;      // the signal that ended it, if one did
  std::string unreadInput;  // what its standard input still held when it ended
};

struct RunOptions {
  std::string input;                // standard input: these bytes, then its end
  bool inputThroughPipe = false;    // the input comes through a pipe instead of a file
  bool closedInput = false;         // no standard input at all
  std::uint64_t fileSizeLimit = 0;  // the largest file the process may write (RLIMIT_FSIZE); 0: none
  bool errorsOnTerminal = false;    // standard error is a terminal (a pseudo-terminal the test reads)
};

// The program's path and parameters as execv wants them, made before a fork
// (after it the child only calls what is safe there).
struct ProgramArguments {
  ProgramArguments(const std::string& program, const std::vector<std::string>& parameters);
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

// In a forked child: changes to `folder`, gives the signals their default
// dispositions (SIGHUP ignored when asked, as nohup does) and starts the
// program; exits with 127 when that fails.
[[noreturn]] void ExecProgramIn(const std::string& folder, ProgramArguments& arguments, bool ignoreHangUp = false);

// The system call that the main thread of process `pid` sits in, as Linux
// reports it (/proc/PID/syscall): its number and first argument. Nothing
// while the thread runs, after it has ended, or where the system does not say.
struct SystemCall {
  long number = -1;
  unsigned long long firstArgument = 0;
};
std::optional<SystemCall> BlockedSystemCall(pid_t pid);

// The wait channel of that thread (/proc/PID/wchan): the kernel function it
// sleeps in, such as "pipe_read"; empty where the system does not say.
std::string WaitChannel(pid_t pid);

// Runs `program` with `parameters` in `folder` until it ends.
ProcessResult RunProgram(const std::string& program, const std::string& folder,
                         const std::vector<std::string>& parameters, const RunOptions& options = {});

}  // namespace qpx_test
