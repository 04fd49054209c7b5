/*
 * Turns the stored properties and outlines of slabs (cast-in-place, precast, spiral) and of the
 * openings in them into elevations, solids and boxes. Properties load first, elevations in
 * LoadProps and thickness in CacheProps, and the Build3DBody methods then raise the outline into a
 * prism, a sloped layer or a curved shell from those values. ApplyDeductions takes openings and
 * other elements out of a finished slab body, from the plan where it can and by solid subtraction
 * elsewhere. Openings keep no slab height of their own: they ask the parent slab for its top and
 * thickness. Changed and LoadProps keep a curved shape and the TopElev property in step, in
 * opposite directions. Plan sizes and elevations are in millimetres, while the TopElev property is
 * written in metres.
 */
#include "model/elements/slab_elements.h"

#include <algorithm>
#include <cmath>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "geom/search_poly.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_helpers.h"
#include "model/elements/element_split.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

using geom::THVNPositionFunc2d;

// The cutting depth an opening takes when its caller gives none; Build3DBody reaches twice this
// far to either side of the host's top.
constexpr double kSlabNoHostDepth = 5000.0;
// Elements of these two types are cut from a flat slab's plan whatever heights their boxes have
// (see ApplyDeductions).
constexpr int kSlabHoleType = 24;
constexpr int kRooflightType = 14;

// Null for a missing element as well as for a shape that is no face, so an optional host can be
// passed straight in and the result tested once.
TMXTFaceShape* SlabFaceOf(const TMXTElementDrawObj* edo) {
  return edo ? dynamic_cast<TMXTFaceShape*>(edo->GetShape()) : nullptr;
}

// The outline with its first polygon running counter-clockwise.
std::unique_ptr<geom::THVNMultiPolygon2d> Oriented(const geom::THVNMultiPolygon2d& outline) {
  // Works on a copy, so the element's own outline keeps its direction. Further polygons are left
  // as they run; ApplyDeductions adds its holes clockwise, against this first one.
  auto copy = outline.Clone();
  if (copy->GetCount() > 0 && copy->GetItems(0).IsClockwise()) copy->GetItems(0).Reverse();
  return copy;
}

}  // namespace

// ---- custom slab ----

TMXTFaceShape* TMXTCustomSlabEDO::GetFaceShape() const {
  return SlabFaceOf(this);
}

// Publishes the computed attributes under the names the properties use. The cast drops any
// fraction of the thickness, and an object of another class answers 0.
void TMXTCustomSlabEDO::RegisterSlabProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTCustomSlabEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTCustomSlabEDO::GetBottomElev), 1);
  values->RegisterGetter("Thickness", TPropIntegerGetter([](TMXTUpdateAbleObject* object) {
                           auto* edo = dynamic_cast<TMXTCustomSlabEDO*>(object);
                           return edo ? static_cast<std::int32_t>(edo->GetThickness()) : 0;
                         }),
                         1);
  values->EndRegister();
}

void TMXTCustomSlabEDO::LoadProps(IPropValues* propValues) {
  TMXTSlabBaseEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
}

// A missing or null thickness becomes 0, so a value from an earlier record does not linger.
void TMXTCustomSlabEDO::CacheProps(IPropValues* propValues) {
  TMXTSlabBaseEDO::CacheProps(propValues);
  // The stored value: "Thickness" is also the name of the slab's computed attribute.
  FThickness = propValues && propValues->HasField("Thickness") && !propValues->IsNull("Thickness")
                   ? propValues->GetStoredInteger("Thickness")
                   : 0;
}

// The three slab types answer for one another; adding the own type changes nothing for 19 to 21
// and matters for a derived class with another number.
TMXTElementTypeSet TMXTCustomSlabEDO::GetTypeSet() const {
  TMXTElementTypeSet set{19, 20, 21};
  set.Include(GetElementTypeID());
  return set;
}

void TMXTCustomSlabEDO::GetTopPlanePoint(geom::THVNPoint3d& point) const {
  point = MXTShapeFunc::GetFaceElevRefPoint3d(GetFaceShape(), FTopElev);
}

// A face without a usable normal counts as level. The replacement must come before NormalSelf,
// because a zero vector has no direction to scale to length 1.
void TMXTCustomSlabEDO::GetTopPlaneNormal(geom::THVNPoint3d& normal) const {
  normal = MXTShapeFunc::GetFaceTopNormal(GetFaceShape());
  if (normal.IsZeroLength()) normal = {0, 0, 1};
  normal.NormalSelf();
}

