// The comparison run proper and the rebuilds after loading stored rows.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/exception.h"
#include "base/format.h"
#include "base/math_parser.h"
#include "base/str_utils.h"
#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/edo_compare_result.h"
#include "compare/edo_relation_builder.h"
#include "compare/floor_pairs.h"
#include "compare/match_keys.h"
#include "compare/need_compare.h"
#include "compare/parallel_floors.h"
#include "compare/report_data_pool.h"
#include "compare/shape_compare.h"
#include "compare/side_messages.h"
#include "compare/vpq_project.h"
#include "compare/work_qty_merger.h"
#include "compare/work_records.h"
#include "compare/work_row_kinds.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/progress_bar.h"
#include "model/core/edo_container.h"
#include "platform/heap_policy.h"
#include "projects/lump_sum.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

constexpr std::int32_t kRunRoomType = 32;

bool IsFirstCalcDone(const zeb::IZEBModel& model) {
  auto setting = model.FindTable("Business", "ProjSetting");
  if (!setting || setting->Count() == 0) return false;
  auto row = setting->Item(0);
  return row->HasField("IsFirstCalc") && row->GetAsBoolean("IsFirstCalc");
}

template <class TRecord>
std::vector<TRecord> CopyRows(TVPQDynArrayWapper& array) {
  std::vector<TRecord> rows;
  rows.reserve(static_cast<std::size_t>(array.GetCount()));
  for (std::int32_t i = 0; i < array.GetCount(); ++i) rows.push_back(*array.Item<TRecord>(i));
  return rows;
}

template <class TRecord>
void PutRows(TVPQDynArrayWapper& array, const std::vector<TRecord>& rows) {
  array.Clear();
  for (const auto& row : rows) {
    auto record = std::make_unique<TRecord>(row);
    array.Add(record.get());
    if (array.Owns()) record.release();
  }
}

// What a failed run puts back: the drawn-element rows and groups, from which every upper
// level is rebuilt.
class TPoolSnapshot {
 public:
  explicit TPoolSnapshot(TVPQCompareDataPool& pool)
      : FBill(CopyRows<TVPQEDOCompareBQWorkQtyRecord>(pool.Array(TVPQPoolArray::EDOBill))),
        FNMBill(CopyRows<TVPQEDOCompareBQWorkQtyRecord>(pool.Array(TVPQPoolArray::NMEDOBill))),
        FNorm(CopyRows<TVPQEDOCompareWorkQtyRecord>(pool.Array(TVPQPoolArray::EDONorm))),
        FNMNorm(CopyRows<TVPQEDOCompareWorkQtyRecord>(pool.Array(TVPQPoolArray::NMEDONorm))) {
    for (bool isBill : {true, false})
      for (const auto& group : pool.ReportGroups(isBill))
        FGroups[isBill].push_back(RecordsOf(*group));
  }

  void Restore(TVPQCompareDataPool& pool) const {
    PutRows(pool.Array(TVPQPoolArray::EDOBill), FBill);
    PutRows(pool.Array(TVPQPoolArray::NMEDOBill), FNMBill);
    PutRows(pool.Array(TVPQPoolArray::EDONorm), FNorm);
    PutRows(pool.Array(TVPQPoolArray::NMEDONorm), FNMNorm);
    for (bool isBill : {true, false}) {
      pool.EntProvider(isBill).ClearGroups();
      pool.ReportGroups(isBill).clear();
      for (const auto& rows : FGroups[isBill]) pool.AddEDOReportGroup(isBill, rows);
    }
  }

 private:
  std::vector<TVPQEDOCompareBQWorkQtyRecord> FBill, FNMBill;
  std::vector<TVPQEDOCompareWorkQtyRecord> FNorm, FNMNorm;
  std::vector<TVPQEDOCompareQtyRecordDynArray> FGroups[2];
};

// The type of the first element of an item's group; -1 for an item without elements.
std::int32_t FirstElementType(const IORVAPQCompareItem* item) {
  if (const auto* edoItem = dynamic_cast<const IORVAPQEDOCompareItem*>(item))
    if (const auto& adapters = edoItem->GetAdapters(); !adapters.empty())
      return adapters.front()->GetElementTypeID();
  return -1;
}

