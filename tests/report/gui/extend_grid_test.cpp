/*
 * Drives the report grid with real mouse clicks and checks the row order, sort marks, column
 * widths and shown texts. Most tests use a small fake bill table; the last one builds a page from
 * a template and a data source and shows that page in the same grid. Clicks are aimed at the cell
 * rectangles of a visible window, so each grid must be exposed before it is clicked. Screenshots
 * are saved only when an environment variable names a folder.
 */
#include "report/gui/lur_extend_grid.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>

#include "report/extend_grid_fakes.h"
#include "report/gui/test_app.h"
#include "report/lur_engine.h"
#include "report/lur_mxt_data_source.h"
#include "report/lur_page_extend_report.h"

namespace {

using lur::TLURExtendGrid;
using lur::test::TFakeExtendReport;

// A bill table as the work-quantity page shows it: a title row, the captions, four items.
class ExtendGrid : public ::testing::Test {
 protected:
  // The grid puts one column of its own before those of the report, so report column n is grid
  // column n + 1: four report columns give ColCount 5, and the width at report index 1, 120, is
  // ColWidth(2).
  ExtendGrid() {
    report = std::make_shared<TFakeExtendReport>(
        std::vector<std::vector<std::string>>{{"清单工程量", "~", "~", "~"},
                                              {"编码", "项目名称", "单位", "工程量"},
                                              {"010401", "砖墙", "m3", "=35"},
                                              {"010502", "矩形柱", "m3", "=8"},
                                              {"010401", "砌块墙", "m3", "=123456789"},
                                              {"010503", "圈梁", "m3", "=12"}},
        2);
    // The title covers all four columns of its row.
    report->FakeCell(0, 0)->ColSpanValue = 4;
    report->FWidths = {80, 120, 50, 70};
    grid.resize(420, 220);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.Rebuild(report);
    grid.viewport()->repaint();
  }
  // Row 1 holds the captions, so the click lands in the middle of a caption and away from the
  // column edges.
  void ClickHeader(int col, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, grid.CellRect(col, 1).center());
  }
  // Joins the item names from top to bottom, skipping the two header rows, so one string shows the
  // whole row order.
  std::string Names() {
    std::string names;
    for (int row = 2; row < grid.RowCount(); ++row)
      names += grid.CellAt(2, row)->DisplayText() + " ";
    return names;
  }
  void Shot(const char* name) {
    if (const char* dir = std::getenv("KVT_SHOT_DIR"))
      grid.grab().save(QString::fromUtf8(dir) + "/" + QString::fromUtf8(name) + ".png");
  }

  QApplication& app = report_gui_test::App();
  std::shared_ptr<TFakeExtendReport> report;
  TLURExtendGrid grid;
};

// Successive clicks on one caption go through ascending, descending and unsorted. Quantities are
// compared as numbers: 8, 12, 35, 123456789. As text, 8 would come last.
TEST_F(ExtendGrid, HeaderClicksSortUpDownAndBackToReportOrder) {
  EXPECT_EQ(grid.FixedRows(), 2);
  EXPECT_EQ(grid.ColCount(), 5);
  EXPECT_EQ(grid.ColWidth(2), 120);
  ClickHeader(4);
  EXPECT_EQ(Names(), "矩形柱 圈梁 砖墙 砌块墙 ");
  std::string order;
  // The mark is 1 for ascending, 0 for descending and -1 for a column that is no sort key. With a
  // single key the order text stays empty.
  EXPECT_EQ(grid.SortMarkOf(4, 1, &order), 1);
  EXPECT_TRUE(order.empty());
  Shot("extend_grid_sorted");
  ClickHeader(4);
  EXPECT_EQ(Names(), "砌块墙 砖墙 圈梁 矩形柱 ");
  EXPECT_EQ(grid.SortMarkOf(4, 1, nullptr), 0);
  ClickHeader(4);
  EXPECT_EQ(Names(), "砖墙 矩形柱 砌块墙 圈梁 ");
  EXPECT_EQ(grid.SortMarkOf(4, 1, nullptr), -1);
  // The header rows never move.
  EXPECT_EQ(grid.CellAt(1, 0)->DisplayText(), "清单工程量");
  EXPECT_EQ(grid.CellAt(1, 1)->DisplayText(), "编码");
}

TEST_F(ExtendGrid, ShiftAddsASecondKeyAndBothShowTheirNumbers) {
  ClickHeader(1);
  ClickHeader(4, Qt::ShiftModifier);
  // Code 010401 occurs twice, so the second key decides between those rows: 35 puts 砖墙 before 砌块墙
  // with 123456789. The other two codes differ and need no second key.
  EXPECT_EQ(Names(), "砖墙 砌块墙 矩形柱 圈梁 ");
  std::string first, second;
  EXPECT_EQ(grid.SortMarkOf(1, 1, &first), 1);
  EXPECT_EQ(grid.SortMarkOf(4, 1, &second), 1);
  EXPECT_EQ(first, "1");
  EXPECT_EQ(second, "2");
  grid.viewport()->repaint();
  Shot("extend_grid_two_keys");
}

