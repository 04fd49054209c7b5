/*
 * Drives the report space widget through what a user does with it: calls before it has a window, a
 * built report, a report that cannot be shown, and printing to PDF. The fixture feeds a pool of
 * bill rows to the report service. State chooses the report id, ShowReport builds that report into
 * Space, and the checks read pages, messages and navigation state back from Space and its preview.
 * The preview exists only after the space has been shown, so show() comes before the first use of
 * it. The last test does without the service and runs a space on a small template and data store
 * of its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPrinter>
#include <filesystem>
#include <regex>

#include "base/file_utils.h"
#include "report/comparison_fixture.h"
#include "report/gui/report_space.h"
#include "report/gui/test_app.h"
#include "report/lur_engine.h"
#include "report/lur_page_builder.h"
#include "report/lur_zeb_data_source.h"
#include "report/vpq_report_service.h"

namespace lur::test {
namespace {

namespace fs = std::filesystem;

using report_gui_test::App;

// Pages of a PDF file: its page objects.
int PdfPageCount(const std::string& path) {
  auto bytes = base::ReadFileBytes(path);
  // The trailing [^s] keeps the page tree out of the count: "/Type /Page" followed by a slash or
  // line break matches, "/Type /Pages" does not. The search needs page dictionaries written as
  // plain text; compressed object streams would hide them.
  std::regex page("/Type\\s*/Page[^s]");
  return static_cast<int>(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page),
                                        std::sregex_iterator()));
}

// A comparison report page: view state, report service and report space over a pool of
// many bill rows.
class ReportSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt widgets need the application object, so it has to exist before Space is made.
    App();
    // Adds 93 rows to those the pool starts with. Where i is divisible by 3, in 31 of them, the
    // row gets a feature text and becomes taller on the page. The two quantities of a row differ
    // by 0.25.
    for (int i = 2; i < 95; ++i)
      Pool.Bill.push_back(BillRow(i, "0105" + std::to_string(10000000 + i),
                                  "构件" + std::to_string(i), i % 3 ? "" : "C30 商品混凝土",
                                  i * 1.5, i * 1.5 - 0.25));
    Model = ComparisonModel();
    State = std::make_shared<TVPQReportViewStateService>(Model, 0, std::make_shared<TFakeRules>(),
                                                         ShippedSysInfo());
    State->SetTemplateFolder(ShippedTemplateFolder());
    Space = std::make_unique<gui::TORVAReportSpace>();
    Space->resize(900, 700);
    // The service gets a plain pointer to Space and a callback that hands out Pool, so both must
    // outlive it. Service is declared last and is therefore destroyed first.
    Service = std::make_unique<TVPQReportService>(
        ProjectOf(Model), State, Space.get(), [this] { return &Pool; }, ShippedSysInfo());
  }
  TFakePool Pool;
  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<TVPQReportViewStateService> State;
  std::unique_ptr<gui::TORVAReportSpace> Space;
  std::unique_ptr<TVPQReportService> Service;
};

TEST_F(ReportSpace, BeforeItsWindowNavigationDoesNothingAndHandlersWait) {
  int scaled = 0;
  Space->SetOnScaleChanged([&] { ++scaled; });
  Space->NextPage();
  Space->LastPage();
  Space->ZoomIn();
  Space->Print();
  // Without pages both ends hold at once, and the index -1 says that no page is current.
  EXPECT_TRUE(Space->IsFirstPage());
  EXPECT_TRUE(Space->IsLastPage());
  EXPECT_EQ(Space->PageIndex(), -1);
  EXPECT_EQ(Space->Zoom(), 100);
  EXPECT_EQ(Space->Preview(), nullptr);
  ASSERT_TRUE(Space->OnScaleChanged());
  Space->OnScaleChanged()();
  EXPECT_EQ(scaled, 1);
  // Nothing has been set to build yet, so the run fails through its return value and leaves the
  // reason in LastError.
  EXPECT_FALSE(Space->Run());
  EXPECT_FALSE(Space->LastError().empty());

  Space->show();
  ASSERT_NE(Space->Preview(), nullptr);
  EXPECT_EQ(Space->Preview()->ZoomMode(), gui::TLURZoomMode::Fit);
  // Showing the space may already have called the handler, so only the increase is checked.
  int before = scaled;
  Space->SetZoom(150);
  EXPECT_EQ(scaled, before + 1);  // the stored handler reached the preview
  EXPECT_EQ(Space->Zoom(), 150);
}