std::vector<TVPQRelationEdo> RelationEdos(const IORVAPQCompareItem* item) {
  std::vector<TVPQRelationEdo> edos;
  if (const auto* edoItem = dynamic_cast<const IORVAPQEDOCompareItem*>(item))
    for (const auto& adapter : edoItem->GetAdapters())
      edos.push_back({adapter->GetElementTypeID(), adapter->GetElementName(), adapter->GetEDOID(),
                      adapter->GetAxisText()});
  return edos;
}

// Results whose relation texts one task reads.
constexpr std::size_t kRelationEdosChunk = 1024;
// Results freed by one task beside the run: some tens of parts for 100,000 elements a side.
constexpr std::size_t kFreedResultsPart = 4096;
// Elements one task looks at for rooms.
constexpr std::size_t kRoomScanChunk = 4096;

bool HasPair(const TVPQIdHash& hash, std::int32_t key, std::int32_t value) {
  for (const auto* node = hash.FindNode(key); node; node = node->Next)
    if (node->Key == key && node->Value == value) return true;
  return false;
}

// Finishes a gathering of the sides' report quantities on a thread of its own while the run
// goes on, when the run has threads (else, or with no thread to be had, at once); Wait, or
// the destructor, returns once it is done.
class TGatheringAside {
 public:
  explicit TGatheringAside(TVPQReportDataPool::TSidesGathered& gathered) {
    if (RunThreadCount() > 1) {
      try {
        FThread = std::thread([&gathered] {
          base::ReserveThreadHeap();
          TVPQReportDataPool::FinishGatherSides(gathered);
        });
        return;
      } catch (const std::system_error&) {
      }
    }
    TVPQReportDataPool::FinishGatherSides(gathered);
  }
  ~TGatheringAside() { Wait(); }
  TGatheringAside(const TGatheringAside&) = delete;
  TGatheringAside& operator=(const TGatheringAside&) = delete;
  void Wait() {
    if (FThread.joinable()) FThread.join();
  }

 private:
  std::thread FThread;
};

}  // namespace

TVPQCollectCalc::TVPQCollectCalc(TVPQProject& project, orva::IORVAProgressBarIntf* progress,
                                 bool collectNonModelled, const std::vector<std::string>& floors)
    : FProject(&project),
      FPool(*project.GetCompareDataPool()),
      FProgress(progress),
      FCollectNonModelled(collectNonModelled),
      FFloors(&floors) {}

bool TVPQCollectCalc::HasAnyResults() const {
  if (!FProject) return false;
  auto* a = FProject->GetProjectA();
  auto* b = FProject->GetProjectB();
  return (a && a->HasCalcResults()) || (b && b->HasCalcResults());
}

bool TVPQCollectCalc::Run(bool save) {
  FLastError.clear();
  bool result = true;
  if (FProgress) {
    FProgress->ShowText(kRunComparing);
    FProgress->Start(100);
  }
  const TPoolSnapshot before(FPool);
  const TRunWorkScope threads(FProject ? FProject->DrawnElementCount() : 0);
  try {
    if (HasAnyResults()) RunStages();
    if (save) SaveResults();
  } catch (const std::exception& e) {
    result = false;
    FLastError = e.what();
    // The rebuild reports no progress: the failed run's dialog is ending.
    orva::IORVAProgressBarIntf* progress = std::exchange(FProgress, nullptr);
    try {
      before.Restore(FPool);
      FReloadConfirmOnly = true;
      FCollectNonModelled = false;  // the restored rows hold the table input already
      for (bool isBill : {true, false}) {
        if (!FPool.ReportGroups(isBill).empty()) CollectWorkQty(isBill);
        BuildDiffTable(isBill);
      }
      FPool.AnalyzeElementReasons();
      FPool.AnalyzeRoomReasons(0);
      ApplyMerges();
    } catch (const std::exception&) {
      // The reason of the run's failure is the one to report.
    }
    FReloadConfirmOnly = false;
    FProgress = progress;
  }
  if (FProject) {
    FProject->GetModel()->TakePendingCommand();
    FProject->MarkModified(true);
  }
  if (FProgress) FProgress->SetPosition(100);
  return result;
}

