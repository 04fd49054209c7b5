// The CAD drawings' operator of the difference analysis on the sample comparison, with
// stand-in action classes registered under the comparison's names: which actions it enables,
// which side the actions work on, the question before an import takes the other side's drawing
// away, and the drawing a reopened comparison brings back.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_container.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_layers.h"
#include "cad/cad_wiring.h"
#include "cad/gui/cad_layer_state_form.h"
#include "edit/model_input_action.h"
#include "framework/gui/qt_text.h"
#include "projects/project_state.h"
#include "sample_project_fixture.h"
#include "ui/results/gui/cad_operator.h"
#include "ui/results/sketch_map.h"
#include "view/element/scene_viewer.h"

namespace vpq::test {
namespace {

// What the stand-in actions did: the action's name and the side project it ran on.
struct TCADOperatorRun {
  std::string Name;
  mxt::TMXT2008Project* Project;
};
std::vector<TCADOperatorRun>& CADOperatorRuns() {
  static std::vector<TCADOperatorRun> runs;
  return runs;
}

// An import lays one line on a layer "墙" under the side it runs on and marks the drawing.
class TCADOperatorFakeImport : public mxt::TMXTModelInputAction {
 public:
  void Execute() override {
    mxt::TMXT2008Project* project = GetContainer()->GetProject();
    CADOperatorRuns().push_back({GetName(), project});
    auto* drawing = mxt::MXTCADWiring::CADContainerOf(*project);
    ASSERT_NE(drawing, nullptr);
    drawing->FindOrCreateLayer("墙", 0);
    ModelState()->SetOption(3, true);
  }
};
class TCADOperatorFakeClear : public mxt::TMXTModelInputAction {
 public:
  void Execute() override {
    CADOperatorRuns().push_back({GetName(), GetContainer()->GetProject()});
    mxt::MXTCADWiring::CADContainerOf(*GetContainer()->GetProject())->Clear();
    ModelState()->SetOption(3, false);
  }
};
class TCADOperatorFakeRecord : public mxt::TMXTModelInputAction {
 public:
  void Execute() override {
    CADOperatorRuns().push_back({GetName(), GetContainer()->GetProject()});
  }
};

void RegisterCADOperatorFakes() {
  using mxt::MXTModelInputActions::RegisterVPQModelInputAction;
  for (const char* name : {"TVPQImportCadEpureAAction", "TVPQImportCadEpureBAction"})
    RegisterVPQModelInputAction(
        name, [] { return std::make_unique<TCADOperatorFakeImport>(); }, 0);
  RegisterVPQModelInputAction(
      "TVPQClearCadEpureAction", [] { return std::make_unique<TCADOperatorFakeClear>(); }, 0);
  for (const char* name : {"TVPQRepositionCadEpureAction", "TVPQShowSelCadLayerAction"})
    RegisterVPQModelInputAction(
        name, [] { return std::make_unique<TCADOperatorFakeRecord>(); }, 0);
}

class CADOperator : public SampleProject {
 protected:
  void SetUp() override {
    SavedHooks = mxt::MXT2008Project::Hooks();
    mxt::MXTCADWiring::InstallCADContainerHook();
    RegisterCADOperatorFakes();
    CADOperatorRuns().clear();
    SampleProject::SetUp();
    Map = std::make_unique<TVPQSketchMap>(*Project);
    for (const auto& names : kCADActionNames) {
      auto* action = new QAction(QString::fromUtf8(names.Module), Owner);
      action->setObjectName(names.Module);
      // As the module hands them over: the imports on, the rest off until the operator decides.
      action->setEnabled(Actions.size() < 3);
      Actions[names.Module] = action;
    }
    Actions.at("acImportCAD")->setMenu(new QMenu(Owner));
  }
  void TearDown() override {
    Operator.reset();
    Map.reset();
    SampleProject::TearDown();
    mxt::MXT2008Project::SetHooks(SavedHooks);
  }

  void MakeOperator() {
    const auto view = [this](bool audit) {
      TVPQCADOpeartor::TSideView side;
      side.Editor = &Map->Viewer(audit);
      side.Selection = Map->Container(audit)->GetSelSetService();
      return side;
    };
    Operator = std::make_unique<TVPQCADOpeartor>(Owner, view(false), Actions, view(true), *Project);
  }
  // Whether each module action is enabled, in the operator's order.
  std::vector<bool> Enabled() const {
    std::vector<bool> result;
    for (const auto& names : kCADActionNames)
      result.push_back(Actions.at(names.Module)->isEnabled());
    return result;
  }
  mxt::TMXTProjectModelState& State(bool audit) {
    return *Side(audit).GetProjectState()->GetModelState();
  }

