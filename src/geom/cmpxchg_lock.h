#pragma once

// A compare-exchange spin lock for short sections that the GUI thread and the compare
// thread may enter at once. It meets the standard Lockable requirements, so it is held
// through std::lock_guard or std::scoped_lock: every acquire is paired with its release,
// also when an exception leaves the section.

#include <atomic>
#include <thread>

namespace geom {

class THVNCmpxchgLock {
 public:
  void lock() noexcept {
    while (!try_lock()) {
      // Wait on plain loads; only a free lock is worth another exchange.
      while (FLocked.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  bool try_lock() noexcept {
    bool expected = false;
    return FLocked.compare_exchange_strong(expected, true, std::memory_order_acquire,
                                           std::memory_order_relaxed);
  }
  void unlock() noexcept { FLocked.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> FLocked{false};
};

}  // namespace geom
