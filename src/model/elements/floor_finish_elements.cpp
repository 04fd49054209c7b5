/*
 * Computes the bodies, outlines, boxes and validity checks of two finishes from their stored
 * properties. LoadProps evaluates the elevation texts and CacheProps reads the stored whole
 * numbers; the getters, bodies and checks work from those fields, so both must have run before
 * geometry is asked for. The floor finish takes its plane from its face shape and unites upturn
 * bands with a flat layer. The column finish keeps no ring: outline, box and body each derive it
 * afresh from the host column, so they follow the host's current outline.
 */
#include "model/elements/floor_finish_elements.h"

#include <algorithm>
#include <cmath>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/record.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

// Heights and overlaps count only when they exceed this, so finishes that merely touch, one ending
// at 1500 and the next starting there, do not overlap.
constexpr double kFinishElevTol = 0.0010123456789;
constexpr double kFinishPlaneCutTol = 1.0123456789e-5;

// A null record, a missing field and a null value all read as 0, so callers need no tests of their
// own.
std::int32_t FinishStoredInteger(IPropValues* values, std::string_view name) {
  return values && values->HasField(name) && !values->IsNull(name) ? values->GetStoredInteger(name)
                                                                   : 0;
}

// The band of a strip between the plane through point (normal n) and that plane raised by h.
bool UpturnBand(const geom::THVNPolyhedron3d& strip, const geom::THVNPoint3d& point,
                const geom::THVNPoint3d& n, double h, geom::THVNPolyhedron3d& band) {
  geom::THVNPolyhedron3d below, above;
  // The first cut keeps what lies above the finish plane, the second what lies below the raised
  // plane. The result is assigned only after both succeed, so a false return leaves band as it
  // was.
  if (!strip.Cut(geom::THVNPlane3d(point, n, 0, 0), kFinishPlaneCutTol, below, above)) return false;
  const geom::THVNPoint3d raised{point.X + n.X * h, point.Y + n.Y * h, point.Z + n.Z * h};
  geom::THVNPolyhedron3d lower, upper;
  if (!above.Cut(geom::THVNPlane3d(raised, n, 0, 0), kFinishPlaneCutTol, lower, upper))
    return false;
  band = std::move(lower);
  return true;
}

// A fault number for OneEDOFault; that the floor finish's type ID is also 33 has no bearing on it.
constexpr int kErrOffColumnHeight = 33;

}  // namespace

// ---- floor finish ----

TMXTFaceShape* TMXTFloorFinishEDO::GetFaceShape() const {
  return dynamic_cast<TMXTFaceShape*>(GetShape());
}

// Publishes the effective values rather than the raw stored ones: a stored thickness of 20 with
// the top at 0 reads as Thickness 50 and BottomElev -50.
void TMXTFloorFinishEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTFloorFinishEDO::GetThickness), 1);
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTFloorFinishEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTFloorFinishEDO::GetBottomElev), 1);
  values->EndRegister();
}

void TMXTFloorFinishEDO::LoadProps(IPropValues* propValues) {
  TMXTSlabBaseEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
}

void TMXTFloorFinishEDO::CacheProps(IPropValues* propValues) {
  TMXTSlabBaseEDO::CacheProps(propValues);
  FThickness = FinishStoredInteger(propValues, "Thickness");
  // Only a stored 1 switches waterproofing on; null, missing or any other number leaves it off.
  FNeedCalcWaterProof = FinishStoredInteger(propValues, "NeedCalcWaterProof") == 1;
}

bool TMXTFloorFinishEDO::ExcludesRelatedEDO(const TMXTElementDrawObj& other) const {
  return TMXTSlabBaseEDO::ExcludesRelatedEDO(other) ||
         MXTFloorFinishElements::RoomFinishOnAnotherFloor(*this, other);
}

void TMXTFloorFinishEDO::GetTopPlanePoint(geom::THVNPoint3d& point) const {
  TMXTFaceShape* face = GetFaceShape();
  double elev = FTopElev;
  // The evaluated top elevation applies unless the face has a plane elevation with a callback set;
  // only then is the plane asked for its own value.
  if (face && face->GetElevKind() == fek::Plane)
    if (auto* plane = dynamic_cast<TMXTPlaneElevInfo*>(&face->GetFaceElevInfo()))
      if (plane->OnGetTopElev) elev = plane->GetTopElev();
  point = MXTShapeFunc::GetFaceElevRefPoint3d(face, elev);
}

