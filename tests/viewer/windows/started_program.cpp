/*
 * Starts a program and owns its process handle from then on. A null handle stands for no program,
 * whether the start failed, the object was moved from or the program was killed, and waiting or
 * killing then does nothing.
 */
#include "tests/viewer/windows/started_program.h"

namespace qpx_test {

StartedProgram::~StartedProgram() { Kill(); }

StartedProgram& StartedProgram::operator=(StartedProgram&& other) noexcept {
  if (this != &other) {
    // The program held so far is ended first; overwriting its handle would leak it and leave the
    // program running.
    Kill();
    process_ = std::exchange(other.process_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

StartedProgram StartedProgram::Start(const std::wstring& program, const std::wstring& commandLine) {
  StartedProgram started;
  std::wstring line = commandLine;  // CreateProcessW may write into it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    // Only the process handle is used later, and closing the thread's handle does not stop the
    // thread.
    CloseHandle(info.hThread);
    started.process_ = info.hProcess;
    started.id_ = info.dwProcessId;
  }
  return started;
}

std::optional<DWORD> StartedProgram::WaitForExit(std::chrono::milliseconds timeout) {
  if (process_ == nullptr) return std::nullopt;
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process_, &code)) return std::nullopt;
  return code;
}

void StartedProgram::Kill() {
  if (process_ == nullptr) return;
  if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
    // Termination is only requested here and completes later, hence the second wait, limited to
    // five seconds.
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
  process_ = nullptr;
  id_ = 0;
}

}  // namespace qpx_test
