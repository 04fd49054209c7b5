// Snap points of drawn elements: which points, in which order, and which one the cursor takes.

#include "edit/snap_provider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "base/dialogs.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "framework/sys_model_manager.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "model/core/edo_container.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/element_model_startup.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"

namespace {

using mxt::TMXTElementDrawObj;
using mxt::TMXTSnapEDOPointProvider;

// Builds wall lines in memory, and in the last test loads an axis grid from a sample project, to
// pin down what TMXTSnapEDOPointProvider lists and which point it returns. A test sets the switch,
// the kinds and, where feet are wanted, the base point; UpdateCandidates then takes the elements
// and a cursor, and FindSnapPoint picks among the resulting candidates. When the kinds change,
// UpdateCandidates runs again before the next query. Elements go in as raw pointers, so the tests
// keep their owners in scope through the queries. The kinds are bit flags and can be combined.
constexpr mxt::TMXTSnapKinds kSnapMid = 1, kSnapFoot = 4, kSnapEnd = 32, kSnapInt = 128;

// A line element (a wall, type 1) along the axis from a to b.
std::unique_ptr<mxt::test::TTestEDO> SnapLine(double x1, double y1, double x2, double y2) {
  auto shape = std::make_unique<mxt::TMXTLineShape>();
  auto values = std::make_shared<mxt::test::TMapPropValues>();
  // Shape and element get the same value map. The shape has to be filled in before Create, because
  // moving it there leaves this pointer empty.
  shape->SetPropValues(values);
  shape->SetLine(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{x1, y1}, geom::THVNVector2d{x2, y2}));
  auto edo = std::make_unique<mxt::test::TTestEDO>();
  edo->Create(nullptr, std::move(shape), values);
  edo->SetElementTypeID(1);
  return edo;
}

// Point carries a result only when Found is true; after a miss it is not a snap position.
struct TSnapFound {
  bool Found;
  geom::THVNPoint3d Point;
};

TSnapFound SnapAt(TMXTSnapEDOPointProvider& provider, double x, double y, double pick,
                  double z = 0) {
  geom::THVNPoint3d snap, adjusted;
  // Both start non-zero, so the checks for 0 after a hit prove that FindSnapPoint wrote them.
  int n = 5;
  std::int64_t m = 9;
  const bool found = provider.FindSnapPoint({x, y, z}, snap, pick, adjusted, n, m);
  if (found) {
    EXPECT_EQ(n, 0);
    EXPECT_EQ(m, 0);
  }
  return {found, snap};
}

TEST(SnapProvider, MidAndEndPointsOfALineInKindOrder) {
  auto wall = SnapLine(0, 0, 6000, 0);
  TMXTSnapEDOPointProvider provider;
  provider.SetEnabled(true);
  EXPECT_FALSE(provider.IsEnabled()) << "no kinds, no snapping";
  provider.SetSnapKinds(kSnapMid | kSnapEnd);
  ASSERT_TRUE(provider.IsEnabled());
  // The cursor given here decides which point is highlighted; SnapAt passes its own cursor for the
  // pick.
  provider.UpdateCandidates({wall.get()}, {2995, 4, 0});
  const auto& points = provider.GetPoints();
  ASSERT_EQ(points.size(), 3u);
  struct TExpected {
    double X;
    int Kind;
  };
  // A listed point's Kind is the bit position of its flag: 1 is bit 0, the middle, and 32 is bit
  // 5, an end. The middle therefore comes before both ends.
  const TExpected expected[] = {{3000, 0}, {0, 5}, {6000, 5}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(points[i].Point.X, expected[i].X);
    EXPECT_DOUBLE_EQ(points[i].Point.Y, 0);
    EXPECT_EQ(points[i].Kind, expected[i].Kind);
  }
  EXPECT_TRUE(points[0].Highlighted) << "the point nearest the cursor";
  // The cursor is 5 and 4 units off the middle, about 6.4 away and within the pick distance of 10.
  // At x = 2980 it is 20 off and nothing is found.
  const TSnapFound found = SnapAt(provider, 2995, 4, 10, 77);
  ASSERT_TRUE(found.Found);
  EXPECT_DOUBLE_EQ(found.Point.X, 3000);
  EXPECT_DOUBLE_EQ(found.Point.Y, 0);
  EXPECT_DOUBLE_EQ(found.Point.Z, 77) << "the snap point keeps the cursor's z";
  EXPECT_FALSE(SnapAt(provider, 2980, 4, 10).Found);
}

