#pragma once

// The rows of the printed difference reports: one per bill item, per norm item and per
// quantity of each element type, each with the compared quantities of both projects, the
// quantities collected straight from each takeoff project's quantity store and the approved
// quantity. Rebuilt at the end of every run and kept in the comparison quantity store with
// the floor codes the last run covered.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compare/floor_relation_info.h"
#include "compare/lump_sum.h"
#include "compare/record_arrays.h"
#include "report/vpq_report_data.h"

namespace zeb {
class IZEBModel;
}
namespace orva {
class IORVAProgressBarIntf;
}
namespace mxt {
class TMXTEDOQtyManager;
}

namespace vpq {

class TVPQProject;
class TVPQCompareDataPool;
class TVPQCompareQtyManager;

inline constexpr char kMsgCollectingReports[] = "正在汇总报表数据";
inline constexpr char kMsgCollectingEntReports[] = "正在汇总构件报表数据";
inline constexpr char kMsgCollectingBills[] = "正在汇总清单做法数据";
inline constexpr char kMsgCollectingNorms[] = "正在汇总定额做法数据";
inline constexpr char kNotSynchronized[] = ";NotSynchronize; ";

// The number the engine's unit parser reads from a unit text: its leading decimal number,
// 1 when there is none.
double UnitMultiplier(const std::string& unitText);
// The unit with its multiplier: the digits directly before the last occurrence of unit in
// mergedKey, then unit.
std::string UnitTextOf(const std::string& mergedKey, const std::string& unit);

// The element-type key of an element type's rows of one kind.
std::string EntTypeKey(const std::string& elementTypeName, bool isBill);

// The work quantities of one takeoff project (side 2 audit, 3 submitted), summed per work
// item and floor and copied once per selected report floor of their floor, as that floor's
// share, with the report floor's index as floor id. layout is the project's work-item layout.
void CollectBillWorkQty(mxt::TMXTEDOQtyManager& store, std::shared_ptr<zeb::IZEBModel> model,
                        std::uint8_t layout, std::int32_t side,
                        const TORVAPQRVFloorRelationInfoManager& floors,
                        TMXTBQWorkQtyCollectedRecordDynArrayWrapper& records);
void CollectNormWorkQty(mxt::TMXTEDOQtyManager& store, std::shared_ptr<zeb::IZEBModel> model,
                        std::uint8_t layout, std::int32_t side,
                        const TORVAPQRVFloorRelationInfoManager& floors,
                        TMXTNormWorkQtyCollectedRecordDynArrayWrapper& records);
// The element quantities of one kind of a takeoff project, on the floor of their element,
// spread like the work quantities. Names and units come from the project's quantity
// dictionary (Business.QtyDict), element-type names from sysInfo's DB.ElementTypeDict. The
// quantity is AuditQty for side 2, SubmittedQty for side 3.
void CollectEntQty(mxt::TMXTEDOQtyManager& store, const zeb::IZEBModel& model,
                   const zeb::IZEBModel& sysInfo, bool isBill, std::int32_t side,
                   const TORVAPQRVFloorRelationInfoManager& floors,
                   TMXTEntOriginalReportQtyRecordDynArrayWrapper& records);

class TVPQReportDataPool : public lur::IVPQReportDataPool {
 public:
  // Over the project's model, store and compare pool; loads.
  explicit TVPQReportDataPool(TVPQProject& project);
  // Without takeoff projects: a run collects nothing from them.
  TVPQReportDataPool(std::shared_ptr<zeb::IZEBModel> model, TVPQCompareQtyManager& store,
                     TVPQCompareDataPool& pool);
  ~TVPQReportDataPool() override;
  TVPQReportDataPool(const TVPQReportDataPool&) = delete;
  TVPQReportDataPool& operator=(const TVPQReportDataPool&) = delete;

  void Load();
  // Packed arrays; the pool keeps the rows.
  TVPQBillCompareReportQtyRecordDynArray& GetBillReportRows() override;
  TVPQNormCompareReportQtyRecordDynArray& GetNormReportRows() override;
  TVPQEntCompareReportQtyRecordDynArray& GetEntReportRows() override;
  const std::vector<std::string>& GetLastCalcFloorCodes() const { return FLastCalcFloorCodes; }

  // Rebuilds every row for a run of the work mode and writes them to the store.
  void Collect(std::uint8_t workMode, const std::vector<std::string>& floorCodes,
               orva::IORVAProgressBarIntf* progress);
  void RebuildBillReport() override;
  void RebuildNormReport() override;
  void RefreshBillAndNorm() override;
  void FillForArea();

  // The steps of a run, over given collected quantities.
  void BuildBillRows(TMXTBQWorkQtyCollectedRecordDynArrayWrapper& collectedA,
                     TMXTBQWorkQtyCollectedRecordDynArrayWrapper& collectedB);
  void BuildNormRows(TMXTNormWorkQtyCollectedRecordDynArrayWrapper& collectedA,
                     TMXTNormWorkQtyCollectedRecordDynArrayWrapper& collectedB);
  void BuildEntRows(bool isBill);
  // Adds collected element quantities to the element-type rows of their keys, or appends
  // new rows (and element-type groups) for them.
  void MergeEntCollected(bool isBill, TMXTEntOriginalReportQtyRecordDynArrayWrapper& collectedA,
                         TMXTEntOriginalReportQtyRecordDynArrayWrapper& collectedB);
  // The collected element quantities without a compared row, by element-type name.
  const std::map<std::string, std::vector<TVPQEntTypeOriginalReportQtyRecord>>& EntTypeGroups()
      const {
    return FEntTypeGroups;
  }
  void NumberQtyOrders();

 private:
  void CollectSides(bool isBill, orva::IORVAProgressBarIntf* progress);
  void CollectEntSides(bool isBill);
  // Runs collect for side A, then B; a side whose project cannot be reached adds nothing.
  template <class TWrapper, class TCollect>
  void ForEachSide(TWrapper& a, TWrapper& b, TCollect collect);
  void NumberBillRows();
  void NumberNormRows();
  void WriteToStore();
  void UpdateLastCalcFloorCodes(const std::vector<std::string>& floorCodes);

  TVPQProject* FProject = nullptr;
  std::shared_ptr<zeb::IZEBModel> FModel;
  TVPQCompareQtyManager* FStore;
  TVPQCompareDataPool* FPool;
  std::unique_ptr<TORVAPQRVFloorRelationInfoManager> FFloorRelations;
  std::map<std::string, std::vector<TVPQEntTypeOriginalReportQtyRecord>> FEntTypeGroups;
  std::vector<std::string> FLastCalcFloorCodes;
  TVPQBillCompareReportQtyRecordDynArrayWrapper FBillRows;
  TVPQNormCompareReportQtyRecordDynArrayWrapper FNormRows;
  TVPQEntCompareReportQtyRecordDynArrayWrapper FEntRows;
};

}  // namespace vpq
