// The database grid widget under Xvfb over a master and a detail view: title, filter, header
// and total rows on screen, a condition typed into the filter row, a title click sorting.

#include "ui/grids/gui/db_grid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include "base/dialogs.h"
#include "ui/grids/db_grid_rows_fixture.h"
#include "ui/grids/gui/demo_source.h"
#include "ui/grids/gui/grid_actions.h"

namespace grids {
namespace {

using namespace rowtest;
using Strings = std::vector<std::string>;

struct TWidgetFixture : TTwoViewFixture {
  QApplication& Application = test::App();
  TZEBDBGrid Grid{nullptr, "dgMain"};

  explicit TWidgetFixture(bool withDetail) : TTwoViewFixture(withDetail) {
    std::vector<TBandRows> bands = {{{{"'主项'", ""}}, {{"'合计'", "=grid.sum(Qty)"}}, 0, true}};
    if (withDetail) bands.push_back({{}, {{"'小计'", "=grid.sum(Qty)"}}, 0, true});
    Grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
    Grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText(bands, true));
    Grid.SetDataSource(Ds);
    Grid.SetActive(true);
    Grid.resize(360, 300);
    Grid.show();
  }
  Strings Column(int c) {
    Strings texts;
    for (int r = 0; r < Grid.InnerGrid().RowCount(); ++r)
      texts.push_back(Grid.DBGrid().QueryCellValue(c, r));
    return texts;
  }
};

TEST(DBGridWidget, ShowsTitleFilterHeaderAndTotalRows) {
  TWidgetFixture f(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Grid));
  EXPECT_EQ(f.Column(0),
            (Strings{"名称", "", "主项", "M1", "D11", "D12", "小计", "M2", "D21", "小计", "合计"}));
  EXPECT_EQ(f.Column(1).back(), "300");
  EXPECT_EQ(f.Grid.InnerGrid().TotalRows(), 1);
  EXPECT_EQ(f.Grid.InnerGrid().TopRow(), 2);  // binding before the show scrolls nothing away
  if (const char* path = std::getenv("ZEB_DBGRID_VIEW_SCREENSHOT"))
    f.Grid.grab().save(QString::fromUtf8(path));
}

TEST(DBGridWidget, TypedFilterConditionFiltersAndClearingRestores) {
  TWidgetFixture f(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Grid));
  TMirokViewGrid& inner = f.Grid.InnerGrid();
  auto type = [&](const char* text) {
    inner.FocusCell(1, 1, TMoveReason::mrProgram);
    inner.setFocus();
    ASSERT_TRUE(inner.ShowEditor());
    ASSERT_NE(inner.Editor(), nullptr);
    auto* editor = inner.Editor()->findChild<QLineEdit*>();  // the line beside the button
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    if (*text)
      QTest::keyClicks(editor, text);
    else
      QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
  };
  type("> 100");
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "主项", "M2", "合计"}));
  EXPECT_EQ(f.Column(1).back(), "200");
  type("");
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "主项", "M1", "M2", "合计"}));
}

TEST(DBGridWidget, TitleClickSorts) {
  TWidgetFixture f(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Grid));
  f.Grid.GridSetting().Layout().SetAllowSort(true);
  TMirokViewGrid& inner = f.Grid.InnerGrid();
  auto click = [&] {
    const QRect title = inner.CellRect(1, 0);
    QTest::mouseClick(inner.viewport(), Qt::LeftButton, {}, title.center());
  };
  click();
  click();
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "主项", "M2", "M1", "合计"}));
  // The sorted title carries the descending mark.
  TCellAttrInfo info;
  f.Grid.DBGrid().QueryCellAttribute(1, 0, ca::kImage, info);
  EXPECT_EQ(info.ImageIndex, 1);
  if (const char* path = std::getenv("ZEB_DBGRID_SORT_SCREENSHOT"))
    f.Grid.grab().save(QString::fromUtf8(path));
}

