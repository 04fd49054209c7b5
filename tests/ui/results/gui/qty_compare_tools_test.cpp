// The sketch map's view tools in module 104 on the generated sample comparison: one tool at a
// time, the quantity windows' places, hot keys, the defaults of "显示关联", the same-position
// choice and the two option dialogs.

#include "ui/results/gui/qty_compare_tools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "edit/view_states.h"
#include "framework/gui/icons_module.h"
#include "framework/sys_model_manager.h"
#include "recording_toolbar_config.h"
#include "report/show_edo_fakes.h"
#include "sample_project_fixture.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_registration.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "ui/results/module_cmd_states.h"
#include "ui/results/sample_run.h"
#include "ui/results/sketch_map.h"
#include "ui/setup/floor_type_chooser.h"
#include "ui/setup/gui/floor_type_chooser_form.h"
#include "ui/setup/measure_states.h"
#include "ui/setup/related_edo_operator.h"
#include "view/element/scene_viewer.h"
#include "view/gl/element_draw_info.h"

namespace vpq {
namespace {

// Drives the sketch map's view tools through a quantity comparison module built over the generated
// sample. SetUp registers the factories and view states first, since MakeModule needs them to
// build the module; it then keeps Tools and Map as raw pointers into that module. The tests switch
// tools either by calling Tools or by triggering the module's named actions. They then compare
// three places that must agree: the flags in Tools, the look of the actions, and the state or mode
// in the two viewers. A changed row is the common way back to no tool.
class QtyCompareTools : public test::SampleProject {
 protected:
  void SetUp() override {
    test::SampleProject::SetUp();
    VPQResultPage::RegisterFactories();
    mxt::RegisterModelViewStates();
    RegisterMeasureStates();
    MakeModule();
  }
  void MakeModule() {
    // The module gets the address of Toolbars, which is declared before Module in the fixture and
    // so outlives it.
    Module = std::make_unique<TVPQEDOQtyCompareResultFrm>(nullptr, Project, &Toolbars);
    // The window places expected below are worked out from this size; a width of 1300 puts the
    // left edge of a quantity window at 1300 - 480 = 820.
    Module->GetControl()->resize(1300, 820);
    Module->SetSumType(TVPQSumType::stDetail);
    // Tools and Map point into the current Module, so code that rebuilds the module has to go
    // through here again, or both would dangle.
    Tools = Module->Tools();
    Map = dynamic_cast<TVPQSketchMapFrm*>(Module->DetailTab(TVPQLowerTab::ltMap)->Widget());
  }
  void TearDown() override {
    // A chooser set by a test may capture that test's locals by reference, so it has to be gone
    // before later code can call it.
    setup::SetFloorAndEntTypeChooser(nullptr);
    // The module works on Project, so it goes before the base fixture's TearDown runs.
    Module.reset();
    test::SampleProject::TearDown();
  }
  // The tool running under the view's idle root, "" for none.
  std::string CurrentState(bool sideA) const {
    auto root = Map->Map().Viewer(sideA).GetRootState();
    // A missing root reads the same as a root without a tool: both give "".
    auto tool = root ? root->GetChildState() : nullptr;
    return tool ? tool->GetClassNameText() : std::string();
  }

