// The walk along the crossings of two outlines against the clipping engine: wherever the walk
// answers, its rings are the engine's, edge for edge, tag for tag (each ring may start at
// another corner); where it cannot vouch for that it leaves the case to the engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geom/impl/clip_engine.h"
#include "geom/intersect.h"
#include "geom/plane_test_util.h"
#include "geom/polygon.h"

namespace geom {
namespace {

using detail::TClipFill;
using detail::TClipOp;
using detail::TTaggedPolygon;
using detail::TTaggedRing;
using test::Poly;
using test::Rect;

constexpr TClipOp kOps[] = {TClipOp::Intersection, TClipOp::Union, TClipOp::Difference};

const char* OpName(TClipOp op) {
  return op == TClipOp::Intersection ? "intersection"
         : op == TClipOp::Union      ? "union"
                                     : "difference";
}

// The operand ring as the outline Booleans build it: counter-clockwise, tags from tagBase.
TTaggedRing RingOf(const THVNPolygon2d& p, int tagBase) {
  TTaggedRing r;
  r.Edges = p.EdgeSegs();
  for (int k = 0; k < p.Count(); ++k) r.Tags.push_back(tagBase + k);
  if (detail::AreaOfSegs(r.Edges) < 0) {
    std::reverse(r.Edges.begin(), r.Edges.end());
    std::reverse(r.Tags.begin(), r.Tags.end());
    for (detail::TSeg& s : r.Edges) s = s.Reversed();
  }
  return r;
}

bool SameSeg(const detail::TSeg& a, const detail::TSeg& b) {
  return a.A == b.A && a.B == b.B && a.Arc == b.Arc &&
         (!a.Arc || (a.C == b.C && a.R == b.R && a.Sweep == b.Sweep));
}

// The same ring edge for edge (exactly) and tag for tag, starting anywhere.
bool SameRing(const TTaggedRing& a, const TTaggedRing& b) {
  std::size_t n = a.Edges.size();
  if (b.Edges.size() != n || a.Tags.size() != n || b.Tags.size() != n) return false;
  for (std::size_t shift = 0; shift < n; ++shift) {
    bool same = true;
    for (std::size_t k = 0; k < n && same; ++k)
      same = SameSeg(a.Edges[k], b.Edges[(k + shift) % n]) && a.Tags[k] == b.Tags[(k + shift) % n];
    if (same) return true;
  }
  return false;
}

std::string Compare(const std::vector<TTaggedPolygon>& walk,
                    const std::vector<TTaggedPolygon>& engine) {
  if (walk.size() != engine.size())
    return "pieces " + std::to_string(walk.size()) + " vs " + std::to_string(engine.size());
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const TTaggedPolygon &w = walk[i], &e = engine[i];
    if (!SameRing(w.Outer, e.Outer)) {
      for (auto* r : {&w.Outer, &e.Outer}) {
        fprintf(stderr, "ring area %.17g\n", r == &w.Outer ? w.Area : e.Area);
        for (std::size_t k = 0; k < r->Edges.size(); ++k)
          fprintf(stderr, "  %.17g %.17g tag %d arc %d\n", r->Edges[k].A.X, r->Edges[k].A.Y,
                  r->Tags[k], r->Edges[k].Arc);
      }
      return "outer of piece " + std::to_string(i);
    }
    if (w.Holes.size() != e.Holes.size()) return "holes of piece " + std::to_string(i);
    for (std::size_t h = 0; h < w.Holes.size(); ++h)
      if (!SameRing(w.Holes[h], e.Holes[h])) return "hole of piece " + std::to_string(i);
    if (std::fabs(w.Area - e.Area) > 1e-9 * std::fabs(e.Area)) return "area";
  }
  return "";
}

struct TOutcome {
  bool Walked = false;
  std::string Difference;  // empty: the same as the engine's
};

TOutcome CheckWalk(const THVNPolygon2d& a, const THVNPolygon2d& b, TClipOp op,
                   double tol = kTolerance) {
  std::vector<TTaggedRing> ra{RingOf(a, 0)}, rb{RingOf(b, a.Count())};
  TOutcome out;
  std::vector<TTaggedPolygon> walk;
  out.Walked = detail::ClipByCrossings(ra, rb, op, TClipFill::NonZero, tol, walk);
  SetCrossingWalk(false);
  bool ok = true;
  std::vector<TTaggedPolygon> engine = detail::ClipRings(ra, rb, op, TClipFill::NonZero, tol, &ok);
  SetCrossingWalk(true);
  if (out.Walked) out.Difference = ok ? Compare(walk, engine) : "the engine failed";
  return out;
}

THVNPolygon2d Turned(THVNPolygon2d p, THVNVector2d about, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < p.Count(); ++i) {
    THVNVector2d v = p.Vertex(i).Pt - about;
    p.Vertex(i).Pt = about + THVNVector2d{v.X * c - v.Y * s, v.X * s + v.Y * c};
  }
  return p;
}

