// The model-view command state: prompts and priority from the command tables, the switch to
// another state class, picking under the cursor, snapping with a typed offset and the
// selection filtered by the running action.

#include "edit/model_view_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "edit/model_view_fakes.h"
#include "edit/snap_provider.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/system_model_source.h"
#include "geom/curve.h"
#include "model/core/takeoff_fixture.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"
#include "platform/engine_loader.h"

namespace {

using mxt::TMXTCommandState;
using mxt::TMXTElementDrawObj;
using mxt::TMXTElementTypeSet;
using mxt::test::TFakeEditorService;
using mxt::test::TFakeSelSet;
using mxt::test::TPickEDO;

// Command tables written for these tests: a drawing command with two step prompts and a
// prompt naming the element, actions with and without admitted types.
std::shared_ptr<zeb::IZEBModel> CommandModel() {
  // The text is line based: "table" opens a table, "field" adds a column to it, and each "values"
  // line fills the columns that the last "columns" line named. The two action tables and
  // CommandStep leave ID out of their columns.
  orva::TSystemModelSource source;
  // Action 1 admits type 0 through ActionEnabled and type 25 through ActionVisible, action 2
  // admits only type 4, and action 3 has no type rows. Command 1 fills its two %s from the current
  // element and has steps 0 and 1; command 2 has no steps. Its priority 200 is above 127, so a
  // signed reading would show up as -56.
  source.AddText(
      "database DB\n"
      "table Action\nfield ID Key\nfield Description ShortString\n"
      "columns ID Description\n"
      "values 1 DrawWall\nvalues 2 \"Quote'Cmd\"\nvalues 3 NoTypes\n"
      "table ActionEnabled\nfield ID Key\nfield ActionID Ref Table=Action\n"
      "field ElementTypeID Integer\n"
      "columns ActionID ElementTypeID\nvalues 1 0\nvalues 2 4\n"
      "table ActionVisible\nfield ID Key\nfield ActionID Ref Table=Action\n"
      "field ElementTypeID Integer\n"
      "columns ActionID ElementTypeID\nvalues 1 25\n"
      "table CommandDict\nfield ID Key\nfield CommandStateClass ShortString\n"
      "field Description ShortString\nfield CommandNameNeedEnt Boolean Default=False\n"
      "field Priority Byte Default=1\n"
      "columns ID CommandStateClass Description CommandNameNeedEnt Priority\n"
      "values 1 TProbeMVState \"布置%s: %s\" True 7\n"
      "values 2 TOtherMVState \"选择\" False 200\n"
      "table CommandStep\nfield ID Key\nfield CommandDictID Ref Table=CommandDict\n"
      "field CommandStep Integer\nfield PromptInfo ShortString\n"
      "columns CommandDictID CommandStep PromptInfo\n"
      "values 1 0 \"指定起点\"\nvalues 1 1 \"指定终点\"\n",
      "commands.txt");
  return source.Build(*zeb::ZEBEngineUtils::GetEngine(""));
}

// A model-view state that records the clicks it gets and may refuse picked objects.
class TProbeMVState : public TMXTCommandState {
 public:
  // One click with both of its points, since a snapped click must agree on the screen and in the
  // world.
  struct TClick {
    mxt::TMXTScreenPoint Screen;
    geom::THVNPoint3d World;
  };
  std::vector<TClick> Clicks;
  // Compared by address in AcceptPicked. The null default refuses no real object.
  const TMXTElementDrawObj* Refused = nullptr;
  // Goes to the front of the class name chain. A test may change it after creation to let a probe
  // pass for another class while it keeps its command row.
  std::string ClassName = "TProbeMVState";

  // Records instead of acting, so a test reads the clicks back in order. The two numbers and the
  // shift state are dropped.
  void DoMouseDownAt(mxt::TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt, double,
                     double, mxt::TMXTShiftState) override {
    Clicks.push_back({screenPt, worldPt});
  }
  bool AcceptPicked(const geom::THVNVector2d&, TMXTElementDrawObj* edo) override {
    return edo != Refused;
  }
  // An empty text means the object passes. Type 4 is the one type with a message, and a null
  // object passes too.
  std::string GetCheckMessage(TMXTElementDrawObj* obj) const override {
    return obj && obj->GetElementTypeID() == 4 ? "门不能" : "";
  }
  // Puts the state at a given step without playing the clicks that would lead there, including
  // steps that have no prompt row.
  void SetStepForTest(int step) { SetStep(step); }

