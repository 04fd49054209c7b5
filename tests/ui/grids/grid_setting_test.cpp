// The grid setting model: identifier codes of the grid expression parsers, the failures that
// keep a setting in the design state, per-column lists kept in step, and the texts a setting
// derives.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/str_utils.h"
#include "engine/xir_evaluator.h"
#include "platform/zeb_classes.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/grid_setting_fixture.h"

namespace grids {
namespace {

using test::MessageOf;

struct TVar {
  int Code = 0;
  int Type = 0;
};

// Code and type of every identifier of a compiled text.
template <class TParser>
std::map<std::string, TVar> VarsOf(const TParser& parser) {
  // Keyed by the name as the node reports it, so an identifier used twice in a text gives one
  // entry.
  std::map<std::string, TVar> vars;
  parser.WalkNodes([&](zeb::IXIRNode& node) {
    if (node.Kind() != zeb::kXIRIdentifierNode) return;
    // The cast is to a reference, so a node whose kind and class disagree throws std::bad_cast
    // instead of being skipped.
    auto& id = dynamic_cast<zeb::IXIRIdentifierNode&>(node);
    vars[id.Name()] = {id.Code(), id.DataType()};
  });
  return vars;
}

TZEBGridVarResolver ItemsOf(std::shared_ptr<zeb::IZEBTable> table) {
  // The lambda holds the shared pointer by value, which keeps the table alive for as long as a
  // parser keeps its resolver.
  return [table](const std::string& name) { return table->FindVarInfo(name); };
}

// Each name is compiled as an expression of its own, then the single identifier node left in it is
// inspected. Later blocks cover paths through a foreign key, values kept alive during an
// evaluation, and the extra identifier of save rules.
TEST(GridExprParsers, RecordIdentifiersGetTheirCodesAndTypes) {
  test::TGridModel m = test::BuildGridModel();
  struct TCase {
    const char* Name;
    int Code;
    int Type;
  };
  // Names starting with "@" have fixed negative codes, while a plain field's code is its index in
  // Master. The nested table Items gets -100 instead of its index 9. A "#" or "&" prefix keeps the
  // field's index but changes the type: Kind is 7 with type 30, and "&Kind" is 7 with type 12. The
  // mixed spellings, such as "@ROWNO" and "qty", show that case does not matter in the lookup.
  const TCase cases[] = {
      {"@Level", -2, 10},      {"@ROWNO", -3, 10},
      {"@orderno", -4, 10},    {"@IsRoot", -5, 13},
      {"@IsLeaf", -6, 13},     {"@IsTotal", -7, 13},
      {"@IsLabel", -8, 13},    {"@CurrentRowNo", -9, 10},
      {"@CellValue", -10, 12}, {"@RecNo", -11, 10},
      {"@ColNo", -12, 10},     {"Name", 1, 32},
      {"qty", 2, 31},          {"Num", 3, 30},
      {"Flag", 4, 33},         {"When", 5, 34},
      {"Memo", 6, 12},         {"Kind", 7, 30},
      {"Expr", 8, 31},         {"Items", -100, 12},
      {"#Name", 1, 12},        {"&Kind", 7, 12},
      {"Calc", 11, 30},        {"NullExpr", 12, 31},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto parser = TZEBGridRecordExprParser::Make(c.Name, m.Master, ItemsOf(m.Master));
    auto vars = VarsOf(*parser->Parser());
    // Must stop the case here, because the next lines dereference begin().
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars.begin()->second.Code, c.Code);
    EXPECT_EQ(vars.begin()->second.Type, c.Type);
  }
  // A path of another table: code -1 and the item's type.
  auto path = TZEBGridRecordExprParser::Make("~MasterID.Name", m.Detail, ItemsOf(m.Detail));
  // The column cannot be given as an index into Detail, so the path has one shared code and its
  // type comes from what FindVarInfo returns for the whole path.
  EXPECT_EQ(VarsOf(*path->Parser()).begin()->second.Code, -1);
  EXPECT_EQ(path->GetResultType(),
            zeb::XIRBaseType(m.Detail->FindVarInfo("~MasterID.Name")->DataType()));
  auto when = TZEBGridRecordExprParser::Make("~MasterID.When", m.Detail, ItemsOf(m.Detail));
  EXPECT_EQ(zeb::XIRBaseType(when->GetResultType()), 14);
  EXPECT_EQ(MessageOf([&] {
              TZEBGridRecordExprParser::Make("~MasterID.Nope", m.Detail, ItemsOf(m.Detail));
            }),
            "非法引用代码[~MasterID.Nope]");

