#pragma once

// The CAD menu commands run as a host runs them: side A of the generated sample opened with
// its drawing (the identify states' fixture), an action container of the test's making that
// hands the actions that project, a headless view that records every state a command starts,
// a layer display without a window, and screen actions that remember what they were told.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_actions.h"
#include "cad/cad_command_actions.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_identify_fixture.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_layer_states.h"
#include "cad/cad_pick_states.h"
#include "cad/cad_placement_states.h"
#include "cad/cad_text_states.h"
#include "edit/model_input_action.h"
#include "framework/project_state.h"
#include "framework/sys_model_manager.h"
#include "projects/project_state.h"

namespace mxt::test {

// Records the class and parameter 0 of every state started in it.
class TCADActionView : public TIdentifyView {
 public:
  struct TStarted {
    std::string Class;
    std::int32_t Param0 = -1;
  };
  std::vector<TStarted> Started;

  void SetCommandState(const TMXTCommandStatePtr& state) override {
    if (state && state != Root)
      Started.push_back({state->GetClassNameText(),
                         state->GetParams().empty() ? -1 : state->GetParams().front()});
    TIdentifyView::SetCommandState(state);
  }
};

class TCADActionScreen : public IMXTScreenAction {
 public:
  void SetEnabled(bool value) override { Enabled = value; }
  void SetVisible(bool value) override { Visible = value; }
  void SetAutoCheck(bool) override {}
  void SetGroupIndex(int) override {}
  void SetChecked(bool value) override { Checked = value; }
  void SetCaption(const std::string& value) override { Caption = value; }
  bool Enabled = false, Visible = false, Checked = false;
  std::string Caption;
};

// The layer display window's service without the window.
class TCADActionLayerDisplay : public IMXTCADLayerStateService {
 public:
  explicit TCADActionLayerDisplay(TMXTCADEdoContainer* drawing) : Logic(drawing) {}
  TMXTCadLayerStateForm* GetForm() override { return nullptr; }
  void ShowForm() override { Shown = true; }
  void HideForm() override { Shown = false; }
  bool IsFormShown() const override { return Shown; }
  TMXTCADLayerStateLogic& GetLayerLogic() override { return Logic; }
  TMXTCADLayerStateLogic Logic;
  bool Shown = false;
};

class TCADActionHost : public TMXTModelInputActionContainer {
 public:
  explicit TCADActionHost(std::shared_ptr<zeb::IZEBModel> systemModel) {
    FSystemModel = std::move(systemModel);
  }
  // The action of the registered class, bound under "ac" + its name, with a screen action.
  TMXTModelInputAction* Add(const std::string& className) {
    auto make = MXTModelInputActions::FindModelInputActionClass(className);
    if (!make) return nullptr;
    const std::string name = className.substr(4, className.size() - 10);
    auto action = make();
    TMXTModelInputAction* result = action.get();
    action->Bind(this, name, &Screens["ac" + name]);
    AddFurtherAction("ac" + name, std::move(action));
    return result;
  }
  std::map<std::string, TCADActionScreen> Screens;
};

class TCADActionsTest : public TCADIdentifyTest {
 protected:
  static void SetUpTestSuite() {
    TCADIdentifyTest::SetUpTestSuite();
    MXTCADActions::RegisterCADActions();
  }

  void SetUp() override {
    TCADIdentifyTest::SetUp();
    RegisterCADPickStates();
    RegisterCADLayerStates();
    RegisterCADPlacementStates();
    RegisterCADTextStates();
    Project->GetProjectState()->SetCurState(orva::kModelState);
    State().SetCurElementType(kCADDrawingElementType);
    Display = std::make_unique<TCADActionLayerDisplay>(Drawing);
    Host = std::make_unique<TCADActionHost>(
        orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile));
    Host->SetProject(Project.get());
    Host->SetEditorService(&ActionView);
    Host->SetCADLayerStateService(Display.get());
    Host->SetRefreshHost([this] { ++HostRefreshes; });
    ActionView.Root = std::make_shared<TMXtNullCommandState>();
  }
  void TearDown() override {
    MXTCadCommandHooks::SetAskFile(nullptr);
    ActionView.Root.reset();
    Host.reset();
    Display.reset();
    TCADIdentifyTest::TearDown();
  }

  TMXTProjectModelState& State() { return *Project->GetProjectState()->GetModelState(); }
  // The action of the class (made on first use) run once.
  TMXTModelInputAction& Action(const std::string& className) {
    const std::string key = "ac" + className.substr(4, className.size() - 10);
    TMXTModelInputAction* action = Host->FindAction(key);
    if (!action) action = Host->Add(className);
    EXPECT_NE(action, nullptr) << className;
    return *action;
  }
  void Run(const std::string& className) { Action(className).Execute(); }
  TCADActionScreen& Screen(const std::string& className) {
    return Host->Screens["ac" + className.substr(4, className.size() - 10)];
  }

  TCADActionView ActionView;
  std::unique_ptr<TCADActionLayerDisplay> Display;
  std::unique_ptr<TCADActionHost> Host;
  int HostRefreshes = 0;
};

}  // namespace mxt::test