// BuildFromOutline and ApplyDeductions both take the plane from here, so a slab rebuilt with holes
// lies exactly where the uncut one did.
geom::THVNPlane3d TMXTCustomSlabEDO::GetSlopePlane() const {
  geom::THVNPoint3d point, normal;
  GetTopPlanePoint(point);
  GetTopPlaneNormal(normal);
  return geom::THVNPlane3d(point, normal, 0, 0);
}

// ---- cast-in-place slab ----

bool TMXTSlabEDO::ArchRadiusAndCentre(bool byRadius, double value, double rise, double elevation,
                                      double& radius, double& centre) {
  // With byRadius the value is the radius itself and the elevation is the centre's height; a
  // radius of 0 is refused.
  if (byRadius) {
    radius = value;
    centre = elevation;
    return radius != 0;
  }
  // Without a rise there is no finite radius, and the division below would be by zero.
  if (std::fabs(rise) <= kTol) return false;
  // The value is a span here, and the radius follows from half the chord and the rise. Span 6000
  // and rise 1000 give (3000² + 1000²) / 2000 = 5000; at elevation 3000 the centre lies at 1000 +
  // 3000 - 5000 = -1000, so the crown is at 4000, the elevation plus the rise. A negative rise
  // gives a negative radius and a centre above.
  radius = ((value / 2) * (value / 2) + rise * rise) / (2 * rise);
  centre = rise + elevation - radius;
  return true;
}

// The elevation kind picks the solid. An arch or sphere whose numbers give no radius, and an arch
// without an axis, fall through to the plane layer at the end instead of failing.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlabEDO::BuildFromOutline(
    const geom::THVNMultiPolygon2d& source, bool flag) const {
  auto outline = Oriented(source);
  const double thickness = GetThickness();
  TMXTFaceShape* face = GetFaceShape();
  double radius = 0, centre = 0;
  if (face && face->GetElevKind() == fek::Arch) {
    // The cast is unchecked: the kind tested just before is what vouches for the class of the
    // info. A new kind needs its own branch with the matching class.
    auto& arch = static_cast<const TMXTArchElevInfo&>(face->GetFaceElevInfo());
    if (arch.GetAxis() && ArchRadiusAndCentre(arch.GetByRadius(), arch.GetSpanOrRadius(),
                                              arch.GetRise(), arch.GetBaseElev(), radius, centre))
      return OwnSolid(
          geom::MakeArchShell(*outline, *arch.GetAxis(), thickness, centre, radius, 0, flag));
  } else if (face && face->GetElevKind() == fek::Sphere) {
    auto& sphere = static_cast<const TMXTSphereElevInfo&>(face->GetFaceElevInfo());
    if (ArchRadiusAndCentre(sphere.GetByRadius(), sphere.GetSpanOrRadius(), sphere.GetRise(),
                            sphere.GetBaseElev(), radius, centre))
      return OwnSolid(
          geom::MakeSphereShell(*outline, sphere.GetCenter(), thickness, centre, radius, 0, flag));
  } else if (face && face->GetElevKind() == fek::Cone) {
    auto& cone = static_cast<const TMXTConeElevInfo&>(face->GetFaceElevInfo());
    return OwnSolid(geom::MakeConeShell(*outline, cone.GetCenter(), thickness, cone.GetBaseElev(),
                                        cone.GetRadius(), cone.GetHeight(), flag));
  }
  return OwnSolid(geom::MakePlaneLayer(*outline, GetSlopePlane(), thickness, flag, true));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlabEDO::Build3DBody(bool plain, double) {
  auto outline = GetOutline2d();
  if (MXTShapeFunc::IsValidMultiPolygon(outline.get())) return BuildFromOutline(*outline, plain);
  // A new element still being drawn is not repaired; it has no body until its outline is valid.
  if (IsNewEDO() || !outline) return EmptySolid();
  // An outline that crosses itself: the largest closed polygons its edges make.
  geom::THVNSearchPoly2d search(kTol);
  for (int k = 0; k < outline->GetEdgeCount(); ++k)
    if (auto edge = outline->GetEdge(k)) search.Add(*edge, k);
  // Edges must be split where they cross before polygons are sought: in an outline shaped like an
  // 8 the crossing point is no vertex, and neither loop would close without it.
  search.SplitAll();
  geom::THVNMultiPolygon2d found;
  search.FindBigPolys(found);
  // Returning here leaves bit 7 unset: the mark is given only to a slab whose body was built from
  // a repaired outline.
  if (!MXTShapeFunc::IsValidMultiPolygon(&found)) return EmptySolid();
  SetBit(7, true);  // marked for the user to look at; no row is written here
  return BuildFromOutline(found, plain);
}

// For a curved top the property rules on loading: the shape is lifted until its top meets TopElev.
// Changed goes the other way and writes the shape's top into the property.
void TMXTSlabEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomSlabEDO::LoadProps(propValues);
  TMXTFaceShape* face = GetFaceShape();
  if (!face || !face->IsCurvedTop()) return;
  // Never into a model open for reading only (a takeoff side of a comparison).
  if (!IsModelOpenForChange()) return;
  // With TopElev at 3500 and the shape's top at 3300, the curved base is raised by 200. A
  // difference within the tolerance is left alone, so an unchanged slab is not saved again.
  const double rise = FTopElev - face->GetTopElev();
  if (std::fabs(rise) <= kTol) return;
  MXTFaceElevInfo::RaiseCurvedBase(face->GetFaceElevInfo(), rise);
  SaveGeoData();
}

