// The floor and element-type chooser over the shipped element groups and two small takeoff
// models' floors.

#include "ui/setup/gui/floor_type_chooser_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/icons_module.h"
#include "framework/sys_model_manager.h"
#include "model/core/takeoff_fixture.h"
#include "ui/grids/gui/bound_tree_view.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/setup/setup_fixture.h"

namespace setup {
namespace {

// Checks the dialog in which a user ticks floors and element types. The fixture fills one run
// description whose pointers lead to its own members, so a form built from it reads the starting
// ticks there, and StoreChoice or a confirmed Execute writes the choice back to the same lists,
// where the tests look. The earlier tests fill the trees and store the choice by direct calls. The
// last one goes through the modal Execute, so its clicks have to be queued before that call
// blocks.
class FloorTypeChooser : public ::testing::Test {
 protected:
  FloorTypeChooser() {
    Run.SystemModel = orva::TORVASysModelManager::Instance().GetSysModel("SysInfo.ZEB");
    // The sides overlap on purpose: A has codes 1 to 3 and B codes 2 to 4, under different ids and
    // names, so a merge by code gives four floors. Both are listed from the top down, so the
    // ascending order a test expects cannot come from the input order.
    Run.ModelA =
        test::FloorModel({{3, "3", "第3层", 3}, {2, "2", "第2层", 2}, {1, "1", "首层", 1}});
    Run.ModelB =
        test::FloorModel({{14, "4", "B第4层", 4}, {13, "3", "B第3层", 3}, {12, "2", "B第2层", 2}});
    // Captures the fixture, not the value: a test can flip OneToOne after the form is built and
    // the next fill sees it.
    Run.IsOneToOne = [this] { return OneToOne; };
    Run.TypeCodes = &TypeCodes;
    Run.FloorCodes = &FloorCodes;
    Run.KeepOption = &Keep;
    Run.Caption = "设置关联图元";
  }

  // Check states of the type tree by node text.
  static std::map<std::string, Qt::CheckState> TypeStates(TVPQSelectFloorAndEntTypeForm& form) {
    std::map<std::string, Qt::CheckState> states;
    for (auto* node : form.TypeTree()->Nodes())
      states[node->text(0).toStdString()] = node->checkState(0);
    return states;
  }
  // Gives the first node with exactly this text, or nullptr. Callers use the result unchecked, so
  // the text must be one the filled tree shows.
  static grids::TZEBTreeNode* TypeNode(TVPQSelectFloorAndEntTypeForm& form, const char* text) {
    for (auto* node : form.TypeTree()->Nodes())
      if (node->text(0).toStdString() == text) return node;
    return nullptr;
  }