void TVPQCollectCalc::CheckSidesHoldQuantities() const {
  const std::pair<mxt::TMXT2008Project4VPQ*, const char*> sides[] = {
      {FProject->GetProjectA(), kSideNameA}, {FProject->GetProjectB(), kSideNameB}};
  for (const auto& [takeoff, side] : sides) {
    if (!takeoff || !takeoff->HasCalcResults()) continue;
    auto drawn = takeoff->GetModel()->FindTable("Business", "ElementDrawObj");
    const int count = drawn ? drawn->Count() : 0;
    // Elements without one quantity mean a store this reader cannot read (another build's
    // files), not a building that measures nothing: compared, every element of the other
    // side would show as a difference, or nothing at all would.
    if (count > 0 && !takeoff->GetQtyManager().HoldsElementQuantities())
      throw base::Exception(
          base::Format(kMsgSideWithoutQty, {side, takeoff->GetFileName(), count}));
  }
}

void TVPQCollectCalc::RunStages() {
  CheckSidesHoldQuantities();
  // The relations, the evaluation and the element groups fill most of the pages the run adds,
  // each a fault of its own in small pages: they grow the heaps in large steps and huge pages,
  // as the open does. (With the relations and the evaluation alone in them, the groups and
  // tables still made some 55,000 of the run's 62,000 faults at 100,000 elements a side.) The
  // steps end once the difference tables are built, and give back the heaps' free tops only:
  // the results freed beside the blocks the tables read stay in their huge pages (see
  // TLargeHeapSteps). What follows (the reasons, the report) adds little.
  std::optional<base::TLargeHeapSteps> steps;
  if (FProject->DrawnElementCount() >= kLargeStepsRunElements) steps.emplace(base::TStepsEnd::Tops);
  BuildRelations();
  // The report rows' quantities are read from the sides' stores while the element groups and
  // difference tables are built: the reading reads nothing those steps write, and its work
  // (a few cores' worth at most, much of it on one thread per side) fills the cores they leave
  // idle. Its progress texts stay where the report rows are made, and so does any failure of
  // it (a report pool that cannot be made fails there again, the reading's own failure is
  // raised by Collect).
  std::optional<TVPQReportDataPool::TSidesGathered> gathered;
  if (!FProject->GetIsSelectAreaMode()) {
    try {
      gathered.emplace(
          FProject->GetReportDataPool()->StartGatherSides(FPool.GetWorkMode(), *FFloors));
    } catch (const std::exception&) {
      gathered.reset();
    }
  }
  // Declared after what it writes: gone first, it waits for the reading.
  std::optional<TGatheringAside> gathering;
  if (gathered) gathering.emplace(*gathered);
  switch (FPool.GetWorkMode()) {
    case 0:
      CollectWorkQty(true);
      BuildBillDiffTable();
      break;
    case 1:
      CollectWorkQty(false);
      BuildNormDiffTable();
      break;
    default:
      CollectWorkQtys(true, true);
      BuildBillDiffTable();
      break;
  }
  steps.reset();
  FPool.AnalyzeElementReasons();
  FPool.AnalyzeRoomReasons(0);
  if (gathering) gathering->Wait();
  TVPQReportDataPool* reports = FProject->GetReportDataPool();
  if (FProject->GetIsSelectAreaMode()) {
    reports->FillForArea();
  } else {
    if (!IsFirstCalcDone(*FPool.GetModel())) FPool.FirstCalcFixup();
    reports->Collect(FPool.GetWorkMode(), *FFloors, FProgress, gathered ? &*gathered : nullptr);
  }
  ApplyMerges();
}

