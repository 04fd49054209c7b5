// The database grid bound to a master and a detail view: its rows (title, filter, header,
// record and total rows), the refusals before binding, reloads, title-click sorting and the
// filter rows' conditions.

#include "ui/grids/db_grid.h"

#include <gtest/gtest.h>

#include "base/str_utils.h"
#include "db_grid_rows_fixture.h"
#include "platform/zeb_exception.h"
#include "query/yol_grid_query_cond.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/grid_sort.h"

namespace grids::rowtest {
namespace {

// The grid whose one-line condition input answers as the test says.
class TInputGrid : public TZEBDBGridCore {
 public:
  using TZEBDBGridCore::TZEBDBGridCore;
  bool Accept = false;
  std::string Answer;
  std::string Caption;

 protected:
  bool InputFilterCondition(const std::string& caption, TZEBCustomFieldSetting&, std::string& text,
                            std::string& displayText) override {
    Caption = caption;
    if (Accept) {
      text = Answer;
      displayText = "shown " + Answer;
    }
    return Accept;
  }
};

struct TGridFixture : TTwoViewFixture {
  TFakeGridControl Control;
  TInputGrid Grid{&Control, "dgMain"};

  explicit TGridFixture(bool withDetail = true) : TTwoViewFixture(withDetail) {
    Control.SetSource(&Grid);
  }
  void UseGridLayout(const std::string& text) {
    Grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
    Grid.GridSetting().SetPersistentValue(text);
  }
  // The texts of column c, one per grid row.
  std::vector<std::string> Column(int c) {
    std::vector<std::string> texts;
    for (int r = 0; r < Control.RowCount(); ++r) texts.push_back(Grid.QueryCellValue(c, r));
    return texts;
  }
};

using Strings = std::vector<std::string>;

TEST(DBGrid, RowsAreTitleFilterHeaderRecordAndTotalRows) {
  TGridFixture f;
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({{"'主项'", ""}}, {{"合计", "=grid.sum(Qty)"}}),
                                               Band({}, {{"小计", "=grid.sum(Qty)"}})},
                                              true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.SetActive(true);
  ASSERT_TRUE(f.Grid.IsActive());
  EXPECT_EQ(f.Control.FixedRows(), 2);
  EXPECT_EQ(f.Control.FixedEditRows(), 1);
  EXPECT_EQ(f.Control.ColCount(), 2);
  EXPECT_EQ(f.Column(0),
            (Strings{"名称", "", "主项", "M1", "D11", "D12", "小计", "M2", "D21", "小计", "合计"}));
  // Each detail block's 小计 sums its own rows; the closing 合计 sums the top band.
  EXPECT_EQ(f.Column(1),
            (Strings{"数量", "", "", "100", "10", "20", "30", "200", "30", "30", "300"}));
  // The last top-level band's totals stay below the body.
  EXPECT_EQ(f.Control.TotalRows(), 1);
  auto* total = static_cast<TZEBGridTotalRowNode*>(f.Grid.RowNode(10));
  ASSERT_EQ(total->Macros.size(), 1u);
  EXPECT_EQ(*total->Macros[0].Expression, "sum(Master.Qty[ID in [1,2]])");
  // A total follows a change of a value it sums, and its cell on screen is repainted even
  // when the changed row is not on screen (room for the titles only; the total is a footer).
  f.Grid.SetClientSize(400, 2 * 21 + 1);
  const int repaints = f.Control.CellRepaintCount();
  f.Master->Item(0)->SetAsFloat("Qty", 150);
  EXPECT_EQ(f.Control.CellRepaintCount(), repaints + 1);
  EXPECT_EQ(f.Column(1).back(), "350");
  // A detail change moves only the 小计 of its own block.
  f.Detail->Item(2)->SetAsFloat("Qty", 45);
  EXPECT_EQ(f.Column(1)[6], "30");
  EXPECT_EQ(f.Column(1)[9], "45");
  EXPECT_EQ(f.Grid.FindRecordRow(f.Master->Item(1).get()), 7);
  EXPECT_EQ(f.Grid.GetRowRecord(2), nullptr);
  EXPECT_EQ(f.Grid.GetDataRowOrderNo(7), 3);  // the numbered header row counts
  // A header row opens the record below it, a total row closes the one above it.
  TZEBDBCustomGridHandler& handler = f.Grid.DBHandler();
  EXPECT_EQ(handler.GetNextSiblingRow(0, 2), 3);   // 主项 -> M1
  EXPECT_EQ(handler.GetPrevSiblingRow(0, 6), 5);   // 小计 -> D12
  EXPECT_EQ(handler.GetNextSiblingRow(0, 3), 7);   // M1 -> M2 past its details
  EXPECT_EQ(handler.GetNextSiblingRow(0, 5), -1);  // D12 -> the total row
  ASSERT_NE(handler.GetNextSiblingRecord(0, 2), nullptr);
  EXPECT_EQ(handler.GetNextSiblingRecord(0, 2)->GetAsString("Name"), "M1");
  EXPECT_EQ(handler.GetTitleCaptions(1, 4), (Strings{"数量"}));
  // Merge ids of record cells merge only within their row.
  f.Grid.GridSetting().Layout().TableSettings().GetItem(0)->FieldSettings().GetItem(0)->SetMergeID(
      5);
  TCellAttrInfo info;
  f.Grid.GetCellAttribute(0, 7, ca::kMergeId, info);
  EXPECT_EQ(info.MergeId, 805);
  TCellAttrInfo plain;
  f.Grid.GetCellAttribute(1, 7, ca::kMergeId, plain);
  EXPECT_EQ(plain.MergeId, 0);
}

TEST(DBGrid, RefusalsComeBeforeAnythingChanges) {
  {
    TGridFixture f;
    f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {}), Band({}, {})}));
    EXPECT_EQ(MessageOf([&] { f.Grid.Bind(true); }), "[dgMain]的DataSource属性没有设置");
    EXPECT_FALSE(f.Grid.GridSetting().GetActive());
  }
  {
    TGridFixture f;
    f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}));
    f.Grid.SetDataSource(f.Ds);
    EXPECT_EQ(MessageOf([&] { f.Grid.SetActive(true); }), "DataSource和GridSetting带区个数不同");
    EXPECT_FALSE(f.Grid.IsBound());
    EXPECT_EQ(f.Control.RowCount(), 0);
  }
}

