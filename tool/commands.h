// The tool's three commands. Each returns the process's exit code.
#pragma once

#include "tool/tool_options.h"

namespace qpx_tool {

// Exit codes: every file done; a file failed; the command line was unusable.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int RunEncode(const ToolOptions& options);
int RunDecode(const ToolOptions& options);
int RunInfo(const ToolOptions& options);

}  // namespace qpx_tool
