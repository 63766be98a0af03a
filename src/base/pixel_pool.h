#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

namespace kolibrant {

// Keeps a few large buffers that were given back, for the next buffer of the same size.
//
// Frames come and go at the frame rate, each several megabytes of one size. Memory that
// went back to the system costs a page fault per page when it is written again: on the
// machines we test on that is about 25 ms for one 1920 x 1080 frame under Wine, where a
// kept buffer is written in 2 ms. The spares are bounded in number and in bytes, and the
// oldest goes first when a newer buffer is given back to a full pool.
class PixelPool {
 public:
  // Buffers smaller than this come and go through the heap as usual.
  static constexpr std::size_t smallest = std::size_t{1} << 20;
  static constexpr std::size_t maxSpares = 4;
  static constexpr std::size_t maxSpareBytes = std::size_t{136} << 20;  // four 3840 x 2160 frames

  // Never destroyed: a frame held by a static may be given back during exit.
  static PixelPool& shared() {
    static PixelPool* pool = new PixelPool;
    return *pool;
  }

  void* take(std::size_t bytes) {
    if (bytes >= smallest) {
      std::lock_guard lock(mutex_);
      for (auto it = spares_.end(); it != spares_.begin();) {
        --it;
        if (it->bytes != bytes) continue;
        void* memory = it->memory;
        spareBytes_ -= bytes;
        spares_.erase(it);
        return memory;
      }
    }
    return ::operator new(bytes);
  }

  void give(void* memory, std::size_t bytes) noexcept {
    if (bytes >= smallest && bytes <= maxSpareBytes) {
      std::lock_guard lock(mutex_);
      while (!spares_.empty() && (spares_.size() == maxSpares || spareBytes_ + bytes > maxSpareBytes)) {
        ::operator delete(spares_.front().memory);
        spareBytes_ -= spares_.front().bytes;
        spares_.erase(spares_.begin());
      }
      spares_.push_back({memory, bytes});
      spareBytes_ += bytes;
      return;
    }
    ::operator delete(memory);
  }

  [[nodiscard]] std::size_t spareBytes() const {
    std::lock_guard lock(mutex_);
    return spareBytes_;
  }

  // Hands every spare back to the system, for when no frames will follow for a while.
  void release() {
    std::lock_guard lock(mutex_);
    for (const Spare& spare : spares_) ::operator delete(spare.memory);
    spares_.clear();
    spareBytes_ = 0;
  }

  PixelPool() = default;
  PixelPool(const PixelPool&) = delete;
  PixelPool& operator=(const PixelPool&) = delete;
  ~PixelPool() { release(); }

 private:
  struct Spare {
    void* memory;
    std::size_t bytes;
  };
  mutable std::mutex mutex_;
  std::vector<Spare> spares_;  // oldest first
  std::size_t spareBytes_ = 0;
};

}  // namespace kolibrant
