/*
 * Implements drawn walls, insulating walls with their layers, and piers: their cached dimensions,
 * solids, edit checks and validity checks. For both wall kinds LoadProps evaluates the four end
 * elevations and CacheProps reads thickness and axis offset into one value set, which the
 * registered getters, solids and checks then read. A layer keeps just its thickness and takes
 * line, elevations and position from the parent wall. Changing or deleting a wall also deletes
 * bounded rooms that no longer close. The functions at the end register the classes and the
 * nearest-layer lookup.
 */
#include "model/elements/wall_elements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_materials.h"
#include "model/core/elevation_checks.h"
#include "model/core/list_wrapper.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/draw_operations.h"
#include "model/elements/element_helpers.h"
#include "model/elements/foundation_elev_refs.h"
#include "model/elements/room_element.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

constexpr int kWallPierType = 3;
// The same number for which unit_records.cpp picks the insulating wall calculator.
constexpr int kWallInsulatingUnitType = 86;

// A null edit value is checked as empty text.
std::string WallTextOf(const base::Variant& value) {
  return value.IsNull() ? std::string() : value.AsString();
}

TPropFloatGetter Getter(std::function<double(const TMXTElementDrawObj&)> read) {
  // An object that is not a drawn element reads as 0. The cast tests the common base class alone;
  // the passed reader must deal with the concrete class itself.
  return [read](TMXTUpdateAbleObject* object) {
    auto* edo = dynamic_cast<TMXTElementDrawObj*>(object);
    return edo ? read(*edo) : 0.0;
  };
}

std::unique_ptr<geom::THVNPolyhedron3d> LineSolid(const geom::THVNCustomLine2d& axis, double width,
                                                  double axisOffset, double startBottom,
                                                  double startTop, double endBottom, double endTop,
                                                  bool flag) {
  return std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakeLineWall(axis, width, axisOffset, startBottom, startTop, endBottom, endTop, flag));
}

// The wall edit rules shared by walls and insulating walls: Thickness against AxisOffset,
// and the end elevations against each other.
bool CheckWallEdit(const TMXTCustomModelEdo& edo, const TMXTWallValues& values,
                   const geom::THVNCustomLine2d* axis, const zeb::IZEBField& field,
                   const base::Variant& value, std::string& message) {
  const std::string name = field.Name();
  const std::string text = WallTextOf(value);
  // Names containing "Elev" go to the elevation check further down; the search is case-sensitive.
  // Other fields are finished inside this branch.
  if (name.find("Elev") == std::string::npos) {
    std::int32_t number = 0;
    const auto& props = edo.GetPropValues();
    // A null AxisOffset skips the test because it is cached as half the thickness and so cannot
    // exceed it.
    if (base::SameText(name, "Thickness") && props && props->HasField("AxisOffset") &&
        !props->IsNull("AxisOffset")) {
      // Equality is allowed: with an offset of 120, a thickness of 120 passes and 100 is refused.
      // Text that is not a whole number gets the same message.
      if (!ReadWholeInteger(text, number) || number < values.AxisOffset) {
        message = kMsgWallThicknessBelowOffset;
        return false;
      }
    } else if (base::SameText(name, "AxisOffset")) {
      // The mirror of the thickness rule, so the axis stays within the wall whichever of the two
      // fields is edited.
      if (!ReadWholeInteger(text, number) || number > values.Thickness) {
        message = kMsgWallOffsetAboveThickness;
        return false;
      }
    }
    return true;
  }
  // The cast is there to reach the elevation calculator, which a const element does not hand out.
  auto& self = const_cast<TMXTCustomModelEdo&>(edo);
  const geom::THVNVector2d start = axis ? axis->StartPt() : geom::THVNVector2d{};
  const geom::THVNVector2d end = axis ? axis->EndPt() : geom::THVNVector2d{};
  return MXTEDOCommon::CheckElevField(
      self.GetElevCalculator(), name, text, values.StartTopElev, values.StartBottomElev,
      values.EndTopElev, values.EndBottomElev, MXTElementDrawObj::GetElementTypeDescription(edo),
      start, end, message);
}

// After a shape change of a wall that may notify (not hidden, its model not loading): the
// rooms it bounds that fail the test go. The collector looks where the wall stood before the
// change as well, so that a wall moved away from its room still finds it.
void DropRoomsAfterChange(TMXTElementDrawObj& wall, TMXTUpdateAbleObject* sender,
                          bool (*stillClosed)(TMXTRoomEDO&)) {
  if (!wall.CanNotify() || wall.GetStateBit1() || wall.IsLoading() ||
      !dynamic_cast<TMXTShape*>(sender))
    return;
  std::vector<TMXTRoomEDO*> rooms;
  MXTRoomElements::CollectRoomsOfEDO(&wall, rooms, 0, 1);
  // Each room is judged by the test passed in: ordinary walls ask whether the region is closed,
  // insulating walls have it rebuilt.
  for (TMXTRoomEDO* room : rooms)
    if (room && !room->IsDeleted() && !stillClosed(*room)) room->Delete(0);
}

