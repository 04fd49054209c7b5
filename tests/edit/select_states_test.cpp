// The selection states on side A of the generated sample, in a model view without a window
// (picking from recorded frames), driven through the view's mouse entries as the window drives
// them: window and crossing boxes, degenerate boxes, drawn polygons with their corrections,
// every-type picks, a grid selected axis by axis and the wheel during a box.

#include "edit/select_states.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/dialogs.h"
#include "edit/select_sample_fixture.h"
#include "edit/view_states.h"
#include "geom/solid_point.h"
#include "model/core/selection_set.h"
#include "view/element/scene_viewer.h"
#include "view/scene/points3d.h"

namespace mxt::test {
namespace {

using view::element::TMXTSceneViewer;
using TSelectNames = std::set<std::string>;

class SelectStates : public TSelectSample {
 protected:
  void SetUp() override {
    TSelectSample::SetUp();
    OpenSideA();
    Viewer = std::make_unique<TMXTSceneViewer>(Container->GetSelSetService().get());
    Viewer->CameraPosition = "200,200,800000";
    Viewer->DepthOfView = 10000000;
    Viewer->FocalLength = 30;
    Viewer->NearPlaneBias = 500000;
    Viewer->NavigationEnabled = true;
    Viewer->OnSleep = [](int) {};
    Viewer->SetViewSize(800, 600);
    Viewer->InitializeView(0);
    Viewer->ProjectionApplied();
    ShowFirstFloor(*Viewer);
    Viewer->SetViewDirection(1);
    Viewer->ZoomExtents();
    // The grid's walls fill the view.
    std::vector<TMXTElementDrawObj*> walls;
    for (const char* name : {"Q-南1", "Q1-2-0y", "Q1-0-1x"}) walls.push_back(Named(name));
    Viewer->ZoomToEDOs(walls);
    // The states run inside the view's idle root, as a host starts them.
    auto idle = std::make_shared<TMXtNullCommandState>();
    idle->Create(Viewer.get(), Side, {0, 0, 0, 0, 0});
    Viewer->SetCommandState(idle);
  }
  void TearDown() override {
    Viewer.reset();
    TSelectSample::TearDown();
  }

  // A multi-select state on the view selecting the types.
  std::shared_ptr<TMXTMultiSelectState> Start(const TMXTElementTypeSet& types,
                                              std::vector<std::int32_t> params = {0, 0, 0, 0, 0}) {
    auto state = MakeState<TMXTMultiSelectState>(*Viewer, "TMXTMultiSelectState", params);
    if (!state) return nullptr;
    state->SetSelectableTypes(types);
    Viewer->SetCommandState(state);
    return state;
  }

  TMXTScreenPoint At(double x, double y) const {
    const auto s = Viewer->WorldToScreen({x, y, 0});
    return {static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1]))};
  }
  void Drag(TMXTScreenPoint a, TMXTScreenPoint b) {
    Viewer->ViewMouseMove(0, a.X, a.Y);
    Viewer->ViewMouseDown(TMXTMouseButton::Left, kLeftButton, a.X, a.Y);
    Viewer->ViewMouseMove(kLeftButton, (a.X + b.X) / 2, (a.Y + b.Y) / 2);
    Viewer->ViewMouseMove(kLeftButton, b.X, b.Y);
    Viewer->ViewMouseUp(TMXTMouseButton::Left, 0, b.X, b.Y);
  }
  void Click(TMXTScreenPoint p, TMXTShiftState shift = 0) {
    Viewer->ViewMouseMove(shift, p.X, p.Y);
    Viewer->ViewMouseDown(TMXTMouseButton::Left, shift | kLeftButton, p.X, p.Y);
    Viewer->ViewMouseUp(TMXTMouseButton::Left, shift, p.X, p.Y);
  }
  void RightClick(TMXTScreenPoint p) {
    Viewer->ViewMouseDown(TMXTMouseButton::Right, kRightButton, p.X, p.Y);
    Viewer->ViewMouseUp(TMXTMouseButton::Right, 0, p.X, p.Y);
  }
  int Selected() const { return Container->GetSelSetService()->GetCount(); }

  std::unique_ptr<TMXTSceneViewer> Viewer;
};