void TVPQCollectCalc::BuildRelations() {
  mxt::TMXTEDOContainer& elementsA = *FProject->GetProjectA()->GetEDOContainer();
  ShiftContainer(FProject->GetOriginOffset(), elementsA, FProgress);
  std::unique_ptr<TORVACompareResultContainer> results;
  std::vector<TVPQUnfinishedElement> unfinished;
  try {
    SetText(kRunBuildingRelations);
    auto condition = FProject->GetCompareConditions()->GetPropertyCondition();
    TVPQCompareDataPool* pool = &FPool;
    results = TVPQEdoRelationBuilder::Build(
        *FProject,
        [&](std::shared_ptr<IORVAPQEdoAdapter> a, std::shared_ptr<IORVAPQEdoAdapter> b) {
          return std::make_shared<TVPQEDOCompareResult>(std::move(a), condition, pool,
                                                        std::move(b));
        },
        FProgress, *FFloors, &unfinished);
    if (auto* saved = FPool.SavedRelation()) {
      // What each result names is read side by side (reads only), kept in the results' order;
      // only the pairs the relation counts (rooms and finishes) are read and handed to it.
      const auto count = static_cast<std::size_t>(std::max(0, results->Count()));
      std::vector<std::array<std::vector<TVPQRelationEdo>, 2>> edos(count);
      ForEachInChunks(count, kRelationEdosChunk, [&](std::size_t i) {
        auto result = results->GetItem(static_cast<int>(i));
        const IORVAPQCompareItem *a = result->GetItemA().get(), *b = result->GetItemB().get();
        if (TVPQSavedEDOCompareRelation::CountsPair(FirstElementType(a), FirstElementType(b)))
          edos[i] = {RelationEdos(a), RelationEdos(b)};
      });
      for (auto& pair : edos)
        if (!pair[0].empty()) saved->AddPair(pair[0], pair[1]);
    }
  } catch (...) {
    ShiftContainer(-FProject->GetOriginOffset(), elementsA, FProgress);
    throw;
  }
  ShiftContainer(-FProject->GetOriginOffset(), elementsA, FProgress);
  // An element a failed floor pair left without a result is in no table: its side's check
  // list names it and the cause, so that a short result is never taken for a whole one.
  for (const auto& element : unfinished)
    if (mxt::TMXTElementDrawObj* edo = element.Adapter->GetEDO())
      if (mxt::TMXTEDOContainer* container = mxt::TMXTEDOContainer::Of(*edo))
        container->ReportCheckError(*edo, kMsgElementLeftOutOfTheRun + element.Cause);
  SetText(kRunAnalysing);
  TVPQEDOCompareResult::EvaluateAll(*results, FPool, FProgress);
  // The evaluation read the drawn elements' quantities of both sides: the pages it left in
  // the stores' caches (some 8 MB a part, 16 parts) are not read again, and would stay
  // through the tables built next and the save. Each part keeps a cache of its own: the
  // parts of both sides are dropped side by side, first: the results' freeing that follows
  // keeps the helpers busy.
  std::vector<std::pair<mxt::TMXTEDOQtyManager*, std::size_t>> parts;
  for (auto* side : {FProject->GetProjectA(), FProject->GetProjectB()}) {
    if (!side) continue;
    mxt::TMXTEDOQtyManager& store = side->GetQtyManager();
    for (std::size_t file = 0; file < store.TableFileCount(); ++file)
      parts.emplace_back(&store, file);
  }
  ForEachTask(parts.size(),
              [&](std::size_t p) { parts[p].first->DropCachedPages(parts[p].second); });
  // Nothing reads the evaluated results any more: they are freed on helpers, a part a task,
  // while this thread records the rooms' finishes, and before the next stage, whose reading
  // would otherwise grow the heap beside the blocks not yet freed.
  const TFreedBeside freeing(results->TakeInParts(kFreedResultsPart));
  RecordRoomFinishes();
}

