#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

}  // namespace
}  // namespace geom
