#pragma once

// Distances, projections, sides and positions of points, curves and outlines. The codes
// are those of geom/plane_codes.h.
//
// Outline positions compare regions: a polygon is the area it encloses, a multipolygon
// its outer boundaries less its holes, a box its rectangle. "On" means within tol.

#include <memory>
#include <optional>
#include <vector>

#include "geom/curve.h"
#include "geom/plane_codes.h"
#include "geom/polygon.h"

namespace geom {

struct THVNPositionFunc2d {
  // Distance, signed distance (positive on the right of the curve's direction) and nearest
  // point; extend measures against the extended line or the full circle.
  static double DistanceTo(const THVNVector2d& p, const THVNCustomLine2d& curve,
                           bool extend = false);
  static double SignedDistanceTo(const THVNVector2d& p, const THVNCustomLine2d& curve,
                                 bool extend = false);
  static THVNVector2d ClosestPointTo(const THVNVector2d& p, const THVNCustomLine2d& curve,
                                     bool extend = false);

  // Signed length from the start to the point's projection, negative before the start
  // (on an arc the gap between the ends is split at its middle). ExtLengthAtPoint is the
  // same measure, named for callers that project onto the extension.
  static double LengthAtPoint(const THVNCustomLine2d& curve, const THVNVector2d& p);
  static double ExtLengthAtPoint(const THVNCustomLine2d& curve, const THVNVector2d& p) {
    return LengthAtPoint(curve, p);
  }
  static THVNVector2d PointAtLength(const THVNCustomLine2d& curve, double length);
  // The piece between two lengths (clamped to the curve), or between the projections of two
  // points; it runs with the curve when l1 < l2 and against it otherwise. None when shorter
  // than tol.
  static std::unique_ptr<THVNCustomLine2d> SubSeg(const THVNCustomLine2d& curve, double l1,
                                                  double l2, double tol = kTolerance);
  static std::unique_ptr<THVNCustomLine2d> SubSeg(const THVNCustomLine2d& curve,
                                                  const THVNVector2d& p1, const THVNVector2d& p2,
                                                  double tol = kTolerance);
  // a lies on b within tol.
  static bool IsSubSeg(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                       double tol = kTolerance);
  // Forces the ends (an arc keeps radius and kind).
  static void SetExactVertex(THVNCustomLine2d& curve, const THVNVector2d& start,
                             const THVNVector2d& end) {
    curve.SetExactVertex(start, end);
  }
  // Orders points along the curve (stable for equal lengths).
  static void SortPoint(const THVNCustomLine2d& curve, std::vector<THVNVector2d>& points);

  // Point against an outline: 0 inside, 1 on the boundary, 2 outside.
  static TPointPosition PointPosition(const THVNVector2d& p, const THVNPolygon2d& polygon,
                                      double tol = kTolerance);
  static TPointPosition PointPosition(const THVNVector2d& p, const THVNMultiPolygon2d& polygon,
                                      double tol = kTolerance);
  static TPointPosition PointPosition(const THVNVector2d& p, const THVNBox2d& box,
                                      double tol = kTolerance);
  // Point against a bounded curve: 0 strictly between its ends, 1 at an end, 2 off it.
  static TPointCurvePosition PointPosition(const THVNVector2d& p, const THVNCustomLine2d& curve,
                                           double tol = kTolerance);
  static bool IsPointInBox(const THVNVector2d& p, const THVNBox2d& box, double tol = kTolerance) {
    return box.Contains(p, tol);
  }
  // 0 on the extended curve, 1 left, 2 right of its direction.
  static TPointSide PointSegSide(const THVNVector2d& p, const THVNCustomLine2d& curve,
                                 double tol = kTolerance);

  // Lines: |sin| of the angle within tol (callers pass 0.002); arcs: concentric within tol.
  static bool IsParallel(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                         double tol = kParallelTolerance);
  // Lines: |cos| of the angle within tol.
  static bool IsApeak(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                      double tol = kParallelTolerance);
  // Parallel and pointing the same way (arcs: concentric and of the same sense).
  static bool IsSameDirection(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                              double tol = kParallelTolerance);

  static TLinePosition LinePolyPosition(const THVNCustomLine2d& curve, const THVNPolygon2d& polygon,
                                        double tol = kTolerance);
  static TLinePosition LineMultiPolyPosition(const THVNCustomLine2d& curve,
                                             const THVNMultiPolygon2d& polygon,
                                             double tol = kTolerance);
  static TPolyPosition PolyPolyPosition(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                        double tol = kTolerance);
  static TPolyPosition PolyMultiPolyPosition(const THVNPolygon2d& a, const THVNMultiPolygon2d& b,
                                             double tol = kTolerance);
  static TPolyPosition MultiPolyMultiPolyPosition(const THVNMultiPolygon2d& a,
                                                  const THVNMultiPolygon2d& b,
                                                  double tol = kTolerance);
  static TPolyPosition BoxBoxPosition(const THVNBox2d& a, const THVNBox2d& b,
                                      double tol = kTolerance);

  // Two curves on one line or circle that meet end to end (without overlapping) can merge
  // into one; reverseB tells that b must be reversed first.
  static bool CanMerge(const THVNCustomLine2d& a, const THVNCustomLine2d& b, bool& reverseB,
                       double tol = kTolerance);
  // Where the two curves, extended, meet nearest the reference point; none when they never
  // meet. Collinear curves meet halfway between a's end and b's start.
  static std::optional<THVNVector2d> ConnectPoint(const THVNCustomLine2d& a,
                                                  const THVNCustomLine2d& b,
                                                  const THVNVector2d& reference,
                                                  double tol = kTolerance);
};

struct THVNBreakFunc2d {
  // Splits a curve at a point on it into the piece before and the piece after; false, with
  // both empty, when the point lies off the curve or at one of its ends (within tol).
  static bool BreakAt(const THVNCustomLine2d& curve, const THVNVector2d& p,
                      std::unique_ptr<THVNCustomLine2d>& first,
                      std::unique_ptr<THVNCustomLine2d>& second, double tol = kTolerance);
};

namespace detail {

// Closed rings of edges with their roles, the common form of polygons, multipolygons and
// boxes for position tests.
struct TRegion {
  std::vector<TSeg> Edges;
  std::vector<THVNBox2d> Boxes;  // per edge
  std::vector<int> RingStart;    // first edge of each ring; RingStart.back() == Edges.size()
  std::vector<bool> RingHole;
  THVNBox2d Box;

  static TRegion Of(const THVNPolygon2d& p);
  static TRegion Of(const THVNMultiPolygon2d& mp);
  int RingCount() const { return static_cast<int>(RingHole.size()); }
  void AddRing(const std::vector<TSeg>& ring, bool hole);
};

TPointPosition PointInRegion(const TRegion& r, const THVNVector2d& p, double tol);
// A point strictly inside the region, as far from the boundary along a scan line as found;
// false when there is none.
bool RegionInteriorPoint(const TRegion& r, THVNVector2d& point, double tol);
// Winding contribution of one edge about a point not on it (signed crossings of the ray
// from the point towards +x).
int LineWinding(const THVNVector2d& a, const THVNVector2d& b, const THVNVector2d& p);
int EdgeWinding(const TSeg& e, const THVNVector2d& p);
// Winding number of a ring (edges [from, to)) about a point not on it.
int RingWinding(const std::vector<TSeg>& edges, int from, int to, const THVNVector2d& p);
TPolyPosition RegionPosition(const TRegion& a, const TRegion& b, double tol);
TLinePosition CurveRegionPosition(const TSeg& c, const TRegion& r, double tol);

}  // namespace detail

}  // namespace geom
