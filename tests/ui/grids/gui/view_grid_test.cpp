/*
 * Exercises the view grid through real mouse, key, paint and tool tip events against a demo source
 * that supplies the cells and records what the grid asks and reports. A fixture wires the two
 * together and shows the grid, since painting and hit testing need a laid out window. The tests
 * act on cells by column and row, then compare the grid's state with the source's log, moves,
 * values and asked cells. The log is ordered, so many checks read its last entry right after the
 * action. Two separate parts test the text measurer and write pictures on request.
 */
#include "ui/grids/gui/view_grid.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <cstdlib>
#include <functional>

#include "ui/grids/gui/demo_source.h"
#include "ui/grids/gui/inplace_edit.h"
#include "ui/grids/gui/text_measurer.h"

namespace grids::test {
namespace {

// Gives each test a fresh source and a visible grid of fixed size, so that the number of rows on
// screen stays the same from test to test.
class ViewGrid : public ::testing::Test {
 protected:
  ViewGrid() : source(60) {
    source.grid = &grid;
    source.Configure(grid);
    grid.resize(900, 440);
    grid.show();
    // A constructor cannot use ASSERT, which returns from the function, so a window that never
    // appears is only recorded as a failure here.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  void Paint() {
    // Emptied first so that asked holds the queries of this one paint. repaint() draws before it
    // returns, while update() would only queue the paint.
    source.asked.clear();
    grid.viewport()->repaint();
  }
  QPoint Centre(int col, int row) const { return grid.CellRect(col, row).center(); }
  void Click(int col, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, Centre(col, row));
  }
  // Makes the cell current and opens its editor.
  QWidget* Edit(int col, int row) {
    grid.FocusCell(col, row, TMoveReason::mrProgram);
    // An EXPECT lets the helper go on and return what Editor() gives, so callers check the pointer
    // themselves.
    EXPECT_TRUE(grid.ShowEditor());
    return grid.Editor();
  }