void TVPQCollectCalc::RecordRoomFinishes() {
  TVPQRoomFinishRelation* relation = FPool.RoomFinishRelation();
  if (!relation) return;
  for (bool isAudit : {true, false}) {
    auto container = FProject->GetEdoContainer(isAudit, nullptr);
    if (!container) continue;
    // Which elements are rooms is read side by side (a read through each element's record);
    // the rooms are then recorded in the container's order.
    const auto count = static_cast<std::size_t>(std::max(0, container->Count()));
    std::vector<char> isRoom(count, 0);
    ForEachInChunks(count, kRoomScanChunk, [&](std::size_t i) {
      auto element = container->GetItem(static_cast<int>(i));
      isRoom[i] = element && element->GetElementTypeID() == kRunRoomType;
    });
    for (std::size_t i = 0; i < count; ++i) {
      if (!isRoom[i]) continue;
      auto room = container->GetItem(static_cast<int>(i));
      std::vector<TVPQRoomFinish> finishes;
      for (const auto& finish : room->GetChildAdapters())
        finishes.push_back({finish->GetElementTypeID(), finish->GetDisplayText(),
                            finish->GetElementID(), finish->GetEDOID()});
      relation->AddRoomFinishes(isAudit, room->GetEDOID(), finishes);
      relation->AddRoomFinishIDs(isAudit, room->GetEDOID(), finishes);
      auto& byEdo = relation->FinishRoomRelation(isAudit);
      auto& byElement = relation->FinishRoomEntRelation(isAudit);
      for (const auto& finish : finishes) {
        byEdo.Add(finish.EdoID, room->GetEDOID());
        if (!HasPair(byElement, finish.ElementID, room->GetElementID()))
          byElement.Add(finish.ElementID, room->GetElementID());
      }
    }
  }
}

void TVPQCollectCalc::ApplyMerges() {
  const auto mode = FPool.GetWorkMode();
  if (mode != 1) TVPQPoolRowMerger(FPool, true).ReapplyRelations();
  if (mode != 0) TVPQPoolRowMerger(FPool, false).ReapplyRelations();
  TVPQReportDataPool* reports = FProject ? FProject->GetReportDataPool() : nullptr;
  if (!reports) return;
  if (mode != 1) reports->RebuildBillReport();
  if (mode != 0) reports->RebuildNormReport();
}

void TVPQCollectCalc::SaveResults() {
  FPool.SaveCounters();
  if (auto* relation = FPool.RoomFinishRelation()) {
    relation->SaveFinishRoom();
    relation->SaveRoomFinishIDs();
  }
  if (auto* saved = FPool.SavedRelation()) saved->Save();
}

// ---- elements without drawing ----

namespace {

constexpr std::int32_t kRunNoStartFloor = 9999;

std::int32_t IntOf(const zeb::IZEBRecord& row, const char* field, std::int32_t absent) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsInteger(field) : absent;
}
double FloatOf(const zeb::IZEBRecord& row, const char* field, double absent) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsFloat(field) : absent;
}
std::string TextOf(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

// One table-input work row of a side with what its element and floor say.
struct TNMRow {
  std::shared_ptr<zeb::IZEBRecord> Row, Element, Floor;
  std::shared_ptr<TVPQCompareFloorItem> Pair;
};

// Table-input rows first by their work item, then by floor and element.
bool NMRowBefore(const TNMRow& a, const TNMRow& b, bool isBill) {
  const auto& p = *a.Row;
  const auto& q = *b.Row;
  const bool mp = IntOf(p, "MeasureItem", 0) != 0, mq = IntOf(q, "MeasureItem", 0) != 0;
  if (mp != mq) return !mp;
  const char* kind = isBill ? "BQItemType" : "NormItemType";
  const char* code = isBill ? "Code" : "_Code";
  if (int c = IntOf(p, kind, 0) - IntOf(q, kind, 0)) return c < 0;
  if (!mp) {
    const auto ip = std::abs(std::int64_t{IntOf(p, "DBItemID", -1)});
    const auto iq = std::abs(std::int64_t{IntOf(q, "DBItemID", -1)});
    if (ip != iq) return ip < iq;
  }
  const std::string codeP = TextOf(p, code).empty() ? TextOf(p, "Code") : TextOf(p, code);
  const std::string codeQ = TextOf(q, code).empty() ? TextOf(q, "Code") : TextOf(q, code);
  if (codeP != codeQ) return codeP < codeQ;
  if (!mp && TextOf(p, "Description") != TextOf(q, "Description"))
    return TextOf(p, "Description") < TextOf(q, "Description");
  const auto start = [](const TNMRow& r) {
    return r.Floor ? IntOf(*r.Floor, "StartFloorNo", 0) : 0;
  };
  if (start(a) != start(b)) return start(a) < start(b);
  return IntOf(p, "ElementID", -1) < IntOf(q, "ElementID", -1);
}

}  // namespace

