#include "geom/solid_prism.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>

#include "geom/impl/clip_engine.h"
#include "geom/impl/thread_scratch.h"
#include "geom/polygon.h"

namespace geom {

namespace {

using detail::TClipFill;
using detail::TClipOp;
using detail::TSeg;
using detail::TTaggedPolygon;
using detail::TTaggedRing;
using TRings = std::vector<TTaggedRing>;
// A plan region: outer rings (counter-clockwise), each with its holes (clockwise).
using TRegion = std::vector<TTaggedPolygon>;

std::atomic<bool> gPrismBooleans{true};

// Normals this close to horizontal or vertical count as such; the builders and the kernel
// give exact ones for upright prisms.
constexpr double kFlat = 1e-12;
// Stacks of more layers than this are left to the kernel.
constexpr std::size_t kMaxLayers = 256;
// A vertex of the rebuilt solid this close to an edge is put into it: far below the
// tolerance, far above the rounding of computed crossings.
constexpr double kOnEdge = 1e-6;
constexpr double kPrismPi = 3.141592653589793;
// The layers must add up to the solid's own volume within this share: a solid that passed
// the face checks and still does not is no stack.
constexpr double kVolumeShare = 1e-7;
// A point this close to a plane lies on it (the kernel decides that exactly).
constexpr double kOnPlane = 1e-9;
// How far a computed corner may stray from the operand edge it lies on.
constexpr double kOnLine = 1e-8;
// How far the plane Boolean's rounded corners may lie from where they belong.
constexpr double kRefit = 1e-3;
// Corners closer than this are one.
constexpr double kWeld = 1e-7;
// The plane Boolean's own tolerance, far below the solids' (the operands come snapped, see
// SnapRegion) and above its integer grid.
constexpr double kClipTolerance = 1e-4;

// A horizontal face and its elevation.
struct TFlat {
  int Face;
  double Z;
  bool Up;  // normal +z
};

// A solid as layers: Layers[k] is the plan region between Levels[k] and Levels[k + 1].
struct TStack {
  std::vector<double> Levels;
  std::vector<TRegion> Layers;
  std::vector<TFlat> Flats;
};

// Ring edges carry the operand face they lie in, numbered as the kernel numbers sources:
// 2 f for a's face f, 2 f + 1 for b's.
int TagOf(int face, int operand) {
  return face * 2 + operand;
}

double RingArea(const TTaggedRing& r) {
  return detail::AreaOfSegs(r.Edges);
}

double RegionArea(const TRegion& region) {
  double a = 0;
  for (const TTaggedPolygon& p : region) {
    a += RingArea(p.Outer);
    for (const TTaggedRing& h : p.Holes) a += RingArea(h);
  }
  return a;
}

TRings Flatten(const TRegion& region) {
  TRings rings;
  for (const TTaggedPolygon& p : region) {
    rings.push_back(p.Outer);
    rings.insert(rings.end(), p.Holes.begin(), p.Holes.end());
  }
  return rings;
}

// Calls f on each ring of the region, outers before their holes, as Flatten lists them.
template <class F>
void ForEachRing(const TRegion& region, F&& f) {
  for (const TTaggedPolygon& p : region) {
    f(p.Outer);
    for (const TTaggedRing& h : p.Holes) f(h);
  }
}

THVNBox2d PartBox(const TTaggedPolygon& p) {
  THVNBox2d box;
  for (const TSeg& s : p.Outer.Edges) box.Add(s.A);
  return box;
}

THVNBox2d RegionBox(const TRegion& region) {
  THVNBox2d box;
  for (const TTaggedPolygon& p : region) box.Add(PartBox(p));
  return box;
}

bool SameRegion(const TRegion& a, const TRegion& b) {
  auto same = [](const TTaggedRing& x, const TTaggedRing& y) {
    if (x.Tags != y.Tags || x.Edges.size() != y.Edges.size()) return false;
    for (std::size_t i = 0; i < x.Edges.size(); ++i)
      if (!(x.Edges[i].A == y.Edges[i].A) || !(x.Edges[i].B == y.Edges[i].B)) return false;
    return true;
  };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Holes.size() != b[i].Holes.size() || !same(a[i].Outer, b[i].Outer)) return false;
    for (std::size_t j = 0; j < a[i].Holes.size(); ++j)
      if (!same(a[i].Holes[j], b[i].Holes[j])) return false;
  }
  return true;
}

// Strictly inside the ring by the crossing rule (a point on it may go either way).
bool InsideRing(const TTaggedRing& r, const THVNVector2d& p) {
  bool in = false;
  for (const TSeg& s : r.Edges) {
    const THVNVector2d &a = s.A, &b = s.B;
    if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < a.X + (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y)) in = !in;
  }
  return in;
}

// Gives each hole ring to the smallest outer ring around it; false when a hole has none. A
// hole is placed by the middle of an edge: its corners may lie on an outer it touches.
bool Group(TRings rings, TRegion& region) {
  region.clear();
  std::vector<TTaggedRing> holes;
  for (TTaggedRing& r : rings) {
    double area = RingArea(r);
    if (area > 0) {
      TTaggedPolygon p;
      p.Area = area;
      p.Outer = std::move(r);
      region.push_back(std::move(p));
    } else if (area < 0) {
      holes.push_back(std::move(r));
    }
  }
  std::vector<double> outerArea;
  for (const TTaggedPolygon& p : region) outerArea.push_back(p.Area);
  for (TTaggedRing& h : holes) {
    int owner = -1;
    for (int i = 0; i < static_cast<int>(region.size()); ++i)
      if (InsideRing(region[i].Outer, (h.Edges[0].A + h.Edges[0].B) * 0.5) &&
          (owner < 0 || outerArea[i] < outerArea[owner]))
        owner = i;
    if (owner < 0) return false;
    region[owner].Area += RingArea(h);
    region[owner].Holes.push_back(std::move(h));
  }
  return true;
}

