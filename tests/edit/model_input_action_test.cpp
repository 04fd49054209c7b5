// Model-input actions: which element types enable and show an action, the view commands that
// stay enabled on an element that takes only those, the registries of action classes, and a
// run that hands the view a prepared state.

#include "edit/model_input_action.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "edit/edo_operator.h"
#include "edit/model_view_fakes.h"
#include "edit/view_states.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/takeoff_fixture.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"

namespace mxt::test {
namespace {

// Keeps the last value written to it. The flags start false, so a true one was set by the
// container.
class TFakeScreenAction : public IMXTScreenAction {
 public:
  void SetEnabled(bool value) override { Enabled = value; }
  void SetVisible(bool value) override { Visible = value; }
  void SetAutoCheck(bool value) override { AutoCheck = value; }
  void SetGroupIndex(int value) override { GroupIndex = value; }
  bool Enabled = false, Visible = false, AutoCheck = false;
  int GroupIndex = 0;
};

// Counts its runs; registered for "DrawWall".
class TCountingAction : public TVPQModelInputAction {
 public:
  void Execute() override { ++Runs; }
  // Static because the container makes the instances itself. It is not reset between tests, so a
  // test compares it with the value it had before.
  static inline int Runs = 0;
};
// Registered second under the same class name, to show that it is not the one created.
class TOtherAction : public TVPQModelInputAction {};

// The Action tables of a system model: one row per action, their type rows.
std::shared_ptr<zeb::IZEBModel> ActionModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("DB");
  auto action = db->CreateTable("Action")->Schema();
  Key(*action, "ID");
  Data(*action, "Description", kShort);
  Data(*action, "NeedElementExist", kBool);
  // Both tables have the same shape: a row permits one action for one element type, and an action
  // without rows is open to every type.
  for (const char* name : {"ActionEnabled", "ActionVisible"}) {
    auto types = db->CreateTable(name)->Schema();
    Key(*types, "ID");
    Ref(*types, "ActionID", "Action");
    Data(*types, "ElementTypeID", kInt);
  }
  model->SetState(zeb::TZEBState::Ready);
  auto actions = model->FindTable("DB", "Action");
  // Ids follow the order of the names: ZoomAll is 30, DrawWall 31, DrawIsolatedFD 32,
  // DrawOnElement 33 and ShowSlab 34. The rows below use 32 and 34, so a name put in earlier would
  // move them to another action.
  int id = 30;
  for (const char* name : {"ZoomAll", "DrawWall", "DrawIsolatedFD", "DrawOnElement", "ShowSlab",
                           "Show3DView", "CMDSHOWELEVINFO"})
    AddRow(*actions, {{"ID", id++},
                      {"Description", name},
                      {"NeedElementExist", name == std::string("DrawOnElement")}});
  AddRow(*model->FindTable("DB", "ActionEnabled"), {{"ActionID", 32}, {"ElementTypeID", 52}});
  AddRow(*model->FindTable("DB", "ActionVisible"), {{"ActionID", 34}, {"ElementTypeID", 19}});
  return model;
}

class ModelInputActions : public ::testing::Test {
 protected:
  // The registry is static and lasts beyond a single test, so this runs once for the suite. The
  // class name is TVPQ, the action's description and Action.
  static void SetUpTestSuite() {
    MXTModelInputActions::RegisterVPQModelInputAction(
        "TVPQDrawWallAction", [] { return std::make_unique<TCountingAction>(); }, 1);
    // A later registration of the same class name does not replace the first.
    MXTModelInputActions::RegisterVPQModelInputAction(
        "TVPQDrawWallAction", [] { return std::make_unique<TOtherAction>(); }, 0);
  }
  // Screen actions are bound by "ac" plus the Description of the action's row. Pointers into
  // Screens stay valid while it grows, since std::map does not move its elements.
  void SetUp() override {
    for (const char* name : {"acZoomAll", "acDrawWall", "acDrawIsolatedFD", "acDrawOnElement",
                             "acShowSlab", "acShow3DView", "acCMDSHOWELEVINFO"})
      Screen[name] = &Screens[name];
    // Copies the map because one of derived pointers does not convert to one of interface
    // pointers.
    std::map<std::string, IMXTScreenAction*> bound(Screen.begin(), Screen.end());
    Container = std::make_unique<TVPQModelInputActionContainer>(bound, ActionModel());
    Container->SetProject(&Project);
  }
  TMXTProjectModelState& State() { return *Project.GetProjectState()->GetModelState(); }
  // The current element: its type, whether it has an Element row, its first flag.
  void SetElement(int type, bool withRow, bool viewOnly = false) {
    State().SetCurElementType(type);
    // The same row serves for every type, so the type that counts is the one set in the state.
    State().SetCurElement(withRow ? Row : nullptr);
    State().SetCurElementFlag(1, viewOnly);
  }
  bool Enabled(const char* key) { return Container->FindAction(key)->IsEnabled(); }