TEST(DBGrid, ActiveSetWhileAFormIsReadBindsInLoadedWhenTheDataSourceOpened) {
  for (bool sourceActive : {true, false}) {
    SCOPED_TRACE(sourceActive);
    TGridFixture f(false);
    f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
    f.Form->BeginRead();
    f.Grid.BeginRead();
    f.Grid.SetDataSource(f.Ds);
    f.Ds->SetActive(sourceActive);
    f.Grid.SetActive(true);
    EXPECT_TRUE(f.Grid.GetActive());  // only kept
    EXPECT_FALSE(f.Grid.IsBound());
    f.Form->EndRead();
    f.Grid.Loaded();
    EXPECT_EQ(f.Grid.GetActive(), sourceActive);
    EXPECT_EQ(f.Grid.IsActive(), sourceActive);
    EXPECT_EQ(f.Control.RowCount(), sourceActive ? 4 : 0);
  }
}

TEST(DBGrid, BeforeBindingTheSettingsEmptyLayoutShows) {
  TGridFixture f(false);
  f.Grid.ApplyPersistentValue();  // no persistent value: nothing
  EXPECT_EQ(f.Control.RowCount(), 0);
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  f.Grid.ApplyPersistentValue();
  EXPECT_EQ(f.Control.RowCount(), 2);
  EXPECT_EQ(f.Control.ColCount(), 2);
  EXPECT_EQ(f.Grid.QueryCellValue(1, 0), "数量");
  EXPECT_EQ(f.Grid.QueryCellValue(1, 1), "");
  EXPECT_FALSE(f.Grid.IsBound());
  // Binding replaces the empty layout with the data.
  f.Grid.SetDataSource(f.Ds);
  f.Grid.SetActive(true);
  EXPECT_FALSE(f.Grid.IsLayoutShownOnly());
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "M1", "M2"}));
  f.Grid.SetActive(false);
  EXPECT_EQ(f.Grid.QueryCellValue(1, 0), "");
}

