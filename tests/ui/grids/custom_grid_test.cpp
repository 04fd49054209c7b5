// The custom grid on the headless grid control: cell texts and attributes of every field
// kind, the commit chain from typed text to field, value conversion, clearing, copy and
// series fill, and the names cell expressions ask for.

#include "ui/grids/custom_grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "engine/command.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/engine_loader.h"
#include "platform/zeb_exception.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {
namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// The columns of the fixture, one field each.
enum TCol : int {
  cName,
  cQty,
  cNum,
  cFlag,
  cWhen,
  cKind,
  cCode,
  cExpr,
  cNote,
  cFormula,
  cColCount
};
const char* const kEditFields[cColCount] = {"Name", "Qty",  "Num",  "Flag", "When",
                                            "Kind", "#Code", "&Expr", "Note", ""};

// An undoable model with one table of every field kind the grid treats apart, three rows,
// and a grid setting with one column per field. Row 0 is the title row; rows 1..3 show the
// records.
struct TFixture {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Table;
  TZEBGridSetting Setting;
  TZEBTableSetting* TableSetting = nullptr;

  TFixture() {
    Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(true);
    Table = Model->CreateDatabase("DB")->CreateTable("T");
    auto& f = Table->Schema()->Fields();
    f.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    f.Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
    f.Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtFloat);
    f.Add(TZEBFieldKind::fkNormalData, "Num", TZEBDataType::dtInteger);
    f.Add(TZEBFieldKind::fkNormalData, "Flag", TZEBDataType::dtBoolean);
    f.Add(TZEBFieldKind::fkNormalData, "When", TZEBDataType::dtDateTime);
    auto kind = f.Add(TZEBFieldKind::fkEnum, "Kind", TZEBDataType::dtInteger);
    auto kindProps = kind->Props();
    kindProps.EnumText = "甲\r\n乙";
    kind->SetProps(kindProps);
    auto code = f.Add(TZEBFieldKind::fkNormalData, "Code", TZEBDataType::dtShortString);
    auto codeProps = code->Props();
    codeProps.LookupKind = 2;
    codeProps.LookupList = "钢筋=G\r\n混凝土=H";
    code->SetProps(codeProps);
    auto expr = f.Add(TZEBFieldKind::fkExpr, "Expr", TZEBDataType::dtFloat);
    auto exprProps = expr->Props();
    exprProps.ExprText = "Qty * 2";
    expr->SetProps(exprProps);
    f.Add(TZEBFieldKind::fkNormalData, "Note", TZEBDataType::dtBlob);

    Model->SetState(zeb::TZEBState::Load);
    for (int id = 1; id <= 3; ++id) {
      auto row = Table->NewRecord();
      row->SetID(id);
      row = Table->Append(row);
      row->SetAsString("Name", "N" + std::to_string(id));
      row->SetAsFloat("Qty", 1.5 * id);
    }
    Model->SetState(zeb::TZEBState::Ready);

    TableSetting = Setting.TableSettings().Add();
    TableSetting->SetRefDatabaseName("DB");
    TableSetting->SetRefTableName("T");
    for (int c = 0; c < cColCount; ++c) Setting.ColSettings().Add();
    TableSetting->SetView(Table->View(""));
    Setting.ColSettings().SetRefTable(Table);
    Setting.TitleRows().SetRefTable(Table);
    for (int c = 0; c < cColCount; ++c) Field(c)->SetEditFieldName(kEditFields[c]);
    Field(cFormula)->SetDisplayExpr("=Qty + 1");
  }
  TZEBCustomFieldSetting* Field(int col) { return TableSetting->FieldSettings().GetItem(col); }
  std::shared_ptr<zeb::IZEBRecord> Rec(int row) { return Table->Item(row - 1); }
  void Run() { Setting.SetDesigning(false); }
};

class TTestGrid;

