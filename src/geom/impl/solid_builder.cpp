#include "geom/impl/solid_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "geom/solid_tessellation.h"

namespace geom::detail {

double RingArea(const TPlanRing& ring) {
  double a = 0;
  int n = ring.Count();
  for (int i = 0; i < n; ++i) a += ring.Pts[i].CrossProduct(ring.Pts[(i + 1) % n]);
  return a * 0.5;
}

void ReverseRing(TPlanRing& ring) {
  int n = ring.Count();
  if (n == 0) return;
  // New piece k runs from old point n-1-k to old point n-2-k: old piece n-2-k.
  std::vector<int> edge(n);
  for (int k = 0; k < n; ++k) edge[k] = ring.Edge[((n - 2 - k) % n + n) % n];
  std::reverse(ring.Pts.begin(), ring.Pts.end());
  ring.Edge = std::move(edge);
}

bool PointInRing(const TPlanRing& ring, const THVNVector2d& p) {
  bool in = false;
  int n = ring.Count();
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const THVNVector2d& a = ring.Pts[i];
    const THVNVector2d& b = ring.Pts[j];
    if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X) in = !in;
  }
  return in;
}

int CurvePieces(const TSeg& seg) {
  return seg.Arc ? SolidArcPieces(seg.R, seg.Sweep) : 1;
}

std::vector<THVNVector2d> CurvePoints(const TSeg& seg, int pieces) {
  int n = pieces > 0 ? pieces : CurvePieces(seg);
  std::vector<THVNVector2d> pts;
  pts.reserve(n + 1);
  pts.push_back(seg.A);
  for (int k = 1; k < n; ++k) {
    double f = static_cast<double>(k) / n;
    if (seg.Arc) {
      double a = seg.A0 + seg.Sweep * f;
      pts.push_back({seg.C.X + seg.R * std::cos(a), seg.C.Y + seg.R * std::sin(a)});
    } else {
      pts.push_back(seg.A + (seg.B - seg.A) * f);
    }
  }
  pts.push_back(seg.B);
  return pts;
}

TPlanRing RingOfPolygon(const THVNPolygon2d& polygon, int firstEdge) {
  TPlanRing ring;
  int n = polygon.Count();
  ring.Pts.reserve(static_cast<std::size_t>(n));
  ring.Edge.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    TSeg s = polygon.EdgeSeg(i);
    if (!s.A.IsFinite() || !s.B.IsFinite()) return {};
    auto add = [&](const THVNVector2d& p) {
      if (!ring.Pts.empty() && ring.Pts.back().DistanceTo(p) <= kEpsilon) {
        ring.Edge.back() = firstEdge + i;  // the later piece owns the point
        return;
      }
      ring.Pts.push_back(p);
      ring.Edge.push_back(firstEdge + i);
    };
    // A straight edge is one chord: its start (no list of points needed).
    if (!s.Arc) {
      add(s.A);
      continue;
    }
    std::vector<THVNVector2d> pts = CurvePoints(s);
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) add(pts[k]);
  }
  while (ring.Count() > 1 && ring.Pts.back().DistanceTo(ring.Pts.front()) <= kEpsilon) {
    ring.Pts.pop_back();
    ring.Edge.pop_back();
  }
  if (ring.Count() < 3 || !(std::fabs(RingArea(ring)) > 0)) return {};
  return ring;
}

std::vector<TPlanRegion> RegionsOf(const THVNMultiPolygon2d& outline) {
  std::vector<TPlanRegion> regions;
  std::vector<TPlanRing> holes;
  int first = 0;
  for (int i = 0; i < outline.GetCount(); ++i) {
    const THVNPolygon2d& poly = outline.GetItems(i);
    TPlanRing ring = RingOfPolygon(poly, first);
    first += poly.GetEdgeCount();
    if (ring.Count() == 0) continue;
    bool ccw = RingArea(ring) > 0;
    if (i == 0 || ccw) {
      if (!ccw) ReverseRing(ring);
      regions.push_back({std::move(ring), {}});
    } else {
      holes.push_back(std::move(ring));
    }
  }
  for (TPlanRing& h : holes) {
    // A hole's first point lies on its boundary; its middle-of-chord points may touch the
    // outer too, so the hole belongs to the first outer holding most of its points.
    int best = -1, bestCount = 0;
    for (std::size_t r = 0; r < regions.size(); ++r) {
      int c = 0;
      for (int k = 0; k < h.Count(); ++k) {
        THVNVector2d mid = h.Pts[k].MiddlePoint(h.Pts[(k + 1) % h.Count()]);
        if (PointInRing(regions[r].Outer, mid)) ++c;
      }
      if (c > bestCount) {
        best = static_cast<int>(r);
        bestCount = c;
      }
    }
    if (best >= 0 && bestCount * 2 > h.Count()) regions[best].Holes.push_back(std::move(h));
  }
  return regions;
}

THVNBox2d RegionsBox(const std::vector<TPlanRegion>& regions) {
  THVNBox2d b;
  for (const TPlanRegion& r : regions)
    for (const THVNVector2d& p : r.Outer.Pts) b.Add(p);
  return b;
}

namespace {

// Coordinates by their bits, a zero of either sign as +0: points equal by value hash alike.
std::uint64_t PointHash(const THVNPoint3d& p) {
  auto bits = [](double c) { return std::bit_cast<std::uint64_t>(c == 0 ? 0.0 : c); };
  std::uint64_t h = bits(p.X) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ bits(p.Y)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 31) ^ bits(p.Z)) * 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

}  // namespace

