// The console on a POSIX terminal, file or pipe.
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/posix/descriptors.h"
#include "platform/posix/line_reader.h"

namespace platform {

namespace {

using posix::LineReader;
using posix::WriteAll;

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

std::atomic<bool> consoleOpen{false};
std::atomic<ConsoleCloseHandler> closeHandler{nullptr};

void OnHangUp(int) {
  const ConsoleCloseHandler handler = closeHandler.load();
  if (handler != nullptr) handler();
  _exit(0);
}

// Standard input as lines, read as the kind of input it is: the first read
// decides, and the input does not change while the program runs.
LineReader& Input() {
  static LineReader input(kInput, ::isatty(kInput) == 1 ? 4096 : 1);
  return input;
}

}  // namespace

void OpenConsole(ConsoleCloseHandler onClose) {
  if (consoleOpen.exchange(true)) return;
  closeHandler.store(onClose);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);

  // A hang-up that was ignored when the program started (nohup) stays ignored.
  struct sigaction current {};
  ::sigaction(SIGHUP, nullptr, &current);
  if (current.sa_handler == SIG_IGN) return;
  struct sigaction hangUp {};
  hangUp.sa_handler = OnHangUp;
  sigfillset(&hangUp.sa_mask);  // nothing else runs while the program ends
  ::sigaction(SIGHUP, &hangUp, nullptr);
}

bool ConsoleIsOpen() { return consoleOpen.load(); }

void WriteLine(std::string_view text) {
  if (!consoleOpen.load()) return;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  WriteAll(kOutput, line.data(), line.size());
}

bool ReadLine(std::string& line) {
  line.clear();
  if (!consoleOpen.load()) return false;
  return Input().ReadLine(line);
}

}  // namespace platform
