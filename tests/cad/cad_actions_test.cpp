// The CAD menu commands: the registry of their classes in menu order with their flags, the
// state each command starts and with which parameter, the identifications, the enabled rules
// that depend on the floor, and the commands that act at once on the drawing, its file and
// its layers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/file_utils.h"
#include "cad/cad_actions.h"
#include "cad/cad_actions_fixture.h"
#include "cad/cad_command_actions.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_identifiers.h"
#include "cad/cad_identify_states.h"
#include "cad/cad_layer_builder.h"
#include "edit/model_input_action.h"
#include "model/core/model_change.h"
#include "polygon/vector_drawing.h"

namespace mxt::test {
namespace {

// One expected registration. The order of the rows below is checked as well as their content, so a
// new command belongs at its menu position, and the row count asserted in the registry test has to
// grow with it.
struct TRegistered {
  const char* Class;
  int Flag;
};

// Every CAD command class in menu order with its flag.
const TRegistered kCADActionRegistry[] = {
    {"TMXTShowHideCADLayerAction", 0},
    {"TMXTShowCadOptionsAction", 0},
    {"TMXTManualIdentifyColumnDetailAction", 1},
    {"TMXTAutoIdentifyColumnDetailAction", 1},
    {"TMXTShowIdentifyColumnDetailMenuAction", 1},
    {"TMXTPickPileBorderAction", 1},
    {"TMXTPickPileLabelAction", 1},
    {"TMXTShowIdentifyPileMenuAction", 1},
    {"TMXTAutoIdentifyPileAction", 1},
    {"TMXTRangeIdentifyPileAction", 1},
    {"TMXTManualIdentifyPileAction", 1},
    {"TMXTPickPileCapBorderAction", 1},
    {"TMXTPickPileCapLabelAction", 1},
    {"TMXTShowIdentifyPileCapMenuAction", 1},
    {"TMXTAutoIdentifyPileCapAction", 1},
    {"TMXTRangeIdentifyPileCapAction", 1},
    {"TMXTManualIdentifyPileCapAction", 1},
    {"TMXTManualIdentifyIsolatedFDAction", 1},
    {"TMXTRangeIdentifyIsolatedFDAction", 1},
    {"TMXTAutoIdentifyIsolatedFDAction", 1},
    {"TMXTShowIdentifyIsolatedFDMenuAction", 1},
    {"TMXTPickIsolatedFDLabelAction", 1},
    {"TMXTPickIsolatedFDBorderAction", 1},
    {"TMXTAutoIdentifyBeamAction", 1},
    {"TMXTManualIdentifyBeamAction", 1},
    {"TMXTRangeIdentifyBeamAction", 1},
    {"TMXTIdentifyBeamElementAction", 1},
    {"TMXTShowIdentifyBeamMenuAction", 1},
    {"TMXTPickBeamLabelAction", 1},
    {"TMXTPickBeamBorderAction", 1},
    {"TMXTPrecisionIdentifyHoleAction", 1},
    {"TMXTManualIdentifyHoleAction", 1},
    {"TMXTRangeIdentifyHoleAction", 1},
    {"TMXTAutoIdentifyHoleAction", 1},
    {"TMXTShowIdentifyHoleMenuAction", 0},
    {"TMXTPickHoleLabelAction", 1},
    {"TMXTAutoSplitWallAction", 1},
    {"TMXTIdentifyWallAction", 1},
    {"TMXTPickWallThicknessAction", 1},
    {"TMXTPickBrickWallBorderAction", 1},
    {"TMXTPickWallBorderAction", 1},
    {"TMXTPickCADWindowsLineAction", 1},
    {"TMXTPickColumnBorderAction", 1},
    {"TMXTPickColumnLabelAction", 1},
    {"TMXTShowIdentifyColumnMenuAction", 1},
    {"TMXTAutoIdentifyColumnAction", 1},
    {"TMXTRangeIdentifyColumnAction", 1},
    {"TMXTManualIdentifyColumnAction", 1},
    {"TMXTShowCADSelKnownLayerAction", 1},
    {"TMXTSaveCadEpureAction", 0},
    {"TMXTSelectSameColorEdoAction", 0},
    {"TMXTSelectSameLayerEdoAction", 0},
    {"TMXTShowNonSelCadLayerAction", 0},
    {"TMXTShowSelCadLayerAction", 0},
    {"TMXTSetCadLayerStateAction", 0},
    {"TMXTShowCadLayerStateMenuAction", 0},
    {"TMXTCADSearchAndReplaceAction", 1},
    {"TMXTExportSelectCadEdoAction", 0},
    {"TMXTRestoreCadFigureAction", 1},
    {"TMXTChangeCADTextAction", 1},
    {"TMXTIdentifyRoomTableAction", 0},
    {"TMXTIdentifyFinishTableAction", 0},
    {"TMXTIdentifyHoleTableAction", 0},
    {"TMXTShowCadEpureAction", 0},
    {"TMXTRepositionCadEpureAction", 0},
    {"TMXTClearCadEpureAction", 0},
    {"TMXTInsertCadEpureAction", 0},
    {"TMXTImportCadEpureAction", 0},
    {"TMXTPickAxisBorderAction", 1},
    {"TMXTPickAxisLabelAction", 1},
    {"TMXTShowIdentityAxisMenuAction", 0},
    {"TMXTIdentityAxisGridAction", 1},
    {"TMXTSelectAxisForGridAction", 1},
    {"TMXTIdentityAxisAction", 1},
    {"TMXTIdentifyColumnTableAction", 0},
    {"TMXTIdentifyGDColumnTableAction", 0},
    {"TMXTIdentifyLinkBeamTableAction", 0},
    {"TMXTSelPolygonSectionAction", 0},
    {"TMXTDrawPolygonSectionAction", 0},
    {"TMXTIdentifyFloorTableAction", 0},
    {"TMXTImportCadImageAction", 0},
    {"TMXTRepositionCadImageAction", 0},
    {"TMXTRotateCadImageAction", 0},
    {"TMXTClearCadImageAction", 0},
    {"TMXTScaleCadImageAction", 0},
    {"TMXTSetPlottingScaleAction", 0},
};

// Cuts the 4 characters of "TMXT" in front and the 6 of "Action" at the end:
// TMXTShowSelCadLayerAction has 25 characters, so substr(4, 15) leaves ShowSelCadLayer and the key
// is acShowSelCadLayer. The subtraction is unsigned, so a name needs at least 10 characters. The
// fixture builds its keys by the same rule; the two have to stay alike.
std::string ActionKeyOf(const std::string& className) {
  return "ac" + className.substr(4, className.size() - 10);
}

TEST(CADActionRegistry, EveryClassInMenuOrderWithItsFlagAndItsOwnClass) {
  MXTCADActions::RegisterCADActions();
  // Registering again (first registration wins) neither doubles nor reorders the list.
  MXTCADActions::RegisterCADActions();
  // Stops the test when a row was dropped from the table, which the comparison below could not
  // notice: it looks only at names the table holds.
  ASSERT_EQ(std::size(kCADActionRegistry), 86u);

  std::set<std::string> ours;
  for (const auto& entry : kCADActionRegistry) ours.insert(entry.Class);
  std::vector<std::string> registered;
  // Names outside the table are skipped, so actions registered by others do not disturb the
  // comparison. Among the table's own names a missing, doubled or misplaced one still shows,
  // because the registry's order is kept.
  for (const std::string& name : MXTModelInputActions::RegisteredModelInputActions())
    if (ours.count(name)) registered.push_back(name);
  std::vector<std::string> expected;
  for (const auto& entry : kCADActionRegistry) expected.push_back(entry.Class);
  EXPECT_EQ(registered, expected);

  for (const auto& entry : kCADActionRegistry) {
    const std::string className = entry.Class;
    EXPECT_EQ(MXTModelInputActions::FindModelInputActionFlag(ActionKeyOf(className)), entry.Flag)
        << className;
    auto make = MXTModelInputActions::FindModelInputActionClass(className);
    ASSERT_TRUE(make) << className;
    auto action = make();
    ASSERT_NE(action, nullptr) << className;
    // The mangled name holds the class name with its length before it.
    const std::string mangled = typeid(*action).name();
    // The length in front makes the match exact. "25TMXTShowSelCadLayerAction" is not found in the
    // name of a longer class that merely contains those letters, so a class registered with the
    // maker of another one is noticed.
    EXPECT_NE(mangled.find(std::to_string(className.size()) + className), std::string::npos)
        << className << " makes " << mangled;
  }
  // The name drops "TMXT" and "Action" only.
  EXPECT_EQ(MXTModelInputActions::FindModelInputActionFlag("acShowSelCadLayer"), 0);
  EXPECT_FALSE(MXTModelInputActions::FindModelInputActionClass("TMXTNoSuchAction"));
}

// ---- states started ----

TEST_F(TCADActionsTest, PickingActionsStartTheBorderOrLabelStateOfTheirLayerType) {
  // Label chooses which of the two state classes is expected. LayerType is the number the action
  // has to pass as parameter 0; it alone tells a wall border (5) from a brick wall border (6)
  // here, since both start the same class.
  struct TCase {
    const char* Class;
    bool Label;
    int LayerType;
  };
  const TCase cases[] = {
      {"TMXTPickAxisBorderAction", false, 1},      {"TMXTPickAxisLabelAction", true, 2},
      {"TMXTPickColumnBorderAction", false, 3},    {"TMXTPickColumnLabelAction", true, 4},
      {"TMXTPickWallBorderAction", false, 5},      {"TMXTPickBrickWallBorderAction", false, 6},
      {"TMXTPickHoleLabelAction", true, 9},        {"TMXTPickBeamBorderAction", false, 10},
      {"TMXTPickBeamLabelAction", true, 11},       {"TMXTPickIsolatedFDBorderAction", false, 12},
      {"TMXTPickIsolatedFDLabelAction", true, 13}, {"TMXTPickPileCapBorderAction", false, 14},
      {"TMXTPickPileCapLabelAction", true, 15},    {"TMXTPickPileBorderAction", false, 16},
      {"TMXTPickPileLabelAction", true, 17},       {"TMXTPickCADWindowsLineAction", false, 18},
  };
  for (const auto& c : cases) {
    ActionView.Started.clear();
    Run(c.Class);
    // An ASSERT, because the checks after it index the first entry. Exactly one state is allowed:
    // a second one would mean that the command replaced its own state.
    ASSERT_EQ(ActionView.Started.size(), 1u) << c.Class;
    EXPECT_EQ(ActionView.Started[0].Class,
              c.Label ? "TMXTPickCadEdoLabelCommandState" : "TMXTPickCadEdoBorderCommandState")
        << c.Class;
    EXPECT_EQ(ActionView.Started[0].Param0, c.LayerType) << c.Class;
    ActionView.ResetState();
  }
}

TEST_F(TCADActionsTest, CommandsWithoutParametersStartTheirStates) {
  // State names are compared as text, so they have to match letter for letter what the state
  // reports. They cannot be derived from the action's name: TMXTClearCadImageAction, for instance,
  // starts TMXTDeleteCadImageCommandState.
  const std::map<std::string, std::string> cases = {
      {"TMXTRepositionCadEpureAction", "TMXTRepostionCadEpureCommandState"},
      {"TMXTChangeCADTextAction", "TMXTChangeCADTextCommandState"},
      {"TMXTRestoreCadFigureAction", "TMXTRestoreCadEdoCommandState"},
      {"TMXTExportSelectCadEdoAction", "TMXTExportSelectCadEdoCommandState"},
      {"TMXTCADSearchAndReplaceAction", "TMXTSearchAndReplaceCommandState"},
      {"TMXTShowSelCadLayerAction", "TMXTShowSelCadLayerCommandState"},
      {"TMXTShowNonSelCadLayerAction", "TMXTShowNonSelCadLayerCommandState"},
      {"TMXTSelectSameLayerEdoAction", "TMXTSelectSameLayerCommandState"},
      {"TMXTSelectSameColorEdoAction", "TMXTSelectSameColorCommandState"},
      {"TMXTImportCadImageAction", "TMXTImportCadImageCommandState"},
      {"TMXTRepositionCadImageAction", "TMXTRepostionCadImageCommandState"},
      {"TMXTRotateCadImageAction", "TMXTRotateCadImageCommandState"},
      {"TMXTClearCadImageAction", "TMXTDeleteCadImageCommandState"},
      {"TMXTScaleCadImageAction", "TMXTScaleCadImageCommandState"},
      {"TMXTSetPlottingScaleAction", "TMXTSetPlottingScaleCommandState"},
  };
  for (const auto& [action, state] : cases) {
    ActionView.Started.clear();
    Run(action);
    // Looser than the picking test: a command may start further states after its own, and only the
    // first one is compared.
    ASSERT_FALSE(ActionView.Started.empty()) << action;
    EXPECT_EQ(ActionView.Started[0].Class, state) << action;
    ActionView.ResetState();
  }
  // The menu holders and the commands without work here start nothing.
  ActionView.Started.clear();
  for (const char* idle : {"TMXTShowIdentityAxisMenuAction", "TMXTIdentityAxisGridAction",
                           "TMXTAutoSplitWallAction", "TMXTShowCadLayerStateMenuAction",
                           "TMXTDrawPolygonSectionAction", "TMXTSelPolygonSectionAction"})
    Run(idle);
  EXPECT_TRUE(ActionView.Started.empty());
  // Idle commands are silent, unlike the identify actions without a state, which tell the user.
  // The prompts were not cleared in between, so this also shows that none of the commands in the
  // table above raised a message.
  EXPECT_TRUE(Prompts().empty());
}

TEST_F(TCADActionsTest, IdentifyActionsStartAStateOnlyForTheKindsThatHaveOne) {
  // The kind number that belongs to each action. The kinds of the automatic commands (1, 15, 19,
  // 27, 30, 33 and 37) are left out, because those identify at once instead of starting a state
  // and have their own tests below.
  const std::map<std::string, int> kinds = {
      {"TMXTIdentityAxisAction", 25},
      {"TMXTSelectAxisForGridAction", 26},
      {"TMXTManualIdentifyColumnAction", 2},
      {"TMXTRangeIdentifyColumnAction", 3},
      {"TMXTIdentifyHoleTableAction", 8},
      {"TMXTIdentifyColumnTableAction", 9},
      {"TMXTIdentifyGDColumnTableAction", 10},
      {"TMXTIdentifyLinkBeamTableAction", 11},
      {"TMXTIdentifyRoomTableAction", 12},
      {"TMXTIdentifyFinishTableAction", 13},
      {"TMXTIdentifyFloorTableAction", 14},
      {"TMXTRangeIdentifyHoleAction", 16},
      {"TMXTManualIdentifyHoleAction", 17},
      {"TMXTPrecisionIdentifyHoleAction", 18},
      {"TMXTManualIdentifyBeamAction", 20},
      {"TMXTRangeIdentifyBeamAction", 21},
      {"TMXTIdentifyBeamElementAction", 24},
      {"TMXTManualIdentifyPileCapAction", 28},
      {"TMXTRangeIdentifyPileCapAction", 29},
      {"TMXTManualIdentifyPileAction", 31},
      {"TMXTRangeIdentifyPileAction", 32},
      {"TMXTManualIdentifyIsolatedFDAction", 34},
      {"TMXTRangeIdentifyIsolatedFDAction", 35},
      {"TMXTManualIdentifyColumnDetailAction", 36},
  };
  // The kinds expected to have a state, with its class. Once another kind gets a state it has to
  // be entered here, or its action fails in the branch that expects nothing to start. For kinds
  // not listed the number only selects that branch; the message shown does not carry it.
  const std::map<int, std::string> withState = {{8, "TMXTCADIdentifyHoleTableState"},
                                                {9, "TMXTCADIdentifyColumnTableState"},
                                                {16, "TMXTCADRangeIdentifyHoleState"}};
  for (const auto& [action, kind] : kinds) {
    ActionView.Started.clear();
    // Resets and prompts add up over the whole loop, so each case compares with the counts taken
    // just before its run.
    const int resets = ActionView.Resets;
    const std::size_t prompts = Prompts().size();
    Run(action);
    auto it = withState.find(kind);
    if (it == withState.end()) {
      // Nothing started, the user's command kept, and the user told why.
      EXPECT_TRUE(ActionView.Started.empty()) << action;
      EXPECT_EQ(ActionView.Resets, resets) << action;
      ASSERT_EQ(Prompts().size(), prompts + 1) << action;
      EXPECT_EQ(Prompts().back(), kMsgNoCADIdentifier);
      continue;
    }
    // One reset with a state, none without: the action has to find out whether the kind has a
    // state before it resets the view, otherwise a kind without one would cost the user the
    // running command.
    EXPECT_EQ(ActionView.Resets, resets + 1) << action;
    ASSERT_EQ(ActionView.Started.size(), 1u) << action;
    EXPECT_EQ(ActionView.Started[0].Class, it->second);
    EXPECT_EQ(ActionView.Started[0].Param0, kind);
    // The started state reports identifications to the host.
    auto state =
        std::dynamic_pointer_cast<TMXTCustomCADIdentifyState>(ActionView.Root->GetChildState());
    // Started keeps only a class text and a number, so the live state is taken from the root's
    // child. The cast also proves that it is an identify state, which is what carries the
    // callback.
    ASSERT_NE(state, nullptr) << action;
    ASSERT_TRUE(state->OnIdentified);
    // Called by hand in place of a real identification. The call has to end in the refresh
    // function that the fixture gave the host, which counts HostRefreshes; the counter goes back
    // to 0 so that the next state is again expected to add exactly 1.
    state->OnIdentified();
    EXPECT_EQ(HostRefreshes, 1);
    HostRefreshes = 0;
    ActionView.ResetState();
  }
}

// ---- automatic identification ----

// An identifier of every kind that identifies over the whole floor by adding one element row.
class TAutoIdentifiers {
 public:
  // Kinds asked to identify, in call order. The tests compare the whole list, so a kind run twice
  // fails just like a wrong one.
  std::vector<int> Kinds;
  // When not empty, a run throws an exception with this text after it has changed the model.
  std::string FailWith;