 protected:
  // The most derived name comes first and the inherited names follow in their own order.
  std::vector<std::string> ClassNameChain() const override {
    auto chain = TMXTCommandState::ClassNameChain();
    chain.insert(chain.begin(), ClassName);
    return chain;
  }
};

// Behaves like the probe but is registered under a second name with a command row of its own,
// which gives SwitchToState a different class to go to. The constructor body runs after the base's
// default for ClassName and so replaces it.
class TOtherMVState : public TProbeMVState {
 public:
  TOtherMVState() { ClassName = "TOtherMVState"; }
};

// A command state of no model view, of the probe's priority.
class TPlainChild : public mxt::TSimpleCommandState {
 public:
  // A constant, so giving this state a command record leaves its priority at 7.
  std::uint8_t GetPriority() const override { return 7; }
};

// Runs again for each state that ProbeState makes, so registering the same name repeatedly has to
// be harmless.
void RegisterProbeStates() {
  mxt::RegisterCommandState("TProbeMVState", [] { return std::make_shared<TProbeMVState>(); });
  mxt::RegisterCommandState("TOtherMVState", [] { return std::make_shared<TOtherMVState>(); });
}

// Makes the probe through the registry, as SwitchToState does for its target, and not by a direct
// constructor call. Both view and sys may be null for tests that need no view or no command
// tables. The system model is set before the row is looked up, because the lookup by class name
// reads its CommandDict table.
std::shared_ptr<TProbeMVState> ProbeState(TFakeEditorService* view,
                                          const std::shared_ptr<zeb::IZEBModel>& sys) {
  RegisterProbeStates();
  auto state = std::dynamic_pointer_cast<TProbeMVState>(
      TMXTCommandState::CreateState("TProbeMVState", view, nullptr, {}));
  state->SetSystemModel(sys);
  state->SetCommandRecord(state->FindCommandRecord("TProbeMVState"));
  return state;
}

// Takes one state through three rows: one that names the element, one that does not, and a class
// without a row.
TEST(ModelViewState, PromptAndPriorityComeFromTheCommandRow) {
  auto sys = CommandModel();
  auto takeoff = mxt::test::TakeoffModel();
  // Element 1 is of type 0, whose name 墙 fills the first %s, while its own name Q1 fills the
  // second: "布置%s: %s" becomes "布置墙: Q1".
  const auto wall = mxt::test::AddElement(*takeoff, 1, 0, 1, "Q1").Element;
  auto state = ProbeState(nullptr, sys);
  // Without a current element the element's name is empty, not a leftover placeholder.
  EXPECT_EQ(state->GetPromptText(), "布置: ");
  EXPECT_EQ(state->GetPriority(), 7);
  state->SetCurrentElement(wall);
  EXPECT_EQ(state->GetPromptText(), "布置墙: Q1");

  // The wall is still current here, but this row has CommandNameNeedEnt False, so its description
  // is shown as it is.
  state->SetCommandRecord(state->FindCommandRecord("TOtherMVState"));
  EXPECT_EQ(state->GetPromptText(), "选择");
  EXPECT_EQ(state->GetPriority(), 200) << "read as an unsigned byte";

  // Going back to the row with steps first gives the last check its point: a lookup without a
  // result must also clear the steps loaded before it. Priority then falls back to 1, the same as
  // the column's default.
  state->SetCommandRecord(state->FindCommandRecord("TProbeMVState"));
  state->SetCommandRecord(state->FindCommandRecord("TNoSuchState"));
  EXPECT_EQ(state->GetPromptText(), "");
  EXPECT_EQ(state->GetPriority(), 1);
  EXPECT_EQ(state->GetStepPromptText(), "") << "no steps are left of the row before";
}

// Decides whose step prompt the outer state shows while a child runs: its own when the child has
// the same command row, the child's otherwise. The same row means the same record content, not the
// same handle.
TEST(ModelViewState, StepPromptsAndAChildSharingItsOutersRow) {
  auto sys = CommandModel();
  auto outer = ProbeState(nullptr, sys);
  EXPECT_EQ(outer->GetStepPromptText(), "指定起点");
  outer->SetStepForTest(1);
  EXPECT_EQ(outer->GetStepPromptText(), "指定终点");
  outer->SetStepForTest(4);
  EXPECT_EQ(outer->GetStepPromptText(), "") << "no row for the step";
  outer->SetStepForTest(1);

  // The child looks its row up on its own: another handle of the same row.
  auto child = ProbeState(nullptr, sys);
  // The outer state stands at step 1 and the test gave the child no step, yet the child shows
  // 指定终点, the prompt of step 1, not 指定起点 of step 0. A child on the same row therefore follows the
  // outer's step.
  outer->StartState(child);
  ASSERT_EQ(outer->GetChildState(), child);
  EXPECT_EQ(child->GetStepPromptText(), "指定终点");
  EXPECT_EQ(outer->GetStepPromptText(), "指定终点");

  // So does a plain command state given the row by a lookup of its own.
  auto plain = std::make_shared<TPlainChild>();
  plain->SetCommandRecord(outer->FindCommandRecord("TProbeMVState"));
  // Null clears the running child, so that the next StartState begins without one.
  outer->StartState(nullptr);
  outer->StartState(plain);
  ASSERT_EQ(outer->GetChildState(), plain);
  EXPECT_EQ(outer->GetStepPromptText(), "指定终点");

  // A child with a row of its own shows its own steps (it has none).
  auto other = ProbeState(nullptr, sys);
  // Replaces the probe row that ProbeState has set. Command 2 has no CommandStep rows, so the
  // child's prompt is empty and the outer's 指定终点 must not show through.
  other->SetCommandRecord(other->FindCommandRecord("TOtherMVState"));
  outer->StartState(nullptr);
  outer->StartState(other);
  ASSERT_EQ(outer->GetChildState(), other);
  EXPECT_EQ(outer->GetStepPromptText(), "");
}

// Each case switches a fully set up state to another class and compares what the new one received.
// The element type may be mapped on the way; the element itself and its type name stay the same.
TEST(ModelViewState, SwitchingHandsTheContextOverAndMapsParentTypes) {
  auto sys = CommandModel();
  auto takeoff = mxt::test::TakeoffModel();
  auto types = takeoff->FindTable("Business", "ElementTypeDict");
  // Types 1 and 52 get the names 型1 and 型52. The name comparison below then shows that the new
  // state keeps the original type's name even where its type number is mapped, as from 52 to 82.
  for (int id : {1, 52})
    mxt::test::AddRow(*types,
                      {{"ID", id}, {"Code", "T"}, {"Description", "型" + std::to_string(id)}});
  struct TCase {
    int Type;
    int Expected;
  };
  // Raised before each use, so the elements added to the one shared model get the ids 11 to 14.
  int id = 10;
  // Types 52 and 1 go over as 82 and 86, while 81 and 0 are handed on unchanged.
  for (const TCase c : {TCase{52, 82}, TCase{81, 81}, TCase{1, 86}, TCase{0, 0}}) {
    SCOPED_TRACE(c.Type);
    const auto element = mxt::test::AddElement(*takeoff, ++id, c.Type, 1, "E").Element;
    TFakeEditorService view;
    auto selection = std::make_shared<TFakeSelSet>();
    auto state = ProbeState(&view, sys);
    state->SetSelSetService(selection);
    state->SetFloorID(3);
    state->SetCurrentElement(element);
    // With a null table the row comes from the state's own system model; the prompt 选择 checked at
    // the end proves that it was found.
    auto next = state->SwitchToState("TOtherMVState", nullptr);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->IsKindOf("TOtherMVState"));
    EXPECT_EQ(next->GetEditorService(), &view);
    EXPECT_EQ(next->GetSelSetService(), selection);
    EXPECT_EQ(next->GetFloorID(), 3);
    EXPECT_EQ(next->SystemModel(), sys);
    EXPECT_EQ(next->GetElementTypeID(), c.Expected);
    EXPECT_EQ(next->GetElementID(), id);
    EXPECT_EQ(next->GetElementTypeName(), state->GetElementTypeName());
    // Parameters are not carried along: the new state starts with five zeros.
    EXPECT_EQ(next->GetParams(), std::vector<std::int32_t>(5, 0));
    EXPECT_EQ(next->GetPromptText(), "选择");
  }
  // A table of the caller's gives the row instead; an unknown class gives no state.
  auto state = ProbeState(nullptr, sys);
  // Priority 7 can only come from the row for TProbeMVState, so it shows that the table passed in
  // was searched.
  auto next = state->SwitchToState("TProbeMVState", sys->FindTable("DB", "CommandDict"));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->GetPriority(), 7);
  EXPECT_EQ(state->SwitchToState("TNeverRegistered", nullptr), nullptr);
}