// Deletes the wall (deleteWall), then the rooms it bounded that can no longer be rebuilt
// from the walls left.
template <class F>
void DeleteWithRooms(TMXTElementDrawObj& wall, F deleteWall) {
  // The rooms are collected while the wall is still in place, because the search starts from it. A
  // hidden or loading wall collects none and is just deleted.
  std::vector<TMXTRoomEDO*> rooms;
  if (!wall.GetStateBit1() && !wall.IsLoading())
    MXTRoomElements::CollectRoomsOfEDO(&wall, rooms, 1, 0);
  deleteWall();
  // Runs after the deletion, so the rebuild works without the wall. Nothing from here on touches
  // the wall itself.
  for (TMXTRoomEDO* room : rooms)
    if (room && !room->IsDeleted() && !room->RebuildRegionFromWalls(false)) room->Delete(0);
}

bool RegionClosed(TMXTRoomEDO& room) {
  return room.IsRegionClosed();
}
// Unlike RegionClosed this is no plain query: it has the room rebuild its region and answers
// whether that worked.
bool WallRegionRebuilt(TMXTRoomEDO& room) {
  return room.RebuildRegionFromWalls(false);
}

}  // namespace

// ---- shared values ----

void TMXTWallValues::Load(TMXTCustomModelEdo& edo, IPropValues* propValues) {
  // The order matters. The start elevations are evaluated first, then the calculator is moved to
  // the line's end for the other two. An expression that depends on position would otherwise give
  // the same value at both ends.
  edo.EvaluateElevProp(propValues, "StartPtTopElev", StartTopElev);
  edo.EvaluateElevProp(propValues, "StartPtBottomElev", StartBottomElev);
  edo.MoveElevCalculatorToLineEnd();
  edo.EvaluateElevProp(propValues, "EndPtTopElev", EndTopElev);
  edo.EvaluateElevProp(propValues, "EndPtBottomElev", EndBottomElev);
}

void TMXTWallValues::Cache(IPropValues* propValues) {
  // Null properties leave the values cached earlier untouched.
  if (!propValues) return;
  // The stored values: the registered getters of the same names answer what is cached here.
  Thickness = propValues->HasField("Thickness") ? propValues->GetStoredInteger("Thickness") : 0;
  // A null or absent offset centres the axis. Dividing by 2.0 keeps the half: a thickness of 125
  // gives 62.5.
  AxisOffset = propValues->HasField("AxisOffset") && !propValues->IsNull("AxisOffset")
                   ? propValues->GetStoredFloat("AxisOffset")
                   : Thickness / 2.0;
}

bool TMXTWallValues::BodyHeightValid() const {
  // The message is dropped; callers here need just the yes or no.
  std::string message;
  return MXTEDOCommon::CheckBodyHeight(message, StartTopElev, StartBottomElev, EndTopElev,
                                       EndBottomElev);
}

// ---- wall base ----

const geom::THVNCustomLine2d* TMXTCustomWallEDO::GetLine() const {
  // Null when there is no line shape, so users of the axis test it first.
  auto* line = MXTShapeKinds::AsLineShape(GetShape());
  return line ? line->GetLine() : nullptr;
}

bool TMXTCustomWallEDO::HasLength() const {
  // A line whose ends coincide bounds no solid, so it counts as having no length to build on.
  const auto* line = GetLine();
  return line && line->Length() != 0;
}

void TMXTCustomWallEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTCustomWallEDO::GetStartTopElev), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTCustomWallEDO::GetEndTopElev), 1);
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTCustomWallEDO::GetStartBottomElev),
                         1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTCustomWallEDO::GetEndBottomElev), 1);
  // Width has a getter here while Cache reads the stored Thickness field, so the two names are
  // served by different routes.
  values->RegisterGetter("Width", FloatGetterOf(&TMXTCustomWallEDO::GetWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTCustomWallEDO::GetAxisOffset), 1);
  values->EndRegister();
}

void TMXTCustomWallEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  FValues.Load(*this, propValues);
}

void TMXTCustomWallEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  FValues.Cache(propValues);
}

