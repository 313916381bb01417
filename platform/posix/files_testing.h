// Test seams of the POSIX file writes, for the project's own tests only.
#pragma once

#include <cstddef>
#include <string>

namespace platform::files_testing {

// Runs inside WriteFileReplacing once every byte is in the new file, before
// the file is flushed and given its name; returning false fails the write
// there, as a full disk would. nullptr: none.
using WrittenHook = bool (*)(std::size_t size);
void SetWrittenHook(WrittenHook hook);

// Off: writes go through a named temporary file, as on a file system that
// cannot make unnamed files. On by default.
void AllowUnnamedFiles(bool allow);

// Whether an unnamed file can be made in `folder` and given a name there.
bool UnnamedFilesWorkIn(const std::string& folder);

}  // namespace platform::files_testing
