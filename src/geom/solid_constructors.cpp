#include "geom/solid_constructors.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "geom/impl/solid_builder.h"
#include "geom/offset.h"
#include "geom/solid_boolean.h"
#include "geom/solid_tessellation.h"

namespace geom {

using detail::TPlanRegion;
using detail::TPlanRing;
using detail::TSeg;
using detail::TSolidMaker;

namespace {

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

using TZOf = std::function<double(const THVNVector2d&)>;

// One region between a bottom and a top surface given as elevations over plan points.
void AddLayer(TSolidMaker& m, const TPlanRegion& region, const TZOf& zb, const TZOf& zt) {
  std::vector<std::vector<int>> bottomLoops, topLoops;
  auto ring = [&](const TPlanRing& r) {
    int n = r.Count();
    std::vector<int> b(n), t(n);
    for (int i = 0; i < n; ++i) {
      b[i] = m.Vertex({r.Pts[i], zb(r.Pts[i])});
      t[i] = m.Vertex({r.Pts[i], zt(r.Pts[i])});
    }
    for (int i = 0; i < n; ++i) m.Quad(b[i], b[(i + 1) % n], t[(i + 1) % n], t[i], r.Edge[i]);
    std::reverse(b.begin(), b.end());
    bottomLoops.push_back(std::move(b));
    topLoops.push_back(std::move(t));
  };
  ring(region.Outer);
  for (const TPlanRing& h : region.Holes) ring(h);
  m.Face(std::move(bottomLoops), kNoFaceIndex);
  m.Face(std::move(topLoops), kNoFaceIndex);
}

bool BoxesApart(const std::vector<TPlanRegion>& regions) {
  std::vector<THVNBox2d> boxes;
  for (const TPlanRegion& r : regions) {
    THVNBox2d b;
    for (const THVNVector2d& p : r.Outer.Pts) b.Add(p);
    for (const THVNBox2d& o : boxes)
      if (b.Intersects(o, 0)) return false;
    boxes.push_back(b);
  }
  return true;
}

// The regions between two elevation functions that keep top above bottom everywhere.
THVNPolyhedron3d Layers(const std::vector<TPlanRegion>& regions, const TZOf& zb, const TZOf& zt) {
  if (regions.empty()) return {};
  if (BoxesApart(regions)) {
    TSolidMaker m;
    for (const TPlanRegion& r : regions) AddLayer(m, r, zb, zt);
    return m.Take();
  }
  // Outer boundaries that overlap: each on its own, then united.
  THVNPolyhedron3d all;
  for (const TPlanRegion& r : regions) {
    TSolidMaker m;
    AddLayer(m, r, zb, zt);
    THVNPolyhedron3d part = m.Take();
    // Side by side they would count their overlap twice: no solid rather than a wrong one.
    if (!THVNNewPolyBooleanOperator::BooleanOperate(all, part, TBoolOp::Union)) return {};
  }
  return all;
}

// The part of a solid inside the vertical prism of an outline.
THVNPolyhedron3d CutToOutline(THVNPolyhedron3d solid, const THVNMultiPolygon2d& outline) {
  if (solid.IsEmpty()) return {};
  const HVNBox3d& b = solid.Box();
  THVNPolyhedron3d prism = MakePrism(outline, b.MinZ - 10, b.MaxZ - b.MinZ + 20);
  if (prism.IsEmpty()) return {};
  if (!THVNNewPolyBooleanOperator::BooleanOperate(solid, prism, TBoolOp::Intersect)) return {};
  return solid;
}

// ---- Sweeps --------------------------------------------------------------------------

// A profile point at the start and at the end of the path.
struct TProfilePoint {
  double X0, Y0, X1, Y1;
};
struct TProfileRing {
  std::vector<TProfilePoint> Pts;
  std::vector<int> Edge;
};
struct TProfileRegion {
  TProfileRing Outer;
  std::vector<TProfileRing> Holes;
};

TProfileRing FixedRing(const TPlanRing& r, const THVNVector2d& ref) {
  TProfileRing p;
  for (const THVNVector2d& q : r.Pts)
    p.Pts.push_back({q.X - ref.X, q.Y - ref.Y, q.X - ref.X, q.Y - ref.Y});
  p.Edge = r.Edge;
  return p;
}

std::vector<TProfileRegion> FixedProfile(const THVNMultiPolygon2d& profile,
                                         const THVNVector2d& ref) {
  std::vector<TProfileRegion> out;
  for (const TPlanRegion& r : detail::RegionsOf(profile)) {
    TProfileRegion pr;
    pr.Outer = FixedRing(r.Outer, ref);
    for (const TPlanRing& h : r.Holes) pr.Holes.push_back(FixedRing(h, ref));
    out.push_back(std::move(pr));
  }
  return out;
}

// A section plane along the path: the plan point, the unit direction of profile x (to the
// right of the path), the stretch of x at a mitred corner, and the share of the path
// length before it.
struct TStation {
  THVNVector2d P;
  THVNVector2d Right;
  double Scale = 1;
  double T = 0;
};

THVNVector2d RightOf(const THVNVector2d& dir) {
  return {dir.Y, -dir.X};
}

double MaxAbsX(const std::vector<TProfileRegion>& profile) {
  double m = 0;
  auto ring = [&](const TProfileRing& r) {
    for (const TProfilePoint& p : r.Pts) m = std::max({m, std::fabs(p.X0), std::fabs(p.X1)});
  };
  for (const TProfileRegion& r : profile) {
    ring(r.Outer);
    for (const TProfileRing& h : r.Holes) ring(h);
  }
  return m;
}

// Profile x extremes (right positive).
void XRange(const std::vector<TProfileRegion>& profile, double& lo, double& hi) {
  lo = 0;
  hi = 0;
  bool first = true;
  for (const TProfileRegion& r : profile)
    for (const TProfilePoint& p : r.Outer.Pts)
      for (double x : {p.X0, p.X1}) {
        if (first || x < lo) lo = x;
        if (first || x > hi) hi = x;
        first = false;
      }
}

// Stations along a chain of curves; false when the profile cannot follow it (an arc whose
// inner side would pass its centre, a corner too sharp to mitre).
bool PathStations(const std::vector<TSeg>& path, const std::vector<TProfileRegion>& profile,
                  std::vector<TStation>& st) {
  st.clear();
  double xlo, xhi;
  XRange(profile, xlo, xhi);
  double reach = MaxAbsX(profile);
  double total = 0;
  for (const TSeg& s : path) total += s.Length();
  if (!(total > kTolerance) || !std::isfinite(total)) return false;
  double done = 0;
  THVNVector2d prevRight;
  for (std::size_t k = 0; k < path.size(); ++k) {
    const TSeg& s = path[k];
    double len = s.Length();
    if (!(len > kEpsilon)) continue;
    std::vector<THVNVector2d> pts;
    std::vector<THVNVector2d> rights;
    if (s.Arc) {
      // Profile x to the right: away from the centre on a counter-clockwise arc.
      double inner = s.Ccw() ? s.R + xlo : s.R - xhi;
      if (!(inner > kTolerance)) return false;
      int n = SolidArcPieces(s.R + reach, s.Sweep);
      for (int i = 0; i <= n; ++i) {
        double a = s.A0 + s.Sweep * i / n;
        THVNVector2d radial{std::cos(a), std::sin(a)};
        pts.push_back(i == 0 ? s.A : i == n ? s.B : s.C + radial * s.R);
        rights.push_back(s.Ccw() ? radial : radial * -1.0);
      }
    } else {
      THVNVector2d r = RightOf((s.B - s.A).Normal());
      pts = {s.A, s.B};
      rights = {r, r};
    }
    for (std::size_t i = 0; i < pts.size(); ++i) {
      double along = s.Arc ? len * i / (pts.size() - 1) : len * i;
      TStation t{pts[i], rights[i], 1, (done + along) / total};
      if (i == 0 && !st.empty()) {
        // A corner between two curves: the bisecting section, stretched to keep widths.
        THVNVector2d m = (prevRight + rights[0]).Normal();
        double c = m.InnerProduct(rights[0]);
        if (!(c > 0.2)) return false;
        st.back().Right = m;
        st.back().Scale = 1 / c;
        continue;
      }
      st.push_back(t);
    }
    prevRight = rights.back();
    done += len;
  }
  if (st.size() < 2) return false;
  st.back().T = 1;
  return true;
}

// The profile carried through the stations; closed paths (a full turn) get no end caps and
// join their last station to the first.
THVNPolyhedron3d SweepStations(const std::vector<TProfileRegion>& profile,
                               const std::vector<TStation>& st, bool closed, double elev0,
                               double elev1) {
  if (profile.empty() || st.size() < 2) return {};
  TSolidMaker m;
  std::size_t ns = st.size();
  for (const TProfileRegion& region : profile) {
    std::vector<const TProfileRing*> rings{&region.Outer};
    for (const TProfileRing& h : region.Holes) rings.push_back(&h);
    // v[ring][station][point]
    std::vector<std::vector<std::vector<int>>> v(rings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) {
      v[r].resize(ns);
      for (std::size_t j = 0; j < ns; ++j) {
        const TStation& s = st[j];
        double e = elev0 + (elev1 - elev0) * s.T;
        v[r][j].reserve(rings[r]->Pts.size());
        for (const TProfilePoint& p : rings[r]->Pts) {
          double x = p.X0 + (p.X1 - p.X0) * s.T;
          double y = p.Y0 + (p.Y1 - p.Y0) * s.T;
          THVNVector2d q = s.P + s.Right * (x * s.Scale);
          v[r][j].push_back(m.Vertex({q, e + y}));
        }
      }
    }
    std::size_t spans = closed ? ns : ns - 1;
    for (std::size_t r = 0; r < rings.size(); ++r) {
      const TProfileRing& ring = *rings[r];
      std::size_t n = ring.Pts.size();
      for (std::size_t j = 0; j < spans; ++j) {
        const auto& a = v[r][j];
        const auto& b = v[r][(j + 1) % ns];
        for (std::size_t i = 0; i < n; ++i)
          m.Quad(a[i], b[i], b[(i + 1) % n], a[(i + 1) % n], ring.Edge[i]);
      }
    }
    if (!closed) {
      std::vector<std::vector<int>> start, end;
      for (std::size_t r = 0; r < rings.size(); ++r) {
        start.push_back(v[r][0]);
        std::vector<int> e = v[r][ns - 1];
        std::reverse(e.begin(), e.end());
        end.push_back(std::move(e));
      }
      m.Face(std::move(start), kNoFaceIndex);
      m.Face(std::move(end), kNoFaceIndex);
    }
  }
  return m.Take();
}

THVNPolyhedron3d SweepAlong(const std::vector<TProfileRegion>& profile,
                            const std::vector<TSeg>& path, double elev0, double elev1) {
  std::vector<TStation> st;
  if (!PathStations(path, profile, st)) return {};
  return SweepStations(profile, st, false, elev0, elev1);
}

bool ProfileFinite(const std::vector<TProfileRegion>& profile) {
  for (const TProfileRegion& r : profile)
    for (const TProfilePoint& p : r.Outer.Pts)
      if (!Finite({p.X0, p.Y0, p.X1, p.Y1})) return false;
  return true;
}

// A ring of profile points in (x, y) from plain points, counter-clockwise.
TProfileRegion ProfileOfPoints(std::vector<THVNVector2d> pts, std::vector<int> edge) {
  TPlanRing ring{std::move(pts), std::move(edge)};
  if (detail::RingArea(ring) < 0) detail::ReverseRing(ring);
  return {FixedRing(ring, {0, 0}), {}};
}

// Revolves a closed profile ring (x >= 0 the distance from the axis, y the elevation).
THVNPolyhedron3d Revolve(TPlanRing ring, const THVNVector2d& axis) {
  if (ring.Count() < 3) return {};
  double reach = 0;
  for (THVNVector2d& p : ring.Pts) {
    if (!p.IsFinite() || p.X < -kTolerance) return {};
    if (p.X <= kTolerance) p.X = 0;  // on the axis: one vertex for every station
    reach = std::max(reach, p.X);
  }
  if (!(reach > kTolerance) || !(std::fabs(detail::RingArea(ring)) > 0)) return {};
  if (detail::RingArea(ring) < 0) detail::ReverseRing(ring);
  std::vector<TProfileRegion> profile{{FixedRing(ring, {0, 0}), {}}};
  int n = SolidArcPieces(reach, kTwoPi);
  std::vector<TStation> st;
  for (int j = 0; j < n; ++j) {
    double a = kTwoPi * j / n;
    st.push_back({axis, {std::cos(a), std::sin(a)}, 1, 0});
  }
  return SweepStations(profile, st, true, 0, 0);
}

// Points of an arc about c from angle a0 turning by sweep, both ends included.
std::vector<THVNVector2d> ArcPts(const THVNVector2d& c, double r, double a0, double sweep) {
  return detail::CurvePoints(TSeg::ArcAngles(c, r, a0, sweep));
}

// Appends points whose outgoing pieces belong to edge; a point met again (the shared end
// of two curves) hands its outgoing piece to the later curve.
void AppendPts(TPlanRing& ring, const std::vector<THVNVector2d>& pts, int edge) {
  for (const THVNVector2d& p : pts) {
    if (!ring.Pts.empty() && ring.Pts.back().DistanceTo(p) <= kEpsilon) {
      ring.Edge.back() = edge;
      continue;
    }
    ring.Pts.push_back(p);
    ring.Edge.push_back(edge);
  }
}

// A band of a round profile between radii r1 < r2 about c, over the angles a0 .. a0 + sweep
// (sweep > 0), as a closed ring: out along the start ray, round the outer arc, in along the
// end ray, back round the inner arc (or through the centre when r1 <= 0).
TPlanRing RoundBand(const THVNVector2d& c, double r1, double r2, double a0, double sweep) {
  TPlanRing ring;
  if (r1 > kTolerance)
    AppendPts(ring, ArcPts(c, r1, a0 + sweep, -sweep), 0);
  else
    AppendPts(ring, {c}, 0);
  AppendPts(ring, ArcPts(c, r2, a0, sweep), 1);
  if (detail::RingArea(ring) < 0) detail::ReverseRing(ring);
  return ring;
}

// The line wall along one curve of the value form.
THVNPolyhedron3d WallAlong(const TSeg& seg, double width, double axisOffset, double sb, double st,
                           double eb, double et) {
  if (!Finite({width, axisOffset, sb, st, eb, et}) || !(width > kTolerance)) return {};
  st = std::max(st, sb);
  et = std::max(et, eb);
  if (!(st - sb > kTolerance) && !(et - eb > kTolerance)) return {};
  double xl = -axisOffset, xr = width - axisOffset;
  TProfileRegion r;
  r.Outer.Pts = {{xl, sb, xl, eb}, {xr, sb, xr, eb}, {xr, st, xr, et}, {xl, st, xl, et}};
  r.Outer.Edge = {0, 1, 2, 3};
  return SweepAlong({r}, {seg}, 0, 0);
}

}  // namespace

// ---- Prisms and layers ----------------------------------------------------------------

THVNPolyhedron3d MakePrism(const THVNMultiPolygon2d& outline, double bottom, double height,
                           bool flag) {
  (void)flag;
  if (!Finite({bottom, height}) || !(height > kTolerance)) return {};
  double top = bottom + height;
  return Layers(
      detail::RegionsOf(outline), [bottom](const THVNVector2d&) { return bottom; },
      [top](const THVNVector2d&) { return top; });
}

THVNPolyhedron3d MakePrism(const THVNPolygon2d& outline, double bottom, double height, bool flag) {
  THVNMultiPolygon2d mp;
  mp.Add(outline);
  return MakePrism(mp, bottom, height, flag);
}

THVNPolyhedron3d MakePrismBetweenPlanes(const THVNMultiPolygon2d& outline,
                                        const THVNPlane3d& bottom, const THVNPlane3d& top,
                                        bool flag) {
  (void)flag;
  double z;
  if (!bottom.IsValid() || !top.IsValid() || !bottom.ZAt(0, 0, z) || !top.ZAt(0, 0, z)) return {};
  std::vector<TPlanRegion> regions = detail::RegionsOf(outline);
  if (regions.empty()) return {};
  auto zb = [&](const THVNVector2d& p) {
    double v = 0;
    bottom.ZAt(p.X, p.Y, v);
    return v;
  };
  auto zt = [&](const THVNVector2d& p) {
    double v = 0;
    top.ZAt(p.X, p.Y, v);
    return v;
  };
  double lo = 0, hi = 0, minGap = 0, maxGap = 0;
  bool first = true;
  for (const TPlanRegion& r : regions)
    for (const THVNVector2d& p : r.Outer.Pts) {
      double b = zb(p), t = zt(p);
      if (!Finite({b, t})) return {};
      if (first || b < lo) lo = b;
      if (first || t > hi) hi = t;
      if (first || t - b < minGap) minGap = t - b;
      if (first || t - b > maxGap) maxGap = t - b;
      first = false;
    }
  if (!(maxGap > kTolerance)) return {};
  if (minGap > kTolerance) return Layers(regions, zb, zt);
  // The planes cross over the outline: a prism cut by both.
  THVNPolyhedron3d s = Layers(
      regions, [lo](const THVNVector2d&) { return lo - 1; },
      [hi](const THVNVector2d&) { return hi + 1; });
  THVNPolyhedron3d neg, pos;
  if (!s.Cut(top, kPlaneTolerance, neg, pos)) return {};
  s = top.Normal().Z > 0 ? std::move(neg) : std::move(pos);
  if (!s.Cut(bottom, kPlaneTolerance, neg, pos)) return {};
  return bottom.Normal().Z > 0 ? std::move(pos) : std::move(neg);
}

THVNPolyhedron3d MakePlaneLayer(const THVNMultiPolygon2d& outline, const THVNPlane3d& plane,
                                double thickness, bool flag, bool below) {
  if (!plane.IsValid() || !std::isfinite(thickness) || !(thickness > kTolerance)) return {};
  THVNPoint3d up = plane.Normal().Z >= 0 ? plane.Normal() : -plane.Normal();
  if (!(up.Z > 1e-9)) return {};  // a vertical plane has no layer over a plan outline
  THVNPlane3d upper(plane.Point(), up);
  THVNPlane3d lower = upper;
  if (below)
    lower.MovePoint(-thickness);
  else
    upper.MovePoint(thickness);
  return MakePrismBetweenPlanes(outline, lower, upper, flag);
}

// ---- Lofts ----------------------------------------------------------------------------

THVNPolyhedron3d MakeOffsetPrism(const THVNPolygon2d& polygon, double bottom, double height,
                                 const std::vector<double>& offsets, bool flag, bool& failed) {
  failed = false;
  if (!Finite({bottom, height}) || !(height > kTolerance)) return {};
  bool allZero = true;
  for (std::size_t i = 0; i < offsets.size() && i < static_cast<std::size_t>(polygon.Count());
       ++i) {
    if (!std::isfinite(offsets[i])) {
      failed = true;
      return {};
    }
    if (offsets[i] != 0) allZero = false;
  }
  if (allZero) return MakePrism(polygon, bottom, height, flag);
  std::vector<double> d(polygon.Count(), 0.0);
  for (std::size_t i = 0; i < d.size() && i < offsets.size(); ++i) d[i] = offsets[i];
  THVNPolygon2d top;
  std::vector<int> map;
  if (!THVNOffsetFunc2d::Offset(polygon, d, top, map, false, true)) {
    failed = true;
    return {};
  }
  THVNPolyhedron3d s =
      MakeLoft(THVNPlane3d({0, 0, bottom}, {0, 0, 1}), bottom + height, polygon, top, map, flag);
  if (s.IsEmpty()) failed = true;
  return s;
}

THVNPolyhedron3d MakeLoft(const THVNPlane3d& bottomPlane, double topZ,
                          const THVNPolygon2d& bottomPoly, const THVNPolygon2d& topPoly,
                          const std::vector<int>& edgeMap, bool flag) {
  (void)flag;
  double z;
  if (!bottomPlane.IsValid() || !bottomPlane.ZAt(0, 0, z) || !std::isfinite(topZ)) return {};
  THVNPolygon2d bottom = bottomPoly, top = topPoly;
  std::vector<int> map = edgeMap;
  int n = bottom.Count(), m = top.Count();
  if (n < 3 || m < 3 || static_cast<int>(map.size()) != m) return {};
  for (int s : map)
    if (s < -1 || s >= n) return {};
  if (bottom.IsClockwise()) {
    bottom.Reverse();  // old edge j becomes edge n - 2 - j
    for (int& s : map)
      if (s >= 0) s = ((n - 2 - s) % n + n) % n;
  }
  if (top.IsClockwise()) {
    top.Reverse();
    std::vector<int> r(m);
    for (int k = 0; k < m; ++k) r[k] = map[((m - 2 - k) % m + m) % m];
    map = std::move(r);
  }
  // The mapped top edges must run once round the bottom, in order.
  std::vector<int> mapped;
  for (int j = 0; j < m; ++j)
    if (map[j] >= 0) mapped.push_back(j);
  if (mapped.empty()) return {};
  int turn = 0;
  for (std::size_t k = 0; k < mapped.size(); ++k) {
    int s0 = map[mapped[k]], s1 = map[mapped[(k + 1) % mapped.size()]];
    int step = ((s1 - s0) % n + n) % n;
    if (step == 0) step = n;  // one mapped edge alone runs the full turn
    turn += step;
  }
  if (turn != n) return {};

  std::vector<TSeg> bs(n), ts(m);
  for (int s = 0; s < n; ++s) bs[s] = bottom.EdgeSeg(s);
  for (int j = 0; j < m; ++j) ts[j] = top.EdgeSeg(j);
  // A mapped pair shares its number of chords so that their quads match.
  std::vector<int> kb(n), kt(m);
  for (int s = 0; s < n; ++s) kb[s] = detail::CurvePieces(bs[s]);
  for (int j = 0; j < m; ++j)
    if (map[j] >= 0) kb[map[j]] = std::max(kb[map[j]], detail::CurvePieces(ts[j]));
  for (int j = 0; j < m; ++j) kt[j] = map[j] >= 0 ? kb[map[j]] : detail::CurvePieces(ts[j]);

  TSolidMaker mk;
  auto bottomZ = [&](const THVNVector2d& p) {
    double v = 0;
    bottomPlane.ZAt(p.X, p.Y, v);
    return v;
  };
  std::vector<std::vector<int>> bv(n), tv(m);
  for (int s = 0; s < n; ++s)
    for (const THVNVector2d& p : detail::CurvePoints(bs[s], kb[s])) {
      double zb = bottomZ(p);
      if (!std::isfinite(zb) || !p.IsFinite()) return {};
      bv[s].push_back(mk.Vertex({p, zb}));
    }
  for (int j = 0; j < m; ++j)
    for (const THVNVector2d& p : detail::CurvePoints(ts[j], kt[j])) {
      if (!p.IsFinite()) return {};
      tv[j].push_back(mk.Vertex({p, topZ}));
    }

  for (int j = 0; j < m; ++j) {
    int s = map[j];
    if (s < 0) continue;
    for (int k = 0; k < kt[j]; ++k) mk.Quad(bv[s][k], bv[s][k + 1], tv[j][k + 1], tv[j][k], s);
  }
  // Between two mapped top edges: the created top edges fan down to the bottom corner,
  // the bottom edges left without a top edge fan up to the top corner.
  for (std::size_t k = 0; k < mapped.size(); ++k) {
    int ja = mapped[k], jb = mapped[(k + 1) % mapped.size()];
    int sa = map[ja], sb = map[jb];
    std::vector<int> topChain{tv[ja].back()};
    for (int j = (ja + 1) % m; j != jb; j = (j + 1) % m)
      topChain.insert(topChain.end(), tv[j].begin() + 1, tv[j].end());
    int corner = bv[(sa + 1) % n].front();
    for (std::size_t i = 0; i + 1 < topChain.size(); ++i)
      mk.Tri(corner, topChain[i + 1], topChain[i], kNoFaceIndex);
    int apex = topChain.back();
    for (int s = (sa + 1) % n; s != sb; s = (s + 1) % n)
      for (std::size_t i = 0; i + 1 < bv[s].size(); ++i) mk.Tri(bv[s][i], bv[s][i + 1], apex, s);
  }
  std::vector<int> bottomLoop, topLoop;
  for (int s = 0; s < n; ++s) bottomLoop.insert(bottomLoop.end(), bv[s].begin(), bv[s].end() - 1);
  for (int j = 0; j < m; ++j) topLoop.insert(topLoop.end(), tv[j].begin(), tv[j].end() - 1);
  std::reverse(bottomLoop.begin(), bottomLoop.end());
  mk.Face({bottomLoop}, kNoFaceIndex);
  mk.Face({topLoop}, kNoFaceIndex);
  return mk.Take();
}

namespace {

// Convex hull of plan points, counter-clockwise, no collinear points.
std::vector<THVNVector2d> Hull(std::vector<THVNVector2d> p) {
  std::sort(p.begin(), p.end(), [](const THVNVector2d& a, const THVNVector2d& b) {
    return a.X < b.X || (a.X == b.X && a.Y < b.Y);
  });
  p.erase(std::unique(p.begin(), p.end()), p.end());
  if (p.size() < 3) return p;  // a point or a segment
  std::vector<THVNVector2d> h(2 * p.size());
  std::size_t k = 0;
  auto cross = [](const THVNVector2d& o, const THVNVector2d& a, const THVNVector2d& b) {
    return (a - o).CrossProduct(b - o);
  };
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k - 1);
  return h;
}

// The vertex of a convex ring furthest along d; of two that tie, the later one (or the
// earlier one when preferEarlier).
int Support(const std::vector<THVNVector2d>& ring, const THVNVector2d& d, double eps,
            bool preferEarlier) {
  int n = static_cast<int>(ring.size());
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (ring[i].InnerProduct(d) > ring[best].InnerProduct(d)) best = i;
  double top = ring[best].InnerProduct(d);
  int next = (best + 1) % n, prev = (best + n - 1) % n;
  if (preferEarlier) {
    if (ring[prev].InnerProduct(d) >= top - eps) return prev;
    return best;
  }
  if (ring[next].InnerProduct(d) >= top - eps) return next;
  return best;
}

// The convex hull of plan points at two elevations; one end may be a point or a segment
// (a pyramid, a wedge).
THVNPolyhedron3d ConvexLoft(std::vector<THVNVector2d> bottom, double bottomZ,
                            std::vector<THVNVector2d> top, double topZ) {
  if (!Finite({bottomZ, topZ}) || !(topZ - bottomZ > kTolerance)) return {};
  for (const auto* pts : {&bottom, &top})
    for (const THVNVector2d& v : *pts)
      if (!v.IsFinite()) return {};
  std::vector<THVNVector2d> p = Hull(std::move(bottom)), q = Hull(std::move(top));
  if (p.empty() || q.empty() || (p.size() < 3 && q.size() < 3)) return {};
  THVNBox2d box;
  for (const auto& v : p) box.Add(v);
  for (const auto& v : q) box.Add(v);
  double eps = 1e-9 * std::max({1.0, box.Width(), box.Height()});
  TSolidMaker mk;
  std::vector<int> pv, qv;
  for (const auto& v : p) pv.push_back(mk.Vertex({v, bottomZ}));
  for (const auto& v : q) qv.push_back(mk.Vertex({v, topZ}));
  int np = static_cast<int>(p.size()), nq = static_cast<int>(q.size());
  // Each edge of one end with the point of the other end furthest out across it; a pair
  // of parallel edges gives two triangles of one plane.
  for (int i = 0; np > 1 && i < np; ++i) {
    THVNVector2d d = RightOf((p[(i + 1) % np] - p[i]).Normal());
    int j = Support(q, d, eps, false);
    mk.Tri(pv[i], pv[(i + 1) % np], qv[j], kNoFaceIndex);
  }
  for (int j = 0; nq > 1 && j < nq; ++j) {
    THVNVector2d d = RightOf((q[(j + 1) % nq] - q[j]).Normal());
    int i = Support(p, d, eps, true);
    mk.Tri(pv[i], qv[(j + 1) % nq], qv[j], kNoFaceIndex);
  }
  std::vector<int> b(pv.rbegin(), pv.rend());
  mk.Face({b}, kNoFaceIndex);
  mk.Face({qv}, kNoFaceIndex);
  return mk.Take();
}

}  // namespace

