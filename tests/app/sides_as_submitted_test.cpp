// Both takeoff projects are compared as submitted: a comparison made the user's way (新建 with
// both sample files, 对比计算 with its defaults), every result module shown, every tab of
// module 104 shown for every row of every element type, leaves every table of both side models
// row for row as the model files hold them. Typing and pasting into the side grids (做法, the
// 计算设置 viewers) changes nothing and says nothing. An explicit edit of a side still changes
// it, in the combined history and the side's quick-modify log, and undoes.
// APP_SCREENSHOTS names a folder for a picture of each grid typed into.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "app/side_table_rows.h"
#include "base/dialogs.h"
#include "base/stream.h"
#include "cad/cad_container.h"
#include "cad/cad_wiring.h"
#include "compare/ext_command_log.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/results/element_provider.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/project_form.h"
#include "framework/gui/startup.h"
#include "framework/project_file_mgr.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/gui/zeb_grid.h"
#include "ui/results/gui/calc_setting_frame.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/work_mode_frame.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/new_proj_form.h"
#include "ui/setup/gui/table_setting_viewers.h"
#include "view/element/display_style_service.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;
using shelltest::Shoot;
using shelltest::ShowPage;
using shelltest::WhenShown;

using shelltest::ChangedTables;
using shelltest::SubmittedRowsOfFile;
using shelltest::SubmittedTableRows;
using shelltest::TTableRows;

// Drives the program through its own widgets on sandbox copies of the two sample containers, then
// compares streamed table rows, history and dialog texts with a baseline. NewComparisonAndRun
// creates and calculates the comparison and fills Shell, Project and Page; the tests work through
// these pointers, so it has to succeed first. A modal form keeps control inside the call that
// opens it, so each answer, hook or timer is set before that call. For the run form this function
// does so by polling until the form has ended. Hooks are process-wide, and TearDown clears them.
void PressOkAfterSubmittedRun(bool& ended, int tries = 3000) {
  // One poll each 50 ms: 3000 tries give 3001 polls, about 150 s, before the failure is reported.
  // The flag is held by reference from poll to poll, so the caller's variable must outlive the
  // run.
  QTimer::singleShot(50, [&ended, tries] {
    auto* form = dynamic_cast<TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form != nullptr && form->Ended()) {
      // Set for a failed run too. The caller's check of the flag proves just that the form
      // finished; the expectation on the next line reports the failure.
      ended = true;
      EXPECT_TRUE(form->Success()) << form->Message();
      form->BtnEndCalculutor()->click();
    } else if (tries > 0) {
      PressOkAfterSubmittedRun(ended, tries - 1);
    } else {
      ADD_FAILURE() << "the run did not end";
    }
  });
}

// Scrolls the cell into view and clicks its centre. The ASSERT inside leaves this helper alone, so
// callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void ClickSubmittedRow(grids::TMirokViewGrid& grid, std::int32_t col, std::int32_t row) {
  grid.SetTopRow(row);
  // Fixed columns do not scroll. Another column is brought back when it lies left of the view:
  // with one fixed column and LeftCol 5, column 2 sets LeftCol to 2.
  if (col >= grid.FixedCols() && col < grid.LeftCol()) grid.SetLeftCol(col);
  QApplication::processEvents();
  QRect cell;
  (void)QTest::qWaitFor(
      [&] {
        // Read anew on each pass, because the rectangle can stay empty until the scrolled grid is
        // laid out. The wait's own result is dropped, as the assertion below tests the rectangle
        // itself.
        cell = grid.CellRect(col, row);
        return !cell.isEmpty();
      },
      5000);
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
}

// Types a number into the cell, then pastes one over it, the ways a user would.
void TypeAndPaste(grids::TMirokViewGrid& grid, std::int32_t col, std::int32_t row) {
  // The focus is set by program, so the keys that follow are the first user input the cell gets.
  grid.FocusCell(col, row, grids::TMoveReason::mrProgram);
  grid.setFocus();
  QTest::keyClicks(&grid, "77");
  // If the first keys opened an in-place editor, the rest must go to that widget; if the grid
  // refused to edit, they go to the grid itself.
  QWidget* typedInto = grid.EditorMode() && grid.Editor() ? grid.Editor() : &grid;
  QTest::keyClicks(typedInto, "7");
  QTest::keyClick(typedInto, Qt::Key_Return);
  QApplication::processEvents();
  // F2 is a second way into editing, tried apart from plain typing. Where no editor opens there is
  // nothing to type into.
  QTest::keyClick(&grid, Qt::Key_F2);
  if (grid.EditorMode() && grid.Editor()) {
    QTest::keyClicks(grid.Editor(), "8");
    QTest::keyClick(grid.Editor(), Qt::Key_Return);
  }
  // A value different from the typed ones, so a changed cell would show that it came from the
  // paste.
  QApplication::clipboard()->setText("99");
  // Return may have moved the focus, so the same cell is chosen again before the paste.
  grid.FocusCell(col, row, grids::TMoveReason::mrProgram);
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
  QApplication::processEvents();
}

