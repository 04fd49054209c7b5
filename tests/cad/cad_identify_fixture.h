#pragma once

// The identify states driven as a model view drives them: side A of the generated sample
// opened as a comparison opens it (with its CAD drawing and the command logger's undo log),
// a headless view that drops a command the way the program's view does, and identifiers
// installed in place of the identification library that add element rows to the side's
// model, so that the undo step of a run can be checked against the model's digest.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/exception.h"
#include "cad/cad_container.h"
#include "cad/cad_fixture.h"
#include "cad/cad_identifiers.h"
#include "cad/cad_identify_states.h"
#include "cad/cad_wiring.h"
#include "edit/log/command_logger.h"
#include "edit/model_view_fakes.h"
#include "edit/select_states.h"
#include "edit/view_states.h"
#include "engine/engine_fixture.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "model/core/edo_container.h"
#include "model/core/model_change.h"
#include "model/elements/model_wiring.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"
#include "view/scene/points3d.h"

namespace mxt::test {

// A view whose world is 10 mm a pixel with y upwards, so a dragged box's corners swap, and
// which drops a command as the program's view does.
class TIdentifyView : public TFakeEditorService {
 public:
  int Resets = 0;

  geom::THVNPoint3d ScreenToWorld(int x, int y) const override {
    return {x * 10.0, 1000 - y * 10.0, 0};
  }
  void ResetState() override {
    ++Resets;
    if (!Root) return;
    Root->ResetInput();
    Root->StartState(nullptr);
  }

  // The gestures, as the view hands them to its chain.
  void Drag(TMXTScreenPoint from, TMXTScreenPoint to) {
    Root->MouseDown(TMXTMouseButton::Left, 0, from);
    Root->MouseMove(0, to);
    Root->MouseUp(TMXTMouseButton::Left, 0, to);
  }
  // The right button is handled where it goes down: the release handlers, then the
  // right-click dispatch, then the press.
  void RightClick(TMXTScreenPoint at = {400, 400}) {
    Root->MouseUp(TMXTMouseButton::Right, 0, at);
    CancelRootInput();
    Root->MouseDown(TMXTMouseButton::Right, 0, at);
  }
  void Esc() { ConfirmRootInput(); }
};

// What an identifier was asked.
struct TIdentifyCall {
  std::string Who;  // "range 16", "hole table", "column table"
  geom::THVNBox2d Box;
  std::int32_t Option = -1;
  std::string Text;
};

// Installs identifiers that record their calls and add RowsPerRun element rows (door types
// named M<n>) to the project's model, then raise FailWith when it is set (a foreign object,
// no exception class, when ThrowForeign is set). Removes them again.
class TFakeIdentifiers {
 public:
  std::vector<TIdentifyCall> Calls;
  int RowsPerRun = 1;
  std::string FailWith;
  bool ThrowForeign = false;

  TFakeIdentifiers() {
    TMXTIdentifyCADOpter::SetIdentifierMaker(
        [this](std::int32_t kind, view::scene::IMXTEdoEditorService*, TMXT2008Project* project) {
          return std::make_unique<TRun>(*this, "range " + std::to_string(kind), project);
        });
    TMXTCADHoleTableIdentifierMaker::SetMaker(
        [this](view::scene::IMXTEdoEditorService*, TMXT2008Project* project) {
          return std::make_unique<TRun>(*this, "hole table", project);
        });
    TMXTCADColumnTableIdentifierMaker::SetMaker(
        [this](view::scene::IMXTEdoEditorService*, TMXT2008Project* project) {
          return std::make_unique<TRun>(*this, "column table", project);
        });
  }
  ~TFakeIdentifiers() { Uninstall(); }
  static void Uninstall() {
    TMXTIdentifyCADOpter::SetIdentifierMaker(nullptr);
    TMXTCADHoleTableIdentifierMaker::SetMaker(nullptr);
    TMXTCADColumnTableIdentifierMaker::SetMaker(nullptr);
  }

 private:
  class TRun : public IMXTCADIdentifier {
   public:
    TRun(TFakeIdentifiers& owner, std::string who, TMXT2008Project* project)
        : FOwner(owner), FWho(std::move(who)), FProject(project) {}
    void IdentifyInRange(const geom::THVNVector2d& boxMin, const geom::THVNVector2d& boxMax,
                         std::int32_t option, const std::string& text) override {
      FOwner.Calls.push_back({FWho, {boxMin.X, boxMin.Y, boxMax.X, boxMax.Y}, option, text});
      auto elements = FProject->GetModel()->FindTable("Business", "Element");
      for (int i = 0; i < FOwner.RowsPerRun; ++i) {
        auto row = elements->NewRecord();
        row->SetValue("ElementTypeID", base::Variant(4));
        row->SetValue("FloorID", base::Variant(1));
        row->SetValue("Description", base::Variant("M" + std::to_string(elements->Count() + 1)));
        elements->Append(row);
      }
      if (FOwner.ThrowForeign) throw 42;
      if (!FOwner.FailWith.empty()) throw base::Exception(FOwner.FailWith);
    }

