// The drawing's display members: which layers show in a view, the scene objects of their
// objects, and the culling that draws the objects too small on screen through the
// aggregates.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "cad/cad_scene_objects_3d.h"
#include "cad/cad_view_culling.h"
#include "geom/plane_common.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/scene_object.h"

namespace mxt {

namespace {

TMXTCADElementDrawObj3D* DisplaySceneObject(const TMXTCADElementDrawObj& edo) {
  return dynamic_cast<TMXTCADElementDrawObj3D*>(edo.GetSceneObjectIfAny());
}

// Whether the plan rectangle of inner lies inside that of outer or equals it.
bool DisplayPlanInside(const TMXTBox3d& inner, const TMXTBox3d& outer) {
  constexpr double tol = geom::kTolerance;
  return inner.MinX >= outer.MinX - tol && inner.MinY >= outer.MinY - tol &&
         inner.MaxX <= outer.MaxX + tol && inner.MaxY <= outer.MaxY + tol;
}

// The distance on screen (pixels) between the two corners of the object's box, projected by
// the view's kept matrices; without them, the plan diagonal in model units.
double DisplayScreenSize(view::scene::IMXTEdoEditorService& view, TMXTCADElementDrawObj& edo,
                         std::array<std::array<float, 4>, 2>& corners) {
  const TMXTBox3d box = edo.GetBox();
  corners[0] = {static_cast<float>(box.MinX), static_cast<float>(box.MinY),
                static_cast<float>(box.MinZ), 1};
  corners[1] = {static_cast<float>(box.MaxX), static_cast<float>(box.MaxY),
                static_cast<float>(box.MaxZ), 1};
  view.ProjectWithSavedMatrices(corners.data(), 2);
  const double dx = static_cast<double>(corners[1][0]) - corners[0][0];
  const double dy = static_cast<double>(corners[1][1]) - corners[0][1];
  return std::sqrt(dx * dx + dy * dy);
}

bool DisplayIsArc(const TMXTCADElementDrawObj& edo) {
  const auto* line = dynamic_cast<const TMXTCADLineEDO*>(&edo);
  return line && line->GetLine() && line->GetLine()->IsArc();
}

// Keeps the view's projection bracket open while the culling runs, also on failure.
class TDisplayProjection {
 public:
  explicit TDisplayProjection(view::scene::IMXTEdoEditorService& view) : FView(view) {
    FView.SaveMatrices();
  }
  ~TDisplayProjection() { FView.ReleaseSavedMatrices(); }
  TDisplayProjection(const TDisplayProjection&) = delete;
  TDisplayProjection& operator=(const TDisplayProjection&) = delete;