TEST(DBGridWidget, AFixedColumnShowsItsTitleAndFilterCellsAsOneBlock) {
  TTwoViewFixture data(false);
  QApplication& application = test::App();
  (void)application;
  TZEBDBGrid grid(nullptr, "dgMain");
  grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
  grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
  grid.GridSetting().Open();
  grid.GridSetting().Layout().SetFixedCols(1);
  grid.SetDataSource(data.Ds);
  grid.SetActive(true);
  grid.resize(300, 160);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  TCellAttrInfo title;
  TCellAttrInfo filter;
  grid.DBGrid().QueryCellAttribute(0, 0, ca::kMergeId, title);
  grid.DBGrid().QueryCellAttribute(0, 1, ca::kMergeId, filter);
  EXPECT_NE(title.MergeId, 0);
  EXPECT_EQ(title.MergeId, filter.MergeId);
  if (const char* path = std::getenv("ZEB_DBGRID_FIXED_SCREENSHOT"))
    grid.grab().save(QString::fromUtf8(path));
}

TEST(DBGridWidget, ShowsItsEmptyLayoutBeforeBinding) {
  QApplication& application = test::App();
  (void)application;
  TZEBDBGrid grid(nullptr, "dgMain");
  grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
  grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
  grid.DBGrid().ApplyPersistentValue();
  grid.resize(300, 120);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EXPECT_EQ(grid.InnerGrid().RowCount(), 2);
  EXPECT_EQ(grid.DBGrid().QueryCellValue(0, 0), "名称");
  if (const char* path = std::getenv("ZEB_DBGRID_EMPTY_SCREENSHOT"))
    grid.grab().save(QString::fromUtf8(path));
}

// The setting's options reach the widget at bind: without Editing neither a double click, a
// typed character nor Return opens an editor on a data cell (the filter row still takes its
// condition); without RangeSelect Shift and a drag select the current cell only.
TEST(DBGridWidget, DraggingATitleMovesItsColumnOnlyWhenTheSettingAllows) {
  for (const bool moving : {true, false}) {
    SCOPED_TRACE(moving ? "moving" : "fixed order");
    TWidgetFixture f(false);
    f.Grid.SetActive(false);
    f.Grid.GridSetting().Layout().SetColMoving(moving);
    f.Grid.SetActive(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Grid));
    TMirokViewGrid& inner = f.Grid.InnerGrid();
    ASSERT_EQ(inner.Options() & go::kColMoving, moving ? go::kColMoving : 0u);
    const Strings first = f.Column(0), second = f.Column(1);
    ASSERT_NE(first, second);
    const int firstWidth = inner.ColWidth(0), secondWidth = inner.ColWidth(1);
    const QPoint from = inner.CellRect(0, 0).center(), to = inner.CellRect(1, 0).center();
    QTest::mousePress(inner.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(inner.viewport(), to);
    QTest::mouseRelease(inner.viewport(), Qt::LeftButton, {}, to);
    // The whole column moves, titles, data and total with its width; the setting keeps it.
    EXPECT_EQ(f.Column(0), moving ? second : first);
    EXPECT_EQ(f.Column(1), moving ? first : second);
    EXPECT_EQ(inner.ColWidth(1), moving ? firstWidth : secondWidth);
    EXPECT_EQ(f.Grid.GridSetting().Layout().ColSettings().GetItem(1)->GetWidth(),
              moving ? firstWidth : secondWidth);
  }
}

