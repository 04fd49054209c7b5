// Booleans of two simple straight-edged rings in general position, by walking their
// crossings: no tessellation, no integer rounding, no rebuilding. It answers only where the
// clipping engine's answer is known to be the same ring for ring (every feature of both
// rings far from every other beyond the tolerance and the engine's rounding, crossings
// clean), and declines everything else, which then runs through the engine.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "geom/impl/clip_engine.h"
#include "geom/impl/thread_scratch.h"
#include "geom/intersect.h"
#include "geom/polygon.h"

namespace geom {

namespace {
std::atomic<bool> gCrossingWalk{true};
}  // namespace

void SetCrossingWalk(bool on) {
  gCrossingWalk = on;
}
bool CrossingWalk() {
  return gCrossingWalk;
}

namespace detail {

namespace {

// Features of either ring, and of the answer, closer than the tolerance and this many of
// the engine's integer units are left to the engine, and so are crossings whose sine is
// below kMinSine (rounding moves a shallow crossing far along its edges).
constexpr double kMarginUnits = 10;
constexpr double kMinSine = 0.1;

// Whether p lies farther than the margin (squared: m2) from the segment a-b.
bool Far(const THVNVector2d& p, const THVNVector2d& a, const THVNVector2d& b, double m2) {
  double dx = b.X - a.X, dy = b.Y - a.Y, vx = p.X - a.X, vy = p.Y - a.Y;
  double dot = vx * dx + vy * dy;
  if (dot <= 0) return vx * vx + vy * vy > m2;
  double l2 = dx * dx + dy * dy;
  if (dot >= l2) {
    double wx = p.X - b.X, wy = p.Y - b.Y;
    return wx * wx + wy * wy > m2;
  }
  double c = vx * dy - vy * dx;
  return c * c > m2 * l2;
}

double Cross(const THVNVector2d& o, const THVNVector2d& a, const THVNVector2d& b) {
  return (a - o).CrossProduct(b - o);
}

// The working lists of an edge set. A walk runs for each plane difference of a body's
// deductions: one store per thread, cleared and refilled, spares the allocations.
struct TEdgeSetStore {
  struct TEntry {
    THVNBox2d Box;
    int Edge;
  };
  std::vector<const std::vector<TSeg>*> Rings;
  std::vector<int> First, Ring;
  std::vector<THVNBox2d> Boxes;
  std::vector<int> CellStart, Fill;
  std::vector<std::array<int, 4>> Cover;
  std::vector<TEntry> Packed;
};

// Closed rings of straight edges, numbered one after the other.
class TEdgeSet {
 public:
  TEdgeSet(std::initializer_list<const std::vector<TSeg>*> rings, TEdgeSetStore& store)
      : FRings(store.Rings),
        FFirst(store.First),
        FRing(store.Ring),
        FBoxes(store.Boxes),
        FCellStart(store.CellStart),
        FFill(store.Fill),
        FCover(store.Cover),
        FPacked(store.Packed) {
    FRings.assign(rings.begin(), rings.end());
    Index();
  }
  TEdgeSet(const std::vector<const std::vector<TSeg>*>& rings, TEdgeSetStore& store)
      : TEdgeSet({}, store) {
    FRings = rings;
    Index();
  }
  int Count() const { return static_cast<int>(FRing.size()); }
  int RingOf(int g) const { return FRing[g]; }
  const TSeg& Edge(int g) const { return (*FRings[FRing[g]])[g - FFirst[FRing[g]]]; }
  // i < j
  bool Adjacent(int i, int j) const {
    if (FRing[i] != FRing[j]) return false;
    int r = FRing[i];
    return j == i + 1 ||
           (i == FFirst[r] && j == FFirst[r] + static_cast<int>(FRings[r]->size()) - 1);
  }