THVNPolyhedron3d MakeConvexLoft(const THVNPolygon2d& bottom, double bottomZ,
                                const THVNPolygon2d& top, double topZ) {
  TPlanRing rb = detail::RingOfPolygon(bottom, 0), rt = detail::RingOfPolygon(top, 0);
  if (rb.Count() == 0 || rt.Count() == 0) return {};
  return ConvexLoft(rb.Pts, bottomZ, rt.Pts, topZ);
}

THVNPolyhedron3d MakeTaperedPrism(const THVNPolygon2d& outline, double p1, double p2, double p3,
                                  double p4, double top) {
  if (!Finite({p1, p2, p3, p4, top}) || p1 < 0 || p2 < 0) return {};
  TPlanRing ring = detail::RingOfPolygon(outline, 0);
  if (ring.Count() == 0) return {};
  THVNPolyhedron3d shaft = MakePrism(outline, top - p4, p4);
  if (!(p3 > kTolerance)) return shaft;
  THVNBox2d box;
  for (const THVNVector2d& v : ring.Pts) box.Add(v);
  THVNVector2d c = box.Center();
  std::vector<THVNVector2d> tip{{c.X - p1 / 2, c.Y - p2 / 2},
                                {c.X + p1 / 2, c.Y - p2 / 2},
                                {c.X + p1 / 2, c.Y + p2 / 2},
                                {c.X - p1 / 2, c.Y + p2 / 2}};
  double shaftBottom = top - std::max(p4, 0.0);
  THVNPolyhedron3d s = ConvexLoft(tip, shaftBottom - p3, ring.Pts, shaftBottom);
  if (!THVNNewPolyBooleanOperator::BooleanOperate(s, shaft, TBoolOp::Union)) return {};
  return s;
}

