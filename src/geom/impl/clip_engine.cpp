#include "geom/impl/clip_engine.h"

#include "geom/impl/box_pairs.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <unordered_map>

#include "geom/intersect.h"
#include "geom/polygon.h"
#include "geom/position.h"

namespace geom::detail {

namespace {

namespace CL = ClipperLib;

// Output edges lie on their source chord within Clipper's rounding (half a unit each way).
constexpr double kMatchUnits = 2.0;
constexpr int kMaxArcPoints = 16384;

// A chord's end point and the chord.
struct TAtPoint {
  long long X, Y;
  int Chord;
};

struct TSource {
  CL::IntPoint P, Q;
  int Edge;  // index into the engine's edge table
};

struct TPointKey {
  std::size_t operator()(const CL::IntPoint& p) const noexcept {
    // Unsigned: far-out points (a hole out to 1e300 scales to about 1e15 units) would
    // overflow a signed product.
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(p.X) * 1000003ULL) ^
           std::hash<long long>()(p.Y);
  }
};

class TEngine {
 public:
  TEngine(const std::vector<TTaggedRing>& subject, const std::vector<TTaggedRing>& clip, double tol)
      : FTol(tol) {
    THVNBox2d box;
    for (const auto* set : {&subject, &clip})
      for (const TTaggedRing& r : *set)
        for (const TSeg& s : r.Edges)
          if (s.IsFinite()) box.Add(s.Box());
    FOrigin = box.IsEmpty() ? THVNVector2d{} : box.Center();
    FScale = box.IsEmpty() ? kClipScale : ClipScaleFor(box);
    FChord = std::max(tol * 0.25, 2.0 / FScale);
    FSnapUnits = tol * FScale;
    FMatchUnits = std::max(kMatchUnits, FSnapUnits + kMatchUnits);
    FSubject = Tessellate(subject);
    FClip = Tessellate(clip);
  }

  std::vector<TTaggedPolygon> Run(TClipOp op, TClipFill fill, bool& ok) {
    std::vector<TTaggedPolygon> result;
    CL::PolyTree tree;
    try {
      CL::Clipper c;
      // Rings that touch themselves are cut apart here (SnapTouches, SplitLoops), within the
      // tolerance rather than exactly: Clipper's own strictly simple pass costs more than
      // the whole rest on large outlines.
      // Keep every input vertex: each output edge must lie on one source chord.
      c.PreserveCollinear(true);
      c.AddPaths(FSubject, CL::ptSubject, true);
      if (!FClip.empty()) c.AddPaths(FClip, CL::ptClip, true);
      CL::ClipType ct = op == TClipOp::Intersection ? CL::ctIntersection
                        : op == TClipOp::Union      ? CL::ctUnion
                                                    : CL::ctDifference;
      CL::PolyFillType pft = fill == TClipFill::Positive ? CL::pftPositive : CL::pftNonZero;
      if (!c.Execute(ct, tree, pft, pft)) {
        ok = false;
        return result;
      }
    } catch (...) {
      ok = false;
      return result;
    }
    BuildGrid();
    std::function<void(const CL::PolyNode&)> visit = [&](const CL::PolyNode& node) {
      for (const CL::PolyNode* child : node.Childs) {
        if (child->IsHole()) continue;
        // The outer and its holes, each cut into simple loops where it touches itself.
        std::vector<TTaggedRing> outers, holes;
        Collect(child->Contour, outers, holes);
        for (const CL::PolyNode* hole : child->Childs) {
          Collect(hole->Contour, outers, holes);
          visit(*hole);  // islands inside the hole
        }
        Assemble(outers, holes, result);
      }
    };
    visit(tree);
    // What was rebuilt must enclose what the library gave, less slivers at most: anything
    // else lost a ring, and the result is not to be trusted.
    double given = 0, perimeter = 0, rebuilt = 0;
    std::function<void(const CL::PolyNode&)> measure = [&](const CL::PolyNode& node) {
      for (const CL::PolyNode* child : node.Childs) {
        const CL::Path& c = child->Contour;
        for (std::size_t k = 0; k < c.size(); ++k) {
          THVNVector2d p = ToDouble(c[k]), q = ToDouble(c[(k + 1) % c.size()]);
          given += (p - FOrigin).CrossProduct(q - FOrigin) / 2;
          perimeter += p.DistanceTo(q);
        }
        measure(*child);
      }
    };
    measure(tree);
    for (const TTaggedPolygon& p : result) rebuilt += p.Area;
    if (std::fabs(given - rebuilt) > 2 * (FTol + FChord) * perimeter + 1e-9 * std::fabs(given))
      FFailed = true;
    std::stable_sort(
        result.begin(), result.end(),
        [](const TTaggedPolygon& a, const TTaggedPolygon& b) { return a.Area > b.Area; });
    return result;
  }

 private:
  // Cuts a path into simple loops wherever it passes a point twice.
  static std::vector<CL::Path> SplitLoops(const CL::Path& path) {
    std::vector<CL::Path> loops;
    CL::Path stack;
    std::unordered_map<CL::IntPoint, int, TPointKey> at;
    for (const CL::IntPoint& p : path) {
      auto it = at.find(p);
      if (it == at.end()) {
        at[p] = static_cast<int>(stack.size());
        stack.push_back(p);
        continue;
      }
      int i = it->second;
      if (stack.size() - i >= 3) loops.emplace_back(stack.begin() + i, stack.end());
      for (std::size_t k = i + 1; k < stack.size(); ++k) at.erase(stack[k]);
      stack.resize(i + 1);
    }
    if (stack.size() >= 3) loops.push_back(std::move(stack));
    return loops;
  }

