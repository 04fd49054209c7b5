#include "platform/large_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace zeb {
namespace {

// Blocks on both sides of the size that switches to mappings hold every byte written to
// them, and a vector growing across it keeps its elements.
TEST(LargeAllocatorTest, BlocksAroundTheMappingSizeHoldTheirBytes) {
  TLargeAllocator<std::uint32_t> alloc;
  const std::size_t mib = std::size_t{1} << 20;
  for (const std::size_t bytes : {std::size_t{4}, mib - 4, mib, mib + 4, 5 * mib + 12}) {
    SCOPED_TRACE(bytes);
    const std::size_t n = bytes / sizeof(std::uint32_t);
    std::uint32_t* p = alloc.allocate(n);
    std::iota(p, p + n, 7u);
    for (std::size_t i = 0; i < n; i += 4093) ASSERT_EQ(p[i], 7u + i);
    ASSERT_EQ(p[n - 1], 7u + n - 1);
    alloc.deallocate(p, n);
  }
  std::vector<std::uint32_t, TLargeAllocator<std::uint32_t>> grown;
  for (std::uint32_t i = 0; i < 3u << 20; ++i) grown.push_back(i * 3);
  for (std::uint32_t i = 0; i < grown.size(); i += 977) ASSERT_EQ(grown[i], i * 3);
  EXPECT_EQ(grown.back(), ((3u << 20) - 1) * 3);
}

// An array appended to in runs of uneven sizes, from a few bytes through the switch to its own
// mapping and several remappings, holds every element in order; cleared, it fills again.
TEST(LargeAllocatorTest, AnAppendedArrayKeepsItsElementsAcrossEveryGrowth) {
  TLargeArray<std::uint32_t> array;
  std::vector<std::uint32_t> run;
  std::uint32_t next = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    next = 0;
    for (std::size_t size = 1; next < (5u << 20);
         size = size * 3 % 100003 + 1) {  // sizes jump about, up to ~100,000
      run.resize(size);
      std::iota(run.begin(), run.end(), next);
      array.Append(run.data(), run.size());
      next += static_cast<std::uint32_t>(size);
    }
    ASSERT_EQ(array.size(), next);
    for (std::uint32_t i = 0; i < next; i += 1009) ASSERT_EQ(array[i], i);
    EXPECT_EQ(array[next - 1], next - 1);
    array.clear();
    EXPECT_EQ(array.size(), 0u);
  }
}

}  // namespace
}  // namespace zeb
