// The compare-condition page on the generated sample comparison, through its widgets: the page
// opens on 工程信息 and leaves nothing to undo; the bulk actions and check-box edits of each
// module are one undoable step each; the property module's type tree and rows; the module
// registry; the options page 其它. CONDITION_SCREENSHOTS names a folder for pictures.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <map>
#include <vector>

#include "compare/run_entry.h"
#include "engine/command.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/options_dialog.h"
#include "framework/project_file.h"
#include "framework/sys_model_manager.h"
#include "model/core/takeoff_fixture.h"
#include "platform/command_log.h"
#include "platform/engine_loader.h"
#include "ui/grids/gui/bound_controls.h"
#include "ui/grids/gui/db_grid.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/sample_project_fixture.h"
#include "ui/setup/compare_condition.h"
#include "ui/setup/gui/compare_condition_page.h"
#include "ui/setup/gui/condition_modules.h"
#include "ui/setup/gui/other_option_panel.h"

namespace setup {
namespace {

using Ticks = std::map<std::string, bool>;

// The children of that C++ type: our widget classes carry no meta-object of their own, so
// Qt's typed child search would answer every widget.
template <typename T>
std::vector<T*> ChildrenOf(const QWidget* parent) {
  // The search goes through the whole widget tree below the parent, which is itself left out. The
  // cast also accepts derived classes, so asking for the plain grid frame finds the property
  // module's frame as well. The pointers are borrowed: they hold only while their owners keep the
  // widgets.
  std::vector<T*> found;
  for (QWidget* child : parent->findChildren<QWidget*>())
    if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
  return found;
}

// Gives each test its own page over the project of the base fixture. Tests may drop and rebuild
// the page in their body, so the helpers look modules up through Page on every call and keep
// nothing.
class ConditionPage : public vpq::test::SampleProject {
 protected:
  void SetUp() override {
    SampleProject::SetUp();
    // Comes before the page is made, because the page takes its modules from the registry. Running
    // it again for every test adds nothing: an id that is already registered keeps its first
    // entry.
    RegisterConditionPage();
    Owner->resize(1000, 640);
    Page = std::make_unique<TVPQCompareConditionForm>(Owner, Project, nullptr);
    Page->GetControl()->resize(1000, 640);
    Owner->show();
  }
  void TearDown() override {
    // The page works on Owner and Project, so it goes before the base class tears those down.
    Page.reset();
    SampleProject::TearDown();
  }
  // Null when the lookup gives no module or one that is not a grid module. The local shared
  // pointer ends with the call, so the frame is borrowed from the module the page keeps. Tests
  // that use the result unchecked rely on that module being there already.
  TVPQConditionGridFrame* Frame(int moduleId) const {
    auto module = std::dynamic_pointer_cast<TVPQConditionModule>(Page->FindModule(moduleId));
    return module ? module->Frame() : nullptr;
  }
  // SelectModule takes a position, not an id, so the id is first looked up in the registry, whose
  // order the page shares. False when the id is not registered.
  bool Choose(int moduleId) {
    for (int i = 0; i < Page->ModuleCount(); ++i)
      if (orva::ORVARegistries::CompareConditionModules().Item(i).ID == moduleId)
        return Page->SelectModule(i);
    return false;
  }
  // Snapshots one boolean field of a whole table, shown in the grid or not. The key joins the
  // row's key field and its element type, so the wall thickness row is "Thickness#0"; a table
  // without that type field gives keys ending in "#". A missing table gives an empty map, and of
  // two rows with the same key the later one counts.
  Ticks Column(const char* table, const char* field, const char* key = "Code") const {
    Ticks ticks;
    auto rows = Project->GetModel()->FindTable("Business", table);
    for (int i = 0; rows && i < rows->Count(); ++i)
      ticks[rows->Item(i)->GetAsString(key) + "#" +
            (rows->HasField("ElementTypeID") ? rows->Item(i)->GetAsString("ElementTypeID") : "")] =
          rows->Item(i)->GetAsBoolean(field);
    return ticks;
  }
  bool CanUndo() const { return Project->GetCommandLog()->CanUndo(); }
  // The command log is driven directly, past the page, so the page has to be told afterwards to
  // catch up with the changed records.
  void Undo() {
    Project->GetCommandLog()->Undo();
    Page->AfterUndoRedo();
  }
  // The grid row of a record of that table whose field has that text, -1 when none.
  static int RowOf(grids::TZEBDBGrid& grid, const char* table, const char* field,
                   const std::string& text) {
    // The table name is part of the match because the project information grid mixes groups and
    // items in one list. Rows without a record are passed over, and the first match wins.
    for (int row = 0; row < grid.InnerGrid().RowCount(); ++row) {
      auto record = grid.DBGrid().GetRowRecord(row);
      if (record && record->Table()->Name() == table && record->GetAsString(field) == text)
        return row;
    }
    return -1;
  }
  // A check-box cell edited as the grid's editor commits it.
  static void Tick(grids::TZEBDBGrid& grid, int row, bool on) {
    // The text needs a variable of its own because edit handlers receive it by reference and may
    // change it. Column 1 is the tick column.
    std::string text = on ? "T" : "F";
    grid.DBGrid().QueryEditHide(1, row, text);
  }
  void Shoot(const char* name) {
    // Does nothing unless the variable is set. Pending events are handled first so that the
    // picture shows the finished layout.
    if (const char* dir = std::getenv("CONDITION_SCREENSHOTS")) {
      QApplication::processEvents();
      Owner->grab().save(QString::fromUtf8(dir) + "/" + name);
    }
  }

