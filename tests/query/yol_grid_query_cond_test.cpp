// The grid's query conditions on a table with integer, float, text, Boolean, date and
// enumeration columns, a field two foreign keys away and a calculated field: each condition
// becomes a filter that our engine runs, and the rows it selects are the expected ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/exception.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"
#include "query/yol_grid_query_cond.h"
#include "ui/grids/field_setting.h"

namespace query {
namespace {

// A column of a grid that shows the table Item.
class TGridCondColumn : public grids::TZEBCustomFieldSetting {
 public:
  // A leading equals sign makes the column show an expression; otherwise the text is the name of
  // the field it edits. The case tables below use this notation, and an empty text gives a column
  // with no field.
  TGridCondColumn(std::shared_ptr<zeb::IZEBTable> table, const std::string& expr)
      : FTable(std::move(table)) {
    if (!expr.empty() && expr[0] == '=')
      SetDisplayExpr(expr);
    else
      SetEditFieldName(expr);
  }
  bool IsDesigning() const override { return true; }
  int GetIndex() const override { return 0; }
  int GetTableIndex() const override { return 0; }
  std::string GetTableName() const override { return FTable->Name(); }
  std::shared_ptr<zeb::IZEBTable> GetTable() const override { return FTable; }

 private:
  std::shared_ptr<zeb::IZEBTable> FTable;
};

// Holds one model for the whole suite, since building the schema and the rows again for each test
// would gain nothing. The tests share its three Item rows, so a change to them affects the
// expected row lists throughout.
class YOLGridQueryCond : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
    auto db = model->CreateDatabase("DB");
    using zeb::TZEBDataType;
    using zeb::TZEBFieldKind;
    // Adds a foreign key and returns the field, so that the caller can go on to define extra
    // properties on it.
    auto key = [](const std::shared_ptr<zeb::IZEBTable>& table, const char* name,
                  const char* master) {
      auto field = table->Schema()->Fields().Add(TZEBFieldKind::fkForeignKey, name);
      zeb::TZEBFieldSchemaProps props = field->Props();
      props.RefTableName = master;
      field->SetProps(props);
      return field;
    };
    auto building = db->CreateTable("Building");
    building->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    building->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name",
                                     TZEBDataType::dtShortString);
    auto floor = db->CreateTable("Floor");
    floor->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    key(floor, "BuildingID", "Building");
    auto item = db->CreateTable("Item");
    auto& fields = item->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    // The floor key is known to filters by its origin name.
    key(item, "FloorID", "Floor")->ExtPropDefs()->Add()->SetCode("_OriginFieldName");
    // The property was defined on the line above with its code only; here it is found by that code
    // and given its value.
    item->Schema()
        ->Fields()
        .Find("FloorID")
        ->ExtPropDefs()
        ->Find("_OriginFieldName")
        ->SetValue("Storey");
    fields.Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtInteger);
    fields.Add(TZEBFieldKind::fkNormalData, "Price", TZEBDataType::dtFloat);
    fields.Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
    fields.Add(TZEBFieldKind::fkNormalData, "Done", TZEBDataType::dtBoolean);
    fields.Add(TZEBFieldKind::fkNormalData, "Day", TZEBDataType::dtDateTime);
    auto kind = fields.Add(TZEBFieldKind::fkEnum, "Kind", TZEBDataType::dtInteger);
    zeb::TZEBFieldSchemaProps kindProps = kind->Props();
    // The names count from 0 in the order of their lines: Z is 0, A is 1, X is 2 and B is 3. The
    // filters use these numbers, so "A,B" becomes [1,3].
    kindProps.EnumText = "Z\nA\nX\nB";
    kind->SetProps(kindProps);
    auto amount = fields.Add(TZEBFieldKind::fkCalc, "Amount", TZEBDataType::dtFloat);
    zeb::TZEBFieldSchemaProps amountProps = amount->Props();
    // For the three rows below the result is 7.5, 24 and 10, so "@ > 9" selects rows 2 and 3.
    amountProps.CalcExpr = "Qty * Price";
    amount->SetProps(amountProps);
    // The rows are added while the model is in the Load state, and it is switched to Ready before
    // the first test runs.
    model->SetState(zeb::TZEBState::Load);
    // The ID is set before the record is appended. The values are then written to the record that
    // Append returns, which replaces the one from NewRecord.
    auto add = [](const std::shared_ptr<zeb::IZEBTable>& table, int id,
                  const std::function<void(zeb::IZEBRecord&)>& fill) {
      auto record = table->NewRecord();
      record->SetID(id);
      record = table->Append(record);
      fill(*record);
    };
    // Masters come before the rows that refer to them. Floor 1 belongs to the first building and
    // floor 2 to the second, so items 1 and 3 lie in the first building and item 2 in the second.
    add(building, 1, [](zeb::IZEBRecord& r) { r.SetAsString("Name", "北楼"); });
    add(building, 2, [](zeb::IZEBRecord& r) { r.SetAsString("Name", "南楼"); });
    add(floor, 1, [](zeb::IZEBRecord& r) { r.SetAsInteger("BuildingID", 1); });
    add(floor, 2, [](zeb::IZEBRecord& r) { r.SetAsInteger("BuildingID", 2); });
    struct TRow {
      int Id, Floor, Qty;
      double Price;
      const char* Name;
      bool Done;
      int Month, Kind;
    };
    // The values are chosen to tell conditions apart: a name with a quote, one that contains
    // another, and a Kind order (1, 3, 2) that differs from the order of the IDs.
    for (const TRow& row :
         {TRow{1, 1, 5, 1.5, "O'Neil", true, 1, 1}, TRow{2, 2, 12, 2.0, "abc", false, 2, 3},
          TRow{3, 1, 20, 0.5, "xabcx", false, 3, 2}}) {
      add(item, row.Id, [&row](zeb::IZEBRecord& r) {
        r.SetAsInteger("FloorID", row.Floor);
        r.SetAsInteger("Qty", row.Qty);
        r.SetAsFloat("Price", row.Price);
        r.SetAsString("Name", row.Name);
        r.SetAsBoolean("Done", row.Done);
        // Day is the fifth of January, February and March 2011 for rows 1, 2 and 3.
        r.SetAsDateTime("Day", base::EncodeDate(2011, row.Month, 5));
        r.SetAsInteger("Kind", row.Kind);
      });
    }
    model->SetState(zeb::TZEBState::Ready);
    FModel = model;
  }
  // Releases the model when the suite ends instead of leaving it to the destruction of static
  // objects.
  static void TearDownTestSuite() { FModel.reset(); }

  static std::shared_ptr<zeb::IZEBTable> Item() { return FModel->FindTable("DB", "Item"); }

  // Runs the filter on Item and returns the IDs of the selected rows. They are sorted, so the
  // comparison does not depend on the order Select delivers. A null list gives an empty result,
  // just like a filter that selects nothing.
  static std::vector<int> Rows(const std::string& filter) {
    std::vector<int> ids;
    auto list = Item()->Select(filter);
    for (int i = 0; list && i < list->Count(); ++i) ids.push_back(list->Item(i)->ID());
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Returns the text of the error a call raises, or "(none)" if it raises nothing, so a missing
  // error shows up as a plain difference.
  static std::string Message(const std::function<void()>& call) {
    try {
      call();
    } catch (const base::Exception& e) {
      return e.Message();
    }
    return "(none)";
  }

  static inline std::shared_ptr<zeb::IZEBModel> FModel;
};

