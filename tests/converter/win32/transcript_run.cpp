/*
 * Runs a program synchronously with its output captured: it opens the transcript and the NUL
 * device as inheritable handles, passes them as the standard handles, and blocks until the process
 * ends.
 */
#include "tests/converter/win32/transcript_run.h"

#include <windows.h>

namespace converter_test {

int RunToTranscript(const std::wstring& program, const std::wstring& rest, const std::wstring& folder,
                    const std::wstring& transcript) {
  std::wstring line = L"\"" + program + L"\" " + rest;
  // TRUE lets a child inherit both files; the TRUE passed to CreateProcessW is needed as well.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = ::CreateFileW(transcript.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                            nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, hence the mutable `line.data()`. The child
  // holds its own handles, so ours can be closed straight after.
  const bool started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
  ::CloseHandle(out);
  ::CloseHandle(in);
  if (!started) return -1;
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace converter_test
