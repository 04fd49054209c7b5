/*
 * Drives the report preview page through its real form and checks what a user would see: the
 * report tree, the built pages, option controls, exported workbooks and message texts. The fixture
 * puts fakes behind the page's services, and a test changes the fake pool before it opens the
 * page, since opening builds the first report. Open leaves the form, project and page in fixture
 * members, which the tree helpers and the tests then read. File choices run through a dialog hook
 * and messages land in a recording dialog service, so no test waits for a person. Two tests
 * construct the form directly because they need a parent window or a missing service.
 */
#include "report/gui/report_preview_page.h"
#include "base/file_utils.h"
#include "report/gui/report_preview.h"
#include "report/gui/report_space.h"
#include "report/gui/test_app.h"
#include "report/lur_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "base/test_temp_folder.h"
#include "framework/app_exceptions.h"
#include "framework/gui/file_dialogs.h"
#include "report/comparison_fixture.h"
#include "report/grid_fakes.h"
#include "report/workbook.h"

namespace report::gui {
namespace {

using lur::test::TFakePool;
using lur::test::TFakeRules;

using report_gui_test::App;

// Loaded on the first call and then shared by all tests of the process, so a test must not change
// the model.
std::shared_ptr<zeb::IZEBModel> SysInfo() {
  static auto model = lur::test::ShippedSysInfo();
  return model;
}

// Base of all tests here. It holds what the page's services point into, so the fakes outlive the
// calls made through them during a test.
class ReportPreviewPage : public ::testing::Test {
 protected:
  // The application object must exist before a test creates its first widget, as Qt requires.
  void SetUp() override {
    App();
    base::SetDialogService(Dialogs);
  }
  // Hooks set by tests capture locals of the test body by reference. Those locals are gone once
  // the body ends, so the hook is cleared here before anything else could call it.
  void TearDown() override {
    orva::ORVADialogs::SetDialogHook(nullptr);
    base::SetDialogService(nullptr);
  }
  // The pool service hands out the address of the fixture's own Pool, so values a test sets there
  // reach the report without another call. The rules are made anew on each request.
  TVPQReportPageServices Services(std::uint8_t workMode) {
    TVPQReportPageServices services;
    services.WorkMode = [workMode](orva::IORVABaseProject&) { return workMode; };
    services.Pool = [this](orva::IORVABaseProject&) { return &Pool; };
    services.Rules = [](orva::IORVABaseProject&) { return std::make_shared<TFakeRules>(); };
    services.SysInfo = SysInfo();
    return services;
  }
  // The page as the project form makes and shows it.
  std::shared_ptr<TVPQReportPreviewPage> Open(std::uint8_t workMode = 0) {
    // A fresh project for each call, so modified flags and options do not carry over when a test
    // opens the page more than once.
    Project = lur::test::ProjectOf(lur::test::ComparisonModel());
    TVPQReportPreviewFormFactory factory(Services(workMode));
    auto page = std::dynamic_pointer_cast<TVPQReportPreviewPage>(
        factory.Create(nullptr, 3, nullptr, nullptr, nullptr, Project));
    Form = page->Form();
    // The template folder is set before the page is activated and shown, so that it is in place
    // when the first report is built.
    Form->ViewState().SetTemplateFolder(lur::test::ShippedTemplateFolder());
    Form->resize(1100, 760);
    page->Activate();
    Form->show();
    page->AfterActivate();
    page->SetActive(true);
    // Hooked up after the first showing, so Builds counts later rebuilds and stays 0 for a page
    // just opened.
    Form->Space()->OnAfterBuild = [this](lur::gui::TLURReportSpace&) { ++Builds; };
    Page = page;
    return page;
  }
  // Reports sit on the third level, below a group and a type node. A node with a grandparent is
  // therefore a report, and its id is in the role after Qt::UserRole.
  std::set<int> TreeReports() const {
    std::set<int> ids;
    QTreeWidget* tree = Form->Tree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->parent() && (*it)->parent()->parent())
        ids.insert((*it)->data(0, Qt::UserRole + 1).toInt());
    return ids;
  }
  // Returns null when the tree does not list the id, so a test that dereferences the result
  // asserts on it first.
  QTreeWidgetItem* ReportItem(int id) const {
    for (QTreeWidgetItemIterator it(Form->Tree()); *it; ++it)
      if ((*it)->parent() && (*it)->parent()->parent() &&
          (*it)->data(0, Qt::UserRole + 1).toInt() == id)
        return *it;
    return nullptr;
  }

