/*
 * Fits the drawing import and insert to the comparison and enters the CAD action classes in the
 * action registry by name. Both MakeSceneObjects overrides hand the drawing to
 * ShowMadeSceneObjects, which walks the visible layers and turns on objects that exist already,
 * creating none. Registration stores a factory for each name, and the action object itself is made
 * when that factory is called.
 */
#include "cad/vpq_cad_actions.h"

#include <memory>

#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "cad/cad_scene_objects_3d.h"
#include "edit/model_input_action.h"
#include "projects/project_state.h"

namespace mxt {

// ---- TVPQImportCadEpureAction ----

std::string& TVPQImportCadEpureAction::LastDrawingFile() {
  // One static string serves both import classes, since they inherit LastFile from this class: a
  // path written by the import into one side is what the other finds next.
  static std::string file;
  return file;
}

void TVPQImportCadEpureAction::BeforeLayerDisplay() {
  // The drawing's entry of the element-type display is what shows the drawing in a side's
  // view.
  if (TMXTProjectModelState* state = ModelState()) state->SetCurElementType(kCADDrawingElementType);
}

void TVPQImportCadEpureAction::MakeSceneObjects(TMXTCADEdoContainer& drawing) {
  VPQCADActions::ShowMadeSceneObjects(drawing);
}

// ---- TVPQInsertCadEpureAction ----

void TVPQInsertCadEpureAction::MakeSceneObjects(TMXTCADEdoContainer& drawing) {
  VPQCADActions::ShowMadeSceneObjects(drawing);
}

namespace VPQCADActions {

void ShowMadeSceneObjects(TMXTCADEdoContainer& drawing) {
  TMXTCADLayers& layers = *drawing.GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i) {
    TMXTCADLayer* layer = layers.GetItem(i);
    if (!layer->IsVisible()) continue;
    for (TMXTCADElementDrawObj* edo : layer->GetEdoList()) {
      // An element without a scene object gives null here, and so does one whose object is not a
      // TMXTCADElementDrawObj3D; both are passed over.
      auto* object = dynamic_cast<TMXTCADElementDrawObj3D*>(edo->GetSceneObjectIfAny());
      // Objects the culling put into an aggregate are marked shown already.
      if (!object || object->LayerShown) continue;
      object->SetVisible(true);
      // Marks the object so that a second call on the same drawing skips it.
      object->LayerShown = true;
    }
  }
}

namespace {
template <class TAction>
void RegisterVPQCADAction(const std::string& className) {
  // Nothing checks className against TAction, so a misspelt name still compiles and registers
  // under the wrong key.
  MXTModelInputActions::RegisterVPQModelInputAction(
      className, [] { return std::make_unique<TAction>(); }, 0);
}
}  // namespace

void RegisterVPQCADActions() {
  RegisterVPQCADAction<TVPQShowNonSelCadLayerAction>("TVPQShowNonSelCadLayerAction");
  RegisterVPQCADAction<TVPQShowSelCadLayerAction>("TVPQShowSelCadLayerAction");
  RegisterVPQCADAction<TVPQSetCadLayerStateAction>("TVPQSetCadLayerStateAction");
  RegisterVPQCADAction<TVPQShowCadLayerStateMenuAction>("TVPQShowCadLayerStateMenuAction");
  RegisterVPQCADAction<TVPQExportSelectCadEdoAction>("TVPQExportSelectCadEdoAction");
  RegisterVPQCADAction<TVPQRepositionCadEpureAction>("TVPQRepositionCadEpureAction");
  RegisterVPQCADAction<TVPQClearCadEpureAction>("TVPQClearCadEpureAction");
  RegisterVPQCADAction<TVPQInsertCadEpureAction>("TVPQInsertCadEpureAction");
  RegisterVPQCADAction<TVPQImportCadEpureAAction>("TVPQImportCadEpureAAction");
  RegisterVPQCADAction<TVPQImportCadEpureBAction>("TVPQImportCadEpureBAction");
  RegisterVPQCADAction<TVPQSetPlottingScaleAction>("TVPQSetPlottingScaleAction");
}

}  // namespace VPQCADActions

}  // namespace mxt