TEST(DBGrid, ReloadsOncePerBracketAndKeepsCollapsedRowsAndOwnHeights) {
  TGridFixture f;
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {}), Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.SetActive(true);
  const int m1 = f.Grid.FindRecordRow(f.Master->Item(0).get());
  ASSERT_TRUE(f.Control.ShowTree());
  {
    // A setting that does not ask for a tree shows the same rows flat.
    TGridFixture flat;
    flat.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {}), Band({}, {})}, true));
    flat.Grid.GridSetting().Open();
    flat.Grid.GridSetting().Layout().SetShowAsTree(false);
    flat.Grid.SetDataSource(flat.Ds);
    flat.Grid.SetActive(true);
    EXPECT_FALSE(flat.Control.ShowTree());
  }
  ASSERT_TRUE(f.Control.RowExpanded(m1));
  f.Control.SetRowExpanded(m1, false);
  // M2 gets a height of its own; resizing while on the filter row stores nothing.
  f.Control.FocusCell(0, 1, TMoveReason::mrProgram);
  ASSERT_TRUE(f.Control.UserSetRowHeight(m1 + 3, 33));
  EXPECT_EQ(f.Grid.RowNode(m1 + 3)->RowHeight, -1);
  f.Control.FocusCell(0, m1, TMoveReason::mrProgram);
  ASSERT_TRUE(f.Control.UserSetRowHeight(m1 + 3, 40));
  EXPECT_EQ(f.Grid.RowNode(m1 + 3)->RowHeight, 40);

  f.Ds->DataSource().BeginLockObserver();
  TTwoViewFixture::Add(*f.Master, 3, "M3", 300, 0);
  TTwoViewFixture::Add(*f.Detail, 31, "D31", 5, 3);
  f.Ds->DataSource().EndLockObserver();
  EXPECT_EQ(f.Grid.ReloadCount(), 1);
  EXPECT_FALSE(f.Control.RowExpanded(f.Grid.FindRecordRow(f.Master->Item(0).get())));
  EXPECT_TRUE(f.Control.RowExpanded(f.Grid.FindRecordRow(f.Master->Item(2).get())));
  const int m2 = f.Grid.FindRecordRow(f.Master->Item(1).get());
  EXPECT_EQ(f.Control.RowHeight(m2), 40);

  f.Grid.GridSetting().Reopen();
  EXPECT_EQ(f.Grid.ReloadCount(), 2);
  EXPECT_TRUE(f.Grid.IsActive());
}

TEST(DBGrid, DuringAComparisonRunNothingIsReadAndTheRowsFollowAfterIt) {
  TGridFixture f(false);
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.SetActive(true);
  f.Grid.Notice(TZEBDBGridCore::kNoticeRunStarting);
  EXPECT_FALSE(f.Grid.IsActive());
  EXPECT_EQ(f.Grid.QueryCellValue(0, 2), "");
  f.Ds->DataSource().BeginLockObserver();
  TTwoViewFixture::Add(*f.Master, 3, "M3", 300, 0);
  f.Ds->DataSource().EndLockObserver();
  EXPECT_EQ(f.Grid.ReloadCount(), 0);
  f.Grid.Notice(TZEBDBGridCore::kNoticeRunEnded);
  EXPECT_EQ(f.Grid.ReloadCount(), 1);
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "M1", "M2", "M3"}));
  // A run that changed nothing reloads nothing; a stray end notice changes nothing.
  f.Grid.Notice(TZEBDBGridCore::kNoticeRunStarting);
  f.Grid.Notice(TZEBDBGridCore::kNoticeRunEnded);
  f.Grid.Notice(TZEBDBGridCore::kNoticeRunEnded);
  EXPECT_EQ(f.Grid.ReloadCount(), 1);
  EXPECT_TRUE(f.Grid.IsActive());
}

TEST(DBGrid, AMovedColumnTakesItsTitleCellsAndTotalsAlong) {
  TGridFixture f(false);
  f.UseGridLayout(
      TTwoViewFixture::LayoutText({Band({{"'主项'", ""}}, {{"'合计'", "=grid.sum(Qty)"}})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.SetActive(true);
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "主项", "M1", "M2", "合计"}));
  f.Grid.ColMoved(0, 1);
  EXPECT_EQ(f.Column(0), (Strings{"数量", "", "", "100", "200", "300"}));
  EXPECT_EQ(f.Column(1), (Strings{"名称", "", "主项", "M1", "M2", "合计"}));
  EXPECT_EQ(f.Grid.GridSetting()
                .Layout()
                .TableSettings()
                .GetItem(0)
                ->FieldSettings()
                .GetItem(0)
                ->GetEditFieldName(),
            "Qty");
  // A reload lays the grid out in the new order.
  f.Grid.Reload();
  EXPECT_EQ(f.Column(0), (Strings{"数量", "", "", "100", "200", "300"}));
}