  // Every edge longer than margin, the far end of each neighbour farther than margin from
  // it (no spikes), and fn(i, j), i < j, true for every pair of edges that are not
  // neighbours and whose boxes come within margin of each other. The pairs come from a grid
  // of the boxes grown by half the margin (a pair is looked at in the one cell holding the
  // lower left corner of its boxes' overlap). False as soon as anything fails, and where
  // the grid cannot keep the work near linear (edges bunched in a small part of a large
  // area).
  template <class Fn>
  bool Clear(double margin, Fn&& fn) {
    int n = Count();
    if (n == 0) return true;
    double half = margin * 0.5, m2 = margin * margin, mean = 0;
    FBoxes.resize(n);
    THVNBox2d all = Edge(0).Box();
    int g = 0;
    for (const std::vector<TSeg>* ring : FRings) {
      const TSeg* in = &ring->back();
      for (const TSeg& s : *ring) {
        THVNVector2d d = s.B - s.A;
        if (!(d.InnerProduct(d) > m2) || !Far(in->A, s.A, s.B, m2) || !Far(s.B, in->A, in->B, m2))
          return false;
        in = &s;
        THVNBox2d& b = FBoxes[g++];
        b.X1 = std::min(s.A.X, s.B.X) - half, b.X2 = std::max(s.A.X, s.B.X) + half;
        b.Y1 = std::min(s.A.Y, s.B.Y) - half, b.Y2 = std::max(s.A.Y, s.B.Y) + half;
        mean += std::max(b.X2 - b.X1, b.Y2 - b.Y1);
        all.X1 = std::min(all.X1, b.X1), all.X2 = std::max(all.X2, b.X2);
        all.Y1 = std::min(all.Y1, b.Y1), all.Y2 = std::max(all.Y2, b.Y2);
      }
    }
    mean /= n;
    // About two cells an edge over the whole box, no smaller than the edges.
    double w = all.Width(), h = all.Height();
    double cell = std::max({mean, std::sqrt(w * h / (2.0 * n)), std::max(w, h) / 4096, margin});
    int nx = static_cast<int>(w / cell) + 1, ny = static_cast<int>(h / cell) + 1;
    double inv = 1.0 / cell;
    // v never lies below o: truncation is the floor.
    auto at = [&](double v, double o) { return static_cast<int>((v - o) * inv); };
    auto cover = [&](const THVNBox2d& b, int& x1, int& x2, int& y1, int& y2) {
      x1 = at(b.X1, all.X1), x2 = std::min(at(b.X2, all.X1), nx - 1);
      y1 = at(b.Y1, all.Y1), y2 = std::min(at(b.Y2, all.Y1), ny - 1);
    };
    // Counting sort of the entries by cell, boxes laid out beside them for the pair loops.
    FCellStart.assign(static_cast<std::size_t>(nx) * ny + 1, 0);
    FCover.resize(n);
    std::int64_t entries = 0;
    for (int e = 0; e < n; ++e) {
      std::array<int, 4>& c = FCover[e];
      cover(FBoxes[e], c[0], c[1], c[2], c[3]);
      entries += std::int64_t(c[1] - c[0] + 1) * (c[3] - c[2] + 1);
      if (entries > 8 * std::int64_t(n) + 64) return false;
      for (int y = c[2]; y <= c[3]; ++y)
        for (int x = c[0]; x <= c[1]; ++x) ++FCellStart[std::size_t(y) * nx + x];
    }
    std::int64_t work = 0;
    int sum = 0;
    for (int& c : FCellStart) {
      work += std::int64_t(c) * c;
      int count = c;
      c = sum;
      sum += count;
    }
    if (work > 64 * std::int64_t(n) + 4096) return false;
    FFill.assign(FCellStart.begin(), FCellStart.end() - 1);
    FPacked.resize(entries);
    for (int e = 0; e < n; ++e) {
      const std::array<int, 4>& c = FCover[e];
      for (int y = c[2]; y <= c[3]; ++y)
        for (int x = c[0]; x <= c[1]; ++x)
          FPacked[FFill[std::size_t(y) * nx + x]++] = {FBoxes[e], e};
    }
    for (int cy = 0; cy < ny; ++cy)
      for (int cx = 0; cx < nx; ++cx) {
        std::size_t c = std::size_t(cy) * nx + cx;
        int end = FCellStart[c + 1];
        for (int p = FCellStart[c]; p < end; ++p) {
          const THVNBox2d& b1 = FPacked[p].Box;
          for (int q = p + 1; q < end; ++q) {
            const THVNBox2d& b2 = FPacked[q].Box;
            if (b1.X2 < b2.X1 || b2.X2 < b1.X1 || b1.Y2 < b2.Y1 || b2.Y2 < b1.Y1) continue;
            if (at(std::max(b1.X1, b2.X1), all.X1) != cx ||
                at(std::max(b1.Y1, b2.Y1), all.Y1) != cy)
              continue;
            int i = FPacked[p].Edge, j = FPacked[q].Edge;
            if (i > j) std::swap(i, j);
            if (!Adjacent(i, j) && !fn(i, j)) return false;
          }
        }
      }
    return true;
  }