  std::unique_ptr<TVPQCompareConditionForm> Page;
};

TEST_F(ConditionPage, OpensOnProjectInformationLeavingNothingToUndo) {
  // A fresh page over the project as it was opened.
  Page.reset();
  // Takes away what the model has recorded so far. The two flags are read after this, so a later
  // difference can only come from the new page.
  Project->GetModel()->TakePendingCommand();
  const bool modified = Project->IsModified();
  const bool couldUndo = CanUndo();
  Page = std::make_unique<TVPQCompareConditionForm>(Owner, Project, nullptr);
  EXPECT_EQ(Page->CurrentModuleID(), kProjInfoConditionID);
  EXPECT_EQ(Page->StatusLabel()->text().toStdString(), "审核工程:[A]; 送审工程:[B]");
  // Choosing a module creates it, and creation could write to the project. Visiting both modules
  // here lets the two checks below cover that as well as the opening.
  Choose(kFloorConditionID);
  Choose(kPropertyConditionID);
  EXPECT_EQ(CanUndo(), couldUndo);
  EXPECT_EQ(Project->IsModified(), modified);
  // Choosing the shown module again makes no second frame.
  const std::size_t frames = ChildrenOf<TVPQConditionGridFrame>(Owner).size();
  EXPECT_TRUE(Choose(kPropertyConditionID));
  // Project information from the opening, then floors and properties. The repeated choice must not
  // make a fourth.
  EXPECT_EQ(Page->CreatedModuleCount(), 3);
  EXPECT_EQ(ChildrenOf<TVPQConditionGridFrame>(Owner).size(), frames);
}

TEST_F(ConditionPage, BulkActionsAreOneUndoableStepEach) {
  // Module 100 over items and groups, module 102 over its one table.
  struct TCase {
    int Module;
    std::vector<const char*> Tables;
  };
  for (const TCase& c :
       {TCase{kProjInfoConditionID, {kTableProjInfoConditions, kTableProjInfoGroups}},
        TCase{kFloorConditionID, {kTableFloorConditions}}}) {
    SCOPED_TRACE(c.Module);
    ASSERT_TRUE(Choose(c.Module));
    TVPQConditionGridFrame* frame = Frame(c.Module);
    ASSERT_NE(frame, nullptr);
    // Starts from a known state with every tick off, so that the undo further down has a definite
    // state to return to.
    frame->Action(TVPQBulkAction::baSelectNone)->trigger();
    for (const char* table : c.Tables)
      for (const auto& [code, tick] : Column(table, kFieldNeedCompare, "ID"))
        EXPECT_FALSE(tick) << code;
    // Taken after the clearing, so every value in it is false. One undo has to lead back to
    // exactly this state; if the defaults had merged with the clearing into one step, the undo
    // would go past it to the original ticks.
    std::map<std::string, Ticks> before;
    for (const char* table : c.Tables) before[table] = Column(table, kFieldNeedCompare, "ID");
    frame->Action(TVPQBulkAction::baSetDefault)->trigger();
    for (const char* table : c.Tables)
      EXPECT_EQ(Column(table, kFieldNeedCompare, "ID"), Column(table, kFieldIsDefault, "ID"));
    if (c.Module == kProjInfoConditionID) Shoot("condition_projinfo.png");
    Undo();
    for (const char* table : c.Tables)
      EXPECT_EQ(Column(table, kFieldNeedCompare, "ID"), before[table]);
    // Runs from the cleared state the undo restored, so each row has to change for the check to
    // pass.
    frame->Action(TVPQBulkAction::baSelectAll)->trigger();
    for (const char* table : c.Tables)
      for (const auto& [code, tick] : Column(table, kFieldNeedCompare, "ID"))
        EXPECT_TRUE(tick) << code;
  }
  Choose(kFloorConditionID);
  Shoot("condition_floor.png");
  // A right click on the grid offers the three actions.
  grids::TMirokViewGrid& grid = Frame(kFloorConditionID)->Grid()->InnerGrid();
  auto* menu = Frame(kFloorConditionID)->findChild<QMenu*>("pmSelect");
  ASSERT_NE(menu, nullptr);
  const QPoint at = grid.CellRect(1, 1).center();
  // The event carries the same point twice, in viewport and in screen coordinates. sendEvent
  // delivers it before returning, so the menu can be checked on the next line without running the
  // event loop.
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid.viewport(), &event);
  EXPECT_TRUE(menu->isVisible());
  // Closes the popup so that it does not stay open over the rest of the test.
  menu->hide();
  QStringList captions;
  for (QAction* action : menu->actions()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{"全部选择", "全部取消", "恢复默认"}));
}

