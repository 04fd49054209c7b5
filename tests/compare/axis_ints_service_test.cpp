/*
 * Checks that axis services are made per floor through a factory, compute when the common update
 * ends, and name an element's place by the axes of its own floor. The fixture's factory keeps a
 * pointer to each service it hands out, so the tests can read computation counts and update states
 * directly. Grids go in after BeginUpdateAll, and EndUpdateAll triggers the computation that the
 * text lookup relies on.
 */
#include "compare/axis_ints_service.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/core/axis_fixture.h"

namespace vpq {
namespace {

using namespace mxt::test;

// Floors 3 and 5 have an orthogonal grid each; the services made are kept to count their
// computations.
class AxisIntsServiceTest : public ::testing::Test {
 protected:
  // The body runs after the member initializers, so the grids declared further down already exist
  // here.
  AxisIntsServiceTest() {
    AddOrthogonalAxes(GridA);
    AddOrthogonalAxes(GridB);
    AddOrthogonalAxes(GridC);
  }
  // The index is the order of creation, not the floor: in the first test floors 3, 5 and 7 are 0,
  // 1 and 2.
  mxt::TMXTAxisGridService& Made(int index) { return *Services.at(index); }

  // Declared ahead of Floors, whose factory appends to it, so it is built earlier and destroyed
  // later.
  std::vector<std::shared_ptr<mxt::TMXTAxisGridService>> Services;
  TVPQAxisIntsService Floors{[this]() -> std::shared_ptr<mxt::IMXTAxisService> {
    Services.push_back(std::make_shared<mxt::TMXTAxisGridService>(std::make_shared<TModelState>()));
    return Services.back();
  }};
  TFakeGrid GridA{1}, GridB{2}, GridC{3};
  std::shared_ptr<zeb::IZEBModel> Model =
      ServiceModel({{3, 0, 0, 3}, {4, 0, 3, 3}, {5, 0, 6, 3}}, false);
  TElements Elements{Model};
};

TEST_F(AxisIntsServiceTest, OneServicePerFloorComputedWhenAllUpdatesEnd) {
  Floors.BeginUpdateAll();  // nothing to update yet
  Floors.AddAxisGrid(3, &GridA);
  Floors.AddAxisGrid(5, &GridB);
  EXPECT_EQ(Floors.Count(), 2);
  EXPECT_EQ(Floors.FindAxisInts(4), nullptr);
  EXPECT_EQ(Floors.FindAxisInts(3).get(), &Made(0));
  // Adding a grid only makes the service; the computation waits for the end of the update.
  EXPECT_EQ(Made(0).GetCalcCount(), 0);
  Floors.EndUpdateAll();
  EXPECT_EQ(Made(0).GetCalcCount(), 1);
  EXPECT_EQ(Made(1).GetCalcCount(), 1);
  EXPECT_FALSE(Made(0).IsUpdating());

  // A grid added afterwards opens its floor inside an update that the pairs never close.
  Floors.AddAxisGrid(7, &GridC);
  Floors.BeginUpdateAll();
  Floors.EndUpdateAll();
  // The second pair computes floor 3 again, from 1 to 2, although nothing was added to it.
  EXPECT_EQ(Made(0).GetCalcCount(), 2);
  EXPECT_EQ(Made(2).GetCalcCount(), 0);
  EXPECT_TRUE(Made(2).IsUpdating());
  // One more EndUpdate closes the update left open by the late grid, and the first computation
  // follows.
  Made(2).EndUpdate();
  EXPECT_EQ(Made(2).GetCalcCount(), 1);
}

TEST_F(AxisIntsServiceTest, AxisTextOfAnElementComesFromItsFloor) {
  Floors.BeginUpdateAll();
  Floors.AddAxisGrid(3, &GridA);
  Floors.EndUpdateAll();
  auto& onAxes = Elements.Add({.ID = 10, .Type = 2, .Floor = 3,
                               .Shape = std::make_unique<TTestPointShape>(
                                   geom::THVNVector2d(300, -150), 400, 400, 0, 3000)});
  auto& elsewhere = Elements.Add({.ID = 11, .Type = 2, .Floor = 4,
                                  .Shape = std::make_unique<TTestPointShape>(
                                      geom::THVNVector2d(0, 0), 400, 400, 0, 3000)});
  // The point (300, -150) reads as 300 past A and 150 before 1, so the offsets carry their sign.
  EXPECT_EQ(Floors.GetAxisText(onAxes), "<A+300,1-150>");
  // No grid was added to floor 4, so its element gets an empty text.
  EXPECT_EQ(Floors.GetAxisText(elsewhere), "");
  TVPQAxisIntsService none{[] { return nullptr; }};
  EXPECT_EQ(none.GetAxisText(onAxes), "");
}

TEST_F(AxisIntsServiceTest, AFloorWhoseAxesFailNamesNothingAndTheOthersGoOn) {
  TFakeAxis broken("1/A", LineOf(-1000, 2000, 7000, 2000));
  // A single failing auxiliary axis leaves floor 3 without any intersections, even those of its
  // good grid.
  broken.FailRebuild = true;
  Floors.BeginUpdateAll();
  Floors.AddAxisGrid(3, &GridA);
  Floors.AddAuxAxis(3, &broken);
  Floors.AddAxisGrid(5, &GridB);
  EXPECT_NO_THROW(Floors.EndUpdateAll());
  EXPECT_EQ(Made(0).GetAxisInts().Count(), 0);
  // The update must close despite the failure.
  EXPECT_FALSE(Made(0).IsUpdating());
  EXPECT_EQ(Made(1).GetCalcCount(), 1);
  EXPECT_GT(Made(1).GetAxisInts().Count(), 0);
}

}  // namespace
}  // namespace vpq
