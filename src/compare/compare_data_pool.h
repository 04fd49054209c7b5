#pragma once

// The compared rows of a comparison in memory: the drawn-element report quantities grouped
// for the element difference table, and the bill and norm work-quantity rows of both
// projects in fourteen arrays. Loaded from and saved to the comparison quantity store,
// refilled by every run; the approved bill and norm quantities go to the pricing interface
// model.
//
// The element difference providers own the element-type, floor and element groups built
// over the pool's drawn-element groups; a run (or a recollect) builds them, and before a run
// they are emptied. A differing element row is explained by the element-level reason
// analyzer when both takeoff projects are open, else by ElementReasonText; rooms take their
// finishes' reasons once both sides' room-finish relations hold entries.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compare/record_arrays.h"
#include "compare/report_qty_merger.h"
#include "compare/results/element_provider.h"
#include "compare/results/sum_provider.h"
#include "compare/room_relations.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace vpq {

class TVPQProject;
class TVPQCompareQtyManager;
class TVPQCompareFloorContainer;
class TVPQCompareFloorItem;
class TVPQEDOAnalyzer;
class TVPQElementLevelReasonAnalyzer;

// The fourteen work-row arrays: the drawn set (rows of compared drawn elements), the same
// six of the NM set (rows of the projects' NM work quantities), then the bill and norm rows.
enum class TVPQPoolArray : int {
  EDOBill,
  EDONorm,
  EntBill,
  EntNorm,
  FloorBill,
  FloorNorm,
  NMEDOBill,
  NMEDONorm,
  NMEntBill,
  NMEntNorm,
  NMFloorBill,
  NMFloorNorm,
  Bill,
  Norm
};
inline constexpr int kPoolArrayCount = 14;

// A floor pair as the pool reports it.
struct TVPQFloorInfo {
  std::int32_t ID = -1;
  std::int32_t Order = -1;
  std::string TextA, TextB;
};

// The compared records of a drawn-element group, in order.
inline TVPQEDOCompareQtyRecordDynArray RecordsOf(const results::TVPQEDOCompareReportQtys& group) {
  TVPQEDOCompareQtyRecordDynArray rows;
  for (const auto& item : group.Records) rows.push_back(item->Rec);
  return rows;
}

inline constexpr char kMsgNoProjectForAnalyzer[] = "没有对比工程，无法分析图元工程量";

class TVPQCompareDataPool {
 public:
  // WorkMode 0 bill, 1 norm, 2 both, from the combined bid mode of the two projects.
  static std::uint8_t WorkModeOfBidMode(std::int32_t bidMode);

  // project may be null (no floors known); bidMode is the pair's combined bid mode.
  TVPQCompareDataPool(std::shared_ptr<zeb::IZEBModel> model, TVPQCompareQtyManager* store,
                      TVPQProject* project, std::int32_t bidMode);
  virtual ~TVPQCompareDataPool();
  TVPQCompareDataPool(const TVPQCompareDataPool&) = delete;
  TVPQCompareDataPool& operator=(const TVPQCompareDataPool&) = delete;

  // Reads the stored rows of the work mode; a store that cannot be read raises.
  void Load();
  // Replaces the stored drawn-element rows with the pool's.
  void Save();
  // Writes the bill rows into WVN.BQItem and the norm rows into WVN.NormItem of the model.
  // A record whose filling fails is not added and the failure goes on.
  void ExportToPricingModel(zeb::IZEBModel& interfaceModel);
  // Records the element-type quantities of the first calculation and sets IsFirstCalc.
  void FirstCalcFixup();
  void AnalyzeElementReasons();
  void AnalyzeRoomReasons(std::int32_t mode);

  void ClearBillRows();
  void ClearNormRows();
  void AddEDOReportGroup(bool isBill, TVPQEDOCompareQtyRecordDynArray rows);
  // The same, moving the rows' contents over; their array stays the caller's.
  void MoveEDOReportGroup(bool isBill, std::span<TVPQEDOCompareQtyRecord> rows);

  std::int32_t NextGroupID();
  void SaveCounters();
  std::int32_t GetMaxEDOQtyGroupID() const { return FMaxEDOQtyGroupID; }

