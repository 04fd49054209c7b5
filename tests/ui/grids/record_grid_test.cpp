// The record grid core on a real engine record: binding lays the setting's matrix onto the
// grid control, label and value cells show captions and field values, the current cell is
// the first editable one, hidden rows get no height and auto-width columns take the rest of
// the client width.

#include "ui/grids/record_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/grids/grid_control.h"
#include "ui/grids/grid_setting_types.h"
#include "ui/grids/linker_fixture.h"
#include "ui/grids/record_grid_setting.h"

namespace grids::test {
namespace {

class TWideCore : public TZEBRecordGridCore {
 public:
  using TZEBRecordGridCore::TZEBRecordGridCore;
  int Width = 0;

 protected:
  int ClientWidth() const override { return Width; }
};

class TCountingControl : public TGridControlCore {
 public:
  int Repaints = 0;

 protected:
  void DoRepaint() override { ++Repaints; }
};

// Three rows of label and value: the name, the number, and twice the number as an expression.
class RecordGrid : public ::testing::Test {
 protected:
  RecordGrid() {
    Record = M.Master->ByID(1);
    Record->SetAsInteger("Num", 3);
    Setting.SetRowCount(3);
    Setting.SetColCount(2);
    Setting.SetColWidthsText("60;100");
    const char* labels[] = {"名称", "数量", "说明"};
    const char* values[] = {"Name", "Num", ""};
    for (int r = 0; r < 3; ++r) {
      Setting.GetCellSetting(0, r)->SetDisplayExpr(labels[r]);
      Setting.GetCellSetting(0, r)->SetIsLabel(true);
      if (*values[r]) Setting.GetCellSetting(1, r)->SetEditFieldName(values[r]);
    }
    Setting.GetCellSetting(1, 2)->SetDisplayExpr("=Num*2");
    Control.SetSource(&Core);
    Core.Events().OnBeginBind = [this] { ++Begins; };
    Core.Events().OnEndBind = [this] { ++Ends; };
  }

