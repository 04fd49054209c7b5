/*
 * Keeps the bill and norm rows of one comparison and moves them between the quantity store, the
 * report providers and the pricing interface. Load reads the stored rows, has the groups and
 * difference tables rebuilt from them and then adds the reason texts; Save writes the report and
 * drawn-element rows back. FWorkMode, set from the bid mode, decides whether bills, norms or both
 * are loaded and fixed up. The arrays, the group counter and a one-entry floor cache are shared by
 * the methods, and Load and Save need an open store.
 */
#include "compare/compare_data_pool.h"
#include "compare/reason_analysis.h"

#include <algorithm>
#include <unordered_map>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "compare/collect_calc.h"
#include "compare/compare_qty_store.h"
#include "compare/edo_analyzer.h"
#include "compare/floor_pairs.h"
#include "compare/parallel_floors.h"
#include "compare/reason_analyzers.h"
#include "compare/report_rules.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "projects/lump_sum.h"

namespace vpq {

namespace {

// Ties an array of the pool to the kind of work row it holds. An NM array has the same kind as its
// drawn counterpart, so the kind alone does not identify an array.
struct TArraySpec {
  TVPQPoolArray Which;
  TVPQWorkQtyKind Kind;
};

// Both constructors place the arrays by Which, so the order of the entries is free. Each array
// needs an entry, though, because one left out would stay a null pointer that Array() then
// reaches.
constexpr TArraySpec kArraySpecs[kPoolArrayCount] = {
    {TVPQPoolArray::EDOBill, TVPQWorkQtyKind::EDOBQ},
    {TVPQPoolArray::EDONorm, TVPQWorkQtyKind::EDO},
    {TVPQPoolArray::EntBill, TVPQWorkQtyKind::EntBQ},
    {TVPQPoolArray::EntNorm, TVPQWorkQtyKind::Ent},
    {TVPQPoolArray::FloorBill, TVPQWorkQtyKind::FloorBQ},
    {TVPQPoolArray::FloorNorm, TVPQWorkQtyKind::Floor},
    {TVPQPoolArray::NMEDOBill, TVPQWorkQtyKind::EDOBQ},
    {TVPQPoolArray::NMEDONorm, TVPQWorkQtyKind::EDO},
    {TVPQPoolArray::NMEntBill, TVPQWorkQtyKind::EntBQ},
    {TVPQPoolArray::NMEntNorm, TVPQWorkQtyKind::Ent},
    {TVPQPoolArray::NMFloorBill, TVPQWorkQtyKind::FloorBQ},
    {TVPQPoolArray::NMFloorNorm, TVPQWorkQtyKind::Floor},
    {TVPQPoolArray::Bill, TVPQWorkQtyKind::Bill},
    {TVPQPoolArray::Norm, TVPQWorkQtyKind::Norm},
};

// Audited and submitted quantities closer than this count as equal when reasons are chosen, as
// with 10 and 10.000001.
constexpr double kReasonTolerance = 1e-5;
// The display setting of the element grid's quantities.
constexpr std::int32_t kElementGridDisplayMode = 1;

// The bill kinds are numbered after the norm kinds.
bool IsBillKind(TVPQWorkQtyKind kind) {
  // ClearRowsOf sorts the arrays by this test, so a norm kind added behind Bill would be cleared
  // together with the bills.
  return static_cast<int>(kind) >= static_cast<int>(TVPQWorkQtyKind::Bill);
}

std::shared_ptr<zeb::IZEBRecord> FirstRowOf(const zeb::IZEBModel& model, const char* db,
                                            const char* table) {
  // A missing table and an empty one both give null, which the callers test before they touch a
  // field.
  auto found = model.FindTable(db, table);
  return found && found->Count() > 0 ? found->Item(0) : nullptr;
}

// A value array's row moved into a record of its own, appended to the array.
template <class TRecord>
void AddCopy(TVPQDynArrayWapper& array, const TRecord& row) {
  auto record = std::make_unique<TRecord>(row);
  // The unique_ptr holds the record until Add has returned, so it is freed if Add throws. After
  // that an owning array is responsible for it, and release prevents a second delete.
  array.Add(record.get());
  if (array.Owns()) record.release();
}

// Stored drawn-element work rows into the drawn set or the NM set; a loaded confirmation
// starts over from the audited quantity.
template <class TRow>
void LoadWorkRows(std::vector<TRow> rows, TVPQDynArrayWapper& drawn, TVPQDynArrayWapper& nm) {
  // Both sets are emptied first, so reading the store again replaces the rows and does not double
  // them.
  drawn.Clear();
  nm.Clear();
  for (TRow& row : rows) {
    row.ConfirmedQty = row.AuditQty;
    row.IsConfirmed = false;
    // Not stored: every drawn row was analysed by the run that stored it, table input never.
    row.NotAnalysed = row.IsNMItem;
    AddCopy(row.IsNMItem ? nm : drawn, row);
  }
}

// The ids and unit of a merged row, from its merged key: per "/" part its first, second and
// fifth ";" field, joined with "/".
struct TItemIds {
  std::string DBID, DBItemID, Unit;
};

// For example "12;34;a;b;m/13;35;a;b;t" gives DBID "12/13", DBItemID "34/35" and Unit "m/t". A
// part with fewer than five fields yields empty text for the missing ones.
TItemIds MergedIds(const std::string& mergedKey) {
  TItemIds ids;
  for (const std::string& part : base::SplitString(mergedKey, '/')) {
    const std::vector<std::string> fields = base::SplitString(part, ';');
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    ids.DBID = VPQCommon::JoinWithSlash(ids.DBID, field(0));
    ids.DBItemID = VPQCommon::JoinWithSlash(ids.DBItemID, field(1));
    ids.Unit = VPQCommon::JoinWithSlash(ids.Unit, field(4));
  }
  return ids;
}

template <class TRow>
TItemIds IdsOf(const TRow& row) {
  // A merged row stands for several items, so its ids come from the key as joined text. A plain
  // row's numeric ids are turned into text too, which lets FillCommon write both in the same way.
  if (row.Merged) return MergedIds(row.MergedKey);
  return {base::IntToStr(row.DBID), base::IntToStr(row.DBItemID), row.Unit};
}

// The relation rows of a merged row's key in VPQ.<table>.
std::vector<std::shared_ptr<zeb::IZEBRecord>> RelationRows(const zeb::IZEBModel& model,
                                                           const char* table,
                                                           const std::string& mergedKey) {
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  auto relation = model.FindTable("VPQ", table);
  // Without the relation table the list is empty, and the export then falls back on the code and
  // trade of the row itself.
  if (!relation) return rows;
  for (int i = 0; i < relation->Count(); ++i) {
    auto row = relation->Item(i);
    if (row->GetAsString("MergedKey") == mergedKey) rows.push_back(row);
  }
  return rows;
}

// Gives one trade id per merged item, so trade 5 with three relations becomes "5/5/5". Zero times
// would give empty text, which the callers avoid by testing for relations first.
std::string RepeatedTradeID(std::int32_t tradeId, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    if (i) text += '/';
    text += base::IntToStr(tradeId);
  }
  return text;
}

template <class TRow>
void FillCommon(zeb::IZEBRecord& record, const TRow& row, const TItemIds& ids,
                const std::string& code, const std::string& tradeId) {
  record.SetAsString("DBID", ids.DBID);
  record.SetAsString("DBItemID", ids.DBItemID);
  record.SetAsString("Unit", ids.Unit);
  record.SetAsString("Code", code);
  record.SetAsString("Description", row.Description);
  // The confirmed quantity is exported, not the audited one, rounded to four decimals.
  record.SetAsFloat("Quantity", base::FRound(row.ConfirmedQty, 4));
  record.SetAsBoolean("IsMeasureItem", row.IsMeasureItem);
  record.SetAsString("Remark", row.Remark);
  record.SetAsString("TradeID", tradeId);
  record.SetAsBoolean("Merged", row.Merged);
}

std::shared_ptr<zeb::IZEBTable> InterfaceTable(zeb::IZEBModel& model, const char* name) {
  auto table = model.FindTable("WVN", name);
  // The message carries the full table name, since the export cannot go on without its target.
  if (!table) throw base::Exception(std::string("WVN.") + name);
  return table;
}

}  // namespace

