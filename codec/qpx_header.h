// Little-endian field access for the QPX header (internal to the codec).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/little_endian.h"

namespace qpx_internal {

inline std::uint16_t ReadU16(const std::uint8_t* p) { return little_endian::Read16(p); }
inline std::uint32_t ReadU32(const std::uint8_t* p) { return little_endian::Read32(p); }
inline void WriteU16(std::uint8_t* p, std::uint32_t v) { little_endian::Write16(p, v); }
inline void WriteU32(std::uint8_t* p, std::uint32_t v) { little_endian::Write32(p, v); }

}  // namespace qpx_internal
