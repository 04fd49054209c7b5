/*
 * Turns two matched groups of element adapters, the audit side A and the submitted side B, into
 * comparison rows: dictionary quantities, bill work rows and norm work rows. Each side's quantity
 * source reads the side's store and "Business" tables; the analyzer merges records into one row
 * per key with a quantity column for each side. Records can be read ahead in steps of plan, run,
 * install and drop, and a build that finds nothing there reads the store itself. Worker analyzers
 * borrow another analyzer's stores, part locks and read-ahead lists, so PrepareForWorkers has to
 * succeed on that analyzer first.
 */
#include "compare/edo_analyzer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "compare/match_keys.h"
#include "compare/parallel_floors.h"
#include "compare/reason_analysis.h"
#include "compare/vpq_project_intf.h"
#include "compare/work_row_kinds.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "projects/lump_sum.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

using Bill = detail::TWorkKind<true>;
using Norm = detail::TWorkKind<false>;

// Element type ids 0 to 124 have a slot. GetRow turns other ids away before it indexes its arrays,
// and LookUpAll walks the same range.
constexpr std::int32_t kTypeSlots = 125;
// Elements of this type also bring in the report quantities of their child adapters.
// FillQtyCompare and AddReportOwners both test for it and have to agree, or the children's records
// are not read ahead.
constexpr std::int32_t kAnalyzerRoomType = 32;
// Lifts the quantity ids of submitted elements of another type above the ordinary ones. Ordinary
// ids are type * 1000 + QtyID with types below 125, so with a QtyID under 1000 they end at 124999.
constexpr std::int32_t kOtherTypeOffset = 1000000;

// Takes its argument by value because the strip edits the string in place. Rows store and compare
// units in this form, while the bill key is made from the unit as the bill has it.
std::string Stripped(std::string unit) {
  MXTWorkCommon::StripLeadingDigits(unit);
  return unit;
}

bool SameTrimmed(std::string_view a, std::string_view b) {
  return base::SameText(base::Trim(a), base::Trim(b));
}

}  // namespace

// ---- QtyDict by element type ----

TMXTElementTypeQtyStaticView::TMXTElementTypeQtyStaticView(std::shared_ptr<zeb::IZEBTable> qtyDict)
    : FTable(std::move(qtyDict)) {}

TMXTElementTypeQtyStaticView::~TMXTElementTypeQtyStaticView() = default;

// Finds the dictionary row of a type and code, or null without a table, for a type outside the
// slots or for an unknown code. The slot's filtered view and its cache are made on the first
// request for the type; a code not yet cached is searched row by row. Until LookUpAll has run, a
// call may write to the cache, so the view must not be shared between threads before that.
std::shared_ptr<zeb::IZEBRecord> TMXTElementTypeQtyStaticView::GetRow(std::int32_t type,
                                                                      const std::string& code) {
  if (!FTable || type < 0 || type >= kTypeSlots) return nullptr;
  const auto slot = static_cast<std::size_t>(type);
  if (!FViews[slot]) {
    FViews[slot] = FTable->View({}, [type](zeb::IZEBRecord& r) {
      return !r.IsNull("ElementTypeID") && r.GetAsInteger("ElementTypeID") == type;
    });
    FCaches[slot] =
        std::make_unique<std::unordered_map<std::string, std::shared_ptr<zeb::IZEBRecord>>>();
  }
  auto& cache = *FCaches[slot];
  if (auto it = cache.find(code); it != cache.end()) return it->second;
  // Every row is in the cache: a code it lacks has no row (and is not written down, so
  // that threads sharing the view only read).
  if (FComplete) return nullptr;
  std::shared_ptr<zeb::IZEBRecord> found;
  if (FViews[slot])
    for (int i = 0; i < FViews[slot]->Count() && !found; ++i)
      if (auto row = FViews[slot]->Item(i); row && row->GetAsString("Code") == code) found = row;
  // A miss is kept too, as null, so asking again for a code without a row costs no second scan.
  cache.emplace(code, found);
  return found;
}

// Fills the cache of each type in one pass, after which GetRow only reads. Emplace leaves existing
// entries alone, including nulls from earlier misses, which stay right because those scans had
// gone through the whole view. The flag is set last, since from then on GetRow takes a cache miss
// to mean that there is no row.
void TMXTElementTypeQtyStaticView::LookUpAll() {
  if (FComplete || !FTable) return;
  for (std::int32_t type = 0; type < kTypeSlots; ++type) {
    // Makes the slot's view and cache as a first look-up does.
    GetRow(type, {});
    const auto slot = static_cast<std::size_t>(type);
    if (!FViews[slot]) continue;
    auto& cache = *FCaches[slot];
    // The first row of a code wins, as in GetRow's scan; codes already looked up stay.
    for (int i = 0; i < FViews[slot]->Count(); ++i)
      if (auto row = FViews[slot]->Item(i)) cache.emplace(row->GetAsString("Code"), row);
  }
  FComplete = true;
}

// ---- a takeoff side as quantity source ----

TVPQTakeoffQtySource::TVPQTakeoffQtySource(mxt::TMXT2008Project4VPQ& project,
                                           mxt::TMXTEDOQtyManager& store, bool isAudit)
    : FProject(project),
      FStore(store),
      FLayout(project.GetWorkMode()),
      FView(std::make_unique<TMXTElementTypeQtyStaticView>(Table("QtyDict"))),
      FBills(std::make_unique<TBillGenerator>(project, isAudit)),
      FNorms(std::make_unique<TNormList>(project.GetModel(), project.GetWorkMode())) {}

// Makes a source for one worker thread. Project, store and dictionary view are shared with the
// original, so PrepareForThreads has to run on the original first; the bill and norm readers are
// made anew, because they keep trade names of their own.
TVPQTakeoffQtySource::TVPQTakeoffQtySource(const TVPQTakeoffQtySource& shared, TForThread)
    : FProject(shared.FProject),
      FStore(shared.FStore),
      FLayout(shared.FLayout),
      FView(shared.FView),
      FBills(std::make_unique<TBillGenerator>(shared.FProject, shared.FBills->IsAudit())),
      FNorms(
          std::make_unique<TNormList>(shared.FProject.GetModel(), shared.FProject.GetWorkMode())),
      FKeepsLookups(true) {
  FBills->KeepTradeNames();
  FNorms->KeepTradeNames();
  bool qtyLayout = false;
  // Asked of the original, not of this object: lookups already count as kept here, so its own
  // GetWorkTable would hand back the still empty FWorkTables.
  FWorkTables[0] = shared.GetWorkTable(true, qtyLayout);
  FWorkTables[1] = shared.GetWorkTable(false, qtyLayout);
}

TVPQTakeoffQtySource::~TVPQTakeoffQtySource() = default;

// Does the lazy loading up front, on one thread, so that the worker copies find the dictionary
// cache complete and the interface model already there.
void TVPQTakeoffQtySource::PrepareForThreads() {
  FView->LookUpAll();
  // Loaded on first use by the bill reader's sequence numbers.
  FProject.GetInterfaceModel();
}

