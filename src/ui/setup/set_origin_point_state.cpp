/*
 * Lets the user pick one point in the view with the mouse and writes it into a point that the
 * caller owns. CreateFor puts a mark into the scene and switches snapping on, mouse moves only
 * change the cursor, and left clicks look for a point and hand it to TakeBasePoint. That method
 * updates the caller's point and the mark together. The destructor takes the mark out of the scene
 * and switches snapping off again.
 */
#include "ui/setup/set_origin_point_state.h"

#include "edit/select_states.h"
#include "model/core/axis_grid_service.h"
#include "model/core/element_types.h"
#include "model/core/snap_provider_intf.h"
#include "view/element/scene_service.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/points3d.h"

namespace setup {

TSetOriginPointCmdState::TSetOriginPointCmdState()
    : FMarker(std::make_unique<view::scene::TMXTPoints3D>()) {}

TSetOriginPointCmdState::~TSetOriginPointCmdState() {
  // The scene was given a bare pointer to the mark, and FMarker frees the mark after this body, so
  // it has to leave the scene here.
  auto* service = GetEditorService();
  if (service && FMarkerInScene)
    if (auto* scene = service->GetSceneService()) scene->RemoveSceneObject(FMarker.get());
  if (auto* snap = service ? service->GetSnapProvider() : nullptr) snap->SetEnabled(false);
}

void TSetOriginPointCmdState::CreateFor(view::scene::IMXTEdoEditorService* editorService,
                                        mxt::TMXT2008Project* project,
                                        geom::THVNVector2d* basePoint) {
  Create(editorService, project, {});
  FBasePoint = basePoint;
  FMarker->SetLineColorWin(kMarkerColor);
  FMarker->Inverted = false;
  // A null basePoint is allowed: the mark then starts without a point, and TakeBasePoint moves
  // only the mark.
  if (FBasePoint) FMarker->AddPoint2D(*FBasePoint);
  FMarker->SetVisible(true);
  if (editorService) {
    if (auto* scene = editorService->GetSceneService()) {
      scene->AddSceneObject(FMarker.get());
      FMarkerInScene = true;
    }
    if (auto* snap = editorService->GetSnapProvider()) snap->SetEnabled(true);
  }
  EndRequested = false;
}

std::vector<std::string> TSetOriginPointCmdState::ClassNameChain() const {
  auto chain = TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TSetOriginPointCmdState");
  return chain;
}

void TSetOriginPointCmdState::DoMouseMove(mxt::TMXTShiftState /*shift*/, mxt::TMXTScreenPoint pt) {
  auto* service = GetEditorService();
  if (!GetAxisService() || !service) return;
  const geom::THVNPoint3d world = service->ScreenToWorkPlane(pt.X, pt.Y);
  mxt::TMXTAxisLocation location;
  // Axis intersections come first; the snap provider is asked only when none lies within the snap
  // distance, and only while it is enabled.
  bool found = GetAxisService()->LocateFromAxisInt(world, GetSnapDistance(), location);
  auto* snap = service->GetSnapProvider();
  if (!found && snap && snap->IsEnabled()) {
    // Axis grids and auxiliary axes snap through their intersections above.
    const mxt::TMXTElementTypeSet every{255}, excluded{74, 75, 250};
    if (mxt::TMXTElementDrawObj* edo =
            PickEDO(pt, every, excluded, service->GetPickBoxSize(), false, false, 0, 0, false)) {
      // The element under the cursor has to be added as a candidate before FindSnapPoint runs.
      snap->AddCandidate(edo);
      SetCursor(mxt::kCursorSnap);
    }
    geom::THVNPoint3d snapPt, adjusted;
    int n = 0;
    std::int64_t m = 0;
    found = snap->FindSnapPoint(world, snapPt, GetSnapDistance(), adjusted, n, m);
  }
  SetCursor(found ? mxt::kCursorSnap : mxt::kCursorPointInput);
}

void TSetOriginPointCmdState::DoMouseDown(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift,
                                          mxt::TMXTScreenPoint pt) {
  auto* service = GetEditorService();
  if (button != mxt::TMXTMouseButton::Left || !GetAxisService() || !service) return;
  const geom::THVNPoint3d world = service->ScreenToWorkPlane(pt.X, pt.Y);
  geom::THVNPoint3d snapPt, result;
  int n = 0;
  double m = 0;
  bool cancelled = false;
  mxt::TMXTShiftState keys = shift;
  if (shift & mxt::kShiftKey) {
    // The found point moved by the typed offset; a cancelled offset keeps the old point.
    if (FindSnapPoint(world, keys, GetSnapDistance(), snapPt, result, n, m, cancelled, true))
      TakeBasePoint(result.X, result.Y);
    else
      SetCursor(mxt::kCursorPointInput);
    return;
  }
  // Without Shift the snapped point itself is taken, not the one moved by an offset. If this
  // search fails, an axis intersection within the same distance is the fallback, and if that fails
  // too the base point stays as it was.
  if (FindSnapPoint(world, keys, GetSnapDistance(), snapPt, result, n, m, cancelled, false)) {
    TakeBasePoint(snapPt.X, snapPt.Y);
    return;
  }
  mxt::TMXTAxisLocation location;
  if (GetAxisService()->LocateFromAxisInt(world, GetSnapDistance(), location))
    TakeBasePoint(location.IntPoint.X, location.IntPoint.Y);
  else
    SetCursor(mxt::kCursorPointInput);
}

void TSetOriginPointCmdState::TakeBasePoint(double x, double y) {
  if (FBasePoint) *FBasePoint = {x, y};
  // Clearing first keeps the mark at one point, however many clicks follow.
  FMarker->Clear();
  FMarker->AddPoint2D({x, y});
  FMarker->SetVisible(true);
  SetCursor(mxt::kCursorSnap);
  if (auto* service = GetEditorService()) service->Refresh();
}

void TSetOriginPointCmdState::DoConfirm(bool& done) {
  TMXTCommandState::DoConfirm(done);
  // Set after the base call, so confirming ends the state whatever that call wrote.
  done = true;
}

void TSetOriginPointCmdState::DoCancel(bool& done) {
  // A right click alone steps back and keeps picking; only the form ends the state.
  done = EndRequested;
  if (!done) {
    SetStep(1);
    SetStep(0);
  }
  SetCursor(0);
}

}  // namespace setup