const TMXTElementTypeSet kSelectWalls{0};

// A selectable set brings each type's partner (a grid its axes, one way; a complex element its
// units and back) and, unless turned off, the type's family.
TEST(SelectTypes, SelectableSetsBringPartnersAndFamilies) {
  struct TCase {
    const char* Name;
    TMXTElementTypeSet Given;
    bool Family;
    TMXTElementTypeSet Expected;
  };
  const TCase cases[] = {
      {"grid to axes", {74}, true, {74, 250}},
      {"axes alone", {250}, true, {250}},
      {"unit to complex element", {81}, false, {81, 51}},
      {"complex element to units", {52}, false, {52, 82}},
      {"wall family", {0}, true, {0, 1, 86}},
      {"every type", {255}, true, {255}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMXTSelectState state;
    state.IncludeTypeFamily = c.Family;
    state.SetSelectableTypes(c.Given);
    EXPECT_EQ(state.Selectable(), c.Expected);
  }
}

// A box over the left bay and a metre beyond it (the press far enough from any wall not to
// pick one): dragged left to right it is a window and takes
// the four walls round the bay; right to left (or without the window mode) a crossing box that
// also takes the two x-walls of the right bay it cuts; over the middle of the right wall only
// that wall.
TEST_F(SelectStates, WindowAndCrossingBoxesTakeTheWallsTheyHoldOrTouch) {
  const double b = Bay;
  const TSelectNames leftBay{"Q-南1", "Q1-0-1x", "Q1-0-0y", "Q1-1-0y"};
  TSelectNames touched = leftBay;
  touched.insert({"Q1-1-0x", "Q1-1-1x"});
  struct TCase {
    const char* Name;
    double X1, Y1, X2, Y2;
    std::uint8_t Modes;
    bool Window;
    TSelectNames Walls;
  };
  const TCase cases[] = {
      {"left to right", -400, -400, b + 400, b + 400, 7, true, leftBay},
      {"right to left", b + 400, b + 400, -400, -400, 7, false, touched},
      {"left to right without the window mode", -400, -400, b + 400, b + 400, 5, false, touched},
      {"over the right wall", 2 * b - 300, b / 2 - 300, 2 * b + 300, b / 2 + 300, 7, true, {}},
      {"across the right wall",
       2 * b + 300,
       b / 2 + 300,
       2 * b - 300,
       b / 2 - 300,
       7,
       false,
       {"Q1-2-0y"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Container->GetSelSetService()->Clear();
    auto state = Start(kSelectWalls);
    ASSERT_TRUE(state);
    state->SelectModes = c.Modes;
    const TMXTScreenPoint a = At(c.X1, c.Y1), z = At(c.X2, c.Y2);
    Viewer->ViewMouseMove(0, a.X, a.Y);
    Viewer->ViewMouseDown(TMXTMouseButton::Left, kLeftButton, a.X, a.Y);
    Viewer->ViewMouseMove(kLeftButton, z.X, z.Y);
    EXPECT_TRUE(Viewer->RubberBandVisible());
    EXPECT_EQ(state->IsWindow(), c.Window);
    Viewer->ViewMouseUp(TMXTMouseButton::Left, 0, z.X, z.Y);
    EXPECT_FALSE(Viewer->RubberBandVisible());
    EXPECT_FALSE(state->BoxStarted());
    EXPECT_EQ(SelectedOfType(0), c.Walls);
  }
}

// Runs the step on a thread of its own; one still running after five seconds ends the test's
// process rather than holding the test run for ever.
void SelectStepEndsSoon(const std::function<void()>& step) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([step, done] {
    step();
    done->set_value();
  }).detach();
  if (finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
  std::fprintf(stderr, "setting the view's state did not end\n");
  std::_Exit(EXIT_FAILURE);
}

// A host setting the view's idle root again while a box selection runs inside it gets back the
// idle root alone: the selection ends and the box with it.
TEST_F(SelectStates, SettingTheIdleRootAgainEndsARunningSelection) {
  const auto idle = Viewer->GetRootState();
  auto state = Start(kSelectWalls);
  ASSERT_TRUE(state);
  const TMXTScreenPoint a = At(-400, -400), z = At(Bay + 400, Bay + 400);
  Viewer->ViewMouseMove(0, a.X, a.Y);
  Viewer->ViewMouseDown(TMXTMouseButton::Left, kLeftButton, a.X, a.Y);
  Viewer->ViewMouseMove(kLeftButton, z.X, z.Y);
  ASSERT_TRUE(state->BoxStarted());
  SelectStepEndsSoon([&] { Viewer->SetCommandState(idle); });
  EXPECT_EQ(Viewer->GetRootState(), idle);
  // A state nested in itself would hold every walk down the chain.
  ASSERT_EQ(idle->GetChildState(), nullptr);
  ASSERT_EQ(idle->GetOuterState(), nullptr);
  EXPECT_EQ(Viewer->GetCurrentState(), idle);
  EXPECT_EQ(Viewer->GetUpdateCount(), 0);
  EXPECT_FALSE(Viewer->RubberBandVisible());
  // The view goes on working: a new selection starts inside the idle root.
  auto next = Start(kSelectWalls);
  ASSERT_TRUE(next);
  EXPECT_EQ(Viewer->GetCurrentState(), next);
  EXPECT_EQ(next->GetOuterState(), idle);
}

// A box whose corners share x stays open after the release; a second click that shares y
// completes it without selecting. One that shares y completes on release, selecting nothing.
TEST_F(SelectStates, BoxesWithCornersEqualInXOrYSelectNothing) {
  const double b = Bay;
  auto state = Start(kSelectWalls);
  ASSERT_TRUE(state);
  const TMXTScreenPoint a = At(-1000, -1000);
  Drag(a, {a.X, At(0, b + 1000).Y});
  EXPECT_TRUE(state->BoxStarted()) << "a release at the same x keeps the box open";
  Click({a.X, At(0, b + 1000).Y});
  EXPECT_FALSE(state->BoxStarted()) << "the second click ends it";
  EXPECT_EQ(Selected(), 0);

  Drag(a, {At(2 * b + 1000, 0).X, a.Y});
  EXPECT_FALSE(state->BoxStarted());
  EXPECT_EQ(Selected(), 0);
}

// A polygon round the bottom walls and up the left one (an L): clicking its first vertex
// closes it and selects nothing; the right button then takes the walls it holds.
TEST_F(SelectStates, APolygonClosedOnItsFirstVertexSelectsOnTheRightButton) {
  const double b = Bay;
  auto state = Start(kSelectWalls, {1, 0, 0, 0, 0});
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->IsPolygonMode());
  const TMXTScreenPoint corners[] = {At(-400, -400), At(2 * b + 400, -400), At(2 * b + 400, 400),
                                     At(400, 400),   At(400, b + 400),      At(-400, b + 400)};
  for (const auto& p : corners) Click(p);
  EXPECT_EQ(state->Polygons().GetItems(0).Count(), 6);
  EXPECT_EQ(state->GetStep(), 3) << "polygon steps are looked up two on";
  Click(corners[0]);
  EXPECT_EQ(state->DrawingPolygon(), -1) << "closed";
  EXPECT_EQ(Selected(), 0);
  RightClick(corners[3]);
  EXPECT_EQ(SelectedOfType(0), (TSelectNames{"Q-南1", "Q1-1-0x", "Q1-0-0y"}));
  EXPECT_EQ(state->Polygons().GetCount(), 0);
  EXPECT_EQ(state->RubberBand()->GetCount(), 0);
  EXPECT_EQ(Viewer->GetCurrentState(), state) << "the state stays for the next polygon";
}

// Ctrl+click takes the last vertex back, and with the last vertex the polygon.
TEST_F(SelectStates, CtrlClickRemovesTheLastVertexThenThePolygon) {
  auto state = Start(kSelectWalls, {1, 0, 0, 0, 0});
  ASSERT_TRUE(state);
  for (const TMXTScreenPoint p : {TMXTScreenPoint{100, 100}, {300, 100}, {300, 300}}) Click(p);
  ASSERT_EQ(state->Polygons().GetCount(), 1);
  EXPECT_EQ(state->RubberBand()->GetCount(), 3);
  Click({500, 500}, kCtrlKey);
  EXPECT_EQ(state->Polygons().GetItems(0).Count(), 2);
  EXPECT_EQ(state->RubberBand()->GetCount(), 2);
  Click({500, 500}, kCtrlKey);
  EXPECT_EQ(state->Polygons().GetItems(0).Count(), 1);
  Click({500, 500}, kCtrlKey);
  EXPECT_EQ(state->Polygons().GetCount(), 0);
  EXPECT_EQ(state->RubberBand()->GetCount(), 0);
  EXPECT_EQ(state->Step(), 0);
}

// A crossed polygon is never used: closing it, or the right button, asks whether to delete
// its edges; No keeps them, Yes removes them.
TEST_F(SelectStates, AnInvalidPolygonAsksBeforeItsEdgesGo) {
  auto state = Start(kSelectWalls, {1, 0, 0, 0, 0});
  ASSERT_TRUE(state);
  const TMXTScreenPoint bowTie[] = {{100, 100}, {300, 300}, {300, 100}, {100, 300}};
  for (const auto& p : bowTie) Click(p);
  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrNo);
  Click(bowTie[0]);
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{kMsgInvalidSelectPolygon});
  EXPECT_EQ(state->DrawingPolygon(), 0) << "kept on No";
  Dialogs->QueueAnswer(base::kMrYes);
  RightClick({500, 500});
  EXPECT_EQ(Dialogs->Texts().size(), 2u);
  EXPECT_EQ(state->Polygons().GetCount(), 0);
  EXPECT_EQ(state->RubberBand()->GetCount(), 0);
  EXPECT_EQ(Selected(), 0);
}

