// The custom grid on the headless grid control: cell texts and attributes of every field
// kind, the commit chain from typed text to field, value conversion, clearing, copy and
// series fill, and the names cell expressions ask for.

#include "ui/grids/custom_grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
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

// A namespace of its own: in a batch its column enumerators (cName, ...) would otherwise meet
// those of db_grid_fixture.h, which neighbours use under the same names.
namespace grids::customgrid {
namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// The columns of the fixture, one field each.
enum TCol : int {
  // The values double as column numbers of the grid and as indexes into kEditFields, so both must
  // keep the same order. The numbers also appear in expectations: cFormula is 9 in the "=@ColNo"
  // case.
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
  // Has to stay last. It sizes kEditFields, sets the grid's column count and is the upper bound in
  // GetFieldSetting.
  cColCount
};
// A prefix changes how the cell treats its field: with "#" the Code column shows the lookup's
// display text, with "&" the Expr column addresses the expression field. The last entry is empty
// because that column shows only a display expression.
const char* const kEditFields[cColCount] = {"Name", "Qty",  "Num",  "Flag", "When",
                                            "Kind", "#Code", "&Expr", "Note", ""};

// An undoable model with one table of every field kind the grid treats apart, three rows,
// and a grid setting with one column per field. Row 0 is the title row; rows 1..3 show the
// records.
struct TFixture {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Table;
  TZEBGridSetting Setting;
  // Points to the entry added to Setting in the constructor and does not own it, so it is valid
  // only as long as Setting keeps that entry.
  TZEBTableSetting* TableSetting = nullptr;

  // The order matters: schema first, then rows, then the grid setting that refers to both.
  // Field(c) is used only after the columns have been added and the view is set.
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
    // This is a local object, so the edited properties take effect only through SetProps. The same
    // pattern is repeated for Code and Expr.
    auto kindProps = kind->Props();
    // Each line is one enumeration name and its position is the stored integer: 甲 is 0 and 乙 is 1.
    kindProps.EnumText = "甲\r\n乙";
    kind->SetProps(kindProps);
    auto code = f.Add(TZEBFieldKind::fkNormalData, "Code", TZEBDataType::dtShortString);
    auto codeProps = code->Props();
    codeProps.LookupKind = 2;
    // Each line is display text, "=", stored value. A record holding "H" is therefore shown as
    // 混凝土, and typing 钢筋 stores "G".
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
      // Append returns the record to go on with, so the variable is reassigned before the
      // remaining fields are written.
      row = Table->Append(row);
      row->SetAsString("Name", "N" + std::to_string(id));
      // The quantities are 1.5, 3 and 4.5, with a sum of 9. Only ID, Name and Qty are filled; Num,
      // Flag, When, Kind, Code and Note stay null, and the cases about null cells rely on that.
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
    // Shows 2.5 in row 1, since Qty is 1.5 there. Tests that need another expression replace it
    // before they start the grid.
    Field(cFormula)->SetDisplayExpr("=Qty + 1");
  }
  TZEBCustomFieldSetting* Field(int col) { return TableSetting->FieldSettings().GetItem(col); }
  // Takes a grid row, not a table index: row 1 is the first record. Row 0 is the title and must
  // not be passed.
  std::shared_ptr<zeb::IZEBRecord> Rec(int row) { return Table->Item(row - 1); }
  // Leaves design mode without activating the grid. It is separate from Start so that a test can
  // look at a grid that is running but inactive.
  void Run() { Setting.SetDesigning(false); }
};

// The handler keeps a reference to the grid, and the grid creates the handler. The handler methods
// that look into the grid are therefore defined after both classes.
class TTestGrid;

// Translates cell coordinates into the fixture's objects for the grid core. Row 0 is the title,
// rows 1 to 3 are records, and row 4 counts as a total row only when the table setting has one.
// Title cells get no setting, rules or record.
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
  // Captions are made from the column number, so the log event for column 0 must report 标题0.
  std::vector<std::string> GetTitleCaptions(int col, int) override {
    return {"标题" + std::to_string(col)};
  }

 private:
  TTestGrid& FGrid;
};

