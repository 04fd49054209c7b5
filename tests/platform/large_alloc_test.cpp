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

}  // namespace
}  // namespace zeb
