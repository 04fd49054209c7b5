// The paged block store opened from arbitrary bytes: the B+ tree whose root the global data
// names is walked, the blocks it points at are read (some also freed), and one entry is
// added and removed.
// Damage must be refused with an exception, never read past a page or loop forever.

#include <cstring>
#include <memory>

#include "base/exception.h"
#include "base/stream.h"
#include "fuzz_support.h"
#include "platform/block_manager.h"
#include "platform/bp_tree.h"
#include "platform/page_manager.h"

namespace {

// A block page no sound store has: the inserted entry cannot be mistaken for one of the file.
constexpr std::int32_t kMarkerPage = 0x7FFFFFF0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  fuzz::TBytesFile file{std::string(fuzz::Bytes(data, size))};
  try {
    const std::int32_t globalSize = TPageManager::ReadGlobalDataSize(file);
    TPageManager pages(file, globalSize, false, 16, 2);
    std::int32_t root = 0;
    std::int32_t blocksPage = 0;
    if (pages.GlobalDataSize() >= 8) {
      pages.ReadGlobalData(4, &root, 4);
      pages.ReadGlobalData(0, &blocksPage, 4);
    }
    TBPTree tree(pages, root, std::make_unique<TIntegerBPTreeNode>());
    TBlockManager blocks(pages, blocksPage);
    const std::int32_t count = tree.Count();
    for (std::int32_t i = 0; i < count && i < 64; ++i) {
      const TIndexEntry entry = tree.GetItem(i);
      try {
        blocks.ReadBlock(entry.Value);
        if (i % 2 == 1) blocks.FreeBlock(entry.Value);
      } catch (const base::Exception&) {
      }
    }
    const std::int32_t low = -1000, high = 1000;
    tree.FindRange(&low, &high, true, false);
    // A change the tree accepts must be seen at once: an insert found, a delete gone.
    const std::int32_t key = 7;
    const TBlockAddress marker{kMarkerPage, 12};
    auto holds = [&] {
      auto found = tree.FindEqual(&key);
      for (std::int32_t i = 0; i < found->GetCount(); ++i)
        if (found->GetItem(i).Value == marker) return true;
      return false;
    };
    tree.Insert(&key, marker);
    if (!holds()) fuzz::Fail("an inserted entry is not found");
    if (tree.Count() != count + 1) fuzz::Fail("an insert did not add one to the count");
    tree.Delete(&key, marker);
    if (holds()) fuzz::Fail("a deleted entry is still found");
    const TBlockAddress block = blocks.AllocBlock(100);
    blocks.ReadBlock(block);
    blocks.FreeBlock(block);
    pages.Close();
  } catch (const base::Exception&) {
  }
  return 0;
}