void TMXTFloorFinishEDO::GetTopPlaneNormal(geom::THVNPoint3d& normal) const {
  normal = MXTShapeFunc::GetFaceTopNormal(GetFaceShape());
  // A face that yields no normal counts as level, since a zero vector cannot be normalised.
  if (normal.IsZeroLength()) normal = {0, 0, 1};
  normal.NormalSelf();
}

void TMXTFloorFinishEDO::RebuildFaceShape() {
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return;
  // Refreshed first, because FNeedCalcWaterProof decides below whether existing upturn heights
  // survive. Edge infos of another kind are replaced by new slots; existing slots keep their
  // heights while waterproofing is on.
  CacheProps(GetPropValues().get());
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i) {
    auto* edge = dynamic_cast<IFloorFinishEdgeInfo*>(face->GetEdgeInfo(i));
    if (!edge) {
      face->SetEdgeInfo(i, std::make_unique<TFloorFinishEdgeInfo>());
    } else if (!FNeedCalcWaterProof) {
      edge->SetValue(0);
    }
  }
}

// Builds the layer, then unites one band with it for each edge that has an upturn height. This is
// not a pure read: RebuildFaceShape refreshes the cached properties and may replace or clear edge
// slots on the way.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTFloorFinishEDO::Build3DBody(bool plain, double) {
  auto outline = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get())) return EmptySolid();
  geom::THVNPoint3d point, normal;
  GetTopPlanePoint(point);
  GetTopPlaneNormal(normal);
  auto body = std::make_unique<geom::THVNPolyhedron3d>(geom::MakePlaneLayer(
      *outline, geom::THVNPlane3d(point, normal, 0, 0), GetThickness(), plain, true));
  // Copied before any union, so each strip is measured from the bare layer and not from a body
  // already raised by earlier bands.
  const auto box = body->Box();
  RebuildFaceShape();
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return body;
  const double width = plain ? 100 : 40;
  // Edge infos and outline edges are paired by index; stopping at the shorter count keeps both
  // lookups in range.
  for (int i = 0; i < face->GetEdgeInfoCount() && i < outline->GetEdgeCount(); ++i) {
    auto* edge = dynamic_cast<IFloorFinishEdgeInfo*>(face->GetEdgeInfo(i));
    const double h = edge ? edge->GetValue() : 0;
    if (std::fabs(h) <= kFinishElevTol) continue;
    auto line = outline->GetEdge(i);
    if (!line) continue;
    // Offset by its own width, so the strip lies wholly on one side of the edge.
    const geom::THVNPolyhedron3d strip =
        geom::MakeLineWall(*line, width, width, box.MinZ - 2 * h, box.MaxZ + 2 * h,
                           box.MinZ - 2 * h, box.MaxZ + 2 * h, plain);
    geom::THVNPolyhedron3d band;
    // For an upturn of 300 the strip runs 600 beyond the layer's box both ways, leaving room for
    // both cuts; the band is what remains between the top plane and 300 above it. A failed cut
    // skips this edge only.
    if (!UpturnBand(strip, point, normal, h, band)) continue;
    (void)geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, band, geom::TBoolOp::Union);
  }
  return body;
}

// ---- isolated column finish ----

void TMXTIsolatedColumnFinishEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTIsolatedColumnFinishEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTIsolatedColumnFinishEDO::GetBottomElev),
                         1);
  values->EndRegister();
}

void TMXTIsolatedColumnFinishEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
}

void TMXTIsolatedColumnFinishEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  FThickness = FinishStoredInteger(propValues, "Thickness");
}

void TMXTIsolatedColumnFinishEDO::CopyHostPointShape() {
  TMXTElementDrawObj* host = GetParentEDO();
  auto* own = dynamic_cast<TMXTPointShape*>(GetShape());
  auto* hostShape = host ? dynamic_cast<TMXTPointShape*>(host->GetShape()) : nullptr;
  // Tested before the guard opens, so without a host, or with another kind of shape on either
  // side, no update is begun.
  if (!own || !hostShape) return;
  TMXTUpdateGuard update(*own, own);
  own->SetSectionPolygon(hostShape->GetSection());
  own->SetBasePoint(hostShape->GetBasePoint());
}

