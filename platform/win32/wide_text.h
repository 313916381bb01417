// Text at the Windows API: the programs keep paths and texts as 8-bit
// strings (UTF-8), the system takes UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// A path or text for the wide API. UTF-8 where the bytes are valid UTF-8;
// otherwise the bytes are taken in the system's ANSI code page, so that a
// list file written by an ANSI program still names its files.
std::wstring WideFromText(std::string_view text);

// UTF-16 from the system as UTF-8.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace platform::win32
