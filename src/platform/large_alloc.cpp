#include "platform/large_alloc.h"

#include <sys/mman.h>

#include <cstdint>

namespace zeb::detail {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}
}  // namespace

void* MapLarge(std::size_t bytes) noexcept {
  if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePage) return nullptr;
  const std::size_t size = Rounded(bytes);
  // Mapped a huge page longer than needed, then trimmed to a huge-page boundary at both
  // ends, so that every page of it can be a huge one.
  void* raw =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(p, size, MADV_HUGEPAGE);  // only a hint: without huge pages, small ones serve
#endif
  return p;
}

void UnmapLarge(void* p, std::size_t bytes) noexcept {
  if (p) munmap(p, Rounded(bytes));
}

std::size_t MappedSize(std::size_t bytes) noexcept {
  return Rounded(bytes);
}

void* RemapLarge(void* p, std::size_t oldBytes, std::size_t newBytes) noexcept {
  if (newBytes > static_cast<std::size_t>(-1) - 2 * kHugePage) return nullptr;
  // The pages move with their page tables: nothing is copied. Where the mapping moves, the
  // system places it as it places a new one of that size (on a huge-page boundary where it
  // can); the advice travels with it.
  void* grown = mremap(p, Rounded(oldBytes), Rounded(newBytes), MREMAP_MAYMOVE);
  return grown == MAP_FAILED ? nullptr : grown;
}

}  // namespace zeb::detail
