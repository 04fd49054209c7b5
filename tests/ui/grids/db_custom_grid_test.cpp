// The database grid's core on the headless grid control: its event lists and activation,
// the family's parsing of typed texts with one logged command per write, fill, text copy and
// paste as one undo step, and column fitting.

#include "ui/grids/db_custom_grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "engine/command.h"
#include "platform/zeb_exception.h"
#include "ui/grids/clipbrd_rule.h"
#include "ui/grids/db_grid_fixture.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {
namespace {

using namespace dbtest;

struct TGrid : TSettingFixture {
  TFakeGridControl Control;
  TFixtureGrid Grid{*this, &Control};
  TZEBMemoryClipboard Clipboard;
  TGrid() {
    Control.SetSource(&Grid);
    Control.SetColCount(cColCount);
    Control.SetRowCount(4);
    Control.SetFixedRows(1);
    Grid.SetClipboard(&Clipboard);
  }
  void Start() {
    Run();
    Grid.SetLayoutReady(true);
    Grid.SetBound(true);
  }
  std::string Text(int col, int row = 1) { return Grid.QueryCellValue(col, row); }
  bool Type(int col, int row, const std::string& text) {
    EXPECT_TRUE(Control.FocusCell(col, row, TMoveReason::mrProgram));
    EXPECT_TRUE(Control.ShowEditor());
    Control.EditorTextEdited(text);
    return Control.HideEditor();
  }
  void SetClipboardText(const std::string& text) {
    Clipboard.SetData(Clipboard.RegisterFormat("text/plain"), text);
  }
  std::string ClipboardText() { return Clipboard.GetData(Clipboard.RegisterFormat("text/plain")); }
};

// Recording handlers of the lists.
struct TRecorder {
  std::vector<std::string> Calls;
  void Value(TSender, std::int32_t, std::int32_t, const TFieldRef& field, const TRecordRef& record,
             std::string& value, bool&) {
    Calls.push_back("value:" + value + (field && record ? "+fr" : ""));
  }
  void ValueHandles(TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&,
                    std::string& value, bool& handled) {
    Calls.push_back("handles");
    value = "列表";
    handled = true;
  }
  void Bind(TSender) { Calls.push_back("bind"); }
  void Bind2(TSender) { Calls.push_back("bind2"); }
  void Attr(TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&,
            TCellAttributes, TCellAttrInfo&, bool&) {
    Calls.push_back("attr");
  }
  void Key(TSender, std::uint16_t&, TShiftState, bool& handled) {
    Calls.push_back("key");
    handled = true;
  }
};

TEST(DBCustomGrid, ListsStayQuietUntilLaidOutAndBound) {
  TGrid g;
  g.Run();
  TRecorder r;
  g.Grid.QueryCellValueEvents().SetHandler(GridMethod(&r, &TRecorder::Value));
  g.Grid.QueryCellAttributeEvents().SetHandler(GridMethod(&r, &TRecorder::Attr));
  g.Grid.KeyDownEvents().SetHandler(GridMethod(&r, &TRecorder::Key));
  for (const auto& [ready, bound] : {std::pair{false, false}, {true, false}, {false, true}}) {
    g.Grid.SetLayoutReady(ready);
    g.Grid.SetBound(bound);
    EXPECT_EQ(g.Text(cName), "");
    TCellAttrInfo info;
    info.MergeId = 77;
    g.Grid.QueryCellAttribute(cName, 1, ca::kAll, info);
    EXPECT_EQ(info.MergeId, 77);
    std::uint16_t key = 65;
    g.Grid.KeyDown(key, 0);
  }
  EXPECT_TRUE(r.Calls.empty());
  g.Grid.SetLayoutReady(true);
  g.Grid.SetBound(true);
  EXPECT_EQ(g.Text(cName), "Item01");
  EXPECT_EQ(r.Calls, std::vector<std::string>{"value:Item01+fr"});
}

TEST(DBCustomGrid, BindListsCallEveryHandlerOtherListsStopAtTheFirstThatHandles) {
  TGrid g;
  g.Start();
  TRecorder r;
  g.Grid.BeginBindEvents().SetHandler(GridMethod(&r, &TRecorder::Bind));
  g.Grid.BeginBindEvents().Add(GridMethod(&r, &TRecorder::Bind2));
  g.Grid.DoBeginBind();
  EXPECT_EQ(r.Calls, (std::vector<std::string>{"bind", "bind2"}));

  r.Calls.clear();
  g.Grid.QueryCellValueEvents().SetHandler(GridMethod(&r, &TRecorder::ValueHandles));
  g.Grid.QueryCellValueEvents().Add(GridMethod(&r, &TRecorder::Value));
  EXPECT_EQ(g.Text(cName), "列表");
  EXPECT_EQ(r.Calls, std::vector<std::string>{"handles"});
}

TEST(DBCustomGrid, DisplayAnswers) {
  TGrid g;
  // An edit-style rule 8 makes a check box of a numeric display.
  g.Field(cQty)->SetDisplayExpr("=Qty + 1");
  g.Field(cWhen)->SetDisplayExpr("=Qty * 2");
  static_cast<TZEBEditStyleRule*>(
      g.TableSetting->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtEditStyle)))
      ->SetEditStyle(8);
  g.Start();
  TCellAttrInfo info;
  g.Grid.QueryCellAttribute(cQty, 1, ca::kCellKind, info);
  EXPECT_EQ(info.CellKind, kCellCheckBox);

  // An expression over a row without a record shows the error text.
  g.Control.SetRowCount(5);
  EXPECT_EQ(g.Text(cWhen, 2), "6");
  EXPECT_EQ(g.Text(cWhen, 4), "!非法值");

  // Columns stop at 10 pixels.
  EXPECT_FALSE(g.Control.UserSetColWidth(cName, 9));
  EXPECT_TRUE(g.Control.UserSetColWidth(cName, 10));

  // Footer row r is the row after the body rows.
  g.Control.SetRowCount(4);
  g.Control.SetTotalRows(1);
  EXPECT_EQ(g.Grid.GetBodyRowCount(), 3);
  EXPECT_EQ(g.Grid.FooterQueryCellValue(cName, 0), g.Text(cName, 3));

  // An empty password cell shows six stars.
  TZEBRecordGridSetting recordSetting;
  auto* password = static_cast<TZEBRecordFieldSetting*>(recordSetting.GetCellSetting(0, 0));
  password->SetIsPasswordChar(true);
  g.Grid.Override = password;
  g.Grid.OverrideCol = cName;
  EXPECT_EQ(g.Text(cName), "******");
}

