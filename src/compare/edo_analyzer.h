#pragma once

// The three small tables of one compared group of elements: its report quantities by
// quantity code, its bill rows by bill item and its norm rows by norm item, each with the
// audited and the submitted quantity. The quantities come from each side's quantity store and
// work-item tables through a quantity source; the comparison pool keeps one analyzer over
// both takeoff projects.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/edo_adapter_intf.h"
#include "compare/record_arrays.h"
#include "compare/work_records.h"
#include "projects/qty_records.h"

namespace zeb {
class IZEBRecord;
class IZEBTable;
class IZEBView;
}  // namespace zeb

namespace mxt {
class TMXTEDOQtyManager;
class TMXT2008Project4VPQ;
}  // namespace mxt

namespace vpq {

class IVPQProject;

// The code of a work row: drawn elements' norm rows keep it in "_Code", every other work row
// in "Code".
std::string WorkRowCode(const zeb::IZEBRecord& row);

// A "QtyDict" row as the report rows need it.
struct TVPQQtyDictEntry {
  std::string Description;
  std::int32_t ElementTypeID = 0;
  std::int32_t QtyID = 0;
  bool SumFlag = false;
};

// The "QtyDict" rows of one table by element type (0 .. 124) and code, looked up once each.
class TMXTElementTypeQtyStaticView {
 public:
  explicit TMXTElementTypeQtyStaticView(std::shared_ptr<zeb::IZEBTable> qtyDict);
  ~TMXTElementTypeQtyStaticView();
  // Nil when the type has no row of that code (or the type is out of range).
  std::shared_ptr<zeb::IZEBRecord> GetRow(std::int32_t elementTypeID, const std::string& code);
  // Makes the view of every type and looks up every row of it (the first row of a code, as
  // GetRow finds it): afterwards GetRow only reads, so threads may share the view. Making a
  // view registers it with the table, which no two threads may do at once.
  void LookUpAll();

 private:
  std::shared_ptr<zeb::IZEBTable> FTable;
  bool FComplete = false;
  std::array<std::shared_ptr<zeb::IZEBView>, 125> FViews;
  std::array<std::unique_ptr<std::unordered_map<std::string, std::shared_ptr<zeb::IZEBRecord>>>,
             125>
      FCaches;
};

// What the analyzer reads of one side.
class IVPQEDOQtySource {
 public:
  virtual ~IVPQEDOQtySource() = default;
  // The builds read a report quantity's Code, Quantity and Text2: its other texts may be
  // left empty (a takeoff side does not convert them).
  virtual mxt::TMXTReportQtyRecordDynArray GetReportQty(bool isBill, std::int32_t edoID) = 0;
  virtual mxt::TMXTEDOQtyRecordDynArray GetEDOQty(bool isBill, std::int32_t edoID) = 0;
  virtual std::optional<TVPQQtyDictEntry> QtyDictRow(std::int32_t elementTypeID,
                                                     const std::string& code) = 0;
  // The bill record of a work-item row id; nil when the row is missing or has no code.
  virtual std::unique_ptr<TBillRecord> BillOf(std::int32_t workItemID, std::int32_t index) = 0;
  // The same for norms, with the row's raw "NormItemType".
  virtual std::unique_ptr<TNormRecord> NormOf(std::int32_t workItemID,
                                              std::int32_t& normItemType) = 0;
};

// One side's takeoff project as a quantity source; the work tables and lookups of the
// reasons for unmatched work items come from here too.
class TVPQTakeoffQtySource : public IVPQEDOQtySource {
 public:
  TVPQTakeoffQtySource(mxt::TMXT2008Project4VPQ& project, mxt::TMXTEDOQtyManager& store,
                       bool isAudit);
  // A source for another thread over the same side: the dictionary view is shared (after
  // PrepareForThreads of shared), the bill and norm readers and their caches are its own.
  // Its store reads are the caller's to keep apart (the store is not for two threads).
  struct TForThread {};
  TVPQTakeoffQtySource(const TVPQTakeoffQtySource& shared, TForThread);
  ~TVPQTakeoffQtySource() override;

  // Makes on this thread what the source would make on first use and threads could not
  // make side by side: the dictionary views, the side's pricing interface model.
  void PrepareForThreads();
  // While kept, the source looks its work tables, dictionary entries and trade names up once
  // each, as a source for another thread does: for an evaluation of many pairs over tables
  // that do not change meanwhile. Let go, it looks them up at every use again.
  void KeepLookups(bool keep);

