#pragma once

// The change log of drawn elements and of work quantities: a paged block-store file keyed by
// id, merging repeated changes of one id by their state and flags.

#include <cstdint>
#include <memory>
#include <string>

#include "model/param/element_section_builder.h"
#include "platform/block_manager.h"

namespace base {
class TFileStream;
}
namespace zeb {
class TPageManager;
class TBPTree;
}  // namespace zeb

namespace mxt {

// The global data area: 1, 1, 0, 0, the tree's root page, the allocator's first page.
inline constexpr std::int32_t kIncLogGlobalSize = 12;

class TMXTIncrementLog : public IMXTIncrementLog {
 public:
  TMXTIncrementLog();
  ~TMXTIncrementLog() override;
  TMXTIncrementLog(const TMXTIncrementLog&) = delete;
  TMXTIncrementLog& operator=(const TMXTIncrementLog&) = delete;

  // A file of another global data size (or none) is replaced by an empty log.
  void Open(const std::string& fileName) override;
  void Close() override;
  bool IsOpen() const { return FPages != nullptr; }

  void AddItem(const TMXTIncrementLogItem& item) override { Add(item); }
  std::unique_ptr<TMXTIncrementLogItem> GetItem(std::int32_t id) override;
  bool TryGetItem(std::int32_t id, std::unique_ptr<TMXTIncrementLogItem>& item) override;
  bool RefreshItem(std::unique_ptr<TMXTIncrementLogItem>& item) override;
  void Add(const TMXTIncrementLogItem& item) override;
  void Remove(std::int32_t id) override;
  void Clear() override;
  std::int32_t GetCount() override;
  std::unique_ptr<TMXTIncrementLogItem> GetItemByIndex(std::int32_t index) override;
  std::unique_ptr<TMXTIncrementLogContainer> GetAll() override;
  bool Contains(std::int32_t id) override;

 private:
  void RequireOpen() const;
  std::unique_ptr<TMXTIncrementLogItem> ReadItem(zeb::TBlockAddress block);
  zeb::TBlockAddress StoreItem(const TMXTIncrementLogItem& item);
  void WriteRoot(std::int32_t offset, std::int32_t page);

  std::unique_ptr<base::TFileStream> FStream;
  std::unique_ptr<zeb::TPageManager> FPages;
  std::unique_ptr<zeb::TBPTree> FTree;
  std::unique_ptr<zeb::TBlockManager> FBlocks;
};

}  // namespace mxt
