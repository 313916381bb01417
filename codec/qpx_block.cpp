// The codec's allocator: zero-filled blocks, with a test seam that makes the
// n-th allocation of a thread fail.
#include "qpx/block.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "qpx/format.h"
#include "codec/qpx_error.h"
#include "codec/qpx_testing.h"

namespace {

thread_local std::int64_t allocationCount = 0;
std::atomic<std::int64_t> allocatedBytes{0};  // asked for by every allocation and resize
thread_local std::int64_t failAtAllocation = -1;  // the count at which an allocation fails
std::atomic<std::int64_t> liveBlocks{0};

// True when the seam says this allocation is the one to fail.
bool InjectedFailure() {
  const std::int64_t current = allocationCount++;
  if (failAtAllocation >= 0 && current == failAtAllocation) {
    failAtAllocation = -1;
    return true;
  }
  return false;
}

}  // namespace

QpxBlock QpxBlock::Allocate(std::int64_t size) { return Obtain(size, true); }
QpxBlock QpxBlock::AllocateForOverwrite(std::int64_t size) { return Obtain(size, false); }

QpxBlock QpxBlock::Obtain(std::int64_t size, bool zeroed) {
  QpxBlock block;
  if (size <= 0 || static_cast<std::uint64_t>(size) > SIZE_MAX || InjectedFailure()) {
    SetQpxLastError(QpxError::NoMemory);
    return block;
  }
  const auto bytesWanted = static_cast<std::size_t>(size);
  allocatedBytes.fetch_add(size, std::memory_order_relaxed);
  auto* bytes = static_cast<std::uint8_t*>(zeroed ? std::calloc(bytesWanted, 1) : std::malloc(bytesWanted));
  if (bytes == nullptr) {
    SetQpxLastError(QpxError::NoMemory);
    return block;
  }
  block.bytes_.reset(bytes);
  block.size_ = bytesWanted;
  liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

bool QpxBlock::Resize(std::int64_t size) {
  if (size <= 0 || static_cast<std::uint64_t>(size) > SIZE_MAX || bytes_ == nullptr || InjectedFailure()) {
    SetQpxLastError(QpxError::NoMemory);
    return false;
  }
  const auto newSize = static_cast<std::size_t>(size);
  if (newSize == size_) return true;
  allocatedBytes.fetch_add(size, std::memory_order_relaxed);
  auto* bytes = static_cast<std::uint8_t*>(std::realloc(bytes_.get(), newSize));
  if (bytes == nullptr) {
    SetQpxLastError(QpxError::NoMemory);
    return false;
  }
  (void)bytes_.release();  // realloc has taken the old bytes over
  bytes_.reset(bytes);
  if (newSize > size_) std::memset(bytes + size_, 0, newSize - size_);
  size_ = newSize;
  return true;
}

std::uint8_t* QpxBlock::Detach() {
  if (bytes_ == nullptr) return nullptr;
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);  // no longer a block of this allocator
  size_ = 0;
  return bytes_.release();
}

void QpxBlock::FreeBytes::operator()(std::uint8_t* p) const {
  if (p == nullptr) return;
  std::free(p);
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

namespace qpx_testing {
void FailAllocationAfter(int successfulAllocations) {
  failAtAllocation = successfulAllocations < 0 ? -1 : allocationCount + successfulAllocations;
}
void DisarmAllocationFailure() { failAtAllocation = -1; }
std::int64_t AllocationCount() { return allocationCount; }
std::int64_t AllocatedBytes() { return allocatedBytes.load(std::memory_order_relaxed); }
std::int64_t LiveBlockCount() { return liveBlocks.load(std::memory_order_relaxed); }
}  // namespace qpx_testing
