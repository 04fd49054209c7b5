/*
 * Checks which floor an element ends up on when nested regions are added or removed, or when a
 * single element is assigned. The fixture builds a model with two region squares, one inside the
 * other, and enters the box of each region and column in a box tree. The region calls receive that
 * tree and the current floor, then write the new floor to the elements they find. Each test runs
 * with both insertion orders of the regions, so the outcome must not depend on which came first.
 */
#include "model/core/region_service.h"

#include <gtest/gtest.h>

#include "model/core/box_tree_service.h"
#include "services_fixture.h"

namespace mxt::test {
namespace {

// The main region (0) with floors 2 (3 m) and 1 (0 m); region 900 with floors 12 and 11;
// region 901, drawn inside 900, with floors 22 and 21. The current floor is 1.
class RegionTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      Inner = &AddRegion(901, 5000, 10000);
      Outer = &AddRegion(900, 0, 20000);
    } else {
      Outer = &AddRegion(900, 0, 20000);
      Inner = &AddRegion(901, 5000, 10000);
    }
  }
  // The square runs from (from, from) to (to, to). The returned reference stays valid as more
  // elements are added, because TElements holds each one through its own pointer.
  TServiceEDO& AddRegion(int id, double from, double to) {
    auto& region = Elements.Add(
        {.ID = id,
         .Type = ett::Region,
         .Floor = 1,
         .Shape = std::make_unique<TTestFaceShape>(Rect(from, from, to, to), 0, 3000)});
    BoxTree.Insert(region.GetBox(), id);
    return region;
  }
  TServiceEDO& AddColumn(int id, int type, int floor, double x, double y) {
    auto& column = Elements.Add(
        {.ID = id,
         .Type = type,
         .Floor = floor,
         .Shape = std::make_unique<TTestPointShape>(geom::THVNVector2d(x, y), 400, 400, 0, 3000)});
    BoxTree.Insert(column.GetBox(), id);
    return column;
  }

  // Declared before the members below, whose initializers use it. Each row gives floor id, region
  // id, elevation and height.
  std::shared_ptr<zeb::IZEBModel> Model = ServiceModel({{2, 0, 3, 3},
                                                        {1, 0, 0, 3},
                                                        {12, 900, 3, 3},
                                                        {11, 900, 0, 3},
                                                        {22, 901, 3, 3},
                                                        {21, 901, 0, 3}},
                                                       false);
  TElements Elements{Model};
  TMXTEDOBoxTreeService BoxTree{Model};
  TMXTRegionFunc Regions{Model->FindTable("Business", "ElementDrawObj"),
                         Model->FindTable("Business", "Floor")};
  TServiceEDO* Outer = nullptr;
  TServiceEDO* Inner = nullptr;
};

TEST_P(RegionTest, AddingARegionMovesTheElementsInsideToItsFloors) {
  struct TCase {
    int ID, Type, Floor;
    double X, Y;
    int Expected;
  };
  const std::vector<TCase> cases{
      {1, ett::Column, 1, 7000, 7000, 21},    // in both regions: the inner one wins
      {2, ett::Column, 1, 2000, 2000, 11},    // in the outer region only
      {3, ett::Column, 1, 30000, 0, 1},       // outside every region
      {4, ett::Column, 2, 7000, 7000, 22},    // drawn on the upper floor: the same level
      {5, 73, 1, 7000, 7000, 1},              // custom faces keep their floor
      {6, ett::AssitAxis, 1, 7000, 7000, 1},  // axes too
  };
  for (const auto& c : cases) AddColumn(c.ID, c.Type, c.Floor, c.X, c.Y);
  // Only the columns at (7000, 7000) lie within 5000..10000. Column 2 at (2000, 2000) must wait
  // for the outer region.
  Regions.OnRegionAdded(*Inner, BoxTree, 1);
  EXPECT_EQ(
      Elements.Model()->FindTable("Business", "ElementDrawObj")->ByID(2)->GetAsInteger("FloorID"),
      1)
      << "outside the added region's box";
  // The outer square covers column 1 too, yet must not pull it from floor 21 to floor 11.
  Regions.OnRegionAdded(*Outer, BoxTree, 1);
  for (const auto& c : cases) {
    auto row = Model->FindTable("Business", "ElementDrawObj")->ByID(c.ID);
    EXPECT_EQ(MXTElementDrawObj::EDOOfRecord(*row)->GetFloorID(), c.Expected) << c.ID;
  }
}

TEST_P(RegionTest, UnitsAndLoadingKeepTheirFloor) {
  auto& unit = AddColumn(1, ett::Column, 1, 7000, 7000);
  unit.SetRefKind(3);
  EXPECT_FALSE(Regions.AssignRegion(true, 1, unit));
  unit.SetRefKind(0);
  // In Load state the call must leave the column on floor 1, although it lies inside the region.
  Model->SetState(zeb::TZEBState::Load);
  Regions.OnRegionAdded(*Inner, BoxTree, 1);
  Model->SetState(zeb::TZEBState::Ready);
  EXPECT_EQ(unit.GetFloorID(), 1);
  EXPECT_TRUE(Regions.AssignRegion(true, 1, unit));
  EXPECT_EQ(unit.GetFloorID(), 21);
  EXPECT_FALSE(Regions.AssignRegion(true, 1, unit)) << "nothing left to change";
}

TEST_P(RegionTest, RemovingARegionHandsItsElementsToTheNextOneOut) {
  auto& column = AddColumn(1, ett::Column, 1, 7000, 7000);
  Regions.OnRegionAdded(*Inner, BoxTree, 1);
  ASSERT_EQ(column.GetFloorID(), 21);
  // Set before the call, since the region's row and tree entry stay in place.
  Inner->Deleted = true;
  Regions.OnRegionRemoved(*Inner, BoxTree, 1);
  EXPECT_EQ(column.GetFloorID(), 11);
  Outer->Deleted = true;
  // With both regions gone the column has gone 21, 11, 1, at 0 m each time.
  Regions.OnRegionRemoved(*Outer, BoxTree, 1);
  EXPECT_EQ(column.GetFloorID(), 1);
}

INSTANTIATE_TEST_SUITE_P(RegionOrders, RegionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InnerFirst" : "OuterFirst"; });

}  // namespace
}  // namespace mxt::test