TEST_F(YOLGridQueryCond, ConditionsFilterTheRows) {
  // Each case runs the whole way from the typed condition to the filter text and to the rows. A
  // plain text value means "contains": abc finds row 2 and also xabcx in row 3. A quote inside a
  // value is doubled in the filter. With "@" the sign is replaced by the column in brackets, so "@
  // > 5" becomes "(Qty) > 5". A Boolean text that is neither yes nor no gives an empty filter,
  // which selects every row.
  const struct {
    const char* Column;
    const char* Condition;
    const char* Filter;
    std::vector<int> Rows;
  } cases[] = {
      // Plain values, compared as the column's type says.
      {"Qty", "12", "Qty = 12", {2}},
      {"Price", " 2 ", "Price = 2", {2}},
      {"Name", "abc", "Pos('abc', Name) > 0", {2, 3}},
      {"Name", "O'Neil", "Pos('O''Neil', Name) > 0", {1}},
      {"Done", "是", "Done", {1}},
      {"Done", "否", "NOT (Done)", {2, 3}},
      {"Done", "maybe", "", {1, 2, 3}},
      {"Day", "'2011-01-05'", "Day = \"2011-01-05\"", {1}},
      {"Kind", "A,B", "Kind In [1,3]", {1, 2}},
      {"Kind", "A", "Kind = 1", {1}},
      // "@" conditions, and what each page of the query dialog writes.
      {"Qty", "@ >= 3 and @ < 10", "(Qty) >= 3 and (Qty) < 10", {1}},
      {"Qty", "@ > 5", "(Qty) > 5", {2, 3}},
      {"Name", "@ = 'O''Neil'", "(Name) = 'O''Neil'", {1}},
      {"Name", "@ In ['abc', 'O''Neil']", "(Name) In ['abc', 'O''Neil']", {1, 2}},
      {"Kind", "@ in [1,3]", "(Kind) in [1, 3]", {1, 2}},
      {"Done", "not (@)", "not ((Done))", {2, 3}},
      {"Day",
       "(@ >= \"2011-01-01\") and (@ <= \"2011-02-05\")",
       "((Day) >= \"2011-01-01\") and ((Day) <= \"2011-02-05\")",
       {1, 2}},
      {"Day", "@ <= \"2011-02-05\"", "(Day) <= \"2011-02-05\"", {1, 2}},
      // A field behind two foreign keys and a calculated field.
      {"=~FloorID.~BuildingID.Name", "北", "Pos('北', ~FloorID.~BuildingID.Name) > 0", {1, 3}},
      {"=Amount", "@ > 9", "(Amount) > 9", {2, 3}},
      {"", "", "", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    // The column is made anew for each case, as it stands for one field or one expression.
    TGridCondColumn column(Item(), c.Column);
    std::string filter;
    EXPECT_NO_THROW(TZEBDBGridQueryCondParser::CheckCondition(column, Item(), c.Condition, false))
        << c.Condition;
    EXPECT_NO_THROW(
        filter = TZEBDBGridQueryCondParser::GetFilterText(column, Item(), c.Condition, false))
        << c.Condition;
    EXPECT_EQ(filter, c.Filter) << c.Column << ": " << c.Condition;
    // The text alone could look right and still fail in the engine, so the filter is also run. For
    // "@ >= 3 and @ < 10" the quantities 5, 12 and 20 leave row 1.
    EXPECT_EQ(Rows(filter), c.Rows) << filter;
  }
}

TEST_F(YOLGridQueryCond, ConditionsThatDoNotFitAreRefused) {
  const struct {
    const char* Column;
    const char* Condition;
    const char* Message;
  } cases[] = {
      {"Qty", "12a", "查询条件非法，[12a]不是合法的整数"},
      {"Price", "x", "查询条件非法，[x]不是合法的数字"},
      {"Day", "'2011-13-45'", "查询条件非法，['2011-13-45']不是合法的时间日期"},
      {"Kind", "A,Q", "查询条件非法，[A,Q]不是合法的枚举"},
  };
  // The condition is refused while the filter is being built, before any row is read. One unknown
  // name is enough to refuse a list: A exists in "A,Q", Q does not.
  for (const auto& c : cases) {
    TGridCondColumn column(Item(), c.Column);
    EXPECT_EQ(Message([&] {
                TZEBDBGridQueryCondParser::GetFilterText(column, Item(), c.Condition, false);
              }),
              c.Message);
  }
  // A value expression of "@" is a filter but no condition.
  TGridCondColumn qty(Item(), "Qty");
  // GetFilterText only puts the column in place of the sign and does not ask for a Boolean result.
  // CheckCondition does, and refuses the same text.
  EXPECT_EQ(TZEBDBGridQueryCondParser::GetFilterText(qty, Item(), "@ + 1", false), "(Qty) + 1");
  EXPECT_EQ(
      Message([&] { TZEBDBGridQueryCondParser::CheckCondition(qty, Item(), "@ + 1", false); }),
      "输入非法，结果不是布尔类型");
  // The grids' hook answers with the same texts.
  TYOLGridQueryCondition hook;
  // The hook takes no table and no flag for origin names, only the column and the condition.
  EXPECT_EQ(Message([&] { hook.CheckCondition(qty, "@ + 1"); }), "输入非法，结果不是布尔类型");
  EXPECT_EQ(hook.GetFilterText(qty, "7"), "Qty = 7");
}

// Goes the opposite way: a stored condition is split into the values that the pages of the query
// dialog show. The return value says whether that worked.
TEST_F(YOLGridQueryCond, ValuesReadBackForTheDialog) {
  TGridCondColumn kind(Item(), "Kind");
  std::vector<int> numbers;
  EXPECT_TRUE(TZEBDBGridQueryCondParser::GetEnumValues(kind, Item(), numbers, "A,B", false));
  EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
  EXPECT_TRUE(TZEBDBGridQueryCondParser::GetEnumValues(kind, Item(), numbers, "@ in [3,1]", false));
  // Numbers come back in the order they were written, not sorted. Each call also replaces the
  // contents left by the one before.
  EXPECT_EQ(numbers, (std::vector<int>{3, 1}));
  EXPECT_TRUE(TZEBDBGridQueryCondParser::GetEnumValues(kind, Item(), numbers, "@ = 2", false));
  EXPECT_EQ(numbers, (std::vector<int>{2}));
  // A name that is not in the enumeration gives false here, where GetFilterText raises an error.
  EXPECT_FALSE(TZEBDBGridQueryCondParser::GetEnumValues(kind, Item(), numbers, "A,Q", false));
  EXPECT_FALSE(TZEBDBGridQueryCondParser::GetEnumValues(kind, Item(), numbers, "", false));

  TGridCondColumn name(Item(), "Name");
  std::vector<std::string> texts;
  EXPECT_TRUE(
      TZEBDBGridQueryCondParser::GetStringValues(name, Item(), texts, "@ = 'O''Neil'", false));
  // The doubled quote of the condition is read back as a single one.
  EXPECT_EQ(texts, (std::vector<std::string>{"O'Neil"}));
  EXPECT_TRUE(
      TZEBDBGridQueryCondParser::GetStringValues(name, Item(), texts, "@ In ['a', 'b']", false));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(TZEBDBGridQueryCondParser::GetStringValues(name, Item(), texts, "", false));

  TGridCondColumn day(Item(), "Day");
  // Both start at -1, a value none of the expected results has, so the checks below show that the
  // call wrote them.
  base::TDateTime from = -1;
  base::TDateTime to = -1;
  // The upper bound is passed before the lower one. Both are of the same type, so the compiler
  // would not notice if they were swapped.
  EXPECT_TRUE(TZEBDBGridQueryCondParser::GetDateRange(
      day, Item(), to, from, "(@ >= \"2011-01-01\") and (@ <= \"2011-02-05\")", false));
  EXPECT_EQ(from, base::EncodeDate(2011, 1, 1));
  EXPECT_EQ(to, base::EncodeDate(2011, 2, 5));
  EXPECT_TRUE(
      TZEBDBGridQueryCondParser::GetDateRange(day, Item(), to, from, "@ <= \"2011-02-05\"", false));
  // With no lower bound in the condition the start is set to 0, and the date left by the call
  // before does not remain.
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, base::EncodeDate(2011, 2, 5));
  EXPECT_FALSE(TZEBDBGridQueryCondParser::GetDateRange(day, Item(), to, from, "", false));

  int state = -1;
  // State 2 stands for no condition, 1 for a negated one and 0 for the plain column. The negation
  // is recognised with the sign in brackets and with the field name, in either case of letters,
  // and an empty text counts as readable too.
  for (const auto& [text, expected] :
       {std::pair{"", 2}, std::pair{"not (@)", 1}, std::pair{"NOT Done", 1}, std::pair{"@", 0}}) {
    EXPECT_TRUE(TZEBDBGridQueryCondParser::GetBooleanState(state, text));
    EXPECT_EQ(state, expected) << text;
  }
}