// With {255} the click takes whatever lies on top (the beam over the wall seen from above) and
// a box from an empty spot beyond the building every type it holds; with the walls only, the wall
// under it.
TEST_F(SelectStates, EveryTypeSetPicksAndSelectsAnyType) {
  const double b = Bay;
  const TMXTScreenPoint onWall = At(b / 2, b);
  auto every = Start({255});
  ASSERT_TRUE(every);
  EXPECT_EQ(every->Selectable(), TMXTElementTypeSet{255});
  Click(onWall);
  ASSERT_EQ(Selected(), 1);
  EXPECT_NE(Container->GetSelSetService()->GetItem(0)->GetElementTypeID(), 0);
  Container->GetSelSetService()->Clear();
  Drag(At(-1500, b + 6000), At(b + 1000, -1000));
  std::set<int> types;
  for (int i = 0; i < Selected(); ++i)
    types.insert(Container->GetSelSetService()->GetItem(i)->GetElementTypeID());
  EXPECT_GE(types.size(), 3u) << "walls, columns, beams, slabs ...";
  EXPECT_TRUE(types.count(0));

  Container->GetSelSetService()->Clear();
  auto walls = Start(kSelectWalls);
  ASSERT_TRUE(walls);
  Click(onWall);
  EXPECT_EQ(SelectedOfType(0), TSelectNames{"Q1-0-1x"});
}