// The grid under test, with switches the tests can flip while it runs: another setting for one
// column, no records at all, and a scripted memo editor. The handler reads the first two on each
// request, so a change takes effect without rebuilding anything.
class TTestGrid : public TZEBCustomGridCore {
 public:
  TTestGrid(TFixture& fixture, IGridControl* control) : TZEBCustomGridCore(control), F(fixture) {}
  TFixture& F;
  // A field setting standing in for one column, when set.
  TZEBCustomFieldSetting* Override = nullptr;
  // Has effect only together with Override. The default of -1 matches no column.
  int OverrideCol = -1;
  bool NoRecords = false;
  // The memo editor's answer: confirmed with this text, or cancelled when unset.
  std::optional<std::string> MemoText;
  std::string MemoCaption;
  bool MemoReadOnly = false;
  int MemoCount = 0;

 protected:
  // Replaces the dialog, so no window is needed. It records what it was asked before it answers,
  // so a cancelled call is counted as well.
  bool EditMemo(const std::string& caption, std::string& text, bool readOnly) override {
    ++MemoCount;
    MemoCaption = caption;
    MemoReadOnly = readOnly;
    // On cancel the text is left untouched and false is returned; only a confirmed answer may
    // write to it.
    if (!MemoText) return false;
    text = *MemoText;
    return true;
  }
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
  // Without AddTotalRow, row 4 is an ordinary row that has no record behind it.
  return row == 4 && FGrid.F.TableSetting->GetTotalRowCount() > 0;
}

TZEBExpandRowFieldSetting* TTestHandler::GetTotalFieldSetting(int col, int row) {
  // The check also protects GetTotalRow(0), which is asked for only when at least one total row
  // exists.
  return IsTotalRow(col, row) ? FGrid.F.TableSetting->GetTotalRow(0)->GetItem(col) : nullptr;
}

std::shared_ptr<zeb::IZEBRecord> TTestHandler::GetRecord(int, int row) {
  // Row 4 lies beyond the three records and gives null, just as the title row does. NoRecords
  // makes every row look like that while the table keeps its data.
  if (FGrid.NoRecords || row < 1 || row > FGrid.F.Table->Count()) return nullptr;
  return FGrid.F.Table->Item(row - 1);
}

