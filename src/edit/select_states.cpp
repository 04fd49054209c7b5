/*
 * Turns clicks, drags and keys in a 3D view into a selection or a series of points. Screen boxes
 * become work-plane polygons, so SelectInArea searches for boxes and drawn polygons alike and
 * fills the selection set and the current multi-select data. Polygon mode holds while the first
 * parameter is 1 and changes what clicks, cancel and confirm do. In the multi-select states a
 * click first runs the move handling, which refreshes the picked object and box direction it
 * relies on. The point-input state instead snaps clicks, lets callbacks judge them and ends once
 * enough points are collected.
 */
#include "edit/select_states.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "base/dialogs.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/plane_codes.h"
#include "geom/position.h"
#include "model/core/box_tree_service.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/multi_select_data.h"
#include "model/core/selection_set.h"
#include "model/core/shape_kinds.h"
#include "model/core/snap_provider_intf.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/draw_operations.h"
#include "view/element/scene_service.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/points3d.h"

namespace mxt {

namespace {

// Used for the position tests and for recognising a click on a polygon's first vertex; it is a
// distance on the work plane, not in pixels.
constexpr double kSelectTolerance = 0.0010123456789;
// Element types the selection treats apart.
constexpr int kSelAxisGridType = 74;
constexpr int kSelAuxAxisType = 75;
constexpr int kSelSizeMarkType = 99;
constexpr int kSelAxisType = 250;
// Stands for all types when it is the sole member of the selectable set, see SelectsEveryType.
constexpr int kSelEveryType = 255;

// A type and the type it brings into a selectable set (74 one way, the others both ways).
constexpr std::pair<int, int> kSelectPartners[] = {
    {74, 250}, {51, 81}, {81, 51}, {52, 82}, {82, 52}, {53, 83}, {83, 53}, {80, 84}, {84, 80},
    {1, 86},   {86, 1},  {43, 87}, {87, 43}, {44, 88}, {88, 44}, {45, 89}, {89, 45},
};

// True also guarantees a parent, so callers may use GetParentEDO without a further test.
bool SelectIsUnit(const TMXTElementDrawObj& edo) {
  return edo.GetRefKind() == erk::Unit && edo.GetParentEDO();
}

// The element a type test looks at: a unit answers with its host.
int SelectTypeOf(const TMXTElementDrawObj& edo) {
  return SelectIsUnit(edo) ? edo.GetParentEDO()->GetElementTypeID() : edo.GetElementTypeID();
}

geom::THVNBox2d SelectPlanBox(TMXTElementDrawObj& edo) {
  const TMXTBox3d b = edo.GetBox();
  return {b.MinX, b.MinY, b.MaxX, b.MaxY};
}

// The line of an axis, an auxiliary axis or a size mark; nil without one.
const geom::THVNCustomLine2d* SelectLineOf(const TMXTElementDrawObj& edo) {
  if (const auto* axis = dynamic_cast<const TCustomAxisEDO*>(&edo)) return axis->GetFullCurve();
  if (const auto* line = MXTShapeKinds::AsLineShape(edo.GetShape())) return line->GetLine();
  return nullptr;
}

// A window needs the whole line inside the polygon; a crossing box is content with a part of it.
bool SelectLinePasses(const geom::THVNCustomLine2d& line, const geom::THVNPolygon2d& polygon,
                      bool window) {
  const auto p = geom::THVNPositionFunc2d::LinePolyPosition(line, polygon, kSelectTolerance);
  return window ? geom::IsWithin(p) : geom::SharesPart(p);
}

bool SelectOutlinePasses(const geom::THVNPolygon2d& polygon,
                         const geom::THVNMultiPolygon2d& outline, bool window) {
  // The drawn polygon is the first operand here, so a window asks whether it contains the outline,
  // where the line test asks whether the line is within the polygon.
  const auto p =
      geom::THVNPositionFunc2d::PolyMultiPolyPosition(polygon, outline, kSelectTolerance);
  return window ? geom::IsContaining(p) : geom::SharesArea(p);
}

view::IMXTSceneService* SelectSceneOf(view::scene::IMXTEdoEditorService* service) {
  return service ? service->GetSceneService() : nullptr;
}

std::shared_ptr<IMXTMultiSelectData> SelectData() {
  return MXTMultiSelect::GetCurrentDataContext();
}

}  // namespace

// ---- TMXTSelectState ----

std::vector<std::string> TMXTSelectState::ClassNameChain() const {
  // The own name goes in front of the base's, so the chain runs from the most derived class down
  // to the base.
  auto chain = TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTSelectState");
  return chain;
}

void TMXTSelectState::SetSelectableTypes(const TMXTElementTypeSet& types) {
  // FSelectable holds the extended set. Passing {51} again therefore does not match the stored
  // {51, 81}; it is extended once more, with the same result.
  if (types == FSelectable) return;
  FSelectable = types;
  ExtendTypes(FSelectable);
}

void TMXTSelectState::SetExcludedPickTypes(const TMXTElementTypeSet& types) {
  if (types != FExcluded) FExcluded = types;
}

void TMXTSelectState::ExtendTypes(TMXTElementTypeSet& types) const {
  // The loop walks a copy, so partners added on the way are not extended themselves and the set
  // being walked does not change. {74} becomes {74, 250}, while {250} brings in no partner.
  const TMXTElementTypeSet given = types;
  for (int t : given.Members()) {
    for (const auto& [from, to] : kSelectPartners)
      if (from == t) types.Include(to);
    if (IncludeTypeFamily) types |= MXTCommonUtils::GetTypeFamilySet(t);
  }
}

bool TMXTSelectState::SelectsEveryType() const {
  // An exact comparison: a set that holds 255 together with another type is treated as an ordinary
  // list.
  return FSelectable == TMXTElementTypeSet{kSelEveryType};
}

std::array<geom::THVNPoint3d, 4> TMXTSelectState::ScreenRectToWorld(
    const view::scene::TMXTScreenRect& r) const {
  auto* service = GetEditorService();
  if (!service) return {};
  // The corners go round the rectangle, so joining them in this order gives an outline that does
  // not cross itself. Without a view four default points come back.
  return {service->ScreenToWorkPlane(r.Left, r.Bottom),
          service->ScreenToWorkPlane(r.Right, r.Bottom), service->ScreenToWorkPlane(r.Right, r.Top),
          service->ScreenToWorkPlane(r.Left, r.Top)};
}

bool TMXTSelectState::IsPolygonMode() const {
  const auto& params = GetParams();
  return !params.empty() && params.front() == 1;
}

bool TMXTSelectState::PickAt(TMXTScreenPoint pt) {
  // Searches 10 pixels to each side, locked rows included and without a height filter. FPickedEDO
  // stays set even when the floor test below makes the answer false, so code that uses it must
  // look at the answer or ask CanSelect.
  FPickedEDO = PickEDO(pt, GetSelectableTypes(), FExcluded, 10, true, false, 0, 0, false);
  FPickedObject = nullptr;
  if (!FPickedEDO || !FPickedEDO->IsOnContainerFloor()) return false;
  FPickedObject = FPickedEDO->GetSceneObjectIfAny();
  return true;
}

bool TMXTSelectState::CanSelect(TMXTElementDrawObj* edo) {
  if (!edo) return false;
  // The floor is tested on the object itself, but the callback is given the host of a unit. It is
  // asked only after the floor test has passed, so it can refuse an object but not admit one from
  // another floor.
  bool allow = edo->IsOnContainerFloor();
  if (allow && OnCanSelect)
    OnCanSelect(*this, SelectIsUnit(*edo) ? edo->GetParentEDO() : edo, allow);
  return allow;
}

void TMXTSelectState::DoMouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                  TMXTScreenPoint pt) {
  auto* service = GetEditorService();
  if (!service) return;
  service->FocusControl();
  // The point is not snapped here, hence the two zeros handed to DoMouseDownAt in place of snap
  // values.
  const geom::THVNPoint3d world = service->ScreenToWorkPlane(pt.X, pt.Y);
  if (button != TMXTMouseButton::Left)
    SetCursor(0);
  else
    DoMouseDownAt(pt, world, 0, 0, shift);
}

