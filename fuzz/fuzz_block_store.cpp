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

constexpr std::size_t kMaxPadded = 4u << 20;
// A block page no sound store has: the inserted entry cannot be mistaken for one of the file.
constexpr std::int32_t kMarkerPage = 0x7FFFFFF0;

// A file layer over the input bytes, refusing reads past its end as the disk would. Stores
// reserve whole MiBs of zeros at their end; the input leaves them out and they are added back
// up to the reserved size the header claims, so that inputs stay small.
class TBytesFile : public zeb::IPagedFile {
 public:
  explicit TBytesFile(std::string bytes) : FData(std::move(bytes)) {
    if (FData.size() < 20) return;
    std::uint32_t reserved = 0;
    std::memcpy(&reserved, FData.data() + 16, 4);
    if (reserved > FData.size() && reserved <= kMaxPadded) FData.resize(reserved, '\0');
  }
  void ReadAt(std::int64_t offset, void* buffer, std::size_t count) override {
    if (offset < 0 || static_cast<std::uint64_t>(offset) + count > FData.size())
      throw base::Exception("read past the end of the file");
    std::memcpy(buffer, FData.data() + offset, count);
  }
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t count) override {
    if (offset < 0 || offset > (std::int64_t{1} << 26)) throw base::Exception("write too far");
    if (FData.size() < static_cast<std::uint64_t>(offset) + count) FData.resize(offset + count);
    std::memcpy(FData.data() + offset, buffer, count);
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t size) override {
    if (size < 0 || size > (std::int64_t{1} << 26)) throw base::Exception("size too large");
    FData.resize(static_cast<std::size_t>(size));
  }
  void Sync() override {}

 private:
  std::string FData;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  TBytesFile file{std::string(fuzz::Bytes(data, size))};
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