THVNPolyhedron3d MakeRoundRectLoft(const THVNVector2d& centre, double radius, double width,
                                   double depth, double angle, double z, double height,
                                   bool rectBelow) {
  if (!Finite({radius, width, depth, angle, z, height}) || !(radius > kTolerance) ||
      !(width > kTolerance) || !(depth > kTolerance))
    return {};
  THVNPolygon2d circle = THVNPolygon2d::FromCircle(centre, radius);
  THVNPolygon2d rect = THVNPolygon2d::FromRect(centre, width, depth, angle);
  return rectBelow ? MakeConvexLoft(rect, z, circle, z + height)
                   : MakeConvexLoft(circle, z, rect, z + height);
}

// ---- Walls, trenches, sweeps -----------------------------------------------------------

THVNPolyhedron3d MakeLineWall(const THVNCustomLine2d& curve, double width, double axisOffset,
                              double startBottom, double startTop, double endBottom, double endTop,
                              bool flag) {
  (void)flag;
  return WallAlong(curve.Seg(), width, axisOffset, startBottom, startTop, endBottom, endTop);
}

THVNPolyhedron3d MakeTrench(const THVNCustomLine2d& axis, double startBottom, double endBottom,
                            double top, double leftOffset, double totalWidth, double leftSlope,
                            double rightSlope) {
  if (!Finite({startBottom, endBottom, top, leftOffset, totalWidth, leftSlope, rightSlope}) ||
      !(totalWidth > kTolerance))
    return {};
  double b0 = std::min(startBottom, top), b1 = std::min(endBottom, top);
  double d0 = top - b0, d1 = top - b1;
  if (!(d0 > kTolerance) && !(d1 > kTolerance)) return {};
  double xl = -leftOffset, xr = totalWidth - leftOffset;
  // Top corners; a top narrower than nothing means the sides have crossed.
  double tl0 = xl - leftSlope * d0, tr0 = xr + rightSlope * d0;
  double tl1 = xl - leftSlope * d1, tr1 = xr + rightSlope * d1;
  if (!(tr0 - tl0 > kTolerance) || !(tr1 - tl1 > kTolerance)) return {};
  TProfileRegion r;
  r.Outer.Pts = {{xl, b0, xl, b1}, {xr, b0, xr, b1}, {tr0, top, tr1, top}, {tl0, top, tl1, top}};
  r.Outer.Edge = {0, 1, 2, 3};
  return SweepAlong({r}, {axis.Seg()}, 0, 0);
}