TEST_F(ReportSpace, BuiltReportNavigatesAndPrintsEveryPageToPdf) {
  Space->show();
  int pageChanges = 0;
  Space->SetOnPageChanged([&] { ++pageChanges; });
  State->SetReportID(0);
  Service->ShowReport();
  ASSERT_TRUE(Space->Preview()->Message().isEmpty()) << Space->Preview()->Message().toStdString();
  auto pages = Space->PageContainer();
  ASSERT_NE(pages, nullptr);
  // 95 bill rows below the title and the column heads, on pages as high as 40 plain rows:
  // rows with features below their names are taller, so four pages.
  ASSERT_EQ(pages->PageCount(), 4);
  int rows = 0;
  for (int i = 0; i < pages->PageCount(); ++i) {
    rows += pages->Page(i).RowCount;
    EXPECT_LE(pages->Page(i).Height, 40 * lur::kLURRowHeight + 1e-6) << i;
  }
  // 97 is the 95 bill rows plus one title row and one column head row, so neither is repeated on
  // the later pages.
  EXPECT_EQ(rows, 97);
  EXPECT_EQ(Space->Zoom(), 100);
  EXPECT_EQ(Space->Preview()->Title(), "清单工程量对比表");
  EXPECT_FALSE(Space->ProgressPanelVisible());

  EXPECT_TRUE(Space->IsFirstPage());
  EXPECT_FALSE(Space->IsLastPage());
  Space->NextPage();
  EXPECT_EQ(Space->PageIndex(), 1);
  Space->LastPage();
  EXPECT_TRUE(Space->IsLastPage());
  // Four pages have the indexes 0 to 3: a step past the last one stays at 3, and the target -5
  // below ends on page 0.
  Space->NextPage();
  EXPECT_EQ(Space->PageIndex(), 3);
  Space->GoToPage(-5);
  EXPECT_TRUE(Space->IsFirstPage());
  EXPECT_GE(pageChanges, 3);
  Space->SetPageLayout(2, 1);
  EXPECT_EQ(Space->Preview()->PagesAcross(), 2);

  // Runs only when the variable names a file. processEvents lets pending layout and painting
  // happen before the grab.
  if (const char* shot = std::getenv("REPORT_SPACE_SCREENSHOT")) {
    Space->SetZoom(60);
    QApplication::processEvents();
    Space->grab().save(QString::fromUtf8(shot));
  }

  // The process id keeps test runs going on at the same time from writing to one file.
  auto pdf = (fs::temp_directory_path() / ("report_" + std::to_string(getpid()) + ".pdf")).string();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  ASSERT_TRUE(Space->Preview()->PrintTo(printer));
  EXPECT_EQ(PdfPageCount(pdf), pages->PageCount());
  fs::remove(pdf);
}

TEST_F(ReportSpace, ElementReportPrintsToPdf) {
  Space->show();
  State->SetReportID(13);
  Service->ShowReport();
  ASSERT_NE(Space->PageContainer(), nullptr) << Space->Preview()->Message().toStdString();
  if (const char* shot = std::getenv("REPORT_SPACE_SCREENSHOT_ENT")) {
    QApplication::processEvents();
    Space->grab().save(QString::fromUtf8(shot));
  }
  auto pdf = (fs::temp_directory_path() / ("ent_" + std::to_string(getpid()) + ".pdf")).string();
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  ASSERT_TRUE(Space->Preview()->PrintTo(printer));
  EXPECT_EQ(PdfPageCount(pdf), Space->PageContainer()->PageCount());
  fs::remove(pdf);
}