// The stack of layers of s, or false when s is not one: every face horizontal or vertical,
// every horizontal face flat at one elevation, no corner at a layer's middle height, and
// the layers' volume that of s.
bool Slice(const THVNPolyhedron3d& s, int operand, TStack& out) {
  if (s.IsEmpty()) return false;
  const std::vector<THVNPoint3d>& v = s.Vertices();
  // Working lists of the thread, kept from solid to solid (every deduction slices two).
  struct TCross {
    double S;
    std::uint64_t Key;
    THVNVector2d P;
  };
  struct TPiece {
    std::uint64_t From, To;
    THVNVector2d A, B;
    int Tag;
  };
  struct TLists {
    std::vector<int> Sides;
    std::vector<TCross> Cross;
    std::vector<TPiece> Pieces;
    std::vector<std::pair<std::uint64_t, int>> From;
    std::vector<char> Used;
  };
  TLists& lists = detail::ThreadScratch<TLists>();
  std::vector<int>& sides = lists.Sides;
  sides.clear();
  out.Levels.clear();
  out.Flats.clear();
  for (int f = 0; f < s.FaceCount(); ++f) {
    const THVNFace3d& face = s.Face(f);
    if (face.Loops.empty() || face.Loops[0].size() < 3) return false;
    const double nz = face.Plane.Normal().Z;
    if (std::fabs(nz) <= kFlat) {
      sides.push_back(f);
      continue;
    }
    if (std::fabs(nz) < 1 - kFlat) return false;
    const double z = v[face.Loops[0][0]].Z;
    for (const auto& loop : face.Loops)
      for (int i : loop)
        if (v[i].Z != z) return false;
    out.Levels.push_back(z);
    out.Flats.push_back({f, z, nz > 0});
  }
  std::vector<double>& levels = out.Levels;
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  if (levels.size() < 2 || levels.size() > kMaxLayers + 1) return false;

  // Each layer's outline: where the vertical faces cross its middle height. A crossing is
  // named by the edge it lies on, which the two faces along that edge share.
  std::vector<TCross>& cross = lists.Cross;
  std::vector<TPiece>& pieces = lists.Pieces;
  // The pieces by the crossing they start from, sorted.
  std::vector<std::pair<std::uint64_t, int>>& from = lists.From;
  const auto n = static_cast<std::uint64_t>(v.size());
  double volume = 0;
  out.Layers.assign(levels.size() - 1, {});
  for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
    const double zm = (levels[k] + levels[k + 1]) / 2;
    pieces.clear();
    for (int f : sides) {
      const THVNFace3d& face = s.Face(f);
      const THVNPoint3d& normal = face.Plane.Normal();
      // Along this direction the solid lies to the left, as on a counter-clockwise outline.
      const THVNVector2d dir{-normal.Y, normal.X};
      cross.clear();
      for (const auto& loop : face.Loops)
        for (std::size_t i = 0; i < loop.size(); ++i) {
          const int p = loop[i], q = loop[(i + 1) % loop.size()];
          // A corner at the very middle height would be no crossing of an edge.
          if (v[p].Z == zm) return false;
          if ((v[p].Z < zm) == (v[q].Z < zm)) continue;
          const int lo = std::min(p, q), hi = std::max(p, q);
          const THVNPoint3d &a = v[lo], &b = v[hi];
          THVNVector2d at{a.X, a.Y};
          if (a.X != b.X || a.Y != b.Y) {
            const double t = (zm - a.Z) / (b.Z - a.Z);
            at = {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
          }
          cross.push_back({at.InnerProduct(dir), lo * n + hi, at});
        }
      if (cross.size() % 2 != 0) return false;
      std::sort(cross.begin(), cross.end(),
                [](const TCross& x, const TCross& y) { return x.S < y.S; });
      for (std::size_t i = 0; i < cross.size(); i += 2)
        pieces.push_back(
            {cross[i].Key, cross[i + 1].Key, cross[i].P, cross[i + 1].P, TagOf(f, operand)});
    }
    from.clear();
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) from.push_back({pieces[i].From, i});
    std::sort(from.begin(), from.end());
    for (std::size_t i = 1; i < from.size(); ++i)
      if (from[i].first == from[i - 1].first) return false;
    std::vector<char>& used = lists.Used;
    used.assign(pieces.size(), 0);
    TRings rings;
    for (std::size_t first = 0; first < pieces.size(); ++first) {
      if (used[first]) continue;
      TTaggedRing ring;
      std::size_t j = first;
      while (!used[j]) {
        used[j] = 1;
        const TPiece& piece = pieces[j];
        // Pieces of one face follow each other on one line: one edge.
        if (!ring.Tags.empty() && ring.Tags.back() == piece.Tag)
          ring.Edges.back() = TSeg::Line(ring.Edges.back().A, piece.B);
        else
          ring.Edges.push_back(TSeg::Line(piece.A, piece.B)), ring.Tags.push_back(piece.Tag);
        auto next = std::lower_bound(from.begin(), from.end(), std::make_pair(piece.To, 0));
        if (next == from.end() || next->first != piece.To) return false;
        j = static_cast<std::size_t>(next->second);
      }
      if (j != first) return false;
      if (ring.Edges.size() > 1 && ring.Tags.front() == ring.Tags.back()) {
        ring.Edges.front() = TSeg::Line(ring.Edges.back().A, ring.Edges.front().B);
        ring.Edges.pop_back();
        ring.Tags.pop_back();
      }
      if (ring.Edges.size() >= 3) rings.push_back(std::move(ring));
    }
    if (!Group(std::move(rings), out.Layers[k])) return false;
    volume += RegionArea(out.Layers[k]) * (levels[k + 1] - levels[k]);
  }
  const double real = s.GetVolume();
  return real > 0 && std::fabs(volume - real) <= kVolumeShare * real;
}

// Some ring of the region comes to another ring's edge, or to an edge of its own other than
// its neighbours; with cornersMeet set, corners lying on other corners do not count.
bool Touching(const TRegion& region, bool cornersMeet = false) {
  std::vector<const TTaggedRing*> rings;
  for (const TTaggedPolygon& p : region) {
    rings.push_back(&p.Outer);
    for (const TTaggedRing& h : p.Holes) rings.push_back(&h);
  }
  for (std::size_t i = 0; i < rings.size(); ++i)
    for (std::size_t j = 0; j < rings.size(); ++j) {
      const auto& pts = rings[i]->Edges;
      const auto& edges = rings[j]->Edges;
      const std::size_t n = edges.size();
      for (std::size_t v = 0; v < pts.size(); ++v)
        for (std::size_t e = 0; e < n; ++e) {
          if (i == j && (e == v || (e + 1) % n == v)) continue;
          // Most pairs lie apart by their boxes: a distance is worked out only for the rest.
          const THVNVector2d &p = pts[v].A, &ea = edges[e].A, &eb = edges[e].B;
          if (!edges[e].Arc &&
              (p.X < std::min(ea.X, eb.X) - kOnEdge || p.X > std::max(ea.X, eb.X) + kOnEdge ||
               p.Y < std::min(ea.Y, eb.Y) - kOnEdge || p.Y > std::max(ea.Y, eb.Y) + kOnEdge))
            continue;
          if (!(edges[e].Distance(pts[v].A, false) <= kOnEdge)) continue;
          if (cornersMeet && (pts[v].A.DistanceTo(edges[e].A) <= kOnEdge ||
                              pts[v].A.DistanceTo(edges[e].B) <= kOnEdge))
            continue;
          return true;
        }
    }
  return false;
}

// The region's boundary taken apart and linked again: edges split where a corner lies on
// them, pieces running both ways cancelled, and the rest followed into rings, turning as
// sharply right as possible where rings meet. False when the pieces do not link up.
bool Relink(TRegion& region) {
  std::vector<THVNVector2d> pts;
  auto point = [&](const THVNVector2d& p) {
    for (int i = 0; i < static_cast<int>(pts.size()); ++i)
      if (pts[i].DistanceTo(p) <= kWeld) return i;
    pts.push_back(p);
    return static_cast<int>(pts.size()) - 1;
  };
  struct TEdge {
    int From, To, Tag;
    bool Gone = false;
  };
  std::vector<TEdge> edges;
  const TRings rings = Flatten(region);
  for (const TTaggedRing& r : rings)
    for (const TSeg& e : r.Edges) point(e.A);
  for (const TTaggedRing& r : rings)
    for (std::size_t k = 0; k < r.Edges.size(); ++k) {
      const TSeg& e = r.Edges[k];
      const int a = point(e.A), b = point(e.B);
      std::vector<std::pair<double, int>> inner;
      for (int i = 0; i < static_cast<int>(pts.size()); ++i)
        if (i != a && i != b && e.Distance(pts[i], false) <= kOnEdge)
          inner.push_back({(pts[i] - e.A).InnerProduct(e.B - e.A), i});
      std::sort(inner.begin(), inner.end());
      int from = a;
      for (const auto& [along, i] : inner) edges.push_back({from, i, r.Tags[k]}), from = i;
      edges.push_back({from, b, r.Tags[k]});
    }
  std::map<std::pair<int, int>, std::vector<int>> byEnds;
  for (int i = 0; i < static_cast<int>(edges.size()); ++i)
    byEnds[{edges[i].From, edges[i].To}].push_back(i);
  for (TEdge& e : edges) {
    if (e.Gone) continue;
    auto it = byEnds.find({e.To, e.From});
    if (it == byEnds.end()) continue;
    for (int j : it->second)
      if (!edges[j].Gone) {
        edges[j].Gone = e.Gone = true;
        break;
      }
  }
  std::vector<std::vector<int>> out(pts.size());
  for (int i = 0; i < static_cast<int>(edges.size()); ++i)
    if (!edges[i].Gone) out[edges[i].From].push_back(i);
  std::vector<char> used(edges.size(), 0);
  TRings linked;
  for (int first = 0; first < static_cast<int>(edges.size()); ++first) {
    if (edges[first].Gone || used[first]) continue;
    TTaggedRing ring;
    // The turn is chosen among all pieces leaving a point, used or not: each piece arriving
    // there then has its own piece to leave by, and a ring through a point where parts meet
    // closes round its own part instead of running on into the next.
    int e = first;
    while (true) {
      used[e] = 1;
      const TEdge& cur = edges[e];
      ring.Edges.push_back(TSeg::Line(pts[cur.From], pts[cur.To]));
      ring.Tags.push_back(cur.Tag);
      const THVNVector2d back = pts[cur.From] - pts[cur.To];
      int next = -1;
      double best = 0;
      for (int c : out[cur.To]) {
        const THVNVector2d d = pts[edges[c].To] - pts[edges[c].From];
        double cw = -std::atan2(back.CrossProduct(d), back.InnerProduct(d));
        if (cw <= 0) cw += 2 * kPrismPi;
        if (next < 0 || cw < best) next = c, best = cw;
      }
      if (next == first) break;
      if (next < 0 || used[next]) return false;
      e = next;
    }
    if (ring.Edges.size() >= 3) linked.push_back(std::move(ring));
  }
  return Group(std::move(linked), region);
}

