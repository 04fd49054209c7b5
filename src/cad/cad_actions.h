#pragma once

// The commands of the CAD menus as model-input actions: each is bound to a screen action
// ("ac" + its class name without "TMXT" and "Action") and either starts a command state on the
// floor's drawing or does its work at once. The host (the action container) gives them the
// project, the view's editor service, the layer display window and what to refresh after an
// identification.
//
// Which flags of the project model state the CAD commands read and set:
//   has-drawing flag        option 3 (the comparison's side file is saved only while it is set)
//   drawing-shown flag      view flag 6 (the display shows the drawing-layer types only then)
//   commands' visible flag  flag B (set when the state is made)
//   line-drawing mode       flag A (on while the known-layer chooser is open)

#include <cstdint>
#include <memory>
#include <string>

#include "edit/model_input_action.h"

namespace mxt {

class IMXTCADLayerStateService;
class TMXTCADEdoContainer;
class TMXTCADLayerTree;

// The element type of the drawing's entry in the element-type display.
inline constexpr std::int32_t kCADDrawingElementType = 90;

class TMXTCustomCADCommand : public TMXTModelInputAction {
 public:
  // The inherited rule and a drawing on the floor.
  bool IsEnabled() const override;
  // The inherited rule, the project in its model state and the commands' visible flag set.
  bool IsVisible() const override;
  // An identify state reports to the host when it identified something.
  void PrepareState(TMXTCommandState& state) override;

  bool HasCADDrawing() const;
  // The current floor's drawing; nil without project or drawing.
  TMXTCADEdoContainer* GetCADContainer() const;
  // The layer display window of the host; nil without one.
  IMXTCADLayerStateService* GetLayerStateService() const;
  // The check-box tree of that window; nil without one.
  TMXTCADLayerTree* GetLayerTree() const;
  void RefreshHost() const;

 protected:
  // The inherited visible rule, for the actions enabled whenever they are visible.
  bool IsVisibleRule() const { return TMXTCustomCADCommand::IsVisible(); }
};

// The identify actions: Execute drops the view's command and starts the state of their kind
// with parameter 0 = the kind. Only some kinds have a state; the others tell the user that
// this program does not identify them.
class TMXTCustomIdentityCommand : public TMXTCustomCADCommand {
 public:
  void Execute() override;
  virtual std::int32_t GetIdentifyKind() const { return 0; }
};

namespace MXTCADActions {
// Registers every CAD action class by name in the model-input action registry, in the menus'
// order. Called once at start-up.
void RegisterCADActions();
}  // namespace MXTCADActions

}  // namespace mxt
