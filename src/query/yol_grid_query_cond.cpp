/*
 * Turns the text typed for a grid column into a filter expression, and reads such texts back into
 * values for a dialog. A parser object is built for one call: its constructor works out the
 * column's field, expression and type, and the static methods then build a filter, check it or
 * extract enumeration values, strings or date bounds. Texts with "@" go through the expression
 * parser, while plain values are formatted according to the type. A second parser class rewrites
 * the names inside a column's expression and reports whether the column can be filtered at all.
 * The hook class at the end binds both to the column's own table.
 */
#include "query/yol_grid_query_cond.h"

#include <algorithm>
#include <array>

#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_evaluator.h"
#include "engine/xir_literal.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_utils.h"
#include "query/yol_macro_ref.h"
#include "ui/grids/field_setting.h"

namespace query {

namespace {

// The grid's own variables: a column that reads them has no value a filter could test.
constexpr std::array<std::string_view, 9> kGridCondVariables = {
    "@Level",  "@RowNo",   "@ColNo",   "@OrderNo",  "@IsRoot",
    "@IsLeaf", "@IsTotal", "@IsLabel", "@CellValue"};

// Compares whole names, so a longer name that merely begins with one of these does not count.
bool GridCondIsGridVariable(std::string_view name) {
  return std::any_of(kGridCondVariables.begin(), kGridCondVariables.end(),
                     [name](std::string_view v) { return base::SameText(v, name); });
}

// Only the yes or no matters here; the parts that SplitMacroRef takes out are dropped.
bool GridCondIsMacro(std::string_view name) {
  std::string macroName;
  std::string condition;
  int aggregate = 0;
  try {
    return SplitMacroRef(name, macroName, condition, 1, aggregate);
  } catch (const base::Exception&) {
    // An unknown statistic is still a macro's shape.
    return true;
  }
}

// Removes one sign at most: "##A" becomes "#A".
std::string GridCondStripSign(std::string text) {
  if (!text.empty() && (text[0] == '#' || text[0] == '&')) text.erase(0, 1);
  return text;
}

// The "_OriginFieldName" property wins only when it is not empty; otherwise the field's current
// name serves as its origin name.
std::string GridCondOriginName(const zeb::IZEBFieldSchema& field) {
  if (auto defs = field.ExtPropDefs())
    if (auto def = defs->Find("_OriginFieldName"); def && !def->GetValue().empty())
      return def->GetValue();
  return field.Name();
}

// Writes one "~" step per foreign key, joined by dots: hops over A and then B give "~A.~B". Steps
// use origin names, even when the caller prints the final field under its current name. An empty
// path gives an empty text.
std::string GridCondHopPath(const TYOLVarInfo& info) {
  std::string path;
  for (const TYOLRefPathInfo& hop : info.RefPath) {
    if (!path.empty()) path += ".";
    path += "~" + (hop.Field ? GridCondOriginName(*hop.Field) : std::string());
  }
  return path;
}

// Looks through any depth of parentheses, so "((@ = 1))" is seen as the comparison itself. The
// result refers into the parser's tree and must not be used after the parser has parsed again or
// is gone.
const zeb::IXIRNode& GridCondUnwrap(const zeb::IXIRNode& node) {
  const zeb::IXIRNode* current = &node;
  while (current->Kind() == zeb::kXIRParenNode && current->ChildCount() == 1)
    current = current->Child(0);
  return *current;
}

// The kind is tested first because the cast is valid only for a binary node.
bool GridCondIsBinary(const zeb::IXIRNode& node, std::string_view name) {
  return node.Kind() == zeb::kXIRBinaryNode &&
         base::SameText(static_cast<const zeb::IXIRBinaryOperatorNode&>(node).Operator().Name(),
                        name);
}

// Accepts null and gives null for anything but a constant, so callers need a single test. The
// pointer belongs to the parser's tree.
const zeb::IXIRConstantNode* GridCondConstant(const zeb::IXIRNode* node) {
  if (!node) return nullptr;
  const zeb::IXIRNode& inner = GridCondUnwrap(*node);
  return inner.Kind() == zeb::kXIRConstantNode ? static_cast<const zeb::IXIRConstantNode*>(&inner)
                                               : nullptr;
}

// A text without one level of double quotes and then one of single quotes.
std::string GridCondDequote(std::string text) {
  // The order of the quotes matters: a double-quoted text holding 'a' loses both pairs, while a
  // single-quoted text holding "a" keeps its inner double quotes. The size test stops a lone quote
  // from counting as both ends.
  for (char quote : {'"', '\''})
    if (text.size() >= 2 && text.front() == quote && text.back() == quote)
      text = text.substr(1, text.size() - 2);
  return text;
}

// The format must have exactly one text placeholder. Being noreturn, it lets callers go on as if
// the tested value were good.
[[noreturn]] void GridCondFail(std::string_view format, std::string_view text) {
  throw base::Exception(base::Format(format, {text}));
}

}  // namespace

// "= #Price" is trimmed, loses "=", is trimmed again and loses "#", giving "Price". A display
// expression of just "=" comes out empty, so the edit field's name is used instead.
std::string GridColumnExpression(const grids::TZEBCustomFieldSetting& column) {
  std::string text = base::Trim(column.GetDisplayExpr());
  if (!text.empty() && text[0] == '=') text = base::Trim(text.substr(1));
  text = GridCondStripSign(text);
  if (text.empty()) text = GridCondStripSign(base::Trim(column.GetEditFieldName()));
  return text;
}

// Tries the expression as a direct field name first, then as a path. In the second case the field
// comes from the schema the path ends in, so it may belong to another table than the source. Null
// means no single field was found.
std::shared_ptr<zeb::IZEBFieldSchema> GridColumnFieldSchema(
    const grids::TZEBCustomFieldSetting& column, const std::shared_ptr<zeb::IZEBTable>& source) {
  const std::string expr = GridColumnExpression(column);
  if (expr.empty() || !source) return nullptr;
  if (auto schema = source->Schema())
    if (auto field = schema->Fields().Find(expr)) return field;
  std::shared_ptr<zeb::IZEBVarInfo> info = source->FindVarInfo(expr);
  if (!info || !info->IsValid() || !info->TableSchema()) return nullptr;
  return info->TableSchema()->Fields().Find(info->FieldName());
}

// Sources are tried from most to least certain: the field's own type, the type the column has
// already worked out, then a compilation against the source. Zero stands for unknown, including a
// failed compilation, and makes BuildFilter return no filter for a plain value.
int GridColumnDataType(const grids::TZEBCustomFieldSetting& column,
                       const std::shared_ptr<zeb::IZEBTable>& source,
                       const std::shared_ptr<zeb::IZEBFieldSchema>& field) {
  if (field) return zeb::ZEBUtils::FieldDataTypeToExprType(static_cast<int>(field->DataType()));
  if (!column.IsDesigning() && column.DisplayParser()) return column.GetResultType();
  const std::string expr = GridColumnExpression(column);
  if (!source || expr.empty()) return 0;
  zeb::TZEBCompileResult compiled = source->CompileFieldPath(expr);
  return compiled.Error ? 0 : compiled.DataType;
}

// --- the condition parser -------------------------------------------------------------------

TZEBDBGridQueryCondParser::TZEBDBGridQueryCondParser(const grids::TZEBCustomFieldSetting& column,
                                                     std::shared_ptr<zeb::IZEBTable> source,
                                                     const std::string& text, bool originNames)
    : FColumn(column),
      FSource(std::move(source)),
      FText(base::Trim(text)),
      FOriginNames(originNames) {
  // The parser of the default engine; the condition itself is parsed only in its "@" form.
  Create(nullptr, "");
  // The schema has to be found before the enumeration flag and the data type, since both are
  // derived from it.
  FFieldSchema = GridColumnFieldSchema(column, FSource);
  FIsEnum = FFieldSchema && FFieldSchema->Kind() == zeb::TZEBFieldKind::fkEnum;
  const std::string expr = GridColumnExpression(column);
  // Only origin names call for a rewrite; otherwise the column's expression goes into the filter
  // as it is.
  if (FOriginNames)
    TZEBCalcExprTransfer::Rewrite(expr, "", FFieldExpr, FOriginNames, FSource);
  else
    FFieldExpr = expr;
  FDataType = GridColumnDataType(column, FSource, FFieldSchema);
}

void TZEBDBGridQueryCondParser::Compile(const std::string&, std::int32_t, std::int32_t,
                                        const zeb::TXIRTypeCallback&) {
  // Nothing to compile when made: the "@" form is parsed on demand.
}

// An "@" anywhere in the text makes it an expression, even inside a quoted string.
bool TZEBDBGridQueryCondParser::IsAtForm() const {
  return FText.find('@') != std::string::npos;
}

// Gives "@" the column's type during parsing, which lets the result type of the whole condition be
// worked out. Other names are left untyped here. The tree in FParser is replaced, so each reader
// calls this before using Root or Print.
void TZEBDBGridQueryCondParser::ParseAtForm() {
  const int type = FDataType;
  FParser->Parse(FText, [type](zeb::IXIRIdentifierNode& node, int& dataType) {
    if (node.Name() == "@") dataType = type;
  });
}

std::string TZEBDBGridQueryCondParser::PrintAtForm() {
  ParseAtForm();
  // The parentheses keep the column's expression together: with "A + B" as the column, "@ * 2"
  // must become "(A + B) * 2", not "A + B * 2".
  const std::string field = "(" + FFieldExpr + ")";
  return FParser->Print([&field](zeb::IXIRNode& node, std::string& text) {
    if (node.Kind() == zeb::kXIRIdentifierNode && node.Text() == "@") text = field;
  });
}

// An empty text means no filter. The "@" form is tested before the type, so an expression works
// for types that have no plain form in the switch.
std::string TZEBDBGridQueryCondParser::BuildFilter() {
  if (FText.empty()) return {};
  if (IsAtForm()) return PrintAtForm();
  switch (zeb::XIRBaseType(FDataType)) {
    case 10: {
      if (FIsEnum) {
        std::vector<int> values;
        // EnumValues takes its comma-list branch here, because "@" texts have already returned.
        if (!EnumValues(values)) GridCondFail("查询条件非法，[%s]不是合法的枚举", FText);
        // One name gives "F = 2", several give "F In [1,3]"; the values are the numbers behind the
        // names, in the order typed.
        if (values.size() == 1) return base::Format("%s = %d", {FFieldExpr, values[0]});
        std::string list;
        for (int value : values) list += (list.empty() ? "" : ",") + std::to_string(value);
        return base::Format("%s In [%s]", {FFieldExpr, list});
      }
      // The text is put into the filter as typed, so this test is what limits it to an integer
      // literal.
      if (!base::IsInteger(FText)) GridCondFail("查询条件非法，[%s]不是合法的整数", FText);
      return base::Format("%s = %s", {FFieldExpr, FText});
    }
    case 11:
      if (!base::IsNumeric(FText)) GridCondFail("查询条件非法，[%s]不是合法的数字", FText);
      return base::Format("%s = %s", {FFieldExpr, FText});
    case 12:
      // A plain text matches when it occurs anywhere in the column; an exact match needs the "@ =
      // ..." form.
      return base::Format("Pos(%s, %s) > 0", {zeb::QuoteText(FText), FFieldExpr});
    case 13:
      if (FText == "是" || base::SameText(FText, "True")) return FFieldExpr;
      if (FText == "否" || base::SameText(FText, "False"))
        return base::Format("NOT (%s)", {FFieldExpr});
      return {};
    case 14: {
      // Quotes are removed before the date test and a fresh pair is added in the filter, so a date
      // may be typed with or without them.
      const std::string date = GridCondDequote(FText);
      if (!base::ChsStrToDateTime(date))
        GridCondFail("查询条件非法，[%s]不是合法的时间日期", FText);
      return base::Format("%s = \"%s\"", {FFieldExpr, date});
    }
    default:
      return {};
  }
}

// Reads a comma list of names or an "@" comparison into enumeration numbers. On false the vector
// may already hold names accepted before the bad one, so use it only when the result is true.
bool TZEBDBGridQueryCondParser::EnumValues(std::vector<int>& values) {
  values.clear();
  if (FText.empty()) return false;
  if (!IsAtForm()) {
    if (!FFieldSchema) return false;
    for (const std::string& part : base::SplitString(FText, ',')) {
      const int value = FFieldSchema->EnumValueOf(base::Trim(part));
      // One unknown name rejects the whole list, rather than filtering by the names that did
      // match.
      if (value == -1) return false;
      values.push_back(value);
    }
    return true;
  }
  ParseAtForm();
  if (!FParser->Root()) return false;
  const zeb::IXIRNode& root = GridCondUnwrap(*FParser->Root());
  if (root.Kind() != zeb::kXIRBinaryNode) return false;
  const auto& binary = static_cast<const zeb::IXIRBinaryOperatorNode&>(root);
  // Only a constant on the right is understood, so "3 = @" names no values here although it can
  // still serve as a filter.
  const zeb::IXIRConstantNode* right = GridCondConstant(binary.Right());
  if (!right) return false;
  // An equality must carry a single integer and "in" an integer list; "@ in [1,3]" gives 1 and 3.
  // Other operators leave the vector empty, which ends in false.
  if (GridCondIsBinary(root, "=") && right->DataType() == 10) {
    values.push_back(static_cast<int>(right->IntegerValue()));
  } else if (GridCondIsBinary(root, "in") && right->DataType() == 20) {
    if (auto list = right->ListValue())
      for (int i = 0; i < list->ItemCount(); ++i)
        if (!list->ItemIsNull(i)) values.push_back(base::StrToInt(list->ItemAsString(i)));
  }
  return !values.empty();
}

// The text counterpart of EnumValues, with no plain-value branch: the text is parsed as an
// expression in each case. "@ In ['a','b']" gives a and b, and null list items are skipped.
bool TZEBDBGridQueryCondParser::StringValues(std::vector<std::string>& values) {
  values.clear();
  if (FText.empty()) return false;
  ParseAtForm();
  if (!FParser->Root()) return false;
  const zeb::IXIRNode& root = GridCondUnwrap(*FParser->Root());
  if (root.Kind() != zeb::kXIRBinaryNode) return false;
  const auto& binary = static_cast<const zeb::IXIRBinaryOperatorNode&>(root);
  const zeb::IXIRConstantNode* right = GridCondConstant(binary.Right());
  if (!right) return false;
  if (GridCondIsBinary(root, "=") && right->DataType() == 12) {
    values.push_back(right->ValueText());
  } else if (GridCondIsBinary(root, "in") && right->DataType() == 22) {
    if (auto list = right->ListValue())
      for (int i = 0; i < list->ItemCount(); ++i)
        if (!list->ItemIsNull(i)) values.push_back(list->ItemAsString(i));
  }
  return !values.empty();
}

void TZEBDBGridQueryCondParser::CheckCondition(const grids::TZEBCustomFieldSetting& column,
                                               std::shared_ptr<zeb::IZEBTable> source,
                                               const std::string& text, bool originNames) {
  TZEBDBGridQueryCondParser parser(column, std::move(source), text, originNames);
  // Plain values pass unchecked here; whether they fit the column's type comes out in BuildFilter.
  if (!parser.IsAtForm()) return;
  parser.ParseAtForm();
  // An empty tree counts as type 0 and so is refused. "@ >= 3" gives a Boolean and passes, "@ + 1"
  // on a number does not.
  const int type = parser.FParser->Root() ? parser.FParser->Root()->DataType() : 0;
  if (type != 13 && type != 33) throw base::Exception("输入非法，结果不是布尔类型");
}

std::string TZEBDBGridQueryCondParser::GetFilterText(const grids::TZEBCustomFieldSetting& column,
                                                     std::shared_ptr<zeb::IZEBTable> source,
                                                     const std::string& text, bool originNames) {
  TZEBDBGridQueryCondParser parser(column, std::move(source), text, originNames);
  return parser.BuildFilter();
}

bool TZEBDBGridQueryCondParser::GetEnumValues(const grids::TZEBCustomFieldSetting& column,
                                              std::shared_ptr<zeb::IZEBTable> source,
                                              std::vector<int>& values, const std::string& text,
                                              bool originNames) {
  TZEBDBGridQueryCondParser parser(column, std::move(source), text, originNames);
  return parser.EnumValues(values);
}

bool TZEBDBGridQueryCondParser::GetStringValues(const grids::TZEBCustomFieldSetting& column,
                                                std::shared_ptr<zeb::IZEBTable> source,
                                                std::vector<std::string>& values,
                                                const std::string& text, bool originNames) {
  TZEBDBGridQueryCondParser parser(column, std::move(source), text, originNames);
  return parser.StringValues(values);
}

// The upper bound comes before the lower one in the parameter list; both are TDateTime, so the
// compiler will not notice a swap.
bool TZEBDBGridQueryCondParser::GetDateRange(const grids::TZEBCustomFieldSetting& column,
                                             std::shared_ptr<zeb::IZEBTable> source,
                                             base::TDateTime& toDate, base::TDateTime& fromDate,
                                             const std::string& text, bool originNames) {
  // Both bounds are cleared before anything can fail, so the caller never reads old values.
  fromDate = 0;
  toDate = 0;
  TZEBDBGridQueryCondParser parser(column, std::move(source), text, originNames);
  if (parser.FText.empty()) return false;
  parser.ParseAtForm();
  // Takes a bound from one comparison and silently ignores what it does not know: another
  // operator, a right side that is no constant, or a constant that is no date. Strict "<" and ">"
  // therefore set no bound.
  auto take = [&](const zeb::IXIRNode& node) {
    if (node.Kind() != zeb::kXIRBinaryNode) return;
    const auto* right =
        GridCondConstant(static_cast<const zeb::IXIRBinaryOperatorNode&>(node).Right());
    if (!right) return;
    std::optional<base::TDateTime> date = base::ChsStrToDateTime(right->ValueText());
    if (!date) return;
    if (GridCondIsBinary(node, ">="))
      fromDate = *date;
    else if (GridCondIsBinary(node, "<="))
      toDate = *date;
  };
  if (!parser.FParser->Root()) return false;
  const zeb::IXIRNode& root = GridCondUnwrap(*parser.FParser->Root());
  // Only the topmost "and" is opened, with the parentheses around either side removed; this
  // matches the two-part text that the query dialog writes.
  if (GridCondIsBinary(root, "and")) {
    const auto& binary = static_cast<const zeb::IXIRBinaryOperatorNode&>(root);
    take(GridCondUnwrap(*binary.Left()));
    take(GridCondUnwrap(*binary.Right()));
  } else {
    take(root);
  }
  return fromDate != 0 || toDate != 0;
}

bool TZEBDBGridQueryCondParser::GetBooleanState(int& state, const std::string& text) {
  const std::string trimmed = base::Trim(text);
  if (trimmed.empty())
    state = 2;
  else if (base::StartsText("NOT", trimmed))
    state = 1;
  else
    state = 0;
  return true;
}

// --- the calculated-expression rewriter -----------------------------------------------------

TZEBCalcExprTransfer::TZEBCalcExprTransfer(std::string text, std::string prefix,
                                           std::shared_ptr<zeb::IZEBTable> source, bool originNames)
    : FText(std::move(text)),
      FPrefix(std::move(prefix)),
      FSource(std::move(source)),
      FOriginNames(originNames) {
  // Uses the member because the parameter has already been moved from. The tree must exist before
  // either print method runs.
  Create(nullptr, FText);
}

void TZEBCalcExprTransfer::Compile(const std::string& text, std::int32_t, std::int32_t,
                                   const zeb::TXIRTypeCallback&) {
  // Only the names are rewritten: the text is parsed without binding them.
  FParser->Parse(text);
}

// Prints the expression with its names made relative to the source table. The callback replaces
// the text of identifiers only; a name that does not resolve to a field stays as written. Macros
// and grid variables also stay, but clear FOk.
std::string TZEBCalcExprTransfer::PrintRelative() {
  return FParser->Print([this](zeb::IXIRNode& node, std::string& text) {
    if (node.Kind() != zeb::kXIRIdentifierNode) return;
    const std::string name = static_cast<zeb::IXIRIdentifierNode&>(node).Name();
    if (GridCondIsMacro(name) || GridCondIsGridVariable(name)) {
      FOk = false;
      return;
    }
    TYOLTransferContext context;
    TYOLVarInfo info;
    ResolveVarInfo(context, FSource, name, info);
    if (!info.Valid || info.FieldIndex < 0 || !info.TableSchema) return;
    auto field = info.TableSchema->Fields().Item(info.FieldIndex);
    const bool calculated = field->Kind() == zeb::TZEBFieldKind::fkCalc;
    std::shared_ptr<zeb::IZEBTable> fieldTable = info.TableSchema->Table();
    if (!info.RefPath.empty()) {
      if (FSource && info.TableSchema.get() == FSource->Schema().get()) return;
      std::string path = GridCondHopPath(info);
      // The outer path goes in front, so prefix "~Up" and hop "Ref" to field Qty give
      // "~Up.~Ref.Qty".
      if (!FPrefix.empty()) path = FPrefix + "." + path;
      if (calculated)
        Rewrite(field->Props().CalcExpr, path, text, FOriginNames, fieldTable);
      else
        text = path + "." + field->Name();
      return;
    }
    if (calculated)
      Rewrite(field->Props().CalcExpr, FPrefix, text, FOriginNames, fieldTable);
    else
      text = FPrefix.empty() ? field->Name() : FPrefix + "." + field->Name();
  });
}

// Swaps each resolved name for its origin name, with hops in front. Unlike PrintRelative, it
// leaves macros alone without clearing FOk, does not expand calculated fields and does not use
// FPrefix.
std::string TZEBCalcExprTransfer::PrintOriginNames() {
  return FParser->Print([this](zeb::IXIRNode& node, std::string& text) {
    if (node.Kind() != zeb::kXIRIdentifierNode) return;
    const std::string name = static_cast<zeb::IXIRIdentifierNode&>(node).Name();
    if (GridCondIsGridVariable(name)) {
      FOk = false;
      return;
    }
    if (GridCondIsMacro(name)) return;
    TYOLTransferContext context;
    TYOLVarInfo info;
    ResolveVarInfo(context, FSource, name, info);
    if (!info.Valid || info.FieldIndex < 0 || !info.TableSchema) return;
    const std::string origin =
        GridCondOriginName(*info.TableSchema->Fields().Item(info.FieldIndex));
    text = info.RefPath.empty() ? origin : GridCondHopPath(info) + "." + origin;
  });
}

bool TZEBCalcExprTransfer::CanFilter(const grids::TZEBCustomFieldSetting& column,
                                     std::shared_ptr<zeb::IZEBTable> source, bool originNames) {
  // Origin names are accepted before the column's expression is even read.
  if (originNames) return true;
  try {
    const std::string expr = GridColumnExpression(column);
    if (expr.empty()) return false;
    TZEBCalcExprTransfer transfer(expr, "", std::move(source), false);
    // The printed text is thrown away; the call is needed because it is what sets the flag that Ok
    // returns.
    transfer.PrintRelative();
    return transfer.Ok();
  } catch (const std::exception&) {
    // An expression that cannot be parsed or resolved makes the column unfilterable instead of
    // disturbing the grid.
    return false;
  }
}

void TZEBCalcExprTransfer::Rewrite(const std::string& text, const std::string& prefix,
                                   std::string& result, bool originNames,
                                   std::shared_ptr<zeb::IZEBTable> source) {
  TZEBCalcExprTransfer transfer(text, prefix, std::move(source), originNames);
  // The result is assigned last, so it keeps its old content when parsing or printing throws.
  result = originNames ? transfer.PrintOriginNames() : transfer.PrintRelative();
}

// --- the grids' hook ---------------------------------------------------------------------------

void TYOLGridQueryCondition::CheckCondition(const grids::TZEBCustomFieldSetting& column,
                                            const std::string& text) const {
  TZEBDBGridQueryCondParser::CheckCondition(column, column.GetTable(), text, false);
}

std::string TYOLGridQueryCondition::GetFilterText(const grids::TZEBCustomFieldSetting& column,
                                                  const std::string& text) const {
  // The hook passes false for origin names, so filters name the fields as the grid's table knows
  // them.
  return TZEBDBGridQueryCondParser::GetFilterText(column, column.GetTable(), text, false);
}

// Also passes false, which means the column's expression is really examined here.
bool TYOLGridQueryCondition::CanFilter(const grids::TZEBCustomFieldSetting& column) const {
  return TZEBCalcExprTransfer::CanFilter(column, column.GetTable(), false);
}

}  // namespace query
