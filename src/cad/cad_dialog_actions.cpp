/*
 * Implements two drawing commands: one opens the CAD options dialog, the other keeps a mode in
 * which the user picks a known layer to draw on. The options command gathers a record, a grid
 * layout and an options object, and stops with a prompt if the record or the layout can't be had.
 * The layer command's Execute binds callbacks to a chooser and returns; from then on ChooserClick
 * applies each choice and ChooserClose ends the mode. The model state's flag A and the checked
 * mark are set on entry and cleared on closing.
 */
#include "cad/cad_dialog_actions.h"

#include <exception>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_container.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layers.h"
#include "cad/cad_options.h"
#include "edit/model_view_state.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/record_grid_setting.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// The drawing commands that draw onto the chosen known layer; closing the chooser ends them.
const std::vector<std::string>& KnownLayerDrawStates() {
  static const std::vector<std::string> names = {"TDrawPolylineState", "TDrawRectAndCircState"};
  return names;
}

// The arrow cursor of the view's control.
constexpr int kKnownLayerIdleCursor = 11;

// Walks from the root state down through its children, then tests the current state separately, so
// a match in either place counts. A missing root or current state is simply no match.
bool KnownLayerDrawRuns(view::scene::IMXTEdoEditorService& editor) {
  for (TMXTCommandStatePtr state = editor.GetRootState(); state; state = state->GetChildState())
    if (state->IsKindOfAny(KnownLayerDrawStates())) return true;
  const TMXTCommandStatePtr current = editor.GetCurrentState();
  return current && current->IsKindOfAny(KnownLayerDrawStates());
}

}  // namespace

// ---- TMXTShowCadOptionsAction ----

TMXTShowCadOptionsAction::TMXTShowCadOptionsAction() = default;
TMXTShowCadOptionsAction::~TMXTShowCadOptionsAction() = default;

void TMXTShowCadOptionsAction::Execute() {
  TMXTCustomCADCommand::Execute();
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  const auto model = project ? project->GetModel() : nullptr;
  // Each lookup passes null on to the next, so a missing container, project, model or table, like
  // an empty table, ends at the same prompt below.
  const auto table = model ? model->FindTable("Business", kCADOptionsTable) : nullptr;
  FOptionsRecord = table && table->Count() > 0 ? table->Item(0) : nullptr;
  if (!FOptionsRecord) {
    base::ShowPrompt(kMsgNoCADOptionsRecord);
    return;
  }
  const std::string fileName =
      base::IncludeTrailingPathDelimiter(base::GetExePath()) + kCADOptionsSettingFile;
  // Loads into a local object, so a failed read leaves the FGridSetting of an earlier run
  // untouched.
  auto setting = std::make_unique<grids::TZEBRecordGridSetting>();
  try {
    grids::TZEBRecordGridSettingXMLReader::LoadFromFile(fileName, *setting);
  } catch (const std::exception& e) {
    // The reader names the file and what is wrong with it.
    base::ShowPrompt(e.what());
    return;
  }
  FGridSetting = std::move(setting);
  // The drawing's options when the floor has a drawing, else options over the same record.
  TMXTCADEdoContainer* drawing = GetCADContainer();
  TMXTCADOptions* options = drawing ? drawing->GetOptions() : nullptr;
  if (options && options->GetRecord()) {
    MXTCadCommandHooks::ShowCADOptions(FOptionsRecord, *FGridSetting, *options);
    return;
  }
  // These options live only until Execute returns, so the hook must be done with them by then.
  TMXTCADOptions ownOptions(table);
  MXTCadCommandHooks::ShowCADOptions(FOptionsRecord, *FGridSetting, ownOptions);
}

// ---- TMXTShowCADSelKnownLayerAction ----

TMXTShowCADSelKnownLayerAction::TMXTShowCADSelKnownLayerAction() = default;
TMXTShowCADSelKnownLayerAction::~TMXTShowCADSelKnownLayerAction() = default;

