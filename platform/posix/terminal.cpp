/*
 * Asks isatty about each output descriptor; a closed one counts as no terminal.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace platform {

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace platform