TEST_F(ConditionPage, ItemAndGroupTicksFollowEachOtherInTheGrid) {
  // No module has to be chosen first: the page opens on this one, so its frame already exists.
  grids::TZEBDBGrid& grid = *Frame(kProjInfoConditionID)->Grid();
  const int rule = RowOf(grid, kTableProjInfoConditions, "Code", "BillCalcRule");
  const int group = RowOf(grid, kTableProjInfoGroups, "Description", "计算设置");
  ASSERT_GT(rule, 0);
  ASSERT_GT(group, 0);
  // The records are held rather than the row numbers, so the checks after an edit or an undo read
  // current values without searching the grid again.
  auto ruleRecord = grid.DBGrid().GetRowRecord(rule);
  auto groupRecord = grid.DBGrid().GetRowRecord(group);
  // A precondition: only a group that starts ticked can show that unticking one item unticks it.
  ASSERT_TRUE(groupRecord->GetAsBoolean(kFieldNeedCompare));
  // Only NeedCompare takes input.
  EXPECT_TRUE(grid.DBGrid().IsReadOnlyCell(0, rule));
  EXPECT_FALSE(grid.DBGrid().IsReadOnlyCell(1, rule));

  // One edit changes two records, the item and its group. The single undo below must bring back
  // both.
  Tick(grid, rule, false);
  EXPECT_FALSE(ruleRecord->GetAsBoolean(kFieldNeedCompare));
  EXPECT_FALSE(groupRecord->GetAsBoolean(kFieldNeedCompare));
  ASSERT_TRUE(CanUndo());
  Undo();
  EXPECT_TRUE(ruleRecord->GetAsBoolean(kFieldNeedCompare));
  EXPECT_TRUE(groupRecord->GetAsBoolean(kFieldNeedCompare)) << "the group came back with it";
  // The group's tick passes to its items; ticking them all back ticks the group.
  Tick(grid, group, false);
  // Walks all items of the group, including those the grid does not show, because the group's tick
  // has to reach them too.
  for (const auto& item : TORVAPQCompareTree::ItemsOf(*groupRecord, kTableProjInfoConditions))
    EXPECT_FALSE(item->GetAsBoolean(kFieldNeedCompare));
  // Ticks the visible items one at a time. With three of them the group must still be unticked
  // before the second and the third tick, since at least the item about to be ticked is off.
  for (const auto& item : TORVAPQCompareTree::ItemsOf(*groupRecord, kTableProjInfoConditions)) {
    const int row = RowOf(grid, kTableProjInfoConditions, "Code", item->GetAsString("Code"));
    if (row < 0) continue;  // hidden by the bid mode
    EXPECT_FALSE(groupRecord->GetAsBoolean(kFieldNeedCompare));
    Tick(grid, row, true);
  }
  // The expected value is worked out, not assumed to be true: an item hidden from the grid cannot
  // be ticked above, and while it is off the group must stay off.
  bool all = true;
  for (const auto& item : TORVAPQCompareTree::ItemsOf(*groupRecord, kTableProjInfoConditions))
    all = all && item->GetAsBoolean(kFieldNeedCompare);
  EXPECT_EQ(groupRecord->GetAsBoolean(kFieldNeedCompare), all);
}

