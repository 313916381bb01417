/*
 * Copies argv[1] to argv[argc - 1] into strings, so argc 3 gives two words.
 */
#include "platform/program_parameters.h"

namespace platform {

std::vector<std::string> ProgramParameters(int argc, char** argv, CommandLineRule) {
  if (argc <= 1 || argv == nullptr) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace platform