  // Keeps the messages in Shown; tests read the last one to see what the page told the user.
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  TFakePool Pool;
  std::shared_ptr<orva::IORVABaseProject> Project;
  std::shared_ptr<orva::IORVAProjectModuleUI> Page;
  // Set by Open from the page, which the Page member keeps alive after a test's local pointer is
  // gone. Null in tests that build their own form.
  TVPQReportPreviewForm* Form = nullptr;
  int Builds = 0;
  TTestTempFolder Folder;
};

TEST_F(ReportPreviewPage, TheTreeListsTheReportsOfTheWorkMode) {
  struct TCase {
    std::uint8_t Mode;
    std::set<int> Absent;
  };
  // Modes 0 and 2 leave out the odd ids below 8 and mode 1 the even ones. With ids 0 to 31 that is
  // 32 - 4 = 28 reports in each mode.
  const TCase cases[] = {{0, {1, 3, 5, 7}}, {1, {0, 2, 4, 6}}, {2, {1, 3, 5, 7}}};
  for (const TCase& c : cases) {
    auto page = Open(c.Mode);
    const std::set<int> ids = TreeReports();
    EXPECT_EQ(ids.size(), 28u) << int(c.Mode);
    for (int id : c.Absent) EXPECT_FALSE(ids.contains(id)) << int(c.Mode) << " " << id;
    EXPECT_TRUE(ids.contains(8) && ids.contains(31));
    // The selected report is one the tree lists.
    EXPECT_TRUE(ids.contains(Form->ViewState().ReportID()));
    EXPECT_EQ(Form->Tree()->currentItem(), ReportItem(Form->ViewState().ReportID()));
    EXPECT_EQ(Form->Tree()->topLevelItemCount(), 2);
    // Drops the fixture's reference so the page goes away with the local pointer at the end of
    // this pass. Otherwise it would live on beside the next one until Open replaced the member.
    Page.reset();
  }
}

TEST_F(ReportPreviewPage, ShowsSelectsAndNavigatesReports) {
  auto page = Open();
  ASSERT_TRUE(Form->Space()->HasPreview());
  ASSERT_NE(Form->Space()->PageContainer(), nullptr) << Form->Space()->LastError();
  Form->UpdateActions();
  EXPECT_EQ(Form->StatusPanel(0)->text(), QStringLiteral("第 1 页"));
  EXPECT_TRUE(Form->StatusPanel(1)->text().startsWith(QStringLiteral("共 ")));
  EXPECT_TRUE(Form->Action("acPrint")->isEnabled());
  EXPECT_FALSE(Form->Action("acDesignReport")->isVisible());

  // The already shown report and group or type nodes do nothing; another report shows.
  Form->Tree()->setCurrentItem(Form->Tree()->topLevelItem(0));
  // Goes back to report 0, which stayed on show while the group node was selected, so nothing is
  // built.
  Form->Tree()->setCurrentItem(ReportItem(0));
  EXPECT_EQ(Builds, 0);
  Form->Tree()->setCurrentItem(ReportItem(8));
  EXPECT_EQ(Form->ViewState().ReportID(), 8);
  EXPECT_EQ(Builds, 1);
  EXPECT_EQ(Form->Space()->LastError(), "");

  // Page numbers out of range go to the first or last page; zoom texts.
  const int count = Form->Space()->Preview()->PageCount();
  // The edit takes page numbers from 1 while PageIndex counts from 0: "0" becomes page 1 at index
  // 0, and "999" becomes page count at index count - 1. Both are accepted, unlike text that is no
  // number.
  EXPECT_TRUE(Form->AcceptPageText("0"));
  EXPECT_EQ(Form->PageEdit()->text(), "1");
  EXPECT_EQ(Form->Space()->PageIndex(), 0);
  EXPECT_TRUE(Form->AcceptPageText("999"));
  EXPECT_EQ(Form->PageEdit()->text(), QString::number(count));
  EXPECT_EQ(Form->Space()->PageIndex(), count - 1);
  EXPECT_FALSE(Form->AcceptPageText("x"));
  Form->ApplyZoomText("75%");
  EXPECT_EQ(Form->Space()->Zoom(), 75);
  // A text without a number leaves the zoom at 75, and the combo box goes back to showing it.
  Form->ApplyZoomText("很大");
  EXPECT_EQ(Form->Space()->Zoom(), 75);
  EXPECT_EQ(Form->ZoomCombo()->currentText(), "75%");

  // Pictures are saved only when the variable names a file. This comes last because it changes the
  // report and zoom checked above.
  if (const char* shot = std::getenv("REPORT_PAGE_SCREENSHOT")) {
    Form->Tree()->setCurrentItem(ReportItem(0));
    Form->ApplyZoomText("整页");
    QApplication::processEvents();
    Form->grab().save(QString::fromUtf8(shot));
    // Close up: the names with their features below, at the size they are printed.
    Form->ApplyZoomText("150%");
    QApplication::processEvents();
    Form->grab().save(QString::fromUtf8(shot) + ".150.png");
  }
}

TEST_F(ReportPreviewPage, EachElementReportNamesItsSetOnce) {
  auto page = Open();
  const std::pair<int, const char*> cases[] = {{8, "主体结构构件工程量对比表"},
                                               {24, "零星构件工程量对比表"},
                                               {27, "零星构件工程量明细表"},
                                               {28, "其他构件工程量对比表"},
                                               {31, "其他构件工程量明细表"}};
  for (const auto& [id, name] : cases) {
    ASSERT_NE(ReportItem(id), nullptr) << id;
    EXPECT_EQ(ReportItem(id)->text(0), QString::fromUtf8(name)) << id;
  }
  // A set name ending in 构件 joined to a title that begins with it would double the word, so every
  // node is searched for the pair.
  for (QTreeWidgetItemIterator it(Form->Tree()); *it; ++it)
    EXPECT_FALSE((*it)->text(0).contains(QStringLiteral("构件构件")))
        << (*it)->text(0).toStdString();
}

TEST_F(ReportPreviewPage, AnotherReportOpensAtItsTopLeft) {
  auto page = Open();
  Form->Tree()->setCurrentItem(ReportItem(8));
  // Enlarged so that the page overflows the view both ways. Without a scroll range the zeros
  // expected at the end would hold even if nothing was reset, hence the two assertions on the
  // maximum.
  Form->ApplyZoomText("200%");
  QApplication::processEvents();
  lur::gui::TLURPreview* preview = Form->Space()->Preview();
  ASSERT_NE(preview, nullptr);
  ASSERT_GT(preview->verticalScrollBar()->maximum(), 0);
  ASSERT_GT(preview->horizontalScrollBar()->maximum(), 0);
  preview->verticalScrollBar()->setValue(preview->verticalScrollBar()->maximum());
  preview->horizontalScrollBar()->setValue(preview->horizontalScrollBar()->maximum());

  // The preview pointer taken above is read again after this change, so the test also relies on
  // the form keeping one preview widget for all reports.
  Form->Tree()->setCurrentItem(ReportItem(12));
  QApplication::processEvents();
  ASSERT_EQ(Form->ViewState().ReportID(), 12);
  EXPECT_EQ(preview->verticalScrollBar()->value(), 0);
  EXPECT_EQ(preview->horizontalScrollBar()->value(), 0);
}

TEST_F(ReportPreviewPage, TheNextWorkbookExportProposesTheFolderOfTheLastOne) {
  auto page = Open();
  // The trailing slash matters: file names are appended to this string directly.
  const std::string out = Folder / "exports/";
  base::ForceDirectories(out);
  std::vector<std::string> proposed;
  std::string chosen = out + "first.xlsx";
  // Stands in for the user: notes the proposed name before overwriting it, then accepts. Since
  // chosen is captured by reference, each export can be given its own target.
  orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
    proposed.push_back(dialog.FileName());
    dialog.SetFileName(chosen);
    return true;
  });
  Form->ExportToExcelFile();
  chosen = out + "second.xlsx";
  Form->ExportToExcelFile();
  ASSERT_EQ(proposed.size(), 2u);
  std::string report;
  Form->ViewState().GetReportName(report);
  // Only the second proposal is checked, as the first has no earlier export to follow. The folder
  // comes from first.xlsx, but the name is again built from project and report, not taken from the
  // file chosen before.
  EXPECT_EQ(proposed[1], out + Project->GetDescription() + "-" + report + ".xlsx");
  EXPECT_TRUE(base::FileExists(out + "second.xlsx"));
}

