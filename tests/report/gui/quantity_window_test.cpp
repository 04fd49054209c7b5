// The quantity window on two walls of the generated sample's side A, opened as the comparison
// opens its sides: the classified page grouped by the rule library's terms, the work page,
// the settings dialog with its range dialog, and the export of both pages to a new and to an
// existing workbook, read back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "framework/framework_test_util.h"
#include "framework/gui/file_dialogs.h"
#include "framework/project_file_mgr.h"
#include "framework/tree_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "projects/container_fixture.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"
#include "report/gui/classified_qty_frame.h"
#include "report/gui/classified_range_form.h"
#include "report/gui/lur_extend_grid.h"
#include "report/gui/query_work_qty_frame.h"
#include "report/gui/set_query_condition_form.h"
#include "report/gui/show_classified_qty_form.h"
#include "report/gui/test_app.h"
#include "report/query_condition_settings.h"
#include "report/workbook.h"
#include "ui/grids/bound_grid.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/grids/gui/zeb_grid.h"

namespace {

namespace fs = std::filesystem;

// Each test works on its own copy of the sample project inside a sandbox, because the dialogs
// write straight into its tables. The element classes are started once for the suite, whereas the
// sides, the project and the runtime folder are set up and taken down for each test.
class QuantityWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mxt::test::StartSampleClasses(); }
  static void TearDownTestSuite() { mxt::test::StopSampleClasses(); }
  void SetUp() override {
    // Workbooks for the desktop go to the user's private runtime folder: the sandbox's here.
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because setenv may invalidate the pointer returned by getenv. The
    // optional tells an unset variable from an empty one, and TearDown restores exactly that
    // state.
    FOldRuntime = run ? std::optional<std::string>(run) : std::nullopt;
    // The folder must exist before its mode can be set; it is then made accessible to its owner
    // only, as a runtime folder has to be.
    fs::create_directories(Box / "run");
    ::chmod((Box / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (Box / "run").c_str(), 1);
    mxt::test::StartSampleSides(Box, Dialogs);
    const std::string file = Box / "A.MXT9";
    // The project is opened on a copy, so changed terms and ranges never reach the shared sample.
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("A"), file);
    Project = mxt::TMXT2008Project4VPQ::Create(file, nullptr, nullptr, true);
    // Business is the database the windows edit and the tests read, so a change made in a dialog
    // can be seen here at once.
    Business = Project->GetModel()->DatabaseByName("Business");
  }
  void TearDown() override {
    // A test's file hook may refer to that test's local variables, which no longer exist at this
    // point.
    orva::ORVADialogs::SetDialogHook(nullptr);
    // The project is closed while the sample sides it was opened under are still running.
    Project.reset();
    mxt::test::StopSampleSides();
    if (FOldRuntime)
      ::setenv("XDG_RUNTIME_DIR", FOldRuntime->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  // The first two walls of the side (virtual walls left out).
  std::vector<mxt::TMXTElementDrawObj*> TwoWalls() const {
    std::vector<mxt::TMXTElementDrawObj*> walls;
    // The walk stops at the second match, so the choice depends on the container's order. A side
    // with fewer walls gives a shorter list, which the caller has to check for.
    auto it = Project->GetEDOContainer()->CreateIteratorAll();
    for (it->First(); !it->Eof() && walls.size() < 2; it->Next())
      if (auto* edo = it->Current(); edo && !edo->IsDeleted() && edo->GetElementTypeID() == 0 &&
                                     edo->GetPropValues()->GetInteger("Type") != 255)
        walls.push_back(edo);
    return walls;
  }
  // The stored bill quantity of the walls under a quantity code (internal values when there
  // are no report values), as the classified page sums it.
  double Stored(const std::vector<mxt::TMXTElementDrawObj*>& walls, const std::string& code) {
    // The choice between report and internal values is made for each wall, not for the whole sum.
    // If one wall has report values 1.5 and 2 and another has none but an internal 4, the result
    // is 7.5.
    double sum = 0;
    auto& store = Project->GetQtyManager();
    for (auto* wall : walls) {
      auto report = store.GetReportQtyByCode(true, wall->GetEDOID(), code);
      if (!report.empty()) {
        for (const auto& r : report) sum += r.Quantity;
      } else {
        for (const auto& r : store.GetInternalQtyByCode(true, wall->GetEDOID(), code))
          sum += r.Quantity;
      }
    }
    return sum;
  }
  // The codes and captions of the wall's used bill quantities, in table order.
  std::vector<std::pair<std::string, std::string>> WallBillQuantities() {
    // Table order matters, because the test matches entry i with the i-th quantity column of the
    // grid.
    std::vector<std::pair<std::string, std::string>> codes;
    auto settings = Business->TableByName("ShowQtySetting");
    auto dict = Business->TableByName("QtyDict");
    for (int i = 0; i < settings->Count(); ++i) {
      // A setting counts when it belongs to walls (type 0), has both kind fields at 0 and is
      // marked as used. A setting whose quantity is not in the dictionary is left out.
      auto row = settings->Item(i);
      if (row->GetAsInteger("ElementTypeID") == 0 && row->GetAsInteger("QtyType") == 0 &&
          row->GetAsInteger("ShowQtyType") == 0 && row->GetAsInteger("UsedFlag") == 1)
        if (auto qty = dict->ByID(row->GetAsInteger("QtyID")))
          codes.emplace_back(qty->GetAsString("Code"), qty->GetAsString("Description"));
    }
    return codes;
  }
  static std::vector<std::string> RowCells(lur::TLURExtendGrid& grid, int row) {
    std::vector<std::string> cells;
    // Starts at column 1, so index 0 of the result is the first column of the report.
    for (int col = 1; col < grid.ColCount(); ++col) cells.push_back(grid.ShownText(col, row));
    return cells;
  }
  static std::vector<std::string> Terms(zeb::IZEBDatabase& business) {
    std::vector<std::string> terms;
    auto groups = business.TableByName("QtyGroupSetting");
    // The terms come in row order, which is the grouping order, so moving a term in the dialog
    // shows up as a changed list.
    for (int i = 0; i < groups->Count(); ++i)
      if (groups->Item(i)->GetAsInteger("ElementTypeID") == 0)
        terms.push_back(groups->Item(i)->GetAsString("GroupTerm"));
    return terms;
  }
  void Shot(QWidget& widget, const char* name) {
    widget.repaint();
    // Pending layout and paint events are handled first, so that the picture shows the finished
    // window.
    QApplication::processEvents();
    if (const char* dir = std::getenv("KVT_SHOT_DIR"))
      widget.grab().save(QString::fromUtf8(dir) + "/" + QString::fromUtf8(name) + ".png");
  }

  QApplication& app = report_gui_test::App();
  // Declared before Project so that it is destroyed after it: members go in reverse order, and the
  // project's file lies in this sandbox.
  orva::test::TSandbox Box;
  // The same service is handed to the sample sides in SetUp, so messages raised during a test can
  // be read back from here.
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::unique_ptr<mxt::TMXT2008Project4VPQ> Project;
  std::shared_ptr<zeb::IZEBDatabase> Business;

 private:
  std::optional<std::string> FOldRuntime;
};

// Follows one window through both pages and both exports. Later steps rely on earlier ones: the
// new workbook is the source of the existing one, and the message count is right only if nothing
// was reported before.
TEST_F(QuantityWindow, ShowsTwoWallsByTheLibrarysTermsWithTheirStoredTotals) {
  const auto walls = TwoWalls();
  ASSERT_EQ(walls.size(), 2u);
  // The form receives a plain pointer to the project's quantity manager. It is local to the test,
  // so it is gone before TearDown releases the project.
  lur::TShowClassifiedEDOQtyForm form(Business, &Project->GetQtyManager(), -1);
  std::vector<std::string> opened;
  // Records the files that would be opened, so no outside program is started.
  form.SetFileOpener([&](const std::string& file) { opened.push_back(file); });
  form.ShowEDOs(walls, true, Project->GetEDOContainer());
  form.ShowWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.ElementType(), 0);
  EXPECT_TRUE(form.SettingButton()->isVisible());
  EXPECT_FALSE(form.ShowEntDetailButton()->isVisible());

  // The terms of the library for walls, then the wall's bill quantities; the total row sums
  // what the store holds for the two walls.
  auto& grid = *form.ClassifiedFrame()->BillGrid();
  const auto quantities = WallBillQuantities();
  ASSERT_FALSE(quantities.empty());
  ASSERT_GE(grid.RowCount(), 4);
  const auto header = RowCells(grid, 2);
  // Three term columns are followed by one column for each used quantity. The rows above and the
  // recorded messages are printed on failure, because a wrong count usually means that another row
  // was read.
  ASSERT_EQ(header.size(), 3 + quantities.size())
      << ::testing::PrintToString(header) << ::testing::PrintToString(Dialogs->Texts())
      << grid.RowCount() << ::testing::PrintToString(RowCells(grid, 0))
      << ::testing::PrintToString(RowCells(grid, 1));
  EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 3),
            (std::vector<std::string>{"楼层", "材料", "厚度"}));
  const auto total = RowCells(grid, grid.RowCount() - 1);
  EXPECT_EQ(total[0], "总计");
  for (std::size_t i = 0; i < quantities.size(); ++i) {
    // Only the beginning of the caption is compared, which leaves room for a unit after it, as in
    // 面积(m2).
    EXPECT_EQ(header[3 + i].rfind(quantities[i].second, 0), 0u) << header[3 + i];
    // A text that is not a number is read as -1. As the stored sums are not negative, such a cell
    // cannot pass by chance.
    EXPECT_NEAR(base::StrToFloatDef(total[3 + i], -1), Stored(walls, quantities[i].first), 0.01)
        << quantities[i].first;
  }
  // Without this check, totals of zero on both sides would agree and prove nothing.
  EXPECT_GT(Stored(walls, quantities[0].first), 0);
  Shot(form, "quantity_window_classified");

  // The work page: the detail button takes the settings button's place.
  form.PageControl()->setCurrentIndex(1);
  EXPECT_FALSE(form.SettingButton()->isVisible());
  EXPECT_TRUE(form.ShowEntDetailButton()->isVisible());
  auto& work = *form.WorkQtyFrame()->Grid();
  // The row count without details is the measure for the longer table after the click.
  const int items = work.RowCount();
  EXPECT_GT(items, 1);
  QTest::mouseClick(form.ShowEntDetailButton(), Qt::LeftButton);
  EXPECT_EQ(form.ShowEntDetailButton()->text().toStdString(), lur::kHideEntDetailCaption);
  // The grid is fetched from the frame again after the switch instead of using the earlier
  // reference.
  EXPECT_GT(form.WorkQtyFrame()->Grid()->RowCount(), items);
  Shot(form, "quantity_window_work");
  QTest::mouseClick(form.ShowEntDetailButton(), Qt::LeftButton);
  EXPECT_EQ(form.ShowEntDetailButton()->text().toStdString(), lur::kShowEntDetailCaption);

  // A new workbook with both pages, handed to the desktop's application.
  QTest::mouseClick(form.ExportToExcelButton(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  // Finding the prefix at position 0 shows that the workbook was written to the runtime folder set
  // up for this test.
  EXPECT_EQ(opened[0].rfind(Box / "run/", 0), 0u) << opened[0];
  EXPECT_EQ(fs::path(opened[0]).extension(), ".xlsx");
  report::TXlsWorkbook book;
  book.ReadFromFile(opened[0]);
  std::vector<std::string> sheets;
  for (int i = 0; i < book.SheetCount(); ++i) sheets.push_back(book.Sheet(i).Name());
  // The sheet names carry the element type in front, so both pages of the wall type must be
  // present.
  EXPECT_NE(std::find(sheets.begin(), sheets.end(), "(墙)清单工程量"), sheets.end());
  EXPECT_NE(std::find(sheets.begin(), sheets.end(), "(墙)做法工程量"), sheets.end());
  // No message so far, which lets the later check take the first record as the one about the
  // missing file.
  EXPECT_TRUE(Dialogs->Records().empty());

  // An existing workbook gets the pages added; one deleted after it was picked is refused.
  const std::string existing = Box / "existing.xlsx";
  // The copy already holds sheets with the names that are about to be added, so the export also
  // has to cope with equal names.
  fs::copy_file(opened[0], existing);
  std::string picked = existing;
  // The hook reads picked by reference, so assigning a new path below changes the answer to the
  // next dialog.
  orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
    dialog.SetFileName(picked);
    return true;
  });
  QTest::mouseClick(form.ExportToExistExcelButton(), Qt::LeftButton);
  report::TXlsWorkbook appended;
  appended.ReadFromFile(existing);
  // More sheets than before means that the pages were added and the old ones were not replaced.
  EXPECT_GT(appended.SheetCount(), book.SheetCount());

  picked = Box / "gone.xlsx";
  QTest::mouseClick(form.ExportToExistExcelButton(), Qt::LeftButton);
  ASSERT_EQ(Dialogs->Records().size(), 1u);
  EXPECT_EQ(Dialogs->Records()[0].Text, base::Format(lur::kMsgExcelFileMissing, {picked}));
  // The refused export must not create the missing file either.
  EXPECT_FALSE(fs::exists(picked));
  // The new workbook and the extended one were opened; the refused export added nothing.
  EXPECT_EQ(opened.size(), 2u);
}