// Joins the model fixture to the grid. The base class is constructed first, so model and settings
// exist before the grid takes its reference to them.
struct TCustomGridFixture : TFixture {
  // Must be declared before Grid, which receives its address. Members are built in declaration
  // order and destroyed in reverse, so the control also outlives the grid.
  TFakeGridControl Control;
  TTestGrid Grid{*this, &Control};
  TCustomGridFixture() {
    Control.SetSource(&Grid);
    Control.SetColCount(cColCount);
    // One title row, three records and one row for totals. A different number of records in
    // TFixture needs a change here and to the row 4 checks in the handler.
    Control.SetRowCount(5);
    Control.SetFixedRows(1);
    Control.SetTotalRows(1);
  }
  // Design mode has to end before activation. Tests change settings, rules and display expressions
  // before this call, and record values after it.
  void Start() {
    Run();
    Grid.SetActive(true);
  }
  std::string Text(int col, int row = 1) { return Grid.QueryCellValue(col, row); }
  // Opens an editor on the cell, types text and commits; false when the editor stayed open.
  bool Type(int col, int row, const std::string& text) {
    // A refused focus or editor is reported as a failure but does not stop the helper, so the
    // result is still that of HideEditor, which performs the commit.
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
  // The limit counts each of these characters as two bytes, while the string here holds three
  // bytes for each. 128 characters count as 256 and are too long; 127 count as 254 and fit, hence
  // the expected cut at 127 * 3 bytes.
  for (int i = 0; i < 128; ++i) gbk += "汉";
  struct TCase {
    const char* What;
    // May be null when the fixture's own data is enough. It runs before the grid starts, so it may
    // change records as well as settings.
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
    TCustomGridFixture g;
    // The set-up writes records in the Load state, as the fixture does, and the model must be
    // Ready again before the grid starts.
    g.Model->SetState(zeb::TZEBState::Load);
    // The test for null is needed because calling an empty std::function throws.
    if (c.Setup) c.Setup(g);
    g.Model->SetState(zeb::TZEBState::Ready);
    g.Start();
    EXPECT_EQ(g.Text(c.Col), c.Expected);
  }
}

TEST(CustomGrid, MasksAndAnswersNothingWhileInactive) {
  TCustomGridFixture g;
  // Ends design mode but does not activate, so what follows depends on the active flag alone.
  g.Run();
  // Inactive: no text, no attributes, no event.
  int events = 0;
  g.Grid.Events().OnQueryCellValue = [&](int, int, std::string&) { ++events; };
  EXPECT_EQ(g.Text(cName), "");
  TCellAttrInfo info;
  // A marker value: if the inactive grid wrote any merge information, 77 would be gone.
  info.MergeId = 77;
  g.Control.Source()->QueryCellAttribute(cName, 1, ca::kAll, info);
  EXPECT_EQ(info.MergeId, 77);
  EXPECT_EQ(events, 0);

  g.Grid.SetActive(true);
  EXPECT_EQ(g.Text(cName), "N1");
  // One query raises the event once. The count also shows that the handler attached before
  // activation is still in place.
  EXPECT_EQ(events, 1);

  // A password cell: empty shows six stars, a value one star per character.
  TZEBRecordGridSetting recordSetting;
  // The setting is taken from a record grid, since the password flag belongs to its field
  // settings. It has no field assigned here, so its value is empty and the fixed six stars appear
  // although the record's Name is "N1".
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
  // One typed text for each case, with a check on the stored field and the error expected. An
  // empty Error means that the commit succeeds, the editor closes and one log event is raised.
  struct TCase {
    const char* What;
    int Col;
    std::string Typed;
    std::function<void(TCustomGridFixture&)> Setup;
    std::function<void(TCustomGridFixture&)> Check;
    std::string Error;  // the input error shown, "" for none
  };
  const TCase cases[] = {
      {"a lower-case t stores True in a check box", cFlag, "tx", nullptr,
       [](TCustomGridFixture& g) { EXPECT_TRUE(g.Rec(1)->GetAsBoolean("Flag")); }, ""},
      {"another letter stores False", cFlag, "yes", nullptr,
       [](TCustomGridFixture& g) {
         // Null is ruled out first, because reading a null field as a boolean could give false as
         // well and would hide a commit that stored nothing.
         EXPECT_FALSE(g.Rec(1)->IsNull("Flag"));
         EXPECT_FALSE(g.Rec(1)->GetAsBoolean("Flag"));
       },
       ""},
      {"a lookup display text stores its stored value", cCode, "钢筋", nullptr,
       [](TCustomGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsString("Code"), "G"); }, ""},
      {"a lookup stored value is stored unchanged", cCode, "H", nullptr,
       [](TCustomGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsString("Code"), "H"); }, ""},
      {"a typed formula stores its value", cQty, "2*3", nullptr,
       [](TCustomGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsFloat("Qty"), 6.0); }, ""},
      {"a day number in a date cell", cWhen, "40000", nullptr,
       [](TCustomGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsDateTime("When"), 40000.0); }, ""},
      {"a day number out of range", cWhen, "1e9", nullptr,
       [](TCustomGridFixture& g) { EXPECT_TRUE(g.Rec(1)->IsNull("When")); },
       "输入非法，'1000000000' 不是合法的时间日期，请重新输入"},
      {"a date with dots", cWhen, "2024.1.5", nullptr,
       [](TCustomGridFixture& g) {
         // The expected value is parsed from the form with dashes, so the case shows that both
         // spellings mean the same day.
         EXPECT_EQ(g.Rec(1)->GetAsDateTime("When"), *base::ChsStrToDateTime("2024-1-5"));
       },
       ""},
      {"a number the integer field refuses", cNum, "abc", nullptr,
       [](TCustomGridFixture& g) { EXPECT_TRUE(g.Rec(1)->IsNull("Num")); },
       "输入非法，数据类型不匹配，请重新输入"},
      {"an enumeration name", cKind, "乙", nullptr,
       [](TCustomGridFixture& g) { EXPECT_EQ(g.Rec(1)->GetAsInteger("Kind"), 1); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from a new model and grid, so an editor left open by a refused input cannot
    // affect the next one.
    TCustomGridFixture g;
    g.Start();
    if (c.Setup) c.Setup(g);
    int logged = 0;
    g.Grid.Events().OnLogCommandEx = [&](int, int, const std::string&, const std::string&,
                                         const std::shared_ptr<zeb::IZEBRecord>&,
                                         const std::vector<std::string>&, TZEBCustomFieldSetting*,
                                         const std::shared_ptr<zeb::IZEBCommand>&) { ++logged; };
    // The text goes through focus, editor and commit as a user's would. For "1e9" the message
    // names 1000000000, the evaluated number, while the editor keeps "1e9" as typed.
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
      // Exactly one event for each successful commit, whatever conversion the text went through on
      // its way to the field.
      EXPECT_EQ(logged, 1);
    }
  }
}

