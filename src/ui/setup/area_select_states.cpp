/*
 * Lets the user draw comparison areas on one side's plan and stores them in the project as point
 * texts. Both states clear the side's old areas at their first press, leave the actual selecting
 * to the multi-selection base, and report to the host through Events, which therefore has to be
 * set before that press. The rectangle state stores a box just before the base completes it. The
 * polygon state adds a point to FAreaText whenever the base accepts a vertex, and stores the text
 * at the first cancel after it. Each state owns a base point marker that its destructor takes out
 * of the scene.
 */
#include "ui/setup/area_select_states.h"

#include <cmath>

#include "compare/select_area_store.h"
#include "compare/vpq_project_intf.h"
#include "geom/polygon.h"
#include "projects/takeoff_project.h"
#include "ui/setup/area_lines.h"
#include "view/element/scene_service.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/points3d.h"

namespace setup {

namespace {

using mxt::TMXTMouseButton;
using mxt::TMXTScreenPoint;
using mxt::TMXTShiftState;

constexpr std::int32_t kRectParams = -1, kPolyParams = 1;

mxt::TMXT2008Project* AreaSideProject(vpq::IVPQProject& project, bool side) {
  return side ? static_cast<mxt::TMXT2008Project*>(project.GetProjectA())
              : static_cast<mxt::TMXT2008Project*>(project.GetProjectB());
}

// The yellow mark of the side's base point, filed in the view's scene.
std::unique_ptr<view::scene::TMXTPoints3D> AreaMarker(view::scene::IMXTEdoEditorService* editor,
                                                      const geom::THVNVector2d& basePoint) {
  auto marker = std::make_unique<view::scene::TMXTPoints3D>();
  marker->AddPoint2D(basePoint);
  marker->SetLineColorWin(0x00FFFF);
  marker->Inverted = false;
  marker->SetVisible(true);
  if (editor)
    if (auto* scene = editor->GetSceneService()) scene->AddSceneObject(marker.get());
  return marker;
}

void DropAreaMarker(view::scene::IMXTEdoEditorService* editor,
                    std::unique_ptr<view::scene::TMXTPoints3D>& marker) {
  // There is no marker yet if Create raised inside New, and the destructor still comes through
  // here.
  if (!marker) return;
  // The scene holds a raw pointer, so the marker has to leave it before reset() frees the object.
  if (editor)
    if (auto* scene = editor->GetSceneService()) scene->RemoveSceneObject(marker.get());
  marker.reset();
}

// The first press of a fresh state starts the side's areas anew.
void AreaFirstPress(bool& firstPress, vpq::IVPQProject& project, bool side,
                    const TVPQAreaSelectEvents& events) {
  if (!firstPress) return;
  // The areas are emptied before the events, so a host that reloads them in its handler finds
  // none. The flag drops last: if clearing raises, the next press tries again.
  vpq::VPQRecordSelectArea::ClearArea(project, side);
  if (events.OnAreaCleared) events.OnAreaCleared(side);
  if (events.OnDrawStarted) events.OnDrawStarted(true);
  firstPress = false;
}

}  // namespace

// ---- TVPQRectSelectCmdState ----

TVPQRectSelectCmdState::TVPQRectSelectCmdState(vpq::IVPQProject& project, bool side)
    : FProject(project), FSide(side) {}

std::shared_ptr<TVPQRectSelectCmdState> TVPQRectSelectCmdState::New(
    vpq::IVPQProject& project, bool side, const geom::THVNVector2d& basePoint,
    view::scene::IMXTEdoEditorService* editor) {
  // The constructor is protected, which rules out std::make_shared.
  std::shared_ptr<TVPQRectSelectCmdState> state(new TVPQRectSelectCmdState(project, side));
  state->Create(editor, AreaSideProject(project, side), {kRectParams});
  state->FMarker = AreaMarker(editor, basePoint);
  state->ClearBeforeSelect = false;
  // Boxes only: a click never picks a single element.
  state->SelectModes = kWindowBox | kBox;
  return state;
}

TVPQRectSelectCmdState::~TVPQRectSelectCmdState() {
  // The base part is still alive in this destructor body, so the editor can be asked for its
  // scene. Left to FMarker's own destruction, the scene would keep a dangling pointer.
  DropAreaMarker(GetEditorService(), FMarker);
}

std::vector<std::string> TVPQRectSelectCmdState::ClassNameChain() const {
  auto chain = TMXTBaseMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TVPQRectSelectCmdState");
  return chain;
}

void TVPQRectSelectCmdState::DoMouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                         TMXTScreenPoint pt) {
  // The button is not checked, so a first press with any button clears the stored areas.
  AreaFirstPress(FFirstPress, FProject, FSide, Events);
  TMXTBaseMultiSelectState::DoMouseDown(button, shift, pt);
}

