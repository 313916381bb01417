// Little-endian fields of the Windows file formats.
#pragma once

#include <cstdint>

#include "common/little_endian.h"

namespace platform::loaders {

inline std::uint16_t Le16(const std::uint8_t* p) { return little_endian::Read16(p); }
inline std::uint32_t Le32(const std::uint8_t* p) { return little_endian::Read32(p); }
inline std::int32_t Le32Signed(const std::uint8_t* p) { return static_cast<std::int32_t>(Le32(p)); }

}  // namespace platform::loaders
