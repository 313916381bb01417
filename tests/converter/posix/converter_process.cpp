#include "tests/converter/converter_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

void Decode(int status, ProcessResult& result) {
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

bool FileSizeLimitAvailable() { return true; }

struct InteractiveConverter::Child {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  bool finished = false;  // reaped, its status in status
  int status = 0;
};

ProcessResult RunConverter(const std::string& folder, const std::vector<std::string>& parameters,
                           const RunOptions& options) {
  return qpx_test::RunProgram(QPX_CONVERTER_PATH, folder, parameters, options);
}

InteractiveConverter::InteractiveConverter(const std::string& folder, const std::vector<std::string>& parameters,
                                           bool ignoreHangUp)
    : child_(std::make_unique<Child>()) {
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) return;
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return;
  }
  qpx_test::ProgramArguments arguments(QPX_CONVERTER_PATH, parameters);
  ::signal(SIGPIPE, SIG_IGN);  // a converter that has ended must not end the test with it
  child_->pid = ::fork();
  if (child_->pid == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    qpx_test::ExecProgramIn(folder, arguments, ignoreHangUp);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  child_->input = toChild[1];
  child_->output = fromChild[0];
}

InteractiveConverter::~InteractiveConverter() {
  if (child_->pid > 0 && !child_->finished) {
    ::kill(child_->pid, SIGKILL);
    ::waitpid(child_->pid, nullptr, 0);
  }
  if (child_->input >= 0) ::close(child_->input);
  if (child_->output >= 0) ::close(child_->output);
}

bool InteractiveConverter::ReadSome(std::chrono::milliseconds timeout) {
  if (child_->output < 0) return false;
  struct pollfd ready {child_->output, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[4096];
  const ssize_t got = ::read(child_->output, buffer, sizeof buffer);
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
  if (child_->pid <= 0 || child_->finished) return child_->finished;
  if (::waitpid(child_->pid, &child_->status, wait ? 0 : WNOHANG) == child_->pid) child_->finished = true;
  return child_->finished;
}

namespace {

// Whether the process sits in a read of its standard input; where the system
// call cannot be seen, its wait channel names a read of a pipe.
bool BlockedReadingInput(pid_t pid) {
  if (const std::optional<qpx_test::SystemCall> call = qpx_test::BlockedSystemCall(pid)) {
    return call->number == SYS_read && call->firstArgument == 0;
  }
  return qpx_test::WaitChannel(pid) == "pipe_read";
}

}  // namespace

bool InteractiveConverter::WaitUntilReadingInput(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (child_->pid > 0 && !Reap(false)) {
    if (BlockedReadingInput(child_->pid)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return false;
}

void InteractiveConverter::Send(std::string_view bytes) {
  if (child_->input >= 0) {
    const ssize_t put = ::write(child_->input, bytes.data(), bytes.size());
    (void)put;
  }
}

void InteractiveConverter::CloseInput() {
  if (child_->input >= 0) ::close(child_->input);
  child_->input = -1;
}

void InteractiveConverter::Signal(int signalNumber) {
  if (child_->pid > 0 && !child_->finished) ::kill(child_->pid, signalNumber);
}

ProcessResult InteractiveConverter::Finish(std::chrono::milliseconds timeout) {
  ProcessResult result;
  if (child_->pid <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline && ReadSome(std::chrono::milliseconds(50))) {
  }
  if (!Reap(false)) {
    ::kill(child_->pid, SIGKILL);
    Reap(true);
  }
  Decode(child_->status, result);
  result.output = output_;
  return result;
}

}  // namespace converter_test
