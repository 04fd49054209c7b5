#pragma once

// Binds the services of one open takeoff model to the elements of that model: the box tree
// the element looks for its neighbours in, the evaluator of its elevation texts and the
// command log its changes are undone through. Two takeoff models are open side by side,
// so the hooks that elements and the model-change bracket call are answered per model:
// an element is traced to its model through its rows, and the model to its wiring.
//
// The owner of a model (its project, or a test) keeps one wiring alive as long as the
// model's elements are in use; dropping it unbinds the model.

#include <memory>

#include "model/core/box_tree_service.h"
#include "model/core/model_change.h"
#include "model/core/prop_expr_parser.h"

namespace zeb {
class IZEBModel;
class IZEBCommandLog;
}  // namespace zeb

namespace mxt {

class IMXTEDOBoxTreeService;
class TMXTEDOContainer;
class TMXTElementDrawObj;

class TMXTModelWiring {
 public:
  // commandLog: nil logs nothing for this model. tempBoxTree: where elements being drawn are
  // boxed; nil makes one.
  TMXTModelWiring(std::shared_ptr<zeb::IZEBModel> model,
                  std::shared_ptr<IMXTEDOBoxTreeService> boxTree,
                  std::shared_ptr<zeb::IZEBCommandLog> commandLog,
                  std::shared_ptr<IMXTEDOBoxTreeService> tempBoxTree = nullptr);
  // The container's box trees for the container's model. The container's elements that box
  // themselves with their neighbours found none while it loaded: they box again (ribbons).
  TMXTModelWiring(std::shared_ptr<zeb::IZEBModel> model, TMXTEDOContainer& container,
                  std::shared_ptr<zeb::IZEBCommandLog> commandLog);
  // The container's box trees, and the model's log from the log source (none while no
  // source is set).
  TMXTModelWiring(std::shared_ptr<zeb::IZEBModel> model, TMXTEDOContainer& container);
  ~TMXTModelWiring();

  // Where wirings made without a log take their model's log: the command logger installs
  // itself here, so that element edits, the project and the comparison's combined undo all
  // reach the one log of a model.
  static void SetLogSource(TMXTCommandLogResolver source);

  // Installs the hooks that elements and the model-change bracket call, and keeps them: while
  // a pin lives, making a wiring installs nothing. Models wired on several threads at once
  // (the two sides of a comparison opening side by side) pin them first, on the calling
  // thread, so that no thread writes a hook another is calling.
  class TPinHooks {
   public:
    TPinHooks();
    ~TPinHooks();
    TPinHooks(const TPinHooks&) = delete;
    TPinHooks& operator=(const TPinHooks&) = delete;
  };
  TMXTModelWiring(const TMXTModelWiring&) = delete;
  TMXTModelWiring& operator=(const TMXTModelWiring&) = delete;

  const std::shared_ptr<zeb::IZEBModel>& GetModel() const { return FModel; }
  IMXTEDOBoxTreeService* GetBoxTree() const { return FBoxTree.get(); }
  // With a container: its elevation service's manager, which knows the reference names;
  // without: one of the wiring's own that evaluates numbers only.
  IPropExprParserManager& GetElevCalculator() { return *FElevCalculator; }
  const std::shared_ptr<zeb::IZEBCommandLog>& GetCommandLog() const { return FCommandLog; }
  // The elements being drawn in this model: the drawing tool boxes and registers them, so
  // that they are deducted from their neighbours like stored elements.
  TMXTTempEdoBoxes& GetTempEdos() { return FTempEdos; }

  // The wiring of the model an element's rows belong to; nil when that model is unbound.
  static TMXTModelWiring* Of(const TMXTElementDrawObj& edo);
  static TMXTModelWiring* Of(const zeb::IZEBModel* model);

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<IMXTEDOBoxTreeService> FBoxTree;
  std::shared_ptr<zeb::IZEBCommandLog> FCommandLog;
  TPropExprParserManager FOwnElevCalculator;
  IPropExprParserManager* FElevCalculator = &FOwnElevCalculator;
  TMXTTempEdoBoxes FTempEdos;
};

}  // namespace mxt
