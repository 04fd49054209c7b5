/*
 * Keeps two kinds of log in a paged file, where a B+ tree maps a 4-byte key to the block that
 * holds the entry's bytes. Both kinds go through TMXTLogFile, which opens the stream, page
 * manager, tree and block allocator together and tears them down in reverse. The change log merges
 * a new entry with the one stored under the same id, while the floor log replaces the stored
 * region outright. Tree and blocks are separate structures, so each write, removal or clear has to
 * update both, and a log must be opened before it is used.
 */
#include "projects/increment_log_file.h"

#include <cstring>

#include "base/file_utils.h"
#include "base/stream.h"
#include "model/core/model_exception.h"
#include "platform/bp_tree.h"
#include "platform/page_manager.h"

namespace mxt {

namespace {

constexpr std::int32_t kTreeRootAt = 4;
constexpr std::int32_t kBlocksRootAt = 8;

// Copies the bytes instead of casting the pointer, so the position need not be aligned. The value
// is read in the machine's own byte order, as it was written.
std::int32_t GetI32(const std::uint8_t* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

TMXTLogFile::TMXTLogFile() = default;

TMXTLogFile::~TMXTLogFile() {
  try {
    Close();
  } catch (...) {
    // A failing close at destruction has nobody to tell; the file stays marked unclosed.
  }
}

// Closes whatever was open before, then either adopts the existing file or creates an empty one. A
// file is adopted only when its global data size is exactly 12; otherwise its contents are lost.
void TMXTLogFile::Open(const std::string& fileName) {
  Close();
  // The eight bytes not listed are zero, so in a new file both roots, at offsets 4 and 8, read as
  // 0.
  std::uint8_t global[kIncLogGlobalSize] = {1, 1, 0, 0};
  bool fresh = true;
  if (base::FileExists(fileName)) {
    FStream = std::make_unique<base::TFileStream>(fileName, base::TFileMode::OpenReadWrite);
    std::int32_t size = -1;
    try {
      size = zeb::TPageManager::ReadGlobalDataSize(*FStream);
    } catch (const std::exception&) {
      size = -1;  // not a block-store file: replaced below
    }
    if (size == kIncLogGlobalSize) {
      FPages = std::make_unique<zeb::TPageManager>(*FStream, kIncLogGlobalSize, false, 8, 1024);
      FPages->ReadGlobalData(0, global, kIncLogGlobalSize);
      fresh = false;
    } else {
      // Lets go of the stream before the same path is opened again with Create.
      FStream.reset();
    }
  }
  if (fresh) {
    FStream = std::make_unique<base::TFileStream>(fileName, base::TFileMode::Create);
    FPages = std::make_unique<zeb::TPageManager>(*FStream, kIncLogGlobalSize, true, 8, 1024);
    FPages->WriteGlobalData(0, global, kIncLogGlobalSize);
  }
  // IsOpen looks at the page manager alone, so a failure here must close everything; otherwise the
  // log would count as open without a tree or allocator.
  try {
    FTree = std::make_unique<zeb::TBPTree>(*FPages, GetI32(global + kTreeRootAt),
                                           std::make_unique<zeb::TIntegerBPTreeNode>());
    FBlocks = std::make_unique<zeb::TBlockManager>(*FPages, GetI32(global + kBlocksRootAt));
  } catch (...) {
    Close();
    throw;
  }
  // The root page and the first allocator page can move while entries are written. Storing each
  // move in the global data lets the next Open find them. The callbacks hold this, which stays
  // valid because the class can be neither copied nor moved.
  FTree->OnRootChanged = [this](zeb::TBPTree&, std::int32_t page) { WriteRoot(kTreeRootAt, page); };
  FBlocks->OnFirstPageChanged = [this](zeb::TBlockManager&, std::int32_t page) {
    WriteRoot(kBlocksRootAt, page);
  };
}

void TMXTLogFile::WriteRoot(std::int32_t offset, std::int32_t page) {
  FPages->WriteGlobalData(offset, &page, 4);
}

// The tree and allocator work on the page manager, and that works on the stream, so they go in
// this order. A failure while closing the pages is held back until all members are reset, then
// raised again. Calling it on a closed log does nothing.
void TMXTLogFile::Close() {
  FTree.reset();
  FBlocks.reset();
  std::exception_ptr failure;
  if (FPages) {
    try {
      FPages->Close();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  FPages.reset();
  FStream.reset();
  if (failure) std::rethrow_exception(failure);
}

void TMXTLogFile::RequireOpen() const {
  if (!FPages) throw EMXTException("增量日志未打开", 0);
}

// Leaves block untouched when the key has no entry.
bool TMXTLogFile::Find(std::int32_t key, zeb::TBlockAddress& block) {
  RequireOpen();
  const auto found = FTree->FindEqual(&key);
  if (found->GetCount() == 0) return false;
  block = found->GetItem(0).Value;
  return true;
}

// Does not check that the log is open; callers do that first, directly or through Find. The caller
// must also put the returned address into the tree, or the block cannot be found again.
zeb::TBlockAddress TMXTLogFile::Store(const void* data, std::size_t size) {
  const zeb::TBlockAddress block = FBlocks->AllocBlock(static_cast<std::int32_t>(size));
  FBlocks->WriteBlock(block, 0, data, static_cast<std::int32_t>(size));
  return block;
}

std::unique_ptr<TMXTIncrementLogItem> TMXTIncrementLog::ReadItem(zeb::TBlockAddress block) {
  const std::vector<std::uint8_t> bytes = FFile.FBlocks->ReadBlock(block);
  auto item = std::make_unique<TMXTIncrementLogItem>();
  item->LoadFromBuffer(bytes.data(), bytes.size());
  return item;
}

zeb::TBlockAddress TMXTIncrementLog::StoreItem(const TMXTIncrementLogItem& item) {
  std::string buffer;
  const std::size_t size = item.SaveToBuffer(buffer);
  return FFile.Store(buffer.data(), size);
}

// On a miss the caller's item keeps its old value, so RefreshItem leaves an item as it was when
// its id is no longer logged.
bool TMXTIncrementLog::TryGetItem(std::int32_t id, std::unique_ptr<TMXTIncrementLogItem>& item) {
  FFile.RequireOpen();
  const auto found = FFile.FTree->FindEqual(&id);
  if (found->GetCount() == 0) return false;
  item = ReadItem(found->GetItem(0).Value);
  return true;
}

std::unique_ptr<TMXTIncrementLogItem> TMXTIncrementLog::GetItem(std::int32_t id) {
  std::unique_ptr<TMXTIncrementLogItem> item;
  if (!TryGetItem(id, item)) throw EMXTException("没有找到", 0);
  return item;
}

bool TMXTIncrementLog::RefreshItem(std::unique_ptr<TMXTIncrementLogItem>& item) {
  if (!item) return false;
  return TryGetItem(item->Id, item);
}

bool TMXTIncrementLog::Contains(std::int32_t id) {
  FFile.RequireOpen();
  return FFile.FTree->FindEqual(&id)->GetCount() > 0;
}

// Operation 0 is added, 1 changed and 2 removed. Stored 0 with new 2 drops the entry, 1 with 2
// becomes 2, and 2 with 0 or 1 becomes 1, since the element existed before and exists again. Other
// pairs keep the stored operation and only gain flags: stored operation 0 with flags 1, met by
// operation 1 with flags 4, stays 0 with flags 5.
void TMXTIncrementLog::Add(const TMXTIncrementLogItem& item) {
  FFile.RequireOpen();
  const std::int32_t id = item.Id;
  const auto found = FFile.FTree->FindEqual(&id);
  if (found->GetCount() == 0) {
    FFile.FTree->Insert(&id, StoreItem(item));
    return;
  }
  zeb::TBlockAddress block = found->GetItem(0).Value;
  auto old = ReadItem(block);
  // Rewrites the stored item in a new block under the same key.
  auto restore = [&] {
    // The old item is already in memory, so its block can be freed before the new one is
    // allocated. ReplaceValue needs the address the tree holds now, which is why block is updated
    // afterwards.
    FFile.FBlocks->FreeBlock(block);
    const zeb::TBlockAddress fresh = StoreItem(*old);
    FFile.FTree->ReplaceValue(&id, block, fresh);
    block = fresh;
  };
  if (old->Operation == 0 && item.Operation == 2) {
    // Added and removed again since the last computation: nothing left to recompute.
    FFile.FBlocks->FreeBlock(block);
    FFile.FTree->Delete(&id, block);
    return;
  }
  if (old->Operation == 1 && item.Operation == 2) {
    old->Operation = 2;
    old->ChangeFlags = static_cast<std::int16_t>(old->ChangeFlags | item.ChangeFlags);
    old->Extent = item.Extent;
    restore();
  } else if (old->Operation == 2 && (item.Operation == 0 || item.Operation == 1)) {
    old->Operation = 1;
    old->ChangeFlags = static_cast<std::int16_t>(old->ChangeFlags | item.ChangeFlags);
    restore();
  }
  // Writes only when the new item brings a flag not stored yet: stored 2 and new 6 leave 4, so the
  // result is 6. After either branch above the flags are already merged, and this test fails.
  if ((item.ChangeFlags & ~old->ChangeFlags) != 0) {
    old->ChangeFlags = static_cast<std::int16_t>(old->ChangeFlags | item.ChangeFlags);
    restore();
  }
}

void TMXTIncrementLog::Remove(std::int32_t id) {
  FFile.RequireOpen();
  const auto found = FFile.FTree->FindEqual(&id);
  if (found->GetCount() == 0) return;
  const zeb::TBlockAddress block = found->GetItem(0).Value;
  FFile.FBlocks->FreeBlock(block);
  FFile.FTree->Delete(&id, block);
}

// The tree holds the only record of the block addresses, so the blocks are freed before it is
// cleared.
void TMXTIncrementLog::Clear() {
  FFile.RequireOpen();
  const std::int32_t count = FFile.FTree->Count();
  for (std::int32_t i = 0; i < count; ++i) FFile.FBlocks->FreeBlock(FFile.FTree->GetItem(i).Value);
  FFile.FTree->Clear();
}

std::int32_t TMXTIncrementLog::GetCount() {
  FFile.RequireOpen();
  return FFile.FTree->Count();
}

// The index is a position in the tree from 0 to GetCount() - 1, not an id, and it can shift when
// entries are added or removed.
std::unique_ptr<TMXTIncrementLogItem> TMXTIncrementLog::GetItemByIndex(std::int32_t index) {
  FFile.RequireOpen();
  if (index < 0 || index >= FFile.FTree->Count()) throw EMXTException("增量日志序号越界", 0);
  return ReadItem(FFile.FTree->GetItem(index).Value);
}

std::unique_ptr<TMXTIncrementLogContainer> TMXTIncrementLog::GetAll() {
  FFile.RequireOpen();
  auto all = std::make_unique<TMXTIncrementLogContainer>();
  const std::int32_t count = FFile.FTree->Count();
  for (std::int32_t i = 0; i < count; ++i) all->Add(ReadItem(FFile.FTree->GetItem(i).Value));
  return all;
}

// ---- the floor log ----

std::int32_t TMXTFloorIncrementLog::MakeKey(std::int32_t id, std::int32_t elementType) {
  // Types 0 and 1 share tag 0, and types without a tag of their own get 7. Id 5 with type 51 gives
  // 0x30000005. Tags stay below 8, so the key is never negative; ids must fit in 28 bits to stay
  // distinct.
  std::uint32_t tag = 7;
  if (elementType == 0 || elementType == 1) {
    tag = 0;
  } else if (elementType == 51) {
    tag = 3;
  } else if (elementType == 69) {
    tag = 2;
  }
  const std::uint32_t key = (static_cast<std::uint32_t>(id) & 0x0FFFFFFFu) | (tag << 28);
  return static_cast<std::int32_t>(key);
}

std::unique_ptr<TMXTFloorIncrementLogItem> TMXTFloorIncrementLog::NewItem(
    std::int32_t key, std::unique_ptr<geom::THVNMultiPolygon2d> polygon) {
  // GetPolygon dereferences its pointer, so a missing region becomes an empty one.
  if (!polygon) polygon = std::make_unique<geom::THVNMultiPolygon2d>();
  return std::make_unique<TMXTFloorIncrementLogItem>(key, std::move(polygon));
}

// A region of 20 bytes gives a record of 28: the key at 0, the size 20 at 4 and the region from 8.
std::string TMXTFloorIncrementLog::SaveItem(const TMXTFloorIncrementLogItem& item) {
  base::TMemoryStream region;
  item.GetPolygon().SaveToStream(region);
  const std::string bytes = region.ToString();
  const std::int32_t key = item.GetKey();
  const auto size = static_cast<std::int32_t>(bytes.size());
  std::string record(8, '\0');
  std::memcpy(record.data(), &key, 4);
  std::memcpy(record.data() + 4, &size, 4);
  record.append(bytes);
  return record;
}

std::unique_ptr<TMXTFloorIncrementLogItem> TMXTFloorIncrementLog::LoadItem(const std::uint8_t* data,
                                                                           std::size_t size) {
  if (size < 8) throw EMXTException("楼层增量日志记录不完整", 0);
  const std::int32_t key = GetI32(data);
  const std::int32_t regionSize = GetI32(data + 4);
  // The sign is tested before the cast, which would turn a negative size into a huge one. The
  // subtraction cannot wrap because size is at least 8 here. A block of 28 bytes admits a region
  // of up to 20, and bytes after the region are ignored.
  if (regionSize < 0 || static_cast<std::size_t>(regionSize) > size - 8) {
    throw EMXTException("楼层增量日志记录的区域超出其数据块", 0);
  }
  auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
  base::TMemoryStream region(
      std::string(reinterpret_cast<const char*>(data + 8), static_cast<std::size_t>(regionSize)));
  // Other standard exceptions are turned into EMXTException, so callers have one type to catch for
  // an unreadable record.
  try {
    polygon->LoadFromStream(region);
  } catch (const EMXTException&) {
    throw;
  } catch (const std::exception& e) {
    throw EMXTException(std::string("楼层增量日志记录的区域无法读取：") + e.what(), 0);
  }
  return NewItem(key, std::move(polygon));
}

std::unique_ptr<TMXTFloorIncrementLogItem> TMXTFloorIncrementLog::GetItem(std::int32_t key) {
  zeb::TBlockAddress block;
  if (!FFile.Find(key, block)) return nullptr;
  const std::vector<std::uint8_t> bytes = FFile.FBlocks->ReadBlock(block);
  return LoadItem(bytes.data(), bytes.size());
}

void TMXTFloorIncrementLog::Add(const TMXTFloorIncrementLogItem& item) {
  // The record is built before the file is touched, so a region that fails to save leaves the old
  // entry in place.
  const std::string record = SaveItem(item);
  const std::int32_t key = item.GetKey();
  zeb::TBlockAddress old;
  // Find also checks that the log is open, which both Store calls below rely on.
  if (FFile.Find(key, old)) {
    FFile.FBlocks->FreeBlock(old);
    FFile.FTree->ReplaceValue(&key, old, FFile.Store(record.data(), record.size()));
  } else {
    FFile.FTree->Insert(&key, FFile.Store(record.data(), record.size()));
  }
}

void TMXTFloorIncrementLog::Clear() {
  FFile.RequireOpen();
  const std::int32_t count = FFile.FTree->Count();
  for (std::int32_t i = 0; i < count; ++i) FFile.FBlocks->FreeBlock(FFile.FTree->GetItem(i).Value);
  FFile.FTree->Clear();
}

std::int32_t TMXTFloorIncrementLog::GetCount() {
  FFile.RequireOpen();
  return FFile.FTree->Count();
}

}  // namespace mxt