  bool IsKnownFloor(const std::string& floorKey);
  std::optional<TVPQFloorInfo> GetFloorInfo(const std::string& floorKey);
  // The same without the pool's one-floor cache: for threads evaluating side by side.
  std::optional<TVPQFloorInfo> FindFloorInfo(const std::string& floorKey) const;
  void ForgetFloorCache();
  TVPQCompareFloorContainer* GetFloorContainer() const;
  TVPQProject* GetProject() const { return FProject; }
  const std::shared_ptr<zeb::IZEBModel>& GetModel() const { return FModel; }
  std::uint8_t GetWorkMode() const { return FWorkMode; }

  TVPQDynArrayWapper& Array(TVPQPoolArray which) {
    return *FArrays[static_cast<std::size_t>(which)];
  }
  // The drawn-element groups of a kind; the providers' element groups point into them.
  std::vector<std::unique_ptr<results::TVPQEDOCompareReportQtys>>& ReportGroups(bool isBill) {
    return isBill ? FBillReportGroups : FNormReportGroups;
  }
  // The element difference provider of a kind: its element-type groups over ReportGroups.
  results::TVPQEntReportQtyGridProvider& EntProvider(bool isBill) {
    return isBill ? *FBillProvider : *FNormProvider;
  }
  // The base-quantity dictionary of the element rows.
  const TVPQReportQtyMerger& QtyMerger() const { return *FQtyMerger; }
  results::TVPQEntReportQtyGridSumDataProvider& SumProvider(bool isBill) {
    return isBill ? *FBillSumProvider : *FNormSumProvider;
  }
  // The saved room and room-finish relations of the last run (none in the engine's
  // temporary pool).
  TVPQSavedEDOCompareRelation* SavedRelation() { return FSavedRelation.get(); }
  TVPQRoomFinishRelation* RoomFinishRelation() { return FRoomFinish.get(); }
  // The per-element analyzer over both takeoff projects, made on first use and kept; a pool
  // without a project raises.
  TVPQEDOAnalyzer& GetEDOAnalyzer();
  void FreeEDOAnalyzer();
  // Puts another analyzer in place (its sources are the caller's).
  void SetEDOAnalyzer(std::unique_ptr<TVPQEDOAnalyzer> analyzer);
  std::vector<std::string>& EngineList(int index) { return FEngineLists[index & 1]; }

  // The reason text of an element row whose quantities differ when no takeoff projects are
  // open to analyse: empty.
  static std::string ElementReasonText(bool reasonFlag, const std::string& input1,
                                       const std::string& input2);

 protected:
  struct TNotOwning {};
  // The fourteen arrays only, none of them owning its rows.
  explicit TVPQCompareDataPool(TNotOwning);

 private:
  void LoadEDOReports(bool isBill);
  void LoadBillEDORows();
  void LoadNormEDORows();
  void ClearRowsOf(bool isBill);
  template <class TRecord>
  void AnalyzeReasons(TVPQPoolArray which, TVPQElementLevelReasonAnalyzer* analyzer);
  results::TVPQEntReportQtyGridProvider::TQtyShown QtyShown() const;

  TVPQProject* FProject = nullptr;
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::uint8_t FWorkMode = 1;
  TVPQCompareQtyManager* FStore = nullptr;
  std::shared_ptr<zeb::IZEBRecord> FCounterRow;
  std::int32_t FMaxEDOQtyGroupID = 0;
  std::string FCachedFloorKey;
  std::shared_ptr<TVPQCompareFloorItem> FCachedFloor;
  std::vector<std::unique_ptr<results::TVPQEDOCompareReportQtys>> FBillReportGroups,
      FNormReportGroups;
  std::unique_ptr<results::TVPQEntReportQtyGridProvider> FBillProvider, FNormProvider;
  std::unique_ptr<TVPQReportQtyMerger> FQtyMerger;
  std::unique_ptr<results::TVPQEntReportQtyGridSumDataProvider> FBillSumProvider, FNormSumProvider;
  std::array<std::vector<std::string>, 2> FEngineLists;
  std::array<std::unique_ptr<TVPQDynArrayWapper>, kPoolArrayCount> FArrays;
  std::unique_ptr<TVPQSavedEDOCompareRelation> FSavedRelation;
  std::unique_ptr<TVPQRoomFinishRelation> FRoomFinish;
  std::unique_ptr<TVPQEDOAnalyzer> FEDOAnalyzer;
};

// The engine's pool of merged rows while it recomputes them: the same arrays, not owning.
class TVPQTempWorkDataPool : public TVPQCompareDataPool {
 public:
  TVPQTempWorkDataPool() : TVPQCompareDataPool(TNotOwning{}) {}
};

}  // namespace vpq