// The result says what is handled: 0 bills, 1 norms, 2 both. Bid mode 1 gives 0, bid modes 3 to 5
// give 2, and the remaining values, 2 among them, give 1.
std::uint8_t TVPQCompareDataPool::WorkModeOfBidMode(std::int32_t bidMode) {
  if (bidMode == 1) return 0;
  if (bidMode == 3 || bidMode == 4 || bidMode == 5) return 2;
  return 1;
}

// The model must not be null, as it is dereferenced here. Store and project may be null: Load and
// Save then raise, and the floor lookups find nothing. The parameter has been moved from once the
// body runs, so the code below uses FModel.
TVPQCompareDataPool::TVPQCompareDataPool(std::shared_ptr<zeb::IZEBModel> model,
                                         TVPQCompareQtyManager* store, TVPQProject* project,
                                         std::int32_t bidMode)
    : FProject(project),
      FModel(std::move(model)),
      FWorkMode(WorkModeOfBidMode(bidMode)),
      FStore(store) {
  // The row is kept because SaveCounters writes the counter back to it. If it is absent or its
  // field is null, FMaxEDOQtyGroupID keeps its initial value.
  FCounterRow = FirstRowOf(*FModel, "VPQ", "MaxDataID");
  if (FCounterRow && !FCounterRow->IsNull("MaxEDOQtyGroupID"))
    FMaxEDOQtyGroupID = FCounterRow->GetAsInteger("MaxEDOQtyGroupID");
  FBillProvider = std::make_unique<results::TVPQEntReportQtyGridProvider>(FModel, QtyShown());
  FNormProvider = std::make_unique<results::TVPQEntReportQtyGridProvider>(FModel, QtyShown());
  FQtyMerger = std::make_unique<TVPQReportQtyMerger>(*FModel);
  using results::TVPQEntReportQtyGridSumDataProvider;
  FBillSumProvider = std::make_unique<TVPQEntReportQtyGridSumDataProvider>(
      FModel, TVPQEntReportQtyGridSumDataProvider::InstalledQtyShown(FModel));
  FNormSumProvider = std::make_unique<TVPQEntReportQtyGridSumDataProvider>(
      FModel, TVPQEntReportQtyGridSumDataProvider::InstalledQtyShown(FModel));
  FSavedRelation = std::make_unique<TVPQSavedEDOCompareRelation>(FModel);
  FRoomFinish = std::make_unique<TVPQRoomFinishRelation>(FModel);
  for (const auto& spec : kArraySpecs)
    FArrays[static_cast<std::size_t>(spec.Which)] =
        std::make_unique<TVPQDynArrayWapper>(spec.Kind, true);
}