 private:
  view::scene::IMXTEdoEditorService& FView;
};

}  // namespace

// ---- the aggregates ----

void TMXTCADEdoContainer::THideEdosDeleter::operator()(TMXTCADHideEdosContainer* hideEdos) const {
  delete hideEdos;
}

void TMXTCADEdoContainer::CreateHideEdos() {
  FHideEdos.reset(new TMXTCADHideEdosContainer(this));
}

void TMXTCADEdoContainer::SetHideEdosEnabled(bool enabled) {
  if (FHideEdos) FHideEdos->SetEnabled(enabled);
}

void TMXTCADEdoContainer::ClearHideEdos() {
  if (FHideEdos) FHideEdos->ClearAll();
}

void TMXTCADEdoContainer::ForgetCulled(TMXTCADElementDrawObj* edo) {
  // Looked up whatever the scene object's state: an object whose scene object was freed
  // while it was culled is still a member, and the aggregate must not draw it once it is
  // gone.
  if (FHideEdos && edo && FHideEdos->Remove(edo)) FHideEdos->Refresh();
}

std::vector<TMXTCADElementDrawObj*> TMXTCADEdoContainer::FindCulledEdosInRect(
    const geom::THVNBox2d& rect) {
  std::vector<TMXTCADElementDrawObj*> culled;
  for (TMXTCADElementDrawObj* edo : FindEdosInRect(rect, 0, true)) {
    const TMXTCADElementDrawObj3D* object = DisplaySceneObject(*edo);
    if (object && !object->GetVisible() && object->LayerShown) culled.push_back(edo);
  }
  return culled;
}

// ---- layer display ----

void TMXTCADEdoContainer::SetLayerSceneVisible(view::scene::IMXTEdoEditorService* view,
                                               const std::string& layerName, bool show) {
  TMXTCADLayer* layer = FLayers ? FLayers->FindLayer(layerName) : nullptr;
  if (!layer) return;
  // New objects join a layer at its end, so walking from the end meets them first; the
  // first object found in the wanted state stands for the rest.
  for (int i = layer->GetCount() - 1; i >= 0; --i) {
    TMXTCADElementDrawObj* edo = layer->GetEdo(i);
    TMXTCADElementDrawObj3D* object = DisplaySceneObject(*edo);
    if (object && object->LayerShown == show) break;
    if (!object && !show) break;
    const bool created = object == nullptr;
    object = dynamic_cast<TMXTCADElementDrawObj3D*>(edo->GetSceneObject());
    if (object) {
      object->SetVisible(show);
      object->LayerShown = show;
      if (created && view) view->AddToScene(object);
    }
    CallItemCallback();
  }
}

void TMXTCADEdoContainer::ApplyVisibleLayers(view::scene::IMXTEdoEditorService* view,
                                             const std::vector<std::string>& names) {
  BeginUpdate();
  try {
    std::vector<std::string> shown;
    std::unordered_set<std::string> seen;
    for (const std::string& name : names)
      if (!name.empty() && seen.insert(name).second) shown.push_back(name);
    for (const std::string& name : GetLayerNames()) SetLayerSceneVisible(view, name, false);
    if (!shown.empty()) {
      for (const std::string& name : shown) SetLayerSceneVisible(view, name, true);
      FHideEdos->ShowAll(view, true);
      FPictures->ShowAll(view);
      // The culling below shows what is large enough in view; the flags stay as set above.
      HideAllSceneObjects(true, false);
    } else {
      FHideEdos->ShowAll(view, false);
      FPictures->ShowAll(view);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  UpdateViewCulling(view, 0);
}

void TMXTCADEdoContainer::HideAllSceneObjects(bool layerShown, bool setLayerShown) {
  if (FLayers) {
    for (int l = 0; l < FLayers->GetCount(); ++l) {
      const TMXTCADLayer* layer = FLayers->GetItem(l);
      for (int i = 0; i < layer->GetCount(); ++i) {
        TMXTCADElementDrawObj3D* object = DisplaySceneObject(*layer->GetEdo(i));
        if (!object) continue;
        object->SetVisible(false);
        if (setLayerShown) object->LayerShown = layerShown;
      }
    }
  }
  FCullingReset = true;
}

void TMXTCADEdoContainer::FreeLayerSceneObjects(const std::string& layerName) {
  TMXTCADLayer* layer = FLayers ? FLayers->FindLayer(layerName) : nullptr;
  if (!layer) return;
  for (int i = 0; i < layer->GetCount(); ++i) layer->GetEdo(i)->FreeSceneObjects();
}

void TMXTCADEdoContainer::ReleaseLayerSceneObjects(const std::vector<std::string>& names) {
  ClearHideEdos();
  // The aggregates would otherwise go on drawing the objects that leave the scene.
  if (FHideEdos) FHideEdos->Refresh();
  for (const std::string& name : names) FreeLayerSceneObjects(name);
}

// ---- culling ----

void TMXTCADEdoContainer::UpdateViewCulling(view::scene::IMXTEdoEditorService* view,
                                            std::uint8_t mode) {
  if (!view || !FHideEdos) return;
  geom::THVNPoint3d low, high;
  if (!view->GetViewBox(low, high)) return;
  const TMXTBox3d query{low.X, low.Y, kCADQueryMinZ, high.X, high.Y, kCADQueryMaxZ};

  if (FCullingReset) {
    FCullingReset = false;
  } else if (!DisplayPlanInside(FLastViewBox, query)) {
    // What left the view is no longer drawn.
    for (TMXTCADElementDrawObj* edo : QueryIndex(FLastViewBox)) {
      TMXTCADElementDrawObj3D* object = DisplaySceneObject(*edo);
      if (object && object->LayerShown) object->SetVisible(false);
    }
  }
  FHideEdos->ClearAll();

  TDisplayProjection projection(*view);
  std::array<std::array<float, 4>, 2> corners{};
  const std::vector<TMXTCADElementDrawObj*> edos = QueryIndex(query);
  if (edos.empty()) return;
  const TMXTCADCullThresholds thresholds =
      AdjustCADCullThresholds({FTextThreshold, FLineThreshold, FArcThreshold},
                              static_cast<std::int64_t>(edos.size()), mode);
  FTextThreshold = thresholds.Text;
  FLineThreshold = thresholds.Line;
  FArcThreshold = thresholds.Arc;
  bool anyShown = false;
  for (TMXTCADElementDrawObj* edo : edos) {
    TMXTCADElementDrawObj3D* object = DisplaySceneObject(*edo);
    if (!object || !object->LayerShown) continue;
    anyShown = true;
    const double size = DisplayScreenSize(*view, *edo, corners);
    const bool text = dynamic_cast<const TMXTCADTextEDO*>(edo) != nullptr;
    const double threshold = text                 ? FTextThreshold
                             : DisplayIsArc(*edo) ? FArcThreshold
                                                  : FLineThreshold;
    const bool shown = !(size < threshold - geom::kTolerance);
    object->SetVisible(shown);
    if (!shown) FHideEdos->Add(edo, size);
  }
  FLastViewBox = query;
  // Without a shown layer in view the aggregates stay as the layer display left them: hidden
  // when no layer is shown.
  if (anyShown) FHideEdos->SetSceneVisible(true);
  FHideEdos->Refresh();
}

// ---- pictures ----

void TMXTCADImageEdosContainer::ShowAll(view::scene::IMXTEdoEditorService* view) {
  for (TMXTCADImageEDO* picture : FItems) {
    const bool created = picture->GetSceneObjectIfAny() == nullptr;
    IMXTSceneObject* object = picture->GetSceneObject();
    if (!object) continue;
    object->SetVisible(true);
    if (created && view) view->AddToScene(dynamic_cast<view::scene::TGLBaseSceneObject*>(object));
  }
}

}  // namespace mxt