TEST(DBGridWidget, TheSettingsEditingAndRangeSelectOptionsGovernTheWidget) {
  struct TCase {
    bool editing, rangeSelect;
  } const cases[] = {{true, true}, {false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.editing ? "editing" : "read only");
    TTwoViewFixture data(false);
    QApplication& application = test::App();
    (void)application;
    TZEBDBGrid grid(nullptr, "dgMain");
    grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
    grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
    grid.GridSetting().Open();
    grid.GridSetting().Layout().SetEditing(c.editing);
    grid.GridSetting().Layout().SetRangeSelect(c.rangeSelect);
    grid.GridSetting().Layout().SetVertLine(c.editing);
    grid.SetDataSource(data.Ds);
    grid.SetActive(true);
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    TMirokViewGrid& inner = grid.InnerGrid();
    // The first data row (below the title and filter rows), the quantity column.
    const QPoint cell = inner.CellRect(1, 2).center();
    QTest::mouseClick(inner.viewport(), Qt::LeftButton, {}, cell);
    ASSERT_EQ(inner.Current(), (TGridCoord{1, 2}));
    QTest::mouseDClick(inner.viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(inner.EditorMode(), c.editing);
    inner.CancelEditor();
    inner.setFocus();
    QTest::keyClick(&inner, Qt::Key_7);
    EXPECT_EQ(inner.EditorMode(), c.editing);
    inner.CancelEditor();
    QTest::keyClick(&inner, Qt::Key_Return);
    EXPECT_EQ(inner.EditorMode(), c.editing);
    inner.CancelEditor();
    EXPECT_EQ(grid.DBGrid().QueryCellValue(1, 2), "100");  // nothing was written
    inner.FocusCell(1, 1, TMoveReason::mrProgram);
    EXPECT_TRUE(inner.ShowEditor());  // the filter cell
    inner.CancelEditor();
    // Shift+click on the next row: a range, or the one cell.
    QTest::mouseClick(inner.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseClick(inner.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      inner.CellRect(1, 3).center());
    ASSERT_EQ(inner.Selections().Count(), 1);
    const TGridRect range = inner.Selections().Last().Rect;
    EXPECT_EQ(range == (TGridRect{1, 2, 1, 3}), c.rangeSelect);
    EXPECT_EQ(range == (TGridRect{1, 3, 1, 3}), !c.rangeSelect);
    EXPECT_EQ(inner.HasOption(go::kVertLine), c.editing);
    EXPECT_EQ(grid.GridSetting().Layout().GetGridLineWidth(), 1);  // horizontal lines remain
    if (const char* path = std::getenv("ZEB_DBGRID_OPTIONS_SCREENSHOT"); path && !c.editing)
      grid.grab().save(QString::fromUtf8(path));
  }
}

// AlwaysShowEditor opens the editor on the cell moved to, ReturnKeyAsTab makes Return commit and
// step to the next column, HideEditOnExit closes the editor when focus goes outside the grid.
// Off (the defaults), a click opens nothing, Return opens the editor and leaving keeps it open.
TEST(DBGridWidget, TheSettingsEditorOptionsGovernKeysAndFocus) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "options on" : "defaults");
    TTwoViewFixture data(false);
    QApplication& application = test::App();
    (void)application;
    QWidget window;
    auto* grid = new TZEBDBGrid(&window, "dgMain");
    auto* outside = new QLineEdit(&window);
    grid->setGeometry(0, 0, 300, 160);
    outside->setGeometry(0, 170, 300, 24);
    grid->GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
    grid->GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
    grid->GridSetting().Open();
    grid->GridSetting().Layout().SetAlwaysShowEditor(on);
    grid->GridSetting().Layout().SetReturnKeyAsTab(on);
    grid->GridSetting().Layout().SetHideEditOnExit(on);
    grid->SetDataSource(data.Ds);
    grid->SetActive(true);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TMirokViewGrid& inner = grid->InnerGrid();
    ASSERT_TRUE(inner.FocusCell(1, 3, TMoveReason::mrProgram));
    inner.CancelEditor();
    QTest::mouseClick(inner.viewport(), Qt::LeftButton, {}, inner.CellRect(0, 2).center());
    ASSERT_EQ(inner.Current(), (TGridCoord{0, 2}));
    EXPECT_EQ(inner.EditorMode(), on);
    if (!on) {
      inner.setFocus();
      QTest::keyClick(&inner, Qt::Key_Return);
      ASSERT_TRUE(inner.EditorMode());
    }
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(inner.isAncestorOf(editor)) << editor->metaObject()->className();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(inner.Current(), on ? (TGridCoord{1, 2}) : (TGridCoord{0, 2}));
    EXPECT_EQ(inner.EditorMode(), on);  // open again on the next column
    if (!inner.EditorMode()) {
      ASSERT_TRUE(inner.ShowEditor());
    }
    outside->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(inner.EditorMode(), !on);
    inner.CancelEditor();
    if (on) {
      // In a filter row Return ends the typed condition instead of stepping on; back in a data
      // row it steps on again.
      const int filterRow = grid->DBGrid().GetTitleFilterRowCount() - 1;
      ASSERT_GE(filterRow, grid->DBGrid().GetTitleRowCount());
      ASSERT_TRUE(inner.FocusCell(0, filterRow, TMoveReason::mrProgram));
      EXPECT_FALSE(inner.HasOption(go::kReturnKeyAsTab));
      ASSERT_TRUE(inner.FocusCell(0, 2, TMoveReason::mrProgram));
      EXPECT_TRUE(inner.HasOption(go::kReturnKeyAsTab));
    }
  }
}

