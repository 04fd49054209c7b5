/*
 * Checks the classified cross table from hand-written rows to the finished page, then which kinds
 * of report are built and exported. The rows go into a data store under a fixed table name, a
 * template is filled for the wanted terms and number of quantities, and the page builder joins the
 * two; the tests compare the page's lines, merged cells and styles. The last tests run the whole
 * report without any quantities, since there it is the project's bid mode that matters.
 */
#include "report/classified_qty_report.h"

#include <gtest/gtest.h>

#include "base/test_temp_folder.h"
#include "report/lur_engine.h"
#include "report/lur_mxt_data_source.h"
#include "report/lur_template.h"
#include "report/page_text.h"
#include "report/work_qty_fixture.h"
#include "report/workbook.h"

namespace lur::test {
namespace {

// Makes each number a double, even when an int is passed, so the numeric cells of the rows share
// one type.
base::Variant ClassifiedNum(double v) {
  return base::Variant(v);
}

// Rows of the classified temporary table, written by hand.
class TClassifiedHandRows : public TBaseData {
 public:
  // The base gets no source of its own, as the cells come from FRows. BuildFields reads FNames, so
  // it runs in the body, after the members are set.
  TClassifiedHandRows(std::vector<std::string> fields, std::vector<std::vector<base::Variant>> rows)
      : TBaseData(nullptr, nullptr), FNames(std::move(fields)), FRows(std::move(rows)) {
    BuildFields();
  }
  int RowCount() const override { return static_cast<int>(FRows.size()); }
  // Fields are added in the order of FNames, so a field's position is also its column in FRows.
  // They are all declared as text, though many cells hold numbers.
  void BuildFields() override {
    for (auto& name : FNames)
      FFields.push_back(std::make_unique<TReportField>(name, kLURTypeText, name));
  }
  // There is no range check: each row needs as many cells as there are names, in the same order.
  base::Variant GetCellValue(int row, int column) const override { return FRows[row][column]; }

