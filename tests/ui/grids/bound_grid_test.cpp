// The bound grid over a multi-view linker, on the headless grid control: title-click sorting,
// merged record cells, row heights and collapsed rows across rebuilds, row numbering under
// parents, edits made through the engine, totals and insert-reject rules.

#include "ui/grids/bound_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text_measure.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/linker_fixture.h"

namespace grids {
namespace {

using test::BuildLinkerModel;
using test::TLinkerModel;

// Columns: a fixed row-number column, Name, Num.
struct TBoundFixture {
  TLinkerModel M = BuildLinkerModel();
  TZEBGridSetting Setting;
  TZEBMultiViewLinker Linker;
  TFakeGridControl Control;
  TZEBGridCore Grid{&Control};

  TBoundFixture() {
    Control.SetSource(&Grid);
    TZEBTableSetting* table = Setting.TableSettings().Add();
    for (int c = 0; c < 3; ++c) Setting.ColSettings().Add();
    const char* titles[] = {"序号", "名称", "数量"};
    for (int c = 0; c < 3; ++c) Setting.TitleRows().GetItem(0)->GetCell(c)->SetCaption(titles[c]);
    table->FieldSettings().GetItem(0)->SetDisplayExpr("=@OrderNo");
    table->FieldSettings().GetItem(1)->SetEditFieldName("Name");
    table->FieldSettings().GetItem(2)->SetEditFieldName("Num");
    Setting.SetAllowSort(true);
    M.Model->BeginUpdate();
    M.Master->ByID(1)->SetAsInteger("Num", 3);
    M.Master->ByID(2)->SetAsInteger("Num", 1);
    M.Master->ByID(3)->SetAsInteger("Num", 20);
    M.Model->EndUpdate();
  }
  ~TBoundFixture() { Grid.Clear(); }
  void BindMaster() {
    Linker.Bind({M.Master->View("")}, &Setting);
    Grid.Bind(&Linker);
  }
  void Click(int col, int row) {
    Grid.MouseDown(TMouseButton::mbLeft, 0, 0, 0, col, row);
    Grid.MouseUp(TMouseButton::mbLeft, 0, 0, 0, col, row);
  }
  std::vector<std::string> Column(int col) {
    std::vector<std::string> texts;
    for (int r = Grid.FirstBodyRow(); r < Control.RowCount(); ++r)
      texts.push_back(Grid.QueryCellValue(col, r));
    return texts;
  }
};

using TTexts = std::vector<std::string>;

TEST(BoundGrid, TitleClicksSort) {
  TBoundFixture f;
  f.BindMaster();
  EXPECT_EQ(f.Column(1), (TTexts{"M1", "M2", "M3"}));
  EXPECT_EQ(f.Column(0), (TTexts{"1", "2", "3"}));
  int sorted = 0;
  f.Grid.OnSortColumn = [&](int, bool) { ++sorted; };

  struct TStep {
    const char* What;
    int Col;
    TTexts Names;
  };
  const TStep steps[] = {
      {"number column ascending, compared as numbers", 2, {"M2", "M1", "M3"}},
      {"again reverses", 2, {"M3", "M1", "M2"}},
      {"another column becomes primary, keeping its direction", 1, {"M1", "M2", "M3"}},
      {"a column left of FixedCols sorts nothing", 0, {"M1", "M2", "M3"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    f.Click(step.Col, 0);
    EXPECT_EQ(f.Column(1), step.Names);
  }
  EXPECT_EQ(sorted, 3);
  EXPECT_EQ(f.Setting.TableSettings().GetItem(0)->FieldSettings().GetItem(2)->GetSortOrder(), -1);

  // A click on a data row, or a release on another cell, does not sort.
  f.Click(2, 1);
  f.Grid.MouseDown(TMouseButton::mbLeft, 0, 0, 0, 2, 0);
  f.Grid.MouseUp(TMouseButton::mbLeft, 0, 0, 0, 1, 0);
  EXPECT_EQ(f.Column(1), (TTexts{"M1", "M2", "M3"}));
  // With sorting off nothing sorts.
  f.Setting.SetAllowSort(false);
  f.Click(2, 0);
  EXPECT_EQ(f.Column(1), (TTexts{"M1", "M2", "M3"}));
  EXPECT_EQ(sorted, 3);
}

TEST(BoundGrid, TheFirstSortNameOrdersTheRowsWhenBound) {
  TBoundFixture f;
  f.Setting.SetSortFieldNames(" num ; Name");
  f.BindMaster();
  EXPECT_EQ(f.Column(1), (TTexts{"M2", "M1", "M3"}));
  // The names after the first are the secondary keys.
  auto& fields = f.Setting.TableSettings().GetItem(0)->FieldSettings();
  EXPECT_EQ(fields.GetItem(2)->GetSortOrder(), 0);
  EXPECT_EQ(fields.GetItem(1)->GetSortOrder(), 1);
}

TEST(BoundGrid, MergedCellsOfTwoRowsNeverJoin) {
  TBoundFixture f;
  f.Setting.SetDesigning(true);
  f.Setting.TableSettings().GetItem(0)->FieldSettings().GetItem(1)->SetMergeID(5);
  f.Setting.TitleRows().Add();  // two title rows: the records stand in rows 2 to 4
  f.BindMaster();
  TCellAttrInfo info;
  f.Grid.QueryCellAttribute(1, 3, ca::kMergeId, info);
  EXPECT_EQ(info.MergeId, 405);
  f.Grid.QueryCellAttribute(1, 4, ca::kMergeId, info);
  EXPECT_EQ(info.MergeId, 505);
}

TEST(BoundGrid, EditsThroughTheEngineShowAtOnce) {
  TBoundFixture f;
  f.Grid.SetClientSize(400, 300);
  f.BindMaster();
  const int cells = f.Control.CellRepaintCount();
  f.M.Master->ByID(2)->SetAsString("Name", "改名");
  // The Name column's trigger repaints the changed record's cell.
  EXPECT_EQ(f.Control.CellRepaintCount(), cells + 1);
  EXPECT_EQ(f.Column(1), (TTexts{"M1", "改名", "M3"}));

  // A record added elsewhere brings its row at the end of the update.
  f.M.Model->BeginUpdate();
  test::AddRow(*f.M.Master, 9, "M9");
  f.M.Model->EndUpdate();
  EXPECT_EQ(f.Column(1), (TTexts{"M1", "改名", "M3", "M9"}));
}

TEST(BoundGrid, TreeRowsKeepHeightsAndCollapseAcrossRebuildAndNumberUnderParents) {
  TBoundFixture f;
  f.Setting.SetShowAsTree(true);
  f.Setting.TableSettings().GetItem(0)->FieldSettings().GetItem(2)->SetEditFieldName("Code");
  f.Linker.Bind({f.M.Tree->View("ID <> 6")}, &f.Setting);
  f.Grid.Bind(&f.Linker);
  // T1, T1.1, T1.1.1, T1.2, T2 (tree order).
  ASSERT_EQ(f.Column(1), (TTexts{"T1", "T1.1", "T1.1.1", "T1.2", "T2"}));
  EXPECT_EQ(f.Column(0), (TTexts{"1", "1", "1", "2", "2"}));

  ASSERT_TRUE(f.Control.UserSetRowHeight(3, 50));  // T1.1.1
  f.Control.SetRowExpanded(2, false);              // T1.1
  f.Grid.RowExpandedChanged(2, false);
  f.Grid.Rebuild();
  EXPECT_EQ(f.Control.RowHeight(3), 50);
  EXPECT_FALSE(f.Control.RowExpanded(2));
  EXPECT_TRUE(f.Control.RowExpanded(1));
  EXPECT_NE(f.Control.RowHeight(2), 50);
}

TEST(BoundGrid, TotalRowShowsItsSum) {
  TBoundFixture f;
  TZEBExpandRowFieldSettings* total = f.Setting.TableSettings().GetItem(0)->AddTotalRow();
  total->GetItem(1)->SetValue("合计");
  total->GetItem(2)->SetValue("=grid.sum(Num)");
  f.BindMaster();
  ASSERT_EQ(f.Control.RowCount(), 5);
  EXPECT_EQ(f.Control.TotalRows(), 1);
  EXPECT_EQ(f.Grid.QueryCellValue(1, 4), "合计");
  EXPECT_EQ(f.Grid.QueryCellValue(2, 4), "24");
  f.M.Master->ByID(1)->SetAsInteger("Num", 10);
  EXPECT_EQ(f.Grid.QueryCellValue(2, 4), "31");
}

TEST(BoundGrid, VisibleConditionsHideColumns) {
  TBoundFixture f;
  f.Setting.ColSettings().GetItem(1)->SetVisibleCondition("1 > 2");
  f.BindMaster();
  ASSERT_EQ(f.Control.ColCount(), 2);
  EXPECT_EQ(f.Grid.QueryCellValue(1, 1), "3");  // Num moved into grid column 1
  EXPECT_EQ(f.Grid.Handler().GetTitleCaptions(1, 0), std::vector<std::string>{"数量"});
}

TEST(BoundGrid, InsertRejectRuleWithoutTableNamesNeverRejects) {
  TBoundFixture f;
  auto* rule =
      static_cast<TZEBRejectInsertRule*>(f.Setting.TableSettings().GetItem(0)->Rules().AddRule(
          -1, static_cast<int>(TZEBGridRuleType::grtRejectInsert)));
  f.BindMaster();
  auto view = f.M.Master->View("");
  EXPECT_FALSE(f.Grid.CheckRejectInsert(view.get(), 1, true, false, 0));
  f.Setting.SetDesigning(true);
  rule->SetTableNames("DB.Master");
  f.Setting.SetDesigning(false);
  EXPECT_TRUE(f.Grid.CheckRejectInsert(view.get(), 1, true, false, 0));
  EXPECT_FALSE(f.Grid.CheckRejectInsert(f.M.Detail->View("").get(), 1, true, false, 0));
}

TEST(BoundGrid, HeaderAndTotalRowsAskTheRulesWithTheirRecordsField) {
  TBoundFixture f;
  TZEBTableSetting* table = f.Setting.TableSettings().GetItem(0);
  table->AddHeaderRow()->GetItem(1)->SetValue("头");
  table->AddTotalRow()->GetItem(1)->SetValue("合计");
  // Cells of the Name field may not be focused; the condition needs a field to match.
  auto* rule = static_cast<TZEBCanFocusRule*>(
      table->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtCanFocus)));
  rule->SetCanFocus(false);
  rule->SetFieldCondition("FieldName = 'Name'");
  f.BindMaster();
  // Title 0, header 1, records 2..4, total 5.
  ASSERT_EQ(f.Control.RowCount(), 6);
  TZEBCustomGridHandler& h = f.Grid.Handler();
  EXPECT_EQ(h.GetNextSiblingRow(1, 1), 2);
  EXPECT_EQ(h.GetPrevSiblingRow(1, 5), 4);
  EXPECT_EQ(h.GetNextSiblingRow(1, 2), 3);
  EXPECT_EQ(h.GetNextSiblingRow(1, 4), -1);  // a total row closes the list
  EXPECT_EQ(h.GetPrevSiblingRow(1, 2), -1);  // a header row opens it

  bool seen = false;
  f.Grid.Events().OnQueryReadOnly = [&](int, int, bool& readOnly) { seen = readOnly; };
  struct TCase {
    int Col, Row;
    bool ReadOnly;
  };
  const TCase cases[] = {{1, 1, true}, {2, 1, false}, {1, 5, true}, {2, 5, false}, {1, 3, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "col " << c.Col << " row " << c.Row);
    f.Grid.IsReadOnlyCell(c.Col, c.Row);
    EXPECT_EQ(seen, c.ReadOnly);
  }
}

TEST(BoundGrid, FilterRowsSitBetweenTitlesAndRecords) {
  TBoundFixture f;
  f.Setting.FilterRows().Add()->GetCell(1)->SetCaption("过滤");
  f.Setting.SetFixedEditRows(1);
  f.BindMaster();
  // Title 0, filter 1, records 2..4: no record hides under the filter row.
  ASSERT_EQ(f.Control.RowCount(), 5);
  EXPECT_EQ(f.Control.FixedRows(), 2);
  EXPECT_EQ(f.Control.FixedEditRows(), 1);
  EXPECT_EQ(f.Grid.QueryCellValue(1, 0), "名称");
  EXPECT_EQ(f.Grid.QueryCellValue(1, 1), "过滤");
  EXPECT_EQ(f.Column(1), (TTexts{"M1", "M2", "M3"}));
  // A resized filter row is no title row.
  EXPECT_TRUE(f.Grid.QueryRowHeightChanged(1, 30));
}

TEST(BoundGrid, MovedColumnMovesItsSetting) {
  TBoundFixture f;
  f.BindMaster();
  f.Grid.ColMoved(1, 2);
  EXPECT_EQ(f.Grid.QueryCellValue(1, 0), "数量");
  EXPECT_EQ(f.Grid.QueryCellValue(2, 0), "名称");
  EXPECT_EQ(f.Column(2), (TTexts{"M1", "M2", "M3"}));
}

TEST(BoundGrid, BindAndTreeEventsReachTheHandler) {
  TBoundFixture f;
  std::vector<std::string> fired;
  TZEBCustomGridEvents& e = f.Grid.Events();
  e.OnBeginBind = [&] { fired.push_back("begin"); };
  e.OnEndBind = [&] { fired.push_back("end"); };
  e.OnQueryRowLevel = [&](int row, int& level) {
    if (row == 2) level = 4;
  };
  e.OnMouseUp = [&](TMouseButton, TShiftState, int, int, int, int) { fired.push_back("up"); };
  f.Setting.SetFixedCellEvent(true);
  f.BindMaster();
  EXPECT_EQ(fired, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(f.Grid.QueryRowLevel(1), 0);
  EXPECT_EQ(f.Grid.QueryRowLevel(2), 4);
  // A title click still sorts, and with the setting's fixed-cell events the handler hears the
  // release.
  f.Click(2, 0);
  EXPECT_EQ(f.Column(1), (TTexts{"M2", "M1", "M3"}));
  EXPECT_EQ(fired.back(), "up");
}

// The setting's options reach the inner grid at every bind; without fixed-cell events a title
// click sorts unheard by the form.
TEST(BoundGrid, TheSettingsOptionsReachTheInnerGrid) {
  TBoundFixture f;
  int released = 0;
  f.Grid.Events().OnMouseUp = [&](TMouseButton, TShiftState, int, int, int, int) { ++released; };
  f.Setting.SetEditing(false);
  f.Setting.SetColMoving(false);
  f.BindMaster();
  const TGridOptions options = f.Control.Options();
  EXPECT_EQ(options & go::kEditing, 0u);
  EXPECT_EQ(options & go::kColMoving, 0u);
  EXPECT_NE(options & go::kRangeSelect, 0u);
  // Sorting takes the title click from column selection.
  EXPECT_EQ(options & go::kAllowSelectCol, 0u);
  EXPECT_NE(options & go::kAllowSelectRow, 0u);
  f.Click(2, 0);
  EXPECT_EQ(f.Column(1), (TTexts{"M2", "M1", "M3"}));
  EXPECT_EQ(released, 0);
}

// ---- sizing and cell triggers ---------------------------------------------------------

// Every character is 10 pixels wide, every line 12 high; the texts measured are kept.
class TCountingMeasurer : public base::ITextMeasurer {
 public:
  base::TTextFont Font() const override { return LastFont; }
  std::int32_t TextWidth(std::string_view text) override {
    Texts.emplace_back(text);
    int chars = 0;
    for (unsigned char c : text)
      if ((c & 0xC0) != 0x80) ++chars;
    return 10 * chars;
  }
  std::int32_t TextHeight(std::string_view) override { return 12; }
  bool Measured(const std::string& text) const {
    return std::find(Texts.begin(), Texts.end(), text) != Texts.end();
  }
  base::TTextFont LastFont;
  std::vector<std::string> Texts;
};

struct TSizingFixture : TBoundFixture {
  TCountingMeasurer Measurer;
  TSizingFixture() {
    Grid.SetFontMeasurer([this](const TGridFont& font) {
      Measurer.LastFont = font;
      return &Measurer;
    });
    Grid.SetClientSize(400, 300);
  }
  TZEBColSetting& Col(int index) { return *Setting.ColSettings().GetItem(index); }
  TZEBTableSetting& Table() { return *Setting.TableSettings().GetItem(0); }
};

TEST(BoundGridSizing, WrapWidthLosesMarginsCheckBoxAndTreeIndent) {
  TSizingFixture f;
  f.Setting.SetShowAsTree(true);
  f.Table().FieldSettings().GetItem(2)->SetEditFieldName("Code");
  f.Linker.Bind({f.M.Tree->View("ID <> 6")}, &f.Setting);
  f.Grid.Bind(&f.Linker);
  // Rows: title, T1 (level 0), T1.1 (1), T1.1.1 (2), T1.2, T2. The tree column is the first
  // right of the fixed row-number column.
  ASSERT_EQ(f.Grid.QueryCellValue(1, 3), "T1.1.1");
  bool checkBox = false;
  f.Grid.Events().OnQueryCellAttribute = [&](int, int, TCellAttributes asked, TCellAttrInfo& info) {
    if ((asked & ca::kCellKind) && checkBox) info.CellKind = kCellCheckBox;
  };
  // Margins 2 and 2: a 104 wide cell wraps at 100 and adds 4 to the text's height.
  struct TCase {
    const char* What;
    int Col, Row;
    bool CheckBox;
    const char* Text;
    int Height;
  };
  const TCase cases[] = {
      {"an empty cell still gives twice the margin", 2, 1, false, "", 4},
      {"ten characters fill the wrap width", 2, 1, false, "aaaaaaaaaa", 16},
      {"eleven wrap", 2, 1, false, "aaaaaaaaaaa", 28},
      {"a check box takes 13: eight characters fit", 2, 1, true, "aaaaaaaa", 16},
      {"a check box takes 13: nine do not", 2, 1, true, "aaaaaaaaa", 28},
      {"tree level 2 takes 40: six characters fit", 1, 3, false, "aaaaaa", 16},
      {"tree level 2 takes 40: seven do not", 1, 3, false, "aaaaaaa", 28},
      {"tree level 1 takes 30: seven fit", 1, 2, false, "aaaaaaa", 16},
      {"a tree cell's check box takes nothing more", 1, 3, true, "aaaaaa", 16},
      {"a line break starts a line", 2, 1, false, "a\r\nb", 28},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    checkBox = c.CheckBox;
    EXPECT_EQ(f.Grid.CalcCellTextHeight(c.Col, c.Row, 104, c.Text), c.Height);
  }
  // A cell without a font name or size is measured in 宋体 9.
  EXPECT_EQ(f.Measurer.LastFont.Name, "宋体");
  EXPECT_EQ(f.Measurer.LastFont.Size, 9);
}

TEST(BoundGridSizing, RowsFitTheirWrappedTextsButNeverShrinkBelowTheirHeight) {
  TSizingFixture f;
  f.Col(1).SetAutoWrapType(TZEBCellSuitType::cstSuitRowHeight);
  f.Col(1).SetDisplayWidth(44);  // wraps at 40: four characters a line
  f.Table().SetDefRowHeight(18);
  f.M.Master->ByID(2)->SetAsString("Name", "M2 is long");  // 10 characters: three lines
  f.M.Master->ByID(3)->SetAsString("Name", "");
  f.BindMaster();
  EXPECT_EQ(f.Control.RowHeight(1), 18);          // one line (16) keeps the default 18
  EXPECT_EQ(f.Control.RowHeight(2), 3 * 12 + 4);  // wrapped
  EXPECT_EQ(f.Control.RowHeight(3), 18);          // empty: 4, the default wins
  // A height the user set is the least a row gets.
  ASSERT_TRUE(f.Control.UserSetRowHeight(1, 30));
  f.Grid.RunQueuedCalls();
  EXPECT_EQ(f.Control.RowHeight(1), 30);
  // The text grows: its row follows at once, through the Name column's trigger.
  f.M.Master->ByID(1)->SetAsString("Name", "a b c d e f g h i j k l m n");
  EXPECT_EQ(f.Control.RowHeight(1), 7 * 12 + 4);  // 27 characters, four a line
}

TEST(BoundGridSizing, FitWidthColumnIsNeverNarrowerThanItsDisplayWidth) {
  TSizingFixture f;
  f.Col(1).SetAutoWrapType(TZEBCellSuitType::cstSuitColWidth);
  f.Col(1).SetDisplayWidth(60);
  f.BindMaster();
  // Texts M1..M3 (20) and the title 名称 (20) plus margins are narrower than 60.
  EXPECT_EQ(f.Control.ColWidth(1), 60);
  EXPECT_EQ(f.Col(1).GetWidth(), 60);
  f.M.Master->ByID(3)->SetAsString("Name", "a much longer name");  // 18 characters
  EXPECT_EQ(f.Control.ColWidth(1), 180 + 4);
  EXPECT_EQ(f.Col(1).GetDisplayWidth(), 60);
  // While the cell is edited, the editor's text counts.
  f.Control.FocusCell(1, 1, TMoveReason::mrProgram);
  ASSERT_TRUE(f.Control.ShowEditor());
  f.Control.EditorTextEdited("an even longer name typed");  // 25 characters
  f.Grid.RecalcColWidth(1);
  EXPECT_EQ(f.Control.ColWidth(1), 250 + 4);
  f.Control.CancelEditor();
  // No cell is measured narrower than 10.
  EXPECT_EQ(f.Grid.CalcCellTextWidth(1, 1, ""), 10);
}

TEST(BoundGridSizing, OnlyRowsOnScreenAreMeasuredAndWatched) {
  TSizingFixture f;
  f.M.Model->BeginUpdate();
  for (int id = 4; id <= 9; ++id) test::AddRow(*f.M.Master, id, "M" + std::to_string(id));
  f.M.Model->EndUpdate();
  f.Col(1).SetAutoWrapType(TZEBCellSuitType::cstSuitRowHeight);
  f.Table().SetDefRowHeight(20);
  // The title and M1 fill 42 of 50 pixels, M2 runs past the bottom; the look-ahead below
  // goes on until it has passed the first row's height (M3 gives 21, M4 42).
  f.Grid.SetClientSize(400, 50);
  f.BindMaster();
  for (const char* name : {"M1", "M2", "M3", "M4"}) EXPECT_TRUE(f.Measurer.Measured(name)) << name;
  for (const char* name : {"M5", "M6", "M9"}) EXPECT_FALSE(f.Measurer.Measured(name)) << name;
  // The measured rows are the title and the rows on screen.
  ASSERT_EQ(f.Grid.GridRows().Count(), 3);
  EXPECT_EQ(f.Grid.GridRows().Item(1).Row, 1);

  // Scrolling measures the rows that came on screen; rows that left lose their holders.
  f.Measurer.Texts.clear();
  f.Control.SetTopRow(5);
  f.Grid.RecalcAllSizes();
  // M4 above the top row, M5 and M6 on screen, M7 and M8 looked ahead at.
  for (const char* name : {"M4", "M5", "M6", "M8"}) EXPECT_TRUE(f.Measurer.Measured(name)) << name;
  for (const char* name : {"M1", "M3", "M9"}) EXPECT_FALSE(f.Measurer.Measured(name)) << name;
  ASSERT_EQ(f.Grid.GridRows().Count(), 3);
  EXPECT_EQ(f.Grid.GridRows().Item(1).Row, 5);
}

TEST(BoundGridTriggers, OnlyFieldsThatChangeWhatACellShowsRepaint) {
  TSizingFixture f;
  // Num is shown nowhere: it is read only by the rules below.
  f.Table().FieldSettings().GetItem(2)->SetEditFieldName("");
  f.Table().FieldSettings().GetItem(2)->SetDisplayExpr("=Name");
  auto* edit = static_cast<TZEBEditStyleRule*>(
      f.Table().Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtEditStyle)));
  edit->SetRecordCondition("Num > 5");
  f.BindMaster();
  EXPECT_EQ(f.Grid.RuleTriggerCount(), 0);
  int repaints = f.Control.RepaintCount();
  int cells = f.Control.CellRepaintCount();
  f.M.Master->ByID(1)->SetAsInteger("Num", 50);
  EXPECT_EQ(f.Control.RepaintCount(), repaints);
  EXPECT_EQ(f.Control.CellRepaintCount(), cells);