TEST(CustomGrid, CommitLogsOneUndoableCommandAndRefusesReadOnlyModels) {
  TCustomGridFixture g;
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
  // Stops the test here if no command arrived, since Undo is called through the pointer next.
  ASSERT_TRUE(command);
  EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "新");
  // The command handed to the event covers the whole edit: undoing it alone brings back "N1".
  command->Undo();
  EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "N1");

  // A read-only model refuses before anything changes.
  g.Model->SetReadOnly(true);
  g.Control.FocusCell(cName, 2, TMoveReason::mrProgram);
  g.Control.ShowEditor();
  g.Control.EditorTextEdited("X");
  try {
    // The commit happens here and the refusal leaves as an exception. An input error is different:
    // there HideEditor returns false and the message is kept in LastInputError.
    g.Control.HideEditor();
    ADD_FAILURE() << "no refusal";
  } catch (const zeb::EZEBException& error) {
    EXPECT_EQ(error.Message(), "当前操作不允许在只读模式下执行");
    EXPECT_EQ(error.ErrorNumber(), 62);
  }
  EXPECT_EQ(g.Rec(2)->GetAsString("Name"), "N2");
  // The count is still that of the earlier edit, so the refused one was not logged.
  EXPECT_EQ(logged, 1);
}

TEST(CustomGrid, DropDownStoresTheStoredValueWithoutLogging) {
  TCustomGridFixture g;
  // Gives the enumeration column the lookup prefix, so that a text outside its names is refused by
  // name at the end of this test. It has to be set before the grid starts.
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
  // Fills items with the display texts only; the stored values G and H do not appear in the list
  // the user sees.
  g.Grid.GetDropDownList(cCode, 1, items, rows);
  EXPECT_EQ(items, (std::vector<std::string>{"钢筋", "混凝土"}));
  // Choosing an entry stores at once, with no HideEditor call. That direct path raises no log
  // event, unlike the typed commits in CommitChain.
  g.Grid.DropDownListSelected(cCode, 1, "混凝土");
  EXPECT_EQ(g.Rec(1)->GetAsString("Code"), "H");
  EXPECT_EQ(logged, 0);

  // A lookup text in neither list: stored as typed on a plain field, refused by name on an
  // enumeration.
  EXPECT_TRUE(g.Type(cCode, 2, "木材"));
  EXPECT_EQ(g.Rec(2)->GetAsString("Code"), "木材");
  // Kind takes only its own names, so the editor stays open here, while the same text was accepted
  // for Code just above.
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
  // Built with the grid's date formatter instead of a literal, so the start text and the expected
  // texts share one format.
  const std::string day = base::DateTimeToChsStr(*base::ChsStrToDateTime("2024-1-5"));
  // Ctrl works in opposite ways for the two kinds of text. "A09" counts up without Ctrl and copies
  // with it; plain numbers and dates copy without it and count up with it. The digit width is
  // kept, as in 007 to 008, and a negative number moves away from zero, from -5 to -6.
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
    TCustomGridFixture g;
    g.Start();
    g.Rec(1)->SetAsString("Name", c.Start);
    // Writing the start text leaves a pending command. It is taken away so that the fill begins on
    // a model with no open change.
    g.Model->TakePendingCommand();
    g.Grid.SetFillCtrl(c.Ctrl);
    // The first range is the source cell and the second the whole filled area including it, so
    // rows 2 and 3 are the ones written.
    ASSERT_TRUE(g.Control.FillRange({cName, 1, cName, 1}, {cName, 1, cName, 3}));
    EXPECT_EQ(g.Rec(2)->GetAsString("Name"), c.Expected[0]);
    EXPECT_EQ(g.Rec(3)->GetAsString("Name"), c.Expected[1]);
  }
}