TMXTElementTypeSet TMXTCustomWallEDO::GetTypeSet() const {
  TMXTElementTypeSet set{ett::Wall, ett::InsulatingWall};
  // The element's own type is added as well, for a class registered under a type other than these
  // two.
  set.Include(GetElementTypeID());
  return set;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomWallEDO::Build3DBody(bool plain, double) {
  // The answer is an empty solid, not null. In TMXTWallEDO::Build3DBody null has its own meaning,
  // a failed deduction.
  if (!HasLength()) return std::make_unique<geom::THVNPolyhedron3d>();
  double width = GetWidth();
  // A wall thinner than 2, one without thickness included, is built 10 wide so that there is
  // something to show.
  if (width < 2) width = 10;
  const auto& v = FValues;
  // Both ends are tested with exact equality, since one flat end is enough to need the fallback
  // below.
  const bool flatEnd = v.StartTopElev == v.StartBottomElev || v.EndTopElev == v.EndBottomElev;
  if (v.BodyHeightValid() && !flatEnd)
    return LineSolid(*GetLine(), width, GetAxisOffset(), v.StartBottomElev, v.StartTopElev,
                     v.EndBottomElev, v.EndTopElev, plain);
  // A flat end gets 4 mm of height (a face of no height bounds no solid) and an upside-down
  // end is turned over, so that the wall still shows where it stands.
  const double g = v.StartTopElev == v.StartBottomElev ? 2 : 0;
  // The far end is treated on its own. Top and bottom both at 3000 give h = 2 and a face from 2998
  // to 3002; a top of 0 under a bottom of 3000 is turned over to 0 to 3000, with h = 0.
  const double h = v.EndTopElev == v.EndBottomElev ? 2 : 0;
  return LineSolid(
      *GetLine(), width, GetAxisOffset(), std::min(v.StartTopElev, v.StartBottomElev) - g,
      std::max(v.StartTopElev, v.StartBottomElev) + g, std::min(v.EndTopElev, v.EndBottomElev) - h,
      std::max(v.EndTopElev, v.EndBottomElev) + h, plain);
}

bool TMXTCustomWallEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                       std::string& message) const {
  // The base rules come first, then the rules shared with insulating walls, and last the openings,
  // which rely on the value having passed the shared check.
  if (!TMXTCustomModelEdo::CheckPropValue(field, value, message)) return false;
  if (!CheckWallEdit(*this, FValues, GetLine(), field, value, message)) return false;
  const std::string name = field.Name();
  if (name.find("Elev") == std::string::npos || GetElementTypeID() != ett::Wall) return true;
  // The openings in the wall must keep some of their height inside the new wall.
  TMXTWallValues changed = FValues;
  // Points into the copy, so the new elevation is tried out without touching the wall's cached
  // values.
  double* target = nullptr;
  bool atEnd = false;
  if (base::SameText(name, "StartPtTopElev"))
    target = &changed.StartTopElev;
  else if (base::SameText(name, "StartPtBottomElev"))
    target = &changed.StartBottomElev;
  else if (base::SameText(name, "EndPtTopElev"))
    target = &changed.EndTopElev, atEnd = true;
  else if (base::SameText(name, "EndPtBottomElev"))
    target = &changed.EndBottomElev, atEnd = true;
  // A field with "Elev" in its name that is none of the four ends has no effect on this test.
  if (!target || !GetLine()) return true;
  auto& evaluator = const_cast<TMXTCustomWallEDO&>(*this).GetElevCalculator();
  // The text is evaluated at the end being edited, since an elevation may depend on the place.
  evaluator.SetPoint(atEnd ? GetLine()->EndPt() : GetLine()->StartPt());
  try {
    evaluator.Evaluate(WallTextOf(value), *target);
  } catch (const std::exception&) {
    // CheckElevField evaluated the same text and let it pass.
  }
  // The calculator belongs to the element and outlives this check, so it is put back at the start
  // point.
  if (atEnd) evaluator.SetPoint(GetLine()->StartPt());
  // The wall is taken as one band from its lower bottom to its higher top. On a sloping wall an
  // opening is therefore tested against the whole range, not against the height where it stands.
  const double low = std::min(changed.StartBottomElev, changed.EndBottomElev);
  const double high = std::max(changed.StartTopElev, changed.EndTopElev);
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = GetSubEDO(i);
    // Only sub elements of types 4 to 9 are held to the rule.
    if (!sub || sub->GetElementTypeID() < 4 || sub->GetElementTypeID() > 9) continue;
    const TMXTBox3d box = sub->GetBox();
    // Partial overlap is enough. In a wall from 0 to 3000 an opening from 2500 to 4000 passes;
    // once the top is lowered to 900, an opening from 900 to 2400 is refused.
    if (!(box.MaxZ > low + kTol && box.MinZ < high - kTol)) {
      message = kMsgSubElevInvalid;
      return false;
    }
  }
  return true;
}

bool TMXTCustomWallEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  const auto& v = FValues;
  // One end without height is accepted, so a wall may taper from 3000 to 0. Refused are an
  // upside-down end and a wall that is flat at both ends.
  if (v.StartTopElev < v.StartBottomElev || v.EndTopElev < v.EndBottomElev ||
      (v.StartTopElev == v.StartBottomElev && v.EndTopElev == v.EndBottomElev)) {
    MXTEDOCommon::AddEDOError(errors, MXTEDOCommon::kTopBelowBottom, this);
    return false;
  }
  return true;
}

TMXTEDOErrorSet TMXTCustomWallEDO::CheckOwnValidity(TMXTElementDrawObj*& /*other*/) {
  // The fault lies in the wall alone, so no other element is named.
  if (!FValues.BodyHeightValid()) return OneEDOFault(kErrBodyHeight);
  return {};
}

bool TMXTCustomWallEDO::IsParentOfRecord(const zeb::IZEBRecord& edoRow) const {
  // A null parent field matches no wall; otherwise the row belongs to the wall whose drawn ID it
  // names.
  return edoRow.HasField("EDOPID") && !edoRow.IsNull("EDOPID") &&
         edoRow.GetAsInteger("EDOPID") == GetEDOID();
}

// ---- wall ----

void TMXTCustomWallEDO::Delete(int flag) {
  // The lambda lets the helper run the base deletion between collecting the rooms and testing
  // them.
  DeleteWithRooms(*this, [&] { TMXTCustomModelEdo::Delete(flag); });
}

void TMXTWallEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  // The base class handles the change first, so the room test meets the wall in its new state.
  TMXTCustomWallEDO::Changed(sender, info);
  DropRoomsAfterChange(*this, sender, RegionClosed);
  // A wall being drawn has the scene objects of what stands in its box rebuilt: ribbon
  // windows along it, and the other elements there.
  if (CanNotify()) {
    TMXTEDODrawOperator::RefreshRibbonOpeningsAlongWall(this);
    TMXTEDODrawOperator::RefreshDependentAxisObjects(this);
  }
}

void TMXTInsulatingWallEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  TMXTComplexElementEDO::Changed(sender, info);
  // Differs from TMXTWallEDO in the test used: rooms along an insulating wall must be rebuilt from
  // their walls, not merely be closed.
  DropRoomsAfterChange(*this, sender, WallRegionRebuilt);
  if (CanNotify()) {
    TMXTEDODrawOperator::RefreshRibbonOpeningsAlongWall(this);
    TMXTEDODrawOperator::RefreshDependentAxisObjects(this);
  }
}

void TMXTInsulatingWallEDO::Delete(int flag) {
  // Same sequence as for ordinary walls, around this class's own base deletion.
  DeleteWithRooms(*this, [&] { TMXTComplexElementEDO::Delete(flag); });
}

std::int32_t TMXTWallEDO::GeoType() const {
  // -1 covers a wall without an element record, without a geometry row, or with an absent or null
  // Type.
  if (!GetElementRecord()) return -1;
  auto geo = GetGeoRecord();
  if (!geo || !geo->HasField("Type") || geo->IsNull("Type")) return -1;
  return geo->GetAsInteger("Type");
}

bool TMXTWallEDO::IsConcrete() const {
  // A wall whose type carries no material is no concrete wall.
  const auto& values = GetPropValues();
  // Tested first so that MXTEDOCommon::IsConcreteElement is asked only about walls that have the
  // field.
  if (!values || !values->HasField("Material")) return false;
  return MXTEDOCommon::IsConcreteElement(*this);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTWallEDO::Build3DBody(bool plain, double hostThickness) {
  auto body = TMXTCustomWallEDO::Build3DBody(plain, hostThickness);
  // The deduction is made for a concrete wall's true body. A plain request, a loading wall and a
  // wall of other material keep the full solid.
  if (plain || !body || IsLoading() || !IsConcrete()) return body;
  for (TMXTElementDrawObj* other : ElementsInBox(*this, GetBox())) {
    auto* wall = dynamic_cast<TMXTWallEDO*>(other);
    // Only a type 253 wall that is not concrete is cut out; concrete neighbours leave this body
    // whole.
    if (!wall || wall == this || wall->IsLoading() || !wall->IsType253Wall() || wall->IsConcrete())
      continue;
    // The masonry wall's own band: its deducted body would ask this wall again.
    auto cut = wall->TMXTCustomWallEDO::Build3DBody(true, hostThickness);
    // The subtraction changes body in place, so each neighbour is cut from what the ones before it
    // left.
    if (cut &&
        !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract, 1))
      return nullptr;  // a deduction that cannot be made leaves no true body
  }
  return body;
}

bool TMXTWallEDO::GetMaxTopOfParallelWalls(bool virtualWalls, double& top) const {
  // Lower than any real elevation, so the first match replaces it. When the answer is false this
  // value may be what is left in top, so callers must test the answer before using it.
  top = -1.7e308;
  // Walls of other kinds, and walls without a line, get no search at all.
  if (!IsType253Wall() || !GetLine()) return false;
  auto& self = const_cast<TMXTWallEDO&>(*this);
  auto own = self.GetOutline2d();
  if (!own) return false;
  bool found = false;
  for (TMXTElementDrawObj* other : ElementsInBox(*this, self.GetBox())) {
    auto* wall = dynamic_cast<TMXTWallEDO*>(other);
    // The flag picks the neighbours to look for: virtual walls when set, concrete walls when not.
    if (!wall || wall == this || wall->GetElementTypeID() != ett::Wall ||
        (virtualWalls ? !wall->IsVirtualWall() : !wall->IsConcrete()) || !wall->GetLine())
      continue;
    // The cheap direction test comes before the outlines are fetched and compared.
    if (!geom::THVNPositionFunc2d::IsParallel(*GetLine(), *wall->GetLine(),
                                              geom::kParallelTolerance))
      continue;
    auto outline = wall->GetOutline2d();
    if (!outline) continue;
    const auto position = geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(*outline, *own);
    if (static_cast<int>(position) == 0 || static_cast<int>(position) == 2) continue;
    found = true;
    // The highest neighbour wins: tops of 2800 and 3000 answer 3000.
    top = std::max(top, wall->GetBox().MaxZ);
  }
  return found;
}

bool TMXTWallEDO::GetMaxTopOfParallelConcreteWalls(double& top) const {
  return GetMaxTopOfParallelWalls(false, top);
}

