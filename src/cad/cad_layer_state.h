#pragma once

// The layer display of a drawing: the rules behind the dockable window "CAD图层显示", which
// lists the drawing's layers with check boxes. The boxes and the drawing's visible layer names
// follow each other both ways: a click changes the names, and a layer shown or hidden by a
// command flips its box. The window (in gui/) only shows the tree and passes events here.
//
// The drawing is not owned; its owner calls DetachContainer before freeing it while the
// display lives on. The display installs its layer handler on the drawing's layer list (when
// none is installed) and takes it away again when it is detached or freed.

#include <cstdint>
#include <string>
#include <vector>

#include "cad/cad_layer_builder.h"

namespace mxt {

class TMXTCadLayerStateForm;
class TMXTCADLayerStateLogic;

inline constexpr char kCADLayerStateCaption[] = "CAD图层显示";

// What the rest of the program asks of the layer display window.
class IMXTCADLayerStateService {
 public:
  virtual ~IMXTCADLayerStateService() = default;
  virtual TMXTCadLayerStateForm* GetForm() = 0;
  // Shows the window in its dock (the dock first).
  virtual void ShowForm() = 0;
  virtual void HideForm() = 0;
  virtual bool IsFormShown() const = 0;
  // The rules and the check-box tree behind the window.
  virtual TMXTCADLayerStateLogic& GetLayerLogic() = 0;
};

class TMXTCADLayerStateLogic {
 public:
  explicit TMXTCADLayerStateLogic(TMXTCADEdoContainer* container);
  ~TMXTCADLayerStateLogic();
  TMXTCADLayerStateLogic(const TMXTCADLayerStateLogic&) = delete;
  TMXTCADLayerStateLogic& operator=(const TMXTCADLayerStateLogic&) = delete;

  TMXTCADEdoContainer* GetContainer() const { return FContainer; }
  TMXTCADLayerTree& GetTree() { return FTree; }
  // Takes the layer handler away and forgets the drawing.
  void DetachContainer();

  // Each time the window shows: the first time makes the known layers and the root; then the
  // tree follows the drawing and the checked names become its visible names; the layer
  // handler goes in when the drawing has none.
  void FormShow();
  // After a click changed the node's box: the boxes settle and the checked names become the
  // drawing's visible names.
  void StateChanged(TMXTCADLayerTreeNode* node);
  // The layer list's report that a layer was shown or hidden by name: its node's box follows.
  void LayerShownChanged(TMXTCADLayer* layer);
  // A click on a node's box: its next state, then StateChanged.
  void ClickNode(TMXTCADLayerTreeNode* node);

 private:
  TMXTCADEdoContainer* FContainer;
  TMXTCADLayerTree FTree;
  bool FHandlerInstalled = false;
};

}  // namespace mxt
