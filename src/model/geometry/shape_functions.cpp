/*
 * Derives planes, normals, directions and reference points from a face's outline and its elevation
 * model, and compares or copies shape geometry. For a sloped top, SlopedTopFrame turns the model
 * into two spanning directions and a point, and their cross product gives the normal.
 * GetFaceTopPlane builds on that for the coplanarity test, GetFaceTopNormal for the downhill
 * direction. Elevation models refer to outline vertices by index, and an index outside the polygon
 * raises EMXTShapeError unless a routine tests it first. No state is kept between calls.
 */
#include "model/geometry/shape_functions.h"

#include <cmath>

#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

constexpr double kShapeFnTol = kMXTTolerance;
constexpr double kPi = 3.14159265358979323846;

// The polygon that carries the model's vertex and edge numbers: the outer boundary.
const geom::THVNPolygon2d* ReferencePolygon(const geom::THVNMultiPolygon2d& outline) {
  // The first polygon that is not a hole is taken; an outline that is empty or consists of holes
  // gives nil, which callers must handle.
  for (int i = 0; i < outline.GetCount(); ++i)
    if (!outline.IsHoleAt(i)) return &outline.GetItems(i);
  return nullptr;
}

// Edge indexes go through here too, because edge i starts at vertex i. The index is held by the
// model and not by the polygon, so it is checked against the current vertex count on each use.
geom::THVNVector2d VertexOf(const geom::THVNPolygon2d& polygon, std::int32_t index) {
  if (index < 0 || index >= polygon.Count())
    throw EMXTShapeError("elevation model names vertex " + std::to_string(index) +
                         " of an outline with " + std::to_string(polygon.Count()));
  return polygon.Point(index);
}

geom::THVNVector2d Plan(const geom::THVNPoint3d& p) {
  return {p.X, p.Y};
}

// Plan directions at angle 0 or pi to each other.
bool PlanParallel(const geom::THVNVector2d& a, const geom::THVNVector2d& b) {
  const double la = a.Length(), lb = b.Length();
  // A direction without length counts as parallel to everything, so coinciding points are handled
  // like points on one line. The negated comparison also catches NaN.
  if (!(la > 0) || !(lb > 0)) return true;
  // The angle from cross and inner product does not depend on the lengths and lies in 0..pi after
  // fabs: (1, 0) against (-2, 0) gives pi and counts as parallel.
  const double angle = std::fabs(std::atan2(a.CrossProduct(b), a.InnerProduct(b)));
  return angle <= kShapeFnTol || std::fabs(angle - kPi) <= kShapeFnTol;
}