// Gives each test its own sandbox, wired program and pair of model files. The constructor starts
// nothing; a test calls NewComparisonAndRun when it wants the comparison, which lets it read the
// files beforehand.
class SidesAsSubmitted : public ::testing::Test {
 protected:
  void SetUp() override {
    mxt::test::InstallSampleRules(Box);
    // copy_file creates no folders, so this comes first. The tests open the copies and leave the
    // shared sample output alone.
    fs::create_directories(Box / "src");
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("A"), A);
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("B"), B);
    app::InstallProgramWiring();
  }
  void TearDown() override {
    // The hooks are static and some hold references to locals of a test body, so none may survive
    // into the next test. TearDown runs after a fatal failure too.
    setup::SetViewerHook(nullptr);
    orva::ORVADialogs::SetDialogHook(nullptr);
    orva::KVT::SetNewProjectExecutor(nullptr);
    orva::KVT::SetReportPageFactory(nullptr);
    orva::KVT::SetProjectClass(nullptr);
    TVPQCompareResultPage::SetComparisonRun(nullptr);
    SetRunHooks({});
    TVPQProject::SetNotifyHook(nullptr);
    TVPQProject::SetSelectFilesHook(nullptr);
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }
  // 新建 from the main form with both sample files, then 对比计算 with its defaults.
  void NewComparisonAndRun() {
    orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
    Shell = orva::KVT::MainForm();
    ASSERT_NE(Shell, nullptr);
    Shell->resize(1400, 860);
    Shell->show();
    QApplication::processEvents();
    // The file names in the order they are asked for: A, then B. The queue is shared because the
    // hook outlives this function and may be copied; once it is empty the hook returns false.
    auto answers = std::make_shared<std::deque<std::string>>(std::deque<std::string>{A, B});
    orva::ORVADialogs::SetDialogHook([answers](orva::TORVAFileDialog& dialog) {
      if (answers->empty()) return false;
      dialog.SetFileName(answers->front());
      answers->pop_front();
      return true;
    });
    // Registered before acNew is triggered, since the form is answered while that call is still
    // running. A must be opened before B to match the queue.
    WhenShown<setup::TVPQNewProjForm>([](setup::TVPQNewProjForm& form) {
      form.BtnOpenA()->click();
      form.BtnOpenB()->click();
      form.BtnFinish()->click();
    });
    Shell->Action("acNew")->trigger();
    QApplication::processEvents();
    // A plain pointer that owns nothing: it stays valid while the main form's logic keeps the
    // project.
    Project = dynamic_cast<TVPQProject*>(Shell->Logic().Project().get());
    ASSERT_NE(Project, nullptr) << (Box.Dialogs().Texts().empty() ? ""
                                                                  : Box.Dialogs().Texts().back());
    ShowPage(*Shell, "对比结果");
    Page =
        std::dynamic_pointer_cast<TVPQCompareResultPage>(Shell->ProjectForm()->GetCurrentModule());
    ASSERT_TRUE(Page);
    // Queued before the calculation is triggered, because the question comes up inside that call.
    Box.Dialogs().QueueAnswer(base::kMrNo);  // "是否检查基准点"
    bool ended = false;
    WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
      // The polling starts before OK is clicked: the click leads into the run, and code after it
      // could come too late to close the run form.
      dialog.BtnSelAll()->click();
      PressOkAfterSubmittedRun(ended);
      dialog.OkButton()->click();
    });
    Page->CalcAction()->trigger();
    QApplication::processEvents();
    // Fails also when the quantity dialog never appeared, since nothing else sets the flag.
    ASSERT_TRUE(ended);
  }
  // Finds the module by its ID, as its index in the page is not fixed here, and leaves it
  // selected. Returns null if no module has ID 104 or if that module is of another class.
  TVPQEDOQtyCompareResultFrm* ShowQuantityModule() {
    for (int i = 0; i < Page->ModuleCount(); ++i) {
      EXPECT_TRUE(Page->SelectModule(i));
      QApplication::processEvents();
      if (Page->CurrentModuleID() == 104)
        return dynamic_cast<TVPQEDOQtyCompareResultFrm*>(Page->FindModule(104).get());
    }
    return nullptr;
  }
  // True gives project A, the 审核 side, and false gives project B, the 送审 side. The reference
  // belongs to the comparison, so Project must be set.
  mxt::TMXT2008Project4VPQ& Side(bool sideA) const {
    return sideA ? *Project->GetProjectA() : *Project->GetProjectB();
  }
  // Throws instead of returning null, so callers can chain on the result. The local pointer ends
  // with this call; the reference relies on the project keeping its log.
  TVPQExtCommangLog& History() const {
    auto log = std::dynamic_pointer_cast<TVPQExtCommangLog>(Project->GetCommandLog());
    if (!log) throw std::runtime_error("the comparison has no combined history");
    return *log;
  }

  // Members are destroyed in reverse order, so the page and the sandbox go before the two model
  // scopes. Keep the scopes first.
  mxt::MXTElementModelStartup::TScope ElementModel;
  // As the program starts: a stair with parts loads as the parametric stair.
  mxt::MXTParamModelStartup::TScope ParamModel;
  mutable orva::test::TGuiSandbox Box;
  // Both paths are built from Box, so they must be declared after it.
  std::string A = Box / "src/A.MXT9", B = Box / "src/B.MXT9";
  orva::TORVAMainForm* Shell = nullptr;
  TVPQProject* Project = nullptr;
  std::shared_ptr<TVPQCompareResultPage> Page;
};