bool TMXTWallEDO::GetMaxTopOfParallelVirtualWalls(double& top) const {
  return GetMaxTopOfParallelWalls(true, top);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTWallEDO::BuildAuxBody() {
  // A body supplied by the base class takes precedence; the slab below is built only when there is
  // none.
  if (auto base = TMXTCustomWallEDO::BuildAuxBody()) return base;
  double top = 0;
  if (!GetMaxTopOfParallelConcreteWalls(top)) return nullptr;
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return nullptr;
  // A thin slab over the wall's own outline, starting 25 above the highest parallel concrete wall
  // and 5 thick. A top of 3000 puts it from 3025 to 3030.
  return std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(*outline, top + 25, 5, true));
}

bool TMXTWallEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  // A type 253 wall paired with a concrete wall is passed over whichever of the two is asked, so
  // the answer does not depend on order. Where the type 253 wall is not concrete, Build3DBody cuts
  // the shared space out of the concrete one.
  if (auto* wall = dynamic_cast<TMXTWallEDO*>(&other))
    if ((IsType253Wall() && wall->IsConcrete()) || (wall->IsType253Wall() && IsConcrete()))
      return false;
  return MXTEDOValidation::CommonRelation(*this, other);
}

// ---- insulating wall and its layers ----

const geom::THVNCustomLine2d* TMXTInsulatingWallEDO::GetLine() const {
  auto* line = MXTShapeKinds::AsLineShape(GetShape());
  return line ? line->GetLine() : nullptr;
}

void TMXTInsulatingWallEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  using W = TMXTInsulatingWallEDO;
  // Builds a getter from a pointer to one cached value, so the fields below share one reader. The
  // static cast inside relies on these getters being registered for insulating walls alone.
  auto field = [](double TMXTWallValues::*member) {
    return Getter(
        std::function<double(const TMXTElementDrawObj&)>([member](const TMXTElementDrawObj& edo) {
          return static_cast<const W&>(edo).GetValues().*member;
        }));
  };
  values->BeginRegister();
  values->RegisterGetter("StartPtTopElev", field(&TMXTWallValues::StartTopElev), 1);
  values->RegisterGetter("EndPtTopElev", field(&TMXTWallValues::EndTopElev), 1);
  values->RegisterGetter("StartPtBottomElev", field(&TMXTWallValues::StartBottomElev), 1);
  values->RegisterGetter("EndPtBottomElev", field(&TMXTWallValues::EndBottomElev), 1);
  values->RegisterGetter(
      "Width",
      Getter(std::function<double(const TMXTElementDrawObj&)>([](const TMXTElementDrawObj& edo) {
        // Width is answered from the cached Thickness, converted because getters deliver a double.
        return static_cast<double>(static_cast<const W&>(edo).GetValues().Thickness);
      })),
      1);
  values->RegisterGetter("AxisOffset", field(&TMXTWallValues::AxisOffset), 1);
  values->EndRegister();
}

void TMXTInsulatingWallEDO::LoadProps(IPropValues* propValues) {
  TMXTComplexElementEDO::LoadProps(propValues);
  FValues.Load(*this, propValues);
}

void TMXTInsulatingWallEDO::CacheProps(IPropValues* propValues) {
  TMXTComplexElementEDO::CacheProps(propValues);
  FValues.Cache(propValues);
}

TMXTElementTypeSet TMXTInsulatingWallEDO::GetTypeSet() const {
  TMXTElementTypeSet set{ett::Wall, ett::InsulatingWall};
  set.Include(GetElementTypeID());
  return set;
}

// Also asked by the layers before they build their solids, so a wall without a valid body has no
// layer bodies either.
bool TMXTInsulatingWallEDO::IsBodyValid() const {
  const auto* line = GetLine();
  if (!line || !FValues.BodyHeightValid()) return false;
  // An arc of radius 2 or less is too tight to build. The limit is applied to arcs that pass
  // IsValidateArc.
  if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(line))
    if (arc->IsValidateArc() && arc->Radius() <= 2) return false;
  return true;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTInsulatingWallEDO::Build3DBody(bool plain, double) {
  // There is no fallback solid as in TMXTCustomWallEDO: an invalid wall yields an empty one.
  if (!IsBodyValid()) return std::make_unique<geom::THVNPolyhedron3d>();
  const auto& v = FValues;
  return LineSolid(*GetLine(), v.Thickness, v.AxisOffset, v.StartBottomElev, v.StartTopElev,
                   v.EndBottomElev, v.EndTopElev, plain);
}

bool TMXTInsulatingWallEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                           std::string& message) const {
  if (!TMXTComplexElementEDO::CheckPropValue(field, value, message)) return false;
  // Only the shared rules follow; the test of openings against the new height belongs to
  // TMXTCustomWallEDO.
  return CheckWallEdit(*this, FValues, GetLine(), field, value, message);
}

bool TMXTInsulatingWallEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  // Equal top and bottom pass here, even at both ends, unlike in
  // TMXTCustomWallEDO::CheckOwnParent.
  if (FValues.StartTopElev < FValues.StartBottomElev ||
      FValues.EndTopElev < FValues.EndBottomElev) {
    MXTEDOCommon::AddEDOError(errors, MXTEDOCommon::kTopBelowBottom, this);
    return false;
  }
  return true;
}