  // The maker captures this object, and each identifier it makes keeps a reference to it. The
  // object therefore has to live until the last action of the test has run, which is why the tests
  // hold it as a local beside their Run calls.
  TAutoIdentifiers() {
    TMXTIdentifyCADOpter::SetIdentifierMaker(
        [this](std::int32_t kind, view::scene::IMXTEdoEditorService*, TMXT2008Project* project) {
          return std::make_unique<TRun>(*this, kind, project);
        });
  }
  // The maker is shared by the whole process. Left in place, it would point at a destroyed object,
  // and the test that expects no identifier would find one.
  ~TAutoIdentifiers() { TMXTIdentifyCADOpter::SetIdentifierMaker(nullptr); }

 private:
  // One identifier as the opter receives it, made afresh for each request. It keeps no result of
  // its own: the kind goes to the owner's list and the change straight into the project's model.
  class TRun : public IMXTCADIdentifier {
   public:
    TRun(TAutoIdentifiers& owner, int kind, TMXT2008Project* project)
        : FOwner(owner), FKind(kind), FProject(project) {}
    // Does nothing on purpose. If an automatic command came here instead of to AutoIdentify, its
    // kind would be missing from the owner's list and the element count would not grow.
    void IdentifyInRange(const geom::THVNVector2d&, const geom::THVNVector2d&, std::int32_t,
                         const std::string&) override {}
    bool AutoIdentify(std::int32_t, const std::string&) override {
      // Noted before anything can throw, so a failing run is listed too.
      FOwner.Kinds.push_back(FKind);
      auto elements = FProject->GetModel()->FindTable("Business", "Element");
      auto row = elements->NewRecord();
      row->SetValue("ElementTypeID", base::Variant(4));
      row->SetValue("FloorID", base::Variant(1));
      // The count is read before the row is appended, so the number is one ahead: at a count of 7
      // the new row is called Z8.
      row->SetValue("Description", base::Variant("Z" + std::to_string(elements->Count() + 1)));
      elements->Append(row);
      // Thrown only after the row is in the table. That leaves a real change behind, without which
      // the failure test could not tell whether the undo step was closed and kept.
      if (!FOwner.FailWith.empty()) throw base::Exception(FOwner.FailWith);
      return true;
    }