  mxt::TMXTReportQtyRecordDynArray GetReportQty(bool isBill, std::int32_t edoID) override;
  mxt::TMXTEDOQtyRecordDynArray GetEDOQty(bool isBill, std::int32_t edoID) override;
  std::optional<TVPQQtyDictEntry> QtyDictRow(std::int32_t elementTypeID,
                                             const std::string& code) override;
  std::unique_ptr<TBillRecord> BillOf(std::int32_t workItemID, std::int32_t index) override;
  std::unique_ptr<TNormRecord> NormOf(std::int32_t workItemID, std::int32_t& normItemType) override;

  // The side's drawn-element work table; isQtyLayout: the table of layout 0. Nil for a
  // layout other than 0 and 1.
  std::shared_ptr<zeb::IZEBTable> GetWorkTable(bool isBill, bool& isQtyLayout) const;
  // "BQWorkQtyItem" or "NormWorkQtyItem".
  std::shared_ptr<zeb::IZEBTable> GetWorkQtyItemTable(bool isBill) const;
  // "Description" of the trade ("BQTrade" for bills, "Trade" for norms); empty for -1.
  std::string GetTradeName(bool isBill, std::int32_t tradeID) const;
  mxt::TMXTEDOQtyManager& GetQtyManager() const { return FStore; }

 private:
  std::shared_ptr<zeb::IZEBTable> Table(const char* name) const;
  std::optional<TVPQQtyDictEntry> ReadQtyDictRow(std::int32_t elementTypeID,
                                                 const std::string& code);

  mxt::TMXT2008Project4VPQ& FProject;
  mxt::TMXTEDOQtyManager& FStore;
  std::uint8_t FLayout;
  std::shared_ptr<TMXTElementTypeQtyStaticView> FView;
  std::unique_ptr<TBillGenerator> FBills;
  std::unique_ptr<TNormList> FNorms;
  // A source for another thread lives for one evaluation, over tables that do not change
  // meanwhile: it looks its work tables (bills, norms) and dictionary entries up once each.
  // So does any source while it keeps its lookups.
  bool FKeepsLookups = false;
  std::array<std::shared_ptr<zeb::IZEBTable>, 2> FWorkTables;
  std::unordered_map<std::string, std::optional<TVPQQtyDictEntry>> FDictEntries;
};

// The adapters of both sides of one compared pair.
struct TVPQGroupPair {
  const TVPQAdapterList* A = nullptr;
  const TVPQAdapterList* B = nullptr;
};

class TVPQEDOAnalyzer {
 public:
  // Over both takeoff projects of the comparison.
  explicit TVPQEDOAnalyzer(IVPQProject& project);
  // Over given sources (not owned).
  TVPQEDOAnalyzer(IVPQEDOQtySource* sourceA, IVPQEDOQtySource* sourceB);
  // An analyzer for one worker thread beside others over shared's takeoff sides (after
  // shared's PrepareForWorkers answered true): its build state and bill and norm readers are
  // its own. It takes what shared read ahead as copies, leaving them there, and reads
  // anything else from the stores one thread at a time. While workers run, shared itself
  // neither builds nor reads ahead.
  explicit TVPQEDOAnalyzer(TVPQEDOAnalyzer& shared);
  ~TVPQEDOAnalyzer();

  // Readies the takeoff sources for workers (see TVPQTakeoffQtySource::PrepareForThreads);
  // false over given sources, which cannot have workers.
  bool PrepareForWorkers();

  std::unique_ptr<TVPQEDOCompareQtyRecordDynArrayWrapper> BuildQtyCompare(
      bool isBill, const TVPQAdapterList& groupA, const TVPQAdapterList& groupB);
  // The same rows in the analyzer's own array, valid until its next build. A run takes the
  // rows of every pair over; the array keeps its room, so that no pair grows one afresh.
  std::span<TVPQEDOCompareQtyRecord> BuildQtyCompareRows(bool isBill, const TVPQAdapterList& groupA,
                                                         const TVPQAdapterList& groupB);
  // rows: an array of drawn-element bill rows; answers AllSameQtyExpr.
  bool BuildBillCompare(const TVPQAdapterList& groupA, const TVPQAdapterList& groupB,
                        TVPQDynArrayWapper& rows);
  bool BuildNormCompare(const TVPQAdapterList& groupA, const TVPQAdapterList& groupB,
                        TVPQDynArrayWapper& rows);

  // The takeoff source of a side; nil when the analyzer runs over given sources.
  TVPQTakeoffQtySource* GetTakeoffSource(bool isAudit) const;

