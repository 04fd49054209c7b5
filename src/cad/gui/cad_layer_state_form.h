#pragma once

// The dockable window "CAD图层显示": the drawing's layers in a check-box tree under "CAD原始图层"
// (see cad/cad_layer_state.h for the rules). It docks left or right of the window the dock
// centre registers as "dkRight" (never at the top or bottom), floats when no such window
// exists, and F7 hides it.

#include <QDockWidget>
#include <memory>

#include "cad/cad_layer_state.h"

class QTreeView;

namespace mxt::gui {
class TMXTCADLayerTreeModel;
}

namespace mxt {

class TMXTCadLayerStateForm : public QDockWidget, public IMXTCADLayerStateService {
  Q_OBJECT

 public:
  // container: the drawing shown, not owned.
  TMXTCadLayerStateForm(TMXTCADEdoContainer* container, QWidget* owner);
  ~TMXTCadLayerStateForm() override;

  TMXTCadLayerStateForm* GetForm() override { return this; }
  void ShowForm() override;
  void HideForm() override;
  bool IsFormShown() const override { return isVisible(); }
  TMXTCADLayerStateLogic& GetLayerLogic() override { return *FLogic; }

  TMXTCADLayerStateLogic& GetLogic() { return *FLogic; }
  QTreeView* GetTreeView() const { return FTreeView; }
  gui::TMXTCADLayerTreeModel* GetTreeModel() const { return FModel; }
  // Before the drawing is freed while the window lives on.
  void DetachContainer();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True when the key was the window's own (F7 hides it).
  bool FormShortCut(int key);

  std::unique_ptr<TMXTCADLayerStateLogic> FLogic;
  QTreeView* FTreeView = nullptr;
  gui::TMXTCADLayerTreeModel* FModel = nullptr;
  // Docked (or floated) by the first ShowForm; later ones show it where the user left it.
  bool FPlaced = false;
};

}  // namespace mxt
