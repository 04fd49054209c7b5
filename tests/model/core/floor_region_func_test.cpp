/*
 * Checks how floors find their neighbours in a floor table that holds several regions, how records
 * are stepped through in a view of one region, and how elevation points are converted for drawing.
 * The fixture puts two regions one after the other in the table. A neighbour lookup therefore has
 * to stop at the region border as well as at the ends of the table.
 */
#include "model/core/floor_region_func.h"

#include <gtest/gtest.h>

#include "base/exception.h"
#include "engine/view.h"
#include "model/core/elev_info_digraph.h"
#include "services_fixture.h"

namespace mxt::test {
namespace {

namespace F = MXTFloorRegionFunc;

// Table order: region 1 floors 3, 2, 1; region 2 floors 12, 11.
class FloorRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = ServiceModel(
        {{3, 1, 6.0, 3}, {2, 1, 3.0, 3}, {1, 1, 0.0, 3}, {12, 2, 3.5, 3.5}, {11, 2, 0.0, 3.5}},
        false);
    Floors = Model->FindTable("Business", "Floor");
  }
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Floors;
};

TEST_F(FloorRegionTest, NeighboursStopAtTheTableAndRegionEnds) {
  struct Case {
    int Floor, Lower, Upper;
  };
  // Lower is the row before, upper the row after, each only within the region.
  for (auto c : {Case{3, -1, 2}, Case{2, 3, 1}, Case{1, 2, -1}, Case{12, -1, 11}, Case{11, 12, -1},
                 Case{99, -1, -1}}) {
    // Floor 1 is followed by floor 12, but that row belongs to region 2, so its upper neighbour is
    // -1. The unknown floor 99 has no neighbours and so counts as both lowest and top.
    SCOPED_TRACE(c.Floor);
    EXPECT_EQ(F::GetLowerFloorID(*Floors, c.Floor), c.Lower);
    EXPECT_EQ(F::GetUpperFloorID(*Floors, c.Floor), c.Upper);
    EXPECT_EQ(F::IsLowestFloorInRegion(*Floors, c.Floor), c.Lower == -1);
    EXPECT_EQ(F::IsTopFloorInRegion(*Floors, c.Floor), c.Upper == -1);
  }
  EXPECT_DOUBLE_EQ(F::GetStructuralElevation(*Floors, 12), 3.5);
  // An unknown floor gives 0.0, the same as floors 1 and 11, so the result alone does not tell
  // whether the floor exists.
  EXPECT_DOUBLE_EQ(F::GetStructuralElevation(*Floors, 99), 0.0);
}

TEST_F(FloorRegionTest, RecordsStepThroughOneRegionsView) {
  auto view = Floors->View("RegionID = 2");
  ASSERT_TRUE(view);
  ASSERT_EQ(view->Count(), 2);
  auto first = view->Item(0);
  auto second = F::GetNextRecord(*view, *first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ID(), 11);
  EXPECT_FALSE(F::GetNextRecord(*view, *second));
  EXPECT_FALSE(F::GetPrevRecord(*view, *first));
  EXPECT_EQ(F::GetPrevRecord(*view, *second)->ID(), 12);
  // A floor of another region is not in the view.
  EXPECT_FALSE(F::GetNextRecord(*view, *Floors->ByID(3)));
}

TEST(ElevVectorTest, SinglePrecisionHomogeneousPoint) {
  EXPECT_EQ(MXTElevInfoDigraph::MakeVector4f(1, 2, 3),
            (std::array<float, 4>{1.0f, 2.0f, 3.0f, 1.0f}));
  // The input is a double and the result a float, so the comparison needs 0.1f; 0.1 would not be
  // equal.
  EXPECT_EQ(MXTElevInfoDigraph::MakeAffineVector(0.1, 2, 3)[0], 0.1f);
  const auto p = MXTElevInfoDigraph::MakePoint3d(1, 2, 3);
  EXPECT_EQ(p.Z, 3.0);
}

}  // namespace
}  // namespace mxt::test
