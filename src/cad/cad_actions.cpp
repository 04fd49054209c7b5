/*
 * Holds the rules shared by the CAD menu commands and registers the concrete actions by name. A
 * command looks things up through its container at the moment of the call, from project to drawing
 * and from layer window to its tree, and passes null on when a link of that chain is absent. The
 * enabled and visible rules add flags of the project model state to the inherited ones. An
 * identify command turns its kind into a state class, drops the running command and starts that
 * state; PrepareState ties the state's callback to the host's refresh.
 */
#include "cad/cad_actions.h"

#include <memory>
#include <string>

#include "base/dialogs.h"
#include "cad/cad_command_actions.h"
#include "cad/cad_container.h"
#include "cad/cad_dialog_actions.h"
#include "cad/cad_identify_states.h"
#include "cad/cad_import_actions.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_wiring.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

// ---- TMXTCustomCADCommand ----

bool TMXTCustomCADCommand::HasCADDrawing() const {
  // Reads the flag alone and does not look for the container, so a true answer is no promise that
  // GetCADContainer returns one. Without a model state the answer is false.
  const TMXTProjectModelState* state = ModelState();
  return state && state->GetOption(3);
}

TMXTCADEdoContainer* TMXTCustomCADCommand::GetCADContainer() const {
  // The container is tested before its project is asked for, so a command that has not been given
  // a host yet gets null here. Callers have to test the result.
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  return project ? MXTCADWiring::CADContainerOf(*project) : nullptr;
}

IMXTCADLayerStateService* TMXTCustomCADCommand::GetLayerStateService() const {
  // Null when the command has no container, and also when the container itself hands out no
  // service.
  return GetContainer() ? GetContainer()->GetCADLayerStateService() : nullptr;
}

TMXTCADLayerTree* TMXTCustomCADCommand::GetLayerTree() const {
  IMXTCADLayerStateService* service = GetLayerStateService();
  // This is the address of an object reached through the service. The caller does not own it and
  // should fetch it again for the next use instead of keeping it.
  return service ? &service->GetLayerLogic().GetTree() : nullptr;
}

void TMXTCustomCADCommand::RefreshHost() const {
  // Does nothing without a container, so the callback set in PrepareState can call it without a
  // test of its own.
  if (GetContainer()) GetContainer()->RefreshHost();
}

bool TMXTCustomCADCommand::IsEnabled() const {
  // The base class is named explicitly because an unqualified call would come back to this
  // override and recurse.
  return TMXTModelInputAction::IsEnabled() && HasCADDrawing();
}

// The tests run from the general to the particular: inherited rule, project, its state, then the
// flag. Any missing object hides the command. Unlike IsEnabled, this does not ask for a drawing,
// so a command can be visible but disabled on a floor without one.
bool TMXTCustomCADCommand::IsVisible() const {
  if (!TMXTModelInputAction::IsVisible()) return false;
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  const auto projectState = project ? project->GetProjectState() : nullptr;
  if (!projectState || !projectState->IsModelState()) return false;
  const TMXTProjectModelState* state = ModelState();
  return state && state->GetFlagB();
}

void TMXTCustomCADCommand::PrepareState(TMXTCommandState& state) {
  // The cast lets other command states pass through untouched. The lambda keeps a bare pointer to
  // this command, so the command has to exist for as long as the state may report an
  // identification.
  if (auto* identify = dynamic_cast<TMXTCustomCADIdentifyState*>(&state))
    identify->OnIdentified = [this] { RefreshHost(); };
  // The inherited preparation comes last and runs for every state, with the callback already in
  // place on an identify state.
  TMXTModelInputAction::PrepareState(state);
}

// ---- TMXTCustomIdentityCommand ----

namespace {
// A state reads its kind from the low seven bits of parameter 0.
constexpr std::int32_t kIdentityCommandKindMask = 0x7F;
}  // namespace

void TMXTCustomIdentityCommand::Execute() {
  // Bits above the low seven are dropped before the lookup, so a kind of 0x85 becomes 5. The same
  // masked number picks the class here and goes to the state below, which keeps the two in
  // agreement.
  const std::int32_t kind = GetIdentifyKind() & kIdentityCommandKindMask;
  const std::string stateClass = TMXTCADIdentifyState::GetStateClass({kind});
  // A kind without a state would only drop the user's command for nothing.
  if (stateClass.empty()) {
    // Leaves before ResetState, so the command the user was in keeps running after the message.
    base::ShowPrompt(kMsgNoCADIdentifier);
    return;
  }
  // The old state is cleared before the new one starts; the other way round, the reset would hit
  // the state just started. Without an editor service the reset is skipped and the state is still
  // requested.
  if (auto* editor = GetEditorService()) editor->ResetState();
  RunState(stateClass, {kind, 0, 0, 0, 0});
}

