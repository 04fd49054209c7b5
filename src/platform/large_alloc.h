#pragma once

// An allocator for large, short-lived arrays (a scan's block addresses and their page
// order). Blocks of a mebibyte or more are mapped on their own and asked for in huge pages
// where the system offers them: a fresh small page costs a fault each, which on virtual
// machines outweighs the work done in it (about 4 ms a mebibyte here, against well under
// one in huge pages). Smaller blocks come from the ordinary heap.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace zeb {

namespace detail {
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
// A mapping of at least bytes (rounded up to whole huge pages), or nullptr.
void* MapLarge(std::size_t bytes) noexcept;
void UnmapLarge(void* p, std::size_t bytes) noexcept;
// A mapping of MapLarge grown (or moved) to hold newBytes, keeping its first oldBytes; nullptr,
// with the old mapping left as it was, when it cannot grow.
void* RemapLarge(void* p, std::size_t oldBytes, std::size_t newBytes) noexcept;
// The bytes a mapping of MapLarge for bytes really holds.
std::size_t MappedSize(std::size_t bytes) noexcept;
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

// An array of trivially copyable elements that only grows by appending, for large results
// gathered piece by piece (the entries of a tree's range). Past a mebibyte it lives in a mapping
// of its own (as TLargeAllocator's blocks) that grows by remapping: what it holds is neither
// copied nor written again, where a vector's growth copies everything into fresh memory at each
// doubling, which costs twice the memory touched and a fault on each fresh page.
template <class T>
class TLargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  TLargeArray() = default;
  ~TLargeArray() { Release(); }
  TLargeArray(const TLargeArray&) = delete;
  TLargeArray& operator=(const TLargeArray&) = delete;

  const T* data() const noexcept { return FData; }
  std::size_t size() const noexcept { return FSize; }
  const T& operator[](std::size_t i) const noexcept { return FData[i]; }
  // Raises std::bad_alloc, with the array as it was, when there is no room.
  void Append(const T* items, std::size_t n) {
    if (n == 0) return;
    if (n > FCapacity - FSize) Grow(n);
    std::memcpy(FData + FSize, items, n * sizeof(T));
    FSize += n;
  }
  // Keeps the room for what is appended next.
  void clear() noexcept { FSize = 0; }
  void Truncate(std::size_t size) noexcept {
    if (size < FSize) FSize = size;
  }

 private:
  void Grow(std::size_t more) {
    constexpr std::size_t kMax = static_cast<std::size_t>(-1) / 2 / sizeof(T);
    if (more > kMax - FSize) throw std::bad_alloc();
    std::size_t capacity = FCapacity < 16 ? 16 : FCapacity;
    while (capacity < FSize + more) capacity = capacity > kMax / 2 ? kMax : capacity * 2;
    const std::size_t bytes = capacity * sizeof(T);
    void* p = nullptr;
    if (FMapped) {
      p = detail::RemapLarge(FData, FCapacity * sizeof(T), bytes);
    } else if (bytes < detail::kLargeBlock) {
      p = std::realloc(FData, bytes);
    } else {
      p = detail::MapLarge(bytes);
      if (p) {
        if (FSize) std::memcpy(p, FData, FSize * sizeof(T));
        std::free(FData);
        FMapped = true;
      }
    }
    if (!p) throw std::bad_alloc();
    FData = static_cast<T*>(p);
    FCapacity = FMapped ? detail::MappedSize(bytes) / sizeof(T) : capacity;
  }
  void Release() noexcept {
    if (FMapped)
      detail::UnmapLarge(FData, FCapacity * sizeof(T));
    else
      std::free(FData);
  }

  T* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
  bool FMapped = false;
};

}  // namespace zeb