// Two directions spanning the sloped top and a point on it; false for the other kinds.
bool SlopedTopFrame(const TMXTFaceShape& face, const geom::THVNPolygon2d& polygon,
                    geom::THVNPoint3d& d1, geom::THVNPoint3d& d2, geom::THVNPoint3d& q) {
  const TMXTFaceElevInfo& model = face.GetFaceElevInfo();
  if (const auto* m = dynamic_cast<const TMXT3PtElevInfo*>(&model)) {
    const TMXTVertexElev &p1 = m->GetPoint1(), &p2 = m->GetPoint2(), &p3 = m->GetPoint3();
    const geom::THVNVector2d v1 = VertexOf(polygon, p1.Index);
    // X and Y hold the plan offset from the first point and Z the rise over it, so both directions
    // lie within the sloped top.
    d1 = geom::THVNPoint3d(VertexOf(polygon, p2.Index) - v1, p2.Elevation - p1.Elevation);
    d2 = geom::THVNPoint3d(VertexOf(polygon, p3.Index) - v1, p3.Elevation - p1.Elevation);
    if (PlanParallel(Plan(d1), Plan(d2))) {
      // The three points stand on one plan line: take the first vertex off that line.
      for (int i = 0; i < polygon.Count(); ++i) {
        // The three named vertices are already known to share the line, so only the others can
        // supply a second direction.
        if (i == p1.Index || i == p2.Index || i == p3.Index) continue;
        const geom::THVNVector2d dir = polygon.Point(i) - v1;
        if (PlanParallel(Plan(d1), dir)) continue;
        // The model itself is undefined over three points on one line; without an
        // elevation there the top is taken as level across the line.
        const double elev = model.GetElevAt(polygon.Point(i));
        d2 = geom::THVNPoint3d(dir, std::isfinite(elev) ? elev - p1.Elevation : 0);
        break;
      }
    }
    q = geom::THVNPoint3d(v1, p1.Elevation);
    return true;
  }
  if (const auto* m = dynamic_cast<const TMXTEdgeVertexElevInfo*>(&model)) {
    const geom::THVNVector2d s = VertexOf(polygon, m->GetEdgeIndex());
    const geom::THVNVector2d e = polygon.Point(m->GetEdgeIndex() + 1);
    // The whole edge stands at one elevation, which makes this direction level; the slope comes
    // entirely from the vertex direction below.
    d1 = geom::THVNPoint3d(e - s, 0);
    d2 = geom::THVNPoint3d(VertexOf(polygon, m->GetVertex().Index) - s,
                           m->GetVertex().Elevation - m->GetEdgeElev());
    q = geom::THVNPoint3d(s, m->GetEdgeElev());
    return true;
  }
  if (const auto* m = dynamic_cast<const TMXTEdgeElevInfo*>(&model)) {
    const geom::THVNVector2d s = VertexOf(polygon, m->GetEdgeIndex());
    const geom::THVNVector2d e = polygon.Point(m->GetEdgeIndex() + 1);
    const geom::THVNVector2d along = e - s;
    d1 = geom::THVNPoint3d(along, 0);
    // The perpendicular keeps the length of the edge, so multiplying that length by the slope
    // gives the matching rise: an edge of 4000 with slope 0.1 rises 400 over a run of 4000.
    d2 = geom::THVNPoint3d(along.RotateHalfPi(false), along.Length() * m->GetSlope());
    q = geom::THVNPoint3d(s, model.GetElevAt(s));
    return true;
  }
  return false;
}

// Curved tops have no single plane, so their base elevation stands in for one; any other model
// gets the fallback value.
double CurvedBase(const TMXTFaceElevInfo& model, double otherwise) {
  if (const auto* m = dynamic_cast<const TMXTArchElevInfo*>(&model)) return m->GetBaseElev();
  if (const auto* m = dynamic_cast<const TMXTSphereElevInfo*>(&model)) return m->GetBaseElev();
  if (const auto* m = dynamic_cast<const TMXTConeElevInfo*>(&model)) return m->GetBaseElev();
  return otherwise;
}

}  // namespace