void TMXTSlabEDO::RefitToOverlaps() {
  // A slab cut by this one changes its outline and would cut back: one refit at a time.
  static thread_local bool refitting = false;
  // New slabs, slabs still loading and slabs owned by a parametric element are left out, as are
  // models not open for change, since splitting alters stored outlines.
  if (refitting || IsNewEDO() || IsLoading() || ParentIsParamElement() || !IsModelOpenForChange())
    return;
  // The flag is static, hence shared by all slabs on this thread: that is how the Changed of a
  // neighbour cut during the split finds it set and stops.
  refitting = true;
  try {
    // The neighbours are looked for around the new outline.
    SetBoxDirty(true);
    TMXTCheckEDOErrList errors;
    TMXTEDOSplitHelper::SplitByHosts(*this, true, &errors);
  } catch (...) {
    // Without this reset an exception would leave the flag set, and no slab on this thread would
    // be refitted again.
    refitting = false;
    throw;
  }
  refitting = false;
}

// Follows the record to its table and model; a missing link at any step counts as not open.
// Loading and new slabs also answer false, so callers need no separate test for them before
// writing.
bool TMXTSlabEDO::IsModelOpenForChange() const {
  if (IsLoading() || IsNewEDO()) return false;
  auto row = GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  return model && model->IsOpenForChange();
}

// Reacts to edits of the outline: it first settles the cone, then refits the neighbours, then
// brings TopElev up to date, and only then passes the change to the base class.
void TMXTSlabEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  TMXTFaceShape* face = GetFaceShape();
  if (face && CanNotify()) {
    const bool fromShape = sender == face;
    // The change info is read through its first byte, which holds the code of the change; a null
    // info means no code was given.
    const bool selfKind7 = sender == this && info && *static_cast<const std::uint8_t*>(info) == 7;
    if ((fromShape || selfKind7) && face->GetElevKind() == fek::Cone) {
      auto& cone = static_cast<TMXTConeElevInfo&>(face->GetFaceElevInfo());
      const auto& outline = face->Outline();
      // A cone survives an edit only while the outline is a single circle still centred on the
      // cone's centre. Stretching that circle from 4000 to 5000 sets the cone's radius to 5000;
      // moving it, adding a hole or reshaping it turns the top into a plane.
      geom::THVNVector2d centre;
      double radius = 0;
      if (outline.GetCount() == 1 && outline.GetItems(0).IsCircle(&centre, &radius) &&
          centre.DistanceTo(cone.GetCenter()) <= kTol)
        cone.SetRadius(radius);
      else
        face->SetElevKind(fek::Plane);
    }
    if (fromShape || selfKind7) RefitToOverlaps();
    if (fromShape && face->IsCurvedTop() && IsModelOpenForChange()) {
      // Read after the refit, which may have changed the outline and with it the highest point.
      const double top = face->GetTopElev();
      if (std::fabs(top - FTopElev) > kTol && GetPropValues()) {
        // Notifications are off during the write so that setting the property does not start
        // another round of changes. FTopElev is set by hand along with it; the next LoadProps then
        // finds no difference and does not lift the shape.
        SetNotifyEnabled(false);
        // The property takes metres: a top of 3250 is written as 3.25.
        GetPropValues()->SetString("TopElev", base::FloatToStr(top * 0.001));
        FTopElev = top;
        SetNotifyEnabled(true);
      }
    }
  }
  TMXTCustomSlabEDO::Changed(sender, info);
  // The top's downhill direction follows every change but the loss of a sub-element, unless a
  // parametric element owns the slab (it rebuilds it) or the slab is not stored yet.
  const bool subRemoved = info && *static_cast<const std::uint8_t*>(info) == eck::SubRemoved;
  if (CanNotify() && !subRemoved && !ParentIsParamElement() && !IsNewEDO() && !GetStateBit2())
    FSlabEdge = MXTShapeFunc::CalcSlabEdge(GetFaceShape());
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlabEDO::DeductSlabPartners(
    bool plain, std::unique_ptr<geom::THVNPolyhedron3d> body,
    const std::vector<TMXTElementDrawObj*>& partners, double hostThickness) {
  return ApplyDeductions(plain, std::move(body), partners, hostThickness);
}