  TMXT2008Project Project;
  std::shared_ptr<zeb::IZEBModel> RowModel = TakeoffModel();
  std::shared_ptr<zeb::IZEBRecord> Row = AddElement(*RowModel, 7, 25, 1, "柱").Element;
  std::map<std::string, TFakeScreenAction> Screens;
  std::map<std::string, TFakeScreenAction*> Screen;
  // Declared last and so destroyed first, while the project and the screen actions it points to
  // still exist.
  std::unique_ptr<TVPQModelInputActionContainer> Container;
};

TEST_F(ModelInputActions, EnabledByTheCurrentElementsTypeRowAndFlag) {
  struct TCase {
    const char* Key;
    int Type;
    bool WithRow, ViewOnly, Expected;
  };
  // A case gives the action, the element type, whether an Element row exists, the view-only flag
  // and the expected answer. For example, DrawOnElement has NeedElementExist set, so type 99
  // without a row is refused while 98 and 100 are let through.
  const TCase cases[] = {
      // No ActionEnabled rows: every type.
      {"acDrawWall", 0, true, false, true},
      {"acDrawWall", 52, true, false, true},
      {"acDrawWall", 99, false, false, true},
      // A row for isolated foundations takes in their units.
      {"acDrawIsolatedFD", 52, true, false, true},
      {"acDrawIsolatedFD", 82, true, false, true},
      {"acDrawIsolatedFD", 51, true, false, false},
      // An element row needed: without one only the drawing layers.
      {"acDrawOnElement", 0, false, false, false},
      {"acDrawOnElement", 99, false, false, false},
      {"acDrawOnElement", 90, false, false, true},
      {"acDrawOnElement", 98, false, false, true},
      {"acDrawOnElement", 100, false, false, true},
      {"acDrawOnElement", 0, true, false, true},
      // An element that takes only view commands.
      {"acZoomAll", 0, true, true, true},
      {"acDrawWall", 0, true, true, false},
      {"acShow3DView", 52, false, true, true},
      // No current element.
      {"acZoomAll", -1, false, false, false},
  };
  for (const auto& c : cases) {
    // IsEnabled reads the state at the call, so no UpdateActions is needed between cases.
    SetElement(c.Type, c.WithRow, c.ViewOnly);
    EXPECT_EQ(Enabled(c.Key), c.Expected) << c.Key << " " << c.Type << " " << c.WithRow;
  }
}

TEST_F(ModelInputActions, UpdateActionsSetsEveryBoundScreenAction) {
  SetElement(0, true);
  Container->UpdateActions();
  EXPECT_TRUE(Screen["acDrawWall"]->Enabled);
  EXPECT_TRUE(Screen["acDrawWall"]->Visible);
  EXPECT_FALSE(Screen["acDrawIsolatedFD"]->Enabled);
  EXPECT_TRUE(Screen["acDrawIsolatedFD"]->Visible);  // no ActionVisible rows
  EXPECT_FALSE(Screen["acShowSlab"]->Visible);
  SetElement(19, true);
  // The screen actions hold what the last update wrote, so a change of type needs another one.
  Container->UpdateActions();
  EXPECT_TRUE(Screen["acShowSlab"]->Visible);
  // Binding groups the 3D view and the elevation switches apart (names in any case).
  EXPECT_TRUE(Screen["acDrawWall"]->AutoCheck);
  EXPECT_EQ(Screen["acDrawWall"]->GroupIndex, 1);
  EXPECT_EQ(Screen["acShow3DView"]->GroupIndex, 2);
  EXPECT_EQ(Screen["acCMDSHOWELEVINFO"]->GroupIndex, 3);
  EXPECT_FALSE(Container->FindAction("acZoomAll")->GetModifiesModel());
  EXPECT_TRUE(Container->FindAction("acDrawWall")->GetModifiesModel());
}

TEST_F(ModelInputActions, RegisteredClassesRunAndUnknownNamesDoNothing) {
  auto* drawWall = Container->FindAction("acDrawWall");
  // Shows that the first of the two registrations was used.
  ASSERT_NE(dynamic_cast<TCountingAction*>(drawWall), nullptr);
  // Dereferenced, typeid gives the exact class: with nothing registered for ZoomAll the base class
  // itself is used.
  EXPECT_EQ(typeid(*Container->FindAction("acZoomAll")), typeid(TVPQModelInputAction));
  EXPECT_EQ(MXTModelInputActions::FindVPQModelInputActionFlag("acDrawWall"), 1);
  // -1 says that no class is registered for the name; DrawWall has the flag 1 it was registered
  // with.
  EXPECT_EQ(MXTModelInputActions::FindVPQModelInputActionFlag("acZoomAll"), -1);
  const int before = TCountingAction::Runs;
  Container->Execute("acDrawWall");
  EXPECT_EQ(TCountingAction::Runs, before + 1);
  // Lookup wants the "ac" prefix, so the bare description finds no action.
  Container->Execute("DrawWall");
  Container->Execute("acNoSuchCommand");
  Container->Execute("acZoomAll");  // the plain action does nothing
  EXPECT_EQ(TCountingAction::Runs, before + 1);
}

TEST_F(ModelInputActions, RunStateHandsTheViewAStateWithTheProjectsContext) {
  // RunState creates states by class name, so they have to be registered first.
  RegisterModelViewStates();
  TFakeEditorService view;
  Container->SetEditorService(&view);
  SetElement(25, true);
  auto* action = Container->FindAction("acZoomAll");
  auto state = action->RunState("TMXtNullCommandState");
  ASSERT_NE(state, nullptr);
  // The fake has no root yet, so the state handed over becomes it.
  EXPECT_EQ(view.Root, state);
  EXPECT_EQ(state->ActionDescription(), "ZoomAll");
  EXPECT_EQ(state->GetElementTypeID(), 25);
  EXPECT_EQ(state->GetCurrentElementRecord(), Row);
  EXPECT_EQ(state->GetParams(), std::vector<std::int32_t>(5, 0));
  EXPECT_EQ(action->RunState("TNoSuchState"), nullptr);
}

// The shipped rows: the view commands serve every element, the elevation switches only the
// types they write elevations of.
TEST(ModelInputActionsShipped, ViewCommandsForAllAndElevationSwitchesByType) {
  orva::TORVASysModelManager::InstallSysModels();
  auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  // No screen actions are bound; the container builds its actions from the model alone.
  TVPQModelInputActionContainer container({}, sysInfo);
  TMXT2008Project project;
  container.SetProject(&project);
  auto& state = *project.GetProjectState()->GetModelState();
  struct TCase {
    const char* Key;
    int Type;
    bool Enabled, Visible;
  };
  const TCase cases[] = {
      {"acZoomAll", 0, true, true},
      {"acPanRunTime", 48, true, true},
      {"accmdShowRaftElevInfo", 48, true, true},
      {"accmdShowRaftElevInfo", 0, false, false},
      {"accmdShowBackfillElevInfo", 87, true, true},
      {"accmdShowElevInfo", 33, true, true},
  };
  for (const auto& c : cases) {
    // Setting the type is enough here; no Element row or flag is given.
    state.SetCurElementType(c.Type);
    auto* action = container.FindAction(c.Key);
    ASSERT_NE(action, nullptr) << c.Key;
    EXPECT_EQ(action->IsEnabled(), c.Enabled) << c.Key << " " << c.Type;
    EXPECT_EQ(action->IsVisible(), c.Visible) << c.Key << " " << c.Type;
  }
}

}  // namespace
}  // namespace mxt::test
