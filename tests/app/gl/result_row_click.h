#pragma once

// A left click on a row of a result table, as the user chooses it: the row scrolled into
// view, then clicked in the given column.

#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QTest>
#include <cstdint>

#include "ui/grids/gui/view_grid.h"

namespace vpq::test {

inline void ClickResultRow(grids::TMirokViewGrid& grid, std::int32_t col, std::int32_t row) {
  grid.SetTopRow(row);
  if (col >= grid.FixedCols() && col < grid.LeftCol()) grid.SetLeftCol(col);
  QApplication::processEvents();
  QRect cell;
  (void)QTest::qWaitFor(
      [&] {
        cell = grid.CellRect(col, row);
        return !cell.isEmpty();
      },
      5000);
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
}

}  // namespace vpq::test
