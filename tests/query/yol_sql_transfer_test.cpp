/*
 * Checks the SQL text and the error messages that TranslateExpr gives for single expressions, by
 * comparing strings and without running any SQL. The cases go through TransferText, which parses a
 * text with the types from TransferFixtureType, fills a translation context and returns either the
 * SQL or the error. The expression engine and the table model are built on first use and then
 * shared by all tests, so a test must not change them. A name used in a case may have to be known
 * in several places that must agree: the type map, the table's fields and the context's variables.
 * The modes Condition and Value matter throughout, because the same expression can be written
 * differently in each.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/expr_functions.h"
#include "query/yol_exception.h"
#include "query/yol_sql_transfer.h"

namespace query {
namespace {

// Names the fixtures know, with their data type codes; "@L" is an integer list variable and
// "NullList" the empty list of the script language.
int TransferFixtureType(const std::string& name) {
  // The codes pair with the field types in TransferFixtureTable: 10 with dtInteger, 11 with
  // dtFloat, 12 with dtShortString, 13 with dtBoolean and 14 with dtDateTime. The existence macro
  // is a single key, brackets and condition included, because the parser asks for its type under
  // that whole text.
  static const std::map<std::string, int, TYOLTextLess> kTypes = {
      {"@n", 10}, {"@L", 20}, {"@d", 14},   {"a", 10},    {"b", 10},  {"c", 10},
      {"f", 11},  {"s", 12},  {"d", 14},    {"flag", 13}, {"ok", 13}, {"a[a > 1].Exist", 13},
      {"x", 10},  {"y", 10},  {"user", 12}, {"Open", 12}, {"@s", 12}, {"NullList", 2}};
  auto it = kTypes.find(name);
  // A name outside the map gets 0 instead of an exception, so a misspelt name in a case is not
  // caught here.
  return it == kTypes.end() ? 0 : it->second;
}

// A function whose result is a table ("Rows") and one a script defines ("Total"): their
// arguments are written differently.
class TTransferFixtureFunction : public zeb::TXIRCustomFunction {
 public:
  TTransferFixtureFunction(std::string name, std::string category, int resultType)
      : FName(std::move(name)), FCategory(std::move(category)), FResultType(resultType) {}
  std::string GetName() const override { return FName; }
  std::string GetCategory() const override { return FCategory; }
  int GetResultType() const override { return FResultType; }
  // Returns 1 for whatever arguments come, since Rows is called with one argument and with three.
  // The ban on expressions as its arguments is therefore raised by the translation, which is what
  // the tests want to see.
  int CheckParams(zeb::IXIRArguments&) override { return 1; }

 private:
  std::string FName;
  std::string FCategory;
  int FResultType;
};

// The table the fixture's names are fields of.
std::shared_ptr<zeb::IZEBTable> TransferFixtureTable() {
  // The static keeps one model for the whole run, so each call finds the table in the same model.
  // The engine pointer is local to the initializer and is released when it ends.
  static std::shared_ptr<zeb::IZEBModel> model = [] {
    std::shared_ptr<zeb::IZEBEngine> engine;
    ::ZEBCreateEngine(&engine);
    auto created = engine->CreateModel(false);
    auto& fields = created->CreateDatabase("DB")->CreateTable("T")->Schema()->Fields();
    fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    // The parser takes types from TransferFixtureType while the translator is given this table, so
    // a field added here needs its row there too, with the matching code. The @ variables, the
    // macro and NullList have no field.
    const std::pair<const char*, zeb::TZEBDataType> kFields[] = {
        {"a", zeb::TZEBDataType::dtInteger},        {"b", zeb::TZEBDataType::dtInteger},
        {"c", zeb::TZEBDataType::dtInteger},        {"x", zeb::TZEBDataType::dtInteger},
        {"y", zeb::TZEBDataType::dtInteger},        {"f", zeb::TZEBDataType::dtFloat},
        {"s", zeb::TZEBDataType::dtShortString},    {"user", zeb::TZEBDataType::dtShortString},
        {"Open", zeb::TZEBDataType::dtShortString}, {"d", zeb::TZEBDataType::dtDateTime},
        {"flag", zeb::TZEBDataType::dtBoolean},     {"ok", zeb::TZEBDataType::dtBoolean}};
    for (const auto& [name, type] : kFields)
      fields.Add(zeb::TZEBFieldKind::fkNormalData, name, type);
    return created;
  }();
  return model->FindTable("DB", "T");
}

// When the translation throws, its result is never assigned, so Sql stays empty and Error holds
// the message. An empty Error means the translation finished.
struct TTransferRun {
  std::string Sql;
  std::string Error;
};

// Parses text with the fixture's names and translates its root in mode.
TTransferRun TransferText(const std::string& text,
                          TYOLTransferMode mode = TYOLTransferMode::Condition) {
  // Registration happens inside the initializer, so the two functions are registered once however
  // many cases run.
  static std::shared_ptr<zeb::IXIREngine> engine = [] {
    auto created = zeb::ZEBEngineUtils::GetEngine("")->CreateExpressionEngine();
    created->GetFunctionCenter()->RegisterFunction(
        std::make_shared<TTransferFixtureFunction>("Rows", "表函数", zeb::kXIRTypeTable));
    // Result type 13 makes a call of Total a Boolean, which is why Total(a) gains "= 1" as a
    // condition but stays bare as a value.
    created->GetFunctionCenter()->RegisterFunction(
        std::make_shared<TTransferFixtureFunction>("Total", "YOL自定义函数", 13));
    return created;
  }();
  // Parsing is outside the try block: an exception from the parser fails the test instead of
  // landing in Error, so Error only ever holds a message of the translation.
  std::shared_ptr<zeb::IXIRParser> parser = engine->CreateParser();
  parser->Parse(text, [](zeb::IXIRIdentifierNode& node, int& type) {
    type = TransferFixtureType(node.Name());
  });
  TYOLTransferContext context;
  context.MainTable = TransferFixtureTable();
  context.MainTableName = "T";
  // These repeat the codes that TransferFixtureType gives the same names, and a new variable
  // belongs in both lists.
  context.Variables = {{"@n", 10}, {"@L", 20}, {"@d", 14}, {"@s", 12}};
  // Being listed here is what puts dbo. before a call: MyFunc(1, 2) becomes dbo.MYFUNC(1, 2),
  // while the unlisted f1(1, 2) becomes F1(1, 2).
  context.ScriptObjects.insert("MyFunc");
  TTransferRun run;
  try {
    run.Sql = TranslateExpr(context, *parser->Root(), mode);
  } catch (const EYOLException& e) {
    run.Error = e.what();
    // Errors are expected at position 1 even when the offending argument stands further on, as in
    // Rows(-a).
    EXPECT_EQ(e.Position(), 1) << text;
  }
  return run;
}

// The expected texts are exact, spaces included. Parentheses are rebuilt from priorities, not
// copied: a - (b - c) must keep them, since 5 - (3 - 1) is 3 but 5 - 3 - 1 is 1, while (a - b) - c
// loses them. An "and" nested on the right of another "and" loses them as well, because regrouping
// does not change its truth value.
TEST(YOLSqlTransfer, OperatorsBooleansAndParentheses) {
  constexpr auto kValue = TYOLTransferMode::Value;
  constexpr auto kCondition = TYOLTransferMode::Condition;
  const struct {
    const char* Text;
    TYOLTransferMode Mode;
    const char* Sql;
  } cases[] = {
      // Floats are compared to 12 decimals, unless a date takes part.
      {"@n + 1 > 2.5", kCondition, "Round(@n + 1, 12) > Round(2.5, 12)"},
      {"f <= d", kCondition, "f <= d"},
      {"a = 1", kCondition, "a = 1"},
      // and/or of integers are bitwise; of Booleans logical with bit values made predicates.
      {"a and b", kCondition, "a & b"},
      {"a or b", kCondition, "a | b"},
      {"flag and ok", kCondition, "flag = 1 AND ok = 1"},
      {"flag and a > 1", kCondition, "flag = 1 AND a > 1"},
      {"not flag", kCondition, "NOT flag = 1"},
      // A Boolean in a value position, and a comparison compared to a Boolean.
      {"flag", kCondition, "flag = 1"},
      {"flag", kValue, "flag"},
      {"a > 1", kValue, "CAST(CASE WHEN a > 1 THEN 1 ELSE 0 END AS BIT)"},
      {"flag = (a > 1)", kCondition, "flag = (CAST(CASE WHEN a > 1 THEN 1 ELSE 0 END AS BIT))"},
      {"NullList is Null", kCondition, "1=1"},
      {"True", kCondition, "1 = 1"},
      {"False", kValue, "0"},
      // Parentheses by priority, the right operand also at equal priority.
      {"a - (b - c)", kCondition, "a - (b - c)"},
      {"(a - b) - c", kCondition, "a - b - c"},
      {"(a + b) * c", kCondition, "(a + b) * c"},
      {"flag and (ok and a > 1)", kCondition, "flag = 1 AND ok = 1 AND a > 1"},
      {"flag or (ok and a > 1)", kCondition, "flag = 1 OR ok = 1 AND a > 1"},
      {"(flag or ok) and a > 1", kCondition, "(flag = 1 OR ok = 1) AND a > 1"},
      {"-a + 1", kCondition, "- a + 1"},
      // Typed nulls, lists and list variables.
      {"a is Null", kCondition, "a IS Null"},
      {"@L is Null", kCondition, "((SELECT COUNT(DATA) FROM @L) = 0)"},
      {"@L is not Null", kCondition, "((SELECT COUNT(DATA) FROM @L) > 0)"},
      {"[1, 2] is Null", kCondition, "1=2"},
      {"[1, 2] is not Null", kCondition, "1=1"},
      {"a in @L", kCondition, "a IN (SELECT Data FROM @L)"},
      {"s in ['a', NullString, 'b''c']", kCondition, "s IN ('a', 'b''c')"},
      {"a in [1, 2]", kCondition, "a IN (1, 2)"},
      {"a = NullInteger", kCondition, "a = CAST(NULL AS INT)"},
      {"s + NullString", kValue, "s + CAST(NULL AS VARCHAR(255))"},
      {"NullDatetime", kValue, "CAST(NULL AS DATETIME)"},
      {"d > \"2024-01-31\"", kCondition, "d > '2024-01-31'"},
      {"s = 'O''Neil'", kCondition, "s = 'O''Neil'"},
      // Calls without a translation of their own; script functions live in dbo.
      {"f1(1, 2)", kValue, "F1(1, 2)"},
      {"MyFunc(1, 2)", kValue, "dbo.MYFUNC(1, 2)"},
      {"f1()", kValue, "F1()"},
      // Reserved words are bracketed in any letter case.
      {"user = 'x'", kCondition, "[user] = 'x'"},
      // An existence macro is a predicate; any other name of a Boolean is a bit value.
      {"a[a > 1].Exist and flag", kCondition,
       " EXISTS(SELECT TOP 1 MT_0.a AS MT_0_a_EXIST FROM T AS MT_0 )  AND flag = 1"},
      {"Open = s", kCondition, "[Open] = s"},
      {"@s = 'x'", kCondition, "@s = 'x'"},
  };
  // Error is compared before Sql, so a case that throws shows the translator's message next to the
  // missing text. EXPECT lets the remaining cases run after a failure.
  for (const auto& c : cases) {
    TTransferRun run = TransferText(c.Text, c.Mode);
    EXPECT_EQ(run.Error, "") << c.Text;
    EXPECT_EQ(run.Sql, c.Sql) << c.Text;
  }
}

// A typed null becomes a bare NULL as an argument of a table function but a CAST elsewhere. The
// error quotes the name as registered, Rows, although the SQL has it in capitals.
TEST(YOLSqlTransfer, TableFunctionsTakeOnlyNamesAndConstants) {
  constexpr auto kValue = TYOLTransferMode::Value;
  EXPECT_EQ(TransferText("Rows(NullInteger, a, 'x')", kValue).Sql, "ROWS(NULL, a, 'x')");
  EXPECT_EQ(TransferText("f1(NullInteger)", kValue).Sql, "F1(CAST(NULL AS INT))");
  for (const char* text : {"Rows(a + 1)", "Rows(f1(a))", "Rows(-a)"})
    EXPECT_EQ(TransferText(text, kValue).Error, "函数[Rows]调用错误，参数不能是表达式") << text;
  // A script function's Boolean result is a bit value.
  EXPECT_EQ(TransferText("Total(a)", TYOLTransferMode::Condition).Sql, "dbo.TOTAL(a) = 1");
  EXPECT_EQ(TransferText("Total(a)", kValue).Sql, "dbo.TOTAL(a)");
}

// A list variable is read as a table in SQL, so "is Null" can become a count of its rows, as the
// operator cases show. A comparison with = or <> must raise instead, with the same message for
// both.
TEST(YOLSqlTransfer, ListVariablesAreNotComparedWithNull) {
  for (const char* text : {"@L = Null", "@L <> Null"}) {
    EXPECT_EQ(
        TransferText(text).Error,
        "列表[@L]错误，不能使用@List=Null、@List<>Null，请使用@List Is Null、@List Is Not Null")
        << text;
  }
}

// The number of arguments can decide the form. IIF takes pairs of condition and value: four
// arguments give two WHEN branches and no ELSE, so SQL yields NULL when neither holds, and a fifth
// becomes the ELSE. Max with one argument is the aggregate, with two a CASE.
TEST(YOLSqlTransfer, FunctionTranslations) {
  constexpr auto kValue = TYOLTransferMode::Value;
  // For NullOrInclude the kind of list decides how much is tested. NullList is known to be empty,
  // so the answer is 1=1; a literal list is known to have items, so only the IN remains; a list
  // variable is known only at run time, so NOT EXISTS is added for the empty case.
  constexpr auto kCondition = TYOLTransferMode::Condition;
  // EncodeDate builds on SQL Server's day 0, 1900-01-01. For 2024, 1, 31 it adds 2024-1900 = 124
  // years, then 1-1 = 0 months, then 31-1 = 30 days. Days come last, while the date is still on
  // the first of the month, so no shorter month can cut the day.
  const struct {
    const char* Text;
    TYOLTransferMode Mode;
    const char* Sql;
  } cases[] = {
      {"IIF(flag, a, b)", kValue, "CASE WHEN flag = 1 THEN a ELSE b END"},
      {"IIF(a > 1, a > 2, flag)", kValue,
       "CASE WHEN a > 1 THEN CAST(CASE WHEN a > 2 THEN 1 ELSE 0 END AS BIT) ELSE flag END"},
      {"IIF(a > 1, x, b > 2, y)", kValue, "CASE WHEN a > 1 THEN x WHEN b > 2 THEN y END"},
      {"IIF(a > 1, x, b > 2, y, c)", kValue, "CASE WHEN a > 1 THEN x WHEN b > 2 THEN y ELSE c END"},
      {"IncDay(@d, 3)", kValue, "DATEADD(DAY, 3, @d)"},
      {"IncYear(d, a + 1)", kValue, "DATEADD(YEAR, a + 1, d)"},
      {"CastInteger(f, 8)", kValue, "CAST(f AS BIGINT)"},
      {"CastInteger(f)", kValue, "CAST(f AS INT)"},
      {"CastInteger(f, 1)", kValue, "CAST(f AS TINYINT)"},
      {"CastString(a, 20)", kValue, "CAST(a AS VARCHAR(20))"},
      {"CastDecimal(f, 2)", kValue, "CAST(f AS DECIMAL(18, 2))"},
      {"CastBoolean(a > 1)", kValue, "CAST(CAST(CASE WHEN a > 1 THEN 1 ELSE 0 END AS BIT) AS BIT)"},
      {"Max(a)", kValue, "MAX(a)"},
      {"Max(a, b)", kValue, "CASE WHEN a >= b THEN a ELSE b END"},
      {"Min(a, b)", kValue, "CASE WHEN a <= b THEN a ELSE b END"},
      {"Rand()", kValue, "RAND()"},
      {"Rand(a)", kValue, "RAND(a)"},
      {"a div b", kValue, "CONVERT(INT, a/b)"},
      {"a mod b", kValue, "a%b"},
      {"(a + 1) mod b", kValue, "a + 1%b"},
      {"Pos('x', s)", kValue, "CHARINDEX(CAST('x' AS VARCHAR(255)), s, 1)"},
      {"Copy(s, 1, 2)", kValue, "SUBSTRING(s, 1, 2)"},
      {"EncodeDate(2024, 1, 31)", kValue,
       "DATEADD(DAY, 31-DAY(0), DATEADD(MONTH, 1-MONTH(0), DATEADD(YEAR, 2024-YEAR(0), 0)))"},
      {"Coalesce(a, b, 0)", kValue, "COALESCE(a, b, 0)"},
      {"List()", kValue, "(NULL)"},
      {"List(1, 2)", kValue, "(1,2)"},
      {"TableExists('#T')", kCondition, "(OBJECT_ID('TEMPDB..#T') IS NOT NULL)"},
      {"TableExists('T')", kCondition, "(OBJECT_ID('T') IS NOT NULL)"},
      {"TableExists('a''b')", kCondition, "(OBJECT_ID('a''b') IS NOT NULL)"},
      {"ViewExists('V')", kCondition, "(OBJECT_ID('V') IS NOT NULL)"},
      {"IndexExists('I')", kCondition,
       "EXISTS(SELECT top 1 name FROM sysindexes WHERE name = 'I')"},
      {"CursorExists('C''x')", kCondition, "CURSOR_STATUS('global', 'C''x') <> -3"},
      {"FunctionExists('F''x')", kCondition, "OBJECT_ID (N'F''x') IS NOT NULL"},
      {"Today()", kValue, "DATEADD(DAY, 0, DATEDIFF(DAY, 0, GETDATE()))"},
      {"DaysBetween(d, @d)", kValue, "DATEDIFF(DAY, d, @d)"},
      {"NullOrEqual(a, 1)", kCondition, "((a IS NULL) OR (a = 1))"},
      {"NullOrInList(a, [1, 2])", kCondition, "((a IS NULL) OR (a IN (1, 2)))"},
      {"NullOrIsSubstr(s, 'abc')", kCondition, "((s IS NULL) OR (CHARINDEX(s, 'abc', 1) > 0))"},
      {"NullOrIsSubstr(NullString, 'abc')", kCondition, "1=1"},
      {"ContainText(s, 'x')", kCondition, "(CHARINDEX('x', s, 1) > 0)"},
      {"NullOrInclude(NullList, x)", kCondition, "(1=1)"},
      {"NullOrInclude(@L, x)", kCondition,
       "(NOT EXISTS(SELECT TOP 1 * FROM @L) OR (x IN (SELECT Data FROM @L)))"},
      {"NullOrInclude(f1(a), x)", kCondition, "(NOT EXISTS(F1(a)) OR (x IN F1(a)))"},
      {"NullOrInclude([1, 2], x)", kCondition, "(x IN (1, 2))"},
      {"NullOrNotInclude([1, 2], x)", kCondition, "NOT (x IN (1, 2))"},
      {"IsNull(a)", kCondition, "(a) IS NULL"},
      {"RowCount()", kValue, "@@ROWCOUNT"},
      {"FetchStatus()", kValue, "@@FETCH_STATUS"},
  };
  for (const auto& c : cases) {
    TTransferRun run = TransferText(c.Text, c.Mode);
    EXPECT_EQ(run.Error, "") << c.Text;
    EXPECT_EQ(run.Sql, c.Sql) << c.Text;
  }
}

// Each call breaks a limit that the accepted cases above stay within: Max and Min take one or two
// arguments, Rand none or one, and CastInteger accepts sizes such as 1 and 8 but not 3.
TEST(YOLSqlTransfer, FunctionArgumentErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"Max(a, b, c)", "MAX函数参数错误"},
      {"Min()", "MIN函数参数错误"},
      {"Rand(1, 2)", "Rand函数参数个数不匹配"},
      {"CastInteger(f, 3)", "CastInteger函数的第二个参数[3]非法"},
  };
  for (const auto& [text, message] : cases)
    EXPECT_EQ(TransferText(text, TYOLTransferMode::Value).Error, message) << text;
}

TEST(YOLSqlTransfer, RegistryAndReservedWords) {
  // Registering or removing a function class changes this count, so the number has to be updated
  // with it.
  EXPECT_EQ(TYOLFuncionClassCenter::Instance().Count(), 69u);
  EXPECT_NE(TYOLFuncionClassCenter::Instance().Find("nullorinclude"), nullptr);
  // Sum has no class of its own, so the lookup gives null instead of raising.
  EXPECT_EQ(TYOLFuncionClassCenter::Instance().Find("Sum"), nullptr);
  // A reserved word is found in any letter case but keeps its own spelling inside the brackets;
  // other names come back unchanged.
  EXPECT_EQ(BracketName("identity"), "[identity]");
  EXPECT_EQ(BracketName("Print"), "[Print]");
  EXPECT_EQ(BracketName("Quantity"), "Quantity");
}

}  // namespace
}  // namespace query
