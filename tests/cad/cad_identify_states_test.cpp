#include "cad/cad_identify_states.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cad/cad_identify_fixture.h"

namespace mxt::test {
namespace {

using zeb::test::Digest;

std::string IdentifyUndoCaption(const std::string& caption) {
  return "撤销 “" + caption + "” 的操作";
}

TEST(CADIdentifyStateClass, KindsMapToTheirStates) {
  struct TCase {
    std::vector<std::int32_t> Kinds;
    std::string Class;
  };
  const TCase cases[] = {
      {{}, ""},
      {{-1}, ""},
      {{38}, ""},
      {{0}, ""},
      {{37}, ""},
      {{8}, "TMXTCADIdentifyHoleTableState"},
      {{9, 16}, "TMXTCADIdentifyColumnTableState"},
      {{16}, "TMXTCADRangeIdentifyHoleState"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TMXTCADIdentifyState::GetStateClass(c.Kinds), c.Class)
        << (c.Kinds.empty() ? -99 : c.Kinds.front());
}

// Each state shows exactly the layer types it reads and refreshes the floor once; a state
// that changes no layer with objects does not refresh.
TEST_F(TCADIdentifyTest, ShowsExactlyTheLayersItReads) {
  struct TCase {
    const char* Class;
    std::int32_t Kind;
    std::vector<int> Shown;
  };
  const TCase cases[] = {
      {"TMXTCADRangeIdentifyHoleState", 16, {5, 6, 9}},
      {"TMXTCADIdentifyHoleTableState", 8, {0}},
      {"TMXTCADIdentifyColumnTableState", 9, {0}},
  };
  LayersOfEveryType();
  const std::vector<std::string> everyLayer = Drawing->GetVisibleLayerNames();
  for (const auto& c : cases) {
    Drawing->SetVisibleLayerNames(everyLayer);
    Refreshes = 0;
    auto state = Start(c.Class, c.Kind);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(ShownTypes(), c.Shown) << c.Class;
    EXPECT_EQ(Refreshes, 1) << c.Class;
    // Started again over the same layers: nothing to change, nothing to redraw.
    Refreshes = 0;
    state->ShowIdentifyLayers();
    EXPECT_EQ(Refreshes, 0) << c.Class;
    View.Esc();
    EXPECT_FALSE(Running(state)) << c.Class;
  }
}

// The shipped command rows: the command's name, and the step prompt of the box-dragging
// child, which works under the command's row.
TEST_F(TCADIdentifyTest, ShippedPromptsFollowTheStep) {
  struct TCase {
    const char* Class;
    std::int32_t Kind;
    const char* Name;
    const char* Step0;
    const char* Step1;
  };
  const TCase cases[] = {
      {"TMXTCADRangeIdentifyHoleState", 16, "框选识别门窗", "框选识别门窗的范围, 右键或Esc退出",
       "重新框选识别范围, 或右键识别框内的门窗, Esc取消当前范围"},
      {"TMXTCADIdentifyHoleTableState", 8, "识别门窗表", "框选门窗表的范围, Esc退出",
       "重新框选门窗表的范围, 或右键识别框内的门窗表, Esc退出"},
      {"TMXTCADIdentifyColumnTableState", 9, "识别柱表", "框选柱表的范围, Esc退出",
       "重新框选柱表的范围, 或右键识别框内的柱表, Esc退出"},
  };
  for (const auto& c : cases) {
    auto state = Start(c.Class, c.Kind);
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->GetChildState(), nullptr) << c.Class;
    EXPECT_EQ(View.Root->GetPromptText(), c.Name) << c.Class;
    EXPECT_EQ(View.Root->GetStepPromptText(), c.Step0) << c.Class;
    View.Drag({10, 10}, {40, 50});
    EXPECT_EQ(View.Root->GetStepPromptText(), c.Step1) << c.Class;
    View.Esc();
    View.Esc();
    EXPECT_FALSE(Running(state)) << c.Class;
  }
}

// The range state's gestures: which boxes reach the identifier and whether the command runs
// on. The view maps pixel (x, y) to (10x, 1000 - 10y).
TEST_F(TCADIdentifyTest, RangeGesturesDecideWhatIsIdentified) {
  using TGesture = std::function<void(TIdentifyView&)>;
  const TGesture rightClick = [](TIdentifyView& v) { v.RightClick(); };
  const TGesture esc = [](TIdentifyView& v) { v.Esc(); };
  const auto drag = [](TMXTScreenPoint a, TMXTScreenPoint b) {
    return TGesture([a, b](TIdentifyView& v) { v.Drag(a, b); });
  };
  struct TCase {
    const char* Name;
    std::vector<TGesture> Gestures;
    std::vector<geom::THVNBox2d> Boxes;
    bool RunsOn;
  };
  const TCase cases[] = {
      {"right click in step 0 ends", {rightClick}, {}, false},
      {"Esc in step 0 ends", {esc}, {}, false},
      {"a zero-size drag is no box", {drag({20, 30}, {20, 30}), rightClick}, {}, false},
      {"Esc drops the box", {drag({10, 10}, {40, 50}), esc, rightClick}, {}, false},
      {"only the second box counts",
       {drag({10, 10}, {40, 50}), drag({60, 80}, {20, 30}), rightClick},
       {{200, 200, 600, 700}},
       true},
      {"each round identifies its own box",
       {drag({10, 10}, {40, 50}), rightClick, drag({0, 0}, {5, 5}), rightClick},
       {{100, 500, 400, 900}, {0, 950, 50, 1000}},
       true},
  };
  for (const auto& c : cases) {
    TFakeIdentifiers identifiers;
    int identified = 0;
    auto state = Start("TMXTCADRangeIdentifyHoleState", 16);
    ASSERT_NE(state, nullptr);
    state->OnIdentified = [&] { ++identified; };
    for (const auto& gesture : c.Gestures) gesture(View);
    ASSERT_EQ(identifiers.Calls.size(), c.Boxes.size()) << c.Name;
    for (std::size_t i = 0; i < c.Boxes.size(); ++i) {
      const auto& call = identifiers.Calls[i];
      EXPECT_EQ(call.Who, "range 16") << c.Name;
      EXPECT_EQ(call.Box.X1, c.Boxes[i].X1) << c.Name;
      EXPECT_EQ(call.Box.Y1, c.Boxes[i].Y1) << c.Name;
      EXPECT_EQ(call.Box.X2, c.Boxes[i].X2) << c.Name;
      EXPECT_EQ(call.Box.Y2, c.Boxes[i].Y2) << c.Name;
      EXPECT_EQ(call.Option, 0) << c.Name;
      EXPECT_EQ(call.Text, "") << c.Name;
    }
    EXPECT_EQ(identified, static_cast<int>(c.Boxes.size())) << c.Name;
    EXPECT_EQ(Running(state), c.RunsOn) << c.Name;
    if (c.RunsOn) {
      // Back in step 0 with the box gone and a fresh box to drag.
      EXPECT_EQ(state->Step(), 0) << c.Name;
      EXPECT_NE(state->GetChildState(), nullptr) << c.Name;
      EXPECT_FALSE(state->GetBoxOutline()->GetVisible()) << c.Name;
      View.Esc();
    }
    EXPECT_FALSE(Running(state)) << c.Name;
    EXPECT_TRUE(Prompts().empty()) << c.Name;
  }
}

// A run is one undo step with the command's caption, whatever the identifier added, and its
// undo gives the model back as it was.
TEST_F(TCADIdentifyTest, EachRunIsOneUndoStepThatRestoresTheModel) {
  struct TCase {
    const char* Class;
    std::int32_t Kind;
    const char* Caption;
    const char* Who;
    bool RunsOn;
  };
  const TCase cases[] = {
      {"TMXTCADRangeIdentifyHoleState", 16, kCaptionRangeIdentifyHole, "range 16", true},
      {"TMXTCADIdentifyHoleTableState", 8, kCaptionIdentifyHoleTable, "hole table", false},
      {"TMXTCADIdentifyColumnTableState", 9, kCaptionIdentifyColumnTable, "column table", false},
  };
  for (const auto& c : cases) {
    TFakeIdentifiers identifiers;
    identifiers.RowsPerRun = 3;
    const std::string before = Digest(*Model);
    const int rows = Model->FindTable("Business", "Element")->Count();
    auto state = Start(c.Class, c.Kind);
    ASSERT_NE(state, nullptr);
    View.Drag({10, 10}, {40, 50});
    EXPECT_EQ(state->Step(), 1) << c.Class;
    EXPECT_TRUE(state->GetBoxOutline()->GetVisible()) << c.Class;
    EXPECT_EQ(state->GetBoxOutline()->GetCount(), 1) << c.Class;
    View.RightClick();
    ASSERT_EQ(identifiers.Calls.size(), 1u) << c.Class;
    EXPECT_EQ(identifiers.Calls[0].Who, c.Who);
    EXPECT_EQ(identifiers.Calls[0].Box.X1, 100) << c.Class;
    EXPECT_EQ(identifiers.Calls[0].Box.Y2, 900) << c.Class;
    EXPECT_EQ(Running(state), c.RunsOn) << c.Class;
    EXPECT_EQ(Model->FindTable("Business", "Element")->Count(), rows + 3) << c.Class;
    EXPECT_EQ(UndoCaptions(), std::vector<std::string>{IdentifyUndoCaption(c.Caption)}) << c.Class;
    EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0) << c.Class;
    Log()->Undo();
    EXPECT_EQ(Digest(*Model), before) << c.Class;
    EXPECT_FALSE(Log()->CanUndo()) << c.Class;
    if (Running(state)) View.Esc();
  }
}

// A table state right-clicked before any box identifies in the empty box and ends.
TEST_F(TCADIdentifyTest, TableRightClickedWithoutBoxIdentifiesTheEmptyBoxAndEnds) {
  TFakeIdentifiers identifiers;
  auto state = Start("TMXTCADIdentifyColumnTableState", 9);
  ASSERT_NE(state, nullptr);
  View.RightClick();
  ASSERT_EQ(identifiers.Calls.size(), 1u);
  EXPECT_EQ(identifiers.Calls[0].Who, "column table");
  EXPECT_EQ(identifiers.Calls[0].Box.X1, 0);
  EXPECT_EQ(identifiers.Calls[0].Box.X2, 0);
  EXPECT_FALSE(Running(state));
  EXPECT_EQ(View.Resets, 1);
}

// An identifier that fails half-way: its message is shown, nothing leaves the view's event,
// and what it made before failing is one undo step with the command's caption.
TEST_F(TCADIdentifyTest, IdentifierErrorIsShownAndTheChangeStillCloses) {
  struct TCase {
    const char* Class;
    std::int32_t Kind;
    const char* Caption;
    bool RunsOn;
    bool Foreign;
    const char* Prompt;
  };
  const TCase cases[] = {
      {"TMXTCADRangeIdentifyHoleState", 16, kCaptionRangeIdentifyHole, true, false,
       "表格中没有门窗编号"},
      {"TMXTCADIdentifyHoleTableState", 8, kCaptionIdentifyHoleTable, false, false,
       "表格中没有门窗编号"},
      // Something that is no exception class at all still stays inside the command.
      {"TMXTCADIdentifyColumnTableState", 9, kCaptionIdentifyColumnTable, false, true,
       kMsgCADIdentifyFailed},
  };
  for (const auto& c : cases) {
    TFakeIdentifiers identifiers;
    identifiers.FailWith = "表格中没有门窗编号";
    identifiers.ThrowForeign = c.Foreign;
    const std::string before = Digest(*Model);
    Dialogs->ClearRecords();
    int identified = 0;
    auto state = Start(c.Class, c.Kind);
    ASSERT_NE(state, nullptr);
    state->OnIdentified = [&] { ++identified; };
    View.Drag({10, 10}, {40, 50});
    EXPECT_NO_THROW(View.RightClick()) << c.Class;
    EXPECT_EQ(Prompts(), std::vector<std::string>{c.Prompt}) << c.Class;
    EXPECT_EQ(identified, 0) << c.Class;
    EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0) << c.Class;
    EXPECT_EQ(UndoCaptions(), std::vector<std::string>{IdentifyUndoCaption(c.Caption)}) << c.Class;
    EXPECT_EQ(Running(state), c.RunsOn) << c.Class;
    Log()->Undo();
    EXPECT_EQ(Digest(*Model), before) << c.Class;
    if (Running(state)) View.Esc();
  }
}

