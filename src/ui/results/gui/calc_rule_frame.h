#pragma once

// Result module 102 ("计算规则"): for the element type chosen in the tree, the internal-quantity
// rules of both takeoff projects paired by description (bill rules on "清单", norm rules on
// "定额"), the pairs whose texts differ light yellow. "显示差异" keeps the differing rules and
// the types that have any; the differences of a tab can be sent to a side's modelling program
// and the lists exported, a workbook per tab and a sheet per type. The module reads only.

#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/gui/icons_module.h"
#include "framework/gui/module_ui.h"
#include "ui/grids/grid_types.h"
#include "ui/results/calc_rules.h"
#include "ui/results/gui/result_module.h"

class QAction;
class QPushButton;
class QTabBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace zeb {
class IZEBDatabase;
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace grids {
class TMirokViewGrid;
class IGridCellSource;
}  // namespace grids

namespace vpq {

class IVPQProject;

inline constexpr int kCalcRuleModuleID = 102;

class TVPQCalcRuleCompareResultFrm : public TVPQResultModule, public orva::IORVAMessageHandler {
 public:
  TVPQCalcRuleCompareResultFrm(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project);
  ~TVPQCalcRuleCompareResultFrm() override;

  void Refresh() override { RefreshGrids(); }
  // 3024: the grid stops painting; 3025: every rule is read again and the view repeated.
  void HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;

  void ShowAll();
  void ShowDiff();
  // The selected node's rules of the current tab.
  void NodeChosen();
  void Locate(bool sideA);
  // "导出到Excel" into a folder: a workbook per tab, a sheet per element type.
  bool Export();
  // The difference groups of the current tab, as the locate request sends them.
  std::vector<std::vector<TVPQCalcRuleItemRecord>> DiffGroupsOfTab(std::vector<int>& types);

  std::string CellValue(bool diffGrid, int col, int row) const;
  void CellAttribute(bool diffGrid, int col, int row, grids::TCellAttributes asked,
                     grids::TCellAttrInfo& info) const;

  QTreeWidget* Tree() const { return FTree; }
  QTabBar* Tabs() const { return FTabs; }
  grids::TMirokViewGrid* Grid() const { return FGrid; }
  grids::TMirokViewGrid* DiffGrid() const { return FDiffGrid; }
  QAction* Action(const char* name) const;
  bool ShowingDiff() const { return FShowDiff; }
  int BidMode() const { return FBidMode; }
  // Selects the tree node of an element type; false when the tree has none.
  bool SelectType(std::int32_t elementType);
  // Asks for the export folder; empty when cancelled. Nil: the folder dialog.
  std::function<std::string()> ChooseFolder;

 private:
  void BuildControls(QWidget* frame);
  void BuildTabs();
  void BuildTree();
  void LoadRules();
  void LoadNode(QTreeWidgetItem* node);
  void CompareAllNodes(const char* text);
  void FilterTreeToDifferences();
  void RefreshGrids();
  bool NormTab() const;
  std::shared_ptr<zeb::IZEBDatabase> RuleDatabase(bool sideA) const;
  std::string ListKey(const std::string& text, std::int32_t type, int tab) const;
  TVPQCalcRuleItemList* List(int which, const std::string& key);
  const TVPQCalcRuleItemList* CurrentList(bool diffGrid) const;
  std::string TakeoffFile(bool sideA) const;
  QTreeWidgetItem* AddTypeNode(QTreeWidgetItem* parent, const zeb::IZEBRecord& type);
  void ShowRules(TVPQCalcRuleGrid& grid, const std::string& file,
                 const std::shared_ptr<zeb::IZEBDatabase>& db,
                 const std::vector<std::string>& codes);

  IVPQProject* FProject;
  std::shared_ptr<orva::IORVABaseProject> FBase;
  int FBidMode = 0;
  std::int32_t FElementTypeID = -1;
  std::string FNodeText;
  bool FShowDiff = false;
  bool FNeedsFullCompare = true;
  bool FBusy = false;
  // 0 audit lists, 1 submit lists, 2 difference lists, by list key.
  std::array<std::map<std::string, TVPQCalcRuleItemList>, 3> FLists;
  QToolBar* FToolbar = nullptr;
  QTreeWidget* FTree = nullptr;
  QTabBar* FTabs = nullptr;
  grids::TMirokViewGrid* FGrid = nullptr;
  grids::TMirokViewGrid* FDiffGrid = nullptr;
  QPushButton* FExport = nullptr;
  std::unique_ptr<grids::IGridCellSource> FCells, FDiffCells;
  orva::TORVAIconsModule FIcons;
  // The two hidden grids that read each side's rules (0 A, 1 B).
  std::array<TVPQCalcRuleGrid, 2> FRuleGrids;
  std::set<std::string> FReportedFiles;
};

class TORVACalcRuleCompareResultModuleFactory : public IVPQResultModuleFactory {
 public:
  std::shared_ptr<IVPQResultModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) override;
};

}  // namespace vpq