  QApplication& app = App();  // before any widget
  TDemoSource source;
  // Declared after source and therefore destroyed before it, so the grid does not outlive the
  // object it reads from.
  TMirokViewGrid grid;
};

TEST_F(ViewGrid, PaintAsksOnlyForShownCellsAndOnceForEachMergedArea) {
  Paint();
  ASSERT_FALSE(source.asked.empty());
  for (const auto& [col, row] : source.asked) {
    // The total row has an index beyond the body rows but is drawn at the bottom, so the limit for
    // visible rows does not apply to it.
    if (row == source.TotalRow()) continue;
    EXPECT_LT(row, kFixedRows + 20) << "row " << row << " is not on screen";
  }
  // Title rows: the frozen captions span rows 0-2 and are asked at their top cell only; the
  // scrolling title row 0 is one area.
  EXPECT_TRUE(source.asked.count({kName, 0}));
  EXPECT_FALSE(source.asked.count({kName, 1}));
  EXPECT_FALSE(source.asked.count({kName, 2}));
  EXPECT_TRUE(source.asked.count({kQtyA, 0}));
  // Covered by the title area that starts at kQtyA, so it must not be asked on its own.
  EXPECT_FALSE(source.asked.count({kNoteA, 0}));
  EXPECT_TRUE(source.asked.count({kUnitB, 1}));  // second group starts here
  EXPECT_FALSE(source.asked.count({kConfirm, 1}));
  EXPECT_TRUE(source.asked.count({kConfirm, 2}));  // leaf captions are single cells
  // The shown rows, not the source: the total row is painted, far rows are not.
  EXPECT_TRUE(source.asked.count({kName, source.TotalRow()}));
  EXPECT_FALSE(source.asked.count({kName, kFixedRows + 40}));
  // Both numbers cover the same repaint, because Paint emptied asked just before it.
  EXPECT_EQ(grid.LastPaintQueries(), static_cast<int>(source.asked.size()));
}

TEST_F(ViewGrid, FourColumnsStayWhileScrollingRightAndTheTotalRowStaysAtTheBottom) {
  // Both positions are taken before scrolling; afterwards the same pixels must still hit the name
  // column and the total row.
  const QPoint frozen = Centre(kName, kFixedRows + 2);
  const int totalY = grid.CellRect(kName, source.TotalRow()).center().y();
  grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
  grid.verticalScrollBar()->setValue(20);
  Paint();
  EXPECT_GT(grid.LeftCol(), kQtyA);
  EXPECT_TRUE(source.asked.count({kFormula, kFixedRows + 20}));
  EXPECT_FALSE(source.asked.count({kQtyA, kFixedRows + 20}));
  for (int col = 0; col < 4; ++col) EXPECT_TRUE(source.asked.count({col, kFixedRows + 20}));
  // Only the column is compared: the frozen column stays in place, but the body row under this
  // pixel has changed.
  EXPECT_EQ(grid.MouseCoord(frozen.x(), frozen.y()).X, kName);
  EXPECT_EQ(grid.MouseCoord(frozen.x(), totalY).Y, source.TotalRow());
  EXPECT_EQ(grid.MouseCoord(frozen.x(), grid.CellRect(kName, 3).center().y()).Y, 3);
}

TEST_F(ViewGrid, KeysMoveThroughFilterBodyAndTotalRowsAndReachTheOwnerFirst) {
  grid.setFocus();
  grid.FocusCell(kQtyA, kFixedRows, TMoveReason::mrProgram);
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(grid.Row(), kTitleRows);  // the filter row
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(grid.Row(), kTitleRows);  // titles take no current cell
  QTest::keyClick(&grid, Qt::Key_Down);
  // The filter row is 3 and the body starts at 4, so two steps down end at row 5, kFixedRows + 1.
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(grid.Row(), kFixedRows + 1);
  grid.FocusCell(kQtyA, source.TotalRow() - 1, TMoveReason::mrProgram);
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(grid.Row(), source.TotalRow());
  // A key the owner handles goes no further: Delete opens no editor and moves nothing.
  QTest::keyClick(&grid, Qt::Key_Delete);
  // The owner receives the Windows virtual key code, 46 for Delete, and not the value of
  // Qt::Key_Delete.
  EXPECT_EQ(source.log.back(), "key 46");
  EXPECT_FALSE(grid.EditorMode());
  // A click on a title is reported and leaves the current cell.
  Click(kQtyA, 2);
  EXPECT_EQ(source.log.back(), "down 4,2");
  EXPECT_EQ(grid.Row(), source.TotalRow());
}

TEST_F(ViewGrid, TreeRowsExpandAndCollapseThroughTheirSign) {
  const int floor = kFixedRows;  // level 0, children follow
  const int shown = grid.BodyRowCount();
  ASSERT_TRUE(grid.RowExpanded(floor));
  const QRect rect = grid.CellRect(kName, floor);
  // The sign sits at the row's level inside the tree column.
  const QPoint sign(rect.left() + 2 + 8, rect.center().y());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, sign);
  EXPECT_FALSE(grid.RowExpanded(floor));
  // The floor in row 4 has six rows below it, 5 to 10, and all of them leave the body when it
  // collapses.
  EXPECT_EQ(grid.BodyRowCount(), shown - 6);
  // One row height below the sign the grid now shows row 11, floor + 7. Row indexes stay those of
  // the source; collapsing does not renumber them.
  EXPECT_EQ(grid.MouseCoord(sign.x(), Centre(kName, floor).y() + rect.height()).Y, floor + 7);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, sign);
  EXPECT_EQ(grid.BodyRowCount(), shown);
  // The whole log is compared, so an extra event would fail too. Each click is reported before the
  // change of the tree that it causes.
  EXPECT_EQ(source.log,
            (std::vector<std::string>{"down 1,4", "collapse 4", "down 1,4", "expand 4"}));
}