void TMXTSelectState::DoConfirm(bool& done) {
  done = true;
  if (const auto& selection = GetSelSetService()) selection->Clear();
  if (auto* service = GetEditorService()) service->HideRubberBand();
}

// ---- TMXTBaseMultiSelectState ----

TMXTBaseMultiSelectState::TMXTBaseMultiSelectState() {
  // The context is reached through MXTMultiSelect rather than a member: what this state records
  // goes to whichever context is current at that time.
  MXTMultiSelect::SetCurrentDataContext(std::make_shared<TMXTMultiSelectStateDataContext>());
}

// The scene was given the plain pointer of FRubberBand in SetParams, so the object has to leave
// the scene before the member is destroyed.
TMXTBaseMultiSelectState::~TMXTBaseMultiSelectState() {
  // The view may be going away itself; its rubber band then goes with it.
  if (FRubberInScene)
    if (auto* scene = SelectSceneOf(GetEditorService()))
      scene->RemoveSceneObject(FRubberBand.get());
}

std::vector<std::string> TMXTBaseMultiSelectState::ClassNameChain() const {
  auto chain = TMXTSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTBaseMultiSelectState");
  return chain;
}

int TMXTBaseMultiSelectState::GetStep() const {
  // Polygon mode has prompts of its own: steps 0 and 1 are looked up as 2 and 3.
  return IsPolygonMode() ? Step() + 2 : Step();
}

view::scene::TMXTines3D* TMXTBaseMultiSelectState::Rubber() {
  // Made on first use and hidden; SetParams shows it and adds it to the scene when polygon mode
  // begins.
  if (!FRubberBand) {
    std::shared_ptr<IMXTProjectModelState> modelState;
    if (auto* container = GetEDOContainer()) modelState = container->GetModelState();
    FRubberBand = std::make_unique<view::scene::TMXTines3D>(modelState, true);
    FRubberBand->SetLineColorWin(0xFFFFFF);
    FRubberBand->SetVisible(false);
  }
  return FRubberBand.get();
}

void TMXTBaseMultiSelectState::SwitchSnap(bool on) {
  if (auto* service = GetEditorService())
    if (auto* snap = service->GetSnapProvider()) snap->SetEnabled(on);
}

void TMXTBaseMultiSelectState::ShowBox() {
  auto* service = GetEditorService();
  if (!service) return;
  // The corners are kept as doubles because zooming with the wheel gives them fractions; they are
  // rounded for display alone, so the errors do not add up.
  const TMXTScreenPoint a{static_cast<int>(std::lround(FBoxStart.X)),
                          static_cast<int>(std::lround(FBoxStart.Y))};
  const TMXTScreenPoint b{static_cast<int>(std::lround(FBoxEnd.X)),
                          static_cast<int>(std::lround(FBoxEnd.Y))};
  service->ShowRubberBand(a, b, 2, !FIsWindow);
}

void TMXTBaseMultiSelectState::RecordBox() {
  const auto data = SelectData();
  if (!data) return;
  // The box may have been dragged in any direction, so the corners are sorted for each axis. They
  // are screen coordinates; the work-plane polygon is recorded by SelectInArea.
  data->SetSelectionBox({std::min(FBoxStart.X, FBoxEnd.X), std::min(FBoxStart.Y, FBoxEnd.Y),
                         std::max(FBoxStart.X, FBoxEnd.X), std::max(FBoxStart.Y, FBoxEnd.Y)});
  // The mode the gesture used: a window or a crossing box.
  data->SetSelectMode(FIsWindow ? kWindowBox : kBox);
  data->SetByPolygon(0);
  data->SetSelectFlag(0);
}