  // Where the path comes within the tolerance of itself, makes it touch: vertices near each
  // other become one point, a vertex near another edge is put into that edge. Clipper's
  // rings are simple in integer space, but may pass closer than the tolerance, which would
  // make the rebuilt outline invalid; cut there, they fall into simple loops.
  CL::Path SnapTouches(const CL::Path& in) const {
    CL::Path path = in;
    int n = static_cast<int>(path.size());
    if (n < 4) return path;
    double snap = FSnapUnits;
    auto pt = [&](int i) { return THVNVector2d{double(path[i].X), double(path[i].Y)}; };
    std::vector<THVNBox2d> points(n), edges(n);
    // Length along the ring to each vertex: points a few tolerances apart along the ring are
    // a small step of the outline, not a place where it comes back to touch itself.
    std::vector<double> along(n + 1, 0.0);
    for (int i = 0; i < n; ++i) {
      points[i].Add(pt(i));
      edges[i].Add(pt(i));
      edges[i].Add(pt((i + 1) % n));
      along[i + 1] = along[i] + pt(i).DistanceTo(pt((i + 1) % n));
    }
    auto near = [&](int i, int j) {
      double d = std::fabs(along[j] - along[i]);
      return std::min(d, along[n] - d) <= 3 * snap;
    };
    // Near vertices first: the later one takes the earlier one's place.
    std::vector<int> same(n);
    for (int i = 0; i < n; ++i) same[i] = i;
    ForEachBoxPair(points, snap, [&](int i, int j) {
      int gap = std::min(j - i, n - (j - i));
      if (gap > 1 && !near(i, j) && pt(i).DistanceTo(pt(j)) <= snap && same[j] == j)
        same[j] = same[i];
    });
    for (int i = 0; i < n; ++i) path[i] = path[same[i]];
    std::vector<std::vector<std::pair<double, int>>> inserts(n);
    ForEachBoxPair2(points, edges, snap, [&](int j, int i) {
      int next = (i + 1) % n;
      if (j == i || j == next || path[j] == path[i] || path[j] == path[next]) return;
      if (near(j, i) || near(j, next)) return;
      THVNVector2d a = pt(i), b = pt(next), p = pt(j);
      if (a.DistanceTo(p) <= snap || b.DistanceTo(p) <= snap) return;
      TSeg e = TSeg::Line(a, b);
      if (e.Distance(p, false) > snap) return;
      inserts[i].push_back({e.LengthAt(p), j});
    });
    CL::Path out;
    for (int i = 0; i < n; ++i) {
      out.push_back(path[i]);
      std::sort(inserts[i].begin(), inserts[i].end());
      for (const auto& ins : inserts[i]) out.push_back(path[ins.second]);
    }
    CL::Path clean;
    for (const CL::IntPoint& p : out)
      if (clean.empty() || !(clean.back() == p)) clean.push_back(p);
    while (clean.size() > 1 && clean.back() == clean.front()) clean.pop_back();
    return clean;
  }

  void Collect(const CL::Path& path, std::vector<TTaggedRing>& outers,
               std::vector<TTaggedRing>& holes) const {
    for (const CL::Path& loop : SplitLoops(SnapTouches(path))) {
      bool outer = CL::Orientation(loop);
      TTaggedRing ring;
      std::vector<TTaggedRing> pieces;
      if (Rebuild(loop, outer, ring, pieces)) (outer ? outers : holes).push_back(std::move(ring));
      for (TTaggedRing& p : pieces)
        (AreaOfSegs(p.Edges) > 0 ? outers : holes).push_back(std::move(p));
    }
  }

  // Gives every hole to the smallest outer around it.
  static void Assemble(std::vector<TTaggedRing>& outers, std::vector<TTaggedRing>& holes,
                       std::vector<TTaggedPolygon>& result) {
    std::size_t first = result.size();
    std::vector<TRegion> regions;
    for (TTaggedRing& o : outers) {
      TTaggedPolygon poly;
      poly.Area = AreaOfSegs(o.Edges);
      TRegion r;
      r.AddRing(o.Edges, false);
      regions.push_back(std::move(r));
      poly.Outer = std::move(o);
      result.push_back(std::move(poly));
    }
    if (outers.empty()) return;
    for (TTaggedRing& h : holes) {
      std::size_t owner = first;
      if (outers.size() > 1) {
        TRegion hr;
        hr.AddRing(h.Edges, false);
        THVNVector2d inner;
        double best = -1;
        if (RegionInteriorPoint(hr, inner, 0))
          for (std::size_t k = 0; k < regions.size(); ++k) {
            double area = result[first + k].Area;
            if (PointInRegion(regions[k], inner, 0) == TPointPosition::Inside &&
                (best < 0 || area < best))
              best = area, owner = first + k;
          }
      }
      result[owner].Area += AreaOfSegs(h.Edges);
      result[owner].Holes.push_back(std::move(h));
    }
  }

  CL::IntPoint ToInt(const THVNVector2d& p) const {
    return {static_cast<CL::cInt>(std::llround((p.X - FOrigin.X) * FScale)),
            static_cast<CL::cInt>(std::llround((p.Y - FOrigin.Y) * FScale))};
  }
  THVNVector2d ToDouble(const CL::IntPoint& p) const {
    return {FOrigin.X + static_cast<double>(p.X) / FScale,
            FOrigin.Y + static_cast<double>(p.Y) / FScale};
  }

  CL::Paths Tessellate(const std::vector<TTaggedRing>& rings) {
    CL::Paths paths;
    std::vector<THVNVector2d> pts;
    for (const TTaggedRing& ring : rings) {
      CL::Path path;
      std::vector<int> owner;
      bool finite = true;
      for (const TSeg& s : ring.Edges) finite = finite && s.IsFinite();
      if (!finite) continue;
      for (std::size_t k = 0; k < ring.Edges.size(); ++k) {
        const TSeg& s = ring.Edges[k];
        int g = static_cast<int>(FEdges.size());
        FEdges.push_back(s);
        FTags.push_back(k < ring.Tags.size() ? ring.Tags[k] : -1);
        FExact.emplace(ToInt(s.A), s.A);
        pts.clear();
        TessellateArc(s, FChord, kPi / 2, kMaxArcPoints, pts, true);
        pts.pop_back();  // the next edge starts there
        for (const THVNVector2d& p : pts) {
          CL::IntPoint ip = ToInt(p);
          if (!path.empty() && path.back() == ip) {
            owner.back() = g;  // the previous chord shrank to nothing
            continue;
          }
          path.push_back(ip);
          owner.push_back(g);
        }
      }
      while (path.size() > 1 && path.back() == path.front()) {
        path.pop_back();
        owner.pop_back();
      }
      if (path.size() < 3) continue;
      for (std::size_t j = 0; j < path.size(); ++j)
        FSources.push_back({path[j], path[(j + 1) % path.size()], owner[j]});
      paths.push_back(std::move(path));
    }
    return paths;
  }