 private:
  void Index() {
    FFirst.clear();
    FRing.clear();
    for (int r = 0; r < static_cast<int>(FRings.size()); ++r) {
      FFirst.push_back(static_cast<int>(FRing.size()));
      FRing.insert(FRing.end(), FRings[r]->size(), r);
    }
  }

  std::vector<const std::vector<TSeg>*>& FRings;
  std::vector<int>& FFirst;
  std::vector<int>& FRing;
  std::vector<THVNBox2d>& FBoxes;
  std::vector<int>& FCellStart;
  std::vector<int>& FFill;
  std::vector<std::array<int, 4>>& FCover;
  std::vector<TEdgeSetStore::TEntry>& FPacked;
};

// Whether two edges lie apart by more than margin (squared: m2); cross is set when they
// cross instead (and every end lies farther than margin from the other edge).
bool Apart(const TSeg& e, const TSeg& f, double m2, bool& cross) {
  cross = false;
  // Quickly: one edge wholly on one side of the other's line, farther than margin from it.
  THVNVector2d de = e.B - e.A, df = f.B - f.A;
  double o1 = de.CrossProduct(f.A - e.A), o2 = de.CrossProduct(f.B - e.A);
  double le2 = de.InnerProduct(de);
  if ((o1 > 0) == (o2 > 0) && std::min(o1 * o1, o2 * o2) > m2 * le2) return true;
  double o3 = df.CrossProduct(e.A - f.A), o4 = df.CrossProduct(e.B - f.A);
  double lf2 = df.InnerProduct(df);
  if ((o3 > 0) == (o4 > 0) && std::min(o3 * o3, o4 * o4) > m2 * lf2) return true;
  if (!Far(e.A, f.A, f.B, m2) || !Far(e.B, f.A, f.B, m2) || !Far(f.A, e.A, e.B, m2) ||
      !Far(f.B, e.A, e.B, m2))
    return false;
  cross = (o1 < 0) != (o2 < 0) && (o3 < 0) != (o4 < 0);
  return !cross;
}

struct TCrossing {
  int EdgeA, EdgeB;
  double TA, TB;  // where along each edge, 0..1
  bool AEnters;   // A passes from outside B to inside here
  THVNVector2d P;
  double Stray;  // how far the engine's rounded crossing may lie from the exact one
};

// A walk's lists, one set per thread (see TEdgeSetStore).
struct TWalkStore {
  TEdgeSetStore Set;
  std::vector<TCrossing> Crossings;
  std::vector<int> OrderA, OrderB, PosA, PosB;
  // Of the answer's check (TWalk::Clear).
  struct TPiece {
    int Ring, Index;
    THVNBox2d Box;
  };
  std::vector<char> Crossed;
  std::vector<TPiece> Pieces;
};

class TWalk {
 public:
  TWalk(const TTaggedRing& a, const TTaggedRing& b, double tol)
      : FA(a),
        FB(b),
        FTol(tol),
        FStore(Store()),
        FCrossings(FStore.Crossings),
        FOrderA(FStore.OrderA),
        FOrderB(FStore.OrderB),
        FPosA(FStore.PosA),
        FPosB(FStore.PosB) {
    FCrossings.clear();
  }

  bool Run(TClipOp op, std::vector<TTaggedPolygon>& result) {
    if (!Usable(FA) || !Usable(FB)) return false;
    FNa = static_cast<int>(FA.Edges.size());
    FNb = static_cast<int>(FB.Edges.size());
    THVNBox2d box{FA.Edges[0].A.X, FA.Edges[0].A.Y, FA.Edges[0].A.X, FA.Edges[0].A.Y};
    for (const TTaggedRing* r : {&FA, &FB})
      for (const TSeg& s : r->Edges) {
        box.X1 = std::min(box.X1, s.A.X), box.X2 = std::max(box.X2, s.A.X);
        box.Y1 = std::min(box.Y1, s.A.Y), box.Y2 = std::max(box.Y2, s.A.Y);
      }
    double unit = 1.0 / ClipScaleFor(box);
    FUnit = unit;
    FMargin = FTol + kMarginUnits * unit;
    FMargin2 = FMargin * FMargin;
    TEdgeSet in({&FA.Edges, &FB.Edges}, FStore.Set);
    if (!in.Clear(FMargin, [&](int i, int j) { return Pair(in, i, j); }) || !Spaced()) return false;
    return Assemble(op, result);
  }

