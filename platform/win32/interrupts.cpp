// Interrupts on Windows: Ctrl+C and Ctrl+Break in the console. They end the
// process as they do by default, but only after the temporary file of a write
// under way is gone. The console's close event is OpenConsole's.
#include "platform/interrupts.h"

#include <windows.h>

#include "platform/files.h"

namespace platform {

namespace {

BOOL WINAPI OnInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) RemoveUnfinishedFiles();
  return FALSE;  // the next routine, in the end the default one, ends the process
}

}  // namespace

void InstallInterruptCleanup() { ::SetConsoleCtrlHandler(OnInterrupt, TRUE); }

}  // namespace platform
