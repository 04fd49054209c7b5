/*
 * Wraps a small hand-built page in an extend report and checks widths, heights and cell formats on
 * it, then loads the same report into a grid core, sorts it by a header click and reads the names
 * back in their new order.
 */
#include "report/lur_page_extend_report.h"

#include <gtest/gtest.h>

#include "report/lur_extend_grid_core.h"

namespace {

using namespace lur;

// A page of a bill table: a caption row over three items, the quantities as numbers.
TLURPage PageExtendSample() {
  TLURPage page;
  page.RowCount = 4;
  page.ColCount = 2;
  // Edges, one more than there are columns: 30 and 20 wide, which the factor 4 turns into 120 and
  // 80. Rows of 6 become 24.
  page.ColLefts = {0, 30, 50};
  page.RowTops = {0, 6, 12, 18, 24};
  auto styles = std::make_shared<std::vector<TLURCellStyle>>(2);
  (*styles)[1].Align = TLURAlign::Right;
  (*styles)[1].Bold = true;
  page.Styles = styles;
  auto text = [](int row, int col, const char* value) {
    TLURPageCell cell;
    cell.Row = row;
    cell.Col = col;
    cell.Text = value;
    cell.Value = TLURCellValue::Text;
    return cell;
  };
  auto number = [](int row, double value, const char* shown) {
    TLURPageCell cell;
    cell.Row = row;
    cell.Col = 1;
    cell.Text = shown;
    cell.Number = value;
    cell.Value = TLURCellValue::Number;
    cell.Style = 1;
    return cell;
  };
  page.Cells = {text(0, 0, "项目名称"),  text(0, 1, "工程量"), text(1, 0, "砖墙"),
                number(1, 12.5, "12.5"), text(2, 0, "圈梁"),   number(2, 9, "9"),
                text(3, 0, "矩形柱"),    number(3, 100, "100")};
  return page;
}

TEST(PageExtendReport, APageSortsByItsNumbersInTheGrid) {
  auto report = std::make_shared<TLURPageExtendReport>(PageExtendSample(), 1, 4);
  EXPECT_EQ(report->ColWidth(0), 120);
  EXPECT_EQ(report->ColWidth(1), 80);
  EXPECT_EQ(report->RowHeight(2), 24);
  const auto* value = report->Cell(1, 1);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Format().HorzAlign, 2);
  EXPECT_TRUE(value->Format().Bold);
  EXPECT_EQ(value->ReportRow(), 2);

  TLURExtendGridCore core;
  core.Rebuild(report);
  // Grid column 2 holds page column 1, since the grid has one column before the page's. Sorted as
  // texts, "100" would come first and the names would read 矩形柱 砖墙 圈梁.
  ASSERT_TRUE(core.HeaderClick(2, false));  // as numbers: 9 < 12.5 < 100, not as texts
  std::string names;
  for (int row = core.FixedRows(); row < core.RowCount(); ++row)
    names += core.CellAt(1, row)->DisplayText() + " ";
  EXPECT_EQ(names, "圈梁 砖墙 矩形柱 ");
  EXPECT_EQ(core.CellAt(1, 0)->DisplayText(), "项目名称");
}

}  // namespace