   private:
    TFakeIdentifiers& FOwner;
    std::string FWho;
    TMXT2008Project* FProject;
  };
};

class TCADIdentifyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSampleClasses(); }
  static void TearDownTestSuite() { StopSampleClasses(); }

  void SetUp() override {
    StartSampleSides(Box, Dialogs);
    SavedHooks = MXT2008Project::Hooks();
    MXTCADWiring::InstallCADContainerHook();
    MXTCommandLogger::InstallWiringLogSource();
    RegisterModelViewStates();
    RegisterSelectStates();
    RegisterCADIdentifyStates();
    TMXTCADLayers::SetRefreshDisplay(
        [this](view::scene::IMXTEdoEditorService*, TMXT2008Project&) { ++Refreshes; });
    std::filesystem::copy_file(SampleOutput().ContainerFile("A"), Box / "A.MXT9");
    Project = TMXT2008Project4VPQ::Create(Box / "A.MXT9", nullptr, nullptr, false);
    ASSERT_NE(Project, nullptr);
    Drawing = MXTCADWiring::CADContainerOf(*Project);
    ASSERT_NE(Drawing, nullptr);
    Model = Project->GetModel();
    // A comparison keeps its sides read-only; the identify states edit a project opened for
    // editing.
    Model->SetReadOnly(false);
    View.Root = std::make_shared<TMXtNullCommandState>();
  }
  void TearDown() override {
    View.Root.reset();
    Project.reset();
    TMXTCADLayers::SetRefreshDisplay(nullptr);
    TFakeIdentifiers::Uninstall();
    TMXTModelWiring::SetLogSource(nullptr);
    MXT2008Project::SetHooks(SavedHooks);
    StopSampleSides();
  }

  // A line on a layer of each type 0..18 (named "T<type>"), all of them shown.
  void LayersOfEveryType() {
    std::vector<std::string> names;
    for (int type = 0; type <= cadlt::Last; ++type) {
      const std::string name = "T" + std::to_string(type);
      Drawing->FindOrCreateLayer(name, static_cast<std::uint8_t>(type));
      Drawing->AddLine(name, 0, CADSegment(type * 100, 0, type * 100 + 50, 0), 0xFF, 0);
      names.push_back(name);
    }
    Drawing->SetVisibleLayerNames(names);
  }
  // The types of the shown layers.
  std::vector<int> ShownTypes() const {
    std::vector<int> types;
    for (int i = 0; i < Drawing->GetLayers()->GetCount(); ++i)
      if (Drawing->GetLayers()->GetItem(i)->IsVisible())
        types.push_back(Drawing->GetLayers()->GetItem(i)->GetLayerType());
    return types;
  }

  // A state of the class made by name on the view, as an identify action makes it, and
  // started inside the view's idle root.
  std::shared_ptr<TMXTCADRangeIdentifyState> Start(const std::string& className,
                                                   std::int32_t kind) {
    auto state = std::dynamic_pointer_cast<TMXTCADRangeIdentifyState>(
        TMXTCommandState::CreateState(className, &View, Project.get(), {kind, 0, 0, 0, 0}));
    EXPECT_NE(state, nullptr) << className;
    if (!state) return nullptr;
    state->SetSelSetService(Project->GetEDOContainer()->GetSelSetService());
    state->SetSystemModel(orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile));
    state->SetCommandRecord(state->FindCommandRecord(className));
    View.SetCommandState(state);
    return state;
  }
  bool Running(const std::shared_ptr<TMXTCADRangeIdentifyState>& state) const {
    return View.Root->GetChildState() == state;
  }

  std::shared_ptr<zeb::IZEBCommandLog> Log() { return CommandLogger().GetCommandLog(Model); }
  std::vector<std::string> UndoCaptions() {
    std::vector<std::string> captions;
    Log()->GetUndoList(10, captions);
    return captions;
  }
  std::vector<std::string> Prompts() const { return Dialogs->Texts(); }

  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  TMXTProjectHooks SavedHooks;
  std::unique_ptr<TMXT2008Project4VPQ> Project;
  TMXTCADEdoContainer* Drawing = nullptr;
  std::shared_ptr<zeb::IZEBModel> Model;
  TIdentifyView View;
  int Refreshes = 0;
};

}  // namespace mxt::test
