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

// A namespace of its own keeps the using-directives below in this file when a batch compiles
// it together with its neighbours.
namespace grids::dbcustom {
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

  // The editor question of footer row r is asked for the row after the body rows.
  int refusedRow = 3;
  g.Grid.QueryEditorModeEvents().Add(TZEBQueryEditorModeEvent{
      &g, [&refusedRow](TSender, std::int32_t, std::int32_t row, const TFieldRef&,
                        const TRecordRef&, bool& canShow, std::uint16_t, bool&) {
        if (row == refusedRow) canShow = false;
      }});
  EXPECT_FALSE(g.Grid.FooterQueryEditorMode(cName, 0, true));
  refusedRow = 0;
  EXPECT_TRUE(g.Grid.FooterQueryEditorMode(cName, 0, false));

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

// A copy fill writes what the cell may take: a read-only form refuses, a refused display
// text gives way to the source field's own text, rows under a collapsed parent stay.
TEST(DBCustomGrid, CopyFillChecksEveryTarget) {
  TGrid g;
  g.Control.SetRowCount(5);
  g.Model->SetState(zeb::TZEBState::Load);
  auto fourth = g.Table->NewRecord();
  fourth->SetID(4);
  g.Table->Append(fourth)->SetAsString("Name", "Item04");
  g.Model->SetState(zeb::TZEBState::Ready);
  // Row 3 is a read-only form: its editor opens, but nothing is written into it.
  for (const auto type : {TZEBGridRuleType::grtEditStyle, TZEBGridRuleType::grtEditForm}) {
    TZEBGridRule* rule = g.TableSetting->Rules().AddRule(-1, static_cast<int>(type));
    rule->SetRecordCondition("@RowNo = 2");
    if (auto* style = dynamic_cast<TZEBEditStyleRule*>(rule)) style->SetEditStyle(4);
    if (auto* form = dynamic_cast<TZEBEditFormRule*>(rule)) form->SetEditFormEnable(true);
  }
  // The quantity shows with a unit that no number reads.
  g.Grid.QueryCellValueEvents().Add(
      TZEBQueryCellValueEvent{&g, [](TSender, std::int32_t col, std::int32_t, const TFieldRef&,
                                     const TRecordRef&, std::string& value, bool&) {
                                if (col == cQty) value += " m";
                              }});
  g.Start();
  EXPECT_TRUE(g.Grid.CanShowEditor(cName, 3));
  EXPECT_FALSE(g.Grid.CanWriteCell(cName, 3));
  g.Control.FocusCell(cName, 1, TMoveReason::mrProgram);
  ASSERT_TRUE(g.Control.FillRange({cName, 1, cQty, 1}, {cName, 1, cQty, 4}));
  EXPECT_EQ(g.Rec(2)->GetAsString("Name"), "Item01");
  EXPECT_EQ(g.Rec(2)->GetAsFloat("Qty"), 1.5);
  EXPECT_EQ(g.Rec(3)->GetAsString("Name"), "Item03");
  EXPECT_EQ(g.Rec(3)->GetAsFloat("Qty"), 4.5);
  EXPECT_EQ(g.Rec(4)->GetAsString("Name"), "Item01");

  // Rows 2 and 3 under the collapsed row 1; row 4 is a root again. A series skips them too.
  g.Grid.QueryRowLevelEvents().Add(
      TZEBQueryRowLevelEvent{&g, [](TSender, std::int32_t row, std::uint8_t& level, bool&) {
                               level = row == 2 || row == 3 ? 1 : 0;
                             }});
  g.Control.SetShowTree(true);
  g.Control.SetRowExpanded(1, false);
  g.Rec(1)->SetAsString("Name", "Root");
  g.Model->TakePendingCommand();
  g.Grid.SetFillCtrl(true);
  ASSERT_TRUE(g.Control.FillRange({cName, 1, cName, 1}, {cName, 1, cName, 4}));
  EXPECT_EQ(g.Rec(2)->GetAsString("Name"), "Item01");
  EXPECT_EQ(g.Rec(4)->GetAsString("Name"), "Root");
  g.Rec(4)->SetAsString("Name", "Item04");
  g.Grid.SetFillCtrl(false);
  ASSERT_TRUE(g.Control.FillRange({cName, 4, cName, 4}, {cName, 1, cName, 4}));
  EXPECT_EQ(g.Rec(2)->GetAsString("Name"), "Item01");
  EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "Item01");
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

// Columns that grow are set before those that shrink while the vertical scroll bar shows,
// after them otherwise; the grid control sees one order or the other.
TEST(DBCustomGrid, DistributeColWidthsOrdersByScrollBar) {
  struct TRecordingControl : TFakeGridControl {
    std::vector<int> Cols;
    void SetColWidth(std::int32_t col, std::int32_t width) override {
      Cols.push_back(col);
      TFakeGridControl::SetColWidth(col, width);
    }
  };
  for (const int bar : {0, 17}) {
    TSettingFixture f;
    TRecordingControl control;
    TFixtureGrid grid(f, &control);
    control.SetSource(&grid);
    control.SetColCount(2);
    control.SetRowCount(2);
    control.SetFixedRows(1);
    f.Run();
    grid.SetLayoutReady(true);
    grid.SetBound(true);
    grid.Width = 100 + bar;
    grid.BarWidth = bar;
    control.SetColWidth(0, 50);
    control.SetColWidth(1, 50);
    control.Cols.clear();
    // Too wide to stretch: column 0 grows to 80, column 1 shrinks to 20.
    std::vector<int> widths{80, 20};
    grid.DistributeColWidths(widths, nullptr, {}, -1);
    EXPECT_EQ(control.Cols, bar > 0 ? std::vector<int>({0, 1}) : std::vector<int>({1, 0}))
        << "bar " << bar;
    EXPECT_EQ(control.ColWidth(0), 80);
    EXPECT_EQ(control.ColWidth(1), 20);
  }
}

// Text sizes in the cell's font: wrapped lines times the line height plus the margins; the
// widest line plus the margins; a check box and a tree row give up their room.
TEST(DBCustomGrid, CellTextSizes) {
  // Every character 6 pixels wide, every line 12 high.
  struct TFixedMeasurer : base::ITextMeasurer {
    base::TTextFont Font() const override { return {}; }
    std::int32_t TextWidth(std::string_view text) override {
      return 6 * static_cast<std::int32_t>(text.size());
    }
    std::int32_t TextHeight(std::string_view) override { return 12; }
  } measurer;
  TGrid g;
  // A check-box cell (a Boolean display) in the quantity column.
  g.Field(cQty)->SetDisplayExpr("=Qty > 1");
  std::vector<std::string> fonts;
  g.Grid.SetFontMeasurer([&](const TGridFont& font) {
    fonts.push_back(font.Name + "/" + std::to_string(font.Size));
    return &measurer;
  });
  g.Start();
  // 40 pixels less two margins of 2 take 6 characters a line: 12 characters are two lines.
  EXPECT_EQ(g.Grid.CalcCellTextHeight(cName, 1, 40, "abcdefghijkl"), 2 * 12 + 4);
  EXPECT_EQ(g.Grid.CalcCellTextHeight(cName, 1, 40, ""), 4);
  EXPECT_EQ(g.Grid.CalcCellTextWidth(cName, 1, "ab\r\nabcd"), 24 + 4);
  EXPECT_EQ(g.Grid.CalcCellTextWidth(cName, 1, ""), 10);
  ASSERT_FALSE(fonts.empty());
  EXPECT_EQ(fonts.front(), "宋体/9");
  // The check box leaves 13 pixels less to wrap in; its width is the box and the margins.
  EXPECT_EQ(g.Grid.CalcCellTextHeight(cQty, 1, 53, "abcdefghijkl"), 2 * 12 + 4);
  EXPECT_EQ(g.Grid.CalcCellTextHeight(cQty, 1, 52, "abcdefghijkl"), 3 * 12 + 4);
  EXPECT_EQ(g.Grid.CalcCellTextWidth(cQty, 1, "abcdefghijkl"), 13 + 4 + 4);
}

}  // namespace
}  // namespace grids::dbcustom