// Every character is 10 pixels wide, every line 12 high.
class TFixedMeasurer : public base::ITextMeasurer {
 public:
  base::TTextFont Font() const override { return {}; }
  std::int32_t TextWidth(std::string_view text) override {
    int chars = 0;
    for (unsigned char c : text)
      if ((c & 0xC0) != 0x80) ++chars;
    return 10 * chars;
  }
  std::int32_t TextHeight(std::string_view) override { return 12; }
};

struct TFitFixture : TGridFixture {
  TFixedMeasurer Measurer;
  explicit TFitFixture(TZEBCellSuitType first, TZEBCellSuitType second) : TGridFixture(false) {
    Master->Item(0)->SetAsString("Name", "Twenty characters..");
    Grid.SetFontMeasurer([this](const TGridFont&) { return &Measurer; });
    Grid.SetClientSize(400, 300);
    UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
    Grid.SetDataSource(Ds);
    Grid.GridSetting().Open();
    TZEBColSettings& columns = Grid.GridSetting().Layout().ColSettings();
    columns.GetItem(0)->SetAutoWrapType(first);
    columns.GetItem(0)->SetDisplayWidth(80);
    columns.GetItem(1)->SetAutoWrapType(second);
    columns.GetItem(1)->SetDisplayWidth(60);
    Grid.SetActive(true);
  }
};

TEST(DBGrid, ColumnsFitTheirTextsAndShareTheFreeWidth) {
  TFitFixture f(TZEBCellSuitType::cstSuitColWidth, TZEBCellSuitType::cstFitColWidth);
  const int wide = f.Control.ColWidth(0);
  EXPECT_EQ(wide, f.Grid.CalcCellTextWidth(0, 2, "Twenty characters.."));
  EXPECT_GT(wide, 190);
  // The fit column takes what the other leaves of the client width.
  EXPECT_EQ(f.Control.ColWidth(1), 400 - 3 - wide - 2);
  f.Grid.SetClientSize(500, 300);
  f.Grid.FitRowsAndCols(-1);
  EXPECT_EQ(f.Control.ColWidth(1), 500 - 3 - wide - 2);
  // A column that suits its texts, sized by the user, takes the width as its own.
  ASSERT_TRUE(f.Grid.QueryColWidthChanged(0, 250));
  f.Control.SetColWidth(0, 250);
  f.Grid.RunQueuedCalls();
  EXPECT_EQ(f.Grid.GridSetting().Layout().ColSettings().GetItem(0)->GetDisplayWidth(), 250);
  EXPECT_EQ(f.Control.ColWidth(0), 250);
  ASSERT_TRUE(f.Grid.QueryColWidthChanged(0, 80));
  f.Control.SetColWidth(0, 80);
  f.Grid.RunQueuedCalls();
  EXPECT_EQ(f.Control.ColWidth(0), wide);  // no narrower than its widest text
  // The widest text gone, the column is back at its own width and the fit column takes the
  // width left.
  f.Master->Item(0)->SetAsString("Name", "M1");
  f.Grid.RunQueuedCalls();
  EXPECT_EQ(f.Control.ColWidth(0), 80);
  EXPECT_EQ(f.Control.ColWidth(1), 500 - 3 - 80 - 2);
}

