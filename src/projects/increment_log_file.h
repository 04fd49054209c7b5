#pragma once

// The change log of drawn elements and of work quantities: a paged block-store file keyed by
// id, merging repeated changes of one id by their state and flags.

#include <cstdint>
#include <memory>
#include <string>

#include "geom/polygon.h"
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

// The file under a log: stream, page manager, B+ tree of 4-byte keys and block allocator, all
// present while open. Both log kinds share how it opens and closes.
class TMXTLogFile {
 public:
  TMXTLogFile();
  ~TMXTLogFile();
  TMXTLogFile(const TMXTLogFile&) = delete;
  TMXTLogFile& operator=(const TMXTLogFile&) = delete;
  // A file of another global data size (or none) is replaced by an empty log.
  void Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return FPages != nullptr; }
  // Raises EMXTException while closed.
  void RequireOpen() const;
  // The block of the key's entry; false when it has none.
  bool Find(std::int32_t key, zeb::TBlockAddress& block);
  zeb::TBlockAddress Store(const void* data, std::size_t size);

  std::unique_ptr<base::TFileStream> FStream;
  std::unique_ptr<zeb::TPageManager> FPages;
  std::unique_ptr<zeb::TBPTree> FTree;
  std::unique_ptr<zeb::TBlockManager> FBlocks;

 private:
  void WriteRoot(std::int32_t offset, std::int32_t page);
};

class TMXTIncrementLog : public IMXTIncrementLog {
 public:
  void Open(const std::string& fileName) override { FFile.Open(fileName); }
  void Close() override { FFile.Close(); }
  bool IsOpen() const { return FFile.IsOpen(); }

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
  std::unique_ptr<TMXTIncrementLogItem> ReadItem(zeb::TBlockAddress block);
  zeb::TBlockAddress StoreItem(const TMXTIncrementLogItem& item);

  TMXTLogFile FFile;
};

// One changed plan region per key.
class TMXTFloorIncrementLogItem {
 public:
  TMXTFloorIncrementLogItem(std::int32_t key, std::unique_ptr<geom::THVNMultiPolygon2d> polygon)
      : FKey(key), FPolygon(std::move(polygon)) {}
  std::int32_t GetKey() const { return FKey; }
  const geom::THVNMultiPolygon2d& GetPolygon() const { return *FPolygon; }

 private:
  std::int32_t FKey;
  std::unique_ptr<geom::THVNMultiPolygon2d> FPolygon;
};

// Stored form: key (int32), size (int32), then size bytes of the saved multipolygon.
class TMXTFloorIncrementLog {
 public:
  void Open(const std::string& fileName) { FFile.Open(fileName); }
  void Close() { FFile.Close(); }
  // The stored item, nullptr when the key has no entry. A record whose region runs past
  // its block, or does not decode, raises EMXTException.
  std::unique_ptr<TMXTFloorIncrementLogItem> GetItem(std::int32_t key);
  // The id with its top four bits replaced by the element type's tag.
  static std::int32_t MakeKey(std::int32_t id, std::int32_t elementType);
  static std::unique_ptr<TMXTFloorIncrementLogItem> NewItem(
      std::int32_t key, std::unique_ptr<geom::THVNMultiPolygon2d> polygon);
  // Stores the item under its key, replacing the region stored there before.
  void Add(const TMXTFloorIncrementLogItem& item);
  void Clear();
  std::int32_t GetCount();

  // The stored record of an item, and back (exposed for the byte layout's tests).
  static std::string SaveItem(const TMXTFloorIncrementLogItem& item);
  static std::unique_ptr<TMXTFloorIncrementLogItem> LoadItem(const std::uint8_t* data,
                                                             std::size_t size);

 private:
  TMXTLogFile FFile;
};

}  // namespace mxt
