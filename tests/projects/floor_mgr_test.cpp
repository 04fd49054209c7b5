/*
 * Checks how a floor is matched with floors of other regions by elevation, and how the resulting
 * lists are kept. Each test builds the same three regions in a fresh model and asks the floor
 * manager through a project state. Computed lists are stored as comma-separated ids in
 * OtherRegionDisplay, one row per floor, and a refresh replaces those not set by hand. Matching by
 * the current floor and finding neighbours within one region are tested separately.
 */
#include "projects/floor_mgr.h"

#include <gtest/gtest.h>

#include "engine/record.h"
#include "engine/view.h"
#include "projects/project_fixture.h"
#include "projects/project_state.h"

namespace mxt {
namespace {

using test::AddElement;
using test::AddFloor;
using test::AddRow;
using test::TTestProject;

// Regions 1, 2 and 3. Region 1: floors 10 at 3000 and 11 at 10000. Region 2: floors 20 at 0
// (one storey of 3000), 21 at 3000 (two of 3000) and 22 at 9000. Region 3: floor 30 at 2000
// (one storey of 2000).
struct TRegions {
  // Model must stay ahead of Project, since members are initialised in this order and Project is
  // built from Model.
  std::shared_ptr<zeb::IZEBModel> Model = test::StateModel();
  TTestProject Project{Model};
  TRegions() {
    for (int region : {1, 2, 3}) AddElement(*Model, region, 78);
    // Element 4 has another type than the regions and no floors, so asking for its floor must give
    // -1.
    AddElement(*Model, 4, 0);
    AddFloor(*Model, 10, 1, 3000, 3000);
    AddFloor(*Model, 11, 1, 10000, 3000);
    AddFloor(*Model, 20, 2, 0, 3000);
    AddFloor(*Model, 21, 2, 3000, 3000, 2);
    AddFloor(*Model, 22, 2, 9000, 3000);
    AddFloor(*Model, 30, 3, 2000, 2000);
  }
  std::shared_ptr<zeb::IZEBTable> Table(const char* name) const {
    return Model->FindTable("Business", name);
  }
  std::shared_ptr<zeb::IZEBRecord> DisplayRow(int floor) const {
    return Table("OtherRegionDisplay")->Locate("FloorID", floor);
  }
};

// The lists hold one entry per other region, in region order, and the floor's own id stands in
// where a region has nothing at that elevation. A floor covers its bottom but not its top: 3000 is
// the top of floor 20 and the bottom of 21, and 21 is chosen.
TEST(FloorMgr, DisplayFloorsAreTheFloorsOfOtherRegionsAtTheSameElevation) {
  TRegions m;
  TMXTProjectModelState state(&m.Project);
  auto& floors = state.GetFloorMgr();
  struct TCase {
    int Floor;
    TMXTFloorIds Expected;
  };
  const TCase cases[] = {
      {10, {21, 30}},  // 3000 lies in 21 (3000..9000) and in 30 (2000..4000)
      {11, {22, 11}},  // 10000 lies in 22 (9000..12000) and above region 3
      {20, {20, 20}},  // 0 lies below region 1 and region 3
      {30, {30, 20}},  // 2000 lies below region 1 and in 20 (0..3000)
      {99, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(floors.ComputeDisplayFloors(c.Floor), c.Expected) << c.Floor;

  auto view = m.Table("Floor")->View("");
  // An arbitrary start value shows that a failed match leaves the output alone.
  std::int32_t matched = -5;
  EXPECT_FALSE(floors.MatchFloorInRegion(*view, 99, matched, 2));
  EXPECT_EQ(matched, -5);
  EXPECT_TRUE(floors.MatchFloorInRegion(*view, 21, matched, 2));
  EXPECT_EQ(matched, 21);
}

TEST(FloorMgr, StoredListsAreCompletedCheckedAndRefreshed) {
  TRegions m;
  // Floor 11's list names a floor that was deleted; floor 20's was set by hand.
  AddRow(*m.Table("OtherRegionDisplay"), {{"FloorID", 11}, {"DisplayFloorID", "22,77,30"}});
  AddRow(*m.Table("OtherRegionDisplay"),
         {{"FloorID", 20}, {"DisplayFloorID", "11"}, {"IsAuto", false}});
  TMXTProjectModelState state(&m.Project);
  auto& floors = state.GetFloorMgr();
  // Only the deleted 77 is dropped, and the shortened list is written back. The rest is kept, not
  // recomputed: that would give 22 and 11, as it does after the refresh below.
  EXPECT_EQ(floors.GetDisplayFloors(11), (TMXTFloorIds{22, 30}));
  EXPECT_EQ(m.DisplayRow(11)->GetAsString("DisplayFloorID"), "22,30");
  // A floor without a row gets one with the computed list.
  EXPECT_EQ(floors.GetDisplayFloors(10), (TMXTFloorIds{21, 30}));
  EXPECT_EQ(m.DisplayRow(10)->GetAsString("DisplayFloorID"), "21,30");
  EXPECT_EQ(m.Table("OtherRegionDisplay")->Count(), 3);
  floors.GetDisplayFloors(10);
  EXPECT_EQ(m.Table("OtherRegionDisplay")->Count(), 3);

  EXPECT_FALSE(floors.IsRefreshed());
  floors.RefreshAutoDisplays();
  EXPECT_TRUE(floors.IsRefreshed());
  EXPECT_EQ(floors.GetDisplayFloors(11), (TMXTFloorIds{22, 11}));  // recomputed
  EXPECT_EQ(floors.GetDisplayFloors(20), (TMXTFloorIds{11}));      // kept: set by hand

  int regionEvents = 0;
  struct THandler {
    int* Count;
    void Fire() { ++*Count; }
  } handler{&regionEvents};
  state.RegionChanged()->Add(orva::ORVAMethod(&handler, &THandler::Fire));
  // Setting a list by hand raises the region event once and clears IsAuto, so the next refresh
  // keeps 22 instead of returning to the computed 21 and 30.
  floors.SetDisplayFloors(10, {22});
  EXPECT_EQ(regionEvents, 1);
  EXPECT_FALSE(m.DisplayRow(10)->GetAsBoolean("IsAuto"));
  floors.RefreshAutoDisplays();
  EXPECT_EQ(floors.GetDisplayFloors(10), (TMXTFloorIds{22}));

  // A read-only model is left alone: no row is added for floor 30.
  m.Model->SetReadOnly(true);
  EXPECT_EQ(floors.GetDisplayFloors(30), TMXTFloorIds{});
  EXPECT_EQ(m.DisplayRow(30), nullptr);

  // A part that is not a number throws rather than being skipped.
  EXPECT_THROW(TMXTFloorMgr::SplitIds("1,x"), base::Exception);
  EXPECT_EQ(TMXTFloorMgr::JoinIds({3, 14, 15}), "3,14,15");
}

TEST(FloorMgr, FloorOfRegionFollowsTheCurrentFloor) {
  TRegions m;
  TMXTProjectModelState state(&m.Project);
  auto& floors = state.GetFloorMgr();
  EXPECT_EQ(floors.GetFloorOfRegion(2), -1);  // no current floor
  // Floor 10 stands at 3000, so region 2 answers with 21 and region 3 with 30, as in the display
  // lists.
  state.SetCurRegion(m.Table("Element")->ByID(1));
  state.SetCurFloor(m.Table("Floor")->ByID(10));
  EXPECT_EQ(floors.GetFloorOfRegion(1), 10);
  EXPECT_EQ(floors.GetFloorOfRegion(2), 21);
  EXPECT_EQ(floors.GetFloorOfRegion(3), 30);
  EXPECT_EQ(floors.GetFloorOfRegion(4), -1);
}

// Mode 0 gives the floor alone. Mode 1 gives the floor, then the one above, then the one below,
// leaving out a missing side, but is empty when the floor has no neighbour at all, as for 30. Mode
// 2 gives the region's floors from the lowest up, even when there is just one.
TEST(FloorMgr, NeighbourFloorsWithinTheRegion) {
  TRegions m;
  TMXTProjectModelState state(&m.Project);
  auto& floors = state.GetFloorMgr();
  struct TCase {
    int Mode, Floor;
    TMXTFloorIds Expected;
  };
  const TCase cases[] = {
      {0, 21, {21}},         {1, 20, {20, 21}}, {1, 21, {21, 22, 20}}, {1, 22, {22, 21}},
      {2, 21, {20, 21, 22}}, {1, 30, {}},       {2, 30, {30}},         {1, 99, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(floors.GetNeighbourFloorsOfModel(*m.Model, c.Mode, c.Floor), c.Expected)
        << "mode " << c.Mode << " floor " << c.Floor;
}

}  // namespace
}  // namespace mxt
