// Face elevation models and their factory.
//
// Model record                 offset  size
//   class-name length n        0       1    u8
//   class name                 1       n    ASCII
//   kind data                  1 + n   ...  per kind (little-endian):
//     plane        f64 top elevation (ignored on reading)                         8
//     three points 3 x (i32 vertex index, f64 elevation)                          36
//     edge+vertex  i32 edge, f64 edge elevation, i32 vertex, f64 vertex elev.     24
//     edge+slope   i32 edge, f64 slope, f64 elevation                             20
//     arch         u8 axis kind, axis curve stream, f64 base elevation, f64 rise,
//                  f64 span or radius, u8 by radius
//     sphere       point (2 x f64) centre, f64 base elevation, f64 rise,
//                  f64 span or radius, u8 by radius                               41
//     cone         point (2 x f64) centre, f64 height, f64 radius, f64 base elev. 40
// The axis curve stream is the plane geometry's line (32 bytes) or arc (41 bytes) stream.

#include "model/geometry/face_elev_info.h"

#include <cmath>
#include <shared_mutex>
#include <vector>

#include "base/str_utils.h"
#include "base/stream.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "model/core/element_draw_obj.h"
#include "model/core/element_types.h"
#include "model/geometry/shape_common.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::THVNPoint3d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;
using geom::TPointPosition;

// The same tolerance decides plan positions, the zero tests on rises and radii, and the SameAs
// comparisons, so changing it moves the point where a curved skin ends as well as which models
// count as equal.
constexpr double kFaceElevTol = kMXTTolerance;
// How far the arch axis is extended beyond both ends for distances and bands.
constexpr double kAxisExtension = 1000000.0;

double Sqr(double x) {
  return x * x;
}

// The 2D direction as a vector in space.
THVNPoint3d Lift(const THVNVector2d& v, double z = 0) {
  return {v.X, v.Y, z};
}

// Turns a plane normal to the side with positive Z, so the result does not depend on the order of
// the points or the direction of the edge it was built from. A normal with Z of 0 comes back
// unchanged.
THVNPoint3d Upward(THVNPoint3d n) {
  return n.Z < 0 ? -n : n;
}

int Sign(double value) {
  return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// Strictly inside the band of half-width w about a curve; an empty band (w not above 0 or
// wider than an arc's radius allows) holds nothing.
TPointPosition BandPosition(const THVNVector2d& p, const geom::THVNCustomLine2d& curve, double w) {
  // The negated test also catches NaN, which a plain w <= 0 would let through. Callers rely on it
  // when the thickness is larger than the radius: r - t drops below 0 and the point counts as
  // outside the shrunk section.
  if (!(w > 0)) return TPointPosition::Outside;
  const geom::THVNPolygon2d band = geom::THVNPolygon2d::BandPolygon(curve, 2 * w, w);
  if (band.IsEmpty()) return TPointPosition::Outside;
  return THVNPositionFunc2d::PointPosition(p, band, kFaceElevTol);
}

// The point against the disc of radius w.
TPointPosition DiscPosition(double distance, double w) {
  if (!(w > 0)) return TPointPosition::Outside;
  // The boundary is tested before the plain comparison, because a distance within the tolerance of
  // w could otherwise land on either side through rounding.
  if (Hvncommon2d::SameValue(distance, w, kFaceElevTol)) return TPointPosition::OnBoundary;
  return distance < w ? TPointPosition::Inside : TPointPosition::Outside;
}

// Signed radius and centre elevation, used to compare vaults and domes: a downward section
// in span mode gets a negative radius.
void SignedSection(double spanOrRadius, double rise, double baseElev, bool byRadius, double& radius,
                   double& centerElev) {
  // In radius mode the stored base elevation is the centre of the circle itself, and the sign of
  // the stored radius already tells up from down.
  if (byRadius) {
    radius = spanOrRadius;
    centerElev = baseElev;
  } else {
    // Half the span and the rise give the circle through both springing points and the crown. Span
    // 8, rise 2, base 0: (16 + 4) / 4 = 5, centre 0 + 2 - 5 = -3. With rise -2 the radius is -5
    // and the centre 0 - 2 + 5 = 3. The rise divides, so it must not be 0 here.
    radius = (Sqr(spanOrRadius / 2) + Sqr(rise)) / (2 * rise);
    centerElev = baseElev + rise - radius;
  }
}

// The unsigned counterpart of SignedSection, used for elevations: span 8 gives 5 for a rise of 2
// and of -2 alike. The direction is passed separately, as the upward flag of SectionCenterElev.
double SectionRadius(double spanOrRadius, double rise, bool byRadius) {
  if (byRadius) return std::fabs(spanOrRadius);
  return (Sqr(spanOrRadius / 2) + Sqr(rise)) / (2 * std::fabs(rise));
}

double SectionCenterElev(double spanOrRadius, double rise, double baseElev, bool byRadius,
                         bool upward) {
  if (byRadius) return baseElev;
  const double r = SectionRadius(spanOrRadius, rise, byRadius);
  // The crown lies at base + rise, and the centre one radius below it for an upward section or one
  // radius above it for a downward one. Span 8, base 0: rise 2 gives -3, rise -2 gives 0 - 2 + 5 =
  // 3.
  return upward ? baseElev + rise - r : baseElev + rise + r;
}

}  // namespace

// ---- base ----

void TMXTFaceElevInfo::SaveToStream(base::TStream& stream) const {
  // The class name goes first in the record, so each derived SaveToStream calls this before
  // writing its own data. LoadFromStream does not read the name back:
  // TFaceElevInfoFactroy::ReadElevInfo has consumed it by then to pick the class.
  MXTShape::WriteClassName(stream, ClassName());
}

