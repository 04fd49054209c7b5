// The logic of the dialog "CAD识别选项" on a small options table of its own, and the two
// dialog actions on a side of the generated sample comparison, with the dialogs answered by
// the tests through the command hooks.

#include "cad/cad_dialog_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_container.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_layers.h"
#include "cad/cad_option_logic.h"
#include "cad/cad_options.h"
#include "cad/cad_scale.h"
#include "cad/cad_wiring.h"
#include "compare/sample_comparison.h"
#include "edit/command_state.h"
#include "edit/model_view_fakes.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "ui/grids/record_grid.h"
#include "ui/grids/record_grid_setting.h"

namespace mxt::test {
namespace {

// ---- the option dialog's logic --------------------------------------------------------------

class CADOptionLogicTest : public ::testing::Test {
 protected:
  // CADOptions: ID, two code texts, an integer and the text height rate. The defaults table
  // (when asked) has the key and defaultTexts.size() texts under other names, so only the
  // position can match them.
  void Build(const std::vector<std::string>& defaultTexts, bool withDefaults = true) {
    // Each call replaces Model, Record and Options, so a test that builds twice needs a new
    // TMXTCADOptionLogic for the second set.
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    auto options = db->CreateTable(kCADOptionsTable)->Schema();
    Key(*options, "ID");
    Data(*options, "CADDoorCode", kShort);
    Data(*options, "CADWindowCode", kShort);
    Data(*options, "CADWinAboveFloorHeight", kInt);
    Data(*options, "CADTextHeightRate", kFloat);
    if (withDefaults) {
      auto defaults = db->CreateTable(kCADDefaultOptionsTable)->Schema();
      Key(*defaults, "ID");
      for (std::size_t i = 0; i < defaultTexts.size(); ++i)
        Data(*defaults, "Default" + std::to_string(i), kShort);
    }
    // The schemas are complete before the model goes to Ready, and the rows are added only after
    // that.
    Model->SetState(zeb::TZEBState::Ready);
    auto table = Model->FindTable("Business", kCADOptionsTable);
    AddRow(*table, {{"ID", 7},
                    {"CADDoorCode", "M"},
                    {"CADWindowCode", "C"},
                    {"CADWinAboveFloorHeight", 900},
                    {"CADTextHeightRate", 0.8}});
    if (withDefaults) {
      auto defaults = Model->FindTable("Business", kCADDefaultOptionsTable);
      auto row = defaults->NewRecord();
      row->SetAsInteger(0, 1);
      // Field 0 is the key, so text i belongs in field i + 1: the first default stands in the
      // position of CADDoorCode, the second in that of CADWindowCode.
      for (std::size_t i = 0; i < defaultTexts.size(); ++i)
        row->SetAsString(static_cast<int>(i) + 1, defaultTexts[i]);
      defaults->Append(row);
    }
    Record = table->Item(0);
    Options = std::make_unique<TMXTCADOptions>(table);
  }
  // Reads every field as text, the key included, so that one comparison covers the codes, the
  // integer and the rate and also shows that the key was left alone.
  std::vector<std::string> Values() const {
    std::vector<std::string> values;
    for (int i = 0; i < Record->FieldCount(); ++i) values.push_back(Record->GetAsString(i));
    return values;
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  // The only row of the options table. The tests edit it directly, as the dialog's grid would, and
  // the logic object has to cope with changes it did not make itself.
  std::shared_ptr<zeb::IZEBRecord> Record;
  std::unique_ptr<TMXTCADOptions> Options;
};

TEST_F(CADOptionLogicTest, DefaultsGoByPositionAndFewerFieldsSetOnlyTheLeadingOnes) {
  Build({"FM", "GC"});
  TMXTCADOptionLogic logic(Record, *Options);
  ASSERT_TRUE(logic.ResetToDefaults());
  // The key keeps the record's identity; the height and the rate have no default.
  EXPECT_EQ(Values(), (std::vector<std::string>{"7", "FM", "GC", "900", "0.8"}));

  // A defaults record longer than the options has nowhere to put the rest.
  Build({"FM", "GC", "1200", "1.5", "extra"});
  // The defaults are all texts, so 1200 and 1.5 also show the conversion into the integer and the
  // rate field. The last one would be field 5, while the options end at field 4.
  TMXTCADOptionLogic longer(Record, *Options);
  ASSERT_TRUE(longer.ResetToDefaults());
  EXPECT_EQ(Values(), (std::vector<std::string>{"7", "FM", "GC", "1200", "1.5"}));
}

TEST_F(CADOptionLogicTest, RestoringDefaultsThenCancelLeavesTheOptionsAsTheyWere) {
  Build({"FM", "GC"});
  const auto before = Values();
  {
    TMXTCADOptionLogic logic(Record, *Options);
    ASSERT_TRUE(logic.ResetToDefaults());
    // This edit comes after the reset and must be undone too, so cancelling goes back to the
    // values the record had when the logic was made, not to the defaults.
    Record->SetAsInteger("CADWinAboveFloorHeight", 600);
    logic.Finish(false);
  }
  EXPECT_EQ(Values(), before);
  // OK keeps them.
  TMXTCADOptionLogic logic(Record, *Options);
  ASSERT_TRUE(logic.ResetToDefaults());
  logic.Finish(true);
  EXPECT_EQ(Record->GetAsString("CADDoorCode"), "FM");
}

TEST_F(CADOptionLogicTest, CancelWithoutAnEditWritesNothing) {
  Build({"FM"});
  Model->SetReadOnly(true);  // as a compared side is opened
  TMXTCADOptionLogic logic(Record, *Options);
  // Writing the unchanged values back would be refused by the read-only model, so cancelling has
  // to notice that there is nothing to restore.
  EXPECT_NO_THROW(logic.Finish(false));
  // The defaults cannot go into a read-only record: the refusal reaches the caller.
  TMXTCADOptionLogic reset(Record, *Options);
  EXPECT_ANY_THROW(reset.ResetToDefaults());
  EXPECT_EQ(Record->GetAsString("CADDoorCode"), "M");
}

TEST_F(CADOptionLogicTest, WithoutADefaultsRecordNothingChanges) {
  Build({}, false);
  const auto before = Values();
  EXPECT_FALSE(TMXTCADOptionLogic(Record, *Options).ResetToDefaults()) << "no table";
  Build({"FM"});
  // The table is still there but empty, the second way for the defaults to be missing.
  Model->FindTable("Business", kCADDefaultOptionsTable)->DeleteAll();
  EXPECT_FALSE(TMXTCADOptionLogic(Record, *Options).ResetToDefaults()) << "no record";
  // The snapshot comes from the first model; it still serves because Build fills the options row
  // with the same values each time.
  EXPECT_EQ(Values(), before);
}

TEST_F(CADOptionLogicTest, InvalidCodesAreRefusedUntilMended) {
  Build({});
  TMXTCADOptionLogic logic(Record, *Options);
  // The door code is M, so the comparison must ignore case to find the duplicate.
  Record->SetAsString("CADWindowCode", "m");
  std::string message;
  EXPECT_FALSE(logic.Confirm(message));
  EXPECT_EQ(message, kMsgCADDuplicateDoorCode);
  // Full-width letters are the same codes.
  Record->SetAsString("CADWindowCode", "Ｍ");
  EXPECT_FALSE(logic.Confirm(message));
  Record->SetAsString("CADWindowCode", "C");
  EXPECT_TRUE(logic.Confirm(message));
  // The message still held the text of the last refusal, so a successful check has to clear it.
  EXPECT_EQ(message, "");
}

TEST(CADOptionGrid, RowsBelongToTheNearestGroupRowAbove) {
  // Row 0 is the title: neither a group nor inside one. A group row has no parent itself, and any
  // other row looks upwards, so 5 belongs to 1 and 13, the last row before the group at 14,
  // belongs to 6.
  const struct {
    int Row, Parent;
    bool Group;
  } cases[] = {{0, -1, false}, {1, -1, true},   {2, 1, false},  {5, 1, false},
               {6, -1, true},  {7, 6, false},   {13, 6, false}, {14, -1, true},
               {25, -1, true}, {33, 31, false}, {40, -1, true}, {44, 40, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(TMXTCADOptionLogic::IsGroupRow(c.Row), c.Group) << c.Row;
    EXPECT_EQ(TMXTCADOptionLogic::ParentRow(c.Row), c.Parent) << c.Row;
  }
}

// ---- the two actions on a side of the sample -----------------------------------------------

class TKnownLayerEditor : public TFakeEditorService {
 public:
  // Logged in the same list as the cursor changes, so that a test can check the order of the two.
  void ResetState() override { Calls.push_back("ResetState"); }
};

// A running drawing command of the kind the chooser's closing ends.
class TDrawPolylineStateStub : public TSimpleCommandState {
 protected:
  // This list of names is what sets the stub apart from a plain TSimpleCommandState, for which
  // closing the chooser ends nothing.
  std::vector<std::string> ClassNameChain() const override {
    return {"TDrawPolylineState", "TSimpleCommandState"};
  }
};

// Stands in for the chooser window: it keeps the two callbacks and lets a test raise them with
// Click and Close. Hide only takes it off the screen, while Close also reports the closing. Item
// is a position in the list and not a layer type; LayerTypeOfItem translates it, for instance
// position 6 to type 9.
class TKnownLayerChooserStub : public MXTCadCommandHooks::IMXTCADKnownLayerChooser {
 public:
  void Bind(std::function<void(std::uint8_t)> onClick, std::function<void()> onClose) override {
    OnClick = std::move(onClick);
    OnClose = std::move(onClose);
  }
  bool IsShown() const override { return Shown; }
  void Show() override { Shown = true; }
  void Hide() override { Shown = false; }
  std::uint8_t CurrentLayerType() const override {
    return MXTCadKnownLayers::LayerTypeOfItem(Item);
  }
  void Click(int item) {
    // The item is stored first because CurrentLayerType reads it.
    Item = item;
    // Calling an empty std::function throws, so a click with no handler bound is passed over.
    if (OnClick) OnClick(CurrentLayerType());
  }
  void Close() {
    // Cleared before the callback, so that a handler asking IsShown already finds the chooser
    // closed.
    Shown = false;
    if (OnClose) OnClose();
  }

  bool Shown = false;
  int Item = 0;
  std::function<void(std::uint8_t)> OnClick;
  std::function<void()> OnClose;
};

// Runs the real layer logic over the given drawing without a form. ShowForm does just the logic's
// part of showing, which sets up the known layers and the tree, and GetForm answers null.
class TKnownLayerServiceStub : public IMXTCADLayerStateService {
 public:
  explicit TKnownLayerServiceStub(TMXTCADEdoContainer* drawing) : Logic(drawing) {}
  TMXTCadLayerStateForm* GetForm() override { return nullptr; }
  void ShowForm() override { Logic.FormShow(); }
  void HideForm() override {}
  bool IsFormShown() const override { return true; }
  TMXTCADLayerStateLogic& GetLayerLogic() override { return Logic; }
  TMXTCADLayerStateLogic Logic;
};

class CADDialogActionsTest : public vpq::test::TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    // The project hooks are global, so they are saved before the CAD container hook goes in and
    // put back in TearDown. The installation has to come before a side is opened, since the tests
    // expect the opened project to have its drawing.
    Saved = MXT2008Project::Hooks();
    MXTCADWiring::InstallCADContainerHook();
    Prompts = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Prompts);
  }
  void TearDown() override {
    // The hooks hold lambdas that refer to locals of the finished test, so they must not outlive
    // it.
    MXTCadCommandHooks::SetShowCADOptions(nullptr);
    MXTCadCommandHooks::SetKnownLayerChooser(nullptr);
    base::SetDialogService(nullptr);
    // The comparison goes while the project hooks it was opened with are still in place; only then
    // are the saved ones put back.
    Comparison.reset();
    MXT2008Project::SetHooks(Saved);
    TSampleComparison::TearDown();
  }
  // Side A of a comparison of the sample, its sides edited by edit, with the actions' host.
  TMXT2008Project& OpenSide(const std::function<void(zeb::IZEBModel&)>& edit = {}) {
    // The edit reaches side A only. The returned project belongs to the comparison and is valid
    // until TearDown drops it.
    Comparison = Open(Kvt("cad.KVT", Side("A.MXT9", "A", edit), Side("B.MXT9", "B")));
    TMXT2008Project* side = Comparison->GetProjectA();
    Host.SetProject(side);
    Host.SetEditorService(&Editor);
    return *side;
  }

