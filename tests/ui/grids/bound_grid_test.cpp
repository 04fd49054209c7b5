// The bound grid over a multi-view linker, on the headless grid control: title-click sorting,
// merged record cells, row heights and collapsed rows across rebuilds, row numbering under
// parents, edits made through the engine, totals and insert-reject rules.

#include "ui/grids/bound_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
    for (int r = Grid.GetTitleRowCount(); r < Control.RowCount(); ++r)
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
  f.BindMaster();
  const int repaints = f.Control.RepaintCount();
  f.M.Master->ByID(2)->SetAsString("Name", "改名");
  EXPECT_GT(f.Control.RepaintCount(), repaints);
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
  f.Control.SetRowExpanded(2, false);               // T1.1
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
  auto* rule = static_cast<TZEBRejectInsertRule*>(f.Setting.TableSettings().GetItem(0)->Rules().AddRule(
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

}  // namespace
}  // namespace grids