namespace {

// False where the inner box reaches out of the outer one by more than a few tolerances: a
// polygon with that box is not inside a region with that one (a part of its boundary lies
// outside, away from the region's boundary), and the costly position test can be spared.
bool WithinBox(const geom::THVNBox2d& inner, const geom::THVNBox2d& outer) {
  // The margin lets a polygon that touches the region's edge within tolerance through to the exact
  // test. A true answer proves nothing yet, as a polygon can lie in the box and still leave the
  // region.
  constexpr double kMargin = 4 * kTol;
  return inner.X1 >= outer.X1 - kMargin && inner.Y1 >= outer.Y1 - kMargin &&
         inner.X2 <= outer.X2 + kMargin && inner.Y2 <= outer.Y2 + kMargin;
}

}  // namespace

// Flat tops are cut in plan and the layer is built anew; sloped and curved ones have solids
// subtracted. With nothing to cut, or an invalid outline, the body comes back unchanged. Null
// means a cut failed, while an empty solid means the openings left nothing of the slab, so callers
// must keep the two apart.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlabEDO::ApplyDeductions(
    bool flag, std::unique_ptr<geom::THVNPolyhedron3d> body,
    const std::vector<TMXTElementDrawObj*>& openings, double hostThickness) {
  if (!body || openings.empty()) return body;
  auto source = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(source.get())) return body;
  auto outline = Oriented(*source);
  TMXTFaceShape* face = GetFaceShape();
  std::vector<TMXTElementDrawObj*> solids;  // subtracted as bodies
  if (face && face->IsFlatTop()) {
    const TMXTBox3d own = GetBox();
    bool changed = false;
    for (TMXTElementDrawObj* opening : openings) {
      auto theirs = opening->GetShape() ? opening->GetShape()->GetOutline() : nullptr;
      const TMXTBox3d box = opening->GetBox();
      // For a slab from 2880 to 3000, a column from 0 to 3300 runs through and is cut from the
      // plan, one from 2950 to 6000 goes to the solids, and one standing on it from 3000 upwards
      // is skipped.
      const int type = opening->GetElementTypeID();
      // Only what runs through the whole slab is cut from the plan; anything else (an
      // element touching the slab from above) takes its own body out.
      const bool through = type == kSlabHoleType || type == kRooflightType ||
                           (box.MinZ <= own.MinZ + kTol && box.MaxZ >= own.MaxZ - kTol);
      // An element that only touches the slab (a column standing on it) takes nothing out.
      if (!through && !MXTCommonUtils::RangesOverlap(box.MinZ, box.MaxZ, own.MinZ, own.MaxZ))
        continue;
      // An element without an outline has nothing to cut from the plan, so its body is used even
      // if it runs right through.
      if (!theirs || theirs->GetCount() == 0 || !through) {
        solids.push_back(opening);
        continue;
      }
      geom::THVNPolygon2d copy = theirs->GetItems(0);
      // Earlier cuts have used up the whole plan, so there is nothing left to take away.
      if (outline->GetCount() == 0) break;
      changed = true;
      // A polygon wholly inside needs no Boolean: it is added as a ring running against the outer
      // one, which makes it a hole. One that touches or crosses the boundary, or overlaps a hole
      // already cut, must go through the subtraction below.
      if (WithinBox(copy.Box(), outline->Box()) &&
          THVNPositionFunc2d::PolyMultiPolyPosition(copy, *outline, kTol) ==
              geom::TPolyPosition::Inside) {
        if (!copy.IsClockwise()) copy.Reverse();
        outline->Add(copy);
      } else {
        geom::THVNMultiPolygon2d hole;
        hole.Add(copy);
        bool ok = true;
        *outline =
            geom::THVNIntersectFunc2d::SubPolygon(*outline, hole, nullptr, geom::kTolerance, &ok);
        // A cut that could not be made right may have lost part of the slab: no body at
        // all, and the reason listed, rather than a smaller one counted as the slab.
        if (!ok) {
          ReportPlanCutFailure();
          return nullptr;
        }
      }
    }
    // This replaces the body passed in, so it must come before the solids are subtracted; done
    // afterwards it would bring their material back.
    if (changed)
      body = outline->GetCount() > 0 ? OwnSolid(geom::MakePlaneLayer(*outline, GetSlopePlane(),
                                                                     GetThickness(), flag, true))
                                     : EmptySolid();
  } else {
    solids = openings;
  }
  // Sloped and curved tops, and what is not cut from the plan: the bodies united, then
  // subtracted.
  std::unique_ptr<geom::THVNPolyhedron3d> cut;
  // Uniting first lets overlapping elements be taken out in a single subtraction. Elements that
  // are no model elements, or that give no body, are passed over.
  for (TMXTElementDrawObj* opening : solids) {
    auto* model = dynamic_cast<TMXTCustomModelEdo*>(opening);
    if (!model) continue;
    auto part =
        model->BuildCalcBody(true, false, hostThickness > 0 ? hostThickness : GetThickness());
    if (!part) continue;
    if (!cut) {
      cut = std::move(part);
    } else if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*cut, *part, geom::TBoolOp::Union,
                                                                 1)) {
      return nullptr;  // a deduction that cannot be made leaves no true body
    }
  }
  // A null cut means no solid was collected, and the body stands as it is.
  if (cut &&
      !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract, 1))
    return nullptr;
  return body;
}