void TVPQRectSelectCmdState::DoMouseDownAt(TMXTScreenPoint screenPt,
                                           const geom::THVNPoint3d& worldPt, double callerValue,
                                           double baseAngle, TMXTShiftState shift) {
  const bool boxes = !IsPolygonMode() && (SelectModes & (kWindowBox | kBox));
  // The second click ends the box: store it before the base completes and selects it.
  if (boxes && BoxStarted()) StoreBox(screenPt);
  TMXTBaseMultiSelectState::DoMouseDownAt(screenPt, worldPt, callerValue, baseAngle, shift);
  // Also runs after the click that starts a box, so the host can be told of a finish when nothing
  // has been stored yet.
  if (boxes) Finished();
}

void TVPQRectSelectCmdState::DoMouseUp(TMXTMouseButton button, TMXTShiftState shift,
                                       TMXTScreenPoint pt) {
  // Taken before the base call, which may end the box and change what these queries answer.
  const bool boxEnds =
      !IgnoreNextMouseUp && !IsPolygonMode() && BoxStarted() && button == TMXTMouseButton::Left;
  // A release where the box started in x keeps it open for a second click.
  if (boxEnds && pt.X != static_cast<int>(std::lround(BoxStart().X))) StoreBox(pt);
  TMXTBaseMultiSelectState::DoMouseUp(button, shift, pt);
  if (boxEnds) Finished();
}

void TVPQRectSelectCmdState::StoreBox(TMXTScreenPoint end) {
  auto* editor = GetEditorService();
  if (!editor) return;
  // The start is rounded to whole pixels so that it can be compared with the integer end point and
  // used as a corner.
  const int sx = static_cast<int>(std::lround(BoxStart().X));
  const int sy = static_cast<int>(std::lround(BoxStart().Y));
  // A box without area limits the comparison to nothing: never stored.
  if (end.X == sx || end.Y == sy) return;
  FAreaText.clear();
  // The corners go round the box, so that joining neighbours gives its edges and not its
  // diagonals: from (10, 20) to (50, 60) they are (10, 20), (10, 60), (50, 60), (50, 20). Each is
  // projected to the plan by itself, so in a turned view the stored shape need not be parallel to
  // the plan axes.
  for (const TMXTScreenPoint corner :
       {TMXTScreenPoint{sx, sy}, TMXTScreenPoint{sx, end.Y}, end, TMXTScreenPoint{end.X, sy}})
    vpq::VPQRecordSelectArea::AppendPointText(
        vpq::VPQRecordSelectArea::ScreenToPlan(*editor, corner), FAreaText);
  // The false marks a rectangle; the polygon state passes true in the same place.
  vpq::VPQRecordSelectArea::SaveArea(FProject, FSide, false, FAreaText);
  FAreaText.clear();
}

void TVPQRectSelectCmdState::Finished() {
  if (auto* editor = GetEditorService()) editor->HideRubberBand();
  if (Events.OnAreaFinished) Events.OnAreaFinished(FSide);
}

void TVPQRectSelectCmdState::SelectInArea(bool /*window*/, std::uint8_t /*mode*/) {
  TMXTBaseMultiSelectState::SelectInArea(false, 0);
}

// ---- TVPQPolySelectCmdState ----

TVPQPolySelectCmdState::TVPQPolySelectCmdState(vpq::IVPQProject& project, bool side)
    : FProject(project), FSide(side) {}

