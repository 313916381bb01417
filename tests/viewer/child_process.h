// Programs started by the viewer's tests, with an environment of their own
// and their output in files; killed if they outlive the test.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qpx_test {

// Environment changes for a child: a name with a value sets it, a name
// without one removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path) with the arguments, standard input from
  // /dev/null and standard output and error appended to `outputPath`.
  // `inheritedFd`, when not -1, stays open in the child under its number.
  static ChildProcess Start(const std::vector<std::string>& argv, const EnvironmentChanges& environment,
                            const std::string& outputPath, int inheritedFd = -1);

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The exit code once the process has ended (128 + n after signal n), or
  // nothing while it still runs when the time is up.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

  // Waits until the program sits in its event wait (a poll of its display
  // connection, as Linux reports the system call it is blocked in): it has
  // done all it had to do and waits for the user. False when it ends first
  // (its exit code is then lost) or `timeout` passes.
  bool WaitUntilWaitingForEvents(std::chrono::milliseconds timeout);

  // SIGTERM, then SIGKILL if it has not ended within `grace`; reaps it.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  pid_t pid_ = -1;
};

}  // namespace qpx_test