// The list holds direct children only: ElementPID must be the current element's id, and rows with
// UnitFlag set are left out.
TEST(ModelViewState, CurrentElementListsItsOwnChildElements) {
  auto takeoff = mxt::test::TakeoffModel();
  auto parent = mxt::test::AddElement(*takeoff, 1, 51, 1, "TJ1").Element;
  // Adds an element of type 81 and then writes the two fields that the list is filtered by.
  auto piece = [&](int id, int pid, bool unit) {
    auto row = mxt::test::AddElement(*takeoff, id, 81, 1, "U").Element;
    row->SetAsInteger("ElementPID", pid);
    row->SetAsBoolean("UnitFlag", unit);
    return row;
  };
  // Of the four rows, 2 and 5 qualify. Row 3 belongs to element 1 but is a unit, and row 4 belongs
  // to element 2, which makes it a grandchild.
  piece(2, 1, false);
  piece(3, 1, true);
  piece(4, 2, false);
  piece(5, 1, false);
  // Neither a view nor a system model is needed here, since the rows are reached from the
  // element's own record.
  auto state = ProbeState(nullptr, nullptr);
  state->SetCurrentElement(parent);
  std::vector<std::int32_t> ids;
  for (const auto& row : state->ChildElementRecords()) ids.push_back(row->ID());
  EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 5}));
  EXPECT_EQ(state->GetElementTypeName(), "条基");
  // Clearing the element must empty the list and not keep the previous children.
  state->SetCurrentElement(nullptr);
  EXPECT_TRUE(state->ChildElementRecords().empty());
}

