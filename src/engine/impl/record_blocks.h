#pragma once
// Memory for record handles. A comparison makes and drops millions of handles of stored
// rows, most of them living for one lookup: each thread keeps a few hundred of the blocks it
// freed (handle and count together) for its next handles instead of going to the heap for
// every one. Blocks are plain heap blocks of one size, so a block made on one thread may be
// freed on another.

#include <cstddef>
#include <memory>
#include <new>

namespace zeb::detail {

template <std::size_t Size>
class TRecordBlockCache {
 public:
  static void* Take() {
    TList& list = Local();
    if (list.Count == 0) {
      Register();
      return ::operator new(Size);
    }
    return list.Items[--list.Count];
  }
  static void Give(void* block) noexcept {
    TList& list = Local();
    if (list.Closed || list.Count == kKeep) {
      ::operator delete(block);
      return;
    }
    list.Items[list.Count++] = block;
  }

 private:
  static constexpr std::size_t kKeep = 256;
  // Trivially destructible, so a handle dropped while the thread ends still finds it.
  struct TList {
    void* Items[kKeep];
    std::size_t Count;
    bool Closed;
  };
  static TList& Local() noexcept {
    static thread_local TList list{};
    return list;
  }
  // Hands the kept blocks back when the thread ends; blocks freed later go to the heap.
  struct TFlush {
    TFlush() = default;
    TFlush(const TFlush&) = delete;
    TFlush& operator=(const TFlush&) = delete;
    ~TFlush() {
      TList& list = Local();
      while (list.Count > 0) ::operator delete(list.Items[--list.Count]);
      list.Closed = true;
    }
  };
  static void Register() { static thread_local TFlush flush; }
};

// The allocator of record handles made with std::allocate_shared: single objects come from
// the thread's kept blocks, anything else from the heap.
template <class T>
struct TRecordAllocator {
  using value_type = T;
  TRecordAllocator() = default;
  template <class U>
  TRecordAllocator(const TRecordAllocator<U>& /*other*/) noexcept {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (n != 1) return std::allocator<T>().allocate(n);
    return static_cast<T*>(TRecordBlockCache<sizeof(T)>::Take());
  }
  void deallocate(T* block, std::size_t n) noexcept {
    if (n != 1) {
      std::allocator<T>().deallocate(block, n);
      return;
    }
    TRecordBlockCache<sizeof(T)>::Give(block);
  }
  template <class U>
  bool operator==(const TRecordAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

}  // namespace zeb::detail
