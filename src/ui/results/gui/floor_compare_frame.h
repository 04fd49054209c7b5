#pragma once

// Result module 101 ("楼层设置"): the floor tables of the audit project above those of the
// submitted project, floors paired by code and the compared cells that differ painted; a
// second tab compares the concrete and mortar grades of one chosen floor per side. It reads
// the two takeoff models and changes nothing.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gui/module_ui.h"
#include "ui/grids/cell_source.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/floor_settings.h"
#include "ui/results/gui/result_module.h"

namespace zeb {
class IZEBModel;
}

namespace vpq {

class IVPQProject;
class TORVAPQSyncScroll;

inline constexpr int kFloorModuleID = 101;
inline constexpr char kFloorModuleCaption[] = "楼层设置";
inline constexpr char kFloorTabCaption[] = "楼层信息";
inline constexpr char kGradeTabCaption[] = "楼层砼标号设置";
inline constexpr char kCaptionSetSync[] = "设置页面同步";
inline constexpr char kCaptionCancelSync[] = "取消页面同步";
// Cells of compared values that differ.
inline constexpr grids::TColor kFloorDifferColor = 0x0080FFFF;

// Where the module reads: each side's takeoff model (asked again after every reload) and
// the floor comparison condition (raises for a code without a row).
struct TVPQFloorSources {
  std::function<std::shared_ptr<zeb::IZEBModel>(bool sideA)> Model;
  std::function<bool(std::string_view code)> NeedCompare;
  // The models of the comparison project's takeoff projects and its floor condition.
  static TVPQFloorSources OfProject(IVPQProject* project);
};

class TVPQFloorCompareResultFrm : public TVPQResultModule, public orva::IORVAMessageHandler {
 public:
  TVPQFloorCompareResultFrm(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project);
  TVPQFloorCompareResultFrm(QWidget* owner, TVPQFloorSources sources);
  ~TVPQFloorCompareResultFrm() override;

  // Entering the module links the scrolling of both tabs' grids.
  void Activate() override;
  // 3024: the grids stop painting and the selections are kept; 3025: everything is read
  // again from the reloaded models and the selections come back.
  void HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;

  void LoadAll();
  void CompareFloors();
  void ShowFloors(bool sideA);
  void ShowGrades(bool sideA);
  void FillRegionBoxes(bool sideA);
  void FillFloorBox(bool sideA);
  void SaveViewState();
  void RestoreViewState();

  // Page synchronisation: both tabs on entering, the shown tab from the menu, off for both.
  void StartSync();
  void SetSync();
  void CancelSync();
  bool FloorSyncOn() const { return FFloorSync != nullptr; }
  bool GradeSyncOn() const { return FGradeSync != nullptr; }

  // Cell texts and attributes of the four grids.
  std::string FloorCellValue(bool sideA, std::int32_t col, std::int32_t row) const;
  void FloorCellAttribute(bool sideA, std::int32_t col, std::int32_t row,
                          grids::TCellAttributes asked, grids::TCellAttrInfo& info);
  std::string GradeCellValue(bool sideA, std::int32_t col, std::int32_t row) const;
  void GradeCellAttribute(bool sideA, std::int32_t col, std::int32_t row,
                          grids::TCellAttributes asked, grids::TCellAttrInfo& info);

  // The controls, for the program's tests.
  QTabWidget* Pages() const { return FPages; }
  grids::TMirokViewGrid* FloorGrid(bool sideA) const { return FFloorGrid[Side(sideA)]; }
  grids::TMirokViewGrid* GradeGrid(bool sideA) const { return FGradeGrid[Side(sideA)]; }
  QComboBox* RegionBox(bool sideA) const { return FRegionBox[Side(sideA)]; }
  QComboBox* RegionChooseBox(bool sideA) const { return FRegionChooseBox[Side(sideA)]; }
  QComboBox* FloorChooseBox(bool sideA) const { return FFloorChooseBox[Side(sideA)]; }
  QWidget* RegionPanel(bool sideA) const { return FRegionPanel[Side(sideA)]; }
  QWidget* ConcreteInfoPanel(bool sideA) const { return FConcreteInfo[Side(sideA)]; }
  QPushButton* ExportButton() const { return FExport; }
  // "导出到Excel": the floor tab's two grids on the sheet "楼层信息", then one sheet per floor
  // of the concrete-grade tab (a floor only one side has beside an empty grid). False when
  // the user cancels or the workbook cannot be written.
  bool ExportFloorSetting();
  // Asks for the workbook (suggested: the comparison's name + "楼层信息.xlsx"); empty when
  // cancelled. Nil: the save dialog.
  std::function<std::string(const std::string& suggested)> ChooseFile;
  QAction* SetSyncAction() const { return FSetSync; }
  QAction* CancelSyncAction() const { return FCancelSync; }
  const TVPQFloorSettings& Floors(bool sideA) const { return FFloors[Side(sideA)]; }

 private:
  static std::size_t Side(bool sideA) { return sideA ? 0 : 1; }

  void BuildControls();
  void LoadTables();
  void SetUpFloorGrid(bool sideA);
  void SetUpGradeGrid(bool sideA);
  void FloorChosen(bool sideA);
  void RegionChosen(bool sideA);
  void RegionChooseChanged(bool sideA);
  std::vector<std::string> FloorBoxCodes(bool sideA) const;
  std::string SelectedFloorCode(bool sideA) const;
  bool NeedCompare(const char* code);
  // Failures are told once each, after the paint that met them.
  void Report(const std::string& message);
  void FlushReports();

  std::shared_ptr<orva::IORVABaseProject> FProject;
  TVPQFloorSources FSourcesOf;
  std::array<std::shared_ptr<zeb::IZEBModel>, 2> FModels;
  std::array<TVPQFloorSettings, 2> FFloors;
  std::array<TVPQGradeSettings, 2> FGrades;
  std::array<std::vector<std::shared_ptr<zeb::IZEBRecord>>, 2> FRegions;
  std::array<std::string, 6> FSavedState;
  bool FFirstResize = true;
  bool FUpdating = false;
  TVPQFloorConditionReader FCondition;
  std::vector<std::string> FReported;
  std::vector<std::string> FPendingReports;
  bool FFlushQueued = false;

  std::array<std::unique_ptr<grids::IGridCellSource>, 4> FSources;
  QPointer<QTabWidget> FPages;
  std::array<QPointer<QSplitter>, 2> FSplitters;
  std::array<QPointer<grids::TMirokViewGrid>, 2> FFloorGrid, FGradeGrid;
  std::array<QPointer<QComboBox>, 2> FRegionBox, FRegionChooseBox, FFloorChooseBox;
  std::array<QPointer<QLabel>, 2> FRegionLabel, FRegionChooseLabel;
  std::array<QPointer<QWidget>, 2> FRegionPanel, FFloorChoosePanel, FConcreteInfo;
  QPointer<QPushButton> FExport;
  QPointer<QAction> FSetSync, FCancelSync;
  std::unique_ptr<TORVAPQSyncScroll> FFloorSync, FGradeSync;
};

class TORVAFloorCompareResultModuleFactory : public IVPQResultModuleFactory {
 public:
  std::shared_ptr<IVPQResultModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) override;
};

}  // namespace vpq