   private:
    TAutoIdentifiers& FOwner;
    int FKind;
    TMXT2008Project* FProject;
  };
};

TEST_F(TCADActionsTest, AutomaticIdentificationShowsItsTwoLayerTypesAndIsOneUndoStep) {
  // Shown holds the two layer types that have to remain visible, in the numbering of the picking
  // test: 10 and 11 are the beam's border and label. Column details have no pair of their own
  // there and use the column's 3 and 4. Caption only has to occur within the undo step's caption,
  // so the step may add words around it.
  struct TCase {
    const char* Class;
    int Kind;
    std::vector<int> Shown;
    const char* Caption;
  };
  const TCase cases[] = {
      {"TMXTAutoIdentifyColumnAction", 1, {3, 4}, "自动识别柱"},
      {"TMXTAutoIdentifyBeamAction", 19, {10, 11}, "自动识别梁"},
      {"TMXTAutoIdentifyPileCapAction", 27, {14, 15}, "自动识别桩承台"},
      {"TMXTAutoIdentifyPileAction", 30, {16, 17}, "自动识别桩"},
      {"TMXTAutoIdentifyIsolatedFDAction", 33, {12, 13}, "自动识别独立基础"},
      {"TMXTAutoIdentifyColumnDetailAction", 37, {3, 4}, "自动识别柱大样"},
  };
  TAutoIdentifiers identifiers;
  // Layers of the other types have to be there as well. In a drawing with just the wanted pair,
  // the check of the shown types could not prove that the rest were hidden.
  LayersOfEveryType();
  for (const auto& c : cases) {
    identifiers.Kinds.clear();
    // Each command has to add exactly one reset, one refresh and one element. The counters run on
    // from case to case, so their values are taken before the run.
    const int resets = ActionView.Resets;
    const int refreshes = Refreshes;
    const int elements = Model->FindTable("Business", "Element")->Count();
    Run(c.Class);
    EXPECT_EQ(ActionView.Resets, resets + 1) << c.Class;
    EXPECT_EQ(ShownTypes(), c.Shown) << c.Class;
    EXPECT_EQ(Refreshes, refreshes + 1) << c.Class << ": one refresh for the layers";
    EXPECT_EQ(identifiers.Kinds, std::vector<int>{c.Kind}) << c.Class;
    EXPECT_EQ(Model->FindTable("Business", "Element")->Count(), elements + 1);
    const auto captions = UndoCaptions();
    ASSERT_FALSE(captions.empty()) << c.Class;
    // The newest step stands first in the list, so each case looks at the front for its own
    // caption although the steps of earlier cases are still there.
    EXPECT_NE(captions.front().find(c.Caption), std::string::npos) << captions.front();
  }
  // Each successful command tells the host once. The counter is not touched inside the loop, so
  // after six cases it has to stand at 6; the drawing's own refreshes are counted separately.
  EXPECT_EQ(HostRefreshes, static_cast<int>(std::size(cases)));
  // A depth of 0 shows that each command closed the model change it had opened.
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
  EXPECT_TRUE(Prompts().empty());
}

TEST_F(TCADActionsTest, AutomaticOpeningsKeepTheViewAndAFailureStillClosesTheStep) {
  TAutoIdentifiers identifiers;
  LayersOfEveryType();
  // Openings are the exception among the automatic commands: the view is not reset and no layer is
  // switched, so what was shown before the run is also what is expected after it.
  const auto shownBefore = ShownTypes();
  identifiers.FailWith = "门窗识别失败";
  Run("TMXTAutoIdentifyHoleAction");
  EXPECT_EQ(ActionView.Resets, 0);
  EXPECT_EQ(ShownTypes(), shownBefore);
  EXPECT_EQ(identifiers.Kinds, std::vector<int>{15});
  // What the identifier made before it failed is one step the user can undo.
  const auto captions = UndoCaptions();
  ASSERT_FALSE(captions.empty());
  EXPECT_NE(captions.front().find("自动识别门窗"), std::string::npos);
  // The exception ends inside the action: its text reaches the user unchanged as the only prompt,
  // and Run returns normally. The host is not refreshed after a failure, although the row added
  // before it stays in the model.
  EXPECT_EQ(Prompts(), std::vector<std::string>{"门窗识别失败"});
  EXPECT_EQ(HostRefreshes, 0);
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

TEST_F(TCADActionsTest, AutomaticIdentificationWithoutAnIdentifierSaysSoAndLogsNothing) {
  // No TAutoIdentifiers object lives in this test, so no maker is set. Comparing the complete
  // caption lists shows that not even an empty step was logged, which the user would otherwise
  // have to undo to no effect.
  const auto before = UndoCaptions();
  Run("TMXTAutoIdentifyBeamAction");
  EXPECT_EQ(UndoCaptions(), before);
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgNoCADIdentifier});
  EXPECT_EQ(HostRefreshes, 0);
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

// ---- enabled and visible ----

TEST_F(TCADActionsTest, EnabledAndVisibleFollowTheDrawingThePicturesAndTheModelState) {
  // Both helpers ask the action directly, which makes it on first use. No UpdateActions call is
  // needed between changing a state and checking its effect.
  auto enabled = [this](const char* c) { return Action(c).IsEnabled(); };
  auto visible = [this](const char* c) { return Action(c).IsVisible(); };
  // Option 3 is set by hand to play a project without and with a drawing, so the rules can be
  // checked without loading or removing one.
  State().SetOption(3, false);
  EXPECT_FALSE(enabled("TMXTSaveCadEpureAction")) << "no drawing";
  EXPECT_TRUE(enabled("TMXTImportCadImageAction")) << "a picture needs no drawing";
  State().SetOption(3, true);
  EXPECT_TRUE(enabled("TMXTSaveCadEpureAction"));

  const char* pictureActions[] = {"TMXTRepositionCadImageAction", "TMXTRotateCadImageAction",
                                  "TMXTClearCadImageAction", "TMXTScaleCadImageAction"};
  ASSERT_EQ(Drawing->GetImageEdos()->GetCount(), 0);
  for (const char* c : pictureActions) EXPECT_FALSE(enabled(c)) << c << ": no picture";
  // One picture enables all four commands while option 3 stays as it was. Switching that option
  // off afterwards shows that they depend on the picture list and not on the drawing.
  Drawing->GetImageEdos()->AddImage(Box / "plan.png");
  for (const char* c : pictureActions) EXPECT_TRUE(enabled(c)) << c;
  State().SetOption(3, false);
  for (const char* c : pictureActions) EXPECT_TRUE(enabled(c)) << c << ": pictures without lines";

  // The commands' visible flag hides the drawing's commands but neither the layer display
  // switch nor the original layers' switch.
  EXPECT_TRUE(visible("TMXTSaveCadEpureAction"));
  State().SetFlagB(false);
  EXPECT_FALSE(visible("TMXTSaveCadEpureAction"));
  EXPECT_TRUE(visible("TMXTSetCadLayerStateAction"));
  EXPECT_TRUE(visible("TMXTShowHideCADLayerAction"));
  // The visible flag is still off here, so this adds a second condition to the first. The layer
  // display switch ignores both, while the original layers' switch ignores the flag but needs the
  // model state.
  Project->GetProjectState()->SetCurState(orva::kUnModelState);
  EXPECT_TRUE(visible("TMXTSetCadLayerStateAction"));
  EXPECT_FALSE(visible("TMXTShowHideCADLayerAction"));
}

// ---- acting at once ----

TEST_F(TCADActionsTest, ShowingTheDrawingFlipsItsFlagCaptionAndCheckMark) {
  State().SetOption(3, true);
  State().SetCADTypesSwitch(true);
  Action("TMXTShowCadEpureAction");
  // The action has only been made, not run. The update is what first writes the caption and check
  // mark to the screen action, so the checks below start from values that match the flag.
  Host->UpdateActions();
  TCADActionScreen& screen = Screen("TMXTShowCadEpureAction");
  // The caption names what the next click will do, and the check mark is the reverse of the flag:
  // with the drawing shown, the button offers to hide it and is unchecked.
  EXPECT_EQ(screen.Caption, kCaptionHideCadEpure);
  EXPECT_FALSE(screen.Checked);

  const int refreshes = Refreshes;
  Run("TMXTShowCadEpureAction");
  EXPECT_FALSE(State().GetCADTypesSwitch());
  // Caption and mark change with the run itself; no further UpdateActions call comes in between.
  EXPECT_EQ(screen.Caption, kCaptionShowCadEpure);
  EXPECT_TRUE(screen.Checked);
  EXPECT_EQ(Refreshes, refreshes + 1);

  Run("TMXTShowCadEpureAction");
  EXPECT_TRUE(State().GetCADTypesSwitch());
  EXPECT_EQ(screen.Caption, kCaptionHideCadEpure);
  EXPECT_FALSE(screen.Checked);
  EXPECT_EQ(Refreshes, refreshes + 2);
}

TEST_F(TCADActionsTest, SavingTheDrawingWritesAVectorDrawingAndSaysSo) {
  Drawing->FindOrCreateLayer("墙", cadlt::Imported);
  Drawing->AddLine("墙", 0, CADSegment(0, 0, 1000, 0), 0xFF, 0);
  Drawing->AddLine("墙", 0, CADSegment(0, 0, 0, 1000), 0xFF, 0);
  std::vector<MXTCadCommandHooks::TMXTCadFileQuestion> asked;
  std::string answer;
  // The hook stands in for the file dialog. It returns false for an empty answer, which means
  // cancelled, and otherwise hands over the name. It refers to locals of this test, so it must not
  // be called after the test body; the fixture's TearDown removes it.
  MXTCadCommandHooks::SetAskFile(
      [&](const MXTCadCommandHooks::TMXTCadFileQuestion& question, std::string& fileName) {
        asked.push_back(question);
        fileName = answer;
        return !answer.empty();
      });

  Run("TMXTSaveCadEpureAction");  // cancelled
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].Save);
  EXPECT_EQ(asked[0].Filter, "矢量图文件(*.YVD)|*.yvd");
  EXPECT_EQ(asked[0].DefaultExt, ".YVD");
  EXPECT_TRUE(asked[0].OverwritePrompt);
  // Cancelling ends the command without any message, so the single prompt expected at the end can
  // only come from the second run.
  EXPECT_TRUE(Prompts().empty());