  TMXTProjectHooks Saved;
  std::shared_ptr<base::TAnsweringDialogService> Prompts;
  std::shared_ptr<vpq::TVPQProject> Comparison;
  TMXTModelInputActionContainer Host;
  TKnownLayerEditor Editor;
};

TEST_F(CADDialogActionsTest, OptionsOpenTheShippedLayoutOverTheSideRecord) {
  TMXT2008Project& side = OpenSide();
  std::shared_ptr<zeb::IZEBRecord> shownRecord;
  int rows = 0;
  TMXTCADOptions* shownOptions = nullptr;
  std::string bindFailure;
  std::vector<std::string> editedFields;
  std::set<int> fieldlessRows;
  std::vector<int> rowsWithoutHint;
  // The hook takes the dialog's place and only gathers facts, which are checked after Execute. The
  // setting is read while the call lasts, and a fatal assertion could not be used here because it
  // returns no value from a lambda that must give a bool.
  MXTCadCommandHooks::SetShowCADOptions([&](const std::shared_ptr<zeb::IZEBRecord>& record,
                                            grids::TZEBRecordGridSetting& setting,
                                            TMXTCADOptions& options) {
    shownRecord = record;
    shownOptions = &options;
    rows = setting.GetRowCount();
    for (int r = 0; r < rows; ++r) {
      // A row counts as fieldless only when none of its cells edits a field; one edit cell in any
      // column makes it an option row.
      bool hasField = false;
      for (int c = 0; c < setting.GetColCount(); ++c) {
        const std::string& field = setting.GetCellSetting(c, r)->GetEditFieldName();
        if (field.empty()) continue;
        editedFields.push_back(field);
        hasField = true;
      }
      if (!hasField) fieldlessRows.insert(r);
      if (TMXTCADOptionLogic::RowHint(setting, r).empty()) rowsWithoutHint.push_back(r);
    }
    // The layout compiles over the record, as the dialog's grid binds it.
    try {
      grids::TZEBRecordGridCore core;
      core.BindRecord(record, &setting);
    } catch (const std::exception& e) {
      // The failure is kept as text instead of passing through the action, so the test can report
      // it afterwards.
      bindFailure = e.what();
    }
    // Opened and cancelled without an edit.
    TMXTCADOptionLogic(record, options).Finish(false);
    return false;
  });
  TMXTShowCadOptionsAction action;
  action.Bind(&Host, "ShowCadOptions", nullptr);
  action.Execute();

  EXPECT_FALSE(side.IsModified()) << "looking at the options changes nothing";
  EXPECT_TRUE(Prompts->Texts().empty()) << Prompts->Texts().front();
  ASSERT_NE(shownRecord, nullptr);
  const auto table = side.GetModel()->FindTable("Business", kCADOptionsTable);
  EXPECT_EQ(shownRecord->ID(), table->Item(0)->ID());
  // Comparing pointers shows that the dialog gets the drawing's own options object and not a copy
  // that would have to be carried back.
  EXPECT_EQ(shownOptions, MXTCADWiring::CADContainerOf(side)->GetOptions());
  EXPECT_EQ(bindFailure, "");
  // A title row, the eight group rows and one row for every option but the key.
  EXPECT_EQ(fieldlessRows, (std::set<int>{0, 1, 6, 14, 25, 31, 34, 37, 40}));
  std::vector<std::string> optionFields;
  // Starts at 1 because field 0 is the key, which the layout does not offer for editing.
  for (int i = 1; i < shownRecord->FieldCount(); ++i)
    optionFields.push_back(table->Schema()->Fields().Item(i)->Name());
  // The layout may show the options in another order than the schema, so both lists are sorted.
  // Keeping them as lists rather than sets also catches a field that two cells edit.
  std::sort(optionFields.begin(), optionFields.end());
  std::sort(editedFields.begin(), editedFields.end());
  EXPECT_EQ(editedFields, optionFields);
  // The 9 are the title and the eight group rows, which leaves exactly one row for each option.
  EXPECT_EQ(rows, static_cast<int>(optionFields.size()) + 9);
  EXPECT_TRUE(rowsWithoutHint.empty()) << rowsWithoutHint.front();
}

TEST_F(CADDialogActionsTest, OptionsOfASideWithoutTheRecordAreAPromptOnly) {
  OpenSide(
      [](zeb::IZEBModel& model) { model.FindTable("Business", kCADOptionsTable)->DeleteAll(); });
  bool shown = false;
  // Would answer the dialog with OK if it were called; the missing record has to be noticed before
  // that.
  MXTCadCommandHooks::SetShowCADOptions([&](const std::shared_ptr<zeb::IZEBRecord>&,
                                            grids::TZEBRecordGridSetting&,
                                            TMXTCADOptions&) { return shown = true; });
  TMXTShowCadOptionsAction action;
  action.Bind(&Host, "ShowCadOptions", nullptr);
  action.Execute();
  EXPECT_FALSE(shown);
  EXPECT_EQ(Prompts->Texts(), (std::vector<std::string>{kMsgNoCADOptionsRecord}));
}

TEST_F(CADDialogActionsTest, ChoosingALayerDrawsOntoItAndShowsItUntilTheChooserCloses) {
  TMXT2008Project& side = OpenSide();
  TMXTCADEdoContainer* drawing = MXTCADWiring::CADContainerOf(side);
  ASSERT_NE(drawing, nullptr);
  TKnownLayerServiceStub layers(drawing);
  layers.ShowForm();  // the known layers and the tree's root
  Host.SetCADLayerStateService(&layers);
  // Both lookups need the ShowForm call above, which sets up the known layers. The numbers are
  // layer types, while the chooser below counts list positions: 6 for type 9 and 0 for type 1.
  TMXTCADLayer* holeLabels = drawing->GetLayers()->FindLayerByType(9);
  TMXTCADLayer* axes = drawing->GetLayers()->FindLayerByType(1);
  ASSERT_TRUE(holeLabels && axes);
  // Hidden at the start, so finding it visible after Execute is the action's doing.
  EXPECT_FALSE(holeLabels->IsVisible());
  // The tree lists the drawing's own layers only; a node that stands for the axis layer
  // shows that a listed layer gets its box ticked.
  TMXTCADLayerTreeNode* axisNode = layers.Logic.GetTree().GetRoot(0)->AddChild("轴线");
  axisNode->SetLayer(axes);
  TKnownLayerChooserStub chooser;
  // Set before Execute and without a click: the action has to take over the choice the chooser
  // already shows.
  chooser.Item = 6;  // "门窗洞标识"
  MXTCadCommandHooks::SetKnownLayerChooser([&] { return &chooser; });
  // Held by pointer so that the test can destroy the action while the chooser still exists.
  auto action = std::make_unique<TMXTShowCADSelKnownLayerAction>();
  action->Bind(&Host, "ShowCADSelKnownLayer", nullptr);
  action->Execute();

  const auto state = side.GetProjectState()->GetModelState();
  EXPECT_TRUE(state->GetFlagA()) << "line-drawing mode";
  EXPECT_TRUE(chooser.Shown);
  EXPECT_TRUE(action->IsChecked());
  EXPECT_EQ(drawing->GetKnownLayerType(), 9);
  EXPECT_TRUE(holeLabels->IsVisible());

  chooser.Click(0);  // "轴线"
  EXPECT_EQ(drawing->GetKnownLayerType(), 1);
  // The tick has to appear on the node bound to the chosen layer, so choosing a layer updates the
  // tree as well as the layer's visibility.
  EXPECT_EQ(axisNode->GetCheckState(), cadcs::Checked);
  EXPECT_TRUE(axes->IsVisible());
  EXPECT_TRUE(holeLabels->IsVisible()) << "a second choice hides nothing";

  // Closing the chooser ends the mode and the drawing command still running.
  Editor.Root = std::make_shared<TDrawPolylineStateStub>();
  chooser.Close();
  EXPECT_FALSE(state->GetFlagA());
  EXPECT_FALSE(action->IsChecked());
  // The running command is reset first and the cursor is set after it.
  EXPECT_EQ(Editor.Calls, (std::vector<std::string>{"ResetState", "Cursor 11"}));
  // Emptied so that the second closing is judged by its own calls only.
  Editor.Calls.clear();
  Editor.Root = std::make_shared<TSimpleCommandState>();
  chooser.Close();
  EXPECT_TRUE(Editor.Calls.empty()) << "no drawing command, nothing to end";

  // The chooser outlives the action: its events then reach nobody.
  action.reset();
  // Both callbacks were bound by the action that is now gone, so running them would reach a
  // destroyed object. The known layer type staying at 1 shows that the click changed nothing.
  chooser.Click(3);
  chooser.Close();
  EXPECT_EQ(drawing->GetKnownLayerType(), 1);
}

TEST_F(CADDialogActionsTest, TheChooserIsOfferedForTheDrawingLayerTypesOnly) {
  TMXT2008Project& side = OpenSide();
  TMXTShowCADSelKnownLayerAction action;
  action.Bind(&Host, "ShowCADSelKnownLayer", nullptr);
  EXPECT_FALSE(action.IsVisible()) << "the project not in its model state";
  // Until the project is in its model state the action stays hidden whatever the element type, so
  // this comes before the types are tried.
  side.GetProjectState()->SetCurState(1);
  const auto state = side.GetProjectState()->GetModelState();
  // The values sit at the edges: 90 is refused and 91 accepted, 98 is accepted and 99 refused, and
  // 100 is accepted again, so one unbroken range would not do.
  for (const auto& [type, visible] : std::vector<std::pair<int, bool>>{
           {90, false}, {91, true}, {95, true}, {98, true}, {99, false}, {100, true}}) {
    state->SetCurElementType(type);
    EXPECT_EQ(action.IsVisible(), visible) << type;
  }
  // Without a chooser on screen nothing starts.
  action.Execute();
  // The mode is ended by closing the chooser, so turning it on without one would leave nothing to
  // end it.
  EXPECT_FALSE(state->GetFlagA());
  EXPECT_FALSE(action.IsChecked());
}

}  // namespace
}  // namespace mxt::test
