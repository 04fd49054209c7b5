/*
 * Runs the commands that work on a drawing through the selection service. The click-driven states
 * let their base class pick, then pass the picked object to the drawing's TMXTCADLayers, which
 * changes the selection or the shown layers. The restore and export states start a picking round
 * instead; their DoCancel handles what was picked and activates again, or ends the state when
 * nothing is selected. Derived states replace one virtual step, ApplyLayerFilter or SelectRelated,
 * and inherit the rest.
 */
#include "cad/cad_layer_states.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/dialogs.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "cad/cad_pick_states.h"
#include "cad/cad_yvd_export.h"
#include "model/core/selection_set.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

void LayerStatesClear(const TMXTCommandState& state) {
  if (const auto& selection = state.GetSelSetService()) selection->Clear();
}

// A missing selection service counts as an empty selection, so the states that test this first
// simply end or skip their work.
bool LayerStatesHasSelection(const TMXTCommandState& state) {
  const auto& selection = state.GetSelSetService();
  return selection && selection->GetCount() > 0;
}

// The menu starts these states without element types, and a view picks nothing for an
// empty set: a click then takes whatever is under the cursor, as the selection's own rule
// for an empty set says.
void LayerStatesPickAnything(TMXTSelectState& state) {
  if (state.Selectable().IsEmpty()) state.SetSelectableTypes(TMXTElementTypeSet{255});
}

// Only a state that runs in a view starts a picking step (a state finished at once has no
// view chain).
void LayerStatesStartPicking(TMXTCommandState& state) {
  if (state.GetOuterState()) StartCADPickRound(state);
}

// The floor's drawing, else the drawing the picked objects belong to.
TMXTCADEdoContainer* LayerStatesExportDrawing(const TMXTCommandState& state,
                                              const std::vector<TMXTCADElementDrawObj*>& objects) {
  // The floor's drawing wins even if the picked objects belong to another one. Otherwise the first
  // object with a container decides, and with neither the result is null.
  if (TMXTCADEdoContainer* drawing = CADDrawingOf(state)) return drawing;
  for (TMXTCADElementDrawObj* edo : objects)
    if (TMXTCADEdoContainer* drawing = edo->GetCADContainer()) return drawing;
  return nullptr;
}

}  // namespace

// ---- showing or hiding the layers of clicked objects ----

std::vector<std::string> TMXTShowSelCadLayerCommandState::ClassNameChain() const {
  // Each class puts its own name in front of its base's chain, so the most derived name comes
  // first. That first name is also the one RegisterCADLayerStates registers.
  auto chain = TMXTBaseMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTShowSelCadLayerCommandState");
  return chain;
}

void TMXTShowSelCadLayerCommandState::DoMouseDownAt(TMXTScreenPoint screenPt,
                                                    const geom::THVNPoint3d& worldPt,
                                                    double callerValue, double baseAngle,
                                                    TMXTShiftState shift) {
  // The base class handles the click first: the code below reads the picked object and the
  // selection as that call leaves them.
  TMXTBaseMultiSelectState::DoMouseDownAt(screenPt, worldPt, callerValue, baseAngle, shift);
  // A click that belongs to a polygon or a box selection picks no single object, so it must not
  // touch the collected layers.
  if (IsPolygonMode() || BoxStarted()) return;
  auto* hit = dynamic_cast<TMXTCADElementDrawObj*>(GetPickedEDO());
  TMXTCADLayer* layer = hit ? hit->GetCADLayer() : nullptr;
  if (!layer || !layer->GetOwner()) return;
  // SelectSameLayer copies the clicked object's own selected state to the rest of its layer, so it
  // has to follow the base class's handling of the click.
  if (const auto& selection = GetSelSetService())
    layer->GetOwner()->SelectSameLayer(hit, *selection);
  // The collection toggles by presence, not by the selection: clicks on layers A, B and A again
  // leave only B.
  const auto it = std::find(FCollectedLayers.begin(), FCollectedLayers.end(), layer);
  if (it == FCollectedLayers.end())
    FCollectedLayers.push_back(layer);
  else
    FCollectedLayers.erase(it);
}

