// The picture grid: where its cells go, which cell is marked, and what clicks report.

#include "edit/gui/picture_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <vector>

#include "app/shell_test_util.h"
#include "framework/gui/gui_test_util.h"

namespace {

using orva::TORVACtrlGrid;

class PictureGrid : public ::testing::Test {
 protected:
  PictureGrid() {
    // The second argument decides who owns the pictures: with true, Clear deletes them; with
    // false, it only lets them go. The grid itself is a child of Window and is deleted with it.
    Grid = new TORVACtrlGrid(&Window, true);
    // Without a frame the viewport is the full 300 by 300, on which the cell positions in the
    // tests rest.
    Grid->setFrameShape(QFrame::NoFrame);
    Grid->resize(300, 300);
    Grid->SetRowCount(3);
    Grid->SetColCount(3);
    Grid->SetMargin(3);
    Grid->SetSpace(3);
    Grid->OnIconChanged = [this](TORVACtrlGrid*, int index) { Changed.push_back(index); };
    Grid->OnIconClick = [this](TORVACtrlGrid*, int index) { Clicked.push_back(index); };
    Grid->OnIconDblClick = [this](TORVACtrlGrid*, int index) { DoubleClicked.push_back(index); };
    Window.resize(320, 320);
    Window.show();
    QApplication::processEvents();
  }
  void AddPictures(int count) {
    for (int i = 0; i < count; ++i) {
      auto* picture = new QLabel(QString::number(i));
      picture->resize(40, 40);
      Grid->AddImage(picture);
    }
    QApplication::processEvents();
  }

  // Declared before Window, because Qt needs the application object to exist before any widget is
  // constructed.
  QApplication& Application = orva::test::App();
  QWidget Window;
  TORVACtrlGrid* Grid;
  std::vector<int> Changed, Clicked, DoubleClicked;
};

// A 40 pixel picture in a 96 pixel cell starts at (96 - 40) / 2 = 28 and is stretched to the
// margin of 3 on the far side, which gives 96 - 28 - 3 = 65.
TEST_F(PictureGrid, CellsShareTheClientAreaAndMoreCellsScrollBelow) {
  AddPictures(9);
  ASSERT_EQ(Grid->viewport()->size(), QSize(300, 300));
  // Two margins and two gaps of 3 leave 300 - 12 = 288 pixels, or 96 for each of three cells.
  // Cells therefore start every 99 pixels: 3, 102, 201.
  const int xs[] = {3, 102, 201};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(Grid->CellPanel(i)->geometry(), QRect(xs[i % 3], xs[i / 3], 96, 96)) << i;
  }
  // The picture is centred by its own size and reaches the margin at the right and bottom.
  EXPECT_EQ(Grid->GetCellControl(0)->geometry(), QRect(28, 28, 65, 65));
  EXPECT_EQ(Grid->GetUsedRowCount(), 3);
  EXPECT_FALSE(Grid->verticalScrollBar()->isVisible());

  // The tenth picture exceeds the 3 by 3 cells, so a fourth row is begun and the scroll bar
  // appears. The used size (3, 1) fits ten cells as three full rows and one cell over.
  AddPictures(1);
  vpq::shelltest::Shoot(Window, "picture_grid");
  EXPECT_EQ(Grid->GetCount(), 10);
  EXPECT_EQ(Grid->GetUsedRowCount(), 4);
  EXPECT_EQ(Grid->GetUsedSize(), std::make_pair(3, 1));
  EXPECT_TRUE(Grid->verticalScrollBar()->isVisible());
  EXPECT_EQ(Grid->CellPanel(9)->x(), 3);
  EXPECT_GT(Grid->CellPanel(9)->y(), Grid->CellPanel(6)->y());
  Grid->verticalScrollBar()->setValue(Grid->verticalScrollBar()->maximum());
  QApplication::processEvents();
  EXPECT_GT(Grid->verticalScrollBar()->maximum(), 0);
  const QPoint seen = Grid->CellPanel(9)->mapTo(Grid->viewport(), QPoint(0, 0));
  EXPECT_LT(seen.y(), Grid->viewport()->height());
}

TEST_F(PictureGrid, TheSelectedCellIsMarkedAndReportedOnce) {
  AddPictures(5);
  // Adding pictures selects the first cell by itself and reports that change once, however many
  // follow. It is not reported as a click.
  EXPECT_EQ(Grid->Selected(), 0);
  EXPECT_EQ(Changed, std::vector<int>{0});
  EXPECT_EQ(Grid->CellPanel(0)->palette().color(QPalette::Window), QColor(255, 0, 0));

  // SelectCell counts from 0, so (1, 1) is index 1 * 3 + 1 = 4, while GetSelectedCell counts from
  // 1 and gives (2, 2). Unlike the automatic selection, this call also reports a click.
  Grid->SelectCell(1, 1);
  EXPECT_EQ(Grid->Selected(), 4);
  int row = 0, col = 0;
  Grid->GetSelectedCell(row, col);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(2, 2));
  EXPECT_EQ(Clicked, std::vector<int>{4});
  EXPECT_NE(Grid->CellPanel(0)->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_EQ(Grid->CellPanel(4)->palette().color(QPalette::Window), QColor(255, 0, 0));

  // Three calls that must not report a change: the cell already selected, index 6 beyond the five
  // cells, and column 3. The last would compute to index 3, an existing cell, so the column needs
  // a check of its own.
  Grid->Select(4);
  Grid->SelectCell(2, 0);  // no cell there
  Grid->SelectCell(0, 3);  // outside the columns
  EXPECT_EQ(Changed, (std::vector<int>{0, 4}));

  // The clicks go to the picture, not to the cell around it, and still have to reach the grid.
  QTest::mouseClick(Grid->GetCellControl(2), Qt::LeftButton);
  QTest::mouseDClick(Grid->GetCellControl(2), Qt::LeftButton);
  EXPECT_EQ(Grid->Selected(), 2);
  EXPECT_EQ(DoubleClicked, std::vector<int>{2});

  Grid->Select(-1);
  EXPECT_EQ(Grid->Selected(), -1);
  EXPECT_NE(Grid->CellPanel(2)->palette().color(QPalette::Window), QColor(255, 0, 0));
}

TEST_F(PictureGrid, ClearingKeepsPicturesItDoesNotOwn) {
  auto* keeping = new TORVACtrlGrid(&Window, false);
  // A QPointer turns null when its object is deleted, which shows whether Clear destroyed the
  // picture.
  QPointer<QLabel> picture = new QLabel("a");
  keeping->AddImage(picture);
  EXPECT_EQ(keeping->IndexOfImage(picture), 0);
  keeping->Clear();
  EXPECT_EQ(keeping->GetCount(), 0);
  EXPECT_EQ(keeping->Selected(), -1);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture->parent(), nullptr);
  // After Clear the picture has no parent, so the test has to delete it.
  delete picture.data();

  AddPictures(2);
  QPointer<QWidget> owned = Grid->GetCellControl(1);
  Grid->Clear();
  // Checked without running the event loop, so Clear has to delete owned pictures at once rather
  // than through deleteLater.
  EXPECT_TRUE(owned.isNull());
}

}  // namespace
