// A Windows program started by a test with a command line of the test's
// own, ended by the test if it outlives it.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace qpx_test {

class StartedProgram {
 public:
  StartedProgram() = default;
  ~StartedProgram();
  StartedProgram(StartedProgram&& other) noexcept
      : process_(std::exchange(other.process_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  StartedProgram& operator=(StartedProgram&& other) noexcept;
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Starts `program` with exactly `commandLine` as the line it reads from
  // GetCommandLineW (its own name included, quoted as the caller wishes).
  static StartedProgram Start(const std::wstring& program, const std::wstring& commandLine);

  bool started() const { return process_ != nullptr; }
  DWORD id() const { return id_; }

  // The exit code once the program has ended; nothing while it still runs
  // when the time is up.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout);

  // Ends the program at once (exit code 1) and waits for it.
  void Kill();

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// `text` in double quotes, as a command line word.
inline std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace qpx_test