// The page sits inside the project window, where it cannot close; on its own it can.
TEST_F(ReportPreviewPage, ExitClosesAWindowAndSaysWhyItIsGreyInsideTheProjectWindow) {
  Project = lur::test::ProjectOf(lur::test::ComparisonModel());
  QWidget projectWindow;
  // Owned by projectWindow through Qt's parent link, so it is not deleted here.
  auto* inside = new TVPQReportPreviewForm(Project, Services(0), &projectWindow);
  projectWindow.resize(900, 600);
  projectWindow.show();
  inside->UpdateActions();
  QAction* exit = inside->Action("acExit");
  EXPECT_FALSE(exit->isEnabled());
  EXPECT_EQ(exit->toolTip(), QString::fromUtf8(kHintExitInProjectWindow));

  TVPQReportPreviewForm alone(Project, Services(0));
  alone.show();
  alone.UpdateActions();
  // Triggering a disabled action does nothing, so the test stops here rather than blame the
  // closing.
  ASSERT_TRUE(alone.Action("acExit")->isEnabled());
  alone.Action("acExit")->trigger();
  EXPECT_FALSE(alone.isVisible());
}

// Without a desktop program for workbooks the message points to the export that still works.
TEST_F(ReportPreviewPage, WithoutAWorkbookProgramTheMessagePointsToTheFileExport) {
  auto page = Open();
  // An empty folder in place of the desktop's data and configuration folders, so that no program
  // registered for workbooks can be found there.
  const std::string empty = Folder / "xdg";
  base::ForceDirectories(empty);
  const char* names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
  // An optional tells a variable that was unset from one that was empty, so each can be put back
  // as it was.
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    ::setenv(name, empty.c_str(), 1);
  }
  // The result is kept and asserted only after the loop below. A failing ASSERT returns at once
  // and would leave the changed environment to the tests that follow.
  const bool installed = lur::LUREngineUtils::IsExcelInstalled();
  if (!installed) Form->ExportToExcel();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i])
      ::setenv(names[i], saved[i]->c_str(), 1);
    else
      ::unsetenv(names[i]);
  }
  ASSERT_FALSE(installed);
  ASSERT_FALSE(Dialogs->Shown.empty());
  const std::string& said = Dialogs->Shown.back();
  // rfind with position 0 can match only at the start, so 0 means that the message begins with
  // this text.
  EXPECT_EQ(said.rfind(kMsgNoExcel, 0), 0u) << said;
  EXPECT_NE(said.find("导出为 EXCEL 文件 (.XLSX)"), std::string::npos) << said;
  // The file export it names is the page's own entry.
  EXPECT_NE(said.find(Form->Action("acExportToExcelFile")->text().toStdString()),
            std::string::npos);
}

