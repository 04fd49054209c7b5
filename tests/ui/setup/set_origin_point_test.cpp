// The base-point form's views without their window: the floors each side shows first, the
// box a view zooms to, and the picking state of a side on the generated sample.

#include "ui/setup/set_origin_point.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "compare/sample_comparison.h"
#include "edit/model_view_state.h"
#include "edit/select_states.h"
#include "edit/view_states.h"
#include "model/core/axis_grid_service.h"
#include "model/core/scene_object_factory.h"
#include "ui/setup/set_origin_point_state.h"
#include "view/element/display_style_service.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/scene_viewer.h"
#include "view/gl/element_draw_info.h"
#include "view/scene/points3d.h"

namespace setup {
namespace {

// Per floor id of a side: how many axes and columns stand on it.
struct TOriginCounts {
  // The key is the side's own floor id, so the same storey is 2 in A's maps and 12 in B's.
  std::map<std::int32_t, int> Axes, Columns;
};

// Builds the counting callback that FindDefaultFloors asks for each side and floor. The counts are
// captured by value, so the callback does not depend on the arguments staying alive.
TVPQFloorElementCount CountFrom(const TOriginCounts& a, const TOriginCounts& b) {
  return [a, b](bool sideA, std::int32_t floorID, const mxt::TMXTElementTypeSet& types) {
    const TOriginCounts& c = sideA ? a : b;
    // A set with type 25 asks for columns; any other set is answered with the axes.
    const auto& map = types.Contains(25) ? c.Columns : c.Axes;
    auto it = map.find(floorID);
    // A floor missing from the map counts as empty, so the cases need to list occupied floors
    // alone.
    return it == map.end() ? 0 : it->second;
  };
}

TEST(SetOriginPointFloors, DefaultFloorsPreferTheTopmostPairWithAxesAndColumns) {
  // Floors bottom to top as the table lists them; B's ids differ from A's, codes pair them.
  const std::vector<TVPQOriginFloor> a{
      {1, "F1", "首层"}, {2, "F2", "二层"}, {3, "F3", "三层"}, {4, "RF", "屋面"}};
  const std::vector<TVPQOriginFloor> b{
      {11, "F1", "1层"}, {12, "F2", "2层"}, {13, "F3", "3层"}, {14, "F9", "9层"}};
  struct TCase {
    const char* Name;
    TOriginCounts A, B;
    TVPQDefaultFloors Want;
  };
  // In the first case floors 4 and 14 have axes, but their codes RF and F9 do not pair. F3 pairs
  // (3 and 13) yet has no columns, and F2 (2 and 12) has both, so the names shown are those of F2.
  // An id of -1 means that no floor was found.
  const TCase cases[] = {
      {"axes on all, columns on the two lower pairs: the topmost pair with columns",
       {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}, {{1, 4}, {2, 4}}},
       {{{11, 1}, {12, 1}, {13, 1}, {14, 1}}, {{11, 2}, {12, 2}}},
       {3, 13, 2, 12, 2, 12, "二层", "2层"}},
      {"axes on both lower pairs, no columns on B: the topmost pair with axes",
       {{{1, 1}, {2, 1}}, {{1, 4}, {2, 4}}},
       {{{11, 1}, {12, 1}}, {}},
       {2, 12, 2, 12, -1, -1, "二层", "2层"}},
      {"no pair with axes on both: each side's own topmost floor with axes",
       {{{1, 1}, {3, 1}}, {}},
       {{{12, 1}}, {}},
       {3, 12, -1, -1, -1, -1, "三层", "2层"}},
      {"no axes anywhere: empty views, the last floors' names",
       {},
       {},
       {-1, -1, -1, -1, -1, -1, "屋面", "9层"}},
      // The roof of A has no counterpart in B: its axes count for nothing.
      {"a floor code without counterpart is skipped",
       {{{4, 1}}, {{4, 1}}},
       {{{14, 1}}, {{14, 1}}},
       {-1, -1, -1, -1, -1, -1, "屋面", "9层"}},
  };
  for (const auto& c : cases) {
    // The function sees floors and counts only, so the choice is tested without any project or
    // viewer.
    const TVPQDefaultFloors got = FindDefaultFloors(a, b, CountFrom(c.A, c.B));
    EXPECT_EQ(got.OnlyA, c.Want.OnlyA) << c.Name;
    EXPECT_EQ(got.OnlyB, c.Want.OnlyB) << c.Name;
    EXPECT_EQ(got.AxisPairA, c.Want.AxisPairA) << c.Name;
    EXPECT_EQ(got.AxisPairB, c.Want.AxisPairB) << c.Name;
    EXPECT_EQ(got.ColumnPairA, c.Want.ColumnPairA) << c.Name;
    EXPECT_EQ(got.ColumnPairB, c.Want.ColumnPairB) << c.Name;
    EXPECT_EQ(got.DescA, c.Want.DescA) << c.Name;
    EXPECT_EQ(got.DescB, c.Want.DescB) << c.Name;
  }
}

TEST(SetOriginPointFloors, ZoomBoxReachesBeyondAnOriginOutsideTheAxes) {
  // Want is left empty where Fits is true, since no box is returned then.
  struct TCase {
    const char* Name;
    TVPQPlanBox Axes;
    geom::THVNVector2d Base;
    bool Fits;  // the base point inside: the whole scene is fitted instead
    TVPQPlanBox Want;
  };
  // Each grid box is widened by 3000 on every side. If the base point is outside, a lower bound
  // above it moves to base - 3000 and an upper bound below it to base + 3000. In the first case
  // the lower x is 20000 - 3000 = 17000, above 0, and becomes -3000; the upper x is 50000 + 3000 =
  // 53000 and stays. In the third case y runs from -8000 to 8000, which already spans the base, so
  // neither y bound moves.
  const TCase cases[] = {
      {"grids far up and right of the origin",
       {20000, 10000, 50000, 40000},
       {0, 0},
       false,
       {-3000, -3000, 53000, 43000}},
      {"grids far down and left of the origin",
       {-50000, -40000, -20000, -10000},
       {0, 0},
       false,
       {-53000, -43000, 3000, 3000}},
      {"grids right of the origin, across it in y",
       {20000, -5000, 50000, 5000},
       {0, 0},
       false,
       {-3000, -8000, 53000, 8000}},
      {"origin within the widened grids", {1000, 1000, 30000, 20000}, {0, 0}, true, {}},
      // A bound at 0 is not above it and stays.
      {"base point on the widened edge counts as outside",
       {3000, 1000, 30000, 20000},
       {0, 0},
       false,
       {0, -2000, 33000, 23000}},
  };
  for (const auto& c : cases) {
    const auto box = AxesZoomBox({c.Axes}, c.Base);
    ASSERT_EQ(!box.has_value(), c.Fits) << c.Name;
    // A missing box is the expected result here, and reading its bounds would be undefined.
    if (!box) continue;
    EXPECT_DOUBLE_EQ(box->MinX, c.Want.MinX) << c.Name;
    EXPECT_DOUBLE_EQ(box->MinY, c.Want.MinY) << c.Name;
    EXPECT_DOUBLE_EQ(box->MaxX, c.Want.MaxX) << c.Name;
    EXPECT_DOUBLE_EQ(box->MaxY, c.Want.MaxY) << c.Name;
  }
  // Without grids there is nothing to zoom to, so the result is the same as for a base point
  // inside.
  EXPECT_FALSE(AxesZoomBox({}, {0, 0}).has_value());
  // Two grids join into one box.
  const auto joined = AxesZoomBox({{5000, 5000, 6000, 6000}, {10000, 2000, 12000, 3000}}, {0, 0});
  ASSERT_TRUE(joined);
  EXPECT_DOUBLE_EQ(joined->MaxX, 15000);
  EXPECT_DOUBLE_EQ(joined->MinY, -1000);
}

// Runs the form's logic on a copy of the generated sample project. SetUp registers the display
// styles, scene objects and view states that the viewers look up, and TearDown undoes the global
// makers so that they do not reach later tests.
class SetOriginPointSample : public vpq::test::TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    view::InstallDisplayStyles();
    view::InstallElementSceneObjects();
    mxt::RegisterModelViewStates();
    mxt::RegisterSelectStates();
    // The test works on its own copy, which leaves the generated sample unchanged for the other
    // tests.
    const std::string file = Box / "S.KVT";
    std::filesystem::copy_file(SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT",
                               file);
    Project = Open(file);
    ASSERT_NE(Project, nullptr);
  }
  void TearDown() override {
    // An asker set by a test may refer to that test's local variables, so it must not outlive the
    // test.
    mxt::SetOffsetAsker(nullptr);
    // Logic was built on a reference to the project and has to go before the project is closed.
    Logic.reset();
    if (Project) Project->Close();
    mxt::MXTSceneObjects::ClearMakers();
    mxt::MXT2008Project::SetDisplayStyleServiceMaker(nullptr);
    TSampleComparison::TearDown();
  }
  void MakeLogic() {
    Logic = std::make_unique<TVPQSetOriginPoint>(*Project);
    for (bool a : {true, false}) {
      // Replaces the viewer's waiting with nothing, so the tests do not pause.
      Logic->Viewer(a).OnSleep = [](int) {};
      // There is no window to give the view a size, and the conversion between world and screen
      // points needs one.
      Logic->Viewer(a).SetViewSize(640, 480);
    }
  }
  // The screen point of the side's first axis intersection.
  mxt::TMXTScreenPoint IntersectionOnScreen(bool a, geom::THVNVector2d& world) {
    const auto& ints = Logic->Side(a).AxisService->GetAxisInts();
    EXPECT_GT(ints.Count(), 0);
    // Takes the entry halfway through the list, for example index 6 of 12. The exact world point
    // goes back to the caller for comparison.
    world = ints.GetItem(ints.Count() / 2).Point;
    // Rounded to whole pixels, as a mouse position would be. A picked point that equals the world
    // point to 1e-6 has therefore snapped to the intersection and was not just converted back from
    // the pixel.
    const auto s = Logic->Viewer(a).WorldToScreen({world.X, world.Y, 0});
    return {static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1]))};
  }
  // Gives null when the viewer's current state is of another type or absent, which is how the
  // tests recognise that picking has ended.
  std::shared_ptr<TSetOriginPointCmdState> StateOf(bool a) {
    return std::dynamic_pointer_cast<TSetOriginPointCmdState>(Logic->Viewer(a).GetCurrentState());
  }

  std::shared_ptr<vpq::TVPQProject> Project;
  std::unique_ptr<TVPQSetOriginPoint> Logic;
};