 private:
  static TWalkStore& Store() { return ThreadScratch<TWalkStore>(); }

  // One closed ring of straight edges, counter-clockwise, every value finite.
  static bool Usable(const TTaggedRing& r) {
    std::size_t n = r.Edges.size();
    if (n < 3) return false;
    const THVNVector2d o = r.Edges[0].A;
    double area = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const TSeg& s = r.Edges[k];
      if (s.Arc || !std::isfinite(s.A.X) || !std::isfinite(s.A.Y) ||
          !(s.B == r.Edges[k + 1 < n ? k + 1 : 0].A))
        return false;
      area += (s.A - o).CrossProduct(s.B - o);
    }
    return area > 0;
  }

  const TSeg& Edge(int g) const { return g < FNa ? FA.Edges[g] : FB.Edges[g - FNa]; }

  // Two edges of the operands, not neighbours, whose boxes come within the margin: apart,
  // or a clean crossing of A with B.
  bool Pair(const TEdgeSet& set, int i, int j) {
    const TSeg &e = set.Edge(i), &f = set.Edge(j);
    bool cross = false;
    if (Apart(e, f, FMargin2, cross)) return true;
    if (!cross || set.RingOf(i) == set.RingOf(j)) return false;
    THVNVector2d de = e.B - e.A, df = f.B - f.A;
    double c = df.CrossProduct(de);
    if (!(std::fabs(c) >= kMinSine * std::sqrt(de.InnerProduct(de) * df.InnerProduct(df))))
      return false;
    double o1 = Cross(e.A, e.B, f.A), o2 = Cross(e.A, e.B, f.B);
    double o3 = Cross(f.A, f.B, e.A), o4 = Cross(f.A, f.B, e.B);
    TCrossing x;
    x.EdgeA = i;
    x.EdgeB = j - FNa;
    x.TA = o3 / (o3 - o4);
    x.TB = o1 / (o1 - o2);
    x.AEnters = c > 0;
    x.P = e.A + de * x.TA;
    // Each line the engine crosses may be off by its rounded ends; their crossing then
    // moves along the other by that over the sine, and is rounded itself.
    double sine = std::fabs(c) / std::sqrt(de.InnerProduct(de) * df.InnerProduct(df));
    x.Stray = FUnit * (1.5 / sine + 0.75);
    FCrossings.push_back(x);
    return true;
  }

  // Crossings on one edge apart by more than the margin; entries and exits alternating
  // along each ring.
  bool Spaced() {
    int m = static_cast<int>(FCrossings.size());
    if (m % 2) return false;
    FOrderA.resize(m);
    FOrderB.resize(m);
    for (int k = 0; k < m; ++k) FOrderA[k] = FOrderB[k] = k;
    std::sort(FOrderA.begin(), FOrderA.end(), [&](int p, int q) {
      const TCrossing &x = FCrossings[p], &y = FCrossings[q];
      return x.EdgeA != y.EdgeA ? x.EdgeA < y.EdgeA : x.TA < y.TA;
    });
    std::sort(FOrderB.begin(), FOrderB.end(), [&](int p, int q) {
      const TCrossing &x = FCrossings[p], &y = FCrossings[q];
      return x.EdgeB != y.EdgeB ? x.EdgeB < y.EdgeB : x.TB < y.TB;
    });
    FPosA.resize(m);
    FPosB.resize(m);
    for (int k = 0; k < m; ++k) FPosA[FOrderA[k]] = k, FPosB[FOrderB[k]] = k;
    for (int k = 0; k < m; ++k) {
      const TCrossing &x = FCrossings[FOrderA[k]], &y = FCrossings[FOrderA[(k + 1) % m]];
      if (x.AEnters == y.AEnters) return false;
      if (x.EdgeA == y.EdgeA && x.P.DistanceTo(y.P) <= FMargin) return false;
      const TCrossing &u = FCrossings[FOrderB[k]], &v = FCrossings[FOrderB[(k + 1) % m]];
      if (u.AEnters == v.AEnters) return false;
      if (u.EdgeB == v.EdgeB && u.P.DistanceTo(v.P) <= FMargin) return false;
    }
    return true;
  }