int TSolidMaker::Vertex(const THVNPoint3d& p) {
  // A NaN equals nothing: such a point is a vertex of its own (the solid then has no
  // finite volume and comes out empty).
  if (std::isnan(p.X) || std::isnan(p.Y) || std::isnan(p.Z)) return FSolid.AddVertex(p);
  const std::uint64_t h = PointHash(p);
  if (2 * (FCount + 1) > FSlots.size()) {
    std::vector<int> old(std::max<std::size_t>(64, FSlots.size() * 2), -1);
    old.swap(FSlots);
    FCount = 0;
    for (int v : old)
      if (v >= 0) Put(v);
  }
  const std::vector<THVNPoint3d>& pts = FSolid.Vertices();
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
    const int v = FSlots[i];
    if (v < 0) break;
    const THVNPoint3d& q = pts[static_cast<std::size_t>(v)];
    if (q.X == p.X && q.Y == p.Y && q.Z == p.Z) return v;
  }
  const int v = FSolid.AddVertex(p);
  Put(v);
  return v;
}

void TSolidMaker::Put(int v) {
  const THVNPoint3d& p = FSolid.Vertices()[static_cast<std::size_t>(v)];
  const std::uint64_t h = PointHash(p);
  const std::size_t mask = FSlots.size() - 1;
  std::size_t i = static_cast<std::size_t>(h) & mask;
  while (FSlots[i] >= 0) i = (i + 1) & mask;
  FSlots[i] = v;
  ++FCount;
}

void TSolidMaker::Face(std::vector<std::vector<int>> loops, int index) {
  // The loops cleaned in place: repeated neighbours dropped, a loop left with fewer than
  // three vertices dropped (the outer one: no face).
  std::size_t kept = 0;
  for (auto& l : loops) {
    l.erase(std::unique(l.begin(), l.end()), l.end());
    while (l.size() > 1 && l.back() == l.front()) l.pop_back();
    if (l.size() >= 3) {
      if (&l != &loops[kept]) loops[kept] = std::move(l);
      ++kept;
    } else if (kept == 0) {
      return;
    }
  }
  if (kept == 0) return;
  loops.resize(kept);
  const auto& outer = loops[0];
  const std::vector<THVNPoint3d>& pts = FSolid.Vertices();
  THVNPoint3d n, c;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    n += (pts[outer[i]] - pts[outer[0]])
             .CrossProduct(pts[outer[(i + 1) % outer.size()]] - pts[outer[0]]);
    c += pts[outer[i]];
  }
  if (!(n.Length() > 0) || !n.IsFinite()) return;
  c = c * (1.0 / outer.size());
  THVNFace3d f;
  f.Plane = THVNPlane3d(c, n);
  f.Index = index;
  f.Loops = std::move(loops);
  FSolid.AddFace(std::move(f));
}

void TSolidMaker::Quad(int a, int b, int c, int d, int index) {
  const std::vector<THVNPoint3d>& pts = FSolid.Vertices();
  // Collapsed corners leave a triangle (or nothing), which is always flat.
  int l[4];
  std::size_t count = 0;
  for (int v : {a, b, c, d})
    if (count == 0 || l[count - 1] != v) l[count++] = v;
  while (count > 1 && l[count - 1] == l[0]) --count;
  if (count < 4) {
    if (count == 3) Face({{l[0], l[1], l[2]}}, index);
    return;
  }
  THVNPoint3d n = (pts[c] - pts[a]).CrossProduct(pts[d] - pts[b]);
  double len = n.Length();
  double scale = std::max((pts[c] - pts[a]).Length(), (pts[d] - pts[b]).Length());
  bool flat = len > 0;
  if (flat) {
    THVNPoint3d u = n * (1 / len);
    double da = (pts[a] - pts[b]).InnerProduct(u);
    double dc = (pts[c] - pts[b]).InnerProduct(u);
    double dd = (pts[d] - pts[b]).InnerProduct(u);
    double dev = std::max({std::fabs(da), std::fabs(dc), std::fabs(dd)});
    flat = dev <= 1e-7 + 1e-12 * scale;
  }
  if (flat) {
    Face({{a, b, c, d}}, index);
    return;
  }
  // The diagonal through the corner that comes first in plan (x, then y, then z): a surface
  // and its copy moved up (the top and bottom of a sloped band) split the same way, so the
  // layer between them keeps its thickness everywhere.
  auto before = [&](int u, int v) {
    const THVNPoint3d &p = pts[u], &q = pts[v];
    return p.X < q.X || (p.X == q.X && (p.Y < q.Y || (p.Y == q.Y && p.Z < q.Z)));
  };
  int first = a;
  for (int v : {b, c, d})
    if (before(v, first)) first = v;
  if (first == a || first == c) {
    Tri(a, b, c, index);
    Tri(a, c, d, index);
  } else {
    Tri(a, b, d, index);
    Tri(b, c, d, index);
  }
}

THVNPolyhedron3d TSolidMaker::Take() {
  THVNPolyhedron3d s = std::move(FSolid);
  FSolid = THVNPolyhedron3d{};
  std::fill(FSlots.begin(), FSlots.end(), -1);
  FCount = 0;
  s.BuildBox();
  double v = s.GetVolume();
  if (!(std::fabs(v) > 1e-9) || !std::isfinite(v)) return {};
  if (v < 0) {
    for (int i = 0; i < s.FaceCount(); ++i) {
      THVNFace3d& f = s.MutableFace(i);
      for (auto& loop : f.Loops) std::reverse(loop.begin(), loop.end());
      f.Plane.Reverse();
    }
  }
  return s;
}

}  // namespace geom::detail
