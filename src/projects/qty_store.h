#pragma once

// The quantity store of a takeoff project: paged block-store files of fifteen B+-tree tables
// each, keyed by (owner id, code hash), holding the quantities the takeoff product computed
// for every drawn element. This program only reads them; Insert exists for the tests and the
// sample generator (TMXTEDOQtyStoreWriter).
//
// Records of owner Id live in file (FileCount + Id) mod N. All tables of a store share one
// read-write lock, held in read mode for each whole search and decode.

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "platform/block_manager.h"
#include "platform/bp_tree.h"
#include "platform/detail_bytes.h"
#include "platform/large_alloc.h"
#include "platform/page_manager.h"
#include "projects/qty_records.h"

namespace base {
class TMemoryImage;
class TStream;
class TTaskBatch;
}  // namespace base

namespace mxt {

// Keys of two little-endian int32, Id then CodeHash, each compared as signed.
class TMXTIDCodeKeyBPTreeNode : public zeb::TBPTreeNode {
 public:
  int Compare(const void* a, const void* b) const override;

 protected:
  void InitKeySize() override { FKeySize = 8; }
};

// A table kept in a paged file: a block per record, a B+ tree from key to block, and both
// roots in 8 bytes of the file's global data area at RootOffset.
class TMXTFileBaseTable {
 public:
  TMXTFileBaseTable(zeb::TPageManager& pageManager, std::int32_t rootOffset,
                    zeb::TReadWriteLocker& lock);
  virtual ~TMXTFileBaseTable();
  TMXTFileBaseTable(const TMXTFileBaseTable&) = delete;
  TMXTFileBaseTable& operator=(const TMXTFileBaseTable&) = delete;

  // Removes every record; both roots become 0.
  void Clear();
  // The number of records (a walk over the tree's leaves).
  std::int32_t Count();
  bool IsEmpty();
  std::int32_t RootOffset() const noexcept { return FRootOffset; }

