#include "report/lur_extend_grid_core.h"

#include <gtest/gtest.h>

#include "report/extend_grid_fakes.h"

namespace {

using lur::TLURExtendGridCore;
using lur::test::TFakeExtendReport;

// Two header rows (a title over the captions), four data rows.
std::shared_ptr<TFakeExtendReport> ExtendGridSample() {
  auto report = std::make_shared<TFakeExtendReport>(
      std::vector<std::vector<std::string>>{{"清单", "~", "~"},
                                            {"名称", "类别", "数量"},
                                            {"c", "B", "=3"},
                                            {"a", "A", "=10"},
                                            {"D", "B", "=2"},
                                            {"b", "A", "=7"}},
      2);
  report->FakeCell(0, 0)->ColSpanValue = 3;
  return report;
}

// The first column's texts from the first data row down.
std::string ExtendGridColumn(const TLURExtendGridCore& core, int gridCol) {
  std::string texts;
  for (int row = core.FixedRows(); row < core.RowCount(); ++row)
    texts += core.CellAt(gridCol, row)->DisplayText();
  return texts;
}

TEST(ExtendGridCore, HeaderClicksSortUpDownAndBackWithHeadersInPlace) {
  TLURExtendGridCore core;  // indicator column shown: grid column = report column + 1
  core.Rebuild(ExtendGridSample());
  EXPECT_EQ(core.FixedRows(), 2);
  EXPECT_EQ(core.ColCount(), 4);
  EXPECT_EQ(ExtendGridColumn(core, 1), "caDb");

  ASSERT_TRUE(core.HeaderClick(3, false));  // numbers compare as numbers: 2 3 7 10
  EXPECT_EQ(ExtendGridColumn(core, 1), "Dcba");
  ASSERT_TRUE(core.HeaderClick(3, false));
  EXPECT_EQ(ExtendGridColumn(core, 1), "abcD");
  ASSERT_TRUE(core.HeaderClick(3, false));
  EXPECT_EQ(ExtendGridColumn(core, 1), "caDb");
  EXPECT_EQ(core.SortRecordOf(3)->State, 0);

  core.HeaderClick(1, false);  // texts without case
  EXPECT_EQ(ExtendGridColumn(core, 1), "abcD");
  EXPECT_EQ(core.CellAt(1, 0)->DisplayText(), "清单");
  EXPECT_EQ(core.CellAt(1, 1)->DisplayText(), "名称");
  EXPECT_FALSE(core.HeaderClick(0, false));  // the indicator column
}

TEST(ExtendGridCore, ShiftMakesTheSecondColumnKeyTwo) {
  TLURExtendGridCore core;
  core.Rebuild(ExtendGridSample());
  core.HeaderClick(2, false);  // 类别 ascending
  core.HeaderClick(3, true);   // then 数量 ascending within it
  EXPECT_EQ(ExtendGridColumn(core, 1), "baDc");
  EXPECT_EQ(core.SortRecordOf(2)->Order, 1);
  EXPECT_EQ(core.SortRecordOf(3)->Order, 2);
  ASSERT_EQ(core.SortKeys().size(), 2u);
  core.HeaderClick(3, true);  // 数量 descending: still key 2
  EXPECT_EQ(ExtendGridColumn(core, 1), "abcD");
  EXPECT_EQ(core.SortRecordOf(3)->Order, 2);
  core.HeaderClick(2, false);  // a plain click drops the other keys
  EXPECT_EQ(core.SortKeys().size(), 1u);
  EXPECT_EQ(core.SortRecordOf(3)->Order, 0);
}

TEST(ExtendGridCore, ResizeWritesBackAndDisarmsTheHeaderClick) {
  auto report = ExtendGridSample();
  TLURExtendGridCore core;
  core.Rebuild(report);
  EXPECT_TRUE(core.HeaderClickArmed());
  core.ColWidthChanged(2, 95);
  EXPECT_EQ(report->FWidths[1], 95);
  EXPECT_TRUE(core.Modified());
  EXPECT_FALSE(core.HeaderClickArmed());
  core.RowHeightChanged(3, 31);
  EXPECT_EQ(report->FHeights[3], 31);
}

TEST(ExtendGridCore, WideNumbersShowAsterisks) {
  auto report = ExtendGridSample();
  TLURExtendGridCore core;
  core.Rebuild(report);
  // Every character 7 pixels wide; a column 60 wide leaves 56 inside the margins.
  auto measure = [](const std::string& text, const lur::TLURExtendCellFormat&) {
    return static_cast<int>(text.size()) * 7;
  };
  EXPECT_EQ(core.CellText(3, 3, 60, measure), "10");
  EXPECT_EQ(core.CellText(3, 3, 14, measure), "*");  // room 10: at least one
  EXPECT_EQ(core.CellText(3, 3, 4, measure), "*");
  EXPECT_EQ(core.CellText(3, 3, 18, measure), "10");  // room 14 holds it exactly
  EXPECT_EQ(core.CellText(1, 3, 10, measure), "a");   // texts are never replaced
  report->FakeCell(2, 3)->FormatValue.KeepText = true;
  EXPECT_EQ(core.CellText(3, 3, 14, measure), "10");
}

TEST(ExtendGridCore, RowLevelsMakeATreeThatRefusesSorting) {
  auto report = ExtendGridSample();
  report->FLevels = {0, 0, 0, 1, 1, 0};
  TLURExtendGridCore core;
  core.Rebuild(report);
  EXPECT_TRUE(core.IsTree());
  EXPECT_TRUE(core.SortRecords().empty());
  EXPECT_FALSE(core.HeaderClick(1, false));
  EXPECT_EQ(core.ParentRow(3), 2);
  EXPECT_EQ(core.ParentRow(4), 2);
  EXPECT_EQ(core.ParentRow(5), -1);
  core.RowExpandedChanged(2, false);
  EXPECT_EQ(report->FHeights[3], 0);
  EXPECT_EQ(report->FHeights[4], 0);
  EXPECT_EQ(report->FHeights[5], 20);
  core.RowExpandedChanged(2, true);
  EXPECT_EQ(report->FHeights[4], 20);
}

TEST(ExtendGridCore, MergesSpreadOverSpansAndHiddenColumns) {
  auto report = std::make_shared<TFakeExtendReport>(
      std::vector<std::vector<std::string>>{{"a", "~", "~", "b"}, {"c", "d", "e", "f"}}, 1);
  report->FakeCell(0, 0)->ColSpanValue = 3;
  report->FWidths[1] = 0;  // hidden inside the merged cell
  TLURExtendGridCore core;
  core.Rebuild(report);
  const auto id = core.MergeId(1, 0);
  EXPECT_NE(id, 0);
  EXPECT_EQ(core.MergeId(2, 0), id);
  EXPECT_EQ(core.MergeId(3, 0), id);
  EXPECT_EQ(core.MergeId(4, 0), 0);  // a single cell merges with nothing
  EXPECT_EQ(core.MergeId(2, 1), 0);  // hidden between two different cells
  EXPECT_EQ(core.CellAt(3, 0), core.CellAt(1, 0));

  // A hidden column at the edge of its block ends the block there.
  report->FWidths[1] = 60;
  report->FWidths[2] = 0;
  report->FakeCell(0, 0)->ColSpanValue = 2;
  core.Rebuild(report);
  EXPECT_EQ(core.MergeId(1, 0), core.MergeId(2, 0));
  EXPECT_EQ(core.MergeId(3, 0), 0);
}

TEST(ExtendGridCore, InvisibleBodyRowsAreLeftOut) {
  auto report = ExtendGridSample();
  report->FHiddenRows[3] = true;
  TLURExtendGridCore core;
  core.Rebuild(report);
  EXPECT_EQ(core.RowCount(), 5);
  EXPECT_EQ(ExtendGridColumn(core, 1), "cDb");
  core.Rebuild(nullptr);
  EXPECT_EQ(core.CellAt(1, 2), nullptr);
}

}  // namespace