  answer = Box / "plan.YVD";
  Run("TMXTSaveCadEpureAction");
  ASSERT_TRUE(std::filesystem::exists(answer));
  // rfind with position 0 can match only at the very start, so the result is 0 for a file that
  // begins with the XML declaration and npos for any other.
  EXPECT_EQ(base::ReadFileBytes(answer).rfind("<?xml", 0), 0u);
  // Registered before loading, because the reader has to create items of these classes. Reading
  // the file back and finding the two lines drawn above proves more than its mere existence.
  vde::RegisterVectorItemClasses();
  vde::TVectorDrawing read;
  ASSERT_TRUE(read.LoadFromFile(answer));
  EXPECT_EQ(read.GetItemCount(), 2);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"矢量图保存成功！"});
}

TEST_F(TCADActionsTest, TheLayerDisplaySwitchShowsAndHidesTheWindow) {
  Action("TMXTSetCadLayerStateAction");
  TCADActionScreen& screen = Screen("TMXTSetCadLayerStateAction");
  Run("TMXTSetCadLayerStateAction");
  EXPECT_TRUE(Display->Shown);
  EXPECT_TRUE(screen.Checked);
  Run("TMXTSetCadLayerStateAction");
  EXPECT_FALSE(Display->Shown);
  EXPECT_FALSE(screen.Checked);
  // The window closed by its own button: the next update unchecks, the next run shows it.
  Display->Shown = true;
  // Shown was changed without running the action, so the mark can only follow if the update asks
  // the service for the window's state instead of relying on what the action did last.
  Host->UpdateActions();
  EXPECT_TRUE(screen.Checked);
}

