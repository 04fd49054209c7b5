// The database grid widget under Xvfb over a master and a detail view: title, filter, header
// and total rows on screen, a condition typed into the filter row, a title click sorting.

#include "ui/grids/gui/db_grid.h"
#include "shared/window_activation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "base/dialogs.h"
#include "query/yol_grid_query_cond.h"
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
  // Each 小计 sums its own master's details (10 + 20, and 30).
  EXPECT_EQ(f.Column(1)[6], "30");
  EXPECT_EQ(f.Column(1)[9], "30");
  EXPECT_EQ(f.Grid.InnerGrid().TotalRows(), 1);
  EXPECT_EQ(f.Grid.InnerGrid().TopRow(), 2);  // binding before the show scrolls nothing away
  if (const char* path = std::getenv("ZEB_DBGRID_VIEW_SCREENSHOT"))
    f.Grid.grab().save(QString::fromUtf8(path));
}

// The query language's conditions, installed as the program installs them; without them no
// filter cell takes a condition.
struct TQueryConditions {
  TQueryConditions() { SetGridQueryCondition(std::make_shared<query::TYOLGridQueryCondition>()); }
  ~TQueryConditions() { SetGridQueryCondition(nullptr); }
};

TEST(DBGridWidget, TypedFilterConditionFiltersAndClearingRestores) {
  TQueryConditions conditions;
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
  // A condition that is no number is refused by a prompt; the editor keeps it and nothing is
  // filtered.
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  type("=>5");
  base::SetDialogService(nullptr);
  EXPECT_EQ(dialogs->Texts(), (Strings{"查询条件非法，[=>5]不是合法的数字"}));
  EXPECT_TRUE(inner.EditorMode());
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "主项", "M1", "M2", "合计"}));
  type("@ > 100");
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
  TQueryConditions conditions;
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
    ASSERT_TRUE(::test::ActivateTestWindow(&window));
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

// A grid over the master view (rows: 0 title, 1 filter, 2 M1, 3 M2) whose setting the caller
// adjusts before the bind.
struct TOptionGrid {
  TTwoViewFixture Data{false};
  QApplication& Application = test::App();
  TZEBDBGrid Grid{nullptr, "dgMain"};

  explicit TOptionGrid(const std::function<void(TZEBDBGridLayout&)>& adjust) {
    Grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
    Grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
    Grid.GridSetting().Open();
    adjust(Grid.GridSetting().Layout());
    Grid.SetDataSource(Data.Ds);
    Grid.SetActive(true);
    Grid.resize(300, 160);
    Grid.show();
  }
  TMirokViewGrid& Inner() { return Grid.InnerGrid(); }
  void Click(int col, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(Inner().viewport(), Qt::LeftButton, modifiers,
                      Inner().CellRect(col, row).center());
  }
};

// With the name column fixed, a click on its cell in a data row selects the row, on a title
// the column, on the top-left block everything, each only with its option; with AllowSort a
// title click sorts instead of selecting its column.
TEST(DBGridWidget, ClicksOnFixedCellsSelectWholeRowsColumnsOrEverything) {
  using K = TSelectionKind;
  struct TCase {
    bool row, col, all, sort;
  } const cases[] = {
      {true, true, true, false}, {true, true, true, true}, {false, false, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + std::to_string(c.col) + std::to_string(c.all) +
                 std::to_string(c.sort));
    TOptionGrid g([&](TZEBDBGridLayout& layout) {
      layout.SetFixedCols(1);
      layout.SetAllowSelectRow(c.row);
      layout.SetAllowSelectCol(c.col);
      layout.SetAllowSelectAll(c.all);
      layout.SetAllowSort(c.sort);
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.Grid));
    TSelections& selections = g.Inner().Selections();
    const TSelection cell{K::skRange, {1, 2, 1, 2}};
    g.Click(1, 2);
    ASSERT_EQ(selections.Last(), cell);
    g.Click(0, 3);
    EXPECT_EQ(selections.Last(), (c.row ? TSelection{K::skRow, {0, 3, 1, 3}} : cell));
    EXPECT_EQ(g.Inner().Current(), (TGridCoord{1, c.row ? 3 : 2}));
    EXPECT_EQ(g.Data.Ds->GetCurrentIndex(), c.row ? 1 : 0);  // the record follows the row
    g.Click(0, 2, Qt::ShiftModifier);
    EXPECT_EQ(selections.Last(), (c.row ? TSelection{K::skRow, {0, 2, 1, 3}} : cell));
    if (const char* path = std::getenv("ZEB_DBGRID_ROWS_SCREENSHOT"); path && c.row && !c.sort)
      g.Grid.grab().save(QString::fromUtf8(path));
    const TSelection before = selections.Last();
    g.Click(1, 0);
    EXPECT_EQ(selections.Last(), (c.col && !c.sort ? TSelection{K::skCol, {1, 0, 1, 3}} : before));
    TCellAttrInfo mark;
    g.Grid.DBGrid().QueryCellAttribute(1, 0, ca::kImage, mark);
    EXPECT_EQ(mark.ImageIndex, c.sort ? 0 : -1);  // sorted ascending
    const TSelection beforeAll = selections.Last();
    g.Click(0, 0);
    EXPECT_EQ(selections.Last(), (c.all ? TSelection{K::skFull, {0, 0, 1, 3}} : beforeAll));
    EXPECT_EQ(selections.Count(), 1);
  }
}

