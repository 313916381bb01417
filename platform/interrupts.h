// Interrupts: the user or the system asking the process to end (Ctrl+C, a
// termination request, a hang-up without a console).
#pragma once

namespace platform {

// Lets interrupts end the process as they do by default, but only after the
// temporary file of a write under way is gone, so an interrupted job leaves
// neither a half-written output nor a stray temporary file. The console's
// close notification, once the console is open, takes over the hang-up.
void InstallInterruptCleanup();

}  // namespace platform