TEST(SnapProvider, FirstListedPointWinsButTheNearestIntersection) {
  // Mid point (5, 0) is listed before the end (0, 0): it wins although the end is nearer.
  auto shortWall = SnapLine(0, 0, 10, 0);
  TMXTSnapEDOPointProvider provider;
  provider.SetEnabled(true);
  provider.SetSnapKinds(kSnapMid | kSnapEnd);
  provider.UpdateCandidates({shortWall.get()}, {1, 0, 0});
  // With a pick distance of 5 both points are in reach, the middle 4 units away and the end 1, so
  // list order alone explains the result.
  TSnapFound found = SnapAt(provider, 1, 0, 5);
  ASSERT_TRUE(found.Found);
  EXPECT_DOUBLE_EQ(found.Point.X, 5);

  // Intersections (0, 0) and (3, 0): the nearer one wins, not the first.
  auto across = SnapLine(-100, 0, 100, 0);
  auto up = SnapLine(0, -100, 0, 100);
  auto up3 = SnapLine(3, -100, 3, 100);
  provider.SetSnapKinds(kSnapInt);
  // The two upright walls are parallel, so three walls give just two crossings. Both lie within 10
  // of the cursor: (3, 0) about 0.7 away and (0, 0) about 2.5. Crossings have their own list,
  // which is why GetPoints stays empty with only this kind set.
  provider.UpdateCandidates({across.get(), up.get(), up3.get()}, {2.5, 0.5, 0});
  ASSERT_EQ(provider.GetIntersections().size(), 2u);
  EXPECT_TRUE(provider.GetPoints().empty());
  found = SnapAt(provider, 2.5, 0.5, 10);
  ASSERT_TRUE(found.Found);
  EXPECT_DOUBLE_EQ(found.Point.X, 3);
  EXPECT_DOUBLE_EQ(found.Point.Y, 0);
}

TEST(SnapProvider, FootOnAListedEndKeepsItsKind) {
  // The foot from (1000, 500) on the second wall is its corner with the first, whose end is
  // listed already.
  auto first = SnapLine(0, 0, 3000, 0);
  auto second = SnapLine(3000, 0, 3000, -2000);
  TMXTSnapEDOPointProvider provider;
  provider.SetEnabled(true);
  provider.SetSnapKinds(kSnapFoot | kSnapEnd);
  // Feet are dropped from this base point, not from the cursor. On the second wall's line the
  // perpendicular would land at (3000, 500), beyond the wall's span of y from -2000 to 0, so the
  // nearest point of the wall is the corner.
  provider.SetBasePoint({1000, 500, 0});
  provider.UpdateCandidates({first.get(), second.get()}, {0, 0, 0});
  // The corner arises three times, as an end of both walls and as a foot, yet must be listed once,
  // with the end's kind 5 rather than the foot's 2.
  int corners = 0;
  for (const auto& point : provider.GetPoints()) {
    if (point.Point.X == 3000 && point.Point.Y == 0) {
      ++corners;
      EXPECT_EQ(point.Kind, 5);
    }
  }
  EXPECT_EQ(corners, 1);
  bool foot = false;
  for (const auto& point : provider.GetPoints())
    foot |= point.Kind == 2 && point.Point.X == 1000 && point.Point.Y == 0;
  EXPECT_TRUE(foot) << "the foot on the first wall";
}

TEST(SnapProvider, RangeDefaultAndSwitchesOff) {
  TMXTSnapEDOPointProvider provider;
  // Zero and negative ranges both leave the default of 2000 in force; a positive one is taken as
  // given.
  provider.SetHighlightRange(0);
  EXPECT_EQ(provider.GetHighlightRange(), 2000);
  provider.SetHighlightRange(-5);
  EXPECT_EQ(provider.GetHighlightRange(), 2000);
  provider.SetHighlightRange(300);
  EXPECT_EQ(provider.GetHighlightRange(), 300);

  auto wall = SnapLine(0, 0, 6000, 0);
  // SetEnabled is not called in this test, so the provider stays off although kinds are set and
  // the cursor will sit exactly on an end.
  provider.SetSnapKinds(kSnapMid | kSnapEnd | kSnapInt);
  provider.UpdateCandidates({wall.get()}, {0, 0, 0});
  // The outputs start with distinct values, so the checks below show that a failed search leaves
  // them untouched.
  geom::THVNPoint3d snap{1, 2, 3}, adjusted{4, 5, 6};
  int n = 7;
  std::int64_t m = 8;
  EXPECT_FALSE(provider.FindSnapPoint({0, 0, 0}, snap, 10, adjusted, n, m));
  EXPECT_EQ(snap.X, 1);
  EXPECT_EQ(snap.Z, 3);
  EXPECT_EQ(adjusted.Y, 5);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(m, 8);
}