  // Chords by the cells they pass, kept in a hash so that only cells on the outlines cost
  // memory; and by their end points, which most output edges share.
  void BuildGrid() {
    if (FSources.empty()) return;
    double total = 0, x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    for (int i = 0; i < static_cast<int>(FSources.size()); ++i) {
      const TSource& s = FSources[i];
      total += std::hypot(double(s.Q.X - s.P.X), double(s.Q.Y - s.P.Y));
      for (const CL::IntPoint& p : {s.P, s.Q}) {
        x1 = std::min(x1, double(p.X)), y1 = std::min(y1, double(p.Y));
        x2 = std::max(x2, double(p.X)), y2 = std::max(y2, double(p.Y));
      }
      FAtPoint.push_back({s.P.X, s.P.Y, i});
      FAtPoint.push_back({s.Q.X, s.Q.Y, i});
    }
    std::sort(FAtPoint.begin(), FAtPoint.end(), [](const TAtPoint& x, const TAtPoint& y) {
      return std::tie(x.X, x.Y, x.Chord) < std::tie(y.X, y.Y, y.Chord);
    });
    double n = static_cast<double>(FSources.size());
    // About two chords, but no coarser than the spacing of the chords over the whole area.
    FCell =
        std::max(8.0, std::min(2 * total / n, std::sqrt((x2 - x1 + 1) * (y2 - y1 + 1) / n) * 1.5));
    FGrid.reserve(FSources.size() * 3);
    for (int i = 0; i < static_cast<int>(FSources.size()); ++i) {
      const TSource& s = FSources[i];
      double dx = double(s.Q.X - s.P.X), dy = double(s.Q.Y - s.P.Y);
      double len = std::sqrt(dx * dx + dy * dy);
      int steps = static_cast<int>(len / (FCell * 0.5)) + 1;
      long long last = 0;
      for (int k = 0; k <= steps; ++k) {
        double t = static_cast<double>(k) / steps;
        long long c = CellKey(Cell(double(s.P.X) + dx * t), Cell(double(s.P.Y) + dy * t));
        if (k == 0 || c != last) FGrid.push_back({c, i});
        last = c;
      }
    }
    // Each cell's chords in the order given.
    std::sort(FGrid.begin(), FGrid.end());
  }

  // The chords of a point, or of a cell, as ranges of the sorted lists.
  std::pair<const TAtPoint*, const TAtPoint*> ChordsAt(const CL::IntPoint& p) const {
    auto range = std::equal_range(FAtPoint.data(), FAtPoint.data() + FAtPoint.size(),
                                  TAtPoint{p.X, p.Y, 0}, [](const TAtPoint& x, const TAtPoint& y) {
                                    return std::tie(x.X, x.Y) < std::tie(y.X, y.Y);
                                  });
    return {range.first, range.second};
  }
  std::pair<const std::pair<long long, int>*, const std::pair<long long, int>*> ChordsIn(
      long long key) const {
    auto range = std::equal_range(FGrid.data(), FGrid.data() + FGrid.size(),
                                  std::pair<long long, int>{key, 0},
                                  [](const auto& x, const auto& y) { return x.first < y.first; });
    return {range.first, range.second};
  }

  long long Cell(double v) const { return static_cast<long long>(std::floor(v / FCell)); }
  static long long CellKey(long long x, long long y) { return x * 2654435761LL ^ y; }

  static double PointSegDist(double px, double py, const TSource& s) {
    double ax = double(s.P.X), ay = double(s.P.Y), dx = double(s.Q.X) - ax, dy = double(s.Q.Y) - ay;
    double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0.0;
    double ex = ax + dx * t - px, ey = ay + dy * t - py;
    return std::sqrt(ex * ex + ey * ey);
  }

  // The source edge an output chord p-q lies on, or -1.
  int FindSource(const CL::IntPoint& p, const CL::IntPoint& q) const {
    if (FGrid.empty()) return -1;
    // An end that is a source vertex: the chords there decide.
    {
      double best = 1e300;
      int found = -1;
      for (const CL::IntPoint& end : {p, q}) {
        const auto [first, last] = ChordsAt(end);
        for (const TAtPoint* at = first; at != last; ++at) {
          const TSource& s = FSources[at->Chord];
          double d = std::max(PointSegDist(double(p.X), double(p.Y), s),
                              PointSegDist(double(q.X), double(q.Y), s));
          if (d < best) best = d, found = s.Edge;
        }
      }
      if (best <= kMatchUnits) return found;
    }
    double mx = (double(p.X) + double(q.X)) * 0.5, my = (double(p.Y) + double(q.Y)) * 0.5;
    long long cx = Cell(mx), cy = Cell(my);
    double best = 1e300, bestMid = 1e300;
    int found = -1, foundMid = -1;
    for (long long y = cy - 1; y <= cy + 1; ++y)
      for (long long x = cx - 1; x <= cx + 1; ++x) {
        const auto [first, last] = ChordsIn(CellKey(x, y));
        for (auto cell = first; cell != last; ++cell) {
          const TSource& s = FSources[cell->second];
          double d = std::max(PointSegDist(double(p.X), double(p.Y), s),
                              PointSegDist(double(q.X), double(q.Y), s));
          if (d < best) best = d, found = s.Edge;
          double dm = PointSegDist(mx, my, s);
          if (dm < bestMid) bestMid = dm, foundMid = s.Edge;
        }
      }
    if (best <= kMatchUnits) return found;
    // A vertex moved onto a near edge (SnapTouches) strays from its chord by up to the snap.
    if (bestMid <= kMatchUnits) return foundMid;
    return best <= FMatchUnits ? found : -1;
  }

  // The exact position of an output vertex where edge g1 ends and edge g2 begins.
  THVNVector2d ExactVertex(const CL::IntPoint& ip, int g1, int g2) const {
    auto it = FExact.find(ip);
    if (it != FExact.end()) return it->second;
    THVNVector2d q = ToDouble(ip);
    if (g1 >= 0 && g2 >= 0) {
      const TSeg &a = FEdges[g1], &b = FEdges[g2];
      // Where chords cross, they may stray from the curves' own meeting point by about the
      // chord error over the sine of the angle between them: far, for nearly tangent curves.
      // The curves' own meeting points come first, those of their extensions second.
      auto pick = [&](const TSegHits& h, THVNVector2d& out) {
        double best = -1;
        for (int k = 0; k < h.Count; ++k) {
          const THVNVector2d& p = h.Pts[k];
          double sine =
              std::fabs(a.TangentAt(a.LengthAt(p)).CrossProduct(b.TangentAt(b.LengthAt(p))));
          double window = std::max(10 * FTol, 8 * FChord) + 4 * FChord / std::max(sine, 1e-6);
          double d = p.DistanceTo(q);
          if (d <= window && (best < 0 || d < best)) best = d, out = p;
        }
        return best >= 0;
      };
      THVNVector2d p;
      if (pick(Intersect(a, b, FTol * 1e-3), p)) return p;
      // Where the extensions meet, past an end of a curve: only within the tolerance of both
      // (two nearly parallel edges meet far beyond their ends, off both operands).
      if (pick(Intersect(a, b, FTol * 1e-3, true, true), p) && a.Distance(p, false) <= FTol &&
          b.Distance(p, false) <= FTol)
        return p;
    }
    // One source only (or curves meeting too obliquely to tell): onto the arc if there is one.
    if (g2 >= 0 && FEdges[g2].Arc) return FEdges[g2].Closest(q, true);
    if (g1 >= 0 && FEdges[g1].Arc) return FEdges[g1].Closest(q, true);
    if (g1 >= 0) return FEdges[g1].Closest(q, true);
    return q;
  }

