// One block of memory as the contents of a file (see platform::FileContents).
#pragma once

#include <cstddef>

#include "platform/files.h"

namespace platform {

class OneBlock : public FileContents {
 public:
  OneBlock(const void* data, std::size_t size) : data_(data), size_(size) {}
  bool Next(const void*& data, std::size_t& size) override {
    if (given_) return false;
    given_ = true;
    data = data_;
    size = size_;
    return true;
  }
  bool Rewind() override {
    given_ = false;
    return true;
  }

 private:
  const void* data_;
  std::size_t size_;
  bool given_ = false;
};

}  // namespace platform