// Sets up just the arrays, none of them owning its records. Providers, merger and relations are
// not created, which is why the reason methods test for them before use.
TVPQCompareDataPool::TVPQCompareDataPool(TNotOwning) {
  for (const auto& spec : kArraySpecs)
    FArrays[static_cast<std::size_t>(spec.Which)] =
        std::make_unique<TVPQDynArrayWapper>(spec.Kind, false);
}

TVPQCompareDataPool::~TVPQCompareDataPool() = default;

// ---- load and save ----

void TVPQCompareDataPool::Load() {
  if (!FStore) throw base::Exception(kMsgCompareQtyNotOpen);
  // The element groups and the difference tables follow from the stored drawn-element rows.
  TVPQCollectCalc collect(*this, nullptr);
  for (bool isBill : {true, false}) {
    // Work mode 1 has no bills and work mode 0 no norms; mode 2 passes both times. FirstCalcFixup
    // applies the same test.
    if ((isBill && FWorkMode == 1) || (!isBill && FWorkMode == 0)) continue;
    LoadEDOReports(isBill);
    // The report groups must be in place before the collector runs, so it is called after
    // LoadEDOReports and skipped when nothing was read.
    if (!ReportGroups(isBill).empty()) collect.CollectWorkQty(isBill);
  }
  if (FWorkMode != 1) {
    LoadBillEDORows();
    // The NM rows count too, so a comparison with table input alone still gets its difference
    // table.
    if (Array(TVPQPoolArray::EDOBill).GetCount() + Array(TVPQPoolArray::NMEDOBill).GetCount() > 0)
      collect.BuildBillDiffTable();
  }
  if (FWorkMode != 0) {
    LoadNormEDORows();
    if (Array(TVPQPoolArray::EDONorm).GetCount() + Array(TVPQPoolArray::NMEDONorm).GetCount() > 0)
      collect.BuildNormDiffTable();
  }
  // The room relations of the last run, for the views and the room analysis.
  FSavedRelation->Load();
  FRoomFinish->LoadFinishRoom();
  FRoomFinish->LoadRoomFinishIDs();
  // The reasons come last because they are written onto rows and provider groups built above, and
  // the room reasons also need the relations just loaded.
  AnalyzeElementReasons();
  AnalyzeRoomReasons(1);
}