TEST_F(ReportPreviewPage, OptionsFollowTheReportAndAreStored) {
  auto page = Open(2);
  struct TCase {
    int Report;
    bool SelectQty, BillNorm, Items, Separately;
  };
  // Reports below 8 offer the entity or measure choice, the others the bill or norm quantity. In
  // both groups the statistics box depends on the single report: 0 has it and 2 does not, 8 has it
  // and 9 does not.
  const TCase cases[] = {{0, false, false, true, true}, {2, false, false, true, false},
                         {8, true, true, false, true},  {9, true, true, false, false},
                         {30, true, true, false, true}, {31, true, true, false, false}};
  for (const TCase& c : cases) {
    Form->ViewState().SetReportID(c.Report);
    Form->UpdateOptionControls();
    QApplication::processEvents();
    EXPECT_EQ(Form->Action("acSelectQty")->isVisible(), c.SelectQty) << c.Report;
    // isVisibleTo asks whether the button would show if the form did, so the answer does not
    // depend on the window's own state.
    EXPECT_EQ(Form->BillQtyButton()->isVisibleTo(Form), c.BillNorm) << c.Report;
    EXPECT_EQ(Form->EntityItemButton()->isVisibleTo(Form), c.Items) << c.Report;
    EXPECT_EQ(Form->StatisticCheck()->isVisibleTo(Form), c.Separately) << c.Report;
  }

  // Fit-to-pages: a count is stored and the project marked modified; bad texts refused.
  Form->ViewState().SetReportID(2);
  // Cleared first, so the flag seen below can only come from accepting the count.
  Project->SetModified(false);
  EXPECT_TRUE(Form->AcceptFitPageText(" 3 "));
  EXPECT_EQ(Form->ViewState().GetFitPageQty(2), 3);
  EXPECT_TRUE(Project->IsModified());
  // An empty text is refused quietly with false, while "abc" and "-1" raise an exception. Callers
  // have to handle both ways of refusal.
  EXPECT_FALSE(Form->AcceptFitPageText(""));
  try {
    Form->AcceptFitPageText("abc");
    ADD_FAILURE() << "no exception";
  } catch (const orva::EORVAAppException& e) {
    EXPECT_STREQ(e.what(), "非法整数值[abc]");
  }
  EXPECT_THROW(Form->AcceptFitPageText("-1"), orva::EORVAAppException);

  // setChecked emits toggled but not clicked, so the view state has to follow the button's state
  // and not just a mouse click.
  Form->NormQtyButton()->setChecked(true);
  EXPECT_FALSE(Form->ViewState().IsBillQtyForReport());
  Form->MeasureItemButton()->setChecked(true);
  EXPECT_TRUE(Form->ViewState().IsMeasureItem());
}

