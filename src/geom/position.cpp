/*
 * Decides how points, curves, boxes and filled outlines lie to each other within a tolerance, and
 * measures and cuts single curves. The outline tests share one value form, a region, that keeps
 * edges, edge boxes and ring limits in flat lists; the point test sums edge windings over it, and
 * a point within tolerance of an edge counts as on the boundary before any winding is used. Curve
 * and region tests split edges where the outlines meet, judge the middle of each piece with that
 * point test, and turn the pieces seen into one position. Curve functions work on a value copy of
 * the edge, so a caller's curve is not changed.
 */
#include "geom/position.h"

#include <algorithm>
#include <cmath>

#include "geom/impl/box_pairs.h"
#include "geom/impl/thread_scratch.h"

namespace geom {

using detail::TSeg;

// Defined by exclusion, so a value added to the enum later would count as sharing area until it is
// named here.
bool SharesArea(TPolyPosition p) {
  return p != TPolyPosition::Apart && p != TPolyPosition::Touching;
}

// Equal counts as within here and as containing in IsContaining, so the two tests do not exclude
// each other.
bool IsWithin(TPolyPosition p) {
  return p == TPolyPosition::Inside || p == TPolyPosition::InsideTouching ||
         p == TPolyPosition::Equal;
}

bool IsContaining(TPolyPosition p) {
  return p == TPolyPosition::Contains || p == TPolyPosition::ContainsTouching ||
         p == TPolyPosition::Equal;
}

bool IsWithin(TLinePosition p) {
  return p == TLinePosition::Inside || p == TLinePosition::InsideTouching ||
         p == TLinePosition::OnBoundary;
}

bool SharesPart(TLinePosition p) {
  return p != TLinePosition::Apart && p != TLinePosition::Touching;
}

namespace detail {

// Keeps Boxes parallel to Edges, and RingStart one entry longer than RingHole: ring i covers edges
// RingStart[i] up to, not including, RingStart[i + 1]. An outer ring of 4 edges followed by a hole
// of 2 gives RingStart {0, 4, 6} and RingHole {false, true}.
void TRegion::AddRing(const std::vector<TSeg>& ring, bool hole) {
  if (RingStart.empty()) RingStart.push_back(0);
  if (Edges.empty()) {  // most regions are one ring
    Edges.reserve(ring.size());
    Boxes.reserve(ring.size());
  }
  for (const TSeg& s : ring) {
    Edges.push_back(s);
    Boxes.push_back(s.Box());
    Box.Add(Boxes.back());
  }
  RingStart.push_back(static_cast<int>(Edges.size()));
  RingHole.push_back(hole);
}

TRegion TRegion::Of(const THVNPolygon2d& p) {
  TRegion r;
  if (p.Count() == 0) return r;
  // As AddRing would make it, taking the edge list over instead of copying it.
  r.Edges = p.EdgeSegs();
  r.Boxes.reserve(r.Edges.size());
  for (const TSeg& s : r.Edges) {
    r.Boxes.push_back(s.Box());
    r.Box.Add(r.Boxes.back());
  }
  // These two lists must stay in the form AddRing builds, with the leading 0 and the end of the
  // ring.
  r.RingStart = {0, static_cast<int>(r.Edges.size())};
  // A lone polygon bounds area whichever way it runs, so a clockwise one is not taken as a hole
  // here.
  r.RingHole = {false};
  return r;
}

TRegion TRegion::Of(const THVNMultiPolygon2d& mp) {
  TRegion r;
  // Empty polygons add no ring, so ring numbers may fall behind polygon numbers; the hole test
  // therefore uses the polygon index i, which keeps polygon 0 outer.
  for (int i = 0; i < mp.GetCount(); ++i)
    if (mp.GetItems(i).Count() > 0) r.AddRing(mp.GetItems(i).EdgeSegs(), mp.IsHoleAt(i));
  return r;
}

// Winding contribution of one edge: signed crossings of the ray from p towards +x, each
// edge counting the heights [low, high) so that shared vertices count once. An arc is
// taken in pieces that are monotone in y (split where it turns back vertically).
int LineWinding(const THVNVector2d& a, const THVNVector2d& b, const THVNVector2d& p) {
  // The sign of side tells which side of the edge p lies on, without a division. For a = (2,0), b
  // = (2,2) and p = (0,1), side is 0 * 1 - (-2) * 2 = 4; the edge rises past p on its right, so
  // the result is 1. Reversing the edge gives -1.
  double side = (b.X - a.X) * (p.Y - a.Y) - (p.X - a.X) * (b.Y - a.Y);
  if (a.Y <= p.Y) {
    if (b.Y > p.Y && side > 0) return 1;
  } else if (b.Y <= p.Y && side < 0) {
    return -1;
  }
  return 0;
}

static int ArcWinding(const TSeg& e, const THVNVector2d& p) {
  double dy = p.Y - e.C.Y;
  // The height test is half-open like that of straight edges: a ray level with the circle's top
  // counts no crossing. Left of the circle nothing can be dropped, since the ray may still run
  // into it.
  if (dy < -e.R || dy >= e.R || p.X > e.C.X + e.R) return 0;
  // Counter-clockwise parameter from the counter-clockwise start.
  double lo = e.Sweep > 0 ? e.A0 : e.A0 + e.Sweep;
  double sw = std::fabs(e.Sweep);
  // At most four cuts arise: the start, the top, the bottom and the end, all measured as turn from
  // lo.
  double cut[4] = {0, 0, 0, 0};
  int n = 0;
  cut[n++] = 0;
  double u1 = Hvncommon2d::NormalAngle2PI_max2PI(kHalfPi - lo, 0);
  double u2 = Hvncommon2d::NormalAngle2PI_max2PI(1.5 * kPi - lo, 0);
  // The cuts must rise for neighbouring entries to bound a piece, and which of top and bottom
  // comes first depends on where the arc starts.
  if (u1 > u2) std::swap(u1, u2);
  if (u1 > 0 && u1 < sw) cut[n++] = u1;
  if (u2 > 0 && u2 < sw) cut[n++] = u2;
  cut[n++] = sw;
  // The arc is walked counter-clockwise whatever its sense, so a clockwise arc swaps its ends here
  // and has its sum negated at the return.
  const THVNVector2d& first = e.Sweep > 0 ? e.A : e.B;
  const THVNVector2d& last = e.Sweep > 0 ? e.B : e.A;
  double half = std::sqrt(std::max(0.0, e.R * e.R - dy * dy));
  int wn = 0;
  for (int k = 0; k + 1 < n; ++k) {
    // Interior cuts are the circle's top or bottom.
    auto yAt = [&](int i) {
      // End heights come from the stored points, not from the angles, so that rounding cannot make
      // two edges meeting at a vertex disagree on whether the ray passes above or below it.
      if (i == 0) return first.Y;
      if (i == n - 1) return last.Y;
      return std::sin(lo + cut[i]) > 0 ? e.C.Y + e.R : e.C.Y - e.R;
    };
    double y0 = yAt(k), y1 = yAt(k + 1);
    bool up = y0 <= p.Y && y1 > p.Y, down = y1 <= p.Y && y0 > p.Y;
    if (!up && !down) continue;
    // A piece monotone in y stays on one side of the vertical through the centre, so the cosine at
    // its middle picks the right or left crossing. On a unit circle about the origin, the piece
    // from -pi/2 to pi/2 has middle angle 0 and is crossed at height 0 at x = 1.
    double x = e.C.X + (std::cos(lo + (cut[k] + cut[k + 1]) * 0.5) > 0 ? half : -half);
    if (x > p.X) wn += up ? 1 : -1;
  }
  return e.Sweep > 0 ? wn : -wn;
}

int EdgeWinding(const TSeg& e, const THVNVector2d& p) {
  return e.Arc ? ArcWinding(e, p) : LineWinding(e.A, e.B, p);
}

// Sums the half-open range [from, to), which must be one closed ring for the sum to be a winding
// number. It makes no boundary test, so a point on an edge has to be caught beforehand.
int RingWinding(const std::vector<TSeg>& edges, int from, int to, const THVNVector2d& p) {
  int wn = 0;
  for (int i = from; i < to; ++i) wn += EdgeWinding(edges[i], p);
  return wn;
}

// Being on the boundary of any ring wins over everything else and ends the search. The box is
// tested with tol too, or points just outside an outermost edge would be reported Outside instead
// of OnBoundary.
TPointPosition PointInRegion(const TRegion& r, const THVNVector2d& p, double tol) {
  if (!p.IsFinite() || !r.Box.Contains(p, tol)) return TPointPosition::Outside;
  int outersIn = 0, holesIn = 0;
  for (int ring = 0; ring < r.RingCount(); ++ring) {
    int wn = 0;
    for (int i = r.RingStart[ring]; i < r.RingStart[ring + 1]; ++i) {
      const THVNBox2d& b = r.Boxes[i];
      // The edge box only spares the distance calculation; an edge whose box is far from p can
      // still cross the ray and must add its winding below.
      if (p.X >= b.X1 - tol && p.X <= b.X2 + tol && p.Y >= b.Y1 - tol && p.Y <= b.Y2 + tol &&
          r.Edges[i].Distance(p, false) <= tol)
        return TPointPosition::OnBoundary;
      wn += EdgeWinding(r.Edges[i], p);
    }
    if (wn != 0) (r.RingHole[ring] ? holesIn : outersIn)++;
  }
  // Comparing counts lets an outline lie inside a hole: in the hole the counts are 1 and 1,
  // Outside, while on an island within it they are 2 and 1, Inside.
  return outersIn > holesIn ? TPointPosition::Inside : TPointPosition::Outside;
}

// Scans the region at 17 heights and takes the middle of the widest gap between neighbouring
// crossings that proves to be inside. It can return false for a region whose interior no scan line
// meets in a gap wider than 2 * tol; point is then left as it was.
bool RegionInteriorPoint(const TRegion& r, THVNVector2d& point, double tol) {
  const THVNBox2d& box = r.Box;
  if (r.Edges.empty() || box.IsEmpty() || !std::isfinite(box.X1 + box.X2 + box.Y1 + box.Y2))
    return false;
  double bestWidth = -1;
  const int kLines = 17;
  std::vector<double> xs;
  for (int k = 0; k < kLines; ++k) {
    // The half step keeps scan lines off the top and bottom of the box, where they would run along
    // flat edges. A box from 0 to 17 is scanned at 0.5, 1.5 and so on up to 16.5.
    double y = box.Y1 + (box.Y2 - box.Y1) * (k + 0.5) / kLines;
    TSeg scan = TSeg::Line({box.X1 - 1, y}, {box.X2 + 1, y});
    xs.clear();
    for (const TSeg& e : r.Edges) {
      TSegHits h = Intersect(scan, e, kEpsilon);
      for (int m = 0; m < h.Count; ++m) xs.push_back(h.Pts[m].X);
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t m = 0; m + 1 < xs.size(); ++m) {
      double w = xs[m + 1] - xs[m];
      // The middle of a gap of 2 * tol or less lies within tol of its ends and would count as
      // boundary. Gaps no wider than the best are dropped before the costlier point test, so the
      // first of equal widths is kept.
      if (w <= bestWidth || w <= 2 * tol) continue;
      THVNVector2d mid{(xs[m] + xs[m + 1]) * 0.5, y};
      // A gap may span a hole or the space between two outlines, so being between two crossings is
      // not enough.
      if (PointInRegion(r, mid, tol) == TPointPosition::Inside) {
        bestWidth = w;
        point = mid;
      }
    }
  }
  return bestWidth > 0;
}

namespace {

// What the pieces of one whole outline, or of one curve, have shown so far. The flags only
// accumulate, so In from one edge and Out from another together prove a crossing.
struct TFlags {
  bool In = false, Out = false, On = false;
};

// Split lengths of each edge where the other outline meets it.
struct TSplits {
  std::vector<std::vector<double>> At;
  bool Contact = false;
};

void CollectContacts(const TSeg& a, const TSeg& b, double tol, std::vector<double>& atA,
                     std::vector<double>* atB, bool& contact) {
  // Records each meeting point as a length along both edges, the form ClassifyPieces splits by.
  // atB is null when only the first edge is to be split.
  TSegHits h = Intersect(a, b, tol);
  if (h.Code == TIntersectResult::None) return;
  contact = true;
  for (int k = 0; k < h.Count; ++k) {
    atA.push_back(a.LengthAt(h.Pts[k]));
    if (atB) atB->push_back(b.LengthAt(h.Pts[k]));
  }
}

// Classifies the pieces of an edge between its split points against a region.
void ClassifyPieces(const TSeg& e, std::vector<double>& at, const TRegion& other, double tol,
                    TFlags& f) {
  double len = e.Length();
  // Written as a negation so that a NaN length is skipped too. An edge no longer than tol sets no
  // flag.
  if (!(len > tol)) return;
  // The two ends make an edge without contacts one single piece. The list is the caller's and is
  // changed here, so it serves for one classification only.
  at.push_back(0);
  at.push_back(len);
  std::sort(at.begin(), at.end());
  double prev = 0;
  for (double t : at) {
    t = std::clamp(t, 0.0, len);
    // prev moves only past a judged piece, so splits closer than tol fall together. With len 10,
    // tol 0.001 and splits 4 and 4.0005, the pieces judged are 0 to 4 at 2 and 4 to 10 at 7.
    if (t - prev <= tol) continue;
    TPointPosition pos = PointInRegion(other, e.PointAtLength((prev + t) * 0.5), tol);
    if (pos == TPointPosition::Inside)
      f.In = true;
    else if (pos == TPointPosition::Outside)
      f.Out = true;
    else
      f.On = true;
    prev = t;
  }
}

// The pool with its first n lists empty (grown to n lists where it has fewer).
std::vector<std::vector<double>>& EmptyLists(std::vector<std::vector<double>>& pool,
                                             std::size_t n) {
  // The pool is not shrunk and clear keeps each list's memory, so lists beyond n may hold old
  // values and must not be read.
  if (pool.size() < n) pool.resize(n);
  for (std::size_t i = 0; i < n; ++i) pool[i].clear();
  return pool;
}

}  // namespace

// The answer is given from a's point of view: Inside means a lies in b. Contacts between all edge
// pairs must be collected before any edge is classified, because a piece has one position only
// when it is cut at every contact.
TPolyPosition RegionPosition(const TRegion& a, const TRegion& b, double tol) {
  if (a.Edges.empty() || b.Edges.empty() || !a.Box.Intersects(b.Box, tol))
    return TPolyPosition::Apart;
  // The split lists keep their room per thread: a body's deductions ask this for every
  // neighbour, and lists of lists would cost an allocation per edge met.
  struct TSplitLists {
    std::vector<std::vector<double>> A, B;
  };
  TSplitLists& splits = ThreadScratch<TSplitLists>();
  std::vector<std::vector<double>>& atA = EmptyLists(splits.A, a.Edges.size());
  std::vector<std::vector<double>>& atB = EmptyLists(splits.B, b.Edges.size());
  bool contact = false;
  ForEachBoxPair2(a.Boxes, b.Boxes, tol, [&](int i, int j) {
    CollectContacts(a.Edges[i], b.Edges[j], tol, atA[i], &atB[j], contact);
  });
  TFlags fa, fb;
  for (std::size_t i = 0; i < a.Edges.size(); ++i) {
    ClassifyPieces(a.Edges[i], atA[i], b, tol, fa);
    if (fa.In && fa.Out) return TPolyPosition::Crossing;
  }
  for (std::size_t j = 0; j < b.Edges.size(); ++j) {
    ClassifyPieces(b.Edges[j], atB[j], a, tol, fb);
    if (fb.In && fb.Out) return TPolyPosition::Crossing;
  }
  contact = contact || fa.On || fb.On;
  // All boundary of both lies on the other's boundary, hence Equal. With no flag set at all, every
  // edge was too short to judge and the answer is Apart.
  if (!fa.In && !fa.Out && !fb.In && !fb.Out)
    return (fa.On || fb.On) ? TPolyPosition::Equal : TPolyPosition::Apart;
  // fa.Out is false here, as In with Out returned above. If b's boundary also enters a, neither
  // can hold the other.
  if (fa.In)
    return fb.In ? TPolyPosition::Crossing
                 : (contact ? TPolyPosition::InsideTouching : TPolyPosition::Inside);
  if (fb.In) return contact ? TPolyPosition::ContainsTouching : TPolyPosition::Contains;
  // Nothing strictly inside either, but one boundary lies wholly on the other: the
  // interior decides (A may fill B's hole, or be B's outer boundary around its hole).
  THVNVector2d inner;
  // When a exactly fills a hole of b, a's whole boundary is On, but its inner point is Outside b,
  // so this test fails and the pair can still end as Touching.
  if (!fa.Out && RegionInteriorPoint(a, inner, tol) &&
      PointInRegion(b, inner, tol) == TPointPosition::Inside)
    return TPolyPosition::InsideTouching;
  if (!fb.Out && RegionInteriorPoint(b, inner, tol) &&
      PointInRegion(a, inner, tol) == TPointPosition::Inside)
    return TPolyPosition::ContainsTouching;
  // Both reach outside the other, and nothing of either lies strictly inside the other, yet
  // they may share a part whose whole boundary is common (two multipolygons holding the
  // same outline): beside such a boundary both interiors lie on one side.
  if (fa.On || fb.On) {
    // The probe must stand clear of the tolerance band, or it would read as OnBoundary; edges of
    // up to 40 * tol are skipped because their neighbours could be too close to it.
    const double step = 10 * tol;
    for (const TSeg& e : a.Edges) {
      if (!(e.Length() > 4 * step)) continue;
      THVNVector2d m = e.PointAtLength(e.Length() / 2);
      if (PointInRegion(b, m, tol) != TPointPosition::OnBoundary) continue;
      THVNVector2d t = e.TangentAt(e.Length() / 2), n{-t.Y, t.X};
      // Both sides are probed, so the direction in which the edge runs does not matter.
      for (double side : {-1.0, 1.0}) {
        THVNVector2d p = m + n * (side * step);
        if (PointInRegion(a, p, tol) == TPointPosition::Inside &&
            PointInRegion(b, p, tol) == TPointPosition::Inside)
          return TPolyPosition::Crossing;
      }
    }
  }
  return contact ? TPolyPosition::Touching : TPolyPosition::Apart;
}

TLinePosition CurveRegionPosition(const TSeg& c, const TRegion& r, double tol) {
  if (r.Edges.empty() || !c.IsFinite()) return TLinePosition::Apart;
  // So short a curve is judged as a point, because ClassifyPieces would set no flag for it and the
  // empty flags would read as OnBoundary below.
  if (c.Length() <= tol) {
    TPointPosition p = PointInRegion(r, c.MidPoint(), tol);
    if (p == TPointPosition::Inside) return TLinePosition::Inside;
    return p == TPointPosition::OnBoundary ? TLinePosition::OnBoundary : TLinePosition::Apart;
  }
  if (!c.Box().Intersects(r.Box, tol)) return TLinePosition::Apart;
  std::vector<double> at;
  bool contact = false;
  THVNBox2d cb = c.Box();
  // The region's edges are not split, hence the null list: only the curve's pieces decide the
  // result.
  for (std::size_t i = 0; i < r.Edges.size(); ++i)
    if (cb.Intersects(r.Boxes[i], tol)) CollectContacts(c, r.Edges[i], tol, at, nullptr, contact);
  TFlags f;
  ClassifyPieces(c, at, r, tol, f);
  // A curve longer than tol has at least one judged piece, so neither In nor Out means that all of
  // it was On.
  if (!f.In && !f.Out) return TLinePosition::OnBoundary;
  if (f.In && f.Out) return TLinePosition::Crossing;
  contact = contact || f.On;
  if (f.In) return contact ? TLinePosition::InsideTouching : TLinePosition::Inside;
  return contact ? TLinePosition::Touching : TLinePosition::Apart;
}

}  // namespace detail

// --- measures ----------------------------------------------------------------------------

double THVNPositionFunc2d::DistanceTo(const THVNVector2d& p, const THVNCustomLine2d& curve,
                                      bool extend) {
  return curve.Seg().Distance(p, extend);
}

double THVNPositionFunc2d::SignedDistanceTo(const THVNVector2d& p, const THVNCustomLine2d& curve,
                                            bool extend) {
  TSeg s = curve.Seg();
  // The side comes from the extended curve and the size, without extend, from the curve itself.
  // For a line from (0,0) to (10,0) and p = (13,-4), on the right and so positive, the result is 4
  // extended and 5 otherwise.
  double side = s.SignedExtDistance(p);
  if (extend) return side;
  double d = s.Distance(p, false);
  return side < 0 ? -d : d;
}

THVNVector2d THVNPositionFunc2d::ClosestPointTo(const THVNVector2d& p,
                                                const THVNCustomLine2d& curve, bool extend) {
  return curve.Seg().Closest(p, extend);
}

double THVNPositionFunc2d::LengthAtPoint(const THVNCustomLine2d& curve, const THVNVector2d& p) {
  return curve.Seg().LengthAt(p);
}

THVNVector2d THVNPositionFunc2d::PointAtLength(const THVNCustomLine2d& curve, double length) {
  return curve.Seg().PointAtLength(length);
}

std::unique_ptr<THVNCustomLine2d> THVNPositionFunc2d::SubSeg(const THVNCustomLine2d& curve,
                                                             double l1, double l2, double tol) {
  TSeg s = curve.Seg();
  double len = s.Length();
  // Must precede the clamping, which would turn an infinite length into an end of the curve and
  // gives no usable result for NaN.
  if (!std::isfinite(l1) || !std::isfinite(l2)) return nullptr;
  l1 = std::clamp(l1, 0.0, len);
  l2 = std::clamp(l2, 0.0, len);
  // Clamping comes first, so a range wholly past the end shrinks to nothing: on a curve of length
  // 10, 12 to 15 becomes 10 to 10 and gives null, while -3 to 4 becomes 0 to 4.
  if (std::fabs(l2 - l1) < tol) return nullptr;
  return MakeCurve(s.Sub(l1, l2));
}

std::unique_ptr<THVNCustomLine2d> THVNPositionFunc2d::SubSeg(const THVNCustomLine2d& curve,
                                                             const THVNVector2d& p1,
                                                             const THVNVector2d& p2, double tol) {
  TSeg s = curve.Seg();
  return SubSeg(curve, s.LengthAt(p1), s.LengthAt(p2), tol);
}

bool THVNPositionFunc2d::IsSubSeg(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                  double tol) {
  TSeg sa = a.Seg(), sb = b.Seg();
  double len = sa.Length();
  // Tests both ends and the three quarter points, as the ends alone could not tell an arc from its
  // chord.
  for (int k = 0; k <= 4; ++k)
    if (!sb.Contains(sa.PointAtLength(len * k / 4), tol)) return false;
  return true;
}

void THVNPositionFunc2d::SortPoint(const THVNCustomLine2d& curve,
                                   std::vector<THVNVector2d>& points) {
  TSeg s = curve.Seg();
  // Stable, so points at the same length along the curve keep their given order.
  std::stable_sort(points.begin(), points.end(), [&](const THVNVector2d& a, const THVNVector2d& b) {
    return s.LengthAt(a) < s.LengthAt(b);
  });
}

// --- positions ---------------------------------------------------------------------------

namespace {

// The winding number of a polygon about p, straight from its vertices (many points are
// tested against one outline); false when p lies on it.
bool PolygonWinding(const THVNPolygon2d& poly, const THVNVector2d& p, double tol, int& wn) {
  // On a false return wn holds only the edges seen so far and must not be used.
  const THVNVertex2dList& v = poly.Vertices();
  int n = static_cast<int>(v.size());
  wn = 0;
  for (int i = 0; i < n; ++i) {
    const THVNVertex2d& a = v[i];
    const THVNVector2d& b = v[i + 1 < n ? i + 1 : 0].Pt;
    if (!a.IsArc()) {
      // An edge wholly above or below the point neither crosses the ray nor touches it.
      if ((p.Y < a.Pt.Y - tol && p.Y < b.Y - tol) || (p.Y > a.Pt.Y + tol && p.Y > b.Y + tol))
        continue;
      if (p.X >= std::min(a.Pt.X, b.X) - tol && p.X <= std::max(a.Pt.X, b.X) + tol &&
          TSeg::Line(a.Pt, b).Distance(p, false) <= tol)
        return false;
      wn += detail::LineWinding(a.Pt, b, p);
      continue;
    }
    TSeg e = detail::VertexEdge(a, b);
    if (std::fabs(p.X - e.C.X) <= e.R + tol && std::fabs(p.Y - e.C.Y) <= e.R + tol &&
        e.Distance(p, false) <= tol)
      return false;
    wn += detail::EdgeWinding(e, p);
  }
  return true;
}

}  // namespace

TPointPosition THVNPositionFunc2d::PointPosition(const THVNVector2d& p,
                                                 const THVNPolygon2d& polygon, double tol) {
  if (!p.IsFinite()) return TPointPosition::Outside;
  int wn = 0;
  if (!PolygonWinding(polygon, p, tol, wn)) return TPointPosition::OnBoundary;
  return wn != 0 ? TPointPosition::Inside : TPointPosition::Outside;
}

TPointPosition THVNPositionFunc2d::PointPosition(const THVNVector2d& p,
                                                 const THVNMultiPolygon2d& polygon, double tol) {
  if (!p.IsFinite()) return TPointPosition::Outside;
  int outersIn = 0, holesIn = 0;
  for (int i = 0; i < polygon.GetCount(); ++i) {
    int wn = 0;
    if (!PolygonWinding(polygon.GetItems(i), p, tol, wn)) return TPointPosition::OnBoundary;
    // Around a point inside it, a clockwise ring winds negatively: that is the hole test.
    if (wn != 0) (i > 0 && wn < 0 ? holesIn : outersIn)++;
  }
  return outersIn > holesIn ? TPointPosition::Inside : TPointPosition::Outside;
}

TPointPosition THVNPositionFunc2d::PointPosition(const THVNVector2d& p, const THVNBox2d& box,
                                                 double tol) {
  if (!box.Contains(p, tol)) return TPointPosition::Outside;
  // Inside needs more than tol from all four sides; what remains is the band around them. With a
  // box from 0 to 10 and tol 0.1, the point (0.05, 5) is OnBoundary.
  if (p.X > box.X1 + tol && p.X < box.X2 - tol && p.Y > box.Y1 + tol && p.Y < box.Y2 - tol)
    return TPointPosition::Inside;
  return TPointPosition::OnBoundary;
}

TPointCurvePosition THVNPositionFunc2d::PointPosition(const THVNVector2d& p,
                                                      const THVNCustomLine2d& curve, double tol) {
  TSeg s = curve.Seg();
  // The negated comparison sends a NaN distance to Off. The ends are tested afterwards, so AtEnd
  // takes precedence over Within.
  if (!(s.Distance(p, false) <= tol)) return TPointCurvePosition::Off;
  if (p.DistanceTo(s.A) <= tol || p.DistanceTo(s.B) <= tol) return TPointCurvePosition::AtEnd;
  return TPointCurvePosition::Within;
}

TPointSide THVNPositionFunc2d::PointSegSide(const THVNVector2d& p, const THVNCustomLine2d& curve,
                                            double tol) {
  double d = curve.Seg().SignedExtDistance(p);
  // A NaN distance fits neither side and is reported as On.
  if (std::isnan(d) || std::fabs(d) <= tol) return TPointSide::On;
  return d > 0 ? TPointSide::Right : TPointSide::Left;
}

bool THVNPositionFunc2d::IsParallel(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                    double tol) {
  TSeg sa = a.Seg(), sb = b.Seg();
  if (sa.Arc != sb.Arc) return false;
  // Arcs count as parallel when they share a centre; radius, extent and sense play no part. tol is
  // a distance here, while for lines it is passed to the vectors' own test.
  if (sa.Arc) return sa.C.DistanceTo(sb.C) <= tol;
  THVNVector2d da = sa.B - sa.A, db = sb.B - sb.A;
  if (da.IsZeroLength(kEpsilon) || db.IsZeroLength(kEpsilon)) return false;
  return da.IsParallelTo(db, tol);
}

bool THVNPositionFunc2d::IsApeak(const THVNCustomLine2d& a, const THVNCustomLine2d& b, double tol) {
  TSeg sa = a.Seg(), sb = b.Seg();
  if (sa.Arc || sb.Arc) return false;
  THVNVector2d da = sa.B - sa.A, db = sb.B - sb.A;
  if (da.IsZeroLength(kEpsilon) || db.IsZeroLength(kEpsilon)) return false;
  return da.IsApeakTo(db, tol);
}

bool THVNPositionFunc2d::IsSameDirection(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                         double tol) {
  if (!IsParallel(a, b, tol)) return false;
  TSeg sa = a.Seg(), sb = b.Seg();
  // Parallel arcs agree when they turn in the same sense; lines when their inner product is
  // positive, so (1,0) and (-3,0), with -3, do not.
  if (sa.Arc) return (sa.Sweep > 0) == (sb.Sweep > 0);
  return (sa.B - sa.A).InnerProduct(sb.B - sb.A) > 0;
}

TLinePosition THVNPositionFunc2d::LinePolyPosition(const THVNCustomLine2d& curve,
                                                   const THVNPolygon2d& polygon, double tol) {
  // The region is built anew on each call. An empty polygon gives one without edges, for which the
  // answer is Apart.
  return detail::CurveRegionPosition(curve.Seg(), detail::TRegion::Of(polygon), tol);
}

TLinePosition THVNPositionFunc2d::LineMultiPolyPosition(const THVNCustomLine2d& curve,
                                                        const THVNMultiPolygon2d& polygon,
                                                        double tol) {
  return detail::CurveRegionPosition(curve.Seg(), detail::TRegion::Of(polygon), tol);
}

TPolyPosition THVNPositionFunc2d::PolyPolyPosition(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                                   double tol) {
  return detail::RegionPosition(detail::TRegion::Of(a), detail::TRegion::Of(b), tol);
}

TPolyPosition THVNPositionFunc2d::PolyMultiPolyPosition(const THVNPolygon2d& a,
                                                        const THVNMultiPolygon2d& b, double tol) {
  return detail::RegionPosition(detail::TRegion::Of(a), detail::TRegion::Of(b), tol);
}

TPolyPosition THVNPositionFunc2d::MultiPolyMultiPolyPosition(const THVNMultiPolygon2d& a,
                                                             const THVNMultiPolygon2d& b,
                                                             double tol) {
  return detail::RegionPosition(detail::TRegion::Of(a), detail::TRegion::Of(b), tol);
}

TPolyPosition THVNPositionFunc2d::BoxBoxPosition(const THVNBox2d& a, const THVNBox2d& b,
                                                 double tol) {
  if (!a.Intersects(b, tol)) return TPolyPosition::Apart;
  auto near = [tol](double u, double v) { return std::fabs(u - v) <= tol; };
  bool sameX1 = near(a.X1, b.X1), sameX2 = near(a.X2, b.X2), sameY1 = near(a.Y1, b.Y1),
       sameY2 = near(a.Y2, b.Y2);
  // Must come before the containment tests, which equal boxes would also pass as InsideTouching.
  if (sameX1 && sameX2 && sameY1 && sameY2) return TPolyPosition::Equal;
  // Aligned sides mean contact only once one box is known to hold the other: x 0 to 2, y 1 to 2
  // within 0 to 5 both ways shares X1 and is InsideTouching.
  bool touch = sameX1 || sameX2 || sameY1 || sameY2;
  if (a.X1 >= b.X1 - tol && a.X2 <= b.X2 + tol && a.Y1 >= b.Y1 - tol && a.Y2 <= b.Y2 + tol)
    return touch ? TPolyPosition::InsideTouching : TPolyPosition::Inside;
  if (b.X1 >= a.X1 - tol && b.X2 <= a.X2 + tol && b.Y1 >= a.Y1 - tol && b.Y2 <= a.Y2 + tol)
    return touch ? TPolyPosition::ContainsTouching : TPolyPosition::Contains;
  double ox = std::min(a.X2, b.X2) - std::max(a.X1, b.X1);
  double oy = std::min(a.Y2, b.Y2) - std::max(a.Y1, b.Y1);
  // The boxes meet within tol, so a shared width of no more than tol in either direction is mere
  // contact: x ranges 0 to 4 and 4 to 8 give ox = 0.
  if (ox <= tol || oy <= tol) return TPolyPosition::Touching;
  return TPolyPosition::Crossing;
}

bool THVNPositionFunc2d::CanMerge(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                  bool& reverseB, double tol) {
  // Stays false on every refusal; the true value is set only once all tests have passed.
  reverseB = false;
  TSeg sa = a.Seg(), sb = b.Seg();
  if (!sa.SameCarrier(sb, tol) || sa.Length() <= tol || sb.Length() <= tol) return false;
  if (detail::OverlapLength(sa, sb, tol) > tol) return false;
  bool rev;
  // End to start contact needs no reversal, end to end or start to start does. For a from (0,0) to
  // (4,0) and b from (9,0) to (4,0), the ends meet, rev is true and b's turned direction (5,0)
  // agrees with a.
  if (sa.B.DistanceTo(sb.A) <= tol || sa.A.DistanceTo(sb.B) <= tol)
    rev = false;
  else if (sa.B.DistanceTo(sb.B) <= tol || sa.A.DistanceTo(sb.A) <= tol)
    rev = true;
  else
    return false;
  if (sa.Arc) {
    TSeg bb = rev ? sb.Reversed() : sb;
    if ((bb.Sweep > 0) != (sa.Sweep > 0)) return false;
    // Two arcs that together close the circle are refused, since the merged arc would start and
    // end at one point; two half circles already reach the limit.
    if (std::fabs(sa.Sweep) + std::fabs(sb.Sweep) >= kTwoPi - 1e-9) return false;
  } else {
    THVNVector2d db = rev ? sb.A - sb.B : sb.B - sb.A;
    if ((sa.B - sa.A).InnerProduct(db) <= 0) return false;
  }
  reverseB = rev;
  return true;
}

bool THVNBreakFunc2d::BreakAt(const THVNCustomLine2d& curve, const THVNVector2d& p,
                              std::unique_ptr<THVNCustomLine2d>& first,
                              std::unique_ptr<THVNCustomLine2d>& second, double tol) {
  // Both results are emptied before the curve is read, so curve must not be an object that first
  // or second owns. On false both stay null.
  first.reset();
  second.reset();
  if (THVNPositionFunc2d::PointPosition(p, curve, tol) != TPointCurvePosition::Within) return false;
  TSeg s = curve.Seg();
  // p may be up to tol off the curve; both parts get the same projected point, so they meet
  // without a gap.
  THVNVector2d at = s.Closest(p, false);
  first = MakeCurve(s.WithEnds(s.A, at));
  second = MakeCurve(s.WithEnds(at, s.B));
  return true;
}

std::optional<THVNVector2d> THVNPositionFunc2d::ConnectPoint(const THVNCustomLine2d& a,
                                                             const THVNCustomLine2d& b,
                                                             const THVNVector2d& reference,
                                                             double tol) {
  TSeg sa = a.Seg(), sb = b.Seg();
  detail::TSegHits h = detail::Intersect(sa, sb, tol, true, true);
  // An overlap has no single meeting point, so the middle between a's end and b's start is used:
  // (4,0) and (6,0) give (5,0).
  if (h.Code == TIntersectResult::Overlap) return sa.B.MiddlePoint(sb.A);
  if (h.Count == 0) return std::nullopt;
  // The count is tested first so that a second point is read only when there is one; at equal
  // distances from the reference the first is taken.
  if (h.Count == 1 || h.Pts[0].DistanceTo(reference) <= h.Pts[1].DistanceTo(reference))
    return h.Pts[0];
  return h.Pts[1];
}

}  // namespace geom