// Without an installed identifier the user is told so, and nothing changes.
TEST_F(TCADIdentifyTest, WithoutIdentifierTheUserIsToldAndNothingChanges) {
  const std::string before = Digest(*Model);
  for (const auto& [className, kind] : std::vector<std::pair<const char*, std::int32_t>>{
           {"TMXTCADRangeIdentifyHoleState", 16}, {"TMXTCADIdentifyColumnTableState", 9}}) {
    Dialogs->ClearRecords();
    int identified = 0;
    auto state = Start(className, kind);
    ASSERT_NE(state, nullptr);
    state->OnIdentified = [&] { ++identified; };
    View.Drag({10, 10}, {40, 50});
    View.RightClick();
    EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgNoCADIdentifier}) << className;
    EXPECT_EQ(identified, 0) << className;
    if (Running(state)) View.Esc();
  }
  EXPECT_EQ(Digest(*Model), before);
  EXPECT_FALSE(Log()->CanUndo());
}

// A side held read-only (as a comparison holds its sides) refuses the identifier's rows: the
// refusal is shown and the side stays as it was, with nothing to undo.
TEST_F(TCADIdentifyTest, AReadOnlySideStaysAsItWas) {
  TFakeIdentifiers identifiers;
  Model->SetReadOnly(true);
  const std::string before = Digest(*Model);
  auto state = Start("TMXTCADIdentifyHoleTableState", 8);
  ASSERT_NE(state, nullptr);
  View.Drag({10, 10}, {40, 50});
  EXPECT_NO_THROW(View.RightClick());
  EXPECT_EQ(identifiers.Calls.size(), 1u);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"当前操作不允许在只读模式下执行"});
  EXPECT_EQ(Digest(*Model), before);
  EXPECT_FALSE(Log()->CanUndo());
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

