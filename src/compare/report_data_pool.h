#pragma once

// The rows of the printed difference reports: one per bill item, per norm item and per
// quantity of each element type, each with the compared quantities of both projects, the
// quantities collected straight from each takeoff project's quantity store and the approved
// quantity. Rebuilt at the end of every run and kept in the comparison quantity store with
// the floor codes the last run covered.
//
// Element quantities are not yet collected from the takeoff stores (their quantity
// dictionary is not part of this program): element-type rows come from the compared rows.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
// The unit of a lump-sum measure item, which counts 1 whatever its quantity.
inline constexpr char kLumpSumUnit[] = "项";
inline constexpr char kNotSynchronized[] = ";NotSynchronize; ";

// Stand-in of the comparison's floor relation information: every floor relates to itself
// with factor 1.
class TORVAPQRVFloorRelationInfoManager {
 public:
  struct TRelation {
    std::int32_t FloorID = 0;
    double Factor = 1;
    bool Use = true;
  };
  void SetFloorCodes(std::vector<std::string> codes) { FFloorCodes = std::move(codes); }
  std::vector<TRelation> Relations(std::int32_t side, std::int32_t floorId) const;

 private:
  std::vector<std::string> FFloorCodes;
};

// The number the engine's unit parser reads from a unit text: its leading decimal number,
// 1 when there is none.
double UnitMultiplier(const std::string& unitText);
// The unit with its multiplier: the digits directly before the last occurrence of unit in
// mergedKey, then unit.
std::string UnitTextOf(const std::string& mergedKey, const std::string& unit);

// The work quantities of one takeoff project (side 2 audit, 3 submitted), summed per work
// item and floor and copied per floor relation. layout is the project's work-item layout.
void CollectBillWorkQty(mxt::TMXTEDOQtyManager& store, std::shared_ptr<zeb::IZEBModel> model,
                        std::uint8_t layout, std::int32_t side,
                        const TORVAPQRVFloorRelationInfoManager& floors,
                        TMXTBQWorkQtyCollectedRecordDynArrayWrapper& records);
void CollectNormWorkQty(mxt::TMXTEDOQtyManager& store, std::shared_ptr<zeb::IZEBModel> model,
                        std::uint8_t layout, std::int32_t side,
                        const TORVAPQRVFloorRelationInfoManager& floors,
                        TMXTNormWorkQtyCollectedRecordDynArrayWrapper& records);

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
  void NumberQtyOrders();

 private:
  void CollectSides(bool isBill, orva::IORVAProgressBarIntf* progress);
  void NumberBillRows();
  void NumberNormRows();
  void WriteToStore();
  void UpdateLastCalcFloorCodes(const std::vector<std::string>& floorCodes);

  TVPQProject* FProject = nullptr;
  std::shared_ptr<zeb::IZEBModel> FModel;
  TVPQCompareQtyManager* FStore;
  TVPQCompareDataPool* FPool;
  TORVAPQRVFloorRelationInfoManager FFloorRelations;
  std::vector<std::string> FLastCalcFloorCodes;
  TVPQBillCompareReportQtyRecordDynArrayWrapper FBillRows;
  TVPQNormCompareReportQtyRecordDynArrayWrapper FNormRows;
  TVPQEntCompareReportQtyRecordDynArrayWrapper FEntRows;
};

}  // namespace vpq
