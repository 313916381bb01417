// How long a QPX file says it is, judged from its first bytes, so that an
// incremental load knows when it has the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qpx_pixbuf {

// The number of bytes the file needs (never fewer than the smallest file
// the decoder accepts), or nothing while `length` bytes are too few to tell:
// the stored form is known after the 14-byte header, the compressed form
// after its 22-byte header.
std::optional<std::uint64_t> PromisedLength(const std::uint8_t* bytes, std::size_t length);

}  // namespace qpx_pixbuf
