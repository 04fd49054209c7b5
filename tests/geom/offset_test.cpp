#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geom/offset.h"
#include "geom/plane_test_util.h"
#include "geom/position.h"

namespace geom {
namespace {

using test::CCW;
using test::ExpectNear;
using test::Multi;
using test::Poly;
using test::Rect;

// 100 x 100 with a notch 10 wide and 5 deep in the top edge (edges 3, 4, 5).
THVNPolygon2d Notched() {
  return Poly({{0, 0}, {100, 0}, {100, 100}, {55, 100}, {55, 95}, {45, 95}, {45, 100}, {0, 100}});
}

TEST(PlaneOffset, PerEdgeDistancesMoveEachEdgeOutwardAndMapTheirSources) {
  THVNPolygon2d result;
  std::vector<int> map;
  // Bottom 10, right 20, top 30, left 40.
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Rect(0, 0, 100, 50), {10, 20, 30, 40}, result, map));
  ASSERT_EQ(result.Count(), 4);
  ExpectNear(result.Point(0), {-40, -10});
  ExpectNear(result.Point(1), {120, -10});
  ExpectNear(result.Point(2), {120, 80});
  ExpectNear(result.Point(3), {-40, 80});
  EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3}));

  // The same outline running clockwise: outward still grows it, numbers stay its own.
  THVNPolygon2d hole = Rect(0, 0, 100, 50);
  hole.Reverse();  // edges: top, right, bottom, left
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(hole, {30, 20, 10, 40}, result, map));
  EXPECT_TRUE(result.IsClockwise());
  EXPECT_NEAR(result.Area(), -160.0 * 90, 1e-9);
  for (int k = 0; k < result.Count(); ++k) {
    ASSERT_GE(map[k], 0);
    detail::TSeg src = hole.EdgeSeg(map[k]), got = result.EdgeSeg(k);
    EXPECT_NEAR((got.B - got.A).Normal().InnerProduct((src.B - src.A).Normal()), 1, 1e-12) << k;
  }

  // Zero distances give the polygon back, numbered as it was.
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Notched(), {}, result, map));
  EXPECT_EQ(result, Notched());
  EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(PlaneOffset, AnArcEdgeOffsetsToAConcentricArc) {
  THVNPolygon2d d = Poly({{0, 0}, {100, 0}, {100, 100, CCW, 50}, {0, 100}});
  THVNPolygon2d result;
  std::vector<int> map;
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(d, {10, 10, 10, 10}, result, map));
  ASSERT_EQ(result.Count(), 4);
  EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3}));
  const THVNVertex2d& top = result.Vertex(2);
  ASSERT_TRUE(top.IsArc());
  EXPECT_EQ(top.ArcType, CCW);
  EXPECT_NEAR(top.Radius, 60, 1e-9);
  ExpectNear(top.Pt, {110, 100});
  ExpectNear(result.EdgeSeg(2).C, {50, 100});
  EXPECT_NEAR(result.Area(), 120.0 * 110 + kPi * 3600 / 2, 1e-6);
}

TEST(PlaneOffset, ArcCornersCloseOpeningCornersWithCreatedEdges) {
  THVNPolygon2d result;
  std::vector<int> map;
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Rect(0, 0, 10, 10), {1, 1, 1, 1}, result, map, true));
  EXPECT_EQ(map, (std::vector<int>{0, -1, 1, -1, 2, -1, 3, -1}));
  EXPECT_NEAR(result.Area(), 100 + 40 + kPi, 1e-9);
  for (int k = 1; k < 8; k += 2) {
    EXPECT_TRUE(result.Vertex(k).IsArc());
    EXPECT_NEAR(result.Vertex(k).Radius, 1, 1e-12);
  }
  // Without them the corners are mitred.
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Rect(0, 0, 10, 10), {1, 1, 1, 1}, result, map));
  EXPECT_NEAR(result.Area(), 144, 1e-9);
  // Parallel neighbours at different distances cannot meet: a created step joins them.
  THVNPolygon2d split = Poly({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(split, {1, 3, 1, 1, 1}, result, map));
  EXPECT_EQ(map, (std::vector<int>{0, -1, 1, 2, 3, 4}));
  EXPECT_NEAR(result.Area(), 12.0 * 12 + 6 * 2, 1e-9);
  EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(result), TPolyValidState::Valid);
}