  // Values kept alive for one evaluation are released when it ends.
  auto kept = TZEBGridRecordExprParser::Make("@RowNo + 1", m.Master, ItemsOf(m.Master));
  std::size_t keptDuring = 0;
  // The callback answers @RowNo with the row passed to Evaluate, so Evaluate(6, 0) computes 6 + 1
  // = 7. The count is read inside the callback because the kept object is gone once Evaluate
  // returns.
  kept->SetValueCallback([&](int row, int, zeb::IXIRIdentifierNode&, zeb::IXIRData& value) {
    kept->KeepAlive(std::make_shared<int>(row));
    keptDuring = kept->KeptAliveCount();
    value.SetAsInteger(row);
  });
  kept->Evaluate(6, 0);
  EXPECT_EQ(kept->GetResult()->GetAsInteger(), 7);
  EXPECT_EQ(keptDuring, 1u);
  EXPECT_EQ(kept->KeptAliveCount(), 0u);

  // The save-rule parser adds @EditText and answers it with the edit text.
  TZEBGridSaveRuleParser save;
  // With the edit text "abc" the rule evaluates to "abc" + "!" = "abc!". The lookup below uses the
  // lower-case spelling of the rule text; a missing key would yield a TVar with code 0 and fail
  // the comparison with -50.
  save.Create("@edittext + '!'", m.Master, ItemsOf(m.Master));
  EXPECT_EQ(VarsOf(*save.Parser())["@edittext"].Code, -50);
  save.SetEditText("abc");
  save.Evaluate(0, 0);
  EXPECT_EQ(save.GetResult()->GetAsString(), "abc!");
}

TEST(GridExprParsers, NamesThatCannotBePlacedAreRefused) {
  test::TGridModel m = test::BuildGridModel();
  // Compiles a text against a table and returns only the failure message, which is "" when the
  // text is accepted.
  auto make = [&](const std::string& text, std::shared_ptr<zeb::IZEBTable> table) {
    return MessageOf([&] { TZEBGridRecordExprParser::Make(text, table, ItemsOf(table)); });
  };
  EXPECT_EQ(make("Nope", m.Master), "非法引用代码[Nope]");
  // A "#" name that the owner places in another table.
  EXPECT_EQ(make("#~MasterID.Name", m.Detail), "非法引用代码[#~MasterID.Name]");
  // Not offered in header and total rows.
  EXPECT_ANY_THROW(TZEBGridRecordExprParser::Make<TZEBGridExpandRowExprParser>("@Level", m.Master,
                                                                               ItemsOf(m.Master)));
  EXPECT_NO_THROW(TZEBGridRecordExprParser::Make<TZEBGridExpandRowExprParser>("@RowNo", m.Master,
                                                                              ItemsOf(m.Master)));
}

TEST(GridExprParsers, FieldVariablesAndExtProps) {
  test::TGridModel m = test::BuildGridModel();
  auto engine = GridExprEngine(m.Master.get());
  // The codes must run without gaps in the order of GridFieldVars: 19 variables starting at 1000
  // end at 1018. The increment inside EXPECT_EQ is sound because the macro evaluates each argument
  // once.
  int expectedCode = 1000;
  for (const TZEBGridVarDef& var : GridFieldVars()) {
    SCOPED_TRACE(var.Name);
    // "is null" makes a complete expression whatever the variable's type is, so one pattern serves
    // the entire list. The lower-case name checks that the lookup ignores case.
    TZEBGridFieldExprParser parser(engine, base::LowerCase(var.Name) + " is null");
    const TVar v = VarsOf(*parser.Parser()).begin()->second;
    EXPECT_EQ(v.Code, expectedCode++);
    EXPECT_EQ(v.Type, var.DataType);
  }
  // An extended property is addressed by the code in brackets, and it compiles although no field
  // has a "Unit" property yet; that is added further down.
  TZEBGridFieldExprParser extVar(engine, "extprops[Unit] is null");
  EXPECT_EQ(VarsOf(*extVar.Parser()).begin()->second.Code, -100);
  EXPECT_EQ(VarsOf(*extVar.Parser()).begin()->second.Type, 12);
  EXPECT_EQ(GridFieldVars().size(), 19u);
  EXPECT_EQ(GridFieldVars().front().Code, 1000);
  EXPECT_EQ(GridFieldVars().back().Code, 1018);
  EXPECT_ANY_THROW(TZEBGridFieldExprParser(engine, "Unknown = 1"));

  // Values without a field, and an extended property of the field's schema.
  auto unit = m.Master->Schema()->Fields().Find("Qty")->ExtPropDefs()->Add();
  unit->SetCode("Unit");
  unit->SetValue("m3");
  TZEBGridFieldExprParser noField(engine, "(FieldKind = -1) and Readonly and IsNull");
  // Without a field, FieldKind reads as -1 and both Readonly and IsNull are true, so the whole
  // condition holds.
  noField.Evaluate(nullptr, nullptr, nullptr, 0, 3);
  EXPECT_TRUE(noField.GetResult()->GetAsBoolean());
  TZEBGridFieldExprParser ext(engine, "EXTPROPS[Unit]");
  // A missing field gives a null result here, not an exception; with Qty passed below, the same
  // compiled parser returns "m3".
  ext.Evaluate(nullptr, nullptr, nullptr, 0, 0);
  EXPECT_TRUE(ext.GetResult()->GetIsNull());
  auto field = m.Master->Item(0)->Field("Qty");
  ext.Evaluate(nullptr, field, nullptr, 0, 0);
  EXPECT_EQ(ext.GetResult()->GetAsString(), "m3");
  TZEBGridFieldExprParser withField(
      engine, "(FieldName = 'Qty') and not IsExprField and (DataType = 7) and not IsNull");
  // The same parser class is evaluated with a real field: Qty holds 2.5, so IsNull is false, and
  // its DataType reads as 7, which is a different numbering from the identifier type 31 checked
  // for Qty earlier.
  withField.Evaluate(nullptr, field, nullptr, 0, 0);
  EXPECT_TRUE(withField.GetResult()->GetAsBoolean());
  TZEBGridFieldExprParser exprField(engine, "IsExprField");
  exprField.Evaluate(nullptr, m.Master->Item(0)->Field("Expr"), nullptr, 0, 0);
  EXPECT_TRUE(exprField.GetResult()->GetAsBoolean());
  TZEBGridFieldExprParser colNo(engine, "ColNo + 1");
  // The last argument is the column number, so 4 gives 4 + 1 = 5.
  colNo.Evaluate(nullptr, field, nullptr, 0, 4);
  EXPECT_EQ(colNo.GetResult()->GetAsInteger(), 5);
}

// A setting over Master with two columns (the first fixed) and one table setting bound to a
// view of it, title rows and columns referring to the table.
struct TBoundSetting {
  // M is declared before Setting and is therefore destroyed after it, so the model outlives the
  // setting that refers to its tables.
  test::TGridModel M = test::BuildGridModel();
  TZEBGridSetting Setting;
  // Points at the table setting obtained from Setting's list; it is not released here.
  TZEBTableSetting* Table = nullptr;
  TBoundSetting() {
    Table = Setting.TableSettings().Add();
    Table->SetRefDatabaseName("DB");
    Table->SetRefTableName("Master");
    // The columns are added after the table setting, whose field list grows with them; that is why
    // GetItem(1) is valid below.
    Setting.ColSettings().Add();
    Setting.ColSettings().Add();
    Table->SetView(M.Master->View(""));
    Setting.ColSettings().SetRefTable(M.Master);
    Setting.TitleRows().SetRefTable(M.Master);
    // Gives column 1 a valid field, so the untouched setting can leave the design state. A test
    // then breaks one thing and knows that the failure comes from it.
    Table->FieldSettings().GetItem(1)->SetEditFieldName("Qty");
  }
};

// Leaving the design state with SetDesigning(false) is the point where the texts are checked.
// Every case changes one text, expects one exact message, and expects the setting to remain in
// design. The rest of the test checks which calls each state refuses.
TEST(GridSettingModel, EveryFailureNamesItsCaseAndKeepsTheDesignState) {
  const std::string amp =
      "表[DB.Master]非法字段名称[&Name]，\"&\"后必须为枚举字段、表达式字段、时间日期字段";
  struct TCase {
    std::function<void(TBoundSetting&)> Change;
    std::string Message;
  };
  auto field = [](TBoundSetting& s) { return s.Table->FieldSettings().GetItem(1); };
  // The name "R" is what the expected messages show between brackets. The rule cases pass types 0
  // to 3 in turn, so that each type goes through the check.
  auto rule = [](TBoundSetting& s, int type) {
    TZEBGridRule* r = s.Table->Rules().AddRule(-1, type);
    r->SetName("R");
    return r;
  };
  // Two kinds of failure are covered: texts that do not compile, and texts that compile to
  // something other than a boolean. Column visibility reports both with one message ("=Nope" and
  // "Qty"), while rules word them differently ("Nope" against "Num"). A display expression of "="
  // and blanks is reported trimmed, as "[=]". "&Name" is refused because Name is a plain string
  // field. "=@Level" fails in a header row since the parser for such rows does not offer that
  // name.
  const TCase cases[] = {
      {[](TBoundSetting& s) { s.Setting.SetFixedCols(2); }, "没有可显示的非固定列"},
      {[](TBoundSetting& s) { s.Setting.ColSettings().GetItem(1)->SetVisibleCondition("=Nope"); },
       "非法列显示表达式[=Nope]"},
      {[](TBoundSetting& s) { s.Setting.ColSettings().GetItem(1)->SetVisibleCondition("Qty"); },
       "非法列显示表达式[Qty]"},
      {[](TBoundSetting& s) { s.Setting.TitleRows().GetItem(0)->GetCell(0)->SetCaption("="); },
       "非法标题行表达式[=]"},
      {[](TBoundSetting& s) { s.Setting.TitleRows().GetItem(0)->GetCell(0)->SetCaption("=Nope"); },
       "非法标题行表达式[=Nope]"},
      {[&](TBoundSetting& s) { field(s)->SetDisplayExpr("=   "); },
       "表[DB.Master]非法显示表达式[=]"},
      {[&](TBoundSetting& s) { field(s)->SetDisplayExpr("=Nope * 2"); },
       "表[DB.Master]非法显示表达式[=Nope * 2]"},
      {[&](TBoundSetting& s) { field(s)->SetEditFieldName("&Name"); }, amp},
      {[&](TBoundSetting& s) { field(s)->SetEditFieldName("Nope"); },
       "表[DB.Master]非法编辑字段名[Nope]"},
      {[&](TBoundSetting& s) { field(s)->SetSaveFieldName("Nope"); },
       "表[DB.Master]非法写入字段名[Nope]"},
      {[&](TBoundSetting& s) { field(s)->SetSaveRule("Nope + @EditText"); },
       "表[DB.Master]非法写入规则[Nope + @EditText]"},
      {[](TBoundSetting& s) { s.Table->AddHeaderRow()->GetItem(1)->SetValue("=@Level"); },
       "表[DB.Master]非法带区标题行表达式[=@Level]"},
      {[](TBoundSetting& s) { s.Table->AddTotalRow()->GetItem(0)->SetValue("=grid.sum(Nope)"); },
       "表[DB.Master]非法合计行表达式[=grid.sum(Nope)]"},
      {[&](TBoundSetting& s) { rule(s, 0)->SetRecordCondition("Nope"); },
       "表[DB.Master]规则[R]记录条件表达式[Nope]非法"},
      {[&](TBoundSetting& s) { rule(s, 1)->SetRecordCondition("Num"); },
       "表[DB.Master]规则[R]记录条件[Num]结果类型必须为布尔型"},
      {[&](TBoundSetting& s) { rule(s, 2)->SetFieldCondition("Nope"); },
       "表[DB.Master]规则[R]字段条件[Nope]表达式非法"},
      {[&](TBoundSetting& s) { rule(s, 3)->SetFieldCondition("FieldName"); },
       "表[DB.Master]规则[R]字段条件[FieldName]结果类型必须为布尔型"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    // A new setting for each case, because Change leaves the old one broken.
    TBoundSetting s;
    c.Change(s);
    EXPECT_EQ(MessageOf([&] { s.Setting.SetDesigning(false); }), c.Message);
    EXPECT_TRUE(s.Setting.GetDesigning());
  }

  // A failure in the second table setting names its column and table.
  {
    // No database name is set on this table setting, so the message says "Detail" and not
    // "DB.Detail". "=Name" fails although Master has such a field, which shows that each table
    // setting compiles against its own table.
    TBoundSetting d;
    TZEBTableSetting* detail = d.Setting.TableSettings().Add();
    detail->SetRefTableName("Detail");
    detail->SetView(d.M.Detail->View(""));
    detail->FieldSettings().GetItem(1)->SetDisplayExpr("=Name");
    // MessageOf would lose the column and table indexes, so the exception is caught here by its
    // own type. ADD_FAILURE covers the path where nothing is thrown.
    try {
      d.Setting.SetDesigning(false);
      ADD_FAILURE() << "no failure";
    } catch (const EZEBDisplayExprException& error) {
      EXPECT_EQ(error.Message(), "表[Detail]非法显示表达式[=Name]");
      EXPECT_EQ(error.Index(), 1);
      EXPECT_EQ(error.TableIndex(), 1);
    }
  }

  // The state messages.
  TBoundSetting s;
  // The rule has no conditions, so it does not stop the later SetDesigning(false); it only serves
  // to show that matching is refused in design and editing is refused at run time.
  TZEBGridRule* r = s.Table->Rules().AddRule(-1, 0);
  EXPECT_EQ(MessageOf([&] { r->IsMatch(nullptr, nullptr, nullptr, 0, 0); }),
            "该操作只能在运行状态下使用");
  EXPECT_EQ(MessageOf([&] { field(s)->GetResultType(); }), "该操作只能在运行状态下使用");
  s.Setting.SetDesigning(false);
  EXPECT_FALSE(s.Setting.GetDesigning());
  EXPECT_EQ(MessageOf([&] { s.Setting.ColSettings().GetItem(1)->SetVisibleCondition("False"); }),
            "该操作只能在设计状态下使用");
  // A refused setter must leave the old value in place.
  EXPECT_EQ(s.Setting.ColSettings().GetItem(1)->GetVisibleCondition(), "");
  EXPECT_EQ(MessageOf([&] { field(s)->SetDisplayExpr("=Qty"); }), "该操作只能在设计状态下使用");
  EXPECT_EQ(MessageOf([&] { r->SetRecordCondition("True"); }), "该操作只能在设计状态下使用");
  // The type is that of the edit field Qty, the same 31 its identifier has in the parser test.
  EXPECT_EQ(field(s)->GetResultType(), 31);
  EXPECT_TRUE(field(s)->IsDirectField());
}

// Every per-column list of a setting with one table setting, header and total rows, title
// and filter rows, tagged so that moves can be followed.
TEST(GridSettingModel, ColumnEditsKeepEveryListInStep) {
  TZEBGridSetting setting;
  // A new setting already owns one title row, but has no filter rows and no table settings.
  EXPECT_EQ(setting.TitleRows().GetCount(), 1);
  EXPECT_EQ(setting.FilterRows().GetCount(), 0);
  EXPECT_EQ(setting.TableSettings().GetCount(), 0);
  TZEBTableSetting* table = setting.TableSettings().Add();
  table->AddHeaderRow();
  table->AddTotalRow();
  setting.FilterRows().Add();
  // -1 appends, so the identities read 0 to 4 from left to right.
  for (int i = 0; i < 5; ++i) setting.ColSettings().Add(-1)->SetIdentity(std::to_string(i));
  setting.TableSettings().Add();  // made after the columns: gets them too
  // Each character of order is the tag expected in that column, compared in three lists: the
  // column identity, the field's ExtData and the title caption. The remaining lists carry no tags
  // and are compared by length only. ASSERT_EQ leaves just this lambda, not the test, when the
  // length is wrong.
  auto check = [&](const std::string& order) {
    const int n = setting.ColSettings().GetCount();
    ASSERT_EQ(n, static_cast<int>(order.size()));
    for (int t = 0; t < setting.TableSettings().GetCount(); ++t)
      EXPECT_EQ(setting.TableSettings().GetItem(t)->FieldSettings().GetCount(), n);
    EXPECT_EQ(table->GetHeaderRow(0)->GetCount(), n);
    EXPECT_EQ(table->GetTotalRow(0)->GetCount(), n);
    EXPECT_EQ(setting.TitleRows().GetItem(0)->GetCount(), n);
    EXPECT_EQ(setting.FilterRows().GetItem(0)->GetCount(), n);
    for (int c = 0; c < n; ++c) {
      EXPECT_EQ(setting.ColSettings().GetItem(c)->GetIdentity(), std::string(1, order[c]));
      EXPECT_EQ(table->FieldSettings().GetItem(c)->GetExtData(), std::string(1, order[c]));
      EXPECT_EQ(setting.TitleRows().GetItem(0)->GetCell(c)->GetCaption(), std::string(1, order[c]));
    }
  };
  for (int c = 0; c < 5; ++c) {
    table->FieldSettings().GetItem(c)->SetExtData(std::to_string(c));
    setting.TitleRows().GetItem(0)->GetCell(c)->SetCaption(std::to_string(c));
  }
  check("01234");
  // The target is the index after the move: column 0 is taken out and ends up at index 3, giving
  // 1, 2, 3, 0, 4.
  setting.ColSettings().Move(0, 3);
  check("12304");
  // Inserts at index 1. The new column's tags have to be set in all three lists, since only its
  // place is made for it.
  setting.ColSettings().Add(1)->SetIdentity("n");
  table->FieldSettings().GetItem(1)->SetExtData("n");
  setting.TitleRows().GetItem(0)->GetCell(1)->SetCaption("n");
  check("1n2304");

  // The fixed columns are now 1, n and 2. Deleting index 5 removes tag 4, outside them, and the
  // count stays 3; deleting index 0 removes tag 1 and the count drops to 2.
  setting.SetFixedCols(3);
  setting.ColSettings().Delete(5);  // not fixed
  EXPECT_EQ(setting.GetFixedCols(), 3);
  setting.ColSettings().Delete(0);  // fixed
  EXPECT_EQ(setting.GetFixedCols(), 2);
  check("n230");
  // Clearing the columns empties the rows but keeps them: check("") still reads header row 0,
  // total row 0 and the title and filter rows, and expects length 0 in each.
  setting.ColSettings().Clear();
  EXPECT_EQ(setting.GetFixedCols(), 0);
  check("");
}

// The same index -1 means different places: among filter rows it inserts before the last row,
// among title rows it appends.
TEST(GridSettingModel, FilterAndTitleRowInsertion) {
  TZEBGridSetting setting;
  setting.ColSettings().Add();
  TZEBFilterRows& filters = setting.FilterRows();
  // With no last row to go before, the new row simply becomes row 0.
  filters.Add(-1)->GetCell(0)->SetCaption("new");
  ASSERT_EQ(filters.GetCount(), 1);
  filters.GetItem(0)->GetCell(0)->SetCaption("A");
  filters.Add(-1)->GetCell(0)->SetCaption("B");  // before the last row
  // A comma follows every row, so an empty caption remains visible as two commas in a row.
  auto captions = [](const TZEBCaptionRows& rows) {
    std::string text;
    for (int r = 0; r < rows.GetCount(); ++r)
      text += rows.GetItem(r)->GetCell(0)->GetCaption() + ",";
    return text;
  };
  EXPECT_EQ(captions(filters), "B,A,");
  // Renamed to A, B so that the third insertion shows the rule with two rows present: "new" lands
  // between them.
  filters.GetItem(0)->GetCell(0)->SetCaption("A");
  filters.GetItem(1)->GetCell(0)->SetCaption("B");
  filters.Add(-1)->GetCell(0)->SetCaption("new");
  EXPECT_EQ(captions(filters), "A,new,B,");
  // The row that existed from the start has no caption and ends up in the middle, hence "T0,,T2,".
  setting.TitleRows().Add(-1)->GetCell(0)->SetCaption("T2");
  setting.TitleRows().Add(0)->GetCell(0)->SetCaption("T0");
  EXPECT_EQ(captions(setting.TitleRows()), "T0,,T2,");
}

TEST(GridSettingModel, DerivedTexts) {
  TBoundSetting s;
  TZEBTitleRows& titles = s.Setting.TitleRows();
  // Together with the initial row this makes three title rows, which set() fills in column 1 from
  // top to bottom.
  titles.Add();
  titles.Add();
  auto set = [&](const char* a, const char* b, const char* c) {
    titles.GetItem(0)->GetCell(1)->SetCaption(a);
    titles.GetItem(1)->GetCell(1)->SetCaption(b);
    titles.GetItem(2)->GetCell(1)->SetCaption(c);
  };
  set("A", "a", "B");
  // A caption equal to the one above it is merged, ignoring case: A, a, B gives "A|B". Only
  // neighbours are merged, so A, B, A keeps all three parts.
  EXPECT_EQ(titles.GetColumnCaption(1), "A|B");
  set("A", "B", "A");
  EXPECT_EQ(titles.GetColumnCaption(1), "A|B|A");
  TZEBFieldSetting* field = s.Table->FieldSettings().GetItem(1);
  EXPECT_EQ(field->GetCellIdentity(), "A|B|A");
  set("A", "  ", " B ");
  // Blank captions are dropped and the others trimmed: "A", "  " and " B " give "A|B".
  EXPECT_EQ(field->GetTitleName(), "A|B");

  titles.GetItem(0)->GetCell(0)->SetCaption("=Name||Code");
  // Splits the text after "=" at "||" into a first and a second expression. It is called directly
  // because this setting is still in design.
  titles.GetItem(0)->GetCell(0)->Prepare();
  EXPECT_EQ(titles.GetItem(0)->GetCell(0)->GetFirstExpr(), "Name");
  EXPECT_EQ(titles.GetItem(0)->GetCell(0)->GetSecondExpr(), "Code");
  EXPECT_FALSE(titles.GetItem(0)->GetCell(0)->IsPlainText());

  TZEBColSetting* col = s.Setting.ColSettings().GetItem(1);
  // Negative widths are stored as 0.
  col->SetDisplayWidth(-5);
  EXPECT_EQ(col->GetDisplayWidth(), 0);
  EXPECT_EQ(col->GetWidth(), 0);

  // Constant conditions without a reference table.
  TZEBGridSetting constant;
  constant.TableSettings().Add()->SetView(s.M.Master->View(""));
  constant.ColSettings().Add();
  // "=1 > 2" is false and hides column 1. The incomplete "1 +" does not stop SetDesigning here,
  // unlike in a setting with a reference table, and leaves its column visible. With the two
  // columns that have no condition, 3 of 4 are visible.
  constant.ColSettings().Add()->SetVisibleCondition("=1 > 2");
  constant.ColSettings().Add()->SetVisibleCondition("1 +");
  constant.ColSettings().Add();
  constant.SetDesigning(false);
  EXPECT_FALSE(constant.ColSettings().GetItem(1)->IsVisible());
  EXPECT_TRUE(constant.ColSettings().GetItem(2)->IsVisible());
  EXPECT_EQ(constant.ColSettings().GetVisibleCount(), 3);
}

TEST(GridSettingModel, DirectFieldsAndAggregates) {
  struct TCase {
    const char* EditField;
    const char* Display;
    bool Direct;
    bool Label;
  };
  // A column is direct when it shows one field as it stands, through the edit field or a display
  // expression made of a single name, "#" included. It is a label when it has no edit field and
  // its display text is empty or lacks "=". "=Qty + 1" is neither.
  const TCase cases[] = {
      {"Qty", "", true, false}, {"", "=Qty", true, false}, {"", "=Qty + 1", false, false},
      {"", "", false, true},    {"", "合计", false, true}, {"", "=#Name", true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.EditField) + "/" + c.Display);
    TBoundSetting s;
    TZEBFieldSetting* f = s.Table->FieldSettings().GetItem(1);
    // An empty name clears the "Qty" that TBoundSetting put there, which the label cases depend
    // on.
    f->SetEditFieldName(c.EditField);
    f->SetDisplayExpr(c.Display);
    s.Setting.SetDesigning(false);
    EXPECT_EQ(f->IsDirectField(), c.Direct);
    EXPECT_EQ(f->IsLabel(), c.Label);
  }

  TBoundSetting s;
  // The view gets a name different from its table to show that the rewritten text uses "Master"
  // and not "V".
  s.Table->GetView()->SetName("V");
  TZEBExpandRowFieldSettings* total = s.Table->AddTotalRow();
  TZEBExpandRowFieldSetting* cell = total->GetItem(0);
  // Aggregates become engine functions over the rows the view shows.
  EXPECT_EQ(cell->RewriteAggregates("grid.sum(Qty)"), "sum(Master.Qty[True])");
  EXPECT_EQ(cell->RewriteAggregates("grid.SUM(B.Qty) + grid.Count(ID)"),
            "SUM(B.Qty[True]) + Count(Master.ID[True])");
  s.Table->GetView()->SetFilter("Qty > 1");
  EXPECT_EQ(cell->RewriteAggregates("grid.max(Qty)"), "max(Master.Qty[Qty > 1])");
  s.Table->GetView()->SetFilter("");
  // Mixes an aggregate with a row variable, so both the rewriting and the parser for expanded rows
  // are needed for SetDesigning(false) to succeed.
  cell->SetValue("=grid.sum(Qty) + @RowNo");
  total->GetItem(1)->SetValue("合计");
  s.Setting.SetDesigning(false);
  EXPECT_FALSE(cell->IsPlainText());
  EXPECT_TRUE(total->GetItem(1)->IsPlainText());
  EXPECT_EQ(total->GetItem(1)->GetResultType(), 12);
}

}  // namespace
}  // namespace grids