// Rebuilds the report groups from the flat stored rows: sorts them, cuts the sequence where the
// group id changes and adds the pieces to the groups already held.
void TVPQCompareDataPool::LoadEDOReports(bool isBill) {
  TVPQEDOCompareQtyRecordDynArray rows = FStore->ReadEDOReportQty(isBill);
  // Pointers are sorted in place of the large records, so rows must stay unchanged until the last
  // one has been copied into its group.
  std::vector<const TVPQEDOCompareQtyRecord*> sorted;
  sorted.reserve(rows.size());
  for (const auto& row : rows) sorted.push_back(&row);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    // GroupID is the last sort key. The rows of a group therefore have to agree in element type,
    // floor order and both element ids to end up next to each other.
    return std::tie(a->ElementTypeID, a->FloorOrder, a->ElementIDA, a->ElementIDB, a->GroupID) <
           std::tie(b->ElementTypeID, b->FloorOrder, b->ElementIDA, b->ElementIDB, b->GroupID);
  });
  TVPQEDOCompareQtyRecordDynArray group;
  auto flush = [&] {
    if (!group.empty()) AddEDOReportGroup(isBill, std::move(group));
    // The vector was moved from, which leaves its content unspecified; clearing makes it ready for
    // the next group.
    group.clear();
  };
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Neighbours alone are compared: group ids 7, 7, 9 flush once before the 9, and the call after
    // the loop adds the last group.
    if (i > 0 && sorted[i]->GroupID != sorted[i - 1]->GroupID) flush();
    group.push_back(*sorted[i]);
  }
  flush();
}

void TVPQCompareDataPool::LoadBillEDORows() {
  LoadWorkRows(FStore->ReadBQEDOWorkQty(), Array(TVPQPoolArray::EDOBill),
               Array(TVPQPoolArray::NMEDOBill));
}

void TVPQCompareDataPool::LoadNormEDORows() {
  LoadWorkRows(FStore->ReadNormEDOWorkQty(), Array(TVPQPoolArray::EDONorm),
               Array(TVPQPoolArray::NMEDONorm));
}

// Writes the report rows and the drawn-element and NM work rows. The entity and floor arrays are
// not handed to the store; Load has the collector work from the stored rows instead. The lists
// hold pointers into the pool, so the pool must not change during the calls.
void TVPQCompareDataPool::Save() {
  if (!FStore) throw base::Exception(kMsgCompareQtyNotOpen);
  // Each table's records in the order they were always appended, handed over together: the
  // store encodes them ahead on the run's threads, the first while it clears the tables.
  for (bool isBill : {true, false}) {
    // Sized at once: a list grown by doubling held its old copy beside the new one.
    std::size_t count = 0;
    for (const auto& group : ReportGroups(isBill))
      count += static_cast<std::size_t>(group->Records.Count());
    std::vector<const TVPQEDOCompareQtyRecord*> rows;
    rows.reserve(count);
    for (const auto& group : ReportGroups(isBill))
      for (const auto& item : group->Records) rows.push_back(&item->Rec);
    // The last argument is true for the bills, the first pass, so the tables are cleared once.
    // Swapping the passes would clear them after the norm rows had been handed over.
    FStore->AddEDOReportQtys(isBill, rows, isBill);
  }
  std::vector<const TVPQEDOCompareBQWorkQtyRecord*> billRows;
  billRows.reserve(static_cast<std::size_t>(Array(TVPQPoolArray::EDOBill).GetCount()) +
                   static_cast<std::size_t>(Array(TVPQPoolArray::NMEDOBill).GetCount()));
  // Drawn and NM rows go into one list; LoadWorkRows separates them again by IsNMItem.
  for (TVPQPoolArray which : {TVPQPoolArray::EDOBill, TVPQPoolArray::NMEDOBill}) {
    auto& array = Array(which);
    for (std::int32_t i = 0; i < array.GetCount(); ++i)
      billRows.push_back(array.Item<TVPQEDOCompareBQWorkQtyRecord>(i));
  }
  FStore->AddBQEDOWorkQtys(billRows);
  std::vector<const TVPQEDOCompareWorkQtyRecord*> normRows;
  normRows.reserve(static_cast<std::size_t>(Array(TVPQPoolArray::EDONorm).GetCount()) +
                   static_cast<std::size_t>(Array(TVPQPoolArray::NMEDONorm).GetCount()));
  for (TVPQPoolArray which : {TVPQPoolArray::EDONorm, TVPQPoolArray::NMEDONorm}) {
    auto& array = Array(which);
    for (std::int32_t i = 0; i < array.GetCount(); ++i)
      normRows.push_back(array.Item<TVPQEDOCompareWorkQtyRecord>(i));
  }
  FStore->AddNormEDOWorkQtys(normRows);
}

// ---- pricing interface ----