THVNPolyhedron3d MakeSweep(const THVNMultiPolygon2d& profile, const THVNCustomLine2d& path,
                           const THVNVector2d& refPoint, double startElev, double endElev,
                           bool flag, int modeA, int modeB) {
  (void)flag;
  (void)modeA;
  (void)modeB;
  if (!Finite({refPoint.X, refPoint.Y, startElev, endElev})) return {};
  std::vector<TProfileRegion> p = FixedProfile(profile, refPoint);
  if (!ProfileFinite(p)) return {};
  return SweepAlong(p, {path.Seg()}, startElev, endElev);
}

THVNPolyhedron3d MakeSweep(const THVNMultiPolygon2d& profile, const THVNLines2d& path,
                           const THVNVector2d& refPoint, double startElev, double endElev,
                           bool flag, int modeA, int modeB) {
  (void)flag;
  (void)modeA;
  (void)modeB;
  if (!Finite({refPoint.X, refPoint.Y, startElev, endElev})) return {};
  std::vector<TProfileRegion> p = FixedProfile(profile, refPoint);
  if (!ProfileFinite(p)) return {};
  std::vector<TSeg> segs;
  for (int i = 0; i < path.GetEdgeCount(); ++i) segs.push_back(path.EdgeSeg(i));
  return SweepAlong(p, segs, startElev, endElev);
}

