// The element display operator over a small takeoff model: the types a floor shows, the
// size-mark entry of the current layer, the floors each other-floor mode shows, and which
// elements show or hide (by the current type's list, by floor, from other floors, by the
// show-state filter).

#include "edit/display_operator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/model_options.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/attached_elements.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/room_element.h"
#include "projects/layer_setting.h"
#include "projects/project_fixture.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"

namespace mxt::test {
namespace {

// Region 1: floor 1 (0 to 3.6 m, ground), 2 (3.6 to 6.6), 3 (6.6 to 9.6, a kind no type
// stands on); region 2: floor 4 (0 to 4 m).
std::shared_ptr<zeb::IZEBModel> DisplayModel() {
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("Business");
  auto types = AddTypeTable(*db);
  Data(*types, "Description", kShort);
  Data(*AddFloorTable(*db), "FloorType", kShort);
  AddElementTable(*db);
  Data(*AddEDOTable(*db), "SizeMarkRelLayer", kInt);
  auto display = db->CreateTable("OtherRegionDisplay")->Schema();
  Key(*display, "ID");
  Data(*display, "FloorID", kInt);
  Data(*display, "DisplayFloorID", kShort);
  Data(*display, "IsAuto", kBool);
  model->SetState(zeb::TZEBState::Ready);
  for (int type : {0, 4, 25, 33, 78, 99})
    AddRow(*model->FindTable("Business", "ElementTypeDict"), {{"ID", type}, {"Code", "T"}});
  auto floors = model->FindTable("Business", "Floor");
  struct TFloor {
    int Id, Region;
    double Elevation, Height;
    const char* Kind;
  };
  for (const TFloor& f : {TFloor{1, 1, 0.0, 3.6, "首层"}, TFloor{2, 1, 3.6, 3.0, "标准层"},
                          TFloor{3, 1, 6.6, 3.0, "屋顶层"}, TFloor{4, 2, 0.0, 4.0, "首层"}})
    AddRow(*floors, {{"ID", f.Id},
                     {"RegionID", f.Region},
                     {"StructuralElevation", f.Elevation},
                     {"Height", f.Height},
                     {"StdFloorCount", 1},
                     {"FloorType", f.Kind}});
  return model;
}

// One option of SysInfo's Options for the test's length.
class TOtherFloorOption {
 public:
  explicit TOtherFloorOption(bool on) {
    auto model = Engine()->CreateModel(false);
    auto options = model->CreateDatabase("DB")->CreateTable("Options")->Schema();
    Key(*options, "ID");
    Data(*options, "DisplayOtherFloor", kBool);
    model->SetState(zeb::TZEBState::Ready);
    AddRow(*model->FindTable("DB", "Options"), {{"ID", 1}, {"DisplayOtherFloor", on}});
    MXTOptions::SetSystemModels(model, nullptr);
  }
  ~TOtherFloorOption() { MXTOptions::SetSystemModels(nullptr, nullptr); }
};

class DisplayOperator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { orva::TORVASysModelManager::InstallSysModels(); }
  void SetUp() override {
    Display.ModelState = &State;
    Display.Model = Model;
  }
  std::shared_ptr<zeb::IZEBRecord> Floor(int id) {
    return Model->FindTable("Business", "Floor")->ByID(id);
  }
  // The current type shows exactly these types.
  void ShowOnly(int current, std::set<int> types) {
    State.SetCurElementType(current);
    for (int i = 0; i < kMXTLayerCount; ++i) State.SetDisplayListEntry(current, i, types.count(i));
  }
  // An element of the type on the floor, with its z range and a scene object.
  TTestEDO& Element(int type, int floor, double bottom, double top) {
    const int id = static_cast<int>(Elements.size()) + 1;
    auto edo = MakeEDO(AddRows(id, type, floor));
    edo->FTypeID = type;
    edo->AssignBox({0, 0, bottom * 1000, 1000, 1000, top * 1000});
    auto object = std::make_unique<TCountingSceneObject>();
    object->Visible = false;
    edo->SetSceneObject(std::move(object));
    Elements.push_back(std::move(edo));
    return *Elements.back();
  }
  // An Element row and its drawn object's row.
  TElementRows AddRows(int id, int type, int floor) {
    TElementRows rows;
    rows.Element = AddRow(*Model->FindTable("Business", "Element"),
                          {{"ID", id}, {"ElementTypeID", type}, {"FloorID", floor}});
    rows.EDO = AddRow(*Model->FindTable("Business", "ElementDrawObj"),
                      {{"ID", id * 10}, {"ElementID", id}, {"FloorID", floor}, {"OtherInfo", 0}});
    return rows;
  }
  static bool Shown(const TMXTElementDrawObj& edo) {
    return edo.GetSceneObjectIfAny()->GetVisible();
  }
  void Update(TMXTElementDrawObj& edo) {
    TMXTEDODisplayOperator::UpdateEDOVisible(&edo, nullptr, false, Display);
  }

