#pragma once

// The element-type summary table's window (总量差异表): the tree of the six summary tables, the
// grid, the hint below it, the actions and the popup menu over TVPQSumEntTypeQtyTable.

#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "report/batch_export.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/qty_compare_parts.h"
#include "ui/results/sum_ent_type_table.h"

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;

namespace orva {
class IORVABaseProject;
}

namespace vpq {

class TVPQResultStore;

class TVPQSumEntTypeQtyGridFrame : public IVPQModuleTable {
 public:
  TVPQSumEntTypeQtyGridFrame(QWidget* parent, std::shared_ptr<orva::IORVABaseProject> project);
  ~TVPQSumEntTypeQtyGridFrame() override;
  TVPQSumEntTypeQtyGridFrame(const TVPQSumEntTypeQtyGridFrame&) = delete;
  TVPQSumEntTypeQtyGridFrame& operator=(const TVPQSumEntTypeQtyGridFrame&) = delete;

  QWidget* Widget() const override { return FWidget; }
  IVPQEntCompareResultIntf* EntView() override { return FTable.get(); }
  bool ShowsBillQuantities() const override { return FTable->IsBillQty(); }
  void BeginReload() override { FTable->BeginReload(); }
  void EndReload() override;
  void StartUndoListening() override { FTable->StartUndoListening(); }
  void StopUndoListening() override { FTable->StopUndoListening(); }
  void SetOnMaximize(std::function<void(TVPQPanelMaximize)> handler) override {
    FTable->OnMaximize = std::move(handler);
  }
  void ClearRowSelection() override { FTable->ClearRowSelection(); }
  void ExportToExcel() override { FTable->ExportToExcel(); }
  // "设置批量导出" on the summary: the choice of summary tables, then the batch with the
  // program's save dialog and progress window.
  void ExportBatch(std::map<std::string, bool>& settings) override;
  // The summary tables ticked in settings, one sheet each in tree order, into one workbook
  // (asked through askFileName); the shown table comes back afterwards. False when the file
  // question is cancelled.
  bool ExportBatch(const report::TVPQTickedNames& settings, report::IVPQBatchProgress& progress,
                   const report::TVPQAskFileName& askFileName);

  TVPQSumEntTypeQtyTable& Table() { return *FTable; }
  grids::TMirokViewGrid* ViewGrid() const { return FGrid.data(); }
  QTreeWidget* Tree() const { return FTree; }
  QLabel* HintLabel() const { return FHint; }
  QAction* Action(const std::string& name) const;
  QMenu* PopupMenu() const { return FMenu; }
  // Tree, hint, captions and the menu follow the table.
  void Sync();

 private:
  void CreateActions();

  std::shared_ptr<orva::IORVABaseProject> FProject;
  std::unique_ptr<TVPQResultStore> FStore;
  QPointer<QWidget> FWidget;
  QPointer<grids::TMirokViewGrid> FGrid;
  QTreeWidget* FTree = nullptr;
  QLabel* FHint = nullptr;
  QMenu* FMenu = nullptr;
  QAction* FMenuSeparator = nullptr;
  std::map<std::string, QAction*> FActions;
  std::unique_ptr<TVPQSumEntTypeQtyTable> FTable;
};

}  // namespace vpq