  // The ring of a path; false when there is none, with the loops it fell into (each
  // outer or hole by its own orientation) in pieces.
  bool Rebuild(const CL::Path& path, bool outer, TTaggedRing& ring,
               std::vector<TTaggedRing>& pieces) const {
    int n = static_cast<int>(path.size());
    if (n < 3) return false;
    std::vector<int> own(n);
    for (int k = 0; k < n; ++k) own[k] = FindSource(path[k], path[(k + 1) % n]);
    int k0 = -1;
    for (int k = 0; k < n; ++k)
      if (own[k] != own[(k + n - 1) % n]) {
        k0 = k;
        break;
      }
    bool good = k0 >= 0 && Refit(path, own, k0, ring);
    if (good) Clean(ring);
    // Where near-copies cross, a corner of one lies a hair off the other's edge and the
    // exact ring has steps about the tolerance high (a vertex within it of an edge further
    // on, while a tolerance and a bit from the line past it): straightened out, it is valid.
    if (good) {
      bool acceptable = Acceptable(ring, outer);  // the costliest check: once where it passes
      if (!acceptable) {
        Straighten(ring, 2 * FTol);
        acceptable = Acceptable(ring, outer);
      }
      good = acceptable && CloseToChords(path, ring);
    }
    if (!good) {
      Chords(path, own, ring);
      Clean(ring);
      if (!Acceptable(ring, outer)) {
        // Steps and spikes below the tolerance make the ring invalid under it: straighten
        // them out. A ring that is still invalid, and is not a mere sliver, is a failure.
        Straighten(ring);
        if (Sliver(ring)) return false;
        if (!Acceptable(ring, outer) && CutSmallLoops(ring)) {
          Straighten(ring);
          if (Sliver(ring)) return false;
        }
        if (!Acceptable(ring, outer)) {
          // Outlines that touch at a corner or run end to end a tolerance apart leave a ring
          // that passes within the tolerance of itself far along it from there (lobes
          // touching at a corner, a ring closing round a hole).
          // There it touches itself: parted at those places, it falls into simple loops.
          if (SplitAtPinches(ring, pieces, 0)) return false;
          FFailed = true;
          return false;
        }
      }
    }
    return true;
  }

  bool Refit(const CL::Path& path, const std::vector<int>& own, int k0, TTaggedRing& ring) const {
    int n = static_cast<int>(path.size());
    std::vector<int> starts;  // vertex index where each run begins
    for (int m = 0; m < n; ++m) {
      int k = (k0 + m) % n;
      if (own[k] != own[(k + n - 1) % n]) starts.push_back(k);
    }
    int runs = static_cast<int>(starts.size());
    std::vector<THVNVector2d> v(runs);
    for (int r = 0; r < runs; ++r) {
      int k = starts[r];
      v[r] = ExactVertex(path[k], own[(k + n - 1) % n], own[k]);
    }
    ring.Edges.clear();
    ring.Tags.clear();
    for (int r = 0; r < runs; ++r) {
      int g = own[starts[r]];
      const THVNVector2d &p = v[r], &q = v[(r + 1) % runs];
      TSeg seg = TSeg::Line(p, q);
      if (g >= 0 && FEdges[g].Arc) {
        const TSeg& src = FEdges[g];
        // The sweep the chords of this run actually turn through.
        int k = starts[r], end = starts[(r + 1) % runs];
        double est = 0;
        THVNVector2d prev = p;
        for (int m = (k + 1) % n;; m = (m + 1) % n) {
          THVNVector2d cur = m == end ? q : ToDouble(path[m]);
          THVNVector2d a = prev - src.C, b = cur - src.C;
          est += std::atan2(a.CrossProduct(b), a.InnerProduct(b));
          prev = cur;
          if (m == end) break;
        }
        // The run may walk the source arc either way (a difference walks holes backwards).
        TSeg arc = TSeg::ArcAbout(src.C, p, q, est > 0);
        if (arc.Arc && std::fabs(std::fabs(arc.Sweep) - std::fabs(est)) < 0.5) {
          arc.R = src.R;
          seg = arc;
        }
      }
      ring.Edges.push_back(seg);
      ring.Tags.push_back(g >= 0 ? FTags[g] : -1);
    }
    return true;
  }

  // The rebuilt ring encloses what the chords enclose and stays in their box: a vertex put
  // where two nearly tangent curves meet far from the chords, or an arc taken the long way
  // round, fails this and the chords are used instead.
  bool CloseToChords(const CL::Path& path, const TTaggedRing& ring) const {
    int n = static_cast<int>(path.size());
    double area = 0, perimeter = 0;
    THVNBox2d box;
    for (int k = 0; k < n; ++k) {
      THVNVector2d p = ToDouble(path[k]), q = ToDouble(path[(k + 1) % n]);
      area += p.CrossProduct(q);
      perimeter += p.DistanceTo(q);
      box.Add(p);
    }
    area /= 2;
    double slack = FTol + FChord;
    // Measured as it will be stored (ends, radius and sense): an arc of nearly half a turn
    // whose ends moved finds its centre again only roughly.
    THVNPolygon2d stored = PolygonOfSegs(ring.Edges);
    if (std::fabs(stored.Area() - area) > slack * perimeter) return false;
    THVNBox2d got = stored.Box();
    return got.X1 >= box.X1 - slack && got.Y1 >= box.Y1 - slack && got.X2 <= box.X2 + slack &&
           got.Y2 <= box.Y2 + slack;
  }

  // The output as straight chords (used where a refit would not be a simple ring).
  void Chords(const CL::Path& path, const std::vector<int>& own, TTaggedRing& ring) const {
    int n = static_cast<int>(path.size());
    ring.Edges.clear();
    ring.Tags.clear();
    int lastSource = -2;
    for (int k = 0; k < n; ++k) {
      int g = own[k];
      THVNVector2d p = ToDouble(path[k]), q = ToDouble(path[(k + 1) % n]);
      // Chords of one straight source edge are one straight piece.
      if (g >= 0 && g == lastSource && !FEdges[g].Arc) {
        ring.Edges.back() = TSeg::Line(ring.Edges.back().A, q);
        continue;
      }
      ring.Edges.push_back(TSeg::Line(p, q));
      ring.Tags.push_back(g >= 0 ? FTags[g] : -1);
      lastSource = g;
    }
  }

