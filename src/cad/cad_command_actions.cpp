/*
 * Runs the CAD menu commands by handing the work on: picking and drawing commands start a named
 * state, automatic identification goes to TMXTIdentifyCADOpter and saving to TMXTYvdOperator.
 * Commands that alter the shown flag or the layer visibility store the new setting first and
 * redraw afterwards, because the display does not follow by itself. Toggles keep no state of their
 * own; UpdateScreenState reads the model state or the layer service again, so the menu shows what
 * is in force. A command that lacks the object it works on, such as the tree or the model state,
 * ends without a message.
 */
#include "cad/cad_command_actions.h"

#include <exception>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_identifiers.h"
#include "cad/cad_identify_states.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_yvd_export.h"
#include "model/core/model_change.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// The floor's display follows the drawing's flags and visible layer names only when redrawn.
void CommandActionsRefreshDisplay(TMXTCADEdoContainer* drawing,
                                  view::scene::IMXTEdoEditorService* view,
                                  TMXT2008Project* project) {
  if (drawing) drawing->GetLayers()->RefreshDisplay(view, project);
}

}  // namespace

// ---- TMXTCustomPickCadLayerCommand ----

std::string TMXTCustomPickCadLayerCommand::GetStateClass() const {
  return FLabel ? "TMXTPickCadEdoLabelCommandState" : "TMXTPickCadEdoBorderCommandState";
}

void TMXTCustomPickCadLayerCommand::Execute() {
  RunState(GetStateClass(), {FLayerType, 0, 0, 0, 0});
}

// ---- TMXTCustomAutoIdentifyCommand ----

void TMXTCustomAutoIdentifyCommand::ShowLayerTypes() {
  TMXTCADEdoContainer* drawing = GetCADContainer();
  if (!drawing) return;
  TMXTCADLayers* layers = drawing->GetLayers();
  auto* view = GetEditorService();
  TMXT2008Project* project = GetContainer()->GetProject();
  bool changed = false;
  for (std::uint8_t type = 0; type <= cadlt::Last; ++type) {
    const bool heldObjects = (FShownTypes & CADLayerTypeBit(type))
                                 ? layers->ShowLayersOfType(view, project, false, type)
                                 : layers->HideLayersOfType(view, project, false, type);
    // heldObjects is worked out before the ||, so the show or hide call runs for every type; a
    // call written behind "changed ||" would be skipped from the first change on.
    changed = heldObjects || changed;
  }
  if (changed) layers->RefreshDisplay(view, project);
}

void TMXTCustomAutoIdentifyCommand::Execute() {
  auto* view = GetEditorService();
  // Without types this block must be skipped: ShowLayerTypes would find no bit set and hide every
  // layer type.
  if (FShownTypes != 0) {
    if (view) view->ResetState();
    ShowLayerTypes();
  }
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  RunCADIdentification(project, FCaption, [&] {
    // The host is refreshed only after a successful run; a failed one goes back to
    // RunCADIdentification as false.
    if (!TMXTIdentifyCADOpter::AutoIdentify(view, project, 0, {}, FKind)) return false;
    RefreshHost();
    return true;
  });
}

// ---- states without parameters and pictures ----

void TMXTCustomStateCadCommand::Execute() {
  RunState(FStateClass);
}

void TMXTImportCadImageAction::Execute() {
  TMXTCustomStateCadCommand::Execute();
  if (GetContainer()) GetContainer()->UpdateActions();
}

bool TMXTCustomCadImageCommand::IsEnabled() const {
  // Asks the TMXTModelInputAction rule by name, so an IsEnabled override in a class between takes
  // no part.
  if (!TMXTModelInputAction::IsEnabled()) return false;
  const TMXTCADEdoContainer* drawing = GetCADContainer();
  return drawing && drawing->GetImageEdos()->GetCount() > 0;
}

// ---- TMXTShowCadEpureAction ----

bool TMXTShowCadEpureAction::IsDrawingShown() const {
  const TMXTProjectModelState* state = ModelState();
  return state && state->GetCADTypesSwitch();
}

void TMXTShowCadEpureAction::Execute() {
  TMXTProjectModelState* state = ModelState();
  if (!state) return;
  state->SetCADTypesSwitch(!state->GetCADTypesSwitch());
  // The flag is already turned here, so the redraw picks up the new value. Without a drawing the
  // redraw is skipped, yet the flag and the caption still change.
  CommandActionsRefreshDisplay(GetCADContainer(), GetEditorService(), GetContainer()->GetProject());
  UpdateScreenState();
}