// A line element (type 150) along the x axis.
std::unique_ptr<TPickEDO> LineEDO(double length) {
  // The shape gets its property values and its line before Create takes it over by move;
  // afterwards it can only be reached through the returned object. Shape and object share one set
  // of values.
  auto shape = std::make_unique<mxt::TMXTLineShape>();
  auto values = std::make_shared<mxt::test::TMapPropValues>();
  shape->SetPropValues(values);
  shape->SetLine(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{0, 0}, geom::THVNVector2d{length, 0}));
  auto edo = std::make_unique<TPickEDO>(150);
  edo->Create(nullptr, std::move(shape), values);
  return edo;
}

TEST(ModelViewState, PickingUnderTheCursor) {
  // The number is the element type. Hidden and locked differ from ordinary objects only through
  // the flags set below.
  TPickEDO strip(53), wall(0), door(4), hidden(0), locked(25);
  // A unit of type 83 with the strip as its parent. The case using it admits only type 53, so the
  // parent's type is what has to match.
  TPickEDO unit(83, &strip);
  hidden.Shown = false;
  locked.RowLocked = true;
  auto longLine = LineEDO(3000), shortLine = LineEDO(1000), sameLine = LineEDO(1000);
  TMXTElementDrawObj* none = nullptr;
  // 255 stands for every type when it is in the selectable set.
  const TMXTElementTypeSet walls{0}, lines{150}, strips{53}, any{255};
  struct TCase {
    const char* Name;
    std::vector<TMXTElementDrawObj*> Under;
    TMXTElementTypeSet Selectable;
    TMXTElementTypeSet Excluded;
    bool RowLockedToo;
    TMXTElementDrawObj* Expected;
  };
  // Lines compete by length, so 1000 wins over 3000 whatever the order. Other objects are taken in
  // the order the view gives them. The last case separates ending from passing over: once the line
  // is kept, the door, not selectable there, ends the search and the wall behind it is not
  // reached.
  const std::vector<TCase> cases = {
      {"the shorter of two lines",
       {longLine.get(), shortLine.get()},
       lines,
       {},
       false,
       shortLine.get()},
      {"equal lines keep the first",
       {shortLine.get(), sameLine.get()},
       lines,
       {},
       false,
       shortLine.get()},
      {"a unit gives its parent", {&unit}, strips, {}, false, &strip},
      {"hidden objects are passed over", {&hidden, &wall}, walls, {}, false, &wall},
      {"an excluded type is passed over", {&door, &wall}, any, {4}, false, &wall},
      {"255 takes any type", {&door}, any, {}, false, &door},
      {"a locked row is refused", {&locked}, any, {}, false, none},
      {"unless locked rows are picked", {&locked}, any, {}, true, &locked},
      {"a line, then no candidate, ends with the line",
       {shortLine.get(), &door, &wall},
       TMXTElementTypeSet{0, 150},
       {},
       false,
       shortLine.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeEditorService view;
    view.Picked = c.Under;
    auto state = ProbeState(&view, nullptr);
    // The half size 4.6 is rounded to whole pixels: around (100, 50) it becomes 5, giving a left
    // of 95 and a bottom of 55.
    EXPECT_EQ(state->PickEDO({100, 50}, c.Selectable, c.Excluded, 4.6, c.RowLockedToo, false, 0, 0,
                             false),
              c.Expected);
    ASSERT_EQ(view.PickRects.size(), 1u);
    EXPECT_EQ(view.PickRects[0].Left, 95);
    EXPECT_EQ(view.PickRects[0].Bottom, 55);
  }

  TFakeEditorService view;
  view.Picked = {&wall};
  auto state = ProbeState(&view, nullptr);
  // The view does have a wall to offer, so the null result comes from the empty set of selectable
  // types and not from an empty view.
  EXPECT_EQ(state->PickEDO({1, 1}, {}, {}, 5, true, false, 0, 0, false), nullptr);
  EXPECT_TRUE(view.PickRects.empty()) << "nothing selectable asks nothing of the view";

  // A refused candidate ends the search only once something was kept.
  state->Refused = &door;
  // Nothing is kept when the door is refused, so the search goes on to the wall.
  view.Picked = {&door, &wall};
  EXPECT_EQ(state->PickEDO({1, 1}, any, {}, 5, false, false, 0, 0, false), &wall);
  // Here the short line is already kept when the door is refused, so the line is returned and the
  // wall is not considered.
  view.Picked = {shortLine.get(), &door, &wall};
  EXPECT_EQ(state->PickEDO({1, 1}, any, {}, 5, false, false, 0, 0, false), shortLine.get());

  // Heights: the box must meet the range between the two elevations, in either order.
  wall.AssignBox({0, 0, 0, 100, 100, 3000});
  view.Picked = {&wall};
  // The box reaches from 0 to 3000. The range 2900 to 3500, given with the higher value first,
  // overlaps it by 100, while 3100 to 5000 lies wholly above it.
  EXPECT_EQ(state->PickEDO({1, 1}, walls, {}, 5, false, true, 3500, 2900, false), &wall);
  EXPECT_EQ(state->PickEDO({1, 1}, walls, {}, 5, false, true, 3100, 5000, false), nullptr);
}

// Selected objects of the types given, the second belonging to the first.
struct TSelectionCase {
  // Matched against the Description column of the Action table.
  const char* Action;
  // Assigned to the probe's ClassName, as the filter also depends on which state is running.
  const char* StateClass;
  std::vector<int> Kept;  // indexes into the objects
};

// Restart filters the selection in place. Objects of types the action does not admit are removed,
// and those that stay keep their order.
TEST(ModelViewState, TheRunningActionFiltersTheSelection) {
  auto sys = CommandModel();
  TPickEDO wall(0), column(25), door(4), line(150);
  TPickEDO opening(0, &wall);  // a wall piece belonging to the wall
  std::vector<TMXTElementDrawObj*> objects = {&wall, &column, &door, &line, &opening};
  // An action without type rows and an action missing from the table both leave the selection
  // whole. DrawWall admits types 0 and 25, so the wall and the column stay, the line stays as a
  // line, and the door goes. The opening is of type 0 too but goes because its parent is selected,
  // except in the cut face state.
  const std::vector<TSelectionCase> cases = {
      {"NoTypes", "TProbeMVState", {0, 1, 2, 3, 4}},
      {"Unlisted", "TProbeMVState", {0, 1, 2, 3, 4}},
      // Enabled and visible types both admit; lines always stay; the piece goes with its wall.
      {"DrawWall", "TProbeMVState", {0, 1, 3}},
      {"DrawWall", "tcutfaceedostate", {0, 1, 3, 4}},
      // A quote in the action's name is a character of the name, not the filter's end.
      {"Quote'Cmd", "TProbeMVState", {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Action) + " " + c.StateClass);
    TFakeEditorService view;
    auto selection = std::make_shared<TFakeSelSet>();
    selection->Items = objects;
    // A mode other than the 3 used while removing, so that both the change and its return can be
    // seen.
    selection->Mode = 1;
    auto state = ProbeState(&view, sys);
    state->ClassName = c.StateClass;
    state->SetSelSetService(selection);
    // Service, action and class name must all be in place before Restart, which is where the
    // filter runs.
    state->SetActionDescription(c.Action);
    state->Restart();
    std::vector<TMXTElementDrawObj*> kept;
    for (int i : c.Kept) kept.push_back(objects[i]);
    EXPECT_EQ(selection->Items, kept);
    EXPECT_EQ(selection->Mode, 1) << "the selection's mode comes back";
    for (auto mode : selection->ModesAtRemove) EXPECT_EQ(mode, 3);
    // The view's update bracket is opened once for the whole removal, not once per object, and not
    // at all when nothing is removed.
    const bool changed = kept.size() != objects.size();
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "BeginUpdate"), changed ? 1 : 0);
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "EndUpdate"), changed ? 1 : 0);
  }
}