class TTestHandler : public TZEBCustomGridHandler {
 public:
  explicit TTestHandler(TTestGrid& grid) : FGrid(grid) {}
  TZEBCustomFieldSetting* GetFieldSetting(int col, int row) override;
  const TZEBCellFormat* GetCellFormat(int col, int row) override {
    TZEBCustomFieldSetting* s = GetFieldSetting(col, row);
    return s ? &s->CellFormat() : nullptr;
  }
  TZEBCustomGridRules* GetRules(int col, int row) override;
  std::shared_ptr<zeb::IZEBRecord> GetRecord(int col, int row) override;
  bool IsTitleRow(int, int row) override { return row == 0; }
  // Row 4 is the table setting's first total row, when it has one.
  bool IsTotalRow(int, int row) override;
  TZEBExpandRowFieldSetting* GetTotalFieldSetting(int col, int row) override;
  std::shared_ptr<zeb::IZEBTable> GetTable(int, int) override;
  std::vector<std::string> GetTitleCaptions(int col, int) override {
    return {"标题" + std::to_string(col)};
  }

 private:
  TTestGrid& FGrid;
};

class TTestGrid : public TZEBCustomGridCore {
 public:
  TTestGrid(TFixture& fixture, IGridControl* control) : TZEBCustomGridCore(control), F(fixture) {}
  TFixture& F;
  // A field setting standing in for one column, when set.
  TZEBCustomFieldSetting* Override = nullptr;
  int OverrideCol = -1;
  bool NoRecords = false;

 protected:
  std::unique_ptr<TZEBCustomGridHandler> CreateHandler() override {
    return std::make_unique<TTestHandler>(*this);
  }
};

TZEBCustomFieldSetting* TTestHandler::GetFieldSetting(int col, int row) {
  if (row < 1 || col < 0 || col >= cColCount) return nullptr;
  if (FGrid.Override && col == FGrid.OverrideCol) return FGrid.Override;
  return FGrid.F.Field(col);
}

TZEBCustomGridRules* TTestHandler::GetRules(int, int row) {
  return row < 1 ? nullptr : &FGrid.F.TableSetting->Rules();
}

std::shared_ptr<zeb::IZEBTable> TTestHandler::GetTable(int, int) { return FGrid.F.Table; }

bool TTestHandler::IsTotalRow(int, int row) {
  return row == 4 && FGrid.F.TableSetting->GetTotalRowCount() > 0;
}

TZEBExpandRowFieldSetting* TTestHandler::GetTotalFieldSetting(int col, int row) {
  return IsTotalRow(col, row) ? FGrid.F.TableSetting->GetTotalRow(0)->GetItem(col) : nullptr;
}

std::shared_ptr<zeb::IZEBRecord> TTestHandler::GetRecord(int, int row) {
  if (FGrid.NoRecords || row < 1 || row > FGrid.F.Table->Count()) return nullptr;
  return FGrid.F.Table->Item(row - 1);
}

struct TGridFixture : TFixture {
  TFakeGridControl Control;
  TTestGrid Grid{*this, &Control};
  TGridFixture() {
    Control.SetSource(&Grid);
    Control.SetColCount(cColCount);
    Control.SetRowCount(5);
    Control.SetFixedRows(1);
    Control.SetTotalRows(1);
  }
  void Start() {
    Run();
    Grid.SetActive(true);
  }
  std::string Text(int col, int row = 1) { return Grid.QueryCellValue(col, row); }
  // Opens an editor on the cell, types text and commits; false when the editor stayed open.
  bool Type(int col, int row, const std::string& text) {
    EXPECT_TRUE(Control.FocusCell(col, row, TMoveReason::mrProgram));
    EXPECT_TRUE(Control.ShowEditor());
    Control.EditorTextEdited(text);
    return Control.HideEditor();
  }
};

