/*
 * Answers how bounded or extended curves and outlines meet, and whether an outline is fit to use.
 * Curves and polygons are first turned into TSeg pieces; detail::Intersect does the pairwise
 * geometry on them, and the functions here choose which pairs to test, merge points closer than
 * tol and translate the outcome into the public codes. Nothing is kept between calls, so they may
 * be made in any order.
 */
#include "geom/intersect.h"

#include <algorithm>
#include <cmath>

#include "geom/impl/box_pairs.h"

namespace geom {

using detail::TSeg;
using detail::TSegHits;

namespace {

// With no points p1 and p2 keep what the caller had in them, so the returned code must be checked
// before they are read.
TIntersectResult Report(const TSegHits& h, THVNVector2d& p1, THVNVector2d& p2) {
  if (h.Count > 0) p1 = h.Pts[0];
  if (h.Count > 1)
    p2 = h.Pts[1];
  else if (h.Count == 1)
    p2 = h.Pts[0];
  return h.Code;
}

// The first point found stands for all later ones within tol of it. The scan is linear in the
// points kept so far.
void AddUnique(std::vector<THVNVector2d>& pts, const THVNVector2d& p, double tol) {
  for (const THVNVector2d& q : pts)
    if (q.DistanceTo(p) <= tol) return;
  pts.push_back(p);
}

// A curve through a corner hits both edges that share it; AddUnique makes that one point.
std::vector<THVNVector2d> CurveRegionPoints(const TSeg& c, const std::vector<TSeg>& edges,
                                            bool extend, double tol) {
  std::vector<THVNVector2d> pts;
  THVNBox2d cb = c.Box();
  for (const TSeg& e : edges) {
    // The box covers only the bounded curve, so it can rule out edges only when the curve is not
    // extended.
    if (!extend && !cb.Intersects(e.Box(), tol)) continue;
    TSegHits h = detail::Intersect(c, e, tol, extend, false);
    for (int k = 0; k < h.Count; ++k) AddUnique(pts, h.Pts[k], tol);
  }
  // Hits arrive in edge order, so they are put in the curve's own order by their length along it.
  std::stable_sort(pts.begin(), pts.end(), [&](const THVNVector2d& a, const THVNVector2d& b) {
    return c.LengthAt(a) < c.LengthAt(b);
  });
  return pts;
}

}  // namespace

TIntersectResult THVNIntersectFunc2d::Intersect(const THVNCustomLine2d& a,
                                                const THVNCustomLine2d& b, double tol,
                                                THVNVector2d& p1, THVNVector2d& p2) {
  return Report(detail::Intersect(a.Seg(), b.Seg(), tol), p1, p2);
}

TIntersectResult THVNIntersectFunc2d::ExtIntersect(const THVNCustomLine2d& a,
                                                   const THVNCustomLine2d& b, double tol,
                                                   THVNVector2d& p1, THVNVector2d& p2) {
  return Report(detail::Intersect(a.Seg(), b.Seg(), tol, true, true), p1, p2);
}

TIntersectResult THVNIntersectFunc2d::FirstExtIntersect(const THVNCustomLine2d& a,
                                                        const THVNCustomLine2d& b, double tol,
                                                        THVNVector2d& p1, THVNVector2d& p2) {
  return Report(detail::Intersect(a.Seg(), b.Seg(), tol, true, false), p1, p2);
}

std::vector<THVNVector2d> THVNIntersectFunc2d::Intersect(const THVNCustomLine2d& curve,
                                                         const THVNPolygon2d& polygon, bool extend,
                                                         double tol) {
  return CurveRegionPoints(curve.Seg(), polygon.EdgeSegs(), extend, tol);
}

std::vector<THVNVector2d> THVNIntersectFunc2d::Intersect(const THVNCustomLine2d& curve,
                                                         const THVNMultiPolygon2d& polygon,
                                                         bool extend, double tol) {
  std::vector<TSeg> edges;
  for (int k = 0; k < polygon.GetEdgeCount(); ++k) edges.push_back(polygon.EdgeSeg(k));
  return CurveRegionPoints(curve.Seg(), edges, extend, tol);
}

std::vector<THVNVector2d> THVNIntersectFunc2d::Intersect(const THVNPolygon2d& a,
                                                         const THVNPolygon2d& b, double tol) {
  // Boxes and edges are built in step, so the i and j of a box pair also number the edges. The
  // points come in the order the pairs are visited, not along either outline.
  std::vector<TSeg> ea = a.EdgeSegs(), eb = b.EdgeSegs();
  std::vector<THVNBox2d> ba, bb;
  for (const TSeg& s : ea) ba.push_back(s.Box());
  for (const TSeg& s : eb) bb.push_back(s.Box());
  std::vector<THVNVector2d> pts;
  detail::ForEachBoxPair2(ba, bb, tol, [&](int i, int j) {
    TSegHits h = detail::Intersect(ea[i], eb[j], tol);
    for (int k = 0; k < h.Count; ++k) AddUnique(pts, h.Pts[k], tol);
  });
  return pts;
}

double THVNIntersectFunc2d::OverlayLength(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                          double tol) {
  return detail::OverlapLength(a.Seg(), b.Seg(), tol);
}

// The answer is told from a's side, and the order of the tests decides it. For a from (0,0) to
// (4,0), a b from (4,0) to (4,3) gives EndMeets, while a b from (4,-1) to (4,3) gives
// EndOnInterior.
TIntShape THVNIntersectFunc2d::IntShape(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                        double tol) {
  TSeg sa = a.Seg(), sb = b.Seg();
  TSegHits h = detail::Intersect(sa, sb, tol);
  if (h.Code == TIntersectResult::Overlap) return TIntShape::Overlap;
  if (h.Code == TIntersectResult::None) return TIntShape::Apart;
  auto atEndOfB = [&](const THVNVector2d& p) {
    return p.DistanceTo(sb.A) <= tol || p.DistanceTo(sb.B) <= tol;
  };
  bool startMeets = atEndOfB(sa.A), endMeets = atEndOfB(sa.B);
  if (startMeets && endMeets) return TIntShape::BothEnds;
  if (startMeets) return TIntShape::StartMeets;
  if (endMeets) return TIntShape::EndMeets;
  // Shared ends have been answered above, so an end of one curve found on the other here lies away
  // from the other's ends.
  if (sb.Contains(sa.A, tol) || sb.Contains(sa.B, tol)) return TIntShape::EndOnInterior;
  if (sa.Contains(sb.A, tol) || sa.Contains(sb.B, tol)) return TIntShape::OtherEndOnInterior;
  return TIntShape::Crossing;
}

THVNLine2d THVNIntersectFunc2d::BuildSectionLineAtPoint(const THVNCustomLine2d& axis,
                                                        const THVNVector2d& pt, double axisOffset,
                                                        double width) {
  TSeg s = axis.Seg();
  double l = s.LengthAt(pt);
  THVNVector2d foot = s.PointAtLength(l);
  THVNVector2d t = s.TangentAt(l);
  // The tangent turned a quarter clockwise. With tangent (1,0), axisOffset 100 and width 300, the
  // line runs from 100 above the foot to 200 below it.
  THVNVector2d right{t.Y, -t.X};
  return THVNLine2d(foot - right * axisOffset, foot + right * (width - axisOffset));
}

// The checks run from cheap to costly, and coinciding edges take precedence over crossings.
TPolyValidState THVNIntersectFunc2d::PolyValidState(const THVNPolygon2d& polygon, double tol) {
  std::vector<TSeg> all = polygon.EdgeSegs();
  std::vector<TSeg> e;
  bool anyArc = false;
  for (const TSeg& s : all) {
    if (!s.IsFinite()) return TPolyValidState::SelfIntersect;
    if (s.Length() <= tol) continue;  // a repeated vertex: no edge to speak of
    e.push_back(s);
    anyArc = anyArc || s.Arc;
  }
  int n = static_cast<int>(e.size());
  // Two edges can enclose an area only if at least one is an arc.
  if (n < 2 || (n == 2 && !anyArc)) return TPolyValidState::EdgesCoincide;
  std::vector<THVNBox2d> boxes;
  for (const TSeg& s : e) boxes.push_back(s.Box());
  bool overlap = false, cross = false;
  detail::ForEachBoxPair(boxes, tol, [&](int i, int j) {
    // An overlap settles the answer, so the remaining pairs are skipped. A crossing does not,
    // since a later pair may still overlap.
    if (overlap) return;
    TSegHits h = detail::Intersect(e[i], e[j], tol);
    if (h.Code == TIntersectResult::None) return;
    if (h.Code == TIntersectResult::Overlap) {
      overlap = true;
      return;
    }
    // Neighbours may meet at the vertex they share (both vertices for a two-edge ring).
    THVNVector2d shared[2];
    int sharedCount = 0;
    // The edges follow the ring, so edge i ends where edge i + 1 starts, and the last edge ends
    // where edge 0 starts. In a two-edge ring the pair (0, 1) passes both tests and gets both
    // vertices.
    if (j == i + 1) shared[sharedCount++] = e[i].B;
    if (i == 0 && j == n - 1) shared[sharedCount++] = e[j].B;
    for (int k = 0; k < h.Count; ++k) {
      bool ok = false;
      for (int v = 0; v < sharedCount; ++v)
        if (shared[v].DistanceTo(h.Pts[k]) <= tol) ok = true;
      // One hit away from the shared vertices is enough: neighbours that also meet elsewhere count
      // as crossing.
      if (!ok) cross = true;
    }
  });
  if (overlap) return TPolyValidState::EdgesCoincide;
  if (cross) return TPolyValidState::SelfIntersect;
  // The area is taken over all edges, short ones included, so that the chain has no gaps. Its sign
  // depends on orientation and is ignored.
  if (std::fabs(detail::AreaOfSegs(all)) <= tol * tol) return TPolyValidState::EdgesCoincide;
  return TPolyValidState::Valid;
}

}  // namespace geom
