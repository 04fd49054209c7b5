// The Transact-SQL forms of the script functions (and of the operators Div and Mod) that
// have no SQL function of the same name and form.

#include <array>
#include <vector>

#include "base/format.h"
#include "query/yol_exception.h"
#include "query/yol_sql_transfer.h"

namespace query {

namespace {

using TSqlArgs = std::vector<std::string>;
using TSqlFunctionBody = std::string (*)(zeb::IXIRFunctionNode& node, TYOLTransferContext& context);
using TSqlOperatorBody = std::string (*)(zeb::IXIRBinaryOperatorNode& node,
                                         TYOLTransferContext& context);

// Adapts a plain function to the interface the registry stores, so a script function needs just a
// body and a table row. The operator hooks keep the base versions, which return empty text.
class TSqlFunctionTransfer : public TYOLFunctionTransfer {
 public:
  explicit TSqlFunctionTransfer(TSqlFunctionBody body) : FBody(body) {}
  std::string TransferFunction(zeb::IXIRFunctionNode& node,
                               TYOLTransferContext& context) const override {
    return FBody(node, context);
  }

 private:
  TSqlFunctionBody FBody;
};

class TSqlOperatorTransfer : public TYOLFunctionTransfer {
 public:
  explicit TSqlOperatorTransfer(TSqlOperatorBody body) : FBody(body) {}
  std::string TransferBinaryOperator(zeb::IXIRBinaryOperatorNode& node,
                                     TYOLTransferContext& context) const override {
    return FBody(node, context);
  }