  // Drops edges shorter than the tolerance, joining their neighbours.
  void Clean(TTaggedRing& ring) const {
    bool changed = true;
    while (changed && ring.Edges.size() > 2) {
      changed = false;
      int n = static_cast<int>(ring.Edges.size());
      for (int i = 0; i < n; ++i) {
        if (ring.Edges[i].Length() > FTol) continue;
        int p = (i + n - 1) % n, q = (i + 1) % n;
        TSeg& prev = ring.Edges[p];
        TSeg& next = ring.Edges[q];
        if (!next.Arc || prev.Arc)
          next = next.WithEnds(ring.Edges[i].A, next.B);
        else
          prev = prev.WithEnds(prev.A, ring.Edges[i].B);
        ring.Edges.erase(ring.Edges.begin() + i);
        ring.Tags.erase(ring.Tags.begin() + i);
        changed = true;
        break;
      }
    }
  }

  // An arc piece that strays from its chord by no more than `sagitta` (a short piece of a
  // large arc) counts as straight.
  static bool Straight(const TSeg& s, double sagitta) {
    if (!s.Arc) return true;
    double half = std::fabs(s.Sweep) / 2;
    return half < kPi / 2 && s.R * (1 - std::cos(half)) <= sagitta;
  }

  // Removes the corners between two straight edges (arcs within a quarter of `within` of
  // their chords count) that lie within `within` (the tolerance unless given) of the line
  // joining their neighbours (small steps, spikes, near-straight corners, the thin tip of a
  // wedge); the joined edge keeps the tag of the longer of the two.
  void Straighten(TTaggedRing& ring, double within = 0) const {
    if (within <= 0) within = FTol;
    bool changed = true;
    while (changed && ring.Edges.size() > 3) {
      changed = false;
      int n = static_cast<int>(ring.Edges.size());
      for (int i = 0; i < n; ++i) {
        int p = (i + n - 1) % n;
        const TSeg &a = ring.Edges[p], &b = ring.Edges[i];
        if (!Straight(a, within / 4) || !Straight(b, within / 4)) continue;
        TSeg joined = TSeg::Line(a.A, b.B);
        if (joined.Length() <= FTol || joined.Distance(a.B, false) > within) continue;
        ring.Tags[p] = a.Length() >= b.Length() ? ring.Tags[p] : ring.Tags[i];
        ring.Edges[p] = joined;
        ring.Edges.erase(ring.Edges.begin() + i);
        ring.Tags.erase(ring.Tags.begin() + i);
        Clean(ring);
        changed = true;
        break;
      }
    }
  }

  // Cuts away the small loops that make a ring invalid under the tolerance: where two of its
  // straight edges meet or pass within the tolerance of each other and the stretch of the
  // ring between those places is shorter than kLoopTolerances tolerances, that stretch goes
  // and the two edges are joined where they meet. Outlines that nearly coincide leave such
  // loops at their corners (a notch or a hook a few thousandths across, between corners of
  // the two operands a little more than the tolerance apart), which the tolerance cannot
  // tell from a crossing. What goes lies within half the stretch's length of where the edges
  // meet, so the region moves no farther than that (ten tolerances, by an area below a
  // thousandth of a square millimetre); the joined edges keep their sources. False where a
  // place is left that this cannot mend.
  static constexpr double kLoopTolerances = 20;
  bool CutSmallLoops(TTaggedRing& ring) const {
    for (int round = 0; round < 64; ++round) {
      int n = static_cast<int>(ring.Edges.size());
      if (n < 3) return false;
      for (const TSeg& e : ring.Edges)
        if (e.Arc) return false;
      std::vector<THVNBox2d> boxes(n);
      for (int k = 0; k < n; ++k) boxes[k] = ring.Edges[k].Box();
      int bi = -1, bj = -1;
      THVNVector2d at;
      ForEachBoxPair(boxes, FTol, [&](int i, int j) {
        if (bi >= 0) return;
        TSegHits h = Intersect(ring.Edges[i], ring.Edges[j], FTol);
        if (h.Code == TIntersectResult::None) return;
        bool adjacent = j == i + 1 || (i == 0 && j == n - 1);
        if (h.Code != TIntersectResult::Overlap && adjacent) {
          const THVNVector2d& shared = j == i + 1 ? ring.Edges[i].B : ring.Edges[j].B;
          bool away = false;
          for (int k = 0; k < h.Count; ++k) away = away || shared.DistanceTo(h.Pts[k]) > FTol;
          if (!away) return;
          for (int k = 0; k < h.Count; ++k)
            if (shared.DistanceTo(h.Pts[k]) > FTol) at = h.Pts[k];
        } else {
          at = h.Pts[0];
        }
        bi = i, bj = j;
      });
      if (bi < 0) return true;
      const TSeg &ei = ring.Edges[bi], &ej = ring.Edges[bj];
      THVNVector2d si = ei.Closest(at, false), tj = ej.Closest(at, false);
      // Forward from edge i to edge j, and the rest of the ring back round.
      double forward = si.DistanceTo(ei.B) + ej.A.DistanceTo(tj);
      for (int k = bi + 1; k < bj; ++k) forward += ring.Edges[k].Length();
      double total = 0;
      for (const TSeg& e : ring.Edges) total += e.Length();
      double backward = total - forward;  // s and t cut edges i and j in two
      double limit = kLoopTolerances * FTol;
      if (std::min(forward, backward) > limit) return false;
      TTaggedRing out;
      auto add = [&](const THVNVector2d& a, const THVNVector2d& b, int tag) {
        out.Edges.push_back(TSeg::Line(a, b));
        out.Tags.push_back(tag);
      };
      int tagI = bi < static_cast<int>(ring.Tags.size()) ? ring.Tags[bi] : -1;
      int tagJ = bj < static_cast<int>(ring.Tags.size()) ? ring.Tags[bj] : -1;
      if (forward <= backward) {  // the stretch from edge i to edge j goes
        for (int k = 0; k < bi; ++k)
          out.Edges.push_back(ring.Edges[k]), out.Tags.push_back(ring.Tags[k]);
        add(ei.A, si, tagI);
        add(si, tj, tagI);
        add(tj, ej.B, tagJ);
        for (int k = bj + 1; k < n; ++k)
          out.Edges.push_back(ring.Edges[k]), out.Tags.push_back(ring.Tags[k]);
      } else {  // the ring round from edge j back to edge i goes
        add(si, ei.B, tagI);
        for (int k = bi + 1; k < bj; ++k)
          out.Edges.push_back(ring.Edges[k]), out.Tags.push_back(ring.Tags[k]);
        add(ej.A, tj, tagJ);
        add(tj, si, tagJ);
      }
      // Edges of nothing go (the joins where both ends met).
      TTaggedRing kept;
      for (std::size_t k = 0; k < out.Edges.size(); ++k)
        if (!(out.Edges[k].A == out.Edges[k].B))
          kept.Edges.push_back(out.Edges[k]), kept.Tags.push_back(out.Tags[k]);
      ring = std::move(kept);
      Clean(ring);
    }
    return false;
  }