TEST_F(ViewGrid, EveryEditorKindCommitsThroughEditHide) {
  const int row = kFixedRows + 2;
  struct TCase {
    int col;
    // Must finish the edit by itself, as the loop calls nothing else to close the editor. An
    // ASSERT inside returns from the lambda only, and the checks after the call still run.
    std::function<void(QWidget*)> act;
    std::string committed;
  };
  const std::vector<TCase> cases = {
      {kQtyA,
       [](QWidget* editor) {
         auto* edit = dynamic_cast<QLineEdit*>(editor);
         ASSERT_NE(edit, nullptr);
         edit->clear();
         QTest::keyClicks(edit, "12.5");
         QTest::keyClick(edit, Qt::Key_Return);
       },
       "12.5"},
      {kNoteA,
       [](QWidget* editor) {
         auto* button = editor->findChild<QToolButton*>();
         ASSERT_NE(button, nullptr);
         QTest::mouseClick(button, Qt::LeftButton);  // the owner sets the text
         // The button only changes the text and leaves the editor open, so Return is needed to
         // commit. The push button of kAttach below commits with the click alone.
         QTest::keyClick(editor->findChild<QLineEdit*>(), Qt::Key_Return);
       },
       "选中"},
      {kAttach,
       [](QWidget* editor) {
         auto* button = dynamic_cast<QPushButton*>(editor);
         ASSERT_NE(button, nullptr);
         QTest::mouseClick(button, Qt::LeftButton);
       },
       "选中"},
      {kUnitB,
       [](QWidget* editor) {
         auto* combo = dynamic_cast<QComboBox*>(editor);
         ASSERT_NE(combo, nullptr);
         ASSERT_EQ(combo->count(), 3);
         // One step in the list is enough: the choice is committed at once, without Return.
         QTest::keyClick(combo, Qt::Key_Down);
       },
       "m²"},
      {kConfirm,
       [](QWidget* editor) {
         auto* check = dynamic_cast<QCheckBox*>(editor);
         ASSERT_NE(check, nullptr);
         EXPECT_TRUE(check->isChecked());
         // Clicks near the left edge, where the box is drawn. The cell starts checked, so the
         // committed text is F.
         QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
       },
       "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    QWidget* editor = Edit(c.col, row);
    ASSERT_NE(editor, nullptr);
    c.act(editor);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(source.Value(c.col, row), c.committed);
    // For the first case this reads "hide 4,6=12.5": column 4, row 4 + 2 and the committed text.
    EXPECT_EQ(source.log.back(),
              "hide " + std::to_string(c.col) + "," + std::to_string(row) + "=" + c.committed);
  }
}

TEST_F(ViewGrid, AVetoedEditKeepsTheEditorOpenAndTheValue) {
  const int row = kFixedRows + 1;
  const std::string before = source.Value(kQtyA, row);
  auto* edit = dynamic_cast<QLineEdit*>(Edit(kQtyA, row));
  ASSERT_NE(edit, nullptr);
  edit->clear();
  QTest::keyClicks(edit, "bad");
  QTest::keyClick(edit, Qt::Key_Return);
  // The source refuses the text "bad", so Return must neither close the editor nor write the
  // value.
  EXPECT_TRUE(grid.EditorMode());
  EXPECT_TRUE(grid.Editor()->isVisible());
  EXPECT_EQ(source.Value(kQtyA, row), before);
  // Moving away is refused too; Escape drops the text.
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(grid.Row(), row);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(source.Value(kQtyA, row), before);
}

TEST_F(ViewGrid, TheFilterRowEditsThroughItsDropDown) {
  Click(kUnitB, kTitleRows);
  auto* combo = dynamic_cast<QComboBox*>(Edit(kUnitB, kTitleRows));
  ASSERT_NE(combo, nullptr);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(source.Value(kUnitB, kTitleRows), "m³");
  // The pick is looked for one place before the end because another entry follows it, as closing
  // an editor logs its own.
  EXPECT_EQ(source.log[source.log.size() - 2], "picked 7=m³");
  EXPECT_FALSE(grid.CanEditCell(kQtyA, 1));  // title rows take no editor
}

TEST_F(ViewGrid, ClicksSelectRangesAndReportThem) {
  const int a = kFixedRows + 1;
  Click(kQtyA, a);
  Click(kUnitB, a + 2, Qt::ShiftModifier);
  Click(kDiff, a + 4, Qt::ControlModifier);
  // Press, move and release are sent one by one to make a drag. With Ctrl held it adds a block and
  // keeps the two earlier ones.
  QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(kRate, a + 5));
  QTest::mouseMove(grid.viewport(), Centre(kReason, a + 6));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(kReason, a + 6));
  auto& selections = grid.Selections();
  ASSERT_EQ(selections.Count(), 3);
  EXPECT_EQ(selections.Item(0).Rect, (TGridRect{kQtyA, a, kUnitB, a + 2}));
  EXPECT_EQ(selections.Item(1).Rect, (TGridRect{kDiff, a + 4, kDiff, a + 4}));
  EXPECT_EQ(selections.Item(2).Rect, (TGridRect{kRate, a + 5, kReason, a + 6}));
  // There are four gestures, and a drag may report more than once while it grows, so this is a
  // lower limit.
  EXPECT_GE(source.selectionChanges, 4);
}

