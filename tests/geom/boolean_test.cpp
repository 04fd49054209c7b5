/*
 * Checks union, intersection and difference of plane outlines made of lines and arcs, first on
 * shapes whose areas can be worked out by hand, then on seeded random pairs. Results are judged by
 * area, outline count, CheckOutlines returning an empty string and, in the fixed cases, the edge
 * source map, which holds one entry per result edge. The random test has no known areas, so it
 * relies on identities linking the three results. RandomBoolOutline redraws until an outline
 * passes the validity check, so those identities are tested on valid input only.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/plane_test_util.h"
#include "geom/position.h"
#include "geom/transform2d.h"

namespace geom {
namespace {

using test::CCW;
using test::CheckOutlines;
using test::Multi;
using test::Poly;
using test::Rect;

// The arc belongs to the vertex where its edge starts, so edge 2 is a half circle of radius 50
// from (100, 100) over the top to (0, 100). The area is 10000 + 1250 pi.
THVNPolygon2d BoolDShape(double dx) {
  THVNPolygon2d p = Poly({{0, 0}, {100, 0}, {100, 100, CCW, 50}, {0, 100}});
  THVNMoveFunc2d::Move(p, {dx, 0});
  return p;
}

TEST(PlaneBoolean, UnitedArcSlabsKeepTheirArcsAndSayWhereEachEdgeCameFrom) {
  THVNPolygon2d a = BoolDShape(0), b = BoolDShape(50);
  TEdgeSourceMap map;
  THVNMultiPolygon2d u = THVNIntersectFunc2d::MergePolygon(a, b, &map);
  ASSERT_EQ(u.GetCount(), 1);
  EXPECT_EQ(CheckOutlines(u), "");
  // Lens of two radius-50 circles 50 apart, upper half, plus the shared 50 x 100 block.
  double lens = 2 * 2500 * std::acos(0.5) - 25 * std::sqrt(7500.0);
  // Both shapes less what they share: 27853.98 - (5000 + 1535.46) = 21318.52.
  double expected = 2 * (10000 + kPi * 1250) - (5000 + lens / 2);
  EXPECT_NEAR(u.Area(), expected, 1e-6);
  ASSERT_EQ(static_cast<int>(map.size()), u.GetEdgeCount());
  int arcs = 0;
  for (int k = 0; k < u.GetEdgeCount(); ++k) {
    // Indexing item 0 with the overall edge number k works only because the union was asserted to
    // be a single outline.
    const THVNVertex2d& v = u.GetItems(0).Vertex(k);
    detail::TSeg src = (map[k].Operand == 0 ? a : b).EdgeSeg(map[k].Edge);
    detail::TSeg got = u.EdgeSeg(k);
    EXPECT_EQ(got.Arc, src.Arc) << k;
    EXPECT_LE(src.Distance(got.MidPoint(), false), 1e-9) << k;  // lies on its source edge
    if (v.IsArc()) {
      ++arcs;
      EXPECT_EQ(map[k].Edge, 2);
      EXPECT_EQ(v.ArcType, CCW);
      EXPECT_DOUBLE_EQ(v.Radius, 50);
      EXPECT_NEAR(got.C.DistanceTo(src.C), 0, 1e-9);
    }
  }
  // The half circles cross at x = 75, and each keeps one piece outside the other shape.
  EXPECT_EQ(arcs, 2);
}

TEST(PlaneBoolean, ASquareLessADiscHasAnArcHole) {
  TEdgeSourceMap map;
  THVNMultiPolygon2d d = THVNIntersectFunc2d::SubPolygon(
      Rect(0, 0, 100, 100), THVNPolygon2d::FromCircle({50, 50}, 20), &map);
  // A hole counts as an outline of its own: item 0 is the square, item 1 the hole.
  ASSERT_EQ(d.GetCount(), 2);
  EXPECT_EQ(CheckOutlines(d), "");
  EXPECT_NEAR(d.Area(), 10000 - 400 * kPi, 1e-6);
  EXPECT_TRUE(d.IsHoleAt(1));
  const THVNPolygon2d& hole = d.GetItems(1);
  ASSERT_EQ(hole.Count(), 2);
  for (int k = 0; k < 2; ++k) {
    // A hole runs against its outer, so the disc's arcs come back clockwise.
    EXPECT_EQ(hole.Vertex(k).ArcType, THVNArcType::CW);
    EXPECT_DOUBLE_EQ(hole.Vertex(k).Radius, 20);
    // Map entries run through the outlines in order, so the square's four edges take 0 to 3 and
    // the hole's arcs 4 and 5.
    EXPECT_EQ(map[4 + k].Operand, 1);
  }
  EXPECT_EQ(map[0].Operand, 0);
}

TEST(PlaneBoolean, FixturesOfDegenerateAndTouchingInput) {
  THVNPolygon2d inner = Rect(2, 2, 8, 8);
  // Turned clockwise, the inner square cancels area in a merge: 100 - 36 = 64, with the hole as
  // second outline. Left counter-clockwise, it is simply absorbed and the area stays 100.
  inner.Reverse();
  // Holds a repeated corner at (10, 0) and a zero-width spike up to (5, 15); neither adds area, so
  // 100 must remain.
  THVNPolygon2d spiky =
      Poly({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 15}, {5, 10}, {0, 10}});
  enum class TOp { Int, Sub, Merge };
  struct {
    const char* Name;
    THVNPolygon2d A, B;
    TOp Op;
    int Count;
    double Area;
  } cases[] = {
      {"overlapping squares meet", Rect(0, 0, 10, 10), Rect(5, 5, 15, 15), TOp::Int, 1, 25},
      {"edge to edge union", Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), TOp::Merge, 1, 200},
      {"corner to corner union", Rect(0, 0, 10, 10), Rect(10, 10, 20, 20), TOp::Merge, 2, 200},
      {"apart union", Rect(0, 0, 10, 10), Rect(30, 0, 40, 10), TOp::Merge, 2, 200},
      {"collinear halves", Rect(0, 0, 10, 10), Rect(0, 5, 10, 15), TOp::Sub, 1, 50},
      {"itself less itself", Rect(0, 0, 10, 10), Rect(0, 0, 10, 10), TOp::Sub, 0, 0},
      {"apart meet", Rect(0, 0, 10, 10), Rect(30, 0, 40, 10), TOp::Int, 0, 0},
      {"sliver thinner than tol", Rect(0, 0, 10, 10), Rect(10 - 0.0001, 0, 20, 10), TOp::Int, 0, 0},
      {"repeated vertex and spike", spiky, Rect(-5, -5, 20, 20), TOp::Int, 1, 100},
      {"clockwise inner subtracts", Rect(0, 0, 10, 10), inner, TOp::Merge, 2, 64},
      {"same orientation unites", Rect(0, 0, 10, 10), Rect(2, 2, 8, 8), TOp::Merge, 1, 100},
      {"far from the origin", Rect(1e9, 1e9, 1e9 + 10, 1e9 + 10),
       Rect(1e9 + 5, 1e9 + 5, 1e9 + 15, 1e9 + 15), TOp::Int, 1, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TEdgeSourceMap map;
    THVNMultiPolygon2d r = c.Op == TOp::Int   ? THVNIntersectFunc2d::IntPolygon(c.A, c.B, &map)
                           : c.Op == TOp::Sub ? THVNIntersectFunc2d::SubPolygon(c.A, c.B, &map)
                                              : THVNIntersectFunc2d::MergePolygon(c.A, c.B, &map);
    EXPECT_EQ(r.GetCount(), c.Count);
    // The bound is far below the sliver case's true overlap of 0.0001 x 10 = 0.001, so that
    // overlap has to vanish entirely, not just come out small.
    EXPECT_NEAR(r.Area(), c.Area, 1e-9);
    EXPECT_EQ(CheckOutlines(r), "");
    EXPECT_EQ(static_cast<int>(map.size()), r.GetEdgeCount());
    for (const TEdgeSource& s : map) EXPECT_GE(s.Edge, 0);
  }
  // Two holes that touch become one.
  THVNMultiPolygon2d cut = THVNIntersectFunc2d::SubPolygon(
      Multi({Rect(0, 0, 30, 10)}), Multi({Rect(5, 2, 10, 8), Rect(10, 2, 15, 8)}));
  // The holes share the edge x = 10, so one outer and one joined 10 x 6 hole are left.
  ASSERT_EQ(cut.GetCount(), 2);
  EXPECT_NEAR(cut.Area(), 300 - 60, 1e-9);
  EXPECT_EQ(CheckOutlines(cut), "");
  // Many outlines at once.
  THVNMultiPolygon2d r1 = Multi({Rect(0, 0, 10, 10)}), r2 = Multi({Rect(5, 0, 15, 10)}),
                     r3 = Multi({Rect(50, 0, 60, 10)});
  TEdgeSourceMap map;
  THVNMultiPolygon2d all = THVNIntersectFunc2d::MergePolygons({&r1, &r2, &r3}, &map);
  EXPECT_EQ(all.GetCount(), 2);
  EXPECT_NEAR(all.Area(), 250, 1e-9);
  // Operand is the position in the input list. The third square stands apart, so its edges form a
  // whole outline, which may come first or last.
  EXPECT_EQ(map.back().Operand == 2 || map.front().Operand == 2, true);
}

TEST(PlaneBoolean, OutlinesWithNonFiniteVerticesAreLeftOutNotFollowed) {
  THVNPolygon2d bad = Rect(0, 0, 10, 10);
  bad.Vertex(2).Pt = {std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()};
  THVNPolygon2d good = Rect(5, 5, 15, 15);
  // Dropping the bad outline leaves the good square's 100 alone.
  EXPECT_NEAR(THVNIntersectFunc2d::MergePolygon(bad, good).Area(), 100, 1e-9);
  EXPECT_EQ(THVNIntersectFunc2d::IntPolygon(bad, good).GetCount(), 0);
  EXPECT_NEAR(THVNIntersectFunc2d::SubPolygon(good, bad).Area(), 100, 1e-9);
  EXPECT_FALSE(SharesArea(THVNPositionFunc2d::PolyPolyPosition(bad, good)));
  EXPECT_FALSE(SharesArea(THVNPositionFunc2d::PolyPolyPosition(good, bad)));
  THVNPolygon2d offset;
  std::vector<int> map;
  EXPECT_FALSE(THVNOffsetFunc2d::Offset(bad, {1, 1, 1, 1}, offset, map));
}

// A random star-shaped outline, some edges bulging out or in as arcs.
THVNPolygon2d RandomBoolOutline(std::mt19937& rng, THVNVector2d centre) {
  std::uniform_real_distribution<double> unit(0, 1);
  for (;;) {
    int n = 3 + static_cast<int>(unit(rng) * 8);
    std::vector<double> angles;
    for (int k = 0; k < n; ++k) angles.push_back(unit(rng) * kTwoPi);
    // Corners taken in order of angle run counter-clockwise round the centre, which gives the
    // positive area asked for below.
    std::sort(angles.begin(), angles.end());
    std::vector<THVNVector2d> pts;
    for (double a : angles) {
      double r = 20 + unit(rng) * 80;
      // Snap some points to a coarse grid so that edges of the two operands coincide.
      THVNVector2d p = centre + THVNVector2d{std::cos(a), std::sin(a)} * r;
      // Snapping can move a corner past its neighbour's angle, one reason the finished outline is
      // checked for validity.
      if (unit(rng) < 0.3) p = {std::round(p.X / 10) * 10, std::round(p.Y / 10) * 10};
      pts.push_back(p);
    }
    THVNPolygon2d poly;
    for (int k = 0; k < n; ++k) {
      double chord = pts[k].DistanceTo(pts[(k + 1) % n]);
      double pick = unit(rng);
      // About 20% of edges become CCW arcs and 15% CW. The radius is 1.05 to 4.05 times half the
      // chord, since an arc with less than half the chord could not reach both ends; a chord of
      // 100 gives 52.5 to 202.5.
      if (pick < 0.35 && chord > 1)
        poly.AddArcPoint(pts[k], pick < 0.2 ? CCW : THVNArcType::CW,
                         chord / 2 * (1.05 + unit(rng) * 3));
      else
        poly.AddLinePoint(pts[k]);
    }
    if (poly.Area() > 100 && THVNIntersectFunc2d::PolyValidState(poly) == TPolyValidState::Valid)
      return poly;
  }
}

TEST(PlaneBoolean, RandomOutlinesKeepTheAreaIdentitiesAndStayValid) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> shift(-60, 60);
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
      THVNPolygon2d a = RandomBoolOutline(rng, {0, 0});
      // Now and then the second operand is the first itself, or the first turned around.
      THVNPolygon2d b = round % 10 == 0 ? a : RandomBoolOutline(rng, {shift(rng), shift(rng)});
      if (round % 10 == 5) {
        b = a;
        b.Reverse();
      }
      // The reversed copy has negative signed area, hence the absolute value.
      double areaA = a.Area(), areaB = std::fabs(b.Area());
      // Allows an error of one tolerance width along both outlines, so the slack grows with their
      // length.
      double slack = kTolerance * (a.Perimeter() + b.Perimeter());
      THVNMultiPolygon2d u = THVNIntersectFunc2d::MergePolygon(a, b);
      THVNMultiPolygon2d i = THVNIntersectFunc2d::IntPolygon(a, b);
      THVNMultiPolygon2d d = THVNIntersectFunc2d::SubPolygon(a, b);
      // Merging a with its reversed copy would cancel instead of unite, breaking the sum below, so
      // the union is taken of a with itself.
      if (round % 10 == 5) u = THVNIntersectFunc2d::MergePolygon(Multi({a}), Multi({a}));
      // What the operands share is counted once in the union and once in the intersection, so
      // together they equal both areas.
      EXPECT_NEAR(u.Area() + i.Area(), areaA + areaB, slack) << a.SaveToString() << "\n"
                                                             << b.SaveToString();
      EXPECT_NEAR(d.Area(), areaA - i.Area(), slack) << a.SaveToString() << "\n"
                                                     << b.SaveToString();
      for (const THVNMultiPolygon2d* r : {&u, &i, &d}) EXPECT_EQ(CheckOutlines(*r), "");
    }
  }
}

}  // namespace
}  // namespace geom
