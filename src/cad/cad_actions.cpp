#include "cad/cad_actions.h"

#include "cad/cad_container.h"
#include "cad/cad_identify_states.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_wiring.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"

namespace mxt {

// ---- TMXTCustomCADCommand ----

bool TMXTCustomCADCommand::HasCADDrawing() const {
  const TMXTProjectModelState* state = ModelState();
  return state && state->GetOption(3);
}

TMXTCADEdoContainer* TMXTCustomCADCommand::GetCADContainer() const {
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  return project ? MXTCADWiring::CADContainerOf(*project) : nullptr;
}

IMXTCADLayerStateService* TMXTCustomCADCommand::GetLayerStateService() const {
  return GetContainer() ? GetContainer()->GetCADLayerStateService() : nullptr;
}

TMXTCADLayerTree* TMXTCustomCADCommand::GetLayerTree() const {
  IMXTCADLayerStateService* service = GetLayerStateService();
  return service ? &service->GetLayerLogic().GetTree() : nullptr;
}

void TMXTCustomCADCommand::RefreshHost() const {
  if (GetContainer()) GetContainer()->RefreshHost();
}

bool TMXTCustomCADCommand::IsEnabled() const {
  return TMXTModelInputAction::IsEnabled() && HasCADDrawing();
}

bool TMXTCustomCADCommand::IsVisible() const {
  if (!TMXTModelInputAction::IsVisible()) return false;
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  const auto projectState = project ? project->GetProjectState() : nullptr;
  if (!projectState || !projectState->IsModelState()) return false;
  const TMXTProjectModelState* state = ModelState();
  return state && state->GetFlagB();
}

void TMXTCustomCADCommand::PrepareState(TMXTCommandState& state) {
  if (auto* identify = dynamic_cast<TMXTCustomCADIdentifyState*>(&state))
    identify->OnIdentified = [this] { RefreshHost(); };
  TMXTModelInputAction::PrepareState(state);
}

namespace MXTCADActions {

void RegisterCADActions() {}

}  // namespace MXTCADActions

}  // namespace mxt