 protected:
  // The records under every key from (lowId, lowHash) to (highId, highHash), both included,
  // each decoded into its place in key order. The keys are walked a leaf at a time and the
  // blocks read together, each block page once in page order, rather than one lookup per
  // record. The caller holds the lock.
  // Appended to records, which are left as they were when a block cannot be read or decoded.
  template <class TRecord, class TDecode>
  void DecodeRange(std::vector<TRecord>& records, std::int32_t lowId, std::int32_t lowHash,
                   std::int32_t highId, std::int32_t highHash, TDecode decode) {
    AppendDecoded(RangeAddresses(lowId, lowHash, highId, highHash), records, decode);
  }
  template <class TRecord, class TDecode>
  std::vector<TRecord> DecodeRange(std::int32_t lowId, std::int32_t lowHash, std::int32_t highId,
                                   std::int32_t highHash, TDecode decode) {
    std::vector<TRecord> records;
    DecodeRange(records, lowId, lowHash, highId, highHash, decode);
    return records;
  }
  // The records of many owners, ids ascending and each once, as DecodeRange lists each
  // owner's: take(k, records) gets those of ids[k], owner after owner. Owners near one another
  // share one walk over the tree's leaves and one read of their blocks, each page once, where
  // an owner at a time searched the tree, sorted its blocks and hinted its pages anew. The
  // caller holds the lock. A failure raises; the owners of the runs before it are taken.
  template <class TRecord, class TDecode, class TTake>
  void DecodeOwners(std::span<const std::int32_t> ids, TDecode decode, TTake take) {
    std::vector<std::size_t> ends;
    std::vector<std::vector<TRecord>> owners;
    std::vector<TRecord*> places;
    for (std::size_t begin = 0; begin < ids.size();) {
      const std::size_t end = OwnerRunEnd(ids, begin);
      const auto run = ids.subspan(begin, end - begin);
      const TAddresses addresses = OwnerAddresses(run, ends);
      owners.clear();
      owners.resize(run.size());
      places.resize(addresses.size());
      for (std::size_t k = 0, from = 0; k < run.size(); from = ends[k++]) {
        owners[k].resize(ends[k] - from);
        for (std::size_t j = from; j < ends[k]; ++j) places[j] = &owners[k][j - from];
      }
      ReadBlocks(addresses, [&](std::size_t i, const std::uint8_t* data, std::int32_t size) {
        *places[i] = decode(std::span<const std::uint8_t>(data, static_cast<std::size_t>(size)));
      });
      for (std::size_t k = 0; k < run.size(); ++k) take(begin + k, std::move(owners[k]));
      begin = end;
    }
  }
  // DecodeOwners into one array: the records of the owners are appended to out, owner after
  // owner, and take(k, from, to) gets where those of ids[k] lie in out, [from, to). No array
  // is made per owner, for a reader that keeps the records of many owners for a while. A
  // failure raises, out cut back to the records of the owners taken before it.
  template <class TRecord, class TDecode, class TTake>
  void DecodeOwnersInto(std::span<const std::int32_t> ids, TDecode decode,
                        std::vector<TRecord>& out, TTake take) {
    std::vector<std::size_t> ends;
    for (std::size_t begin = 0; begin < ids.size();) {
      const std::size_t end = OwnerRunEnd(ids, begin);
      const auto run = ids.subspan(begin, end - begin);
      const TAddresses addresses = OwnerAddresses(run, ends);
      const std::size_t first = out.size();
      AppendDecoded(addresses, out, decode);
      for (std::size_t k = 0, from = 0; k < run.size(); from = ends[k++])
        take(begin + k, first + from, first + ends[k]);
      begin = end;
    }
  }
  template <class TRecord, class TDecode>
  void DecodeAll(std::vector<TRecord>& records, TDecode decode) {
    DecodeRange(records, kMinKeyHalf, kMinKeyHalf, kMaxKeyHalf, kMaxKeyHalf, decode);
  }
  template <class TRecord, class TDecode>
  std::vector<TRecord> DecodeAll(TDecode decode) {
    return DecodeRange<TRecord>(kMinKeyHalf, kMinKeyHalf, kMaxKeyHalf, kMaxKeyHalf, decode);
  }
  // Every entry, for the writers; the caller holds the lock.
  std::unique_ptr<zeb::TIndexInfoList> FindAll();
  // Stores one encoded record under (id, codeHash), taking the lock for writing. When the key
  // cannot be inserted the block is freed again before the failure goes on.
  void InsertBlock(std::int32_t id, std::uint32_t codeHash, const std::vector<std::uint8_t>& bytes);
  // Encoded records one after another, each with its key.
  struct TBlockBatch {
    std::vector<std::uint8_t> Bytes;
    // Where each record ends in Bytes.
    std::vector<std::size_t> Ends;
    // Eight bytes per record, the tree key: id, then code hash.
    std::vector<std::uint8_t> Keys;
    void AddKey(std::int32_t id, std::int32_t codeHash) {
      const std::size_t at = Keys.size();
      Keys.resize(at + 8);
      zeb::detail::PutI32(Keys.data() + at, id);
      zeb::detail::PutI32(Keys.data() + at + 4, codeHash);
    }
    void Clear() {
      Bytes.clear();
      Ends.clear();
      Keys.clear();
    }
  };
  // Stores the batch's records in order, the same as InsertBlock one at a time, under one
  // hold of the lock. A failure leaves the records before it stored.
  void InsertBlocks(const TBlockBatch& batch);
  // Stores batches of records in order into a table that holds none, as InsertBlocks would
  // for reading: the table reads back the same records in the same order. Its pages differ:
  // the blocks go one after another into pages appended in a row (no search for room in
  // earlier pages), and the tree is built once at Finish from the sorted keys, bottom up,
  // instead of insert by insert. Until Finish the records are not found (the tree is empty).
  // A table that holds records when the fill starts is filled through InsertBlocks instead.
  // A failure marks the store's session failed, as one of InsertBlocks does, and frees the
  // blocks written so far: the table is left empty.
  class TFill {
   public:
    // expected: how many records the batches will bring (room is taken for their keys).
    TFill(TMXTFileBaseTable& table, std::size_t expected);
    ~TFill();
    TFill(const TFill&) = delete;
    TFill& operator=(const TFill&) = delete;
    void Add(const TBlockBatch& batch);
    void Finish();