THVNPolyhedron3d THVNPolyhedron3d::Create(const THVNMultiPolygon2d& section,
                                          const THVNCustomLine2d& path,
                                          const THVNVector2d& refPoint, double startElev,
                                          double endElev, bool flag, int modeA, int modeB) {
  return MakeSweep(section, path, refPoint, startElev, endElev, flag, modeA, modeB);
}

// ---- Revolutions and shells ------------------------------------------------------------

THVNPolyhedron3d MakeRevolution(const THVNLines2d& profile, const THVNVector2d& axisPoint,
                                bool flag) {
  (void)flag;
  if (!axisPoint.IsFinite() || profile.Count() < 2) return {};
  TPlanRing ring;
  for (int i = 0; i < profile.GetEdgeCount(); ++i)
    AppendPts(ring, detail::CurvePoints(profile.EdgeSeg(i)), i);
  if (ring.Count() < 2) return {};
  if (ring.Pts.front().DistanceTo(ring.Pts.back()) <= kTolerance) {
    ring.Pts.pop_back();
    ring.Edge.pop_back();
  } else {
    // Open: closed along the axis.
    THVNVector2d first = ring.Pts.front(), last = ring.Pts.back();
    ring.Edge.back() = kNoFaceIndex;  // the piece from the last point on is the closure
    if (last.X > kTolerance) AppendPts(ring, {{0, last.Y}}, kNoFaceIndex);
    if (first.X > kTolerance) AppendPts(ring, {{0, first.Y}}, kNoFaceIndex);
  }
  return Revolve(std::move(ring), axisPoint);
}