TEST_F(ViewGrid, ClicksAndArrowKeysSelectBeforeTheMoveIsReported) {
  const int a = kFixedRows + 1;
  struct TStep {
    const char* name;
    std::function<void()> act;
    TGridCoord to;
    // The selection as it stands when the move is reported, not after the key or click has been
    // fully handled.
    std::vector<TGridRect> selection;
  } const steps[] = {
      {"click", [&] { Click(kQtyA, a); }, {kQtyA, a}, {{kQtyA, a, kQtyA, a}}},
      {"down",
       [&] { QTest::keyClick(&grid, Qt::Key_Down); },
       {kQtyA, a + 1},
       {{kQtyA, a + 1, kQtyA, a + 1}}},
      {"shift+down",
       [&] { QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier); },
       {kQtyA, a + 2},
       {{kQtyA, a + 1, kQtyA, a + 2}}},
      {"right",
       [&] { QTest::keyClick(&grid, Qt::Key_Right); },
       {kNoteA, a + 2},
       {{kNoteA, a + 2, kNoteA, a + 2}}},
      {"ctrl+click",
       [&] { Click(kDiff, a + 4, Qt::ControlModifier); },
       {kDiff, a + 4},
       {{kNoteA, a + 2, kNoteA, a + 2}, {kDiff, a + 4, kDiff, a + 4}}},
      {"up into the filter row",
       [&] {
         // Starts again from the first body row with a single selected cell, dropping the two
         // areas left by the Ctrl click. The key then moves the current cell to the filter row
         // while the selection stays in the body.
         grid.FocusCell(kQtyA, kFixedRows, TMoveReason::mrProgram);
         grid.SelectCell(kQtyA, kFixedRows, 0);
         QTest::keyClick(&grid, Qt::Key_Up);
       },
       {kQtyA, kTitleRows},
       {{kQtyA, kFixedRows, kQtyA, kFixedRows}}},
  };
  grid.setFocus();
  // Each step goes on from where the last one ended, so the order of the table matters.
  // Shift+Down, for example, extends from row 6, where the plain Down before it left the
  // selection, to row 7.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ASSERT_FALSE(source.moves.empty());
    // A grid that reported the move first would record the old selection here: after Down the cell
    // would be row 6 with row 5 still selected.
    EXPECT_EQ(source.moves.back(), (TDemoSource::TMove{step.to, step.selection}));
  }
}