// a op b of two overlapping plan regions in the frame as given or turned (see Difference);
// false when the plane Boolean fails or its answer does not pass the checks.
bool OperateIn(const TRegion& a, const TRegion& b, TClipOp op, bool turn, TRegion& out) {
  bool ok = true;
  const TRings ra = Flatten(a), rb = Flatten(b);
  if (!turn) {
    out = detail::ClipRings(ra, rb, op, TClipFill::NonZero, kClipTolerance, &ok);
  } else {
    // Turned so that a's longest edge runs along x: a wall's edges then lie along the
    // grid the plane Boolean rounds to, and edges meant to coincide round alike.
    const TSeg* longest = nullptr;
    for (const TTaggedRing& r : ra)
      for (const TSeg& e : r.Edges)
        if (!longest || e.Length() > longest->Length()) longest = &e;
    if (!longest || !(longest->Length() > 0)) return false;
    const THVNVector2d origin = longest->A, x = (longest->B - longest->A).Normal();
    const THVNVector2d y{-x.Y, x.X};
    auto turned = [&](TRings rings) {
      for (TTaggedRing& r : rings)
        for (TSeg& e : r.Edges)
          for (THVNVector2d* p : {&e.A, &e.B}) {
            const THVNVector2d d = *p - origin;
            *p = {d.InnerProduct(x), d.InnerProduct(y)};
          }
      return rings;
    };
    out = detail::ClipRings(turned(ra), turned(rb), op, TClipFill::NonZero, kClipTolerance, &ok);
    // Back, each point computed once from the same numbers: rings still close exactly.
    auto turnBack = [&](TTaggedRing& r) {
      for (TSeg& e : r.Edges)
        for (THVNVector2d* p : {&e.A, &e.B}) *p = origin + x * p->X + y * p->Y;
    };
    for (TTaggedPolygon& poly : out) {
      turnBack(poly.Outer);
      for (TTaggedRing& h : poly.Holes) turnBack(h);
    }
  }
  if (!ok) return false;
  // Every corner of the answer must lie on the operand edges it joins: where the plane
  // Boolean could only give rounded corners, its area is not the exact one.
  // The operand edges by tag, each tag's in the order met (sorted stably; kept per thread).
  struct TByTag {
    std::vector<std::pair<int, const TSeg*>> List;
  };
  std::vector<std::pair<int, const TSeg*>>& byTag = detail::ThreadScratch<TByTag>().List;
  byTag.clear();
  for (const TRings* rings : {&ra, &rb})
    for (const TTaggedRing& r : *rings)
      for (std::size_t i = 0; i < r.Edges.size(); ++i) byTag.push_back({r.Tags[i], &r.Edges[i]});
  std::stable_sort(byTag.begin(), byTag.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  struct TTagged {
    std::vector<std::pair<int, const TSeg*>>::const_iterator First, Last;
    bool Found() const { return First != Last; }
  };
  auto ofTag = [&](int tag) {
    auto range = std::equal_range(byTag.cbegin(), byTag.cend(), std::make_pair(tag, nullptr),
                                  [](const auto& x, const auto& y) { return x.first < y.first; });
    return TTagged{range.first, range.second};
  };
  auto onSource = [&](const TSeg& e, int tag) {
    const TTagged tagged = ofTag(tag);
    if (!tagged.Found()) return false;
    for (auto it = tagged.First; it != tagged.Last; ++it) {
      const TSeg* s = it->second;
      const THVNVector2d d = s->B - s->A;
      const double len = d.Length();
      if (len > 0 && std::fabs(d.CrossProduct(e.A - s->A)) <= kOnLine * len &&
          std::fabs(d.CrossProduct(e.B - s->A)) <= kOnLine * len)
        return true;
    }
    return false;
  };
  // Corners the plane Boolean could only give as rounded chord ends are put back where the
  // operand edges they join meet (or onto the operand corner there, for edges in line).
  auto nearest = [&](int tag, const THVNVector2d& p) -> const TSeg* {
    const TTagged tagged = ofTag(tag);
    if (!tagged.Found()) return nullptr;
    const TSeg* best = nullptr;
    double bestDist = 0;
    for (auto it = tagged.First; it != tagged.Last; ++it) {
      const TSeg* seg = it->second;
      const double dist = seg->Distance(p, true);
      if (!best || dist < bestDist) best = seg, bestDist = dist;
    }
    return best;
  };
  auto refit = [&](TTaggedRing& r) {
    const std::size_t n = r.Edges.size();
    std::vector<THVNVector2d> pts(n);
    for (std::size_t i = 0; i < n; ++i) {
      THVNVector2d p = r.Edges[i].A;
      const TSeg* s1 = nearest(r.Tags[(i + n - 1) % n], p);
      const TSeg* s2 = nearest(r.Tags[i], p);
      if (s1 && s2) {
        const THVNVector2d d1 = s1->B - s1->A, d2 = s2->B - s2->A;
        const double det = d1.CrossProduct(d2);
        THVNVector2d q = p;
        if (std::fabs(det) > 1e-9 * d1.Length() * d2.Length()) {
          q = s1->A + d1 * ((s2->A - s1->A).CrossProduct(d2) / det);
        } else {
          double best = kRefit;
          for (const THVNVector2d& c : {s1->A, s1->B, s2->A, s2->B})
            if (c.DistanceTo(p) <= best) best = c.DistanceTo(p), q = c;
        }
        // Edges crossing at a small angle (near copies) put the rounded corner far along
        // them from where they meet; it still lies within kRefit of both, and the corner
        // goes where they meet as long as that lies on both and between the corners before
        // and after (the sliver moved over is no wider than kRefit).
        const THVNVector2d prev = r.Edges[(i + n - 1) % n].A, next = r.Edges[i].B;
        if (q.DistanceTo(p) <= kRefit ||
            (s1->Distance(p, true) <= kRefit && s2->Distance(p, true) <= kRefit &&
             s1->Distance(q, false) <= kOnEdge && s2->Distance(q, false) <= kOnEdge &&
             (q - prev).InnerProduct(p - prev) > 0 && (q - next).InnerProduct(p - next) > 0))
          p = q;
      }
      pts[i] = p;
    }
    for (std::size_t i = 0; i < n; ++i) r.Edges[i] = TSeg::Line(pts[i], pts[(i + 1) % n]);
  };
  for (TTaggedPolygon& p : out) {
    refit(p.Outer);
    for (TTaggedRing& h : p.Holes) refit(h);
  }
  // Nor may a ring turn back on itself (a spike of no width): the solid would touch itself.
  auto spiky = [](const TTaggedRing& r) {
    for (std::size_t i = 0; i < r.Edges.size(); ++i) {
      const TSeg &e = r.Edges[i], &f = r.Edges[(i + 1) % r.Edges.size()];
      const THVNVector2d d1 = e.B - e.A, d2 = f.B - f.A;
      const double l1 = d1.Length(), l2 = d2.Length();
      if (!(l1 > kOnEdge && l2 > kOnEdge)) return true;
      if (d1.InnerProduct(d2) < 0 && std::fabs(d1.CrossProduct(d2)) <= kOnEdge * (l1 + l2))
        return true;
    }
    return false;
  };
  // Rings touching each other or themselves (a hole on its outer's edge, where the plane
  // Boolean kept a sliver of no width; parts left meeting at a corner) are relinked: they
  // fall apart into regions that meet at corners only. The solid then meets itself along
  // the vertical edges over those corners, which the builder gives a copy per side.
  if (Touching(out) && (!Relink(out) || Touching(out, true))) return false;
  for (const TTaggedPolygon& p : out) {
    if (spiky(p.Outer)) return false;
    for (const TTaggedRing& h : p.Holes)
      if (spiky(h)) return false;
    for (std::size_t i = 0; i < p.Outer.Edges.size(); ++i)
      if (!onSource(p.Outer.Edges[i], p.Outer.Tags[i])) return false;
    for (const TTaggedRing& h : p.Holes)
      for (std::size_t i = 0; i < h.Edges.size(); ++i)
        if (!onSource(h.Edges[i], h.Tags[i])) return false;
  }
  return true;
}

// a − b of two plan regions; false when the plane Boolean fails. The regions come snapped
// where they are meant to meet, so the plane Boolean works far below the solids' tolerance:
// a thin notch stays, as it does in the solid kernel. The plane Boolean rounds to a grid,
// and edges at odd angles meant to coincide (an opening flush with a turned wall's faces)
// can round apart; an answer that fails the checks is tried again in a frame turned to a's
// longest edge, where a wall's edges run along the grid.
// With the answer given as where it lies: a itself when b is apart from it, else made in
// out; nullptr when the plane Boolean fails.
const TRegion* DifferenceOf(const TRegion& a, const TRegion& b, TRegion& out) {
  if (a.empty() || b.empty() || !RegionBox(a).Intersects(RegionBox(b), kTolerance)) return &a;
  return OperateIn(a, b, TClipOp::Difference, false, out) ||
                 OperateIn(a, b, TClipOp::Difference, true, out)
             ? &out
             : nullptr;
}

// a op b of two plan regions, as DifferenceOf gives a − b.
const TRegion* OperateOf(const TRegion& a, const TRegion& b, TClipOp op, TRegion& out) {
  if (op == TClipOp::Difference) return DifferenceOf(a, b, out);
  if (a.empty() || b.empty() || !RegionBox(a).Intersects(RegionBox(b), kTolerance)) {
    out.clear();
    if (op == TClipOp::Union) {
      out = a;
      out.insert(out.end(), b.begin(), b.end());
    }
    return &out;
  }
  return OperateIn(a, b, op, false, out) || OperateIn(a, b, op, true, out) ? &out : nullptr;
}

bool Difference(const TRegion& a, const TRegion& b, TRegion& out) {
  const TRegion* answer = DifferenceOf(a, b, out);
  if (answer == &a) out = a;
  return answer != nullptr;
}

// The plan line of a vertical face: points p with N . p = D.
struct TLine {
  THVNVector2d N;
  double D;
};

std::vector<TLine> SideLines(const THVNPolyhedron3d& s) {
  std::vector<TLine> lines;
  lines.reserve(static_cast<std::size_t>(s.FaceCount()));
  for (const THVNFace3d& f : s.Faces()) {
    const THVNPoint3d& n = f.Plane.Normal();
    if (std::fabs(n.Z) > kFlat) continue;
    const THVNVector2d nn = THVNVector2d{n.X, n.Y}.Normal();
    const THVNPoint3d& p = s.Vertex(f.Loops[0][0]);
    lines.push_back({nn, nn.InnerProduct({p.X, p.Y})});
  }
  return lines;
}

// Moves a point of b within the tolerance of a's side planes onto them, as the solid kernel
// moves b's corners: onto the first such plane, then onto its meeting line with the next
// one not parallel to it, never farther than twice the tolerance; a plane the point already
// lies on is passed over.
THVNVector2d SnapPoint(const THVNVector2d& start, const std::vector<TLine>& lines) {
  THVNVector2d p = start;
  const TLine* first = nullptr;
  for (const TLine& l : lines) {
    if (!(std::fabs(l.N.InnerProduct(start) - l.D) <= kTolerance)) continue;
    if (first && std::fabs(first->N.InnerProduct(l.N)) > 1 - 1e-9) continue;
    if (std::fabs(l.N.InnerProduct(p) - l.D) <= kOnPlane) continue;
    THVNVector2d moved;
    if (!first) {
      moved = start - l.N * (l.N.InnerProduct(start) - l.D);
    } else {
      const double det = first->N.CrossProduct(l.N);
      moved = {(first->D * l.N.Y - l.D * first->N.Y) / det,
               (first->N.X * l.D - l.N.X * first->D) / det};
    }
    if (!(moved.DistanceTo(start) <= 2 * kTolerance)) continue;
    p = moved;
    if (first) break;
    first = &l;
  }
  return p;
}

// Snaps the region's corners (see SnapPoint); answers whether any moved.
bool SnapRegion(TRegion& region, const std::vector<TLine>& lines) {
  bool moved = false;
  auto snapRing = [&](TTaggedRing& r) {
    std::vector<THVNVector2d> pts;
    std::vector<int> tags;
    for (std::size_t i = 0; i < r.Edges.size(); ++i) {
      const THVNVector2d p = SnapPoint(r.Edges[i].A, lines);
      moved = moved || !(p == r.Edges[i].A);
      if (!pts.empty() && pts.back() == p) continue;
      pts.push_back(p);
      tags.push_back(r.Tags[i]);
    }
    while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back(), tags.pop_back();
    r.Edges.clear();
    r.Tags = std::move(tags);
    for (std::size_t i = 0; i < pts.size(); ++i)
      r.Edges.push_back(TSeg::Line(pts[i], pts[(i + 1) % pts.size()]));
  };
  for (TTaggedPolygon& p : region) {
    snapRing(p.Outer);
    for (TTaggedRing& h : p.Holes) snapRing(h);
  }
  return moved;
}

// What a result face takes over from the operand face it lies in.
struct TSideSource {
  THVNPlane3d Plane;
  int Index = kNoFaceIndex;
  int Tag = 0;
};

// Cells of the weld grid to the first plan point in each, in an open-addressing table:
// a builder makes thousands of lookups, which node-based maps would pay with an
// allocation each.
class TCells {
 public:
  // Forgets every cell, keeping the room.
  void Clear() {
    for (std::size_t i : FUsed) FSlots[i].Head = -1;
    FUsed.clear();
    FCount = 0;
  }

  int First(long long x, long long y) const {
    if (FSlots.empty()) return -1;
    for (std::size_t i = Hash(x, y) & (FSlots.size() - 1);; i = (i + 1) & (FSlots.size() - 1)) {
      const TSlot& s = FSlots[i];
      if (s.Head < 0) return -1;
      if (s.X == x && s.Y == y) return s.Head;
    }
  }
  // The cell's head; for a new cell -1, which the caller sets at once (a slot with a
  // negative head is free).
  int& Head(long long x, long long y) {
    if (2 * (FCount + 1) > FSlots.size()) Grow();
    for (std::size_t i = Hash(x, y) & (FSlots.size() - 1);; i = (i + 1) & (FSlots.size() - 1)) {
      TSlot& s = FSlots[i];
      if (s.Head < 0) {
        ++FCount;
        FUsed.push_back(i);
        s = {x, y, -1};
        return s.Head;
      }
      if (s.X == x && s.Y == y) return s.Head;
    }
  }

 private:
  struct TSlot {
    long long X = 0, Y = 0;
    int Head = -1;
  };
  static std::size_t Hash(long long x, long long y) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull >> 16);
  }
  void Grow() {
    std::vector<TSlot> old(std::max<std::size_t>(64, FSlots.size() * 2));
    old.swap(FSlots);
    FUsed.clear();
    for (const TSlot& s : old)
      if (s.Head >= 0)
        for (std::size_t i = Hash(s.X, s.Y) & (FSlots.size() - 1);;
             i = (i + 1) & (FSlots.size() - 1))
          if (FSlots[i].Head < 0) {
            FSlots[i] = s;
            FUsed.push_back(i);
            break;
          }
  }
  std::vector<TSlot> FSlots;
  std::vector<std::size_t> FUsed;
  std::size_t FCount = 0;
};