// The 50 affects only the ring. GetFootprint works with the stored thickness, so at 0 the relation
// test compares bare column outlines while the body is drawn 50 thick.
double TMXTIsolatedColumnFinishEDO::GetRingThickness() const {
  return std::fabs(FThickness) <= 0.001 ? 50.0 : static_cast<double>(FThickness);
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTIsolatedColumnFinishEDO::BuildRing() const {
  geom::THVNPolygon2d column;
  TMXTElementDrawObj* host = GetParentEDO();
  // A host that has a shape decides alone: if it gives no outline there is no ring, and the
  // finish's own section is not tried. Only the first polygon of the host's outline is used.
  if (host && host->GetShape()) {
    auto outline = host->GetOutline2d();
    if (!outline || outline->GetCount() == 0) return nullptr;
    column = outline->GetItems(0);
  } else {
    // Without a column the finish's own section, moved to its place (not turned).
    auto* point = dynamic_cast<TMXTPointShape*>(GetShape());
    const auto* section = point ? point->GetSection() : nullptr;
    if (!section || section->GetCount() == 0) return nullptr;
    column = section->GetItems(0);
    // Moves the section's base point onto the insert point: base (250, 250) and insert (1000,
    // 2000) shift every vertex by (750, 1750).
    const auto shift = point->GetInsertPoint2d() - point->GetBasePoint();
    for (auto& vertex : column.Vertices()) vertex.Pt = vertex.Pt + shift;
  }
  if (column.Count() < 3) return nullptr;
  // The offset takes one distance per edge, so the list must match the corner count; equal entries
  // give the same thickness on every side.
  const std::vector<double> distances(static_cast<std::size_t>(column.Count()), GetRingThickness());
  geom::THVNPolygon2d outer;
  std::vector<int> edgeMap;
  geom::THVNOffsetPolygon offset;
  if (!offset.Offset(column, distances, outer, edgeMap) || outer.Count() < 3) return nullptr;
  // The outer boundary and the hole run opposite ways.
  if (outer.IsClockwise()) outer.Reverse();
  // Turned only after the offset has worked on the column in its original direction.
  if (!column.IsClockwise()) column.Reverse();
  auto ring = std::make_unique<geom::THVNMultiPolygon2d>();
  ring->Add(std::move(outer));
  ring->Add(std::move(column));
  return ring;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTIsolatedColumnFinishEDO::GetOutline2d() const {
  return BuildRing();
}

void TMXTIsolatedColumnFinishEDO::CalcBox() {
  auto ring = BuildRing();
  // Without a ring the box keeps whatever it held before.
  if (!ring) return;
  const auto box = ring->Box();
  AssignBox({box.X1, box.Y1, FBottomElev, box.X2, box.Y2, FTopElev});
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTIsolatedColumnFinishEDO::Build3DBody(bool plain,
                                                                                 double) {
  auto ring = BuildRing();
  if (!ring) return EmptySolid();
  return std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakePrism(*ring, FBottomElev, FTopElev - FBottomElev, plain));
}

// Reads the host by property name, so a host of any class that offers both elevations will do.
// Callers take false as having no range to check, not as a fault.
bool TMXTIsolatedColumnFinishEDO::GetHostElevs(double& top, double& bottom) const {
  TMXTElementDrawObj* host = GetParentEDO();
  if (!host) return false;
  const auto& values = host->GetPropValues();
  if (!values || !values->HasField("TopElev") || !values->HasField("BottomElev")) return false;
  top = values->GetFloat("TopElev");
  bottom = values->GetFloat("BottomElev");
  return true;
}

// Tests overlap rather than full containment: on a column from 0 to 3000 a finish from 2900 to
// 3500 passes, while one from 3000 to 3500 only touches and fails. An upside-down or flat finish
// fails as well.
bool TMXTIsolatedColumnFinishEDO::WithinHost(double hostTop, double hostBottom, double top,
                                             double bottom) {
  return hostTop - bottom > kFinishElevTol && top - hostBottom > kFinishElevTol &&
         top - bottom > kFinishElevTol;
}

bool TMXTIsolatedColumnFinishEDO::CheckPropValue(const zeb::IZEBField& field,
                                                 const base::Variant& value,
                                                 std::string& message) const {
  if (!TMXTCustomModelEdo::CheckPropValue(field, value, message)) return false;
  const std::string name = field.Name();
  if (name.find("Elev") == std::string::npos) return true;
  const bool top = base::SameText(name, "TopElev");
  const bool bottom = base::SameText(name, "BottomElev");
  double ht = 0, hb = 0;
  if ((!top && !bottom) || !GetHostElevs(ht, hb)) return true;
  auto& self = const_cast<TMXTIsolatedColumnFinishEDO&>(*this);
  double v = 0;
  try {
    // Evaluated into a local, so checking a proposed text leaves the element's own elevations
    // alone; a null value is evaluated as empty text.
    self.GetElevCalculator().Evaluate(value.IsNull() ? std::string() : value.AsString(), v);
  } catch (const std::exception&) {
    return true;  // the elevation check reports a text that does not evaluate
  }
  // The new value is tested against the other end's current elevation, so the order of edits
  // matters. Moving a finish from 0-1000 to 2000-3000 must raise the top first: a bottom of 2000
  // under a top of 1000 is refused.
  if (top ? WithinHost(ht, hb, v, FBottomElev) : WithinHost(ht, hb, FTopElev, v)) return true;
  message = "标高不能脱离父图元范围";
  return false;
}

bool TMXTIsolatedColumnFinishEDO::ExcludesRelatedEDO(const TMXTElementDrawObj& other) const {
  return TMXTCustomModelEdo::ExcludesRelatedEDO(other) ||
         MXTFloorFinishElements::RoomFinishOnAnotherFloor(*this, other);
}

TMXTEDOErrorSet TMXTIsolatedColumnFinishEDO::CheckOwnValidity(TMXTElementDrawObj*&) {
  double ht = 0, hb = 0;
  // Without host elevations to compare with, no fault is reported.
  if (!GetHostElevs(ht, hb) || WithinHost(ht, hb, FTopElev, FBottomElev)) return {};
  return OneEDOFault(kErrOffColumnHeight);
}

std::unique_ptr<geom::THVNPolygon2d> TMXTIsolatedColumnFinishEDO::GetFootprint() const {
  TMXTElementDrawObj* host = GetParentEDO();
  auto outline = host ? host->GetOutline2d() : nullptr;
  if (!outline || outline->GetCount() == 0) return nullptr;
  auto footprint = std::make_unique<geom::THVNPolygon2d>(outline->GetItems(0));
  if (std::fabs(FThickness) <= kFinishElevTol) return footprint;
  geom::THVNPolygon2d pushed;
  std::vector<int> edgeMap;
  const std::vector<double> distances(static_cast<std::size_t>(footprint->Count()),
                                      static_cast<double>(FThickness));
  // The offset goes into a separate polygon, so when it fails the failure is reported and the bare
  // column outline is still returned.
  if (geom::THVNOffsetPolygon().Offset(*footprint, distances, pushed, edgeMap) &&
      pushed.Count() >= 3)
    *footprint = std::move(pushed);
  else
    ReportOffsetFailure();
  return footprint;
}

bool TMXTIsolatedColumnFinishEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  auto* finish = dynamic_cast<TMXTIsolatedColumnFinishEDO*>(&other);
  // Both the type ID and the class must match before the heights of the other finish can be read.
  if (other.GetElementTypeID() != kTypeID || !finish)
    return MXTEDOValidation::CommonRelation(*this, other);
  auto mine = GetFootprint();
  auto theirs = finish->GetFootprint();
  if (!mine || !theirs) return false;
  if (geom::THVNPositionFunc2d::PolyPolyPosition(*mine, *theirs) == geom::TPolyPosition::Apart)
    return false;
  // Finishes stacked on one column, 0 to 1500 and 1500 to 3000, share an edge but no height and
  // stay unrelated.
  return finish->FTopElev - FBottomElev > kFinishElevTol &&
         FTopElev - finish->FBottomElev > kFinishElevTol;
}

namespace MXTFloorFinishElements {

bool RoomFinishOnAnotherFloor(const TMXTElementDrawObj& finish, const TMXTElementDrawObj& other) {
  // Type 35 is not in the set, so this rule does not keep it from being related across floors.
  static const TMXTElementTypeSet kRoomSide{32, 33, 34, 36, 37, 38, 39};
  return kRoomSide.Contains(other.GetElementTypeID()) && other.GetFloorID() != finish.GetFloorID();
}

void RegisterFloorFinishClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTFloorFinishEDO>("TMXTFloorFinishEDO"),
                   TMXTFloorFinishEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTIsolatedColumnFinishEDO>("TMXTIsolatedColumnFinishEDO"),
                   TMXTIsolatedColumnFinishEDO::kTypeID);
}

}  // namespace MXTFloorFinishElements

}  // namespace mxt