TEST(DBCustomGrid, RowNumbersCountFromZeroAndTheReadonlyKeyword) {
  TGrid g;
  g.Field(cName)->SetDisplayExpr("=@RowNo");
  g.Field(cQty)->SetDisplayExpr("=@CurrentRowNo");
  auto* back = static_cast<TZEBBackColorRule*>(
      g.TableSetting->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtBackColor)));
  back->SetFieldCondition("Readonly");
  back->SetBackColor(0x00FF00);
  g.Start();
  EXPECT_EQ(g.Text(cName, 1), "0");
  EXPECT_EQ(g.Text(cName, 3), "2");
  g.Control.FocusCell(cName, 2, TMoveReason::mrProgram);
  EXPECT_EQ(g.Text(cQty, 3), "1");

  // "Readonly" holds for a writable field only while the grid itself is read-only.
  TCellAttrInfo info;
  g.Grid.QueryCellAttribute(cWhen, 1, ca::kBackColor, info);
  EXPECT_NE(info.BackColor, 0x00FF00);
  g.Grid.SetState("readonly", true);
  g.Grid.QueryCellAttribute(cWhen, 1, ca::kBackColor, info);
  EXPECT_EQ(info.BackColor, 0x00FF00);

  // Selected data rows: each once, in selection order, titles only when asked for.
  g.Control.Selections().Clear();
  g.Control.Selections().AddRange({cName, 2, cQty, 3});
  g.Control.Selections().AddRange({cName, 0, cName, 2});
  EXPECT_EQ(g.Grid.GetSelectedDataRows(false), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(g.Grid.GetSelectedDataRows(true), (std::vector<int>{2, 3, 0, 1}));
  EXPECT_EQ(StripRefPrefix("  #Code "), "Code");
  EXPECT_EQ(StripRefPrefix("@@x"), "@x");
}