  // While one lives, the analyzer's takeoff sources keep what they look up (see
  // TVPQTakeoffQtySource::KeepLookups); nothing over given sources.
  class TKeptLookups {
   public:
    explicit TKeptLookups(TVPQEDOAnalyzer& analyzer);
    ~TKeptLookups();
    TKeptLookups(const TKeptLookups&) = delete;
    TKeptLookups& operator=(const TKeptLookups&) = delete;

   private:
    TVPQEDOAnalyzer& FAnalyzer;
  };

  // Reads ahead what building the pairs' rows in the work mode (0 bills, 1 norms, 2 both, as
  // the pool's) reads from both takeoff quantity stores: every part file of each store by a
  // task of its own, side by side on the run's threads. The builds take those records in
  // place of reading them; a record read ahead is taken once, and whatever was not read
  // ahead (or failed to read) is read when asked, as without reading ahead. Nothing is read
  // ahead over given sources.
  // keepPrevious: what was read ahead before is kept aside until TakeRetiredReadAhead hands
  // it over (to be freed while workers read the new records), else it is dropped here.
  void ReadAhead(std::span<const TVPQGroupPair> pairs, std::uint8_t workMode,
                 bool keepPrevious = false);

  // The same reading ahead in steps, so that it runs beside the workers' builds of the pairs
  // before: planned on the analyzer's thread, its tasks run on any threads while workers
  // build (each reads one part file, locking the part around every read, so that a worker
  // reading a record of that part meanwhile waits for it), and it replaces what was read
  // ahead once installed, on the analyzer's thread while no worker runs.
  class TReadAheadTasks {
   public:
    ~TReadAheadTasks();
    std::size_t Count() const;
    // Reads the task's records; a record that fails to read is left to the build. The task
    // that ends last also joins every task's records for the install.
    void Run(std::size_t task);

   private:
    friend class TVPQEDOAnalyzer;
    struct TState;
    explicit TReadAheadTasks(std::unique_ptr<TState> state);
    std::unique_ptr<TState> FState;
  };
  // Nil when nothing would be read ahead (given sources, stores not open whole).
  std::unique_ptr<TReadAheadTasks> PlanReadAhead(std::span<const TVPQGroupPair> pairs,
                                                 std::uint8_t workMode);
  // What the tasks read becomes what is read ahead (the tasks not run read nothing); with
  // keepPrevious, as ReadAhead.
  void InstallReadAhead(std::unique_ptr<TReadAheadTasks> tasks, bool keepPrevious);
  // Drops what the builds did not take (and what was kept aside).
  void DropReadAhead();
  // Hands over what ReadAhead kept aside (nil when nothing is): nothing reads it any more,
  // so any thread may free it, also while workers read what is read ahead now.
  std::shared_ptr<void> TakeRetiredReadAhead();

  // One shared row text per text that many pairs repeat (quantity codes, names and units,
  // floors, element types, reasons): each is made once for the analyzer's life.
  const TVPQRowText& SharedText(const std::string& text);

  // An owner's work-item records as the side's takeoff store holds them (the side must have
  // a takeoff source): read from the store, or by a worker as said above.
  mxt::TMXTEDOQtyRecordDynArray StoredEDOQty(bool isAudit, bool isBill, std::int32_t edoID);

  // While one lives, the work-item records the builds read of the takeoff stores are kept,
  // and StoredEDOQty answers with them: an evaluation reads a pair's records to build its
  // work rows and again to explain them, over stores that do not change meanwhile. Those
  // read ahead are found there again; the others were read from the store a second time.
  class TKeptPairRecords {
   public:
    explicit TKeptPairRecords(TVPQEDOAnalyzer& analyzer);
    ~TKeptPairRecords();
    TKeptPairRecords(const TKeptPairRecords&) = delete;
    TKeptPairRecords& operator=(const TKeptPairRecords&) = delete;

   private:
    TVPQEDOAnalyzer& FAnalyzer;
  };

 private:
  IVPQEDOQtySource& Source(bool isAudit) const { return isAudit ? *FSourceA : *FSourceB; }
  // An owner's records: a worker reads those read ahead in place (they stay unchanged while
  // it runs), other records are its own.
  template <class TArray>
  class TOwnerRecords {
   public:
    explicit TOwnerRecords(const TArray* readAhead) : FReadAhead(readAhead) {}
    explicit TOwnerRecords(TArray own) : FOwn(std::move(own)) {}
    const TArray& Get() const { return FReadAhead ? *FReadAhead : FOwn; }