  // Rings the tolerance cannot make valid that are no more than a sliver go.
  bool Sliver(const TTaggedRing& ring) const {
    bool anyArc = false;
    double perimeter = 0;
    for (const TSeg& s : ring.Edges) anyArc = anyArc || s.Arc, perimeter += s.Length();
    int n = static_cast<int>(ring.Edges.size());
    if (n < 2 || (n == 2 && !anyArc)) return true;
    // A strip up to twice the tolerance wide: every point of it lies within the tolerance
    // of its edges, and the tolerance cannot tell its two sides apart.
    return std::fabs(AreaOfSegs(ring.Edges)) <= FTol * perimeter;
  }

 public:
  bool Failed() const { return FFailed; }

 private:
  bool Acceptable(const TTaggedRing& ring, bool outer) const {
    int n = static_cast<int>(ring.Edges.size());
    bool anyArc = false;
    double perimeter = 0;
    for (const TSeg& s : ring.Edges) anyArc = anyArc || s.Arc, perimeter += s.Length();
    if (n < 2 || (n == 2 && !anyArc)) return false;
    double area = AreaOfSegs(ring.Edges);
    if ((area > 0) != outer) return false;
    if (std::fabs(area) <= FTol * perimeter * 0.5) return false;  // a sliver
    THVNPolygon2d poly = PolygonOfSegs(ring.Edges);
    return THVNIntersectFunc2d::PolyValidState(poly, FTol) == TPolyValidState::Valid;
  }

  // Where two straight edges of a ring far apart along it come within the tolerance of
  // each other, the nearest points of the two become one point (their middle, so neither
  // moves by more than half the tolerance) and the ring falls into two loops there: two
  // lobes touching at a corner, or an outer and the hole it closes round. Each loop is parted
  // again where it needs it; slivers go. False where a loop is left that this cannot mend.
  bool SplitAtPinches(const TTaggedRing& ring, std::vector<TTaggedRing>& out, int depth) const {
    bool ccw = AreaOfSegs(ring.Edges) > 0;
    if (Acceptable(ring, ccw)) {
      out.push_back(ring);
      return true;
    }
    if (Sliver(ring)) return true;
    int n = static_cast<int>(ring.Edges.size());
    if (depth > 64 || n < 4) return false;
    std::vector<THVNBox2d> boxes(n);
    for (int k = 0; k < n; ++k) boxes[k] = ring.Edges[k].Box();
    int bi = -1, bj = -1;
    THVNVector2d si, tj;
    ForEachBoxPair(boxes, FTol, [&](int i, int j) {
      if (bi >= 0) return;
      if (i > j) std::swap(i, j);
      if (j == i + 1 || (i == 0 && j == n - 1)) return;
      const TSeg &ei = ring.Edges[i], &ej = ring.Edges[j];
      if (ei.Arc || ej.Arc) return;
      TSegHits h = Intersect(ei, ej, FTol);
      if (h.Code == TIntersectResult::None) return;
      // The nearest points of the two edges: an end of one and its foot on the other.
      double best = 1e300;
      for (const THVNVector2d& p : {ei.A, ei.B}) {
        THVNVector2d q = ej.Closest(p, false);
        if (p.DistanceTo(q) < best) best = p.DistanceTo(q), si = p, tj = q;
      }
      for (const THVNVector2d& q : {ej.A, ej.B}) {
        THVNVector2d p = ei.Closest(q, false);
        if (p.DistanceTo(q) < best) best = p.DistanceTo(q), si = p, tj = q;
      }
      if (h.Code != TIntersectResult::Overlap && h.Count > 0) {
        THVNVector2d p = ei.Closest(h.Pts[0], false), q = ej.Closest(h.Pts[0], false);
        if (p.DistanceTo(q) < best) best = p.DistanceTo(q), si = p, tj = q;
      }
      if (best > 2 * FTol) return;
      bi = i, bj = j;
    });
    if (bi < 0) return false;
    const THVNVector2d m = si.MiddlePoint(tj);
    auto tagAt = [&](int k) { return k < static_cast<int>(ring.Tags.size()) ? ring.Tags[k] : -1; };
    TTaggedRing loops[2];
    auto add = [](TTaggedRing& r, const TSeg& e, int tag) {
      if (e.A == e.B) return;
      r.Edges.push_back(e);
      r.Tags.push_back(tag);
    };
    add(loops[0], TSeg::Line(m, ring.Edges[bi].B), tagAt(bi));
    for (int k = bi + 1; k < bj; ++k) add(loops[0], ring.Edges[k], tagAt(k));
    add(loops[0], TSeg::Line(ring.Edges[bj].A, m), tagAt(bj));
    add(loops[1], TSeg::Line(m, ring.Edges[bj].B), tagAt(bj));
    for (int k = (bj + 1) % n; k != bi; k = (k + 1) % n) add(loops[1], ring.Edges[k], tagAt(k));
    add(loops[1], TSeg::Line(ring.Edges[bi].A, m), tagAt(bi));
    for (TTaggedRing& r : loops) {
      Clean(r);
      if (r.Edges.size() < 2) continue;
      if (!SplitAtPinches(r, out, depth + 1)) return false;
    }
    return true;
  }

