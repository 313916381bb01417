#include "tests/converter/converter_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/test_images.h"

#ifndef QPX_CONVERTER_PATH
#error "QPX_CONVERTER_PATH names the built converter"
#endif

namespace converter_test {

namespace {

// argv for execv, built before the fork (the child only calls what is safe there).
struct Arguments {
  explicit Arguments(const std::vector<std::string>& parameters) {
    words.push_back(QPX_CONVERTER_PATH);
    words.insert(words.end(), parameters.begin(), parameters.end());
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
  }
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

[[noreturn]] void ExecConverter(const std::string& folder, Arguments& arguments, bool ignoreHangUp = false) {
  if (::chdir(folder.c_str()) != 0) ::_exit(127);
  // The test's own dispositions must not leak into the run.
  for (int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
  if (ignoreHangUp) ::signal(SIGHUP, SIG_IGN);
  ::execv(arguments.pointers[0], arguments.pointers.data());
  ::_exit(127);
}

void Decode(int status, ProcessResult& result) {
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = qpx_test::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Standard input for a run: these bytes in a file, or in a pipe whose writing
// end is closed. The test keeps its own descriptor, which shares the reading
// position with the child's, so that it can read what the run left, as the
// next command of a script would.
int InputHolding(const std::string& bytes, bool throughPipe, const std::string& path) {
  if (!throughPipe) {
    qpx_test::WriteBytes(path, {bytes.begin(), bytes.end()});
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  // Within a pipe's capacity, so that no reader is needed yet.
  const bool written = bytes.size() <= 60000 && ::write(ends[1], bytes.data(), bytes.size()) ==
                                                    static_cast<ssize_t>(bytes.size());
  ::close(ends[1]);
  if (written) return ends[0];
  ::close(ends[0]);
  return -1;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

ProcessResult RunConverter(const std::string& folder, const std::vector<std::string>& parameters,
                           const RunOptions& options) {
  qpx_test::TempDir side;  // the streams live apart from the folder the run writes in
  const std::string inPath = side.File("stdin"), outPath = side.File("stdout"), errPath = side.File("stderr");
  const int input = InputHolding(options.input, options.inputThroughPipe, inPath);
  Arguments arguments(parameters);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = input;
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    ExecConverter(folder, arguments);
  }
  ProcessResult result;
  if (pid > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Decode(status, result);
    result.output = ReadText(outPath);
    result.errors = ReadText(errPath);
    if (input >= 0) result.unreadInput = ReadToEnd(input);
  }
  if (input >= 0) ::close(input);
  return result;
}

InteractiveConverter::InteractiveConverter(const std::string& folder, const std::vector<std::string>& parameters,
                                           bool ignoreHangUp) {
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) return;
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return;
  }
  Arguments arguments(parameters);
  ::signal(SIGPIPE, SIG_IGN);  // a converter that has ended must not end the test with it
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    ExecConverter(folder, arguments, ignoreHangUp);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  input_ = toChild[1];
  outputFd_ = fromChild[0];
}

InteractiveConverter::~InteractiveConverter() {
  if (pid_ > 0 && !finished_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) ::close(input_);
  if (outputFd_ >= 0) ::close(outputFd_);
}

bool InteractiveConverter::ReadSome(std::chrono::milliseconds timeout) {
  if (outputFd_ < 0) return false;
  struct pollfd ready {outputFd_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[4096];
  const ssize_t got = ::read(outputFd_, buffer, sizeof buffer);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool InteractiveConverter::WaitForOutputEnding(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (output_.size() >= text.size() && std::string_view(output_).substr(output_.size() - text.size()) == text) {
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(left)) return false;
  }
}

bool InteractiveConverter::Reap(bool wait) {
  if (pid_ <= 0 || finished_) return finished_;
  if (::waitpid(pid_, &status_, wait ? 0 : WNOHANG) == pid_) finished_ = true;
  return finished_;
}

namespace {

std::string FirstLineOf(const std::string& path) {
  std::string text = ReadText(path);
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// Whether the process sits in a system call that reads its standard input:
// /proc/PID/syscall names the call and its arguments (the descriptor first);
// where that file cannot be read, the wait channel names a read of a pipe.
bool BlockedReadingInput(pid_t pid) {
  const std::string where = "/proc/" + std::to_string(pid) + "/";
  const std::string call = FirstLineOf(where + "syscall");
  if (!call.empty() && call != "running") {
    return call.rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0;
  }
  return call.empty() && FirstLineOf(where + "wchan") == "pipe_read";
}

}  // namespace

bool InteractiveConverter::WaitUntilReadingInput(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0 && !Reap(false)) {
    if (BlockedReadingInput(pid_)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return false;
}

void InteractiveConverter::Send(std::string_view bytes) {
  if (input_ >= 0) {
    const ssize_t put = ::write(input_, bytes.data(), bytes.size());
    (void)put;
  }
}

void InteractiveConverter::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void InteractiveConverter::Signal(int signalNumber) {
  if (pid_ > 0 && !finished_) ::kill(pid_, signalNumber);
}

ProcessResult InteractiveConverter::Finish(std::chrono::milliseconds timeout) {
  ProcessResult result;
  if (pid_ <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline && ReadSome(std::chrono::milliseconds(50))) {
  }
  if (!Reap(false)) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  Decode(status_, result);
  result.output = output_;
  return result;
}

}  // namespace converter_test