namespace MXTCADActions {

namespace {
// The factory captures nothing and makes a fresh object per call, so TAction needs a default
// constructor and a complete type from one of the included headers. The name is plain text that
// the compiler does not compare with the type, and the flag is handed on unchanged.
template <typename TAction>
void Register(const char* className, int flag) {
  MXTModelInputActions::RegisterModelInputAction(
      className, [] { return std::make_unique<TAction>(); }, flag);
}
}  // namespace

// Inserting or moving a line here changes the registration order, so a new action belongs beside
// its menu neighbours and not simply at the end.
void RegisterCADActions() {
  // The order is the menus' order.
  Register<TMXTShowHideCADLayerAction>("TMXTShowHideCADLayerAction", 0);
  Register<TMXTShowCadOptionsAction>("TMXTShowCadOptionsAction", 0);
  Register<TMXTManualIdentifyColumnDetailAction>("TMXTManualIdentifyColumnDetailAction", 1);
  Register<TMXTAutoIdentifyColumnDetailAction>("TMXTAutoIdentifyColumnDetailAction", 1);
  Register<TMXTShowIdentifyColumnDetailMenuAction>("TMXTShowIdentifyColumnDetailMenuAction", 1);
  Register<TMXTPickPileBorderAction>("TMXTPickPileBorderAction", 1);
  Register<TMXTPickPileLabelAction>("TMXTPickPileLabelAction", 1);
  Register<TMXTShowIdentifyPileMenuAction>("TMXTShowIdentifyPileMenuAction", 1);
  Register<TMXTAutoIdentifyPileAction>("TMXTAutoIdentifyPileAction", 1);
  Register<TMXTRangeIdentifyPileAction>("TMXTRangeIdentifyPileAction", 1);
  Register<TMXTManualIdentifyPileAction>("TMXTManualIdentifyPileAction", 1);
  Register<TMXTPickPileCapBorderAction>("TMXTPickPileCapBorderAction", 1);
  Register<TMXTPickPileCapLabelAction>("TMXTPickPileCapLabelAction", 1);
  Register<TMXTShowIdentifyPileCapMenuAction>("TMXTShowIdentifyPileCapMenuAction", 1);
  Register<TMXTAutoIdentifyPileCapAction>("TMXTAutoIdentifyPileCapAction", 1);
  Register<TMXTRangeIdentifyPileCapAction>("TMXTRangeIdentifyPileCapAction", 1);
  Register<TMXTManualIdentifyPileCapAction>("TMXTManualIdentifyPileCapAction", 1);
  Register<TMXTManualIdentifyIsolatedFDAction>("TMXTManualIdentifyIsolatedFDAction", 1);
  Register<TMXTRangeIdentifyIsolatedFDAction>("TMXTRangeIdentifyIsolatedFDAction", 1);
  Register<TMXTAutoIdentifyIsolatedFDAction>("TMXTAutoIdentifyIsolatedFDAction", 1);
  Register<TMXTShowIdentifyIsolatedFDMenuAction>("TMXTShowIdentifyIsolatedFDMenuAction", 1);
  Register<TMXTPickIsolatedFDLabelAction>("TMXTPickIsolatedFDLabelAction", 1);
  Register<TMXTPickIsolatedFDBorderAction>("TMXTPickIsolatedFDBorderAction", 1);
  Register<TMXTAutoIdentifyBeamAction>("TMXTAutoIdentifyBeamAction", 1);
  Register<TMXTManualIdentifyBeamAction>("TMXTManualIdentifyBeamAction", 1);
  Register<TMXTRangeIdentifyBeamAction>("TMXTRangeIdentifyBeamAction", 1);
  Register<TMXTIdentifyBeamElementAction>("TMXTIdentifyBeamElementAction", 1);
  Register<TMXTShowIdentifyBeamMenuAction>("TMXTShowIdentifyBeamMenuAction", 1);
  Register<TMXTPickBeamLabelAction>("TMXTPickBeamLabelAction", 1);
  Register<TMXTPickBeamBorderAction>("TMXTPickBeamBorderAction", 1);
  Register<TMXTPrecisionIdentifyHoleAction>("TMXTPrecisionIdentifyHoleAction", 1);
  Register<TMXTManualIdentifyHoleAction>("TMXTManualIdentifyHoleAction", 1);
  Register<TMXTRangeIdentifyHoleAction>("TMXTRangeIdentifyHoleAction", 1);
  Register<TMXTAutoIdentifyHoleAction>("TMXTAutoIdentifyHoleAction", 1);
  // The flag belongs to the single action, not to its group: this entry has 0 among hole actions
  // with 1, and the axis menu entry further down stands out in the same way. Do not copy the flag
  // from a neighbour unchecked.
  Register<TMXTShowIdentifyHoleMenuAction>("TMXTShowIdentifyHoleMenuAction", 0);
  Register<TMXTPickHoleLabelAction>("TMXTPickHoleLabelAction", 1);
  Register<TMXTAutoSplitWallAction>("TMXTAutoSplitWallAction", 1);
  Register<TMXTIdentifyWallAction>("TMXTIdentifyWallAction", 1);
  Register<TMXTPickWallThicknessAction>("TMXTPickWallThicknessAction", 1);
  Register<TMXTPickBrickWallBorderAction>("TMXTPickBrickWallBorderAction", 1);
  Register<TMXTPickWallBorderAction>("TMXTPickWallBorderAction", 1);
  Register<TMXTPickCADWindowsLineAction>("TMXTPickCADWindowsLineAction", 1);
  Register<TMXTPickColumnBorderAction>("TMXTPickColumnBorderAction", 1);
  Register<TMXTPickColumnLabelAction>("TMXTPickColumnLabelAction", 1);
  Register<TMXTShowIdentifyColumnMenuAction>("TMXTShowIdentifyColumnMenuAction", 1);
  Register<TMXTAutoIdentifyColumnAction>("TMXTAutoIdentifyColumnAction", 1);
  Register<TMXTRangeIdentifyColumnAction>("TMXTRangeIdentifyColumnAction", 1);
  Register<TMXTManualIdentifyColumnAction>("TMXTManualIdentifyColumnAction", 1);
  Register<TMXTShowCADSelKnownLayerAction>("TMXTShowCADSelKnownLayerAction", 1);
  // By the naming rule of the header this class is bound to the screen action acSaveCadEpure.
  // Class names mix the spellings CAD and Cad, so the text has to follow the class letter by
  // letter.
  Register<TMXTSaveCadEpureAction>("TMXTSaveCadEpureAction", 0);
  Register<TMXTSelectSameColorEdoAction>("TMXTSelectSameColorEdoAction", 0);
  Register<TMXTSelectSameLayerEdoAction>("TMXTSelectSameLayerEdoAction", 0);
  Register<TMXTShowNonSelCadLayerAction>("TMXTShowNonSelCadLayerAction", 0);
  Register<TMXTShowSelCadLayerAction>("TMXTShowSelCadLayerAction", 0);
  Register<TMXTSetCadLayerStateAction>("TMXTSetCadLayerStateAction", 0);
  Register<TMXTShowCadLayerStateMenuAction>("TMXTShowCadLayerStateMenuAction", 0);
  Register<TMXTCADSearchAndReplaceAction>("TMXTCADSearchAndReplaceAction", 1);
  Register<TMXTExportSelectCadEdoAction>("TMXTExportSelectCadEdoAction", 0);
  Register<TMXTRestoreCadFigureAction>("TMXTRestoreCadFigureAction", 1);
  Register<TMXTChangeCADTextAction>("TMXTChangeCADTextAction", 1);
  Register<TMXTIdentifyRoomTableAction>("TMXTIdentifyRoomTableAction", 0);
  Register<TMXTIdentifyFinishTableAction>("TMXTIdentifyFinishTableAction", 0);
  Register<TMXTIdentifyHoleTableAction>("TMXTIdentifyHoleTableAction", 0);
  Register<TMXTShowCadEpureAction>("TMXTShowCadEpureAction", 0);
  Register<TMXTRepositionCadEpureAction>("TMXTRepositionCadEpureAction", 0);
  Register<TMXTClearCadEpureAction>("TMXTClearCadEpureAction", 0);
  Register<TMXTInsertCadEpureAction>("TMXTInsertCadEpureAction", 0);
  Register<TMXTImportCadEpureAction>("TMXTImportCadEpureAction", 0);
  Register<TMXTPickAxisBorderAction>("TMXTPickAxisBorderAction", 1);
  Register<TMXTPickAxisLabelAction>("TMXTPickAxisLabelAction", 1);
  Register<TMXTShowIdentityAxisMenuAction>("TMXTShowIdentityAxisMenuAction", 0);
  Register<TMXTIdentityAxisGridAction>("TMXTIdentityAxisGridAction", 1);
  Register<TMXTSelectAxisForGridAction>("TMXTSelectAxisForGridAction", 1);
  Register<TMXTIdentityAxisAction>("TMXTIdentityAxisAction", 1);
  Register<TMXTIdentifyColumnTableAction>("TMXTIdentifyColumnTableAction", 0);
  Register<TMXTIdentifyGDColumnTableAction>("TMXTIdentifyGDColumnTableAction", 0);
  Register<TMXTIdentifyLinkBeamTableAction>("TMXTIdentifyLinkBeamTableAction", 0);
  Register<TMXTSelPolygonSectionAction>("TMXTSelPolygonSectionAction", 0);
  Register<TMXTDrawPolygonSectionAction>("TMXTDrawPolygonSectionAction", 0);
  Register<TMXTIdentifyFloorTableAction>("TMXTIdentifyFloorTableAction", 0);
  Register<TMXTImportCadImageAction>("TMXTImportCadImageAction", 0);
  Register<TMXTRepositionCadImageAction>("TMXTRepositionCadImageAction", 0);
  Register<TMXTRotateCadImageAction>("TMXTRotateCadImageAction", 0);
  Register<TMXTClearCadImageAction>("TMXTClearCadImageAction", 0);
  Register<TMXTScaleCadImageAction>("TMXTScaleCadImageAction", 0);
  Register<TMXTSetPlottingScaleAction>("TMXTSetPlottingScaleAction", 0);
}

}  // namespace MXTCADActions

}  // namespace mxt
