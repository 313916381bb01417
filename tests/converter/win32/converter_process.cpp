// The converter as a Windows child process: CreateProcessW with its standard
// handles set to files or to pipes the test holds. A thread of the test reads
// the child's output pipe, so that the test can wait for a line to arrive.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/converter/converter_process.h"
#include "tests/support/test_images.h"

#ifndef QPX_CONVERTER_PATH
#error "QPX_CONVERTER_PATH names the built converter"
#endif

namespace converter_test {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::wstring FullPath(const std::string& path) {
  wchar_t full[MAX_PATH * 4];
  const DWORD size = ::GetFullPathNameW(Wide(path).c_str(), MAX_PATH * 4, full, nullptr);
  return size == 0 || size >= MAX_PATH * 4 ? Wide(path) : std::wstring(full, size);
}

// One word of a command line as CommandLineToArgvW reads it back: quoted,
// backslashes doubled where a quote follows them.
void AppendQuoted(std::wstring& line, const std::wstring& word) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& parameters) {
  std::wstring line;
  AppendQuoted(line, program);
  for (const std::string& parameter : parameters) {
    line += L' ';
    AppendQuoted(line, Wide(parameter));
  }
  return line;
}

SECURITY_ATTRIBUTES Inheritable() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

HANDLE OpenForChild(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES attributes = Inheritable();
  return ::CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &attributes, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A pipe whose `childEnd` is inherited and whose other end stays the test's.
bool MakePipe(HANDLE& childEnd, HANDLE& testEnd, bool childReads) {
  SECURITY_ATTRIBUTES attributes = Inheritable();
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, &attributes, 65536)) return false;  // room for a run's answers
  childEnd = childReads ? read : write;
  testEnd = childReads ? write : read;
  ::SetHandleInformation(testEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  handle = nullptr;
}

// Starts the converter in `folder` with the three standard handles; the process handle, or nullptr.
HANDLE Start(const std::string& folder, const std::vector<std::string>& parameters, HANDLE in, HANDLE out,
             HANDLE err) {
  const std::wstring program = FullPath(QPX_CONVERTER_PATH);
  std::wstring line = CommandLine(program, parameters);
  const std::wstring directory = FullPath(folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(), &startup,
                        &process)) {
    return nullptr;
  }
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

int ExitCodeOf(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE) return -1;
  return static_cast<int>(code);
}

// Reads what is left in a file or a pipe.
std::string ReadToEnd(HANDLE handle) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = qpx_test::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

bool FileSizeLimitAvailable() { return false; }

ProcessResult RunConverter(const std::string& folder, const std::vector<std::string>& parameters,
                           const RunOptions& options) {
  ProcessResult result;
  qpx_test::TempDir side;  // the streams live apart from the folder the run writes in
  const std::string inPath = side.File("stdin"), outPath = side.File("stdout"), errPath = side.File("stderr");
  qpx_test::WriteBytes(inPath, {options.input.begin(), options.input.end()});

  // The test keeps the child's input handle: a file's handle shares the
  // reading position with the child's, so that what the run left can be read
  // afterwards, as the next command of a batch file would.
  HANDLE in = nullptr, writer = nullptr;
  if (options.closedInput || options.inputThroughPipe) {
    // A pipe holding the bytes whose writing end is closed (for a closed
    // input, none: every read finds the end at once).
    if (!MakePipe(in, writer, /*childReads=*/true)) return result;
    DWORD put = 0;
    if (!options.closedInput && !options.input.empty()) {
      ::WriteFile(writer, options.input.data(), static_cast<DWORD>(options.input.size()), &put, nullptr);
    }
    CloseIfOpen(writer);
  } else {
    in = OpenForChild(inPath, false);
  }
  HANDLE out = OpenForChild(outPath, true);
  HANDLE err = OpenForChild(errPath, true);
  HANDLE process = Start(folder, parameters, in, out, err);
  CloseIfOpen(out);
  CloseIfOpen(err);
  if (process != nullptr) {
    ::WaitForSingleObject(process, INFINITE);
    result.exitCode = ExitCodeOf(process);
    ::CloseHandle(process);
    result.output = ReadText(outPath);
    result.errors = ReadText(errPath);
    if (!options.closedInput) result.unreadInput = ReadToEnd(in);
  }
  CloseIfOpen(in);
  return result;
}