// Starts or ends a stretch in which dictionary entries and work tables are remembered. Both ways
// begin by emptying what was kept, so nothing from an earlier stretch is answered. The flag goes
// down first and up last, because GetWorkTable would otherwise return the tables just cleared
// instead of fetching them.
void TVPQTakeoffQtySource::KeepLookups(bool keep) {
  FKeepsLookups = false;
  FDictEntries.clear();
  FWorkTables = {};
  FBills->KeepTradeNames(keep);
  FNorms->KeepTradeNames(keep);
  if (!keep) return;
  bool qtyLayout = false;
  FWorkTables[0] = GetWorkTable(true, qtyLayout);
  FWorkTables[1] = GetWorkTable(false, qtyLayout);
  FKeepsLookups = true;
}

// Null when the model, its "Business" database or the table is not there; callers carry the null
// on and then find no rows.
std::shared_ptr<zeb::IZEBTable> TVPQTakeoffQtySource::Table(const char* name) const {
  auto model = FProject.GetModel();
  auto database = model ? model->DatabaseByName("Business") : nullptr;
  return database ? database->TableByName(name) : nullptr;
}

mxt::TMXTReportQtyRecordDynArray TVPQTakeoffQtySource::GetReportQty(bool isBill,
                                                                    std::int32_t edoID) {
  return FStore.GetReportQtyForRows(isBill, edoID);
}

mxt::TMXTEDOQtyRecordDynArray TVPQTakeoffQtySource::GetEDOQty(bool isBill, std::int32_t edoID) {
  return FStore.GetEDOQty(isBill, edoID);
}

std::optional<TVPQQtyDictEntry> TVPQTakeoffQtySource::QtyDictRow(std::int32_t type,
                                                                 const std::string& code) {
  if (!FKeepsLookups) return ReadQtyDictRow(type, code);
  // The colon keeps type and code apart: type 1 with code "2V" gives "1:2V" and type 12 with code
  // "V" gives "12:V", which would both be "12V" without it. Codes without a row are remembered as
  // well, as an empty entry.
  std::string key = std::to_string(type);
  key += ':';
  key += code;
  if (auto it = FDictEntries.find(key); it != FDictEntries.end()) return it->second;
  auto entry = ReadQtyDictRow(type, code);
  FDictEntries.emplace(std::move(key), entry);
  return entry;
}

std::optional<TVPQQtyDictEntry> TVPQTakeoffQtySource::ReadQtyDictRow(std::int32_t type,
                                                                     const std::string& code) {
  auto row = FView->GetRow(type, code);
  if (!row) return std::nullopt;
  // A dictionary without "QtyID" numbers its quantities by the row key.
  const std::int32_t qtyID = row->HasField("QtyID") ? row->GetAsInteger("QtyID") : row->ID();
  return TVPQQtyDictEntry{row->GetAsString("Description"), row->GetAsInteger("ElementTypeID"),
                          qtyID, row->GetAsBoolean("SumFlag")};
}

// Picks the work table by the project's work mode: 0 has the quantity item tables, 1 the work item
// tables, and another mode gives null, so that BillOf and NormOf find nothing. The out flag is set
// in each case, also when the table is null.
std::shared_ptr<zeb::IZEBTable> TVPQTakeoffQtySource::GetWorkTable(bool isBill,
                                                                   bool& isQtyLayout) const {
  isQtyLayout = FLayout == 0;
  if (FKeepsLookups && (FLayout == 0 || FLayout == 1)) return FWorkTables[isBill ? 0 : 1];
  if (FLayout == 0) return Table(isBill ? "ElementBQWorkQtyItem" : "ElementNormWorkQtyItem");
  if (FLayout == 1) return Table(isBill ? "ElementBQWorkItem" : "ElementNormWorkItem");
  return nullptr;
}

std::shared_ptr<zeb::IZEBTable> TVPQTakeoffQtySource::GetWorkQtyItemTable(bool isBill) const {
  return Table(isBill ? "BQWorkQtyItem" : "NormWorkQtyItem");
}

std::string TVPQTakeoffQtySource::GetTradeName(bool isBill, std::int32_t tradeID) const {
  if (tradeID == -1) return {};
  return isBill ? FBills->GetTradeName(tradeID) : FNorms->GetTradeName(tradeID);
}

// The first of the two fields that exists decides. A row whose "_Code" is null therefore has an
// empty code even if its "Code" holds a text.
std::string WorkRowCode(const zeb::IZEBRecord& row) {
  for (const char* field : {"_Code", "Code"})
    if (row.HasField(field)) return row.IsNull(field) ? std::string() : row.GetAsString(field);
  return {};
}

namespace {
// A row without a code counts as absent. BillOf and NormOf then return null, and the row builders
// skip the record.
std::shared_ptr<zeb::IZEBRecord> CodedRow(const std::shared_ptr<zeb::IZEBTable>& table,
                                          std::int32_t id) {
  auto row = table ? table->ByID(id) : nullptr;
  return row && !WorkRowCode(*row).empty() ? row : nullptr;
}
}  // namespace

std::unique_ptr<TBillRecord> TVPQTakeoffQtySource::BillOf(std::int32_t workItemID,
                                                          std::int32_t index) {
  bool qtyLayout = false;
  auto row = CodedRow(GetWorkTable(true, qtyLayout), workItemID);
  return row ? FBills->CreateRecord(*row, index) : nullptr;
}

std::unique_ptr<TNormRecord> TVPQTakeoffQtySource::NormOf(std::int32_t workItemID,
                                                          std::int32_t& normItemType) {
  bool qtyLayout = false;
  auto row = CodedRow(GetWorkTable(false, qtyLayout), workItemID);
  if (!row) return nullptr;
  // Written only once a row is found; on a null result the caller's value stays, so callers set it
  // beforehand. Tables without the field answer 0.
  normItemType = row->HasField("NormItemType") ? row->GetAsInteger("NormItemType") : 0;
  return FNorms->CreateRecord(*row);
}

// ---- the analyzer ----

TVPQEDOAnalyzer::TVPQEDOAnalyzer(IVPQProject& project) {
  // A is the audit side and B the submitted one. A project that is absent leaves its side without
  // a source.
  if (auto* a = project.GetProjectA())
    FOwnA = std::make_unique<TVPQTakeoffQtySource>(*a, project.GetQtyManagerA(), true);
  if (auto* b = project.GetProjectB())
    FOwnB = std::make_unique<TVPQTakeoffQtySource>(*b, project.GetQtyManagerB(), false);
  FSourceA = FOwnA.get();
  FSourceB = FOwnB.get();
}

// Works on sources the caller owns and must keep alive. FOwnA and FOwnB stay empty, so with a
// given source PrepareForWorkers and PlanReadAhead decline, and GetTakeoffSource answers null.
TVPQEDOAnalyzer::TVPQEDOAnalyzer(IVPQEDOQtySource* sourceA, IVPQEDOQtySource* sourceB)
    : FSourceA(sourceA), FSourceB(sourceB) {}

// Makes a worker's analyzer on top of another one, which must outlive it. Dictionary and work item
// lookups go through the worker's own source copies, while quantity records come from the shared
// analyzer's read-ahead lists or, under its part locks, from its stores. ReportQty and EDOQty use
// the part lock without a null test, so the shared analyzer's PrepareForWorkers must have returned
// true.
TVPQEDOAnalyzer::TVPQEDOAnalyzer(TVPQEDOAnalyzer& shared) : FShared(&shared) {
  using TForThread = TVPQTakeoffQtySource::TForThread;
  if (shared.FOwnA) FOwnA = std::make_unique<TVPQTakeoffQtySource>(*shared.FOwnA, TForThread{});
  if (shared.FOwnB) FOwnB = std::make_unique<TVPQTakeoffQtySource>(*shared.FOwnB, TForThread{});
  FSourceA = FOwnA.get();
  FSourceB = FOwnB.get();
}

