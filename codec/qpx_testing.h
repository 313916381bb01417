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
// Blocks of this thread's allocator that are still alive.
std::int64_t LiveBlockCount();
}  // namespace qpx_testing