// A comparison saved with the template before its condition pages grouped, defaulted and
// captioned their items (schema 0.1.8: no group table, no groups or defaults, no floor
// settings) is brought up to date when it opens: 工程信息 lists its groups with their items
// and 楼层设置 its settings with their names, the user's ticks kept.
TEST_F(ConditionPage, AComparisonOfTheLastTemplateVersionOpensWhole) {
  // Page and project let go of the file before it is rewritten below. The block that follows ends
  // the container's life before the project opens the same file again.
  Page.reset();
  Project->Close();
  Project.reset();
  const std::string file = Box / "S.KVT";
  {
    orva::TORVAProjectFile container(file, false, true);
    container.Open(true);
    const std::string data = *container.FindMemberFile(orva::kProjDataFile);
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load(data, *model);
    // Tables and fields are removed in the Design state; the record edits wait until the model is
    // back in Ready.
    model->SetState(zeb::TZEBState::Design);
    auto business = model->DatabaseByName("Business");
    business->DeleteTable(business->TableIndexOf(kTableProjInfoGroups));
    auto& items = model->FindTable("Business", kTableProjInfoConditions)->Schema()->Fields();
    // Each index is looked up just before its deletion, because removing one field shifts the
    // positions of those after it.
    for (const char* field : {"PID", "IsDefault"}) items.Delete(items.IndexOf(field));
    auto& floorFields = model->FindTable("Business", "FloorCompareCondition")->Schema()->Fields();
    for (const char* field : {"Description", "IsDefault"})
      floorFields.Delete(floorFields.IndexOf(field));
    model->SetState(zeb::TZEBState::Ready);
    // The version goes back together with the schema, so that the file's stated age agrees with
    // its structure.
    model->FindTable("Business", "DBInfo")->Item(0)->SetAsString("Version", "0.1.8");
    // Plants a tick as the user would have left it. It has to survive the update on opening.
    model->FindTable("Business", kTableProjInfoConditions)
        ->Locate("Code", base::Variant("Owner"))
        ->SetAsBoolean(kFieldNeedCompare, true);
    // With no rows left in the file, every floor setting seen later must come from the update.
    model->FindTable("Business", "FloorCompareCondition")->DeleteAll();
    model->TakePendingCommand();
    engine->GetSaver()->Save(data, *model);
    container.Save();
  }
  Project = std::make_shared<vpq::TVPQProject>();
  Project->Open(file, nullptr, true, false);
  Page = std::make_unique<TVPQCompareConditionForm>(Owner, Project, nullptr);
  Page->GetControl()->resize(1000, 640);
  Page->GetControl()->show();  // made after its owner was shown

  grids::TZEBDBGrid& info = *Frame(kProjInfoConditionID)->Grid();
  EXPECT_GT(RowOf(info, kTableProjInfoGroups, "Description", "计算设置"), 0);
  const int owner = RowOf(info, kTableProjInfoConditions, "Code", "Owner");
  ASSERT_GT(owner, 0);
  EXPECT_TRUE(info.DBGrid().GetRowRecord(owner)->GetAsBoolean(kFieldNeedCompare))
      << "the user's tick stays";
  Shoot("upgraded_projinfo.png");

  ASSERT_TRUE(Choose(kFloorConditionID));
  grids::TZEBDBGrid& floors = *Frame(kFloorConditionID)->Grid();
  EXPECT_GT(RowOf(floors, "FloorCompareCondition", "Description", "层高(mm)"), -1);
  // The map counts distinct keys, so this asks for ten different settings, not just ten rows.
  EXPECT_EQ(Column("FloorCompareCondition", kFieldNeedCompare).size(), 10u);
  Shoot("upgraded_floors.png");
}