// A face's use of an edge: the loop position it starts at.
struct TEdgeUse {
  int Face, Loop, Pos;
};

// The builder's working lists. Each thread keeps one set and clears it for the next solid,
// keeping the room: a body's deductions build solid after solid, and fresh lists would cost
// an allocation each time they grow.
struct TBuilderStore {
  std::vector<THVNPoint3d> Points;
  // Per corner: its plan point and the next corner above that point (-1 at the last).
  std::vector<int> CornerPlan, NextAbove;
  // Per plan point: where it lies, the next point of its cell and its first corner.
  std::vector<THVNVector2d> PlanPoints;
  std::vector<int> NextInCell, PlanCorners;
  TCells Cells;
  std::vector<THVNFace3d> Faces;
  // Scratch of SplitEdges and Separate.
  std::vector<int> ByZ, Split, First, LoopStart, Parent;
  std::vector<std::pair<double, int>> Inner;
  std::vector<std::pair<std::uint64_t, TEdgeUse>> ByEdge;

  void Clear() {
    Points.clear();
    CornerPlan.clear();
    NextAbove.clear();
    PlanPoints.clear();
    NextInCell.clear();
    PlanCorners.clear();
    Cells.Clear();
    Faces.clear();
  }
};

// The solid rebuilt from its layers: side faces standing on the layers' outlines (one face
// up through the layers where an outline edge stays the same), horizontal faces where one
// layer's region differs from the next, corners shared through exact coordinates, and every
// corner that lies on another face's edge put into that edge.
class TBuilder {
 public:
  // bFlips: b's faces bound the result from the other side (a difference), so they take
  // b's planes reversed; a union's or common part's faces keep b's planes as they are.
  TBuilder(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b, bool bFlips)
      : FA(a), FB(b), FBFlips(bFlips), FS(Store()) {
    FS.Clear();
  }