void TMXTBaseMultiSelectState::RecordPicked(const geom::THVNPoint3d& worldPt) {
  if (const auto data = SelectData()) {
    data->SetPoint({worldPt.X, worldPt.Y});
    // The flag tells a single pick from none, going by FPicked at the moment of the call, so a
    // caller that sets FPicked has to record again afterwards.
    data->SetSelectFlag(FPicked ? 1 : 0);
  }
}

// ---- mouse ----

void TMXTBaseMultiSelectState::MouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                         TMXTScreenPoint pt) {
  TMXTSelectState::MouseDown(button, shift, pt);
  // Set after the base call, because DoMouseDown clears the flag.
  if (button == TMXTMouseButton::Middle && FBoxStarted) {
    FPanningBox = true;
    FPanLast = pt;
  }
}

void TMXTBaseMultiSelectState::MouseMove(TMXTShiftState shift, TMXTScreenPoint pt) {
  TMXTSelectState::MouseMove(shift, pt);
  if (!FPanningBox || !FBoxStarted) return;
  // The start moves with the panned view while the end follows the cursor. With the start at (40,
  // 40) and a pan from (100, 100) to (130, 90), the start becomes (70, 30).
  FBoxStart.X += pt.X - FPanLast.X;
  FBoxStart.Y += pt.Y - FPanLast.Y;
  FBoxEnd = {double(pt.X), double(pt.Y)};
  FPanLast = pt;
  ShowBox();
}

void TMXTBaseMultiSelectState::MouseUp(TMXTMouseButton button, TMXTShiftState shift,
                                       TMXTScreenPoint pt) {
  TMXTSelectState::MouseUp(button, shift, pt);
  if (button == TMXTMouseButton::Middle) FPanningBox = false;
}

void TMXTBaseMultiSelectState::DoMouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                           TMXTScreenPoint pt) {
  FPanningBox = false;
  auto* service = GetEditorService();
  if (!service) return;
  if (!IsPolygonMode() || button != TMXTMouseButton::Left) {
    // Brings FPickedEDO, or the box end and its direction, up to this click before DoMouseDownAt
    // reads them.
    DoMouseMove(shift, pt);
    TMXTSelectState::DoMouseDown(button, shift, pt);
    return;
  }
  const geom::THVNPoint3d world = service->ScreenToWorkPlane(pt.X, pt.Y);
  // Ctrl with a click takes back the last vertex instead of adding one.
  if (shift & kCtrlKey) {
    TakeBackLastInput();
    return;
  }
  geom::THVNPoint3d snapPt, result = world;
  int n = 0;
  double m = 0;
  bool cancelled = false;
  // With Shift held the user may type an offset from the snapped point. Cancelling that question
  // drops the click altogether, while finding no snap point falls back to the plain work-plane
  // point.
  if (!FindSnapPoint(world, shift, GetSnapDistance(), snapPt, result, n, m, cancelled, true)) {
    if (cancelled) return;
    result = world;
  }
  if (auto* snap = service->GetSnapProvider(); snap && snap->IsEnabled())
    snap->SetBasePoint(result);
  DoMouseDownAt(pt, result, n, m, shift);
}

void TMXTBaseMultiSelectState::TakeBackLastInput() {
  if (FDrawingPolygon < 0) return;
  auto* rubber = Rubber();
  geom::THVNPolygon2d& polygon = FPolygons.GetItems(FDrawingPolygon);
  // While a polygon is drawn it has as many segments as vertices, the last segment running to the
  // cursor. With a single vertex nothing useful would remain, so the whole polygon goes and the
  // next click starts a new one.
  if (polygon.Count() < 2) {
    for (geom::THVNLine2d* s : FSegments) rubber->RemoveLine(s);
    FSegments.clear();
    FPolygons.Delete(FDrawingPolygon);
    FDrawingPolygon = -1;
    FStep = 0;
  } else {
    // With vertices A, B and C the segments are A-B, B-C and C-cursor. Removing the last segment
    // and C leaves B-C as the final one, and the next mouse move pulls its end to the cursor.
    rubber->RemoveLine(FSegments.back());
    FSegments.pop_back();
    polygon.Vertices().pop_back();
  }
  if (auto* service = GetEditorService()) service->Refresh();
}

void TMXTBaseMultiSelectState::AddPolygonPoint(const geom::THVNVector2d& p) {
  auto* rubber = Rubber();
  // The segment that followed the cursor is fixed at the new vertex, and a zero-length one starts
  // there to follow it next.
  if (!FSegments.empty()) FSegments.back()->SetEndPt(p);
  auto* segment = new geom::THVNLine2d(p, p);
  // The line is handed to the rubber band; FSegments keeps plain pointers for moving the ends and
  // does not delete them.
  rubber->AddLine(segment);
  FSegments.push_back(segment);
  if (FDrawingPolygon < 0) {
    FPolygons.Add(std::make_unique<geom::THVNPolygon2d>());
    FDrawingPolygon = FPolygons.GetCount() - 1;
  }
  FPolygons.GetItems(FDrawingPolygon).AddLinePoint(p);
  rubber->StructureChanged();
}

void TMXTBaseMultiSelectState::CloseDrawingPolygon() {
  if (FDrawingPolygon < 0) return;
  const geom::THVNPolygon2d& polygon = FPolygons.GetItems(FDrawingPolygon);
  // The segment that followed the cursor is led back to the first vertex, which closes the drawn
  // outline.
  if (!FSegments.empty() && polygon.Count() > 0) FSegments.back()->SetEndPt(polygon.Point(0));
  // The pointers are forgotten but the lines stay in the rubber band, so a closed polygon remains
  // visible while further ones are drawn. The selection itself waits for DoCancel.
  FSegments.clear();
  FDrawingPolygon = -1;
  if (FRubberBand) FRubberBand->StructureChanged();
}

