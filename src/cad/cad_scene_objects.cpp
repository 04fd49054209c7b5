// The CAD objects make their scene objects here, beside the scene-object classes, so that the
// objects' own unit needs nothing of the view.

#include <memory>

#include "cad/cad_draw_objects.h"
#include "cad/cad_scene_objects_3d.h"

namespace mxt {

namespace {

template <class T>
std::unique_ptr<IMXTSceneObject> MakeCADSceneObject(TMXTCADElementDrawObj* edo) {
  auto object = std::make_unique<T>();
  object->SetEdo(edo);
  return object;
}

}  // namespace

std::unique_ptr<IMXTSceneObject> TMXTCADLineEDO::CreateSceneObject() {
  return MakeCADSceneObject<TMXTCADLineEdo3D>(this);
}

std::unique_ptr<IMXTSceneObject> TMXTCADTextEDO::CreateSceneObject() {
  return MakeCADSceneObject<TMXTCADTextEdo3D>(this);
}

std::unique_ptr<IMXTSceneObject> TMXTCADImageEDO::CreateSceneObject() {
  return MakeCADSceneObject<TMXTCADImageEDO3D>(this);
}

}  // namespace mxt