TVPQEDOAnalyzer::~TVPQEDOAnalyzer() = default;

namespace {

// The part files of a store that can be read part by part side by side: every part it
// names is open (the store finds an owner's part among the parts it opened). 0: none.
std::size_t ReadableParts(const mxt::TMXTEDOQtyManager* store) {
  if (!store || !store->IsOpen()) return 0;
  const std::size_t files = store->OpenFileNames().size();
  return files == static_cast<std::size_t>(store->GetFileCount()) ? files : 0;
}

}  // namespace

// Readies the sources and makes the part locks; false for a worker's analyzer and for given
// sources. A side gets a lock per part file when all its files are open, otherwise a single lock
// for the whole store: with 3 of 4 files open, ReadableParts gives 0 and the side has one lock. No
// worker may be running, since a changed part count destroys the old mutexes.
bool TVPQEDOAnalyzer::PrepareForWorkers() {
  if (FShared || FSourceA != FOwnA.get() || FSourceB != FOwnB.get()) return false;
  for (TVPQTakeoffQtySource* source : {FOwnA.get(), FOwnB.get()})
    if (source) source->PrepareForThreads();
  for (int side = 0; side < 2; ++side) {
    const TVPQTakeoffQtySource* source = side == 0 ? FOwnA.get() : FOwnB.get();
    const std::size_t parts =
        std::max<std::size_t>(1, ReadableParts(source ? &source->GetQtyManager() : nullptr));
    auto& locks = FPartLocks[static_cast<std::size_t>(side)];
    if (locks.size() == parts) continue;
    locks.clear();
    for (std::size_t i = 0; i < parts; ++i) locks.push_back(std::make_unique<std::mutex>());
  }
  return true;
}

// Null until PrepareForWorkers has made the locks. With several locks, FileOf is given the lock
// count as the file count, so an owner falls to the same part here as in PlanReadAhead, and reads
// of different parts do not wait for each other.
std::mutex* TVPQEDOAnalyzer::PartLock(int side, std::int32_t edoID) {
  auto& locks = FPartLocks[static_cast<std::size_t>(side)];
  if (locks.empty()) return nullptr;
  if (locks.size() == 1) return locks.front().get();
  const TVPQTakeoffQtySource* source = side == 0 ? FOwnA.get() : FOwnB.get();
  return locks[source->GetQtyManager().FileOf(edoID, locks.size())].get();
}

TVPQTakeoffQtySource* TVPQEDOAnalyzer::GetTakeoffSource(bool isAudit) const {
  return isAudit ? FOwnA.get() : FOwnB.get();
}

// While this object lives, the sources answer from remembered lookups and DictItem keeps its
// items, so changes to the dictionary or work tables may not show. It must end before the analyzer
// does.
TVPQEDOAnalyzer::TKeptLookups::TKeptLookups(TVPQEDOAnalyzer& analyzer) : FAnalyzer(analyzer) {
  for (TVPQTakeoffQtySource* source : {analyzer.FOwnA.get(), analyzer.FOwnB.get()})
    if (source) source->KeepLookups(true);
  // Only the analyzer's own takeoff sources keep their tables as they are meanwhile.
  analyzer.FKeepsItems =
      analyzer.FSourceA == analyzer.FOwnA.get() && analyzer.FSourceB == analyzer.FOwnB.get();
}

TVPQEDOAnalyzer::TKeptLookups::~TKeptLookups() {
  for (TVPQTakeoffQtySource* source : {FAnalyzer.FOwnA.get(), FAnalyzer.FOwnB.get()})
    if (source) source->KeepLookups(false);
  FAnalyzer.FKeepsItems = false;
  // Emptied so that a later stretch does not answer with dictionary entries read during this one.
  for (auto& items : FAnalyzer.FDictItems) items.clear();
}

// ---- reading ahead ----

// By side (0 audit, 1 submitted) and kind (0 norms, 1 bills).
struct TVPQEDOAnalyzer::TReadAheadRecords {
  // The records of one owner; taken: handed to a build, which owns them since.
  template <class TArray>
  struct TEntry {
    std::int32_t Id = 0;
    bool Taken = false;
    TArray Records;
  };
  // By owner id, ascending: a stretch's lists are made once and looked up by many builds.
  template <class TArray>
  using TList = std::vector<TEntry<TArray>>;
  // The report quantities of one reading, all owners' in one array (an array per owner cost
  // more to make and to free than the records' few fields), their texts kept once each: a
  // side's codes and units repeat over its elements.
  struct TReportStore {
    std::vector<TAheadReportQty> Records;
    std::unordered_set<std::string> Texts;
    // The returned record points at the texts in the set. Elements of an unordered_set keep their
    // addresses when it grows, so the pointers hold for as long as the store lives and nothing is
    // erased.
    TAheadReportQty Make(const mxt::TMXTReportQtyRecord& record) {
      return {&*Texts.insert(record.Code).first, record.Quantity,
              &*Texts.insert(record.Text2).first};
    }
  };
  // An owner's report quantities: Store->Records[From, To).
  struct TReportSpan {
    // Positions are kept instead of pointers to the records, because Records may move its memory
    // while later owners are added. The store itself must stay at its address.
    const TReportStore* Store = nullptr;
    std::uint32_t From = 0, To = 0;
    std::span<const TAheadReportQty> Get() const {
      return std::span(Store->Records).subspan(From, To - From);
    }
  };
  TList<TReportSpan> Report[2][2];
  TList<mxt::TMXTEDOQtyRecordDynArray> EDO[2][2];
  // Where the report spans point; each store stays where it is made.
  std::vector<std::unique_ptr<TReportStore>> ReportStores;
};

namespace {

// Binary search, so the list has to be ascending by Id; null when the owner is not in it. The
// pointer is into the list, which lets a build mark the entry as taken.
template <class TList>
auto FindAhead(TList& list, std::int32_t id) -> decltype(&list.front()) {
  auto it = std::lower_bound(list.begin(), list.end(), id,
                             [](const auto& entry, std::int32_t value) { return entry.Id < value; });
  return it != list.end() && it->Id == id ? &*it : nullptr;
}

// The owners whose records a build reads, each once, ascending: a part file's records are
// then read in key order, each page of the file in turn.
struct TOwnerList {
  std::vector<std::int32_t> Ids;
  void Add(std::int32_t id) { Ids.push_back(id); }
  // Must run before the ids are handed out. An element that occurs in several pairs is read once:
  // 7, 3, 7 becomes 3, 7.
  void Finish() {
    std::sort(Ids.begin(), Ids.end());
    Ids.erase(std::unique(Ids.begin(), Ids.end()), Ids.end());
  }
};

// Joins the part files' lists of one side into one list by owner id (each owner's records
// come from the one part file that holds it).
template <class TList>
TList JoinAhead(const std::vector<TList*>& parts) {
  std::size_t count = 0;
  for (const auto* part : parts) count += part->size();
  TList joined;
  joined.reserve(count);
  for (auto* part : parts) std::move(part->begin(), part->end(), std::back_inserter(joined));
  // The parts' ids interleave, so joining is not enough: parts with 2, 6 and 3, 5 give 2, 6, 3, 5,
  // which FindAhead could not search until sorted.
  std::sort(joined.begin(), joined.end(),
            [](const auto& a, const auto& b) { return a.Id < b.Id; });
  return joined;
}

// What BuildQtyCompare reads of one group: each element, the units of unit-built ones and
// the finishes of rooms.
void AddReportOwners(const TVPQAdapterList& group, TOwnerList& owners) {
  // Has to follow the walk in FillQtyCompare. An owner left out here costs speed but no data, as
  // the build then reads it from the store.
  for (const auto& adapter : group) {
    owners.Add(adapter->GetEDOID());
    if (IsUnitBuiltType(adapter->GetElementTypeID()))
      for (const auto& unit : adapter->GetUnitAdapters()) owners.Add(unit->GetEDOID());
    if (adapter->GetElementTypeID() == kAnalyzerRoomType)
      for (const auto& finish : adapter->GetChildAdapters()) owners.Add(finish->GetEDOID());
  }
}

// What BuildWork reads of one group: each element and the units of unit-built ones.
void AddWorkOwners(const TVPQAdapterList& group, TOwnerList& owners) {
  for (const auto& adapter : group) {
    owners.Add(adapter->GetEDOID());
    if (IsUnitBuiltType(adapter->GetElementTypeID()))
      for (const auto& unit : adapter->GetUnitAdapters()) owners.Add(unit->GetEDOID());
  }
}

}  // namespace

