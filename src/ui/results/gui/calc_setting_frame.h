#pragma once

// Result module 103 ("计算设置"): the calculation settings of the audited project beside those
// of the submitted one, a category at a time (bill or norm settings by the bottom tabs, the
// category by the top tabs). Settings pair by caption; differing pairs are light yellow,
// values off the library's standard red. The wall-thickness modulus and the form-board
// priority compare as tables and open their side-by-side viewers from their cells. The module
// reads only.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/module_ui.h"
#include "ui/grids/grid_types.h"
#include "ui/results/calc_settings.h"
#include "ui/results/gui/result_module.h"

class QAction;
class QPushButton;
class QTabBar;
class QToolBar;

namespace zeb {
class IZEBDatabase;
class IZEBTable;
}  // namespace zeb

namespace grids {
class TMirokViewGrid;
class IGridCellSource;
}  // namespace grids

namespace vpq {

class IVPQProject;

inline constexpr int kCalcSettingModuleID = 103;

class TVPQCalcSettingCompareResultFrm : public TVPQResultModule, public orva::IORVAMessageHandler {
 public:
  TVPQCalcSettingCompareResultFrm(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project);
  ~TVPQCalcSettingCompareResultFrm() override;

  void AfterActivate() override { RefreshGrid(); }
  void Refresh() override { RefreshGrid(); }
  // 3024: the grid stops painting; 3025: the databases are taken again from the reloaded
  // models and the current category is loaded again.
  void HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;

  void ShowAll();
  void ShowDiff();
  // Loads the category of a top tab (-1 nothing).
  void LoadCategory(int index);
  // The edit button of a table setting's cell opens its viewer.
  void OpenTableDialog();
  // "导出到Excel": both bill/norm tabs, a sheet each, every category below one another.
  bool Export();

  std::string CellValue(bool diffGrid, int col, int row) const;
  void CellAttribute(bool diffGrid, int col, int row, grids::TCellAttributes asked,
                     grids::TCellAttrInfo& info);
  bool RowEqual(int row);

  QTabBar* CategoryTabs() const { return FCategoryTabs; }
  QTabBar* BillOrNormTabs() const { return FBillOrNorm; }
  grids::TMirokViewGrid* Grid() const { return FGrid; }
  grids::TMirokViewGrid* DiffGrid() const { return FDiffGrid; }
  QAction* ShowAllAction() const { return FShowAll; }
  QAction* ShowDiffAction() const { return FShowDiffAction; }
  QPushButton* ExportButton() const { return FExport; }
  const std::vector<TDisplaySettingItem>& Rows() const { return FRows; }
  bool ShowingDiff() const { return FShowDiff; }
  int BidMode() const { return FBidMode; }
  // Asks for the workbook; empty when cancelled. Nil: the save dialog.
  std::function<std::string(const std::string& suggested)> ChooseFile;

 private:
  using TDb = std::shared_ptr<zeb::IZEBDatabase>;
  using TTable = std::shared_ptr<zeb::IZEBTable>;
  void BuildControls(QWidget* frame);
  void LoadDatabases();
  void BuildBillNormTabs();
  void BuildCategories();
  void ComputeDiffRows();
  void FilterCategoryTabs();
  void RefreshGrid();
  bool NormTab() const;
  TDb SideDatabase(bool sideA) const;
  TDb StandardDatabase(bool sideA) const;
  void CheckWallThickness(bool show);
  void CheckFormPriority(bool show);
  int SourceRow(bool diffGrid, int row) const;
  bool IsTableRow(bool diffGrid, int row) const;

  IVPQProject* FProject;
  std::shared_ptr<orva::IORVABaseProject> FBase;
  int FBidMode = 0;
  TDb FBillA, FBillB, FNormA, FNormB;
  TDb FStdBillA, FStdBillB, FStdNormA, FStdNormB;
  TTable FTableA, FTableB, FStdTableA, FStdTableB;
  bool FBindA = false, FBindB = false;
  std::string FCategoryTable;
  std::vector<TCalcSettingCategory> FCategories, FCategoriesA, FCategoriesB;
  std::vector<TCalcSettingItem> FItemsA, FItemsB;
  std::vector<TDisplaySettingItem> FRows;
  std::vector<int> FDiffRows;
  bool FShowDiff = false, FTabsFiltered = false;
  bool FWallEqual = true, FFormEqual = true, FFormStdA = true, FFormStdB = true;
  // The verdicts above hold for the loaded tables: each check runs once after a load, not on
  // every repaint of its row.
  bool FWallChecked = false, FFormChecked = false;
  bool FLoading = false;
  QToolBar* FToolbar = nullptr;
  QAction* FShowAll = nullptr;
  QAction* FShowDiffAction = nullptr;
  QTabBar* FCategoryTabs = nullptr;
  QTabBar* FBillOrNorm = nullptr;
  grids::TMirokViewGrid* FGrid = nullptr;
  grids::TMirokViewGrid* FDiffGrid = nullptr;
  QPushButton* FExport = nullptr;
  std::unique_ptr<grids::IGridCellSource> FCells, FDiffCells;
};

class TORVACalcSettingCompareResultModuleFactory : public IVPQResultModuleFactory {
 public:
  std::shared_ptr<IVPQResultModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) override;
};

}  // namespace vpq