TEST_F(ReportSpace, AReportThatCannotBeShownSaysWhyInsteadOfOldPages) {
  Space->show();
  State->SetReportID(0);
  Service->ShowReport();
  ASSERT_NE(Space->PageContainer(), nullptr);
  State->SetReportID(99);
  EXPECT_NO_THROW(Service->ShowReport());
  EXPECT_EQ(Space->PageContainer(), nullptr);
  EXPECT_EQ(Space->Preview()->PageCount(), 0);
  EXPECT_TRUE(Space->Preview()->Message().contains(QStringLiteral("没有模板")))
      << Space->Preview()->Message().toStdString();
  EXPECT_TRUE(Space->IsFirstPage());
  EXPECT_TRUE(Space->IsLastPage());

  // A template that cannot be built: the build error is shown.
  auto meta = LUREngineUtils::GetEngine("")->CreateMetaData();
  meta->LoadFromString(R"(<LURReport version="1" dataSource="Missing"><Matrix rows="1" cols="1">
      <Cell row="0" col="0" text="=Name" expand="list"/></Matrix></LURReport>)",
                       "bad.lur");
  Space->SetMetaData(meta);
  // Loading the template raised nothing. The failure appears here, as false with a message, and
  // the progress panel must not stay open after it.
  EXPECT_FALSE(Space->Run());
  EXPECT_FALSE(Space->LastError().empty());
  EXPECT_FALSE(Space->ProgressPanelVisible());
}

// Records what the progress panel showed while the pages were built.
class TWatchedSpace : public gui::TLURReportSpace {
 public:
  void DoProgress(const std::string& text, bool finished) override {
    // The base call comes first because it updates the panel; asking for its visibility earlier
    // would see the state of the previous call.
    TLURReportSpace::DoProgress(text, finished);
    Texts.push_back(text);
    // One visible moment is enough, so the flag is set and never cleared. The finishing call does
    // not count, as the panel may be hidden by then.
    if (!finished) ShownWhileBuilding |= ProgressPanelVisible();
  }
  std::vector<std::string> Texts;
  bool ShownWhileBuilding = false;
};

TEST(ReportSpaceProgress, PanelShowsWhileBuildingAndHidesAfter) {
  App();
  TWatchedSpace space;
  space.show();
  auto engine = LUREngineUtils::GetEngine("");
  auto meta = engine->CreateMetaData();
  meta->LoadFromString(R"(<LURReport version="1" dataSource="Parts"><Page rowsPerPage="2"/>
      <Matrix rows="1" cols="1"><Cell row="0" col="0" text="=Name" expand="list"/></Matrix>
      </LURReport>)",
                       "parts.lur");
  auto store = engine->CreateDataStore();
  auto model = PartModel();
  // The name given to the store has to be the one in the template's dataSource, here Parts.
  store->Add(std::make_shared<TLURZEBDataSource>(model->FindTable("DB", "Part")->View("")),
             "Parts");
  space.SetMetaData(meta);
  space.SetDataStore(store);
  int before = 0, after = 0;
  space.OnBeforeBuild = [&](gui::TLURReportSpace&) { ++before; };
  space.OnAfterBuild = [&](gui::TLURReportSpace&) { ++after; };
  ASSERT_TRUE(space.Run()) << space.LastError();
  EXPECT_EQ(space.PageContainer()->PageCount(), 2);
  EXPECT_TRUE(space.ShownWhileBuilding);
  EXPECT_FALSE(space.ProgressPanelVisible());
  EXPECT_FALSE(space.Texts.empty());
  // Two pages were built, yet each hook ran once: they belong to the run, not to a page.
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace lur::test