TEST(CustomGrid, DeleteClearsOnlyCellsWithAnEnabledClearRule) {
  TCustomGridFixture g;
  // Only Qty cells may be cleared, and row 3's Qty is read-only by a rule.
  auto* clear = static_cast<TZEBClearCellRule*>(
      g.TableSetting->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtClearCell)));
  clear->SetFieldCondition("FieldName = 'Qty'");
  auto* off = static_cast<TZEBClearCellRule*>(
      g.TableSetting->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtClearCell)));
  off->SetFieldCondition("FieldName = 'Name'");
  // This rule matches Name but does not allow clearing, so a matching rule alone is not enough to
  // empty a cell.
  off->SetAllowClear(false);
  auto* readOnly = g.TableSetting->Rules().AddRule(
      -1, static_cast<int>(TZEBGridRuleType::grtReadonly));
  // No field condition is given, so the rule covers all of row 3. It wins over the clear rule,
  // which would otherwise allow Qty there.
  readOnly->SetRecordCondition("@RowNo = 3");
  g.Start();
  g.Control.Selections().Clear();
  // Six cells are selected, Name and Qty in three rows. Just two may become empty: Qty in rows 1
  // and 2.
  g.Control.Selections().AddRange({cName, 1, cQty, 3});
  // 46 is the Delete key. KeyDown takes the key by reference, so it needs a variable and not a
  // literal.
  std::uint16_t key = 46;
  EXPECT_TRUE(g.Grid.KeyDown(key, 0));
  EXPECT_TRUE(g.Rec(1)->IsNull("Qty"));
  EXPECT_TRUE(g.Rec(2)->IsNull("Qty"));
  EXPECT_EQ(g.Rec(3)->GetAsFloat("Qty"), 4.5);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(g.Rec(r)->GetAsString("Name"), "N" + std::to_string(r));
}

TEST(CustomGrid, TotalRowShowsItsSum) {
  TCustomGridFixture g;
  // Adding the row is what makes the handler treat row 4 as a total row, so it has to happen
  // before the texts are read.
  TZEBExpandRowFieldSettings* total = g.TableSetting->AddTotalRow();
  total->GetItem(cName)->SetValue("合计");
  // A value that starts with "=" is evaluated over the records; the one for Name has no "=" and is
  // shown as it stands.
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
  // 10 + 3 + 4.5 = 17.5: the sum is taken again after the edit, with no refresh requested by the
  // test.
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
    TCustomGridFixture g;
    g.Field(cFormula)->SetDisplayExpr(c.Expr);
    g.Start();
    // The focus stays on row 1 whatever row is read. That is why @CurrentRowNo gives 1 in the case
    // that reads row 2, while @RowNo follows the row being evaluated.
    g.Control.FocusCell(0, 1, TMoveReason::mrProgram);
    EXPECT_EQ(g.Text(c.Col, c.Row), c.Expected);
  }
  // A data cell without a record cannot answer a name.
  TCustomGridFixture g;
  g.Start();
  // The handler now returns null for data rows too, so Qty in the default expression cannot be
  // resolved.
  g.Grid.NoRecords = true;
  TZEBGridRecordExprParser* parser = g.Field(cFormula)->DisplayParser();
  parser->SetValueCallback(g.Grid.ValueCallback());
  try {
    // Called on the parser directly, the failure comes out as an exception. The grid's own text
    // query catches it and shows an error text in the cell instead, as the last check requires.
    parser->Evaluate(1, cFormula);
    ADD_FAILURE() << "no error";
  } catch (const zeb::EZEBException& error) {
    EXPECT_EQ(error.Message(), "表达式计算错误");
  }
  EXPECT_EQ(g.Text(cFormula), "!非法值");
}