void TMXTShowCADSelKnownLayerAction::Execute() {
  TMXTCustomCADCommand::Execute();
  MXTCadCommandHooks::IMXTCADKnownLayerChooser* chooser = MXTCadCommandHooks::KnownLayerChooser();
  // Without a chooser nobody could end the mode again: nothing starts.
  if (!chooser) return;
  if (TMXTProjectModelState* state = ModelState()) state->SetFlagA(true);
  if (view::scene::IMXTEdoEditorService* editor = GetEditorService()) editor->ConfirmRootInput();
  // The chooser may hold the callbacks longer than this action exists. They capture a weak pointer
  // and test it before using this, so a late call does nothing.
  const std::weak_ptr<int> alive = FAlive;
  chooser->Bind(
      [this, alive](std::uint8_t layerType) {
        if (alive.lock()) ChooserClick(layerType);
      },
      [this, alive] {
        if (alive.lock()) ChooserClose();
      });
  chooser->Hide();
  // The tree must be fetched before the ChooserClick below, which ticks the chosen layer's node in
  // it.
  FLayerTree = GetLayerTree();
  if (!chooser->IsShown()) {
    chooser->Show();
    // Applies the chooser's current layer type at once, so the drawing has a target layer before
    // the user clicks anything.
    ChooserClick(chooser->CurrentLayerType());
  }
  SetChecked(true);
}

bool TMXTShowCADSelKnownLayerAction::IsVisible() const {
  if (!TMXTCustomCADCommand::IsVisible()) return false;
  const TMXTProjectModelState* state = ModelState();
  if (!state) return false;
  const std::int32_t type = state->GetCurElementType();
  // Element types 91 to 98 and 100 show the command; 99 does not.
  return (type >= 91 && type <= 98) || type == 100;
}

void TMXTShowCADSelKnownLayerAction::ChooserClick(std::uint8_t layerType) {
  TMXTCADEdoContainer* drawing = GetCADContainer();
  // Type 0 stands for no choice and leaves the previously chosen layer in force.
  if (!drawing || layerType == 0) return;
  drawing->SetKnownLayerType(layerType);
  TMXTCADLayers* layers = drawing->GetLayers();
  view::scene::IMXTEdoEditorService* editor = GetEditorService();
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  if (FLayerTree) {
    // The tree is optional. Nodes without a layer, or whose name the drawing doesn't know, are
    // passed over, and only the first node of the chosen type is ticked before its related check
    // states are refreshed.
    for (TMXTCADLayerTreeNode* node : FLayerTree->AllNodes()) {
      const TMXTCADLayer* layer =
          node->HasLayer() ? layers->FindLayer(node->GetLayerName()) : nullptr;
      if (!layer || layer->GetLayerType() != layerType) continue;
      node->SetCheckState(cadcs::Checked);
      TMXTCADLayerBuilder::UpdateCheckStates(node);
      break;
    }
  }
  // A ticked box alone shows nothing, and the tree lists only the drawing's own layers, never
  // the known ones: the chosen layer is shown directly, so that the lines drawn onto it can
  // be seen.
  layers->ShowLayersOfType(editor, project, true, layerType);
}

void TMXTShowCADSelKnownLayerAction::ChooserClose() {
  SetChecked(false);
  if (TMXTProjectModelState* state = ModelState()) state->SetFlagA(false);
  view::scene::IMXTEdoEditorService* editor = GetEditorService();
  // Resets the editor only while one of the known-layer drawing commands runs, so closing the
  // chooser doesn't interrupt any other command.
  if (editor && KnownLayerDrawRuns(*editor)) {
    editor->ResetState();
    editor->SetControlCursor(kKnownLayerIdleCursor);
  }
}

void TMXTShowCADSelKnownLayerAction::SetChecked(bool value) {
  // The value is remembered even when no screen action is attached to display it.
  FChecked = value;
  if (IMXTScreenAction* action = GetScreenAction()) action->SetChecked(value);
}

}  // namespace mxt