// FixedCellEvent decides whether title cells report clicks and double clicks to the form's
// handlers; body cells always do, and the title click sorts either way.
TEST(DBGridWidget, FixedCellEventDecidesWhetherTitleClicksReachTheHandlers) {
  for (const bool fixedEvents : {false, true}) {
    SCOPED_TRACE(fixedEvents ? "fixed cells report" : "fixed cells quiet");
    TOptionGrid g([&](TZEBDBGridLayout& layout) {
      layout.SetAllowSort(true);
      layout.SetFixedCellEvent(fixedEvents);
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.Grid));
    Strings heard;
    g.Grid.DBGrid().MouseDownEvents().Add(
        TZEBMouseEvent{&g, [&](TSender, TMouseButton, TShiftState, std::int32_t, std::int32_t,
                               std::int32_t col, std::int32_t row, bool&) {
                         heard.push_back("down " + std::to_string(col) + "," + std::to_string(row));
                       }});
    g.Grid.DBGrid().DblClickEvents().Add(
        TZEBNotifyEvent{&g, [&](TSender, bool&) { heard.push_back("double"); }});
    g.Click(1, 0);
    g.Click(0, 3);
    QTest::mouseDClick(g.Inner().viewport(), Qt::LeftButton, {}, g.Inner().CellRect(1, 0).center());
    EXPECT_EQ(heard,
              (fixedEvents ? Strings{"down 1,0", "down 0,3", "double"} : Strings{"down 0,3"}));
    // The title click sorted.
    TCellAttrInfo mark;
    g.Grid.DBGrid().QueryCellAttribute(1, 0, ca::kImage, mark);
    EXPECT_EQ(mark.ImageIndex, 0);
  }
}

// The setting's LeftMargin and TopMargin keep a body text at least that far from the cell's
// left and top edges; a cell's own larger margins win, so smaller ones change nothing. A grid
// without a setting adds no margin of its own.
TEST(DBGridWidget, TheSettingsMarginsMoveTheCellTexts) {
  {
    QApplication& application = test::App();
    (void)application;
    TMirokViewGrid plain;
    EXPECT_EQ(plain.CellHorzMargin(), 0);
    EXPECT_EQ(plain.CellVertMargin(), 0);
  }
  // Where the first ink of the name text lies in its cell.
  auto inkOffset = [](int left, int top) {
    TOptionGrid g([&](TZEBDBGridLayout& layout) {
      layout.SetLeftMargin(static_cast<std::uint8_t>(left));
      layout.SetTopMargin(static_cast<std::uint8_t>(top));
      TZEBTableSetting* table = layout.TableSettings().GetItem(0);
      table->SetDefRowHeight(40);
      table->FieldSettings().GetItem(0)->CellFormat().SetHorzAlignment(1);
      table->FieldSettings().GetItem(0)->CellFormat().SetVertAlignment(1);
    });
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&g.Grid));
    g.Inner().FocusCell(1, 3, TMoveReason::mrProgram);  // nothing drawn over the name cell
    g.Inner().Selections().Clear();
    const QImage image = g.Inner().viewport()->grab().toImage();
    const QRect cell = g.Inner().CellRect(0, 2);
    const QColor back = image.pixelColor(cell.right() - 3, cell.bottom() - 3);
    QPoint ink(-1, -1);
    for (int x = cell.left(); x < cell.right() - 3 && ink.x() < 0; ++x)
      for (int y = cell.top(); y < cell.bottom() - 3; ++y)
        if (image.pixelColor(x, y) != back) {
          ink.setX(x - cell.left());
          break;
        }
    for (int y = cell.top(); y < cell.bottom() - 3 && ink.y() < 0; ++y)
      for (int x = cell.left(); x < cell.right() - 3; ++x)
        if (image.pixelColor(x, y) != back) {
          ink.setY(y - cell.top());
          break;
        }
    if (const char* path = std::getenv("ZEB_DBGRID_MARGIN_SCREENSHOT"); path && left > 2)
      g.Grid.grab().save(QString::fromUtf8(path));
    return ink;
  };
  const QPoint base = inkOffset(2, 2);
  ASSERT_GE(base.x(), 2);
  struct TCase {
    int left, top, dx, dy;
  } const cases[] = {{0, 0, 0, 0}, {12, 7, 10, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    EXPECT_EQ(inkOffset(c.left, c.top) - base, QPoint(c.dx, c.dy));
  }
}

