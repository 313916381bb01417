#include "tests/support/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/test_images.h"

namespace qpx_test {
namespace {

void Decode(int status, ProcessResult& result) {
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// A pseudo-terminal whose far end the child gets as standard error. Output
// processing is off, so the bytes read are the bytes written.
struct Terminal {
  int master = -1;
  int slave = -1;
  bool Open() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    const char* name = ::ptsname(master);
    if (name == nullptr) return false;
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return false;
    struct termios modes {};
    if (::tcgetattr(slave, &modes) != 0) return false;
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    return ::tcsetattr(slave, TCSANOW, &modes) == 0;
  }
  // Everything written until the last writer has closed its end.
  std::string ReadToEnd() {
    std::string text;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return text;  // EIO once no process holds the far end
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ~Terminal() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
};

// Standard input for a run: these bytes in a file, or in a pipe whose writing
// end is closed. The test keeps its own descriptor, which shares the reading
// position with the child's, so that it can read what the run left, as the
// next command of a script would.
int InputHolding(const std::string& bytes, bool throughPipe, const std::string& path) {
  if (!throughPipe) {
    WriteBytes(path, {bytes.begin(), bytes.end()});
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  // Within a pipe's capacity, so that no reader is needed yet.
  const bool written =
      bytes.size() <= 60000 && ::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(ends[1]);
  if (written) return ends[0];
  ::close(ends[0]);
  return -1;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

ProgramArguments::ProgramArguments(const std::string& program, const std::vector<std::string>& parameters) {
  words.push_back(program);
  words.insert(words.end(), parameters.begin(), parameters.end());
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
}

void ExecProgramIn(const std::string& folder, ProgramArguments& arguments, bool ignoreHangUp) {
  if (::chdir(folder.c_str()) != 0) ::_exit(127);
  // The test's own dispositions must not leak into the run.
  for (int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
  if (ignoreHangUp) ::signal(SIGHUP, SIG_IGN);
  ::execv(arguments.pointers[0], arguments.pointers.data());
  ::_exit(127);
}

namespace {

std::string FirstLineOf(const std::string& path) {
  std::string text = ReadText(path);
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

std::optional<SystemCall> BlockedSystemCall(pid_t pid) {
  // "NUMBER ARG1 ARG2 ... SP PC" while in a call, "running" or "-1 SP PC" otherwise.
  const std::string line = FirstLineOf("/proc/" + std::to_string(pid) + "/syscall");
  if (line.empty() || line == "running") return std::nullopt;
  SystemCall call;
  char* end = nullptr;
  call.number = std::strtol(line.c_str(), &end, 10);
  if (end == line.c_str() || call.number < 0) return std::nullopt;
  call.firstArgument = std::strtoull(end, nullptr, 16);
  return call;
}

std::string WaitChannel(pid_t pid) { return FirstLineOf("/proc/" + std::to_string(pid) + "/wchan"); }

ProcessResult RunProgram(const std::string& program, const std::string& folder,
                         const std::vector<std::string>& parameters, const RunOptions& options) {
  ProcessResult result;
  TempDir side;  // the streams live apart from the folder the run writes in
  const std::string inPath = side.File("stdin"), outPath = side.File("stdout"), errPath = side.File("stderr");
  ProgramArguments arguments(program, parameters);
  Terminal terminal;
  if (options.errorsOnTerminal && !terminal.Open()) return result;
  const int input = InputHolding(options.input, options.inputThroughPipe, inPath);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = input;
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = options.errorsOnTerminal ? terminal.slave : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.closedInput) ::close(0);
    if (options.fileSizeLimit != 0) {
      // A write beyond the limit then fails as on a full disk instead of raising SIGXFSZ.
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ExecProgramIn(folder, arguments);
  }
  if (pid < 0) {
    if (input >= 0) ::close(input);
    return result;
  }
  if (options.errorsOnTerminal) {
    ::close(terminal.slave);
    terminal.slave = -1;
    result.errors = terminal.ReadToEnd();
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Decode(status, result);
  result.output = ReadText(outPath);
  if (!options.errorsOnTerminal) result.errors = ReadText(errPath);
  if (input >= 0) {
    result.unreadInput = ReadToEnd(input);
    ::close(input);
  }
  return result;
}

}  // namespace qpx_test