// Ctrl+V on a tick cell is an edit like a click: the group follows its items, the paste is one
// step to undo, and a failing paste of any kind leaves no update open on the project.
TEST_F(ConditionPage, PastedTicksKeepGroupsAndItemsTogether) {
  grids::TZEBDBGrid& grid = *Frame(kProjInfoConditionID)->Grid();
  const int rule = RowOf(grid, kTableProjInfoConditions, "Code", "BillCalcRule");
  const int group = RowOf(grid, kTableProjInfoGroups, "Description", "计算设置");
  ASSERT_GT(rule, 0);
  ASSERT_GT(group, 0);
  auto ruleRecord = grid.DBGrid().GetRowRecord(rule);
  auto groupRecord = grid.DBGrid().GetRowRecord(group);
  ASSERT_TRUE(groupRecord->GetAsBoolean(kFieldNeedCompare));
  // Puts the text on the clipboard, focuses and selects the tick cell, then sends the real key
  // press, so the grid's own keyboard handling is covered. A failed assertion inside leaves only
  // this lambda, not the test.
  auto paste = [&](int row, const char* text) {
    QApplication::clipboard()->setText(QString::fromUtf8(text));
    ASSERT_TRUE(grid.InnerGrid().FocusCell(1, row, grids::TMoveReason::mrProgram));
    grid.InnerGrid().SelectCell(1, row, 0);  // as a click on it selects it
    QTest::keyClick(&grid.InnerGrid(), Qt::Key_V, Qt::ControlModifier);
  };
  paste(rule, "F");
  Shoot("condition_paste.png");
  EXPECT_FALSE(ruleRecord->GetAsBoolean(kFieldNeedCompare));
  EXPECT_FALSE(groupRecord->GetAsBoolean(kFieldNeedCompare))
      << "a group ticked over an unticked item";
  ASSERT_TRUE(CanUndo());
  Undo();
  EXPECT_TRUE(ruleRecord->GetAsBoolean(kFieldNeedCompare));
  EXPECT_TRUE(groupRecord->GetAsBoolean(kFieldNeedCompare));
  // One undo must use up the whole log. This holds only because the project had nothing to undo
  // before the paste.
  EXPECT_FALSE(CanUndo()) << "the paste was more than one step";
  // Pasting onto the group passes its tick to every item.
  paste(group, "F");
  for (const auto& item : TORVAPQCompareTree::ItemsOf(*groupRecord, kTableProjInfoConditions))
    EXPECT_FALSE(item->GetAsBoolean(kFieldNeedCompare));
  // Brings the ticks back, so that the failing paste below starts with item and group both ticked
  // and any leftover "F" would show.
  Undo();

  // A handler failing with a foreign exception: the paste fails, the project is not left inside
  // an update and nothing of the paste stays.
  grid.DBGrid().QueryEditHideEvents().Add(grids::TZEBQueryEditHideEvent{
      this, [](grids::TSender, std::int32_t, std::int32_t, const grids::TFieldRef&,
               const grids::TRecordRef&, std::string&, bool&,
               bool&) { throw std::runtime_error("handler failed"); }});
  QApplication::clipboard()->setText("F");
  ASSERT_TRUE(grid.InnerGrid().FocusCell(1, rule, grids::TMoveReason::mrProgram));
  grid.InnerGrid().SelectCell(1, rule, 0);
  // Calls the paste directly instead of pressing the keys, because Qt does not support exceptions
  // passing through its event handling.
  EXPECT_THROW(grid.DBGrid().PasteClipboardText(), std::runtime_error);
  // The update opened for the paste must also be closed when the exception leaves it.
  EXPECT_FALSE(Project->GetModel()->InUpdate());
  EXPECT_TRUE(ruleRecord->GetAsBoolean(kFieldNeedCompare));
  EXPECT_TRUE(groupRecord->GetAsBoolean(kFieldNeedCompare));
}

