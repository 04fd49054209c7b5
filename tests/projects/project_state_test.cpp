/*
 * Checks the state objects that hold a project's current selection, its flags and its view values,
 * and the events they fire. The main table of cases runs short scripts against a fresh model state
 * while a recorder turns each event into a name, so one expected list covers which events fire,
 * how often and in what order. The remaining tests cover starting values, values read from the
 * model's tables, and the simpler unmodel state, which treats updates differently.
 */
#include "projects/project_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "projects/project_fixture.h"

namespace mxt {
namespace {

using test::AddElement;
using test::AddFloor;
using test::StateModel;
using test::TTestProject;

// Records every event of a model state by name, in firing order.
class TEventLog {
 public:
  // The handlers are bound to this object by pointer, so it has to stay alive and in place while
  // the state can still fire events.
  explicit TEventLog(TMXTProjectModelState& state) {
    state.ElementChanged()->Add(orva::ORVAMethod(this, &TEventLog::Element));
    state.RegionChanged()->Add(orva::ORVAMethod(this, &TEventLog::Region));
    state.FloorChanged()->Add(orva::ORVAMethod(this, &TEventLog::Floor));
    state.ItemNumberChanged()->Add(orva::ORVAMethod(this, &TEventLog::ItemNumber));
    state.ElementTypeChanged()->Add(orva::ORVAMethod(this, &TEventLog::ElementType));
    state.ParentElementChanged()->Add(orva::ORVAMethod(this, &TEventLog::Parent));
    state.WorkFlagChanged()->Add(orva::ORVAMethod(this, &TEventLog::WorkFlag));
    state.TypeValueChanged()->Add(orva::ORVAMethod(this, &TEventLog::TypeValue));
    state.TopViewChanged()->Add(orva::ORVAMethod(this, &TEventLog::TopView));
  }
  void Element(TMXTRecordPtr row) { Names.push_back("element " + Id(row)); }
  void Region() { Names.push_back("region"); }
  void Floor() { Names.push_back("floor"); }
  void ItemNumber() { Names.push_back("item"); }
  void ElementType() { Names.push_back("type"); }
  void Parent(TMXTRecordPtr row) { Names.push_back("parent " + Id(row)); }
  void WorkFlag() { Names.push_back("work"); }
  void TypeValue() { Names.push_back("value"); }
  void TopView(bool top) { Names.push_back(top ? "top" : "not top"); }
  // A null row is a possible argument when the current element is cleared, so it gets a name of
  // its own instead of being dereferenced.
  static std::string Id(const TMXTRecordPtr& row) {
    return row ? std::to_string(row->ID()) : "nil";
  }