// Applies the filter to the collected layers. The selection is cleared first, and with no
// collected layer or no drawing the shown layers stay as they are.
void TMXTShowSelCadLayerCommandState::DoCancel(bool& done) {
  TMXTBaseMultiSelectState::DoCancel(done);
  LayerStatesClear(*this);
  if (!FCollectedLayers.empty()) {
    if (TMXTCADEdoContainer* drawing = CADDrawingOf(*this)) {
      // Only layers still in the floor's drawing count.
      TMXTCADLayers& layers = *drawing->GetLayers();
      // The collected pointers are only compared by address here, so a layer that has since been
      // deleted is never dereferenced.
      std::vector<TMXTCADLayer*> list;
      for (TMXTCADLayer* layer : FCollectedLayers)
        for (int i = 0; i < layers.GetCount(); ++i)
          if (layers.GetItem(i) == layer) list.push_back(layer);
      ApplyLayerFilter(layers, list);
    }
  }
  SetCursor(0);
}

// Ends without calling ApplyLayerFilter, so confirming leaves the shown layers unchanged.
void TMXTShowSelCadLayerCommandState::DoConfirm(bool& done) {
  TMXTBaseMultiSelectState::DoConfirm(done);
  LayerStatesClear(*this);
  SetCursor(0);
}

// Resets picking to single points and starts with an empty selection, so that the highlighted
// objects come from this run's clicks.
void TMXTShowSelCadLayerCommandState::AfterRestart() {
  TMXTBaseMultiSelectState::AfterRestart();
  LayerStatesPickAnything(*this);
  SelectModes = kPointPick;
  LayerStatesClear(*this);
}

// With layers A, B and C and a list holding B, A and C are hidden. HideLayer reports true only for
// a shown layer that holds objects, so hiding nothing but empty layers causes no redraw.
void TMXTShowSelCadLayerCommandState::ApplyLayerFilter(TMXTCADLayers& layers,
                                                       const std::vector<TMXTCADLayer*>& list) {
  bool refresh = false;
  for (int i = 0; i < layers.GetCount(); ++i) {
    TMXTCADLayer* layer = layers.GetItem(i);
    // HideLayer stands left of the || so that it still runs once refresh is true; swapped, the
    // first hit would stop all later hiding. It gets false for its own refresh because one redraw
    // follows the loop.
    if (std::find(list.begin(), list.end(), layer) == list.end())
      refresh = layers.HideLayer(GetEditorService(), GetProject(), false, layer) || refresh;
  }
  if (refresh && layers.GetContainer()) RefreshCADDisplay(*this, *layers.GetContainer());
}

std::vector<std::string> TMXTShowNonSelCadLayerCommandState::ClassNameChain() const {
  auto chain = TMXTShowSelCadLayerCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTShowNonSelCadLayerCommandState");
  return chain;
}

// Walks the list instead of the drawing's layers, since DoCancel has already reduced it to layers
// that the drawing still holds.
void TMXTShowNonSelCadLayerCommandState::ApplyLayerFilter(TMXTCADLayers& layers,
                                                          const std::vector<TMXTCADLayer*>& list) {
  bool refresh = false;
  for (TMXTCADLayer* layer : list)
    refresh = layers.HideLayer(GetEditorService(), GetProject(), false, layer) || refresh;
  if (refresh && layers.GetContainer()) RefreshCADDisplay(*this, *layers.GetContainer());
}

// ---- selecting by layer or colour ----

std::vector<std::string> TMXTSelectSameLayerCommandState::ClassNameChain() const {
  auto chain = TMXTBaseMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTSelectSameLayerCommandState");
  return chain;
}

// Shares the pick and the polygon and box checks with the colour variant; only SelectRelated
// differs between the two.
void TMXTSelectSameLayerCommandState::DoMouseDownAt(TMXTScreenPoint screenPt,
                                                    const geom::THVNPoint3d& worldPt,
                                                    double callerValue, double baseAngle,
                                                    TMXTShiftState shift) {
  TMXTBaseMultiSelectState::DoMouseDownAt(screenPt, worldPt, callerValue, baseAngle, shift);
  if (IsPolygonMode() || BoxStarted()) return;
  if (auto* hit = dynamic_cast<TMXTCADElementDrawObj*>(GetPickedEDO())) SelectRelated(hit);
}

void TMXTSelectSameLayerCommandState::DoConfirm(bool& done) {
  TMXTBaseMultiSelectState::DoConfirm(done);
  LayerStatesClear(*this);
}

// Unlike the layer filter states, this one keeps the selection it finds on a restart.
void TMXTSelectSameLayerCommandState::AfterRestart() {
  TMXTBaseMultiSelectState::AfterRestart();
  LayerStatesPickAnything(*this);
  SelectModes = kPointPick;
}

