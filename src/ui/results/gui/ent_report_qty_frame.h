#pragma once

// "分量差异表": the element difference table of the difference-analysis module. On the left
// the element types grouped by kind, on the right the tree grid of the chosen type; above
// them the room-finish check box and the finish toolbar of rooms. All logic is
// TVPQEntReportQtyTable's; the frame shows it, runs its dialogs and hands on the module's
// calls.
//
// How the module creates and connects it:
//   auto* frame = new TVPQEntReportQtyGridFrame(tab, project, pool.EntProvider(true),
//                                               pool.EntProvider(false));
//   frame->SetOnRowChanged(...);                 // the lower tabs follow the selection
//   frame->OnRestoreState = ...; frame->OnMaximize = ...; frame->OnSetQtyChoice = ...;
//   frame->BeginReload(); ... the run ...; frame->EndReload();
//   frame->StartUndoListening() while shown, StopUndoListening() while hidden;
//   frame->LocateSelected(sideA, picked, append, moduleState) with the picked elements.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/results/result_intf.h"
#include "report/batch_export.h"
#include "ui/results/ent_report_table.h"

class QAction;
class QCheckBox;
class QMenu;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace grids {
class TMirokViewGrid;
}

namespace vpq {

class TVPQProject;
class IVPQEntModelSelection;

class TVPQEntReportQtyGridFrame : public QWidget,
                                  public IVPQResultGridIntf,
                                  public IVPQEntCompareResultIntf {
 public:
  using TProvider = TVPQEntReportQtyTable::TProvider;

  // The frame of a comparison project over its two element grid providers (bill and norm,
  // the compare data pool's).
  TVPQEntReportQtyGridFrame(QWidget* owner, TVPQProject& project, TProvider& billProvider,
                            TProvider& normProvider);
  // The same over a context made by the caller (tests, tools).
  TVPQEntReportQtyGridFrame(QWidget* owner, TVPQEntReportQtyTable::TContext context,
                            std::vector<std::pair<std::string, TEntTypeGroupRecord>> entTypeGroups,
                            TVPQProject* project = nullptr);
  ~TVPQEntReportQtyGridFrame() override;

  TVPQEntReportQtyTable& Table() const { return *FTable; }
  grids::TMirokViewGrid* Grid() const { return FGrid; }
  QTreeWidget* TypeTree() const { return FTree; }
  QCheckBox* ShowRoomQtyCheck() const { return FShowRoomQty; }
  QWidget* TopBar() const { return FBar; }
  QToolBar* FinishToolBar() const { return FFinishBar; }
  QMenu* GridMenu() const { return FGridMenu; }
  // The action of a name ("acSortAsc", "acLocateToMXTA", ...); nil for unknown names.
  QAction* Action(const std::string& name) const;

  // Set by module 104.
  std::function<void(const results::TVPQUIStateMemento&)> OnRestoreState;
  std::function<void()> OnLocateFailed;  // kept for the module; this table never calls it
  std::function<void(int)> OnMaximize;
  std::function<void(int)> OnSetQtyChoice;
  // Puts the pool's element records and confirmed values back after an undo or redo.
  std::function<void(bool isBill)> OnReloadEntries;

  // ---- what module 104 calls besides the interfaces ----
  void BeginReload() { FTable->BeginReload(); }
  void EndReload() { FTable->EndReload(); }
  void StartUndoListening();
  void StopUndoListening();
  void SetFinishType(int index);
  // Exports the element types ticked in selection, one sheet each, into one workbook (the
  // file is asked through askFileName, by default the save dialog).
  void BatchExport(const report::TVPQTickedNames& selection, report::IVPQBatchProgress& progress,
                   report::TVPQAskFileName askFileName = {});
  // "设置批量导出": the choice of element types (ticked as last time), then BatchExport with
  // the program's progress window. False when the choice is cancelled.
  bool ChooseAndExportBatch(report::TVPQTickedNames& settings);
  bool IsRoomEntType() const { return FTable->IsRoomEntType(); }
  TProvider& GetProvider() const { return FTable->GetProvider(); }
  void ChangeToEntType(const std::string& name) { FTable->ChangeToEntType(name); }
  results::TVPQUIStateMemento& NewMemento(const results::TVPQUIStateMemento& moduleState) {
    return FTable->NewMemento(moduleState);
  }
  // True when the picked drawn elements are all of one element type.
  static bool IsOnlyOneEntType(const std::vector<TVPQPickedEDO>& edos);
  // Message 3040 from a modelling program.
  void WMLocateBusy(std::int32_t wParam);

  // ---- IVPQEntCompareResultIntf ----
  void SelectQuantities() override { FTable->SelectQuantities(); }
  void ShowBillQuantities() override { FTable->ShowBillQuantities(); }
  void ShowNormQuantities() override { FTable->ShowNormQuantities(); }

  // ---- IVPQResultGridIntf ----
  std::shared_ptr<IVPQResultGridColInfos> GetColInfos() override { return nullptr; }
  TVPQGridLevel GetCurrentLevel() override { return FTable->GetCurrentLevel(); }
  TVPQTableKind GetTableKind() override { return TVPQTableKind::tkElement; }
  TVPQQtyKind GetQtyKind() override { return FTable->GetQtyKind(); }
  std::int32_t GetFinishElementType() override { return FTable->GetFinishElementType(); }
  TVPQRowChangedEvent GetOnRowChanged() override { return FTable->GetOnRowChanged(); }
  TVPQKeyReader GetKeyReader() override { return {}; }
  bool IsActionEnabled(std::string_view actionName) override {
    return FTable->IsActionEnabled(actionName);
  }
  void Find(const std::string& text, bool sideA, TVPQSearchMode mode, bool wholeMatch,
            std::vector<std::string>& keys, TVPQFoundRows& hits) override;
  bool GoToFound(std::int32_t col, int hitIndex, bool ctrlHeld,
                 const std::vector<std::string>& keys) override;
  void ExpandTo(TVPQExpandLevel level) override { FTable->ExpandTo(level); }
  void ExportToExcel() override { FTable->ExportToExcel(); }
  void LocateSelected(bool sideA, const TVPQPickedEDOs& edos, bool append,
                      const results::TVPQUIStateMemento& moduleState) override {
    FTable->LocateSelected(sideA, edos, append, moduleState);
  }
  void BackFromLocate() override { FTable->BackFromLocate(); }
  void ShowSumOfSelected() override;
  void FreeRowCache() override { FTable->FreeRowCache(); }
  void SetOnRowChanged(TVPQRowChangedEvent handler) override {
    FTable->SetOnRowChanged(std::move(handler));
  }
  void RefreshSelection() override { FTable->RefreshSelection(); }
  void FocusGrid() override;
  void SetMaximized(bool value) override;
  void GetLocatedKeys(std::vector<std::string>& list, bool sideA) override {
    FTable->GetLocatedKeys(list, sideA);
  }
  void LocateInModellingProgram(bool sideA) override { FTable->LocateInModellingProgram(sideA); }
  void BeginUpdate() override;
  void EndUpdate() override;
  void ReloadRows() override {}

 private:
  void Build(TVPQEntReportQtyTable::TContext context,
             std::vector<std::pair<std::string, TEntTypeGroupRecord>> entTypeGroups);
  TVPQEntReportQtyTable::THooks MakeHooks();
  QAction* AddAction(const std::string& name, const std::string& caption);
  void ShowTree();
  void ShowPanels();
  void TreeItemClicked(QTreeWidgetItem* item);
  void UndoEnded(void* sender);

  TVPQProject* FProject = nullptr;
  std::unique_ptr<IVPQEntModelSelection> FModels;
  std::unique_ptr<TVPQEntReportQtyTable> FTable;
  grids::TMirokViewGrid* FGrid = nullptr;
  QTreeWidget* FTree = nullptr;
  QWidget* FBar = nullptr;
  QWidget* FQtyPanel = nullptr;
  QCheckBox* FShowRoomQty = nullptr;
  QToolBar* FFinishBar = nullptr;
  std::vector<QAction*> FFinishActions;
  QMenu* FGridMenu = nullptr;
  QMenu* FTreeMenu = nullptr;
  std::vector<QAction*> FActions;
  bool FShowingTree = false;
};

}  // namespace vpq