TEST_F(TCADActionsTest, OriginalLayersAreAllUntickedWhenOneIsTickedElseAllTicked) {
  for (const char* name : {"轴线", "墙", "门窗"}) {
    Drawing->FindOrCreateLayer(name, cadlt::Imported);
    Drawing->AddLine(name, 0, CADSegment(0, 0, 100, 0), 0xFF, 0);
  }
  // A group before the original layers keeps its boxes throughout.
  TMXTCADLayerTree& tree = Display->Logic.GetTree();
  TMXTCADLayerTreeNode* other = tree.AddRoot("其他");
  other->AddChild("甲")->SetCheckState(cadcs::Checked);
  other->AddChild("乙")->SetCheckState(cadcs::Unchecked);
  other->SetCheckState(cadcs::Grey);
  TMXTCADLayerTreeNode* root = tree.AddRoot(kCADLayerTreeRootCaption);
  for (const char* name : {"轴线", "墙", "门窗"}) {
    TMXTCADLayerTreeNode* node = root->AddChild(name);
    node->SetLayer(Drawing->GetLayers()->FindLayer(name));
  }
  // One tick among three boxes, with the group grey to match. A single tick is enough for the
  // first run to clear them all; it must not tick the remaining two.
  root->GetChild(1)->SetCheckState(cadcs::Checked);
  root->SetCheckState(cadcs::Grey);

  auto states = [&] {
    std::vector<int> result;
    // Seven nodes, each group before its children: 其他, 甲, 乙, then the original layers' group and
    // its three layers. In the lists below 2 is grey, 1 checked and 0 unchecked, so the first
    // three values have to stay 2, 1, 0 through both runs.
    for (const TMXTCADLayerTreeNode* node : tree.AllNodes())
      result.push_back(node->GetCheckState());
    return result;
  };
  const int refreshes = Refreshes;
  Run("TMXTShowHideCADLayerAction");  // one is ticked: all off
  EXPECT_EQ(states(), (std::vector<int>{2, 1, 0, 0, 0, 0, 0}));
  // The visible names follow the ticked children of the whole tree: 甲 is listed although this test
  // never made a drawing layer of that name, and the names of the groups are left out.
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), std::vector<std::string>{"甲"});
  EXPECT_EQ(Refreshes, refreshes + 1);

  Run("TMXTShowHideCADLayerAction");  // none ticked: all on
  EXPECT_EQ(states(), (std::vector<int>{2, 1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(Drawing->GetVisibleLayerNames(),
            (std::vector<std::string>{"甲", "轴线", "墙", "门窗"}));
  // One refresh for each run, although three layers change with it.
  EXPECT_EQ(Refreshes, refreshes + 2);
}

}  // namespace
}  // namespace mxt::test
