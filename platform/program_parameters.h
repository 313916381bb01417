// The words of the command line after the program's name, as the platform
// hands them over: 8-bit text (UTF-8 where the system's command line is wide).
#pragma once

#include <string>
#include <vector>

namespace platform {

// `argc` and `argv` are main's; a platform with a command line of its own
// (Windows) reads that instead, so no word is lost to the ANSI code page.
std::vector<std::string> ProgramParameters(int argc, char** argv);

}  // namespace platform
