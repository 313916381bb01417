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
    readSize_ = console ? sizeof bytes_ : 1;
    seekable_ = !console && ::GetFileType(handle) == FILE_TYPE_DISK;
  }

  bool ReadLine(std::string& line) {
  line.clear();
  if (!consoleOpen.load()) return false;
  return input.ReadLine(line);
}

}  // namespace platform