// What a plan carries from PlanReadAhead through Run to InstallReadAhead. Each task fills lists of
// its own, so filling them needs no lock; the shared members written during the runs are the
// countdown and, by the last task, the joined result or its failure.
struct TVPQEDOAnalyzer::TReadAheadTasks::TState {
  TVPQEDOAnalyzer* Analyzer = nullptr;
  mxt::TMXTEDOQtyManager* Stores[2] = {nullptr, nullptr};
  // The kinds the builds read in the work mode.
  bool Report[2] = {false, false}, Work[2] = {false, false};  // by kind: 0 norms, 1 bills
  // One task for each part file of each store: a part's pages, tree and blocks are its own,
  // so no two tasks share any of the store's state.
  struct TTask {
    int Side = 0;
    std::vector<std::int32_t> ReportOwners, WorkOwners;
    TReadAheadRecords Records;
  };
  std::vector<TTask> Tasks;
  // Tasks not run to their end. The task that ends last joins the parts' lists into Joined
  // (or keeps the join's failure), so that the install, which runs while no worker does,
  // only takes them over.
  std::atomic<std::size_t> Left{0};
  std::unique_ptr<TReadAheadRecords> Joined;
  std::exception_ptr JoinFailure;

  // The parts' lists of each side and kind joined into one list by owner id.
  std::unique_ptr<TReadAheadRecords> Join() {
    auto ahead = std::make_unique<TReadAheadRecords>();
    for (int side = 0; side < 2; ++side)
      for (int kind = 0; kind < 2; ++kind) {
        std::vector<TReadAheadRecords::TList<TReadAheadRecords::TReportSpan>*> report;
        std::vector<TReadAheadRecords::TList<mxt::TMXTEDOQtyRecordDynArray>*> edo;
        for (auto& task : Tasks)
          if (task.Side == side) {
            report.push_back(&task.Records.Report[side][kind]);
            edo.push_back(&task.Records.EDO[side][kind]);
          }
        ahead->Report[side][kind] = JoinAhead(report);
        ahead->EDO[side][kind] = JoinAhead(edo);
      }
    // The unique_ptrs move but the stores they point to do not, so the Store pointers in the
    // joined spans stay valid.
    for (auto& task : Tasks)
      for (auto& store : task.Records.ReportStores) ahead->ReportStores.push_back(std::move(store));
    return ahead;
  }
};

TVPQEDOAnalyzer::TReadAheadTasks::TReadAheadTasks(std::unique_ptr<TState> state)
    : FState(std::move(state)) {}

TVPQEDOAnalyzer::TReadAheadTasks::~TReadAheadTasks() = default;

std::size_t TVPQEDOAnalyzer::TReadAheadTasks::Count() const {
  return FState->Tasks.size();
}

// Reads the owners of one part file into the task's lists. Different tasks may run at the same
// time, but each must run once: a second run would append its owners again and lower the countdown
// too far.
void TVPQEDOAnalyzer::TReadAheadTasks::Run(std::size_t t) {
  TState& state = *FState;
  TState::TTask& task = state.Tasks[t];
  mxt::TMXTEDOQtyManager& store = *state.Stores[task.Side];
  // The owners go in chunks, read together under the part's lock, which a worker reading a
  // record of the part meanwhile waits for: a chunk is short. A record that fails to read is
  // left to the build, which reads it again and fails where it would have failed without
  // reading ahead: after a chunk's failure its owners not taken yet are read one by one.
  constexpr std::size_t kChunkOwners = 64;
  // Without part locks, that is when PrepareForWorkers has not run, this returns a lock that holds
  // nothing, and the read goes on unguarded.
  auto lockPart = [&](std::int32_t id) {
    std::unique_lock<std::mutex> lock;
    if (std::mutex* part = state.Analyzer->PartLock(task.Side, id)) lock = std::unique_lock(*part);
    return lock;
  };
  // Owners are read a chunk at a time under the first owner's part lock; a chunk that fails
  // is read again an owner at a time from the first owner it did not give, and an owner that
  // fails is left out.
  auto readChunks = [&](const std::vector<std::int32_t>& owners, auto readMany, auto readOne) {
    for (std::size_t begin = 0; begin < owners.size(); begin += kChunkOwners) {
      const auto chunk =
          std::span(owners).subspan(begin, std::min(kChunkOwners, owners.size() - begin));
      // Counts the chunk's owners already given, which relies on the store handing them over in
      // chunk order. If a chunk of 64 fails after its tenth owner, taken is 10 and the other 54
      // are read one by one; starting from the front again would enter the first ten twice.
      std::size_t taken = 0;
      try {
        const auto lock = lockPart(chunk.front());
        readMany(chunk, [&](std::size_t k) { taken = k + 1; });
        continue;
      } catch (const std::exception&) {
      }
      for (const std::int32_t id : chunk.subspan(taken)) {
        try {
          readOne(id);
        } catch (const std::exception&) {
        }
      }
    }
  };
  auto read = [&](const std::vector<std::int32_t>& owners, auto& target, auto getMany, auto get) {
    readChunks(
        owners,
        [&](std::span<const std::int32_t> chunk, auto took) {
          getMany(chunk, [&](std::size_t k, auto&& records) {
            // The entry goes in before the owner is counted as taken. The other way round, a
            // failure while adding it would leave the owner out of both the list and the single
            // reads.
            target.push_back({chunk[k], false, std::move(records)});
            took(k);
          });
        },
        [&](std::int32_t id) {
          const auto lock = lockPart(id);
          target.push_back({id, false, get(id)});
        });
  };
  // Report quantities go into one store of the task's, each owner's as a stretch of it.
  auto readReports = [&](bool isBill) {
    using TStore = TReadAheadRecords::TReportStore;
    auto& target = task.Records.Report[task.Side][isBill];
    // Bills and norms each get a store. The reference stays good when the second is added, since
    // the vector holds pointers and only those move.
    TStore& kept = *task.Records.ReportStores.emplace_back(std::make_unique<TStore>());
    auto make = [&](const mxt::TMXTReportQtyRecord& record) { return kept.Make(record); };
    auto add = [&](std::int32_t id, std::size_t from, std::size_t to) {
      target.push_back(
          {id, false, {&kept, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)}});
    };
    target.reserve(task.ReportOwners.size());
    readChunks(
        task.ReportOwners,
        [&](std::span<const std::int32_t> chunk, auto took) {
          store.ReadReportQtyForRowsInto(isBill, chunk, make, kept.Records,
                                         [&](std::size_t k, std::size_t from, std::size_t to) {
                                           add(chunk[k], from, to);
                                           took(k);
                                         });
        },
        [&](std::int32_t id) {
          mxt::TMXTReportQtyRecordDynArray records;
          {
            // The lock covers the store read alone; turning the records into ahead records below
            // touches nothing but this task's data.
            const auto lock = lockPart(id);
            records = store.GetReportQtyForRows(isBill, id);
          }
          // The stretch is half open: with 120 records kept so far, an owner with 3 records gets
          // 120 to 123, and an owner without records gets an empty stretch. That still makes an
          // entry, so the build knows there is nothing to read.
          const std::size_t from = kept.Records.size();
          for (const auto& record : records) kept.Records.push_back(make(record));
          add(id, from, kept.Records.size());
        });
  };
  for (const bool isBill : {true, false}) {
    if (state.Report[isBill]) readReports(isBill);
    if (state.Work[isBill])
      read(
          task.WorkOwners, task.Records.EDO[task.Side][isBill],
          [&](std::span<const std::int32_t> ids, auto take) {
            store.ReadEDOQty(isBill, ids, take);
          },
          [&](std::int32_t id) { return store.GetEDOQty(isBill, id); });
  }
  // The last task to end sees every other task's lists (each ended before its count fell).
  if (state.Left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  try {
    state.Joined = state.Join();
  } catch (...) {
    // Kept instead of thrown, so that it surfaces in InstallReadAhead on the installing thread and
    // not in whichever worker ended last.
    state.JoinFailure = std::current_exception();
  }
}