// ---- precast slab ----

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPrecastSlabEDO::Build3DBody(bool plain, double) {
  auto source = GetOutline2d();
  // Unlike the cast-in-place slab, an outline that crosses itself is not repaired here and gives
  // an empty solid.
  if (!MXTShapeFunc::IsValidMultiPolygon(source.get())) return EmptySolid();
  auto outline = Oriented(*source);
  geom::THVNPoint3d normal;
  GetTopPlaneNormal(normal);
  // A level slab is a plain prism built up from its underside: top 3000 and thickness 120 give
  // 2880 to 3000. A tilted normal needs the layer along the slope plane.
  if (std::fabs(normal.X) <= kTol && std::fabs(normal.Y) <= kTol && std::fabs(normal.Z) > kTol)
    return OwnSolid(geom::MakePrism(*outline, FTopElev - FThickness, FThickness, plain));
  return OwnSolid(geom::MakePlaneLayer(*outline, GetSlopePlane(), FThickness, plain, true));
}

// ---- spiral slab ----

void TMXTSpiralSlabEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTSpiralSlabEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTSpiralSlabEDO::GetBottomElev), 1);
  values->EndRegister();
}

// Both elevations are read, because the slab winds from the bottom one up to the top one instead
// of taking its underside from a thickness.
void TMXTSpiralSlabEDO::LoadProps(IPropValues* propValues) {
  TMXTSpiralBaseEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
}

// The same rule as for the custom slab: a missing or null thickness counts as 0.
void TMXTSpiralSlabEDO::CacheProps(IPropValues* propValues) {
  TMXTSpiralBaseEdo::CacheProps(propValues);
  FThickness = propValues && propValues->HasField("Thickness") && !propValues->IsNull("Thickness")
                   ? propValues->GetStoredInteger("Thickness")
                   : 0;
}

TMXTElementTypeSet TMXTSpiralSlabEDO::GetTypeSet() const {
  TMXTElementTypeSet set{19, 20, 21};
  set.Include(GetElementTypeID());
  return set;
}

void TMXTSpiralSlabEDO::GetSpiralElevations(double& top, double& bottom) const {
  top = FTopElev;
  bottom = FBottomElev;
}

