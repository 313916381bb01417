// The plug-in's picture records, which the host carries as handles.
//
// All the plug-in knows of a picture lives in its handle. A handle belongs to
// the plug-in from the export that makes it to the export that releases it;
// meanwhile a registry holds it, so that a handle the host never releases is
// still freed when the library is unloaded.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "qpx/block.h"

// A picture being read.
struct LoadHandle {
  enum class State {
    Loaded,   // `data` is the whole file
    Decoded,  // `data` is the BGRA buffer of width x height pixels
    Empty,    // decoding failed; nothing is held
  };
  QpxBlock data;
  int width = 0;
  int bytesPerPixel = 0;
  int height = 0;
  State state = State::Loaded;
};

// A picture being written: the host's lines collect in `pixels`, a BGRA
// buffer that starts all zero (transparent black).
struct SaveRecord {
  std::string path;
  int width = 0;
  int height = 0;
  QpxBlock pixels;
};

struct SaveHandle {
  SaveRecord record;
  int width = 0;
  int bytesPerPixel = 4;
};

// The handles of one kind that the host holds. Only the exports that make and
// release handles go through it; a handle in use is reached straight from the
// value the host passes.
template <typename Handle>
class LiveHandles {
 public:
  // Takes the handle over and returns the value the host carries, or nullptr
  // (the handle released) when there is no memory to register it.
  void* Hand(std::unique_ptr<Handle> handle) {
    Handle* value = handle.get();
    try {
      std::lock_guard lock(mutex_);
      handles_.emplace(value, std::move(handle));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return value;
  }

  // Takes back the handle behind a value the host returns; nullptr for a
  // value that is no live handle (0, or one already released).
  std::unique_ptr<Handle> Reclaim(const void* value) {
    std::lock_guard lock(mutex_);
    auto found = handles_.find(value);
    if (found == handles_.end()) return nullptr;
    std::unique_ptr<Handle> handle = std::move(found->second);
    handles_.erase(found);
    return handle;
  }

  // Releases every handle still held.
  void ReleaseAll() {
    std::unordered_map<const void*, std::unique_ptr<Handle>> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(handles_);
    }
  }

  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return handles_.size();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, std::unique_ptr<Handle>> handles_;
};

// The library's two registries. They exist from their first use on and live
// until the library's static objects are destroyed.
LiveHandles<LoadHandle>& LoadHandles();
LiveHandles<SaveHandle>& SaveHandles();
