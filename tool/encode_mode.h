// Encoding one picture the way the command line asks.
#pragma once

#include <cstdint>

#include "qpx/block.h"
#include "tool/tool_options.h"

namespace qpx_tool {

// The mode of an `encode` that names none.
inline constexpr EncodeMode kDefaultEncodeMode = EncodeMode::Ranked;

// The mode the choices come to: the one given, Chosen when only transforms
// were given, else the default.
EncodeMode ResolvedMode(const EncodeChoices& choices);

// The QPX file of a BGRA buffer of width * height * 4 bytes; empty with the
// codec's last-error code set on failure. The searches run on the calling
// thread: the tool's jobs are its parallelism, and the bytes are the same.
QpxBlock EncodePicture(const EncodeChoices& choices, const std::uint8_t* bgra, int width, int height);

}  // namespace qpx_tool