void TVPQCompareDataPool::ExportToPricingModel(zeb::IZEBModel& interfaceModel) {
  // Both tables are looked up before the first DeleteAll, so a missing one raises while the old
  // rows are still there.
  auto bills = InterfaceTable(interfaceModel, "BQItem");
  auto norms = InterfaceTable(interfaceModel, "NormItem");

  bills->DeleteAll();
  auto& billRows = Array(TVPQPoolArray::Bill);
  for (std::int32_t i = 0; i < billRows.GetCount(); ++i) {
    const auto& row = *billRows.Item<TVPQBillCompareWorkQtyRecord>(i);
    // Lump-sum measure items are left out of the bill rows; the norm loop below has no such
    // filter.
    if (IsLumpSumItem(row.IsMeasureItem, row.Unit)) continue;
    std::string tradeId = base::IntToStr(row.TradeID);
    // Ids and units of a merged row are lists with one entry per item, so the trade id is repeated
    // once per relation row to match them.
    if (row.Merged) {
      const auto relations = RelationRows(*FModel, "BillKeyRelation", row.MergedKey);
      if (!relations.empty()) tradeId = RepeatedTradeID(row.TradeID, relations.size());
    }
    // The record joins the table only once it is filled.
    auto record = bills->NewRecord();
    FillCommon(*record, row, IdsOf(row),
               row.Merged ? row.Code : VPQCommon::GetWorkItemText(row, false), tradeId);
    bills->Append(record);
  }

  norms->DeleteAll();
  // Indexes the norm records written so far by upper-case code, so a new row is compared with a
  // few candidates and not with the whole table.
  std::unordered_map<std::string, std::vector<std::shared_ptr<zeb::IZEBRecord>>> byCode;
  auto& normRows = Array(TVPQPoolArray::Norm);
  for (std::int32_t i = 0; i < normRows.GetCount(); ++i) {
    const auto& row = *normRows.Item<TVPQNormCompareWorkQtyRecord>(i);
    std::string code = row.Code, tradeId = base::IntToStr(row.TradeID);
    if (row.Merged) {
      const auto relations = RelationRows(*FModel, "NormKeyRelation", row.MergedKey);
      if (!relations.empty()) {
        code.clear();
        // The code of a merged norm is rebuilt from its relations, so "A1" and "B2" become
        // "A1/B2".
        for (const auto& relation : relations)
          code += (code.empty() ? "" : "/") + relation->GetAsString("Code");
        tradeId = RepeatedTradeID(row.TradeID, relations.size());
      }
    }
    const TItemIds ids = IdsOf(row);
    const std::string codeKey = base::UpperCase(code);
    // The reference stays valid until the push_back at the end of this pass, because nothing else
    // is inserted into the map in between.
    auto& known = byCode[codeKey];
    // The code itself is not compared again, as the bucket already fixes it apart from case. The
    // descriptions must agree, trimmed, when the row kept its own code; a code rebuilt from
    // relations makes them irrelevant.
    auto match = std::find_if(known.begin(), known.end(), [&](const auto& record) {
      return record->GetAsString("Unit") == row.Unit &&
             record->GetAsBoolean("IsMeasureItem") == row.IsMeasureItem &&
             record->GetAsString("DBID") == ids.DBID &&
             record->GetAsString("DBItemID") == ids.DBItemID &&
             record->GetAsString("TradeID") == tradeId &&
             (code != row.Code ||
              base::Trim(record->GetAsString("Description")) == base::Trim(row.Description));
    });
    // An equal norm is added to the record already written, with the sum rounded to three
    // decimals: 1.2346 and then 2 give 3.235. No second record is made.
    if (match != known.end()) {
      (*match)->SetAsFloat("Quantity",
                           base::FRound((*match)->GetAsFloat("Quantity") + row.ConfirmedQty, 3));
      continue;
    }
    auto record = norms->NewRecord();
    FillCommon(*record, row, ids, code, tradeId);
    // Type 2 is written as 3 in the interface table; other values pass unchanged.
    record->SetAsInteger("NormItemType", row.NormItemType == 2 ? 3 : row.NormItemType);
    // The record returned by Append is the one remembered, so later quantities are added to the
    // row in the table.
    known.push_back(norms->Append(record));
  }
}

// ---- first calculation and reasons ----

