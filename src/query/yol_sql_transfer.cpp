/*
 * Turns expression trees of the script language into Transact-SQL text. TranslateExpr walks the
 * tree and hands each node to a helper for its kind; binary operators and functions first ask the
 * registry for a special form, and those forms call TranslateExpr again for their arguments. One
 * context travels by reference through the whole walk and supplies the variables and script
 * objects. T-SQL keeps predicates apart from BIT values, so the mode passed down says which is
 * wanted. TranslateOperand chooses that mode for operands and puts back the parentheses that
 * unwrapping removed. The registry fills itself with the built-in forms on first use.
 */
#include "query/yol_sql_transfer.h"

#include <array>

#include "base/format.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_macro_ref.h"
#include "query/yol_object.h"

namespace query {

namespace {

// The category the script language gives the functions a script defines.
constexpr std::string_view kSqlScriptFunctionCategory = "YOL自定义函数";

// A source "( ... )" is a node of its own; the translator writes its own parentheses.
zeb::IXIRNode& SqlUnwrapParens(zeb::IXIRNode& node) {
  zeb::IXIRNode* current = &node;
  while (current->Kind() == zeb::kXIRParenNode && current->ChildCount() == 1)
    current = current->Child(0);
  return *current;
}

bool SqlIsOperatorNode(const zeb::IXIRNode& node) {
  int kind = node.Kind();
  return kind == zeb::kXIRPostfixNode || kind == zeb::kXIRPrefixNode || kind == zeb::kXIRBinaryNode;
}

// Whatever is not binary is cast to a unary operator, so callers must already know that the node
// is an operator.
const zeb::IXIROperator& SqlOperatorOf(const zeb::IXIRNode& node) {
  if (node.Kind() == zeb::kXIRBinaryNode)
    return static_cast<const zeb::IXIRBinaryOperatorNode&>(node).Operator();
  return static_cast<const zeb::IXIRUnaryOperatorNode&>(node).Operator();
}

bool SqlIsBooleanType(int type) {
  return zeb::XIRBaseType(type) == 13;
}

bool SqlHasType(const zeb::IXIRNode& node, int type) {
  return zeb::XIRBaseType(node.DataType()) == type;
}

std::string SqlQuoted(std::string_view text) {
  return base::QuotedStr(text, '\'');
}

[[noreturn]] void SqlFail(const std::string& message) {
  throw EYOLException(message, 1);
}

// A text of the form Name[Condition].Exist: an existence test, which is a predicate.
bool SqlIsExistMacro(std::string_view text) {
  std::string name;
  std::string condition;
  int aggregate = 0;
  // Ordinary boolean identifiers are asked about here too, so a text that makes the split throw
  // simply counts as no existence test.
  try {
    return SplitMacroRef(text, name, condition, 1, aggregate) && aggregate == 6;
  } catch (const EYOLException&) {
    return false;
  }
}

bool SqlIsScriptFunctionNode(const zeb::IXIRNode& node) {
  if (node.Kind() != zeb::kXIRFunctionNode) return false;
  auto function = static_cast<const zeb::IXIRFunctionNode&>(node).Function();
  return function && function->GetCategory() == kSqlScriptFunctionCategory;
}

// Tells whether the SQL of a boolean node is already a BIT (true) or a predicate (false);
// TranslateExpr converts between the two on this answer. Functions count as predicates, like
// IsNull with its (x) IS NULL, except CastBoolean, IIF and functions defined by a script. A new
// boolean function whose SQL yields a BIT must be added here.
bool SqlIsBitValue(const zeb::IXIRNode& node) {
  if (base::SameText(node.Text(), "NullBoolean") || base::SameText(node.Text(), "CastBoolean"))
    return true;
  switch (node.Kind()) {
    case zeb::kXIRIdentifierNode:
      return !SqlIsExistMacro(node.Text());
    case zeb::kXIRConstantNode:
      return true;
    case zeb::kXIRFunctionNode:
      return base::SameText(node.Text(), "IIF") || SqlIsScriptFunctionNode(node);
    default:
      return false;
  }
}

bool SqlIsListConstant(const zeb::IXIRNode& node) {
  return node.Kind() == zeb::kXIRConstantNode && zeb::XIRIsListType(node.DataType());
}

std::string SqlListConstantText(const zeb::IXIRConstantNode& node) {
  std::shared_ptr<zeb::IXIRListData> list = node.ListValue();
  std::string text;
  // The item type comes from the list data; when there is none, or its type is below the list
  // types that start at 20, the node's own type decides.
  int type = list ? zeb::XIRBaseType(list->GetDataType()) : 2;
  if (type < 20) type = zeb::XIRBaseType(node.DataType());
  for (int i = 0; list && i < list->ItemCount(); ++i) {
    // Null items are left out, because one NULL inside NOT IN keeps the test from ever being true.
    // Each item brings its own leading comma, and the first is cut at the end: 1, null, 3 gives ",
    // 1, 3" and then "(1, 3)".
    if (list->ItemIsNull(i)) continue;
    switch (type) {
      case 20:
      case 21:
        text += ", " + list->ItemAsString(i);
        break;
      case 22:
      case 24:
        text += ", " + SqlQuoted(list->ItemAsString(i));
        break;
      case 23:
        text += list->ItemAsBoolean(i) ? ", 1" : ", 0";
        break;
      default:
        break;
    }
  }
  if (text.empty()) return "(NULL)";
  return "(" + text.substr(2) + ")";
}

// The casts keep a type that a bare NULL would not carry. An empty result means that the text is
// none of these names.
std::string SqlTypedNull(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNulls = {{
      {"NullString", "CAST(NULL AS VARCHAR(255))"},
      {"NullInteger", "CAST(NULL AS INT)"},
      {"NullInt64", "CAST(NULL AS BIGINT)"},
      {"NullFloat", "CAST(NULL AS FLOAT)"},
      {"NullBoolean", "CAST(NULL AS BIT)"},
      {"NullDatetime", "CAST(NULL AS DATETIME)"},
  }};
  for (const auto& [name, sql] : kNulls)
    if (base::SameText(name, text)) return std::string(sql);
  return {};
}

bool SqlIsListVariableNode(const TYOLTransferContext& context, const zeb::IXIRNode& node) {
  return node.Kind() == zeb::kXIRIdentifierNode && context.IsListVariable(node.Text());
}

std::string SqlTranslateBinary(TYOLTransferContext& context, zeb::IXIRBinaryOperatorNode& node) {
  zeb::IXIRNode& left = SqlUnwrapParens(*node.Left());
  zeb::IXIRNode& right = SqlUnwrapParens(*node.Right());
  const std::string& name = node.Operator().Name();
  bool rightIsNull = right.DataType() == 1;
  // A list variable is a table in the SQL, so it cannot be compared with = or <>; the message
  // points the script to Is Null and Is Not Null.
  if ((name == "=" || name == "<>") && rightIsNull && SqlIsListVariableNode(context, left))
    SqlFail(base::Format(
        "列表[%s]错误，不能使用@List=Null、@List<>Null，请使用@List Is Null、@List Is Not Null",
        {left.Text()}));
  // "Is Not Null" is one operator here; it is the negation of "Is Null".
  bool isNull = base::SameText(name, "is");
  bool isNotNull = base::SameText(name, "is not");
  if (isNull || isNotNull) {
    zeb::IXIRNode* nullOperand = nullptr;
    if (rightIsNull) {
      nullOperand = &right;
    } else if (isNull && right.Kind() == zeb::kXIRPrefixNode &&
               base::SameText(SqlOperatorOf(right).Name(), "not")) {
      zeb::IXIRNode& operand =
          SqlUnwrapParens(*static_cast<zeb::IXIRUnaryOperatorNode&>(right).Operand());
      // A Null under a prefix Not turns Is into Is Not, so this shape of the tree and the single
      // operator reach the same branches below.
      if (operand.DataType() == 1) {
        nullOperand = &operand;
        isNull = false;
        isNotNull = true;
      }
    }
    if (nullOperand) {
      // Lists need their own null test, as IS NULL does not apply to a table. Type 2 counts as
      // null and a constant list as not null, both known now and written as 1=1 or 1=2. A list
      // variable is null when COUNT(DATA), which skips NULLs, is 0. Other operands fall through to
      // a plain IS NULL.
      if (left.DataType() == 2) return isNull ? "1=1" : "1=2";
      if (SqlIsListConstant(left)) return isNull ? "1=2" : "1=1";
      if (SqlIsListVariableNode(context, left))
        return base::Format(
            isNull ? "((SELECT COUNT(DATA) FROM %s) = 0)" : "((SELECT COUNT(DATA) FROM %s) > 0)",
            {left.Text()});
    }
  }
  std::string sql;
  // Asked before the operands are translated, because a registered form such as Div translates
  // them itself.
  if (TryFunctionTransfer(node, context, sql)) return sql;
  std::string leftSql = TranslateOperand(context, node, *node.Left());
  std::string rightSql = TranslateOperand(context, node, *node.Right());
  auto isInteger = [](const zeb::IXIRNode& n) { return SqlHasType(n, 10); };
  if (isInteger(left) && isInteger(right)) {
    // T-SQL allows AND and OR between predicates only, so on two integers they become bit
    // operators: Flags and 4 gives Flags & 4.
    if (base::SameText(name, "and")) return leftSql + " & " + rightSql;
    if (base::SameText(name, "or")) return leftSql + " | " + rightSql;
  }
  static constexpr std::array<std::string_view, 6> kComparisons = {"=", ">", ">=", "<", "<=", "<>"};
  for (std::string_view comparison : kComparisons) {
    if (name != comparison) continue;
    // Binary floats rarely match exactly: 0.1 + 0.2 is 0.30000000000000004, and rounding both
    // sides to 12 decimals makes it equal to 0.3. A date on either side rules this out, since
    // Round does not take dates.
    bool anyFloat = SqlHasType(left, 11) || SqlHasType(right, 11);
    bool anyDate = SqlHasType(left, 14) || SqlHasType(right, 14);
    if (anyFloat && !anyDate)
      return base::Format("Round(%s, 12) %s Round(%s, 12)", {leftSql, name, rightSql});
  }
  return leftSql + " " + base::UpperCase(name) + " " + rightSql;
}

std::string SqlTranslateFunction(TYOLTransferContext& context, zeb::IXIRFunctionNode& node) {
  std::string sql;
  if (TryFunctionTransfer(node, context, sql)) return sql;
  std::shared_ptr<zeb::IXIRFunction> function = node.Function();
  bool scriptFunction = context.ScriptObjects.count(node.Text()) > 0 ||
                        (function && function->GetCategory() == kSqlScriptFunctionCategory);
  // Arguments of a table function must be simple: passing tableResult on makes TranslateExpr
  // refuse operators and nested calls, and writes typed nulls as a plain NULL.
  bool tableResult = (function && function->GetResultType() == zeb::kXIRTypeTable) ||
                     node.DataType() == zeb::kXIRTypeTable;
  sql = base::UpperCase(node.Text()) + "(";
  for (int i = 0; i < node.ArgCount(); ++i) {
    if (i) sql += ", ";
    sql += TranslateExpr(context, *node.Arg(i), TYOLTransferMode::Value, tableResult);
  }
  sql += ")";
  // T-SQL finds a user-defined scalar function only with its schema in front.
  return scriptFunction ? "dbo." + sql : sql;
}

std::string SqlTranslateLeaf(TYOLTransferContext& context, zeb::IXIRNode& node, bool simple) {
  std::string typedNull = SqlTypedNull(node.Text());
  if (!typedNull.empty()) return simple ? "NULL" : typedNull;
  // Without quotes the server would read 2024-01-15 as a subtraction and get 2008.
  if (node.Kind() == zeb::kXIRConstantNode && SqlHasType(node, 14) &&
      !zeb::XIRIsListType(node.DataType()))
    return SqlQuoted(static_cast<zeb::IXIRConstantNode&>(node).ValueText());
  // The list's table keeps its items in the column Data; the parentheses make the query usable
  // after IN.
  if (SqlIsListVariableNode(context, node))
    return base::Format("(SELECT Data FROM %s)", {node.Text()});
  if (SqlIsListConstant(node))
    return SqlListConstantText(static_cast<zeb::IXIRConstantNode&>(node));
  if (node.Kind() == zeb::kXIRListNode) {
    // A list of expressions: each item is a value of its own.
    std::string text;
    for (int i = 0; i < node.ChildCount(); ++i) {
      if (i) text += ", ";
      text += TranslateExpr(context, *node.Child(i), TYOLTransferMode::Value);
    }
    return text.empty() ? "(NULL)" : "(" + text + ")";
  }
  return node.Print([&context](zeb::IXIRNode& printed, std::string& text) {
    TranslateIdentifier(context, printed, text);
  });
}

}  // namespace

bool TYOLTransferContext::IsListVariable(std::string_view name) const {
  auto it = Variables.find(name);
  if (it == Variables.end()) return false;
  int type = it->second;
  return type >= 20 && type <= 24;
}

std::string TranslateExpr(TYOLTransferContext& context, zeb::IXIRNode& source,
                          TYOLTransferMode mode, bool simpleArgs) {
  zeb::IXIRNode& node = SqlUnwrapParens(source);
  std::string sql;
  switch (node.Kind()) {
    case zeb::kXIRPostfixNode:
    case zeb::kXIRPrefixNode:
    case zeb::kXIRBinaryNode:
    case zeb::kXIRFunctionNode:
      if (simpleArgs) {
        std::string owner = node.Parent() ? node.Parent()->Text() : node.Text();
        SqlFail(base::Format("函数[%s]调用错误，参数不能是表达式", {owner}));
      }
      break;
    default:
      break;
  }
  switch (node.Kind()) {
    case zeb::kXIRPostfixNode:
    case zeb::kXIRPrefixNode: {
      auto& unary = static_cast<zeb::IXIRUnaryOperatorNode&>(node);
      std::string operand = TranslateOperand(context, node, *unary.Operand());
      std::string op = base::UpperCase(unary.Operator().Name());
      // The space matters: a minus applied to a negative operand gives "- - x", while "--x" would
      // start a comment in T-SQL.
      sql = node.Kind() == zeb::kXIRPostfixNode ? operand + " " + op : op + " " + operand;
      break;
    }
    case zeb::kXIRBinaryNode:
      sql = SqlTranslateBinary(context, static_cast<zeb::IXIRBinaryOperatorNode&>(node));
      break;
    case zeb::kXIRFunctionNode:
      sql = SqlTranslateFunction(context, static_cast<zeb::IXIRFunctionNode&>(node));
      break;
    default:
      sql = SqlTranslateLeaf(context, node, simpleArgs);
      break;
  }
  // With Value, a > b becomes CAST(CASE WHEN a > b THEN 1 ELSE 0 END AS BIT), which also turns an
  // unknown result into 0. With Condition, a BIT column Active becomes Active = 1. AsItComes
  // changes nothing, and simple arguments are left bare.
  if (!simpleArgs && SqlIsBooleanType(node.DataType())) {
    bool bit = SqlIsBitValue(node);
    if (mode == TYOLTransferMode::Value && !bit)
      sql = "CAST(CASE WHEN " + sql + " THEN 1 ELSE 0 END AS BIT)";
    else if (mode == TYOLTransferMode::Condition && bit)
      sql += " = 1";
  }
  return sql;
}

std::string TranslateOperand(TYOLTransferContext& context, zeb::IXIRNode& owner,
                             zeb::IXIRNode& source) {
  zeb::IXIRNode& node = SqlUnwrapParens(source);
  const zeb::IXIROperator& op = SqlOperatorOf(owner);
  const std::string& opName = op.Name();
  // T-SQL cannot compare two predicates, so boolean operands of = and <> are asked for as values.
  // Not, And and Or need predicates, so theirs are asked for as conditions.
  TYOLTransferMode mode = TYOLTransferMode::AsItComes;
  bool boolean = SqlIsBooleanType(node.DataType());
  if (boolean && owner.Kind() == zeb::kXIRBinaryNode && (opName == "=" || opName == "<>"))
    mode = TYOLTransferMode::Value;
  else if (boolean && ((owner.Kind() == zeb::kXIRPrefixNode && base::SameText(opName, "not")) ||
                       (owner.Kind() == zeb::kXIRBinaryNode &&
                        (base::SameText(opName, "and") || base::SameText(opName, "or")))))
    mode = TYOLTransferMode::Condition;
  std::string sql = TranslateExpr(context, node, mode);
  if (!SqlIsOperatorNode(node)) return sql;
  const zeb::IXIROperator& inner = SqlOperatorOf(node);
  // A higher priority binds tighter, so in (a + b) * c the sum is wrapped again. At equal priority
  // only the right operand needs it: a - (b - c) keeps its parentheses, (a - b) - c does not.
  // Boolean And and Or are exempt on the right, as a and (b and c) means the same without them.
  bool wrap = inner.Priority() < op.Priority();
  if (!wrap && inner.Priority() == op.Priority() && owner.Kind() == zeb::kXIRBinaryNode &&
      &node == &SqlUnwrapParens(*static_cast<zeb::IXIRBinaryOperatorNode&>(owner).Right())) {
    bool logical = (base::SameText(inner.Name(), "and") || base::SameText(inner.Name(), "or")) &&
                   SqlIsBooleanType(node.DataType());
    wrap = !logical;
  }
  return wrap ? "(" + sql + ")" : sql;
}

int TYOLTransferContext::ErrorPosition() const {
  int position = Statement ? Statement->GetPosition(MapInfos) : 0;
  return position > 0 ? position : 1;
}

std::string TranslateCondition(TYOLTransferContext& conditionContext,
                               TYOLTableRelationMap* relationMap,
                               TYOLTableRelationMap* outerRelationMap, std::string_view outerAlias,
                               std::string_view mainAlias) {
  // These settings are written into the caller's context and stay there after the call.
  conditionContext.RelationMap = relationMap;
  conditionContext.OuterRelationMap = outerRelationMap;
  conditionContext.MainAlias = std::string(mainAlias);
  conditionContext.OuterAlias = std::string(outerAlias);
  return TranslateCondition(conditionContext);
}

std::string TranslateCondition(TYOLTransferContext& context) {
  if (!context.Condition) return {};
  std::string sql = TranslateExpr(context, *context.Condition, context.Mode);
  // LastSql is refreshed only if it already holds text; an empty one stays empty.
  if (!context.LastSql.empty()) context.LastSql = sql;
  return sql;
}

std::string BracketName(std::string_view name) {
  if (YOLKeywords::IsSqlReservedWord(name)) return "[" + std::string(name) + "]";
  return std::string(name);
}

// The three default hooks return empty text, which TryFunctionTransfer still reports as handled. A
// transfer must override the hook for each kind of node its name can appear on.
std::string TYOLFunctionTransfer::TransferFunction(zeb::IXIRFunctionNode&,
                                                   TYOLTransferContext&) const {
  return {};
}

std::string TYOLFunctionTransfer::TransferUnaryOperator(zeb::IXIRUnaryOperatorNode&,
                                                        TYOLTransferContext&) const {
  return {};
}

std::string TYOLFunctionTransfer::TransferBinaryOperator(zeb::IXIRBinaryOperatorNode&,
                                                         TYOLTransferContext&) const {
  return {};
}

TYOLFuncionClassCenter::TYOLFuncionClassCenter() = default;

TYOLFuncionClassCenter& TYOLFuncionClassCenter::Instance() {
  static TYOLFuncionClassCenter* center = [] {
    static TYOLFuncionClassCenter instance;
    // Filling the registry inside the static initialiser makes it run once, before any caller gets
    // the center. It has to use instance directly, since Instance() is still being initialised.
    RegisterBuiltInFunctionTransfers(instance);
    return &instance;
  }();
  return *center;
}

void TYOLFuncionClassCenter::Register(std::string_view name, const TYOLFunctionTransfer* transfer) {
  // A later registration replaces an earlier one of the same name. Only the pointer is kept, so
  // the transfer must outlive its use here.
  FItems[std::string(name)] = transfer;
}

const TYOLFunctionTransfer* TYOLFuncionClassCenter::Find(std::string_view name) const {
  auto it = FItems.find(name);
  return it == FItems.end() ? nullptr : it->second;
}

void RegisterFunctionTransfer(std::string_view name, const TYOLFunctionTransfer* transfer) {
  TYOLFuncionClassCenter::Instance().Register(name, transfer);
}

// The result says whether a transfer is registered for the node's text, not whether it produced
// any SQL. On false, sql is left empty and the caller writes the general form.
bool TryFunctionTransfer(zeb::IXIRNode& node, TYOLTransferContext& context, std::string& sql) {
  sql.clear();
  const TYOLFunctionTransfer* transfer = TYOLFuncionClassCenter::Instance().Find(node.Text());
  if (!transfer) return false;
  switch (node.Kind()) {
    case zeb::kXIRFunctionNode:
      sql = transfer->TransferFunction(static_cast<zeb::IXIRFunctionNode&>(node), context);
      break;
    case zeb::kXIRBinaryNode:
      sql = transfer->TransferBinaryOperator(static_cast<zeb::IXIRBinaryOperatorNode&>(node),
                                             context);
      break;
    case zeb::kXIRPostfixNode:
    case zeb::kXIRPrefixNode:
      sql =
          transfer->TransferUnaryOperator(static_cast<zeb::IXIRUnaryOperatorNode&>(node), context);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace query