TMXTEDOErrorSet TMXTInsulatingWallEDO::CheckOwnValidity(TMXTElementDrawObj*& /*other*/) {
  if (!FValues.BodyHeightValid()) return OneEDOFault(kErrBodyHeight);
  return {};
}

double TMXTInsulatingWallEDO::GetUnitAxisOffset(const TMXTInsulatingWallEDO& wall,
                                                const TMXTElementDrawObj& unit) {
  std::vector<double> thicknesses;
  int index = -1;
  for (int i = 0; i < wall.SubEDOCount(); ++i) {
    const auto* layer = dynamic_cast<const TMXTInsulatingWallUnitEDO*>(wall.GetSubEDO(i));
    // Other sub elements are skipped, so index counts layers and matches the thickness list rather
    // than the sub element list.
    if (!layer) continue;
    // Taken before the thickness is pushed, so it is this layer's own position.
    if (layer == &unit) index = static_cast<int>(thicknesses.size());
    thicknesses.push_back(layer->GetThickness());
  }
  const auto offsets = MXTWallElements::LayerAxisOffsets(wall.FValues.AxisOffset, thicknesses);
  // A unit that is not among the layers gets the offset behind the last one, where a further layer
  // would start. An offset of 100 with layers of 50 and 30 gives 20.
  return index >= 0 ? offsets[index] : wall.FValues.AxisOffset - MXTWallElements::Sum(thicknesses);
}

TMXTElementDrawObj* TMXTInsulatingWallEDO::FindNearestUnit(const geom::THVNVector2d& point) const {
  // A single sub element is returned without measuring, so it is found even when the wall has no
  // line.
  if (SubEDOCount() == 1) return GetSubEDO(0);
  if (SubEDOCount() == 0 || !GetLine()) return nullptr;
  TMXTElementDrawObj* nearest = nullptr;
  double best = 1.7e308;
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* unit = GetSubEDO(i);
    if (!unit || unit->GetRefKind() != 3) continue;
    // Cloned for each layer because Offset moves the line it is given, and the wall's own axis
    // must stay put.
    auto axis = GetLine()->Clone();
    // A layer whose axis cannot be placed has no known distance: no layer is named nearest,
    // and callers judge the wall as a whole.
    if (!geom::THVNOffsetFunc2d::Offset(*axis, -GetUnitAxisOffset(*this, *unit))) return nullptr;
    const double d = geom::THVNPositionFunc2d::DistanceTo(point, *axis);
    // The strict comparison keeps the earlier layer when two lie equally far away.
    if (d < best) {
      best = d;
      nearest = unit;
    }
  }
  return nearest;
}

double TMXTInsulatingWallUnitEDO::GetUnitAxisOffset() const {
  auto* wall = dynamic_cast<const TMXTInsulatingWallEDO*>(GetParentEDO());
  // A layer outside an insulating wall has nothing to measure from and answers 0.
  return wall ? TMXTInsulatingWallEDO::GetUnitAxisOffset(*wall, *this) : 0.0;
}

void TMXTInsulatingWallUnitEDO::CalcBox() {
  TMXTElementDrawObj* parent = GetParentEDO();
  TMXTShape* shape = parent ? parent->GetShape() : nullptr;
  if (!shape) {
    // Without a parent shape the box is turned inside out, its first corner beyond its second, so
    // it encloses nothing.
    AssignBox(TMXTBox3d{1, 1, 1, -1, -1, -1});
    return;
  }
  const auto* outline = shape->GetOutline();
  if (!outline || outline->GetCount() == 0) {
    TMXTCustomModelEdo::CalcBox();
    return;
  }
  // The box is that of the whole wall, not of the layer's own strip.
  AssignBox(shape->GetBox3d(*outline));
}

void TMXTInsulatingWallUnitEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  // Elevations are read from the parent at each request, so a layer holds no copy that could go
  // stale when the wall changes. Without an insulating wall as parent they read 0.
  auto wallValue = [](double TMXTWallValues::*member) {
    return Getter(
        std::function<double(const TMXTElementDrawObj&)>([member](const TMXTElementDrawObj& edo) {
          auto* wall = dynamic_cast<const TMXTInsulatingWallEDO*>(edo.GetParentEDO());
          return wall ? wall->GetValues().*member : 0.0;
        }));
  };
  values->BeginRegister();
  values->RegisterGetter("StartPtTopElev", wallValue(&TMXTWallValues::StartTopElev), 1);
  values->RegisterGetter("EndPtTopElev", wallValue(&TMXTWallValues::EndTopElev), 1);
  values->RegisterGetter("StartPtBottomElev", wallValue(&TMXTWallValues::StartBottomElev), 1);
  values->RegisterGetter("EndPtBottomElev", wallValue(&TMXTWallValues::EndBottomElev), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTInsulatingWallUnitEDO::GetThickness), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTInsulatingWallUnitEDO::GetUnitAxisOffset),
                         1);
  values->EndRegister();
}

void TMXTInsulatingWallUnitEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  // A property set without Thickness leaves the earlier value in place.
  if (propValues && propValues->HasField("Thickness"))
    FThickness = propValues->GetInteger("Thickness");
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTInsulatingWallUnitEDO::Build3DBody(bool plain, double) {
  auto* wall = dynamic_cast<TMXTInsulatingWallEDO*>(GetParentEDO());
  // The parent's check guards the dereference of GetLine below, since a wall without a line is not
  // valid.
  if (!wall || !wall->IsBodyValid()) return std::make_unique<geom::THVNPolyhedron3d>();
  const auto& v = wall->GetValues();
  // Line and elevations are the wall's, while thickness and axis offset are the layer's, so the
  // layers lie side by side along one axis.
  return LineSolid(*wall->GetLine(), FThickness, GetUnitAxisOffset(), v.StartBottomElev,
                   v.StartTopElev, v.EndBottomElev, v.EndTopElev, plain);
}

// ---- pier ----

void TMXTPierEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  // The getters answer the cached elevations, so a reader of TopElev gets the evaluated number and
  // not the stored expression.
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTPierEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTPierEDO::GetBottomElev), 1);
  values->EndRegister();
}

void TMXTPierEDO::LoadProps(IPropValues* propValues) {
  TMXTWallAssociateBaseEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
  // Remembers whether the top was entered as a plain number or as an expression. The stored text
  // is asked because the registered getter would answer a number in both cases.
  FTopIsNumber = propValues && propValues->HasField("TopElev") &&
                 MXTPropExprParser::IsNumericText(propValues->GetStoredString("TopElev"));
}

void TMXTPierEDO::CacheProps(IPropValues* propValues) {
  TMXTWallAssociateBaseEDO::CacheProps(propValues);
  if (!propValues) return;
  // Each size is taken over only if the property set has it; otherwise the former one stays.
  if (propValues->HasField("Len")) FLen = propValues->GetFloat("Len");
  if (propValues->HasField("Width")) FWidth = propValues->GetFloat("Width");
}

TMXTElementTypeSet TMXTPierEDO::GetTypeSet() const {
  TMXTElementTypeSet set{kWallPierType, 25};
  set.Include(GetElementTypeID());
  return set;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPierEDO::Build3DBody(bool plain, double) {
  auto outline = GetOutline2d();
  // Without an outline the answer is null, where the wall classes return an empty solid for what
  // they cannot build.
  if (!outline || outline->GetCount() == 0) return nullptr;
  return std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakePrism(*outline, FBottomElev, FTopElev - FBottomElev, plain));
}

bool TMXTPierEDO::GetRefPoint(geom::THVNVector2d& point) const {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return TMXTWallAssociateBaseEDO::GetRefPoint(point);
  // The centre of the first outline polygon's box: 0 to 400 by 100 to 300 gives (200, 200). It is
  // the place at which the pier is compared with its wall.
  const auto box = outline->GetItems(0).Box();
  point = {(box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2};
  return true;
}

TMXTLineShape* TMXTPierEDO::WallHost() const {
  TMXTElementDrawObj* parent = GetParentEDO();
  if (!parent) return nullptr;
  const int type = parent->GetElementTypeID();
  // Only the two wall types set height limits for a pier. For any other parent the null answer
  // makes the callers skip the wall comparison.
  if (type != ett::Wall && type != ett::InsulatingWall) return nullptr;
  return dynamic_cast<TMXTLineShape*>(parent->GetShape());
}

std::string TMXTPierEDO::CheckHeights(double top, double bottom) const {
  if (TMXTLineShape* host = WallHost()) {
    geom::THVNVector2d point;
    // The wall's elevations are taken at the pier's own place, so under a sloping top the limit
    // varies along the wall. Touching the limit is allowed.
    if (GetRefPoint(point) &&
        (top > host->GetTopElevAt(point) || bottom < host->GetBottomElevAt(point)))
      return kMsgPierOutsideWall;
  }
  // The tolerance of 0.001 lets a pier of no height pass despite rounding. This message comes
  // second to the one about the wall.
  if (bottom > top + 0.001) return kMsgPierBottomAboveTop;
  return {};
}

// Applies the rules of CheckHeights to the cached elevations, but reports both faults when both
// are present instead of stopping at the first.
bool TMXTPierEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  bool ok = true;
  if (TMXTLineShape* host = WallHost()) {
    geom::THVNVector2d point;
    if (GetRefPoint(point) &&
        (FTopElev > host->GetTopElevAt(point) || FBottomElev < host->GetBottomElevAt(point))) {
      MXTEDOCommon::AddEDOError(errors, kMsgPierOutsideWall, this);
      ok = false;
    }
  }
  if (FBottomElev > FTopElev + 0.001) {
    MXTEDOCommon::AddEDOError(errors, kMsgPierBottomAboveTop, this);
    ok = false;
  }
  return ok;
}

