#include "tests/viewer/windows/started_program.h"

namespace qpx_test {

StartedProgram::~StartedProgram() { Kill(); }

StartedProgram& StartedProgram::operator=(StartedProgram&& other) noexcept {
  if (this != &other) {
    Kill();
    process_ = std::exchange(other.process_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

namespace {

// The test's environment block with the additions, as CreateProcessW takes
// it: NAME=value entries, each ended by a NUL, and one more NUL at the end.
std::wstring EnvironmentWith(const std::vector<std::wstring>& additions) {
  std::wstring block;
  if (wchar_t* current = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text(entry);
      const std::wstring name = text.substr(0, text.find(L'=', 1));
      bool replaced = false;
      for (const std::wstring& addition : additions) {
        if (_wcsnicmp(addition.c_str(), (name + L"=").c_str(), name.size() + 1) == 0) replaced = true;
      }
      if (!replaced) block.append(text).push_back(L'\0');
    }
    FreeEnvironmentStringsW(current);
  }
  for (const std::wstring& addition : additions) block.append(addition).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

StartedProgram StartedProgram::Start(const std::wstring& program, const std::wstring& commandLine,
                                     const std::vector<std::wstring>& environment) {
  StartedProgram started;
  std::wstring line = commandLine;  // CreateProcessW may write into it
  std::wstring block = EnvironmentWith(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                     environment.empty() ? nullptr : block.data(), nullptr, &startup, &info)) {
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
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
  process_ = nullptr;
  id_ = 0;
}

}  // namespace qpx_test