std::shared_ptr<TVPQPolySelectCmdState> TVPQPolySelectCmdState::New(
    vpq::IVPQProject& project, bool side, const geom::THVNVector2d& basePoint,
    view::scene::IMXTEdoEditorService* editor) {
  std::shared_ptr<TVPQPolySelectCmdState> state(new TVPQPolySelectCmdState(project, side));
  state->Create(editor, AreaSideProject(project, side), {kPolyParams});
  state->FMarker = AreaMarker(editor, basePoint);
  state->ClearBeforeSelect = false;
  // Polygon mode registers the rubber band with the view.
  state->SetParams(state->GetParams());
  if (auto* rubber = state->RubberBand()) {
    rubber->Dashed = true;
    rubber->Inverted = false;
  }
  return state;
}

TVPQPolySelectCmdState::~TVPQPolySelectCmdState() {
  DropAreaMarker(GetEditorService(), FMarker);
}

std::vector<std::string> TVPQPolySelectCmdState::ClassNameChain() const {
  auto chain = TMXTBaseMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TVPQPolySelectCmdState");
  return chain;
}

void TVPQPolySelectCmdState::DoMouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                         TMXTScreenPoint pt) {
  AreaFirstPress(FFirstPress, FProject, FSide, Events);
  // Reads the count before the base handles this press, so a cancel caused by the press itself is
  // not yet in it. After a vertex, three cancels take the count from 0 to 3, and the next press
  // with any button asks for the menu. A new vertex sets it back to 0.
  if (FCancelCount > 2 && OnMenuRequest) OnMenuRequest(FSide, pt);
  TMXTBaseMultiSelectState::DoMouseDown(button, shift, pt);
}

void TVPQPolySelectCmdState::DoMouseDownAt(TMXTScreenPoint screenPt,
                                           const geom::THVNPoint3d& worldPt, double callerValue,
                                           double baseAngle, TMXTShiftState shift) {
  if (!IsPolygonMode()) {
    TMXTBaseMultiSelectState::DoMouseDownAt(screenPt, worldPt, callerValue, baseAngle, shift);
    return;
  }
  if (auto* rubber = RubberBand()) rubber->SetVisible(true);
  // The base either closes the polygon on its first vertex or adds the point to it.
  const int before = DrawingPolygon() >= 0 ? Polygons().GetItems(DrawingPolygon()).Count() : 0;
  // This and the count have to be read before the base call, which changes both.
  const bool wasDrawing = DrawingPolygon() >= 0;
  TMXTBaseMultiSelectState::DoMouseDownAt(screenPt, worldPt, callerValue, baseAngle, shift);
  // With three vertices, a click that adds one gives 4 > 3 and counts as added. A click that
  // closes the polygon leaves none being drawn, so its point is not written a second time.
  const bool added = DrawingPolygon() >= 0 &&
                     (!wasDrawing || Polygons().GetItems(DrawingPolygon()).Count() > before);
  if (!added) return;
  // Here the world point is used as it comes, without its height; the rectangle state has to
  // project its screen corners first.
  vpq::VPQRecordSelectArea::AppendPointText({worldPt.X, worldPt.Y}, FAreaText);
  FCancelCount = 0;
}

void TVPQPolySelectCmdState::DoCancel(bool& done) {
  TMXTBaseMultiSelectState::DoCancel(done);
  // Only the first cancel after a vertex stores. Later ones just raise the count, so the same
  // polygon is not saved twice.
  if (FCancelCount == 0) {
    if (auto* editor = GetEditorService()) editor->HideRubberBand();
    // Saved before the event, because the host rebuilds its outlines from the stored areas. The
    // text is emptied afterwards so that the next polygon does not continue this one.
    vpq::VPQRecordSelectArea::SaveArea(FProject, FSide, true, FAreaText);
    FAreaText.clear();
    if (Events.OnAreaFinished) Events.OnAreaFinished(FSide);
  }
  ++FCancelCount;
}

void TVPQPolySelectCmdState::AskDiscardPolygon() {
  // Remembered beforehand, since afterwards a discarded polygon looks the same as none having been
  // drawn.
  const bool drawing = DrawingPolygon() >= 0;
  TMXTBaseMultiSelectState::AskDiscardPolygon();
  // Yes took the polygon away: what was gathered since the last store goes with it.
  if (drawing && DrawingPolygon() < 0) FAreaText.clear();
}

void TVPQPolySelectCmdState::SelectInArea(bool /*window*/, std::uint8_t /*mode*/) {
  // The qualified call goes straight to the base version; without it this override would call
  // itself endlessly.
  TMXTBaseMultiSelectState::SelectInArea(false, 0);
}

}  // namespace setup