  std::vector<std::string> Names;
};

TEST(ProjectModelState, StartsWithTheDocumentedValues) {
  // Without a project there is no model to read, so the angle, the regions and the current element
  // must fall back to plain defaults.
  TMXTProjectModelState state(nullptr);
  EXPECT_EQ(state.GetTypeValue(15), 0);
  EXPECT_EQ(state.GetTypeValue(95), 0);
  EXPECT_EQ(state.GetTypeValue(16), -1);
  EXPECT_EQ(state.GetTypeValue(4), 0);
  // Type 124 is the last valid index, and 125 already throws.
  EXPECT_EQ(state.GetTypeValue(124), -1);
  EXPECT_THROW(state.GetTypeValue(125), base::Exception);
  EXPECT_TRUE(state.GetFlagB());
  EXPECT_TRUE(state.GetWorkFlag());
  EXPECT_TRUE(state.GetIsTopView());
  EXPECT_TRUE(state.GetViewFlag(6));
  EXPECT_FALSE(state.GetViewFlag(5));
  EXPECT_FALSE(state.GetOption(1));
  EXPECT_EQ(state.GetScreenAngle(), 0);
  EXPECT_FALSE(state.GetHasRegions());
  EXPECT_EQ(state.GetCurElement(), nullptr);
  TMXTCheckValidateState checks;
  // Checks are numbered from 1; the first six start switched on, 7 and 8 start off.
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(checks.GetCheck(i), i < 7) << i;
}

TEST(ProjectModelState, EventsFireAtOnceOrWhenTheOutermostUpdateEnds) {
  auto model = StateModel();
  TTestProject project(model);
  const auto floor1 = AddFloor(*model, 1, 1, 0, 3);
  const auto floor2 = AddFloor(*model, 2, 1, 3, 3);
  const auto floor3 = AddFloor(*model, 3, 1, 6, 3);
  const auto region = AddElement(*model, 7, 78);
  const auto unit = AddElement(*model, 8, 86);  // a unit type: a parent-element type
  const auto wall = AddElement(*model, 9, 0);

  struct TCase {
    const char* Name;
    // The script also gets the list of names, so it can push "|" as a marker. Names before the
    // marker fired at once, names after it fired when the update ended.
    std::function<void(TMXTProjectModelState&, std::vector<std::string>&)> Run;
    std::vector<std::string> Expected;
  };
  const std::vector<TCase> cases = {
      {"type -1 stores and is silent; a real type fires",
       [](auto& s, auto&) {
         s.SetCurElementType(-1);
         s.SetCurElementType(-1);
         EXPECT_EQ(s.GetCurElementType(), -1);
         // The first call fires and the second, with the same type, is silent, so the list holds a
         // single "type".
         s.SetCurElementType(5);
         s.SetCurElementType(5);
       },
       {"type"}},
      {"three floors in an update fire once at its end",
       [&](auto& s, auto& log) {
         s.BeginUpdate();
         s.SetCurFloor(floor1);
         s.SetCurFloor(floor2);
         s.SetCurFloor(floor3);
         log.push_back("|");
         s.EndUpdate(0, 0);
         // Floor 3 is already current. Looking its row up again and setting it adds no second
         // event.
         s.SetCurFloor(model->FindTable("Business", "Floor")->ByID(3));  // same row
       },
       {"|", "floor"}},
      {"a region fires at once inside an update",
       [&](auto& s, auto& log) {
         s.BeginUpdate();
         // Regions are not held back by an update, unlike floors, so this name comes before the
         // marker.
         s.SetCurRegion(region);
         log.push_back("|");
         s.EndUpdate(0, 0);
       },
       {"region", "|"}},
      {"a work-flag change inside an update is announced at its end",
       [](auto& s, auto& log) {
         s.BeginUpdate();
         s.BeginUpdate();
         s.SetWorkFlag(false);
         // This ends only the inner update. The work event waits for the outer one, so it comes
         // after the marker.
         s.EndUpdate(0, 0);
         log.push_back("|");
         s.EndUpdate(0, 0);
       },
       {"|", "work"}},
      {"a parent-type element fires its parent event even when unchanged",
       [&](auto& s, auto&) {
         s.SetCurElement(unit);
         // Setting the same unit again fires no element event but does repeat the parent event.
         // The wall on the next line has a type that is not a parent-element type, so it fires the
         // element event alone.
         s.SetCurElement(unit);
         s.SetCurElement(wall);
       },
       {"element 8", "parent 8", "parent 8", "element 9"}},
      {"held element events fire in order after the end handler",
       [&](auto& s, auto& log) {
         s.SetOnEndUpdate([&](std::int32_t a, std::int32_t b) {
           log.push_back("end " + std::to_string(a) + " " + std::to_string(b));
         });
         // The calls below go element, type value, floor, work flag, but the held events come out
         // as work, floor, element, parent, value. The order is therefore fixed by the state and
         // not by the calls. The item number is not held back at all and fires before the marker.
         s.BeginUpdate();
         s.SetCurElement(unit);
         s.SetTypeValue(95, 3);
         s.SetCurFloor(floor1);
         s.SetWorkFlag(false);
         s.SetCurItemNumber(-1);
         log.push_back("|");
         // The two numbers are handed on to the end handler, which runs before any held event is
         // released.
         s.EndUpdate(4, 5);
       },
       {"item", "|", "end 4 5", "work", "floor", "element 8", "parent 8", "value"}},
      {"the current type value is announced twice; top view passes its value",
       [](auto& s, auto&) {
         s.SetCurElementType(86);
         // With type 86 current, the value is stored under its parent type 1, which is why
         // GetTypeValue(1) returns it. This one call accounts for both "value" entries.
         s.SetCurTypeValue(2);
         EXPECT_EQ(s.GetTypeValue(1), 2);
         EXPECT_EQ(s.GetCurTypeValue(), 2);
         s.SetIsTopView(false);
         s.SetIsTopView(false);
       },
       {"type", "value", "value", "not top"}},
  };
  for (const auto& c : cases) {
    // A new state for every case keeps selections from leaking between them, while the model and
    // its rows are shared.
    TMXTProjectModelState state(&project);
    TEventLog log(state);
    c.Run(state, log.Names);
    EXPECT_EQ(log.Names, c.Expected) << c.Name;
  }
}

TEST(ProjectModelState, ParentTypesAndTypeValues) {
  struct TCase {
    std::int32_t Type, Parent;
  };
  TMXTProjectModelState state(nullptr);
  // Types 86, 81 and 89 lead to another type, while 1 and 5 are their own parent. The loop leaves
  // type 5 current, which the services check below relies on.
  for (const TCase c : {TCase{86, 1}, TCase{1, 1}, TCase{81, 51}, TCase{89, 45}, TCase{5, 5}}) {
    state.SetCurElementType(c.Type);
    EXPECT_EQ(state.GetParentElementType(), c.Parent) << c.Type;
  }
  // Types 15 and 95 share one slot, so a value written under 95 is read back under 15.
  state.SetTypeValue(95, 7);
  EXPECT_EQ(state.GetTypeValue(15), 7);
  // The element model's services read the same state.
  IMXTProjectModelState& services = state;
  EXPECT_EQ(services.GetSubLayer(95), 7);
  EXPECT_EQ(services.GetCurElementTypeID(), 5);
  TMXTOffsetSetting frame{10, 20, 1.5, 2, 1};
  state.SetFrame(frame);
  EXPECT_EQ(services.GetOffsetSetting().SecondValue, 20);
  EXPECT_EQ(services.GetOffsetSetting().Kind, 2);
}

TEST(ProjectModelState, RegionAndOtherElementFlagsComeFromTheModel) {
  struct TCase {
    std::vector<std::pair<int, int>> Elements;  // id, type
    bool HasRegions, HasOther;
  };
  // A region is an element of type 78, but one with id 0 does not count. In the third row the
  // region and types 74 and 99 do not raise the other-elements flag either.
  const TCase cases[] = {
      {{}, false, false},
      {{{0, 78}}, false, false},
      {{{5, 78}, {6, 74}, {7, 99}}, true, false},
      {{{5, 75}, {6, 4}}, false, true},
  };
  for (const auto& c : cases) {
    auto model = StateModel();
    // The rows are added before the state is made and asked, and each case has its own model, so
    // no element carries over.
    for (auto [id, type] : c.Elements) AddElement(*model, id, type);
    TTestProject project(model);
    TMXTProjectModelState state(&project);
    EXPECT_EQ(state.GetHasRegions(), c.HasRegions) << c.Elements.size();
    EXPECT_EQ(state.GetHasOtherElements(), c.HasOther) << c.Elements.size();
  }
}

TEST(ProjectModelState, ScreenAngleIsReadAndWrittenInProjInfo) {
  auto model = StateModel();
  TTestProject project(model);
  TMXTProjectModelState state(&project);
  EXPECT_DOUBLE_EQ(state.GetScreenAngle(), 0.5);
  // The difference of 0.0005 is treated as no change: the stored angle stays and the project is
  // not marked as modified.
  state.SetScreenAngle(0.5005);  // within the tolerance
  EXPECT_DOUBLE_EQ(state.GetScreenAngle(), 0.5);
  EXPECT_FALSE(project.Modified);
  // A difference of 0.75 is well past the tolerance, so the new angle is stored and the project
  // becomes modified.
  state.SetScreenAngle(1.25);
  EXPECT_DOUBLE_EQ(state.GetScreenAngle(), 1.25);
  EXPECT_TRUE(project.Modified);

  auto floor = AddFloor(*model, 4, 1, 3.6, 3);
  state.SetCurFloor(floor);
  // The state gives the elevation times 1000: 3.6 in the floor row becomes 3600.
  EXPECT_DOUBLE_EQ(state.GetCurFloorElevation(), 3600);
  EXPECT_EQ(state.GetCurFloorRecord(), floor);
}

TEST(ProjectState, SubStatesAreMadeOnceAndTheUnmodelStateHoldsNothingBack) {
  TTestProject project(StateModel());
  TMXTProjectState state(&project);
  // Both calls must return the same object, or a handler added through one of them would miss
  // changes made through the other.
  EXPECT_EQ(state.GetModelState(), state.GetModelState());
  EXPECT_EQ(state.GetUnModelState(), state.GetUnModelState());
  EXPECT_EQ(state.GetCheckValidateState(), state.GetCheckValidateState());

  auto unmodel = state.GetUnModelState();
  int stateEvents = 0, typeEvents = 0;
  // An event takes an object and a method, so this small struct carries the two handlers and
  // counts through pointers to the locals above.
  struct THandlers {
    int* State;
    int* Type;
    void OnState() { ++*State; }
    void OnType() { ++*Type; }
  } handlers{&stateEvents, &typeEvents};
  unmodel->StateChanged()->Add(orva::ORVAMethod(&handlers, &THandlers::OnState));
  unmodel->ElementTypeChanged()->Add(orva::ORVAMethod(&handlers, &THandlers::OnType));
  unmodel->BeginUpdate();
  unmodel->SetFlagU2(true);
  unmodel->EndUpdate();
  // The flag changed inside the update and its new value was kept, but EndUpdate does not fire the
  // event later, unlike the work flag of the model state.
  EXPECT_EQ(stateEvents, 0);  // never announced
  EXPECT_TRUE(unmodel->GetFlagU2());
  // Outside an update the same setter fires at once.
  unmodel->SetFlagU2(false);
  EXPECT_EQ(stateEvents, 1);
  unmodel->SetCurElementType(-1);
  unmodel->SetCurElementType(3);
  // Type -1 is silent here too, so just the change to 3 is counted.
  EXPECT_EQ(typeEvents, 1);
  EXPECT_TRUE(unmodel->GetFlagU1());
}

}  // namespace
}  // namespace mxt