// With the axes selectable and not the grid, a crossing box over the middle grid line takes
// that axis alone; with the grid selectable, the grid.
TEST_F(SelectStates, AGridIsSelectedAxisByAxis) {
  const double b = Bay;
  auto axes = Start({250});
  ASSERT_TRUE(axes);
  Drag(At(b + 200, b / 2 + 200), At(b - 200, b / 2 - 200));
  ASSERT_EQ(Selected(), 1);
  TMXTElementDrawObj* axis = Container->GetSelSetService()->GetItem(0);
  EXPECT_EQ(axis->GetElementTypeID(), 250);
  const TMXTBox3d box = axis->GetBox();
  EXPECT_NEAR((box.MinX + box.MaxX) / 2, b, 1);
  EXPECT_TRUE(SelectedOfType(74).empty());
}

// The wheel during a box zooms about the cursor, and the middle button pans the view inside
// it; either way the box's start stays on its model point.
TEST_F(SelectStates, TheWheelAndAPanDuringABoxKeepItsStartOnTheModelPoint) {
  const double b = Bay;
  auto state = Start(kSelectWalls);
  ASSERT_TRUE(state);
  const TMXTScreenPoint a = At(-1000, -1000), z = At(b / 2, b / 2);
  Viewer->ViewMouseMove(0, a.X, a.Y);
  Viewer->ViewMouseDown(TMXTMouseButton::Left, kLeftButton, a.X, a.Y);
  Viewer->ViewMouseMove(kLeftButton, z.X, z.Y);
  const auto before = Viewer->ScreenToWorkPlane(state->BoxStart().X, state->BoxStart().Y);
  for (int delta : {120, 240, 360}) {
    SCOPED_TRACE(delta);
    const double scale = Viewer->GetSceneScale();
    bool handled = false;
    Viewer->ViewMouseWheel(0, delta, z, handled);
    ASSERT_NE(Viewer->GetSceneScale(), scale);
    const auto after = Viewer->ScreenToWorkPlane(state->BoxStart().X, state->BoxStart().Y);
    EXPECT_NEAR(after.X, before.X, 1e-6 * b);
    EXPECT_NEAR(after.Y, before.Y, 1e-6 * b);
  }
  EXPECT_TRUE(state->BoxStarted());

  Viewer->ViewMouseDown(TMXTMouseButton::Middle, kMiddleButton, z.X, z.Y);
  ASSERT_NE(Viewer->GetCurrentState(), state) << "the pan runs inside the selection";
  const TMXTScreenPoint moved{z.X + 40, z.Y - 30};
  Viewer->ViewMouseMove(kMiddleButton, moved.X, moved.Y);
  Viewer->ViewMouseUp(TMXTMouseButton::Middle, 0, moved.X, moved.Y);
  EXPECT_EQ(Viewer->GetCurrentState(), state);
  EXPECT_TRUE(state->BoxStarted());
  EXPECT_EQ(state->BoxEnd().X, moved.X);
  const auto panned = Viewer->ScreenToWorkPlane(state->BoxStart().X, state->BoxStart().Y);
  EXPECT_NEAR(panned.X, before.X, 1e-6 * b);
  EXPECT_NEAR(panned.Y, before.Y, 1e-6 * b);
}

