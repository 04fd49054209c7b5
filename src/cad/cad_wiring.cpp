#include "cad/cad_wiring.h"

#include <memory>

#include "cad/cad_container.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"

namespace mxt::MXTCADWiring {

void InstallCADContainerHook() {
  TMXTProjectHooks hooks = MXT2008Project::Hooks();
  hooks.CreateCADContainer =
      [](TMXT2008Project& project,
         TMXTEDOContainer& container) -> std::unique_ptr<IMXTCADEdoContainer> {
    const auto state = project.GetProjectState();
    std::shared_ptr<IMXTProjectModelState> floors;
    if (state) floors = state->GetModelState();
    return std::make_unique<TMXTCADEdoContainer>(&container, false, std::move(floors),
                                                 project.GetDataSource());
  };
  MXT2008Project::SetHooks(std::move(hooks));
}

TMXTCADEdoContainer* CADContainerOf(const TMXT2008Project& project) {
  return dynamic_cast<TMXTCADEdoContainer*>(project.GetCADContainer());
}

}  // namespace mxt::MXTCADWiring