// A star-shaped outline of n corners about centre (simple by construction), corners rounded
// to multiples of grid when grid > 0, one arc edge when arc.
THVNPolygon2d Star(std::mt19937& rng, int n, THVNVector2d centre, double radius, double grid,
                   bool arc) {
  std::uniform_real_distribution<double> turn(0, kTwoPi), reach(0.4, 1.0);
  std::vector<double> angles(n);
  for (double& t : angles) t = turn(rng);
  std::sort(angles.begin(), angles.end());
  THVNPolygon2d p;
  for (int k = 0; k < n; ++k) {
    THVNVector2d v =
        centre + THVNVector2d{std::cos(angles[k]), std::sin(angles[k])} * (radius * reach(rng));
    if (grid > 0) v = {std::round(v.X / grid) * grid, std::round(v.Y / grid) * grid};
    if (arc && k == 0)
      p.AddArcPoint(v, THVNArcType::CCW, radius * 2);
    else
      p.AddLinePoint(v);
  }
  return p;
}

TEST(CrossingWalk, HandCasesAgreeWithTheEngineAndItsAreas) {
  const THVNPolygon2d square = Rect(0, 0, 100, 100);
  struct TCase {
    const char* Name;
    THVNPolygon2d B;
    bool Walks;
    double Area[3];  // intersection, union, difference
    double Slack;
  };
  const TCase cases[] = {
      {"inside", Rect(20, 30, 60, 70), true, {1600, 10000, 8400}, 1e-6},
      {"around", Rect(-10, -10, 110, 110), true, {10000, 14400, 0}, 1e-6},
      {"apart", Rect(200, 0, 250, 40), true, {0, 12000, 10000}, 1e-6},
      {"crossing", Rect(50, 20, 150, 60), true, {2000, 12000, 8000}, 1e-6},
      {"same", square, false, {10000, 10000, 0}, 1e-6},
      {"edge on edge", Rect(100, 20, 150, 60), false, {0, 12000, 10000}, 1e-6},
      {"corner on corner", Rect(100, 100, 150, 150), false, {0, 12500, 10000}, 1e-6},
      {"corner on an edge",
       Poly({{100, 50}, {150, 0}, {150, 100}}),
       false,
       {0, 12500, 10000},
       1e-6},
      {"edge along part of an edge", Rect(50, 100, 150, 130), false, {0, 13000, 10000}, 1e-6},
      {"inside, touching", Rect(0, 20, 40, 60), false, {1600, 10000, 8400}, 1e-6},
      // A gap below the tolerance: whatever the engine makes of it, within the gap's area.
      {"a hair apart", Rect(100.0005, 20, 150, 60), false, {0, 12000, 10000}, 0.05},
  };
  for (const TCase& c : cases) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::string(c.Name) + ", " + OpName(kOps[k]));
      TOutcome o = CheckWalk(square, c.B, kOps[k]);
      EXPECT_EQ(o.Walked, c.Walks);
      EXPECT_EQ(o.Difference, "");
    }
    // Through the public calls, walk on and off, and against the areas worked by hand.
    THVNMultiPolygon2d on[3] = {THVNIntersectFunc2d::IntPolygon(square, c.B),
                                THVNIntersectFunc2d::MergePolygon(square, c.B),
                                THVNIntersectFunc2d::SubPolygon(square, c.B)};
    SetCrossingWalk(false);
    THVNMultiPolygon2d off[3] = {THVNIntersectFunc2d::IntPolygon(square, c.B),
                                 THVNIntersectFunc2d::MergePolygon(square, c.B),
                                 THVNIntersectFunc2d::SubPolygon(square, c.B)};
    SetCrossingWalk(true);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::string(c.Name) + ", public " + OpName(kOps[k]));
      EXPECT_EQ(on[k].GetCount(), off[k].GetCount());
      EXPECT_NEAR(on[k].Area(), off[k].Area(), 1e-9);
      EXPECT_NEAR(on[k].Area(), c.Area[k], c.Slack);
    }
  }
}