TEST_F(SetOriginPointSample, EachSideShowsAFloorWithItsAxesAndColumnsAndPicksIntersections) {
  MakeLogic();
  // The reload fills both scenes and starts the picking on each side; without it there would be no
  // intersections to click.
  Logic->ReloadAll();
  for (bool a : {true, false}) {
    SCOPED_TRACE(a ? "A" : "B");
    EXPECT_GT(Logic->Side(a).AxisService->GetAxisInts().Count(), 0);
    // rfind from position 0 matches at the start alone, so this tests that the caption begins with
    // the side's prefix.
    EXPECT_EQ(Logic->Side(a).Caption.rfind(a ? kCaptionProjA : kCaptionProjB, 0), 0u);
    ASSERT_NE(StateOf(a), nullptr);
    // Column names are hidden in the plan; axis names stay.
    EXPECT_EQ(view::ElementDrawInfo().GetShow(25), 0);
  }
  EXPECT_EQ(Logic->Hint, kHintSetOrigin);

  geom::THVNVector2d world;
  const auto pt = IntersectionOnScreen(true, world);
  auto& viewer = Logic->Viewer(true);
  viewer.ViewMouseMove(0, pt.X, pt.Y);
  EXPECT_EQ(StateOf(true)->GetCursor(), mxt::kCursorSnap);
  viewer.ViewMouseDown(mxt::TMXTMouseButton::Left, mxt::kLeftButton, pt.X, pt.Y);
  viewer.ViewMouseUp(mxt::TMXTMouseButton::Left, 0, pt.X, pt.Y);
  EXPECT_NEAR(Logic->Side(true).BasePoint.X, world.X, 1e-6);
  EXPECT_NEAR(Logic->Side(true).BasePoint.Y, world.Y, 1e-6);
  ASSERT_EQ(StateOf(true)->Marker()->GetCount(), 1);
  EXPECT_NEAR(StateOf(true)->Marker()->GetPoint2D(0).X, world.X, 1e-6);
  EXPECT_EQ(StateOf(true)->Marker()->LineColorWin(), 0x00FFFFu);
  // Side B is untouched.
  EXPECT_EQ(Logic->Side(false).BasePoint.X, 0);

  // Far from any axis or element: nothing is taken, the no-snap cursor shows.
  viewer.ViewMouseMove(0, 2, 2);
  viewer.ViewMouseDown(mxt::TMXTMouseButton::Left, mxt::kLeftButton, 2, 2);
  EXPECT_NEAR(Logic->Side(true).BasePoint.X, world.X, 1e-6);
  EXPECT_EQ(StateOf(true)->GetCursor(), mxt::kCursorPointInput);
}

