// Range fill of a view grid: the grid reports a fill drag, its owner fills the extension
// with TMXTGridCommon from the texts of the first range.

#include "edit/grid_common.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/grids/grid_control.h"

namespace {

using grids::TGridRect;
using mxt::TMXTGridCommon;

// The owner of a small grid: texts by cell, read-only cells, merged blocks by id, and the
// column kinds it fills sideways with.
class TFillOwner : public grids::IGridCellSource {
 public:
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    ++Reads[{col, row}];
    const auto it = Cells.find({col, row});
    return it == Cells.end() ? std::string() : it->second;
  }
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes,
                          grids::TCellAttrInfo& info) override {
    const auto it = Merges.find({col, row});
    if (it != Merges.end()) info.MergeId = it->second;
  }
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override {
    return ReadOnly.count({col, row}) != 0;
  }
  void FillRangeChanged(const TGridRect& source, const TGridRect& target) override {
    Result = TMXTGridCommon::FillRange(
        *Grid, source, target,
        [this](std::int32_t c, std::int32_t r) { return QueryCellValue(c, r); },
        [this](std::int32_t c, std::int32_t r, const std::string& text) {
          Cells[{c, r}] = text;
          Written.emplace_back(c, r);
        },
        Kinds.empty() ? nullptr : &Kinds);
  }

  grids::TGridControlCore* Grid = nullptr;
  std::map<std::pair<int, int>, std::string> Cells;
  std::map<std::pair<int, int>, int> Reads;
  std::map<std::pair<int, int>, int> Merges;
  std::set<std::pair<int, int>> ReadOnly;
  std::vector<std::int32_t> Kinds;
  std::vector<std::pair<int, int>> Written;
  bool Result = false;
};

class RangeFill : public ::testing::Test {
 protected:
  RangeFill() {
    Owner.Grid = &Grid;
    Grid.SetColCount(8);
    Grid.SetRowCount(10);
    Grid.SetFixedRows(1);
    TMXTGridCommon::SetFillOption(Grid, 2);
  }
  std::string Column(int col, int from, int to) {
    std::string texts;
    for (int r = from; r <= to; ++r)
      texts += (Owner.Cells.count({col, r}) ? Owner.Cells[{col, r}] : "-");
    return texts;
  }
  std::string Row(int row, int from, int to) {
    std::string texts;
    for (int c = from; c <= to; ++c)
      texts += (Owner.Cells.count({c, row}) ? Owner.Cells[{c, row}] : "-");
    return texts;
  }

  TFillOwner Owner;
  grids::TFakeGridControl Grid{&Owner};
};

TEST_F(RangeFill, ADragDownRepeatsTheSourceRows) {
  Owner.Cells = {{{1, 2}, "A"}, {{1, 3}, "B"}};
  // As a drag reports it: only the rows it added.
  ASSERT_TRUE(Grid.FillRange({1, 2, 1, 3}, {1, 4, 1, 7}));
  EXPECT_TRUE(Owner.Result);
  EXPECT_EQ(Column(1, 2, 7), "ABABAB");

  TMXTGridCommon::SetFillOption(Grid, 0);
  EXPECT_FALSE(Grid.HasOption(grids::go::kRangeFilling));
  EXPECT_FALSE(Grid.FillRange({1, 2, 1, 3}, {1, 2, 1, 9}));
}

TEST_F(RangeFill, ReadOnlyCellsAreSkippedAndTheNextTakesTheirText) {
  Owner.Cells = {{{1, 5}, "A"}, {{1, 6}, "B"}, {{2, 1}, "X"}, {{3, 1}, "Y"}};
  Owner.ReadOnly = {{1, 8}, {1, 3}, {5, 1}};
  // Down: row 8 is skipped, row 9 gets what row 8 would have had.
  Grid.FillRange({1, 5, 1, 6}, {1, 5, 1, 9});
  EXPECT_EQ(Column(1, 7, 9), "A-B");
  // Up from rows 5..6: rows 4, 3 (read-only), 2 get B, -, A.
  Grid.FillRange({1, 5, 1, 6}, {1, 2, 1, 6});
  EXPECT_EQ(Column(1, 2, 4), "A-B");
  // Right from columns 2..3 into 4..7: column 4 gets X; the read-only column 5 is skipped and
  // Y waits; column 6 is of kind 2, so Y is passed over; column 7 gets X.
  Owner.Kinds = {0, 1, 1, 1, 1, 1, 2, 1};
  Grid.FillRange({2, 1, 3, 1}, {2, 1, 7, 1});
  EXPECT_EQ(Row(1, 2, 7), "XYX--X");
}

TEST_F(RangeFill, AMergedSourceIsReadAtItsTopCellAndKindsKeepValuesApart) {
  Owner.Cells = {{{1, 2}, "M"}, {{1, 3}, "hidden"}, {{1, 4}, "C"}};
  Owner.Merges = {{{1, 2}, 9}, {{1, 3}, 9}};
  Grid.FillRange({1, 2, 1, 4}, {1, 2, 1, 7});
  EXPECT_EQ(Column(1, 5, 7), "MMC");
  EXPECT_EQ(Owner.Reads.count({1, 3}), 0u);

  // Sideways from a column of kind 1 into one of kind 2: nothing written.
  Owner.Written.clear();
  Owner.Kinds = {0, 1, 2};
  EXPECT_TRUE(Grid.FillRange({1, 2, 1, 4}, {1, 2, 2, 4}));
  EXPECT_TRUE(Owner.Written.empty());
  // A column of kind 0 takes part in no fill, not even downwards.
  Owner.Kinds = {0, 0};
  Grid.FillRange({1, 2, 1, 4}, {1, 2, 1, 9});
  EXPECT_TRUE(Owner.Written.empty());
}

TEST_F(RangeFill, OnlyAnExtensionInOneDirectionIsFilled) {
  Owner.Cells = {{{1, 2}, "A"}};
  Owner.Kinds = {1, 1, 1, 1};
  const std::pair<TGridRect, bool> cases[] = {
      {{1, 2, 2, 4}, false},  // down and right
      {{1, 1, 1, 4}, false},  // up and down
      {{0, 2, 2, 2}, false},  // left and right
      {{1, 2, 1, 2}, true},   // nothing to fill
  };
  for (const auto& [dest, result] : cases) {
    Grid.FillRange({1, 2, 1, 2}, dest);
    EXPECT_EQ(Owner.Result, result)
        << dest.Left << "," << dest.Top << "-" << dest.Right << "," << dest.Bottom;
  }
  EXPECT_TRUE(Owner.Written.empty());
  // Sideways fills need the column kinds.
  Owner.Kinds.clear();
  Grid.FillRange({1, 2, 1, 2}, {1, 2, 3, 2});
  EXPECT_FALSE(Owner.Result);
  EXPECT_TRUE(Owner.Written.empty());
}

}  // namespace
