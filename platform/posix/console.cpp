// The console on a POSIX terminal, file or pipe.
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

std::atomic<bool> consoleOpen{false};
std::atomic<ConsoleCloseHandler> closeHandler{nullptr};

// Bytes read from standard input but not yet handed out as a line.
struct InputBuffer {
  char bytes[4096];
  std::size_t begin = 0;
  std::size_t end = 0;
  bool skipLf = false;  // the last line ended with CR: an LF right after belongs to it
  bool atEnd = false;
};
InputBuffer input;

void OnHangUp(int) {
  const ConsoleCloseHandler handler = closeHandler.load();
  if (handler != nullptr) handler();
  _exit(0);
}

bool WriteAll(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(kOutput, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Refills the buffer; false at the end of the input or on an error.
bool Refill() {
  if (input.atEnd) return false;
  for (;;) {
    const ssize_t got = ::read(kInput, input.bytes, sizeof input.bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      input.atEnd = true;
      return false;
    }
    input.begin = 0;
    input.end = static_cast<std::size_t>(got);
    return true;
  }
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
  WriteAll(line.data(), line.size());
}

bool ReadLine(std::string& line) {
  line.clear();
  if (!consoleOpen.load()) return false;
  bool readSomething = false;
  for (;;) {
    if (input.begin == input.end && !Refill()) return readSomething;
    const char c = input.bytes[input.begin++];
    if (input.skipLf) {
      input.skipLf = false;
      if (c == '\n') continue;
    }
    readSomething = true;
    if (c == '\n') return true;
    if (c == '\r') {
      input.skipLf = true;
      return true;
    }
    line.push_back(c);
  }
}

}  // namespace platform