  // Even-odd test of a point lying well away from the ring.
  static bool Inside(const THVNVector2d& p, const TTaggedRing& r) {
    bool in = false;
    for (const TSeg& s : r.Edges)
      if ((s.A.Y > p.Y) != (s.B.Y > p.Y) &&
          p.X < s.A.X + (p.Y - s.A.Y) * (s.B.X - s.A.X) / (s.B.Y - s.A.Y))
        in = !in;
    return in;
  }

  // A ring being built: its corners (a crossing's exact point is found once the ring is
  // closed, from the edges on either side of it), the edge each corner leaves along, and the
  // crossing at each corner (-1 for a corner of an operand).
  struct TOut {
    std::vector<THVNVector2d> Pts;
    std::vector<int> Leave;     // edge (global number) each corner's outgoing edge lies on
    std::vector<int> Crossing;  // crossing at each corner, or -1
  };

  void AddCorner(TOut& r, const THVNVector2d& p, int leave, int crossing) const {
    r.Pts.push_back(p);
    r.Leave.push_back(leave);
    r.Crossing.push_back(crossing);
  }

  // The whole ring, forwards or backwards.
  void WholeRing(const TTaggedRing& ring, int base, bool backwards, TOut& r) const {
    int n = static_cast<int>(ring.Edges.size());
    for (int m = 0; m < n; ++m) {
      int k = backwards ? (n - m) % n : m;
      AddCorner(r, ring.Edges[k].A, base + (backwards ? (k + n - 1) % n : k), -1);
    }
  }

  // Appends the piece of A or B leaving crossing c (forwards, or backwards along B) up to
  // the next crossing on that way; returns that crossing.
  int Piece(int c, bool onA, bool backwards, TOut& r) const {
    const TTaggedRing& ring = onA ? FA : FB;
    int n = static_cast<int>(ring.Edges.size()), base = onA ? 0 : FNa;
    int m = static_cast<int>(FCrossings.size());
    const std::vector<int>& order = onA ? FOrderA : FOrderB;
    int pos = onA ? FPosA[c] : FPosB[c];
    int to = order[backwards ? (pos + m - 1) % m : (pos + 1) % m];
    const TCrossing &x = FCrossings[c], &y = FCrossings[to];
    int e0 = onA ? x.EdgeA : x.EdgeB, e1 = onA ? y.EdgeA : y.EdgeB;
    double t0 = onA ? x.TA : x.TB, t1 = onA ? y.TA : y.TB;
    AddCorner(r, x.P, base + e0, c);
    if (!backwards) {
      if (e1 == e0 && t1 > t0) return to;
      int k = (e0 + 1) % n;
      for (;;) {
        AddCorner(r, ring.Edges[k].A, base + k, -1);
        if (k == e1) break;
        k = (k + 1) % n;
      }
    } else {
      if (e1 == e0 && t1 < t0) return to;
      int k = e0;
      for (;;) {
        AddCorner(r, ring.Edges[k].A, base + (k + n - 1) % n, -1);
        if (k == (e1 + 1) % n) break;
        k = (k + n - 1) % n;
      }
    }
    return to;
  }