// Asks the owning shape each time, so a changed thickness shows in the next elevation. No owner,
// or an owner that has no thickness, counts as 0, which makes the upper and lower skins of a
// curved section coincide.
double TMXTFaceElevInfo::Thickness() const {
  const auto* owner = dynamic_cast<const IMXTFaceThickness*>(FOwnerShape);
  return owner ? owner->GetThickness() : 0;
}

// Ceilings place their flat parts differently from other faces, which the section methods below
// look up here. An unowned model, or a shape whose owner is not a drawing element, is not a
// ceiling.
bool TMXTFaceElevInfo::IsCeilingOwner() const {
  if (!FOwnerShape) return false;
  const auto* element = dynamic_cast<const TMXTElementDrawObj*>(FOwnerShape->GetOwner());
  return element && element->GetElementTypeID() == ett::Ceiling;
}

// The result says whether a ceiling has a parent element, not whether a thickness was found: a
// parent whose shape has none yields true with 0. The output is set to 0 first, so it is defined
// on every return.
bool TMXTFaceElevInfo::CeilingParentThickness(double& thickness) const {
  thickness = 0;
  if (!IsCeilingOwner()) return false;
  // The cast cannot yield nil here, since IsCeilingOwner has just made the same cast on the same
  // owner and succeeded.
  const auto* element = dynamic_cast<const TMXTElementDrawObj*>(FOwnerShape->GetOwner());
  const TMXTElementDrawObj* parent = element->GetParentEDO();
  if (!parent) return false;
  if (const auto* face = dynamic_cast<const IMXTFaceThickness*>(parent->GetShape()))
    thickness = face->GetThickness();
  return true;
}

// Models store outline indices, not coordinates, so elevations follow the outline when its
// vertices move. The index can come from a record and is checked against the current polygon; a
// missing polygon or a bad index raises EMXTShapeError.
geom::THVNVector2d TMXTFaceElevInfo::Vertex(std::int32_t index) const {
  if (!FPolygon) throw EMXTShapeError("elevation model has no outline polygon");
  if (index < 0 || index >= FPolygon->Count())
    throw EMXTShapeError("elevation model names vertex " + std::to_string(index) +
                         " of an outline with " + std::to_string(FPolygon->Count()));
  return FPolygon->Vertex(index).Pt;
}

// Follows the same rules as Vertex. The caller owns the returned curve, and the stored outline is
// not handed out.
std::unique_ptr<geom::THVNCustomLine2d> TMXTFaceElevInfo::Edge(std::int32_t index) const {
  if (!FPolygon) throw EMXTShapeError("elevation model has no outline polygon");
  if (index < 0 || index >= FPolygon->GetEdgeCount())
    throw EMXTShapeError("elevation model names edge " + std::to_string(index) +
                         " of an outline with " + std::to_string(FPolygon->GetEdgeCount()));
  return FPolygon->GetEdge(index);
}

// Unlike Vertex and Edge this does not raise without a polygon: it answers false, so a curved
// model can still be evaluated when no outline is set.
bool TMXTFaceElevInfo::OnOutlineBoundary(const geom::THVNVector2d& point) const {
  return FPolygon && THVNPositionFunc2d::PointPosition(point, *FPolygon, kFaceElevTol) ==
                         TPointPosition::OnBoundary;
}

// ---- plane ----

std::unique_ptr<TMXTFaceElevInfo> TMXTPlaneElevInfo::NewInstance() const {
  return std::make_unique<TMXTPlaneElevInfo>();
}

// The stored value is dropped, but its 8 bytes must still be consumed or whatever follows in the
// stream would be read from the wrong place.
void TMXTPlaneElevInfo::LoadFromStream(base::TStream& stream) {
  (void)base::TBinaryReader(stream).ReadDouble();  // the top comes from the event
}

void TMXTPlaneElevInfo::SaveToStream(base::TStream& stream) const {
  TMXTFaceElevInfo::SaveToStream(stream);
  base::TBinaryWriter(stream).WriteDouble(GetTopElev());
}

double TMXTPlaneElevInfo::GetElevAt(const geom::THVNVector2d& /*point*/) const {
  return GetTopElev();
}

// ---- three points ----

std::unique_ptr<TMXTFaceElevInfo> TMXT3PtElevInfo::NewInstance() const {
  return std::make_unique<TMXT3PtElevInfo>();
}

void TMXT3PtElevInfo::LoadFromStream(base::TStream& stream) {
  FPoint1 = MXTFaceElevInfoIntf::ReadVertexElev(stream);
  FPoint2 = MXTFaceElevInfoIntf::ReadVertexElev(stream);
  FPoint3 = MXTFaceElevInfoIntf::ReadVertexElev(stream);
}

void TMXT3PtElevInfo::SaveToStream(base::TStream& stream) const {
  TMXTFaceElevInfo::SaveToStream(stream);
  MXTFaceElevInfoIntf::WriteVertexElev(stream, FPoint1);
  MXTFaceElevInfoIntf::WriteVertexElev(stream, FPoint2);
  MXTFaceElevInfoIntf::WriteVertexElev(stream, FPoint3);
}

// Copies the data of the model only: the outline and the owner stay those of the target, so the
// copied indices refer to the target's own outline. A source of another kind leaves the target
// unchanged.
void TMXT3PtElevInfo::Assign(const IMXTFaceElevInfo& source) {
  const auto* other = dynamic_cast<const TMXT3PtElevInfo*>(&source);
  if (!other) return;
  FPoint1 = other->FPoint1;
  FPoint2 = other->FPoint2;
  FPoint3 = other->FPoint3;
}