TEST_F(ConditionPage, PropertyModuleShowsTypesAndChangesOnlyTheShownRows) {
  ASSERT_TRUE(Choose(kPropertyConditionID));
  // Frame answers the base type; the tree and the button for all types belong to the derived
  // frame.
  auto* frame = dynamic_cast<TVPQPropertyCompareConditionFrame*>(Frame(kPropertyConditionID));
  ASSERT_NE(frame, nullptr);
  auto table = Project->GetModel()->FindTable("Business", kTablePropertyConditions);
  ASSERT_GT(table->Count(), 0) << "the sample comparison has no property conditions";
  // Right after opening: the first group expanded, its first type chosen, every row shown.
  QTreeWidget* tree = frame->Tree();
  ASSERT_GT(tree->topLevelItemCount(), 0);
  EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));
  // A type is already current in the tree, yet all rows are listed. The narrowing to one type is
  // seen only after a node is chosen below.
  EXPECT_EQ(static_cast<int>(frame->ShownRows().size()), table->Count());
  for (std::int32_t type : {74, 75, 77, 78, 79})
    EXPECT_EQ(frame->FindNode(type, 1), nullptr) << type;

  // A group shows nothing; the wall type its rows in OrderNum order.
  tree->setCurrentItem(tree->topLevelItem(0));
  EXPECT_TRUE(frame->ShownRows().empty());
  QTreeWidgetItem* wall = frame->FindNode(0, 1);
  ASSERT_NE(wall, nullptr);
  tree->setCurrentItem(wall);
  const TRecords walls = frame->ShownRows();
  ASSERT_FALSE(walls.empty());
  for (std::size_t i = 0; i < walls.size(); ++i) {
    EXPECT_EQ(walls[i]->GetAsString("ElementTypeID"), "0");
    if (i > 0) {
      // Strictly less, so two rows sharing an order number would fail as well.
      EXPECT_LT(walls[i - 1]->GetAsInteger("OrderNum"), walls[i]->GetAsInteger("OrderNum"));
    }
  }
  const int thickness = RowOf(*frame->Grid(), kTablePropertyConditions, "Code", "Thickness");
  ASSERT_GT(thickness, 0);
  EXPECT_TRUE(frame->Grid()->DBGrid().IsReadOnlyCell(0, thickness));
  EXPECT_FALSE(frame->Grid()->DBGrid().IsReadOnlyCell(1, thickness));
  Shoot("condition_property.png");

  // Covers the whole table, not just the shown rows, so that a change to another type's rows would
  // be noticed.
  const Ticks before = Column(kTablePropertyConditions, kFieldNeedCompare);
  frame->Action(TVPQBulkAction::baSelectNone)->trigger();
  // Only keys of type 0 may have changed. The "#" in the suffix matters: "Thickness#0" matches,
  // while a key like "Thickness#10" does not, though it also ends in 0.
  for (const auto& [key, tick] : Column(kTablePropertyConditions, kFieldNeedCompare))
    EXPECT_EQ(tick, key.ends_with("#0") ? false : before.at(key)) << key;
  Undo();
  EXPECT_EQ(Column(kTablePropertyConditions, kFieldNeedCompare), before);

  // 全部构件恢复默认: every row of every type, one step.
  for (int i = 0; i < table->Count(); ++i) table->Item(i)->SetAsBoolean(kFieldNeedCompare, false);
  // The loop above wrote to the records directly, and the model recorded that. Taking it away
  // keeps those writes out of the step that the button makes, so the undo returns to the cleared
  // ticks.
  Project->GetModel()->TakePendingCommand();
  const Ticks cleared = Column(kTablePropertyConditions, kFieldNeedCompare);
  // The wall type is still chosen in the tree. The button has to ignore that choice, which is why
  // the whole table is compared.
  frame->DefaultButton()->click();
  EXPECT_EQ(Column(kTablePropertyConditions, kFieldNeedCompare),
            Column(kTablePropertyConditions, kFieldIsDefault));
  Undo();
  EXPECT_EQ(Column(kTablePropertyConditions, kFieldNeedCompare), cleared);
}

