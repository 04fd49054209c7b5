#pragma once

// An allocator for large, short-lived arrays (a scan's block addresses and their page
// order). Blocks of a mebibyte or more are mapped on their own and asked for in huge pages
// where the system offers them: a fresh small page costs a fault each, which on virtual
// machines outweighs the work done in it (about 4 ms a mebibyte here, against well under
// one in huge pages). Smaller blocks come from the ordinary heap.

#include <cstddef>
#include <new>

namespace zeb {

namespace detail {
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
// A mapping of at least bytes (rounded up to whole huge pages), or nullptr.
void* MapLarge(std::size_t bytes) noexcept;
void UnmapLarge(void* p, std::size_t bytes) noexcept;
}  // namespace detail

template <class T>
struct TLargeAllocator {
  using value_type = T;

  TLargeAllocator() noexcept = default;
  template <class U>
  TLargeAllocator(const TLargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < detail::kLargeBlock) return static_cast<T*>(::operator new(bytes));
    void* p = detail::MapLarge(bytes);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < detail::kLargeBlock)
      ::operator delete(p);
    else
      detail::UnmapLarge(p, bytes);
  }

  template <class U>
  bool operator==(const TLargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace zeb
