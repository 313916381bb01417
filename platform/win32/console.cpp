// The console on Windows. The program starts without one (it is a Windows
// program); OpenConsole gives it a console window of its own. Standard output
// or input that was already redirected to a file or a pipe when the program
// started stays so, and gets the same bytes as on any other system.
#include "platform/console.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/line_reader.h"
#include "platform/win32/console_control.h"

namespace platform {

namespace {

std::atomic<bool> consoleOpen{false};
std::atomic<ConsoleCloseHandler> closeHandler{nullptr};
HANDLE output = INVALID_HANDLE_VALUE;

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

// A handle as the line reader's source of bytes.
struct HandleBytes {
  HANDLE handle;
  std::ptrdiff_t Read(char* into, std::size_t size) const {
    DWORD got = 0;
    if (!::ReadFile(handle, into, static_cast<DWORD>(size), &got, nullptr)) return -1;
    return static_cast<std::ptrdiff_t>(got);
  }
  void StepBack() const {
    LARGE_INTEGER back{};
    back.QuadPart = -1;
    ::SetFilePointerEx(handle, back, nullptr, FILE_CURRENT);
  }
};

// Standard input as lines: a whole buffer a read from a console, byte by
// byte from a file or a pipe (see platform::LineReader). None until the
// console is open with an input.
std::optional<LineReader<HandleBytes>> input;

}  // namespace

namespace win32 {

BOOL WINAPI ConsoleControlRoutine(DWORD event) {
  if (event != CTRL_CLOSE_EVENT) return FALSE;  // interrupt keys: the next routine, in the end the default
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

  // A window of the program's own for what is not redirected. AllocConsole
  // fails when the process has a console already (started from a console
  // program's window, or under Wine from a terminal): that console serves as
  // well. Without any console, lines go nowhere and reads end at once.
  if (!outputRedirected || !inputRedirected) ::AllocConsole();
  output = outputRedirected ? startOutput : OpenConsoleDevice(L"CONOUT$");
  HANDLE in = inputRedirected ? startInput : OpenConsoleDevice(L"CONIN$");
  if (output != INVALID_HANDLE_VALUE) ::SetStdHandle(STD_OUTPUT_HANDLE, output);
  if (in != INVALID_HANDLE_VALUE) {
    ::SetStdHandle(STD_INPUT_HANDLE, in);
    DWORD mode = 0;
    const bool console = !inputRedirected && ::GetConsoleMode(in, &mode);
    // Line mode with echo: a read ends with Enter, and the user sees what he
    // types. Should the mode not take, reads still end at Enter.
    if (console) ::SetConsoleMode(in, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    input.emplace(HandleBytes{in}, console ? LineReader<HandleBytes>::kBufferSize : 1,
                  !console && ::GetFileType(in) == FILE_TYPE_DISK);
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
  if (!consoleOpen.load() || !input) return false;
  return input->ReadLine(line);
}

}  // namespace platform