// The popup menu of a table works on the selection: a right click outside it selects the
// cell under the pointer first (reported as a mouse move), inside it keeps it whole, and on
// a title or filter cell changes nothing.
TEST_F(ViewGrid, ARightClickSelectsTheCellUnderThePointerUnlessItIsSelected) {
  const int a = kFixedRows + 1;
  Click(kQtyA, a);
  Click(kQtyA, a + 2, Qt::ShiftModifier);
  const std::vector<TGridRect> block{{kQtyA, a, kQtyA, a + 2}};
  // The first three cases must leave everything as it was, so they can share one block. The case
  // that replaces the selection has to come last.
  const struct {
    const char* name;
    TGridCoord at;
    TGridCoord current;
    std::vector<TGridRect> selection;
  } cases[] = {
      {"inside the selection", {kQtyA, a + 1}, {kQtyA, a + 2}, block},
      {"a title cell", {kDiff, 1}, {kQtyA, a + 2}, block},
      {"the filter row", {kDiff, kTitleRows}, {kQtyA, a + 2}, block},
      {"outside the selection", {kDiff, a + 5}, {kDiff, a + 5}, {{kDiff, a + 5, kDiff, a + 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t moves = source.moves.size();
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, Centre(c.at.X, c.at.Y));
    // The click reaches the owner in every case, also where it changes nothing.
    EXPECT_EQ(source.log.back(), "down " + std::to_string(c.at.X) + "," + std::to_string(c.at.Y));
    EXPECT_EQ(grid.Current(), c.current);
    std::vector<TGridRect> selection;
    for (int i = 0; i < grid.Selections().Count(); ++i)
      selection.push_back(grid.Selections().Item(i).Rect);
    EXPECT_EQ(selection, c.selection);
    // The Shift click left the current cell at the end of the block, so any other expected cell
    // means that exactly one move is reported.
    const bool moved = c.current != TGridCoord{kQtyA, a + 2};
    ASSERT_EQ(source.moves.size(), moves + (moved ? 1 : 0));
    if (moved) {
      EXPECT_EQ(source.moves.back(), (TDemoSource::TMove{c.current, c.selection}));
    }
  }
}

TEST_F(ViewGrid, AFillDragAsksBeforeItFills) {
  const int a = kFixedRows + 2;
  Click(kQtyA, a);
  grid.viewport()->repaint();
  // The refused drag must come first: once a fill was allowed, the cells would already be equal
  // and the refusal could not be seen.
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    source.allowFill = allow;
    source.fillAsks.clear();
    const QRect corner = grid.CellRect(kQtyA, a);
    // The drag starts at the lower right corner of the selected cell; from its middle it would
    // select a range instead.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, corner.bottomRight());
    QTest::mouseMove(grid.viewport(), Centre(kQtyA, a + 3));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, Centre(kQtyA, a + 3));
    ASSERT_EQ(source.fillAsks.size(), 1u);
    EXPECT_EQ(source.fillAsks[0].first, (TGridRect{kQtyA, a, kQtyA, a}));
    // The target leaves out the source cell: from row 6 dragged to row 9 it covers rows 7 to 9.
    EXPECT_EQ(source.fillAsks[0].second, (TGridRect{kQtyA, a + 1, kQtyA, a + 3}));
    EXPECT_EQ(source.Value(kQtyA, a + 3) == source.Value(kQtyA, a), allow);
  }
}

TEST_F(ViewGrid, ResizingAColumnCanBeRefused) {
  for (const int col : {kQtyA, kNoteA}) {
    // Only kNoteA is refused, so the same drag must widen kQtyA by 30 pixels and leave kNoteA as
    // it was.
    source.refusedCol = kNoteA;
    const int before = grid.ColWidth(col);
    const QRect title = grid.CellRect(col, 2);
    // QRect::right() is the last pixel inside the cell, so one more gives the border to the next
    // column.
    const QPoint edge(title.right() + 1, title.center().y());
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(grid.viewport(), edge + QPoint(30, 0));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, edge + QPoint(30, 0));
    EXPECT_EQ(grid.ColWidth(col), col == kNoteA ? before : before + 30) << col;
  }
}