TEST(CustomGrid, ObjectAndReferenceNames) {
  // The objects behind a data cell, in any case of the name.
  struct TObjectCase {
    const char* Name;
    // Returns a shared_ptr to void so that table, database and model fit one signature. The
    // comparison is then by address: the expression must give the very object, not an equal one.
    std::function<std::shared_ptr<void>(TCustomGridFixture&)> Expected;
  };
  const TObjectCase objects[] = {
      {"_TABLE", [](TCustomGridFixture& g) { return g.Table; }},
      {"_database", [](TCustomGridFixture& g) { return g.Table->Database(); }},
      {"_Model", [](TCustomGridFixture& g) { return g.Model; }},
  };
  for (const TObjectCase& c : objects) {
    SCOPED_TRACE(c.Name);
    TCustomGridFixture g;
    g.Field(cFormula)->SetDisplayExpr(std::string("=") + c.Name);
    g.Start();
    TZEBGridRecordExprParser* parser = g.Field(cFormula)->DisplayParser();
    ASSERT_NE(parser, nullptr);
    // The parser knows nothing of the grid by itself. Names such as _table are answered through
    // this callback, so it must be set before Evaluate.
    parser->SetValueCallback(g.Grid.ValueCallback());
    parser->Evaluate(2, cFormula);
    EXPECT_EQ(parser->GetResult()->GetAsInterface(), c.Expected(g));
  }
  {
    TCustomGridFixture g;
    g.Field(cFormula)->SetDisplayExpr("=_record");
    g.Start();
    TZEBGridRecordExprParser* parser = g.Field(cFormula)->DisplayParser();
    parser->SetValueCallback(g.Grid.ValueCallback());
    parser->Evaluate(2, cFormula);
    // The result carries no type, so the cast is right only because _record is known to give a
    // record interface.
    auto record = std::static_pointer_cast<zeb::IZEBRecord>(parser->GetResult()->GetAsInterface());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetAsString("Name"), "N2");
  }

  // "&" names inside a larger expression (a plain reference is read without evaluation):
  // an enumeration and a date give their value as text, an expression field what it shows,
  // a null field nothing.
  struct TRefCase {
    const char* Expr;
    std::string Row1;
    std::string Row2;
  };
  // Row 2 leaves these fields unset and expects an empty text. A null operand empties the whole
  // result, including the "|" in front of it.
  const TRefCase refs[] = {
      {"='|' + &Kind", "|1", ""},
      {"='|' + &When", "|2024-01-05", ""},
      {"='|' + &Expr", "|3", ""},
  };
  for (const TRefCase& c : refs) {
    SCOPED_TRACE(c.Expr);
    TCustomGridFixture g;
    g.Field(cFormula)->SetDisplayExpr(c.Expr);
    g.Start();
    g.Rec(1)->SetAsInteger("Kind", 1);
    // The date is written as its day number; 45296 is 2024-01-05, the text expected for row 1.
    g.Rec(1)->SetAsFloat("When", 45296);
    g.Rec(1)->Field("Expr")->SetExprText("Qty * 2");
    EXPECT_EQ(g.Text(cFormula, 1), c.Row1);
    EXPECT_EQ(g.Text(cFormula, 2), c.Row2);
  }
}

TEST(CustomGrid, FitColWidthsSpreadsTheClientWidth) {
  struct TCase {
    const char* What;
    std::vector<int> Widths;
    std::vector<int> Fit;
    int Col;         // the column the user sized, -1 for none
    int ColWidth;    // its width after sizing
    int Client;
    std::vector<int> Expected;
    int WrittenBack; // widths[Col] afterwards
  };
  // In the first case the widths take 250 and three columns at 1 pixel each take 3, leaving 147 of
  // 400. Each fit column gets 73, and the last also gets the odd pixel: 173 and 174. In the third
  // case column 1 stays at 150, so the last gets 400 - 3 - 50 - 150 = 197.
  const TCase cases[] = {
      {"two fit columns share the free width, the last takes the rest",
       {50, 100, 100}, {1, 2}, -1, 0, 400, {50, 173, 174}, 0},
      {"the desired widths already fill the client width",
       {50, 100, 100}, {1, 2}, -1, 0, 200, {50, 100, 100}, 0},
      {"a sized fit column keeps its width; its share is written back",
       {50, 100, 100}, {1, 2}, 1, 150, 400, {50, 150, 197}, 76},
      {"no fit columns: a sized column keeps its width",
       {50, 100, 100}, {}, 0, 80, 400, {80, 100, 100}, 80},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TCustomGridFixture g;
    for (int col = 0; col < 3; ++col) g.Control.SetColWidth(col, c.Widths[col]);
    // The user's width goes into the control only. The widths list still holds the old value when
    // FitColWidths is called, so the two differ for that column.
    if (c.Col >= 0) g.Control.SetColWidth(c.Col, c.ColWidth);
    // A copy, because FitColWidths writes the sized column's new base width back into the list. In
    // the third case this is 76, not the 150 shown on screen.
    std::vector<int> widths = c.Widths;
    g.Grid.FitColWidths(widths, nullptr, c.Col, c.Fit, c.Client, 1);
    EXPECT_EQ((std::vector<int>{g.Control.ColWidth(0), g.Control.ColWidth(1), g.Control.ColWidth(2)}),
              c.Expected);
    if (c.Col >= 0) {
      EXPECT_EQ(widths[c.Col], c.WrittenBack);
    }
  }
  // Too wide for the first list, the second list is fitted instead.
  TCustomGridFixture g;
  std::vector<int> wide{300, 300, 300};
  std::vector<int> narrow{50, 100, 100};
  // The wide list needs 900 pixels of 400, so the narrow one is used, and it gives the same 174
  // for the last column as the first case above.
  g.Grid.FitColWidths(wide, &narrow, -1, {1, 2}, 400, 1);
  EXPECT_EQ(g.Control.ColWidth(2), 174);
}