// The width is measured outwards from the inner radius: 1000 with a width of 1200 gives an outer
// radius of 2200.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSpiralSlabEDO::Build3DBody(bool, double) {
  double start = 0, end = 0;
  GetAngles(start, end);
  const double inner = GetInternalRadius();
  return OwnSolid(geom::MakeSpiralSlab(start, end, FBottomElev, FTopElev, inner, inner + GetWidth(),
                                       FThickness, GetCentre()));
}

// ---- slab openings ----

TMXTSlabBaseEDO* TMXTSlabOpeningEDO::GetHostSlab() const {
  // Null without a parent and also when the parent is no slab, so callers treat both as an opening
  // without a host.
  return dynamic_cast<TMXTSlabBaseEDO*>(GetParentEDO());
}

void TMXTSlabOpeningEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  // Stands when there is no floor record or it lacks a field. Otherwise the top is the floor's
  // upper limit, turned from metres into millimetres: elevation 3.0 and height 3.3 give 6300.
  FTopElev = 3000.0;
  if (auto floor = GetFloorRecord())
    if (floor->HasField("StructuralElevation") && floor->HasField("Height"))
      FTopElev = (floor->GetAsFloat("StructuralElevation") + floor->GetAsFloat("Height")) * 1000;
}

void TMXTSlabOpeningEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTSlabOpeningEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTSlabOpeningEDO::GetBottomElev), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTSlabOpeningEDO::GetThickness), 1);
  values->EndRegister();
}

TMXTElementTypeSet TMXTSlabOpeningEDO::GetTypeSet() const {
  TMXTElementTypeSet set{kRooflightType, kSlabHoleType};
  set.Include(GetElementTypeID());
  return set;
}

// With plain set this is the body that cuts the host, reaching well past it; otherwise it is the
// opening's own visible body. Without a host there is nothing to cut, so plain gives an empty
// solid.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlabOpeningEDO::Build3DBody(bool plain, double depth) {
  auto outline = GetCutOutline();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get())) return EmptySolid();
  TMXTSlabBaseEDO* host = GetHostSlab();
  const double t = GetThickness();
  if (!host)
    return plain ? EmptySolid() : OwnSolid(geom::MakePrism(*outline, FTopElev - t, t, plain));
  if (!plain) return BuildOpeningBody();
  // A depth of 0 or within tolerance means the caller gave none.
  FCutDepth = depth > kTol ? depth : kSlabNoHostDepth;
  // A new opening still placed as a point cuts nothing yet.
  if (IsNewEDO() && MXTShapeKinds::AsPointShape(GetShape())) return EmptySolid();
  TMXTFaceShape* face = SlabFaceOf(host);
  const auto box = outline->Box();
  const geom::THVNVector2d c((box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2);
  // The host's top is taken at the middle of the opening's box, which on a flat slab is as good as
  // any other point.
  const double cz = host->GetShape() ? host->GetShape()->GetTopElevAt(c) : FTopElev;
  // The prism starts two depths below the top and is four high: depth 120 at 3000 runs from 2760
  // to 3240. The overshoot keeps its ends off the slab's faces, where coinciding planes make
  // Booleans unreliable. A host without a face shape is handled here too, so the code below can
  // rely on the shape.
  if (!face || face->IsFlatTop())
    return OwnSolid(geom::MakePrism(*outline, cz - 2 * FCutDepth, 4 * FCutDepth, plain));
  // A sloped or curved top: straight down through the host over the whole outline. (A cut
  // swept along a sloped top's normal from the outline's middle reaches only a few cut depths
  // of the slab and shears the hole down the slope: a hole longer than that up the slope was
  // taken out of its roof only in part.)
  const double d = host->GetThickness();
  const double low = host->GetShape()->GetBottomElev(), high = host->GetShape()->GetTopElev();
  // Runs from one thickness below the shape's bottom to one above its top: 3000, 4200 and a
  // thickness of 150 give 2850 to 4350.
  return OwnSolid(geom::MakePrism(*outline, low - d, 2 * d + (high - low), plain));
}