TEST(SnapProvider, AdjustShiftsOnlyTheAdjustedPoint) {
  auto wall = SnapLine(0, 0, 6000, 0);
  TMXTSnapEDOPointProvider provider;
  provider.SetEnabled(true);
  provider.SetSnapKinds(kSnapEnd);
  // The callback fills in an offset and returns true to have it applied.
  provider.SetOnAdjust([](double& dx, double& dy) {
    dx = 100;
    dy = -50;
    return true;
  });
  provider.UpdateCandidates({wall.get()}, {0, 0, 0});
  geom::THVNPoint3d snap, adjusted;
  int n = 0;
  std::int64_t m = 0;
  // The end (6000, 0) is about 1.4 away and is found. The offset then gives 6000 + 100 = 6100 and
  // 0 - 50 = -50 in adjusted, while snap stays on the end itself.
  ASSERT_TRUE(provider.FindSnapPoint({6001, 1, 0}, snap, 10, adjusted, n, m));
  EXPECT_EQ(snap.X, 6000);
  EXPECT_EQ(adjusted.X, 6100);
  EXPECT_EQ(adjusted.Y, -50);
}

// The generated sample's side A opened as a comparison opens it.
class SnapOnSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mxt::test::StartSampleClasses(); }
  static void TearDownTestSuite() { mxt::test::StopSampleClasses(); }
  void SetUp() override {
    mxt::test::StartSampleSides(Box, Dialogs);
    // The test opens a copy in its own sandbox, so the shared sample container is not the file
    // being worked on.
    std::filesystem::copy_file(mxt::test::SampleOutput().ContainerFile("A"), Box / "A.MXT9");
    Project = mxt::TMXT2008Project4VPQ::Create(Box / "A.MXT9", nullptr, nullptr, false);
  }
  void TearDown() override {
    // The project is released before the sample sides are stopped, the reverse of the order in
    // SetUp.
    Project.reset();
    mxt::test::StopSampleSides();
  }

  // Declared before Project so that it is destroyed after it: members go in reverse order.
  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::unique_ptr<mxt::TMXT2008Project4VPQ> Project;
};

TEST_F(SnapOnSample, AxisGridIntersectionSnaps) {
  auto draws = Project->GetModel()->FindTable("Business", "ElementDrawObj");
  mxt::TMXTAxisGridEDO* grid = nullptr;
  // Drawn elements of other classes make the cast yield null, so the loop runs on to the first
  // axis grid.
  for (int i = 0; i < draws->Count() && grid == nullptr; ++i)
    grid = dynamic_cast<mxt::TMXTAxisGridEDO*>(
        Project->GetEDOContainer()->LoadEDOByID(draws->Item(i)->ID()));
  ASSERT_NE(grid, nullptr) << "the sample has an axis grid";
  std::vector<TMXTElementDrawObj*> axes;
  for (int i = 0; i < grid->GetAxisCount(); ++i) axes.push_back(grid->GetAxisItem(i));
  ASSERT_GE(axes.size(), 2u);

  // A crossing of two axes, found by the geometry package, and a cursor a little beside it.
  geom::THVNVector2d crossing;
  // These stay null until a crossing is found. Both loops test b, so they end at the first pair,
  // and crossing still holds that pair's point.
  const geom::THVNCustomLine2d* a = nullptr;
  const geom::THVNCustomLine2d* b = nullptr;
  for (std::size_t i = 0; i < axes.size() && b == nullptr; ++i)
    for (std::size_t j = i + 1; j < axes.size() && b == nullptr; ++j) {
      const auto* ci = mxt::SnapAxisCurve(*axes[i]);
      const auto* cj = mxt::SnapAxisCurve(*axes[j]);
      geom::THVNVector2d p2;
      // An axis may have no curve, and pairs that do not meet in exactly one point are passed
      // over.
      if (ci && cj &&
          geom::THVNIntersectFunc2d::Intersect(*ci, *cj, geom::kTolerance, crossing, p2) ==
              geom::TIntersectResult::OnePoint) {
        a = ci;
        b = cj;
      }
    }
  ASSERT_NE(b, nullptr);

  TMXTSnapEDOPointProvider provider;
  provider.SetEnabled(true);
  provider.SetSnapKinds(kSnapInt);
  // The offset of 3 and -4 puts the cursor 5 units from the crossing, inside the pick distance of
  // 10.
  const geom::THVNPoint3d cursor{crossing.X + 3, crossing.Y - 4, 0};
  provider.UpdateCandidates(axes, cursor);
  const TSnapFound found = SnapAt(provider, cursor.X, cursor.Y, 10);
  ASSERT_TRUE(found.Found);
  EXPECT_NEAR(found.Point.X, crossing.X, 1e-6);
  EXPECT_NEAR(found.Point.Y, crossing.Y, 1e-6);
  // Besides matching the expected coordinates, the snapped point must lie on both axis curves.
  const geom::THVNVector2d snapped{found.Point.X, found.Point.Y};
  EXPECT_NEAR(geom::THVNPositionFunc2d::DistanceTo(snapped, *a), 0, 1e-6);
  EXPECT_NEAR(geom::THVNPositionFunc2d::DistanceTo(snapped, *b), 0, 1e-6);
  // An offset of 30 and 40 is 50 units away, far outside the pick distance.
  EXPECT_FALSE(SnapAt(provider, crossing.X + 30, crossing.Y + 40, 10).Found);
}

}  // namespace
