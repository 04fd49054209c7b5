/*
 * Drives the norm quantity table through the grid it fills and checks titles, column widths,
 * double clicks, confirmed values, export, locating and filtering. The fixture supplies the grid,
 * the data pool, the undo steps and the hooks; Table() gives the table under test, and GridRowOf
 * turns a row key into its present grid row. Grid row 0 holds the titles and row 1 the filters, so
 * data starts at row 2. Rows of lower levels have to be opened with ExpandTo before a test can
 * address them.
 */
#include <gtest/gtest.h>

#include "ui/results/bill_qty_table.h"
#include "compare/collect_calc.h"
#include "compare/confirm_value_loader.h"
#include "ui/results/bill_table_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;
using T = TVPQNormQtyTable;

class NormQtyTable : public test::NormTableFixture {};

TEST_F(NormQtyTable, FourteenColumnsWithoutFeaturesAndTheRolesMovedLeft) {
  auto& table = Table();
  Strings titles;
  for (std::int32_t col = 0; col < Grid.ColCount(); ++col)
    titles.push_back(table.QueryCellValue(col, 0));
  EXPECT_EQ(titles, (Strings{"序号", "审核工程", "送审工程", "单位", "审核工程量", "送审工程量",
                             "量差", "量差幅度", "审定值", "差异原因", "备注", "专业", "措施项目",
                             "附件"}));
  // A norm row names its code and name on one line.
  EXPECT_EQ(Shown(), (Strings{"0101A  挖土方", "0101B  挖土方", "0101C  挖土方"}));
  EXPECT_EQ(Shown(T::bcMeasure), (Strings{"False", "False", "False"}));
  EXPECT_EQ(table.QueryCellValue(T::bcDiff, 1), kFilterCellText);
  EXPECT_EQ(table.QueryCellValue(T::bcReason, 1), kNoReasonFilter);
  EXPECT_EQ(table.QueryEditStyle(T::bcReason, 1), grids::TEditStyle::esPickList);
  EXPECT_EQ(table.QueryEditStyle(T::bcRemark, 2), grids::TEditStyle::esEllipsis);
  EXPECT_EQ(table.GetTableKind(), TVPQTableKind::tkNorm);
  EXPECT_EQ(table.GetQtyKind(), TVPQQtyKind::qkNorm);
  EXPECT_EQ(table.GetColInfos()->GetColCount(), 14);

  table.ToggleAmplitude();
  // A hidden column is one of width 0. The rebuild below must keep that width and not fall back to
  // 90, while its neighbour, column 6, stays at 90.
  EXPECT_EQ(Grid.ColWidth(7), 0);
  table.ApplyFiltersAndRebuild();
  EXPECT_EQ(Grid.ColWidth(7), 0);
  EXPECT_EQ(Grid.ColWidth(6), 90);
  table.ToggleAmplitude();
  EXPECT_EQ(Grid.ColWidth(7), 90);
}

TEST_F(NormQtyTable, DoubleClicksOpenRowsAboveTheDrawnElementsOnly) {
  auto& table = Table();
  table.ExpandTo(7);
  for (const auto& [key, opens] :
       std::vector<std::pair<std::string, bool>>{{"A", true}, {"A;0", true}, {"A1", false}}) {
    const std::int32_t row = GridRowOf(key);
    SelectRows({row});
    // ExpandTo has already opened these rows, so a working double click closes them. The check is
    // therefore for a change of state, not for an open row.
    const bool before = Grid.RowExpanded(row);
    EXPECT_EQ(table.DblClick(T::bcAudited, row), opens) << key;
    EXPECT_EQ(Grid.RowExpanded(row) != before, opens) << key;
  }
}

TEST_F(NormQtyTable, ConfirmedValuesAreNormEntriesAndTheExportIsTheFileName) {
  auto& table = Table();
  Edit(T::bcConfirm, GridRowOf("B"), "7");
  EXPECT_EQ(table.QueryCellValue(T::bcConfirm, GridRowOf("B")), "7");
  // One undo step takes back the whole edit and brings the earlier value 5 back, not an empty
  // cell.
  Undo();
  EXPECT_EQ(table.QueryCellValue(T::bcConfirm, GridRowOf("B")), "5");

  std::string proposed, sheet;
  Hooks.ExportGrid = [&](const std::string& name, const std::string& caption) {
    proposed = name;
    sheet = caption;
  };
  // The hooks are read at construction: a second table over the same grid.
  TVPQNormQtyTable second(*Pool, Store, Grid, UndoEnd, "/work/对比.KVT", Hooks);
  second.ExportToExcel();
  // The proposed name is the comparison file's name without folder and extension: "/work/对比.KVT"
  // gives "对比".
  EXPECT_EQ(proposed, "对比");
  EXPECT_EQ(sheet, kNormTableTitle);
}