  bool SideSource(int tag, TSideSource& src) const {
    if (tag < 0) return false;
    const THVNPolyhedron3d& s = (tag & 1) ? FB : FA;
    const int face = tag >> 1;
    if (face >= s.FaceCount()) return false;
    const THVNFace3d& f = s.Face(face);
    src.Plane = (tag & 1) && FBFlips ? f.Plane.Reversed() : f.Plane;
    src.Index = f.Index;
    src.Tag = f.Tag;
    return true;
  }

  void AddSide(const THVNVector2d& p, const THVNVector2d& q, double z0, double z1,
               const TSideSource& src) {
    THVNFace3d face;
    face.Plane = src.Plane;
    face.Index = src.Index;
    face.Tag = src.Tag;
    face.Loops.push_back({Vertex(p, z0), Vertex(q, z0), Vertex(q, z1), Vertex(p, z1)});
    FS.Faces.push_back(std::move(face));
  }

  // The region's polygons at z, facing up or down.
  void AddFlats(const TRegion& region, double z, bool up, const TSideSource& src) {
    for (const TTaggedPolygon& poly : region) {
      THVNFace3d face;
      face.Plane = src.Plane;
      face.Index = src.Index;
      face.Tag = src.Tag;
      auto loopOf = [&](const TTaggedRing& ring) {
        std::vector<int> loop;
        loop.reserve(ring.Edges.size());
        for (const TSeg& e : ring.Edges) {
          const int i = Vertex(e.A, z);
          if (loop.empty() || loop.back() != i) loop.push_back(i);
        }
        while (loop.size() > 1 && loop.back() == loop.front()) loop.pop_back();
        if (!up) std::reverse(loop.begin(), loop.end());
        return loop;
      };
      face.Loops.push_back(loopOf(poly.Outer));
      if (face.Loops[0].size() < 3) continue;
      for (const TTaggedRing& h : poly.Holes) {
        std::vector<int> loop = loopOf(h);
        if (loop.size() >= 3) face.Loops.push_back(std::move(loop));
      }
      FS.Faces.push_back(std::move(face));
    }
  }

  bool Finish(THVNPolyhedron3d& out) {
    SplitEdges();
    bool closed = false;
    if (!Separate(closed)) return false;
    out.Clear();
    out.Reserve(static_cast<int>(FS.Points.size()), static_cast<int>(FS.Faces.size()));
    for (const THVNPoint3d& p : FS.Points) out.AddVertex(p);
    for (THVNFace3d& f : FS.Faces)
      if (out.AddFace(std::move(f)) < 0) return false;
    out.BuildBox();
    return closed || out.IsClosed();
  }

