/*
 * Checks how the axis service names places by their nearest axis intersection, moves a point from
 * an intersection by an offset, and keeps its intersections current. The fixture registers one
 * orthogonal grid inside an update bracket, and the label and locating tests query what is
 * calculated when that bracket closes. State is shared with the service, so writing State->Offset
 * changes what its next call reads. The last two tests follow the calculation count through nested
 * brackets and change notices.
 */
#include "model/core/axis_grid_service.h"

#include <gtest/gtest.h>

#include <cmath>

#include "axis_fixture.h"

namespace mxt::test {
namespace {

class AxisServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddOrthogonalAxes(Grid);
    Service.BeginUpdate();
    Service.AddGridEDO(&Grid);
    Service.EndUpdate();
  }
  TServiceEDO& Element(std::unique_ptr<TMXTShape> shape) {
    return Elements.Add(
        {.ID = ++FNextID, .Type = ett::Column, .Floor = 1, .Shape = std::move(shape)});
  }
  // Declaration order matters: Service is built from State, and Elements from Model.
  std::shared_ptr<TModelState> State = std::make_shared<TModelState>();
  TMXTAxisGridService Service{State};
  TFakeGrid Grid{7};
  std::shared_ptr<zeb::IZEBModel> Model = ServiceModel({{1, 0, 0, 3}}, false);
  TElements Elements{Model};

 private:
  int FNextID = 0;
};

TEST_F(AxisServiceTest, LabelsNameTheNearestIntersection) {
  struct TCase {
    double X, Y;
    const char* Label;
    const char* LabelEx;
    std::int32_t DX, DY;
  };
  // Offsets are cut towards zero, not rounded: 5800.7 is 199.3 short of axis 2 and gives -199, and
  // -2000.9 gives -2000. An offset cut to 0 is left out of the label, as for y = 4000.2 against B.
  // The extended label swaps the two axis names but keeps the x offset first.
  for (auto c :
       std::vector<TCase>{{0, 0, "<A,1>", "<1,A>", 0, 0},
                          {300, -150, "<A+300,1-150>", "<1+300,A-150>", 300, -150},
                          {5800.7, 4000.2, "<B-199,2>", "<2-199,B>", -199, 0},
                          {-2000.9, 6000, "<B-2000,1+2000>", "<1-2000,B+2000>", -2000, 2000}}) {
    EXPECT_EQ(Service.LabelAt({c.X, c.Y}), c.Label);
    auto& column =
        Element(std::make_unique<TTestPointShape>(geom::THVNVector2d(c.X, c.Y), 400, 400, 0, 3000));
    EXPECT_EQ(Service.GetElementAxisLabel(column), c.Label);
    TMXTAxisLabelOffsets offsets;
    EXPECT_EQ(Service.GetElementAxisLabelEx(column, offsets), c.LabelEx);
    EXPECT_EQ(offsets.DX1, c.DX);
    EXPECT_EQ(offsets.DY1, c.DY);
    EXPECT_FALSE(offsets.IsLine);
  }
}

TEST_F(AxisServiceTest, ElementsAreLabelledByTheirShape) {
  // A line gets one bracket for each end: the first end is 100 above A/1, the second lies exactly
  // on B/2.
  auto& beam = Element(std::make_unique<TTestLineShape>(
      geom::THVNVector2d(0, 100), geom::THVNVector2d(6000, 4000), 200, 0, 500));
  EXPECT_EQ(Service.GetElementAxisLabel(beam), "<A,1+100><B,2>");
  TMXTAxisLabelOffsets offsets;
  EXPECT_EQ(Service.GetElementAxisLabelEx(beam, offsets), "<1,A+100><2,B>");
  EXPECT_TRUE(offsets.IsLine);
  EXPECT_EQ(offsets.DY1, 100);
  EXPECT_EQ(offsets.DX2, 0);
  // A face is named by its middle, here (2000, 1000), whose nearest intersection is A/1.
  auto& slab = Element(std::make_unique<TTestFaceShape>(Rect(0, 0, 4000, 2000), 2900, 3000));
  EXPECT_EQ(Service.GetElementAxisLabel(slab), "<A+2000,1+1000>");
  auto& other =
      Elements.Add({.ID = 98, .Type = 79, .Floor = 1, .Shape = std::make_unique<TFixtureShape>()});
  EXPECT_EQ(Service.GetElementAxisLabel(other), "");
}

