// Setting the last-error code: for the codec and the layers built on it, not
// for users of the library.
#pragma once

#include "qpx/format.h"

// Sets the calling thread's code; operations call it when they fail.
void SetQpxLastError(QpxError code);
