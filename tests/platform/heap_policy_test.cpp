#include <gtest/gtest.h>

#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/heap_policy.h"

#if defined(__GLIBC__)
// Memory freed in small pieces stays with the process: the heap does not shrink back.
TEST(HeapPolicy, FreedMemoryStaysForTheNextModel) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator takes no malloc settings";
#endif
  EXPECT_FALSE(base::KeepFreedHeap(std::size_t{1} << 40));
  ASSERT_TRUE(base::KeepFreedHeap());
  constexpr std::size_t kPiece = 1000, kTotal = std::size_t{64} << 20;
  {
    std::vector<std::unique_ptr<char[]>> pieces;
    for (std::size_t n = 0; n < kTotal; n += kPiece) {
      pieces.emplace_back(new char[kPiece]);
      pieces.back()[0] = 1;
    }
  }
  EXPECT_GE(mallinfo2().arena, kTotal);
}
#endif
