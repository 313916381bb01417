// Starts a program as a batch file would, standard output and error
// redirected to a file and no input, and waits for its end.
#pragma once

#include <string>

namespace converter_test {

// Runs `program` with the command line `"<program>" <rest>` in `folder`,
// writing what it prints to `transcript`; its exit code, or -1 when it could
// not be started.
int RunToTranscript(const std::wstring& program, const std::wstring& rest, const std::wstring& folder,
                    const std::wstring& transcript);

}  // namespace converter_test