TEST_F(SetOriginPointSample, RightClickNeverEndsThePickingEscDoesAndTheFormEndsIt) {
  MakeLogic();
  Logic->ReloadAll();
  auto& viewer = Logic->Viewer(true);
  auto state = StateOf(true);
  ASSERT_NE(state, nullptr);
  // Repeated, because a cancel that merely stepped back once could pass the first round and end
  // the state in a later one.
  for (int i = 0; i < 3; ++i) {
    viewer.ViewMouseDown(mxt::TMXTMouseButton::Right, mxt::kRightButton, 100, 100);
    viewer.ViewMouseUp(mxt::TMXTMouseButton::Right, 0, 100, 100);
    viewer.CancelRootInput();
  }
  // Compares pointers: it must be the same state object, not a new one started after the old one
  // had ended.
  EXPECT_EQ(StateOf(true), state);
  EXPECT_EQ(state->Step(), 0);
  EXPECT_EQ(state->GetCursor(), 0);
  std::uint16_t esc = 27;
  viewer.ViewKeyDown(esc, 0);
  EXPECT_EQ(StateOf(true), nullptr);
  // The mark leaves the scene with the state; the other side still picks until the form
  // ends it.
  state.reset();
  ASSERT_NE(StateOf(false), nullptr);
  Logic->EndSideStates(false);
  EXPECT_EQ(StateOf(false), nullptr);
}

