/*
 * Turns arcs into runs of straight chords, for single curves, whole polygons and four-edged bands.
 * The number of pieces comes from StepsFor, and points are spaced evenly by length. Given end
 * points are reused exactly, so neighbouring pieces meet without gaps.
 */
#include "geom/plane_tessellate.h"

#include "geom/solid_tessellation.h"

#include <algorithm>
#include <cmath>

namespace geom {

using detail::TSeg;

namespace {

// One rule for plans, solids and drawings: a plan outline and the solid built from it break
// an arc into the same chords.
int StepsFor(const TSeg& s) {
  return s.Arc ? SolidArcPieces(s.R, s.Sweep) : 1;
}

}  // namespace

namespace {

std::vector<THVNVector2d> ArcPoints(const TSeg& s) {
  int n = StepsFor(s);
  std::vector<THVNVector2d> pts;
  pts.reserve(n + 1);
  pts.push_back(s.A);
  for (int k = 1; k < n; ++k) pts.push_back(s.PointAtLength(s.Length() * k / n));
  pts.push_back(s.B);
  return pts;
}

}  // namespace

std::vector<THVNVector2d> BreakCurveToPoints(const THVNCustomLine2d& curve) {
  TSeg s = curve.Seg();
  if (!s.Arc || !s.IsFinite()) return {s.A, s.B};
  return ArcPoints(s);
}

THVNPolygon2d BreakPolygonArcs(const THVNPolygon2d& polygon) {
  THVNPolygon2d out;
  for (int k = 0; k < polygon.GetEdgeCount(); ++k) {
    std::vector<THVNVector2d> pts = BreakCurveToPoints(*polygon.GetEdge(k));
    // An edge's last point is left out because the next edge starts with it.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) out.AddLinePoint(pts[i]);
  }
  return out;
}

THVNMultiPolygon2d BreakIntoPieces(const THVNPolygon2d& polygon, int, bool) {
  THVNMultiPolygon2d out;
  if (polygon.Count() == 4) {
    TSeg side0 = polygon.EdgeSeg(0), cut1 = polygon.EdgeSeg(1), side2 = polygon.EdgeSeg(2),
         cut3 = polygon.EdgeSeg(3);
    TSeg back = side2.Reversed();
    // The cuts must be straight, and the sides both straight or both arcs about one centre with
    // the same sense once side2 is reversed; then equal fractions of the two sides face each
    // other.
    bool matching = !cut1.Arc && !cut3.Arc && side0.Arc == back.Arc &&
                    (!side0.Arc || (side0.C.DistanceTo(back.C) <= kTolerance &&
                                    (side0.Sweep > 0) == (back.Sweep > 0)));
    if (matching) {
      // The larger count serves both sides: with 6 and 5 steps the band becomes 6 quadrilaterals,
      // and a straight band becomes one.
      int n = std::max(StepsFor(side0), StepsFor(back));
      double l0 = side0.Length(), l2 = back.Length();
      auto p = [&](int k) {
        return k == 0 ? side0.A : (k == n ? side0.B : side0.PointAtLength(l0 * k / n));
      };
      auto q = [&](int k) {
        return k == 0 ? back.A : (k == n ? back.B : back.PointAtLength(l2 * k / n));
      };
      for (int k = 0; k < n; ++k) {
        THVNPolygon2d quad;
        quad.AddLinePoint(p(k));
        quad.AddLinePoint(p(k + 1));
        quad.AddLinePoint(q(k + 1));
        quad.AddLinePoint(q(k));
        out.Add(quad);
      }
      return out;
    }
  }
  out.Add(BreakPolygonArcs(polygon));
  return out;
}

}  // namespace geom