// CheckAll asks GetCheckMessage for the selected objects and shows the first text that is not
// empty.
TEST(ModelViewState, CheckAllStopsAtTheFirstMessage) {
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  TPickEDO wall(0), door(4), door2(4);
  auto selection = std::make_shared<TFakeSelSet>();
  auto state = ProbeState(nullptr, nullptr);
  state->SetSelSetService(selection);
  selection->Items = {&wall};
  EXPECT_TRUE(state->CheckAll());
  // Both doors would give a message, so a single recorded text proves that the check ended at the
  // first one.
  selection->Items = {&wall, &door, &door2};
  EXPECT_FALSE(state->CheckAll());
  EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{"门不能"});
  // The dialog service is global, so it is reset for the tests that follow. Only EXPECT checks
  // stand before this line, which means it is reached even when one of them fails.
  base::SetDialogService(nullptr);
}

// A wall from (0, 0) to (6000, 0) whose end points snap.
struct TSnapScene {
  // The view points to the provider and the provider to the wall, so the whole scene must outlive
  // any state made on it and must stay where it is.
  TFakeEditorService View;
  mxt::TMXTSnapEDOPointProvider Provider;
  std::unique_ptr<TPickEDO> Wall = LineEDO(6000);
  TSnapScene() {
    Provider.SetSnapKinds(32);
    Provider.SetEnabled(true);
    // Collects the snap points for a cursor at (5990, 4), about 10.8 from the wall's end at (6000,
    // 0).
    Provider.UpdateCandidates({Wall.get()}, {5990, 4, 0});
    View.SnapProvider = &Provider;
  }
};