   private:
    // After a failure: frees the blocks written so far (the table is empty again).
    void Abandon() noexcept;
    // Has a helper fault the entries' room in ahead of the writing (see there).
    void FaultInEntries();
    // Sixteen bytes a record: a save fills its tables when the comparison holds the most.
    struct TEntry {
      std::uint64_t Key;  // id, then code hash, each flipped to order as unsigned
      std::uint32_t Order;
      // The block: its page's index in FPages, shifted past the offset in the page.
      std::uint32_t Where;
    };
    zeb::TBlockAddress AddressOf(const TEntry& entry) const {
      return {FPages[entry.Where >> 12], static_cast<std::int32_t>(entry.Where & 0xFFFu)};
    }
    TMXTFileBaseTable& FTable;
    bool FInOneGo = false;
    std::vector<TEntry> FEntries;
    // The pages the blocks went to, each where its first block was written.
    std::vector<std::int32_t> FPages;
    std::unique_ptr<base::TTaskBatch> FFaultIn;
    std::atomic<bool> FFaultInTaken{false};
  };

  zeb::TReadWriteLocker& FLock;

 private:
  using TAddresses = std::vector<zeb::TBlockAddress, zeb::TLargeAllocator<zeb::TBlockAddress>>;
  static constexpr std::int32_t kMinKeyHalf = std::numeric_limits<std::int32_t>::min();
  static constexpr std::int32_t kMaxKeyHalf = std::numeric_limits<std::int32_t>::max();

  TAddresses RangeAddresses(std::int32_t lowId, std::int32_t lowHash, std::int32_t highId,
                            std::int32_t highHash);
  // Where the run of owners that starts at ids[begin] ends: owners apart by more than a few
  // others are searched apart rather than walking over the others' keys, and a run is kept
  // short enough for its records to be read together.
  static std::size_t OwnerRunEnd(std::span<const std::int32_t> ids, std::size_t begin);
  // The addresses of the records of every owner of ids (ascending) in key order, from one
  // walk over their range; ends[k]: where the addresses of ids[k] end.
  TAddresses OwnerAddresses(std::span<const std::int32_t> ids, std::vector<std::size_t>& ends);
  void ReadBlocks(std::span<const zeb::TBlockAddress> addresses,
                  const zeb::TBlockManager::TBlockVisitor& visit);
  // The blocks at the addresses decoded and appended to records in their order; records are
  // left as they were when a block cannot be read or decoded.
  template <class TRecord, class TDecode>
  void AppendDecoded(std::span<const zeb::TBlockAddress> addresses, std::vector<TRecord>& records,
                     TDecode& decode) {
    const std::size_t first = records.size();
    records.resize(first + addresses.size());
    try {
      ReadBlocks(addresses, [&](std::size_t i, const std::uint8_t* data, std::int32_t size) {
        records[first + i] =
            decode(std::span<const std::uint8_t>(data, static_cast<std::size_t>(size)));
      });
    } catch (...) {
      records.resize(first);
      throw;
    }
  }
  void WriteRoot(std::int32_t half, std::int32_t page);

  zeb::TPageManager& FPageManager;
  std::int32_t FRootOffset;
  std::unique_ptr<zeb::TBlockManager> FBlocks;
  std::unique_ptr<zeb::TBPTree> FTree;
};

// Record types found by code.
template <class TRecord>
concept TMXTCodedRecord = requires(const TRecord& r) {
  r.Code;
};

// A table of one record type. The layout says which build's stored form its codec reads
// and writes.
template <class TRecord>
class TMXTQtyTable : public TMXTFileBaseTable {
 public:
  TMXTQtyTable(zeb::TPageManager& pageManager, zeb::TReadWriteLocker& lock, std::int32_t rootOffset,
               TMXTQtyLayout layout)
      : TMXTFileBaseTable(pageManager, rootOffset, lock), FLayout(layout) {}

