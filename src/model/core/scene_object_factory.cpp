/*
 * Chooses who builds an element's scene object: the element itself, then the maker registered for
 * its type, then the default maker. The makers and the selection marker share one process-wide
 * store, which stays filled until ClearMakers empties it.
 */
#include "model/core/scene_object_factory.h"

#include <map>
#include <utility>

#include "model/core/element_draw_obj.h"

namespace mxt::MXTSceneObjects {

namespace {

struct TSceneObjectMakers {
  std::map<std::int32_t, TMXTSceneObjectMaker> ByType;
  TMXTSceneObjectMaker Default;
  TMXTSceneSelectMarker SelectMarker;
};

TSceneObjectMakers& SceneObjectMakers() {
  static TSceneObjectMakers makers;
  return makers;
}

}  // namespace

void RegisterMaker(std::int32_t elementTypeID, TMXTSceneObjectMaker maker) {
  // The first maker of a type stays: a second registration for it has no effect before
  // ClearMakers. An empty maker is ignored.
  if (maker) SceneObjectMakers().ByType.emplace(elementTypeID, std::move(maker));
}

void SetDefaultMaker(TMXTSceneObjectMaker maker) {
  SceneObjectMakers().Default = std::move(maker);
}

std::unique_ptr<IMXTSceneObject> Make(TMXTElementDrawObj& edo) {
  if (auto own = edo.CreateSceneObject()) return own;
  const auto& makers = SceneObjectMakers();
  // A registered maker's answer is final; when it gives null, the default is not tried.
  if (auto found = makers.ByType.find(edo.GetElementTypeID()); found != makers.ByType.end())
    return found->second(edo);
  return makers.Default ? makers.Default(edo) : nullptr;
}

void SetSelectMarker(TMXTSceneSelectMarker marker) {
  SceneObjectMakers().SelectMarker = std::move(marker);
}

void MarkSelected(TMXTElementDrawObj& edo, bool on) {
  if (const auto& marker = SceneObjectMakers().SelectMarker) marker(edo, on);
}

void ClearMakers() {
  SceneObjectMakers().ByType.clear();
  SceneObjectMakers().Default = nullptr;
  SceneObjectMakers().SelectMarker = nullptr;
}

}  // namespace mxt::MXTSceneObjects