 private:
  // Where the solid meets itself (two parts along an edge, as where openings on the two
  // faces of a wall meet at a corner in plan), an edge is used by more than one face each
  // way, and its corners by faces that do not go round them as one fan. Each use of such an
  // edge is paired with the use the other way that bounds the same wedge of material (the
  // next face round the edge), and each corner gets one copy per fan of faces linked through
  // paired edges, as if the parts were apart by a hair. False when the uses of an edge do
  // not alternate round it (no valid surface).
  // closed: every edge was found used once each way, so the surface is closed as built.
  bool Separate(bool& closed) {
    using TUse = TEdgeUse;
    auto key = [](int u, int w) {
      return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::min(u, w))) << 32) |
             static_cast<std::uint32_t>(std::max(u, w));
    };
    // The uses of each edge, gathered by sorting (in the order met along the faces).
    std::vector<std::pair<std::uint64_t, TUse>>& byEdge = FS.ByEdge;
    byEdge.clear();
    // Corner numbers: one per loop position; first[loopStart[f] + l] is loop l's first.
    std::vector<int>& first = FS.First;
    std::vector<int>& loopStart = FS.LoopStart;
    first.clear();
    loopStart.resize(FS.Faces.size());
    int corners = 0;
    for (int f = 0; f < static_cast<int>(FS.Faces.size()); ++f) {
      loopStart[f] = static_cast<int>(first.size());
      for (int l = 0; l < static_cast<int>(FS.Faces[f].Loops.size()); ++l) {
        const std::vector<int>& loop = FS.Faces[f].Loops[l];
        first.push_back(corners);
        corners += static_cast<int>(loop.size());
      }
    }
    byEdge.reserve(static_cast<std::size_t>(corners));
    for (int f = 0; f < static_cast<int>(FS.Faces.size()); ++f)
      for (int l = 0; l < static_cast<int>(FS.Faces[f].Loops.size()); ++l) {
        const std::vector<int>& loop = FS.Faces[f].Loops[l];
        for (int i = 0; i < static_cast<int>(loop.size()); ++i)
          byEdge.push_back({key(loop[i], loop[(i + 1) % loop.size()]), {f, l, i}});
      }
    // Uses come in face, loop and position order: sorted by those after the edge, each
    // edge's uses keep the order they were met in.
    std::sort(byEdge.begin(), byEdge.end(), [](const auto& x, const auto& y) {
      return std::tie(x.first, x.second.Face, x.second.Loop, x.second.Pos) <
             std::tie(y.first, y.second.Face, y.second.Loop, y.second.Pos);
    });
    auto from = [&](const TUse& e) { return FS.Faces[e.Face].Loops[e.Loop][e.Pos]; };
    auto to = [&](const TUse& e) {
      const std::vector<int>& loop = FS.Faces[e.Face].Loops[e.Loop];
      return loop[(e.Pos + 1) % loop.size()];
    };
    auto corner = [&](const TUse& e, int step) {
      const int n = static_cast<int>(FS.Faces[e.Face].Loops[e.Loop].size());
      return first[loopStart[e.Face] + e.Loop] + (e.Pos + step) % n;
    };
    std::vector<int>& parent = FS.Parent;
    parent.resize(static_cast<std::size_t>(corners));
    for (int i = 0; i < corners; ++i) parent[i] = i;
    auto find = [&](int c) {
      while (parent[c] != c) c = parent[c] = parent[parent[c]];
      return c;
    };
    auto join = [&](int x, int y) { parent[find(x)] = find(y); };
    // e runs u -> w, g w -> u: their corners at u and at w belong together.
    auto pair = [&](const TUse& e, const TUse& g) {
      join(corner(e, 0), corner(g, 1));
      join(corner(e, 1), corner(g, 0));
    };
    // The pairs of uses along edges used more than once each way.
    std::vector<std::vector<std::pair<TUse, TUse>>> multiple;
    std::vector<TUse> list;
    for (std::size_t begin = 0, end = 0; begin < byEdge.size(); begin = end) {
      const std::uint64_t k = byEdge[begin].first;
      const int lo = static_cast<int>(k >> 32);
      for (end = begin; end < byEdge.size() && byEdge[end].first == k; ++end) {
      }
      // The common case, an edge used once each way, needs no lists.
      if (end - begin == 2) {
        const TUse &e = byEdge[begin].second, &g = byEdge[begin + 1].second;
        if ((from(e) == lo) == (from(g) == lo)) return false;
        pair(from(e) == lo ? e : g, from(e) == lo ? g : e);
        continue;
      }
      list.clear();
      for (std::size_t i = begin; i < end; ++i) list.push_back(byEdge[i].second);
      std::vector<TUse> up, down;  // along lo -> hi, and back
      for (const TUse& e : list) (from(e) == lo ? up : down).push_back(e);
      if (up.size() != down.size()) return false;
      if (up.size() == 1) {
        pair(up[0], down[0]);
        continue;
      }
      multiple.emplace_back();
      // Round the edge: the direction from the edge into each face, as an angle about the
      // axis lo -> hi. Material lies from a use running back round to the next running up.
      const THVNPoint3d axis = (FS.Points[to(up[0])] - FS.Points[lo]).Normal();
      THVNPoint3d e1 = std::fabs(axis.Z) < 0.9 ? THVNPoint3d{0, 0, 1} : THVNPoint3d{1, 0, 0};
      e1 = (e1 - axis * e1.InnerProduct(axis)).Normal();
      const THVNPoint3d e2 = axis.CrossProduct(e1);
      std::vector<std::pair<double, int>> round;
      for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const TUse& e = list[i];
        const THVNPoint3d d = from(e) == lo ? axis : axis * -1.0;
        const THVNPoint3d into = FS.Faces[e.Face].Plane.Normal().CrossProduct(d);
        round.push_back({std::atan2(into.InnerProduct(e2), into.InnerProduct(e1)), i});
      }
      std::sort(round.begin(), round.end());
      const std::size_t n = round.size();
      for (std::size_t i = 0; i < n; ++i) {
        const TUse& e = list[round[i].second];
        if (from(e) == lo) continue;
        const TUse& g = list[round[(i + 1) % n].second];
        if (from(g) != lo) return false;
        pair(g, e);
        multiple.back().push_back({g, e});
      }
    }
    closed = multiple.empty();
    if (multiple.empty()) return true;
    // One copy of a point per fan of faces round it.
    std::vector<int> copyOf(corners, -1);
    std::unordered_map<int, int> taken;  // first class seen at each point
    for (int f = 0; f < static_cast<int>(FS.Faces.size()); ++f)
      for (int l = 0; l < static_cast<int>(FS.Faces[f].Loops.size()); ++l) {
        std::vector<int>& loop = FS.Faces[f].Loops[l];
        for (int i = 0; i < static_cast<int>(loop.size()); ++i) {
          const int c = find(first[loopStart[f] + l] + i);
          if (copyOf[c] < 0) {
            auto [it, added] = taken.try_emplace(loop[i], c);
            if (added) {
              copyOf[c] = loop[i];
            } else {
              copyOf[c] = static_cast<int>(FS.Points.size());
              FS.Points.push_back(FS.Points[loop[i]]);
            }
          }
          loop[i] = copyOf[c];
        }
      }
    // Where the faces go round both ends as one fan (parts meeting along a whole edge, each
    // end a corner of both), the pairs still run between the same two corners: each pair
    // after the first gets a corner of its own inside the edge, a point of the edge that no
    // elevation or plan line of the solid is likely to pass through.
    constexpr double kInside = 0.4142135623730950;
    struct TInsert {
      int Face, Loop, Pos, Vertex;
    };
    std::vector<TInsert> inserts;
    for (const auto& pairs : multiple) {
      std::vector<std::pair<int, int>> seen;
      for (const auto& [up, down] : pairs) {
        const int u = from(up), w = to(up);
        if (std::find(seen.begin(), seen.end(), std::make_pair(u, w)) == seen.end()) {
          seen.push_back({u, w});
          continue;
        }
        const int m = static_cast<int>(FS.Points.size());
        FS.Points.push_back(FS.Points[u] + (FS.Points[w] - FS.Points[u]) * kInside);
        inserts.push_back({up.Face, up.Loop, up.Pos, m});
        inserts.push_back({down.Face, down.Loop, down.Pos, m});
      }
    }
    // From the back of each loop, so that the positions still to come stay valid.
    std::sort(inserts.begin(), inserts.end(), [](const TInsert& x, const TInsert& y) {
      return std::tie(x.Face, x.Loop, x.Pos) > std::tie(y.Face, y.Loop, y.Pos);
    });
    for (const TInsert& in : inserts) {
      std::vector<int>& loop = FS.Faces[in.Face].Loops[in.Loop];
      loop.insert(loop.begin() + in.Pos + 1, in.Vertex);
    }
    return true;
  }

  // One plan point for points that differ by rounding only (the plane Boolean computes a
  // crossing afresh for each region it appears in), so that edges between elevations stand
  // exactly upright; then one corner per plan point and elevation.
  int Vertex(const THVNVector2d& p, double z) {
    const int plan = PlanPoint(p);
    for (int v = FS.PlanCorners[plan]; v >= 0; v = FS.NextAbove[v])
      if (FS.Points[v].Z == z) return v;
    const int v = static_cast<int>(FS.Points.size());
    FS.Points.push_back({FS.PlanPoints[plan], z});
    FS.NextAbove.push_back(-1);
    FS.CornerPlan.push_back(plan);
    // Kept in the order made: corners above one point are met as the vertex numbers run.
    int* link = &FS.PlanCorners[plan];
    while (*link >= 0) link = &FS.NextAbove[*link];
    *link = v;
    return v;
  }

  // The number of the plan point p welds to: the first point met within kWeld in the 3 x 3
  // cells of the kWeld grid round p, or p itself as a new one.
  int PlanPoint(const THVNVector2d& p) {
    const long long cx = std::llround(p.X / kWeld), cy = std::llround(p.Y / kWeld);
    for (long long x = cx - 1; x <= cx + 1; ++x)
      for (long long y = cy - 1; y <= cy + 1; ++y)
        for (int i = FS.Cells.First(x, y); i >= 0; i = FS.NextInCell[i]) {
          const THVNVector2d& o = FS.PlanPoints[i];
          if (std::fabs(o.X - p.X) <= kWeld && std::fabs(o.Y - p.Y) <= kWeld) return i;
        }
    const int i = static_cast<int>(FS.PlanPoints.size());
    FS.PlanPoints.push_back(p);
    FS.NextInCell.push_back(-1);
    FS.PlanCorners.push_back(-1);
    int* link = &FS.Cells.Head(cx, cy);
    while (*link >= 0) link = &FS.NextInCell[*link];
    *link = i;
    return i;
  }

  // Puts into every edge the corners lying on it, so that each edge of the closed surface
  // is used once each way.
  void SplitEdges() {
    // The corners by elevation (then by number), for the horizontal edges.
    std::vector<int>& byZ = FS.ByZ;
    byZ.resize(FS.Points.size());
    for (int i = 0; i < static_cast<int>(byZ.size()); ++i) byZ[i] = i;
    std::sort(byZ.begin(), byZ.end(), [&](int x, int y) {
      return FS.Points[x].Z < FS.Points[y].Z || (FS.Points[x].Z == FS.Points[y].Z && x < y);
    });
    std::vector<std::pair<double, int>>& inner = FS.Inner;
    std::vector<int>& split = FS.Split;
    for (THVNFace3d& face : FS.Faces)
      for (std::vector<int>& loop : face.Loops) {
        split.clear();
        for (std::size_t i = 0; i < loop.size(); ++i) {
          const int u = loop[i], w = loop[(i + 1) % loop.size()];
          const THVNPoint3d &pu = FS.Points[u], &pw = FS.Points[w];
          split.push_back(u);
          inner.clear();
          if (pu.Z == pw.Z) {
            const THVNVector2d a{pu.X, pu.Y}, d = THVNVector2d{pw.X, pw.Y} - a;
            const double len = d.Length();
            auto level = std::equal_range(byZ.begin(), byZ.end(), u, [&](int x, int y) {
              return FS.Points[x].Z < FS.Points[y].Z;
            });
            const double x0 = std::min(pu.X, pw.X) - kOnEdge, x1 = std::max(pu.X, pw.X) + kOnEdge;
            const double y0 = std::min(pu.Y, pw.Y) - kOnEdge, y1 = std::max(pu.Y, pw.Y) + kOnEdge;
            for (auto it = level.first; it != level.second; ++it) {
              const int c = *it;
              const THVNPoint3d& pc = FS.Points[c];
              if (c == u || c == w || pc.X < x0 || pc.X > x1 || pc.Y < y0 || pc.Y > y1) continue;
              const THVNVector2d r = THVNVector2d{pc.X, pc.Y} - a;
              const double along = r.InnerProduct(d) / len;
              if (along > kOnEdge && along < len - kOnEdge &&
                  std::fabs(d.CrossProduct(r)) / len <= kOnEdge)
                inner.push_back({along, c});
            }
          } else if (pu.X == pw.X && pu.Y == pw.Y) {
            // Corners of one plan point share their coordinates exactly: those above it.
            for (int c = FS.PlanCorners[FS.CornerPlan[u]]; c >= 0; c = FS.NextAbove[c]) {
              const double z = FS.Points[c].Z;
              if (c != u && c != w && (z - pu.Z) * (z - pw.Z) < 0)
                inner.push_back({std::fabs(z - pu.Z), c});
            }
          }
          std::sort(inner.begin(), inner.end());
          for (const auto& [along, c] : inner) split.push_back(c);
        }
        // The old loop's room serves the next loop.
        loop.swap(split);
      }
  }

  static TBuilderStore& Store() { return detail::ThreadScratch<TBuilderStore>(); }

  const THVNPolyhedron3d& FA;
  const THVNPolyhedron3d& FB;
  bool FBFlips;
  TBuilderStore& FS;
};