  // Declared first because members are initialised in this order and Qt needs the application
  // object before a widget is made.
  QApplication& App = orva::test::App();
  test::TSysModels Shipped;
  TVPQChooserRun Run;
  // Both start non-empty to tell the two write-backs apart: "9" must survive an append, while "2"
  // is the floor ticked at the start.
  std::vector<std::string> TypeCodes{"9"}, FloorCodes{"2"};
  bool Keep = false;
  bool OneToOne = true;
};

TEST_F(FloorTypeChooser, ListsEachFloorCodeOnceByStartFloorAndEnablesItOnlyOneToOne) {
  TVPQSelectFloorAndEntTypeForm form(Run);
  form.FillFloorTree();
  std::vector<std::string> texts;
  std::vector<int> states;
  for (auto* node : form.FloorTree()->Tree()->Nodes()) {
    texts.push_back(node->Text);
    states.push_back(node->StateIndex);
  }
  // Codes 2 and 3 keep side A's names; B adds its floor 4.
  EXPECT_EQ(texts, (std::vector<std::string>{"首层", "第2层", "第3层", "B第4层"}));
  // State 1 is a tick. Only the second row has it, as FloorCodes starts with "2".
  EXPECT_EQ(states, (std::vector<int>{0, 1, 0, 0}));
  EXPECT_TRUE(form.FloorTree()->isEnabled());

  OneToOne = false;
  form.FillFloorTree();
  // Still 4 rows and not 8: a second fill clears the tree first.
  EXPECT_EQ(form.FloorTree()->Tree()->Nodes().size(), 4u);
  EXPECT_FALSE(form.FloorTree()->isEnabled());
}

TEST_F(FloorTypeChooser, GroupsShowCheckedOrGrayedAndUnitsAreNotListed) {
  // A unit type in a group is never offered on its own.
  auto details = Run.SystemModel->FindTable("DB", "ElementGroupDetail");
  mxt::test::AddRow(*details, {{"ElementGroupID", 8}, {"ElementTypeID", 81}});

  TVPQSelectFloorAndEntTypeForm form(Run);
  form.FillTypeTree({25, 26, 51, 33});
  auto states = TypeStates(form);
  EXPECT_EQ(states.at("柱"), Qt::Checked);
  EXPECT_EQ(states.at("构造柱"), Qt::Checked);
  EXPECT_EQ(states.at("基础"), Qt::PartiallyChecked);
  EXPECT_EQ(states.at("条形基础"), Qt::Checked);
  EXPECT_EQ(states.at("独立基础"), Qt::Unchecked);
  EXPECT_EQ(states.at("装修"), Qt::PartiallyChecked);
  EXPECT_EQ(states.at("门窗洞"), Qt::Unchecked);
  EXPECT_EQ(states.count("条基单元"), 0u);
  EXPECT_TRUE(TypeNode(form, "基础")->isExpanded());
  // The unit row still counts for its group: all listed types of 基础 ticked is not all.
  form.FillTypeTree({48, 51, 52, 55});
  EXPECT_EQ(TypeStates(form).at("基础"), Qt::PartiallyChecked);
  // Drops the pending command left by the added row. The row is then deleted and that command
  // dropped too, so no edit of this test stays behind in the system model.
  Run.SystemModel->TakePendingCommand();
  // The added row is found as the last one, so nothing else may be appended to the table before
  // this.
  details->Delete(*details->Item(details->Count() - 1));
  Run.SystemModel->TakePendingCommand();
}

TEST_F(FloorTypeChooser, OkAppendsCheckedTypesAndReplacesFloorsWithoutTouchingTheModel) {
  TVPQSelectFloorAndEntTypeForm form(Run);
  form.FillFloorTree();
  form.FillTypeTree({});
  // Ticking a group ticks its types; the group itself is no type.
  TypeNode(form, "柱")->setCheckState(0, Qt::Checked);
  EXPECT_EQ(TypeNode(form, "构造柱")->checkState(0), Qt::Checked);
  TypeNode(form, "构造柱")->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(TypeNode(form, "柱")->checkState(0), Qt::PartiallyChecked);
  // Row 3, counted from 0, is B's floor with code 4. With the starting "2" this gives {"2", "4"}.
  form.FloorTree()->SetCheckState(form.FloorTree()->Tree()->Nodes()[3], 1);
  form.StoreChoice();
  EXPECT_EQ(TypeCodes, (std::vector<std::string>{"9", "25"}));
  EXPECT_EQ(FloorCodes, (std::vector<std::string>{"2", "4"}));
  // Ticks are no edits of the system model.
  EXPECT_EQ(Run.SystemModel->TakePendingCommand(), nullptr);

  form.CheckAllTypes(false);
  form.CheckAllFloors(false);
  // Emptied by hand because StoreChoice appends: otherwise "9" and "25" would remain. FloorCodes
  // needs no such step, being replaced.
  TypeCodes = {};
  form.StoreChoice();
  EXPECT_TRUE(TypeCodes.empty());
  EXPECT_TRUE(FloorCodes.empty());
}

TEST_F(FloorTypeChooser, RevertIsOfferedOnlyWithAResetAndRefillsTheTypes) {
  {
    TVPQSelectFloorAndEntTypeForm form(Run);
    EXPECT_FALSE(form.RevertAction()->isVisible());
  }
  // Set before the second form is built, since the action's visibility is read straight after
  // construction.
  Run.OnRevert = [](mxt::TMXTElementTypeSet& types) { types = {4, 5}; };
  TVPQSelectFloorAndEntTypeForm form(Run);
  EXPECT_TRUE(form.RevertAction()->isVisible());
  form.FillTypeTree({25});
  form.RevertAction()->trigger();
  auto states = TypeStates(form);
  // The callback overwrites the set, so the tick from type 25 is gone and not merged with 4 and 5.
  EXPECT_EQ(states.at("柱"), Qt::Unchecked);
  EXPECT_EQ(states.at("门窗洞"), Qt::PartiallyChecked);
  EXPECT_EQ(states.at("窗"), Qt::Checked);
}

TEST_F(FloorTypeChooser, ExecuteWritesTheCallersListsOnlyOnOk) {
  Keep = false;
  Run.Types = {25, 33};
  // The program's pictures, as the shell loads them.
  orva::ORVAIconsDM::CreateIconsModule();
  auto answer = [](bool ok) {
    // The zero timer fires only once an event loop runs, here the one inside Execute, when the
    // form is already the active modal widget.
    QTimer::singleShot(0, [ok] {
      auto* form = dynamic_cast<TVPQSelectFloorAndEntTypeForm*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->windowTitle().toStdString(), "设置关联图元");
      EXPECT_EQ(form->size(), QSize(464, 512));
      form->KeepOption()->setChecked(true);
      // Changed on the Cancel run as well, so the unchanged Keep and FloorCodes afterwards prove
      // that Cancel discards real changes.
      form->CheckAllFloors(true);
      // Kept for looking at: in ZEB_SCREENSHOT_DIR, else the test's temporary folder.
      const char* folder = std::getenv("ZEB_SCREENSHOT_DIR");
      form->TypeTree()->ExpandAllNodes();
      form->grab().save(QString::fromStdString(
          (folder ? std::string(folder) + "/" : ::testing::TempDir()) + "chooser.png"));
      form->findChild<QPushButton*>(ok ? "btnOk" : "btnCancel")->click();
    });
  };
  answer(false);
  EXPECT_EQ(TVPQSelectFloorAndEntTypeForm::Execute(Run), kChooserCancel);
  EXPECT_FALSE(Keep);
  EXPECT_EQ(FloorCodes, std::vector<std::string>{"2"});

  answer(true);
  EXPECT_EQ(TVPQSelectFloorAndEntTypeForm::Execute(Run), kChooserOK);
  EXPECT_TRUE(Keep);
  // The four merged floors in tree order; "2" appears once because the list is replaced.
  EXPECT_EQ(FloorCodes, (std::vector<std::string>{"1", "2", "3", "4"}));
  orva::ORVAIconsDM::ReleaseIconsModule();
}

}  // namespace
}  // namespace setup