TEST_F(SetOriginPointSample, ACancelledShiftOffsetKeepsTheBasePointAndShowsTheNoSnapCursor) {
  MakeLogic();
  // 7 and 9 differ from the untouched value 0, so a base point that was reset would not pass for
  // one that was kept.
  Logic->SetBasePoints({7, 9}, {0, 0});
  Logic->ReloadAll();
  geom::THVNVector2d world;
  const auto pt = IntersectionOnScreen(true, world);
  auto& viewer = Logic->Viewer(true);
  bool asked = false;
  // Returning false stands for a cancelled offset input.
  mxt::SetOffsetAsker([&](std::uint8_t&, double&, double&) {
    asked = true;
    return false;
  });
  viewer.ViewMouseDown(mxt::TMXTMouseButton::Left, mxt::kLeftButton | mxt::kShiftKey, pt.X, pt.Y);
  // Without this check the kept base point would prove nothing, since a click that missed the
  // intersection would also leave it alone.
  EXPECT_TRUE(asked);
  EXPECT_EQ(Logic->Side(true).BasePoint.X, 7);
  EXPECT_EQ(Logic->Side(true).BasePoint.Y, 9);
  EXPECT_EQ(StateOf(true)->GetCursor(), mxt::kCursorPointInput);
  // Typed (500, -300) from the intersection moves the point by it.
  mxt::SetOffsetAsker([](std::uint8_t& kind, double& x, double& y) {
    kind = 1;
    x = 500;
    y = -300;
    return true;
  });
  viewer.ViewMouseDown(mxt::TMXTMouseButton::Left, mxt::kLeftButton | mxt::kShiftKey, pt.X, pt.Y);
  // The offset counts from the clicked intersection and not from the old base point (7, 9).
  EXPECT_NEAR(Logic->Side(true).BasePoint.X, world.X + 500, 1e-6);
  EXPECT_NEAR(Logic->Side(true).BasePoint.Y, world.Y - 300, 1e-6);
}

TEST_F(SetOriginPointSample, WallsHotKeyTakesWallsOutOfTheTypesShownAndShiftFlipsTheirNames) {
  MakeLogic();
  Logic->SimilarAreaMode = true;
  int reloads = 0;
  // Counts the similar-floor reloads; the steps below expect one for each change of the types and
  // none for a change of the names.
  Logic->OnReloadSimilarFloors = [&] { ++reloads; };
  std::uint16_t q = 'Q';
  Logic->Viewer(true).ViewKeyDown(q, 0);
  EXPECT_FALSE(Logic->SimilarAreaTypes.Contains(0));
  EXPECT_EQ(reloads, 1);
  // Pressed in the other viewer, the key puts walls back: both views work on one common set of
  // types.
  Logic->Viewer(false).ViewKeyDown(q, 0);
  EXPECT_TRUE(Logic->SimilarAreaTypes.Contains(0));
  EXPECT_EQ(reloads, 2);
  // With Shift only the wall names flip.
  const int names = view::ElementDrawInfo().GetShow(0);
  Logic->Viewer(true).ViewKeyDown(q, mxt::kShiftKey);
  EXPECT_NE(view::ElementDrawInfo().GetShow(0), names);
  EXPECT_TRUE(Logic->SimilarAreaTypes.Contains(0));
  EXPECT_EQ(reloads, 2);
  view::ElementDrawInfo().SetShow(0, names);
  // A key of no type, or the quote, does nothing.
  for (std::uint16_t key : {std::uint16_t('\''), std::uint16_t('9'), std::uint16_t(27)})
    Logic->ViewerKeyDown(key, 0);
  EXPECT_EQ(reloads, 2);
  // Outside similar-area mode the key switches the plain display types and reloads.
  Logic->SimilarAreaMode = false;
  Logic->Viewer(true).ViewKeyDown(q, 0);
  EXPECT_TRUE(Logic->DisplayTypes.Contains(0));
  // This test never calls ReloadAll itself, so a picking state on side A shows that the view was
  // loaded by the key.
  EXPECT_NE(StateOf(true), nullptr);
}

}  // namespace
}  // namespace setup