TEST(CustomGrid, EditButtonOpensTheMemoEditorOnlyForAnEditFormRule) {
  struct TCase {
    const char* What;
    bool Rule;
    bool RuleEnabled;
    int EditStyle;  // of an edit-style rule, 0 for none
    // Passed on to MemoText: a text confirms the memo editor and nullopt cancels it. Where the
    // editor must not open, "x" is supplied, so an unwanted call would show up in the stored
    // value.
    std::optional<std::string> Answer;
    int Memos;
    int Clicks;
    bool ReadOnly;
    std::string Stored;
  };
  // Every case expects either one memo or one click, never both: the button goes to the memo
  // editor under an enabled rule and to the event otherwise.
  const TCase cases[] = {
      {"confirmed: the text is committed", true, true, 0, "甲\r\n乙", 1, 0, false, "甲\r\n乙"},
      {"cancelled: nothing changes", true, true, 0, std::nullopt, 1, 0, false, ""},
      {"edit style 4 shows the text read-only", true, true, 4, std::nullopt, 1, 0, true, ""},
      {"no rule: the click is the handler's", false, true, 0, "x", 0, 1, false, ""},
      {"a disabled rule: the click is the handler's", true, false, 0, "x", 0, 1, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TCustomGridFixture g;
    if (c.Rule)
      static_cast<TZEBEditFormRule*>(
          g.TableSetting->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtEditForm)))
          ->SetEditFormEnable(c.RuleEnabled);
    if (c.EditStyle)
      static_cast<TZEBEditStyleRule*>(
          g.TableSetting->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtEditStyle)))
          ->SetEditStyle(c.EditStyle);
    // The memo editor's caption comes from the field's caption, which the fixture leaves unset.
    g.Table->Schema()->Fields().Find("Note")->SetCaption("备注");
    g.Start();
    int clicks = 0;
    g.Grid.Events().OnEditButtonClick = [&](int, int) { ++clicks; };
    g.Grid.MemoText = c.Answer;
    // Both steps are asserted because the button belongs to an open editor; without one the checks
    // below would say nothing.
    ASSERT_TRUE(g.Control.FocusCell(cNote, 1, TMoveReason::mrProgram));
    ASSERT_TRUE(g.Control.ShowEditor());
    g.Grid.EditButtonClick(cNote, 1);
    EXPECT_EQ(g.Grid.MemoCount, c.Memos);
    EXPECT_EQ(clicks, c.Clicks);
    // Keeps its initial false when the memo editor was never opened, so it says something only in
    // the cases that expect a memo.
    EXPECT_EQ(g.Grid.MemoReadOnly, c.ReadOnly);
    EXPECT_EQ(g.Rec(1)->GetAsString("Note"), c.Stored);
    EXPECT_EQ(g.Grid.MemoCaption, c.Memos ? "备注" : "");
    // A confirmed memo ends editing; otherwise the editor stays open.
    EXPECT_EQ(g.Control.EditorMode(), c.Stored.empty());
  }
}