  std::shared_ptr<zeb::IZEBModel> Model = DisplayModel();
  TTestProject Project{Model};
  TMXTProjectModelState State{&Project};
  TMXTDisplayModel Display;
  std::vector<std::unique_ptr<TTestEDO>> Elements;
};

TEST_F(DisplayOperator, TypesAFloorMayShowFollowItsKindAndTheDrawingLayerSwitch) {
  struct TCase {
    int Type, Floor;
    bool CAD, Expected;
  };
  const TCase cases[] = {
      {0, 1, false, true},    {0, 3, false, false},  // a kind walls do not stand on
      {25, 2, false, true},   {92, 1, false, false},
      {100, 1, false, false}, {250, 1, true, false},  // no dictionary row
      {0, 0, false, false},                           // no floor
  };
  for (const auto& c : cases)
    EXPECT_EQ(TMXTEDODisplayOperator::IsTypeEnabledOnFloor(c.Type, Floor(c.Floor), c.CAD),
              c.Expected)
        << c.Type << " on " << c.Floor;
  // A floor of no kind shows every type.
  Floor(2)->SetValue("FloorType", base::Variant(std::string()));
  EXPECT_TRUE(TMXTEDODisplayOperator::IsTypeEnabledOnFloor(0, Floor(2), false));
  // The layer setting asks the operator once its hooks are in.
  TMXTEDODisplayOperator::InstallHooks();
  EXPECT_FALSE(MXTLayerSetting::CanShowElementType(0, Floor(3), false));
  MXTLayerSetting::SetCanShowElementTypeHook(nullptr);
  MXTRoomElements::SetUpdateEDOVisibleHook(nullptr);
  MXTAttachedEDOs::SetLayerTypeVisibleHook(nullptr);
}

TEST_F(DisplayOperator, VisibleTypesOfTheCurrentFloorAndType) {
  struct TCase {
    int Current, Floor;
    bool CAD;
    std::vector<int> Expected;
  };
  const TCase cases[] = {
      {-1, 1, false, {74, 75, 78}},
      {0, 1, false, {0, 25}},
      {0, 1, true, {0, 25, 92}},  // a drawing layer shows with the drawing types on
      {0, 3, true, {}},           // nothing stands on a floor of that kind
  };
  for (const auto& c : cases) {
    if (c.Current != -1) ShowOnly(c.Current, {0, 25, 92});
    State.SetCurElementType(c.Current);
    State.SetCurFloor(Floor(c.Floor));
    State.SetCADTypesSwitch(c.CAD);
    MXT2008Project::UseGroupedFloorRendering() = true;
    auto view = TMXTEDODisplayOperator::ShowFloorEDOs(nullptr, Display);
    EXPECT_EQ(TMXTEDODisplayOperator::VisibleTypes().Members(), c.Expected) << c.Current;
    EXPECT_FALSE(MXT2008Project::UseGroupedFloorRendering());
    ASSERT_NE(view, nullptr);
  }
}

TEST_F(DisplayOperator, SizeMarkEntryFollowsASizeMarkOfTheLayerOnTheFloor) {
  auto mark = AddRows(50, 99, 1);
  mark.EDO->SetValue("SizeMarkRelLayer", base::Variant(0));
  struct TCase {
    int Current, Floor;
    bool Expected;
  };
  for (const TCase& c : {TCase{0, 1, true}, TCase{0, 2, false}, TCase{25, 1, false}}) {
    ShowOnly(c.Current, {0, 99});  // whatever the list said before
    State.SetCurFloor(Floor(c.Floor));
    TMXTEDODisplayOperator::ShowFloorEDOs(nullptr, Display);
    EXPECT_EQ(State.GetDisplayList(c.Current).Contains(99), c.Expected)
        << c.Current << " on " << c.Floor;
    EXPECT_EQ(TMXTEDODisplayOperator::VisibleTypes().Contains(99), c.Expected);
  }
}

TEST_F(DisplayOperator, FloorsShownByTheOtherFloorMode) {
  const auto floorsOf = [&](int floor) {
    std::vector<int> ids;
    const auto shown = TMXTEDODisplayOperator::CollectFloors(floor, Display);
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i]) ids.push_back(static_cast<int>(i));
    return ids;
  };
  State.SetOtherFloorMode(1);
  EXPECT_EQ(floorsOf(2), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(floorsOf(1), (std::vector<int>{1, 2}));  // the region's ends have one neighbour
  EXPECT_EQ(floorsOf(3), (std::vector<int>{2, 3}));
  EXPECT_EQ(floorsOf(4), (std::vector<int>{4}));
  State.SetOtherFloorMode(2);
  EXPECT_EQ(floorsOf(1), (std::vector<int>{1, 2, 3, 4}));
  State.SetOtherFloorMode(5);
  State.SetShownFloors({3, 4});
  EXPECT_EQ(floorsOf(1), (std::vector<int>{3, 4}));
  // Mode 0: the floor and those the floor manager links to it.
  State.SetOtherFloorMode(0);
  std::vector<int> linked{1};
  for (int id : State.GetLinkedFloors(1)) linked.push_back(id);
  std::sort(linked.begin(), linked.end());
  linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
  EXPECT_EQ(floorsOf(1), linked);
}

