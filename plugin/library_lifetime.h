// Attach and detach: what the library sets up when XnView loads it and
// releases when XnView unloads it (or the process ends). Each system calls
// them from its own entry (a static object's lifetime on POSIX, DllMain on
// Windows).
#pragma once

namespace plugin {

// Sets up the image facility and the handle registries, before any export runs.
void AttachLibrary();

// Frees the pictures the host still holds (a save the host never finished
// writes no file), then every image still alive.
void DetachLibrary();

}  // namespace plugin