THVNPolyhedron3d MakeSphereShell(const THVNMultiPolygon2d& outline, const THVNVector2d& centre,
                                 double thickness, double centreElev, double radius, double offset,
                                 bool flag) {
  (void)flag;
  if (!Finite({thickness, centreElev, radius, offset, centre.X, centre.Y}) ||
      !(thickness > kTolerance))
    return {};
  TPlanRing ring;
  if (radius >= 0) {
    double r2 = radius + offset, r1 = r2 - thickness;
    if (!(r2 > kTolerance)) return {};
    ring = RoundBand({0, centreElev}, r1, r2, 0, kHalfPi);
  } else {
    double r1 = -radius - offset, r2 = r1 + thickness;
    if (!(r2 > kTolerance)) return {};
    ring = RoundBand({0, centreElev}, r1, r2, -kHalfPi, kHalfPi);
  }
  return CutToOutline(Revolve(std::move(ring), centre), outline);
}

THVNPolyhedron3d MakeConeShell(const THVNMultiPolygon2d& outline, const THVNVector2d& centre,
                               double thickness, double baseElev, double baseRadius, double height,
                               bool flag) {
  (void)flag;
  if (!Finite({thickness, baseElev, baseRadius, height, centre.X, centre.Y}) ||
      !(thickness > kTolerance) || !(baseRadius > kTolerance))
    return {};
  THVNBox2d box = outline.Box();
  if (box.IsEmpty()) return {};
  double reach = 0;
  for (THVNVector2d c : {THVNVector2d{box.X1, box.Y1}, THVNVector2d{box.X2, box.Y1},
                         THVNVector2d{box.X1, box.Y2}, THVNVector2d{box.X2, box.Y2}})
    reach = std::max(reach, c.DistanceTo(centre));
  reach += 10;
  double slope = height / baseRadius;
  double tv = thickness * std::sqrt(1 + slope * slope);  // vertical span of the thickness
  auto zs = [&](double r) { return baseElev + height * (1 - r / baseRadius); };
  TPlanRing ring;
  ring.Pts = {{0, zs(0) - tv}, {reach, zs(reach) - tv}, {reach, zs(reach)}, {0, zs(0)}};
  ring.Edge = {0, 1, 2, 3};
  return CutToOutline(Revolve(std::move(ring), centre), outline);
}