// Gathers the owners that the builds of these pairs will ask for and deals them out to one task
// per part file. Null when a source was given from outside or when neither side has all its part
// files open; the builds then read without help. A pair may lack a group on either side.
std::unique_ptr<TVPQEDOAnalyzer::TReadAheadTasks> TVPQEDOAnalyzer::PlanReadAhead(
    std::span<const TVPQGroupPair> pairs, std::uint8_t workMode) {
  if (FSourceA != FOwnA.get() || FSourceB != FOwnB.get()) return nullptr;
  auto state = std::make_unique<TReadAheadTasks::TState>();
  state->Analyzer = this;
  state->Stores[0] = FOwnA ? &FOwnA->GetQtyManager() : nullptr;
  state->Stores[1] = FOwnB ? &FOwnB->GetQtyManager() : nullptr;
  // The kinds Evaluate builds in each mode: bill work rows with bill quantities (and norm
  // quantities besides in mode 2), or norm work rows with norm quantities.
  state->Work[1] = workMode == 0 || workMode == 2;
  state->Work[0] = workMode == 1;
  state->Report[1] = state->Work[1];
  state->Report[0] = workMode == 1 || workMode == 2;
  TOwnerList report[2], work[2];
  for (const TVPQGroupPair& pair : pairs)
    for (int side = 0; side < 2; ++side)
      if (const TVPQAdapterList* group = side == 0 ? pair.A : pair.B) {
        AddReportOwners(*group, report[side]);
        AddWorkOwners(*group, work[side]);
      }
  for (int side = 0; side < 2; ++side) {
    const std::size_t files = ReadableParts(state->Stores[side]);
    if (files == 0) continue;
    report[side].Finish();
    work[side].Finish();
    // The second side's tasks follow the first's. With 3 files on side 0 and 2 on side 1, side 1
    // starts at task 3, and its owners in file 1 go to task 4.
    const std::size_t first = state->Tasks.size();
    state->Tasks.resize(first + files);
    for (std::size_t file = 0; file < files; ++file) state->Tasks[first + file].Side = side;
    // Each part's owners ascending: its records are read in key order, each page in turn.
    const mxt::TMXTEDOQtyManager& store = *state->Stores[side];
    for (const std::int32_t id : report[side].Ids)
      state->Tasks[first + store.FileOf(id, files)].ReportOwners.push_back(id);
    for (const std::int32_t id : work[side].Ids)
      state->Tasks[first + store.FileOf(id, files)].WorkOwners.push_back(id);
  }
  if (state->Tasks.empty()) return nullptr;
  // Set before a task can run, as the run that brings it from 1 to 0 makes the join.
  state->Left = state->Tasks.size();
  return std::unique_ptr<TReadAheadTasks>(new TReadAheadTasks(std::move(state)));
}

// Replaces the installed records. With keepPrevious the old ones are set aside for
// TakeRetiredReadAhead instead of being freed here, though a set retired earlier and not yet taken
// is freed. Null tasks leave nothing installed, so the builds go to the stores. A kept join
// failure is thrown after the old records are already gone from FAhead.
void TVPQEDOAnalyzer::InstallReadAhead(std::unique_ptr<TReadAheadTasks> tasks,
                                       bool keepPrevious) {
  if (keepPrevious && FAhead)
    FRetired = std::move(FAhead);
  else
    FAhead.reset();
  if (!tasks) return;
  auto& state = *tasks->FState;
  if (state.JoinFailure) std::rethrow_exception(state.JoinFailure);
  // Tasks not run leave their lists empty: joined here.
  FAhead = state.Joined ? std::move(state.Joined) : state.Join();
}

void TVPQEDOAnalyzer::ReadAhead(std::span<const TVPQGroupPair> pairs, std::uint8_t workMode,
                                bool keepPrevious) {
  auto tasks = PlanReadAhead(pairs, workMode);
  if (tasks) ForEachTask(tasks->Count(), [&](std::size_t t) { tasks->Run(t); });
  InstallReadAhead(std::move(tasks), keepPrevious);
}

// Report spans, and the pointers a worker gets from EDOQty, lead into these records, so no build
// may still be using them.
void TVPQEDOAnalyzer::DropReadAhead() {
  FAhead.reset();
  FRetired.reset();
}

// Hands the retired records over to be freed when and where the caller likes. The shared_ptr
// remembers the real type's deleter, so the caller can hold them as void; the result is empty if
// nothing was retired.
std::shared_ptr<void> TVPQEDOAnalyzer::TakeRetiredReadAhead() {
  return std::shared_ptr<TReadAheadRecords>(std::move(FRetired));
}

// Gives an owner's report quantities, either as a view into the read-ahead store or as records of
// its own. A worker looks in the shared lists without marking anything, since other workers read
// them too, and falls back to the store under the part lock. A plain analyzer uses each entry
// once; a repeated request reads the source again.
auto TVPQEDOAnalyzer::ReportQty(bool isAudit, bool isBill, std::int32_t edoID) -> TReportRecords {
  TReportRecords records;
  if (FShared) {
    const int side = isAudit ? 0 : 1;
    if (const TReadAheadRecords* ahead = FShared->FAhead.get())
      if (const auto* entry = FindAhead(ahead->Report[side][isBill ? 1 : 0], edoID)) {
        records.Ahead = entry->Records.Get();
        records.IsAhead = true;
        return records;
      }
    std::lock_guard lock(*FShared->PartLock(side, edoID));
    records.Own = FShared->Source(isAudit).GetReportQty(isBill, edoID);
    return records;
  }
  if (FAhead)
    if (auto* entry = FindAhead(FAhead->Report[isAudit ? 0 : 1][isBill ? 1 : 0], edoID);
        entry && !entry->Taken) {
      // Taken once, as the records of a source would be; the store keeps them meanwhile.
      entry->Taken = true;
      records.Ahead = entry->Records.Get();
      records.IsAhead = true;
      return records;
    }
  records.Own = Source(isAudit).GetReportQty(isBill, edoID);
  return records;
}