void TMXTBaseMultiSelectState::DropDrawing() {
  // FSegments points at lines of the rubber band, so both are emptied together.
  if (FRubberBand) FRubberBand->Clear();
  FSegments.clear();
  FPolygons.Clear();
  FDrawingPolygon = -1;
}

void TMXTBaseMultiSelectState::DoMouseDownAt(TMXTScreenPoint screenPt,
                                             const geom::THVNPoint3d& worldPt,
                                             double /*callerValue*/, double /*baseAngle*/,
                                             TMXTShiftState /*shift*/) {
  SetStep(1);
  auto* service = GetEditorService();
  if (IsPolygonMode()) {
    const geom::THVNVector2d p{worldPt.X, worldPt.Y};
    if (FDrawingPolygon >= 0) {
      const geom::THVNPolygon2d& polygon = FPolygons.GetItems(FDrawingPolygon);
      // A click on the first vertex ends the polygon rather than adding a vertex. An outline that
      // is not valid cannot be closed; the user is asked whether to discard it.
      if (polygon.Count() > 0 && polygon.Point(0).IsEqualTo(p, kSelectTolerance)) {
        if (geom::THVNIntersectFunc2d::PolyValidState(polygon) != geom::TPolyValidState::Valid)
          AskDiscardPolygon();
        else
          CloseDrawingPolygon();
        if (service) service->Refresh();
        return;
      }
    }
    SetStep(1);
    AddPolygonPoint(p);
    if (service) service->Refresh();
    return;
  }
  // An open box takes precedence: its second click must finish the box even when an object lies
  // under the cursor. FPickedEDO is not refreshed while a box is open.
  if (FPickedEDO && !FBoxStarted && (SelectModes & kPointPick)) {
    // Records the point for the paths that return early as well; the call further down repeats it
    // once FPicked is set.
    RecordPicked(worldPt);
    const int type = FPickedEDO->GetElementTypeID();
    // When grids are selectable, a click on one of their axes takes the whole grid. ExtendTypes
    // adds 250 to a set with 74, which lets the axis be picked in the first place.
    if (Selectable().Contains(kSelAxisGridType) && type == kSelAxisType) {
      if (auto* axis = dynamic_cast<TMXTAxisEDO*>(FPickedEDO))
        if (const auto& selection = GetSelSetService())
          selection->Add(&axis->GetGridElement(), true);
      SetStep(0);
      return;
    }
    // Accepted are a listed type that is not excluded, anything when the set is empty or stands
    // for every type, and a unit whose host type is listed.
    const bool taken =
        (!Excluded().Contains(type) && Selectable().Contains(type)) || Selectable().IsEmpty() ||
        SelectsEveryType() ||
        (SelectIsUnit(*FPickedEDO) && Selectable().Contains(SelectTypeOf(*FPickedEDO)));
    if (!taken) return;
    const auto& selection = GetSelSetService();
    if (ClearBeforeSelect && selection) selection->Clear();
    // With KeepStep the pick is recorded in the multi-select data but not added to the selection,
    // and the step stays at 1.
    if (CanSelect(FPickedEDO) && !KeepStep && selection) selection->Add(FPickedEDO, true);
    FPicked = true;
    if (!KeepStep) SetStep(0);
    RecordPicked(worldPt);
    if (FinishAfterSelect && service) service->CancelRootInput();
    return;
  }
  if (SelectModes & (kWindowBox | kBox)) {
    // The first click opens the box. A second click elsewhere completes it, and one on the same
    // pixel leaves it open; a drag is completed by DoMouseUp instead.
    if (!FBoxStarted) {
      FBoxStarted = true;
      FBoxStart = {double(screenPt.X), double(screenPt.Y)};
      FBoxEnd = FBoxStart;
    } else {
      FBoxEnd = {double(screenPt.X), double(screenPt.Y)};
      if (FBoxEnd.X != FBoxStart.X || FBoxEnd.Y != FBoxStart.Y) {
        CompleteBox(true);
        return;
      }
    }
  }
  // Remembered as the scale the box corners belong to, so that DoMouseWheel can work out the zoom
  // ratio.
  if (service) FSceneScale = service->GetSceneScale();
}

void TMXTBaseMultiSelectState::DoMouseMove(TMXTShiftState /*shift*/, TMXTScreenPoint pt) {
  FPanningBox = false;
  auto* service = GetEditorService();
  if (!service) return;
  if (IsPolygonMode()) {
    const geom::THVNPoint3d world = service->ScreenToWorkPlane(pt.X, pt.Y);
    geom::THVNPoint3d result;
    int n = 0;
    double m = 0;
    const bool found = FindPlainSnapPoint(world, result, n, m);
    SetCursor(found ? kCursorSnap : kCursorPointInput);
    if (!found) result = world;
    // The last segment follows the cursor or the snap point; the polygon itself gains a vertex
    // only on a click.
    if (!FSegments.empty()) {
      FSegments.back()->SetEndPt({result.X, result.Y});
      Rubber()->StructureChanged();
      service->Refresh();
    }
    return;
  }
  if (FBoxStarted) {
    SetCursor(kCursorBox);
    FBoxEnd = {double(pt.X), double(pt.Y)};
    // Dragging to the right makes a window, to the left a crossing box. From X 100, a cursor at
    // 160 gives a window and one at 40 a crossing box; without kWindowBox in SelectModes both give
    // a crossing box.
    FIsWindow = FBoxEnd.X > FBoxStart.X && (SelectModes & kWindowBox);
    ShowBox();
    return;
  }
  if (!PickAt(pt)) {
    SetCursor(kCursorNothing);
    return;
  }
  const bool hostSelectable =
      SelectIsUnit(*FPickedEDO) && Selectable().Contains(SelectTypeOf(*FPickedEDO));
  const bool gridAxis =
      FPickedEDO->GetElementTypeID() == kSelAxisType && Selectable().Contains(kSelAxisGridType);
  if (!(SelectModes & kPointPick) && !hostSelectable && !gridAxis)
    SetCursor(kCursorNothing);
  else
    SetCursor(CanSelect(FPickedEDO) ? kCursorPickable : kCursorNothing);
}