namespace {

// A profile point (x across the sweep, y up) and the number of the face the edge from it to
// the next point lies in.
struct TCutPoint {
  double X, Y;
  int Edge;
  int Wall;  // the cutting line the edge lies along (0 or 1), -1: none
};

// Keeps the part of a profile ring on one side of the vertical line x = at (keepAbove: x >= at);
// the edges the line cuts off are joined along it, in a face numbered cutEdge.
std::vector<TCutPoint> ClipAtX(const std::vector<TCutPoint>& ring, double at, bool keepAbove,
                               int cutEdge, int wall) {
  std::vector<TCutPoint> out;
  const std::size_t n = ring.size();
  auto inside = [&](const TCutPoint& p) { return keepAbove ? p.X >= at : p.X <= at; };
  for (std::size_t i = 0; i < n; ++i) {
    const TCutPoint& p = ring[i];
    const TCutPoint& q = ring[(i + 1) % n];
    const bool pIn = inside(p), qIn = inside(q);
    if (pIn) out.push_back(p);
    if (pIn == qIn) continue;
    const double t = (at - p.X) / (q.X - p.X);
    // Leaving: the edge from the crossing runs along the line; entering: it is the rest of
    // the cut edge.
    out.push_back({at, p.Y + (q.Y - p.Y) * t, pIn ? cutEdge : p.Edge, pIn ? wall : p.Wall});
  }
  // Points that met (a corner on the line) are one; the edge out of them is the later one.
  std::vector<TCutPoint> merged;
  for (const TCutPoint& p : out) {
    if (!merged.empty() && merged.back().X == p.X && merged.back().Y == p.Y) {
      merged.back().Edge = p.Edge;
      merged.back().Wall = p.Wall;
      continue;
    }
    merged.push_back(p);
  }
  while (merged.size() > 1 && merged.back().X == merged.front().X &&
         merged.back().Y == merged.front().Y)
    merged.pop_back();
  return merged;
}

// A profile ring swept straight along dir from a, cut to an outline that is one rectangle with
// its sides along and across dir, built at once: the profile cut to the rectangle's width, swept
// over its length. Its faces are those the Boolean cut by the outline's prism gives: the
// sweep's, numbered by their profile edges, and where the prism's walls cut, faces numbered by
// the outline edges of those walls. Cutting the sweep with the solid kernel took tens of
// milliseconds a vault. false, with nothing built, for any other outline, or where the cut
// profile is not one ring meeting each cutting line once; the kernel then cuts.
bool SweepCutToRectangle(const TPlanRing& profile, const THVNVector2d& a, const THVNVector2d& dir,
                         const THVNMultiPolygon2d& outline, THVNPolyhedron3d& solid) {
  const std::vector<TPlanRegion> regions = detail::RegionsOf(outline);
  if (regions.size() != 1 || !regions[0].Holes.empty() || regions[0].Outer.Count() != 4)
    return false;
  const TPlanRing& plan = regions[0].Outer;
  const THVNVector2d right = RightOf(dir);
  // The rectangle's extent along dir (s) and across it (t), with the walls' edge numbers.
  double s[2] = {0, 0}, t[2] = {0, 0};
  int sEdge[2] = {0, 0}, tEdge[2] = {0, 0};
  int along = 0, across = 0, kinds[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const THVNVector2d p = plan.Pts[i], q = plan.Pts[(i + 1) % 4];
    const THVNVector2d d = q - p;
    const double length = d.Length();
    if (!(length > kTolerance)) return false;
    // Exactly along or across, the two kinds taking turns: a slanted side, however little,
    // is the kernel's to cut.
    if (d.InnerProduct(right) == 0 && along < 2) {
      t[along] = (p - a).InnerProduct(right);
      tEdge[along++] = plan.Edge[i];
      kinds[i] = 0;
    } else if (d.InnerProduct(dir) == 0 && across < 2) {
      s[across] = (p - a).InnerProduct(dir);
      sEdge[across++] = plan.Edge[i];
      kinds[i] = 1;
    } else {
      return false;
    }
  }
  if (along != 2 || across != 2 || kinds[0] == kinds[1] || kinds[1] == kinds[2]) return false;
  if (s[0] > s[1]) {
    std::swap(s[0], s[1]);
    std::swap(sEdge[0], sEdge[1]);
  }
  if (t[0] > t[1]) {
    std::swap(t[0], t[1]);
    std::swap(tEdge[0], tEdge[1]);
  }
  if (!(s[1] - s[0] > kTolerance) || !(t[1] - t[0] > kTolerance)) return false;

  TPlanRing ring = profile;
  if (detail::RingArea(ring) < 0) detail::ReverseRing(ring);
  std::vector<TCutPoint> cut;
  for (int i = 0; i < ring.Count(); ++i)
    cut.push_back({ring.Pts[i].X, ring.Pts[i].Y, ring.Edge[i], -1});
  cut = ClipAtX(cut, t[0], true, tEdge[0], 0);
  if (cut.size() >= 3) cut = ClipAtX(cut, t[1], false, tEdge[1], 1);
  if (cut.size() < 3) return false;
  // One piece: each cutting line gives at most one edge along it.
  for (const int wall : {0, 1}) {
    int edges = 0;
    for (const TCutPoint& p : cut) edges += p.Wall == wall;
    if (edges > 1) return false;
  }
  TPlanRing clipped;
  for (const TCutPoint& p : cut) {
    clipped.Pts.push_back({p.X, p.Y});
    clipped.Edge.push_back(p.Edge);
  }
  if (!(detail::RingArea(clipped) > 0)) return false;

  TSolidMaker m;
  const std::size_t n = cut.size();
  std::vector<int> start(n), end(n);
  for (std::size_t i = 0; i < n; ++i) {
    start[i] = m.Vertex({a + dir * s[0] + right * cut[i].X, cut[i].Y});
    end[i] = m.Vertex({a + dir * s[1] + right * cut[i].X, cut[i].Y});
  }
  for (std::size_t i = 0; i < n; ++i)
    m.Quad(start[i], end[i], end[(i + 1) % n], start[(i + 1) % n], cut[i].Edge);
  std::reverse(end.begin(), end.end());
  m.Face({start}, sEdge[0]);
  m.Face({end}, sEdge[1]);
  solid = m.Take();
  return !solid.IsEmpty();
}

}  // namespace

THVNPolyhedron3d MakeArchShell(const THVNMultiPolygon2d& outline, const THVNCustomLine2d& axis,
                               double thickness, double centreElev, double radius, double offset,
                               bool flag) {
  (void)flag;
  if (!Finite({thickness, centreElev, radius, offset}) || !(thickness > kTolerance)) return {};
  THVNVector2d a = axis.StartPt(), dir = (axis.EndPt() - axis.StartPt()).Normal();
  if (dir.IsZeroLength(0) || !a.IsFinite()) return {};
  THVNBox2d box = outline.Box();
  if (box.IsEmpty()) return {};
  double lo = 0, hi = 0;
  bool first = true;
  for (THVNVector2d c : {THVNVector2d{box.X1, box.Y1}, THVNVector2d{box.X2, box.Y1},
                         THVNVector2d{box.X1, box.Y2}, THVNVector2d{box.X2, box.Y2}}) {
    double s = (c - a).InnerProduct(dir);
    if (first || s < lo) lo = s;
    if (first || s > hi) hi = s;
    first = false;
  }
  TPlanRing ring;
  if (radius >= 0) {
    double r2 = radius + offset, r1 = r2 - thickness;
    if (!(r2 > kTolerance)) return {};
    ring = RoundBand({0, centreElev}, r1, r2, 0, kPi);
  } else {
    double r1 = -radius - offset, r2 = r1 + thickness;
    if (!(r2 > kTolerance)) return {};
    ring = RoundBand({0, centreElev}, r1, r2, kPi, kPi);
  }
  THVNPolyhedron3d cut;
  if (SweepCutToRectangle(ring, a, dir, outline, cut)) return cut;
  std::vector<TProfileRegion> profile{ProfileOfPoints(ring.Pts, ring.Edge)};
  TSeg path = TSeg::Line(a + dir * (lo - 10), a + dir * (hi + 10));
  return CutToOutline(SweepAlong(profile, {path}, 0, 0), outline);
}

THVNPolyhedron3d MakeRevolutionShell(const THVNMultiPolygon2d& outline, const THVNVector2d& centre,
                                     double thickness, double value1, double value2, double value3,
                                     bool cone, bool flag) {
  bool unsupported = flag;
  if (cone && !(unsupported && value3 == 0))
    return MakeConeShell(outline, centre, thickness, value1, value2, value3, flag);
  return MakeSphereShell(outline, centre, thickness, value1, value2, unsupported ? 0 : value3,
                         flag);
}

