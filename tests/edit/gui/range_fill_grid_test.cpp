// A fill dragged on the view grid by mouse, filled by its owner through TMXTGridCommon.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <map>
#include <string>
#include <utility>

#include "edit/grid_common.h"
#include "framework/gui/gui_test_util.h"
#include "ui/grids/gui/view_grid.h"

namespace {

class TMappingOwner : public grids::IGridCellSource {
 public:
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    const auto it = Cells.find({col, row});
    return it == Cells.end() ? std::string() : it->second;
  }
  void FillRangeChanged(const grids::TGridRect& source, const grids::TGridRect& target) override {
    if (mxt::TMXTGridCommon::FillRange(
            *Grid, source, target,
            [this](std::int32_t c, std::int32_t r) { return QueryCellValue(c, r); },
            [this](std::int32_t c, std::int32_t r, const std::string& text) {
              Cells[{c, r}] = text;
            },
            &Kinds)) {
      Grid->Repaint();
    }
  }
  grids::TMirokViewGrid* Grid = nullptr;
  std::map<std::pair<int, int>, std::string> Cells;
  std::vector<std::int32_t> Kinds{0, 1, 1, 2};
};

TEST(RangeFillGrid, DraggingTheCornerDownRepeatsTheSelectedTexts) {
  QApplication& app = orva::test::App();
  Q_UNUSED(app);
  TMappingOwner owner;
  grids::TMirokViewGrid grid;
  owner.Grid = &grid;
  grid.SetSource(&owner);
  grid.SetColCount(4);
  grid.SetRowCount(10);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  mxt::TMXTGridCommon::SetFillOption(grid, 2);
  owner.Cells = {{{1, 2}, "A"}, {{1, 3}, "B"}};
  grid.resize(400, 400);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

  // Select rows 2..3 of column 1 by dragging, then drag the selection's corner to row 7.
  const auto selectSource = [&grid] {
    // Away first: a press on the current cell would open its editor.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 8).center());
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 2).center());
    QTest::mouseMove(grid.viewport(), grid.CellRect(1, 3).center());
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 3).center());
    grid.viewport()->repaint();
  };
  selectSource();
  const QPoint corner = grid.CellRect(1, 3).bottomRight();
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, corner);
  QTest::mouseMove(grid.viewport(), grid.CellRect(1, 7).center());
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 7).center());
  std::string column;
  for (int row = 2; row <= 8; ++row) column += owner.QueryCellValue(1, row) + ",";
  EXPECT_EQ(column, "A,B,A,B,A,B,,");

  // Sideways into a column of another kind nothing arrives; into one of the same kind it does.
  selectSource();
  const QPoint right = grid.CellRect(1, 3).bottomRight();
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, right);
  QTest::mouseMove(grid.viewport(), grid.CellRect(3, 3).center());
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(3, 3).center());
  EXPECT_EQ(owner.QueryCellValue(2, 2), "A");
  EXPECT_EQ(owner.QueryCellValue(2, 3), "B");
  EXPECT_EQ(owner.QueryCellValue(3, 2), "");
  grid.SetSource(nullptr);
}

}  // namespace