// Gives an owner's work quantities, by the same order of places as ReportQty. A worker gets a
// pointer into the shared list; a plain analyzer moves the records out, and the Taken mark then
// stops a second request from getting the emptied array. While a TKeptPairRecords lives, records
// from the store or moved out of the list are kept and pointed to.
auto TVPQEDOAnalyzer::EDOQty(bool isAudit, bool isBill, std::int32_t edoID)
    -> TOwnerRecords<mxt::TMXTEDOQtyRecordDynArray> {
  using TRecords = TOwnerRecords<mxt::TMXTEDOQtyRecordDynArray>;
  // Records of a takeoff store, kept for StoredEDOQty while a TKeptPairRecords lives.
  auto kept = [&](mxt::TMXTEDOQtyRecordDynArray records) {
    if (!FKeepsPairRecords) return TRecords(std::move(records));
    // If the owner is already kept, try_emplace changes nothing and the earlier records are
    // returned.
    return TRecords(
        &FPairRecords.try_emplace(PairRecordKey(isAudit, isBill, edoID), std::move(records))
             .first->second);
  };
  if (FShared) {
    const int side = isAudit ? 0 : 1;
    if (const TReadAheadRecords* ahead = FShared->FAhead.get())
      if (const auto* entry = FindAhead(ahead->EDO[side][isBill ? 1 : 0], edoID))
        return TRecords(&entry->Records);
    std::lock_guard lock(*FShared->PartLock(side, edoID));
    return kept(FShared->GetTakeoffSource(isAudit)->GetQtyManager().GetEDOQty(isBill, edoID));
  }
  if (FAhead)
    if (auto* entry = FindAhead(FAhead->EDO[isAudit ? 0 : 1][isBill ? 1 : 0], edoID);
        entry && !entry->Taken) {
      entry->Taken = true;
      return kept(std::move(entry->Records));
    }
  // A given source's records are not the store's.
  if (&Source(isAudit) != GetTakeoffSource(isAudit))
    return TRecords(Source(isAudit).GetEDOQty(isBill, edoID));
  return kept(Source(isAudit).GetEDOQty(isBill, edoID));
}

// For its lifetime the work records that builds read are kept for StoredEDOQty. Both ends clear
// them, so one pair's records do not last into the next, and pointers EDOQty gave into them must
// not be used afterwards.
TVPQEDOAnalyzer::TKeptPairRecords::TKeptPairRecords(TVPQEDOAnalyzer& analyzer)
    : FAnalyzer(analyzer) {
  FAnalyzer.FPairRecords.clear();
  FAnalyzer.FKeepsPairRecords = true;
}

TVPQEDOAnalyzer::TKeptPairRecords::~TKeptPairRecords() {
  FAnalyzer.FKeepsPairRecords = false;
  FAnalyzer.FPairRecords.clear();
}

// Answers from the takeoff store's data even when the builds use a given source. It looks first at
// the kept pair records, then, for a worker, at the shared read-ahead lists, and last in the
// store. A plain analyzer passes over its own read-ahead, whose arrays a build may have moved out.
// The result is a copy; the side needs a takeoff source if nothing is kept.
mxt::TMXTEDOQtyRecordDynArray TVPQEDOAnalyzer::StoredEDOQty(bool isAudit, bool isBill,
                                                            std::int32_t edoID) {
  if (FKeepsPairRecords)
    if (auto it = FPairRecords.find(PairRecordKey(isAudit, isBill, edoID));
        it != FPairRecords.end())
      return it->second;
  if (!FShared) return GetTakeoffSource(isAudit)->GetQtyManager().GetEDOQty(isBill, edoID);
  const int side = isAudit ? 0 : 1;
  if (const TReadAheadRecords* ahead = FShared->FAhead.get())
    if (const auto* entry = FindAhead(ahead->EDO[side][isBill ? 1 : 0], edoID))
      return entry->Records;
  std::lock_guard lock(*FShared->PartLock(side, edoID));
  return FShared->GetTakeoffSource(isAudit)->GetQtyManager().GetEDOQty(isBill, edoID);
}

std::unique_ptr<TVPQEDOCompareQtyRecordDynArrayWrapper> TVPQEDOAnalyzer::BuildQtyCompare(
    bool isBill, const TVPQAdapterList& groupA, const TVPQAdapterList& groupB) {
  auto rows = std::make_unique<TVPQEDOCompareQtyRecordDynArrayWrapper>();
  FillQtyCompare(isBill, groupA, groupB, *rows);
  rows->Pack();
  return rows;
}

// Like BuildQtyCompare, but fills the analyzer's own row buffer and returns a view of its used
// front part. The next call restarts that buffer, so the rows have to be used or copied before it.
std::span<TVPQEDOCompareQtyRecord> TVPQEDOAnalyzer::BuildQtyCompareRows(
    bool isBill, const TVPQAdapterList& groupA, const TVPQAdapterList& groupB) {
  FQtyRowIndex.Restart();
  FillQtyCompare(isBill, groupA, groupB, FQtyRowIndex);
  return std::span(FQtyRows).first(static_cast<std::size_t>(FQtyRowIndex.GetCount()));
}

void TVPQEDOAnalyzer::FillQtyCompare(bool isBill, const TVPQAdapterList& groupA,
                                     const TVPQAdapterList& groupB,
                                     TVPQEDOCompareQtyRecordDynArrayWrapper& rows) {
  // The type of the first audit element, or of the first submitted one if the audit group is
  // empty, is the type the submitted elements are measured against. With a first type of 5, a
  // submitted element of type 7 gets shifted quantity ids; audit elements are never shifted.
  const auto& first = !groupA.empty() ? groupA : groupB;
  const std::int32_t firstType = first.empty() ? -1 : first.front()->GetElementTypeID();
  auto side = [&](const TVPQAdapterList& group, bool isAudit) {
    for (const auto& adapter : group) {
      const std::int32_t type = adapter->GetElementTypeID();
      const bool sameType = isAudit || type == firstType;
      AddReportQty(rows, sameType, isAudit, {}, adapter->StdFloorCount(), type,
                   ReportQty(isAudit, isBill, adapter->GetEDOID()));
      // Units use their own floor count and type here, but the same-type answer of the element
      // they belong to.
      if (IsUnitBuiltType(type))
        for (const auto& unit : adapter->GetUnitAdapters())
          AddReportQty(rows, sameType, isAudit, {}, unit->StdFloorCount(), unit->GetElementTypeID(),
                       ReportQty(isAudit, isBill, unit->GetEDOID()));
      // Finishes carry their type description in the key, which keeps them off the room's own rows
      // with the same code, and they count as the same type whatever the room is.
      if (type == kAnalyzerRoomType)
        for (const auto& finish : adapter->GetChildAdapters())
          AddReportQty(rows, true, isAudit, finish->GetElementTypeDescription(),
                       finish->StdFloorCount(), finish->GetElementTypeID(),
                       ReportQty(isAudit, isBill, finish->GetEDOID()));
    }
  };
  // The audit side must go first: for a quantity that does not add up, AddReportQtyOf fills only
  // the submitted column of an existing row, so an audit value arriving later would be dropped.
  side(groupA, true);
  side(groupB, false);
}