  // Edges from the corners, crossings at the exact meeting point of their two edges (the
  // incoming edge first, as the engine computes it), tags from the edges.
  bool Close(TOut& r, TTaggedRing& ring, double& area) const {
    int n = static_cast<int>(r.Pts.size());
    for (int k = 0; k < n; ++k) {
      if (r.Crossing[k] < 0) continue;
      const TSeg &in = Edge(r.Leave[(k + n - 1) % n]), &out = Edge(r.Leave[k]);
      TSegHits h = Intersect(in, out, FTol * 1e-3);
      if (h.Count != 1 || h.Pts[0].DistanceTo(r.Pts[k]) > FMargin * 0.25) return false;
      r.Pts[k] = h.Pts[0];
    }
    ring.Edges.resize(n);
    ring.Tags.resize(n);
    double perimeter = 0;
    for (int k = 0; k < n; ++k) {
      ring.Edges[k] = TSeg::Line(r.Pts[k], r.Pts[(k + 1) % n]);
      int g = r.Leave[k];
      const TTaggedRing& src = g < FNa ? FA : FB;
      std::size_t e = static_cast<std::size_t>(g < FNa ? g : g - FNa);
      ring.Tags[k] = e < src.Tags.size() ? src.Tags[e] : -1;
      THVNVector2d d = r.Pts[(k + 1) % n] - r.Pts[k];
      perimeter += std::sqrt(d.InnerProduct(d));
    }
    area = AreaOfSegs(ring.Edges);
    // What the engine would drop as a sliver is left to it.
    if (!(std::fabs(area) > FTol * perimeter * 0.5)) return false;
    // The engine keeps its exact ring only where it stays close to its rounded one: its box
    // within the slack of the rounded box, its area within the slack times the perimeter.
    // A rounded crossing may stray farther than that (a shallow one): where it could be the
    // ring's outermost corner or move the area too far, the engine's answer is not sure.
    double slack = FTol + std::max(FTol * 0.25, 2 * FUnit);
    auto stray = [&](int k) { return r.Crossing[k] < 0 ? FUnit : FCrossings[r.Crossing[k]].Stray; };
    int lowX = 0, highX = 0, lowY = 0, highY = 0;
    double moved = 0;
    for (int k = 0; k < n; ++k) {
      const THVNVector2d& p = r.Pts[k];
      if (p.X < r.Pts[lowX].X) lowX = k;
      if (p.X > r.Pts[highX].X) highX = k;
      if (p.Y < r.Pts[lowY].Y) lowY = k;
      if (p.Y > r.Pts[highY].Y) highY = k;
      if (r.Crossing[k] >= 0)
        moved += stray(k) * (ring.Edges[k].Length() + ring.Edges[(k + n - 1) % n].Length());
    }
    for (int k : {lowX, highX, lowY, highY})
      if (stray(k) > slack) return false;
    // Moving a corner by d changes the area by at most d times half its two edges.
    return moved * 0.5 + 0.75 * FUnit * perimeter <= 0.9 * slack * perimeter;
  }

  // The answer's edges keep clear of each other as the operands' did. Only pieces of edges
  // that cross can come closer than their edges (near a crossing, or pieces of neighbours
  // whose shared corner was cut off), so only those are looked at again.
  bool Clear(const std::vector<TOut>& outs, const std::vector<TTaggedRing>& rings) const {
    std::vector<char>& crossed = FStore.Crossed;
    crossed.assign(static_cast<std::size_t>(FNa + FNb), 0);
    for (const TCrossing& x : FCrossings) crossed[x.EdgeA] = crossed[FNa + x.EdgeB] = 1;
    std::vector<TWalkStore::TPiece>& pieces = FStore.Pieces;
    pieces.clear();
    for (int r = 0; r < static_cast<int>(rings.size()); ++r) {
      const std::vector<TSeg>& e = rings[r].Edges;
      int n = static_cast<int>(e.size());
      for (int k = 0; k < n; ++k) {
        bool here = crossed[outs[r].Leave[k]], before = crossed[outs[r].Leave[(k + n - 1) % n]];
        if (!here && !before) continue;
        const TSeg &in = e[(k + n - 1) % n], &out = e[k];
        THVNVector2d d = out.B - out.A;
        if (!(d.InnerProduct(d) > FMargin2) || !Far(in.A, out.A, out.B, FMargin2) ||
            !Far(out.B, in.A, in.B, FMargin2))
          return false;
        if (here) pieces.push_back({r, k, out.Box()});
      }
    }
    // Few crossings make few pieces; many go through the grid with every edge.
    if (pieces.size() > 256) {
      std::vector<const std::vector<TSeg>*> all;
      for (const TTaggedRing& r : rings) all.push_back(&r.Edges);
      // Rare (many crossings): lists of its own.
      TEdgeSetStore store;
      TEdgeSet set(all, store);
      bool cross = false;
      return set.Clear(
          FMargin, [&](int i, int j) { return Apart(set.Edge(i), set.Edge(j), FMargin2, cross); });
    }
    for (std::size_t p = 0; p < pieces.size(); ++p)
      for (std::size_t q = p + 1; q < pieces.size(); ++q) {
        const TWalkStore::TPiece &u = pieces[p], &v = pieces[q];
        if (!u.Box.Intersects(v.Box, FMargin)) continue;
        if (u.Ring == v.Ring) {
          int n = static_cast<int>(rings[u.Ring].Edges.size());
          if ((u.Index + 1) % n == v.Index || (v.Index + 1) % n == u.Index) continue;
        }
        bool cross = false;
        if (!Apart(rings[u.Ring].Edges[u.Index], rings[v.Ring].Edges[v.Index], FMargin2, cross))
          return false;
      }
    return true;
  }