 private:
  TSqlOperatorBody FBody;
};

[[noreturn]] void SqlFunctionFail(const std::string& message) {
  throw EYOLException(message, 1);
}

// Checks the argument count only when an argument is asked for: a call with too few fails at the
// first missing one, while surplus arguments go unnoticed by bodies that ask for a fixed number.
// The index itself must not be negative.
std::string SqlArg(zeb::IXIRFunctionNode& node, TYOLTransferContext& context, int index,
                   TYOLTransferMode mode) {
  if (index >= node.ArgCount())
    SqlFunctionFail(base::Format("函数[%s]参数个数不匹配", {node.Text()}));
  return TranslateExpr(context, *node.Arg(index), mode);
}

// AsItComes leaves a boolean argument in the shape its SQL already has. Value makes TranslateExpr
// turn a predicate such as a > b into a BIT, for places where T-SQL rejects a predicate.
constexpr TYOLTransferMode kSqlAsIs = TYOLTransferMode::AsItComes;
constexpr TYOLTransferMode kSqlValue = TYOLTransferMode::Value;

// Arguments first..count-1 of node, each in mode, left to right.
TSqlArgs SqlArgs(zeb::IXIRFunctionNode& node, TYOLTransferContext& context, int count,
                 TYOLTransferMode mode) {
  TSqlArgs args;
  for (int i = 0; i < count; ++i) args.push_back(SqlArg(node, context, i, mode));
  return args;
}

// Patterns take arguments in order with %s or by position with %0:s, which lets one argument
// appear twice or out of order.
std::string SqlFormat(std::string_view pattern, const TSqlArgs& args) {
  std::vector<base::FormatArg> formatArgs(args.begin(), args.end());
  return base::Format(pattern, std::span<const base::FormatArg>(formatArgs));
}

// The first argument's constant text, untranslated (names of tables, views and cursors).
std::string SqlValueText(zeb::IXIRFunctionNode& node) {
  if (node.ArgCount() < 1) SqlFunctionFail(base::Format("函数[%s]参数个数不匹配", {node.Text()}));
  // A constant gives its value and any other node its own text, so a bare name works too. Nothing
  // goes through TranslateExpr, so variables are not resolved here.
  zeb::IXIRNode* arg = node.Arg(0);
  if (arg->Kind() == zeb::kXIRConstantNode)
    return static_cast<zeb::IXIRConstantNode*>(arg)->ValueText();
  return arg->Text();
}

// The number becomes part of a type name such as DECIMAL(18, 2), where T-SQL accepts only a
// literal, so it must be known while translating. The index is not checked here; callers test
// ArgCount() first.
std::int64_t SqlIntegerArg(zeb::IXIRFunctionNode& node, int index) {
  zeb::IXIRNode* arg = node.Arg(index);
  if (arg->Kind() == zeb::kXIRConstantNode)
    return static_cast<zeb::IXIRConstantNode*>(arg)->IntegerValue();
  SqlFunctionFail(base::Format("函数[%s]的参数[%s]必须是整数常量", {node.Text(), arg->Text()}));
}

// Functions of one pattern over all their arguments translated in one mode.
struct TSqlSimpleForm {
  std::string_view Name;
  std::string_view Pattern;
  // Must cover each placeholder in Pattern; arguments beyond this number are never translated.
  int Count;
  TYOLTransferMode Mode;
};

// Day 0 is 1900-01-01 in T-SQL. EncodeDate(2024, 3, 15) adds 2024-1900 = 124 years, then 3-1 = 2
// months, then 15-1 = 14 days, giving 2024-03-15; the day goes last so that a short month cannot
// cut it. Today counts the whole days since day 0 and reads them back as midnight. IsSubStr looks
// for its first argument in the second, ContainText for its second in the first.
constexpr std::array<TSqlSimpleForm, 42> kSqlSimpleForms = {{
    {"Pos", "CHARINDEX(CAST(%s AS VARCHAR(255)), %s, 1)", 2, kSqlAsIs},
    {"Copy", "SUBSTRING(%s, %s, %s)", 3, kSqlAsIs},
    {"Length", "LEN(%s)", 1, kSqlAsIs},
    {"UpperCase", "UPPER(%s)", 1, kSqlAsIs},
    {"LowerCase", "LOWER(%s)", 1, kSqlAsIs},
    {"Identity", "IDENTITY(INT, %s, %s)", 2, kSqlAsIs},
    {"ObjectID", "OBJECT_ID(%s)", 1, kSqlAsIs},
    {"CastBoolean", "CAST(%s AS BIT)", 1, kSqlValue},
    {"CastCurrency", "CAST(%s AS MONEY)", 1, kSqlValue},
    {"CastDatetime", "CAST(%s AS DATETIME)", 1, kSqlValue},
    {"CastFloat", "CAST(%s AS FLOAT)", 1, kSqlValue},
    {"IntToStr", "CAST(%s AS VARCHAR(255))", 1, kSqlAsIs},
    {"Today", "DATEADD(DAY, 0, DATEDIFF(DAY, 0, GETDATE()))", 0, kSqlAsIs},
    {"Now", "GETDATE()", 0, kSqlAsIs},
    {"YearOf", "YEAR(%s)", 1, kSqlAsIs},
    {"MonthOf", "MONTH(%s)", 1, kSqlAsIs},
    {"DayOf", "DAY(%s)", 1, kSqlAsIs},
    {"EncodeDate",
     "DATEADD(DAY, %2:s-DAY(0), DATEADD(MONTH, %1:s-MONTH(0), DATEADD(YEAR, %0:s-YEAR(0), 0)))", 3,
     kSqlAsIs},
    {"YearsBetween", "DATEDIFF(YEAR, %s, %s)", 2, kSqlAsIs},
    {"MonthsBetween", "DATEDIFF(MONTH, %s, %s)", 2, kSqlAsIs},
    {"DaysBetween", "DATEDIFF(DAY, %s, %s)", 2, kSqlAsIs},
    {"WeeksBetween", "DATEDIFF(WEEK, %s, %s)", 2, kSqlAsIs},
    {"HoursBetween", "DATEDIFF(HOUR, %s, %s)", 2, kSqlAsIs},
    {"MinutesBetween", "DATEDIFF(MINUTE, %s, %s)", 2, kSqlAsIs},
    {"SecondsBetween", "DATEDIFF(SECOND, %s, %s)", 2, kSqlAsIs},
    {"MilliSecondsBetween", "DATEDIFF(MILLISECOND, %s, %s)", 2, kSqlAsIs},
    {"DayOfWeek", "DATEPART(DW, %s)", 1, kSqlAsIs},
    {"IsNull", "(%s) IS NULL", 1, kSqlAsIs},
    {"Round", "Round(%s, 0)", 1, kSqlAsIs},
    {"FRound", "Round(%s, %s)", 2, kSqlAsIs},
    {"NullOrEqual", "((%0:s IS NULL) OR (%0:s = %1:s))", 2, kSqlValue},
    {"NullOrNotEqual", "((%0:s IS NULL) OR (%0:s <> %1:s))", 2, kSqlValue},
    {"NullOrGreaterThan", "((%0:s IS NULL) OR (%0:s > %1:s))", 2, kSqlValue},
    {"NullOrGreaterEqual", "((%0:s IS NULL) OR (%0:s >= %1:s))", 2, kSqlValue},
    {"NullOrLessThan", "((%0:s IS NULL) OR (%0:s < %1:s))", 2, kSqlValue},
    {"NullOrLessEqual", "((%0:s IS NULL) OR (%0:s <= %1:s))", 2, kSqlValue},
    {"IsSubStr", "(CHARINDEX(%0:s, %1:s, 1) > 0)", 2, kSqlAsIs},
    {"ContainText", "(CHARINDEX(%1:s, %0:s, 1) > 0)", 2, kSqlAsIs},
    {"NullOrInList", "((%0:s IS NULL) OR (%0:s IN %1:s))", 2, kSqlValue},
    {"NullOrNotInList", "((%0:s IS NULL) OR NOT (%0:s IN %1:s))", 2, kSqlValue},
    {"Average", "AVG(%s)", 1, kSqlAsIs},
    {"RowCount", "@@ROWCOUNT", 0, kSqlAsIs},
}};

const TSqlSimpleForm* SqlSimpleForm(std::string_view name) {
  for (const TSqlSimpleForm& form : kSqlSimpleForms)
    if (base::SameText(form.Name, name)) return &form;
  return nullptr;
}

// A body is a bare function pointer and carries no form, so the row is looked up by the node's
// name on each call. Each name registered with SqlSimple needs a row in kSqlSimpleForms, because
// the pointer is used without a null check.
std::string SqlSimple(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  const TSqlSimpleForm* form = SqlSimpleForm(node.Text());
  return SqlFormat(form->Pattern, SqlArgs(node, context, form->Count, form->Mode));
}

// Arguments alternate between condition and value, with an optional last value for ELSE. IIF(c1,
// a, c2, b, d) has count 5 and becomes CASE WHEN c1 THEN a WHEN c2 THEN b ELSE d END.
std::string SqlIIF(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  std::string sql = "CASE WHEN " + SqlArg(node, context, 0, TYOLTransferMode::Condition);
  int count = node.ArgCount();
  for (int i = 1; i < count; ++i) {
    // Odd positions hold values; an even one holds a condition unless it is last. An even count
    // leaves out ELSE, so the CASE gives NULL when no condition holds. Branches use Value mode,
    // and SqlIsBitValue relies on that when it counts IIF as a BIT instead of a predicate.
    if (i % 2 == 1)
      sql += " THEN " + SqlArg(node, context, i, kSqlValue);
    else if (i < count - 1)
      sql += " WHEN " + SqlArg(node, context, i, TYOLTransferMode::Condition);
    else
      sql += " ELSE " + SqlArg(node, context, i, kSqlValue);
  }
  return sql + " END";
}

// One argument makes the aggregate over rows, two compare a pair within a row. In the pair form a
// NULL makes the comparison unknown and the ELSE side wins: Max(NULL, 3) gives 3, but Max(3, NULL)
// gives NULL.
std::string SqlMaxMin(zeb::IXIRFunctionNode& node, TYOLTransferContext& context, bool max) {
  if (node.ArgCount() == 1)
    return SqlFormat(max ? "MAX(%s)" : "MIN(%s)", SqlArgs(node, context, 1, kSqlAsIs));
  if (node.ArgCount() == 2)
    return SqlFormat(max ? "CASE WHEN %0:s >= %1:s THEN %0:s ELSE %1:s END"
                         : "CASE WHEN %0:s <= %1:s THEN %0:s ELSE %1:s END",
                     SqlArgs(node, context, 2, kSqlAsIs));
  SqlFunctionFail(max ? "MAX函数参数错误" : "MIN函数参数错误");
}

std::string SqlMax(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  return SqlMaxMin(node, context, true);
}

std::string SqlMin(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  return SqlMaxMin(node, context, false);
}

// The optional second argument is the number of decimals within a fixed precision of 18:
// CastDecimal(x, 2) gives DECIMAL(18, 2). Without it no decimals are kept.
std::string SqlCastDecimal(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  std::string value = SqlArg(node, context, 0, kSqlValue);
  if (node.ArgCount() < 2) return base::Format("CAST(%s AS DECIMAL(18, 0))", {value});
  return base::Format("CAST(%s AS DECIMAL(18, %d))", {value, SqlIntegerArg(node, 1)});
}

// The optional second argument is a size in bytes that selects the T-SQL type: 2 gives SMALLINT, 8
// gives BIGINT. Left out, or given as 0 or 4, it means INT; a size such as 3 raises an error that
// names the number.
std::string SqlCastInteger(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  std::string value = SqlArg(node, context, 0, kSqlValue);
  if (node.ArgCount() < 2) return base::Format("CAST(%s AS INT)", {value});
  std::int64_t size = SqlIntegerArg(node, 1);
  switch (size) {
    case 0:
    case 4:
      return base::Format("CAST(%s AS INT)", {value});
    case 1:
      return base::Format("CAST(%s AS TINYINT)", {value});
    case 2:
      return base::Format("CAST(%s AS SMALLINT)", {value});
    case 8:
      return base::Format("CAST(%s AS BIGINT)", {value});
    default:
      SqlFunctionFail(base::Format("CastInteger函数的第二个参数[%d]非法", {size}));
  }
}

std::string SqlCastString(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  std::string value = SqlArg(node, context, 0, kSqlValue);
  // The default length is written out because a CAST to VARCHAR without a length cuts the text at
  // 30 characters.
  if (node.ArgCount() < 2) return base::Format("CAST(%s AS VARCHAR(255))", {value});
  return base::Format("CAST(%s AS VARCHAR(%d))", {value, SqlIntegerArg(node, 1)});
}

// Items are translated as values, since neither COALESCE nor an IN list can hold a predicate.
std::string SqlJoinedArgs(zeb::IXIRFunctionNode& node, TYOLTransferContext& context,
                          std::string_view separator) {
  std::string sql;
  for (int i = 0; i < node.ArgCount(); ++i) {
    if (i) sql += separator;
    sql += SqlArg(node, context, i, kSqlValue);
  }
  return sql;
}

std::string SqlCoalesce(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  return "COALESCE(" + SqlJoinedArgs(node, context, ", ") + ")";
}

std::string SqlList(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  // IN () is a syntax error in T-SQL, so an empty list becomes (NULL), which no value equals.
  // SqlListConstantText writes the same form.
  if (node.ArgCount() == 0) return "(NULL)";
  return "(" + SqlJoinedArgs(node, context, ",") + ")";
}

// The object names below are written between quotes of the SQL text; their quotes are
// doubled so that a name can never end the literal early.
std::string SqlTableExists(zeb::IXIRFunctionNode& node, TYOLTransferContext&) {
  std::string name = SqlValueText(node);
  std::string quoted = base::QuotedStr(name, '\'');
  // Temporary tables live in tempdb, so their names need that prefix to be found. The literal is
  // already opened before TEMPDB, so substr(1) drops the name's own opening quote: #T1 gives
  // OBJECT_ID('TEMPDB..#T1').
  if (base::StartsText("#", name))
    return "(OBJECT_ID('TEMPDB.." + quoted.substr(1) + ") IS NOT NULL)";
  return "(OBJECT_ID(" + quoted + ") IS NOT NULL)";
}

std::string SqlViewExists(zeb::IXIRFunctionNode& node, TYOLTransferContext&) {
  return "(OBJECT_ID(" + base::QuotedStr(SqlValueText(node), '\'') + ") IS NOT NULL)";
}

std::string SqlIndexExists(zeb::IXIRFunctionNode& node, TYOLTransferContext&) {
  return "EXISTS(SELECT top 1 name FROM sysindexes WHERE name = " +
         base::QuotedStr(SqlValueText(node), '\'') + ")";
}

// CURSOR_STATUS returns -3 when no cursor has that name, so a declared but closed cursor still
// counts as existing. Only the global scope is asked; a LOCAL cursor is not found.
std::string SqlCursorExists(zeb::IXIRFunctionNode& node, TYOLTransferContext&) {
  return "CURSOR_STATUS('global', " + base::QuotedStr(SqlValueText(node), '\'') + ") <> -3";
}

std::string SqlFunctionExists(zeb::IXIRFunctionNode& node, TYOLTransferContext&) {
  return "OBJECT_ID (N" + base::QuotedStr(SqlValueText(node), '\'') + ") IS NOT NULL";
}

// One body serves six names and takes the unit from the node's own name: IncDay(D, 7) gives
// DATEADD(DAY, 7, D).
std::string SqlIncDate(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kUnits = {{
      {"IncYear", "YEAR"},
      {"IncMonth", "MONTH"},
      {"IncDay", "DAY"},
      {"IncHour", "HOUR"},
      {"IncMinute", "MINUTE"},
      {"IncSecond", "SECOND"},
  }};
  // Stays empty for a name missing from kUnits, so a new Inc function needs a row here as well as
  // in kSqlRegistrations.
  std::string_view unit;
  for (const auto& [name, part] : kUnits)
    if (base::SameText(name, node.Text())) unit = part;
  // The number is translated before the date, as it is written first.
  std::string number = SqlArg(node, context, 1, kSqlAsIs);
  std::string date = SqlArg(node, context, 0, kSqlAsIs);
  return base::Format("DATEADD(%s, %s, %s)", {unit, number, date});
}

std::string SqlRand(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  if (node.ArgCount() == 0) return "RAND()";
  if (node.ArgCount() == 1) return "RAND(" + SqlArg(node, context, 0, kSqlAsIs) + ")";
  SqlFunctionFail("Rand函数参数个数不匹配");
}

bool SqlIsNullConstant(const zeb::IXIRNode& node) {
  return node.Kind() == zeb::kXIRConstantNode &&
         static_cast<const zeb::IXIRConstantNode&>(node).IsNull();
}

std::string SqlNullOrSubstr(zeb::IXIRFunctionNode& node, TYOLTransferContext& context,
                            std::string_view pattern) {
  // A literal Null decides the test while translating, so the condition collapses to 1=1 and the
  // second argument is not looked at. Otherwise the NULL test stays in the SQL for run time.
  if (node.ArgCount() > 0 && SqlIsNullConstant(*node.Arg(0))) return "1=1";
  return SqlFormat(pattern, SqlArgs(node, context, 2, kSqlAsIs));
}

std::string SqlNullOrIsSubstr(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  return SqlNullOrSubstr(node, context, "((%0:s IS NULL) OR (CHARINDEX(%0:s, %1:s, 1) > 0))");
}

std::string SqlNullOrContainText(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  return SqlNullOrSubstr(node, context, "((%0:s IS NULL) OR (CHARINDEX(%1:s, %0:s, 1) > 0))");
}

// The first argument is the list, the second the value sought in it. When the list is a variable
// or a query, having no rows means no restriction, so the condition holds whether include is set
// or not.
std::string SqlNullOrInclude(zeb::IXIRFunctionNode& node, TYOLTransferContext& context,
                             bool include) {
  if (node.ArgCount() < 2) SqlFunctionFail(base::Format("函数[%s]参数个数不匹配", {node.Text()}));
  zeb::IXIRNode* list = node.Arg(0);
  while (list->Kind() == zeb::kXIRParenNode && list->ChildCount() == 1) list = list->Child(0);
  // Type 2 is settled without any SQL for the list. SqlTranslateBinary treats it alike and answers
  // Is Null on it with 1=1.
  if (list->DataType() == 2) return "(1=1)";
  TSqlArgs args = SqlArgs(node, context, 2, kSqlValue);
  // The SQL of a list variable is already a subquery, so its bare name is added as a third
  // argument for EXISTS. NullOrInclude(@L, x) gives (NOT EXISTS(SELECT TOP 1 * FROM @L) OR (x IN
  // (SELECT Data FROM @L))).
  if (list->Kind() == zeb::kXIRIdentifierNode && context.Variables.count(list->Text())) {
    args.push_back(list->Text());
    return SqlFormat(include ? "(NOT EXISTS(SELECT TOP 1 * FROM %2:s) OR (%1:s IN %0:s))"
                             : "(NOT EXISTS(SELECT TOP 1 * FROM %2:s) OR NOT (%1:s IN %0:s))",
                     args);
  }
  if (list->Kind() != zeb::kXIRConstantNode)
    return SqlFormat(include ? "(NOT EXISTS(%0:s) OR (%1:s IN %0:s))"
                             : "(NOT EXISTS(%0:s) OR NOT (%1:s IN %0:s))",
                     args);
  return SqlFormat(include ? "(%1:s IN %0:s)" : "NOT (%1:s IN %0:s)", args);
}

std::string SqlNullOrIncludeForm(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  return SqlNullOrInclude(node, context, true);
}

std::string SqlNullOrNotIncludeForm(zeb::IXIRFunctionNode& node, TYOLTransferContext& context) {
  return SqlNullOrInclude(node, context, false);
}

std::string SqlFetchStatus(zeb::IXIRFunctionNode&, TYOLTransferContext&) {
  return "@@FETCH_STATUS";
}

// Converting to INT drops the fraction toward zero, so 7.5 Div 2 gives 3 and -7.5 Div 2 gives -3.
std::string SqlDiv(zeb::IXIRBinaryOperatorNode& node, TYOLTransferContext& context) {
  std::string left = TranslateExpr(context, *node.Left(), kSqlAsIs);
  std::string right = TranslateExpr(context, *node.Right(), kSqlAsIs);
  return base::Format("CONVERT(INT, %s/%s)", {left, right});
}

std::string SqlMod(zeb::IXIRBinaryOperatorNode& node, TYOLTransferContext& context) {
  std::string left = TranslateExpr(context, *node.Left(), kSqlAsIs);
  std::string right = TranslateExpr(context, *node.Right(), kSqlAsIs);
  return left + "%" + right;
}

// Exactly one of Function and Operator is set in a row; the registration loop reads Operator just
// when Function is null.
struct TSqlRegistration {
  std::string_view Name;
  TSqlFunctionBody Function;
  TSqlOperatorBody Operator;
};

// In the order the names are registered.
constexpr std::array<TSqlRegistration, 69> kSqlRegistrations = {{
    {"IIF", SqlIIF, nullptr},
    {"Pos", SqlSimple, nullptr},
    {"Copy", SqlSimple, nullptr},
    {"Length", SqlSimple, nullptr},
    {"UpperCase", SqlSimple, nullptr},
    {"LowerCase", SqlSimple, nullptr},
    {"Max", SqlMax, nullptr},
    {"Min", SqlMin, nullptr},
    {"Div", nullptr, SqlDiv},
    {"Mod", nullptr, SqlMod},
    {"Identity", SqlSimple, nullptr},
    {"ObjectID", SqlSimple, nullptr},
    {"CastBoolean", SqlSimple, nullptr},
    {"CastCurrency", SqlSimple, nullptr},
    {"CastDatetime", SqlSimple, nullptr},
    {"CastDecimal", SqlCastDecimal, nullptr},
    {"CastFloat", SqlSimple, nullptr},
    {"CastInteger", SqlCastInteger, nullptr},
    {"CastString", SqlCastString, nullptr},
    {"IntToStr", SqlSimple, nullptr},
    {"Coalesce", SqlCoalesce, nullptr},
    {"TableExists", SqlTableExists, nullptr},
    {"ViewExists", SqlViewExists, nullptr},
    {"IndexExists", SqlIndexExists, nullptr},
    {"CursorExists", SqlCursorExists, nullptr},
    {"FunctionExists", SqlFunctionExists, nullptr},
    {"Today", SqlSimple, nullptr},
    {"Now", SqlSimple, nullptr},
    {"YearOf", SqlSimple, nullptr},
    {"MonthOf", SqlSimple, nullptr},
    {"DayOf", SqlSimple, nullptr},
    {"EncodeDate", SqlSimple, nullptr},
    {"YearsBetween", SqlSimple, nullptr},
    {"MonthsBetween", SqlSimple, nullptr},
    {"DaysBetween", SqlSimple, nullptr},
    {"WeeksBetween", SqlSimple, nullptr},
    {"HoursBetween", SqlSimple, nullptr},
    {"MinutesBetween", SqlSimple, nullptr},
    {"SecondsBetween", SqlSimple, nullptr},
    {"MilliSecondsBetween", SqlSimple, nullptr},
    {"IncYear", SqlIncDate, nullptr},
    {"IncMonth", SqlIncDate, nullptr},
    {"IncDay", SqlIncDate, nullptr},
    {"IncHour", SqlIncDate, nullptr},
    {"IncMinute", SqlIncDate, nullptr},
    {"IncSecond", SqlIncDate, nullptr},
    {"DayOfWeek", SqlSimple, nullptr},
    {"IsNull", SqlSimple, nullptr},
    {"Rand", SqlRand, nullptr},
    {"Round", SqlSimple, nullptr},
    {"FRound", SqlSimple, nullptr},
    {"NullOrEqual", SqlSimple, nullptr},
    {"NullOrNotEqual", SqlSimple, nullptr},
    {"NullOrGreaterThan", SqlSimple, nullptr},
    {"NullOrGreaterEqual", SqlSimple, nullptr},
    {"NullOrLessThan", SqlSimple, nullptr},
    {"NullOrLessEqual", SqlSimple, nullptr},
    {"IsSubStr", SqlSimple, nullptr},
    {"ContainText", SqlSimple, nullptr},
    {"NullOrIsSubstr", SqlNullOrIsSubstr, nullptr},
    {"NullOrContainText", SqlNullOrContainText, nullptr},
    {"NullOrInList", SqlSimple, nullptr},
    {"NullOrNotInList", SqlSimple, nullptr},
    {"NullOrInclude", SqlNullOrIncludeForm, nullptr},
    {"NullOrNotInclude", SqlNullOrNotIncludeForm, nullptr},
    {"List", SqlList, nullptr},
    {"Average", SqlSimple, nullptr},
    {"RowCount", SqlSimple, nullptr},
    {"FetchStatus", SqlFetchStatus, nullptr},
}};

}  // namespace

// Runs inside the static initialiser of TYOLFuncionClassCenter::Instance(), so it must work on the
// center it is given. Calling Instance() or RegisterFunctionTransfer from here would re-enter an
// initialisation that has not finished.
void RegisterBuiltInFunctionTransfers(TYOLFuncionClassCenter& center) {
  // The translations live as long as the process, like the registry that holds them.
  static const std::vector<std::unique_ptr<TYOLFunctionTransfer>> transfers = [] {
    std::vector<std::unique_ptr<TYOLFunctionTransfer>> list;
    // One wrapper per row, in table order, so that the same index finds a name and its translation
    // in the loop below.
    for (const TSqlRegistration& item : kSqlRegistrations) {
      if (item.Function)
        list.push_back(std::make_unique<TSqlFunctionTransfer>(item.Function));
      else
        list.push_back(std::make_unique<TSqlOperatorTransfer>(item.Operator));
    }
    return list;
  }();
  // The center gets plain pointers and the static list keeps ownership. Register overwrites an
  // entry of the same name, so a second call would put the built-in forms back over later
  // replacements.
  for (std::size_t i = 0; i < kSqlRegistrations.size(); ++i)
    center.Register(kSqlRegistrations[i].Name, transfers[i].get());
}

}  // namespace query