// The item and statistics options choose what the shown report holds: entity or measure
// items, one net difference or the increases and decreases apart.
TEST_F(ReportPreviewPage, ItemAndStatisticsOptionsChangeTheShownReport) {
  // Set before Open, because the first report is built while the page opens.
  Pool.Bill[1].IsMeasureItem = true;  // 矩形梁, 8 audited against 8.25 submitted
  auto page = Open();
  ASSERT_EQ(Form->ViewState().ReportID(), 0);
  // The texts of the shown report's pages, row by row.
  const auto shown = [&] {
    std::vector<std::string> rows;
    const auto& pages = Form->Space()->PageContainer();
    if (!pages) return rows;
    for (int i = 0; i < pages->PageCount(); ++i) {
      // Sorted maps put the cells in reading order whatever order the page stores them in. They
      // are made anew for each page, so equal row numbers on two pages do not merge.
      std::map<int, std::map<int, std::string>> cells;
      for (const auto& cell : pages->Page(i).Cells) cells[cell.Row][cell.Col] = cell.Text;
      for (const auto& [row, texts] : cells) {
        std::string line;
        // Each text is closed by a bar, so "|量差|" finds a whole cell and not a part of a longer
        // heading. A row has no bar in front, so such a pattern needs a column before it.
        for (const auto& [col, text] : texts) line += text + "|";
        rows.push_back(line);
      }
    }
    return rows;
  };
  const auto has = [](const std::vector<std::string>& rows, const std::string& part) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.find(part) != std::string::npos; });
  };
  struct TCase {
    const char* Step;
    std::function<void()> Do;
    bool Entity, Measure, Separate;
  };
  // The steps build on each other: each click starts from the state the previous one left. The
  // statistics box is clicked twice, on and then off, which ends in the opening state.
  const TCase cases[] = {
      {"opened", [] {}, true, false, false},
      {"措施项目", [&] { Form->MeasureItemButton()->click(); }, false, true, false},
      {"分开统计", [&] { Form->StatisticCheck()->click(); }, false, true, true},
      {"实体项目", [&] { Form->EntityItemButton()->click(); }, true, false, true},
      {"合并统计", [&] { Form->StatisticCheck()->click(); }, true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Step);
    c.Do();
    QApplication::processEvents();
    const auto rows = shown();
    ASSERT_FALSE(rows.empty()) << Form->Space()->LastError();
    EXPECT_EQ(has(rows, "矩形柱"), c.Entity);
    EXPECT_EQ(has(rows, "矩形梁"), c.Measure);
    EXPECT_EQ(has(rows, "|量差|"), !c.Separate);
    EXPECT_EQ(has(rows, "|审增量|审减量|"), c.Separate);
    // 矩形柱 12.5 against 12: an increase; 矩形梁 8 against 8.25: a decrease.
    EXPECT_EQ(has(rows, c.Separate ? "|12.50|12.00|0.50|0.00|" : "|12.50|12.00|0.50|"), c.Entity);
    // 8 - 8.25 = -0.25. Merged, the row shows the signed difference; apart, the increase is 0.00
    // and the decrease stands as a positive 0.25 in its own column.
    EXPECT_EQ(has(rows, c.Separate ? "|8.00|8.25|0.00|0.25|" : "|8.00|8.25|-0.25|"), c.Measure);
    if (const char* dir = std::getenv("REPORT_OPTIONS_SCREENSHOTS")) {
      Form->ApplyZoomText("100%");
      QApplication::processEvents();
      Form->grab().save(QString::fromUtf8(dir) + "/" + QString::fromUtf8(c.Step) + ".png");
    }
  }
  EXPECT_TRUE(Form->ViewState().IsStatisticQtySeparately() == false);
}