// Also hands back the first point in space, which GetElevAt needs as a point on the plane. The
// cross product of the two sides from q1 is perpendicular to the plane; its length is not
// normalised.
THVNPoint3d TMXT3PtElevInfo::Normal(THVNPoint3d& q1) const {
  q1 = Lift(Vertex(FPoint1.Index), FPoint1.Elevation);
  const THVNPoint3d q2 = Lift(Vertex(FPoint2.Index), FPoint2.Elevation);
  const THVNPoint3d q3 = Lift(Vertex(FPoint3.Index), FPoint3.Elevation);
  return Upward((q2 - q1).CrossProduct(q3 - q1));
}

double TMXT3PtElevInfo::GetElevAt(const geom::THVNVector2d& point) const {
  THVNPoint3d q1;
  const THVNPoint3d n = Normal(q1);
  // Solves the plane equation n * (p - q1) = 0 for Z. Points (0,0) at 1, (4,0) at 3 and (0,4) at 1
  // give n = (-8, 0, 16), so at (2,0) the result is 1 + 16 / 16 = 2. The three points must not be
  // collinear in plan, as n.Z would be 0.
  return q1.Z - (n.X * (point.X - q1.X) + n.Y * (point.Y - q1.Y)) / n.Z;
}

double TMXT3PtElevInfo::GetSlopeFactor() const {
  THVNPoint3d q1;
  const THVNPoint3d n = Normal(q1);
  // One over the cosine of the tilt, the ratio of true area to plan area. For n = (-8, 0, 16) it
  // is 17.89 / 16, about 1.118. Upward keeps n.Z from being negative, so the factor is positive.
  return n.Length() / n.Z;
}

THVNPoint3d TMXT3PtElevInfo::GetNormal() const {
  THVNPoint3d q1;
  return Normal(q1);
}

// ---- edge and vertex ----

std::unique_ptr<TMXTFaceElevInfo> TMXTEdgeVertexElevInfo::NewInstance() const {
  return std::make_unique<TMXTEdgeVertexElevInfo>();
}

void TMXTEdgeVertexElevInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  FEdgeIndex = reader.ReadInt32();
  FEdgeElev = reader.ReadDouble();
  FVertex = MXTFaceElevInfoIntf::ReadVertexElev(stream);
}

void TMXTEdgeVertexElevInfo::SaveToStream(base::TStream& stream) const {
  TMXTFaceElevInfo::SaveToStream(stream);
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(FEdgeIndex);
  writer.WriteDouble(FEdgeElev);
  MXTFaceElevInfoIntf::WriteVertexElev(stream, FVertex);
}

void TMXTEdgeVertexElevInfo::Assign(const IMXTFaceElevInfo& source) {
  const auto* other = dynamic_cast<const TMXTEdgeVertexElevInfo*>(&source);
  if (!other) return;
  FEdgeIndex = other->FEdgeIndex;
  FEdgeElev = other->FEdgeElev;
  FVertex = other->FVertex;
}

double TMXTEdgeVertexElevInfo::GetElevAt(const geom::THVNVector2d& point) const {
  const auto edge = Edge(FEdgeIndex);
  const THVNVector2d v = Vertex(FVertex.Index);
  // The ratio of signed distances is 0 at the edge and 1 at the vertex, and turns negative across
  // the edge, so the plane continues on both sides. Edge at 3, vertex 4 away at 5: a point 2 away
  // on the vertex's side gets 4, one 2 away on the other side gets 2. The vertex must lie off the
  // edge line.
  double s = THVNPositionFunc2d::SignedDistanceTo(point, *edge, false) /
             THVNPositionFunc2d::SignedDistanceTo(v, *edge, false);
  // Snapping removes rounding noise, so points on the edge get exactly FEdgeElev.
  if (Hvncommon2d::SameValue(s, 0, kFaceElevTol)) s = 0;
  return FEdgeElev + (FVertex.Elevation - FEdgeElev) * s;
}

double TMXTEdgeVertexElevInfo::GetSlopeFactor() const {
  const auto edge = Edge(FEdgeIndex);
  const THVNVector2d v = Vertex(FVertex.Index);
  // The gradient is the height difference over the plan distance: 3 up over 4 gives 0.75 and a
  // factor of 1.25. Its sign is lost in the square, so the unsigned distance is enough here.
  const double g =
      (FVertex.Elevation - FEdgeElev) / THVNPositionFunc2d::DistanceTo(v, *edge, false);
  return Hvncommon2d::Safe_Sqrt(g * g + 1);
}

THVNPoint3d TMXTEdgeVertexElevInfo::GetNormal() const {
  const auto edge = Edge(FEdgeIndex);
  const THVNPoint3d v = Lift(Vertex(FVertex.Index), FVertex.Elevation);
  // The plane holds two directions: the level one along the edge and this one, from the raised
  // vertex to a point of the edge. Their cross product is the normal.
  const THVNPoint3d toEdge = Lift(edge->EndPt(), FEdgeElev) - v;
  return Upward(Lift(edge->StartDirection()).CrossProduct(toEdge));
}

// ---- edge and slope ----

std::unique_ptr<TMXTFaceElevInfo> TMXTEdgeElevInfo::NewInstance() const {
  return std::make_unique<TMXTEdgeElevInfo>();
}

void TMXTEdgeElevInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  FEdgeIndex = reader.ReadInt32();
  // The slope comes before the elevation in the record. Both are doubles, so swapping the two
  // reads would raise no error and only give wrong elevations; SaveToStream must keep the same
  // order.
  FSlope = reader.ReadDouble();
  FElev = reader.ReadDouble();
}

void TMXTEdgeElevInfo::SaveToStream(base::TStream& stream) const {
  TMXTFaceElevInfo::SaveToStream(stream);
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(FEdgeIndex);
  writer.WriteDouble(FSlope);
  writer.WriteDouble(FElev);
}

