// The codec's memory block: zero-filled bytes with their length.
//
// Every buffer the codec hands out (a QPX file, a BGRA image, a scratch copy)
// is a QpxBlock. A failed allocation, or a request for 0 or fewer bytes, gives
// an empty block and sets the last-error code to NoMemory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class QpxBlock {
 public:
  QpxBlock() = default;

  // A new zero-filled block of `size` bytes, or an empty block (code 1).
  static QpxBlock Allocate(std::int64_t size);
  // The same without the zero fill, for a caller that writes every byte
  // before anyone reads the block.
  static QpxBlock AllocateForOverwrite(std::int64_t size);

  // Changes the length, keeping the first min(old, new) bytes; new bytes are 0.
  // On failure the block is unchanged, the code is 1 and the result false.
  bool Resize(std::int64_t size);

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return bytes_ == nullptr; }
  explicit operator bool() const { return bytes_ != nullptr; }

  // Hands the bytes over to the caller, who frees them with std::free; the
  // block becomes empty. For the C interface, whose buffers outlive any block.
  std::uint8_t* Detach();

  // Releases the bytes now; the block becomes empty.
  void Release() {
    bytes_.reset();
    size_ = 0;
  }

 private:
  static QpxBlock Obtain(std::int64_t size, bool zeroed);

  struct FreeBytes {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t[], FreeBytes> bytes_;
  std::size_t size_ = 0;
};