  TLinkerModel M = BuildLinkerModel();
  std::shared_ptr<zeb::IZEBRecord> Record;
  TZEBRecordGridSetting Setting;
  TCountingControl Control;
  TWideCore Core{&Control};
  int Begins = 0;
  int Ends = 0;
};

TEST_F(RecordGrid, BindShowsTheMatrixAndFocusesTheFirstEditableCell) {
  Core.BindRecord(Record, &Setting);
  ASSERT_TRUE(Core.Bound());
  EXPECT_EQ(Begins, 1);
  EXPECT_EQ(Ends, 1);
  EXPECT_EQ(Control.RowCount(), 3);
  EXPECT_EQ(Control.ColCount(), 2);
  EXPECT_EQ(Control.ColWidth(1), 100);
  EXPECT_EQ(Core.QueryCellValue(0, 1), "数量");
  EXPECT_EQ(Core.QueryCellValue(1, 0), Record->GetAsString("Name"));
  EXPECT_EQ(Core.QueryCellValue(1, 1), "3");
  EXPECT_EQ(Core.QueryCellValue(1, 2), "6");
  EXPECT_EQ(Core.Handler().GetTitleCaptions(1, 1), std::vector<std::string>{"数量"});
  EXPECT_TRUE(Core.Handler().GetTitleCaptions(0, 1).empty());
  EXPECT_EQ(Core.Handler().GetFieldSetting(2, 0), nullptr);  // outside the matrix
  EXPECT_TRUE(Core.IsReadOnlyCell(0, 0));
  EXPECT_EQ(Control.Col(), 1);
  EXPECT_EQ(Control.Row(), 0);

  // An edit through the grid reaches the record.
  Core.StoreText(1, 1, "42");
  EXPECT_EQ(Record->GetAsInteger("Num"), 42);

  Core.Unbind();
  EXPECT_FALSE(Core.Bound());
  EXPECT_EQ(Core.Setting(), nullptr);
  EXPECT_EQ(Setting.RecordSettings().GetItem(0)->GetRecord(), Record);  // stays in the setting

  // Bound again over the rows it already has, every row is still a body row.
  Core.BindRecord(Record, &Setting);
  EXPECT_EQ(Control.RowCount(), 3);
  EXPECT_EQ(Control.TotalRows(), 0);
}

TEST_F(RecordGrid, EngineEditsRepaintOnlyWhileBound) {
  Core.BindRecord(Record, &Setting);
  Control.Repaints = 0;
  Record->SetAsInteger("Num", 7);
  EXPECT_GT(Control.Repaints, 0);
  EXPECT_EQ(Core.QueryCellValue(1, 1), "7");
  Core.Unbind();
  Control.Repaints = 0;
  Record->SetAsInteger("Num", 8);
  EXPECT_EQ(Control.Repaints, 0);
}

TEST_F(RecordGrid, NothingToBindLeavesTheGridUnboundWithoutEvents) {
  Core.BindRecord(nullptr, &Setting);
  Core.BindRecords({}, &Setting);
  EXPECT_FALSE(Core.Bound());
  EXPECT_EQ(Begins, 0);
  EXPECT_EQ(Ends, 0);
  Core.Rebind();  // unbound: nothing
  EXPECT_FALSE(Core.Bound());
  // More records than record settings: the list's index error.
  EXPECT_ANY_THROW(Core.BindRecords({Record, M.Master->ByID(2)}, &Setting));
}

TEST_F(RecordGrid, HiddenRowHasNoHeightUntilItsConditionHolds) {
  for (int c = 0; c < 2; ++c) Setting.GetCellSetting(c, 1)->SetVisibleCondition("Num>5");
  Core.BindRecord(Record, &Setting);
  // The setting asks for no height; the grid control's least row height is one pixel.
  EXPECT_EQ(Setting.GetRowHeight(1), 0);
  EXPECT_LE(Control.RowHeight(1), 1);
  EXPECT_GT(Control.RowHeight(0), 1);
  EXPECT_EQ(Core.QueryCellValue(1, 1), "");  // nothing is drawn into the one pixel
  // The engine's notice queues one new binding, however many changes come before it runs.
  int binds = 0;
  Core.Events().OnEndBind = [&] { ++binds; };
  Record->SetAsInteger("Num", 9);
  Record->SetAsString("Name", "改");
  EXPECT_LE(Control.RowHeight(1), 1);
  EXPECT_EQ(Core.RunQueuedCalls(), 1);
  EXPECT_EQ(binds, 1);
  EXPECT_GT(Control.RowHeight(1), 1);
  EXPECT_EQ(Core.QueryCellValue(1, 1), "9");
  // A change that keeps every condition's answer binds nothing.
  Record->SetAsInteger("Num", 10);
  EXPECT_EQ(Core.QueuedCallCount(), 0);
}

TEST_F(RecordGrid, AutoWidthColumnTakesTheRestOfTheClientWidth) {
  Setting.SetColStylesText("0;3");
  Setting.SetMinColWidthsText("-1;50");
  Core.Width = 300;
  Core.BindRecord(Record, &Setting);
  EXPECT_EQ(Control.ColWidth(0), 60);
  const int fitted = Control.ColWidth(1);
  EXPECT_GT(fitted, 200);
  EXPECT_LE(60 + fitted, 300);
  EXPECT_EQ(Setting.GetColWidth(1), fitted);
  EXPECT_EQ(Setting.GetActualColWidth(1), fitted);
  // The user widens the fixed column: once the drag is applied it keeps its width and the
  // fit column shrinks.
  ASSERT_TRUE(Control.UserSetColWidth(0, 120));
  EXPECT_EQ(Core.RunQueuedCalls(), 1);
  EXPECT_EQ(Control.ColWidth(0), 120);
  EXPECT_EQ(Setting.GetColWidth(0), 120);
  EXPECT_LT(Control.ColWidth(1), fitted);
  EXPECT_GE(Control.ColWidth(1), 50);
  EXPECT_LE(120 + Control.ColWidth(1), 300);
}

}  // namespace
}  // namespace grids::test
