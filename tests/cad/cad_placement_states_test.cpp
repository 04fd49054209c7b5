// The placement states driven through a view without a window: moving the drawing by snapped
// points with the axis grids shown meanwhile, selecting pictures by a box and moving, rotating
// or deleting them, and scaling the pictures or the drawing by a measured and a typed distance.

#include "cad/cad_placement_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cad/cad_placement_fixture.h"
#include "geom/curve.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/scene/points3d.h"

namespace mxt::test {
namespace {

using TPlacement = TPlacementTest;

// Feeds the placement commands the way a user would: a test puts lines or pictures into the
// fixture's drawing, starts a state, sends it clicks, moves, drags or Esc, and then reads
// coordinates, the state's step and whether a command still runs. Running() turns null once a
// command has ended, which tells an ended command from one that only stepped back. Exact points
// come from Snap.Targets, so a click may land a few units off. Tests that place elements anew for
// each case remove them before the next one, because the drawing outlives the loop.
geom::THVNVector2d LineStart(TMXTCADLineEDO* line) {
  return line->GetLine()->StartPt();
}

TEST_F(TPlacement, TheDrawingMovesOnlyBySnappedPointsAndExactlyByThem) {
  struct TCase {
    const char* Name;
    std::vector<geom::THVNPoint3d> Targets;
    geom::THVNVector2d Expected;
    bool Ended;
    bool SnapBefore;
  };
  // In the snapped case the move is target minus target: 4000.5 - 1000 = 3000.5 and 3000.25 - 1000
  // = 2000.25. The raw clicks would give 2992 and 2006, so a state that used the cursor instead of
  // the snap point fails here. Halves and quarters are exact in binary, which lets the checks
  // below compare without a tolerance.
  const TCase cases[] = {
      {"no snap point: the clicks do nothing", {}, {0, 0}, false, false},
      {"snapped", {{1000, 1000, 0}, {4000.5, 3000.25, 0}}, {3000.5, 2000.25}, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMXTCADLineEDO* line = Line("A", 100, 200, 900, 200);
    Snap.Targets = c.Targets;
    Snap.Enabled = c.SnapBefore;
    auto state = Start<TMXTRepostionCadEpureCommandState>();
    EXPECT_TRUE(Snap.Enabled) << "snapping is on while the drawing is placed";
    Click(1003, 998);
    Click(3995, 3004);
    EXPECT_EQ(LineStart(line).X, 100 + c.Expected.X);
    EXPECT_EQ(LineStart(line).Y, 200 + c.Expected.Y);
    EXPECT_EQ(Running() == nullptr, c.Ended);
    // Without snap points the command is still running, so it is ended by force here. The test's
    // own pointer goes next, and only then is the snap switch read.
    View.Root->StartState(nullptr);
    state.reset();
    EXPECT_EQ(Snap.Enabled, c.SnapBefore) << "the snap switch gets its value back";
    line->Delete();
  }
}

TEST_F(TPlacement, RepositionStepsBackOnEscAndRightClickBeforeTheSecondPoint) {
  TMXTCADLineEDO* line = Line("A", 0, 0, 1000, 0);
  Snap.Targets = {{0, 0, 0}, {500, 500, 0}};
  auto state = Start<TMXTRepostionCadEpureCommandState>();
  Click(0, 0);
  // Step 0 waits for the first point, step 1 for the second.
  ASSERT_EQ(state->Step(), 1);
  Move(500, 500);
  EXPECT_TRUE(state->Outline()->GetVisible()) << "the drawing's outline follows the cursor";
  // Esc in step 1 gives up the first point but not the command, so the next click is a first point
  // again.
  Esc();
  EXPECT_EQ(state->Step(), 0);
  EXPECT_FALSE(state->Outline()->GetVisible());
  Click(0, 0);
  RightClick(600, 600);
  EXPECT_EQ(state->Step(), 0);
  ASSERT_EQ(Running(), state) << "a right click in step 1 only steps back";
  // The same right click now comes in step 0, where there is no point left to give up, and so it
  // ends the command.
  RightClick(600, 600);
  EXPECT_EQ(Running(), nullptr);
  EXPECT_EQ(state->GetCursor(), 0);
  EXPECT_EQ(LineStart(line).X, 0);
}

TEST_F(TPlacement, HiddenAxisGridsShowWhileTheDrawingIsPlacedAndHideAgainAfter) {
  auto modelState = Project->GetProjectState()->GetModelState();
  const int current = modelState->GetCurElementType();
  struct TCase {
    const char* Name;
    bool ShownBefore;
  };
  for (const TCase& c : {TCase{"hidden before", false}, TCase{"shown before", true}}) {
    SCOPED_TRACE(c.Name);
    // Both entries get the same value, so that one flag can describe the state before the command.
    modelState->SetDisplayListEntry(current, 74, c.ShownBefore);
    modelState->SetDisplayListEntry(current, 75, c.ShownBefore);
    int redisplays = 0;
    TMXTCADLayers::SetRefreshDisplay(
        [&](view::scene::IMXTEdoEditorService*, TMXT2008Project&) { ++redisplays; });
    auto state = Start<TMXTRepostionCadEpureCommandState>(Project.get());
    EXPECT_EQ(state->AxisShownBefore(), c.ShownBefore);
    EXPECT_TRUE(modelState->GetDisplayList(current).Contains(74));
    EXPECT_TRUE(modelState->GetDisplayList(current).Contains(75));
    Esc();
    ASSERT_EQ(Running(), nullptr);
    // The pointer is dropped before the display list is read, so the list is checked with the
    // command ended and the test no longer holding its state.
    state.reset();
    EXPECT_EQ(modelState->GetDisplayList(current).Contains(74), c.ShownBefore);
    EXPECT_EQ(modelState->GetDisplayList(current).Contains(75), c.ShownBefore);
    // Entries that were already shown need no change, hence no redisplay at either end of the
    // command.
    EXPECT_EQ(redisplays, c.ShownBefore ? 0 : 2) << "the floor shows them, then hides them";
    // The callback holds a reference to this iteration's counter, so it has to be taken out before
    // the counter goes out of scope.
    TMXTCADLayers::SetRefreshDisplay(nullptr);
  }
}

// Two pictures of 2000 x 1000 mm: one at the origin, one at (10000, 0).
TEST_F(TPlacement, ABoxSelectsThePicturesItMeetsInEitherDirection) {
  // Each unit passed to Picture makes 20 mm here: 100 by 50 gives 2000 by 1000.
  TMXTCADImageEDO* near = Picture(100, 50);
  TMXTCADImageEDO* far = Picture(100, 50, 10000, 0);
  struct TCase {
    const char* Name;
    int X1, Y1, X2, Y2;
    std::vector<TMXTCADImageEDO*> Expected;
  };
  // Overlap is enough to select: the second box shares only x 1500 to 2000 and y 500 to 1000 with
  // the first picture. The box inside the second picture touches none of its edges, so a test
  // against the border lines alone would miss it.
  const TCase cases[] = {
      {"meets nothing", -5000, -5000, -4000, -4000, {}},
      {"crosses the first", 1500, 500, 2500, 1500, {near}},
      {"the same box dragged back", 2500, 1500, 1500, 500, {near}},
      {"inside the second", 10500, 200, 10600, 300, {far}},
      {"holds both", -100, -100, 12100, 1100, {near, far}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto state = Start<TMXTRepostionCadImageCommandState>();
    Drag(c.X1, c.Y1, c.X2, c.Y2);
    // The vectors are compared in order, so the box that holds both must list the pictures in the
    // order they were added.
    EXPECT_EQ(state->Selected(), c.Expected);
    if (c.Expected.empty()) {
      EXPECT_EQ(state->Step(), 0);
      EXPECT_EQ(state->GetCursor(), kCursorDropped);
      EXPECT_FALSE(state->Dragging());
    } else {
      EXPECT_EQ(state->Step(), 1);
      EXPECT_EQ(state->GetCursor(), kCursorSnap);
      EXPECT_TRUE(state->MovingOutline()->GetVisible());
    }
    // A single Esc ends this command from step 1 as well as from step 0, unlike the drawing's
    // move, which steps back first.
    Esc();
    EXPECT_EQ(Running(), nullptr);
  }
}

TEST_F(TPlacement, MoveAndRotateActOnTheSelectedPicturesByTwoPoints) {
  struct TCase {
    const char* Name;
    bool Rotate;
    geom::THVNVector2d Base, Second;
    geom::THVNVector2d Placement;
    double Angle;
  };
  // A rotation takes its angle from the direction base to second point, not from their distance:
  // 100 or 50 straight up both give a quarter turn. About (2000, 0) the picture's origin lies at
  // (-2000, 0), turns to (0, -2000), and so ends at (2000, -2000).
  const TCase cases[] = {
      {"move", false, {100, 100}, {600, 800}, {500, 700}, 0},
      {"rotate by a point straight above", true, {0, 0}, {0, 100}, {0, 0}, std::numbers::pi / 2},
      {"rotate about another centre",
       true,
       {2000, 0},
       {2000, 50},
       {2000, -2000},
       std::numbers::pi / 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMXTCADImageEDO* picked = Picture(100, 50);
    TMXTCADImageEDO* other = Picture(100, 50, 10000, 0);
    // Both commands are held through their common base, since they go through the same steps:
    // select, base point, second point.
    std::shared_ptr<TMXTCADImageCommandState> state;
    if (c.Rotate)
      state = Start<TMXTRotateCadImageCommandState>();
    else
      state = Start<TMXTRepostionCadImageCommandState>();
    Drag(1500, 500, 2500, 1500);
    Click(static_cast<int>(c.Base.X), static_cast<int>(c.Base.Y));
    EXPECT_EQ(state->Step(), 2);
    Move(static_cast<int>(c.Second.X), static_cast<int>(c.Second.Y));
    EXPECT_TRUE(state->RubberBand()->GetVisible());
    Click(static_cast<int>(c.Second.X), static_cast<int>(c.Second.Y));
    EXPECT_NEAR(picked->GetPlacement().X, c.Placement.X, 1e-9);
    EXPECT_NEAR(picked->GetPlacement().Y, c.Placement.Y, 1e-9);
    EXPECT_NEAR(picked->GetAngle(), c.Angle, 1e-12);
    EXPECT_EQ(other->GetPlacement().X, 10000) << "a picture the box missed stays";
    EXPECT_EQ(other->GetAngle(), 0);
    EXPECT_EQ(Running(), nullptr) << "one operation ends the command";
    // Frees both pictures, so picked and other must not be used after this line.
    Drawing->GetImageEdos()->Clear();
  }
}

TEST_F(TPlacement, DeleteAsksAndFreesOnlyOnYes) {
  struct TCase {
    const char* Name;
    int Answer;
    int Left;
  };
  for (const TCase& c : {TCase{"no keeps every picture", base::kMrNo, 2},
                         TCase{"yes frees the selected", base::kMrYes, 1}}) {
    SCOPED_TRACE(c.Name);
    Picture(100, 50);
    TMXTCADImageEDO* far = Picture(100, 50, 10000, 0);
    Dialogs->ClearRecords();
    Dialogs->QueueAnswer(c.Answer);
    auto state = Start<TMXTDeleteCadImageCommandState>();
    // Releasing the box is what brings up the question; no further click is needed.
    Drag(1500, 500, 2500, 1500);
    EXPECT_EQ(Messages(), std::vector<std::string>{kAskDeletePictures});
    EXPECT_EQ(Drawing->GetImageEdos()->GetCount(), c.Left);
    // The last picture left is the second one under either answer: index 1 of two, or index 0 of
    // one. That proves the first was the one freed.
    EXPECT_EQ(Drawing->GetImageEdos()->GetItem(c.Left - 1), far);
    // The selection is emptied after a no as well, and the command stays ready for another box.
    EXPECT_TRUE(state->Selected().empty());
    EXPECT_EQ(state->Step(), 0);
    EXPECT_EQ(state->GetCursor(), kCursorDropped);
    Click(100, 100);
    EXPECT_EQ(state->Step(), 0) << "delete takes no points";
    Esc();
    Drawing->GetImageEdos()->Clear();
  }
}

TEST_F(TPlacement, ARightPressInAPictureCommandEndsIt) {
  Picture(100, 50);
  auto state = Start<TMXTRepostionCadImageCommandState>();
  Drag(1500, 500, 2500, 1500);
  ASSERT_EQ(state->Step(), 1);
  RightClick(0, 0);
  EXPECT_EQ(Running(), nullptr);
  EXPECT_EQ(Drawing->GetImageEdos()->GetItem(0)->GetPlacement().X, 0);
}

// The scale states: the two points snap to the listed targets (so that a measured distance
// may have a fraction), the input box answers as told.
class TScaleStates : public TPlacementTest {
 protected:
  void SetUp() override {
    TPlacementTest::SetUp();
    // The value arrives holding the offered number and leaves holding the typed one. It is
    // recorded before it is overwritten, so Asked shows what the user was offered.
    MXTCadCommandHooks::SetInputBox(
        [this](const std::string& caption, const std::string& prompt, std::string& value) {
          Asked.push_back(caption + "|" + prompt + "|" + value);
          if (!Typed) return false;
          value = *Typed;
          return true;
        });
  }
  std::vector<std::string> Asked;
  // No value stands for a cancelled box, which differs from an empty text.
  std::optional<std::string> Typed;
};

TEST_F(TScaleStates, PicturesScaleByTheTypedOverTheMeasuredDistance) {
  const std::string ask = std::string(kScaleInputCaption) + "|" + kScaleInputPrompt + "|";
  struct TCase {
    const char* Name;
    geom::THVNPoint3d Second;
    std::optional<std::string> Typed;
    std::vector<std::string> Asked;
    std::vector<std::string> Messages;
    double Width;
  };
  // The divisor is the rounded distance that the box offered: 2470 / 1235 = 2 makes 2000 wide into
  // 4000, whereas 1234.6 would give about 4001.3. Likewise 617 / 1234 = 0.5 gives 1000, with the
  // spaces and the plus sign accepted. Refused input leaves the width at 2000, and two equal
  // points are refused before the box is shown.
  const TCase cases[] = {
      {"1234.6 offered as 1235, 2470 doubles", {1234.6, 0, 0}, "2470", {ask + "1235"}, {}, 4000},
      {"halves round to even", {1234.5, 0, 0}, " +617 ", {ask + "1234"}, {}, 1000},
      {"no number", {1000, 0, 0}, "abc", {ask + "1000"}, {kMsgBadScaleValue}, 2000},
      {"a number and more", {1000, 0, 0}, "2000mm", {ask + "1000"}, {kMsgBadScaleValue}, 2000},
      {"zero", {1000, 0, 0}, "0", {ask + "1000"}, {kMsgBadScaleValue}, 2000},
      {"negative", {1000, 0, 0}, "-500", {ask + "1000"}, {kMsgBadScaleValue}, 2000},
      {"cancelled", {1000, 0, 0}, std::nullopt, {ask + "1000"}, {}, 2000},
      {"both points at one place", {0, 0, 0}, "1000", {}, {kMsgBadScaleValue}, 2000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMXTCADImageEDO* picture = Picture(100, 50);
    Asked.clear();
    Dialogs->ClearRecords();
    Typed = c.Typed;
    Snap.Targets = {{0, 0, 0}, c.Second};
    auto state = Start<TMXTScaleCadImageCommandState>();
    Click(0, 0);
    Move(500, 10);
    EXPECT_EQ(state->Step(), 1) << "a point is picked";
    EXPECT_EQ(state->Band()->GetCount(), 1) << "the band follows the cursor";
    // A click takes whole coordinates, so the fraction can come only from the snap target beside
    // it.
    Click(static_cast<int>(std::lround(c.Second.X)), 0);
    EXPECT_EQ(Asked, c.Asked);
    EXPECT_EQ(Messages(), c.Messages);
    EXPECT_DOUBLE_EQ(picture->GetWidth(), c.Width);
    // Picking starts again for the next pair.
    ASSERT_EQ(Running(), state);
    // The child state has to be there after a scaling, a refusal and a cancelled box alike, or no
    // further pair could be picked.
    ASSERT_NE(state->GetChildState(), nullptr);
    EXPECT_TRUE(state->PickedPoints().empty());
    EXPECT_EQ(state->Step(), 0);
    Esc();
    EXPECT_EQ(Running(), nullptr) << "Esc without points ends the command";
    Drawing->GetImageEdos()->Clear();
  }
}

TEST_F(TScaleStates, OnePointDroppedByARightClickStartsThePairAgain) {
  TMXTCADImageEDO* picture = Picture(100, 50);
  Typed = "500";
  Snap.Targets = {{0, 0, 0}, {5000, 0, 0}, {1000, 0, 0}};
  auto state = Start<TMXTScaleCadImageCommandState>();
  // This click takes the second target of the list, so targets are chosen by place and not by
  // order. Had the point survived the right click, the pair would measure 5000 and the width would
  // become 200.
  Click(5000, 0);
  RightClick(5000, 0);
  ASSERT_EQ(Running(), state);
  Move(10, 10);
  EXPECT_TRUE(state->PickedPoints().empty());
  Click(0, 0);
  Click(1000, 0);
  EXPECT_EQ(Asked.size(), 1u);
  EXPECT_DOUBLE_EQ(picture->GetWidth(), 1000) << "500 over the 1000 of the second pair";
  RightClick(0, 0);
  EXPECT_EQ(Running(), nullptr) << "a right click without points ends the command";
}

// The factor is 2000 / 1000 = 2, applied about the origin: the line's start goes from (100, 200)
// to (200, 400).
TEST_F(TScaleStates, ThePlottingScaleMultipliesEveryCoordinateOfTheDrawing) {
  TMXTCADLineEDO* line = Line("A", 100, 200, 900, 200);
  TMXTCADImageEDO* picture = Picture(100, 50);
  Typed = "2000";
  Snap.Targets = {{0, 0, 0}, {1000, 0, 0}};
  Start<TMXTSetPlottingScaleCommandState>();
  Click(0, 0);
  Click(1000, 0);
  EXPECT_DOUBLE_EQ(LineStart(line).X, 200);
  EXPECT_DOUBLE_EQ(LineStart(line).Y, 400);
  EXPECT_DOUBLE_EQ(picture->GetWidth(), 2000) << "pictures keep their scale";
}

TEST(CADPlacementRegistry, EveryPlacementStateIsMadeByItsClassName) {
  // Registration comes first because CreateState finds the classes by their names.
  RegisterCADPlacementStates();
  for (const char* name : {"TMXTRepostionCadEpureCommandState", "TMXTImportCadImageCommandState",
                           "TMXTCADImageCommandState", "TMXTRepostionCadImageCommandState",
                           "TMXTRotateCadImageCommandState", "TMXTDeleteCadImageCommandState",
                           "TMXTScaleCadImageCommandState", "TMXTSetPlottingScaleCommandState"}) {
    auto state = TMXTCommandState::CreateState(name, nullptr, nullptr, {0, 0, 0, 0, 0});
    ASSERT_NE(state, nullptr) << name;
    EXPECT_EQ(state->GetClassNameText(), name);
  }
}

}  // namespace
}  // namespace mxt::test