void TMXTEdgeElevInfo::Assign(const IMXTFaceElevInfo& source) {
  const auto* other = dynamic_cast<const TMXTEdgeElevInfo*>(&source);
  if (!other) return;
  FEdgeIndex = other->FEdgeIndex;
  FElev = other->FElev;
  FSlope = other->FSlope;
}

double TMXTEdgeElevInfo::GetElevAt(const geom::THVNVector2d& point) const {
  const auto edge = Edge(FEdgeIndex);
  const double d = THVNPositionFunc2d::DistanceTo(point, *edge, false);
  // The distance has no sign, so the cross product with the edge direction supplies the side. With
  // slope 0.5 and edge elevation 3, a point 4 away gets 5 on the positive side and 1 on the other.
  // A point on the edge line has side 0 and gets FElev.
  const int side = Sign(edge->StartDirection().CrossProduct(point - edge->StartPt()));
  return side * d * FSlope + FElev;
}

double TMXTEdgeElevInfo::GetSlopeFactor() const {
  return Hvncommon2d::Safe_Sqrt(FSlope * FSlope + 1);
}

THVNPoint3d TMXTEdgeElevInfo::GetNormal() const {
  const auto edge = Edge(FEdgeIndex);
  const THVNVector2d direction = edge->StartDirection();
  // A helper point off to one side of the edge, whose elevation GetElevAt supplies; together with
  // the edge it spans the plane. It may lie on either side, because Upward settles the final sign.
  const THVNVector2d beside = edge->MiddlePt() + direction.RotateHalfPi();
  const THVNPoint3d toBeside = Lift(beside, GetElevAt(beside)) - Lift(edge->EndPt(), FElev);
  return Upward(Lift(direction).CrossProduct(toBeside));
}

// ---- curved ----

// The upper skin is the circle itself over an upward vault and the circle shrunk by the
// thickness under a downward one; the lower skin the other way round.
template <class TPosition>
double TMXTCurvedElevInfo::SectionTopAt(const THVNVector2d& point, bool upward, double r, double e,
                                        double distance, TPosition position) const {
  const double t = Thickness();
  const double f = distance;
  if (upward) {
    // An upward vault ends at the full circle of radius r. A point right on that limit counts as
    // covered only if it is also on the outline, so a face that stops exactly at the springing
    // line does not jump to the flat value there.
    const TPointPosition at = position(r);
    if (at == TPointPosition::Inside ||
        (at == TPointPosition::OnBoundary && OnOutlineBoundary(point)))
      return e + Hvncommon2d::Safe_Sqrt(r * r - f * f);
    // Beyond the circle the face is flat. An ordinary face has its thickness above e, while a
    // ceiling has its top at e and its thickness below, matching the e and e - t of
    // SectionBottomAt.
    return IsCeilingOwner() ? e : e + t;
  }
  // The circle is the lower skin here, so the top follows the circle of radius r - t. With r = 5,
  // t = 1, e = 10 the lowest top is 10 - 4 = 6, and the bottom there is 10 - 5 = 5. Farther out
  // than r - t the flat part starts.
  if (position(r - t) == TPointPosition::Inside)
    return e - Hvncommon2d::Safe_Sqrt(Sqr(r - t) - f * f);
  double p = 0;
  // The flat top beside a downward section is e; under a parent element a ceiling drops by the
  // parent's thickness as well.
  return CeilingParentThickness(p) ? e - p : e;
}

// The lower skin, the mirror of SectionTopAt: the circles of radius r and r - t change places. The
// flat parts must stay in step, so that top minus bottom is the thickness there: e + t and e, or e
// and e - t.
template <class TPosition>
double TMXTCurvedElevInfo::SectionBottomAt(const THVNVector2d& point, bool upward, double r,
                                           double e, double distance, TPosition position) const {
  const double t = Thickness();
  const double f = distance;
  if (upward) {
    // With r = 5, t = 1, e = 10 the lower skin is 14 at the axis and 10 + sqrt(16 - 9), about
    // 12.65, at distance 3. Between 4 and 5 it is already flat while the upper skin still curves.
    if (position(r - t) == TPointPosition::Inside)
      return e + Hvncommon2d::Safe_Sqrt(Sqr(r - t) - f * f);
    return IsCeilingOwner() ? e - t : e;
  }
  const TPointPosition at = position(r);
  if (at == TPointPosition::Inside ||
      (at == TPointPosition::OnBoundary && OnOutlineBoundary(point)))
    return e - Hvncommon2d::Safe_Sqrt(r * r - f * f);
  double p = 0;
  // The parent's thickness is taken off here exactly as in SectionTopAt, so the slab keeps its
  // thickness when a ceiling hangs below its parent.
  return CeilingParentThickness(p) ? e - t - p : e - t;
}

// ---- arch ----

std::unique_ptr<TMXTFaceElevInfo> TMXTArchElevInfo::NewInstance() const {
  return std::make_unique<TMXTArchElevInfo>();
}

void TMXTArchElevInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  // The old axis goes first and the new one is stored once it has been read in full. If the stream
  // fails in between, the model is left without an axis rather than with a half-read one.
  FAxis.reset();
  const std::uint8_t axisKind = reader.ReadUInt8();
  std::unique_ptr<geom::THVNCustomLine2d> axis;
  if (axisKind != 0) {
    axis = std::make_unique<geom::THVNArc2d>();
  } else {
    axis = std::make_unique<geom::THVNLine2d>();
  }
  axis->LoadFromStream(stream);
  FAxis = std::move(axis);
  FBaseElev = reader.ReadDouble();
  FRise = reader.ReadDouble();
  FSpanOrRadius = reader.ReadDouble();
  FByRadius = reader.ReadUInt8() != 0;
}