void TVPQCompareDataPool::FirstCalcFixup() {
  // Records the quantities of the entity groups as they stand after a first calculation, one
  // original row per group record, and then marks the project setting. The providers must already
  // hold their groups.
  for (bool isBill : {true, false}) {
    if ((isBill && FWorkMode == 1) || (!isBill && FWorkMode == 0)) continue;
    const auto& groups = EntProvider(isBill).Groups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const auto& group = *groups[i].second;
      const TVPQEDOCompareQtyRecord* first = nullptr;
      // Every level is tested before the next index, because a group may have no children. If the
      // chain breaks, first stays null and the originals keep their default floor fields.
      if (!group.Children.empty() && !group.Children[0]->Children.empty() &&
          !group.Children[0]->Children[0]->Children.empty())
        if (const auto* edo = group.Children[0]->Children[0]->Children[0]->GetFirstRecord())
          first = &edo->Rec;
      for (const auto& item : group.Records) {
        const auto& row = item->Rec;
        TVPQEntTypeOriginalReportQtyRecord original;
        // The index is the group's position within its own provider, so bills and norms both count
        // from 0 and IsBill tells them apart.
        original.GroupIndex = static_cast<std::int32_t>(i);
        original.IsBill = row.IsBill;
        original.ElementTypeName = row.ElementTypeName;
        original.ElementTypeID = row.ElementTypeID;
        original.QtyKey = row.QtyKey;
        original.QtyName = row.QtyName;
        original.QtyUnit = row.QtyUnit;
        original.QtyID = row.QtyID;
        original.QtyAdds = row.QtyAdds;
        original.AuditQty = row.AuditQty;
        original.SubmittedQty = row.SubmittedQty;
        // The floor of the first drawn element found is used for all records of the group.
        if (first) {
          original.FloorKey = first->FloorKey;
          original.FloorOrder = first->FloorOrder;
          original.FloorID = first->FloorID;
          original.Int1 = first->Field10;
        }
        // Without a store the rows are built and dropped, but the flag below is still set.
        if (FStore) FStore->AddEntOriginalReport(original);
      }
    }
  }
  if (auto setting = FirstRowOf(*FModel, "Business", "ProjSetting"))
    if (setting->HasField("IsFirstCalc")) setting->SetAsBoolean("IsFirstCalc", true);
}

// The fallback when there is no analyzer: rows whose quantities differ then get an empty reason.
std::string TVPQCompareDataPool::ElementReasonText(bool, const std::string&, const std::string&) {
  return {};
}

// Differing quantities get the analyzer's text. Equal ones get kReasonWork if ReasonFlag is not
// set, and keep the text they have if it is.
template <class TRecord>
void TVPQCompareDataPool::AnalyzeReasons(TVPQPoolArray which,
                                         TVPQElementLevelReasonAnalyzer* analyzer) {
  auto& array = Array(which);
  for (std::int32_t i = 0; i < array.GetCount(); ++i) {
    auto& row = *array.Item<TRecord>(i);
    if (!base::SameValue(row.AuditQty, row.SubmittedQty, kReasonTolerance))
      row.ReasonText =
          analyzer ? analyzer->AnalyzeElement(row.ReasonFlag, row.ReasonInput1, row.ReasonInput2)
                   : ElementReasonText(row.ReasonFlag, row.ReasonInput1, row.ReasonInput2);
    else if (!row.ReasonFlag)
      row.ReasonText = kReasonWork;
  }
}

void TVPQCompareDataPool::AnalyzeElementReasons() {
  // The element-level analyzer needs both takeoff projects; without them the text stays as
  // ElementReasonText gives it.
  std::unique_ptr<TVPQElementLevelReasonAnalyzer> analyzer;
  if (FProject && FProject->GetProjectA() && FProject->GetProjectB())
    analyzer = std::make_unique<TVPQElementLevelReasonAnalyzer>(*FProject);
  if (FBillProvider) {
    // An analyzer keeps what it saw during a call: each thread asks one of its own, all made
    // here (each subscribes to the comparison's tables).
    std::vector<std::unique_ptr<TVPQElementLevelReasonAnalyzer>> more;
    // One callback per run thread, in the order of the loop below. Without takeoff projects they
    // are all the static ElementReasonText, which keeps no state and can be shared.
    std::vector<results::TVPQEntReportQtyGridProvider::TElementReason> analyzers;
    for (int i = 0; i < RunThreadCount(); ++i) {
      if (!analyzer) {
        analyzers.emplace_back(ElementReasonText);
        continue;
      }
      // The first thread borrows the analyzer made above, which the entity rows use again after
      // the providers are done. The others get analyzers owned by the list.
      TVPQElementLevelReasonAnalyzer* own = analyzer.get();
      if (i > 0)
        own = more.emplace_back(std::make_unique<TVPQElementLevelReasonAnalyzer>(*FProject)).get();
      // The callback holds a plain pointer, so both analyzer and the list must outlive the two
      // Apply calls. Growing the list moves the unique_ptrs but not the analyzers they point to.
      analyzers.emplace_back(
          [own](bool workMatched, const std::string& idsA, const std::string& idsB) {
            return own->AnalyzeElement(workMatched, idsA, idsB);
          });
    }
    FBillProvider->ApplyElementReasons(analyzers);
    FNormProvider->ApplyElementReasons(analyzers);
  }
  AnalyzeReasons<TVPQEntCompareBQWorkQtyRecord>(TVPQPoolArray::EntBill, analyzer.get());
  AnalyzeReasons<TVPQEntCompareWorkQtyRecord>(TVPQPoolArray::EntNorm, analyzer.get());
}