TEST_F(ExtendGrid, AResizeWritesBackWithoutSortingAndWideNumbersShowAsterisks) {
  EXPECT_TRUE(grid.UserSetColWidth(4, 40));
  // Grid column 4 is report column 3, so the new width lands at index 3.
  EXPECT_EQ(report->FWidths[3], 40);
  EXPECT_TRUE(grid.Modified());
  // The release that ends a resize lands on a header: it must not sort.
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(4, 1).center());
  EXPECT_EQ(Names(), "砖墙 矩形柱 砌块墙 圈梁 ");
  EXPECT_EQ(grid.SortMarkOf(4, 1, nullptr), -1);
  // 123456789 no longer fits in 40 pixels.
  const std::string text = grid.ShownText(4, 4);
  // This check is needed because an empty text would also pass the search for a character other
  // than an asterisk.
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_not_of('*'), std::string::npos);
  EXPECT_EQ(grid.ShownText(4, 2), "35");
  grid.viewport()->repaint();
  Shot("extend_grid_asterisks");
  // The next click sorts again.
  ClickHeader(4);
  EXPECT_EQ(Names(), "矩形柱 圈梁 砖墙 砌块墙 ");
}

TEST_F(ExtendGrid, ATreeReportCannotBeSorted) {
  // There is one level per report row, headers included, so rows 3 and 4 become children of row 2.
  // Sorting would tear them from their parent, hence the click must change nothing.
  report->FLevels = {0, 0, 0, 1, 1, 0};
  grid.Rebuild(report);
  EXPECT_TRUE(grid.ShowTree());
  ClickHeader(4);
  EXPECT_EQ(Names(), "砖墙 矩形柱 砌块墙 圈梁 ");
  grid.Rebuild(nullptr);
  // Without a report the grid falls back to five rows with no cells behind them.
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.CellAt(1, 1), nullptr);
}

// Four wall items as a report data source.
class TExtendGridWalls : public lur::TBaseData {
 public:
  // Inside the constructor the virtual call resolves to this class's own BuildFields, so the
  // fields are there as soon as the object exists.
  TExtendGridWalls() : TBaseData(nullptr, nullptr) { BuildFields(); }
  int RowCount() const override { return 4; }
  void BuildFields() override {
    FFields.push_back(std::make_unique<lur::TReportField>("Name", lur::kLURTypeText, "名称"));
    FFields.push_back(std::make_unique<lur::TReportField>("Qty", lur::kLURTypeFloat, "工程量"));
  }
  base::Variant GetCellValue(int row, int column) const override {
    static const char* names[] = {"砖墙", "砌块墙", "混凝土墙", "女儿墙"};
    static const double qty[] = {35.5, 120, 8.25, 9};
    // The column numbers follow the order in which BuildFields adds the fields: 0 is the name, the
    // other the quantity.
    return column == 0 ? base::Variant(names[row]) : base::Variant(qty[row]);
  }
};

TEST(ExtendGridOnAPage, ABuiltReportPageShowsAndSortsByItsNumbers) {
  QApplication& app = report_gui_test::App();
  (void)app;
  auto engine = lur::LUREngineUtils::GetEngine("");
  auto store = engine->CreateDataStore();
  store->Add(
      std::make_shared<lur::TLURMXTDataSource>(std::make_unique<TExtendGridWalls>(), "Walls"),
      "Walls");
  auto meta = engine->CreateMetaData();
  // The second matrix row is repeated for each wall by its list cell, and the quantity follows its
  // parent cell at row 1, column 0. One caption row and four walls make the five rows expected
  // below, and the format turns 35.5 into 35.50.
  meta->LoadFromString(R"X(<LURReport version="1" dataSource="Walls">
  <Page rowsPerPage="50" width="200"/>
  <Matrix rows="2" cols="2">
    <Column index="0" width="30"/><Column index="1" width="20"/>
    <Cell row="0" col="0" text="项目名称" align="center" bold="1"/>
    <Cell row="0" col="1" text="工程量" align="center" bold="1"/>
    <Cell row="1" col="0" text="=Walls.Name" expand="list"/>
    <Cell row="1" col="1" text="=Qty" rowParent="1,0" align="right"><Format index="0" value="0.00"/></Cell>
  </Matrix>
</LURReport>)X",
                       "walls.lur");
  auto builder = engine->CreatePageBuilder();
  // The store, template and parameters are all handed over before Build, which draws on them.
  builder->SetDataStore(store);
  builder->SetTemplate(meta);
  builder->SetParameters(engine->CreateParameters());
  auto pages = builder->CreatePageContainer();
  ASSERT_TRUE(builder->Build(*pages));
  ASSERT_EQ(pages->PageCount(), 1);

  TLURExtendGrid grid;
  grid.resize(360, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.Rebuild(std::make_shared<lur::TLURPageExtendReport>(pages->Page(0), 1, 4));
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.ShownText(2, 1), "35.50");
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 0).center());
  std::string names;
  for (int row = 1; row < grid.RowCount(); ++row) names += grid.CellAt(1, row)->DisplayText() + " ";
  // The order is 8.25, 9, 35.5, 120. Sorting the shown texts would put 120.00 first, so this
  // proves that the numbers behind them are used.
  EXPECT_EQ(names, "混凝土墙 女儿墙 砖墙 砌块墙 ");
  grid.viewport()->repaint();
  if (const char* dir = std::getenv("KVT_SHOT_DIR"))
    grid.grab().save(QString::fromUtf8(dir) + "/extend_grid_page.png");
}

}  // namespace