// The dialog changes the tables while it is open, so the order can be read from the database
// before OK. The first half checks that Cancel takes everything back, the second that an accepted
// change reaches the window's table.
TEST_F(QuantityWindow, SettingsMoveATermCancelRestoresItAndOkRegroupsTheTable) {
  const auto before = Terms(*Business);
  ASSERT_EQ(before, (std::vector<std::string>{"楼层", "材料", "厚度"}));
  {
    // The inner block destroys the dialog before the tables are compared with their earlier state.
    lur::TSetQueryConditionAndQtyFrom dialog(0, 0, true, Business);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_NE(dialog.Grid(), nullptr);
    // Row 1 is the middle one of three and can move both ways. It is 材料, a term without ranges, so
    // the range button is off.
    dialog.SetCurrentIndex(1);
    EXPECT_EQ(dialog.CurrentIndex(), 1);
    EXPECT_TRUE(dialog.MoveUpButton()->isEnabled());
    EXPECT_TRUE(dialog.MoveDownButton()->isEnabled());
    EXPECT_FALSE(dialog.SetRangeButton()->isEnabled());
    QTest::mouseClick(dialog.MoveUpButton(), Qt::LeftButton);
    // The selection follows the moved term from 1 to 0, where it cannot go further up.
    EXPECT_EQ(dialog.CurrentIndex(), 0);
    EXPECT_EQ(Terms(*Business), (std::vector<std::string>{"材料", "楼层", "厚度"}));
    EXPECT_FALSE(dialog.MoveUpButton()->isEnabled());
    // The grid has to show the new order as well, not just the table behind it.
    EXPECT_EQ(dialog.Grid()->GridCore().QueryCellValue(1, dialog.Grid()->GridCore().FirstBodyRow()),
              "材料");

    // Unticking every quantity disables OK; ticking the root enables it again.
    ASSERT_NE(dialog.RootNode(), nullptr);
    EXPECT_EQ(dialog.RootNode()->Text, "全部工程量");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // Each quantity is unticked by itself, so OK has to react to the state of the children and not
    // only to a click on the root.
    for (int i = 0; i < dialog.RootNode()->Count(); ++i)
      dialog.QtyTree()->SetCheckState(dialog.QtyNode(i), 0);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.QtyTree()->SetCheckState(dialog.RootNode(), 1);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // One quantity stays unticked when the dialog is cancelled, so that the later count of two
    // proves the flag was restored.
    dialog.QtyTree()->SetCheckState(dialog.QtyNode(0), 0);
    Shot(dialog, "settings_dialog");

    // Unticking the ranged term in its check box closes its ranges.
    auto& core = dialog.Grid()->GridCore();
    // Index 2 is 厚度, the term that is divided into ranges.
    dialog.SetCurrentIndex(2);
    EXPECT_TRUE(dialog.SetRangeButton()->isEnabled());
    std::string untick = "False";
    // Acts as if the cell editor closed with this text. The row is the first body row plus 2,
    // matching the current index, and the unticked flag reaches the record at once.
    core.QueryEditHide(2, core.FirstBodyRow() + 2, untick);
    EXPECT_EQ(dialog.Settings().GroupRow(2)->GetAsInteger("UsedFlag"), 0);
    EXPECT_FALSE(dialog.SetRangeButton()->isEnabled());

    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_EQ(Terms(*Business), before);
  // Every flag as it was: the three terms used, both quantities ticked.
  auto groups = Business->TableByName("QtyGroupSetting");
  for (int i = 0; i < groups->Count(); ++i) EXPECT_EQ(groups->Item(i)->GetAsInteger("UsedFlag"), 1);
  EXPECT_EQ(WallBillQuantities().size(), 2u);
  // Cancel must leave nothing to be saved, so restoring the visible values alone would not be
  // enough.
  EXPECT_FALSE(Project->GetModel()->HasPendingChanges());

  // Through the window: OK on a moved term rebuilds the table in the new order.
  lur::TShowClassifiedEDOQtyForm form(Business, &Project->GetQtyManager(), -1);
  form.SetFileOpener([](const std::string&) {});
  form.ShowEDOs(TwoWalls(), true, Project->GetEDOContainer());
  // The bill kind is selected explicitly, because the window passes the shown kind on to the
  // settings and the runner expects true.
  form.ClassifiedFrame()->BillButton()->setChecked(true);
  // Takes the place of the modal dialog, which would wait for a user. Its return value tells the
  // window whether to rebuild the table.
  form.SetSettingRunner([&](QWidget&, std::int32_t type, bool bill) {
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(bill);
    lur::TSetQueryConditionAndQtyFrom dialog(type, 0, bill, Business);
    // The move is called directly on a dialog that is never shown; accepting it then sets the
    // result that is returned.
    dialog.SetCurrentIndex(1);
    dialog.acMoveUpExecute();
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  });
  QTest::mouseClick(form.SettingButton(), Qt::LeftButton);
  // The grid is fetched after the click, when the table has been rebuilt in the new order.
  auto& grid = *form.ClassifiedFrame()->BillGrid();
  const auto header = RowCells(grid, 2);
  ASSERT_GE(header.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 3),
            (std::vector<std::string>{"材料", "楼层", "厚度"}));
  EXPECT_EQ(form.ElementType(), 0);
}