// The point picker takes clicked points (unsnapped ones only when it accepts them), refuses
// those its check refuses with the message, drops its points on Esc and, once it has the
// number wanted, hands back to its outer state, which reads them.
TEST_F(SelectStates, ThePointPickerTakesItsPointsThenHandsBack) {
  const double b = Bay;
  auto picker = MakeState<TMXTDynPointSelectState>(*Viewer, "TMXTDynPointSelectState");
  ASSERT_TRUE(picker);
  picker->PointsWanted = 2;
  std::vector<int> stages;
  picker->OnPoint = [&](TMXTElementDrawObj*, const geom::THVNPoint3d&, int stage) {
    stages.push_back(stage);
  };
  picker->OnCheck = [](TMXTElementDrawObj*, const geom::THVNPoint3d& p, std::string&) {
    return p.X > -5000;
  };
  Viewer->SetCommandState(picker);
  ASSERT_EQ(Viewer->GetCurrentState(), picker);

  Click(At(b / 2, b / 2));
  EXPECT_TRUE(picker->Points().empty()) << "no snap point there";
  picker->AcceptUnsnapped = true;
  Dialogs->ClearRecords();
  Click(At(-8000, 0));
  EXPECT_TRUE(picker->Points().empty());
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{picker->RefusalMessage});
  Click(At(b / 2, b / 2));
  EXPECT_EQ(picker->Points().size(), 1u);
  std::uint16_t esc = 27;
  Viewer->ViewKeyDown(esc, 0);
  EXPECT_TRUE(picker->Points().empty()) << "Esc drops the points";
  EXPECT_EQ(Viewer->GetCurrentState(), picker) << "and keeps the picker";
  Click(At(b / 2, b / 2));
  Click(At(b, b / 2));
  EXPECT_NE(Viewer->GetCurrentState(), picker) << "two points: back to the outer state";
  ASSERT_EQ(picker->Points().size(), 2u);
  EXPECT_NEAR(picker->Points()[1].X, b, 0.05 * b);
  EXPECT_EQ(stages, (std::vector<int>{0, 1, 1, 1}));
}

}  // namespace
}  // namespace mxt::test