TEST_F(ReportPreviewPage, ARunEndMakesTheNextShowingRebuild) {
  auto page = Open();
  ASSERT_NE(Form->Service(), nullptr);
  // A copy, so it still holds the old sources after the rebuild.
  const auto before = Form->Service()->RegisteredDataSources();
  // The message only marks the report as outdated; the registered sources stay until the page is
  // next shown, which AfterActivate stands for below.
  page->HandleMessage(kMsgCompareResultChanged, 0, 0);
  EXPECT_TRUE(Form->Service()->NeedsRebuild());
  EXPECT_EQ(Form->Service()->RegisteredDataSources(), before);
  page->AfterActivate();
  EXPECT_FALSE(Form->Service()->NeedsRebuild());
  EXPECT_NE(Form->Service()->RegisteredDataSources()[0], before[0]);
}

TEST_F(ReportPreviewPage, WithoutReportDataThePageSaysWhy) {
  Project = lur::test::ProjectOf(lur::test::ComparisonModel());
  TVPQReportPageServices services = Services(0);
  // With no way to get a pool the form makes no report service and no pages, yet it can still be
  // shown.
  services.Pool = nullptr;
  TVPQReportPreviewForm form(Project, services);
  form.show();
  form.ShowPage();
  EXPECT_EQ(form.Service(), nullptr);
  EXPECT_EQ(form.Space()->PageContainer(), nullptr);
  if (const char* shot = std::getenv("REPORT_PAGE_SCREENSHOT_NODATA")) {
    form.resize(900, 600);
    QApplication::processEvents();
    form.grab().save(QString::fromUtf8(shot));
  }
}