  double FTol;
  mutable bool FFailed = false;
  double FScale = kClipScale;
  double FChord = 0;
  double FSnapUnits = 0, FMatchUnits = kMatchUnits;
  THVNVector2d FOrigin;
  std::vector<TSeg> FEdges;
  std::vector<int> FTags;
  std::unordered_map<CL::IntPoint, THVNVector2d, TPointKey> FExact;
  std::vector<TSource> FSources;
  CL::Paths FSubject, FClip;
  // Chords by the cells they pass and by their end points, as sorted lists: the engine runs
  // for every Boolean, and hash maps of lists cost an allocation per cell and per point.
  std::vector<std::pair<long long, int>> FGrid;
  std::vector<TAtPoint> FAtPoint;
  double FCell = 1;
};

// Whether two rings trace one outline within tol: the same number of edges, the same way
// round, each edge within tol of its counterpart (ends, and points along arcs).
bool SameRing(const TTaggedRing& a, const TTaggedRing& b, double tol) {
  std::size_t n = a.Edges.size();
  if (n == 0 || b.Edges.size() != n) return false;
  auto close = [tol](const TSeg& p, const TSeg& q) {
    if (p.Arc != q.Arc || p.A.DistanceTo(q.A) > tol || p.B.DistanceTo(q.B) > tol) return false;
    if (!p.Arc) return true;
    constexpr int kSamples = 16;
    for (int i = 1; i < kSamples; ++i) {
      double t = static_cast<double>(i) / kSamples;
      if (q.Distance(p.PointAtLength(p.Length() * t), false) > tol ||
          p.Distance(q.PointAtLength(q.Length() * t), false) > tol)
        return false;
    }
    return true;
  };
  for (std::size_t shift = 0; shift < n; ++shift) {
    const THVNVector2d &p = a.Edges[0].A, &q = b.Edges[shift].A;
    if (std::fabs(p.X - q.X) > tol || std::fabs(p.Y - q.Y) > tol) continue;  // far, cheaply
    if (p.DistanceTo(q) > tol) continue;
    bool same = true;
    for (std::size_t k = 0; k < n && same; ++k) same = close(a.Edges[k], b.Edges[(k + shift) % n]);
    if (same) return true;
  }
  return false;
}

constexpr double kCopyTolerances = 1.5;

// One outline against a copy of itself (within the tolerance): the union and the
// intersection are the outline, the difference is nothing. Answers false where that does
// not apply. Coincident chords are the costliest input the clipping library gets (it joins
// every pair of them), so such copies are answered here.
bool ClipCopy(const std::vector<TTaggedRing>& subject, const std::vector<TTaggedRing>& clip,
              TClipOp op, TClipFill fill, double tol, std::vector<TTaggedPolygon>& result) {
  if (fill != TClipFill::NonZero || subject.size() != 1 || clip.size() != 1) return false;
  const TTaggedRing& ring = subject[0];
  // Corners a little more than the tolerance apart (a copy moved by it along both axes) still
  // make a copy: what lies between the two outlines is a strip no wider than that, which the
  // engine would drop as a sliver, at a cost that grows with the length of their arcs.
  if (!SameRing(ring, clip[0], kCopyTolerances * tol)) return false;
  double area = AreaOfSegs(ring.Edges), perimeter = 0;
  for (const TSeg& s : ring.Edges) perimeter += s.Length();
  if (std::fabs(area - AreaOfSegs(clip[0].Edges)) > tol * perimeter) return false;
  // A sliver or an outline that is not simple goes through the engine, which resolves it.
  if (!(area > tol * perimeter) ||
      THVNIntersectFunc2d::PolyValidState(PolygonOfSegs(ring.Edges), tol) != TPolyValidState::Valid)
    return false;
  result.clear();
  if (op != TClipOp::Difference) {
    TTaggedPolygon p;
    p.Outer = ring;
    p.Area = area;
    result.push_back(std::move(p));
  }
  return true;
}

// An arc that both operands run along the same way round.
struct TSharedArc {
  TSeg Arc;
  int TagA, TagB;
  bool Seen = false;
};

// Arcs the subject and the clip share exactly and the same way round, with no other edge of
// either touching the sliver between the arc and its chord. Within that sliver the two
// operands agree, so the operation can run on the chord (one edge where the arc's many
// coincident chords cost the clipping library dearly) and the arc go back afterwards. A
// large arc only: a small one costs nothing.
std::vector<TSharedArc> SharedArcs(const std::vector<TTaggedRing>& subject,
                                   const std::vector<TTaggedRing>& clip, double tol) {
  std::vector<TSharedArc> shared;
  auto large = [tol](const TSeg& e) {
    return e.Arc && e.R * (1 - std::cos(std::fabs(e.Sweep) / 2)) > 1000 * tol;
  };
  for (const TTaggedRing& ra : subject)
    for (std::size_t i = 0; i < ra.Edges.size(); ++i) {
      const TSeg& e = ra.Edges[i];
      if (!large(e)) continue;
      for (const TTaggedRing& rb : clip)
        for (std::size_t j = 0; j < rb.Edges.size(); ++j) {
          const TSeg& f = rb.Edges[j];
          if (f.Arc && f.A == e.A && f.B == e.B && f.R == e.R && (f.Sweep > 0) == (e.Sweep > 0))
            shared.push_back(
                {e, i < ra.Tags.size() ? ra.Tags[i] : -1, j < rb.Tags.size() ? rb.Tags[j] : -1});
        }
    }
  if (shared.empty()) return shared;
  std::vector<TSharedArc> kept;
  for (const TSharedArc& a : shared) {
    TSeg chord = TSeg::Line(a.Arc.A, a.Arc.B);
    THVNPolygon2d lune = PolygonOfSegs({a.Arc, chord.Reversed()});
    auto apart = [&](const TSeg& s) {
      if (s.Arc && s.A == a.Arc.A && s.B == a.Arc.B && s.R == a.Arc.R) return true;  // a copy
      auto atEnd = [&](const THVNVector2d& p) {
        return p.DistanceTo(a.Arc.A) <= tol || p.DistanceTo(a.Arc.B) <= tol;
      };
      for (const TSeg& side : {a.Arc, chord}) {
        TSegHits h = Intersect(s, side, tol);
        if (h.Code == TIntersectResult::Overlap) return false;
        for (int k = 0; k < h.Count; ++k)
          if (!atEnd(h.Pts[k])) return false;
        for (const THVNVector2d& p : {s.A, s.B})
          if (!atEnd(p) && side.Distance(p, false) <= tol) return false;
      }
      THVNVector2d mid = s.MidPoint();
      return atEnd(mid) ||
             THVNPositionFunc2d::PointPosition(mid, lune, tol) == TPointPosition::Outside;
    };
    bool clear = true;
    for (const auto* set : {&subject, &clip})
      for (const TTaggedRing& r : *set)
        for (const TSeg& s : r.Edges) clear = clear && apart(s);
    if (!clear) continue;
    // And the operands agree in the sliver (rings of one operand overlapping there would
    // make it count twice in one and once in the other).
    THVNVector2d inner = a.Arc.MidPoint().MiddlePoint(chord.MidPoint());
    auto winding = [&](const std::vector<TTaggedRing>& rings) {
      int w = 0;
      for (const TTaggedRing& r : rings)
        if (THVNPositionFunc2d::PointPosition(inner, PolygonOfSegs(r.Edges), 0) ==
            TPointPosition::Inside)
          w += AreaOfSegs(r.Edges) > 0 ? 1 : -1;
      return w;
    };
    int ws = winding(subject);
    if ((ws == 0 || ws == 1) && ws == winding(clip)) kept.push_back(a);
  }
  return kept;
}

// The operation with the shared arcs run as their chords and put back; false (the caller
// runs it the plain way) when a chord does not come back whole where it must.
bool ClipOnChords(const std::vector<TTaggedRing>& subject, const std::vector<TTaggedRing>& clip,
                  TClipOp op, TClipFill fill, double tol, std::vector<TTaggedPolygon>& result,
                  bool& good) {
  if (fill != TClipFill::NonZero || subject.empty() || clip.empty()) return false;
  std::vector<TSharedArc> shared = SharedArcs(subject, clip, tol);
  if (shared.empty()) return false;
  auto onChords = [&](std::vector<TTaggedRing> rings) {
    for (TTaggedRing& r : rings)
      for (TSeg& e : r.Edges)
        for (const TSharedArc& a : shared)
          if (e.Arc && e.A == a.Arc.A && e.B == a.Arc.B && e.R == a.Arc.R) e = TSeg::Line(e.A, e.B);
    return rings;
  };
  TEngine engine(onChords(subject), onChords(clip), tol);
  bool ran = true;
  std::vector<TTaggedPolygon> r = engine.Run(op, fill, ran);
  if (!ran || engine.Failed()) return false;
  auto restore = [&](TTaggedRing& ring) {
    for (std::size_t k = 0; k < ring.Edges.size(); ++k) {
      TSeg& e = ring.Edges[k];
      int tag = k < ring.Tags.size() ? ring.Tags[k] : -1;
      for (TSharedArc& a : shared) {
        if (e.Arc || (tag != a.TagA && tag != a.TagB)) continue;
        double forward = std::max(e.A.DistanceTo(a.Arc.A), e.B.DistanceTo(a.Arc.B));
        double backward = std::max(e.A.DistanceTo(a.Arc.B), e.B.DistanceTo(a.Arc.A));
        if (std::min(forward, backward) > tol * 1e-3) return false;  // a piece of the chord
        if (a.Seen) return false;
        a.Seen = true;
        e = forward <= backward ? a.Arc : a.Arc.Reversed();
        break;
      }
    }
    return true;
  };
  for (TTaggedPolygon& p : r) {
    if (!restore(p.Outer)) return false;
    p.Area = AreaOfSegs(p.Outer.Edges);
    for (TTaggedRing& h : p.Holes) {
      if (!restore(h)) return false;
      p.Area += AreaOfSegs(h.Edges);
    }
  }
  // Union and intersection keep the operands' common boundary, the difference does not.
  for (const TSharedArc& a : shared)
    if (a.Seen != (op != TClipOp::Difference)) return false;
  std::stable_sort(r.begin(), r.end(), [](const TTaggedPolygon& a, const TTaggedPolygon& b) {
    return a.Area > b.Area;
  });
  result = std::move(r);
  good = true;
  return true;
}

// Arcs that two rings of one operand run along in opposite senses (a strip and the outline
// it grows from) become their chords in both. The sum of the operand's windings stays what
// it was at every point (the ring that held the sliver between arc and chord gives it to the
// other), so the region it stands for does not change, and the arc is no boundary of it.
// The clipping library would otherwise join every pair of the arc's coincident chords, a
// cost that grows with the square of their number: minutes for arcs kilometres long. Only
// arcs of many chords are worth it; false when there are none.
bool OpposedArcsAsChords(std::vector<TTaggedRing>& rings, double tol) {
  struct TKey {
    THVNVector2d A, B;
    bool operator==(const TKey& o) const { return A == o.A && B == o.B; }
  };
  struct TKeyHash {
    std::size_t operator()(const TKey& k) const noexcept {
      std::hash<double> h;
      return h(k.A.X) ^ (h(k.A.Y) * 3) ^ (h(k.B.X) * 7) ^ (h(k.B.Y) * 13);
    }
  };
  auto large = [tol](const TSeg& e) {
    return e.Arc && e.R * (1 - std::cos(std::fabs(e.Sweep) / 2)) > 1000 * tol;
  };
  std::unordered_map<TKey, std::vector<std::pair<int, int>>, TKeyHash> byEnds;
  for (int r = 0; r < static_cast<int>(rings.size()); ++r)
    for (int k = 0; k < static_cast<int>(rings[r].Edges.size()); ++k) {
      const TSeg& e = rings[r].Edges[k];
      if (large(e)) byEnds[{e.A, e.B}].push_back({r, k});
    }
  std::vector<std::pair<int, int>> swap;
  std::vector<std::vector<char>> taken(rings.size());
  for (std::size_t r = 0; r < rings.size(); ++r) taken[r].assign(rings[r].Edges.size(), 0);
  for (int r = 0; r < static_cast<int>(rings.size()); ++r)
    for (int k = 0; k < static_cast<int>(rings[r].Edges.size()); ++k) {
      const TSeg& e = rings[r].Edges[k];
      if (taken[r][k] || !large(e)) continue;
      auto it = byEnds.find({e.B, e.A});
      if (it == byEnds.end()) continue;
      for (const auto& [r2, k2] : it->second) {
        const TSeg& f = rings[r2].Edges[k2];
        if (taken[r2][k2] || (f.Sweep > 0) == (e.Sweep > 0) || f.C.DistanceTo(e.C) > tol * 1e-3 ||
            std::fabs(f.R - e.R) > tol * 1e-3)
          continue;
        taken[r][k] = taken[r2][k2] = 1;
        swap.push_back({r, k});
        swap.push_back({r2, k2});
        break;
      }
    }
  for (const auto& [r, k] : swap) {
    TSeg& e = rings[r].Edges[k];
    e = TSeg::Line(e.A, e.B);
  }
  return !swap.empty();
}

}  // namespace

