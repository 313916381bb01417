// The console on Windows. The program starts without one (it is a Windows
// program); OpenConsole gives it a console window of its own. Standard output
// or input that was already redirected to a file or a pipe when the program
// started stays so, and gets the same bytes as on any other system.
#include "platform/console.h"

#include <windows.h>

#include <atomic>

#include "platform/win32/console_control.h"

namespace platform {

namespace {

std::atomic<bool> consoleOpen{false};
std::atomic<ConsoleCloseHandler> closeHandler{nullptr};
HANDLE output = INVALID_HANDLE_VALUE;
HANDLE input = INVALID_HANDLE_VALUE;

// Bytes read from standard input but not yet handed out as a line.
struct InputBuffer {
  char bytes[4096];
  std::size_t begin = 0;
  std::size_t end = 0;
  bool skipLf = false;  // the last line ended with CR: an LF right after belongs to it
  bool atEnd = false;
};
InputBuffer buffer;

// A standard handle that leads to a file or a pipe (not to a console, not
// to nothing).
bool IsRedirected(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

HANDLE OpenConsoleDevice(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

bool WriteAll(const char* data, std::size_t size) {
  if (output == INVALID_HANDLE_VALUE) return false;
  std::size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    if (!::WriteFile(output, data + done, static_cast<DWORD>(size - done), &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

// Refills the buffer; false at the end of the input, a closed pipe or an error.
bool Refill() {
  if (buffer.atEnd || input == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  if (!::ReadFile(input, buffer.bytes, sizeof buffer.bytes, &got, nullptr) || got == 0) {
    buffer.atEnd = true;
    return false;
  }
  buffer.begin = 0;
  buffer.end = got;
  return true;
}

}  // namespace

namespace win32 {

BOOL WINAPI ConsoleControlRoutine(DWORD event) {
  if (event != CTRL_CLOSE_EVENT) return FALSE;  // interrupt keys: the default, which ends the process
  const ConsoleCloseHandler handler = closeHandler.load();
  if (handler != nullptr) handler();
  // Ends at once, like a process whose console went away: no static
  // destructors run while the program's own thread may still be working.
  ::TerminateProcess(::GetCurrentProcess(), 0);
  return TRUE;
}

}  // namespace win32

void OpenConsole(ConsoleCloseHandler onClose) {
  if (consoleOpen.exchange(true)) return;
  closeHandler.store(onClose);

  HANDLE startOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE startInput = ::GetStdHandle(STD_INPUT_HANDLE);
  const bool outputRedirected = IsRedirected(startOutput);
  const bool inputRedirected = IsRedirected(startInput);

  if (!outputRedirected || !inputRedirected) {
    // A window of the program's own. It fails when the process already has a
    // console (started from a console program's window, or under Wine from a
    // terminal): that console serves as well.
    if (!::AllocConsole() && ::GetLastError() != ERROR_ACCESS_DENIED) {
      // No console to be had: lines go nowhere, and reads end at once.
    }
  }
  output = outputRedirected ? startOutput : OpenConsoleDevice(L"CONOUT$");
  input = inputRedirected ? startInput : OpenConsoleDevice(L"CONIN$");
  if (output != INVALID_HANDLE_VALUE) ::SetStdHandle(STD_OUTPUT_HANDLE, output);
  if (input != INVALID_HANDLE_VALUE) {
    ::SetStdHandle(STD_INPUT_HANDLE, input);
    DWORD mode = 0;
    if (!inputRedirected && ::GetConsoleMode(input, &mode)) {
      // Line mode with echo: a read ends with Enter, and the user sees what he types.
      ::SetConsoleMode(input, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    }
  }
  ::SetConsoleCtrlHandler(win32::ConsoleControlRoutine, TRUE);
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
    if (buffer.begin == buffer.end && !Refill()) return readSomething;
    const char c = buffer.bytes[buffer.begin++];
    if (buffer.skipLf) {
      buffer.skipLf = false;
      if (c == '\n') continue;
    }
    readSomething = true;
    if (c == '\n') return true;
    if (c == '\r') {
      buffer.skipLf = true;
      return true;
    }
    line.push_back(c);
  }
}

}  // namespace platform