TEST(CustomGrid, CellTextsOfEveryFieldKind) {
  const std::string longText(256, 'x');
  // 127 double-byte characters and one more: 255 bytes would end inside the last character.
  std::string gbk;
  for (int i = 0; i < 128; ++i) gbk += "汉";
  struct TCase {
    const char* What;
    std::function<void(TFixture&)> Setup;
    int Col;
    std::string Expected;
  };
  const TCase cases[] = {
      {"short string", nullptr, cName, "N1"},
      {"float shortest form", nullptr, cQty, "1.5"},
      {"null integer, no null text", nullptr, cNum, ""},
      {"null check box stays empty, never F", nullptr, cFlag, ""},
      {"true check box", [](TFixture& f) { f.Rec(1)->SetAsBoolean("Flag", true); }, cFlag,
       "True"},
      {"null text 无",
       [](TFixture& f) { f.Field(cNum)->SetNullValDisplayStr("无"); }, cNum, "无"},
      {"null text (%s)",
       [](TFixture& f) { f.Field(cNum)->SetNullValDisplayStr("(%s)"); }, cNum, "()"},
      {"enumeration shows its index", [](TFixture& f) { f.Rec(1)->SetAsInteger("Kind", 1); },
       cKind, "1"},
      {"lookup shows the display text", [](TFixture& f) { f.Rec(1)->SetAsString("Code", "H"); },
       cCode, "混凝土"},
      {"expression field",
       [](TFixture& f) { f.Rec(1)->Field("Expr")->SetExprText("Qty * 2"); }, cExpr, "3"},
      {"display expression", nullptr, cFormula, "2.5"},
      {"255 bytes pass",
       [&](TFixture& f) { f.Rec(1)->SetAsString("Note", std::string(255, 'x')); }, cNote,
       std::string(255, 'x')},
      {"256 bytes are cut", [&](TFixture& f) { f.Rec(1)->SetAsString("Note", longText); }, cNote,
       std::string(255, 'x') + "..."},
      {"a GBK text is cut between characters",
       [&](TFixture& f) { f.Rec(1)->SetAsString("Note", gbk); }, cNote,
       gbk.substr(0, 127 * 3) + "..."},
      {"number format", [](TFixture& f) { f.Field(cQty)->CellFormat().SetFormatStr("0.00"); },
       cQty, "1.50"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TGridFixture g;
    g.Model->SetState(zeb::TZEBState::Load);
    if (c.Setup) c.Setup(g);
    g.Model->SetState(zeb::TZEBState::Ready);
    g.Start();
    EXPECT_EQ(g.Text(c.Col), c.Expected);
  }
}

TEST(CustomGrid, MasksAndAnswersNothingWhileInactive) {
  TGridFixture g;
  g.Run();
  // Inactive: no text, no attributes, no event.
  int events = 0;
  g.Grid.Events().OnQueryCellValue = [&](int, int, std::string&) { ++events; };
  EXPECT_EQ(g.Text(cName), "");
  TCellAttrInfo info;
  info.MergeId = 77;
  g.Control.Source()->QueryCellAttribute(cName, 1, ca::kAll, info);
  EXPECT_EQ(info.MergeId, 77);
  EXPECT_EQ(events, 0);

  g.Grid.SetActive(true);
  EXPECT_EQ(g.Text(cName), "N1");
  EXPECT_EQ(events, 1);

  // A password cell: empty shows six stars, a value one star per character.
  TZEBRecordGridSetting recordSetting;
  auto* password = static_cast<TZEBRecordFieldSetting*>(recordSetting.GetCellSetting(0, 0));
  password->SetIsPasswordChar(true);
  g.Grid.Override = password;
  g.Grid.OverrideCol = cName;
  EXPECT_EQ(g.Text(cName), "******");

  // Columns stop at 10 pixels.
  EXPECT_FALSE(g.Control.UserSetColWidth(cName, 9));
  EXPECT_TRUE(g.Control.UserSetColWidth(cName, 10));
  EXPECT_EQ(g.Control.ColWidth(cName), 10);
}

TEST(CustomGrid, CommitChain) {
  struct TCase {
    const char* What;
    int Col;
    std::string Typed;
    std::function<void(TGridFixture&)> Setup;
    std::function<void(TGridFixture&)> Check;
    std::string Error;  // the input error shown, "" for none
  };
  const TCase cases[] = {
      {"a lower-case t stores True in a check box", cFlag, "tx", nullptr,
       [](TGridFixture& g) { EXPECT_TRUE(g.Rec(1)->GetAsBoolean("Flag")); }, ""},
      {"another letter stores False", cFlag, "yes", nullptr,
       [](TGridFixture& g) {
         EXPECT_FALSE(g.Rec(1)->IsNull("Flag"));
         EXPECT_FALSE(g.Rec(1)->GetAsBoolean("Flag"));
       },
       ""},
      {"a lookup display text stores its stored value", cCode, "钢筋", nullptr,
       [](TGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsString("Code"), "G"); }, ""},
      {"a lookup stored value is stored unchanged", cCode, "H", nullptr,
       [](TGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsString("Code"), "H"); }, ""},
      {"a typed formula stores its value", cQty, "2*3", nullptr,
       [](TGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsFloat("Qty"), 6.0); }, ""},
      {"a day number in a date cell", cWhen, "40000", nullptr,
       [](TGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsDateTime("When"), 40000.0); }, ""},
      {"a day number out of range", cWhen, "1e9", nullptr,
       [](TGridFixture& g) { EXPECT_TRUE(g.Rec(1)->IsNull("When")); },
       "输入非法，'1000000000' 不是合法的时间日期，请重新输入"},
      {"a date with dots", cWhen, "2024.1.5", nullptr,
       [](TGridFixture& g) {
         EXPECT_EQ(g.Rec(1)->GetAsDateTime("When"), *base::ChsStrToDateTime("2024-1-5"));
       },
       ""},
      {"a number the integer field refuses", cNum, "abc", nullptr,
       [](TGridFixture& g) { EXPECT_TRUE(g.Rec(1)->IsNull("Num")); },
       "输入非法，数据类型不匹配，请重新输入"},
      {"an enumeration name", cKind, "乙", nullptr,
       [](TGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsInteger("Kind"), 1); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TGridFixture g;
    g.Start();
    if (c.Setup) c.Setup(g);
    int logged = 0;
    g.Grid.Events().OnLogCommandEx = [&](int, int, const std::string&, const std::string&,
                                         const std::shared_ptr<zeb::IZEBRecord>&,
                                         const std::vector<std::string>&, TZEBCustomFieldSetting*,
                                         const std::shared_ptr<zeb::IZEBCommand>&) { ++logged; };
    const bool closed = g.Type(c.Col, 1, c.Typed);
    c.Check(g);
    EXPECT_EQ(closed, c.Error.empty());
    EXPECT_EQ(g.Grid.LastInputError(), c.Error);
    if (!c.Error.empty()) {
      // The editor stays open with the typed text, selected.
      EXPECT_TRUE(g.Control.EditorMode());
      EXPECT_EQ(g.Control.EditorText(), c.Typed);
      EXPECT_EQ(g.Grid.EditorSelectCount(), 1);
    } else {
      EXPECT_EQ(logged, 1);
    }
  }
}

