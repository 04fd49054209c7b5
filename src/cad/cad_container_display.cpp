// Stand-ins of the drawing's display members until the scene side of the drawing lands:
// nothing is shown and nothing is culled.

#include "cad/cad_container.h"

namespace mxt {

void TMXTCADEdoContainer::THideEdosDeleter::operator()(TMXTCADHideEdosContainer*) const {}
void TMXTCADEdoContainer::CreateHideEdos() {}
void TMXTCADEdoContainer::SetHideEdosEnabled(bool) {}
void TMXTCADEdoContainer::ClearHideEdos() {}
void TMXTCADEdoContainer::ForgetCulled(TMXTCADElementDrawObj*) {}

void TMXTCADEdoContainer::ApplyVisibleLayers(view::scene::IMXTEdoEditorService*,
                                             const std::vector<std::string>&) {}
void TMXTCADEdoContainer::SetLayerSceneVisible(view::scene::IMXTEdoEditorService*,
                                               const std::string&, bool) {}
void TMXTCADEdoContainer::HideAllSceneObjects(bool, bool) {
  FCullingReset = true;
}
void TMXTCADEdoContainer::FreeLayerSceneObjects(const std::string&) {}
void TMXTCADEdoContainer::ReleaseLayerSceneObjects(const std::vector<std::string>&) {}
void TMXTCADEdoContainer::UpdateViewCulling(view::scene::IMXTEdoEditorService*, std::uint8_t) {}
std::vector<TMXTCADElementDrawObj*> TMXTCADEdoContainer::FindCulledEdosInRect(
    const geom::THVNBox2d&) {
  return {};
}

void TMXTCADImageEdosContainer::ShowAll(view::scene::IMXTEdoEditorService*) {}

}  // namespace mxt