  // Name is shown in two columns: its change repaints those two cells of its record.
  f.M.Master->ByID(3)->SetAsString("Name", "改");
  EXPECT_EQ(f.Control.CellRepaintCount(), cells + 2);
  EXPECT_EQ(f.Control.RepaintCount(), repaints);

  // A font rule reading Num repaints the grid on a change of Num.
  f.Setting.SetDesigning(true);
  auto* font = static_cast<TZEBFontRule*>(
      f.Table().Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtFont)));
  font->SetRecordCondition("Num > 5");
  f.Setting.SetDesigning(false);
  f.Grid.Rebuild();
  EXPECT_EQ(f.Grid.RuleTriggerCount(), 1);
  repaints = f.Control.RepaintCount();
  f.M.Master->ByID(1)->SetAsInteger("Num", 51);
  EXPECT_EQ(f.Control.RepaintCount(), repaints + 1);

  // Without a window, or once unbound, nothing is repainted.
  f.Grid.Clear();
  repaints = f.Control.RepaintCount();
  cells = f.Control.CellRepaintCount();
  f.M.Master->ByID(1)->SetAsInteger("Num", 52);
  f.M.Master->ByID(1)->SetAsString("Name", "x");
  EXPECT_EQ(f.Control.RepaintCount(), repaints);
  EXPECT_EQ(f.Control.CellRepaintCount(), cells);
}