TEST(PlaneOffset, VanishingEdgesAndCollapsesGiveValidResults) {
  THVNPolygon2d result;
  std::vector<int> map;
  // Outward by 10 the notch closes: its three edges are gone.
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Notched(), std::vector<double>(8, 10), result, map));
  EXPECT_NEAR(result.Area(), 120.0 * 120, 1e-6);
  EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(result), TPolyValidState::Valid);
  for (int gone : {3, 4, 5}) EXPECT_EQ(std::count(map.begin(), map.end(), gone), 0) << gone;
  for (int kept : {0, 1, 2, 6, 7}) EXPECT_GE(std::count(map.begin(), map.end(), kept), 1) << kept;

  // Inward, a dumbbell falls apart into its two ends; the first of the largest is kept.
  THVNPolygon2d dumbbell = Poly({{0, 0},
                                 {100, 0},
                                 {100, 45},
                                 {150, 45},
                                 {150, 0},
                                 {250, 0},
                                 {250, 100},
                                 {150, 100},
                                 {150, 55},
                                 {100, 55},
                                 {100, 100},
                                 {0, 100}});
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(dumbbell, std::vector<double>(12, -10), result, map));
  EXPECT_NEAR(result.Area(), 80.0 * 80, 1e-6);
  EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(result), TPolyValidState::Valid);

  EXPECT_FALSE(THVNOffsetFunc2d::Offset(Rect(0, 0, 10, 10), {-6, -6, -6, -6}, result, map));
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_FALSE(THVNOffsetFunc2d::Offset(Poly({{0, 0}, {10, 0}, {20, 0}}), {1, 1, 1}, result, map));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (THVNOffsetFunc2d::Offset(Rect(0, 0, 10, 10), {nan, 1, 1, 1}, result, map)) {
    EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(result), TPolyValidState::Valid);
  }
}

TEST(PlaneOffset, OneDistanceGrowsOutersAndShrinksHoles) {
  THVNMultiPolygon2d framed =
      Multi({Rect(0, 0, 100, 100), THVNPolygon2d::FromCircle({50, 50}, 20, true)});
  THVNMultiPolygon2d result;
  std::vector<int> map;
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(framed, 5, result, true, &map));
  ASSERT_EQ(result.GetCount(), 2);
  EXPECT_NEAR(result.Area(), 110.0 * 110 - kPi * 225, 1e-6);
  EXPECT_TRUE(result.IsHoleAt(1));
  EXPECT_NEAR(result.GetItems(1).Vertex(0).Radius, 15, 1e-9);
  ASSERT_EQ(static_cast<int>(map.size()), result.GetEdgeCount());
  for (int k = 0; k < 4; ++k) EXPECT_LT(map[k], 4);
  for (int k = 4; k < result.GetEdgeCount(); ++k) EXPECT_GE(map[k], 4);
  // Shrunk by 25 the outer lies wholly in the grown hole: nothing remains.
  EXPECT_FALSE(THVNOffsetFunc2d::Offset(framed, -25, result));
  // Two outers that grow into each other become one.
  ASSERT_TRUE(
      THVNOffsetFunc2d::Offset(Multi({Rect(0, 0, 10, 10), Rect(12, 0, 22, 10)}), 1, result));
  EXPECT_EQ(result.GetCount(), 1);
  EXPECT_NEAR(result.Area(), 24.0 * 12, 1e-9);
}

TEST(PlaneOffset, BottomOutlineStatuses) {
  THVNPolygon2d bottom;
  std::vector<double> distances;
  EXPECT_EQ(THVNOffsetFunc2d::GetOffsetBottomPoly(Rect(0, 0, 100, 50), {10, 10, 10, 10}, bottom,
                                                  distances),
            0);
  EXPECT_EQ(bottom, Rect(0, 0, 100, 50));
  EXPECT_EQ(distances, (std::vector<double>{10, 10, 10, 10}));

  // The notch closes at the top: the bottom loses its three edges, the top edge is one line.
  EXPECT_EQ(THVNOffsetFunc2d::GetOffsetBottomPoly(Notched(), {1, 2, 10, 10, 10, 10, 10, 8}, bottom,
                                                  distances),
            1);
  EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(bottom), TPolyValidState::Valid);
  EXPECT_NEAR(bottom.Area(), 10000, 1e-9);
  EXPECT_EQ(distances, (std::vector<double>{1, 2, 10, 10, 8}));

  EXPECT_EQ(THVNOffsetFunc2d::GetOffsetBottomPoly(Rect(0, 0, 10, 10), {-6, -6, -6, -6}, bottom,
                                                  distances),
            2);
  EXPECT_TRUE(bottom.IsEmpty());
}

