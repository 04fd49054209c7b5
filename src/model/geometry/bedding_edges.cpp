/*
 * Works out where a sideways-moved bedding edge meets its neighbours, and adjusts edge lines and
 * solids to suit. OffsetEdgeLine supplies the moved edge and CutDirectionLine the line through a
 * corner. ExtendBeddingEdge and CutBeddingCorner both intersect these two, the first to lengthen
 * an edge line, the second to place the wall that is subtracted from a solid. The choice of corner
 * line depends on which edges carry a bedding attribute in the shape. No state is kept between
 * calls.
 */
#include "model/geometry/bedding_edges.h"

#include <cmath>
#include <vector>

#include "base/exception.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"

namespace mxt::MXTEDOCommon {

namespace {

// Used for the intersections, for rejecting an edge too short to have a direction, and as the
// distance a crossing must lie beyond an end before the edge grows.
constexpr double kBeddingTol = geom::kTolerance;

const geom::THVNPolygon2d* PolygonOf(const TMXTFaceShape& shape, int a) {
  const auto& outline = shape.Outline();
  return a >= 0 && a < outline.GetCount() ? &outline.GetItems(a) : nullptr;
}

// The edge's index counted over all polygons of the outline.
int GlobalEdge(const TMXTFaceShape& shape, int a, int i) {
  // With polygons of 4 and 3 edges in front, edge 1 of polygon 2 has index 1 + 4 + 3 = 8. Nothing
  // is range-checked here, so a must already be a valid polygon index.
  int index = i;
  for (int k = 0; k < a; ++k) index += shape.Outline().GetItems(k).Count();
  return index;
}

bool HasBeddingAttribute(TMXTFaceShape& shape, int a, int i) {
  const int index = GlobalEdge(shape, a, i);
  // The shape may hold fewer infos than it has edges; an edge past the end counts as having no
  // attribute, and so does a null entry, since dynamic_cast of null gives null.
  return index < shape.GetEdgeInfoCount() &&
         dynamic_cast<IBeddingEdgeInfo*>(shape.GetEdgeInfo(index)) != nullptr;
}

double Cross(const geom::THVNVector2d& u, const geom::THVNVector2d& v) {
  return u.X * v.Y - u.Y * v.X;
}

// The crossing of the two extended lines nearest to o's start; false when they do not cross.
bool Crossing(const geom::THVNCustomLine2d& o, const geom::THVNCustomLine2d& cut,
              geom::THVNVector2d& p) {
  geom::THVNVector2d p1, p2;
  const auto result = geom::THVNIntersectFunc2d::ExtIntersect(o, cut, kBeddingTol, p1, p2);
  if (result == geom::TIntersectResult::OnePoint) {
    p = p1;
    return true;
  }
  if (result == geom::TIntersectResult::TwoPoints) {
    p = o.StartPt().DistanceTo(p1) <= o.StartPt().DistanceTo(p2) ? p1 : p2;
    return true;
  }
  // Any other result, not only a plain miss, counts as no crossing and leaves p as it was.
  return false;
}

}  // namespace

std::unique_ptr<geom::THVNCustomLine2d> OffsetEdgeLine(const TMXTFaceShape& shape, int a, int i,
                                                       double x) {
  const geom::THVNPolygon2d* polygon = PolygonOf(shape, a);
  if (!polygon || i < 0 || i >= polygon->GetEdgeCount()) return nullptr;
  std::vector<double> distances(static_cast<std::size_t>(polygon->GetEdgeCount()), 0.0);
  distances[static_cast<std::size_t>(i)] = -x;
  geom::THVNPolygon2d moved;
  std::vector<int> sources;
  // The offset may drop or renumber edges, so the moved edge is looked up by its source index
  // instead of being taken from position i.
  if (geom::THVNOffsetFunc2d::Offset(*polygon, distances, moved, sources))
    for (int k = 0; k < moved.GetEdgeCount() && k < static_cast<int>(sources.size()); ++k)
      if (sources[static_cast<std::size_t>(k)] == i) return moved.GetEdge(k);
  // The offset failed or lost the edge: the edge itself moved sideways (right is outward on
  // a counter-clockwise polygon).
  auto edge = polygon->GetEdge(i);
  // For x = 100 on a counter-clockwise polygon d is -100, a move to the left and so inward.
  const double d = polygon->IsClockwise() ? x : -x;
  if (!edge || !geom::THVNOffsetFunc2d::Offset(*edge, d)) return nullptr;
  return edge;
}

std::unique_ptr<geom::THVNCustomLine2d> CutDirectionLine(TMXTFaceShape& shape, int a, int i,
                                                         int j) {
  const geom::THVNPolygon2d* polygon = PolygonOf(shape, a);
  if (!polygon || i < 0 || j < 0 || i >= polygon->GetEdgeCount() || j >= polygon->GetEdgeCount())
    return nullptr;
  auto edgeI = polygon->GetEdge(i);
  auto edgeJ = polygon->GetEdge(j);
  const geom::THVNVector2d di = edgeI->EndDirection().Normal();
  const geom::THVNVector2d dj = edgeJ->StartDirection().Normal();
  // Both directions have unit length, so this is the sine of the turn from edge i to edge j,
  // positive for a left turn.
  const double cross = Cross(di, dj);
  const bool parallel = std::fabs(cross) <= 1e-12;
  geom::THVNVector2d d;
  if (HasBeddingAttribute(shape, a, i) && HasBeddingAttribute(shape, a, j)) {
    // With cross as sine and the dot product as cosine, atan2 yields the signed turn between -pi
    // and pi: (1,0) followed by (0,1) gives pi/2.
    const double angle = std::atan2(cross, di.X * dj.X + di.Y * dj.Y);
    d = di.Rotate(angle / 2) * -1;
  } else if (HasBeddingAttribute(shape, a, i)) {
    // Only edge i is marked, so the line follows its neighbour j. For (1,0) followed by (0,1) the
    // cross is 1 and (0,1) becomes (0,-1), which leads out of a counter-clockwise polygon.
    d = parallel ? dj.RotateHalfPi() : dj;
    if (cross > 0) d = d * -1;
  } else {
    // Reached when only j is marked, but also when neither edge is.
    d = parallel ? di.RotateHalfPi(true) : di;
    if (cross > 0) d = d * -1;
  }
  if (polygon->IsClockwise()) d = d * -1;
  const geom::THVNVector2d from = edgeI->EndPt();
  return std::make_unique<geom::THVNLine2d>(from, from + d * 1000);
}

void ExtendBeddingEdge(geom::THVNCustomLine2d& q, int a, int b, double x, int e, int c,
                       TMXTFaceShape& shape, bool& startMoved, bool& endMoved) {
  // Cleared before the early returns, so a caller never reads stale flags when q is left alone.
  startMoved = endMoved = false;
  auto o = OffsetEdgeLine(shape, a, b, x);
  auto cutStart = CutDirectionLine(shape, a, e, b);
  auto cutEnd = CutDirectionLine(shape, a, b, c);
  if (!o || !cutStart || !cutEnd || q.IsArc()) return;
  const double length = q.Length();
  if (length <= kBeddingTol) return;
  // Both ends move only along q's own line, so this direction stays valid after the start has
  // moved.
  const geom::THVNVector2d dir = (q.EndPt() - q.StartPt()) * (1 / length);
  geom::THVNVector2d p;
  if (Crossing(*o, *cutStart, p)) {
    // The foot of the crossing on q's line, before q's start: q grows backwards to it.
    const double at = geom::THVNPositionFunc2d::LengthAtPoint(q, p);
    // Only growth is allowed: a crossing that falls within q leaves its start in place. For q from
    // (0,0) to (10,0) and a foot 3 before the start, at is -3 and q then starts at (-3,0).
    if (at < -kBeddingTol) {
      startMoved = true;
      q.SetStartPt(q.StartPt() + dir * at);
    }
  }
  if (Crossing(*o, *cutEnd, p)) {
    // Measured again from the possibly moved start, which is why q.Length() is compared and not
    // the earlier length. Continuing the example, a foot at (14,0) gives 17 against a length of
    // 13, and the end lands on (14,0).
    const double at = geom::THVNPositionFunc2d::LengthAtPoint(q, p);
    if (at > q.Length() + kBeddingTol) {
      endMoved = true;
      q.SetEndPt(q.StartPt() + dir * at);
    }
  }
}

void CutBeddingCorner(geom::THVNPolyhedron3d& solid, int a, int ia, int ic, bool side, double x,
                      TMXTFaceShape& shape, std::uint8_t flag) {
  const geom::THVNPolygon2d* polygon = PolygonOf(shape, a);
  if (!polygon || ia < 0 || ia >= polygon->GetEdgeCount()) return;
  std::unique_ptr<geom::THVNCustomLine2d> cut = CutDirectionLine(shape, a, ia, ic);
  auto o = OffsetEdgeLine(shape, a, side ? ia : ic, x);
  // Bad indices, including ic, end here or above with the solid untouched; only a failed
  // subtraction raises.
  if (!cut || !o) return;
  const geom::THVNVector2d v = polygon->GetEdge(ia)->EndPt();
  // How far the moved edge crosses the cut line from the corner; false when they never meet.
  auto crossing = [&](const geom::THVNCustomLine2d& line, double& d) {
    geom::THVNVector2d p1, p2;
    switch (geom::THVNIntersectFunc2d::ExtIntersect(line, *o, kBeddingTol, p1, p2)) {
      case geom::TIntersectResult::OnePoint:
        d = p1.DistanceTo(v);
        return true;
      case geom::TIntersectResult::TwoPoints:
        d = std::min(p1.DistanceTo(v), p2.DistanceTo(v));
        return true;
      case geom::TIntersectResult::None:
        return false;
      default:
        d = x;
        return true;
    }
  };
  double d = x;
  if (!crossing(*cut, d)) {
    // Parallel to the moved edge: cut along the other edge instead.
    auto along = polygon->GetEdge(side ? ic : ia);
    const geom::THVNVector2d dir =
        (side ? along->StartDirection() : along->EndDirection()).Normal();
    cut = std::make_unique<geom::THVNLine2d>(v, v + dir * 1000);
    // When the other edge misses as well, x itself serves as the distance.
    if (!crossing(*cut, d)) d = x;
  }
  const geom::THVNVector2d dir = (cut->EndPt() - cut->StartPt()).Normal();
  // Must come before Reverse, which swaps the ends. A cut from (0,0) to (0,-1000) with d = 50 then
  // starts at (0,50).
  cut->SetStartPt(cut->StartPt() - dir * d);
  if (side) cut->Reverse();
  // Everything on one side of the cut line: right of it on a counter-clockwise polygon.
  const double offset = polygon->IsClockwise() ? 100000 : 0;
  const geom::THVNPolyhedron3d prism =
      geom::MakeLineWall(*cut, 100000, offset, -100000, 100000, -100000, 100000, flag != 0);
  // An uncut solid would report the corner's volume as if it were there.
  if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(solid, prism, geom::TBoolOp::Subtract))
    throw base::Exception("垫层切角计算失败");
}

}  // namespace mxt::MXTEDOCommon
