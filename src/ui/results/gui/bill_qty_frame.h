#pragma once

// The windows of the bill (清单差异表) and norm (定额差异表) difference tables: the tree grid,
// the table's actions and the grid's popup menu over TVPQWorkQtyTable, which owns the rows
// and the commands; this frame opens the dialogs the table asks for.

#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "ui/grids/gui/view_grid.h"
#include "ui/results/bill_qty_table.h"
#include "ui/results/gui/qty_compare_parts.h"

class QAction;
class QMenu;
class QWidget;

namespace orva {
class IORVABaseProject;
}

namespace vpq {

class TVPQResultStore;

template <bool Bill>
class TVPQWorkQtyFrame : public IVPQModuleTable {
 public:
  // project: the comparison project (its compare data pool holds the bill and norm rows).
  TVPQWorkQtyFrame(QWidget* parent, std::shared_ptr<orva::IORVABaseProject> project);
  ~TVPQWorkQtyFrame() override;
  TVPQWorkQtyFrame(const TVPQWorkQtyFrame&) = delete;
  TVPQWorkQtyFrame& operator=(const TVPQWorkQtyFrame&) = delete;
  // Module 104's maker: nil for a project without result data.
  static std::unique_ptr<IVPQModuleTable> Make(QWidget* parent,
                                               std::shared_ptr<orva::IORVABaseProject> project);

  QWidget* Widget() const override { return FWidget; }
  IVPQResultGridIntf* Grid() override { return FTable.get(); }
  void BeginReload() override { FTable->BeginReload(); }
  void EndReload() override { FTable->EndReload(); }
  void StartUndoListening() override { FTable->AddUndoListener(); }
  void StopUndoListening() override { FTable->RemoveUndoListener(); }
  void SetOnMaximize(std::function<void(TVPQPanelMaximize)> handler) override {
    FTable->OnMaximize = std::move(handler);
  }
  grids::TMirokViewGrid* ViewGrid() const { return FGrid.data(); }
  TVPQWorkQtyTable<Bill>& Table() { return *FTable; }
  // The table's action of that name (e.g. "acMarkYellow"), nil when none.
  QAction* Action(const std::string& name) const;
  QMenu* PopupMenu() const { return FMenu; }
  // Actions follow the table's captions.
  void SyncCaptions();
  // Message 3040: the side's modelling program is busy calculating and cannot locate.
  void WMLocateBusy(std::int32_t wParam);

 private:
  void CreateActions();

  std::shared_ptr<orva::IORVABaseProject> FProject;
  std::unique_ptr<TVPQResultStore> FStore;
  std::unique_ptr<IVPQModelSelection> FModels;
  QPointer<QWidget> FWidget;
  QPointer<grids::TMirokViewGrid> FGrid;
  QMenu* FMenu = nullptr;
  std::map<std::string, QAction*> FActions;
  std::unique_ptr<TVPQWorkQtyTable<Bill>> FTable;
};

using TVPQBillQtyFrame = TVPQWorkQtyFrame<true>;
using TVPQNormQtyFrame = TVPQWorkQtyFrame<false>;
extern template class TVPQWorkQtyFrame<true>;
extern template class TVPQWorkQtyFrame<false>;

}  // namespace vpq