   private:
    const TArray* FReadAhead = nullptr;
    TArray FOwn;
  };
  // A report quantity read ahead, as the quantity rows read it: its code, quantity and unit
  // (the texts kept once each by the reading that read it).
  struct TAheadReportQty {
    const std::string* Code = nullptr;
    double Quantity = 0;
    const std::string* Text2 = nullptr;
  };
  // An owner's report quantities: read ahead (in place), or its own as the source answers.
  struct TReportRecords {
    std::span<const TAheadReportQty> Ahead;
    mxt::TMXTReportQtyRecordDynArray Own;
    bool IsAhead = false;
  };
  // A side's records of an owner, read ahead or else from its source.
  TReportRecords ReportQty(bool isAudit, bool isBill, std::int32_t edoID);
  TOwnerRecords<mxt::TMXTEDOQtyRecordDynArray> EDOQty(bool isAudit, bool isBill,
                                                      std::int32_t edoID);
  void FillQtyCompare(bool isBill, const TVPQAdapterList& groupA, const TVPQAdapterList& groupB,
                      TVPQEDOCompareQtyRecordDynArrayWrapper& rows);
  void AddReportQty(TVPQEDOCompareQtyRecordDynArrayWrapper& rows, bool sameType, bool isAudit,
                    const std::string& suffix, std::int32_t multiplier, std::int32_t elementTypeID,
                    const TReportRecords& records);
  template <class TRecords>
  void AddReportQtyOf(TVPQEDOCompareQtyRecordDynArrayWrapper& rows, bool sameType, bool isAudit,
                      const std::string& suffix, std::int32_t multiplier,
                      std::int32_t elementTypeID, const TRecords& records);
  // A quantity's dictionary entry for an element type, with its shared name. While the
  // analyzer keeps its lookups (a worker's, or the pool's under TKeptLookups) each is looked
  // up once; otherwise it is looked up into scratch.
  struct TDictItem {
    std::optional<TVPQQtyDictEntry> Entry;
    TVPQRowText Name;
  };
  const TDictItem& DictItem(bool isAudit, std::int32_t elementTypeID, const std::string& code,
                            TDictItem& scratch);
  void AddBillRows(TVPQDynArrayWapper& rows, bool isAudit, std::int32_t multiplier,
                   const mxt::TMXTEDOQtyRecordDynArray& records);
  void AddNormRows(TVPQDynArrayWapper& rows, bool isAudit, std::int32_t multiplier,
                   const mxt::TMXTEDOQtyRecordDynArray& records);
  template <class TAdd>
  bool BuildWork(bool isBill, const TVPQAdapterList& groupA, const TVPQAdapterList& groupB,
                 TVPQDynArrayWapper& rows, TAdd add);

  // Dictionary entries looked up while lookups are kept, by side (0 audit), element type and
  // quantity code.
  bool FKeepsItems = false;
  std::unordered_map<std::int32_t, std::unordered_map<std::string, TDictItem>> FDictItems[2];
  // The records kept while a TKeptPairRecords lives, by PairRecordKey.
  bool FKeepsPairRecords = false;
  std::unordered_map<std::int64_t, mxt::TMXTEDOQtyRecordDynArray> FPairRecords;
  static std::int64_t PairRecordKey(bool isAudit, bool isBill, std::int32_t edoID) {
    return static_cast<std::int64_t>(edoID) * 4 + (isAudit ? 2 : 0) + (isBill ? 1 : 0);
  }
  // Records merged into each row of the build under way.
  std::unordered_map<const void*, std::int32_t> FMerges;
  std::unordered_map<std::string, TVPQRowText> FSharedTexts;
  // The rows of BuildQtyCompareRows and their key index, restarted for every pair.
  std::vector<TVPQEDOCompareQtyRecord> FQtyRows;
  TVPQEDOCompareQtyRecordDynArrayWrapper FQtyRowIndex{FQtyRows};
  struct TReadAheadRecords;
  std::unique_ptr<TReadAheadRecords> FAhead;
  std::unique_ptr<TReadAheadRecords> FRetired;
  std::unique_ptr<TVPQTakeoffQtySource> FOwnA, FOwnB;
  IVPQEDOQtySource* FSourceA = nullptr;
  IVPQEDOQtySource* FSourceB = nullptr;
  // A worker's analyzer it reads through; nil for any other.
  TVPQEDOAnalyzer* FShared = nullptr;
  // One lock for every part file of the store of side A (0) or B (1), held around each read
  // of that part by workers and by reading-ahead tasks; one for the whole store when its
  // parts are not all open. Made by PrepareForWorkers; PartLock answers nil before.
  std::array<std::vector<std::unique_ptr<std::mutex>>, 2> FPartLocks;
  std::mutex* PartLock(int side, std::int32_t edoID);
};

}  // namespace vpq