TEST(DBCustomGrid, StateExpressionsRebuildOnlyOnARealChange) {
  TGrid g;
  g.Start();
  g.Grid.SetEnableExpr("  Qty > 1 ");
  EXPECT_EQ(g.Grid.GetEnableExpr(), "Qty > 1");
  EXPECT_EQ(g.Grid.StateHandlerBuilds(), 1);
  g.Grid.SetEnableExpr("qty > 1");
  EXPECT_EQ(g.Grid.StateHandlerBuilds(), 1);
  g.Grid.SetEnableExpr("Qty > 2");
  EXPECT_EQ(g.Grid.StateHandlerBuilds(), 2);
  // A read-only expression that holds keeps every editor closed.
  g.Grid.SetReadonlyExpr("1 = 1");
  EXPECT_FALSE(g.Grid.CanShowEditor(cName, 1));
  g.Grid.SetReadonlyExpr("");
  EXPECT_TRUE(g.Grid.CanShowEditor(cName, 1));
}

TEST(DBCustomGrid, FamilyTextRules) {
  EXPECT_TRUE(IsDBDateText("2024-1-5"));
  EXPECT_TRUE(IsDBDateText("24/01/05"));
  EXPECT_TRUE(IsDBDateText("2024.01.05"));
  EXPECT_TRUE(IsDBDateText("2024年1月5日"));
  EXPECT_FALSE(IsDBDateText("2024-1/5"));
  EXPECT_FALSE(IsDBDateText("202-1-5"));
  EXPECT_FALSE(IsDBDateText("2024-1-5 10:00"));
  EXPECT_EQ(RemoveGroupSeparators("1,234,567.891"), "1234567.891");
  EXPECT_EQ(RemoveGroupSeparators("12,34"), "12,34");
  EXPECT_EQ(RemoveGroupSeparators("1,234"), "1234");
  EXPECT_EQ(RemoveGroupSeparators("12,3456"), "12,3456");
  EXPECT_EQ(RemoveGroupSeparators(" 1234,567 "), "1234567");
}

TEST(DBCustomGrid, EditingCases) {
  const double jan5 = *base::ChsStrToDateTime("2024-1-5");
  struct TCase {
    const char* What;
    int Col;
    std::string Typed;
    bool Accepted;
    std::function<void(TGrid&)> Check;
    int Logged;
  };
  const TCase cases[] = {
      {"y-m-d", cWhen, "2024-1-5", true,
       [&](TGrid& g) { EXPECT_EQ(g.Rec(1)->GetAsFloat("When"), jan5); }, 1},
      {"two-digit year with slashes", cWhen, "24/01/05", true,
       [&](TGrid& g) { EXPECT_EQ(g.Rec(1)->GetAsFloat("When"), jan5); }, 1},
      {"Chinese date", cWhen, "2024年1月5日", true,
       [&](TGrid& g) { EXPECT_EQ(g.Rec(1)->GetAsFloat("When"), jan5); }, 1},
      {"mixed separators refused", cWhen, "2024-1/5", false,
       [](TGrid& g) {
         EXPECT_TRUE(g.Rec(1)->IsNull("When"));
         EXPECT_EQ(g.Grid.LastInputError(), "'2024-1/5' 不是合法的日期时间");
       },
       0},
      {"group separators dropped", cQty, "1,234,567.891", true,
       [](TGrid& g) { EXPECT_DOUBLE_EQ(g.Rec(1)->GetAsFloat("Qty"), 1234567.891); }, 1},
      {"a comma off the group boundary stays and is refused", cQty, "12,34", false,
       [](TGrid& g) { EXPECT_EQ(g.Rec(1)->GetAsFloat("Qty"), 1.5); }, 0},
      {"the old text writes and logs nothing", cName, "Item01", true,
       [](TGrid& g) { EXPECT_FALSE(g.Model->HasPendingChanges()); }, 0},
      {"a change of letter case is written", cName, "ITEM01", true,
       [](TGrid& g) { EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "ITEM01"); }, 1},
      {"a Boolean cell takes any t as True", cFlag, "tja", true,
       [](TGrid& g) { EXPECT_TRUE(g.Rec(1)->GetAsBoolean("Flag")); }, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TGrid g;
    g.Start();
    EXPECT_EQ(g.Type(c.Col, 1, c.Typed), c.Accepted);
    c.Check(g);
    std::vector<std::string> undo;
    EXPECT_EQ(g.Log->GetUndoList(10, undo), c.Logged);
  }
}

