// The comparison run proper and the rebuilds after loading stored rows.

#include <exception>
#include <memory>
#include <utility>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/edo_compare_result.h"
#include "compare/edo_relation_builder.h"
#include "compare/need_compare.h"
#include "compare/report_data_pool.h"
#include "compare/shape_compare.h"
#include "compare/vpq_project.h"
#include "compare/work_qty_merger.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/progress_bar.h"
#include "model/core/edo_container.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

constexpr std::int32_t kRoomType = 32;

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

std::vector<TVPQRelationEdo> RelationEdos(const IORVAPQCompareItem* item) {
  std::vector<TVPQRelationEdo> edos;
  if (const auto* edoItem = dynamic_cast<const IORVAPQEDOCompareItem*>(item))
    for (const auto& adapter : edoItem->GetAdapters())
      edos.push_back({adapter->GetElementTypeID(), adapter->GetElementName(), adapter->GetEDOID(),
                      adapter->GetAxisText()});
  return edos;
}

bool HasPair(const TVPQIdHash& hash, std::int32_t key, std::int32_t value) {
  for (const auto* node = hash.FindNode(key); node; node = node->Next)
    if (node->Key == key && node->Value == value) return true;
  return false;
}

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

void TVPQCollectCalc::RunStages() {
  BuildRelations();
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
      CollectWorkQty(true);
      CollectWorkQty(false);
      BuildBillDiffTable();
      break;
  }
  FPool.AnalyzeElementReasons();
  FPool.AnalyzeRoomReasons(0);
  TVPQReportDataPool* reports = FProject->GetReportDataPool();
  if (FProject->GetIsSelectAreaMode()) {
    reports->FillForArea();
  } else {
    if (!IsFirstCalcDone(*FPool.GetModel())) FPool.FirstCalcFixup();
    reports->Collect(FPool.GetWorkMode(), *FFloors, FProgress);
  }
  ApplyMerges();
}

void TVPQCollectCalc::BuildRelations() {
  mxt::TMXTEDOContainer& elementsA = *FProject->GetProjectA()->GetEDOContainer();
  ShiftContainer(FProject->GetOriginOffset(), elementsA, FProgress);
  std::unique_ptr<TORVACompareResultContainer> results;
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
        FProgress, *FFloors);
    if (auto* saved = FPool.SavedRelation())
      for (int i = 0; i < results->Count(); ++i) {
        auto result = results->GetItem(i);
        saved->AddPair(RelationEdos(result->GetItemA().get()),
                       RelationEdos(result->GetItemB().get()));
      }
  } catch (...) {
    ShiftContainer(-FProject->GetOriginOffset(), elementsA, FProgress);
    throw;
  }
  ShiftContainer(-FProject->GetOriginOffset(), elementsA, FProgress);
  SetText(kRunAnalysing);
  results->EvaluateAll(FProgress);
  RecordRoomFinishes();
}

void TVPQCollectCalc::RecordRoomFinishes() {
  TVPQRoomFinishRelation* relation = FPool.RoomFinishRelation();
  if (!relation) return;
  for (bool isAudit : {true, false}) {
    auto container = FProject->GetEdoContainer(isAudit, nullptr);
    if (!container) continue;
    for (int i = 0; i < container->Count(); ++i) {
      auto room = container->GetItem(i);
      if (!room || room->GetElementTypeID() != kRoomType) continue;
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