// Element-table columns and rows: the A caption column, the first body row.
constexpr std::int32_t kSubmittedCaptionA = 1, kSubmittedFirstBodyRow = 3;

TEST_F(SidesAsSubmitted, OpenRunAndEveryViewLeaveEveryTableOfBothSidesAsStored) {
  // Read from the files before the comparison exists. A change made by the open itself would
  // therefore show as well, which a baseline taken from the opened models would miss.
  const TTableRows storedA = SubmittedRowsOfFile(A), storedB = SubmittedRowsOfFile(B);
  // A container without the model member gives an empty map. Stopping here names that cause, where
  // the final comparison would just list tables.
  ASSERT_FALSE(storedA.empty());
  ASSERT_FALSE(storedB.empty());
  ASSERT_NO_FATAL_FAILURE(NewComparisonAndRun());
  EXPECT_TRUE(Side(true).GetModel()->IsReadOnly());
  EXPECT_TRUE(Side(false).GetModel()->IsReadOnly());
  // Each side carries its own CAD drawing, which its element container feeds.
  for (const bool sideA : {true, false}) {
    const mxt::TMXTCADEdoContainer* drawing = mxt::MXTCADWiring::CADContainerOf(Side(sideA));
    ASSERT_NE(drawing, nullptr) << sideA;
    EXPECT_EQ(Side(sideA).GetEDOContainer()->GetCADContainer(), drawing);
    // Guards against both sides being handed one shared drawing.
    EXPECT_NE(drawing, mxt::MXTCADWiring::CADContainerOf(Side(!sideA)));
  }

  auto* module = ShowQuantityModule();
  ASSERT_NE(module, nullptr);
  module->GetControl()
      ->findChild<QGroupBox*>("rgSumType")
      ->findChildren<QRadioButton*>()
      .at(1)
      ->click();  // 分量差异表: element and drawn-element rows
  auto* entTable = dynamic_cast<TVPQEntReportModuleTable*>(module->Table(TVPQTablePart::tpElement));
  ASSERT_NE(entTable, nullptr);
  TVPQEntReportQtyGridFrame& ent = *entTable->Frame();
  // The first upper tab holds the element table; the remaining ones are walked further down.
  module->UpperTabs()->setCurrentIndex(0);
  QApplication::processEvents();
  std::vector<QTreeWidgetItem*> types;
  // Collected before the first click, so no iterator is open on the tree while clicks act on it.
  // The pointers rely on the tree keeping its items during the walk.
  for (QTreeWidgetItemIterator it(ent.TypeTree()); *it; ++it) types.push_back(*it);
  ASSERT_FALSE(types.empty());
  int rowsShown = 0;
  std::set<std::string> captions;
  for (QTreeWidgetItem* type : types) {
    // Chosen as a user does: the table follows a click on the tree, not its current item
    // (which left every pass on the first type's rows).
    QTreeWidget& tree = *ent.TypeTree();
    tree.scrollToItem(type);
    QApplication::processEvents();
    // The rectangle is in viewport coordinates, so the click below goes to the viewport and not to
    // the tree widget.
    const QRect item = tree.visualItemRect(type);
    ASSERT_FALSE(item.isEmpty()) << type->text(0).toStdString();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, item.center());
    QApplication::processEvents();
    // Choosing a type brings up its own rows, so they are expanded again for each type before
    // being walked.
    ent.ExpandTo(3);
    QApplication::processEvents();
    auto& provider = ent.Table().GetProvider();
    for (std::int32_t row = kSubmittedFirstBodyRow; row < ent.Grid()->RowCount(); ++row) {
      const TVPQGridLevel level = provider.GetRowLevel(row);
      // Group and total rows are passed over; the rows of elements and drawn elements are the ones
      // walked.
      if (level != TVPQGridLevel::glElement && level != TVPQGridLevel::glEDO) continue;
      ASSERT_NO_FATAL_FAILURE(ClickSubmittedRow(*ent.Grid(), kSubmittedCaptionA, row));
      captions.insert(ent.Table().QueryCellValue(kSubmittedCaptionA, row));
      // Each lower tab is shown for this row, so that views which fill on being shown get their
      // chance to write to a side.
      for (int tab = 0; tab < module->LowerTabs()->count(); ++tab) {
        module->LowerTabs()->setCurrentIndex(tab);
        QApplication::processEvents();
      }
      ++rowsShown;
    }
  }
  // Without this floor an empty walk would pass: no row shown means no table changed.
  EXPECT_GT(rowsShown, 50);
  // The rows of many types (some 350 rows, 165 element names): a walk left on one type's
  // table shows a few dozen names, however often it passes.
  EXPECT_GT(captions.size(), 100u);
  // The program's wiring styles both sides' elements, in memory only (checked below).
  for (bool sideA : {true, false}) {
    mxt::TMXTEDOContainer* container = Side(sideA).GetEDOContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_NE(
        dynamic_cast<view::TMXTDisplayStyleService*>(container->GetDisplayStyleService().get()),
        nullptr)
        << sideA;
    int styled = 0;
    auto it = container->CreateIteratorAll();
    // The iterator may stand on an empty entry, hence the null test before the style is asked for.
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && it->Current()->GetDisplayStyle()) ++styled;
    EXPECT_GT(styled, 100) << sideA;
  }
  // The bill and norm tables, each with every lower tab.
  for (int upper = 1; upper < module->UpperTabs()->count(); ++upper) {
    // Starts at 1 because tab 0, the element table, has been walked row by row above.
    module->UpperTabs()->setCurrentIndex(upper);
    QApplication::processEvents();
    for (int tab = 0; tab < module->LowerTabs()->count(); ++tab) {
      module->LowerTabs()->setCurrentIndex(tab);
      QApplication::processEvents();
    }
  }

  // Comparing with an empty list instead of testing a flag makes a failure print the names of the
  // changed tables.
  EXPECT_EQ(ChangedTables(storedA, SubmittedTableRows(*Side(true).GetModel())),
            std::vector<std::string>{});
  EXPECT_EQ(ChangedTables(storedB, SubmittedTableRows(*Side(false).GetModel())),
            std::vector<std::string>{});
  // An edit followed by its reverse would leave the rows equal, so the quick-modify logs have to
  // be empty too.
  for (bool sideA : {true, false}) {
    EXPECT_EQ(History().ModifyLog(sideA).Count(), 0) << sideA;
    EXPECT_TRUE(History().ModifyLog(sideA).Commands().empty()) << sideA;
  }
}