  virtual std::vector<std::uint8_t> Encode(const TRecord& record) const {
    return EncodeQtyRecord(record, FLayout);
  }
  virtual TRecord Decode(std::span<const std::uint8_t> block) const {
    return DecodeQtyRecord<TRecord>(block, FLayout);
  }
  TMXTQtyLayout Layout() const noexcept { return FLayout; }

  // Every record of the owner, by code hash.
  std::vector<TRecord> ReadById(std::int32_t id);
  // The same, each block decoded by decode in the table's layout.
  using TDecodeFn = TRecord (*)(std::span<const std::uint8_t>, TMXTQtyLayout);
  std::vector<TRecord> ReadById(std::int32_t id, TDecodeFn decode);
  // ReadById for many owners at once, ids ascending and each once: take(k, records) gets
  // what ReadById answers for ids[k] (see DecodeOwners).
  template <class TTake>
  void ReadByIds(std::span<const std::int32_t> ids, TTake take) {
    zeb::TReadLock lock(FLock);
    DecodeOwners<TRecord>(ids, Decoder(), take);
  }
  template <class TTake>
  void ReadByIds(std::span<const std::int32_t> ids, TDecodeFn decode, TTake take) {
    zeb::TReadLock lock(FLock);
    DecodeOwners<TRecord>(
        ids, [&](std::span<const std::uint8_t> block) { return decode(block, FLayout); }, take);
  }
  // ReadByIds into one array, each record decoded by decode and made into what make answers
  // for it: take(k, from, to) gets where those of ids[k] lie in out (see DecodeOwnersInto).
  template <class TOut, class TMake, class TTake>
  void ReadByIdsInto(std::span<const std::int32_t> ids, TDecodeFn decode, TMake make,
                     std::vector<TOut>& out, TTake take) {
    zeb::TReadLock lock(FLock);
    DecodeOwnersInto<TOut>(
        ids, [&](std::span<const std::uint8_t> block) { return make(decode(block, FLayout)); }, out,
        take);
  }
  // The records of the owner whose code equals code without regard to ASCII case; records
  // of another code with the same hash are dropped.
  // (A member template, so that instantiating the class leaves it out for types without code.)
  template <class TSame = TRecord>
  requires TMXTCodedRecord<TSame> std::vector<TRecord> ReadByCode(std::int32_t id,
                                                                  const std::string& code) {
    zeb::TReadLock lock(FLock);
    const auto hash = static_cast<std::int32_t>(QtyCodeHash(code));
    std::vector<TRecord> records = DecodeRange<TRecord>(id, hash, id, hash, Decoder());
    std::erase_if(records, [&](const TRecord& r) { return !base::SameText(r.Code, code); });
    return records;
  }
  // Every record in key order.
  std::vector<TRecord> ReadAll();
  // The same appended to records (decoded in place: a large table is not moved once more).
  void ReadAll(std::vector<TRecord>& records);
  // Every record in key order made into what make answers for it, appended to out: for a
  // reader that keeps a few fields of many records.
  template <class TOut, class TMake>
  void ReadAllAs(std::vector<TOut>& out, TMake make) {
    zeb::TReadLock lock(FLock);
    DecodeAll(out, [&](std::span<const std::uint8_t> block) { return make(Decode(block)); });
  }
  void Insert(std::int32_t id, std::uint32_t codeHash, const TRecord& record) {
    InsertBlock(id, codeHash, Encode(record));
  }