// BorderStyle and Allow3DStyle pick the grid's frame: none, a flat line or the sunken panel a
// grid without a setting has.
TEST(DBGridWidget, TheSettingsBorderOptionsPickTheFrame) {
  QApplication& application = test::App();
  (void)application;
  TMirokViewGrid plain;
  EXPECT_EQ(plain.frameShape(), QFrame::StyledPanel);
  EXPECT_EQ(plain.frameShadow(), QFrame::Sunken);
  struct TCase {
    bool border, threeD;
    QFrame::Shape shape;
    QFrame::Shadow shadow;
  } const cases[] = {
      {true, true, QFrame::StyledPanel, QFrame::Sunken},
      {true, false, QFrame::Box, QFrame::Plain},
      {false, true, QFrame::NoFrame, QFrame::Sunken},
      {false, false, QFrame::NoFrame, QFrame::Sunken},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.border) + std::to_string(c.threeD));
    TTwoViewFixture data(false);
    TZEBDBGrid grid(nullptr, "dgMain");
    grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
    grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
    grid.GridSetting().Open();
    grid.GridSetting().Layout().SetBorderStyle(c.border);
    grid.GridSetting().Layout().SetAllow3DStyle(c.threeD);
    grid.SetDataSource(data.Ds);
    grid.SetActive(true);
    EXPECT_EQ(grid.InnerGrid().frameShape(), c.shape);
    EXPECT_EQ(grid.InnerGrid().frameShadow(), c.shadow);
    // Switched back on, the grid gets the sunken panel again.
    grid.InnerGrid().SetOptions(go::kDefault);
    EXPECT_EQ(grid.InnerGrid().frameShape(), QFrame::StyledPanel);
  }
}

// A filter cell sits on its title's background: its last 3 pixels right and below are that
// background, and the seam between the last title row and the filter row takes it too.
TEST(DBGridWidget, FilterCellsAreDrawnOnTheTitleBackground) {
  TTwoViewFixture data(false);
  QApplication& application = test::App();
  (void)application;
  TZEBDBGrid grid(nullptr, "dgMain");
  grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
  grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
  grid.GridSetting().Open();
  constexpr TZEBColor kYellow = 0x0000FFFF;
  grid.GridSetting().Layout().TitleRows().GetItem(0)->GetCell(1)->CellFormat().SetBackColor(
      kYellow);
  grid.SetDataSource(data.Ds);
  grid.SetActive(true);
  grid.resize(300, 160);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  TMirokViewGrid& inner = grid.InnerGrid();
  const QImage image = inner.viewport()->grab().toImage();
  const QRect title = inner.CellRect(1, 0);
  const QRect filter = inner.CellRect(1, 1);
  const QColor yellow(255, 255, 0);
  EXPECT_EQ(image.pixelColor(filter.right() - 2, filter.center().y()), yellow);
  EXPECT_EQ(image.pixelColor(filter.left() + 4, filter.bottom() - 2), yellow);
  EXPECT_NE(image.pixelColor(filter.left() + 4, filter.center().y()), yellow);  // the edit area
  EXPECT_EQ(image.pixelColor(title.left() + 4, title.bottom()), yellow);        // no seam
  EXPECT_EQ(image.pixelColor(filter.right(), filter.center().y()), QColor(192, 192, 192));
  if (const char* path = std::getenv("ZEB_DBGRID_FILTER_SCREENSHOT"))
    grid.grab().save(QString::fromUtf8(path));
}

