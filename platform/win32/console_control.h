// The console control routine that OpenConsole registers. Windows calls it on
// its own thread when the console window is closed; it runs the program's
// close handler and ends the process. Tests call it directly, since not every
// system that runs Windows programs delivers the close event.
#pragma once

#include <windows.h>

namespace platform::win32 {

BOOL WINAPI ConsoleControlRoutine(DWORD event);

}  // namespace platform::win32