TEST_F(ConditionPage, ItsGridsReadNothingWhileARunIsUnderWay) {
  // Both modules are visited so that two grids exist, one of them belonging to a module that is no
  // longer shown. The suspension has to reach that one too.
  Choose(kFloorConditionID);
  Choose(kProjInfoConditionID);
  const auto grids = ChildrenOf<grids::TZEBDBGrid>(Owner);
  ASSERT_GE(grids.size(), 2u);
  // The run's notices go where the program sends them: to the pages of the project form.
  vpq::TVPQRunHooks hooks;
  // Answers in place of the dialog, so that the run goes on to the engine hook.
  hooks.CalcDialog = [](vpq::TVPQProject&, std::vector<std::string>&, bool&, bool&) {
    return true;
  };
  int suspendedDuringRun = 0;
  // The engine hook is called in the middle of the run, so the suspension can be observed from
  // inside it. Each suspended grid adds one to the count.
  hooks.RunEngine = [&](vpq::TVPQProject&, bool, const std::vector<std::string>&, bool) {
    for (auto* grid : grids) suspendedDuringRun += grid->DBGrid().IsRunSuspended() ? 1 : 0;
    return false;  // a failed run ends the suspension too
  };
  hooks.Notify = [&](int message) { Page->HandleMessage(message, 0, 0); };
  vpq::SetRunHooks(std::move(hooks));
  auto* project = dynamic_cast<vpq::TVPQProject*>(Project.get());
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(vpq::VPQCommon::RunComparisonResult(*project, false, nullptr),
            vpq::TVPQRunResult::rrFailed);
  // The hooks are global and refer to this test's locals, so they are emptied before those go out
  // of scope.
  vpq::SetRunHooks({});
  EXPECT_EQ(static_cast<std::size_t>(suspendedDuringRun), grids.size());
  for (auto* grid : grids) EXPECT_FALSE(grid->DBGrid().IsRunSuspended());
}

TEST(ConditionRegistry, RepeatedFactoryOrIdKeepsTheFirstEntry) {
  RegisterConditionPage();
  auto& registry = orva::ORVARegistries::CompareConditionModules();
  const int count = registry.Count();
  const auto first = registry.Item(registry.IndexOfID(kFloorConditionID));
  // The same class as the registered factory but a new object, so in the first call only the id
  // collides.
  auto other = std::make_shared<TORVAFloorCompareConditionModuleFactory>();
  EXPECT_EQ(VPQCompareContidionFrm::RegisterModule(kFloorConditionID, "别的", other, true),
            registry.IndexOfID(kFloorConditionID));
  // The opposite case: 555 is a new id, but the factory object is already registered. The answer
  // is the position of the existing entry, not a new one. The cast is needed because the registry
  // holds factories by a more general type.
  EXPECT_EQ(
      VPQCompareContidionFrm::RegisterModule(
          555, "别的", std::dynamic_pointer_cast<IVPQConditionModuleFactory>(first.Factory), false),
      registry.IndexOfID(kFloorConditionID));
  EXPECT_EQ(registry.Count(), count);
  const auto kept = registry.Item(registry.IndexOfID(kFloorConditionID));
  EXPECT_EQ(kept.Caption, "楼层设置");
  EXPECT_EQ(kept.Factory, first.Factory);
}

// A module that is only a blank frame, for the page's choice of its first module.
class TBlankFactory : public IVPQConditionModuleFactory {
 public:
  std::shared_ptr<IVPQConditionModuleUI> CreateModule(QWidget* owner,
                                                      std::shared_ptr<orva::IORVABaseProject>,
                                                      orva::TORVAToolbarConfig*) override {
    struct TModule : IVPQConditionModuleUI {
      explicit TModule(QWidget* owner) : Control(new QWidget(owner)) {}
      // The widget is a child of the owner, so either side may delete it first. If the owner was
      // first, the QPointer is null by now and the delete does nothing.
      ~TModule() override { delete Control.data(); }
      void Init() override {}
      bool CanClose() override { return true; }
      void Deactivate() override {}
      void Activate() override {}
      void AfterActivate() override {}
      void SetActive(bool) override {}
      void Refresh() override {}
      QWidget* GetControl() override { return Control; }
      int GetLayoutID() override { return 0; }
      void AfterUndoRedo() override {}
      QPointer<QWidget> Control;
    };
    return std::make_shared<TModule>(owner);
  }
};