TEST_F(YOLGridQueryCond, ColumnsThatCanFilterAndTheirRewrite) {
  // A column cannot filter without origin names if its expression uses a variable such as @RowNo,
  // even as one part of a sum, or a macro with a condition, or if it has no expression at all. A
  // calculated field and a path through foreign keys can.
  const struct {
    const char* Column;
    bool CanFilter;
  } cases[] = {
      {"Qty", true},      {"=Amount", true},        {"=~FloorID.~BuildingID.Name", true},
      {"=@RowNo", false}, {"=Qty + @RowNo", false}, {"=Qty[Kind = 1].Sum", false},
      {"", false},
  };
  for (const auto& c : cases) {
    TGridCondColumn column(Item(), c.Column);
    EXPECT_EQ(TZEBCalcExprTransfer::CanFilter(column, Item(), false), c.CanFilter) << c.Column;
    // With origin names every column can filter.
    EXPECT_TRUE(TZEBCalcExprTransfer::CanFilter(column, Item(), true)) << c.Column;
  }
  std::string result;
  // Calculated fields are expanded; names behind keys keep their "~" path.
  TZEBCalcExprTransfer::Rewrite("Amount + 1", "", result, false, Item());
  // Amount is replaced by its own expression, which goes in without brackets, and the rest of the
  // text follows it.
  EXPECT_EQ(result, "Qty * Price + 1");
  TZEBCalcExprTransfer::Rewrite("~FloorID.~BuildingID.Name", "", result, false, Item());
  // The key appears under its origin name Storey although the flag is false; BuildingID has no
  // such property and stays.
  EXPECT_EQ(result, "~Storey.~BuildingID.Name");
  // The second argument is a path put in front of the names, for an expression that is used from
  // another table: Qty becomes ~Up.Qty.
  TZEBCalcExprTransfer::Rewrite("Qty", "~Up", result, false, Item());
  EXPECT_EQ(result, "~Up.Qty");
  // Origin names: the key's origin name on the way.
  TZEBCalcExprTransfer::Rewrite("~FloorID.~BuildingID.Name + Name", "", result, true, Item());
  EXPECT_EQ(result, "~Storey.~BuildingID.Name + Name");
  TGridCondColumn building(Item(), "=~FloorID.~BuildingID.Name");
  // The flag reaches the filter text as well. With false the same column kept ~FloorID in
  // ConditionsFilterTheRows, here the path starts with ~Storey.
  EXPECT_EQ(TZEBDBGridQueryCondParser::GetFilterText(building, Item(), "南", true),
            "Pos('南', ~Storey.~BuildingID.Name) > 0");
}

}  // namespace
}  // namespace query
