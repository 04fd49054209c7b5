/*
 * Checks that SelectGridCell, given column before row, adds a one-cell range and keeps the ranges
 * selected earlier.
 */
#include "ui/results/grid_cells.h"

#include <gtest/gtest.h>

namespace vpq {
namespace {

TEST(GridCells, SelectingACellAddsOneCellRange) {
  grids::TGridControlCore grid;
  grid.SetColCount(5);
  grid.SetRowCount(8);
  // Starts from an empty selection, so the count below covers just the two calls.
  grid.Selections().Clear();
  VPQCommon::SelectGridCell(grid, 2, 6);
  VPQCommon::SelectGridCell(grid, 4, 1);
  ASSERT_EQ(grid.Selections().Count(), 2);
  EXPECT_EQ(grid.Selections().Item(0).Rect, (grids::TGridRect{2, 6, 2, 6}));
  EXPECT_EQ(grid.Selections().Item(1).Rect, (grids::TGridRect{4, 1, 4, 1}));
  EXPECT_TRUE(grid.Selections().Contains(2, 6));
  EXPECT_FALSE(grid.Selections().Contains(3, 6));
}

}  // namespace
}  // namespace vpq