// Counts the actions the grid makes for Ctrl+C and Ctrl+V.
class TCountingGrid : public TZEBDBGrid {
 public:
  using TZEBDBGrid::TZEBDBGrid;
  int Copies = 0;
  int Pastes = 0;
  std::unique_ptr<TZEBGridCopyAction> CreateCopyAction() override {
    ++Copies;
    return TZEBDBGrid::CreateCopyAction();
  }
  std::unique_ptr<TZEBGridPasteAction> CreatePasteAction() override {
    ++Pastes;
    return TZEBDBGrid::CreatePasteAction();
  }
};

TEST(DBGridWidget, CtrlCAndCtrlVRunTheGridsActions) {
  TTwoViewFixture data(false);
  QApplication& application = test::App();
  (void)application;
  TCountingGrid grid(nullptr, "dgMain");
  grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
  grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
  grid.SetDataSource(data.Ds);
  grid.SetActive(true);
  grid.resize(360, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  TMirokViewGrid& inner = grid.InnerGrid();
  // Rows: 0 title, 1 filter, 2 M1, 3 M2. A cell range is copied as text.
  inner.Selections().Clear();
  inner.Selections().Add({TSelectionKind::skRange, {0, 2, 1, 2}});
  inner.FocusCell(0, 2, TMoveReason::mrProgram);
  inner.setFocus();
  QTest::keyClick(&inner, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(grid.Copies, 1);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "M1\t100");
  // Text on the clipboard pastes into cells.
  QApplication::clipboard()->setText("N2\t250");
  inner.Selections().Clear();
  inner.Selections().Add({TSelectionKind::skRange, {0, 3, 0, 3}});
  inner.FocusCell(0, 3, TMoveReason::mrProgram);
  QTest::keyClick(&inner, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(grid.Pastes, 1);
  EXPECT_EQ(data.Master->Item(1)->GetAsString("Name"), "N2");
  EXPECT_EQ(data.Master->Item(1)->GetAsString("Qty"), "250");
}

// An append action over a data source, as forms place them.
class TAppendAction : public QAction, public IZEBAppendRowAction {
 public:
  TAppendAction(QObject* parent, zeb::TZEBDBDataSource* source, zeb::IZEBTable& table)
      : QAction(parent), FSource(source), FTable(table) {}
  zeb::TZEBDBDataSource* AppendDataSource() override { return FSource; }
  void SetAppending(bool value) override { Appending = value; }
  bool CanAppend() override { return Appending; }
  void AppendRow() override {
    ++Appended;
    TTwoViewFixture::Add(FTable, 100 + Appended, "", 0, 0);
  }
  bool Appending = false;
  int Appended = 0;

 private:
  zeb::TZEBDBDataSource* FSource;
  zeb::IZEBTable& FTable;
};

TEST(DBGridWidget, APasteNeedingRowsAppendsThemThroughTheFormsAction) {
  TTwoViewFixture data(false);
  QApplication& application = test::App();
  (void)application;
  QWidget form;
  TZEBDBGrid grid(&form, "dgMain");
  grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
  grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
  grid.SetDataSource(data.Ds);
  EXPECT_FALSE(grid.AppendRows(1));  // not active
  grid.SetActive(true);
  EXPECT_FALSE(grid.AppendRows(1));  // no action on the form
  TTwoViewFixture other(false);
  TAppendAction stranger(&form, other.Ds, *other.Master);
  TAppendAction append(&form, data.Ds, *data.Master);
  ASSERT_TRUE(grid.AppendRows(2));
  EXPECT_EQ(append.Appended, 2);
  EXPECT_EQ(stranger.Appended, 0);
  EXPECT_FALSE(append.Appending);
  EXPECT_EQ(data.Master->Count(), 4);
}

}  // namespace
}  // namespace grids
