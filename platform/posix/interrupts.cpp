#include "platform/interrupts.h"

#include <signal.h>

#include "platform/files.h"

namespace platform {

namespace {

void OnInterrupt(int signalNumber) {
  RemoveUnfinishedFiles();
  // The handler was reset to the default on entry; the signal, blocked while
  // the handler runs, ends the process as soon as it returns.
  ::raise(signalNumber);
}

}  // namespace

void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    if (current.sa_handler != SIG_IGN) ::sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace platform
