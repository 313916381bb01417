// A converter run inside a test program, for the console's close event:
// Wine does not deliver it, so this program plays the system's part. It runs
// the converter on a thread with the list file it is given (auto mode, so the
// console is opened and the close routine registered), waits until a job's
// temporary output file appears in the current folder, and then calls the
// registered console routine with CTRL_CLOSE_EVENT, as Windows would from a
// thread of its own. The routine runs the converter's cleanup and ends the
// process with exit code 0.
//
//   close_event_probe LIST [kill]
//
// With "kill" it ends itself instead (TerminateProcess, exit code 7), as a
// process killed from outside ends: no routine runs, and only the files'
// own deletion mark keeps the unfinished output from staying behind.
// Exit code 3: every job ended before a write could be caught.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "converter/conversion_run.h"
#include "converter/converter_arguments.h"
#include "platform/win32/console_control.h"

namespace {

bool TemporaryFileExists() {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(L"*.tmp", &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool kill = argc > 2 && std::string(argv[2]) == "kill";
  std::atomic<bool> runOver{false};
  const std::string list = argv[1];
  std::thread run([&] {
    converter::RunConverter(converter::ReadArguments({list, "/auto"}));
    runOver = true;
  });
  while (!TemporaryFileExists()) {
    if (runOver) {
      run.join();
      return 3;
    }
  }
  if (kill) ::TerminateProcess(::GetCurrentProcess(), 7);
  platform::win32::ConsoleControlRoutine(CTRL_CLOSE_EVENT);
  run.join();  // not reached: the routine ends the process
  return 4;
}