void TMXTShowCadEpureAction::UpdateScreenState() {
  IMXTScreenAction* screen = GetScreenAction();
  if (!screen) return;
  // The check mark is the reverse of the drawing's visibility, and a missing model state counts as
  // hidden.
  const bool hidden = !IsDrawingShown();
  screen->SetChecked(hidden);
  screen->SetCaption(hidden ? kCaptionShowCadEpure : kCaptionHideCadEpure);
}

// ---- TMXTSaveCadEpureAction ----

void TMXTSaveCadEpureAction::Execute() {
  TMXTCADEdoContainer* drawing = GetCADContainer();
  if (!drawing) return;
  MXTCadCommandHooks::TMXTCadFileQuestion question;
  question.Save = true;
  question.Filter = kYvdSaveFilter;
  question.DefaultExt = ".YVD";
  question.OverwritePrompt = true;
  std::string fileName;
  if (!MXTCadCommandHooks::AskFile(question, fileName)) return;
  // A file that cannot be written has been reported by the export, and the old one kept.
  if (TMXTYvdOperator::Export(fileName, drawing, nullptr)) base::ShowPrompt(kMsgYvdSaved);
}

// ---- TMXTSetCadLayerStateAction ----

void TMXTSetCadLayerStateAction::Execute() {
  IMXTCADLayerStateService* service = GetLayerStateService();
  if (!service) return;
  if (service->IsFormShown())
    service->HideForm();
  else
    service->ShowForm();
  UpdateScreenState();
}

void TMXTSetCadLayerStateAction::UpdateScreenState() {
  IMXTScreenAction* screen = GetScreenAction();
  if (!screen) return;
  IMXTCADLayerStateService* service = GetLayerStateService();
  // Without a service the box is cleared rather than left at its old state.
  screen->SetChecked(service && service->IsFormShown());
}

// ---- TMXTShowHideCADLayerAction ----

bool TMXTShowHideCADLayerAction::IsVisible() const {
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  const auto projectState = project ? project->GetProjectState() : nullptr;
  return projectState && projectState->IsModelState();
}

void TMXTShowHideCADLayerAction::Execute() {
  TMXTCADLayerTree* tree = GetLayerTree();
  if (!tree) return;
  const std::vector<TMXTCADLayerTreeNode*> nodes = tree->AllNodes();
  std::size_t first = 0;
  // The order of the nodes sets the boundary: with the root at index 2 of 5 nodes, 0 and 1 are
  // left alone and 2 to 4 are switched. No root means no change at all.
  while (first < nodes.size()) {
    const TMXTCADLayerTreeNode* node = nodes[first];
    const std::string& caption = node->HasLayer() ? node->GetLayerName() : node->GetCaption();
    if (caption == kCADLayerTreeRootCaption) break;
    ++first;
  }
  if (first == nodes.size()) return;
  // One ticked node is enough to untick the whole range, so a partly ticked tree needs a second
  // run to become fully ticked. The root's own box counts as well.
  bool anyTicked = false;
  for (std::size_t i = first; i < nodes.size(); ++i)
    anyTicked = anyTicked || nodes[i]->GetCheckState() == cadcs::Checked;
  {
    TMXTCADLayerTree::TUpdateGuard guard(*tree);
    for (std::size_t i = first; i < nodes.size(); ++i)
      nodes[i]->SetCheckState(anyTicked ? cadcs::Unchecked : cadcs::Checked);
    // Applied from the root on only: a node before it handing its own tick down would change
    // boxes the command leaves alone.
    for (std::size_t i = first; i < nodes.size(); ++i)
      TMXTCADLayerBuilder::UpdateCheckStates(nodes[i]);
  }
  TMXTCADEdoContainer* drawing = GetCADContainer();
  if (!drawing) return;
  // The names are collected from the tree, so this has to come after the ticks were set and passed
  // on and the update guard has ended.
  drawing->SetVisibleLayerNames(TMXTCADLayerBuilder::GetCheckedLayerNames(tree));
  CommandActionsRefreshDisplay(drawing, GetEditorService(), GetContainer()->GetProject());
}

}  // namespace mxt