TEST_F(ReportPreviewPage, ExportsToNewAndExistingWorkbooks) {
  // A difference a binary subtraction leaves noise in: 2.7258 - 3.6 = -0.8742000000000001.
  Pool.Bill[1].AuditQty = 2.7258;
  Pool.Bill[1].SubmittedQty = 3.6;
  auto page = Open();
  std::string chosen;
  orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
    dialog.SetFileName(chosen);
    return true;
  });
  chosen = Folder / "new.xlsx";
  Form->ExportToExcelFile();
  EXPECT_EQ(Dialogs->Shown.back(), kMsgExportSucceeded);
  // The hook still returns new.xlsx, so this adds to the workbook just written. The report's name
  // is already taken by its first sheet, and the second one gets "(2)" appended.
  Form->ExportToExistExcelFile();
  EXPECT_EQ(Dialogs->Shown.back(), kMsgExportSucceeded);
  TXlsWorkbook book;
  book.ReadFromFile(chosen);
  ASSERT_EQ(book.SheetCount(), 2);
  std::string name;
  Form->ViewState().GetReportName(name);
  EXPECT_EQ(book.Sheet(0).Name(), name);
  EXPECT_EQ(book.Sheet(1).Name(), name + "(2)");
  EXPECT_FALSE(book.Sheet(0).Empty());
  // The sheet reads as the preview: the report's name heads it, above the project line.
  for (int sheet = 0; sheet < 2; ++sheet) {
    const TXlsCell* title = book.Sheet(sheet).FindCell(0, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Text, name);
    // FindCell takes the column before the row: (0, 1) is the first cell of the second row, right
    // below the title.
    const TXlsCell* project = book.Sheet(sheet).FindCell(0, 1);
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->Text.starts_with("工程名称：")) << project->Text;
  }
  // The difference keeps a quantity's four decimals, not the noise of its subtraction.
  bool found = false;
  book.Sheet(0).ForEachCell([&](std::int32_t, std::int32_t, const TXlsCell& cell) {
    // The tolerance finds the cell with or without the noise, and the exact comparison inside then
    // tells the two apart. With the exact value as the search condition, a noisy cell would merely
    // go unfound.
    if (cell.Kind == TXlsCellKind::Float && std::fabs(cell.Number + 0.8742) < 1e-9) {
      found = true;
      EXPECT_EQ(cell.Number, -0.8742);
    }
  });
  EXPECT_TRUE(found);

  // The checks of an existing workbook, in their order.
  const std::string old = Folder.Write("old.xls", "x");
  struct TCase {
    std::string File;
    std::string Message;
  };
  std::vector<TCase> cases = {
      {Folder / "missing.xlsx", "文件[" + Folder / "missing.xlsx" + "]不存在！"},
      {old, "文件[" + old + "]不是Excel文件!"}};
  // Root reads and writes files whatever their permission bits, so these two cases can only be
  // produced by an ordinary user.
  if (::getuid() != 0) {
    // Mode 0200 leaves the file writable but unreadable, which the page reports as already open.
    // Mode 0400 below is the reverse, readable but not writable, and is reported as read-only.
    const std::string locked = Folder.Write("locked.xlsx", "x");
    ::chmod(locked.c_str(), 0200);
    cases.push_back({locked, "文件[" + locked + "]已经被打开!"});
    const std::string readOnly = Folder.Write("ro.xlsx", "x");
    ::chmod(readOnly.c_str(), 0400);
    cases.push_back({readOnly, "文件[" + readOnly + "]只读!"});
  }
  for (const TCase& c : cases) {
    chosen = c.File;
    Form->ExportToExistExcelFile();
    EXPECT_EQ(Dialogs->Shown.back(), c.Message);
  }
}

}  // namespace
}  // namespace report::gui