struct InteractiveConverter::Child {
  HANDLE process = nullptr;
  HANDLE input = nullptr;   // the test's end of the child's standard input
  HANDLE output = nullptr;  // the test's end of the child's standard output
  std::thread reader;
  std::mutex lock;
  std::condition_variable arrived;
  std::string pending;  // read by the thread, not yet taken by the test
  bool ended = false;   // the output has ended

  void Read() {
    char buffer[4096];
    for (;;) {
      DWORD got = 0;
      const bool ok = ::ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got > 0;
      const std::lock_guard<std::mutex> guard(lock);
      if (!ok) {
        ended = true;
        arrived.notify_all();
        return;
      }
      pending.append(buffer, got);
      arrived.notify_all();
    }
  }
};

InteractiveConverter::InteractiveConverter(const std::string& folder, const std::vector<std::string>& parameters,
                                           bool)
    : child_(std::make_unique<Child>()) {
  HANDLE childIn = nullptr, childOut = nullptr;
  if (!MakePipe(childIn, child_->input, /*childReads=*/true)) return;
  if (!MakePipe(childOut, child_->output, /*childReads=*/false)) {
    CloseIfOpen(childIn);
    return;
  }
  SECURITY_ATTRIBUTES attributes = Inheritable();
  HANDLE null = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0,
                              nullptr);
  child_->process = Start(folder, parameters, childIn, childOut, null);
  CloseIfOpen(childIn);
  CloseIfOpen(childOut);  // the child holds the only write end: its end is the output's end
  CloseIfOpen(null);
  child_->reader = std::thread([child = child_.get()] { child->Read(); });
}

InteractiveConverter::~InteractiveConverter() {
  if (child_->process != nullptr && ::WaitForSingleObject(child_->process, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(child_->process, 1);
    ::WaitForSingleObject(child_->process, INFINITE);
  }
  if (child_->reader.joinable()) child_->reader.join();  // the output ended with the process
  CloseIfOpen(child_->process);
  CloseIfOpen(child_->input);
  CloseIfOpen(child_->output);
}

bool InteractiveConverter::ReadSome(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(child_->lock);
  child_->arrived.wait_for(guard, timeout, [&] { return !child_->pending.empty() || child_->ended; });
  if (child_->pending.empty()) return !child_->ended;
  output_ += child_->pending;
  child_->pending.clear();
  return true;
}

bool InteractiveConverter::WaitForOutputEnding(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (output_.size() >= text.size() && std::string_view(output_).substr(output_.size() - text.size()) == text) {
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(left)) return false;
  }
}

bool InteractiveConverter::Reap(bool wait) {
  if (child_->process == nullptr) return false;
  return ::WaitForSingleObject(child_->process, wait ? INFINITE : 0) == WAIT_OBJECT_0;
}

// Windows tells no one that a process waits in a read of a pipe. What can be
// seen is that the output written so far has been taken and that the process
// has not ended.
bool InteractiveConverter::WaitUntilReadingInput(std::chrono::milliseconds) {
  return child_->process != nullptr && !Reap(false);
}

void InteractiveConverter::Send(std::string_view bytes) {
  if (child_->input == nullptr) return;
  DWORD put = 0;
  ::WriteFile(child_->input, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

void InteractiveConverter::CloseInput() { CloseIfOpen(child_->input); }

ProcessResult InteractiveConverter::Finish(std::chrono::milliseconds timeout) {
  ProcessResult result;
  if (child_->process == nullptr) return result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline && ReadSome(std::chrono::milliseconds(50))) {
  }
  if (!Reap(false)) {
    ::TerminateProcess(child_->process, 1);
    Reap(true);
  }
  result.exitCode = ExitCodeOf(child_->process);
  if (child_->reader.joinable()) child_->reader.join();
  ReadSome(std::chrono::milliseconds(0));
  result.output = output_;
  return result;
}

}  // namespace converter_test