TEST(CustomGrid, CommitLogsOneUndoableCommandAndRefusesReadOnlyModels) {
  TGridFixture g;
  g.Start();
  std::string oldText;
  std::string newText;
  std::vector<std::string> titles;
  std::shared_ptr<zeb::IZEBCommand> command;
  int logged = 0;
  g.Grid.Events().OnLogCommandEx =
      [&](int, int, const std::string& o, const std::string& n,
          const std::shared_ptr<zeb::IZEBRecord>&, const std::vector<std::string>& t,
          TZEBCustomFieldSetting*, const std::shared_ptr<zeb::IZEBCommand>& cmd) {
        ++logged;
        oldText = o;
        newText = n;
        titles = t;
        command = cmd;
      };
  // The old text again stores nothing and logs nothing.
  EXPECT_TRUE(g.Type(cName, 1, "N1"));
  EXPECT_EQ(logged, 0);
  EXPECT_FALSE(g.Model->HasPendingChanges());

  EXPECT_TRUE(g.Type(cName, 1, "新"));
  ASSERT_EQ(logged, 1);
  EXPECT_EQ(oldText, "N1");
  EXPECT_EQ(newText, "新");
  EXPECT_EQ(titles, std::vector<std::string>{"标题0"});
  ASSERT_TRUE(command);
  EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "新");
  command->Undo();
  EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "N1");

  // A read-only model refuses before anything changes.
  g.Model->SetReadOnly(true);
  g.Control.FocusCell(cName, 2, TMoveReason::mrProgram);
  g.Control.ShowEditor();
  g.Control.EditorTextEdited("X");
  try {
    g.Control.HideEditor();
    ADD_FAILURE() << "no refusal";
  } catch (const zeb::EZEBException& error) {
    EXPECT_EQ(error.Message(), "当前操作不允许在只读模式下执行");
    EXPECT_EQ(error.ErrorNumber(), 62);
  }
  EXPECT_EQ(g.Rec(2)->GetAsString("Name"), "N2");
  EXPECT_EQ(logged, 1);
}