// The diamond against the square: eight crossings, four corners cut off each way.
TEST(CrossingWalk, EightCrossingsGiveFourPiecesAndAHoledUnion) {
  THVNPolygon2d square = Rect(0, 0, 100, 100);
  THVNPolygon2d diamond = Poly({{50, -20}, {120, 50}, {50, 120}, {-20, 50}});
  // The diamond's area is 2 * 70²; each of its corners beyond the square is a triangle of
  // height 20 and base 40 (400); each square corner outside it a triangle of legs 30 (450).
  THVNMultiPolygon2d i = THVNIntersectFunc2d::IntPolygon(square, diamond);
  THVNMultiPolygon2d u = THVNIntersectFunc2d::MergePolygon(square, diamond);
  THVNMultiPolygon2d d = THVNIntersectFunc2d::SubPolygon(square, diamond);
  EXPECT_NEAR(i.Area(), 10000 - 4 * 450, 1e-6);
  EXPECT_NEAR(u.Area(), 10000 + 4 * 400, 1e-6);
  ASSERT_EQ(d.GetCount(), 4);
  EXPECT_NEAR(d.Area(), 4 * 450, 1e-6);
  for (TClipOp op : kOps) {
    TOutcome o = CheckWalk(square, diamond, op);
    // The difference's four pieces are equal: the engine's order among them is its own.
    EXPECT_EQ(o.Walked, op != TClipOp::Difference) << OpName(op);
    EXPECT_EQ(o.Difference, "") << OpName(op);
  }
  // Moved off the middle, the four corners left differ: legs 35, 31, 25 and 29.
  THVNPolygon2d offCentre = Poly({{52, -17}, {122, 53}, {52, 123}, {-18, 53}});
  TOutcome o = CheckWalk(square, offCentre, TClipOp::Difference);
  EXPECT_TRUE(o.Walked);
  EXPECT_EQ(o.Difference, "");
  THVNMultiPolygon2d corners = THVNIntersectFunc2d::SubPolygon(square, offCentre);
  ASSERT_EQ(corners.GetCount(), 4);
  EXPECT_NEAR(corners.GetItems(0).Area(), 35 * 35 / 2.0, 1e-6);
  EXPECT_NEAR(corners.GetItems(3).Area(), 25 * 25 / 2.0, 1e-6);
  // Two combs whose teeth interleave: the union closes holes between them.
  THVNPolygon2d lower = Poly({{0, 0},
                              {100, 0},
                              {100, 60},
                              {80, 60},
                              {80, 20},
                              {60, 20},
                              {60, 60},
                              {40, 60},
                              {40, 20},
                              {20, 20},
                              {20, 60},
                              {0, 60}});
  THVNPolygon2d upper = Poly({{-10, 50}, {110, 50}, {110, 90}, {-10, 90}});
  o = CheckWalk(lower, upper, TClipOp::Union);
  // Two holes: the engine's order among them is its own, so the walk declines.
  EXPECT_FALSE(o.Walked);
  THVNPolygon2d oneTooth =
      Poly({{0, 0}, {100, 0}, {100, 60}, {60, 60}, {60, 20}, {40, 20}, {40, 60}, {0, 60}});
  o = CheckWalk(oneTooth, upper, TClipOp::Union);
  EXPECT_TRUE(o.Walked);
  EXPECT_EQ(o.Difference, "");
  // 5,200 + 4,800 less their common 800; the notch below the bar is the hole.
  THVNMultiPolygon2d joined = THVNIntersectFunc2d::MergePolygon(oneTooth, upper);
  ASSERT_EQ(joined.GetCount(), 2);
  EXPECT_TRUE(joined.IsHoleAt(1));
  EXPECT_NEAR(joined.Area(), 9200, 1e-6);
}

