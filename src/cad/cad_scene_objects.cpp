// Stand-ins of the CAD objects' scene objects until the drawing's scene objects land: no
// object is made.

#include "cad/cad_draw_objects.h"

namespace mxt {

std::unique_ptr<IMXTSceneObject> TMXTCADLineEDO::CreateSceneObject() {
  return nullptr;
}

std::unique_ptr<IMXTSceneObject> TMXTCADTextEDO::CreateSceneObject() {
  return nullptr;
}

std::unique_ptr<IMXTSceneObject> TMXTCADImageEDO::CreateSceneObject() {
  return nullptr;
}

}  // namespace mxt