void TMXTArchElevInfo::SaveToStream(base::TStream& stream) const {
  TMXTFaceElevInfo::SaveToStream(stream);
  base::TBinaryWriter writer(stream);
  const bool isArc = FAxis && FAxis->IsArc();
  writer.WriteUInt8(isArc ? 1 : 0);
  if (FAxis) {
    FAxis->SaveToStream(stream);
  } else {
    // A model without an axis still writes a default line, since the reader expects a curve after
    // the kind byte. Read back, such a model has that line as its axis instead of none.
    geom::THVNLine2d().SaveToStream(stream);
  }
  writer.WriteDouble(FBaseElev);
  writer.WriteDouble(FRise);
  writer.WriteDouble(FSpanOrRadius);
  writer.WriteUInt8(FByRadius ? 1 : 0);
}

void TMXTArchElevInfo::Assign(const IMXTFaceElevInfo& source) {
  const auto* other = dynamic_cast<const TMXTArchElevInfo*>(&source);
  if (!other) return;
  SetAxis(other->FAxis.get());
  FBaseElev = other->FBaseElev;
  FSpanOrRadius = other->FSpanOrRadius;
  FByRadius = other->FByRadius;
  FRise = other->FRise;
}

void TMXTArchElevInfo::SetAxis(const geom::THVNCustomLine2d* axis) {
  // Keeps a copy of its own, so the caller's curve may change or go away afterwards; nil clears
  // the axis. The copy is complete before the old axis is released, so passing the model's own
  // axis works too.
  FAxis = axis ? axis->Clone() : nullptr;
}

bool TMXTArchElevInfo::IsUpward() const {
  // The direction lies in the sign of the radius in radius mode and of the rise in span mode.
  // Anything not clearly above 0 is treated as downward.
  return Hvncommon2d::GreaterThan(FByRadius ? FSpanOrRadius : FRise, 0, kFaceElevTol);
}

double TMXTArchElevInfo::Radius() const {
  return SectionRadius(FSpanOrRadius, FRise, FByRadius);
}

double TMXTArchElevInfo::CenterElev() const {
  return SectionCenterElev(FSpanOrRadius, FRise, FBaseElev, FByRadius, IsUpward());
}

// Works on a fresh copy, so the stored axis keeps its real length for saving and for SameAs. The
// extension lets points beyond the ends of the axis still belong to the vault. Raises
// EMXTShapeError when no axis is set.
std::unique_ptr<geom::THVNCustomLine2d> TMXTArchElevInfo::ExtendedAxis() const {
  if (!FAxis) throw EMXTShapeError("arch elevation model has no axis");
  auto axis = FAxis->Clone();
  axis->ExtendBoth(kAxisExtension);
  return axis;
}

double TMXTArchElevInfo::GetElevAt(const geom::THVNVector2d& point) const {
  // A zero span or radius describes no curve, so the face is a flat slab of its thickness on the
  // base. This returns before the axis is used, so such a model needs none.
  if (Hvncommon2d::SameValue(FSpanOrRadius, 0, kFaceElevTol)) return FBaseElev + Thickness();
  const double r = Radius(), e = CenterElev();
  const auto axis = ExtendedAxis();
  const double f = THVNPositionFunc2d::DistanceTo(point, *axis, true);
  // The lambda lets SectionTopAt test the point against bands of different widths, r or r - t,
  // without knowing that the section runs along an axis; the sphere passes a disc test instead.
  return SectionTopAt(point, IsUpward(), r, e, f,
                      [&](double w) { return BandPosition(point, *axis, w); });
}

double TMXTArchElevInfo::GetBottomElevAt(const geom::THVNVector2d& point) const {
  if (Hvncommon2d::SameValue(FSpanOrRadius, 0, kFaceElevTol)) return FBaseElev;
  const double r = Radius(), e = CenterElev();
  const auto axis = ExtendedAxis();
  const double f = THVNPositionFunc2d::DistanceTo(point, *axis, true);
  return SectionBottomAt(point, IsUpward(), r, e, f,
                         [&](double w) { return BandPosition(point, *axis, w); });
}

// Compares circles, not stored numbers, so the two input modes can match: span 8, rise 2, base 0
// equals radius 5, base -3. The signed radius keeps upward and downward vaults apart. The axes
// must overlap, but their lengths may differ; a model without an axis equals nothing.
bool TMXTArchElevInfo::SameAs(const TMXTArchElevInfo& other) const {
  if (!FAxis || !other.FAxis) return false;
  THVNVector2d p1, p2;
  if (geom::THVNIntersectFunc2d::Intersect(*FAxis, *other.FAxis, kFaceElevTol, p1, p2) !=
      geom::TIntersectResult::Overlap)
    return false;
  double r1, e1, r2, e2;
  SignedSection(FSpanOrRadius, FRise, FBaseElev, FByRadius, r1, e1);
  SignedSection(other.FSpanOrRadius, other.FRise, other.FBaseElev, other.FByRadius, r2, e2);
  return Hvncommon2d::SameValue(r1, r2, kFaceElevTol) &&
         Hvncommon2d::SameValue(e1, e2, kFaceElevTol);
}

// ---- sphere ----

std::unique_ptr<TMXTFaceElevInfo> TMXTSphereElevInfo::NewInstance() const {
  return std::make_unique<TMXTSphereElevInfo>();
}

void TMXTSphereElevInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  FCenter = geom::LoadPointFromStream(stream);
  FBaseElev = reader.ReadDouble();
  FRise = reader.ReadDouble();
  FSpanOrRadius = reader.ReadDouble();
  FByRadius = reader.ReadUInt8() != 0;
}