// The cursor feedback looks for a CAD object of the shown layer types under the cursor.
TEST_F(TCADIdentifyTest, FindEdoAtTakesTheFirstObjectOfTheShownLayerTypes) {
  LayersOfEveryType();
  auto* imported = Drawing->GetLayers()->FindLayerByType(0)->GetEdo(0);
  auto* wall = Drawing->GetLayers()->FindLayerByType(5)->GetEdo(0);
  auto* label = Drawing->GetLayers()->FindLayerByType(9)->GetEdo(0);
  TPickEDO column(25);
  View.Picked = {&column, imported, wall, label};
  TMXTCADRangeIdentifyHoleState state;
  state.Create(&View, Project.get(), {16, 0, 0, 0, 0});
  EXPECT_EQ(state.FindEdoAt({50, 60}, state.GetLayerTypes(), 2.6), wall);
  // The pick square is the radius rounded to pixels around the point.
  ASSERT_FALSE(View.PickRects.empty());
  EXPECT_EQ(View.PickRects.back().Left, 47);
  EXPECT_EQ(View.PickRects.back().Bottom, 63);
  const auto notWalls = [&](TMXTCADElementDrawObj* edo) { return edo != wall; };
  EXPECT_EQ(state.FindEdoAt({50, 60}, state.GetLayerTypes(), 3, notWalls), label);
  EXPECT_EQ(state.FindEdoAt({50, 60}, CADLayerTypeBit(1), 3), nullptr);
  // Without a child running, the cursor says whether such an object is under it.
  state.MouseMove(0, {50, 60});
  EXPECT_EQ(View.Cursor, kCursorIdentifyObject);
  View.Picked = {&column, imported};
  state.MouseMove(0, {50, 60});
  EXPECT_EQ(View.Cursor, kCursorIdentifyNone);
}

}  // namespace
}  // namespace mxt::test