// The visible body, set midway in the host's thickness. It is null for an invalid outline and for
// a stored opening that has lost its host; a new one may do without and then lies at 0.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlabOpeningEDO::BuildOpeningBody() {
  auto outline = GetCutOutline();
  TMXTSlabBaseEDO* host = GetHostSlab();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get()) || (!IsNewEDO() && !host)) return nullptr;
  const double t = GetThickness();
  const double d = host ? host->GetThickness() : 0;
  const auto box = outline->Box();
  const geom::THVNVector2d c((box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2);
  const double cz = host && host->GetShape() ? host->GetShape()->GetTopElevAt(c) : 0;
  TMXTFaceShape* face = SlabFaceOf(host);
  // With a top at 3000, a host 120 thick and an opening 20 thick, the base is 3000 - 60 - 10 =
  // 2930. A slab hole takes its host's thickness, so it fills the slab exactly from 2880 to 3000.
  if (IsNewEDO() || !face || face->IsFlatTop())
    return OwnSolid(geom::MakePrism(*outline, host ? cz - d / 2 - t / 2 : 0, t, true));
  geom::THVNPoint3d normal;
  host->GetTopPlaneNormal(normal);
  const geom::THVNPoint3d origin{c.X, c.Y, cz - 0};
  // The same centring measured along the normal: start half of both thicknesses below the top and
  // sweep by the opening's own, so the middle lies half the host's thickness down.
  const geom::THVNPoint3d from = origin - normal * ((t + d) / 2);
  // The outline already carries its plan position, so only the shift from its middle is passed in
  // X and Y, while Z is the full elevation.
  return OwnSolid(geom::MakeSweep3d(*outline, {from.X - c.X, from.Y - c.Y, from.Z}, {1, 0, 0},
                                    {0, 1, 0}, normal * t));
}

void TMXTSlabOpeningEDO::CalcBox() {
  auto outline = GetCutOutline();
  TMXTSlabBaseEDO* host = GetHostSlab();
  const int hostType = host ? host->GetElementTypeID() : -1;
  if (outline && MXTShapeFunc::IsValidMultiPolygon(outline.get()) && host && host->GetShape() &&
      (hostType == 19 || hostType == 20 || hostType == 48)) {
    const auto box = outline->Box();
    const double d = host->GetThickness();
    // The host's top over the opening's outline: the box runs from its lowest point less the
    // host's thickness to its highest.
    double low = 1.7e308, high = -1.7e308;
    // Sampling the vertices covers a sloped top: corners at 3000 and 3400 over a host 120 thick
    // give a box from 2880 to 3400.
    const auto& polygon = outline->GetItems(0);
    for (int i = 0; i < polygon.Count(); ++i) {
      const double z = host->GetShape()->GetTopElevAt(polygon.Point(i));
      low = std::min(low, z);
      high = std::max(high, z);
    }
    // On a curved top the middle may lie above or below all the vertices: corners at 3000 under a
    // crown at 3500 would otherwise give a flat box.
    const geom::THVNVector2d c((box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2);
    const double cz = host->GetShape()->GetTopElevAt(c);
    low = std::min(low, cz);
    high = std::max(high, cz);
    AssignBox(TMXTBox3d{box.X1, box.Y1, low - d, box.X2, box.Y2, high});
    return;
  }
  // Other hosts, and no host at all, come here. Without an outline the box stays as it was.
  if (!outline || outline->GetCount() == 0) return;
  const auto box = outline->Box();
  // The opening's own heights serve as a start; with a floor record the floor's bottom and top are
  // asked for in their place.
  double bottom = FTopElev - GetThickness(), top = FTopElev;
  if (auto floor = GetFloorRecord()) MXTModelDBUtils::GetFloorBottomTop(floor.get(), bottom, top);
  AssignBox(TMXTBox3d{box.X1, box.Y1, bottom, box.X2, box.Y2, top});
}

TMXTEDOErrorSet TMXTSlabOpeningEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTElementDrawObj* host = GetParentEDO();
  // Without a host, or without either outline, there is nothing to compare and no fault is
  // reported.
  if (!host) return {};
  auto theirs = host->GetShape() ? host->GetShape()->GetOutline() : nullptr;
  auto own = GetShape() ? GetShape()->GetOutline() : nullptr;
  if (!theirs || !own) return {};
  // The opening must lie within its host.
  switch (THVNPositionFunc2d::MultiPolyMultiPolyPosition(*theirs, *own, kTol)) {
    // The position is that of the host relative to the opening, hence Contains and not Inside. An
    // opening that touches the host's edge or fills it completely is accepted.
    case geom::TPolyPosition::Contains:
    case geom::TPolyPosition::ContainsTouching:
    case geom::TPolyPosition::Equal:
      return {};
    default:
      other = host;
      return OneEDOFault(kErrSlabOpeningOffHost);
  }
}