void TMXTSphereElevInfo::SaveToStream(base::TStream& stream) const {
  TMXTFaceElevInfo::SaveToStream(stream);
  base::TBinaryWriter writer(stream);
  geom::SavePointToStream(stream, FCenter);
  writer.WriteDouble(FBaseElev);
  writer.WriteDouble(FRise);
  writer.WriteDouble(FSpanOrRadius);
  writer.WriteUInt8(FByRadius ? 1 : 0);
}

void TMXTSphereElevInfo::Assign(const IMXTFaceElevInfo& source) {
  const auto* other = dynamic_cast<const TMXTSphereElevInfo*>(&source);
  if (!other) return;
  FCenter = other->FCenter;
  FSpanOrRadius = other->FSpanOrRadius;
  FByRadius = other->FByRadius;
  FRise = other->FRise;
  FBaseElev = other->FBaseElev;
}

bool TMXTSphereElevInfo::IsUpward() const {
  return Hvncommon2d::GreaterThan(FByRadius ? FSpanOrRadius : FRise, 0, kFaceElevTol);
}

// Together with IsUpward this leaves a third, flat case, where neither holds because the deciding
// value is 0 within the tolerance.
bool TMXTSphereElevInfo::IsDownward() const {
  return Hvncommon2d::LessThan(FByRadius ? FSpanOrRadius : FRise, 0, kFaceElevTol);
}

double TMXTSphereElevInfo::Radius() const {
  return SectionRadius(FSpanOrRadius, FRise, FByRadius);
}

double TMXTSphereElevInfo::CenterElev() const {
  return SectionCenterElev(FSpanOrRadius, FRise, FBaseElev, FByRadius, IsUpward());
}

double TMXTSphereElevInfo::GetElevAt(const geom::THVNVector2d& point) const {
  const bool upward = IsUpward();
  // Flat models leave here before Radius is called, so in span mode a rise of 0 does not reach the
  // division in SectionRadius.
  if (!upward && !IsDownward()) return FBaseElev + Thickness();
  const double d = point.DistanceTo(FCenter);
  return SectionTopAt(point, upward, Radius(), CenterElev(), d,
                      [d](double w) { return DiscPosition(d, w); });
}

double TMXTSphereElevInfo::GetBottomElevAt(const geom::THVNVector2d& point) const {
  const bool upward = IsUpward();
  if (!upward && !IsDownward()) return FBaseElev;
  const double d = point.DistanceTo(FCenter);
  return SectionBottomAt(point, upward, Radius(), CenterElev(), d,
                         [d](double w) { return DiscPosition(d, w); });
}

// As for the arch, the signed radius and the centre elevation are compared, so a dome given by
// span and rise can equal one given by radius. The centres must coincide in plan.
bool TMXTSphereElevInfo::SameAs(const TMXTSphereElevInfo& other) const {
  if (!FCenter.IsEqualTo(other.FCenter, kFaceElevTol)) return false;
  double r1, e1, r2, e2;
  SignedSection(FSpanOrRadius, FRise, FBaseElev, FByRadius, r1, e1);
  SignedSection(other.FSpanOrRadius, other.FRise, other.FBaseElev, other.FByRadius, r2, e2);
  return Hvncommon2d::SameValue(r1, r2, kFaceElevTol) &&
         Hvncommon2d::SameValue(e1, e2, kFaceElevTol);
}

// ---- cone ----

std::unique_ptr<TMXTFaceElevInfo> TMXTConeElevInfo::NewInstance() const {
  return std::make_unique<TMXTConeElevInfo>();
}

void TMXTConeElevInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  FCenter = geom::LoadPointFromStream(stream);
  // Height, radius and base elevation follow each other here, while the sphere stores its base
  // elevation first. All are doubles, so a wrong order would pass unnoticed.
  FHeight = reader.ReadDouble();
  FRadius = reader.ReadDouble();
  FBaseElev = reader.ReadDouble();
}

void TMXTConeElevInfo::SaveToStream(base::TStream& stream) const {
  TMXTFaceElevInfo::SaveToStream(stream);
  base::TBinaryWriter writer(stream);
  geom::SavePointToStream(stream, FCenter);
  writer.WriteDouble(FHeight);
  writer.WriteDouble(FRadius);
  writer.WriteDouble(FBaseElev);
}

void TMXTConeElevInfo::Assign(const IMXTFaceElevInfo& source) {
  const auto* other = dynamic_cast<const TMXTConeElevInfo*>(&source);
  if (!other) return;
  FCenter = other->FCenter;
  FHeight = other->FHeight;
  FBaseElev = other->FBaseElev;
  FRadius = other->FRadius;
}

double TMXTConeElevInfo::GetElevAt(const geom::THVNVector2d& point) const {
  const double t = Thickness();
  const double d = point.DistanceTo(FCenter);
  // Height of the cone surface above its base circle, falling linearly from |FHeight| at the
  // centre to 0 at FRadius: height 3, radius 4, distance 3 gives 0.75. FRadius divides here and
  // must not be 0.
  const double h = std::fabs(FHeight) * (FRadius - d) / FRadius;
  const double alpha = std::atan(std::fabs(FHeight) / FRadius);
  if (Hvncommon2d::GreaterThan(FHeight, 0, kFaceElevTol)) {
    if (DiscPosition(d, FRadius) == TPointPosition::Outside) return FBaseElev + t;
    return FBaseElev + h;
  }
  // Moving the surface inward by t, measured square to it, shifts it t / sin(alpha) in plan and t
  // / cos(alpha) in height. Height -3, radius 4, t 0.6: sin 0.6 and cos 0.8 give 1 and 0.75, so at
  // distance 3 the top is base - 0.75 + 0.75, meeting the flat part without a step.
  const double ts = t / std::sin(alpha);
  if (DiscPosition(d, FRadius - ts) == TPointPosition::Inside)
    return FBaseElev - h + t / std::cos(alpha);
  return FBaseElev;
}