THVNPolyhedron3d MakeSweep3d(const THVNMultiPolygon2d& outline, const THVNPoint3d& origin,
                             const THVNPoint3d& xAxis, const THVNPoint3d& yAxis,
                             const THVNPoint3d& along) {
  // The unit prism of the outline, carried by the frame's matrix (a mirroring frame turns
  // the faces so that they still face out).
  THVNPolyhedron3d s = MakePrism(outline, 0, 1);
  if (s.IsEmpty() || !s.Transform(THVNMatrix::FromAxes(xAxis, yAxis, along), origin)) return {};
  return s;
}

// ---- Spirals and flights ---------------------------------------------------------------

THVNPolyhedron3d MakeSpiralSlab(double a0, double a1, double bottom, double top, double innerRadius,
                                double outerRadius, double thickness, const THVNVector2d& centre) {
  if (!Finite({a0, a1, bottom, top, innerRadius, outerRadius, thickness, centre.X, centre.Y}) ||
      !(std::fabs(a1 - a0) > 1e-9) || !(innerRadius >= 0) ||
      !(outerRadius - innerRadius > kTolerance) || !(thickness > kTolerance))
    return {};
  double mid = (innerRadius + outerRadius) / 2, w = outerRadius - innerRadius;
  TSeg path = TSeg::ArcAngles(centre, mid, a0, a1 - a0);
  return WallAlong(path, w, w / 2, bottom - thickness, bottom, top - thickness, top);
}

THVNPolyhedron3d MakeSpiralFlight(double a0, double a1, double bottom, double top,
                                  double innerRadius, double outerRadius, double thickness,
                                  double stepHeight, const THVNVector2d& centre) {
  if (!Finite({a0, a1, bottom, top, innerRadius, outerRadius, thickness, stepHeight, centre.X,
               centre.Y}) ||
      !(std::fabs(a1 - a0) > 1e-9) || !(innerRadius >= 0) ||
      !(outerRadius - innerRadius > kTolerance) || !(thickness > kTolerance) ||
      !(stepHeight > kTolerance) || !(top - bottom > kTolerance))
    return {};
  double steps = std::nearbyint((top - bottom) / stepHeight);
  if (steps < 1 || steps > 10000) return {};
  int n = static_cast<int>(steps);
  double da = (a1 - a0) / n, h = (top - bottom) / n;
  double mid = (innerRadius + outerRadius) / 2, w = outerRadius - innerRadius;
  // Underside: thickness below the line through the inner step corners, not below bottom.
  auto under = [&](double a) { return std::max(bottom + (a - a0) / da * h - thickness, bottom); };
  double aFlat = a0 + thickness / h * da;  // where the underside leaves the bottom
  THVNPolyhedron3d all;
  for (int k = 0; k < n; ++k) {
    double s = a0 + k * da, e = a0 + (k + 1) * da, tread = bottom + (k + 1) * h;
    std::vector<double> cuts{s};
    if ((aFlat - s) * (aFlat - e) < 0) cuts.push_back(aFlat);
    cuts.push_back(e);
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
      TSeg path = TSeg::ArcAngles(centre, mid, cuts[c], cuts[c + 1] - cuts[c]);
      THVNPolyhedron3d piece =
          WallAlong(path, w, w / 2, under(cuts[c]), tread, under(cuts[c + 1]), tread);
      if (piece.IsEmpty()) continue;
      if (!THVNNewPolyBooleanOperator::BooleanOperate(all, piece, TBoolOp::Union)) return {};
    }
  }
  return all;
}

THVNPolyhedron3d MakeFlight(const THVNPolygon2d& outline, bool flag, double stepHeight, double top,
                            double bottom, double thickness, int startEdge) {
  (void)flag;
  if (outline.Count() != 4 || startEdge < 0 || startEdge > 3 ||
      !Finite({stepHeight, top, bottom, thickness}) || !(stepHeight > kTolerance) ||
      !(top - bottom > kTolerance) || !(thickness > kTolerance))
    return {};
  double steps = std::nearbyint((top - bottom) / stepHeight);
  if (steps < 1 || steps > 10000) return {};
  int n = static_cast<int>(steps);
  THVNVector2d v0 = outline.Point(startEdge), v1 = outline.Point(startEdge + 1);
  THVNVector2d u = (v1 - v0).Normal();
  if (u.IsZeroLength(0)) return {};
  // Into the outline: left of the start edge for a counter-clockwise outline.
  THVNVector2d w = outline.IsClockwise() ? RightOf(u) : RightOf(u) * -1.0;
  double run = 0, lo = 0, hi = 0;
  for (int i = 0; i < 4; ++i) {
    THVNVector2d d = outline.Point(i) - v0;
    run = std::max(run, d.InnerProduct(w));
    lo = std::min(lo, d.InnerProduct(u));
    hi = std::max(hi, d.InnerProduct(u));
  }
  if (!(run > kTolerance)) return {};
  double g = run / n, h = (top - bottom) / n;
  // The vertical span of the thickness across the slope of the inner corners.
  double tv = thickness * std::sqrt(1 + (h / g) * (h / g));
  std::vector<THVNVector2d> pts{{0, bottom}};
  for (int k = 0; k < n; ++k) {
    pts.push_back({k * g, bottom + (k + 1) * h});
    pts.push_back({k + 1 < n ? (k + 1) * g : run, bottom + (k + 1) * h});
  }
  double flatEnd = tv * g / h;  // where the underside comes up from the bottom
  double endUnder = top - tv;
  if (flatEnd < run && endUnder > bottom) {
    pts.push_back({run, endUnder});
    pts.push_back({flatEnd, bottom});
  } else {
    pts.push_back({run, bottom});
  }
  // Profile x runs along w; the sweep puts x to the right of its path along u.
  double sign = RightOf(u).InnerProduct(w) > 0 ? 1 : -1;
  for (THVNVector2d& p : pts) p.X *= sign;
  std::vector<int> edge(pts.size());
  for (std::size_t i = 0; i < edge.size(); ++i) edge[i] = static_cast<int>(i);
  std::vector<TProfileRegion> profile{ProfileOfPoints(std::move(pts), std::move(edge))};
  TSeg path = TSeg::Line(v0 + u * (lo - 10), v0 + u * (hi + 10));
  THVNPolyhedron3d s = SweepAlong(profile, {path}, 0, 0);
  THVNMultiPolygon2d mp;
  mp.Add(outline);
  return CutToOutline(std::move(s), mp);
}

}  // namespace geom