// The one source of the result faces at z facing up (or down): a's faces there facing the
// same way and b's facing the other way (b's elevations as snapped). False when there is
// none or they differ in index or tag.
bool FlatSource(const THVNPolyhedron3d& a, const TStack& sa, const THVNPolyhedron3d& b,
                const TStack& sb, const std::vector<double>& bSnapped, double z, bool up,
                TSideSource& src, bool bFlips = true, int which = 0) {
  bool found = false;
  auto take = [&](const THVNFace3d& f, bool fromB) {
    if (found) return f.Index == src.Index && f.Tag == src.Tag;
    found = true;
    src.Index = f.Index;
    src.Tag = f.Tag;
    src.Plane =
        fromB ? THVNPlane3d({f.Plane.Point().X, f.Plane.Point().Y, z}, {0, 0, up ? 1.0 : -1.0})
              : f.Plane;
    return true;
  };
  if (which != 2)
    for (const TFlat& fl : sa.Flats)
      if (fl.Z == z && fl.Up == up && !take(a.Face(fl.Face), false)) return false;
  if (which != 1)
    for (const TFlat& fl : sb.Flats) {
      const auto level = std::lower_bound(sb.Levels.begin(), sb.Levels.end(), fl.Z);
      if (bSnapped[level - sb.Levels.begin()] == z && (fl.Up != up) == bFlips &&
          !take(b.Face(fl.Face), true))
        return false;
    }
  return found;
}

// The layer of levels holding z, or -1 outside them.
int LayerOf(const std::vector<double>& levels, double z) {
  if (!(z > levels.front() && z < levels.back())) return -1;
  return static_cast<int>(std::upper_bound(levels.begin(), levels.end(), z) - levels.begin()) - 1;
}

}  // namespace

void SetPrismBooleans(bool on) {
  gPrismBooleans = on;
}
bool PrismBooleans() {
  return gPrismBooleans;
}

