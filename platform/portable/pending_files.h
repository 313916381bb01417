// The temporary files of writes under way, in fixed storage, so that the
// interrupt or close notification can remove them without allocating (from a
// signal handler on POSIX, from the notification's own thread on Windows).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

namespace platform {

// `Char` is the system's path character; paths of kPathMax characters or more
// are written all the same, they just cannot be cleaned up.
template <class Char, std::size_t kPathMax, int kSlots = 64>
class PendingFiles {
 public:
  // Claims a slot for `path`; -1 when the path is too long or all slots are
  // taken.
  int Remember(std::basic_string_view<Char> path) {
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
      bool expected = false;
      if (slots_[i].used.compare_exchange_strong(expected, true)) {
        path.copy(slots_[i].path, path.size());
        slots_[i].path[path.size()] = Char{};
        slots_[i].ready.store(true, std::memory_order_release);
        return i;
      }
    }
    return -1;
  }

  void Forget(int slot) {
    if (slot < 0) return;
    slots_[slot].ready.store(false, std::memory_order_release);
    slots_[slot].used.store(false, std::memory_order_release);
  }

  // Calls `remove` with the path of every write still under way.
  template <class Remove>
  void ForEachPath(Remove remove) {
    for (Slot& slot : slots_) {
      if (slot.ready.load(std::memory_order_acquire)) remove(static_cast<const Char*>(slot.path));
    }
  }

  // A path remembered from construction to destruction.
  class Held {
   public:
    Held(PendingFiles& files, std::basic_string_view<Char> path) : files_(files), slot_(files.Remember(path)) {}
    ~Held() { files_.Forget(slot_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    PendingFiles& files_;
    int slot_;
  };

 private:
  struct Slot {
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    Char path[kPathMax];
  };
  std::array<Slot, kSlots> slots_;
};

}  // namespace platform