 private:
  std::vector<std::string> FNames;
  std::vector<std::vector<base::Variant>> FRows;
};

// The data store and the template both use this name; the template finds its rows through it, so
// the two must agree.
constexpr const char* kClassifiedT = "ClassifiedEDOQtyTempTable";

// Builds one page from the rows. The returned page belongs to the container stored in pages, so
// the caller must keep that pointer for as long as it reads the page.
const TLURPage& BuildClassified(std::shared_ptr<ILURPageContainer>& pages,
                                std::unique_ptr<TClassifiedHandRows> rows,
                                const std::vector<TClassifiedTerm>& terms, int maxQty,
                                bool composite) {
  auto engine = LUREngineUtils::GetEngine("");
  auto store = engine->CreateDataStore();
  // Has to be read here, because the next step moves the rows away.
  const bool empty = rows->RowCount() == 0;
  store->Add(std::make_shared<TLURMXTDataSource>(std::move(rows), kClassifiedT), "", 0);
  auto meta = std::make_shared<TLURMetaData>();
  FillClassifiedTemplate(*meta, kClassifiedT, terms, maxQty, composite, empty);
  // Limits this large keep everything on a single page, which the page count below checks and the
  // return of page 0 relies on.
  meta->PageSettings().MaxRowsPerPage = 100000;
  meta->PageSettings().MaxPageWidth = 1e9;
  auto builder = engine->CreatePageBuilder();
  builder->SetDataStore(store);
  builder->SetTemplate(meta);
  builder->SetParameters(engine->CreateParameters());
  pages = builder->CreatePageContainer();
  EXPECT_TRUE(builder->Build(*pages));
  EXPECT_EQ(pages->PageCount(), 1);
  return pages->Page(0);
}

// Walls on two floors in two materials, three quantities each; floor 2 sorts by its index
// before floor 10 although its name comes after.
std::unique_ptr<TClassifiedHandRows> ClassifiedWalls() {
  std::vector<std::vector<base::Variant>> rows;
  // Adds three rows per wall, one for each quantity, with the cells in the order of the field
  // names listed at the end.
  auto wall = [&rows](const char* floor, int floorIndex, const char* material, double mj, double tj,
                      double cd) {
    const std::pair<const char*, double> qty[] = {
        {"面积(m2)", mj}, {"体积(m3)", tj}, {"长度(m)", cd}};
    // QtyIndex runs from 1 to 3 and decides the column in which a quantity is shown.
    for (int i = 0; i < 3; ++i)
      rows.push_back({floor, ClassifiedNum(floorIndex), material, qty[i].first,
                      ClassifiedNum(i + 1), ClassifiedNum(qty[i].second), ClassifiedNum(1)});
  };
  // The fourth wall repeats the floor and material of the first, so their values must be summed
  // into one line: 10 + 0.5 gives 10.5. The floors are mixed on purpose to test the sorting.
  wall("第2层", 2, "砖", 10, 2.4, 6);
  wall("第10层", 10, "砖", 5, 1.2, 3);
  wall("第2层", 2, "混凝土", 4, 1, 2);
  wall("第2层", 2, "砖", 0.5, 0.12, 1);
  return std::make_unique<TClassifiedHandRows>(
      std::vector<std::string>{"FloorID", "FloorIndex", "Material", "QtyCode", "QtyIndex",
                               "QtyValue", "QtyNeedSum"},
      std::move(rows));
}

TEST(ClassifiedTemplate, FlatTwoTermsThreeQuantities) {
  std::shared_ptr<ILURPageContainer> pages;
  const auto& page = BuildClassified(pages, ClassifiedWalls(),
                                     {{"楼层", "FloorID"}, {"材质", "Material"}}, 3, false);
  // Hand-summed: floor 2 brick 10 + 0.5, 2.4 + 0.12, 6 + 1; materials in name order.
  EXPECT_EQ(PageLines(page), (std::vector<std::string>{
                                 "分类条件||工程量||",
                                 "||||",
                                 "楼层|材质|面积(m2)|体积(m3)|长度(m)",
                                 "第2层|混凝土|4|1|2",
                                 "|砖|10.5|2.52|7",
                                 "|小计|14.5|3.52|9",
                                 "第10层|砖|5|1.2|3",
                                 "|小计|5|1.2|3",
                                 "总计||19.5|4.72|12",
                             }));
  // A span reads as row, column, then rows by columns, counted from 0. Thus 3,0:3x1 is the cell of
  // floor 2 over its two materials and their subtotal, and 8,0:1x2 is the label of the total.
  EXPECT_EQ(PageSpans(page),
            (std::vector<std::string>{"0,0:1x2", "0,2:1x3", "3,0:3x1", "6,0:2x1", "8,0:1x2"}));
  // The total and the subtotal bands take their colours; values are right-aligned.
  const auto styleAt = [&page](int row, int col) -> const TLURCellStyle& {
    for (const auto& cell : page.Cells)
      if (cell.Row == row && cell.Col == col) return page.StyleOf(cell);
    throw std::runtime_error("no cell");
  };
  // Row 8 is the total and row 5 the subtotal of floor 2. The colour has to cover the label as
  // well as the values.
  EXPECT_EQ(styleAt(8, 0).BackColor, 16514935u);
  EXPECT_EQ(styleAt(8, 2).BackColor, 16514935u);
  EXPECT_EQ(styleAt(5, 1).BackColor, 15781028u);
  EXPECT_EQ(styleAt(5, 2).Align, TLURAlign::Right);
}

TEST(ClassifiedTemplate, WithoutTermsOnlyTheQuantities) {
  std::shared_ptr<ILURPageContainer> pages;
  const auto& page = BuildClassified(pages, ClassifiedWalls(), {}, 3, false);
  EXPECT_EQ(PageLines(page),
            (std::vector<std::string>{"||", "面积(m2)|体积(m3)|长度(m)", "19.5|4.72|12"}));

  std::shared_ptr<ILURPageContainer> none;
  const auto& empty = BuildClassified(
      none,
      std::make_unique<TClassifiedHandRows>(std::vector<std::string>{"QtyCode"},
                                            std::vector<std::vector<base::Variant>>{}),
      {{"楼层", "FloorID"}}, 0, false);
  EXPECT_EQ(empty.Cells.size(), 0u);
}

// A strip foundation with its units: per member type its own quantities over the numbered
// columns, per member its values, a subtotal per type and per floor, then the total bands.
TEST(ClassifiedTemplate, CompositeStripFoundationWithUnits) {
  std::vector<std::vector<base::Variant>> rows;
  auto row = [&rows](const char* floor, const char* type, int isChild, const char* member,
                     const char* code, int index, double value) {
    rows.push_back({floor, ClassifiedNum(1), type, ClassifiedNum(isChild), member, code,
                    ClassifiedNum(index), ClassifiedNum(value), ClassifiedNum(1)});
  };
  // Index 1 is a length for the foundation but a volume for the units. The header can therefore
  // only number the columns, and each member type brings its own line of names.
  row("首层", "条形基础", -1, "TJ-1", "长度(m)", 1, 12);
  row("首层", "条基单元", 3, "单元1", "体积(m3)", 1, 2.5);
  row("首层", "条基单元", 3, "单元1", "模板(m2)", 2, 4);
  row("首层", "条基单元", 3, "单元2", "体积(m3)", 1, 1.5);
  row("首层", "条基单元", 3, "单元2", "模板(m2)", 2, 3);
  auto data = std::make_unique<TClassifiedHandRows>(
      std::vector<std::string>{"FloorID", "FloorIndex", "ElementTypeName", "IsChild",
                               "ElementDescription", "QtyCode", "QtyIndex", "QtyValue",
                               "QtyNeedSum"},
      std::move(rows));
  std::shared_ptr<ILURPageContainer> pages;
  const auto& page = BuildClassified(pages, std::move(data), {{"楼层", "FloorID"}}, 2, true);
  // The foundation (IsChild -1) before its units; a type without a second quantity leaves
  // that column empty.
  EXPECT_EQ(PageLines(page), (std::vector<std::string>{
                                 "分类条件|工程量||",
                                 "|||",
                                 "楼层||1|2",
                                 "首层|条形基础|长度(m)|",
                                 "|TJ-1|12|",
                                 "|小计|12|",
                                 "|条基单元|体积(m3)|模板(m2)",
                                 "|单元1|2.5|4",
                                 "|单元2|1.5|3",
                                 "|小计|4|7",
                                 "总计|条形基础|长度(m)|",
                                 "|TJ-1|12|",
                                 "|小计|12|",
                                 "|条基单元|体积(m3)|模板(m2)",
                                 "|单元1|2.5|4",
                                 "|单元2|1.5|3",
                                 "|小计|4|7",
                             }));
  // The floor's cell covers seven lines, three for the foundation and four for the units, and the
  // total repeats the same seven.
  EXPECT_EQ(PageSpans(page), (std::vector<std::string>{"0,1:1x3", "3,0:7x1", "10,0:7x1"}));
}

class ClassifiedReportKinds : public TWorkQtyFixture {
 protected:
  // The callback has no quantities to give, so these tests look at which kinds exist. Project is
  // called first, as its number decides what is enabled.
  TClassifiedQtyReport Report() {
    return TClassifiedQtyReport(
        1, FDB, [](bool, std::int32_t, const std::string&, bool) { return std::vector<double>{}; });
  }
};

TEST_F(ClassifiedReportKinds, BidModeZeroBuildsNothing) {
  Project(0);
  auto report = Report();
  EXPECT_FALSE(report.BillEnabled());
  EXPECT_FALSE(report.NormEnabled());
  report.SetEDOs(0, {}, nullptr);
  // Build may be called with both kinds disabled; it then leaves each of them null.
  report.Build(true);
  EXPECT_EQ(report.Kind(true), nullptr);
  EXPECT_EQ(report.Kind(false), nullptr);
}

TEST_F(ClassifiedReportKinds, ExportWithBillOnlyWritesOneSheet) {
  Project(1);
  auto report = Report();
  report.SetEDOs(0, {}, nullptr);
  report.Build(true);
  ASSERT_NE(report.Kind(true), nullptr);
  EXPECT_EQ(report.Kind(false), nullptr);
  TTestTempFolder folder;
  const std::string file = folder / "classified.xlsx";
  auto exporter = LUREngineUtils::GetEngine("")->CreateExporter();
  // False does not mean that the export failed: the result tells whether a norm sheet was written.
  // The bill's sheet is in the file, as reading it back shows.
  EXPECT_FALSE(report.Export(*exporter, false, file));
  report::TXlsWorkbook book;
  book.ReadFromFile(file);
  ASSERT_EQ(book.SheetCount(), 1);
  EXPECT_EQ(book.Sheet(0).Name(), "(墙)清单工程量");
}

}  // namespace
}  // namespace lur::test