TEST_F(SidesAsSubmitted, TypingAndPastingIntoTheSideGridsChangesNothingAndSaysNothing) {
  ASSERT_NO_FATAL_FAILURE(NewComparisonAndRun());
  // Taken after the run, unlike the test above, so a difference at the end can come just from the
  // typing and pasting.
  const TTableRows beforeA = SubmittedTableRows(*Side(true).GetModel());
  const TTableRows beforeB = SubmittedTableRows(*Side(false).GetModel());
  // Drops the texts recorded while creating and running, so the last check sees only what the
  // typing caused.
  Box.Dialogs().ClearRecords();

  // 做法: a work item's expression on both sides of the first beam.
  auto* module = ShowQuantityModule();
  ASSERT_NE(module, nullptr);
  module->GetControl()
      ->findChild<QGroupBox*>("rgSumType")
      ->findChildren<QRadioButton*>()
      .at(1)
      ->click();  // 分量差异表, with the lower tabs
  auto* entTable = dynamic_cast<TVPQEntReportModuleTable*>(module->Table(TVPQTablePart::tpElement));
  ASSERT_NE(entTable, nullptr);
  TVPQEntReportQtyGridFrame& ent = *entTable->Frame();
  module->LowerTabs()->setCurrentIndex(3);
  QApplication::processEvents();
  auto* work = module->GetControl()->findChild<TVPQWorkModeFrame*>("TVPQWorkModeFrame");
  ASSERT_NE(work, nullptr);
  ent.ChangeToEntType("梁");
  ent.ExpandTo(3);
  auto& provider = ent.Table().GetProvider();
  std::int32_t beamRow = -1;
  // Stops at the first element row, since the condition fails once beamRow is set. It stays -1 if
  // the type has none.
  for (std::int32_t row = kSubmittedFirstBodyRow; row < ent.Grid()->RowCount() && beamRow < 0;
       ++row)
    if (provider.GetRowLevel(row) == TVPQGridLevel::glElement) beamRow = row;
  ASSERT_GT(beamRow, 0);
  ASSERT_NO_FATAL_FAILURE(ClickSubmittedRow(*ent.Grid(), kSubmittedCaptionA, beamRow));
  int typedInto = 0;
  for (bool sideA : {true, false}) {
    grids::TZEBGrid& grid = *work->Grid(sideA);
    // The expression cell of the first work-item row that has one.
    for (int r = 1; r < grid.InnerGrid().RowCount() && typedInto < (sideA ? 1 : 2); ++r)
      for (int c = 1; c < grid.InnerGrid().ColCount(); ++c) {
        // Cells without a field give null and are skipped.
        auto field = grid.GridCore().GetCellField(c, r, false);
        if (!field || field->Name() != "QtyExpr") continue;
        ASSERT_NO_FATAL_FAILURE(TypeAndPaste(grid.InnerGrid(), c, r));
        EXPECT_FALSE(grid.InnerGrid().EditorMode());
        ++typedInto;
        // Leaves the column loop alone; the row loop ends through its count. With A's cell done
        // typedInto is 1, so B's loop runs until it is 2.
        break;
      }
  }
  EXPECT_EQ(typedInto, 2) << "no work-item expression shown on a side";
  Shoot(*Shell, "typed_into_work_items");

  // 计算设置: the wall-thickness viewer of the 墙清单 settings, on both sides.
  for (int i = 0; i < Page->ModuleCount(); ++i) {
    ASSERT_TRUE(Page->SelectModule(i));
    if (Page->CurrentModuleID() == 103) break;
  }
  QApplication::processEvents();
  auto* settings = dynamic_cast<TVPQCalcSettingCompareResultFrm*>(Page->FindModule(103).get());
  ASSERT_NE(settings, nullptr);
  // The tab captions are padded with spaces, so they are trimmed before the comparison.
  for (int i = 0; i < settings->CategoryTabs()->count(); ++i)
    if (settings->CategoryTabs()->tabText(i).trimmed() == QString::fromUtf8("墙清单"))
      settings->CategoryTabs()->setCurrentIndex(i);
  QApplication::processEvents();
  int viewers = 0;
  // Has to be set before the cell's button is pressed below: the hook gets the viewer form and its
  // return value stands as the form's result.
  setup::SetViewerHook([&](setup::TVPQTableSettingForm& form) {
    form.show();
    QApplication::processEvents();
    for (bool sideA : {true, false}) {
      grids::TZEBGrid* grid = form.Panel(sideA)->Grid();
      // Row 0 is the header, so fewer than two rows leaves nothing to type into. A side skipped
      // here makes the count of 2 below fail.
      if (!grid || grid->InnerGrid().RowCount() < 2) continue;
      TypeAndPaste(grid->InnerGrid(), grid->InnerGrid().ColCount() - 1, 1);
      EXPECT_FALSE(grid->InnerGrid().EditorMode());
      ++viewers;
    }
    Shoot(form, "typed_into_settings_viewer");
    return base::kMrCancel;
  });
  // Column 1 holds the setting's caption and column 2 side A's value. Pressing A's button once
  // opens one viewer with both panels, which gives the expected 2.
  for (int r = 1; r < settings->Grid()->RowCount(); ++r)
    if (settings->CellValue(false, 1, r) == "墙厚模数:")
      settings->Grid()->Source()->EditButtonClick(2, r);
  EXPECT_EQ(viewers, 2);

  EXPECT_EQ(ChangedTables(beforeA, SubmittedTableRows(*Side(true).GetModel())),
            std::vector<std::string>{});
  EXPECT_EQ(ChangedTables(beforeB, SubmittedTableRows(*Side(false).GetModel())),
            std::vector<std::string>{});
  // The refusal must be silent: one message box for a rejected key or paste would appear in this
  // list.
  EXPECT_EQ(Box.Dialogs().Texts(), std::vector<std::string>{});
}