TEST(BoundGridTriggers, VisibleConditionsThatFlipQueueOneRebuild) {
  TSizingFixture f;
  auto props = f.M.Props->Item(0);  // Name "P"
  f.Col(1).SetVisibleCondition("Name = 'P'");
  f.Col(2).SetVisibleCondition("Name <> 'P'");
  // The conditions read the columns' reference record.
  f.Linker.Bind({f.M.Master->View("")}, &f.Setting, {}, props);
  f.Grid.Bind(&f.Linker);
  ASSERT_EQ(f.Control.ColCount(), 2);
  EXPECT_EQ(f.Grid.QueryCellValue(1, 0), "名称");
  EXPECT_EQ(f.Grid.VisibleTriggerCount(), 2);

  struct TStep {
    const char* Name;
    int Queued;
    const char* Shown;
  };
  const TStep steps[] = {
      {"R", 1, "数量"},  // both flip in one notification: one rebuild
      {"S", 0, "数量"},  // neither flips
      {"P", 1, "名称"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    props->SetAsString("Name", step.Name);
    EXPECT_EQ(f.Grid.QueuedCallCount(), step.Queued);
    EXPECT_EQ(f.Grid.RunQueuedCalls(), step.Queued);
    EXPECT_EQ(f.Control.ColCount(), 2);
    EXPECT_EQ(f.Grid.QueryCellValue(1, 0), step.Shown);
  }
}

TEST(BoundGridTriggers, APathThroughAReferenceRepaintsItsCellsOnScreenOnly) {
  TSizingFixture f;
  f.Table().FieldSettings().GetItem(2)->SetEditFieldName("");
  f.Table().FieldSettings().GetItem(2)->SetDisplayExpr("=~MasterID.Name");
  f.Table().SetDefRowHeight(20);
  f.Grid.SetClientSize(400, 50);  // the title and D1a on screen, D2a past the bottom
  f.Linker.Bind({f.M.Detail->View("")}, &f.Setting);
  f.Grid.Bind(&f.Linker);
  // Rows: title, D1a (master 1), D2a (2), D1b (1), Dx (99, gone).
  ASSERT_EQ(f.Grid.QueryCellValue(2, 1), "M1");
  ASSERT_EQ(f.Grid.GridRows().Count(), 3);  // title, D1a, D2a
  // The engine tells a path's evaluators that a master's name may have changed: the two
  // watched cells repaint, D1b and Dx (off screen) do not.
  int cells = f.Control.CellRepaintCount();
  f.M.Master->ByID(1)->SetAsString("Name", "主1");
  EXPECT_EQ(f.Control.CellRepaintCount(), cells + 2);
  EXPECT_EQ(f.Grid.QueryCellValue(2, 3), "主1");

  // Scrolled to the last row, only Dx is watched.
  f.Control.SetTopRow(4);
  f.Grid.RecalcAllSizes();
  ASSERT_EQ(f.Grid.GridRows().Count(), 2);
  EXPECT_EQ(f.Grid.GridRows().Item(1).Row, 4);
  cells = f.Control.CellRepaintCount();
  f.M.Master->ByID(2)->SetAsString("Name", "主二");
  EXPECT_EQ(f.Control.CellRepaintCount(), cells + 1);
}

}  // namespace
}  // namespace grids