// Does nothing without a selection service, a layer or a layer owner. The owner does the work
// because the layer list can bracket the selection change in one container update.
void TMXTSelectSameLayerCommandState::SelectRelated(TMXTCADElementDrawObj* edo) {
  const auto& selection = GetSelSetService();
  TMXTCADLayer* layer = edo ? edo->GetCADLayer() : nullptr;
  if (selection && layer && layer->GetOwner()) layer->GetOwner()->SelectSameLayer(edo, *selection);
}

std::vector<std::string> TMXTSelectSameColorCommandState::ClassNameChain() const {
  auto chain = TMXTSelectSameLayerCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTSelectSameColorCommandState");
  return chain;
}

void TMXTSelectSameColorCommandState::SelectRelated(TMXTCADElementDrawObj* edo) {
  const auto& selection = GetSelSetService();
  TMXTCADEdoContainer* drawing = edo ? edo->GetCADContainer() : nullptr;
  // An object that names no drawing of its own falls back to the floor's drawing, whose layers are
  // then searched for its colour.
  if (!drawing) drawing = CADDrawingOf(*this);
  if (selection && drawing && edo) drawing->GetLayers()->SelectSameColor(edo, *selection);
}

// ---- moving picked objects back ----

std::vector<std::string> TMXTRestoreCadEdoCommandState::ClassNameChain() const {
  auto chain = TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTRestoreCadEdoCommandState");
  return chain;
}

void TMXTRestoreCadEdoCommandState::DoActivate() {
  TMXTCommandState::DoActivate();
  LayerStatesStartPicking(*this);
}

// Works on the current selection, whether it was made before the command started or in a picking
// round. Objects without an origin layer, or already on it, are left alone.
void TMXTRestoreCadEdoCommandState::RestoreSelection() {
  const auto& selection = GetSelSetService();
  if (!selection || selection->GetCount() == 0) return;
  // The objects are gathered first, so no object changes its layer while the selection is still
  // being walked.
  std::vector<TMXTCADElementDrawObj*> moving;
  for (int i = 0; i < selection->GetCount(); ++i) {
    auto* edo = dynamic_cast<TMXTCADElementDrawObj*>(selection->GetItem(i));
    if (edo && edo->GetOriginLayer() && edo->GetOriginLayer() != edo->GetCADLayer())
      moving.push_back(edo);
  }
  for (TMXTCADElementDrawObj* edo : moving) edo->RestoreOriginalLayer();
  selection->Clear();
  if (TMXTCADEdoContainer* drawing = CADDrawingOf(*this)) RefreshCADDisplay(*this, *drawing);
}

void TMXTRestoreCadEdoCommandState::DoCancel(bool& done) {
  TMXTCommandState::DoCancel(done);
  // Replaces whatever the base class put into done: an empty selection ends the state, anything
  // else is restored and a new round begins.
  done = !LayerStatesHasSelection(*this);
  if (done) return;
  RestoreSelection();
  DoActivate();
}

void TMXTRestoreCadEdoCommandState::DoConfirm(bool& done) {
  TMXTCommandState::DoConfirm(done);
  LayerStatesClear(*this);
}

void TMXTRestoreCadEdoCommandState::Changed(std::uint8_t code) {
  TMXTCommandState::Changed(code);
  EndCADPickRound(*this, code);
}

// A selection made beforehand is enough to finish the command without any picking; AfterRestart
// then performs the restore.
bool TMXTRestoreCadEdoCommandState::IsCompleteOnStart() const {
  return LayerStatesHasSelection(*this);
}

// Restores an existing selection first, then switches the shown layers so that the next picks land
// on classified objects.
void TMXTRestoreCadEdoCommandState::AfterRestart() {
  TMXTCommandState::AfterRestart();
  RestoreSelection();
  TMXTCADEdoContainer* drawing = CADDrawingOf(*this);
  if (!drawing) return;
  // The classified layers are what a restore picks from.
  TMXTCADLayers& layers = *drawing->GetLayers();
  auto* view = GetEditorService();
  bool changed = layers.HideLayersOfType(view, GetProject(), false, cadlt::Imported);
  // The loop starts at 1 and includes cadlt::Last, the range for which CADKnownLayerName has
  // names. The call stays left of the || so that every type is shown, and one redraw at the end
  // covers them all.
  for (std::uint8_t t = 1; t <= cadlt::Last; ++t)
    changed = layers.ShowLayersOfType(view, GetProject(), false, t) || changed;
  if (changed) RefreshCADDisplay(*this, *drawing);
}

// ---- writing picked objects to a vector drawing ----

std::vector<std::string> TMXTExportSelectCadEdoCommandState::ClassNameChain() const {
  auto chain = TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTExportSelectCadEdoCommandState");
  return chain;
}

