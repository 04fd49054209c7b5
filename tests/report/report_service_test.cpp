/*
 * Drives TVPQReportService from report id to preview page, report file and workbook, with fakes in
 * place of the window, the rules and the quantity pool. The view state chooses the report and its
 * options; the service loads the template, builds store and parameters, and hands them to
 * TFakeSpace, whose Run builds real pages. The tests then compare page texts, titles and recorded
 * calls. Tests that look at pages or export must show a report first, because the space holds
 * nothing until then.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "base/file_utils.h"
#include "base/test_temp_folder.h"
#include "comparison_fixture.h"
#include "framework/app_exceptions.h"
#include "report/lur_engine.h"
#include "report/lur_template.h"
#include "report/report_builder.h"
#include "report/vpq_report_service.h"
#include "report/workbook.h"

namespace lur::test {
namespace {

namespace fs = std::filesystem;

// Builds the pages as the report space does, without a window; records what it was given.
class TFakeSpace : public ILURReportSpace {
 public:
  void SetMetaData(std::shared_ptr<ILURMetaData> meta) override {
    Calls.push_back("meta");
    Meta = std::move(meta);
  }
  void SetDataStore(std::shared_ptr<ILURDataStore> store) override {
    Calls.push_back("store");
    Store = std::move(store);
  }
  void SetParams(std::shared_ptr<ILURParameters> params) override {
    Calls.push_back("params");
    Params = std::move(params);
  }
  bool HasPreview() const override { return true; }
  void SetPreviewTitle(const std::string& title) override { Title = title; }
  // Uses the real page builder on whatever was set last, so template, store and parameters must
  // arrive before this call. Pages stays available for Rows afterwards.
  bool Run() override {
    Calls.push_back("run");
    auto builder = LUREngineUtils::GetEngine("")->CreatePageBuilder();
    builder->SetTemplate(Meta);
    builder->SetDataStore(Store);
    builder->SetParameters(Params);
    Pages = builder->CreatePageContainer();
    return builder->Build(*Pages);
  }
  std::string LastError() const override { return {}; }
  void SetZoom(int percent) override { Zoom = percent; }
  void BeginProgress(int) override { Calls.push_back("progress"); }
  void EndProgress() override { Calls.push_back("done"); }
  // Name and reason are joined as "name: reason", which lets a test check both with one search.
  // Nothing in this class empties Failure again.
  void ShowFailure(const std::string& name, const std::string& reason) override {
    Failure = name + ": " + reason;
  }
  // Page 0 as rows of cell texts.
  std::vector<std::vector<std::string>> Rows() const {
    // The map puts the rows in order whatever the order of the cells. A row grows only to its
    // rightmost cell: one with just column 0 gives one text, one reaching column 6 gives seven,
    // with empty texts for gaps. Row numbers without cells leave no entry in the result.
    std::map<int, std::vector<std::string>> rows;
    for (auto& cell : Pages->Page(0).Cells) {
      auto& row = rows[cell.Row];
      if (static_cast<int>(row.size()) <= cell.Col) row.resize(cell.Col + 1);
      row[cell.Col] = cell.Text;
    }
    std::vector<std::vector<std::string>> out;
    for (auto& [index, row] : rows) out.push_back(row);
    return out;
  }

  std::vector<std::string> Calls;
  std::shared_ptr<ILURMetaData> Meta;
  std::shared_ptr<ILURDataStore> Store;
  std::shared_ptr<ILURParameters> Params;
  std::shared_ptr<ILURPageContainer> Pages;
  std::string Title, Failure;
  int Zoom = 0;
};

class ComparisonReports : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = ComparisonModel();
    Rules = std::make_shared<TFakeRules>();
    State = std::make_shared<TVPQReportViewStateService>(Model, 0, Rules, SysInfo());
    State->SetTemplateFolder(ShippedTemplateFolder());
    // The service gets the pool through a callback and the space as a plain pointer. Both are
    // members declared before Service, so they outlive it.
    Service = std::make_unique<TVPQReportService>(
        ProjectOf(Model), State, &Space, [this] { return &Pool; }, SysInfo());
  }
  // Loaded at the first call and shared by the tests of this process, so a test must not change
  // it.
  static std::shared_ptr<IZEBModel> SysInfo() {
    static auto model = ShippedSysInfo();
    return model;
  }
  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<TFakeRules> Rules;
  std::shared_ptr<TVPQReportViewStateService> State;
  TFakePool Pool;
  TFakeSpace Space;
  std::unique_ptr<TVPQReportService> Service;
};

TEST_F(ComparisonReports, BillReportGetsItsStoreParametersAndPage) {
  State->SetReportID(0);
  Service->ShowReport();
  ASSERT_TRUE(Space.Failure.empty()) << Space.Failure;
  // Template, store and parameters are complete before progress begins, and progress encloses only
  // the run.
  EXPECT_EQ(Space.Calls,
            (std::vector<std::string>{"meta", "store", "params", "progress", "run", "done"}));
  ASSERT_EQ(Space.Store->Count(), 1);
  EXPECT_EQ(Space.Store->Item(0).second, "Work");
  // The registered list has a fixed order, bill, norm, element; the store entry has the template's
  // name "Work" while the source keeps its own.
  EXPECT_EQ(Space.Store->Item(0).first, Service->RegisteredDataSources()[0]);
  EXPECT_EQ(Space.Store->Item(0).first->Name(), "BillWorkCompareReportQty");

  std::vector<std::string> names;
  for (int i = 0; i < Space.Params->Count(); ++i) names.push_back(Space.Params->Item(i).Name());
  EXPECT_EQ(names, (std::vector<std::string>{"IsBillQtyForReport", "CurElementTypeID",
                                             "IsMeasureItem", "IsStatisticQtySeparately",
                                             "RBX_ProjectName", "RBX_OnlyOneRegion",
                                             "RBX_ProjectDate", "RBX_AddtionalTitle"}));
  EXPECT_EQ(Space.Params->Find("RBX_ProjectName")->Value(), base::Variant("示例对比工程"));
  EXPECT_EQ(Space.Params->Find("RBX_ProjectDate")->Value(), base::Variant("2026-12-01"));
  EXPECT_EQ(Space.Params->Find("RBX_OnlyOneRegion")->Value(), base::Variant(true));
  EXPECT_EQ(Space.Title, "清单工程量对比表");
  EXPECT_EQ(Space.Zoom, 100);

  using Row = std::vector<std::string>;
  // The last column is audited minus submitted quantity: 12.50 - 12.00 = 0.50 and 8.00 - 8.25 =
  // -0.25. The project line has a single cell, so its row is one text long.
  EXPECT_EQ(
      Space.Rows(),
      (std::vector<Row>{{"工程名称：示例对比工程"},
                        {"序号", "编码", "项目名称", "单位", "审核工程量", "送审工程量", "量差"},
                        {"1", "010502001001", "矩形柱\r\n  C30", "m3", "12.50", "12.00", "0.50"},
                        {"2", "010503002001", "矩形梁", "m3", "8.00", "8.25", "-0.25"}}));
}

TEST_F(ComparisonReports, ElementReportShowsTheChosenHalfOfTheRows) {
  State->SetReportID(8);
  Service->ShowReport();
  ASSERT_TRUE(Space.Failure.empty()) << Space.Failure;
  ASSERT_EQ(Space.Store->Count(), 1);
  EXPECT_EQ(Space.Store->Item(0).first, Service->RegisteredDataSources()[2]);
  EXPECT_EQ(Space.Store->Item(0).first->Name(), "EntCompareReportQty");
  using Row = std::vector<std::string>;
  auto rows = Space.Rows();
  // Two heading rows come first, so the quantities start at index 2.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], (Row{"梁", "体积", "m3", "8.00", "8.25", "-0.25"}));
  EXPECT_EQ(rows[3], (Row{"柱", "体积", "m3", "12.50", "12.00", "0.50"}));

  // Norm quantities, one type outside the report's set and one hidden quantity.
  State->SetBillQtyForReport(false);
  Service->ShowReport();
  rows = Space.Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], (Row{"梁", "体积", "m3", "8.10", "8.20", "-0.10"}));
  EXPECT_EQ(rows[3], (Row{"柱", "模板面积", "m3", "40.00", "41.00", "-1.00"}));
  // Between them the two rule settings remove both remaining rows: one drops an element type, the
  // other a quantity by its name.
  Rules->OutsideTypes = {15};
  Rules->HiddenQty = {"模板面积"};
  Service->ShowReport();
  EXPECT_EQ(Space.Rows().size(), 2u);  // headings only
  EXPECT_FALSE(Pool.Ent[2].Field3);    // the row test writes the shown flag
}

TEST_F(ComparisonReports, ReportsSharingATemplateDifferInFitPagesAndTitle) {
  State->SetReportID(2);
  auto first = Service->GetMetaData();
  // GetMetaData sets the preview title without a showing, so the first title is kept before the
  // second call replaces it.
  auto firstTitle = Space.Title;
  State->SetReportID(3);
  auto second = Service->GetMetaData();
  // Read after the second load, so this also shows that loading report 3 left the template object
  // of report 2 as it was.
  EXPECT_EQ(LURFitPageQty(*first), 2);
  EXPECT_EQ(LURFitPageQty(*second), 1);
  EXPECT_EQ(firstTitle, "清单工程量审定表");
  EXPECT_EQ(Space.Title, "定额工程量审定表");
  EXPECT_EQ(first->Cells().size(), second->Cells().size());
}

TEST_F(ComparisonReports, EveryShippedReportBuilds) {
  for (int id = 0; id < 32; ++id) {
    State->SetReportID(id);
    // A failure text stays until it is cleared, and would otherwise be counted against the reports
    // after it.
    Space.Failure.clear();
    Service->ShowReport();
    EXPECT_TRUE(Space.Failure.empty()) << "report " << id << ": " << Space.Failure;
    EXPECT_GE(Space.Pages->PageCount(), 1) << "report " << id;
  }
}

TEST_F(ComparisonReports, FailuresAreShownNeverRaised) {
  State->SetReportID(99);  // no template row
  EXPECT_NO_THROW(Service->ShowReport());
  EXPECT_NE(Space.Failure.find("没有模板"), std::string::npos) << Space.Failure;

  State->SetReportID(0);
  State->SetTemplateFolder("/nonexistent/");
  Space.Failure.clear();
  // The title with its colon shows that a failure after the template row was found is reported
  // under the report's name, here for a template folder that does not exist.
  EXPECT_NO_THROW(Service->ShowReportEx(1));
  EXPECT_NE(Space.Failure.find("清单工程量对比表: "), std::string::npos) << Space.Failure;
}

TEST_F(ComparisonReports, ExportWritesTheReportIntoTheGivenFolder) {
  State->SetReportID(8);
  // The process id keeps test processes running at the same time out of each other's folder.
  auto folder = fs::temp_directory_path() / ("xrf_service_" + std::to_string(getpid()));
  fs::create_directories(folder);
  auto path = Service->ExportReportData(folder.string());
  // The file takes its name from the report title, and the call returns the full path.
  EXPECT_EQ(path, (folder / "主体结构构件工程量对比表.xrf").string());
  auto file = ReadReportFile(path);
  ASSERT_EQ(file.DataStore->Count(), 1);
  EXPECT_EQ(file.DataStore->Item(0).second, "Ent");
  // Reading the file back finds the same two element rows that the preview of report 8 shows.
  EXPECT_EQ(file.DataStore->Item(0).first->RecordCount(), 2);
  fs::remove_all(folder);
  // Export hands the error to its caller, whereas ShowReport turns it into a shown failure.
  State->SetReportID(99);
  EXPECT_THROW(Service->ExportReportData(folder.string()), ELUREngine);
}

// Slash and backslash both separate, and only the last part counts: "a\\b\\c.lur" gives "c.lur". A
// null Bare marks names whose last part is empty or "..", which are refused with an exception.
TEST(ReportFileNames, NamesFromDataAreReducedToBareFileNames) {
  struct {
    const char* Name;
    const char* Bare;
  } cases[] = {{"表.lur", "表.lur"},
               {"../../etc/passwd", "passwd"},
               {"a\\b\\c.lur", "c.lur"},
               {"..", nullptr},
               {"", nullptr},
               {"x/..", nullptr}};
  for (auto c : cases) {
    if (c.Bare)
      EXPECT_EQ(BareFileName(c.Name), c.Bare);
    else
      EXPECT_THROW(BareFileName(c.Name), ELUREngine) << c.Name;
  }
}

TEST_F(ComparisonReports, ReportsExportToNewAndExistingWorkbooks) {
  // Quantities whose shown difference (-0.60) is not the difference of the shown values.
  Pool.Bill[1].AuditQty = 8.004;
  Pool.Bill[1].SubmittedQty = 8.606;
  State->SetReportID(0);
  Service->ShowReport();
  ASSERT_TRUE(Space.Failure.empty()) << Space.Failure;
  EXPECT_EQ(Space.Rows()[3][6], "-0.60");
  TTestTempFolder folder;
  const std::string file = folder / "报表.xlsx";
  auto exporter = LUREngineUtils::GetEngine("")->CreateExporter();
  // The exporter gets the very objects the preview used, so page and sheet can be compared cell by
  // cell.
  exporter->SetTemplate(Space.Meta);
  exporter->SetDataStore(Space.Store);
  exporter->SetParameters(Space.Params);
  auto context = LUREngineUtils::GetEngine("")->CreateContext();
  context->ReportName() = Space.Title;
  exporter->SetContext(context);
  // Only path and type change between the exports below.
  const auto text = [&](const std::string& path, const std::string& type) {
    return "provider=excelwriter; path=" + path + "; option=ignore; type=" + type;
  };
  // The second export goes to the file the first one made, so it must add a sheet and give it
  // another name, "(2)".
  ASSERT_TRUE(exporter->Export(text(file, "new")));
  ASSERT_TRUE(exporter->Export(text(file, "append")));

  report::TXlsWorkbook book;
  book.ReadFromFile(file);
  ASSERT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(book.Sheet(0).Name(), "清单工程量对比表");
  EXPECT_EQ(book.Sheet(1).Name(), "清单工程量对比表(2)");
  // The report's name heads the sheet across the page's width, as the preview heads a page.
  const report::TXlsSheet& sheet = book.Sheet(1);
  // FindCell takes the column first. The title occupies sheet row 0, so page row n lies in sheet
  // row n + 1: the second bill item, page row 3, is found in row 4.
  EXPECT_EQ(sheet.FindCell(0, 0)->Text, Space.Title);
  EXPECT_TRUE(sheet.FindCell(0, 0)->Format.Bold);
  // The page's cells below it: texts stay texts (codes keep their zeros), quantities are
  // numbers.
  EXPECT_EQ(sheet.FindCell(0, 1)->Text, Space.Rows()[0][0]);
  EXPECT_EQ(sheet.FindCell(0, 3)->Kind, report::TXlsCellKind::Integer);
  EXPECT_EQ(sheet.FindCell(1, 3)->Text, "010502001001");
  EXPECT_EQ(sheet.FindCell(2, 4)->Text, "矩形梁");
  // Quantities keep their digits, shown with the report's two decimals; the difference is
  // the quantities' (-0.602), not the binary subtraction's -0.6019999999999994.
  for (const auto& [col, value] : {std::pair{4, 8.004}, {5, 8.606}, {6, -0.602}}) {
    const report::TXlsCell& cell = *sheet.FindCell(col, 4);
    EXPECT_EQ(cell.Kind, report::TXlsCellKind::Float) << col;
    // Compared exactly on purpose: a tolerance would also accept the binary remainder.
    EXPECT_EQ(cell.Number, value) << col;
    EXPECT_EQ(cell.Format.NumFormat, "0.00") << col;
  }
  // The name with its features below wraps in a row high enough for both lines.
  EXPECT_EQ(sheet.FindCell(2, 3)->Text, "矩形柱\n  C30");
  EXPECT_TRUE(sheet.FindCell(2, 3)->Format.Wrap);
  // Row 3 holds the two-line text and row 4 a single line, so the factor is 2 * 0.75 = 1.5 times
  // the one-line height.
  EXPECT_GE(sheet.Rows().at(3).Height, 2 * sheet.Rows().at(4).Height * 0.75);
  EXPECT_GT(sheet.Rows().at(3).Height, sheet.Rows().at(4).Height);

  // Appending needs an existing workbook; a file that is none stays as it was.
  EXPECT_THROW(exporter->Export(text(folder / "missing.xlsx", "append")), ELUREngine);
  const std::string other = folder.Write("other.xlsx", "not a workbook");
  EXPECT_THROW(exporter->Export(text(other, "append")), base::Exception);
  EXPECT_EQ(TTestTempFolder::Read(other), "not a workbook");
}

TEST_F(ComparisonReports, ShowingsRefreshTheSourcesAndARunReplacesThem) {
  // Holding the old list keeps its sources alive, so a new source cannot reuse an old address and
  // the pointer comparisons below are meaningful.
  auto before = Service->RegisteredDataSources();
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[1]->Name(), "NormWorkCompareReportQty");
  Service->ShowReport();
  Service->ShowReport();
  EXPECT_EQ(Service->RegisteredDataSources(), before);
  // Each showing refreshes all three kinds, although the chosen report uses only one of them.
  EXPECT_EQ(Pool.BillRebuilds, 2);
  EXPECT_EQ(Pool.NormRebuilds, 2);
  EXPECT_EQ(Pool.EntRefreshes, 2);

  // The request lasts for one showing, which clears it and puts new sources in the same places
  // under the same names.
  Service->SetNeedsRebuild(true);
  Service->ShowReport();
  EXPECT_FALSE(Service->NeedsRebuild());
  auto after = Service->RegisteredDataSources();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(after[i], before[i]);
    EXPECT_EQ(after[i]->Name(), before[i]->Name());
  }
  EXPECT_EQ(Pool.BillRebuilds, 2);  // new tables over the current rows, no recomputation
}

TEST(ComparisonReportService, NeedsAProjectAndAPool) {
  auto model = ComparisonModel();
  auto state = std::make_shared<TVPQReportViewStateService>(model, 0);
  try {
    // Project and pool are both null here, so "Bad Project" also shows that the project is checked
    // first.
    TVPQReportService service(
        nullptr, state, nullptr, [] { return nullptr; }, ShippedSysInfo());
    FAIL();
  } catch (const orva::EORVAAppException& e) {
    EXPECT_STREQ(e.what(), "Bad Project");
  }
  // With a project given the refusal is an ELUREngine, again from the constructor and not from a
  // later showing.
  EXPECT_THROW(TVPQReportService(
                   ProjectOf(model), state, nullptr, [] { return nullptr; }, ShippedSysInfo()),
               ELUREngine);
}

}  // namespace
}  // namespace lur::test