TEST(DBGrid, RowsGrowToTheWrappedTextsOfTheirColumns) {
  TFitFixture f(TZEBCellSuitType::cstSuitRowHeight, TZEBCellSuitType::cstFixed);
  const int m1 = f.Grid.FindRecordRow(f.Master->Item(0).get());
  const int m2 = f.Grid.FindRecordRow(f.Master->Item(1).get());
  const int plain = f.Grid.GridSetting().Layout().TableSettings().GetItem(0)->GetDefRowHeight();
  EXPECT_EQ(f.Control.RowHeight(m2), plain);
  EXPECT_EQ(f.Control.RowHeight(m1), f.Grid.CalcCellTextHeight(0, m1, 80, "Twenty characters.."));
  EXPECT_GT(f.Control.RowHeight(m1), plain);
  // A changed text fits its row again, through the trigger on the field the column shows.
  EXPECT_GT(f.Grid.CellTriggerCount(), 0);
  const int repaints = f.Control.CellRepaintCount();
  f.Master->Item(0)->SetAsString("Name", "M1");
  f.Master->Item(1)->SetAsString("Name", "Twenty characters..");
  EXPECT_GT(f.Control.CellRepaintCount(), repaints);
  EXPECT_EQ(f.Grid.QueuedCallCount(), 1);  // both changes fit once
  f.Grid.RunQueuedCalls();
  EXPECT_EQ(f.Control.RowHeight(m1), plain);
  EXPECT_GT(f.Control.RowHeight(m2), plain);
  // Only rows on screen are looked at: with room for the titles and one row, a change of
  // the second record repaints and fits nothing.
  f.Grid.SetClientSize(400, 2 * 21 + 1);
  const int before = f.Control.CellRepaintCount();
  f.Master->Item(1)->SetAsString("Name", "M2");
  EXPECT_EQ(f.Control.CellRepaintCount(), before);
  EXPECT_EQ(f.Grid.QueuedCallCount(), 0);
  f.Master->Item(0)->SetAsString("Name", "M1 again");
  EXPECT_GT(f.Control.CellRepaintCount(), before);
}

TEST(DBGrid, ACellWriteIsLoggedInTheDataSourcesModelContext) {
  TLoggedFixture f;
  TFakeGridControl control;
  TZEBDBGridCore grid(&control, "dgMain");
  control.SetSource(&grid);
  grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
  grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  grid.SetDataSource(f.Ds);
  grid.SetActive(true);
  control.FocusCell(1, 2, TMoveReason::mrProgram);
  grid.SetCellTextEx(1, 2, "150");
  EXPECT_DOUBLE_EQ(f.Master->Item(0)->GetAsFloat("Qty"), 150);
  EXPECT_EQ(f.Provider->Senders, (std::vector<void*>{&grid}));
}

// A left click on a cell: down and up.
void ClickDBCell(TZEBDBGridCore& grid, int col, int row) {
  grid.MouseDown(TMouseButton::mbLeft, {}, 0, 0, col, row);
  grid.MouseUp(TMouseButton::mbLeft, {}, 0, 0, col, row);
}

TEST(DBGrid, TheGridFollowsTheDataSourcesCursorIntoCollapsedRows) {
  TGridFixture f;
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {}), Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.SetActive(true);
  const int m1 = f.Grid.FindRecordRow(f.Master->Item(0).get());
  const int d12 = f.Grid.FindRecordRow(f.Detail->Item(1).get());
  f.Control.SetRowExpanded(m1, false);
  f.Ds->SetCurrentIndex(d12 - f.Grid.GetTitleFilterRowCount());
  EXPECT_EQ(f.Control.Row(), d12);
  EXPECT_TRUE(f.Control.RowExpanded(m1));
  // The restored state of a row may be changed by the handler; the saved one is reported.
  std::vector<std::string> saved;
  f.Grid.OnSaveRowExpanded = [&](const std::shared_ptr<zeb::IZEBRecord>& record, bool expanded) {
    saved.push_back(record->GetAsString("Name") + (expanded ? "+" : "-"));
  };
  f.Grid.OnLoadRowExpanded = [&](const std::shared_ptr<zeb::IZEBRecord>& record, bool& expanded) {
    if (record->GetAsString("Name") == "M2") expanded = false;
  };
  f.Control.SetRowExpanded(m1, false);
  f.Grid.Reload();
  EXPECT_EQ(saved, (Strings{"M1-", "D11+", "D12+", "M2+", "D21+"}));
  EXPECT_FALSE(f.Control.RowExpanded(f.Grid.FindRecordRow(f.Master->Item(0).get())));
  EXPECT_FALSE(f.Control.RowExpanded(f.Grid.FindRecordRow(f.Master->Item(1).get())));
}

