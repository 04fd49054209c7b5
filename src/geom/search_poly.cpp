/*
 * Turns loose lines and arcs into closed polygons. The curves are collected as items with ids and
 * a side, cut where they meet, and joined into a planar graph whose faces are traced by walking
 * half-edges. Both searches read those faces: bounded ones become the smallest polygons, and the
 * walks around the outside, turned round, become the big outlines with optional holes. Merging
 * equal curves, closing gaps and splitting rewrite the shared item list, so they take effect only
 * when called before a search. The band builder and the polygon cutter at the end just feed curves
 * into the same search.
 */
#include "geom/search_poly.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "geom/impl/box_pairs.h"
#include "geom/intersect.h"
#include "geom/position.h"

namespace geom {

using detail::TSeg;

namespace {

struct TPiece {
  TSeg Seg;
  int Item;  // the curve it was cut from
};

// Every curve cut where another meets it; pieces shorter than tol dropped.
std::vector<TPiece> SplitSegs(const std::vector<TSeg>& segs, double tol) {
  // Both curves of a hit receive the same point, so the pieces on either side of a crossing end at
  // equal coordinates before nodes are joined.
  int n = static_cast<int>(segs.size());
  std::vector<THVNBox2d> boxes;
  for (const TSeg& s : segs) boxes.push_back(s.Box());
  std::vector<std::vector<std::pair<double, THVNVector2d>>> cuts(n);
  detail::ForEachBoxPair(boxes, tol, [&](int i, int j) {
    detail::TSegHits h = detail::Intersect(segs[i], segs[j], tol);
    for (int k = 0; k < h.Count; ++k) {
      cuts[i].push_back({segs[i].LengthAt(h.Pts[k]), h.Pts[k]});
      cuts[j].push_back({segs[j].LengthAt(h.Pts[k]), h.Pts[k]});
    }
  });
  std::vector<TPiece> pieces;
  for (int i = 0; i < n; ++i) {
    const TSeg& s = segs[i];
    double len = s.Length();
    // Written as a negation so that a NaN length is skipped too.
    if (!(len > tol)) continue;
    std::sort(cuts[i].begin(), cuts[i].end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    THVNVector2d from = s.A;
    double last = 0;
    for (const auto& [t, p] : cuts[i]) {
      // Cuts too close to the last one or to either end would leave tiny pieces. With tol 0.001, a
      // line of length 10 and cuts at 0, 4, 4.0005 and 10 gives just two pieces, 0 to 4 and 4 to
      // 10.
      if (t <= last + tol || t >= len - tol) continue;
      pieces.push_back({s.WithEnds(from, p), i});
      from = p;
      last = t;
    }
    pieces.push_back({s.WithEnds(from, s.B), i});
  }
  return pieces;
}

// Points joined when within tol of each other (the first one placed stands for the group).
class TNodeIndex {
 public:
  // Cells are at least twice tol wide, so a point within tol lies in the same or a neighbouring
  // cell and the 3 by 3 search finds it. The lower bound keeps Cell from dividing by zero.
  explicit TNodeIndex(double tol) : FTol(tol), FCell(std::max(tol * 2, 1e-9)) {}
  int Find(const THVNVector2d& p) const {
    long long cx = Cell(p.X), cy = Cell(p.Y);
    int best = -1;
    double bestD = FTol;
    for (long long y = cy - 1; y <= cy + 1; ++y)
      for (long long x = cx - 1; x <= cx + 1; ++x) {
        auto it = FMap.find(Key(x, y));
        if (it == FMap.end()) continue;
        for (int k : it->second) {
          double d = Points[k].DistanceTo(p);
          if (d <= bestD) bestD = d, best = k;
        }
      }
    return best;
  }
  // A node never moves once placed, and joining does not chain: of points at 0, 0.8 and 1.6 tol,
  // the second joins the first, but the third starts a new node.
  int Get(const THVNVector2d& p) {
    int k = Find(p);
    if (k >= 0) return k;
    Points.push_back(p);
    FMap[Key(Cell(p.X), Cell(p.Y))].push_back(static_cast<int>(Points.size()) - 1);
    return static_cast<int>(Points.size()) - 1;
  }
  std::vector<THVNVector2d> Points;

 private:
  long long Cell(double v) const { return static_cast<long long>(std::floor(v / FCell)); }
  // Different cells may share a key. Find measures the real distance to each candidate, so a
  // collision costs time but joins nothing wrongly.
  static long long Key(long long x, long long y) { return x * 73856093LL ^ y * 19349663LL; }
  double FTol, FCell;
  std::unordered_map<long long, std::vector<int>> FMap;
};

}  // namespace

// --- faces -------------------------------------------------------------------------------

struct THVNSearchPoly2d::TFace {
  // Edges, Items and Ids run in parallel, so whatever reorders or merges one must do the same to
  // the others.
  std::vector<TSeg> Edges;
  std::vector<int> Items;  // per edge: the index of the curve it lies on (ids merged in)
  std::vector<TEdgeIdList> Ids;
  double Area = 0;
  // Decided by the summed area of the whole traced cycle, so a loop with negative area of its own
  // can still be marked bounded.
  bool Bounded = false;
};

// Builds the graph afresh from the items on each call: cut, join nodes, prune, trace, split into
// simple loops, then rejoin pieces. Item indices in the result refer to FItems as it stands, so
// they go stale once the list changes.
std::vector<THVNSearchPoly2d::TFace> THVNSearchPoly2d::Faces() const {
  std::vector<TSeg> segs;
  for (const TItem& it : FItems) segs.push_back(it.Seg);
  std::vector<TPiece> pieces = SplitSegs(segs, FTol);

  // Graph: nodes joined within tol, repeated edges merged.
  TNodeIndex nodes(FTol);
  struct TEdge {
    int U, V;
    TSeg Seg;
    int Item;
    TEdgeIdList Ids;
    bool Alive = true;
  };
  std::vector<TEdge> edges;
  std::unordered_map<long long, std::vector<int>> byEnds;
  for (const TPiece& p : pieces) {
    if (!p.Seg.IsFinite()) continue;
    int u = nodes.Get(p.Seg.A), v = nodes.Get(p.Seg.B);
    if (u == v) continue;
    // Ends are snapped to the node points, so edges meeting at a node share exact coordinates and
    // the loops close without gaps.
    TSeg s = p.Seg.WithEnds(nodes.Points[u], nodes.Points[v]);
    // Ordering the ends puts both directions in one bucket: 5 to 2 and 2 to 5 both give 2000011.
    long long key = static_cast<long long>(std::min(u, v)) * 1000003LL + std::max(u, v);
    bool dup = false;
    for (int e : byEnds[key]) {
      // Equal ends are not enough, since a line and an arc can join the same nodes; the midpoints
      // tell them apart. A duplicate adds its ids, while geometry and Item, and with it the side,
      // stay those of the first.
      if (edges[e].Seg.MidPoint().DistanceTo(s.MidPoint()) <= FTol) {
        for (int id : FItems[p.Item].Ids)
          if (std::find(edges[e].Ids.begin(), edges[e].Ids.end(), id) == edges[e].Ids.end())
            edges[e].Ids.push_back(id);
        dup = true;
        break;
      }
    }
    if (dup) continue;
    byEnds[key].push_back(static_cast<int>(edges.size()));
    edges.push_back({u, v, s, p.Item, FItems[p.Item].Ids, true});
  }
  int nn = static_cast<int>(nodes.Points.size());
  int ne = static_cast<int>(edges.size());
  // Edge e has half-edges 2e along it and 2e+1 against it, so h >> 1 is the edge and h ^ 1 its
  // twin: edge 3 owns 6 and 7.
  auto halfSeg = [&](int h) { return (h & 1) ? edges[h >> 1].Seg.Reversed() : edges[h >> 1].Seg; };
  auto origin = [&](int h) { return (h & 1) ? edges[h >> 1].V : edges[h >> 1].U; };
  auto dest = [&](int h) { return (h & 1) ? edges[h >> 1].U : edges[h >> 1].V; };

  std::vector<TFace> faces;
  // A repeated round has dropped at least one edge, so ne + 1 rounds are enough to reach one
  // without bridges.
  for (int round = 0; round <= ne; ++round) {
    // Dangling pieces bound no face.
    std::vector<int> degree(nn, 0);
    for (const TEdge& e : edges)
      if (e.Alive) ++degree[e.U], ++degree[e.V];
    bool removed = true;
    // Removing an edge can leave its neighbour dangling, so passes repeat until one removes
    // nothing.
    while (removed) {
      removed = false;
      for (TEdge& e : edges)
        if (e.Alive && (degree[e.U] < 2 || degree[e.V] < 2)) {
          e.Alive = false;
          --degree[e.U], --degree[e.V];
          removed = true;
        }
    }
    // Outgoing half-edges of each node in counter-clockwise order.
    std::vector<std::vector<int>> out(nn);
    std::vector<double> angle(2 * ne), curvature(2 * ne);
    for (int e = 0; e < ne; ++e) {
      if (!edges[e].Alive) continue;
      for (int h : {2 * e, 2 * e + 1}) {
        TSeg s = halfSeg(h);
        angle[h] = Hvncommon2d::NormalAngle2PI_max2PI(s.StartTangent().Angle(), 1e-12);
        curvature[h] = s.Curvature();
        out[origin(h)].push_back(h);
      }
    }
    std::vector<int> pos(2 * ne, -1);
    for (auto& list : out) {
      // Curves leaving a node with the same tangent, such as a line and an arc touching it, are
      // ordered by curvature; the trace relies on this order to turn into the right one.
      std::sort(list.begin(), list.end(), [&](int a, int b) {
        if (std::fabs(angle[a] - angle[b]) > 1e-12) return angle[a] < angle[b];
        return curvature[a] < curvature[b];
      });
      for (int k = 0; k < static_cast<int>(list.size()); ++k) pos[list[k]] = k;
    }
    // Trace faces with the face on the left.
    std::vector<int> faceOf(2 * ne, -1);
    std::vector<std::vector<int>> cycles;
    for (int h0 = 0; h0 < 2 * ne; ++h0) {
      if (pos[h0] < 0 || faceOf[h0] >= 0) continue;
      std::vector<int> cycle;
      int h = h0;
      for (int guard = 0; guard <= 2 * ne; ++guard) {
        faceOf[h] = static_cast<int>(cycles.size());
        cycle.push_back(h);
        const auto& list = out[dest(h)];
        int t = h ^ 1;
        // Taking the entry before the twin turns as far left as possible. With exits at 0, 90, 180
        // and 270 degrees, arriving eastwards makes the twin the 180 one, and the walk goes on at
        // 90. Adding the size wraps index 0 to the last entry.
        h = list[(pos[t] - 1 + list.size()) % list.size()];
        if (h == h0) break;
      }
      cycles.push_back(std::move(cycle));
    }
    // An edge with the same face on both sides joins two loops: drop it and trace again.
    bool bridges = false;
    for (int e = 0; e < ne; ++e)
      if (edges[e].Alive && faceOf[2 * e] == faceOf[2 * e + 1])
        edges[e].Alive = false, bridges = true;
    // Dropping a bridge may leave new dangling edges and changes the cycles, so degrees, order and
    // faces are all rebuilt.
    if (bridges) continue;

    for (const auto& cycle : cycles) {
      // Split the cycle where it passes a node twice, so that every face comes as simple loops.
      std::vector<int> path;
      // Maps a node to the path length at which it was reached, which is where a loop returning to
      // it starts. The walk A B C A D E A yields A B C, empties the path but keeps A at 0, then
      // yields A D E.
      std::unordered_map<int, int> firstAt;
      firstAt[origin(cycle[0])] = 0;
      std::vector<std::vector<int>> loops;
      for (int h : cycle) {
        path.push_back(h);
        int d = dest(h);
        auto it = firstAt.find(d);
        if (it != firstAt.end()) {
          int i = it->second;
          loops.emplace_back(path.begin() + i, path.end());
          for (std::size_t k = i; k < path.size(); ++k) firstAt.erase(dest(path[k]));
          path.resize(i);
          firstAt[d] = i;
        } else {
          firstAt[d] = static_cast<int>(path.size());
        }
      }
      std::vector<TFace> parts;
      double faceArea = 0;
      for (const auto& loop : loops) {
        TFace f;
        for (int h : loop) {
          f.Edges.push_back(halfSeg(h));
          f.Items.push_back(edges[h >> 1].Item);
          f.Ids.push_back(edges[h >> 1].Ids);
        }
        f.Area = detail::AreaOfSegs(f.Edges);
        faceArea += f.Area;
        parts.push_back(std::move(f));
      }
      for (TFace& f : parts) {
        // The loops share the sign of their sum: an outer loop of 100 with an inner one of -4
        // touching it at a node sums to 96, so both count as bounded.
        f.Bounded = faceArea > 0;
        faces.push_back(std::move(f));
      }
    }
    break;
  }
  // Consecutive pieces of one curve are one edge again.
  for (TFace& f : faces) {
    int n = static_cast<int>(f.Edges.size());
    if (n < 2) continue;
    // Starts at a change of curve or ids, so that a run passing over the end of the list is merged
    // whole. When there is no change, the loop lies on one curve and stays as it is.
    int start = 0;
    while (start < n && f.Items[start] == f.Items[(start + n - 1) % n] &&
           f.Ids[start] == f.Ids[(start + n - 1) % n])
      ++start;
    if (start == n) continue;
    TFace g;
    g.Area = f.Area;
    g.Bounded = f.Bounded;
    for (int m = 0; m < n; ++m) {
      int k = (start + m) % n;
      if (!g.Edges.empty() && g.Items.back() == f.Items[k] && g.Ids.back() == f.Ids[k] &&
          g.Edges.back().SameCarrier(f.Edges[k], FTol) && g.Edges.back().Arc == f.Edges[k].Arc) {
        TSeg merged = g.Edges.back().WithEnds(g.Edges.back().A, f.Edges[k].B);
        // An arc rebuilt from its outer ends may go the other way round or lose a full turn. It is
        // accepted only if its sweep equals the sum of both pieces.
        if (!merged.Arc || std::fabs(std::fabs(merged.Sweep) - std::fabs(g.Edges.back().Sweep) -
                                     std::fabs(f.Edges[k].Sweep)) < 1e-6) {
          g.Edges.back() = merged;
          continue;
        }
      }
      g.Edges.push_back(f.Edges[k]);
      g.Items.push_back(f.Items[k]);
      g.Ids.push_back(f.Ids[k]);
    }
    f = std::move(g);
  }
  return faces;
}

bool THVNSearchPoly2d::Solid(const TFace& f) const {
  // Slivers thinner than the tolerance (from ends joined within it) are no polygons.
  double perimeter = 0;
  for (const TSeg& s : f.Edges) perimeter += s.Length();
  // Compares the area with that of a strip about one tolerance wide. With FTol 0.01, a 10 by 0.01
  // rectangle has area 0.1 against a limit of 0.1001 and is rejected; at width 0.02 it passes this
  // test. NaN fails as well.
  if (!(std::fabs(f.Area) > FTol * perimeter * 0.5)) return false;
  return THVNIntersectFunc2d::PolyValidState(detail::PolygonOfSegs(f.Edges), FTol) ==
         TPolyValidState::Valid;
}

// --- the search --------------------------------------------------------------------------

void THVNSearchPoly2d::AddSeg(const TSeg& s, int id, int side) {
  if (!s.IsFinite()) return;
  FItems.push_back({s, {id}, side});
}

// Each piece inherits the full id list and side of its curve. Curves no longer than the tolerance
// vanish, and item indices change.
void THVNSearchPoly2d::SplitAll() {
  std::vector<TSeg> segs;
  for (const TItem& it : FItems) segs.push_back(it.Seg);
  std::vector<TItem> items;
  for (const TPiece& p : SplitSegs(segs, FTol))
    items.push_back({p.Seg, FItems[p.Item].Ids, FItems[p.Item].Side});
  FItems = std::move(items);
}

void THVNSearchPoly2d::RemoveEqualSeg() {
  int n = Count();
  std::vector<THVNBox2d> boxes;
  for (const TItem& it : FItems) boxes.push_back(it.Seg.Box());
  std::vector<int> into(n, -1);  // the earlier equal curve a curve merges into
  std::vector<std::pair<int, int>> pairs;
  detail::ForEachBoxPair(boxes, FTol, [&](int i, int j) { pairs.push_back({i, j}); });
  // Sorting makes the surviving curve independent of the order in which the box search reports
  // pairs.
  std::sort(pairs.begin(), pairs.end());
  for (auto [i, j] : pairs) {
    // A curve already merged away takes no further part, otherwise ids would be added to an item
    // that is about to be dropped.
    if (into[j] >= 0 || into[i] >= 0) continue;
    const TSeg &a = FItems[i].Seg, &b = FItems[j].Seg;
    bool sameEnds = (a.A.DistanceTo(b.A) <= FTol && a.B.DistanceTo(b.B) <= FTol) ||
                    (a.A.DistanceTo(b.B) <= FTol && a.B.DistanceTo(b.A) <= FTol);
    // Direction does not matter, but the midpoints must agree, since two arcs can share both ends
    // and bulge to opposite sides. The survivor keeps its own side.
    if (!sameEnds || a.Arc != b.Arc || a.MidPoint().DistanceTo(b.MidPoint()) > FTol) continue;
    into[j] = i;
    for (int id : FItems[j].Ids)
      if (std::find(FItems[i].Ids.begin(), FItems[i].Ids.end(), id) == FItems[i].Ids.end())
        FItems[i].Ids.push_back(id);
  }
  std::vector<TItem> kept;
  for (int i = 0; i < n; ++i)
    if (into[i] < 0) kept.push_back(std::move(FItems[i]));
  FItems = std::move(kept);
}

void THVNSearchPoly2d::AutoClose(double gap) {
  // A zero, negative, NaN or infinite gap leaves the curves untouched.
  if (!(gap > 0) || !std::isfinite(gap)) return;
  int n = Count();
  // Curves near each other, found once; ends move by at most gap, hence the margin.
  std::vector<THVNBox2d> boxes;
  for (const TItem& it : FItems) boxes.push_back(it.Seg.Box());
  std::vector<std::vector<int>> near(n);
  detail::ForEachBoxPair(boxes, 3 * gap + FTol, [&](int i, int j) {
    near[i].push_back(j);
    near[j].push_back(i);
  });
  auto endOf = [&](int i, int e) { return e == 0 ? FItems[i].Seg.A : FItems[i].Seg.B; };
  // An end is free when no end of a nearby curve is within tolerance; a closed curve has none.
  // Positions are read afresh, so ends moved earlier in the loop count.
  auto dangling = [&](int i, int e) {
    THVNVector2d p = endOf(i, e);
    if (endOf(i, 1 - e).DistanceTo(p) <= FTol) return false;
    for (int j : near[i])
      if (endOf(j, 0).DistanceTo(p) <= FTol || endOf(j, 1).DistanceTo(p) <= FTol) return false;
    return true;
  };
  for (int i = 0; i < n; ++i) {
    for (int e = 0; e < 2; ++e) {
      if (!dangling(i, e)) continue;
      THVNVector2d p = endOf(i, e);
      double best = gap;
      THVNVector2d target;
      bool found = false;
      // End points first, then points on other curves.
      for (int j : near[i])
        for (int f = 0; f < 2; ++f) {
          double d = endOf(j, f).DistanceTo(p);
          if (d <= best) best = d, target = endOf(j, f), found = true;
        }
      // Curve bodies are tried only when no end point is in reach: with gap 1, an end 0.9 away
      // wins over a curve 0.1 away.
      if (!found)
        for (int j : near[i]) {
          THVNVector2d q = FItems[j].Seg.Closest(p, false);
          double d = q.DistanceTo(p);
          if (d <= best) best = d, target = q, found = true;
        }
      if (!found) continue;
      TSeg& s = FItems[i].Seg;
      TSeg moved = e == 0 ? s.WithEnds(target, s.B) : s.WithEnds(s.A, target);
      // A move that would shrink the curve to the tolerance or less is refused, and the end stays
      // where it was.
      if (moved.Length() > FTol) s = moved;
    }
  }
}

// Ids and sides are filled in step with the polygons, one entry per edge. A separate outline lying
// inside a face gives a polygon of its own and is not subtracted from the one around it.
void THVNSearchPoly2d::FindSmallestPolys(THVNMultiPolygon2d& polygons, TPolyEdgeIds* ids,
                                         TPolyEdgeSides* sides) const {
  polygons.Clear();
  if (ids) ids->clear();
  if (sides) sides->clear();
  for (const TFace& f : Faces()) {
    if (!f.Bounded || !Solid(f)) continue;
    polygons.Add(detail::PolygonOfSegs(f.Edges));
    if (ids) ids->push_back(f.Ids);
    if (sides) {
      std::vector<int> s;
      for (int item : f.Items) s.push_back(FItems[item].Side);
      sides->push_back(std::move(s));
    }
  }
}

void THVNSearchPoly2d::FindBigPolys(THVNMultiPolygon2d& polygons, TPolyEdgeIds* ids,
                                    TPolyEdgeSides* sides, bool withInner) const {
  polygons.Clear();
  if (ids) ids->clear();
  if (sides) sides->clear();
  struct TBig {
    THVNPolygon2d Poly;
    std::vector<TEdgeIdList> Ids;
    std::vector<int> Sides;
    int Parent = -1;
  };
  std::vector<TBig> bigs;
  for (const TFace& f : Faces()) {
    if (f.Bounded || !Solid(f)) continue;
    TBig b;
    std::vector<TSeg> segs;
    // The outside walk keeps the unbounded face on its left, so the edge order and each edge are
    // reversed to put the enclosed area there. Ids and sides follow the same reversed order.
    for (int k = static_cast<int>(f.Edges.size()) - 1; k >= 0; --k) {
      segs.push_back(f.Edges[k].Reversed());
      b.Ids.push_back(f.Ids[k]);
      b.Sides.push_back(FItems[f.Items[k]].Side);
    }
    b.Poly = detail::PolygonOfSegs(segs);
    bigs.push_back(std::move(b));
  }
  // The smallest boundary around each one is its parent.
  int m = static_cast<int>(bigs.size());
  std::vector<double> area(m);
  for (int i = 0; i < m; ++i) area[i] = bigs[i].Poly.Area();
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      // A parent must be strictly larger, so parent chains cannot form a cycle.
      if (i == j || area[j] <= area[i]) continue;
      if (THVNPositionFunc2d::PointPosition(bigs[i].Poly.Point(0), bigs[j].Poly, FTol) !=
          TPointPosition::Inside)
        continue;
      if (bigs[i].Parent < 0 || area[j] < area[bigs[i].Parent]) bigs[i].Parent = j;
    }
  auto emit = [&](const TBig& b, bool asHole) {
    THVNPolygon2d p = b.Poly;
    std::vector<TEdgeIdList> pi = b.Ids;
    std::vector<int> ps = b.Sides;
    if (asHole) {
      p.Reverse();
      int n = p.Count();
      std::vector<TEdgeIdList> ri(n);
      std::vector<int> rs(n);
      // Reversing the points turns edge k into old edge n - 2 - k. With four edges the order
      // becomes 2, 1, 0, 3: the new first edge runs from old point 3 to 2, which was edge 2.
      for (int k = 0; k < n; ++k)
        ri[k] = pi[((n - 2 - k) % n + n) % n], rs[k] = ps[((n - 2 - k) % n + n) % n];
      pi = std::move(ri);
      ps = std::move(rs);
    }
    polygons.Add(p);
    if (ids) ids->push_back(pi);
    if (sides) sides->push_back(ps);
  };
  // Boundaries at even depth are outers; with inner polygons, those one level deeper follow
  // their parent as holes.
  std::vector<int> depth(m, 0);
  for (int i = 0; i < m; ++i)
    for (int p = bigs[i].Parent; p >= 0 && depth[i] <= m; p = bigs[p].Parent) ++depth[i];
  for (int i = 0; i < m; ++i) {
    // For three nested squares with depths 0, 1 and 2, inner polygons give the first with the
    // second as its hole, then the third as an outer again; without them only the first is
    // emitted.
    if (withInner ? depth[i] % 2 != 0 : depth[i] != 0) continue;
    emit(bigs[i], false);
    if (!withInner) continue;
    for (int j = 0; j < m; ++j)
      if (bigs[j].Parent == i) emit(bigs[j], true);
  }
}

void THVNSmartSearchPolyEx2d::Add(const THVNCustomLine2d& axis, double width, double axisOffset,
                                  int id, bool closing) {
  TSeg s = axis.Seg();
  // Offsets of the two band edges from the axis, sorted so that a negative width works too. Width
  // 10 with axisOffset 3 gives -3 and 7.
  double lo = std::min(-axisOffset, width - axisOffset),
         hi = std::max(-axisOffset, width - axisOffset);
  TSeg left, right;
  // Both offsets are made before anything is added, so a failure leaves no half band behind.
  if (!s.Offset(lo, left) || !s.Offset(hi, right)) return;
  AddSeg(left, id, 1);
  AddSeg(right, id, 2);
  if (closing) {
    AddSeg(TSeg::Line(left.A, right.A), id, 0);
    AddSeg(TSeg::Line(left.B, right.B), id, 0);
  }
}

// Null lines are skipped. A line that ends inside a cell does not divide it, because its loose
// piece is pruned as dangling.
THVNMultiPolygon2d CutPolygonByLines(const THVNPolygon2d& polygon,
                                     const std::vector<const THVNCustomLine2d*>& lines,
                                     double tol) {
  THVNSearchPoly2d search(tol);
  for (int k = 0; k < polygon.GetEdgeCount(); ++k) search.Add(*polygon.GetEdge(k), -1);
  for (int k = 0; k < static_cast<int>(lines.size()); ++k)
    if (lines[k]) search.Add(*lines[k], k);
  THVNMultiPolygon2d faces, cells;
  search.FindSmallestPolys(faces);
  for (int i = 0; i < faces.GetCount(); ++i) {
    THVNMultiPolygon2d one;
    one.Add(faces.GetItems(i));
    THVNVector2d inner;
    // Lines can also enclose areas outside the polygon, and those faces are discarded here. The
    // polygon's edges are part of the graph, so one interior point decides for the whole face; a
    // corner would not do, as it may lie on the boundary.
    if (one.InteriorPoint(inner) &&
        THVNPositionFunc2d::PointPosition(inner, polygon, tol) == TPointPosition::Inside)
      cells.Add(faces.GetItems(i));
  }
  return cells;
}

}  // namespace geom
