/*
 * Checks the geometry helpers on small shapes whose results can be worked out by hand: polygon
 * edges and index arrays, distances between planes, face elevations, and the merging and splitting
 * of regions. Two tests use a model as well, one to map a floor to another region by elevation and
 * one to add a message for an element. Orientation matters throughout the region tests: outlines
 * run counter-clockwise and holes clockwise, and the ids of the edges have to follow when a
 * polygon is turned.
 */
#include "model/core/geometry_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/core/check_error_list.h"
#include "services_fixture.h"

namespace mxt::test {
namespace {

using namespace MXTEDOCommon;
using geom::THVNPoint3d;
using geom::THVNPolygon2d;

// The points are taken in the order given, without repeating the first one at the end, so the
// caller decides the orientation and the edge numbers.
THVNPolygon2d Poly(std::initializer_list<geom::THVNVector2d> points) {
  THVNPolygon2d p;
  for (auto& v : points) p.AddLinePoint(v);
  return p;
}

TEST(GeometryHelpersTest, PolygonTests) {
  // Edge 1 runs from (3, 2) to (1, 2) and is parallel to edge 3, while edges 0 and 2 are not
  // parallel. In the rectangle both pairs are, and the first index wins.
  EXPECT_EQ(ParallelOppositeEdge(Poly({{4, 0}, {3, 2}, {1, 2}, {0, 0}})), 1);
  EXPECT_EQ(ParallelOppositeEdge(Rect(0, 0, 4, 2)), 0);
  EXPECT_EQ(ParallelOppositeEdge(Poly({{0, 0}, {4, 0}, {3, 3}, {1, 2}})), -1);
  EXPECT_EQ(ParallelOppositeEdge(Poly({{0, 0}, {4, 0}, {2, 3}})), -1);

  int index = -1;
  EXPECT_TRUE(FirstNonCollinearVertex(Poly({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}), index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(FirstNonCollinearVertex(Poly({{0, 0}, {1, 0}, {2, 0}, {0, 5}}), index));

  // The last id keeps its place because the ids belong to edges. With vertices 0 1 2 3 turned to 3
  // 2 1 0, the edges met in turn are the former 2, 1, 0 and 3.
  EXPECT_EQ(ReverseIndexArray({1, 2, 3, 4}), (TMXTIndexArray{3, 2, 1, 4}));
  EXPECT_EQ(ReverseIndexArray({}), TMXTIndexArray{});
}

TEST(GeometryHelpersTest, SlopeDistance) {
  const THVNPoint3d up(0, 0, 1);
  const double tilt = 10 * geom::kPi / 180;
  // Planes tilted 10 degrees against each other have no distance, which the huge value signals; 4
  // degrees still pass as parallel below.
  EXPECT_EQ(SlopeDistance({0, 0, 0}, up, {0, 0, 300}, {0, std::sin(tilt), std::cos(tilt)}),
            1.7e308);
  // The second normal is neither of unit length nor turned the same way, and the sideways offset
  // of 50 and 80 does not count: 300 remains.
  EXPECT_NEAR(std::fabs(SlopeDistance({0, 0, 0}, up, {50, 80, 300}, {0, 0, -2})), 300, 1e-9);
  const double small = 4 * geom::kPi / 180;
  EXPECT_LT(SlopeDistance({0, 0, 0}, up, {0, 0, -300}, {0, std::sin(small), std::cos(small)}), 0);
  // The horizontal part of (3, 4) is 5, equal to the drop of 5, hence 45 degrees whatever the sign
  // of Z.
  EXPECT_NEAR(SlopeAngle({3, 4, -5}), geom::kPi / 4, 1e-12);
}

TEST(GeometryHelpersTest, MapFloorToRegionMatchesTheElevationRange) {
  // The fifth value of floor 8 repeats its height: 3.0 + 2 x 3.0 gives the upper limit of 9000
  // used below.
  auto model = ServiceModel({{5, 1, 6.0, 3.0}, {7, 2, 0.0, 3.0}, {8, 2, 3.0, 3.0, 2}}, false);
  auto floors = model->FindTable("Business", "Floor");
  std::int32_t out = -1;
  EXPECT_TRUE(MapFloorToRegion(*floors, 5, 2, out));
  EXPECT_EQ(out, 8);  // 6000 lies in [3000, 9000)
  EXPECT_TRUE(MapFloorToRegion(*floors, 5, 1, out));
  EXPECT_EQ(out, 5);
  EXPECT_TRUE(MapFloorToRegion(*floors, 7, 1, out));
  EXPECT_EQ(out, 7);  // region 1 has no floor at 0
  out = -1;
  EXPECT_FALSE(MapFloorToRegion(*floors, 99, 2, out));
  EXPECT_EQ(out, -1);
}

TEST(GeometryHelpersTest, FaceTopElevation) {
  // The result is rounded to three decimals, so 2999.99951 becomes exactly 3000.
  TTestFaceShape flat(Rect(0, 0, 1000, 1000), 0, 2999.99951);
  EXPECT_EQ(GetFaceTopElevation(flat, {500, 500}), 3000);
  TTestFaceShape sloped(Rect(0, 0, 1000, 1000), 0, 3000);
  sloped.SlopeX = 0.1;
  sloped.SlopeY = -0.2;
  // Taking 3000 + 0.1 x - 0.2 y, the corner (0, 1000) gives 2800, whereas the point asked for
  // would give 2950.
  EXPECT_EQ(GetFaceTopElevation(sloped, {500, 500}), 2800);  // the lowest corner
  TTestPointShape point({0, 0}, 10, 10, 0, 1234.5678);
  EXPECT_EQ(GetFaceTopElevation(point, {0, 0}), 1234.568);
}

TEST(GeometryHelpersTest, AddEDOMessageUsesTheGivenFloor) {
  auto model = ServiceModel({{1, 0, 0, 3}, {2, 0, 3, 3}}, false);
  TElements elements(model);
  auto& wall = elements.Add({.ID = 4, .Type = ett::Wall, .Floor = 1});
  TMXTCheckEDOErrList list;
  AddEDOMessage(&list, &wall, 2, "");
  EXPECT_EQ(list.Count(), 0);
  AddEDOMessage(&list, &wall, 2, "失败");
  TEDOInfo info;
  ASSERT_TRUE(list.GetInfo(0, info));
  EXPECT_EQ(info.FloorID, 2);
  EXPECT_EQ(info.EDOID, 4);
}

TEST(GeometryHelpersTest, SplitByTreeFindsTheInnermostRegionWithItsHoles) {
  const std::vector<THVNPolygon2d> outers{Rect(20000, 0, 30000, 10000), Rect(0, 0, 10000, 10000)};
  const std::vector<TMXTIndexArray> outerIds{{1, 1, 1, 1}, {2, 2, 2, 2}};
  std::vector<THVNPolygon2d> inners{Rect(1000, 1000, 9000, 9000),       // around the point
                                    Rect(4000, 4000, 5000, 5000),       // a column in it
                                    Rect(500, 500, 600, 600),           // outside the room
                                    Poly({{0, 0}, {10, 0}, {20, 0}})};  // not valid
  const std::vector<TMXTIndexArray> innerIds{
      {10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}, {40, 41, 42}};
  // Refilled by each call and parallel to the polygons of the returned region, with one id per
  // edge.
  std::vector<TMXTIndexArray> ids;
  auto region = SplitByTree({6000, 6000}, outers, inners, ids, innerIds, outerIds);
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->GetCount(), 2);
  EXPECT_EQ(region->GetItems(0).Box().X1, 1000);
  EXPECT_FALSE(region->GetItems(0).IsClockwise());
  EXPECT_TRUE(region->GetItems(1).IsClockwise());
  // The clockwise column subtracts its area: 64,000,000 - 1,000,000. The small square outside the
  // room and the degenerate polygon contribute nothing.
  EXPECT_DOUBLE_EQ(region->Area(), 8000.0 * 8000 - 1000.0 * 1000);
  // The column came counter-clockwise: its ids turned with it.
  EXPECT_EQ(ids, (std::vector<TMXTIndexArray>{{10, 11, 12, 13}, {22, 21, 20, 23}}));

  // A point in the column's place: the column is the region.
  region = SplitByTree({4500, 4500}, outers, inners, ids, innerIds, outerIds);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->GetCount(), 1);
  EXPECT_EQ(ids, (std::vector<TMXTIndexArray>{{20, 21, 22, 23}}));

  // Outside every room: the outer alone, or nothing.
  region = SplitByTree({25000, 100}, outers, inners, ids, innerIds, outerIds);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(ids, (std::vector<TMXTIndexArray>{{1, 1, 1, 1}}));
  EXPECT_EQ(SplitByTree({15000, 100}, outers, inners, ids, innerIds, outerIds), nullptr);
}

TEST(GeometryHelpersTest, NormalizePolygonSetMergesAndKeepsHoles) {
  geom::THVNMultiPolygon2d set;
  set.Add(Rect(0, 0, 1000, 1000));
  set.Add(Rect(500, 0, 1500, 1000));
  NormalizePolygonSet(set);
  ASSERT_EQ(set.GetCount(), 1);
  // The squares share a strip 500 wide, which must count once: 1,500,000 and not 2,000,000.
  EXPECT_DOUBLE_EQ(set.Area(), 1500.0 * 1000);

  geom::THVNMultiPolygon2d withHole;
  withHole.Add(Rect(0, 0, 1000, 1000));
  THVNPolygon2d hole = Rect(200, 200, 400, 400);
  // Turning the inner square makes it a hole, so 40,000 is taken off the 1,000,000.
  hole.Reverse();
  withHole.Add(hole);
  NormalizePolygonSet(withHole);
  EXPECT_DOUBLE_EQ(withHole.Area(), 1000.0 * 1000 - 200.0 * 200);
}

}  // namespace
}  // namespace mxt::test
