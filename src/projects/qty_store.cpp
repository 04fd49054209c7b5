// Quantity store files. Each part file is a paged block-store file with a 120-byte global
// data area holding the roots of its fifteen tables:
//
//   offset  size  content
//   8k      4     first block page of table k's records (0: none), little-endian int32
//   8k + 4  4     root page of table k's B+ tree (0: empty)
//
//   k  table                          k  table
//   0  report quantities, bill        8  bill work-item sums per element
//   1  internal quantities, bill      9  norm work-item sums per element
//   2  report quantities, norm        10 report quantities per element
//   3  internal quantities, norm      11 element index quantities
//   4  work-item quantities, bill     12 position information
//   5  work-item quantities, norm     13 bill work quantities
//   6  element sums, bill             14 norm work quantities
//   7  element sums, norm
//
// Tree keys are 8 bytes: owner id, then the code hash, both little-endian int32; the value
// of an entry is the block holding the record's stored form (qty_records.cpp).

#include "projects/qty_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <limits>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/task_pool.h"
#include "framework/framework_project.h"
#include "platform/detail_bytes.h"

namespace mxt {

namespace {

// These extremes serve as open ends of a key range: the keys from (id, kMinInt) to (id, kMaxInt),
// both ends included, are all the keys of one owner.
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// The eight bytes of a tree key in stored order. Id 1 with hash -1 becomes 01 00 00 00 FF FF FF
// FF, so comparing keys as raw bytes would not give the tree's order.
struct TKey {
  std::uint8_t Bytes[8];
  TKey(std::int32_t id, std::int32_t hash) {
    zeb::detail::PutI32(Bytes, id);
    zeb::detail::PutI32(Bytes + 4, hash);
  }
};

// Compares instead of subtracting, since kMinInt - kMaxInt would overflow an int32.
int CompareInt(std::int32_t a, std::int32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// Orders by owner id, then by hash, both as signed numbers: a hash of 0xFFFFFFFF counts as -1 and
// comes before 0. TFill builds the tree from entries it sorts itself, so its order must stay the
// same as this one.
int TMXTIDCodeKeyBPTreeNode::Compare(const void* a, const void* b) const {
  const auto* x = static_cast<const std::uint8_t*>(a);
  const auto* y = static_cast<const std::uint8_t*>(b);
  const int byId = CompareInt(zeb::detail::GetI32(x), zeb::detail::GetI32(y));
  return byId != 0 ? byId : CompareInt(zeb::detail::GetI32(x + 4), zeb::detail::GetI32(y + 4));
}

// ---- TMXTFileBaseTable ----

TMXTFileBaseTable::TMXTFileBaseTable(zeb::TPageManager& pageManager, std::int32_t rootOffset,
                                     zeb::TReadWriteLocker& lock)
    : FLock(lock), FPageManager(pageManager), FRootOffset(rootOffset) {
  // Both roots are read at once: the first half is the first block page, the second the root page
  // of the tree.
  std::uint8_t roots[8];
  FPageManager.ReadGlobalData(FRootOffset, roots, 8);
  FBlocks = std::make_unique<zeb::TBlockManager>(FPageManager, zeb::detail::GetI32(roots));
  FTree = std::make_unique<zeb::TBPTree>(FPageManager, zeb::detail::GetI32(roots + 4),
                                         std::make_unique<TMXTIDCodeKeyBPTreeNode>());
  // Two records of one owner may have the same code, or codes with the same hash, and each needs
  // its own entry.
  FTree->AllowDuplicates = true;
  // Either structure may move its root while it grows or is cleared, and the global data must
  // follow or the next opening starts from a stale page. The callbacks hold this pointer, so a
  // table must stay at its address for life.
  FBlocks->OnFirstPageChanged = [this](zeb::TBlockManager&, std::int32_t page) {
    WriteRoot(0, page);
  };
  FTree->OnRootChanged = [this](zeb::TBPTree&, std::int32_t page) { WriteRoot(1, page); };
}

// Both members work on FPageManager, so a table has to be destroyed before the pages it was made
// on. They are reset by hand while the fields their callbacks use still exist.
TMXTFileBaseTable::~TMXTFileBaseTable() {
  FTree.reset();
  FBlocks.reset();
}

// Reads both roots, replaces one and writes both back, so the other half keeps its value. Half 0
// is the first block page, half 1 the tree root: for the table at offset 32, half 1 lies at byte
// 36.
void TMXTFileBaseTable::WriteRoot(std::int32_t half, std::int32_t page) {
  std::uint8_t roots[8];
  FPageManager.ReadGlobalData(FRootOffset, roots, 8);
  zeb::detail::PutI32(roots + 4 * half, page);
  FPageManager.WriteGlobalData(FRootOffset, roots, 8);
}

// Takes no lock of its own, unlike Count and IsEmpty.
std::unique_ptr<zeb::TIndexInfoList> TMXTFileBaseTable::FindAll() {
  const TKey low(kMinInt, kMinInt), high(kMaxInt, kMaxInt);
  return FTree->FindRange(low.Bytes, high.Bytes, true, true);
}

// Collects block addresses in key order, both bounds included. It takes no lock itself, which lets
// Clear call it with the write lock already held.
TMXTFileBaseTable::TAddresses TMXTFileBaseTable::RangeAddresses(std::int32_t lowId,
                                                                std::int32_t lowHash,
                                                                std::int32_t highId,
                                                                std::int32_t highHash) {
  const TKey low(lowId, lowHash), high(highId, highHash);
  TAddresses addresses;
  FTree->ScanRange(low.Bytes, high.Bytes, true, true,
                   [&](const std::uint8_t*, const zeb::TBlockAddress* values, std::int32_t n) {
                     addresses.insert(addresses.end(), values, values + n);
                   });
  return addresses;
}

// Finds the end of a run of owners close enough to be read by one scan, starting at begin, which
// must be a valid index. With ids 8, 16, 24, 1000 and begin 0 the result is 3, because 1000 - 24
// is more than the gap allowed.
std::size_t TMXTFileBaseTable::OwnerRunEnd(std::span<const std::int32_t> ids, std::size_t begin) {
  // Ids of a part lie a file count apart when dense: a gap this wide skips some sixty owners.
  constexpr std::int64_t kOwnerGap = 512;
  // Caps a run even when its owners are dense, which bounds what one scan gathers.
  constexpr std::size_t kRunOwners = 256;
  std::size_t end = begin + 1;
  // The difference is taken in 64 bits, as two int32 ids can lie further apart than an int32
  // holds.
  while (end < ids.size() && end - begin < kRunOwners &&
         std::int64_t{ids[end]} - ids[end - 1] <= kOwnerGap)
    ++end;
  return end;
}

// Gathers the addresses of many owners in one scan. Owner k's addresses run from ends[k - 1] (0
// for the first) up to ends[k]. For ids 3, 5, 9 and stored keys of owners 3, 3, 4, 9 the ends are
// 2, 2, 3: owner 5 gets an empty run and owner 4 is passed over. The ids must ascend, each once.
TMXTFileBaseTable::TAddresses TMXTFileBaseTable::OwnerAddresses(std::span<const std::int32_t> ids,
                                                                std::vector<std::size_t>& ends) {
  ends.assign(ids.size(), 0);
  TAddresses addresses;
  if (ids.empty()) return addresses;
  // One range spans from the first owner's lowest key to the last owner's highest, so keys of
  // owners in between that nobody asked for are walked too.
  const TKey low(ids.front(), kMinInt), high(ids.back(), kMaxInt);
  // The first owner whose keys may still come: keys ascend, so do the owners.
  std::size_t k = 0;
  FTree->ScanRange(low.Bytes, high.Bytes, true, true,
                   [&](const std::uint8_t* keys, const zeb::TBlockAddress* values, std::int32_t n) {
                     for (std::int32_t j = 0; j < n; ++j) {
                       // The owner id is the first half of each 8-byte key; the hash is not needed
                       // here.
                       const std::int32_t id = zeb::detail::GetI32(keys + 8 * j);
                       while (k < ids.size() && ids[k] < id) ends[k++] = addresses.size();
                       // By now ids[k] is the first wanted owner not below this key's, so anything
                       // but equality means the key belongs to an owner not asked for.
                       if (k < ids.size() && ids[k] == id) addresses.push_back(values[j]);
                     }
                   });
  while (k < ids.size()) ends[k++] = addresses.size();
  return addresses;
}

void TMXTFileBaseTable::ReadBlocks(std::span<const zeb::TBlockAddress> addresses,
                                   const zeb::TBlockManager::TBlockVisitor& visit) {
  FBlocks->ReadBlocks(addresses, visit);
}

// Stores one record: a block for its bytes, then a tree entry under (id, hash) that leads to it.
// If writing or inserting fails, the block is freed and the first error goes on to the caller.
void TMXTFileBaseTable::InsertBlock(std::int32_t id, std::uint32_t codeHash,
                                    const std::vector<std::uint8_t>& bytes) {
  // The change is declared after the lock and so ends before it, while other users of the tables
  // are still kept out.
  zeb::TWriteLock lock(FLock);
  zeb::TStoreChange change(FPageManager);
  // Stays outside the try: when the allocation itself fails there is no block to give back.
  const auto address = FBlocks->AllocBlock(static_cast<std::int32_t>(bytes.size()));
  try {
    FBlocks->WriteBlock(address, 0, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    const TKey key(id, static_cast<std::int32_t>(codeHash));
    FTree->Insert(key.Bytes, address);
  } catch (...) {
    // No block may stay behind without a key that reaches it.
    try {
      // A second failure while freeing is swallowed, so that the caller sees the error that
      // started it.
      FBlocks->FreeBlock(address);
    } catch (...) {
    }
    throw;
  }
}

// Stores the records of a batch one by one under a single lock. Their bytes lie back to back: with
// Ends 49 and 98, record 1 is bytes 49 to 97, and its key is bytes 8 to 15 of Keys. When a record
// fails, its own block is freed, but the records before it stay in the table.
void TMXTFileBaseTable::InsertBlocks(const TBlockBatch& batch) {
  zeb::TWriteLock lock(FLock);
  zeb::TStoreChange change(FPageManager);
  // The page the last block went to stays locked from one record to the next.
  zeb::TPageGuard held;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < batch.Ends.size(); ++i) {
    const std::size_t end = batch.Ends[i];
    const auto size = static_cast<std::int32_t>(end - begin);
    const auto address = FBlocks->AllocWriteBlock(batch.Bytes.data() + begin, size, held);
    begin = end;
    try {
      FTree->Insert(batch.Keys.data() + 8 * i, address);
    } catch (...) {
      // The guard still holds the page the new block lies on, and FreeBlock has to get at that
      // page.
      held.Release();
      try {
        FBlocks->FreeBlock(address);
      } catch (...) {
      }
      throw;
    }
  }
}

// Prepares a bulk fill. In a table without tree or blocks, Add only appends blocks and notes their
// entries, and Finish builds the tree in one pass. The caller has to end with Finish, since the
// destructor undoes a bulk fill that was left open.
TMXTFileBaseTable::TFill::TFill(TMXTFileBaseTable& table, std::size_t expected) : FTable(table) {
  zeb::TWriteLock lock(FTable.FLock);
  // Building the tree whole, and freeing everything on failure, work only if nothing was there
  // before. In any other table Add falls back to InsertBlocks.
  if (FTable.FTree->RootPage() != 0 || FTable.FBlocks->FirstPage() != 0) return;
  // Reserved before FaultInEntries, which takes the buffer's address and capacity as they are
  // then.
  FEntries.reserve(expected);
  FTable.FBlocks->BeginAppends();
  FInOneGo = true;
  FaultInEntries();
}

// The entries' room is fresh memory (some 5 MB for the largest table of a comparison of
// 100,000 elements a side), and the thread that writes the blocks, the one a fill waits on,
// faulted it in page by page as the entries came, some 17% of its time. A helper faults it in
// ahead while the writing begins; whatever it has not reached yet the writing faults itself.
void TMXTFileBaseTable::TFill::FaultInEntries() {
#if defined(MADV_POPULATE_WRITE)
  // The range is narrowed to whole pages inside the buffer, as madvise wants an aligned start and
  // the edge pages may hold other data. A buffer of 0x200000 bytes at 0x1010 gives 0x2000 to
  // 0x201000.
  constexpr std::uintptr_t kPage = 4096;
  // Below 1 MiB the few page faults are left to the writing thread.
  constexpr std::size_t kWorthAHelper = std::size_t{1} << 20;
  const std::size_t bytes = FEntries.capacity() * sizeof(TEntry);
  if (bytes < kWorthAHelper) return;
  const auto start = reinterpret_cast<std::uintptr_t>(FEntries.data());
  const std::uintptr_t from = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t to = (start + bytes) & ~(kPage - 1);
  // Two tasks for one helper: the batch leaves one to the writing thread, which only takes it
  // once the fill ends, when the helper has done the work or never came.
  FFaultIn = std::make_unique<base::TTaskBatch>(2, 1, [this, from, to](std::size_t) {
    // Whichever task comes first does the work and the other finds the flag set. The call leaves
    // the contents as they are, so it can run while entries are being written, and its result is
    // ignored because a failure only costs time.
    if (!FFaultInTaken.exchange(true))
      ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  });
#endif
}

// Undoes a bulk fill that neither finished nor was abandoned, for example when an exception passes
// the caller. Records that went through InsertBlocks are not touched.
TMXTFileBaseTable::TFill::~TFill() {
  if (!FInOneGo) return;
  try {
    zeb::TWriteLock lock(FTable.FLock);
    Abandon();
  } catch (...) {
  }
}

// Gives back the blocks appended so far and leaves the table empty. It does not lock: the caller
// must hold the write lock, as Add, Finish and the destructor do.
void TMXTFileBaseTable::TFill::Abandon() noexcept {
  // The helper works on the bare address range of FEntries, so it is ended before that memory is
  // released.
  FFaultIn.reset();
  // No block may stay behind without a key that reaches it: the table held none before.
  FInOneGo = false;
  TAddresses blocks;
  try {
    blocks.reserve(FEntries.size());
    // An entry holds only an index into FPages, so the addresses are unpacked before that list is
    // dropped.
    for (const TEntry& entry : FEntries) blocks.push_back(AddressOf(entry));
    // Swapping with an empty vector returns the memory at once, where clear would keep the
    // capacity.
    std::vector<TEntry>().swap(FEntries);
    std::vector<std::int32_t>().swap(FPages);
    FTable.FBlocks->FreeAll(blocks);
  } catch (...) {
    // The session is marked failed already: the file is refused when opened again.
  }
  FTable.FBlocks->EndAppends();
}

// Appends the blocks of a batch and notes an entry for each; the tree gets no key until Finish. A
// failure here abandons the whole fill, earlier batches included, whereas InsertBlocks loses only
// the record that failed and those after it.
void TMXTFileBaseTable::TFill::Add(const TBlockBatch& batch) {
  // Left before the lock is taken, because InsertBlocks takes it itself.
  if (!FInOneGo) {
    FTable.InsertBlocks(batch);
    return;
  }
  zeb::TWriteLock lock(FTable.FLock);
  zeb::TStoreChange change(FTable.FPageManager);
  // Flipping the sign bit turns signed order into unsigned order: -1 becomes 0x7FFFFFFF and 0
  // becomes 0x80000000. Id and hash then fit one 64-bit number that sorts as the tree compares
  // keys; id 5 with hash -1 gives 0x800000057FFFFFFF.
  const auto flip = [](std::int32_t half) {
    return std::uint64_t{static_cast<std::uint32_t>(half) ^ 0x80000000u};
  };
  try {
    // Declared inside the try, so it is released by the time the handler runs.
    zeb::TPageGuard held;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < batch.Ends.size(); ++i) {
      const std::size_t end = batch.Ends[i];
      const auto address = FTable.FBlocks->AppendBlock(
          batch.Bytes.data() + begin, static_cast<std::int32_t>(end - begin), held);
      begin = end;
      const std::uint8_t* key = batch.Keys.data() + 8 * i;
      // Neighbouring blocks on one page share an index in FPages. The index has the 20 bits left
      // above a 12-bit offset, hence the limit of 2 to the 20th pages.
      if (FPages.empty() || FPages.back() != address.PageId) {
        // A file of 2 GiB holds fewer pages than the index can name.
        if (FPages.size() >= (std::size_t{1} << 20))
          throw zeb::EBlockStoreException(zeb::kMsgFileFull);
        FPages.push_back(address.PageId);
      }
      // An entry packs the flipped key, its place in the order of arrival, and the address as page
      // index and offset: index 3 with offset 100 is stored as 3 * 4096 + 100 = 12388. Offsets
      // must therefore stay below 4096.
      FEntries.push_back({flip(zeb::detail::GetI32(key)) << 32 | flip(zeb::detail::GetI32(key + 4)),
                          static_cast<std::uint32_t>(FEntries.size()),
                          static_cast<std::uint32_t>(FPages.size() - 1) << 12 |
                              static_cast<std::uint32_t>(address.Offset)});
    }
  } catch (...) {
    // The held page is let go first: freeing takes it.
    Abandon();
    throw;
  }
}

// Makes the appended records reachable by sorting their entries and building the tree from them.
// If that fails, the fill is abandoned and the table is empty again. Outside a bulk fill there is
// nothing left to do, since InsertBlocks has already entered the keys.
void TMXTFileBaseTable::TFill::Finish() {
  FFaultIn.reset();
  if (!FInOneGo) return;
  zeb::TWriteLock lock(FTable.FLock);
  zeb::TStoreChange change(FTable.FPageManager);
  try {
    FTable.FBlocks->EndAppends();
    // Insert would list a key's entries last inserted first.
    std::sort(FEntries.begin(), FEntries.end(), [](const TEntry& a, const TEntry& b) {
      // Of two entries with one key, orders 0 and 2, the one with order 2 comes first. No two
      // entries share an order, so the result is fixed although std::sort is not stable.
      return a.Key != b.Key ? a.Key < b.Key : a.Order > b.Order;
    });
    // The same bit flip undoes itself: 0x7FFFFFFF becomes 0xFFFFFFFF, which is -1 again.
    const auto unflip = [](std::uint64_t half) {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(half) ^ 0x80000000u);
    };
    // For entry i the callback writes the key in its stored form and returns the address of the
    // block.
    FTable.FTree->Build(FEntries.size(), [&](std::size_t i, std::uint8_t* key) {
      const TEntry& entry = FEntries[i];
      zeb::detail::PutI32(key, unflip(entry.Key >> 32));
      zeb::detail::PutI32(key + 4, unflip(entry.Key & 0xFFFFFFFFu));
      return AddressOf(entry);
    });
  } catch (...) {
    Abandon();
    throw;
  }
  // Cleared only once the tree stands; from here on the destructor has nothing to undo.
  FInOneGo = false;
  std::vector<TEntry>().swap(FEntries);
  std::vector<std::int32_t>().swap(FPages);
}

// Empties the table. The addresses are collected first because they are found through the tree:
// once it is cleared, nothing would lead to the blocks to be freed.
void TMXTFileBaseTable::Clear() {
  zeb::TWriteLock lock(FLock);
  zeb::TStoreChange change(FPageManager);
  TAddresses addresses = RangeAddresses(kMinInt, kMinInt, kMaxInt, kMaxInt);
  FBlocks->FreeAll(addresses);
  FTree->Clear();
}

std::int32_t TMXTFileBaseTable::Count() {
  zeb::TReadLock lock(FLock);
  return FTree->Count();
}

// Asks the tree directly, as calling Count would take the read lock a second time. A root page of
// 0 settles the answer without counting.
bool TMXTFileBaseTable::IsEmpty() {
  zeb::TReadLock lock(FLock);
  return FTree->RootPage() == 0 || FTree->Count() == 0;
}

// ---- TMXTQtyTable ----

template <class TRecord>
std::vector<TRecord> TMXTQtyTable<TRecord>::ReadById(std::int32_t id) {
  zeb::TReadLock lock(FLock);
  // The full hash range under one id yields all of that owner's records. They come in order of
  // hash, not in the order they were added.
  return DecodeRange<TRecord>(id, kMinInt, id, kMaxInt, Decoder());
}

// Reads the owner's records with the caller's decoder in place of the full one, for rows that need
// only some of the texts.
template <class TRecord>
std::vector<TRecord> TMXTQtyTable<TRecord>::ReadById(std::int32_t id, TDecodeFn decode) {
  zeb::TReadLock lock(FLock);
  return DecodeRange<TRecord>(id, kMinInt, id, kMaxInt,
                              [&](std::span<const std::uint8_t> block) {
                                // The decoder is given this table's own layout, so the caller need
                                // not know which build wrote the file.
                                return decode(block, FLayout);
                              });
}

template <class TRecord>
std::vector<TRecord> TMXTQtyTable<TRecord>::ReadAll() {
  zeb::TReadLock lock(FLock);
  return DecodeAll<TRecord>(Decoder());
}

// Adds to the caller's vector instead of returning a new one, so GatherAll can reserve once and
// collect several files without copying.
template <class TRecord>
void TMXTQtyTable<TRecord>::ReadAll(std::vector<TRecord>& records) {
  zeb::TReadLock lock(FLock);
  DecodeAll(records, Decoder());
}

// The member functions above are defined in a .cpp, so each record type needs its instantiation
// here; a new type without one fails at link time.
template class TMXTQtyTable<TMXTReportQtyRecord>;
template class TMXTQtyTable<TMXTInternalQtyRecord>;
template class TMXTQtyTable<TMXTEDOQtyRecord>;
template class TMXTQtyTable<TMXTEntSumQtyRecord>;
template class TMXTQtyTable<TMXTEntBQWorkSumQtyRecord>;
template class TMXTQtyTable<TMXTEntNormWorkSumQtyRecord>;
template class TMXTQtyTable<TMXTEntReportQtyRecord>;
template class TMXTQtyTable<TMXTEntIndexQtyRecord>;
template class TMXTQtyTable<TMXTEDOPosInfoRecord>;
template class TMXTQtyTable<TMXTBQWorkQtyRecord>;
template class TMXTQtyTable<TMXTNormWorkQtyRecord>;

// ---- TMXTEDOQtyManager ----

TMXTEDOQtyManager::TMXTEDOQtyManager() = default;

// Does not go through Close, which may rethrow a failure that must not leave a destructor. An
// owner who needs to hear of such a failure calls Close first.
TMXTEDOQtyManager::~TMXTEDOQtyManager() {
  ReleaseFiles();
}

std::vector<std::string> TMXTEDOQtyManager::ListFileNames(const std::string& fileName, bool bare) {
  return orva::TORVAProject::QtyPartFileNames(fileName, bare);
}

// The index counts from 0; one beyond the list of part names makes at() throw std::out_of_range.
std::string TMXTEDOQtyManager::MakeFileName(const std::string& folder, const std::string& name,
                                            std::int32_t index, const std::string& ext) const {
  return ListFileNames(folder + name + ext, false).at(static_cast<std::size_t>(index));
}

// Closes what was open, then opens the parts in index order, each from its image in memory if
// there is one, else from disk, else as an empty part. A part that fails ends the call with an
// exception, and those opened before it remain until Close.
void TMXTEDOQtyManager::Open(const std::string& fileName, bool createMissing,
                             const TPartImages& images) {
  Close();
  const std::string folder = base::ExtractFilePath(fileName);
  const std::string name = base::ExtractFileNameOnly(fileName);
  const std::string ext = base::ExtractFileExt(fileName);
  for (std::int32_t i = 0; i < GetFileCount(); ++i) {
    const std::string path = MakeFileName(folder, name, i, ext);
    // Listed before the part is opened, so that a failure can be reported under its name.
    FFileNames.push_back(path);
    Guarded(FFileNames.size() - 1, [&] {
      // Locals are destroyed in reverse order, so on an exception the pages go before the image or
      // stream they read from.
      std::unique_ptr<base::TStream> stream;
      std::unique_ptr<zeb::IPagedFile> imageFile;
      std::unique_ptr<TPages> pages;
      // Both a missing callback and a null image lead to the file on disk.
      if (auto image = images ? images(path) : nullptr) {
        imageFile = std::make_unique<zeb::TImagePagedFile>(std::move(image));
        pages = std::make_unique<TPages>(*imageFile, GetGlobalDataSize(), false,
                                         zeb::kDefaultFrameCapacity, zeb::kDefaultMinIdleFrames);
      } else {
        const bool exists = base::FileExists(path);
        // A part that is not there reads as empty; where the folder is not ours to change it
        // stays an empty part in memory rather than a new file.
        if (exists || createMissing)
          stream = std::make_unique<base::TFileStream>(
              path, exists ? base::TFileMode::OpenReadWrite : base::TFileMode::Create);
        else
          stream = std::make_unique<base::TMemoryStream>();
        // The third argument is true when the part was not found, whether its stream is a new file
        // or memory.
        pages = std::make_unique<TPages>(*stream, GetGlobalDataSize(), !exists,
                                         zeb::kDefaultFrameCapacity, zeb::kDefaultMinIdleFrames);
      }
      try {
        // May stop part way, when some table lists already have an entry for this part and others
        // do not.
        AddFile(*pages);
      } catch (...) {
        // A damaged root fails its table; the part's tables made before must not outlive
        // its pages. The parts opened before stay open.
        TrimTables(FPageManagers.size());
        throw;
      }
      // Moving a unique_ptr leaves the object at its address, so the references held by the tables
      // and pages stay valid. FPageManagers grows only after the tables are complete, which makes
      // its size the number of usable parts.
      if (stream) FStreams.push_back(std::move(stream));
      if (imageFile) FImageFiles.push_back(std::move(imageFile));
      FPageManagers.push_back(std::move(pages));
    });
  }
}

// Always throws. An index beyond the known files gives an empty part name rather than a second
// error.
void TMXTEDOQtyManager::RaiseFileFailure(std::size_t file, const std::string& cause) const {
  // The part by its own name: the folder is a working copy the user never picked.
  const std::string part =
      file < FFileNames.size() ? base::ExtractFileName(FFileNames[file]) : std::string();
  throw EMXTQtyFileException(FOwnerText.empty()
                                 ? base::Format(kMsgQtyFileUnreadableBare, {part, cause})
                                 : base::Format(kMsgQtyFileUnreadable, {FOwnerText, part, cause}));
}

// Adds one table to each of the lists, so the same index means the same part in all of them. The
// last argument is the offset of the table's roots, 8 times its number: table 10 is at 80. A new
// kind of table also has to be added to TrimTables and ReleaseFiles.
void TMXTEDOQtyManager::AddFile(TPages& pages) {
  FReportBill.push_back(CreateReportQtyTable(pages, FLock, 0));
  FInternalBill.push_back(CreateInternalQtyTable(pages, FLock, 8));
  FReportNorm.push_back(CreateReportQtyTable(pages, FLock, 16));
  FInternalNorm.push_back(CreateInternalQtyTable(pages, FLock, 24));
  FEDOBill.push_back(CreateEDOQtyTable(pages, FLock, 32));
  FEDONorm.push_back(CreateEDOQtyTable(pages, FLock, 40));
  FEntSumBill.push_back(CreateEntSumQtyTable(pages, FLock, 48));
  FEntSumNorm.push_back(CreateEntSumQtyTable(pages, FLock, 56));
  FEntBQWorkSum.push_back(CreateEntBQWorkSumQtyTable(pages, FLock, 64));
  FEntNormWorkSum.push_back(CreateEntNormWorkSumQtyTable(pages, FLock, 72));
  FEntReport.push_back(CreateEntReportQtyTable(pages, FLock, 80));
  FEntIndex.push_back(CreateEntIndexQtyTable(pages, FLock, 88));
  FPosInfo.push_back(CreateEDOPosInfoTable(pages, FLock, 96));
  FBQWork.push_back(CreateBQWorkQtyTable(pages, FLock, 104));
  FNormWork.push_back(CreateNormWorkQtyTable(pages, FLock, 112));
}

// Cuts back the lists that AddFile made too long. With two parts open and a third that failed at
// its fourth table, three lists hold 3 entries and are cut to 2. Shorter lists are left alone,
// since resize would fill them with null tables.
void TMXTEDOQtyManager::TrimTables(std::size_t fileCount) noexcept {
  auto trim = [fileCount](auto&... lists) {
    ((lists.size() > fileCount ? lists.resize(fileCount) : void()), ...);
  };
  trim(FReportBill, FInternalBill, FReportNorm, FInternalNorm, FEDOBill, FEDONorm, FEntSumBill,
       FEntSumNorm, FEntBQWorkSum, FEntNormWorkSum, FEntReport, FEntIndex, FPosInfo, FBQWork,
       FNormWork);
}

// The order matters: tables refer to page managers, and these to streams or images, so each group
// goes before what it stands on.
void TMXTEDOQtyManager::ReleaseFiles() noexcept {
  FReportBill.clear();
  FInternalBill.clear();
  FReportNorm.clear();
  FInternalNorm.clear();
  FEDOBill.clear();
  FEDONorm.clear();
  FEntSumBill.clear();
  FEntSumNorm.clear();
  FEntBQWorkSum.clear();
  FEntNormWorkSum.clear();
  FEntReport.clear();
  FEntIndex.clear();
  FPosInfo.clear();
  FBQWork.clear();
  FNormWork.clear();
  FFileNames.clear();
  FPageManagers.clear();
  FStreams.clear();
  FImageFiles.clear();
}

void TMXTEDOQtyManager::DropCachedPages() {
  for (auto& pages : FPageManagers) pages->DropCachedPages();
}

// An index beyond the open parts is ignored.
void TMXTEDOQtyManager::DropCachedPages(std::size_t file) {
  if (file < FPageManagers.size()) FPageManagers[file]->DropCachedPages();
}

// Closes each part even if another fails, then rethrows the first failure. By then everything is
// released, so the manager is empty whether or not the call throws.
void TMXTEDOQtyManager::Close() {
  std::exception_ptr failure;
  // Tables first: they must be gone before their page managers close.
  auto pages = std::move(FPageManagers);
  // Held in locals, the pages and streams survive ReleaseFiles, which then destroys just the
  // tables and the names.
  auto streams = std::move(FStreams);
  auto imageFiles = std::move(FImageFiles);
  FPageManagers.clear();
  FStreams.clear();
  FImageFiles.clear();
  ReleaseFiles();
  for (auto& manager : pages) {
    try {
      // Closed explicitly so that an error can be caught and kept.
      manager->Close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  pages.clear();
  streams.clear();
  imageFiles.clear();
  if (failure) std::rethrow_exception(failure);
}

// Chooses the part by the owner id modulo the number of parts. Reading and writing both route
// through here, so a change would hide records already stored.
std::size_t TMXTEDOQtyManager::FileOf(std::int32_t id, std::size_t listCount) const {
  if (listCount == 0) throw EMXTQtyStoreException("工程量文件未打开");
  const std::int64_t n = static_cast<std::int64_t>(listCount);
  // The sum is made in 64 bits so that large ids cannot overflow. With 8 parts, id -3 gives 5,
  // while id -13 gives a remainder of -5, which is raised to 3.
  const std::int64_t slot = (std::int64_t{GetFileCount()} + id) % n;
  return static_cast<std::size_t>(slot < 0 ? slot + n : slot);
}

TMXTReportQtyRecordDynArray TMXTEDOQtyManager::GetReportQty(bool isBill, std::int32_t id) {
  auto& tables = isBill ? FReportBill : FReportNorm;
  // Worked out before Guarded, which needs the part's index to name it; a store that is not open
  // is reported by FileOf itself.
  const std::size_t file = FileOf(id, tables.size());
  return Guarded(file, [&] { return tables[file]->ReadById(id); });
}

// Like GetReportQty, but the expressions and Text1 come back empty.
TMXTReportQtyRecordDynArray TMXTEDOQtyManager::GetReportQtyForRows(bool isBill, std::int32_t id) {
  auto& tables = isBill ? FReportBill : FReportNorm;
  const std::size_t file = FileOf(id, tables.size());
  return Guarded(file, [&] { return tables[file]->ReadById(id, &DecodeReportQtyForRows); });
}

TMXTEDOQtyRecordDynArray TMXTEDOQtyManager::GetEDOQty(bool isBill, std::int32_t id) {
  auto& tables = isBill ? FEDOBill : FEDONorm;
  const std::size_t file = FileOf(id, tables.size());
  return Guarded(file, [&] { return tables[file]->ReadById(id); });
}

namespace {

// The part file of owners ascending, each once, that lie in one part; refused otherwise.
template <class TFileOf>
std::size_t PartOfOwners(std::span<const std::int32_t> ids, TFileOf fileOf) {
  // The first id decides the part, so the list must not be empty.
  const std::size_t file = fileOf(ids.front());
  // With 8 parts, ids 3, 11, 19 pass; 3, 4 are refused for lying in two parts, and 11, 3 or 3, 3
  // for their order.
  for (std::size_t k = 1; k < ids.size(); ++k)
    if (ids[k] <= ids[k - 1] || fileOf(ids[k]) != file)
      throw EMXTQtyStoreException("工程量读取的图元不属于同一文件或顺序不对");
  return file;
}

}  // namespace

// The ids must not be empty; ReadReportQtyForRows returns before calling this when they are.
std::size_t TMXTEDOQtyManager::ReportPartOf(bool isBill, std::span<const std::int32_t> ids) const {
  const std::size_t files = (isBill ? FReportBill : FReportNorm).size();
  return PartOfOwners(ids, [&](std::int32_t id) { return FileOf(id, files); });
}

void TMXTEDOQtyManager::ReadReportQtyForRows(bool isBill, std::span<const std::int32_t> ids,
                                             const TTakeReportQty& take) {
  if (ids.empty()) return;
  auto& tables = isBill ? FReportBill : FReportNorm;
  const std::size_t file = ReportPartOf(isBill, ids);
  Guarded(file, [&] { tables[file]->ReadByIds(ids, &DecodeReportQtyForRows, take); });
}

// Takes the same kind of id list as ReadReportQtyForRows, but passes no decoder of its own.
void TMXTEDOQtyManager::ReadEDOQty(bool isBill, std::span<const std::int32_t> ids,
                                   const TTakeEDOQty& take) {
  if (ids.empty()) return;
  auto& tables = isBill ? FEDOBill : FEDONorm;
  const std::size_t file =
      PartOfOwners(ids, [&](std::int32_t id) { return FileOf(id, tables.size()); });
  Guarded(file, [&] { tables[file]->ReadByIds(ids, take); });
}

TMXTReportQtyRecordDynArray TMXTEDOQtyManager::GetReportQtyByCode(bool isBill, std::int32_t id,
                                                                  const std::string& code) {
  auto& tables = isBill ? FReportBill : FReportNorm;
  const std::size_t file = FileOf(id, tables.size());
  return Guarded(file, [&] { return tables[file]->ReadByCode(id, code); });
}

TMXTInternalQtyRecordDynArray TMXTEDOQtyManager::GetInternalQtyByCode(bool isBill, std::int32_t id,
                                                                      const std::string& code) {
  auto& tables = isBill ? FInternalBill : FInternalNorm;
  const std::size_t file = FileOf(id, tables.size());
  return Guarded(file, [&] { return tables[file]->ReadByCode(id, code); });
}

// Asks every part for the id instead of working out one with FileOf, and appends what it finds to
// the records already there.
void TMXTEDOQtyManager::ReadPosInfos(std::int32_t id, TMXTEDOPosInfoRecordDynArray& records) {
  for (std::size_t file = 0; file < FPosInfo.size(); ++file) {
    auto more = Guarded(file, [&] { return FPosInfo[file]->ReadById(id); });
    records.insert(records.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
  }
}

// Every record of each file's table appended in file order, decoded in place.
template <class TRecord>
void TMXTEDOQtyManager::GatherAll(TTables<TMXTQtyTable<TRecord>>& tables,
                                  std::vector<TRecord>& records) {
  // Room for all at once: growing a large array of records file by file moves it again and
  // again into fresh memory.
  std::size_t total = records.size();
  // The count starts from the records the caller already has, since reserve takes the full size
  // and not the extra room.
  for (std::size_t file = 0; file < tables.size(); ++file)
    total += static_cast<std::size_t>(Guarded(file, [&] { return tables[file]->Count(); }));
  records.reserve(total);
  for (std::size_t file = 0; file < tables.size(); ++file)
    Guarded(file, [&] { tables[file]->ReadAll(records); });
}

void TMXTEDOQtyManager::GatherEntBQWorkSum(TMXTEntBQWorkSumQtyRecordDynArray& records) {
  GatherAll(FEntBQWorkSum, records);
}

void TMXTEDOQtyManager::GatherEntNormWorkSum(TMXTEntNormWorkSumQtyRecordDynArray& records) {
  GatherAll(FEntNormWorkSum, records);
}

void TMXTEDOQtyManager::GatherEntReport(TMXTEntReportQtyRecordDynArray& records) {
  GatherAll(FEntReport, records);
}

// The factories of the current store give the oldest layouts; the readers of later builds
// override them.
#define MXT_QTY_FACTORY(Owner, Method, Table, Layout)                                     \
  std::unique_ptr<Table> Owner::Method(TPages& pages, TLock& lock, std::int32_t offset) { \
    return std::make_unique<Table>(pages, lock, offset, TMXTQtyLayout::Layout);           \
  }
// Base is final for internal, work-item, index, bill work and norm work quantities, whose stored
// forms ignore the layout. The other six depend on it: a report block of 45 bytes read as
// Build1858_6 would lack its last 4 bytes and be refused.
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateReportQtyTable, TMXTReportQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateEntReportQtyTable, TMXTEntReportQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateEDOPosInfoTable, TMXTEDOPosInfoTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateInternalQtyTable, TMXTInternalQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateEDOQtyTable, TMXTEDOQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateEntSumQtyTable, TMXTEntSumQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateEntBQWorkSumQtyTable, TMXTEntBQWorkSumQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateEntNormWorkSumQtyTable, TMXTEntNormWorkSumQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateEntIndexQtyTable, TMXTEntIndexQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateBQWorkQtyTable, TMXTBQWorkQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager, CreateNormWorkQtyTable, TMXTNormWorkQtyTable, Base)
MXT_QTY_FACTORY(TMXTEDOQtyManager1858_2, CreateEntReportQtyTable, TMXTEntReportQtyTable,
                Build1858_2)
MXT_QTY_FACTORY(TMXTEDOQtyManager1858_5, CreateEntReportQtyTable, TMXTEntReportQtyTable,
                Build1858_5)
MXT_QTY_FACTORY(TMXTEDOQtyManager1858_6, CreateReportQtyTable, TMXTReportQtyTable, Build1858_6)
MXT_QTY_FACTORY(TMXTEDOQtyManager1858_6, CreateEntReportQtyTable, TMXTEntReportQtyTable,
                Build1858_6)
MXT_QTY_FACTORY(TMXTEDOQtyManager1858_6, CreateEDOPosInfoTable, TMXTEDOPosInfoTable, Build1858_6)
MXT_QTY_FACTORY(TMXTEDOQtyManager1858_7, CreateEntSumQtyTable, TMXTEntSumQtyTable, Build1858_7)
MXT_QTY_FACTORY(TMXTEDOQtyManager1858_7, CreateEntBQWorkSumQtyTable, TMXTEntBQWorkSumQtyTable,
                Build1858_7)
MXT_QTY_FACTORY(TMXTEDOQtyManager1858_7, CreateEntNormWorkSumQtyTable, TMXTEntNormWorkSumQtyTable,
                Build1858_7)
#undef MXT_QTY_FACTORY

bool TMXTEDOQtyManager::HoldsElementQuantities() {
  // Stops at the first table with an entry. With no part open the lists are empty and the answer
  // is false.
  const auto holds = [](auto& tables) {
    for (auto& table : tables)
      if (!table->IsEmpty()) return true;
    return false;
  };
  return holds(FEDOBill) || holds(FEDONorm) || holds(FEntReport);
}

// ---- readers by build ----

std::vector<std::string> TMXTEDOQtyManagerLessThan1858::ListFileNames(const std::string&, bool) {
  return {"ProjData.Qty"};
}

// Needed besides ListFileNames: the inherited MakeFileName is const and calls a ListFileNames that
// is not, so that one is static and the call would never reach this class's list.
std::string TMXTEDOQtyManagerLessThan1858::MakeFileName(const std::string& folder,
                                                        const std::string&, std::int32_t,
                                                        const std::string&) const {
  return folder + "ProjData.Qty";
}

// Chooses the reader from the third and fourth fields of the version text. "1.0.5.1858" has
// revision 5 and build 1858 and gets the 1858_5 reader; an empty text counts as build 0 and gets
// the one-file reader.
std::unique_ptr<TMXTEDOQtyManager> TMXTEDOQtyManagerFactory::CreateForBuild(
    const std::string& versionText) {
  const auto fields = base::SplitString(versionText, '.');
  // Fields count from 1; one that is missing or not a number reads as 0.
  auto field = [&](std::size_t number) {
    int value = 0;
    if (number > fields.size() || !base::TryStrToInt(fields[number - 1], value)) return 0;
    return value;
  };
  const int revision = field(3);
  const int build = field(4);
  if (build < 1858) return std::make_unique<TMXTEDOQtyManagerLessThan1858>();
  if (build == 1858 && (revision == 0 || revision == 1))
    return std::make_unique<TMXTEDOQtyManager1858_0>();
  if (build == 1858 && revision >= 2 && revision <= 4)
    return std::make_unique<TMXTEDOQtyManager1858_2>();
  if (build == 1858 && (revision == 5 || revision == 6))
    return std::make_unique<TMXTEDOQtyManager1858_5>();
  // Reached by builds after 1858 as well as by build 1858 from revision 7 on.
  return std::make_unique<TMXTEDOQtyManager1858_7>();
}

// ---- TMXTEDOQtyStoreWriter ----

namespace {
// Into the table of the file that owner id routes to.
template <class TTables, class TRecord>
void Put(const TMXTEDOQtyManager& store, TTables& tables, std::int32_t id, std::uint32_t hash,
         const TRecord& record) {
  // Routed with the same list size the readers use, so a record lands in the part where they look
  // for its owner.
  tables[store.FileOf(id, tables.size())]->Insert(id, hash, record);
}
}  // namespace

// The key takes its hash from the code with a-z upper-cased, so "ab" and "AB" both give 326 and
// share a key.
void TMXTEDOQtyStoreWriter::AddReportQty(bool isBill, const TMXTReportQtyRecord& record) {
  Put(FStore, isBill ? FStore.FReportBill : FStore.FReportNorm, record.Id, QtyCodeHash(record.Code),
      record);
}

void TMXTEDOQtyStoreWriter::AddInternalQty(bool isBill, const TMXTInternalQtyRecord& record) {
  Put(FStore, isBill ? FStore.FInternalBill : FStore.FInternalNorm, record.Id,
      QtyCodeHash(record.Code), record);
}

// The second half of the key is the work item id itself, so an owner's records come back in the
// order of those ids.
void TMXTEDOQtyStoreWriter::AddEDOQty(bool isBill, const TMXTEDOQtyRecord& record) {
  Put(FStore, isBill ? FStore.FEDOBill : FStore.FEDONorm, record.Id,
      static_cast<std::uint32_t>(record.WorkQtyItemId), record);
}

// This record has no code, so Text1 supplies the hash.
void TMXTEDOQtyStoreWriter::AddPosInfo(const TMXTEDOPosInfoRecord& record) {
  Put(FStore, FStore.FPosInfo, record.Id, QtyCodeHash(record.Text1), record);
}

// The record has no Id field, so the element id is passed separately; it selects the part and goes
// into the key.
void TMXTEDOQtyStoreWriter::AddEntBQWorkSum(std::int32_t elementId,
                                            const TMXTEntBQWorkSumQtyRecord& record) {
  Put(FStore, FStore.FEntBQWorkSum, elementId, QtyCodeHash(record.Code), record);
}

void TMXTEDOQtyStoreWriter::AddEntNormWorkSum(std::int32_t elementId,
                                              const TMXTEntNormWorkSumQtyRecord& record) {
  Put(FStore, FStore.FEntNormWorkSum, elementId, QtyCodeHash(record.Code), record);
}

void TMXTEDOQtyStoreWriter::AddEntReport(const TMXTEntReportQtyRecord& record) {
  Put(FStore, FStore.FEntReport, record.Id, QtyCodeHash(record.Code), record);
}

}  // namespace mxt