void TVPQCollectCalc::CollectNonModelled(bool isBill) {
  if (!FProject->GetProjectA() || !FProject->GetProjectB() || !FProject->GetFloorContainer())
    return;
  if (isBill) {
    if (FProject->GetProjectA()->HasCalcResults()) CollectNonModelledSide<true>(true);
    CollectNonModelledSide<true>(false);
  } else {
    CollectNonModelledSide<false>(true);
    CollectNonModelledSide<false>(false);
  }
}

template <bool IsBill>
void TVPQCollectCalc::CollectNonModelledSide(bool isAudit) {
  using K = detail::TWorkKind<IsBill>;
  using TEDO = typename K::TEDO;
  auto& takeoff = isAudit ? *FProject->GetProjectA() : *FProject->GetProjectB();
  auto model = takeoff.GetModel();
  auto table =
      model->FindTable("Business", IsBill ? "NMElementBQWorkQtyItem" : "NMElementNormWorkQtyItem");
  auto elements = model->FindTable("Business", "NMElement");
  auto floors = model->FindTable("Business", "Floor");
  if (!table || !elements || !floors) return;

  // The rows on the run's floor pairs (a floor in no pair is not collected).
  std::vector<TNMRow> rows;
  for (int i = 0; i < table->Count(); ++i) {
    TNMRow r{table->Item(i), nullptr, nullptr, nullptr};
    r.Element = elements->ByID(IntOf(*r.Row, "ElementID", -1));
    if (!r.Element) continue;
    r.Floor = floors->ByID(IntOf(*r.Element, "FloorID", -1));
    if (!r.Floor) continue;
    r.Pair = FProject->GetFloorContainer()->FindByFloorName(TextOf(*r.Floor, "Code"), isAudit);
    if (!r.Pair) continue;
    const std::string caption = r.Pair->GetCaption();
    if (std::none_of(FFloors->begin(), FFloors->end(),
                     [&](const std::string& f) { return base::SameText(f, caption); }))
      continue;
    rows.push_back(std::move(r));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TNMRow& a, const TNMRow& b) { return NMRowBefore(a, b, IsBill); });

  std::unique_ptr<TBillGenerator> bills;
  std::unique_ptr<TNormList> norms;
  if constexpr (IsBill)
    bills = std::make_unique<TBillGenerator>(takeoff, isAudit);
  else
    norms = std::make_unique<TNormList>(model, takeoff.GetWorkMode());
  auto types = model->FindTable("Business", "ElementType");
  auto& nmRows = FPool.Array(K::kNMEDOs);
  for (const TNMRow& r : rows) {
    const std::string code = TextOf(*r.Row, IsBill ? "Code" : "_Code").empty()
                                 ? TextOf(*r.Row, "Code")
                                 : TextOf(*r.Row, IsBill ? "Code" : "_Code");
    if (code.empty()) continue;
    std::string itemKey;
    std::unique_ptr<TBillRecord> bill;
    std::unique_ptr<TNormRecord> norm;
    if constexpr (IsBill) {
      bill = bills->CreateRecord(*r.Row, 0);
      itemKey = TVPQKeyGenerator::BillKeyOf(*bill);
    } else {
      norm = norms->CreateRecord(*r.Row);
      if (!norm) continue;
      itemKey = TVPQKeyGenerator::NormKeyOf(*norm);
    }
    const std::int32_t type = IntOf(*r.Element, "ElementTypeID", -1);
    const std::string caption = r.Pair->GetCaption();
    const std::string key =
        TVPQKeyGenerator::EntWorkKey(itemKey, base::IntToStr(type), caption, "", "", true);

    TEDO* row = nullptr;
    if (const std::int32_t index = nmRows.IndexOfKey(key); index >= 0) {
      row = nmRows.template Item<TEDO>(index);
    } else {
      auto fresh = std::make_unique<TEDO>();
      // Table input has no drawn elements to compare: its rows stay not analysed.
      fresh->NotAnalysed = true;
      fresh->FromSideA = isAudit;
      fresh->IsNMItem = true;
      fresh->ItemKeyText = itemKey;
      fresh->Key = key;
      K::CopyKey(*fresh);
      fresh->ElementTypeID = type;
      fresh->FloorID = r.Pair->GetIndex();
      fresh->FloorKey = caption;
      fresh->FloorTextA = r.Pair->NamesA();
      fresh->FloorTextB = r.Pair->NamesB();
      fresh->SortNoA = fresh->SortNoB = kRunNoStartFloor;
      const auto& record =
          IsBill ? static_cast<const TBaseRecord&>(*bill) : static_cast<const TBaseRecord&>(*norm);
      fresh->DBID = record.DBID;
      fresh->DBItemID = record.DBItemID;
      fresh->Code = record.Code;
      fresh->Description = record.Description;
      fresh->Unit = record.Unit;
      K::TradeID(*fresh) = record.TradeID;
      K::TradeName(*fresh) = record.TradeName;
      if constexpr (IsBill) {
        fresh->BQItemType = bill->Kind;
        fresh->Features = bill->Spec.GetText(true);
        fresh->IsMeasureItem = bill->MeasureItem;
        K::QtyExpr(*fresh) = bill->QtyExpr;
        fresh->WorkItemIDA = fresh->WorkItemIDB = -1;
      } else {
        fresh->NormItemType = IntOf(*r.Row, "NormItemType", 0);
        fresh->IsMeasureItem = norm->MeasureItem;
        K::QtyExpr(*fresh) = norm->QtyExpr;
        fresh->WorkQtyItemID = -1;
      }
      row = fresh.get();
      nmRows.Add(fresh.get());
      if (nmRows.Owns()) fresh.release();
    }

    // The element's amount times the item's expression times the floor's count.
    base::TMathParser parser;
    const std::string expr = IsBill ? bill->QtyExpr : norm->QtyExpr;
    const double value = parser.Parse(expr) && !parser.HasError() ? parser.Value() : 0.0;
    const double quantity = FloatOf(*r.Element, "Amount", 0) * value *
                            std::max<std::int32_t>(1, IntOf(*r.Floor, "StdFloorCount", 1));
    double& side = isAudit ? row->AuditQty : row->SubmittedQty;
    side += quantity;
    if (K::kLumpSumRule && IsLumpSumItem(row->IsMeasureItem, row->Unit)) side = LumpSumCount(side);
    if (isAudit) row->ConfirmedQty = row->AuditQty;
    if constexpr (IsBill) {
      // A table-input row is its own work item.
      (isAudit ? row->WorkItemIDA : row->WorkItemIDB) =
          bill->WorkQtyItemID != -1 ? bill->WorkQtyItemID : r.Row->ID();
    }
    std::string typeName;
    if (types)
      if (auto typeRow = types->ByID(type)) typeName = TextOf(*typeRow, "Description");
    K::Names(*row, isAudit) = typeName;
    (isAudit ? row->SortNoA : row->SortNoB) = IntOf(*r.Floor, "StartFloorNo", 0);
  }
}

