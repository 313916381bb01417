#include "platform/terminal.h"

#include <io.h>
#include <stdio.h>

namespace platform {

// _isatty is true for any character device, the NUL device included; a
// progress line written there harms nobody.
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace platform