  bool Assemble(TClipOp op, std::vector<TTaggedPolygon>& result) {
    std::vector<TOut> outs;
    int m = static_cast<int>(FCrossings.size());
    if (m == 0) {
      bool aInB = Inside(FA.Edges[0].A, FB), bInA = Inside(FB.Edges[0].A, FA);
      if (aInB && bInA) return false;
      auto whole = [&](bool ofA, bool backwards) {
        outs.emplace_back();
        WholeRing(ofA ? FA : FB, ofA ? 0 : FNa, backwards, outs.back());
      };
      switch (op) {
        case TClipOp::Intersection:
          if (aInB) whole(true, false);
          if (bInA) whole(false, false);
          break;
        case TClipOp::Union:
          if (!bInA) whole(false, false);
          if (!aInB) whole(true, false);
          break;
        case TClipOp::Difference:
          if (!aInB) whole(true, false);
          if (bInA) whole(false, true);
          break;
      }
    } else {
      std::vector<char> seen(m, 0);
      for (int start = 0; start < m; ++start) {
        if (seen[start]) continue;
        outs.emplace_back();
        int c = start;
        for (int steps = 0;; ++steps) {
          if (steps > m || seen[c]) return false;
          seen[c] = 1;
          bool enters = FCrossings[c].AEnters;
          bool alongA = op == TClipOp::Intersection ? enters : !enters;
          bool backwards = op == TClipOp::Difference && !alongA;
          c = Piece(c, alongA, backwards, outs.back());
          if (c == start) break;
        }
      }
    }
    std::vector<TTaggedRing> rings(outs.size());
    std::vector<double> areas(outs.size());
    for (std::size_t k = 0; k < outs.size(); ++k)
      if (!Close(outs[k], rings[k], areas[k])) return false;
    if (!Clear(outs, rings)) return false;
    result.clear();
    std::vector<TTaggedRing> holes;
    for (std::size_t k = 0; k < outs.size(); ++k) {
      TTaggedRing& ring = rings[k];
      double area = areas[k];
      if (area > 0) {
        TTaggedPolygon p;
        p.Outer = std::move(ring);
        p.Area = area;
        result.push_back(std::move(p));
      } else {
        holes.push_back(std::move(ring));
      }
    }
    // Holes come only from a union, or from a ring lying inside the other: one outer then.
    // The engine's order among several holes is its own, so those stay with it.
    if (!holes.empty()) {
      if (result.size() != 1 || holes.size() != 1) return false;
      result[0].Area += AreaOfSegs(holes[0].Edges);
      result[0].Holes = std::move(holes);
    }
    std::stable_sort(
        result.begin(), result.end(),
        [](const TTaggedPolygon& a, const TTaggedPolygon& b) { return a.Area > b.Area; });
    // Pieces of (nearly) equal area: the engine's order among them is its own.
    for (std::size_t k = 1; k < result.size(); ++k)
      if (result[k - 1].Area - result[k].Area <= 1e-9 * result[k - 1].Area) return false;
    return true;
  }

  const TTaggedRing &FA, &FB;
  double FTol;
  int FNa = 0, FNb = 0;
  double FUnit = 0, FMargin = 0, FMargin2 = 0;
  TWalkStore& FStore;
  std::vector<TCrossing>& FCrossings;
  std::vector<int>&FOrderA, &FOrderB, &FPosA, &FPosB;
};

}  // namespace

bool ClipByCrossings(const std::vector<TTaggedRing>& subject, const std::vector<TTaggedRing>& clip,
                     TClipOp op, TClipFill fill, double tol, std::vector<TTaggedPolygon>& result) {
  if (!gCrossingWalk || fill != TClipFill::NonZero || subject.size() != 1 || clip.size() != 1 ||
      !(tol > 0))
    return false;
  std::vector<TTaggedPolygon> r;
  if (!TWalk(subject[0], clip[0], tol).Run(op, r)) return false;
  result = std::move(r);
  return true;
}

}  // namespace detail
}  // namespace geom