const TVPQRowText& TVPQEDOAnalyzer::SharedText(const std::string& text) {
  auto it = FSharedTexts.find(text);
  if (it == FSharedTexts.end()) it = FSharedTexts.emplace(text, TVPQRowText(text)).first;
  return it->second;
}

// Looks up a code together with its shared name text. Items are kept for workers and while a
// TKeptLookups lives, including those without an entry; otherwise the answer is put in the
// caller's scratch, and the next call with the same scratch overwrites it.
auto TVPQEDOAnalyzer::DictItem(bool isAudit, std::int32_t type, const std::string& code,
                               TDictItem& scratch) -> const TDictItem& {
  std::unordered_map<std::string, TDictItem>* kept = nullptr;
  if (FShared || FKeepsItems) {
    kept = &FDictItems[isAudit ? 0 : 1][type];
    if (auto it = kept->find(code); it != kept->end()) return it->second;
  }
  TDictItem item;
  item.Entry = Source(isAudit).QtyDictRow(type, code);
  if (item.Entry) item.Name = SharedText(item.Entry->Description);
  if (!kept) return scratch = std::move(item);
  return kept->emplace(code, std::move(item)).first->second;
}

namespace {
// These overloads let AddReportQtyOf run the same loop over both record kinds: store records hold
// their texts, read-ahead records point to them.
const std::string& CodeOf(const mxt::TMXTReportQtyRecord& record) {
  return record.Code;
}
const std::string& UnitOf(const mxt::TMXTReportQtyRecord& record) {
  return record.Text2;
}
template <class TAhead>
const std::string& CodeOf(const TAhead& record) {
  return *record.Code;
}
template <class TAhead>
const std::string& UnitOf(const TAhead& record) {
  return *record.Text2;
}
}  // namespace

void TVPQEDOAnalyzer::AddReportQty(TVPQEDOCompareQtyRecordDynArrayWrapper& rows, bool sameType,
                                   bool isAudit, const std::string& suffix, std::int32_t multiplier,
                                   std::int32_t type, const TReportRecords& records) {
  if (records.IsAhead)
    AddReportQtyOf(rows, sameType, isAudit, suffix, multiplier, type, records.Ahead);
  else
    AddReportQtyOf(rows, sameType, isAudit, suffix, multiplier, type, records.Own);
}

template <class TRecords>
void TVPQEDOAnalyzer::AddReportQtyOf(TVPQEDOCompareQtyRecordDynArrayWrapper& rows, bool sameType,
                                     bool isAudit, const std::string& suffix,
                                     std::int32_t multiplier, std::int32_t type,
                                     const TRecords& records) {
  // One scratch item serves the whole loop, so the item reference below is good only within its
  // own pass.
  TDictItem scratch;
  std::string suffixed;
  for (const auto& record : records) {
    const std::string& code = CodeOf(record);
    const TDictItem& item = DictItem(isAudit, type, code, scratch);
    const std::optional<TVPQQtyDictEntry>& entry = item.Entry;
    if (!entry) continue;
    // Rounded per floor and then multiplied: 1.23456 on 3 floors is 1.2346 * 3 = 3.7038, where
    // rounding the product would give 3.7037.
    const double value = multiplier * base::FRound(record.Quantity, 4);
    // Despite its name the suffix goes in front: suffix "Floor" and code "A" give the key
    // "Floor:A".
    if (!suffix.empty()) suffixed = base::Format("%s:%s", {suffix, code});
    const std::string& key = suffix.empty() ? code : suffixed;
    const std::int32_t index = rows.IndexOfKey(key);
    if (index < 0) {
      TVPQEDOCompareQtyRecord row;
      row.QtyKey = SharedText(key);
      row.QtyName = item.Name;
      row.QtyUnit = SharedText(UnitOf(record));
      // Type 5 with QtyID 7 gives 5007, and 1005007 when a submitted element of another type makes
      // the row. The record that makes the row settles the id; later records merged into it do not
      // change it.
      row.QtyID = entry->ElementTypeID * 1000 + entry->QtyID;
      if (!isAudit && !sameType) row.QtyID += kOtherTypeOffset;
      row.QtyAdds = entry->SumFlag;
      (isAudit ? row.AuditQty : row.SubmittedQty) = value;
      rows.Add(std::move(row));
      continue;
    }
    TVPQEDOCompareQtyRecord& row = *rows.GetItem(index);
    // Summing quantities add up on both sides. For the others the audit column keeps the value the
    // row was made with, and the submitted column takes the first value that is not 0: audit 2.5
    // and 2.6 with submitted 0, 2.8 and 3.0 end as 2.5 against 2.8.
    if (entry->SumFlag)
      (isAudit ? row.AuditQty : row.SubmittedQty) += value;
    else if (!isAudit && row.SubmittedQty == 0)
      row.SubmittedQty = value;
  }
}

// Passes the work records of both groups to the add callback, audit first, then tells whether
// every row's quantity expressions agree. Rows holding a single record read as not agreeing, so an
// item booked once is enough for false. With one group empty there is nothing to compare and the
// answer is true.
template <class TAdd>
bool TVPQEDOAnalyzer::BuildWork(bool isBill, const TVPQAdapterList& groupA,
                                const TVPQAdapterList& groupB, TVPQDynArrayWapper& rows, TAdd add) {
  // The counts are keyed by row address, and rows of a new build may lie where earlier ones did;
  // an old count would make a first merge look like a later one.
  FMerges.clear();
  auto side = [&](const TVPQAdapterList& group, bool isAudit) {
    for (const auto& adapter : group) {
      // The element's floor count is used for its units as well, unlike in FillQtyCompare, where
      // each unit brings its own.
      const std::int32_t multiplier = adapter->StdFloorCount();
      add(isAudit, multiplier, EDOQty(isAudit, isBill, adapter->GetEDOID()).Get());
      if (IsUnitBuiltType(adapter->GetElementTypeID()))
        for (const auto& unit : adapter->GetUnitAdapters())
          add(isAudit, multiplier, EDOQty(isAudit, isBill, unit->GetEDOID()).Get());
    }
  };
  side(groupA, true);
  side(groupB, false);
  if (groupA.empty() || groupB.empty()) return true;
  for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
    const bool same = isBill ? Bill::SameQtyExpr(*rows.Item<Bill::TEDO>(i))
                             : Norm::SameQtyExpr(*rows.Item<Norm::TEDO>(i));
    if (!same) return false;
  }
  return true;
}

bool TVPQEDOAnalyzer::BuildBillCompare(const TVPQAdapterList& groupA, const TVPQAdapterList& groupB,
                                       TVPQDynArrayWapper& rows) {
  return BuildWork(true, groupA, groupB, rows, [&](bool isAudit, std::int32_t m, const auto& r) {
    AddBillRows(rows, isAudit, m, r);
  });
}

bool TVPQEDOAnalyzer::BuildNormCompare(const TVPQAdapterList& groupA, const TVPQAdapterList& groupB,
                                       TVPQDynArrayWapper& rows) {
  return BuildWork(false, groupA, groupB, rows, [&](bool isAudit, std::int32_t m, const auto& r) {
    AddNormRows(rows, isAudit, m, r);
  });
}