TEST(ConditionPageStart, TheLastDefaultEntryIsShownFirstAndNoneLeavesThePageEmpty) {
  orva::test::TGuiSandbox sandbox;
  auto& registry = orva::ORVARegistries::CompareConditionModules();
  // The registry is shared by the whole process. Its entries are copied before the first Clear so
  // that they can be put back at the end.
  const auto saved = registry.Entries();
  struct TCase {
    std::vector<bool> Defaults;
    int Shown;  // module id, -1 for none
  };
  // Position i is registered as id i + 1. In the second case ids 1 and 3 are both marked as
  // default and 3 wins, being the later one.
  for (const TCase& c : {TCase{{false, false, false}, -1}, TCase{{true, false, true}, 3},
                         TCase{{false, true, false}, 2}}) {
    // Needed in every round: ids 1 to 3 return each time, and a repeated id keeps its first entry,
    // so without this the default flags of the previous case would stay.
    registry.Clear();
    for (int i = 0; i < 3; ++i)
      VPQCompareContidionFrm::RegisterModule(i + 1, "模块" + std::to_string(i + 1),
                                             std::make_shared<TBlankFactory>(), c.Defaults[i]);
    QWidget owner;
    // Declared after its owner and so destroyed before it. The null project is enough because the
    // blank modules never use one.
    TVPQCompareConditionForm page(&owner, nullptr, nullptr);
    EXPECT_EQ(page.CurrentModuleID(), c.Shown);
    EXPECT_EQ(page.CreatedModuleCount(), c.Shown < 0 ? 0 : 1);
    // Choosing a node makes its module.
    EXPECT_TRUE(page.SelectModule(1));
    EXPECT_EQ(page.CurrentModuleID(), 2);
  }
  // Drops the test modules first, then registers the saved entries in their old order with their
  // old flags.
  registry.Clear();
  for (const auto& entry : saved)
    registry.Register(entry.ID, entry.Caption, entry.Flag, entry.Factory);
}

TEST(OtherOptions, TickWritesTheUserSettingAtOnceAndOffersNoDefaults) {
  orva::test::TGuiSandbox sandbox;
  // The shipped user settings model, as the dialog gets it.
  auto model = orva::TORVAUserInfo::Instance().GetModel();
  auto options = model->FindTable("DB", "Options");
  ASSERT_TRUE(options && options->Count() > 0);
  // Sets a known start, so that a single click has to turn the setting on.
  options->Item(0)->SetAsBoolean("ShowEDONameWithID", false);
  RegisterConditionPage();
  orva::KVT::RegisterModules();
  // Built after both registrations, because its tabs come from the registered option modules.
  orva::TORVAOptionForm form(model, nullptr);
  int other = -1;
  for (int i = 0; i < form.Pages()->count(); ++i)
    if (form.Pages()->tabText(i) == QString::fromUtf8(kOtherOptionsCaption)) other = i;
  ASSERT_GE(other, 1) << "其它 comes after 文件";
  form.Pages()->setCurrentIndex(other);
  form.show();
  QApplication::processEvents();
  // Means something only once the form is shown: a child of a hidden window is never visible, so
  // an earlier check would pass in any case.
  EXPECT_FALSE(form.SetDefaultButton()->isVisible());
  // The object name picks out the one check box; the type alone could match other widgets when the
  // class has no meta-object of its own.
  auto* box = form.Pages()->widget(other)->findChild<grids::TZEBCheckBox*>("gcbShowEdoNameWithID");
  ASSERT_NE(box, nullptr);
  box->click();
  // Read straight after the click, with nothing confirmed or closed in between, so the tick itself
  // must have written the value.
  EXPECT_TRUE(options->Item(0)->GetAsBoolean("ShowEDONameWithID"));
  if (const char* dir = std::getenv("CONDITION_SCREENSHOTS"))
    form.grab().save(QString::fromUtf8(dir) + "/options_other.png");
}

}  // namespace
}  // namespace setup