 private:
  auto Decoder() const {
    return [this](std::span<const std::uint8_t> block) { return Decode(block); };
  }
  TMXTQtyLayout FLayout;
};

using TMXTReportQtyTable = TMXTQtyTable<TMXTReportQtyRecord>;
using TMXTInternalQtyTable = TMXTQtyTable<TMXTInternalQtyRecord>;
using TMXTEDOQtyTable = TMXTQtyTable<TMXTEDOQtyRecord>;
using TMXTEntSumQtyTable = TMXTQtyTable<TMXTEntSumQtyRecord>;
using TMXTEntBQWorkSumQtyTable = TMXTQtyTable<TMXTEntBQWorkSumQtyRecord>;
using TMXTEntNormWorkSumQtyTable = TMXTQtyTable<TMXTEntNormWorkSumQtyRecord>;
using TMXTEntReportQtyTable = TMXTQtyTable<TMXTEntReportQtyRecord>;
using TMXTEntIndexQtyTable = TMXTQtyTable<TMXTEntIndexQtyRecord>;
using TMXTEDOPosInfoTable = TMXTQtyTable<TMXTEDOPosInfoRecord>;
using TMXTBQWorkQtyTable = TMXTQtyTable<TMXTBQWorkQtyRecord>;
using TMXTNormWorkQtyTable = TMXTQtyTable<TMXTNormWorkQtyRecord>;

class TMXTEDOQtyStoreWriter;

// The store as the current builds write it (eight files). The readers for older builds
// derive from it and override the file naming or the table factories.
class TMXTEDOQtyManager {
 public:
  TMXTEDOQtyManager();
  virtual ~TMXTEDOQtyManager();
  TMXTEDOQtyManager(const TMXTEDOQtyManager&) = delete;
  TMXTEDOQtyManager& operator=(const TMXTEDOQtyManager&) = delete;

  static constexpr std::int32_t GetGlobalDataSize() { return 120; }
  static std::int32_t GetFileCountOf() { return 8; }
  // The part files of the store named fileName ("ProjData.Qty" gives "ProjData_ 0.Qty" ..
  // "ProjData_ 7.Qty"), without folder when bare.
  static std::vector<std::string> ListFileNames(const std::string& fileName, bool bare);

  // The same, answered by the class of this store.
  virtual std::int32_t GetFileCount() const { return GetFileCountOf(); }
  virtual std::vector<std::string> FileNames(const std::string& fileName, bool bare) const {
    return ListFileNames(fileName, bare);
  }
  virtual std::string MakeFileName(const std::string& folder, const std::string& name,
                                   std::int32_t index, const std::string& ext) const;

  // Whose store this is, for the refusals (for example "审核工程[/p/A.MXT9]").
  void SetOwnerText(std::string text) { FOwnerText = std::move(text); }
  const std::string& OwnerText() const noexcept { return FOwnerText; }

  // Closes, then opens (or creates empty) every part file of fileName. A part that cannot be
  // opened (one whose global data area is not 120 bytes: "全局数据大小错误") raises
  // EMXTQtyFileException naming the owner, the part and the cause; the parts opened before
  // stay open. The reads below raise the same when a part's pages, tree or records are
  // damaged. Without createMissing a missing part is an empty one in memory and no file is
  // made. images: where a part is held in memory (the image by the part's full name, nil for
  // none), it is read there rather than from a file; the image is the session's working copy.
  using TPartImages = std::function<std::shared_ptr<base::TMemoryImage>(const std::string& path)>;
  void Open(const std::string& fileName, bool createMissing = true,
            const TPartImages& images = {});
  // Frees the tables and closes the files; a failure to write a file back raises after all
  // are closed.
  void Close();
  bool IsOpen() const noexcept { return !FPageManagers.empty(); }
  // Frees what the parts' page caches hold for pages nobody reads now, once a bulk reading
  // is done; later reads fill them again.
  void DropCachedPages();
  // The same for one part file (below TableFileCount()).
  void DropCachedPages(std::size_t file);
  // The full names of the part files, filled by Open.
  const std::vector<std::string>& OpenFileNames() const noexcept { return FFileNames; }
  // The index of the file that holds owner id among listCount open files.
  std::size_t FileOf(std::int32_t id, std::size_t listCount) const;

