// Whether a standard stream goes to a terminal, where a person watches it,
// rather than to a file or a pipe read by another program. Programs draw
// progress lines only for a person.
#pragma once

namespace platform {

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

}  // namespace platform