TEST(DBGrid, TitleClickSortsAndAgainReverses) {
  TGridFixture f(false);
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.SetActive(true);
  std::vector<std::pair<int, bool>> sorts;
  f.Grid.OnAfterSort = [&](int col, bool ascending) { sorts.emplace_back(col, ascending); };
  ClickDBCell(f.Grid, 1, 0);
  EXPECT_EQ(f.Grid.ReloadCount(), 0);  // sorting is off
  f.Grid.GridSetting().Layout().SetAllowSort(true);
  auto names = [&] {
    const Strings column = f.Column(0);
    return Strings(column.begin() + 2, column.end());
  };
  auto mark = [&](int col) {
    TCellAttrInfo info;
    f.Grid.GetCellAttribute(col, 0, ca::kImage, info);
    return info.ImageIndex;
  };
  EXPECT_EQ(mark(1), -1);
  // Pressed on one title and released on another: no sort.
  f.Grid.MouseDown(TMouseButton::mbLeft, {}, 0, 0, 0, 0);
  f.Grid.MouseUp(TMouseButton::mbLeft, {}, 0, 0, 1, 0);
  EXPECT_TRUE(sorts.empty());
  ClickDBCell(f.Grid, 1, 0);
  EXPECT_EQ(names(), (Strings{"M1", "M2"}));
  EXPECT_EQ(mark(1), 0);
  EXPECT_EQ(mark(0), -1);
  ClickDBCell(f.Grid, 1, 0);
  EXPECT_EQ(names(), (Strings{"M2", "M1"}));
  EXPECT_EQ(mark(1), 1);
  EXPECT_EQ(sorts, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
  // A column left of the fixed ones never sorts.
  f.Grid.GridSetting().Layout().SetFixedCols(1);
  EXPECT_FALSE(f.Grid.BuildSortKeys(0));
  f.Grid.GridSetting().Layout().SetSortFieldNames("Qty; Name upward");
  EXPECT_EQ(MessageOf([&] { f.Grid.SortByColumn(1); }), "非法排序字段名[Qty; Name upward]");
  EXPECT_EQ(TZEBDBGridCore::ParseSortFieldNames(" Qty desc ; Name "), "Qty desc;Name");
}

TEST(DBGrid, DefaultSortWithASecondaryKey) {
  TGridFixture f(false);
  TTwoViewFixture::Add(*f.Master, 3, "M0", 100, 0);
  TTwoViewFixture::Add(*f.Master, 4, "M3", 9, 0);
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.GridSetting().Open();
  f.Grid.GridSetting().Layout().SetAllowSort(true);
  // The second entry is a key of its own: its direction word is checked, the key keeps the
  // direction its field setting holds. A column without a display expression sorts as text.
  f.Grid.GridSetting().Layout().SetSortFieldNames("Qty; Name desc");
  f.Grid.SetActive(true);
  auto names = [&] {
    const Strings column = f.Column(0);
    return Strings(column.begin() + 2, column.end());
  };
  EXPECT_EQ(names(), (Strings{"M0", "M1", "M2", "M3"}));
  ASSERT_EQ(f.Grid.SortKeys().size(), 2u);
  EXPECT_EQ(f.Grid.SortKeys()[1]->GetSortOrder(), 1);
  ClickDBCell(f.Grid, 1, 0);
  EXPECT_EQ(names(), (Strings{"M3", "M2", "M0", "M1"}));
  // A reload sorts again by the kept keys.
  f.Grid.Reload();
  EXPECT_EQ(names(), (Strings{"M3", "M2", "M0", "M1"}));
}

TEST(DBGrid, ADefaultSortEntryWithADirectionWordSortsNothing) {
  TGridFixture f(false);
  TTwoViewFixture::Add(*f.Master, 3, "M0", 50, 0);
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.GridSetting().Open();
  f.Grid.GridSetting().Layout().SetAllowSort(true);
  f.Grid.GridSetting().Layout().SetSortFieldNames("Name desc");
  f.Grid.SetActive(true);
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "M1", "M2", "M0"}));
  EXPECT_TRUE(f.Grid.SortKeys().empty());
}