namespace {

// The room analyzer as the providers ask it: a finish's type id is its mark character.
class TRoomReasons final : public results::IVPQRoomReasons {
 public:
  // The analyzer is built from the finish relations of both sides, so these must have been loaded
  // or calculated beforehand.
  explicit TRoomReasons(TVPQRoomFinishRelation& relation)
      : FAnalyzer(relation.FinishRoomRelation(true), relation.FinishRoomEntRelation(false),
                  relation.FinishRoomEntRelation(true), relation.FinishRoomRelation(false)) {}
  void AnalyzeSubmitted(const std::string& idTextA, const std::string& idTextB,
                        std::int32_t entTypeId, const std::string& reason) override {
    // The providers pass the mark as a number and the analyzer expects the character, so 65
    // arrives as 'A'.
    FAnalyzer.CollectWorkReason(idTextA, idTextB, static_cast<char>(entTypeId), reason);
  }
  void AnalyzeAudit(const std::string& edoIdsA, const std::string& edoIdsB, std::int32_t entTypeId,
                    const std::string& reason) override {
    FAnalyzer.CollectPropertyReason(edoIdsA, edoIdsB, static_cast<char>(entTypeId), reason);
  }
  std::string PositionReason(const std::string& idTextA, const std::string& idTextB,
                             const std::string& reason) override {
    return FAnalyzer.RoomWorkReason(idTextA, idTextB, reason);
  }
  std::string RoomReason(const std::string& edoIdsA, const std::string& edoIdsB,
                         const std::string& reason) override {
    return FAnalyzer.RoomReason(edoIdsA, edoIdsB, reason);
  }

 private:
  TVPQRoomReasonAnalyzer FAnalyzer;
};

}  // namespace

void TVPQCompareDataPool::AnalyzeRoomReasons(std::int32_t mode) {
  if (!FRoomFinish || !FBillProvider) return;
  // Rooms are compared side against side, so with no finish relations on either one the reasons
  // already set remain untouched.
  if (FRoomFinish->FinishRoomRelation(true).Count() == 0 ||
      FRoomFinish->FinishRoomRelation(false).Count() == 0)
    return;
  // A run (mode 0) and a load (1) alike tag the drawn-element rows too: the load has read
  // the stored finish-to-room relations of both levels, and without them the rooms' property
  // reasons would be lost on reopening.
  (void)mode;
  const bool elementsOnly = false;
  for (auto* provider : {FBillProvider.get(), FNormProvider.get()}) {
    // Bills and norms get an analyzer each, so what was collected for the bills does not carry
    // over into the norms.
    TRoomReasons reasons(*FRoomFinish);
    provider->ApplyRoomReasons(reasons, elementsOnly);
  }
}

// The callback captures the shared model pointer and not the pool, so it keeps the model alive by
// itself. FModel must be set before this is called, as it is in the constructor.
results::TVPQEntReportQtyGridProvider::TQtyShown TVPQCompareDataPool::QtyShown() const {
  // The element grid asks the comparison's display settings, then the system defaults.
  return [model = FModel](const std::string& typeName, const std::string& qtyName,
                          const std::string& code) {
    // Fetched anew at each question and held in a local, so the pointer passed on stays valid
    // during the call.
    const auto defaults = results::TVPQEntReportQtyGridSumDataProvider::InstalledDefaults();
    return VPQCommon::ReportQtyState(typeName, qtyName, code, kElementGridDisplayMode, -1, *model,
                                     defaults.get()) != 0;
  };
}

// ---- rows, counters and floors ----

void TVPQCompareDataPool::ClearBillRows() {
  ClearRowsOf(true);
}

void TVPQCompareDataPool::ClearNormRows() {
  ClearRowsOf(false);
}