namespace MXTShapeFunc {

std::unique_ptr<geom::THVNPlane3d> GetFaceTopPlane(const TMXTFaceShape& face, bool top) {
  const TMXTFaceElevInfo& model = face.GetFaceElevInfo();
  const geom::THVNPolygon2d* polygon = ReferencePolygon(face.Outline());
  geom::THVNPoint3d n{0, 0, 1};
  geom::THVNPoint3d q;
  geom::THVNPoint3d d1, d2;
  if (const auto* plane = dynamic_cast<const TMXTPlaneElevInfo*>(&model)) {
    q = {0, 0, plane->GetTopElev()};
  } else if (polygon && SlopedTopFrame(face, *polygon, d1, d2, q)) {
    n = d1.CrossProduct(d2);
    // The sign of the cross product depends on the order of the points and the direction of the
    // outline, so it is settled here.
    if (n.Z < 0) n = -n;  // the upward one of the two
  } else {
    // A sloped model whose outline has no outer boundary also ends here and is treated as level at
    // the face's top elevation.
    q = {0, 0, CurvedBase(model, face.GetTopElev())};
  }
  if (!top) {
    const double length = n.Length();
    // The normal is turned down and brought to unit length first, so that the shift below equals
    // the thickness measured across the slope. A level top at 3000 with thickness 100 gives a
    // point at 2900 and normal (0, 0, -1). The factor 1 avoids dividing by a zero length.
    n = -n * (length > 0 ? 1 / length : 1);
    q += n * face.GetThickness();
  }
  return std::make_unique<geom::THVNPlane3d>(q, n);
}

bool AreFaceTopsCoplanar(const TMXTFaceShape& a, const TMXTFaceShape& b) {
  const auto pa = GetFaceTopPlane(a, true);
  const auto pb = GetFaceTopPlane(b, true);
  // The distance from one point describes the whole plane only once the planes are parallel.
  // Curved tops enter as level planes at their base elevation, so whether they are the same
  // surface is a question for SameCurvedTop.
  return pa->IsParallelism(*pb, geom::kPlaneTolerance) &&
         std::fabs(pa->GetDistance(pb->Point())) <= kShapeFnTol;
}

geom::THVNPoint3d GetFaceTopNormal(const TMXTFaceShape* face) {
  if (!face) return {0, 0, 1};
  const int kind = face->GetElevKind();
  // This range test relies on the fek constants of the sloped kinds running from ThreePoints to
  // EdgeSlope; a kind numbered in between is treated as sloped as well.
  if (kind < fek::ThreePoints || kind > fek::EdgeSlope) return {0, 0, 1};
  const geom::THVNPolygon2d* polygon = ReferencePolygon(face->Outline());
  if (!polygon) return {0, 0, 1};
  if (const auto* m = dynamic_cast<const TMXT3PtElevInfo*>(&face->GetFaceElevInfo())) {
    // A third index outside the polygon yields the level normal here, while a bad first or second
    // index still raises from VertexOf.
    const std::int32_t third = m->GetPoint3().Index;
    if (third < 0 || third >= polygon->Count()) return {0, 0, 1};
  }
  geom::THVNPoint3d d1, d2, q;
  if (!SlopedTopFrame(*face, *polygon, d1, d2, q)) return {0, 0, 1};
  geom::THVNPoint3d n = d1.CrossProduct(d2);
  // A nearly vertical face, with Z within the tolerance of zero, keeps the sign it has, whereas
  // GetFaceTopPlane turns every negative Z.
  if (n.Z < -kShapeFnTol) n = -n;
  return n;
}

geom::THVNPoint3d CalcSlabEdge(const TMXTFaceShape* face) {
  const geom::THVNPoint3d level{0, -1, 0};
  geom::THVNPoint3d n = GetFaceTopNormal(face);
  const double length = std::sqrt(n.InnerProduct(n));
  // Directions that span no plane give a zero normal, which could not be scaled to unit length.
  if (length < 1e-12) return level;
  n = n * (1 / length);
  // Straight down, less its part across the plane.
  const geom::THVNPoint3d down{0, 0, -1};
  // The projection needs the unit normal. For n = (0.6, 0, 0.8) the inner product is -0.8, d
  // becomes (0.48, 0, -0.36) with length 0.6, and the result is (0.8, 0, -0.6).
  const geom::THVNPoint3d d = down - n * down.InnerProduct(n);
  const double along = std::sqrt(d.InnerProduct(d));
  // On a level top the vertical lies along the normal and nothing remains within the plane, so
  // there is no downhill direction to scale.
  if (along < 1e-9) return level;
  return d * (1 / along);
}

bool GetShapeRefPoint3d(TMXTShape& shape, geom::THVNPoint3d& point) {
  if (auto* pointShape = dynamic_cast<TMXTPointShape*>(&shape)) {
    point = pointShape->GetInsertPoint3d();
    return true;
  }
  if (auto* lineShape = dynamic_cast<TMXTLineShape*>(&shape)) {
    const geom::THVNCustomLine2d* axis = lineShape->GetLine();
    const auto& props = lineShape->GetPropValues();
    const geom::THVNVector2d start = axis ? axis->StartPt() : geom::THVNVector2d{};
    // Missing parts do not fail the call: without an axis the plan point is the origin, without
    // property values the elevation is 0, and the answer is still true.
    point = {start, props ? props->GetFloat("StartPtBottomElev") : 0};
    return true;
  }
  if (auto* faceShape = dynamic_cast<TMXTFaceShape*>(&shape)) {
    const geom::THVNMultiPolygon2d& outline = faceShape->Outline();
    if (outline.GetEdgeCount() < 2) {
      point = {0, 0, 0};
      return true;
    }
    const auto& props = faceShape->GetPropValues();
    point = {outline.GetEdge(0)->StartPt(), props ? props->GetFloat("BottomElev") : 0};
    return true;
  }
  return false;
}

geom::THVNPoint3d GetFaceElevRefPoint3d(const TMXTFaceShape* face, double defaultElev) {
  if (!face || face->Outline().GetCount() == 0 || face->Outline().GetEdgeCount() == 0)
    return {0, 0, defaultElev};
  const geom::THVNPolygon2d& polygon = face->Outline().GetItems(0);
  if (polygon.IsEmpty()) return {0, 0, defaultElev};
  const TMXTFaceElevInfo& model = face->GetFaceElevInfo();
  // The casts below are unchecked, so a model reporting one of these kinds must really be of the
  // matching class.
  switch (model.GetKind()) {
    case fek::ThreePoints: {
      const auto& p1 = static_cast<const TMXT3PtElevInfo&>(model).GetPoint1();
      return {VertexOf(polygon, p1.Index), p1.Elevation};
    }
    case fek::EdgeVertex: {
      const auto& v = static_cast<const TMXTEdgeVertexElevInfo&>(model).GetVertex();
      return {VertexOf(polygon, v.Index), v.Elevation};
    }
    case fek::EdgeSlope: {
      const auto& m = static_cast<const TMXTEdgeElevInfo&>(model);
      return {VertexOf(polygon, m.GetEdgeIndex()), m.GetElev()};
    }
    case fek::Arch: {
      const auto* axis = static_cast<const TMXTArchElevInfo&>(model).GetAxis();
      return {axis ? axis->StartPt() : geom::THVNVector2d{}, face->GetTopElev()};
    }
    case fek::Sphere:
      return {static_cast<const TMXTSphereElevInfo&>(model).GetCenter(), face->GetTopElev()};
    case fek::Cone:
      return {static_cast<const TMXTConeElevInfo&>(model).GetCenter(), face->GetTopElev()};
    default:
      // Kinds without a reference point of their own use the first vertex at the caller's
      // elevation.
      return {polygon.Point(0), defaultElev};
  }
}

bool IsValidPolygon(const geom::THVNPolygon2d& polygon) {
  return geom::THVNIntersectFunc2d::PolyValidState(polygon, kShapeFnTol) ==
         geom::TPolyValidState::Valid;
}

bool IsValidMultiPolygon(const geom::THVNMultiPolygon2d* polygon) {
  return polygon && polygon->GetCount() > 0 && IsValidPolygon(polygon->GetItems(0));
}

std::unique_ptr<geom::THVNMultiPolygon2d> CloneWorldOutline(TMXTShape* shape) {
  if (shape)
    if (const geom::THVNMultiPolygon2d* outline = shape->GetOutline()) return outline->Clone();
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  // The fallback holds one empty polygon instead of none, so its first item can be addressed
  // without a count check.
  result->Add(std::make_unique<geom::THVNPolygon2d>());
  return result;
}

bool SameCurvedTop(const TMXTFaceShape& a, const TMXTFaceShape& b) {
  const TMXTFaceElevInfo& ma = a.GetFaceElevInfo();
  const TMXTFaceElevInfo& mb = b.GetFaceElevInfo();
  // The class of the first model picks the comparison; a second model of another class fails the
  // cast and gives false.
  if (const auto* arch = dynamic_cast<const TMXTArchElevInfo*>(&ma)) {
    const auto* other = dynamic_cast<const TMXTArchElevInfo*>(&mb);
    return other && arch->SameAs(*other);
  }
  if (const auto* sphere = dynamic_cast<const TMXTSphereElevInfo*>(&ma)) {
    const auto* other = dynamic_cast<const TMXTSphereElevInfo*>(&mb);
    return other && sphere->SameAs(*other);
  }
  if (const auto* cone = dynamic_cast<const TMXTConeElevInfo*>(&ma)) {
    const auto* other = dynamic_cast<const TMXTConeElevInfo*>(&mb);
    return other && cone->SameAs(*other);
  }
  // Level and sloped tops are never reported as the same here, even when they coincide.
  return false;
}

}  // namespace MXTShapeFunc

}  // namespace mxt