// Random outline pairs: general position, corners on a coarse grid (shared corners, edges
// along edges), near-copies moved or turned by about the tolerance, turned copies, arcs.
TEST(CrossingWalk, RandomPairsMatchTheEngine) {
  std::mt19937 rng(2512);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> corners(3, 40);
  const double nudges[] = {0, 0.0002, 0.0009, 0.0011, 0.003, 0.02, 1};
  int walked = 0, cases = 0, general = 0, generalWalked = 0;
  for (int round = 0; round < 1500; ++round) {
    int kind = round % 5;
    double r = 100 + 900 * unit(rng);
    THVNVector2d c{unit(rng) * 1e5, unit(rng) * 1e5};
    double grid = kind == 1 ? r / 4 : 0;
    THVNPolygon2d a = Star(rng, corners(rng), c, r, grid, kind == 4 && round % 2);
    THVNPolygon2d b;
    if (kind == 2 || kind == 3) {
      double nudge = nudges[round % 7];
      b = kind == 2 ? a : Turned(a, c + THVNVector2d{r, 0}, nudge / r);
      if (kind == 2)
        for (int i = 0; i < b.Count(); ++i) b.Vertex(i).Pt += THVNVector2d{nudge, -nudge * 0.5};
      if (round % 3 == 0) b = Turned(b, c, unit(rng) * kTwoPi);  // and turned right round
    } else {
      THVNVector2d off{(unit(rng) - 0.5) * 2 * r, (unit(rng) - 0.5) * 2 * r};
      b = Star(rng, corners(rng), c + off, r * (0.3 + unit(rng)), grid, kind == 4);
      b = Turned(b, c, unit(rng) * kTwoPi * (kind != 1));
    }
    double tol = round % 4 == 0 ? 1e-6 : kTolerance;
    for (TClipOp op : kOps) {
      TOutcome o = CheckWalk(a, b, op, tol);
      ++cases;
      walked += o.Walked;
      if (kind == 0) ++general, generalWalked += o.Walked;
      ASSERT_EQ(o.Difference, "") << "round " << round << ", " << OpName(op) << "\na "
                                  << a.SaveToString() << "\nb " << b.SaveToString();
    }
  }
  // The walk carries most outlines in general position and some of the rest.
  EXPECT_GT(generalWalked, general * 3 / 4);
  EXPECT_GT(walked, cases / 4);
}

// Large smooth outlines crossing a few times (what the walk is for), and jagged ones
// crossing thousands of times.
TEST(CrossingWalk, LargeOutlinesMatchTheEngine) {
  auto wavy = [](int n, THVNVector2d centre, unsigned seed, bool jagged) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.002, 0.002), spike(-0.15, 0.15);
    THVNPolygon2d p;
    for (int k = 0; k < n; ++k) {
      double t = kTwoPi * k / n;
      double r = 1000 * (jagged ? 1 + spike(rng)
                                : 1 + 0.1 * std::sin(13 * t + seed) + 0.02 * std::sin(157 * t) +
                                      jitter(rng));
      p.AddLinePoint(centre + THVNVector2d{std::cos(t), std::sin(t)} * r);
    }
    return p;
  };
  for (bool jagged : {false, true}) {
    THVNPolygon2d a = wavy(jagged ? 600 : 5000, {0, 0}, 1, jagged);
    THVNPolygon2d b = wavy(jagged ? 600 : 5000, {300, 200}, 2, jagged);
    for (TClipOp op : kOps) {
      TOutcome o = CheckWalk(a, b, op);
      EXPECT_EQ(o.Difference, "") << OpName(op);
      if (!jagged) {
        EXPECT_TRUE(o.Walked) << OpName(op);
      }
    }
  }
}

}  // namespace
}  // namespace geom