namespace {
const std::vector<std::string>& EveryFloor() {
  static const std::vector<std::string> floors{"0"};
  return floors;
}
}  // namespace

void TVPQCollectCalc::RecollectQty(TVPQProject& project, bool isBill) {
  TVPQCollectCalc(project, nullptr, true, EveryFloor()).CollectWorkQty(isBill);
}

void TVPQCollectCalc::RecollectBill(TVPQProject& project) {
  TVPQCollectCalc(project, nullptr, false, EveryFloor()).BuildBillDiffTable();
}

void TVPQCollectCalc::RecollectNorm(TVPQProject& project) {
  TVPQCollectCalc(project, nullptr, false, EveryFloor()).BuildNormDiffTable();
}

namespace VPQCollectCalc {

bool RunCollectCalc(TVPQProject& project, orva::IORVAProgressBarIntf* progress,
                    bool collectNonModelled, const std::vector<std::string>& floors,
                    std::string& message) {
  if (!project.GetCompareDataPool() || !project.GetProjectA() || !project.GetProjectB()) {
    message = kRunNoProject;
    return false;
  }
  TVPQCollectCalc calc(project, progress, collectNonModelled, floors);
  const bool done = calc.Run(true);
  message = done ? std::string() : calc.LastError();
  return done;
}

}  // namespace VPQCollectCalc
}  // namespace vpq