// With the shift key held, the point found is not used directly: the asker supplies an offset from
// it. The snap point itself is still reported apart from the result.
TEST(ModelViewState, ShiftTypesAnOffsetFromTheSnappedPoint) {
  struct TCase {
    const char* Name;
    std::optional<std::array<double, 3>> Answer;  // kind, a, b; none: cancelled
    bool Found;
    geom::THVNPoint3d Result;
  };
  // Starting at the wall's end (6000, 0), the cartesian answer 100, -50 gives (6100, -50). The
  // polar answer is a length and then an angle in degrees, so 1000 at 90 gives (6000, 1000).
  const std::vector<TCase> cases = {
      {"cartesian", std::array<double, 3>{1, 100, -50}, true, {6100, -50, 0}},
      {"polar, degrees", std::array<double, 3>{2, 1000, 90}, true, {6000, 1000, 0}},
      {"cancelled", std::nullopt, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The asker is global and refers to this pass's case, so it is set anew for each one and
    // cleared after the loop.
    mxt::SetOffsetAsker([&](std::uint8_t& kind, double& a, double& b) {
      if (!c.Answer) return false;
      kind = static_cast<std::uint8_t>((*c.Answer)[0]);
      a = (*c.Answer)[1];
      b = (*c.Answer)[2];
      return true;
    });
    TSnapScene scene;
    auto state = ProbeState(&scene.View, nullptr);
    mxt::TMXTShiftState shift = mxt::kShiftKey;
    geom::THVNPoint3d snap, result;
    int n = 7;
    double m = 7;
    // Starts as true, so the accepted cases show that FindSnapPoint clears it.
    bool cancelled = true;
    EXPECT_EQ(state->FindSnapPoint({5990, 4, 0}, shift, 25, snap, result, n, m, cancelled, true),
              c.Found);
    EXPECT_EQ(cancelled, !c.Found);
    if (c.Found) {
      EXPECT_NEAR(snap.X, 6000, 1e-9);
      EXPECT_NEAR(result.X, c.Result.X, 1e-6);
      EXPECT_NEAR(result.Y, c.Result.Y, 1e-6);
      EXPECT_EQ(shift, mxt::kShiftKey);
    } else {
      EXPECT_EQ(shift, 0) << "a cancelled offset drops the click's keys";
    }
  }
  mxt::SetOffsetAsker(nullptr);
}

// The first point lies near the wall's end and moves to it. The second is 900 off the wall and far
// from both ends, so it stays where it was. The view used here maps world to screen one to one,
// which makes the two points comparable.
TEST(ModelViewState, APickedPointClicksOnTheSnapPointOrWhereItWas) {
  TSnapScene scene;
  auto state = ProbeState(&scene.View, nullptr);
  state->PickWorldPoint({5990, 4, 0});
  state->PickWorldPoint({3000, 900, 0});
  ASSERT_EQ(state->Clicks.size(), 2u);
  EXPECT_EQ(state->Clicks[0].Screen, (mxt::TMXTScreenPoint{6000, 0}));
  EXPECT_NEAR(state->Clicks[0].World.X, 6000, 1e-9);
  EXPECT_EQ(state->Clicks[1].Screen, (mxt::TMXTScreenPoint{3000, 900}));
}

// Unlike the asker's polar answer, kind 2 takes the angle first, in radians, and then the length:
// π/2 and 10 move (100, 200) to (100, 210). The height stays at 30.
TEST(ModelViewState, OffsetKindsMoveAPoint) {
  struct TCase {
    std::uint8_t Kind;
    double A, B;
    geom::THVNPoint3d Expected;
  };
  const geom::THVNPoint3d p{100, 200, 30};
  // Kind 0 copies the point without moving it. Kind 7 is unknown and leaves the result alone,
  // which the starting value of -1 makes visible.
  for (const TCase c : {TCase{0, 5, 6, {100, 200, 30}}, TCase{1, 5, 6, {105, 206, 30}},
                        TCase{2, M_PI / 2, 10, {100, 210, 30}}, TCase{7, 5, 6, {-1, -1, -1}}}) {
    SCOPED_TRACE(int(c.Kind));
    geom::THVNPoint3d result{-1, -1, -1};
    TMXTCommandState::OffsetPoint(p, c.Kind, c.A, c.B, result);
    EXPECT_NEAR(result.X, c.Expected.X, 1e-9);
    EXPECT_NEAR(result.Y, c.Expected.Y, 1e-9);
    EXPECT_NEAR(result.Z, c.Expected.Z, 1e-9);
  }
}

TEST(ModelViewState, TheViewHearsOfChangesCursorAndFocus) {
  TFakeEditorService view;
  auto state = ProbeState(&view, nullptr);
  state->SetCursor(5);
  // Setting the same cursor again sends nothing. The third call does, because the comparison is
  // with what the view shows now, so three calls leave two entries.
  state->SetCursor(5);
  view.Cursor = 0;  // something else changed the control's cursor
  state->SetCursor(5);
  // The step change and the restart together cause two update notices, and the focus request comes
  // last.
  state->SetStepForTest(2);
  state->Restart();
  EXPECT_EQ(view.Calls, (std::vector<std::string>{"Cursor 5", "Cursor 5", "NotifyUpdate",
                                                  "NotifyUpdate", "Focus"}));
  bool allowed = true;
  // The flag is written in both directions: a current element is refused, and the empty value then
  // turns the flag back to true.
  state->CanSetVariable("MXT_Model_CurEnt", "12", allowed);
  EXPECT_FALSE(allowed);
  state->CanSetVariable("MXT_Model_CurEnt", "", allowed);
  EXPECT_TRUE(allowed);
}

}  // namespace