  TMXTReportQtyRecordDynArray GetReportQty(bool isBill, std::int32_t id);
  // The same with only the texts a comparison's quantity row reads (DecodeReportQtyForRows).
  TMXTReportQtyRecordDynArray GetReportQtyForRows(bool isBill, std::int32_t id);
  TMXTEDOQtyRecordDynArray GetEDOQty(bool isBill, std::int32_t id);
  // Those of many owners of one part file at once, ids ascending and each once: take(k,
  // records) gets what GetReportQtyForRows or GetEDOQty answers for ids[k]. Owners close to
  // one another are read together. Owners of different parts are refused. A failure raises
  // as the reads one by one do; the owners taken before it stay taken.
  using TTakeReportQty = std::function<void(std::size_t, TMXTReportQtyRecordDynArray&&)>;
  using TTakeEDOQty = std::function<void(std::size_t, TMXTEDOQtyRecordDynArray&&)>;
  void ReadReportQtyForRows(bool isBill, std::span<const std::int32_t> ids,
                            const TTakeReportQty& take);
  void ReadEDOQty(bool isBill, std::span<const std::int32_t> ids, const TTakeEDOQty& take);
  // ReadReportQtyForRows into one array, each record made into what make answers for it:
  // take(k, from, to) gets where those of ids[k] lie in out, [from, to). No array is made per
  // owner. A failure raises as ReadReportQtyForRows does, out cut back to the owners taken.
  template <class TOut, class TMake, class TTake>
  void ReadReportQtyForRowsInto(bool isBill, std::span<const std::int32_t> ids, TMake make,
                                std::vector<TOut>& out, TTake take) {
    if (ids.empty()) return;
    auto& tables = isBill ? FReportBill : FReportNorm;
    const std::size_t file = ReportPartOf(isBill, ids);
    Guarded(file,
            [&] { tables[file]->ReadByIdsInto(ids, &DecodeReportQtyForRows, make, out, take); });
  }
  TMXTReportQtyRecordDynArray GetReportQtyByCode(bool isBill, std::int32_t id,
                                                 const std::string& code);
  TMXTInternalQtyRecordDynArray GetInternalQtyByCode(bool isBill, std::int32_t id,
                                                     const std::string& code);
  // These append to records: the owner's position records of every file, file 0 first; every
  // record of the per-element tables of every file.
  void ReadPosInfos(std::int32_t id, TMXTEDOPosInfoRecordDynArray& records);
  void GatherEntBQWorkSum(TMXTEntBQWorkSumQtyRecordDynArray& records);
  void GatherEntNormWorkSum(TMXTEntNormWorkSumQtyRecordDynArray& records);
  void GatherEntReport(TMXTEntReportQtyRecordDynArray& records);
  // Whether any part holds a quantity of an element (bill or norm) or an element report row.
  bool HoldsElementQuantities();
  // The number of part files whose tables are open.
  std::size_t TableFileCount() const noexcept { return FEntReport.size(); }
  // The records of one part file's per-element table (file below TableFileCount()), each made
  // into what make answers for it, in key order, appended to out. A part's pages, tree and
  // blocks are its own: different parts may be read at once.
  template <class TOut, class TMake>
  void GatherEntBQWorkSumOf(std::size_t file, std::vector<TOut>& out, TMake make) {
    Guarded(file, [&] { FEntBQWorkSum.at(file)->ReadAllAs(out, make); });
  }
  template <class TOut, class TMake>
  void GatherEntNormWorkSumOf(std::size_t file, std::vector<TOut>& out, TMake make) {
    Guarded(file, [&] { FEntNormWorkSum.at(file)->ReadAllAs(out, make); });
  }
  template <class TOut, class TMake>
  void GatherEntReportOf(std::size_t file, std::vector<TOut>& out, TMake make) {
    Guarded(file, [&] { FEntReport.at(file)->ReadAllAs(out, make); });
  }