TEST_F(NormQtyTable, SelectionSendsNormCodesAndALocateComesBackToTheNormRow) {
  auto& table = Table();
  table.ExpandTo(7);
  std::vector<std::pair<TVPQGridLevel, TVPQTableKind>> events;
  TVPQKeyReader reader;
  // Attached after ExpandTo, so that only the focus move below is counted.
  table.SetOnRowChanged([&](grids::IGridControl*, TVPQGridLevel level, TVPQTableKind kind,
                            TVPQQtyKind qty, const TVPQKeyReader& keys, std::int32_t, bool) {
    EXPECT_EQ(qty, TVPQQtyKind::qkNorm);
    events.emplace_back(level, kind);
    reader = keys;
  });
  Grid.FocusCell(T::bcDiff, GridRowOf("A1"), grids::TMoveReason::mrMouse);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events.back(), std::make_pair(TVPQGridLevel::glEDO, TVPQTableKind::tkNorm));

  // Selection and focus are put on C first, because this is the place BackFromLocate has to return
  // to once the located rows have replaced it.
  SelectRows({GridRowOf("C")});
  Grid.FocusCell(T::bcDiff, GridRowOf("C"), grids::TMoveReason::mrMouse);
  table.Locate().LocateSelected(false, {2, 1}, false, {});
  // Rows sorted before their selections are added.
  EXPECT_EQ(VPQMarkColor::SelectedRows(Grid),
            (std::vector<std::int32_t>{GridRowOf("A1"), GridRowOf("A2"), GridRowOf("B1")}));
  table.BackFromLocate();
  EXPECT_EQ(VPQMarkColor::SelectedRows(Grid), std::vector<std::int32_t>{GridRowOf("C")});
  EXPECT_EQ(Grid.Selections().Count(), 1);
  EXPECT_TRUE(Dialogs->Texts().empty());
}

// Norm measure items in "项" add up on every level (the roll-up counts them as one only for
// bill items); the reason column of the filter row keeps the rows of a reason.
TEST_F(NormQtyTable, LumpSumNormRowsAddUpAndReasonsFilterTheirRows) {
  // Removes the fixture's rows, so the sums below come from the two rows added here alone.
  Pool->ClearNormRows();
  auto* first = Row("D", "7", 2, 3, "项");
  auto* second = Row("D", "8", 1, 0, "项", "二层");
  first->IsMeasureItem = second->IsMeasureItem = true;
  first->ReasonText = "位置不匹配";
  // The measure flags and the reason are set before this step, and the table is built only after
  // the roll-up and the confirmed values are in place.
  TVPQCollectCalc(*Pool, nullptr).RollUpWorkRows(false);
  TVPQConfirmValueLoader::LoadNormConfirm(*Pool, false);
  auto& table = Table();
  table.ExpandTo(7);
  // From the top: the norm and its input kind show 2 + 1 = 3, then three rows of the first floor
  // show 2 each and three of the second floor 1 each.
  EXPECT_EQ(Shown(T::bcAuditQty), (Strings{"3", "3", "2", "2", "2", "1", "1", "1"}));
  EXPECT_EQ(Shown(T::bcMeasure)[0], "True");

  std::vector<std::string> reasons;
  std::int32_t rows = 0;
  table.GetDropDownList(T::bcReason, 1, reasons, rows);
  ASSERT_EQ(reasons.size(), 7U);
  table.DropDownListSelected(T::bcReason, 1, "位置不匹配");
  EXPECT_EQ(table.QueryCellValue(T::bcReason, 1), "位置不匹配");
  // The row with the reason stays together with the rows above it, so its path remains readable;
  // the whole second floor branch is gone.
  EXPECT_EQ(Shown(), (Strings{"0101D  挖土方", "绘图输入", "首层", "-", "KZ7"}));
}

}  // namespace
}  // namespace vpq