void TMXTBaseMultiSelectState::DoMouseUp(TMXTMouseButton button, TMXTShiftState /*shift*/,
                                         TMXTScreenPoint pt) {
  FPanningBox = false;
  // Swallows one release and then resets itself.
  if (IgnoreNextMouseUp) {
    IgnoreNextMouseUp = false;
    return;
  }
  if (IsPolygonMode() || !FBoxStarted || button != TMXTMouseButton::Left) return;
  FBoxEnd = {double(pt.X), double(pt.Y)};
  // A release where the box started keeps it open for a second click.
  if (FBoxEnd.X != FBoxStart.X) CompleteBox(false);
}

void TMXTBaseMultiSelectState::DoMouseWheel(TMXTShiftState /*shift*/, int /*wheelDelta*/,
                                            bool& /*handled*/, TMXTScreenPoint /*mousePos*/) {
  auto* service = GetEditorService();
  if (!service || !FBoxStarted || IsPolygonMode()) return;
  const double scale = service->GetSceneScale();
  // 0 means no scale has been noted yet, so this call just stores the present one.
  if (FSceneScale != 0) {
    // The view zoomed about the cursor (the box's end): the start moves with its model point.
    const double ratio = scale / FSceneScale;
    // When the scale goes from 2 to 4 the ratio is 2: a start at 100 with the end at 300 moves to
    // 300 - 200 * 2 = -100.
    const double x = FBoxEnd.X + (FBoxStart.X - FBoxEnd.X) * ratio;
    const double y = FBoxEnd.Y + (FBoxStart.Y - FBoxEnd.Y) * ratio;
    constexpr double kLimit = 2147483647.0;
    // ShowBox rounds the corners to int, so a coordinate outside the 32-bit range is not taken
    // over and the old one stays.
    if (x > -kLimit && x < kLimit) FBoxStart.X = x;
    if (y > -kLimit && y < kLimit) FBoxStart.Y = y;
  }
  FSceneScale = scale;
  ShowBox();
}

void TMXTBaseMultiSelectState::CompleteBox(bool finishFirst) {
  auto* service = GetEditorService();
  // Makes the selection from the box, so it comes before AfterSelect.
  NormalizeBox();
  FBoxStarted = false;
  SetStep(0);
  if (service) service->HideRubberBand();
  FPicked = false;
  // Follows the selection and marks the data as made by a box, not by a polygon.
  RecordBox();
  // A second click ends the root input before AfterSelect runs, a drag after it; the caller
  // chooses the order.
  if (finishFirst) {
    if (FinishAfterSelect && service) service->CancelRootInput();
    AfterSelect();
  } else {
    AfterSelect();
    if (FinishAfterSelect && service) service->CancelRootInput();
  }
}

void TMXTBaseMultiSelectState::NormalizeBox() {
  // A box without width or height has no area and selects nothing, yet CompleteBox still ends the
  // gesture.
  if (FBoxStart.X == FBoxEnd.X || FBoxStart.Y == FBoxEnd.Y) return;
  // Whole points are swapped to put the smaller Y first. X may still run from right to left, which
  // merely reverses the ring, and SelectInArea gives the polygon its standard orientation.
  if (FBoxStart.Y > FBoxEnd.Y) std::swap(FBoxStart, FBoxEnd);
  const view::scene::TMXTScreenRect r{FBoxStart.X, FBoxStart.Y, FBoxEnd.X, FBoxEnd.Y};
  const auto corners = ScreenRectToWorld(r);
  auto polygon = std::make_unique<geom::THVNPolygon2d>();
  for (const auto& c : corners) polygon->AddLinePoint({c.X, c.Y});
  FPolygons.Clear();
  FDrawingPolygon = -1;
  FSegments.clear();
  FPolygons.Add(std::move(polygon));
  SelectInArea(FIsWindow && AllowWindow, 1);
}