TEST(CustomGrid, EventsFireFromTheirCallersOnlyWhileActive) {
  // The same calls run against an active and an inactive grid. Only the active flag differs, so
  // each difference in the results comes from it.
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "inactive");
    TCustomGridFixture g;
    g.Run();
    g.Grid.SetActive(active);
    std::vector<std::string> fired;
    TZEBCustomGridEvents& e = g.Grid.Events();
    // The answer is returned through canMove. Row 3 is refused, so the second move below fails
    // while the grid is active and succeeds when nobody is asked.
    e.OnBeforeMoveCurrent = [&](const TGridCoord&, const TGridCoord& to, TMoveReason,
                                bool& canMove) {
      fired.push_back("move");
      canMove = to.Y != 3;
    };
    e.OnMouseDown = [&](TMouseButton, TShiftState, int, int, int col, int row) {
      fired.push_back("down " + std::to_string(col) + "," + std::to_string(row));
    };
    e.OnMouseUp = [&](TMouseButton, TShiftState, int, int, int, int) { fired.push_back("up"); };
    e.OnDblClick = [&] { fired.push_back("dbl"); };
    e.OnKeyDown = [&](std::uint16_t& key, TShiftState) {
      fired.push_back("key");
      key = 0;  // swallowed: Delete clears nothing
    };
    // The list already holds the enumeration's names when the event runs, so an added entry lands
    // after them. The row count can be replaced here too.
    e.OnGetDropDownList = [&](int, int, std::vector<std::string>& items,
                              std::vector<std::string>&, std::int32_t& rows) {
      fired.push_back("list");
      items.push_back("丙");
      rows = 3;
    };
    e.OnQueryRowExpanded = [&](int, bool& expanded) {
      fired.push_back("expanded?");
      expanded = false;
    };
    e.OnUpdateRowExpanded = [&](int, bool) { fired.push_back("expanded"); };

    EXPECT_TRUE(g.Control.FocusCell(cName, 2, TMoveReason::mrProgram));
    EXPECT_EQ(g.Control.FocusCell(cName, 3, TMoveReason::mrProgram), !active);
    g.Grid.MouseDown(TMouseButton::mbLeft, 0, 5, 6, cQty, 1);
    g.Grid.MouseUp(TMouseButton::mbLeft, 0, 5, 6, cQty, 1);
    g.Grid.DblClick(cQty, 1);
    std::uint16_t key = 46;
    g.Control.Selections().Clear();
    g.Control.Selections().AddRange({cName, 1, cName, 1});
    // False in both passes, for different reasons: the active grid sees the key set to 0 by the
    // event, and the inactive one does not handle it.
    EXPECT_FALSE(g.Grid.KeyDown(key, 0));
    std::vector<std::string> items;
    std::int32_t rows = 8;
    g.Grid.GetDropDownList(cKind, 1, items, rows);
    // Without an answer from the event a row counts as expanded, so the inactive grid returns true
    // and the active one the handler's false.
    EXPECT_EQ(g.Grid.LoadRowExpanded(1), !active);
    g.Grid.RowExpandedChanged(1, true);
    if (active) {
      // The order is that of the calls above. "move" appears twice because the refused move to row
      // 3 raises the event as well.
      EXPECT_EQ(fired, (std::vector<std::string>{"move", "move", "down 1,1", "up", "dbl", "key",
                                                 "list", "expanded?", "expanded"}));
      EXPECT_EQ(items, (std::vector<std::string>{"甲", "乙", "丙"}));
      EXPECT_EQ(rows, 3);
    } else {
      EXPECT_TRUE(fired.empty());
      // Not even the enumeration's own names are filled in while the grid is inactive.
      EXPECT_TRUE(items.empty());
    }
  }
}

TEST(CustomGrid, BeforeCellEditCanBracketTheStoreWithAnUpdate) {
  TCustomGridFixture g;
  g.Start();
  // Starts at -1 so that an event that never fires cannot be mistaken for an update count of 0.
  int updates = -1;
  std::string field;
  g.Grid.Events().OnBeforeCellEdit = [&](const std::shared_ptr<zeb::IZEBField>& f,
                                         bool& beginUpdate) {
    field = f ? f->Name() : "";
    // Asks the grid to open an update on the control around the store. The grid must also close
    // it, which the final count of 0 checks.
    beginUpdate = true;
  };
  g.Grid.Events().OnBeforeSetCellText = [&](int, int, const std::string&, bool&) {
    // Samples the count in the middle of the commit, after the bracket has been opened and before
    // it is closed.
    updates = g.Control.UpdateCount();
  };
  EXPECT_TRUE(g.Type(cName, 1, "新"));
  EXPECT_EQ(field, "Name");
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(g.Control.UpdateCount(), 0);
  EXPECT_EQ(g.Rec(1)->GetAsString("Name"), "新");
}

}  // namespace
}  // namespace grids::customgrid
