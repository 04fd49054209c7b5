#pragma once

// Result module 104, "量差分析": the upper half shows 构件差异表 (总量差异表 or 分量差异表, bill or
// norm quantities) and, by bid mode, 清单差异表 or 定额差异表; the lower half four detail tabs
// that follow the row selected above. The module owns its tables and tabs, routes the row,
// switches toolbar layouts by view, maximises either half and suspends its tables around a
// comparison run.

#include <QPointer>
#include <QToolBar>
#include <array>
#include <map>
#include <memory>
#include <string>

#include "framework/gui/module_ui.h"
#include "ui/results/gui/qty_compare_parts.h"
#include "ui/results/gui/result_module.h"
#include "ui/results/qty_compare_module.h"

class QAction;
class QButtonGroup;
class QMainWindow;
class QSplitter;
class QTabWidget;
class QWidget;

namespace vpq {

class TVPQCADOpeartor;
class TVPQQtyCompareTools;

inline constexpr char kQtyCompareCaption[] = "量差分析";

class TVPQEDOQtyCompareResultFrm : public TVPQResultModule, public orva::IORVAMessageHandler {
 public:
  TVPQEDOQtyCompareResultFrm(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
                             orva::TORVAToolbarConfig* toolbarConfig);
  ~TVPQEDOQtyCompareResultFrm() override;

  void Activate() override;
  void Deactivate() override;
  int GetLayoutID() override { return FState.GetToolbarModuleID(); }
  bool HandleKey(int key) override;
  void HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;

  // The tables' row-changed event.
  void RowChanged(grids::IGridControl* grid, TVPQGridLevel level, TVPQTableKind tableKind,
                  TVPQQtyKind qtyKind, const TVPQKeyReader& keyReader,
                  std::int32_t finishElementType, bool newRow);
  void SetPanelMaximized(TVPQPanelMaximize which);
  // The user's choices, as the controls make them.
  void SelectUpperTab(TVPQUpperTab tab);
  void SelectLowerTab(TVPQLowerTab tab);
  void SetSumType(TVPQSumType type);
  void SetBillOrNorm(int index);
  // The detail table shown above; nil in the summary view.
  IVPQResultGridIntf* GetCurrentGrid() const;
  IVPQModuleTable* Table(TVPQTablePart part) const;
  IVPQModuleDetail* DetailTab(TVPQLowerTab tab) const;
  QAction* Action(const std::string& name) const;
  // The view tools of the sketch map.
  TVPQQtyCompareTools* Tools() const { return FTools.get(); }
  // The CAD drawings' operator; nil while the sketch map has no views.
  TVPQCADOpeartor* CADOperator() const { return FCADOperator.get(); }
  const TVPQQtyCompareModuleState& State() const { return FState; }
  QTabWidget* UpperTabs() const { return FUpper; }
  QWidget* LookNMInput() const { return FLookNMInput; }
  QTabWidget* LowerTabs() const { return FLower; }
  QWidget* RadioGroup(bool billOrNorm) const;
  QWidget* BottomPanel() const;
  // Called by the action list's update: what the current view offers.
  void UpdateActions();

 private:
  void CreateToolbars();
  void CreateTables();
  void CreateDetails();
  void CreateTools();
  void CreateCADOperator();
  void ConnectCADKeys();
  void FreeDetails();
  void SwitchSumType();
  void SwitchLayout();
  void ExpandTo(int onElementTab, int otherwise);
  void ListenUndo();
  void ApplyBillOrNorm(int index);
  void HandMaximize();
  void CloseSearch();

  std::shared_ptr<orva::IORVABaseProject> FProject;
  orva::TORVAToolbarConfig* FToolbarConfig;
  // The "查看表格输入" window once opened (the module's control owns it).
  QPointer<QWidget> FLookNMInput;
  TVPQQtyCompareModuleState FState;
  // The tables ticked for the last batch export (element types or summary tables).
  std::map<std::string, bool> FBatchExportSettings;
  TVPQModuleTabs FTabs;
  QMainWindow* FDock = nullptr;
  std::array<QPointer<QToolBar>, 4> FToolbars;
  QSplitter* FSplitter = nullptr;
  QTabWidget* FUpper = nullptr;
  QTabWidget* FLower = nullptr;
  QWidget* FSumTypePanel = nullptr;
  QButtonGroup* FSumType = nullptr;
  QButtonGroup* FBillOrNorm = nullptr;
  QWidget* FBillOrNormBox = nullptr;
  QWidget* FSumTypeBox = nullptr;
  QWidget* FEntPanel = nullptr;
  std::map<TVPQTablePart, std::unique_ptr<IVPQModuleTable>> FTables;
  std::array<std::unique_ptr<IVPQModuleDetail>, kLowerTabCount> FDetails;
  std::map<std::string, QAction*> FActions;
  std::unique_ptr<TVPQQtyCompareTools> FTools;
  std::unique_ptr<TVPQCADOpeartor> FCADOperator;
  // The open search form; it holds the table it searches.
  QPointer<QWidget> FSearchForm;
  bool FSwitching = false;
};

class TORVAEDOQtyCompareResultModuleFactory : public IVPQResultModuleFactory {
 public:
  std::shared_ptr<IVPQResultModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) override;
};

}  // namespace vpq