void TMXTBaseMultiSelectState::SelectInArea(bool window, std::uint8_t mode) {
  const auto& selection = GetSelSetService();
  if (ClearBeforeSelect && selection && selection->GetCount() > 0) selection->Clear();
  // Shared by all polygons of one call, so an object reached through several polygons, units or
  // chain members is added once.
  std::unordered_set<const TMXTElementDrawObj*> handled;
  BeginUpdate();
  // The destructor closes the update on whichever way the function is left, exceptions included.
  struct TSelectAreaEnd {
    TMXTBaseMultiSelectState& S;
    ~TSelectAreaEnd() { S.EndUpdate(); }
  } updateEnd{*this};

  const auto add = [&](TMXTElementDrawObj* edo) {
    if (!edo || !CanSelect(edo) || !handled.insert(edo).second) return;
    // An object needs a scene object to be added; axes are exempt.
    if ((edo->HasSceneObject() || edo->GetElementTypeID() == kSelAxisType) && selection)
      selection->Add(edo, mode == 1);
  };
  // What is added in place of the object hit: the host for a unit, the head of the chain for types
  // 8 and 9.
  const auto passing = [](TMXTElementDrawObj* edo) -> TMXTElementDrawObj* {
    if (SelectIsUnit(*edo)) return edo->GetParentEDO();
    const int type = edo->GetElementTypeID();
    if (type == 8 || type == 9) return TMXTEDODrawOperator::GetChainHead(edo);
    return edo;
  };

  const bool everyType = SelectsEveryType();
  // When axes are wanted but grids are not, a grid found by the search is opened and its axes are
  // tested one by one.
  const bool gridByAxes =
      Selectable().Contains(kSelAxisType) && !Selectable().Contains(kSelAxisGridType);
  auto* boxTree = GetBoxTreeService().get();
  auto* edoTable = EDOTable().get();
  for (int i = 0; i < FPolygons.GetCount(); ++i) {
    geom::THVNPolygon2d& polygon = FPolygons.GetItems(i);
    polygon.SetStandardOrientation();
    if (!boxTree || !edoTable) continue;
    const geom::THVNBox2d pb = polygon.Box();
    // The height range is left open, so the plan position alone decides. The tree compares boxes
    // and gives candidates; the exact tests follow below.
    const TMXTBox3d query{pb.X1, pb.Y1, -kOpenBound, pb.X2, pb.Y2, kOpenBound};
    for (TMXTElementDrawObj* edo :
         TMXTBoxServiceOp::FindEDOsInBox(*boxTree, edoTable, false, {}, query)) {
      if (edo->ParentIsParamElement() || !edo->GetSceneVisible()) continue;
      // The type filter goes by the host of a unit, whereas the geometry tests below use the
      // unit's own type and shape.
      const int type = SelectTypeOf(*edo);
      if (type == kSelAxisGridType && gridByAxes && !Excluded().Contains(type)) {
        auto* grid = dynamic_cast<TMXTAxisGridEDO*>(edo);
        if (!grid) continue;
        for (int k = 0; k < grid->GetAxisCount(); ++k) {
          TMXTAxisEDO* axis = grid->GetAxisItem(k);
          const auto* line = axis ? axis->GetFullCurve() : nullptr;
          if (!line) continue;
          // The box comparison spares the line test for axes that lie clear of the polygon.
          const auto boxes =
              geom::THVNPositionFunc2d::BoxBoxPosition(SelectPlanBox(*axis), pb, kSelectTolerance);
          if (!geom::SharesArea(boxes)) continue;
          const auto p =
              geom::THVNPositionFunc2d::LinePolyPosition(*line, polygon, kSelectTolerance);
          // An axis of an opened grid counts as soon as part of it lies in the polygon, for a
          // window as well.
          if (geom::SharesPart(p)) add(axis);
        }
        continue;
      }
      // Exclusion wins, even when the set stands for every type.
      if (Excluded().Contains(type) || (!everyType && !Selectable().Contains(type))) continue;
      const int ownType = edo->GetElementTypeID();
      bool passes = false;
      // The shape tested depends on the type: axes and size marks by their line, a grid by its
      // plan box, the rest by their outline. An object without a line or outline is not selected.
      if (ownType == kSelAuxAxisType || ownType == kSelSizeMarkType || ownType == kSelAxisType) {
        const auto* line = SelectLineOf(*edo);
        passes = line && SelectLinePasses(*line, polygon, window);
      } else if (ownType == kSelAxisGridType) {
        geom::THVNMultiPolygon2d outline;
        outline.Add(geom::THVNPolygon2d::FromBox(SelectPlanBox(*edo)));
        passes = SelectOutlinePasses(polygon, outline, window);
      } else if (auto outline = edo->GetOutline2d(); outline && outline->GetCount() > 0) {
        passes = SelectOutlinePasses(polygon, *outline, window);
      }
      if (passes) add(passing(edo));
    }
  }
  if (FRubberBand) FRubberBand->Clear();
  FSegments.clear();
  FDrawingPolygon = -1;
  if (const auto data = SelectData()) {
    // Handed over before the polygons are cleared at the end.
    data->SetSelectionPolygon(&FPolygons);
    if (IsPolygonMode()) data->SetByPolygon(1);
  }
  FPolygons.Clear();
}

// ---- keys and ending ----

void TMXTBaseMultiSelectState::AskDiscardPolygon() {
  // Any answer but yes keeps the polygon as it is, and drawing goes on.
  if (base::ConfirmDlg(kMsgInvalidSelectPolygon) != base::kMrYes) return;
  if (FDrawingPolygon >= 0) {
    if (FRubberBand)
      for (geom::THVNLine2d* s : FSegments) FRubberBand->RemoveLine(s);
    FSegments.clear();
    // Only the polygon being drawn is removed; those already closed stay for the selection.
    FPolygons.Delete(FDrawingPolygon);
    FDrawingPolygon = -1;
  }
  SetStep(0);
}

void TMXTBaseMultiSelectState::LeavePolygonMode() {
  auto params = GetParams();
  if (!params.empty()) params.front() = 0;
  // The base version is called because this class's SetParams would also drop the drawing, which
  // callers handle themselves.
  TMXTSelectState::SetParams(std::move(params));
  if (auto* service = GetEditorService()) service->NotifyUpdate();
  SwitchSnap(false);
}

void TMXTBaseMultiSelectState::DoCancel(bool& done) {
  auto* service = GetEditorService();
  if (IsPolygonMode()) {
    // Cancel works in stages. With one open valid polygon, the first call closes it, the second
    // selects with it and so empties the list, and the third arrives here and leaves polygon mode.
    if (FPolygons.GetCount() == 0) {
      LeavePolygonMode();
      if (FRubberInScene)
        if (auto* scene = SelectSceneOf(service)) {
          // The object is kept and just taken out of the scene; SetParams adds it again when
          // polygon mode returns.
          scene->RemoveSceneObject(FRubberBand.get());
          FRubberInScene = false;
        }
      done = true;
      return;
    }
    done = false;
    if (FDrawingPolygon < 0) {
      // Drawn polygons select as windows, so objects must lie wholly inside, except for axes of an
      // opened grid.
      SelectInArea(true, 1);
      SetStep(0);
      if (const auto data = SelectData()) data->SetByPolygon(1);
      if (FinishAfterSelect && service) service->CancelRootInput();
    } else if (geom::THVNIntersectFunc2d::PolyValidState(FPolygons.GetItems(FDrawingPolygon)) !=
               geom::TPolyValidState::Valid) {
      AskDiscardPolygon();
    } else {
      CloseDrawingPolygon();
      SetStep(0);
    }
    if (service) service->Refresh();
    return;
  }
  SetStep(0);
  FBoxStarted = false;
  if (service) {
    service->HideRubberBand();
    service->Refresh();
  }
  TMXTSelectState::DoCancel(done);
}

