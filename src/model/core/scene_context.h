#pragma once

// What element operations need of a model view's scene: the scene object of an element
// (made on first need) and the scene root that shows it. The 3D view implements it; the
// element model only calls it.

namespace mxt {

class IMXTSceneObject;
class TMXTElementDrawObj;

class IMXTSceneContext {
 public:
  virtual ~IMXTSceneContext() = default;
  // The element's scene object, made when it has none; nil when none can be made.
  virtual IMXTSceneObject* SceneObjectOf(TMXTElementDrawObj& edo) = 0;
  // Adds the object as a child of the scene root (once).
  virtual void AddToRoot(IMXTSceneObject& object) = 0;
  // Moves the object in plan; its height stays.
  virtual void SetPlanPosition(IMXTSceneObject& object, double x, double y) = 0;
};

}  // namespace mxt