  test::TRecordingShowEdoMaker Strategies;
  test::TRecordingToolbarConfig Toolbars;
  std::unique_ptr<TVPQEDOQtyCompareResultFrm> Module;
  TVPQQtyCompareTools* Tools = nullptr;
  TVPQSketchMapFrm* Map = nullptr;
};

// Walks from one tool to the next without switching off in between, so each step shows that
// starting a tool also ends the one before it. The flags, the checked actions and the running
// state are compared after the steps.
TEST_F(QtyCompareTools, OneToolRunsAtATimeAndASecondUseEndsIt) {
  ASSERT_NE(Tools, nullptr);
  ASSERT_NE(Map, nullptr);
  // Every view tool can be used; the CAD commands wait for the CAD packages.
  for (const char* name :
       {"acShowEdoQty", "acShowEdoExpr", "acShowPropInfo", "acShowRotateBall3D", "acShowRelatedEdo",
        "acShowSamePositionEdo", "acLocateSelectedEdo", "acCalcLength"})
    EXPECT_TRUE(Module->Action(name)->isEnabled()) << name;
  EXPECT_FALSE(Module->Action("acBackFromLOcateSelectedEdos")->isEnabled());

  Tools->ShowEdoQty(false);
  EXPECT_TRUE(Tools->ShowQtyOn);
  // The tool has to run in both views; true stands for side A and false for side B.
  EXPECT_EQ(CurrentState(true), "TShowEdoQtyCmdState");
  EXPECT_EQ(CurrentState(false), "TShowEdoQtyCmdState");

  Module->Action("acShowPropInfo")->trigger();
  EXPECT_FALSE(Tools->ShowQtyOn);
  EXPECT_TRUE(Tools->ShowPropOn);
  EXPECT_FALSE(Module->Action("acShowEdoQty")->isChecked());
  EXPECT_TRUE(Module->Action("acShowPropInfo")->isChecked());
  EXPECT_EQ(CurrentState(true), "TShowEDOPropInfoState");

  // Triggering the running tool's own action ends it and starts no other, which leaves the root
  // without a child state.
  Module->Action("acShowPropInfo")->trigger();
  EXPECT_FALSE(Tools->AnyToolOn());
  EXPECT_FALSE(Module->Action("acShowPropInfo")->isChecked());
  EXPECT_EQ(CurrentState(true), "");

  Module->Action("acShowRotateBall3D")->trigger();
  EXPECT_TRUE(Tools->RotateBallOn);
  // The ball is checked by the map's rotation mode and the viewer's own ball, not by a state name.
  EXPECT_TRUE(Map->Map().RotationMode());
  EXPECT_TRUE(Map->Map().Viewer(false).RotateBallShown());
  Module->Action("acCalcLength")->trigger();
  EXPECT_FALSE(Tools->RotateBallOn);
  EXPECT_TRUE(Tools->CalcLengthOn);
  // Starting the length tool must also take the ball out of the view; clearing the flag alone
  // would leave it drawn.
  EXPECT_FALSE(Map->Map().Viewer(false).RotateBallShown());
  EXPECT_EQ(CurrentState(true), "TCalc2PointlengthState");
  // A new row ends the tool.
  Module->RowChanged(nullptr, TVPQGridLevel::glEDO, TVPQTableKind::tkElement, TVPQQtyKind::qkBill,
                     {}, kNoFinishElementType, true);
  EXPECT_FALSE(Tools->AnyToolOn());
  // Both sides are checked, since a state left running in one view would not show in the flags.
  EXPECT_EQ(CurrentState(true), "");
  EXPECT_EQ(CurrentState(false), "");
}

TEST_F(QtyCompareTools, TwoQuantityWindowsStandOneAboveTheOtherAndOneAloneIsTaller) {
  Tools->ShowEdoQty(false);
  SelectOnBothSides("Q-南1");
  const QRect frame(Module->GetControl()->mapToGlobal(QPoint(0, 0)), Module->GetControl()->size());
  // AfterSelect is called by hand for one side at a time, so there is a moment with a single
  // window to measure.
  Tools->QtyState(true)->AfterSelect();
  auto* formA = Tools->QtyState(true)->GetForm();
  ASSERT_NE(formA, nullptr);
  EXPECT_TRUE(formA->IsShown());
  TVPQShowEdoFormAppearance alone = formA->Bounds();
  EXPECT_EQ(alone.Width, 600);
  EXPECT_EQ(alone.Height, 500);
  // Left follows from the module's width alone, while Top is counted from its top edge on the
  // screen.
  EXPECT_EQ(alone.Left, frame.width() - 480);
  EXPECT_EQ(alone.Top, frame.top() + 25);

  Tools->QtyState(false)->AfterSelect();
  auto* formB = Tools->QtyState(false)->GetForm();
  ASSERT_NE(formB, nullptr);
  // Opening the second window also resizes the first, so its bounds are read again: the height of
  // 500 is shared as 250 and 250, and the lower window starts at 25 + 250 = 275.
  EXPECT_EQ(formA->Bounds().Height, 250);
  EXPECT_EQ(formB->Bounds().Height, 250);
  EXPECT_EQ(formA->Bounds().Width, 600);
  EXPECT_EQ(formA->Bounds().Top, frame.top() + 25);
  EXPECT_EQ(formB->Bounds().Top, frame.top() + 275);
  EXPECT_EQ(formA->Caption(), "审核工程 - 查看构件图元工程量");
  EXPECT_EQ(formB->Caption(), "送审工程 - 查看构件图元工程量");
}

TEST_F(QtyCompareTools, HotKeysToggleRelatedTypesOrFlipTheUnitsNames) {
  Tools->SketchMapKeyDown('Z', false);
  // The key has to reach both the operator's set and the map's set; the second press takes type 25
  // out again.
  EXPECT_TRUE(Tools->RelatedOperator().RelatedTypes().Contains(25));
  EXPECT_TRUE(Map->Map().RelatedTypes().Contains(25));
  Tools->SketchMapKeyDown('Z', false);
  EXPECT_FALSE(Tools->RelatedOperator().RelatedTypes().Contains(25));
  // A quote is a key like any other: no hot key has it, nothing breaks.
  Tools->SketchMapKeyDown('\'', false);
  EXPECT_TRUE(Tools->RelatedOperator().RelatedTypes().IsEmpty());

  // The draw info is not part of the fixture, so the second press below also puts the old value
  // back for whatever runs next.
  const std::int32_t before = view::ElementDrawInfo().GetShow(0);
  Tools->SketchMapKeyDown('Q', true);
  EXPECT_NE(view::ElementDrawInfo().GetShow(0), before);
  Tools->SketchMapKeyDown('Q', true);
  EXPECT_EQ(view::ElementDrawInfo().GetShow(0), before);

  // Each pair is a type and the type it flips to, for example 51 to 81; 0 gives 0.
  const std::pair<int, int> flips[] = {{1, 86}, {51, 81}, {52, 82}, {53, 83}, {80, 84}, {0, 0}};
  for (auto [type, flipped] : flips) EXPECT_EQ(TVPQQtyCompareTools::NameFlipType(type), flipped);
}

TEST_F(QtyCompareTools, RelatedElementsStartWithTheRoomFinishesOnlyForRooms) {
  std::vector<int> finishes;
  // Whole vectors are compared, so Members() has to list exactly 33 to 39 in ascending order.
  for (int id = 33; id <= 39; ++id) finishes.push_back(id);
  EXPECT_EQ(TVPQQtyCompareTools::DefaultRelatedTypes(true).Members(), finishes);
  EXPECT_TRUE(TVPQQtyCompareTools::DefaultRelatedTypes(false).IsEmpty());

  // With a wall selected, "显示关联" shows the wall's default relations and reads "取消关联".
  SelectOnBothSides("Q-南1");
  Module->Action("acShowRelatedEdo")->trigger();
  EXPECT_TRUE(Tools->RelatedOn);
  EXPECT_EQ(Module->Action("acShowRelatedEdo")->text().toStdString(), "取消关联");
  EXPECT_TRUE(Map->Map().RelatedMode());
  // 33 is the first of the finish types, so its absence shows that the wall did not start with the
  // room's set.
  EXPECT_FALSE(Tools->RelatedOperator().RelatedTypes().Contains(33));
  Module->Action("acShowRelatedEdo")->trigger();
  EXPECT_FALSE(Tools->RelatedOn);
  EXPECT_FALSE(Map->Map().RelatedMode());
  EXPECT_EQ(Module->Action("acShowRelatedEdo")->text().toStdString(), "显示关联");
}

// The element table's current type decides what "显示关联" starts with: the room's finishes
// on the room table; on the wall table only the wall's own related types, no finish.
TEST_F(QtyCompareTools, RelatedElementsFollowTheElementTablesCurrentType) {
  // The element table lists the run's results: the module is made again after a run.
  Module.reset();
  // The run comes between dropping the old module and making the new one, so the new element table
  // is built on finished results.
  test::RunComparison(*Project);
  MakeModule();
  auto* table = dynamic_cast<TVPQEntReportModuleTable*>(Module->Table(TVPQTablePart::tpElement));
  ASSERT_NE(table, nullptr);
  std::vector<int> finishes;
  for (int id = 33; id <= 39; ++id) finishes.push_back(id);
  struct TCase {
    const char* Type;
    const char* Element;
    bool Room;
  };
  for (const TCase& c : {TCase{"房间", "办公室", true}, TCase{"墙", "Q-南1", false}}) {
    SCOPED_TRACE(c.Type);
    table->Frame()->ChangeToEntType(c.Type);
    // The check of the related types means nothing unless the table really switched, so a wrong
    // type stops the test here.
    ASSERT_EQ(table->Frame()->IsRoomEntType(), c.Room);
    SelectOnBothSides(c.Element);
    Module->Action("acShowRelatedEdo")->trigger();
    ASSERT_TRUE(Tools->RelatedOn);
    const auto types = Tools->RelatedOperator().RelatedTypes();
    // The operator holds the choice and the map draws it; the two sets must be the same.
    EXPECT_EQ(Map->Map().RelatedTypes().Members(), types.Members());
    if (c.Room) {
      EXPECT_EQ(types.Members(), finishes);
    } else {
      for (int id : finishes) EXPECT_FALSE(types.Contains(id)) << id;
    }
    // Ends the display before the next turn; otherwise the next trigger would switch it off
    // instead of starting it with the new type's defaults.
    Module->Action("acShowRelatedEdo")->trigger();
  }
}

// "设置关联" waits while the same-position display is on.
TEST_F(QtyCompareTools, TheRelatedChoiceIsOfferedOnlyWhileTheSamePositionDisplayIsOff) {
  SelectOnBothSides("Q-南1");
  QAction* option = Module->Action("acRelatedEDOOption");
  QAction* same = Module->Action("acShowSamePositionEdo");
  EXPECT_TRUE(option->isEnabled());
  same->trigger();
  EXPECT_FALSE(option->isEnabled());
  same->trigger();
  EXPECT_TRUE(option->isEnabled());
  // The third trigger leaves the display on, so that the row change below has something to switch
  // off.
  same->trigger();
  // A new row switches the display off, and the choice is offered again.
  Module->RowChanged(nullptr, TVPQGridLevel::glEDO, TVPQTableKind::tkElement, TVPQQtyKind::qkBill,
                     {}, kNoFinishElementType, true);
  EXPECT_TRUE(option->isEnabled());
}

TEST_F(QtyCompareTools, SamePositionChoiceCollectsTheSelectionsFloorsAndSwitchesTheDisplayOn) {
  setup::TVPQChooserRun asked;
  // Answers in place of the dialog. The run is const, but TypeCodes leads to the caller's list, so
  // the two codes pushed here get back to the tool.
  setup::SetFloorAndEntTypeChooser([&](const setup::TVPQChooserRun& run) {
    asked = run;
    // The copy is read after the call has ended, so it does not keep the caller's floor list.
    asked.FloorCodes = nullptr;
    run.TypeCodes->push_back("0");
    run.TypeCodes->push_back("4");
    return setup::kChooserOK;
  });
  SelectOnBothSides("Q-南1");
  // With the floors of both sides paired one to one, the selected wall gives a single floor code,
  // which the size check below relies on.
  ASSERT_TRUE(Project->GetFloorContainer()->OneToOne());
  Module->Action("acSetSamePosEdo")->trigger();
  EXPECT_EQ(asked.Caption, "设置同俯视图元");
  EXPECT_FALSE(asked.OnRevert);
  EXPECT_TRUE(asked.Types.Contains(0));
  ASSERT_EQ(Tools->SamePosCodes.size(), 1u);
  // The codes "0" and "4" from the chooser come back as the types 0 and 4.
  EXPECT_EQ(Tools->SamePosTypes.Members(), (std::vector<int>{0, 4}));
  // An OK in the dialog switches the display on by itself, without a trigger of
  // acShowSamePositionEdo.
  EXPECT_TRUE(Tools->SamePositionOn);
  EXPECT_TRUE(Map->Map().SamePositionMode());
  EXPECT_EQ(Module->Action("acShowSamePositionEdo")->text().toStdString(), "取消同俯视");

  // A new row starts with the display off, and the switch says so.
  Module->RowChanged(nullptr, TVPQGridLevel::glEDO, TVPQTableKind::tkElement, TVPQQtyKind::qkBill,
                     {}, kNoFinishElementType, true);
  EXPECT_FALSE(Tools->SamePositionOn);
  EXPECT_EQ(Module->Action("acShowSamePositionEdo")->text().toStdString(), "显示同俯视");
  Module->Action("acShowSamePositionEdo")->trigger();
  EXPECT_TRUE(Map->Map().SamePositionMode());
  Module->Action("acShowSamePositionEdo")->trigger();
  EXPECT_FALSE(Map->Map().SamePositionMode());
  EXPECT_EQ(Module->Action("acShowSamePositionEdo")->text().toStdString(), "显示同俯视");
}

// The two option dialogs as the user opens them; kept for looking at in ZEB_SCREENSHOT_DIR.
TEST_F(QtyCompareTools, TheOptionDialogsOpenWithTheirCaptions) {
  setup::TVPQSelectFloorAndEntTypeForm::Install();
  // The icons module is made before the dialogs open and released at the end of the test, after
  // both have closed.
  orva::ORVAIconsDM::CreateIconsModule();
  SelectOnBothSides("Q-南1");
  std::vector<std::string> titles;
  const auto answer = [&](const char* file) {
    // The dialog is modal and trigger() does not return until it closes, so the answer is queued
    // beforehand and runs inside the dialog's own event loop. The titles are captured by
    // reference, the file name by value.
    QTimer::singleShot(0, [&titles, file] {
      auto* form =
          dynamic_cast<setup::TVPQSelectFloorAndEntTypeForm*>(QApplication::activeModalWidget());
      // A failed ASSERT leaves just this lambda; the title is then missing and the comparison of
      // titles fails as well.
      ASSERT_NE(form, nullptr);
      titles.push_back(form->windowTitle().toStdString());
      if (const char* dir = std::getenv("ZEB_SCREENSHOT_DIR"))
        form->grab().save(QString::fromUtf8(dir) + "/" + file);
      form->findChild<QPushButton*>("btnCancel")->click();
    });
  };
  answer("related_option.png");
  Module->Action("acRelatedEDOOption")->trigger();
  answer("same_position_option.png");
  Module->Action("acSetSamePosEdo")->trigger();
  // Comparing the whole list shows that each action opened its own dialog, once and in this order.
  EXPECT_EQ(titles, (std::vector<std::string>{"设置关联图元", "设置同俯视图元"}));
  // Cancelled: nothing is switched on.
  EXPECT_FALSE(Tools->RelatedOn);
  EXPECT_FALSE(Tools->SamePositionOn);
  orva::ORVAIconsDM::ReleaseIconsModule();
}

}  // namespace
}  // namespace vpq