void TMXTBaseMultiSelectState::DoConfirm(bool& done) {
  if (IsPolygonMode()) {
    // Confirming in polygon mode throws the drawn polygons away without selecting; the base then
    // clears the selection too.
    DropDrawing();
    LeavePolygonMode();
  }
  TMXTSelectState::DoConfirm(done);
}

void TMXTBaseMultiSelectState::ResetInput() {
  DropDrawing();
  auto params = GetParams();
  if (!params.empty() && params.front() == 1) {
    params.front() = 0;
    TMXTSelectState::SetParams(std::move(params));
  }
  SwitchSnap(false);
  FBoxStarted = false;
  if (auto* service = GetEditorService()) service->HideRubberBand();
  SetCursor(kCursorDropped);
}

bool TMXTBaseMultiSelectState::TryPrepareState(const TMXTCommandStatePtr& newState) {
  // A new state of priority 2 or higher leaves an open box or polygon untouched; a lower one
  // resets all input.
  if (newState && newState->GetPriority() < 2) ResetInput();
  return TMXTSelectState::TryPrepareState(newState);
}

void TMXTBaseMultiSelectState::SetParams(std::vector<std::int32_t> params) {
  // Read before the base call replaces the parameters, since leaving polygon mode shows only in
  // the comparison.
  const bool wasPolygon = IsPolygonMode();
  TMXTSelectState::SetParams(std::move(params));
  auto* service = GetEditorService();
  if (service) service->NotifyUpdate();
  const bool polygon = IsPolygonMode();
  SwitchSnap(polygon);
  if (wasPolygon && !polygon) {
    DropDrawing();
    if (service) service->HideRubberBand();
  } else if (polygon) {
    // An open box cannot go on in polygon mode and is abandoned. The flag keeps the rubber band
    // from being added to the scene twice when the mode is set again.
    FBoxStarted = false;
    if (service) service->HideRubberBand();
    auto* rubber = Rubber();
    rubber->SetVisible(true);
    if (!FRubberInScene)
      if (auto* scene = SelectSceneOf(service)) {
        scene->AddSceneObject(rubber);
        FRubberInScene = true;
      }
  }
}

void TMXTBaseMultiSelectState::Changed(std::uint8_t code) {
  TMXTSelectState::Changed(code);
  // Code 1 turns snapping on in polygon mode. Outside that mode it turns it off, as other non-zero
  // codes do, and code 0 leaves it alone.
  if (code == 1 && IsPolygonMode())
    SwitchSnap(true);
  else if (code != 0)
    SwitchSnap(false);
}

void TMXTBaseMultiSelectState::Activate() {
  TMXTSelectState::Activate();
  SwitchSnap(false);
}

// ---- TMXTMultiSelectState ----

std::vector<std::string> TMXTMultiSelectState::ClassNameChain() const {
  auto chain = TMXTBaseMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTMultiSelectState");
  return chain;
}

void TMXTMultiSelectState::DoMouseUp(TMXTMouseButton button, TMXTShiftState shift,
                                     TMXTScreenPoint pt) {
  TMXTBaseMultiSelectState::DoMouseUp(button, shift, pt);
  const auto& selection = GetSelSetService();
  // Checked after the base has completed a box. The count covers the whole selection, so objects
  // selected earlier end the input as well.
  if (FinishWhenSelected && selection && selection->GetCount() > 0)
    if (auto* service = GetEditorService()) service->CancelRootInput();
}

void TMXTMultiSelectState::Activate() {
  TMXTBaseMultiSelectState::Activate();
  if (const auto& selection = GetSelSetService()) selection->SetSelMode(3);
}

// ---- TMXTDynPointSelectState ----

TMXTDynPointSelectState::TMXTDynPointSelectState()
    : FPointsObject(std::make_unique<view::scene::TMXTPoints3D>()) {}

TMXTDynPointSelectState::~TMXTDynPointSelectState() {
  if (auto* host = GetEventHost()) host->SetActive(false);
  if (auto* service = GetEditorService())
    if (auto* snap = service->GetSnapProvider()) snap->SetExplicitEnabled(false);
}

std::vector<std::string> TMXTDynPointSelectState::ClassNameChain() const {
  auto chain = TMXTSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTDynPointSelectState");
  return chain;
}

void TMXTDynPointSelectState::ClearPoints() {
  FPoints.clear();
  FPointsObject->Clear();
}

void TMXTDynPointSelectState::Restart() {
  TMXTSelectState::Restart();
  SnapSource = 0;
  SetStep(0);
  if (auto* host = GetEventHost()) host->SetActive(true);
  auto* service = GetEditorService();
  if (auto* snap = service ? service->GetSnapProvider() : nullptr) {
    // One of the two ways of snapping is on: either the provider works by itself, or it is in
    // explicit mode and DoMouseMove hands it its candidates.
    snap->SetEnabled(UsesSnap());
    snap->SetExplicitEnabled(!UsesSnap());
  }
}

void TMXTDynPointSelectState::DoMouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                          TMXTScreenPoint pt) {
  auto* service = GetEditorService();
  if (!service || button != TMXTMouseButton::Left) return;
  const geom::THVNPoint3d world = service->ScreenToWorkPlane(pt.X, pt.Y);
  geom::THVNPoint3d result;
  int n = 0;
  double m = 0;
  bool have = FindPlainSnapPoint(world, result, n, m);
  // Without a snap point the click counts only if AcceptUnsnapped allows it.
  if (!have && AcceptUnsnapped) {
    result = world;
    have = true;
  }
  // With Shift the callback may move the point, and it can also supply one where nothing snapped
  // and unsnapped points are not accepted.
  if ((shift & kShiftKey) && OnSnapAdjust) {
    geom::THVNPoint3d adjusted = result;
    if (OnSnapAdjust(result, shift, adjusted)) {
      result = adjusted;
      have = true;
    }
  }
  if (have)
    DoMouseDownAt(pt, result, n, m, shift);
  else
    SetCursor(0);
}