namespace {

bool OperatePrisms(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b, TClipOp op,
                   THVNPolyhedron3d& result, bool afterKernel, bool* same) {
  if (same) *same = false;
  const bool subtract = op == TClipOp::Difference;
  // An answer that is a itself: told, or copied into result.
  auto itself = [&] {
    if (same)
      *same = true;
    else
      result = a;
    return true;
  };
  // A kernel result stays with the kernel, which then works on its exact form: its
  // rounded faces can come closer than rounding allows a rebuilt solid to keep apart.
  if (!afterKernel && (a.ExactForm() || b.ExactForm())) return false;
  // Where the kernel refused an operand, an open one is no stack either.
  if (afterKernel && (!a.IsClosed() || !b.IsClosed())) return false;
  // Solids apart take nothing from each other (nor are they snapped together), as in the
  // solid Boolean, which never calls the kernel for them.
  if (!a.IsEmpty() && !b.IsEmpty() && !a.Box().Intersects(b.Box(), true, 0)) {
    if (subtract) return itself();
    if (op == TClipOp::Union) return false;  // side by side, which the caller does
    result.Clear();
    return true;
  }
  TStack sa, sb;
  if (!Slice(a, 0, sa) || !Slice(b, 1, sb)) return false;
  // b's elevations within the tolerance of a's are a's: faces meant to be flush are flush.
  std::vector<double> snapped = sb.Levels;
  for (double& z : snapped)
    for (double za : sa.Levels)
      if (std::fabs(z - za) <= kTolerance) {
        z = za;
        break;
      }
  std::vector<double> levels = sa.Levels;
  // A difference lies within a's levels; a union or a common part spans both.
  for (double z : snapped)
    if (!subtract || (z > sa.Levels.front() && z < sa.Levels.back())) levels.push_back(z);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  // Layers near the tolerance are the kernel's to judge (it drops parts thinner than that).
  for (std::size_t i = 1; i < levels.size(); ++i)
    if (!(levels[i] - levels[i - 1] > 2 * kTolerance)) return false;
  for (std::size_t i = 1; i < snapped.size(); ++i)
    if (!(snapped[i] - snapped[i - 1] > kTolerance)) return false;

  // As the kernel does: b's corners near a's planes move onto them; when none does, a's
  // corners near b's planes move onto those (elevations alike, which is left to it).
  bool moved = snapped != sb.Levels;
  const std::vector<TLine> aLines = SideLines(a);
  for (TRegion& layer : sb.Layers) moved = SnapRegion(layer, aLines) || moved;
  bool aMoved = false;
  if (!moved) {
    for (double za : sa.Levels)
      for (double zb : sb.Levels)
        if (za != zb && std::fabs(za - zb) <= kTolerance) return false;
    const std::vector<TLine> bLines = SideLines(b);
    for (TRegion& layer : sa.Layers) aMoved = SnapRegion(layer, bLines) || aMoved;
  }

  const std::size_t n = levels.size() - 1;
  // Each layer's region: one of a's own where b leaves it as it is, else one made here.
  std::vector<TRegion> made(n);
  std::vector<const TRegion*> layers(n);
  double volume = 0;
  bool anything = false;
  // Whether every layer is a's own, untouched: b only touches a (from above, below or the
  // side), and the result is a itself, which needs no rebuilding.
  bool untouched = !aMoved && subtract;
  static const TRegion kNoRegion;
  for (std::size_t k = 0; k < n; ++k) {
    const double mid = (levels[k] + levels[k + 1]) / 2;
    const int ia = LayerOf(sa.Levels, mid), ib = LayerOf(snapped, mid);
    const TRegion& la = ia < 0 ? kNoRegion : sa.Layers[ia];
    const TRegion& lb = ib < 0 ? kNoRegion : sb.Layers[ib];
    if (!subtract) {
      if (!(layers[k] = OperateOf(la, lb, op, made[k]))) return false;
    } else if (ib < 0) {
      layers[k] = &sa.Layers[ia];
    } else if (!(layers[k] = DifferenceOf(sa.Layers[ia], sb.Layers[ib], made[k]))) {
      return false;
    } else {
      untouched = untouched && SameRegion(*layers[k], sa.Layers[ia]);
    }
  }
  // So are plan parts near it: with these bounds no part of the result is thinner than the
  // tolerance (twice its volume over its surface), so the kernel would drop none. A part
  // far thinner than that which no part of the layers below or above meets is a solid
  // part on its own (a hair-thin crescent where near copies cross), no thicker than
  // 2 A / P: the kernel drops it, and so it goes here. Parts between, or joined to others,
  // are the kernel's to judge.
  for (std::size_t k = 0; k < n; ++k) {
    std::vector<std::size_t> thin;
    for (std::size_t i = 0; i < layers[k]->size(); ++i) {
      const TTaggedPolygon& p = (*layers[k])[i];
      double perimeter = 0;
      for (const TSeg& e : p.Outer.Edges) perimeter += e.Length();
      for (const TTaggedRing& h : p.Holes)
        for (const TSeg& e : h.Edges) perimeter += e.Length();
      if (2 * p.Area > 4 * kTolerance * perimeter) continue;
      if (!(2 * p.Area <= kTolerance / 2 * perimeter) || layers[k] != &made[k]) return false;
      const THVNBox2d box = PartBox(p);
      for (std::size_t j : {k - 1, k + 1})
        if (j < n)
          for (const TTaggedPolygon& q : *layers[j])
            if (PartBox(q).Intersects(box, kTolerance)) return false;
      thin.push_back(i);
    }
    for (auto it = thin.rbegin(); it != thin.rend(); ++it)
      made[k].erase(made[k].begin() + static_cast<std::ptrdiff_t>(*it));
    volume += RegionArea(*layers[k]) * (levels[k + 1] - levels[k]);
    anything = anything || !layers[k]->empty();
  }
  if (!anything) {
    result.Clear();
    return true;
  }
  if (untouched) return itself();

  TBuilder build(a, b, subtract);
  // Side faces run up through the layers while their outline edge stays the same: each
  // layer's edges are looked up among the last layer's (sorted; of equal edges the last
  // one made counts).
  using TEdgeKey = std::tuple<int, double, double, double, double>;
  std::vector<std::pair<TEdgeKey, std::size_t>> open, next;
  auto byKey = [](const auto& x, const auto& y) { return x.first < y.first; };
  struct TQuad {
    int Tag;
    THVNVector2d P, Q;
    double Z0, Z1;
  };
  std::vector<TQuad> quads;
  for (std::size_t k = 0; k < n; ++k) {
    next.clear();
    ForEachRing(*layers[k], [&](const TTaggedRing& ring) {
      for (std::size_t e = 0; e < ring.Edges.size(); ++e) {
        const TSeg& s = ring.Edges[e];
        const int tag = e < ring.Tags.size() ? ring.Tags[e] : -1;
        const TEdgeKey key{tag, s.A.X, s.A.Y, s.B.X, s.B.Y};
        auto it =
            std::upper_bound(open.begin(), open.end(), std::make_pair(key, std::size_t{0}), byKey);
        if (it != open.begin() && (it - 1)->first == key) {
          quads[(it - 1)->second].Z1 = levels[k + 1];
          next.push_back({key, (it - 1)->second});
        } else {
          next.push_back({key, quads.size()});
          quads.push_back({tag, s.A, s.B, levels[k], levels[k + 1]});
        }
      }
    });
    std::stable_sort(next.begin(), next.end(), byKey);
    open.swap(next);
  }
  for (const TQuad& q : quads) {
    TSideSource src;
    if (!build.SideSource(q.Tag, src)) return false;
    build.AddSide(q.P, q.Q, q.Z0, q.Z1, src);
  }
  for (std::size_t k = 0; k <= n; ++k) {
    static const TRegion kNone;
    const TRegion& below = k > 0 ? *layers[k - 1] : kNone;
    const TRegion& above = k < n ? *layers[k] : kNone;
    TRegion up, down;
    if (below.empty()) {
      down = above;
    } else if (above.empty()) {
      up = below;
    } else if (!SameRegion(below, above)) {
      if (!Difference(below, above, up) || !Difference(above, below, down)) return false;
    }
    for (bool isUp : {true, false}) {
      const TRegion& region = isUp ? up : down;
      if (region.empty()) continue;
      TSideSource src;
      TSideSource onlyA, onlyB;
      const bool both = !subtract &&
                        FlatSource(a, sa, b, sb, snapped, levels[k], isUp, onlyA, false, 1) &&
                        FlatSource(a, sa, b, sb, snapped, levels[k], isUp, onlyB, false, 2);
      if (!both && FlatSource(a, sa, b, sb, snapped, levels[k], isUp, src, subtract)) {
        build.AddFlats(region, levels[k], isUp, src);
        continue;
      }
      // A union or a common part may have flats of both operands at one level (two slabs
      // side by side, one height): the part where a ends there is a's face, the rest b's.
      TSideSource srcA, srcB;
      if (subtract || !FlatSource(a, sa, b, sb, snapped, levels[k], isUp, srcA, false, 1) ||
          !FlatSource(a, sa, b, sb, snapped, levels[k], isUp, srcB, false, 2))
        return false;
      auto aLayer = [&](std::size_t j) -> const TRegion& {
        if (j >= n) return kNoRegion;
        const int ia = LayerOf(sa.Levels, (levels[j] + levels[j + 1]) / 2);
        return ia < 0 ? kNoRegion : sa.Layers[ia];
      };
      // The side of the level the face looks away from, and the side it looks to.
      const TRegion& behind = isUp ? aLayer(k - 1) : aLayer(k);
      const TRegion& ahead = isUp ? aLayer(k) : aLayer(k - 1);
      TRegion partA, partB, made2;
      if (op == TClipOp::Union) {
        const TRegion* got = OperateOf(region, behind, TClipOp::Intersection, made2);
        if (!got) return false;
        partA = *got;
      } else if (!Difference(region, ahead, partA)) {
        return false;
      }
      if (!Difference(region, partA, partB)) return false;
      if (!partA.empty()) build.AddFlats(partA, levels[k], isUp, srcA);
      if (!partB.empty()) build.AddFlats(partB, levels[k], isUp, srcB);
    }
  }
  // Built in result itself (a false answer leaves it unspecified).
  if (!build.Finish(result)) return false;
  const double real = result.GetVolume();
  if (!(std::fabs(real - volume) <= kVolumeShare * std::max(real, volume))) return false;
  // A union or common part must serve as an operand again as the kernel's would: one that
  // does not read back as a stack (an outline passing a corner twice, a face whose plane
  // disagrees with its loop) would fail every later cut. The kernel forms it instead.
  if (!subtract && !result.IsEmpty()) {
    TStack again;
    if (!Slice(result, 0, again)) return false;
  }
  return true;
}

}  // namespace

bool SubtractPrisms(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b, THVNPolyhedron3d& result,
                    bool afterKernel, bool* same) {
  return OperatePrisms(a, b, TClipOp::Difference, result, afterKernel, same);
}

bool OperatePrisms(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b, bool unite,
                   THVNPolyhedron3d& result) {
  return OperatePrisms(a, b, unite ? TClipOp::Union : TClipOp::Intersection, result, false,
                       nullptr);
}

}  // namespace geom