// Clears the drawn, NM, entity, floor and total arrays of one side and leaves the other side
// alone. The report groups are not touched.
void TVPQCompareDataPool::ClearRowsOf(bool isBill) {
  for (const auto& spec : kArraySpecs)
    if (IsBillKind(spec.Kind) == isBill) Array(spec.Which).Clear();
  ForgetFloorCache();
}

void TVPQCompareDataPool::AddEDOReportGroup(bool isBill, TVPQEDOCompareQtyRecordDynArray rows) {
  ReportGroups(isBill).push_back(
      std::make_unique<results::TVPQEDOCompareReportQtys>(std::move(rows)));
}

// Fills the group straight from the caller's storage, with no vector in between, and adds it to
// the list once it has its rows.
void TVPQCompareDataPool::MoveEDOReportGroup(bool isBill, std::span<TVPQEDOCompareQtyRecord> rows) {
  auto group = std::make_unique<results::TVPQEDOCompareReportQtys>();
  group->TakeRows(rows);
  ReportGroups(isBill).push_back(std::move(group));
}

std::int32_t TVPQCompareDataPool::NextGroupID() {
  // Increments before returning: with a stored maximum of 41 the next id is 42. The new maximum
  // stays in memory until SaveCounters writes it.
  return ++FMaxEDOQtyGroupID;
}

void TVPQCompareDataPool::SaveCounters() {
  // Without a counter row there is nowhere to keep the number, and the call does nothing.
  if (FCounterRow) FCounterRow->SetAsInteger("MaxEDOQtyGroupID", FMaxEDOQtyGroupID);
}

TVPQCompareFloorContainer* TVPQCompareDataPool::GetFloorContainer() const {
  return FProject ? FProject->GetFloorContainer() : nullptr;
}

bool TVPQCompareDataPool::IsKnownFloor(const std::string& floorKey) {
  auto* floors = GetFloorContainer();
  // Without a project there is no container, and every floor counts as unknown.
  return floors && floors->FindByCaption(floorKey) != nullptr;
}

namespace {
TVPQFloorInfo FloorInfoOf(const TVPQCompareFloorItem& floor) {
  return TVPQFloorInfo{floor.GetIndex(), floor.GetIndex(), floor.NamesA(), floor.NamesB()};
}
}  // namespace

std::optional<TVPQFloorInfo> TVPQCompareDataPool::GetFloorInfo(const std::string& floorKey) {
  // Keeps the last floor found, since neighbouring rows tend to ask for the same one. Keys are
  // compared without case. A miss is not remembered: the pointer stays null, so the next call
  // searches again even for the same key.
  if (!FCachedFloor || !base::SameText(FCachedFloorKey, floorKey)) {
    auto* floors = GetFloorContainer();
    FCachedFloor = floors ? floors->FindByCaption(floorKey) : nullptr;
    FCachedFloorKey = floorKey;
  }
  if (!FCachedFloor) return std::nullopt;
  return FloorInfoOf(*FCachedFloor);
}

// Gives the same answer as GetFloorInfo but searches at every call and leaves the cache alone, as
// a const method must.
std::optional<TVPQFloorInfo> TVPQCompareDataPool::FindFloorInfo(const std::string& floorKey) const {
  auto* floors = GetFloorContainer();
  auto floor = floors ? floors->FindByCaption(floorKey) : nullptr;
  if (!floor) return std::nullopt;
  return FloorInfoOf(*floor);
}

// Creates the analyzer at the first request and keeps it. The project is required just for that
// creation, so one installed through SetEDOAnalyzer works without it.
TVPQEDOAnalyzer& TVPQCompareDataPool::GetEDOAnalyzer() {
  if (!FEDOAnalyzer) {
    if (!FProject) throw base::Exception(kMsgNoProjectForAnalyzer);
    FEDOAnalyzer = std::make_unique<TVPQEDOAnalyzer>(*FProject);
  }
  return *FEDOAnalyzer;
}

void TVPQCompareDataPool::FreeEDOAnalyzer() {
  // References handed out by GetEDOAnalyzer end here; the next request builds a new analyzer.
  FEDOAnalyzer.reset();
}

void TVPQCompareDataPool::SetEDOAnalyzer(std::unique_ptr<TVPQEDOAnalyzer> analyzer) {
  // Replaces and destroys the previous analyzer. Passing null has the same effect as
  // FreeEDOAnalyzer.
  FEDOAnalyzer = std::move(analyzer);
}

void TVPQCompareDataPool::ForgetFloorCache() {
  // Called when rows are cleared, so the next lookup asks the container again and does not return
  // a floor from before.
  FCachedFloor.reset();
  FCachedFloorKey.clear();
}

}  // namespace vpq