 protected:
  using TLock = zeb::TReadWriteLocker;
  using TPages = zeb::TPageManager;
  virtual std::unique_ptr<TMXTReportQtyTable> CreateReportQtyTable(TPages&, TLock&, std::int32_t);
  virtual std::unique_ptr<TMXTEntReportQtyTable> CreateEntReportQtyTable(TPages&, TLock&,
                                                                         std::int32_t);
  virtual std::unique_ptr<TMXTEDOPosInfoTable> CreateEDOPosInfoTable(TPages&, TLock&, std::int32_t);
  virtual std::unique_ptr<TMXTInternalQtyTable> CreateInternalQtyTable(TPages&, TLock&,
                                                                       std::int32_t);
  virtual std::unique_ptr<TMXTEDOQtyTable> CreateEDOQtyTable(TPages&, TLock&, std::int32_t);
  virtual std::unique_ptr<TMXTEntSumQtyTable> CreateEntSumQtyTable(TPages&, TLock&, std::int32_t);
  virtual std::unique_ptr<TMXTEntBQWorkSumQtyTable> CreateEntBQWorkSumQtyTable(TPages&, TLock&,
                                                                               std::int32_t);
  virtual std::unique_ptr<TMXTEntNormWorkSumQtyTable> CreateEntNormWorkSumQtyTable(TPages&, TLock&,
                                                                                   std::int32_t);
  virtual std::unique_ptr<TMXTEntIndexQtyTable> CreateEntIndexQtyTable(TPages&, TLock&,
                                                                       std::int32_t);
  virtual std::unique_ptr<TMXTBQWorkQtyTable> CreateBQWorkQtyTable(TPages&, TLock&, std::int32_t);
  virtual std::unique_ptr<TMXTNormWorkQtyTable> CreateNormWorkQtyTable(TPages&, TLock&,
                                                                       std::int32_t);

 private:
  friend class TMXTEDOQtyStoreWriter;
  template <class T>
  using TTables = std::vector<std::unique_ptr<T>>;

  void AddFile(TPages& pageManager);
  // The part file of the report quantities of owners ascending, each once, all in one part;
  // refused otherwise.
  std::size_t ReportPartOf(bool isBill, std::span<const std::int32_t> ids) const;
  // What read does, a failure of part file `file` raised as EMXTQtyFileException.
  template <class TRead>
  decltype(auto) Guarded(std::size_t file, TRead read) {
    try {
      return read();
    } catch (const EMXTQtyFileException&) {
      throw;
    } catch (const base::Exception& e) {
      RaiseFileFailure(file, e.what());
    }
  }
  [[noreturn]] void RaiseFileFailure(std::size_t file, const std::string& cause) const;
  template <class TRecord>
  void GatherAll(TTables<TMXTQtyTable<TRecord>>& tables, std::vector<TRecord>& records);
  // Frees the tables of files past the first fileCount.
  void TrimTables(std::size_t fileCount) noexcept;
  void ReleaseFiles() noexcept;