TEST_F(AxisServiceTest, NothingToNameWithoutIntersections) {
  TMXTAxisGridService empty(State);
  auto& column =
      Element(std::make_unique<TTestPointShape>(geom::THVNVector2d(0, 0), 400, 400, 0, 3000));
  EXPECT_EQ(empty.GetElementAxisLabel(column), "");
  TMXTAxisLocation location;
  // The huge reach of 1e9 rules out distance as the reason for the failure.
  EXPECT_FALSE(empty.LocateFromAxisIntBy({0, 0, 0}, 1, 1e9, 0, 0, location));
}

TEST_F(AxisServiceTest, LocatingAppliesTheOffset) {
  TMXTAxisLocation at;
  // The point is about 141.4 from the intersection at (6000, 0), so a reach of 100 misses it and
  // 150 finds it.
  EXPECT_FALSE(Service.LocateFromAxisIntBy({6100, 100, 50}, 0, 100, 0, 0, at)) << "too far";
  ASSERT_TRUE(Service.LocateFromAxisIntBy({6100, 100, 50}, 0, 150, 0, 0, at));
  EXPECT_EQ(at.IntPoint, geom::THVNPoint3d(6000, 0, 0));
  // The result keeps the query's height of 50, while the intersection itself is at 0.
  EXPECT_EQ(at.ResultPoint, geom::THVNPoint3d(6000, 0, 50));

  // The fourth field picks the kind of offset: 1 reads the first two as x and y, 2 as a distance
  // and an angle in degrees.
  State->Offset = {300, 200, 0, 1, 0};
  ASSERT_TRUE(Service.LocateFromAxisInt({6100, 100, 50}, 150, at));
  EXPECT_NEAR(at.ResultPoint.X, 6300, 1e-9);
  EXPECT_NEAR(at.ResultPoint.Y, 200, 1e-9);

  State->Offset = {1000, 90, 0, 2, 0};
  ASSERT_TRUE(Service.LocateFromAxisInt({6100, 100, 50}, 150, at));
  EXPECT_NEAR(at.ResultPoint.X, 6000, 1e-9);
  EXPECT_NEAR(at.ResultPoint.Y, 1000, 1e-9);
}

TEST_F(AxisServiceTest, LocatingOnARotatedOrArcGrid) {
  TFakeGrid turned(8);
  // Both extra grids lie far from the fixture's own and from each other, so the nearest
  // intersection is never in doubt.
  turned.Add("P", LineOf(20000, -1000, 20000, 1000));
  turned.Add("Q", LineOf(19000, 0, 21000, 0));
  turned.Rotation = geom::kHalfPi;
  TFakeGrid arc(9);
  arc.Kind = 1;
  arc.Add("R", ArcOf({40000, 0}, 5000, -0.5, 1.0));  // crosses y = 0 at x = 45000
  arc.Add("S", LineOf(40000, 0, 50000, 0));
  Service.BeginUpdate();
  Service.AddGridEDO(&turned);
  Service.AddGridEDO(&arc);
  Service.EndUpdate();
  TMXTAxisLocation at;
  // Cartesian offsets turn with the grid.
  ASSERT_TRUE(Service.LocateFromAxisIntBy({20000, 0, 0}, 1, 10, 300, 200, at));
  // A quarter turn takes (300, 200) to (-200, 300), which is added to (20000, 0).
  EXPECT_NEAR(at.ResultPoint.X, 19800, 1e-9);
  EXPECT_NEAR(at.ResultPoint.Y, 300, 1e-9);
  // On an arc the radius grows by the x offset; a polar offset runs about the arc's centre.
  ASSERT_TRUE(Service.LocateFromAxisIntBy({45000, 0, 0}, 1, 10, 300, 0, at));
  EXPECT_EQ(at.Radius, 5300);
  ASSERT_TRUE(Service.LocateFromAxisIntBy({45000, 0, 0}, 2, 10, 1000, 90, at));
  // The distance adds to the arc's radius, 5000 + 1000 = 6000, and 90 degrees about the centre
  // (40000, 0) puts the point straight above it.
  EXPECT_NEAR(at.ResultPoint.X, 40000, 1e-6);
  EXPECT_NEAR(at.ResultPoint.Y, 6000, 1e-6);
  EXPECT_NEAR(at.Angle, geom::kHalfPi, 1e-12);
}