  mxt::TMXTProjectHooks SavedHooks;
  std::unique_ptr<TVPQSketchMap> Map;
  std::map<std::string, QAction*> Actions;
  std::unique_ptr<TVPQCADOpeartor> Operator;
};

const std::vector<bool> kOnlyImports{true,  true,  true,  false, false, false,
                                     false, false, false, false, false, false};
const std::vector<bool> kAllEnabled(12, true);

TEST_F(CADOperator, WithoutDrawingOnlyTheImportsAreEnabledAndAnImportEnablesTheRest) {
  MakeOperator();
  EXPECT_EQ(Enabled(), kOnlyImports);
  EXPECT_EQ(Operator->GetCurrentSide(), kCADSideAudit);
  EXPECT_EQ(Operator->GetAuditLayerForm()->windowTitle().toStdString(), "CAD图层显示-审核工程");
  EXPECT_EQ(Operator->GetSubmittedLayerForm()->windowTitle().toStdString(), "CAD图层显示-送审工程");

  Actions.at("acImportCADToB")->trigger();
  ASSERT_EQ(CADOperatorRuns().size(), 1u);
  EXPECT_EQ(CADOperatorRuns()[0].Name, "ImportCadEpureB");
  EXPECT_EQ(CADOperatorRuns()[0].Project, &Side(false)) << "the import ran on the wrong side";
  EXPECT_TRUE(Box.Dialogs().Texts().empty()) << "nothing to take away: no question";
  EXPECT_EQ(Operator->GetCurrentSide(), kCADSideSubmitted);
  EXPECT_EQ(Enabled(), kAllEnabled);
  EXPECT_EQ(Operator->GetActionContainer().GetCADLayerStateService(),
            Operator->GetSubmittedLayerForm());

  // The commands now work on side B, under the module's own names.
  Actions.at("acLocateCAD")->trigger();
  Actions.at("acShowSelectedLayer")->trigger();
  ASSERT_EQ(CADOperatorRuns().size(), 3u);
  EXPECT_EQ(CADOperatorRuns()[1].Name, "RepositionCadEpure");
  EXPECT_EQ(CADOperatorRuns()[2].Name, "ShowSelCadLayer");
  EXPECT_EQ(CADOperatorRuns()[2].Project, &Side(false));
  EXPECT_EQ(State(false).GetCurElementType(), 90) << "the layer picks work on the drawing";

  // Clearing the only drawing takes every drawing command away again.
  Actions.at("acClearCAD")->trigger();
  EXPECT_EQ(Enabled(), kOnlyImports);
}

TEST_F(CADOperator, AnImportIntoOneSideAsksBeforeTheOtherSidesDrawingGoes) {
  MakeOperator();
  Actions.at("acImportCADToB")->trigger();
  ASSERT_TRUE(State(false).GetOption(3));
  auto* drawingB = mxt::MXTCADWiring::CADContainerOf(Side(false));
  ASSERT_GT(drawingB->GetLayers()->GetCount(), 0);
  CADOperatorRuns().clear();

  // No: nothing at all happens, and the commands stay on side B.
  Box.Dialogs().QueueAnswer(base::kMrNo);
  Actions.at("acImportCADToA")->trigger();
  EXPECT_EQ(Box.Dialogs().Texts(),
            std::vector<std::string>{"要先删除送审中的CAD图才能在审核中导入，是否删除？"});
  EXPECT_TRUE(CADOperatorRuns().empty());
  EXPECT_TRUE(State(false).GetOption(3));
  EXPECT_GT(drawingB->GetLayers()->GetCount(), 0);
  EXPECT_EQ(Operator->GetCurrentSide(), kCADSideSubmitted);
  EXPECT_EQ(Operator->GetActionContainer().GetProject(), &Side(false));

  // Yes: side B loses its drawing and its layer tree, side A imports.
  Box.Dialogs().ClearRecords();
  Box.Dialogs().QueueAnswer(base::kMrYes);
  Actions.at("acImportCADToA")->trigger();
  EXPECT_FALSE(State(false).GetOption(3));
  EXPECT_EQ(drawingB->GetLayers()->GetCount(), 0);
  EXPECT_TRUE(Operator->GetSubmittedLayerForm()->GetLogic().GetTree().IsEmpty());
  ASSERT_EQ(CADOperatorRuns().size(), 1u);
  EXPECT_EQ(CADOperatorRuns()[0].Project, &Side(true));
  EXPECT_EQ(Operator->GetCurrentSide(), kCADSideAudit);
  EXPECT_TRUE(State(true).GetOption(3));

  // And the other way round with its own question.
  Box.Dialogs().ClearRecords();
  Box.Dialogs().QueueAnswer(base::kMrNo);
  Actions.at("acImportCADToB")->trigger();
  EXPECT_EQ(Box.Dialogs().Texts(),
            std::vector<std::string>{"要先删除审核中的CAD图才能在送审中导入，是否删除？"});
}

TEST_F(CADOperator, ADrawingReadBackFromItsFileIsShownOnItsSide) {
  // As the comparison leaves a side whose drawing file it read: marked, drawing-shown flag off.
  auto* drawing = mxt::MXTCADWiring::CADContainerOf(Side(false));
  ASSERT_NE(drawing, nullptr);
  drawing->FindOrCreateLayer("墙", 0);
  State(false).SetOption(3, true);
  State(false).SetViewFlag(6, false);

  MakeOperator();
  EXPECT_EQ(Operator->GetCurrentSide(), kCADSideSubmitted);
  EXPECT_EQ(Enabled(), kAllEnabled);
  EXPECT_TRUE(State(false).GetCADTypesSwitch()) << "a drawing that is never displayed";
  EXPECT_EQ(State(false).GetCurElementType(), 90);
  const auto visible = drawing->GetVisibleLayerNames();
  EXPECT_NE(std::find(visible.begin(), visible.end(), "墙"), visible.end());
  EXPECT_FALSE(Operator->GetSubmittedLayerForm()->GetLogic().GetTree().IsEmpty());
  EXPECT_FALSE(State(true).GetOption(3));
}

}  // namespace
}  // namespace vpq::test