void TMXTExportSelectCadEdoCommandState::DoActivate() {
  TMXTCommandState::DoActivate();
  LayerStatesStartPicking(*this);
}

void TMXTExportSelectCadEdoCommandState::ExportSelection() {
  const auto& selection = GetSelSetService();
  if (!selection) return;
  std::vector<TMXTCADElementDrawObj*> objects;
  // Stays false when the selection holds no CAD object, or only objects of type None; no file is
  // written then.
  bool drawable = false;
  for (int i = 0; i < selection->GetCount(); ++i)
    if (auto* edo = dynamic_cast<TMXTCADElementDrawObj*>(selection->GetItem(i))) {
      objects.push_back(edo);
      drawable = drawable || edo->GetEDOType() != cadedo::None;
    }
  MXTCadCommandHooks::TMXTCadFileQuestion question;
  question.Save = true;
  question.Filter = kYvdFileFilter;
  question.DefaultExt = kYvdDefaultExt;
  question.OverwritePrompt = true;
  std::string fileName;
  if (MXTCadCommandHooks::AskFile(question, fileName)) {
    if (!drawable) {
      // The writer takes lines and texts only; saying nothing would read as success.
      base::ShowPrompt(kMsgCadSelectionNothingToSave);
    } else if (TMXTYvdOperator::Export(fileName, LayerStatesExportDrawing(*this, objects),
                                       &objects)) {
      base::ShowPrompt(kMsgCadSelectionSaved);
    }
    // A write that failed was reported by the writer, naming the file.
  }
  // Cleared on every path, including a cancelled file dialog, so the next DoCancel starts from an
  // empty selection and can end the state.
  selection->Clear();
}

// Uses the selection alone to decide: something selected is exported and a new round starts,
// nothing selected ends the state.
void TMXTExportSelectCadEdoCommandState::DoCancel(bool& done) {
  done = !LayerStatesHasSelection(*this);
  if (done) return;
  ExportSelection();
  DoActivate();
}

// Releasing a button with objects selected exports them through DoCancel; with nothing selected it
// leaves the state.
void TMXTExportSelectCadEdoCommandState::DoMouseUp(TMXTMouseButton /*button*/,
                                                   TMXTShiftState /*shift*/,
                                                   TMXTScreenPoint /*pt*/) {
  if (!LayerStatesHasSelection(*this)) {
    if (auto* view = GetEditorService()) view->ResetState();
    return;
  }
  // The result needs no check: the selection is not empty here, so DoCancel sets done to false and
  // goes on with another round.
  bool done = false;
  DoCancel(done);
}

void TMXTExportSelectCadEdoCommandState::DoConfirm(bool& done) {
  TMXTCommandState::DoConfirm(done);
  LayerStatesClear(*this);
  SetCursor(0);
}

void TMXTExportSelectCadEdoCommandState::Changed(std::uint8_t code) {
  TMXTCommandState::Changed(code);
  // Only code 2 counts, and only once no child state is left; any other change leaves the command
  // running.
  if (code != 2 || GetChildState()) return;
  // Holds a reference to this state until the function returns, because ResetState may release the
  // view's own.
  const auto self = shared_from_this();
  bool done = false;
  DoConfirm(done);
  if (done)
    if (auto* view = GetEditorService()) view->ResetState();
}

bool TMXTExportSelectCadEdoCommandState::IsCompleteOnStart() const {
  return LayerStatesHasSelection(*this);
}

// Each factory makes a new object, so no collected layers carry over from one creation to the
// next. The strings must match the class names at the head of each ClassNameChain.
void RegisterCADLayerStates() {
  RegisterCommandState("TMXTShowSelCadLayerCommandState",
                       [] { return std::make_shared<TMXTShowSelCadLayerCommandState>(); });
  RegisterCommandState("TMXTShowNonSelCadLayerCommandState",
                       [] { return std::make_shared<TMXTShowNonSelCadLayerCommandState>(); });
  RegisterCommandState("TMXTSelectSameLayerCommandState",
                       [] { return std::make_shared<TMXTSelectSameLayerCommandState>(); });
  RegisterCommandState("TMXTSelectSameColorCommandState",
                       [] { return std::make_shared<TMXTSelectSameColorCommandState>(); });
  RegisterCommandState("TMXTRestoreCadEdoCommandState",
                       [] { return std::make_shared<TMXTRestoreCadEdoCommandState>(); });
  RegisterCommandState("TMXTExportSelectCadEdoCommandState",
                       [] { return std::make_shared<TMXTExportSelectCadEdoCommandState>(); });
}

}  // namespace mxt