TEST(DBGrid, SortKeyKinds) {
  struct TCase {
    int Kind;
    const char* A;
    const char* B;
    int Expected;
  } cases[] = {
      {1, "9", "10", -1},      {1, "x", "0", 0},      {2, "9.5", "10", -1},
      {2, "", "-1", 1},        {3, "abc", "ABD", -1}, {3, "9", "10", 1},
      {4, "", "True", -1},     {4, "False", "", 0},   {5, "2024-1-5", "2023-12-31", 1},
      {5, "", "2000-1-1", -1}, {0, "a", "b", 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CompareSortTexts(c.A, c.B, c.Kind), c.Expected) << c.Kind << " " << c.A << " " << c.B;
}

TEST(DBGrid, AColumnWhoseConditionFlipsShowsAfterOneReload) {
  TGridFixture f(false);
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.GridSetting().Open();
  // "@" variables name the neighbours of the setting's owner on the form.
  f.Grid.GridSetting().Layout().SetOwnerComponent(new zeb::TZEBComponent(f.Form.get(), "owner"));
  f.Grid.GridSetting().Layout().ColSettings().GetItem(1)->SetVisibleCondition("=@dsMain.ID > 1");
  f.Grid.SetActive(true);
  EXPECT_EQ(f.Control.ColCount(), 1);  // the current record is ID 1
  f.Ds->SetCurrentIndex(1);
  EXPECT_FALSE(f.Grid.IsActive());  // until the reload has run
  EXPECT_EQ(f.Grid.QueuedCallCount(), 1);
  f.Grid.RunQueuedCalls();
  EXPECT_TRUE(f.Grid.IsActive());
  EXPECT_EQ(f.Control.ColCount(), 2);
  EXPECT_EQ(f.Grid.ReloadCount(), 1);
  EXPECT_EQ(f.Grid.QueryCellValue(1, 0), "数量");
}

TEST(DBGrid, RejectRulesOfARowsBandAnswerTheDataSourcesChecks) {
  TGridFixture f;
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {}), Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.GridSetting().Open();
  TZEBGridRules& rules = f.Grid.GridSetting().Layout().TableSettings().GetItem(0)->Rules();
  rules.AddRule(-1, static_cast<int>(TZEBGridRuleType::grtRejectDelete));
  auto* insert = static_cast<TZEBRejectInsertRule*>(
      rules.AddRule(-1, static_cast<int>(TZEBGridRuleType::grtRejectInsert)));
  insert->SetTableNames("DB.Detail");
  f.Grid.SetActive(true);
  zeb::IZEBRuleMatcher& matcher = f.Grid;
  const int m1 = f.Grid.FindRecordRow(f.Master->Item(0).get());
  const int d11 = f.Grid.FindRecordRow(f.Detail->Item(0).get());
  EXPECT_TRUE(matcher.CheckRejectDelete(m1, false));
  EXPECT_FALSE(matcher.CheckRejectDelete(d11, false));  // the detail band has no rule
  EXPECT_TRUE(matcher.CheckRejectInsert(f.Detail->View("").get(), m1, true, false, 1));
  EXPECT_FALSE(matcher.CheckRejectInsert(f.Master->View("").get(), m1, true, false, 0));
  EXPECT_EQ(matcher.GetRowDataSource(), &f.Ds->DataSource());
}

TEST(DBGrid, FixedRowsAndColumnsFollowTheSetting) {
  struct TCase {
    int FixedCols, FixedEditCols, FixedEditRows;
    bool ShowFixedRow;
    int Rows, EditRows, Cols, EditCols;  // as the control gets them
  } cases[] = {
      {0, 0, 0, true, 2, 1, 0, 0},
      {1, 0, 1, true, 3, 2, 1, 0},
      {1, 1, 0, true, 2, 1, 1, 1},  // 1 + 1 fixed would leave no column to scroll
      {0, 0, 0, false, 2, 2, 0, 0},
  };
  for (const TCase& c : cases) {
    TGridFixture f(false);
    f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
    f.Grid.SetDataSource(f.Ds);
    f.Grid.GridSetting().Open();
    TZEBDBGridLayout& layout = f.Grid.GridSetting().Layout();
    layout.SetFixedCols(static_cast<std::uint16_t>(c.FixedCols));
    layout.SetFixedEditCols(static_cast<std::uint16_t>(c.FixedEditCols));
    layout.SetFixedEditRows(static_cast<std::uint16_t>(c.FixedEditRows));
    layout.SetShowFixedRow(c.ShowFixedRow);
    f.Grid.SetActive(true);
    EXPECT_EQ(f.Control.FixedRows(), c.Rows) << c.FixedCols << c.FixedEditRows;
    EXPECT_EQ(f.Control.FixedEditRows(), c.EditRows) << c.FixedCols << c.FixedEditRows;
    EXPECT_EQ(f.Control.FixedCols(), c.Cols) << c.FixedCols << c.FixedEditCols;
    EXPECT_EQ(f.Control.FixedEditCols(), c.EditCols) << c.FixedCols << c.FixedEditCols;
  }
}