namespace {

// A row's expression agreement holds for every record merged into it: the first merge sets
// it, later ones can only clear it. Rows that hold one record only read false.
template <class K>
void MergeQtyExpr(typename K::TEDO& row, const std::string& expr, std::int32_t& merges) {
  const bool same = base::SameText(expr, K::QtyExpr(row));
  // The flag starts as false, so the merge count is what tells "not compared yet" from
  // "disagreed". Agreeing, differing and agreeing merges give true, false and false. Each is
  // compared with the expression of the record that made the row.
  K::SameQtyExpr(row) = merges == 0 ? same : K::SameQtyExpr(row) && same;
  ++merges;
}

}  // namespace

void TVPQEDOAnalyzer::AddBillRows(TVPQDynArrayWapper& rows, bool isAudit, std::int32_t multiplier,
                                  const mxt::TMXTEDOQtyRecordDynArray& records) {
  IVPQEDOQtySource& source = Source(isAudit);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const mxt::TMXTEDOQtyRecord& record = records[i];
    auto bill = source.BillOf(record.WorkQtyItemId, static_cast<std::int32_t>(i));
    // Records whose work item is not found or has no code make no row. The index passed above
    // still counts them.
    if (!bill) continue;
    const std::string unit = Stripped(bill->Unit);
    const std::string features = bill->Spec.GetText(true);
    const double value = multiplier * record.Quantity;
    // The search goes through the rows by field instead of by ItemKeyText, since that key leaves
    // out the trade: two bills that differ in nothing but the trade share a key and still get
    // separate rows. Any field added to this test has to be filled below, or later records will
    // not find their row.
    TVPQEDOCompareBQWorkQtyRecord* row = nullptr;
    for (std::int32_t r = 0; r < rows.GetCount() && !row; ++r) {
      auto* candidate = rows.Item<TVPQEDOCompareBQWorkQtyRecord>(r);
      if (base::SameText(candidate->Code, bill->Code) &&
          SameTrimmed(candidate->Description, bill->Description) &&
          base::SameText(candidate->Unit, unit) && candidate->IsMeasureItem == bill->MeasureItem &&
          candidate->DBID == bill->DBID && candidate->DBItemID == bill->DBItemID &&
          candidate->Item14 == bill->TradeID && SameTrimmed(candidate->Features, features))
        row = candidate;
    }
    if (!row) {
      auto fresh = std::make_unique<TVPQEDOCompareBQWorkQtyRecord>();
      fresh->NotAnalysed = true;
      fresh->FromSideA = isAudit;
      fresh->DBID = bill->DBID;
      fresh->DBItemID = bill->DBItemID;
      // The item's texts repeat on the rows of every pair that books it: shared.
      fresh->Code = SharedText(bill->Code);
      fresh->Description = SharedText(bill->Description);
      fresh->BQItemType = bill->Kind;
      // The expression of the record that makes the row stays; MergeQtyExpr compares the later
      // ones with it.
      Bill::QtyExpr(*fresh) = SharedText(bill->QtyExpr);
      fresh->Features = SharedText(features);
      fresh->Item11 = SharedText(std::to_string(bill->SequenceNo));
      // BillKeyOf's key, of the features text made above.
      fresh->ItemKeyText = SharedText(
          TVPQKeyGenerator::BillKey(bill->DBID, bill->DBItemID, bill->Code, bill->Description,
                                    bill->Unit, bill->MeasureItem, features));
      fresh->Key = fresh->ItemKeyText;
      fresh->IsMeasureItem = bill->MeasureItem;
      Bill::TradeID(*fresh) = bill->TradeID;
      Bill::TradeName(*fresh) = SharedText(bill->TradeName);
      Bill::SameQtyExpr(*fresh) = false;
      fresh->Unit = SharedText(unit);
      fresh->AuditQty = isAudit ? value : 0;
      fresh->SubmittedQty = isAudit ? 0 : value;
      // -1 means that the side has not booked the item yet. The first merge from that side fills
      // it in, and later ones leave it.
      fresh->WorkItemIDA = isAudit ? bill->WorkQtyItemID : -1;
      fresh->WorkItemIDB = isAudit ? -1 : bill->WorkQtyItemID;
      rows.Add(fresh.release());
      continue;
    }
    MergeQtyExpr<Bill>(*row, bill->QtyExpr, FMerges[row]);
    double& quantity = isAudit ? row->AuditQty : row->SubmittedQty;
    std::int32_t& workItem = isAudit ? row->WorkItemIDA : row->WorkItemIDB;
    quantity += value;
    if (workItem == -1) workItem = bill->WorkQtyItemID;
    // Taken of the side's running sum after each merge, not of the single value added, and only
    // for the side this record belongs to.
    if (row->IsMeasureItem && IsLumpSumItem(bill->MeasureItem, bill->Unit))
      quantity = LumpSumCount(quantity);
  }
}

// Adds norm records to the rows, finding a record's row by its norm key instead of comparing field
// by field as the bills do. The first record of a key settles the row's texts, item type and
// WorkQtyItemID; later ones add to their side's quantity and take part in the expression
// agreement. Records without a coded work item are passed over.
void TVPQEDOAnalyzer::AddNormRows(TVPQDynArrayWapper& rows, bool isAudit, std::int32_t multiplier,
                                  const mxt::TMXTEDOQtyRecordDynArray& records) {
  IVPQEDOQtySource& source = Source(isAudit);
  for (const mxt::TMXTEDOQtyRecord& record : records) {
    std::int32_t normItemType = 0;
    auto norm = source.NormOf(record.WorkQtyItemId, normItemType);
    if (!norm) continue;
    const std::string key = TVPQKeyGenerator::NormKeyOf(*norm);
    const double value = multiplier * record.Quantity;
    const std::int32_t index = rows.IndexOfKey(key);
    if (index < 0) {
      auto fresh = std::make_unique<TVPQEDOCompareWorkQtyRecord>();
      fresh->NotAnalysed = true;
      fresh->FromSideA = isAudit;
      fresh->WorkQtyItemID = record.WorkQtyItemId;
      fresh->DBID = norm->DBID;
      fresh->DBItemID = norm->DBItemID;
      // The item's texts repeat on the rows of every pair that books it: shared.
      fresh->Code = SharedText(norm->Code);
      fresh->Description = SharedText(norm->Description);
      fresh->NormItemType = normItemType;
      Norm::QtyExpr(*fresh) = SharedText(norm->QtyExpr);
      fresh->IsMeasureItem = norm->MeasureItem;
      Norm::TradeID(*fresh) = norm->TradeID;
      Norm::TradeName(*fresh) = SharedText(norm->TradeName);
      fresh->ItemKeyText = SharedText(key);
      // IndexOfKey has to find the row under this text, so it must be the same key that was
      // searched for above.
      fresh->Key = fresh->ItemKeyText;
      Norm::SameQtyExpr(*fresh) = false;
      fresh->Unit = SharedText(Stripped(norm->Unit));
      fresh->AuditQty = isAudit ? value : 0;
      fresh->SubmittedQty = isAudit ? 0 : value;
      rows.Add(fresh.release());
      continue;
    }
    auto* row = rows.Item<TVPQEDOCompareWorkQtyRecord>(index);
    MergeQtyExpr<Norm>(*row, norm->QtyExpr, FMerges[row]);
    (isAudit ? row->AuditQty : row->SubmittedQty) += value;
  }
}

}  // namespace vpq