// ---- slab hole ----

double TMXTSlabHoleEDO::GetThickness() const {
  // A hole is as deep as its slab; 20 stands in while it has no host.
  TMXTSlabBaseEDO* host = GetHostSlab();
  return host ? host->GetThickness() : 20.0;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTSlabHoleEDO::GetCutOutline() const {
  return GetOutline2d();
}

// A hole in a slab shows no body of its own, since the gap is already visible. Its cutting body is
// asked for with depth 0, so the base method uses kSlabNoHostDepth whatever depth was passed in.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlabHoleEDO::Build3DBody(bool plain, double depth) {
  FCutDepth = depth;
  std::unique_ptr<geom::THVNPolyhedron3d> body;
  if (plain || !GetHostSlab())
    body = TMXTSlabOpeningEDO::Build3DBody(plain, 0);
  else
    body = EmptySolid();
  return body;
}

namespace MXTSlabElements {

namespace {

// The edge the elevation model hangs on (edge and vertex, edge and slope); 0 otherwise.
int ReferenceEdge(const TMXTFaceShape& face) {
  // A flat top hangs on no edge, so edge 0 stands for it, as it does for models that are tied to
  // something other than an edge.
  if (face.IsFlatTop()) return 0;
  const TMXTFaceElevInfo& model = face.GetFaceElevInfo();
  if (auto* edgeVertex = dynamic_cast<const TMXTEdgeVertexElevInfo*>(&model))
    return edgeVertex->GetEdgeIndex();
  if (auto* edgeSlope = dynamic_cast<const TMXTEdgeElevInfo*>(&model))
    return edgeSlope->GetEdgeIndex();
  return 0;
}

}  // namespace

// Twice the distance from the middle of the box to the line of the reference edge. For an edge
// from (0,0) to (6000,0) and a middle at (3000,2000) the cross product is 12,000,000, the distance
// 2000 and the span 4000. A missing face, an index out of range or an edge of no length answers 0.
double GetSpanAcrossRefEdge(TMXTElementDrawObj& edo) {
  auto* face = SlabFaceOf(&edo);
  if (!face || face->Outline().GetCount() == 0) return 0;
  const geom::THVNPolygon2d& polygon = face->Outline().GetItems(0);
  const int index = ReferenceEdge(*face);
  if (polygon.Count() < 2 || index < 0 || index >= polygon.Count()) return 0;
  // For the last edge index + 1 equals Count(), so this relies on Point coming round to the first
  // vertex.
  const geom::THVNVector2d a = polygon.Point(index), b = polygon.Point(index + 1);
  const double length = a.DistanceTo(b);
  if (length <= kTol) return 0;
  const TMXTBox3d box = edo.GetBox();
  const geom::THVNVector2d c((box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2);
  // The distance to the edge's line: the cross product over the edge's length.
  const geom::THVNVector2d d = b - a, v = c - a;
  return 2 * std::fabs(d.X * v.Y - d.Y * v.X) / length;
}

bool GetLabelPoint(TMXTElementDrawObj& edo, geom::THVNPoint3d& point) {
  auto* face = SlabFaceOf(&edo);
  if (!face) return false;
  const TMXTBox3d box = edo.GetBox();
  const geom::THVNVector2d c((box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2);
  // Raised 50 above the top surface at that spot, so that a label does not sink into a sloped or
  // curved slab.
  point = {c.X, c.Y, face->GetTopElevAt(c) + 50};
  return true;
}

// Binds the classes to the type numbers that the type sets and CalcBox test for, so a number
// changed here must be changed there as well.
void RegisterSlabClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTSlabEDO>("TMXTSlabEDO"), 19);
  RegisterEDOClass(EDOClassOf<TMXTPrecastSlabEDO>("TMXTPrecastSlabEDO"), 20);
  RegisterEDOClass(EDOClassOf<TMXTSpiralSlabEDO>("TMXTSpiralSlabEDO"), 21);
  RegisterEDOClass(EDOClassOf<TMXTSlabHoleEDO>("TMXTSlabHoleEDO"), kSlabHoleType);
}

}  // namespace MXTSlabElements

}  // namespace mxt