TEST(CustomGrid, DropDownStoresTheStoredValueWithoutLogging) {
  TGridFixture g;
  g.Field(cKind)->SetEditFieldName("#Kind");
  g.Start();
  int logged = 0;
  g.Grid.Events().OnLogCommandEx = [&](int, int, const std::string&, const std::string&,
                                       const std::shared_ptr<zeb::IZEBRecord>&,
                                       const std::vector<std::string>&, TZEBCustomFieldSetting*,
                                       const std::shared_ptr<zeb::IZEBCommand>&) { ++logged; };
  EXPECT_EQ(g.Grid.QueryEditStyle(cCode, 1), TEditStyle::esPickList);
  g.Control.FocusCell(cCode, 1, TMoveReason::mrProgram);
  g.Control.ShowEditor();
  std::vector<std::string> items;
  std::int32_t rows = 8;
  g.Grid.GetDropDownList(cCode, 1, items, rows);
  EXPECT_EQ(items, (std::vector<std::string>{"钢筋", "混凝土"}));
  g.Grid.DropDownListSelected(cCode, 1, "混凝土");
  EXPECT_EQ(g.Rec(1)->GetAsString("Code"), "H");
  EXPECT_EQ(logged, 0);

  // A lookup text in neither list: stored as typed on a plain field, refused by name on an
  // enumeration.
  EXPECT_TRUE(g.Type(cCode, 2, "木材"));
  EXPECT_EQ(g.Rec(2)->GetAsString("Code"), "木材");
  EXPECT_FALSE(g.Type(cKind, 2, "木材"));
  EXPECT_EQ(g.Grid.LastInputError(), "输入非法，[木材]不在列表，请重新输入");
}