// Reported outlines with arc edges whose offsets by one distance failed: outward by 31 (a
// small arc against a long thin corner) and inward by 134.55 (two arcs of radii below the
// distance). The multipolygon form answers in any frame, and the answer is checked by
// distances to the source alone, on a grid over it: inward, points farther than the
// distance from the outline lie inside the answer and points nearer lie outside it;
// outward, points outside the outline within the distance lie inside the answer.
TEST(PlaneOffset, ReportedOneDistanceOffsetsAnswerInAnyFrame) {
  struct TCase {
    const char* Text;
    double D;
  };
  const TCase cases[] = {
      {"(872,-103,8.78342853779752,CW),(871,-87,0,None),(514,-19,0,None)", 31},
      {"(594.12,763.74,0,None),(1012.68,1039.07,36.67980868065876,CCW),"
       "(1037.89,1107.96,74.7340766900137,CCW),(1069.23,1254.1,0,None),(860.51,2025.81,0,None)",
       -134.55},
  };
  const double angles[] = {0, 0.7, 2.9};
  const THVNVector2d moves[] = {{0, 0}, {-51234.5, 70321.25}};
  for (const TCase& c : cases)
    for (double angle : angles)
      for (const THVNVector2d& by : moves) {
        THVNPolygon2d p;
        p.LoadFromString(c.Text);
        for (int i = 0; i < p.Count(); ++i) p.Vertex(i).Pt = p.Vertex(i).Pt.Rotate(angle) + by;
        const std::string what = std::string(c.Text).substr(0, 20) + " at " + std::to_string(angle);
        THVNMultiPolygon2d result;
        std::vector<int> map;
        ASSERT_TRUE(THVNOffsetFunc2d::Offset(Multi({p}), c.D, result, true, &map)) << what;
        ASSERT_GT(result.GetCount(), 0) << what;
        EXPECT_EQ(static_cast<int>(map.size()), result.GetEdgeCount()) << what;
        const double d = std::fabs(c.D), margin = 4 * kTolerance;
        THVNBox2d box = p.Box();
        const int steps = 60;
        int checked = 0;
        for (int ix = 0; ix <= steps; ++ix)
          for (int iy = 0; iy <= steps; ++iy) {
            const THVNVector2d q{box.X1 - d + (box.Width() + 2 * d) * ix / steps,
                                 box.Y1 - d + (box.Height() + 2 * d) * iy / steps};
            double dist = std::numeric_limits<double>::max();
            for (int k = 0; k < p.Count(); ++k)
              dist = std::min(dist, THVNPositionFunc2d::DistanceTo(q, *p.GetEdge(k), false));
            const bool inSource = THVNPositionFunc2d::PointPosition(q, p) == TPointPosition::Inside;
            const TPointPosition got = THVNPositionFunc2d::PointPosition(q, result);
            if (c.D < 0 && inSource && dist > d + margin) {
              EXPECT_EQ(got, TPointPosition::Inside) << what << " far point " << q.X << "," << q.Y;
              ++checked;
            } else if (c.D < 0 && dist < d - margin) {
              EXPECT_EQ(got, TPointPosition::Outside)
                  << what << " near point " << q.X << "," << q.Y;
              ++checked;
            } else if (c.D > 0 && (inSource || dist < d - margin)) {
              EXPECT_EQ(got, TPointPosition::Inside) << what << " point " << q.X << "," << q.Y;
              ++checked;
            }
            if (HasFailure()) return;
          }
        EXPECT_GT(checked, steps * steps / 4) << what;
      }
}

}  // namespace
}  // namespace geom
