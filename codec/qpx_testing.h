// Test seams of the codec, for the project's own tests only.
#pragma once

#include <cstdint>

// Test seam of the allocator. Counts the calling thread's allocations (and
// resizes); when armed, the n-th one from now fails as if memory ran out.
namespace qpx_testing {
// The allocation after `successfulAllocations` more successful ones fails; -1 disarms.
void FailAllocationAfter(int successfulAllocations);
void DisarmAllocationFailure();
// Allocations and resizes made by this thread so far.
std::int64_t AllocationCount();
// Bytes asked for by the allocations and resizes of all threads so far.
std::int64_t AllocatedBytes();
// Blocks of this thread's allocator that are still alive.
std::int64_t LiveBlockCount();
}  // namespace qpx_testing

// Test seam of zlib. When armed, the compression after `successfulCompressions`
// more successful ones fails, and so does every one after it until disarmed,
// as zlib fails when it has no memory of its own. Counts the process's
// compressions in the encoder and the search; -1 disarms.
namespace qpx_testing {
void FailCompressionsAfter(int successfulCompressions);
}  // namespace qpx_testing

// Test seam of the decoder: which inflater DecodeQpx uses (for the process)
// for the compressed form. Automatic decides by libdeflate's presence and the
// picture's size; WholeBuffer takes the libdeflate path (when built) at any
// size, still falling back to the streaming path as the decoder does.
namespace qpx_testing {
enum class InflatePath { Automatic, Streaming, WholeBuffer };
void ForceInflatePath(InflatePath path);
}  // namespace qpx_testing