TEST_F(AxisServiceTest, OffsetSetting) {
  struct TCase {
    TMXTOffsetSetting Setting;
    bool Cartesian, Ok;
    double A, B;
  };
  // With Cartesian asked for, 1000 at 30 degrees becomes about (866, 500); otherwise the pair
  // comes back as set. Kind 3 is refused.
  for (auto c :
       std::vector<TCase>{{{300, -200, 0, 1, 0}, false, true, 300, -200},
                          {{1000, 30, 0, 2, 0}, false, true, 1000, 30},
                          {{1000, 30, 0, 2, 0}, true, true, 1000 * std::sqrt(3.0) / 2, 500},
                          {{1000, 30, 0, 3, 0}, true, false, 0, 0}}) {
    State->Offset = c.Setting;
    // Starting from -1 shows that the refused case really writes zeros.
    double a = -1, b = -1;
    EXPECT_EQ(Service.GetOffset(a, b, c.Cartesian), c.Ok);
    EXPECT_NEAR(a, c.A, 1e-9);
    EXPECT_NEAR(b, c.B, 1e-9);
  }
  State->Offset = {0, 0, 2.5, 0, 7};
  EXPECT_EQ(Service.GetOffsetFlag(), 7);
  EXPECT_EQ(Service.GetOffsetValue(), 2.5);
}

TEST_F(AxisServiceTest, OnlyTheOutermostBracketRecalculates) {
  // The fixture's own bracket has already been counted, so the checks compare with this value.
  const int calculated = Service.GetCalcCount();
  int fired = 0;
  Service.SetOnAxisChanged([&] {
    ++fired;
    EXPECT_EQ(Service.GetCalcCount(), calculated) << "the event comes before the calculation";
  });
  Service.BeginUpdate();
  Service.BeginUpdate();
  // Inside a bracket this request only waits; together with the two brackets it leads to a single
  // calculation.
  Service.Recalc();
  Service.EndUpdate();
  EXPECT_TRUE(Service.IsUpdating());
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(Service.GetCalcCount(), calculated);
  Service.EndUpdate();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Service.GetCalcCount(), calculated + 1);
  Service.EndUpdate();  // unbalanced: nothing
  EXPECT_EQ(fired, 1);
}

TEST_F(AxisServiceTest, ContainerNoticesKeepTheListsCurrent) {
  // Drops the fixture's grid too, so the counts below come from the elements alone.
  Service.Clear();
  EXPECT_EQ(Service.GetAxisInts().Count(), 0);
  auto& grid = Elements.Add<TGridEDO>({.ID = 50, .Type = ett::AxisGrid, .Floor = 1});
  AddOrthogonalAxes(grid);
  auto& axis = Elements.Add<TAuxAxisEDO>({.ID = 51, .Type = ett::AssitAxis, .Floor = 1});
  axis.Name = "Q";
  axis.Curve = LineOf(-100, -100, 100, 100);
  auto& column = Elements.Add({.ID = 52, .Type = ett::Column, .Floor = 1});
  auto notify = [&](TMXTElementDrawObj& edo, TMXTEDOChangeKind kind) {
    Service.EDOChanged({&edo, kind, nullptr});
  };
  notify(grid, TMXTEDOChangeKind::Added);
  EXPECT_EQ(Service.GetAxisInts().Count(), 4);
  // The mark does not hold back the calculation for Added, only the one for the next Changed,
  // which clears it.
  axis.LoadMark = true;
  notify(axis, TMXTEDOChangeKind::Added);
  EXPECT_EQ(Service.GetAxisInts().Count(), 6);  // Q meets 1 and A at the origin
  const int calculated = Service.GetCalcCount();
  notify(axis, TMXTEDOChangeKind::Changed);  // the first notice after loading
  EXPECT_FALSE(axis.LoadMark);
  EXPECT_EQ(Service.GetCalcCount(), calculated);
  // A column is neither grid nor auxiliary axis, so its notices cause no calculation.
  notify(column, TMXTEDOChangeKind::Changed);
  notify(column, TMXTEDOChangeKind::Added);
  EXPECT_EQ(Service.GetCalcCount(), calculated);
  notify(axis, TMXTEDOChangeKind::Changed);
  EXPECT_EQ(Service.GetCalcCount(), calculated + 1);
  // A failing rebuild reaches the caller and keeps the intersections there were.
  axis.FailRebuild = true;
  EXPECT_THROW(notify(axis, TMXTEDOChangeKind::Changed), std::runtime_error);
  EXPECT_EQ(Service.GetAxisInts().Count(), 6);
  axis.FailRebuild = false;
  notify(grid, TMXTEDOChangeKind::Removed);
  // The auxiliary axis is still listed, but alone it has nothing to meet.
  EXPECT_EQ(Service.GetAxisInts().Count(), 0);
  EXPECT_EQ(Service.GetGrids().GetCount(), 0);
  EXPECT_EQ(Service.GetAuxAxes().GetCount(), 1);
}

}  // namespace
}  // namespace mxt::test