std::vector<TTaggedPolygon> ClipRings(const std::vector<TTaggedRing>& subject,
                                      const std::vector<TTaggedRing>& clip, TClipOp op,
                                      TClipFill fill, double tol, bool* ok) {
  std::vector<TTaggedRing> ownSubject, ownClip;
  auto anyArc = [](const std::vector<TTaggedRing>& rings) {
    for (const TTaggedRing& r : rings)
      for (const TSeg& e : r.Edges)
        if (e.Arc) return true;
    return false;
  };
  if (!subject.empty() && subject.size() + clip.size() > 2 && (anyArc(subject) || anyArc(clip))) {
    ownSubject = subject;
    ownClip = clip;
    bool changed = OpposedArcsAsChords(ownSubject, tol);
    changed = OpposedArcsAsChords(ownClip, tol) || changed;
    if (changed) return ClipRings(ownSubject, ownClip, op, fill, tol, ok);
  }
  bool good = true;
  std::vector<TTaggedPolygon> r;
  if (ClipCopy(subject, clip, op, fill, tol, r) ||
      ClipByCrossings(subject, clip, op, fill, tol, r) ||
      ClipOnChords(subject, clip, op, fill, tol, r, good)) {
    // answered without running the shared arcs through the engine
  } else if (!subject.empty() || (op == TClipOp::Union && !clip.empty())) {
    TEngine engine(subject, clip, tol);
    r = engine.Run(op, fill, good);
    good = good && !engine.Failed();
  }
  if (ok) *ok = good;
  return r;
}

}  // namespace geom::detail