void TMXTDynPointSelectState::DoMouseDownAt(TMXTScreenPoint screenPt,
                                            const geom::THVNPoint3d& worldPt, double callerValue,
                                            double baseAngle, TMXTShiftState /*shift*/) {
  // The answer is not needed: the callbacks get FPickedEDO as it is, and it may be nil.
  PickAt(screenPt);
  std::string message;
  // A refused point is reported to OnPoint with 0 and is neither stored nor counted as a step.
  if (OnCheck && !OnCheck(FPickedEDO, worldPt, message)) {
    base::ShowPrompt(message.empty() ? RefusalMessage : message);
    if (OnPoint) OnPoint(FPickedEDO, worldPt, 0);
    return;
  }
  if (auto* host = GetEventHost()) host->SetBasePoint(worldPt, callerValue, baseAngle);
  FPoints.push_back(worldPt);
  FPointsObject->AddPoint3D(worldPt);
  SetStep(Step() + 1);
  auto* service = GetEditorService();
  if (auto* snap = service ? service->GetSnapProvider() : nullptr)
    if (snap->IsEnabled() || snap->IsExplicitEnabled()) snap->SetBasePoint(worldPt);
  // Called after the point is stored and before the input can end, so the receiver learns of the
  // last point first.
  if (OnPoint) OnPoint(FPickedEDO, worldPt, 1);
  // Reaching PointsWanted ends the input through the outer state; DoCancel then answers done
  // because enough points are there.
  if (static_cast<int>(FPoints.size()) >= PointsWanted)
    if (auto outer = GetOuterState()) outer->CancelInput();
}

void TMXTDynPointSelectState::DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) {
  auto* service = GetEditorService();
  if (!service) return;
  SetCursor(PickAt(pt) ? kCursorPickable : kCursorDynInput);
  auto* snap = service->GetSnapProvider();
  TMXTElementDrawObj* source = nullptr;
  // With SnapSource 1 the first selected object offers the snap points, otherwise the object under
  // the cursor does, also when nothing is selected.
  const auto& selection = GetSelSetService();
  if (SnapSource == 1 && selection && selection->GetCount() > 0)
    source = selection->GetItem(0);
  else
    source = FPickedEDO;
  std::optional<int> savedRange;
  if (snap && source) {
    if (SnapKinds != 0) snap->SetSnapKinds(SnapKinds);
    if (source == FPickedEDO) {
      // The wider range applies to this one search; the old value is put back further down.
      savedRange = snap->GetHighlightRange();
      snap->SetHighlightRange(30);
    }
    if (!UsesSnap()) snap->AddCandidate(source);
  }
  const geom::THVNPoint3d world = service->ScreenToWorkPlane(pt.X, pt.Y);
  geom::THVNPoint3d result;
  int n = 0;
  double m = 0;
  const bool found = FindPlainSnapPoint(world, result, n, m);
  bool usable = found || AcceptUnsnapped;
  if (usable && OnCheck) {
    std::string message;
    // The same check as on a click, so the cursor shows beforehand whether the point would be
    // accepted. The message is dropped here.
    usable = OnCheck(FPickedEDO, found ? result : world, message);
  }
  SetCursor(usable ? kCursorSnap : kCursorPointInput);
  if (auto* host = GetEventHost()) {
    host->SetPrompt(GetStepPromptText());
    // Once a point exists a line runs from the last one to the cursor; before that the cursor
    // position itself is shown as the base point.
    if (!FPoints.empty())
      host->AddLine(FPoints.back(), world, 2, 0, 0, 0, 0);
    else
      host->SetBasePoint(world, n, m);
  }
  if (snap) snap->SetHighlightRange(savedRange.value_or(0));
  if (OnMove) OnMove(shift, pt);
}

void TMXTDynPointSelectState::DoConfirm(bool& done) {
  TMXTSelectState::DoConfirm(done);
  // Overrides the base's answer: with points collected, the first confirm discards them and the
  // state goes on, and a second one ends it.
  done = FPoints.empty();
  if (done) return;
  if (auto* service = GetEditorService())
    if (auto* snap = service->GetSnapProvider()) snap->SetExplicitEnabled(true);
  ClearPoints();
}

void TMXTDynPointSelectState::DoCancel(bool& done) {
  TMXTSelectState::DoCancel(done);
  // Ends when there is nothing to discard or the input is complete. With PointsWanted 2 and one
  // point placed, the first cancel drops that point and the second ends the state.
  done = FPoints.empty() || static_cast<int>(FPoints.size()) >= PointsWanted;
  if (done) return;
  if (auto* service = GetEditorService())
    if (auto* snap = service->GetSnapProvider()) snap->SetExplicitEnabled(true);
  ClearPoints();
}

// ---- registration ----

void RegisterSelectStates() {
  // The names must match those the states are requested by; a state requested by a name that is
  // not registered comes back nil.
  RegisterCommandState("TMXTSelectState", [] { return std::make_shared<TMXTSelectState>(); });
  RegisterCommandState("TMXTBaseMultiSelectState",
                       [] { return std::make_shared<TMXTBaseMultiSelectState>(); });
  RegisterCommandState("TMXTMultiSelectState",
                       [] { return std::make_shared<TMXTMultiSelectState>(); });
  RegisterCommandState("TMXTDynPointSelectState",
                       [] { return std::make_shared<TMXTDynPointSelectState>(); });
}

}  // namespace mxt