  std::string FOwnerText;
  std::vector<std::string> FFileNames;
  std::vector<std::unique_ptr<base::TStream>> FStreams;
  // The file layers of the parts read from memory images.
  std::vector<std::unique_ptr<zeb::IPagedFile>> FImageFiles;
  std::vector<std::unique_ptr<TPages>> FPageManagers;
  // By root offset 0, 8, .. 112; one table per file in each list.
  TTables<TMXTReportQtyTable> FReportBill;
  TTables<TMXTInternalQtyTable> FInternalBill;
  TTables<TMXTReportQtyTable> FReportNorm;
  TTables<TMXTInternalQtyTable> FInternalNorm;
  TTables<TMXTEDOQtyTable> FEDOBill;
  TTables<TMXTEDOQtyTable> FEDONorm;
  TTables<TMXTEntSumQtyTable> FEntSumBill;
  TTables<TMXTEntSumQtyTable> FEntSumNorm;
  TTables<TMXTEntBQWorkSumQtyTable> FEntBQWorkSum;
  TTables<TMXTEntNormWorkSumQtyTable> FEntNormWorkSum;
  TTables<TMXTEntReportQtyTable> FEntReport;
  TTables<TMXTEntIndexQtyTable> FEntIndex;
  TTables<TMXTEDOPosInfoTable> FPosInfo;
  TTables<TMXTBQWorkQtyTable> FBQWork;
  TTables<TMXTNormWorkQtyTable> FNormWork;
  zeb::TReadWriteLocker FLock;
};

// Builds before 1858 keep the whole store in one file, "ProjData.Qty" in the store's folder.
class TMXTEDOQtyManagerLessThan1858 : public TMXTEDOQtyManager {
 public:
  static std::int32_t GetFileCountOf() { return 1; }
  static std::vector<std::string> ListFileNames(const std::string& fileName, bool bare);
  std::int32_t GetFileCount() const override { return GetFileCountOf(); }
  std::vector<std::string> FileNames(const std::string& fileName, bool bare) const override {
    return ListFileNames(fileName, bare);
  }
  std::string MakeFileName(const std::string& folder, const std::string& name, std::int32_t index,
                           const std::string& ext) const override;
};

class TMXTEDOQtyManager1858_0 : public TMXTEDOQtyManager {};

class TMXTEDOQtyManager1858_2 : public TMXTEDOQtyManager {
 protected:
  std::unique_ptr<TMXTEntReportQtyTable> CreateEntReportQtyTable(TPages&, TLock&,
                                                                 std::int32_t) override;
};

class TMXTEDOQtyManager1858_5 : public TMXTEDOQtyManager1858_2 {
 protected:
  std::unique_ptr<TMXTEntReportQtyTable> CreateEntReportQtyTable(TPages&, TLock&,
                                                                 std::int32_t) override;
};

class TMXTEDOQtyManager1858_6 : public TMXTEDOQtyManager1858_5 {
 protected:
  std::unique_ptr<TMXTReportQtyTable> CreateReportQtyTable(TPages&, TLock&, std::int32_t) override;
  std::unique_ptr<TMXTEntReportQtyTable> CreateEntReportQtyTable(TPages&, TLock&,
                                                                 std::int32_t) override;
  std::unique_ptr<TMXTEDOPosInfoTable> CreateEDOPosInfoTable(TPages&, TLock&,
                                                             std::int32_t) override;
};

class TMXTEDOQtyManager1858_7 : public TMXTEDOQtyManager1858_6 {
 protected:
  std::unique_ptr<TMXTEntSumQtyTable> CreateEntSumQtyTable(TPages&, TLock&, std::int32_t) override;
  std::unique_ptr<TMXTEntBQWorkSumQtyTable> CreateEntBQWorkSumQtyTable(TPages&, TLock&,
                                                                       std::int32_t) override;
  std::unique_ptr<TMXTEntNormWorkSumQtyTable> CreateEntNormWorkSumQtyTable(TPages&, TLock&,
                                                                           std::int32_t) override;
};

namespace TMXTEDOQtyManagerFactory {
// A new, closed reader for the build that wrote the project: fields 3 (revision) and 4
// (build) of the dotted version text, a missing or non-numeric field counting as 0.
std::unique_ptr<TMXTEDOQtyManager> CreateForBuild(const std::string& versionText);
}  // namespace TMXTEDOQtyManagerFactory

// Writes records into an open store in the layouts of its reader, routed like the reads.
class TMXTEDOQtyStoreWriter {
 public:
  explicit TMXTEDOQtyStoreWriter(TMXTEDOQtyManager& store) : FStore(store) {}

  void AddReportQty(bool isBill, const TMXTReportQtyRecord& record);
  void AddInternalQty(bool isBill, const TMXTInternalQtyRecord& record);
  void AddEDOQty(bool isBill, const TMXTEDOQtyRecord& record);
  void AddPosInfo(const TMXTEDOPosInfoRecord& record);
  // The per-element tables, keyed by the drawn element's id.
  void AddEntBQWorkSum(std::int32_t elementId, const TMXTEntBQWorkSumQtyRecord& record);
  void AddEntNormWorkSum(std::int32_t elementId, const TMXTEntNormWorkSumQtyRecord& record);
  void AddEntReport(const TMXTEntReportQtyRecord& record);

 private:
  TMXTEDOQtyManager& FStore;
};

}  // namespace mxt