TEST(DBGrid, TitleAndFilterCellsOfAFixedColumnMergeIntoOneBlock) {
  TGridFixture f(false);
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.GridSetting().Open();
  f.Grid.GridSetting().Layout().SetFixedCols(1);
  TZEBCaptionCell* title = f.Grid.GridSetting().Layout().TitleRows().GetItem(0)->GetCell(0);
  title->CellFormat().SetBackColor(0x00C0C0C0);
  f.Grid.SetActive(true);
  ASSERT_EQ(f.Control.FixedCols(), 1);
  TCellAttrInfo info;
  f.Grid.GetCellAttribute(0, 1, ca::kMergeId | ca::kBackColor | ca::kVertAlign, info);
  EXPECT_EQ(info.MergeId, TZEBDBGridCore::kFixedColBlockMergeId);
  EXPECT_EQ(title->GetMergeID(), TZEBDBGridCore::kFixedColBlockMergeId);
  EXPECT_EQ(info.BackColor, 0x00C0C0C0);
  EXPECT_EQ(info.VertAlign, 3);
  // A filter cell of a scrolling column takes its field's background and merges with nothing.
  TCellAttrInfo other;
  f.Grid.GetCellAttribute(1, 1, ca::kMergeId | ca::kBackColor, other);
  EXPECT_EQ(other.MergeId, 0);
  EXPECT_EQ(other.BackColor, f.Grid.GetFilterFieldSetting(1)->CellFormat().GetBackColor());
}

// The query language's conditions, installed for one test as the program installs them.
struct TQueryConditionScope {
  TQueryConditionScope() {
    SetGridQueryCondition(std::make_shared<query::TYOLGridQueryCondition>());
  }
  ~TQueryConditionScope() { SetGridQueryCondition(nullptr); }
};

TEST(DBGrid, FilterRowsFilterTheFirstView) {
  TQueryConditionScope conditions;
  TGridFixture f(false);
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.SetActive(true);
  TZEBGridFilterDataSource* filter = f.Grid.FilterSource();
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->CanFilterColumn(1));
  EXPECT_FALSE(f.Grid.IsReadOnlyCell(1, 1));
  std::string text = "@ > 100";
  EXPECT_TRUE(f.Grid.QueryEditHide(1, 1, text));
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "M2"}));
  EXPECT_EQ(f.Grid.QueryCellValue(1, 1), "@ > 100");
  EXPECT_EQ(filter->GetFilterText(0, "M"), "(Pos('M', Name) > 0) and ((Qty) > 100)");
  // The edit button: cancelled, the condition stays; accepted, it replaces the condition and
  // the cell shows the display text.
  EXPECT_EQ(f.Grid.QueryEditStyle(1, 1), TEditStyle::esEllipsis);
  f.Grid.EditButtonClick(1, 1);
  EXPECT_EQ(f.Grid.Caption, "数量");
  EXPECT_EQ(filter->GetConditionText(1), "@ > 100");
  f.Grid.Accept = true;
  f.Grid.Answer = "@ < 150";
  f.Grid.EditButtonClick(1, 1);
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "M1"}));
  EXPECT_EQ(filter->GetDisplayText(1), "shown @ < 150");
  // A refused condition typed into the cell is not stored and filters nothing new.
  std::string typed = "12a";
  EXPECT_FALSE(f.Grid.QueryEditHide(1, 1, typed));
  EXPECT_EQ(f.Grid.LastInputError(), "查询条件非法，[12a]不是合法的数字");
  EXPECT_EQ(filter->GetConditionText(1), "@ < 150");
  typed = "@ + 1";
  EXPECT_FALSE(f.Grid.QueryEditHide(1, 1, typed));
  EXPECT_EQ(f.Grid.LastInputError(), "输入非法，结果不是布尔类型");
  text = "";
  f.Grid.QueryEditHide(1, 1, text);
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "M1", "M2"}));
  EXPECT_EQ(filter->GetFilterText(-1, ""), "");
}

TEST(DBGrid, WithoutQueryConditionsNoColumnFilters) {
  TGridFixture f(false);
  f.UseGridLayout(TTwoViewFixture::LayoutText({Band({}, {})}, true));
  f.Grid.SetDataSource(f.Ds);
  f.Grid.SetActive(true);
  EXPECT_FALSE(f.Grid.FilterSource()->CanFilterColumn(1));
  EXPECT_TRUE(f.Grid.IsReadOnlyCell(1, 1));
  EXPECT_EQ(f.Grid.QueryEditStyle(1, 1), TEditStyle::esSimple);
}

}  // namespace
}  // namespace grids::rowtest