// UseBlendColor and AutoThemeAdapt: a selected cell shows a quarter of the selection colour over
// its own background, or the selection colour whole; with theme adaptation the title face and
// the selection colour come from the palette (a new palette shows at once), else from the
// grid's own colours whatever the palette says.
TEST(DBGridWidget, BlendAndThemeOptionsPickTheColours) {
  struct TCase {
    bool blend, theme;
  } const cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  const QColor face(200, 120, 40), highlight(0, 0, 200), white(255, 255, 255);
  const QColor ownFace(240, 240, 240), ownHighlight(0, 120, 215);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.blend ? "blend" : "plain") + (c.theme ? " theme" : " own"));
    TOptionGrid g([&](TZEBDBGridLayout& layout) {
      layout.SetUseBlendColor(c.blend);
      layout.SetAutoThemeAdapt(c.theme);
      layout.TitleRows().GetItem(0)->GetCell(1)->CellFormat().SetBackColor(kZEBClBtnFace);
    });
    QPalette palette = g.Grid.palette();
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::Base, white);
    g.Grid.setPalette(palette);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.Grid));
    g.Click(1, 2);
    g.Click(1, 3, Qt::ShiftModifier);
    QImage image = g.Inner().viewport()->grab().toImage();
    const QRect title = g.Inner().CellRect(1, 0), selected = g.Inner().CellRect(1, 2);
    const QColor sel = c.theme ? highlight : ownHighlight;
    const QColor expected = c.blend ? QColor((3 * 255 + sel.red()) / 4, (3 * 255 + sel.green()) / 4,
                                             (3 * 255 + sel.blue()) / 4)
                                    : sel;
    EXPECT_EQ(image.pixelColor(selected.left() + 4, selected.top() + 4), expected);
    EXPECT_EQ(image.pixelColor(title.left() + 4, title.top() + 4), c.theme ? face : ownFace);
    if (const char* path = std::getenv("ZEB_DBGRID_COLOURS_SCREENSHOT"); path && !c.blend)
      g.Grid.grab().save(QString::fromUtf8(path) + (c.theme ? "" : ".own.png"));
    // Another palette: only the adapting grid follows it.
    palette.setColor(QPalette::Button, QColor(30, 160, 90));
    g.Grid.setPalette(palette);
    QApplication::processEvents();
    image = g.Inner().viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(title.left() + 4, title.top() + 4),
              c.theme ? QColor(30, 160, 90) : ownFace);
  }
}

// With AlwaysShowEditor the editor the grid keeps open is closed when the rows are laid out
// again and its cell may no longer be edited; the text is not stored.
TEST(DBGridWidget, RowsLaidOutAgainCloseTheAlwaysShownEditorOfALockedCell) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "still editable");
    TOptionGrid g([](TZEBDBGridLayout& layout) { layout.SetAlwaysShowEditor(true); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.Grid));
    bool lock = false;
    g.Grid.DBGrid().QueryEditorModeEvents().Add(
        TZEBQueryEditorModeEvent{&g, [&](TSender, std::int32_t, std::int32_t, const TFieldRef&,
                                         const TRecordRef&, bool& canShow, std::uint16_t, bool&) {
                                   if (lock) canShow = false;
                                 }});
    g.Click(1, 3);
    ASSERT_TRUE(g.Inner().EditorMode());
    g.Inner().EditorTextEdited("5");
    lock = locked;
    g.Grid.DBGrid().Reload();
    EXPECT_EQ(g.Inner().EditorMode(), !locked);
    EXPECT_EQ(g.Inner().Current(), (TGridCoord{1, 3}));
    EXPECT_DOUBLE_EQ(g.Data.Master->Item(1)->GetAsFloat("Qty"), 200);
  }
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