TEST_F(ViewGrid, EditorLimitCountsGbkBytes) {
  grid.SetEditMaxLength(5);
  auto* edit = dynamic_cast<QLineEdit*>(Edit(kRemark, kFixedRows + 1));
  ASSERT_NE(edit, nullptr);
  // Typed one character at a time, and pasted whole.
  for (const QChar c : QStringLiteral("中文字ab")) {
    // Sends the character as the text of the event, since there is no key code for a Chinese
    // character.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  EXPECT_EQ(edit->text().toStdString(), "中文a");  // 字 would make 6 bytes
  edit->clear();
  edit->insert(QStringLiteral("ab中文"));
  // In GBK a Chinese character takes two bytes and a Latin letter one: ab中 makes 4, and 文 would
  // make 6, over the limit of 5. The paste is cut between characters, so one byte stays unused.
  EXPECT_EQ(edit->text().toStdString(), "ab中");
}

TEST_F(ViewGrid, WrappedCellsUseTheTextHooks) {
  int fits = 0;
  // The first hook breaks the text into lines for the given rectangle, the second answers the
  // height. Neither result is a real wrap, which makes the hooks' effect easy to tell.
  grid.SetTextHooks(
      [&](std::string_view text, ITextMeasurer& measurer, const TPixelRect& rect) {
        ++fits;
        EXPECT_GT(measurer.TextWidth("我"), measurer.TextWidth("a"));
        EXPECT_GT(rect.Width(), 0);
        // A Chinese character takes three bytes in UTF-8, so a text that begins with one is split
        // right after it.
        return std::string(text.substr(0, 3)) + "\r\n" + std::string(text.substr(3));
      },
      [](std::string_view, ITextMeasurer& measurer, std::int32_t) {
        return 2 * measurer.TextHeight("我");
      });
  struct TWrapSource : TDemoSource {
    using TDemoSource::TDemoSource;
    void QueryCellAttribute(std::int32_t col, std::int32_t row, TCellAttributes asked,
                            TCellAttrInfo& info) override {
      TDemoSource::QueryCellAttribute(col, row, asked, info);
      // Set after the base class has filled the attributes, and only for body cells of the name
      // column, so titles stay on the ordinary path.
      if (col == kName && row >= kFixedRows) info.Layout2 = 10;
    }
  } wrapping(20);
  wrapping.Configure(grid);
  grid.viewport()->repaint();
  EXPECT_GT(fits, 0);
  // The two lines answered by the height hook, plus 4 pixels.
  EXPECT_EQ(grid.WrappedRowHeight(kFixedRows), 2 * QFontMetrics(grid.font()).height() + 4);
  // The wrapping source is a local and ends with this test, before the grid does, so the fixture's
  // source is put back.
  grid.SetSource(&source);
}

// A number too wide for its cell never shows cut (it would read as another number); other
// texts are cut with an ellipsis; the whole text shows in the cell's tool tip.
TEST_F(ViewGrid, ANarrowCellNeverShowsACutNumberAndItsTipShowsAll) {
  const QFontMetrics metrics = grid.fontMetrics();
  // Just wide enough for "16260.00", the very text that a plain cut of 16260.0043 would leave and
  // that would read as a different number.
  const int narrow = metrics.horizontalAdvance(QStringLiteral("16260.00"));
  struct TCase {
    QString Text;
    int Width;
    QString Shown;  // empty: checked below by kind
  };
  const TCase cases[] = {{"16260.0043", 1000, "16260.0043"},
                         {"16260.0043", narrow, ""},
                         {" -0.8742 ", narrow / 3, ""},
                         {"砌块墙 M5混合砂浆", narrow / 2, ""}};
  for (const TCase& c : cases) {
    const QString shown = TMirokViewGrid::FitCellLine(c.Text, metrics, c.Width);
    if (!c.Shown.isEmpty()) {
      EXPECT_EQ(shown, c.Shown);
      continue;
    }
    EXPECT_LE(metrics.horizontalAdvance(shown), c.Width) << shown.toStdString();
    bool number = false;
    // Trimmed first, so " -0.8742 " counts as a number in spite of its spaces.
    c.Text.trimmed().toDouble(&number);
    if (number) {
      EXPECT_FALSE(shown.isEmpty());
      // A number that does not fit is shown as # signs only, as many as the result is long.
      EXPECT_EQ(shown, QString(shown.size(), QLatin1Char('#'))) << shown.toStdString();
    } else {
      EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    }
  }

  // Through the grid: a quantity column made narrow tips its whole value; a wide one does not.
  const int row = kFixedRows + 1;
  const std::string value = source.QueryCellValue(kQtyA, row);
  // Half the width of the value, so it cannot fit whatever the font is.
  grid.SetColWidth(kQtyA, metrics.horizontalAdvance(QString::fromStdString(value)) / 2);
  Paint();
  if (const char* path = std::getenv("ZEB_GRID_SCREENSHOT"))
    grid.grab().save(QString::fromUtf8(path) + QStringLiteral("-narrow.png"));
  // Sent directly to the viewport, which spares the test the delay before a hovering pointer
  // brings up a tip.
  QHelpEvent tip(QEvent::ToolTip, Centre(kQtyA, row),
                 grid.viewport()->mapToGlobal(Centre(kQtyA, row)));
  QApplication::sendEvent(grid.viewport(), &tip);
  EXPECT_EQ(QToolTip::text().toStdString(), value);
  grid.SetColWidth(kQtyA, 200);
  Paint();
  QHelpEvent wide(QEvent::ToolTip, Centre(kQtyA, row),
                  grid.viewport()->mapToGlobal(Centre(kQtyA, row)));
  QApplication::sendEvent(grid.viewport(), &wide);
  // A tip being hidden fades out first.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
}

TEST(TextMeasurer, AnswersTheFontAndItsWidths) {
  App();
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPointSize(9);
  font.setBold(true);
  font.setUnderline(true);
  TQtTextMeasurer measurer(font);
  // Compared as a whole, so a style bit beyond bold and underline would fail too.
  EXPECT_EQ(measurer.Font().Style, kFsBold | kFsUnderline);
  EXPECT_EQ(measurer.Font().Size, 9);
  EXPECT_EQ(measurer.TextWidth("aa"), 2 * measurer.TextWidth("a"));
  EXPECT_EQ(measurer.TextHeight("我"), QFontMetrics(font).height());
}

// Under a real display (xvfb-run with QT_QPA_PLATFORM=xcb) this writes the picture that the
// look of the grid is judged by; elsewhere it checks that the grab paints.
TEST_F(ViewGrid, Screenshot) {
  // Sets up one scene with a current cell, a selection of two columns by two rows and a collapsed
  // branch at row 11, so one picture shows all three.
  grid.FocusCell(kQtyA, kFixedRows + 2, TMoveReason::mrProgram);
  grid.SelectCell(kQtyA, kFixedRows + 2, 0);
  grid.ExtendSelection(kNoteA, kFixedRows + 3);
  grid.SetRowExpanded(kFixedRows + 7, false);
  const QImage picture = grid.grab().toImage();
  EXPECT_FALSE(picture.isNull());
  // The second picture is taken at the far right, where the frozen columns stand beside the last
  // ones.
  grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
  const QImage scrolled = grid.grab().toImage();
  // The value is the start of a path, to which each picture adds its own ending. Without the
  // variable nothing is written.
  if (const char* path = std::getenv("ZEB_GRID_SCREENSHOT")) {
    picture.save(QString::fromUtf8(path) + QStringLiteral(".png"));
    scrolled.save(QString::fromUtf8(path) + QStringLiteral("-scrolled.png"));
  }
}

}  // namespace
}  // namespace grids::test