double TMXTConeElevInfo::GetBottomElevAt(const geom::THVNVector2d& point) const {
  const double t = Thickness();
  const double d = point.DistanceTo(FCenter);
  const double h = std::fabs(FHeight) * (FRadius - d) / FRadius;
  const double alpha = std::atan(std::fabs(FHeight) / FRadius);
  if (Hvncommon2d::GreaterThan(FHeight, 0, kFaceElevTol)) {
    const double ts = t / std::sin(alpha);
    // The lower skin of an upward cone is the shifted surface. It ends at FRadius - ts, where h
    // equals t / cos(alpha), so it joins the base elevation continuously.
    if (DiscPosition(d, FRadius - ts) == TPointPosition::Inside)
      return FBaseElev + h - t / std::cos(alpha);
    return FBaseElev;
  }
  if (DiscPosition(d, FRadius) == TPointPosition::Outside) return FBaseElev;
  return FBaseElev - h;
}

// A cone has one input form, so the stored values are compared directly. The sign of FHeight tells
// upward from downward.
bool TMXTConeElevInfo::SameAs(const TMXTConeElevInfo& other) const {
  return FCenter.IsEqualTo(other.FCenter, kFaceElevTol) &&
         Hvncommon2d::SameValue(FBaseElev, other.FBaseElev, kFaceElevTol) &&
         Hvncommon2d::SameValue(FRadius, other.FRadius, kFaceElevTol) &&
         Hvncommon2d::SameValue(FHeight, other.FHeight, kFaceElevTol);
}

// ---- factory ----

namespace {

// Registration takes the lock exclusively and lookups share it, so several threads can read models
// at once.
struct TFaceElevClassTable {
  std::shared_mutex Lock;
  std::vector<TMXTFaceElevInfoClass> Classes;  // in registration order
};

TFaceElevClassTable& FaceElevClassTable() {
  // Built on the first call, so registration also works from other static initialisers whatever
  // their order.
  static TFaceElevClassTable registry;
  return registry;
}

}  // namespace

// The name identifies a class when reading, so a second class under a known name is refused and
// the first stays. Returns false for that and for a class reference without a creator.
bool TFaceElevInfoFactroy::RegisterFaceElevInfo(TMXTFaceElevInfoClass elevInfoClass) {
  if (!elevInfoClass.New) return false;
  auto& r = FaceElevClassTable();
  std::unique_lock lock(r.Lock);
  for (const auto& known : r.Classes)
    if (base::SameText(known.Name, elevInfoClass.Name)) return false;
  r.Classes.push_back(std::move(elevInfoClass));
  return true;
}

// Must run before models are read or created by kind, since both lookups return nil for an
// unregistered class. Running it again changes nothing, as the names are then taken.
void TFaceElevInfoFactroy::RegisterFaceElevInfos() {
  RegisterFaceElevInfo(FaceElevInfoClassOf<TMXTPlaneElevInfo>());
  RegisterFaceElevInfo(FaceElevInfoClassOf<TMXT3PtElevInfo>());
  RegisterFaceElevInfo(FaceElevInfoClassOf<TMXTEdgeVertexElevInfo>());
  RegisterFaceElevInfo(FaceElevInfoClassOf<TMXTEdgeElevInfo>());
  RegisterFaceElevInfo(FaceElevInfoClassOf<TMXTArchElevInfo>());
  RegisterFaceElevInfo(FaceElevInfoClassOf<TMXTSphereElevInfo>());
  RegisterFaceElevInfo(FaceElevInfoClassOf<TMXTConeElevInfo>());
}

// Consumes only the class name and returns a new model with its initial values. The stream then
// stands at the kind data, which the caller has to load through the model's LoadFromStream. An
// unknown name gives nil with the name already consumed.
std::unique_ptr<TMXTFaceElevInfo> TFaceElevInfoFactroy::ReadElevInfo(base::TStream& stream) {
  const std::string name = MXTShape::ReadClassName(stream);
  auto& r = FaceElevClassTable();
  // The creator runs while this shared lock is held, so a model's constructor must not register
  // classes: the mutex is not recursive.
  std::shared_lock lock(r.Lock);
  for (const auto& known : r.Classes)
    if (base::SameText(known.Name, name)) return known.New();
  return nullptr;
}

std::unique_ptr<TMXTFaceElevInfo> TFaceElevInfoFactroy::CreateByKind(std::uint8_t kind) {
  auto& r = FaceElevClassTable();
  std::shared_lock lock(r.Lock);
  for (const auto& known : r.Classes)
    if (known.Kind == kind) return known.New();
  return nullptr;
}

// ---- extreme points ----

