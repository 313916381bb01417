// The tool's --help and --version texts.
#pragma once

#include <string>

#include "tool/tool_options.h"

namespace qpx_tool {

// Help for one command, or for the tool as a whole with Command::None.
std::string UsageText(Command command);

std::string VersionText();

}  // namespace qpx_tool