bool TMXTPierEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                 std::string& message) const {
  if (!TMXTWallAssociateBaseEDO::CheckPropValue(field, value, message)) return false;
  const bool top = base::SameText(field.Name(), "TopElev");
  if (!top && !base::SameText(field.Name(), "BottomElev")) return true;
  // Starts from the cached pair and replaces just the edited one, so the new value is judged
  // against the other as it stands.
  double newTop = FTopElev, newBottom = FBottomElev;
  auto& evaluator = const_cast<TMXTPierEDO&>(*this).GetElevCalculator();
  // The calculator is placed at the insert point first, because an elevation may depend on the
  // place.
  if (auto* point = dynamic_cast<TMXTPointShape*>(GetShape()))
    evaluator.SetPoint(point->GetInsertPoint2d());
  try {
    evaluator.Evaluate(WallTextOf(value), top ? newTop : newBottom);
  } catch (const std::exception& e) {
    // Text that cannot be evaluated is refused with the evaluator's own explanation. The wall edit
    // check can ignore such a failure because its text was evaluated before; here this is the
    // first evaluation.
    message = e.what();
    return false;
  }
  message = CheckHeights(newTop, newBottom);
  return message.empty();
}

TMXTEDOErrorSet TMXTPierEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTElementDrawObj* parent = GetParentEDO();
  auto* host = parent ? dynamic_cast<TMXTLineShape*>(parent->GetShape()) : nullptr;
  geom::THVNVector2d point;
  // A pier without a line-shaped parent or a reference point has nothing to be compared with and
  // reports no fault.
  if (!host || !host->GetLine() || !GetRefPoint(point)) return {};
  // Standing off the wall's length outweighs standing above it. The foot is taken on the
  // extended axis: on the axis itself it would always lie on the wall.
  const auto foot = geom::THVNPositionFunc2d::ClosestPointTo(point, *host->GetLine(), true);
  const bool off =
      static_cast<int>(geom::THVNPositionFunc2d::PointPosition(foot, *host->GetLine())) == 2;
  // The allowance is 0.1: under a wall top of 3000 a pier reaching 3000.05 is not reported, one
  // reaching 3001 is.
  const bool above = FTopElev - 0.1 > host->GetTopElevAt(point);
  // The wall is named as the other element just when a fault is found; otherwise the caller's
  // pointer is left alone.
  if (off || above) other = parent;
  if (!off && !above) return {};
  return OneEDOFault(off ? kErrPierOffWall : kErrPierAboveWall);
}

// Walls standing on a foundation (foundation_elev_refs.h).
void TMXTCustomWallEDO::UpdateRelatedElevRefs(std::int32_t floorID) {
  MXTFoundationElevRefs::RetargetOwnBottoms(*this, floorID);
}

void TMXTInsulatingWallEDO::UpdateRelatedElevRefs(std::int32_t floorID) {
  MXTFoundationElevRefs::RetargetOwnBottoms(*this, floorID);
}

namespace MXTWallElements {

double Sum(const std::vector<double>& values) {
  // An empty list gives 0, so a wall without layers places the next one at its own axis offset.
  double sum = 0;
  for (double v : values) sum += v;
  return sum;
}

std::vector<double> LayerAxisOffsets(double axisOffset, const std::vector<double>& thicknesses) {
  // The first layer lies on the wall's left edge; each next one starts where the ones
  // before it end.
  std::vector<double> offsets;
  // With an axis offset of 100 and layers of 50, 30 and 20 the offsets are 100, 50 and 20. The
  // result has one entry for each thickness, in the same order, which GetUnitAxisOffset relies on
  // when it indexes it.
  double before = 0;
  for (double t : thicknesses) {
    offsets.push_back(axisOffset - before);
    before += t;
  }
  return offsets;
}

void RegisterWallClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  // Ties each class to the element type it is made for. The layer has its own type, separate from
  // the insulating wall that holds it.
  RegisterEDOClass(EDOClassOf<TMXTWallEDO>("TMXTWallEDO"), ett::Wall);
  RegisterEDOClass(EDOClassOf<TMXTInsulatingWallEDO>("TMXTInsulatingWallEDO"), ett::InsulatingWall);
  RegisterEDOClass(EDOClassOf<TMXTPierEDO>("TMXTPierEDO"), kWallPierType);
  RegisterEDOClass(EDOClassOf<TMXTInsulatingWallUnitEDO>("TMXTInsulatingWallUnitEDO"),
                   kWallInsulatingUnitType);
}

void InstallNearestLayerFinder() {
  MXTEDOCommon::SetNearestLayerFinder(
      [](TMXTElementDrawObj& wall, const TMXTElementDrawObj& finish) -> TMXTElementDrawObj* {
        const auto* insulating = dynamic_cast<const TMXTInsulatingWallEDO*>(&wall);
        const IMXTLineShape* line = MXTShapeKinds::AsLineShape(finish.GetShape());
        // Null means that no layer is singled out: the host is no insulating wall, or the finish
        // has no line to measure from.
        if (!insulating || !line || !line->GetLine()) return nullptr;
        // The finish is represented by the middle of its line, so a long finish is assigned to one
        // layer as a whole.
        return insulating->FindNearestUnit(line->GetLine()->MiddlePt());
      });
}

void UninstallNearestLayerFinder() {
  // Clears the hook set by InstallNearestLayerFinder.
  MXTEDOCommon::SetNearestLayerFinder(nullptr);
}

}  // namespace MXTWallElements

}  // namespace mxt
