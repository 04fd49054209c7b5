#pragma once

// The rows of the printed difference reports: one per bill item, per norm item and per
// quantity of each element type, each with the compared quantities of both projects, the
// quantities collected straight from each takeoff project's quantity store and the approved
// quantity. Rebuilt at the end of every run and kept in the comparison quantity store with
// the floor codes the last run covered.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compare/floor_relation_info.h"
#include "compare/record_arrays.h"
#include "projects/lump_sum.h"
#include "report/vpq_report_data.h"

namespace zeb {
class IZEBModel;
}
namespace orva {
class IORVAProgressBarIntf;
}
namespace mxt {
class TMXTEDOQtyManager;
class TMXT2008Project4VPQ;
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

// Quantities of one takeoff project as report collection gathers them, in report order: each
// distinct record once (its floor and quantity aside), and every quantity as an index into
// them with its report floor and amount. The many quantities of a side share a few records
// (a work item, a quantity of an element type), so each costs a few bytes, not a record.
template <class TRecord>
struct TCollectedQtys {
  struct TQty {
    std::uint32_t Record = 0;
    std::int32_t FloorID = 0;
    double Quantity = 0;
  };
  std::vector<TRecord> Records;
  std::vector<TQty> Qtys;

  // A record of its own with one quantity.
  void Add(TRecord record, std::int32_t floorID, double quantity) {
    Qtys.push_back({static_cast<std::uint32_t>(Records.size()), floorID, quantity});
    Records.push_back(std::move(record));
  }
};
using TBillQtyCollected = TCollectedQtys<TMXTBQWorkQtyCollectedRecord>;
using TNormQtyCollected = TCollectedQtys<TMXTNormWorkQtyCollectedRecord>;
// The quantity of an element-type record is the side's: AuditQty for side A, SubmittedQty
// for side B.
using TEntQtyCollected = TCollectedQtys<TVPQEntTypeOriginalReportQtyRecord>;

// The work quantities of one takeoff project (side 2 audit, 3 submitted), summed per work
// item and floor and spread once per selected report floor of their floor, as that floor's
// share, with the report floor's index as floor id. layout is the project's work-item layout.
void CollectBillWorkQty(mxt::TMXTEDOQtyManager& store, std::shared_ptr<zeb::IZEBModel> model,
                        std::uint8_t layout, std::int32_t side,
                        const TORVAPQRVFloorRelationInfoManager& floors,
                        TBillQtyCollected& collected);
void CollectNormWorkQty(mxt::TMXTEDOQtyManager& store, std::shared_ptr<zeb::IZEBModel> model,
                        std::uint8_t layout, std::int32_t side,
                        const TORVAPQRVFloorRelationInfoManager& floors,
                        TNormQtyCollected& collected);
// The element quantities of one kind of a takeoff project, on the floor of their element,
// spread like the work quantities. Names and units come from the project's quantity
// dictionary (Business.QtyDict), element-type names from sysInfo's DB.ElementTypeDict.
void CollectEntQty(mxt::TMXTEDOQtyManager& store, const zeb::IZEBModel& model,
                   const zeb::IZEBModel& sysInfo, bool isBill, std::int32_t side,
                   const TORVAPQRVFloorRelationInfoManager& floors, TEntQtyCollected& collected);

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

  // What the takeoff projects' stores give a run's report rows, read and spread over the
  // report floors: the element quantities of each kind and side, and each side's work sums.
  // The report floors and floor codes found on the way are taken over by Collect alone, and a
  // failure of the reading is raised there, where the run would have met it.
  struct TSidesGathered {
    TSidesGathered();
    ~TSidesGathered();
    TSidesGathered(TSidesGathered&&) noexcept;
    TSidesGathered& operator=(TSidesGathered&&) noexcept;
    std::uint8_t WorkMode = 0;
    std::vector<std::string> FloorCodes;
    std::unique_ptr<TORVAPQRVFloorRelationInfoManager> FloorRelations;
    std::vector<std::string> LastCalcFloorCodes;
    std::shared_ptr<zeb::IZEBModel> SysInfo;
    TEntQtyCollected Ent[2][2];  // [bills, norms][side]
    TBillQtyCollected BillSums[2];
    TNormQtyCollected NormSums[2];
    std::exception_ptr Failure;
    // The sides whose stores are read (null: none), found on the calling thread.
    mxt::TMXT2008Project4VPQ* Projects[2] = {nullptr, nullptr};
    mxt::TMXTEDOQtyManager* Stores[2] = {nullptr, nullptr};
    bool Finished = false;
  };
  // Reads and spreads the sides' quantities for a later Collect of the same work mode and
  // floors. A run gathers them while it builds its element groups and difference tables:
  // what the reading holds for a while (both sides' quantities, read whole) is given back
  // early in that step, before the comparison holds the most, and the tables reuse the room.
  // Changes nothing of the pool.
  TSidesGathered GatherSides(std::uint8_t workMode, const std::vector<std::string>& floorCodes);
  // GatherSides in two steps, so that the second may run on a thread of its own while the run
  // goes on: the first finds the report floors and the sides' stores on the calling thread
  // (the floors read the comparison's own model, which the run goes on writing); the second
  // reads and spreads the sides' quantities and reads nothing but the takeoff projects, which
  // nothing changes during a run, and the system model. Finishing twice does nothing.
  TSidesGathered StartGatherSides(std::uint8_t workMode,
                                  const std::vector<std::string>& floorCodes);
  static void FinishGatherSides(TSidesGathered& gathered);
  // Rebuilds every row for a run of the work mode and writes them to the store; from the
  // sides' quantities gathered ahead when given (of the same work mode and floors), else
  // gathered here.
  void Collect(std::uint8_t workMode, const std::vector<std::string>& floorCodes,
               orva::IORVAProgressBarIntf* progress, TSidesGathered* gathered = nullptr);
  void RebuildBillReport() override;
  void RebuildNormReport() override;
  void RefreshBillAndNorm() override;
  void FillForArea();

  // The steps of a run, over given collected quantities.
  void BuildBillRows(const TBillQtyCollected& collectedA, const TBillQtyCollected& collectedB);
  void BuildNormRows(const TNormQtyCollected& collectedA, const TNormQtyCollected& collectedB);
  void BuildEntRows(bool isBill);
  // Adds collected element quantities to the element-type rows of their keys, or appends
  // new rows (and element-type groups) for them.
  void MergeEntCollected(bool isBill, const TEntQtyCollected& collectedA,
                         const TEntQtyCollected& collectedB);
  // The collected element quantities without a compared row, by element-type name.
  const std::map<std::string, std::vector<TVPQEntTypeOriginalReportQtyRecord>>& EntTypeGroups()
      const {
    return FEntTypeGroups;
  }
  void NumberQtyOrders();

 private:
  struct TSideReads;
  // What the takeoff projects' stores hold for the report rows, read for both sides (and
  // element quantities only with sysInfo).
  static void ReadSides(bool bills, bool norms, const zeb::IZEBModel* sysInfo,
                        TSideReads (&reads)[2]);
  void NumberBillRows();
  void NumberNormRows();
  void WriteToStore();
  // The floor codes of the last run and the report floors made to select them, from the
  // codes kept and the run's floor codes.
  void UpdateLastCalcFloorCodes(const std::vector<std::string>& floorCodes,
                                std::vector<std::string>& codes,
                                TORVAPQRVFloorRelationInfoManager& relations) const;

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