namespace MXTFaceElevInfo {

// Moves an arch, sphere or cone vertically by shifting its base elevation; the curve keeps its
// form, as the centre elevation is derived from the base. Models of the other kinds are left
// unchanged.
void RaiseCurvedBase(TMXTFaceElevInfo& info, double rise) {
  if (auto* arch = dynamic_cast<TMXTArchElevInfo*>(&info))
    arch->SetBaseElev(arch->GetBaseElev() + rise);
  else if (auto* sphere = dynamic_cast<TMXTSphereElevInfo*>(&info))
    sphere->SetBaseElev(sphere->GetBaseElev() + rise);
  else if (auto* cone = dynamic_cast<TMXTConeElevInfo*>(&info))
    cone->SetBaseElev(cone->GetBaseElev() + rise);
}

namespace {

// Collects the farthest and nearest of the points offered, writing straight into the caller's
// variables. Comparisons are strict, so the first of equally distant points stays. If no point is
// offered, the caller's values remain untouched.
class TExtremes {
 public:
  TExtremes(geom::THVNVector2d& farthest, geom::THVNVector2d& nearest)
      : FFarthest(farthest), FNearest(nearest) {}
  void Consider(const THVNVector2d& point, double distance) {
    if (distance > FFar) {
      FFar = distance;
      FFarthest = point;
    }
    if (distance < FNear) {
      FNear = distance;
      FNearest = point;
    }
  }

 private:
  geom::THVNVector2d& FFarthest;
  geom::THVNVector2d& FNearest;
  // The limits start beyond any expected distance, so the first point offered becomes both
  // farthest and nearest.
  double FFar = -1.7e308;
  double FNear = 1.7e308;
};

// The points where the first curve, extended, meets the second.
std::vector<THVNVector2d> ExtMeets(const geom::THVNCustomLine2d& extended,
                                   const geom::THVNCustomLine2d& bounded) {
  THVNVector2d p1, p2;
  switch (geom::THVNIntersectFunc2d::FirstExtIntersect(extended, bounded, kFaceElevTol, p1, p2)) {
    case geom::TIntersectResult::OnePoint:
      return {p1};
    case geom::TIntersectResult::TwoPoints:
    // An overlap holds infinitely many common points; the two that the intersection reports stand
    // for it.
    case geom::TIntersectResult::Overlap:
      return {p1, p2};
    default:
      return {};
  }
}

}  // namespace

// Distance to the axis can only be extreme at a few places on the outline: where the axis crosses
// it, at edge ends, and on an arc straight across from the axis. The method offers these
// candidates and lets TExtremes choose, so duplicates and extra points do no harm.
void GetAxisExtremePoints(const geom::THVNCustomLine2d& axis,
                          const geom::THVNMultiPolygon2d& outline, geom::THVNVector2d& farthest,
                          geom::THVNVector2d& nearest) {
  auto extended = axis.Clone();
  extended->ExtendBoth(kAxisExtension);
  TExtremes extremes(farthest, nearest);
  auto consider = [&](const THVNVector2d& p) {
    extremes.Consider(p, THVNPositionFunc2d::DistanceTo(p, *extended, true));
  };
  if (THVNPositionFunc2d::LineMultiPolyPosition(*extended, outline, kFaceElevTol) !=
      geom::TLinePosition::Apart) {
    const auto meets =
        geom::THVNIntersectFunc2d::Intersect(*extended, outline, false, kFaceElevTol);
    // One crossing is enough, since each lies on the axis at distance 0 and none can be nearer.
    if (!meets.empty()) consider(meets.front());
  }
  for (int k = 0; k < outline.GetEdgeCount(); ++k) {
    const auto edge = outline.GetEdge(k);
    if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(edge.get()); arc && edge->IsArc()) {
      const THVNVector2d center = arc->CenterPt();
      // On an arc the distance peaks or dips where the line through its centre, square to the
      // axis, meets it. Axis along X, arc centre (0,3), radius 2: the candidates are (0,5) and
      // (0,1), at distances 5 and 1, as far as the arc reaches them.
      const THVNVector2d across = axis.DirectionAt(center).RotateHalfPi();
      for (const auto& p : ExtMeets(geom::THVNLine2d(center, center + across), *arc)) consider(p);
    } else {
      for (const auto& p : ExtMeets(*extended, *edge)) consider(p);
    }
    consider(edge->StartPt());
    consider(edge->EndPt());
  }
}

// The same candidate search as GetAxisExtremePoints, with distance measured from a point, as
// spheres and cones need.
void GetCenterExtremePoints(const geom::THVNVector2d& center,
                            const geom::THVNMultiPolygon2d& outline, geom::THVNVector2d& farthest,
                            geom::THVNVector2d& nearest) {
  TExtremes extremes(farthest, nearest);
  auto consider = [&](const THVNVector2d& p) { extremes.Consider(p, p.DistanceTo(center)); };
  // A centre within the outline or on its boundary is itself the nearest point, at distance 0. It
  // is not an outline point, so the edge loop would not supply it.
  if (THVNPositionFunc2d::PointPosition(center, outline, kFaceElevTol) != TPointPosition::Outside)
    consider(center);
  for (int k = 0; k < outline.GetEdgeCount(); ++k) {
    const auto edge = outline.GetEdge(k);
    if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(edge.get()); arc && edge->IsArc()) {
      const THVNVector2d arcCenter = arc->CenterPt();
      THVNVector2d direction = (center - arcCenter).Normal();
      // With equal centres there is no direction from one to the other, but each point of the arc
      // is equally far away, so an arbitrary direction serves. The arc's ends are offered below
      // even if this line misses the arc.
      if (arcCenter.IsEqualTo(center, kFaceElevTol)) direction = {1, 0};
      for (const auto& p : ExtMeets(geom::THVNLine2d(arcCenter, arcCenter + direction), *arc))
        consider(p);
    } else {
      // The nearest point of a straight edge is the foot of the perpendicular from the centre,
      // when it falls on the edge; otherwise it is an end. The farthest is an end in either case.
      const THVNVector2d across = edge->StartDirection().RotateHalfPi();
      for (const auto& p : ExtMeets(geom::THVNLine2d(center, center + across), *edge)) consider(p);
    }
    consider(edge->StartPt());
    consider(edge->EndPt());
  }
}

}  // namespace MXTFaceElevInfo

}  // namespace mxt
