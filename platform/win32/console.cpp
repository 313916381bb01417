// The console on Windows. The program starts without one (it is a Windows
// program); OpenConsole gives it a console window of its own. Standard output
// or input that was already redirected to a file or a pipe when the program
// started stays so, and gets the same bytes as on any other system.
#include "platform/console.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/line_breaks.h"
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

// Standard input as lines. A console hands over one typed line per read, so
// a read may ask for a whole buffer. From a file or a pipe a read takes what
// is there, which would swallow the input meant for whoever reads after this
// process: there it reads byte by byte and takes nothing past the end of the
// line (from a file, the LF of a CR LF too).
class LineReader {
 public:
  void Start(HANDLE handle, bool console) {
    handle_ = handle;
    readSize_ = console ? static_cast<DWORD>(sizeof bytes_) : 1;
    seekable_ = !console && ::GetFileType(handle) == FILE_TYPE_DISK;
  }

  // One line up to LF, CR or CR LF, which is not part of it. False at the end
  // of the input (or on an error) when nothing was read.
  bool ReadLine(std::string& line) {
    line.clear();
    bool readSomething = false;
    for (;;) {
      if (begin_ == end_ && !Refill()) return readSomething;
      const char c = bytes_[begin_++];
      switch (breaks_.Next(c)) {
        case LineBreaks::Byte::CrLfEnd:
          continue;  // the end of the line before
        case LineBreaks::Byte::Break:
          if (breaks_.AfterCr()) TakeLfAfterCr();
          return true;
        case LineBreaks::Byte::Text:
          readSomething = true;
          line.push_back(c);
          break;
      }
    }
  }

 private:
  // False at the end of the input, a closed pipe or an error.
  bool Refill() {
    if (atEnd_ || handle_ == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    if (!::ReadFile(handle_, bytes_, readSize_, &got, nullptr) || got == 0) {
      atEnd_ = true;
      return false;
    }
    begin_ = 0;
    end_ = got;
    return true;
  }

  // From a file, the LF after a CR is taken now (any other byte put back);
  // from a pipe that could wait for the next line: the next read skips it.
  void TakeLfAfterCr() {
    if (begin_ != end_ || !seekable_) return;
    char next = 0;
    DWORD got = 0;
    if (!::ReadFile(handle_, &next, 1, &got, nullptr) || got != 1) return;
    if (next == '\n') {
      breaks_.ForgetCr();
    } else {
      LARGE_INTEGER back{};
      back.QuadPart = -1;
      ::SetFilePointerEx(handle_, back, nullptr, FILE_CURRENT);
    }
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD readSize_ = 1;
  bool seekable_ = false;
  char bytes_[4096] = {};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  LineBreaks breaks_;
};
LineReader input;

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
    input.Start(in, console);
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
  return input.ReadLine(line);
}

}  // namespace platform