// Edits ranges in the inner dialog and cancels it. The main checks run inside the callback,
// between the opening of that dialog and its result.
TEST_F(QuantityWindow, TheRangeDialogRoundsValuesRefusesTextAndCancelRestores) {
  auto ranges = Business->TableByName("QtyRangeSettings");
  auto rangesOf = [&](std::int32_t setting) {
    // Each range becomes one text of relation and value, so comparing two lists catches a changed
    // value, a missing row and a different order alike.
    std::vector<std::string> rows;
    for (int i = 0; i < ranges->Count(); ++i)
      if (auto r = ranges->Item(i); r->GetAsInteger("QtyGroupSettingID") == setting)
        rows.push_back(r->GetAsString("PropRelationType") + "/" + r->GetAsString("PropValue"));
    return rows;
  };
  lur::TSetQueryConditionAndQtyFrom dialog(0, 0, true, Business);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.SetCurrentIndex(2);
  ASSERT_TRUE(dialog.SetRangeButton()->isEnabled());
  const std::int32_t setting = dialog.Settings().GroupRow(2)->ID();
  const auto before = rangesOf(setting);
  // With no ranges at the start, the delete step and the final comparison would show little.
  ASSERT_FALSE(before.empty());
  // Proves that the callback ran; otherwise its checks could be skipped without any failure.
  bool ran = false;
  dialog.OnRunRangeDialog = [&](QDialog& shown) -> int {
    ran = true;
    // The cast to a reference throws if the settings dialog opens some other kind of dialog.
    auto& range = dynamic_cast<lur::TSetClassifiedDataRangeFrom&>(shown);
    EXPECT_EQ(range.windowTitle().toStdString(), "尺寸设置");
    EXPECT_EQ(range.TermCaption(), "厚度");
    // The sample's thickness has no unit of its own.
    EXPECT_EQ(range.UnitText(), "mm");
    EXPECT_NE(range.Grid(), nullptr);
    // The fatal assertions of the test library need a function returning void. This callback
    // returns an int, so it checks softly and then leaves by hand before a null pointer is used.
    if (!range.Grid()) return QDialog::Rejected;
    range.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&range));
    auto& core = range.Grid()->GridCore();
    EXPECT_EQ(core.QueryCellValue(1, 0), "厚度");
    EXPECT_EQ(core.QueryCellValue(2, 1), "mm");
    QTest::mouseClick(range.AddButton(), Qt::LeftButton);
    // The added range comes after the existing ones. With three of them, for example, its row is
    // the first body row plus 3.
    const int row = core.FirstBodyRow() + static_cast<int>(before.size());
    EXPECT_NE(core.GetRowRecord(row), nullptr);
    if (!core.GetRowRecord(row)) return QDialog::Rejected;
    std::string typed = "2.34567";
    // Accepted text is rounded to three decimals before it is stored, so 2.34567 becomes 2.346.
    EXPECT_TRUE(core.QueryEditHide(2, row, typed));
    EXPECT_EQ(core.GetRowRecord(row)->GetAsString("PropValue"), "2.346");
    typed = "abc";
    // Text that is not a number is refused with false, and the record keeps its last good value.
    EXPECT_FALSE(core.QueryEditHide(2, row, typed));
    EXPECT_EQ(core.GetRowRecord(row)->GetAsString("PropValue"), "2.346");
    Shot(range, "range_dialog");
    // The focus moves to the first old range, so Delete removes that one and not the row just
    // added.
    core.Control()->FocusCell(2, core.FirstBodyRow(), grids::TMoveReason::mrProgram);
    QTest::mouseClick(range.DeleteButton(), Qt::LeftButton);
    // One row added and one removed give the old count although the contents differ. This is why
    // the final check compares the rows themselves.
    EXPECT_EQ(rangesOf(setting).size(), before.size());
    QTest::mouseClick(range.CancelButton(), Qt::LeftButton);
    return range.result();
  };
  QTest::mouseClick(dialog.SetRangeButton(), Qt::LeftButton);
  EXPECT_TRUE(ran);
  // Cancel has to bring back the deleted range and drop the added one.
  EXPECT_EQ(rangesOf(setting), before);
}

// Runs the window the way its owner does, through the strategy that creates it, fills it, titles
// it and hears of its closing.
TEST_F(QuantityWindow, TheStrategyTitlesItsWindowAndClosingHidesIt) {
  vpq::TVPQShowEdoQtyStrategy strategy(lur::ShowClassifiedEDOQtyWindowMaker());
  int closed = 0;
  strategy.OnFormClose = [&] { ++closed; };
  strategy.ShowElements(Business, Project.get(), 0, TwoWalls(), &Project->GetQtyManager(), -1);
  // The strategy knows the window only by a general type. The cast gives null if the maker
  // produced something else, and the next line stops the test in that case.
  auto* form = dynamic_cast<lur::TShowClassifiedEDOQtyForm*>(strategy.QtyForm());
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  strategy.ApplyAppearance({"A:", 40, 40, 700, 420});
  // The prefix A: is put in front of the window's own caption.
  EXPECT_EQ(form->windowTitle().toStdString(), "A:查看构件图元工程量");
  EXPECT_EQ(form->ElementType(), 0);
  QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
  // Keeps the event loop running until the count is reached, so the notice may arrive after the
  // click has returned.
  QTRY_COMPARE(closed, 1);
  // The form is still used after closing, so closing must hide it and not delete it.
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