TEST_F(DisplayOperator, ElementsShowByTheCurrentTypesListOnTheFloorsShown) {
  State.SetCurFloor(Floor(1));
  ShowOnly(0, {0});
  auto& wall = Element(0, 1, 0, 3.6);
  auto& column = Element(25, 1, 0, 3.6);
  auto& finish = Element(33, 1, 0, 0.1);
  auto& upperWall = Element(0, 2, 3.6, 6.6);
  column.GetSceneObjectIfAny()->SetVisible(true);
  finish.GetSceneObjectIfAny()->SetVisible(true);
  for (TTestEDO* edo : {&wall, &column, &finish, &upperWall}) Update(*edo);
  EXPECT_TRUE(Shown(wall));
  EXPECT_FALSE(Shown(column));     // not in the list: hidden
  EXPECT_TRUE(Shown(finish));      // counts as listed, so it is not hidden
  EXPECT_FALSE(Shown(upperWall));  // another floor
  // With mode 1 the floor above shows too.
  State.SetOtherFloorMode(1);
  Update(upperWall);
  EXPECT_TRUE(Shown(upperWall));
}

// Current floor 2 of region 1 (3600 to 6600), no floor shown but itself: elements of other
// floors show when they reach into it and the option is on, floor finishes never.
TEST_F(DisplayOperator, ElementsOfOtherFloorsReachingIntoTheCurrentOne) {
  State.SetCurFloor(Floor(2));
  State.SetOtherFloorMode(5);
  State.SetShownFloors({2});
  ShowOnly(25, {25, 33});
  struct TCase {
    int Type, Floor;
    double Bottom, Top;
    bool Expected;
  };
  const TCase cases[] = {
      {25, 1, 0, 4.0, true},     // reaches 400 into floor 2
      {25, 1, 0, 3.6, false},    // ends at its bottom
      {33, 1, 0, 4.0, false},    // a floor finish never shows from another floor
      {25, 4, 0, 5.0, false},    // another region
      {25, 3, 6.6, 9.6, false},  // starts at its top, and floor 2 is not the lowest
      {25, 3, 6.0, 9.6, true},   // reaches down into it
  };
  {
    TOtherFloorOption option(true);
    for (const auto& c : cases) {
      auto& edo = Element(c.Type, c.Floor, c.Bottom, c.Top);
      Update(edo);
      EXPECT_EQ(Shown(edo), c.Expected) << c.Type << " on " << c.Floor << " " << c.Bottom;
    }
  }
  // Without the option only the floors shown count.
  auto& reaching = Element(25, 1, 0, 4.0);
  Update(reaching);
  EXPECT_FALSE(Shown(reaching));
}

TEST_F(DisplayOperator, ShowStateFilterShowsTheElementsOfTheFilteredState) {
  State.SetCurFloor(Floor(1));
  ShowOnly(4, {4});
  auto& door = Element(4, 1, 0, 2.1);
  State.SetTypeValue(4, 2);
  struct TCase {
    bool Filter;
    std::uint8_t ShowState;
    bool Expected;
  };
  for (const TCase& c : {TCase{false, 3, true}, TCase{true, 3, false}, TCase{true, 2, true},
                         TCase{true, 255, true}}) {
    State.SetShowStateFilter(c.Filter);
    door.SetShowState(c.ShowState);
    Update(door);
    EXPECT_EQ(Shown(door), c.Expected) << c.Filter << " " << int(c.ShowState);
  }
}

}  // namespace
}  // namespace mxt::test