TEST(DBCustomGrid, OneWriteIsOneUndoableCommand) {
  TGrid g;
  g.Start();
  ASSERT_TRUE(g.Type(cName, 2, "新"));
  EXPECT_EQ(g.Rec(2)->GetAsString("Name"), "新");
  EXPECT_TRUE(g.Log->CanUndo());
  g.Log->Undo();
  EXPECT_EQ(g.Rec(2)->GetAsString("Name"), "Item02");

  // Without AutoFetchCommand the pending command goes to OnLogCommandEx.
  g.Grid.SetAutoFetchCommand(false);
  std::vector<std::string> seen;
  std::shared_ptr<zeb::IZEBCommand> command;
  g.Grid.OnLogCommandEx = [&](void*, int, int, const std::string& o, const std::string& n,
                              const std::shared_ptr<zeb::IZEBRecord>&,
                              const std::vector<std::string>& titles, TZEBCustomFieldSetting*,
                              const std::shared_ptr<zeb::IZEBCommand>& cmd) {
    seen = {o, n, titles.empty() ? "" : titles[0]};
    command = cmd;
  };
  ASSERT_TRUE(g.Type(cName, 3, "三"));
  EXPECT_EQ(seen, (std::vector<std::string>{"Item03", "三", "标题0"}));
  ASSERT_TRUE(command);
  command->Undo();
  EXPECT_EQ(g.Rec(3)->GetAsString("Name"), "Item03");
}

TEST(DBCustomGrid, RefusalsAndSelections) {
  TGrid g;
  g.Start();
  // A drop-down selection logs exactly one command.
  g.Control.FocusCell(cCode, 1, TMoveReason::mrProgram);
  g.Control.ShowEditor();
  std::vector<std::string> items;
  std::int32_t rows = 8;
  g.Grid.GetDropDownList(cCode, 1, items, rows);
  g.Grid.DropDownListSelected(cCode, 1, "混凝土");
  EXPECT_EQ(g.Rec(1)->GetAsString("Code"), "H");
  std::vector<std::string> undo;
  EXPECT_EQ(g.Log->GetUndoList(10, undo), 1);

  // A programmatic write raises what the field refuses.
  try {
    g.Grid.SetCellTextEx(cWhen, 2, "abc");
    ADD_FAILURE() << "no refusal";
  } catch (const zeb::EZEBException& error) {
    EXPECT_EQ(error.Message(), "'abc' 不是合法的日期时间");
  }

  // A read-only model gives 62.
  g.Model->SetReadOnly(true);
  try {
    g.Grid.SetCellTextEx(cQty, 2, "8");
    ADD_FAILURE() << "no refusal";
  } catch (const zeb::EZEBException& error) {
    EXPECT_EQ(error.ErrorNumber(), 62);
  }
}

TEST(DBCustomGrid, SeriesAndCopyFill) {
  TGrid g;
  g.Start();
  g.Rec(1)->SetAsString("Name", "Item09");
  g.Model->TakePendingCommand();
  g.Control.FocusCell(cName, 1, TMoveReason::mrProgram);
  ASSERT_TRUE(g.Control.FillRange({cName, 1, cName, 1}, {cName, 1, cName, 3}));
  EXPECT_EQ(g.Rec(2)->GetAsString("Name"), "Item10");
  EXPECT_EQ(g.Rec(3)->GetAsString("Name"), "Item11");
  // The fill is one logged command.
  std::vector<std::string> undo;
  EXPECT_EQ(g.Log->GetUndoList(10, undo), 1);
  g.Log->Undo();
  EXPECT_EQ(g.Rec(3)->GetAsString("Name"), "Item03");

  // A two-cell source copies, Ctrl or not.
  for (const bool ctrl : {false, true}) {
    g.Grid.SetFillCtrl(ctrl);
    ASSERT_TRUE(g.Control.FillRange({cName, 1, cName, 2}, {cName, 1, cName, 3}));
    EXPECT_EQ(g.Rec(3)->GetAsString("Name"), "Item09");
  }
}