TEST(CustomGrid, SeriesAndCopyFill) {
  struct TCase {
    const char* What;
    std::string Start;
    bool Ctrl;
    std::vector<std::string> Expected;  // rows 2 and 3
  };
  const std::string day = base::DateTimeToChsStr(*base::ChsStrToDateTime("2024-1-5"));
  const TCase cases[] = {
      {"prefix and digits", "A09", false, {"A10", "A11"}},
      {"zero padding", "007", true, {"008", "009"}},
      {"negative numbers", "-5", true, {"-6", "-7"}},
      {"a number without Ctrl copies", "5", false, {"5", "5"}},
      {"a text with Ctrl copies", "A09", true, {"A09", "A09"}},
      {"a text without digits copies", "abc", false, {"abc", "abc"}},
      {"dates one day a row",
       day,
       true,
       {base::DateTimeToChsStr(*base::ChsStrToDateTime("2024-1-6")),
        base::DateTimeToChsStr(*base::ChsStrToDateTime("2024-1-7"))}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TGridFixture g;
    g.Start();
    g.Rec(1)->SetAsString("Name", c.Start);
    g.Model->TakePendingCommand();
    g.Grid.SetFillCtrl(c.Ctrl);
    ASSERT_TRUE(g.Control.FillRange({cName, 1, cName, 1}, {cName, 1, cName, 3}));
    EXPECT_EQ(g.Rec(2)->GetAsString("Name"), c.Expected[0]);
    EXPECT_EQ(g.Rec(3)->GetAsString("Name"), c.Expected[1]);
  }
}

TEST(CustomGrid, DeleteClearsOnlyCellsWithAnEnabledClearRule) {
  TGridFixture g;
  // Only Qty cells may be cleared, and row 3's Qty is read-only by a rule.
  auto* clear = static_cast<TZEBClearCellRule*>(
      g.TableSetting->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtClearCell)));
  clear->SetFieldCondition("FieldName = 'Qty'");
  auto* off = static_cast<TZEBClearCellRule*>(
      g.TableSetting->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtClearCell)));
  off->SetFieldCondition("FieldName = 'Name'");
  off->SetAllowClear(false);
  auto* readOnly = g.TableSetting->Rules().AddRule(
      -1, static_cast<int>(TZEBGridRuleType::grtReadonly));
  readOnly->SetRecordCondition("@RowNo = 3");
  g.Start();
  g.Control.Selections().Clear();
  g.Control.Selections().AddRange({cName, 1, cQty, 3});
  std::uint16_t key = 46;
  EXPECT_TRUE(g.Grid.KeyDown(key, 0));
  EXPECT_TRUE(g.Rec(1)->IsNull("Qty"));
  EXPECT_TRUE(g.Rec(2)->IsNull("Qty"));
  EXPECT_EQ(g.Rec(3)->GetAsFloat("Qty"), 4.5);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(g.Rec(r)->GetAsString("Name"), "N" + std::to_string(r));
}

TEST(CustomGrid, TotalRowShowsItsSum) {
  TGridFixture g;
  TZEBExpandRowFieldSettings* total = g.TableSetting->AddTotalRow();
  total->GetItem(cName)->SetValue("合计");
  total->GetItem(cQty)->SetValue("=grid.sum(Qty)");
  total->GetItem(cNum)->SetValue("=grid.count(ID)");
  g.Start();
  EXPECT_EQ(g.Text(cName, 4), "合计");
  EXPECT_EQ(g.Text(cQty, 4), "9");
  EXPECT_EQ(g.Text(cNum, 4), "3");
  // A total row takes no editor.
  EXPECT_FALSE(g.Grid.CanShowEditor(cQty, 4));
  // It follows the data.
  g.Rec(1)->SetAsFloat("Qty", 10);
  EXPECT_EQ(g.Text(cQty, 4), "17.5");
}

TEST(CustomGrid, ExpressionNames) {
  struct TCase {
    const char* Expr;
    int Col;
    int Row;
    std::string Expected;
  };
  const TCase cases[] = {
      {"=@ColNo", cFormula, 1, "9"},
      {"=@RowNo", cFormula, 1, "1"},
      {"=@RowNo", cFormula, 3, "3"},
      {"=@RecNo", cFormula, 2, "2"},
      {"=@CurrentRowNo", cFormula, 2, "1"},
      {"=@IsLeaf", cFormula, 1, "True"},
      {"=Name", cFormula, 2, "N2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expr);
    TGridFixture g;
    g.Field(cFormula)->SetDisplayExpr(c.Expr);
    g.Start();
    g.Control.FocusCell(0, 1, TMoveReason::mrProgram);
    EXPECT_EQ(g.Text(c.Col, c.Row), c.Expected);
  }
  // A data cell without a record cannot answer a name.
  TGridFixture g;
  g.Start();
  g.Grid.NoRecords = true;
  TZEBGridRecordExprParser* parser = g.Field(cFormula)->DisplayParser();
  parser->SetValueCallback(g.Grid.ValueCallback());
  try {
    parser->Evaluate(1, cFormula);
    ADD_FAILURE() << "no error";
  } catch (const zeb::EZEBException& error) {
    EXPECT_EQ(error.Message(), "表达式计算错误");
  }
  EXPECT_EQ(g.Text(cFormula), "!非法值");
}

}  // namespace
}  // namespace grids