TEST_F(SidesAsSubmitted, AnExplicitSideEditChangesItsSideInTheHistoryAndUndoes) {
  ASSERT_NO_FATAL_FAILURE(NewComparisonAndRun());
  // The record is kept for the whole test and read again after the edit, the failed edit, undo and
  // redo.
  auto info = Side(false).GetModel()->FindTable("Business", "ProjInfo")->Item(0);
  const std::string submitted = info->GetAsString("Description");
  const TTableRows beforeA = SubmittedTableRows(*Side(true).GetModel());
  // The history is checked relative to this position, so entries made before the edit do not
  // matter.
  const int entries = History().Position();

  // The first argument picks side B. The text carries the table, the field, the old value and the
  // new value, and the function makes the change on the model it is given.
  Project->EditSide(
      false, "工程<送审><ProjInfo>[Description][" + submitted + "][改后]>", "",
      [](zeb::IZEBModel& model) {
        model.FindTable("Business", "ProjInfo")->Item(0)->SetAsString("Description", "改后");
      });
  EXPECT_EQ(info->GetAsString("Description"), "改后");
  EXPECT_TRUE(Side(false).GetModel()->IsReadOnly()) << "the edit left its side open";
  EXPECT_EQ(History().Position(), entries + 1);
  EXPECT_EQ(History().Sources().back(), kSourceB);
  ASSERT_EQ(History().ModifyLog(false).Count(), 1);
  EXPECT_EQ(History().ModifyLog(true).Count(), 0);
  EXPECT_EQ(History().ModifyLog(false).Commands()[0]->GetToValue(), "改后");
  std::vector<std::string> captions;
  // Asks for one entry, the latest, which has to be the edit above.
  History().GetUndoList(1, captions);
  ASSERT_EQ(captions.size(), 1u);
  // rfind with start 0 can match at the beginning alone, so this tests the prefix that names the
  // side.
  EXPECT_EQ(captions[0].rfind("送审:", 0), 0u) << captions[0];

  // A failing edit is taken back whole and leaves no entry.
  EXPECT_THROW(
      Project->EditSide(
          false, "x", "",
          [](zeb::IZEBModel& model) {
            // The value is written before the throw, so the check below proves a rollback and not
            // merely that nothing was written.
            model.FindTable("Business", "ProjInfo")->Item(0)->SetAsString("Description", "半途");
            throw std::runtime_error("refused");
          }),
      std::runtime_error);
  // The first edit's value, not the submitted one: just the failing edit is taken back.
  EXPECT_EQ(info->GetAsString("Description"), "改后");
  EXPECT_EQ(History().Position(), entries + 1);

  // 撤销 through the program's command: the side is back as submitted, still read-only.
  Shell->UpdateActions();
  // The actions are updated first so that the enabled state reflects the edit just made.
  ASSERT_TRUE(Shell->Action("acUndo")->isEnabled());
  Shell->Action("acUndo")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(info->GetAsString("Description"), submitted);
  // The log follows the history: undo takes the entry out and redo puts it back.
  EXPECT_EQ(History().ModifyLog(false).Count(), 0);
  EXPECT_TRUE(Side(false).GetModel()->IsReadOnly());
  // 恢复 brings the edit back.
  Shell->UpdateActions();
  ASSERT_TRUE(Shell->Action("acRedo")->isEnabled());
  Shell->Action("acRedo")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(info->GetAsString("Description"), "改后");
  EXPECT_EQ(History().ModifyLog(false).Count(), 1);
  // Side A has to come through the edit, the failed edit, undo and redo on side B with its rows
  // unchanged.
  EXPECT_EQ(ChangedTables(beforeA, SubmittedTableRows(*Side(true).GetModel())),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace vpq