TEST(DBCustomGrid, CopyText) {
  TGrid g;
  g.Start();
  g.Control.Selections().Clear();
  g.Control.Selections().AddRange({cName, 1, cQty, 2});
  ASSERT_TRUE(g.Grid.CopyToClipboardText());
  EXPECT_EQ(g.ClipboardText(), "Item01\t1.5\r\nItem02\t3");

  // A column selection reaches every row, also rows below the visible area.
  g.Control.SetRowHeight(1, 2000);
  g.Control.Selections().Clear();
  g.Control.Selections().Add({TSelectionKind::skCol, {cName, 0, cName, 3}});
  ASSERT_TRUE(g.Grid.CopyToClipboardText());
  EXPECT_EQ(g.ClipboardText(), "Item01\r\nItem02\r\nItem03");

  // Two selection items: nothing.
  g.Control.Selections().AddRange({cQty, 1, cQty, 1});
  EXPECT_FALSE(g.Grid.CopyToClipboardText());
}

TEST(DBCustomGrid, PasteIsOneUndoStep) {
  TGrid g;
  g.Start();
  g.Control.FocusCell(cName, 1, TMoveReason::mrProgram);
  g.Control.Selections().Clear();
  g.Control.Selections().AddRange({cName, 1, cName, 1});
  g.SetClipboardText("A\t7\r\nB\t8\r\n");
  ASSERT_TRUE(g.Grid.PasteClipboardText());
  EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "A");
  EXPECT_EQ(g.Rec(2)->GetAsFloat("Qty"), 8);
  std::vector<std::string> undo;
  EXPECT_EQ(g.Log->GetUndoList(10, undo), 1);
  g.Log->Undo();
  EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "Item01");
  EXPECT_EQ(g.Rec(2)->GetAsFloat("Qty"), 3);

  // Three lines at the last row, the extension declined: only that row.
  g.Control.FocusCell(cName, 3, TMoveReason::mrProgram);
  g.SetClipboardText("X\nY\nZ");
  ASSERT_TRUE(g.Grid.PasteClipboardText());
  EXPECT_EQ(g.Grid.Questions, 1);
  EXPECT_EQ(g.Rec(3)->GetAsString("Name"), "X");
  EXPECT_EQ(g.Table->Count(), 3);
  g.Log->Undo();

  // A failure at the third cell leaves the model unchanged.
  g.Control.FocusCell(cName, 1, TMoveReason::mrProgram);
  g.SetClipboardText("P\t9\tkein Datum");
  try {
    g.Grid.PasteClipboardText();
    ADD_FAILURE() << "no failure";
  } catch (const zeb::EZEBException& error) {
    EXPECT_EQ(error.Message(), "粘贴失败，详细信息如下：'kein Datum' 不是合法的日期时间");
    EXPECT_EQ(error.ErrorNumber(), -1);
  }
  EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "Item01");
  EXPECT_EQ(g.Rec(1)->GetAsFloat("Qty"), 1.5);
  EXPECT_FALSE(g.Model->HasPendingChanges());
}

TEST(DBCustomGrid, DistributeColWidthsFillsTheClientWidth) {
  TGrid g;
  g.Start();
  g.Grid.Width = 503;  // 500 available
  for (int c = 0; c < cColCount; ++c) g.Control.SetColWidth(c, 50);
  std::vector<int> widths(cColCount, 50);
  g.Grid.DistributeColWidths(widths, nullptr, {1, 2, 4}, -1);
  int total = 0;
  for (int c = 0; c < cColCount; ++c) total += g.Control.ColWidth(c) + 1;
  EXPECT_EQ(total, 500);
  EXPECT_EQ(g.Control.ColWidth(0), 50);
  // 500 - 6 lines - 150 fixed = 344 over three: 114, 114 and the rest 116 on the last.
  EXPECT_EQ(g.Control.ColWidth(1), 114);
  EXPECT_EQ(g.Control.ColWidth(2), 114);
  EXPECT_EQ(g.Control.ColWidth(4), 116);
}

}  // namespace
}  // namespace grids
