/*
 * Connects projects to their CAD drawings through two installed callbacks. One builds a drawing
 * container from a project's state and data source; the other rebuilds a floor's display after a
 * layer's visibility changes. The lookup at the end narrows a project's container back to the
 * concrete CAD type.
 */
#include "cad/cad_wiring.h"

#include <memory>

#include "cad/cad_container.h"
#include "cad/cad_layers.h"
#include "edit/display_operator.h"
#include "engine/record.h"
#include "engine/view.h"
#include "model/core/element_draw_obj.h"
#include "model/core/scene_context.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/element/scene_service.h"
#include "view/scene/edo_editor_service.h"

namespace mxt::MXTCADWiring {

void InstallCADContainerHook() {
  // Read, change one field, write back: setting fresh hooks would drop callbacks installed
  // earlier.
  TMXTProjectHooks hooks = MXT2008Project::Hooks();
  hooks.CreateCADContainer =
      [](TMXT2008Project& project,
         TMXTEDOContainer& container) -> std::unique_ptr<IMXTCADEdoContainer> {
    // A project without state still gets a container, with null floors.
    const auto state = project.GetProjectState();
    std::shared_ptr<IMXTProjectModelState> floors;
    if (state) floors = state->GetModelState();
    return std::make_unique<TMXTCADEdoContainer>(&container, false, std::move(floors),
                                                 project.GetDataSource());
  };
  MXT2008Project::SetHooks(std::move(hooks));
  // A layer shown or hidden by a command redisplays the floor the way the view shows a floor,
  // so the drawing's objects and the elements it admits follow at once.
  TMXTCADLayers::SetRefreshDisplay(
      [](view::scene::IMXTEdoEditorService* view, TMXT2008Project& project) {
        // Stays null without a view or when the scene service is no scene context; the display
        // model is built either way.
        auto* scene = view ? dynamic_cast<IMXTSceneContext*>(view->GetSceneService()) : nullptr;
        const TMXTDisplayModel model = TMXTDisplayModel::Of(project, scene);
        if (view) view->BeginUpdate();
        const auto rows = TMXTEDODisplayOperator::ShowFloorEDOs(view, model);
        for (int i = 0; rows && i < rows->Count(); ++i) {
          const auto row = rows->Item(i);
          // The cast is unchecked, so a row's user object must be a TMXTElementDrawObj or null.
          auto* edo = row ? static_cast<TMXTElementDrawObj*>(row->UserObject()) : nullptr;
          if (edo) TMXTEDODisplayOperator::UpdateEDOVisible(edo, view, false, model);
        }
        if (view) {
          view->EndUpdate();
          view->Refresh();
        }
      });
}

// A container of another class also gives nil.
TMXTCADEdoContainer* CADContainerOf(const TMXT2008Project& project) {
  return dynamic_cast<TMXTCADEdoContainer*>(project.GetCADContainer());
}

}  // namespace mxt::MXTCADWiring
