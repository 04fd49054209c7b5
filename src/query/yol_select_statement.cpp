/*
 * Reads, prints, checks and rewrites Select statements, including unions, joins and Selects nested
 * in FROM or JOIN. Parse works in two passes: CreateHeaderTokens marks the clause words with their
 * script positions, then ParseBlocks cuts the text between the marks and fills one block per
 * SELECT. Nested Selects go through Parse again, under a depth limit counted per thread. Calls
 * such as Check, CollectVariables or ApplyConstants walk the resulting tree, each object passing
 * the call on to its children. Initialize creates those children and has to run first.
 */
#include "query/yol_select_statement.h"

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"
#include "query/yol_scan.h"

namespace query {

namespace {

// A group in parentheses comes back as one token, so clause words and commas inside a nested
// Select or a function call are not seen at the outer level. The clause search below depends on
// this.
zeb::TMirokTextParser SelectTokenizer(std::string_view text) {
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(true);
  parser.SetBracketsAsToken(true);
  parser.SetSkipComments(true);
  return parser;
}

// Unlike YOLScan::Tokens, this list has no end-of-text token: blank text or text of comments alone
// gives an empty list, so callers test the size before they index.
std::vector<YOLScan::TToken> SelectTokens(std::string_view text) {
  std::vector<YOLScan::TToken> tokens;
  zeb::TMirokTextParser parser = SelectTokenizer(text);
  for (parser.NextToken(); parser.GetTokenKind() != zeb::TTokenKind::EndOfText;
       parser.NextToken()) {
    tokens.push_back(
        {parser.GetTokenKind(), parser.GetToken(), parser.GetTokenStart(), parser.GetTokenEnd()});
  }
  return tokens;
}

bool SelectTokIsWord(const std::vector<YOLScan::TToken>& tokens, std::size_t i,
                     std::string_view word) {
  // An index behind the last token counts as no match, which lets callers look ahead with i + 1 or
  // i + 2 without testing the size.
  return i < tokens.size() && tokens[i].Kind == zeb::TTokenKind::Word &&
         base::SameText(tokens[i].Text, word);
}

bool SelectTokIsAnyWord(const std::vector<YOLScan::TToken>& tokens, std::size_t i,
                        std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return SelectTokIsWord(tokens, i, word); });
}

// The inside of a text that is exactly one closed parenthesised group, with the 1-based
// position of its first character; false otherwise.
bool SelectGroupInside(std::string_view text, std::string_view& inside, int& insideStart) {
  zeb::TMirokTextParser parser = SelectTokenizer(text);
  parser.NextToken();
  if (parser.GetTokenKind() != zeb::TTokenKind::Parentheses) return false;
  // Both ends are 1-based and include the brackets. For (A) open is 1 and close is 3, so the slice
  // from 2 up to 3 is A and insideStart is 2.
  const int open = parser.GetTokenStart();
  const int close = parser.GetTokenEnd();
  // A group that the text leaves open must not pass, since the slice below takes the last
  // character for the closing bracket.
  if (text[static_cast<std::size_t>(close - 1)] != ')') return false;
  parser.NextToken();
  if (parser.GetTokenKind() != zeb::TTokenKind::EndOfText) return false;
  inside = YOLScan::Slice(text, open + 1, close);
  insideStart = open + 1;
  return true;
}

// Helps to turn the start of an untrimmed slice into the position of its first visible character;
// codes below 33 are the blank and the control characters.
int SelectLeadingBlanks(std::string_view text) {
  int count = 0;
  while (count < static_cast<int>(text.size()) &&
         static_cast<unsigned char>(text[static_cast<std::size_t>(count)]) < 33) {
    ++count;
  }
  return count;
}

// How deep Select statements are being parsed inside each other on this thread: a derived
// table, a join or a union of nested selects must not run the parser off its stack.
thread_local int gSelectParseDepth = 0;

struct TSelectDepthGuard {
  explicit TSelectDepthGuard(int position) {
    // Tested before the increment: when this raises, the destructor does not run and the counter
    // is still right. At kYOLMaxNesting - 1 one more level gets in, and the next is refused.
    if (gSelectParseDepth >= kYOLMaxNesting)
      YOLParser::RaiseErrorFmt("语句嵌套过深，最多%d层", {kYOLMaxNesting}, position);
    ++gSelectParseDepth;
  }
  // Runs on an exception too, so a failed parse leaves no levels behind for the next one on this
  // thread.
  ~TSelectDepthGuard() { --gSelectParseDepth; }
  TSelectDepthGuard(const TSelectDepthGuard&) = delete;
  TSelectDepthGuard& operator=(const TSelectDepthGuard&) = delete;
};

// A select item that reads a variable instead of naming a column: "@v := expression".
bool SelectIsAssignment(const TYOLSelectField& field) {
  if (!field.FieldName().empty()) return false;
  const std::vector<YOLScan::TToken> tokens = SelectTokens(field.Expr().Text());
  // The tokenizer gives := as two tokens: @v := A + 1 starts with @v, then a colon, then an equals
  // sign.
  return tokens.size() >= 3 && tokens[0].Kind == zeb::TTokenKind::Word &&
         tokens[0].Text.starts_with('@') && tokens[1].Text == ":" && tokens[2].Text == "=";
}

void SelectForgetPositions(TYOLMapInfos* map, const TYOLSelectFields& fields) {
  // Has to run before the fields are cleared, as the entries are found through the field objects;
  // entries left behind would belong to fields the block no longer has.
  if (!map) return;
  for (int i = 0; i < fields.Count(); ++i) {
    map->Remove(fields.Field(i)->Expr());
    map->Remove(*fields.Field(i));
  }
}

void SelectRaiseExists(const std::string& what, int position) {
  YOLParser::RaiseErrorFmt("%s子句已存在", {what}, position);
}

}  // namespace

// ---- select field --------------------------------------------------------------------------

void TYOLSelectField::CheckFieldName(std::string_view name, int position) const {
  const std::string trimmed = base::Trim(name);
  if (trimmed.empty()) return;
  const std::vector<YOLScan::TToken> tokens = SelectTokens(name);
  if (tokens.empty()) return;
  if (tokens[0].Text == "*") {
    YOLParser::CheckFieldName(this, name, position, true);
    return;
  }
  // The dot stays with the table word, so T.* is read as "T." and then the star. At position 10
  // the table T is checked at 10 and the star at 12.
  if (tokens.size() > 1 && tokens[0].Kind == zeb::TTokenKind::Word &&
      tokens[0].Text.ends_with('.') && tokens[1].Text == "*") {
    const std::string table = tokens[0].Text.substr(0, tokens[0].Text.size() - 1);
    YOLParser::CheckTableName(table, position + tokens[0].Start - 1, true, false, false, false);
    YOLParser::CheckFieldName(this, YOLScan::Slice(name, tokens[1].Start, int(name.size()) + 1),
                              position + tokens[1].Start - 1, true);
    return;
  }
  YOLParser::CheckFieldName(this, name, position, false);
}

void TYOLSelectField::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLField::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> tokens = SelectTokens(text);
  // Looks for the first AS outside parentheses; one in a call such as CAST(A AS INT) is hidden
  // inside the group token. If there is none, as ends up equal to the list size.
  std::size_t as = 0;
  while (as < tokens.size() && !SelectTokIsWord(tokens, as, "As")) ++as;
  std::string name;
  std::string expr;
  std::string source;
  int namePosition = offset + SelectLeadingBlanks(text);
  if (as < tokens.size()) {
    // Slice leaves out its end position, so the AS is not taken along. For A+1 AS B at offset 1,
    // AS starts at 5 and B at 8, which gives the expression A+1, the name B and the name position
    // 8.
    expr = base::Trim(YOLScan::Slice(text, 1, tokens[as].Start));
    if (const auto path = YOLParser::ParseFieldPath(expr)) source = *path;
    if (as + 1 < tokens.size()) {
      name = base::Trim(YOLScan::Slice(text, tokens[as + 1].Start, int(text.size()) + 1));
      namePosition = offset + tokens[as + 1].Start - 1;
    } else {
      namePosition = offset + tokens[as].End;
    }
    SetPosition(map, "FieldName", namePosition);
  } else {
    const std::string whole = base::Trim(text);
    // A plain field path fills all three values; with source and name equal, GetText later prints
    // the expression without an AS.
    if (const auto path = YOLParser::ParseFieldPath(whole)) {
      source = *path;
      name = *path;
      expr = whole;
    } else {
      name = whole;
    }
  }
  // Text without AS that is neither a field name nor a star form is an expression: A + 1 moves
  // from name to expr, and the item has no name. A filled expr stops this test, so a name given by
  // AS stays a name.
  if (expr.empty() && !YOLParser::NameError(name, YOLParser::kWhatField).empty() &&
      !YOLParser::IsAllFieldsForm(name)) {
    expr = name;
    name.clear();
  }
  CheckFieldName(name, namePosition);
  SetFieldName(name);
  SetSourceFieldName(source);
  const int exprStart = offset + SelectLeadingBlanks(text);
  Expr().Parse(expr, map, exprStart);
}

std::string TYOLSelectField::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  const std::string& expr = Expr().Text();
  if (expr.empty()) return indentText + FieldName();
  if (FieldName().empty()) return indentText + expr;
  if (base::SameText(SourceFieldName(), FieldName())) return indentText + expr;
  return indentText + expr + " AS " + FieldName();
}

void TYOLSelectFields::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  ParseItems(text, map, &YOLClassOf<TYOLSelectField>, offset);
}

std::string TYOLSelectFields::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  if (Count() == 0) return indentText;
  constexpr int kLineLimit = 100;
  std::string text = Item(0)->GetText(indent);
  int running = YOLParser::TextWidth(text);
  for (int i = 1; i < Count(); ++i) {
    const std::string item = Item(i)->GetText(0);
    const int width = YOLParser::TextWidth(item);
    // An item for which IsRenamedExpression holds stands on a line alone: the test of this item
    // breaks before it, the test of the previous one breaks after it.
    const bool ownLine = Field(i)->IsRenamedExpression() || Field(i - 1)->IsRenamedExpression();
    // The 2 is the comma and blank. With running at 90 an item of width 7 makes 99 and stays; one
    // of width 8 makes 100 and goes to a new line.
    if (!ownLine && running + 2 + width < kLineLimit) {
      text += ", " + item;
      running += 2 + width;
    } else {
      text += ",\r\n" + indentText + item;
      running = indent + width;
    }
  }
  return YOLParser::JoinShortLines(text, indent, 90);
}

// ---- joins ---------------------------------------------------------------------------------

TYOLSelectJoin::TYOLSelectJoin() = default;
TYOLSelectJoin::~TYOLSelectJoin() = default;

void TYOLSelectJoin::Initialize(TYOLMapInfos* map) {
  TYOLObject::Initialize(map);
  FOnCondition = Create<TYOLExprStatement>(this, {}, 0, map);
  FJoinSelect = Create<TYOLSelectStatement>(this, {}, 0, map);
}

void TYOLSelectJoin::SetTableText(std::string_view text) {
  const std::string trimmed = base::Trim(text);
  std::string_view inside;
  int insideStart = 0;
  // Setting one side empties the other, since Check refuses a join that has both a table name and
  // a Select.
  if (SelectGroupInside(trimmed, inside, insideStart)) {
    FTableName.clear();
    // Parsed without a map, so no positions are recorded for a Select set this way; ParseBlocks
    // calls JoinSelect().Parse with its map instead.
    FJoinSelect->Parse(inside, nullptr, 0);
  } else {
    FTableName = trimmed;
    FJoinSelect->Clear();
  }
}

void TYOLSelectJoin::SetAliasName(std::string_view name) {
  FAliasName = base::Trim(name);
}

void TYOLSelectJoin::CollectVariables(std::vector<std::string>& list) const {
  FJoinSelect->CollectVariables(list);
  FOnCondition->CollectVariables(list);
}

void TYOLSelectJoin::CollectFunctions(TYOLNameSet& names) const {
  FJoinSelect->CollectFunctions(names);
  FOnCondition->CollectFunctions(names);
}

void TYOLSelectJoin::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FJoinSelect->ApplyConstants(outerConsts, consts);
  FOnCondition->ApplyConstants(outerConsts, consts);
}

void TYOLSelectJoin::RenameVariables(const TYOLNameMap& nameMap) {
  FJoinSelect->RenameVariables(nameMap);
  FOnCondition->RenameVariables(nameMap);
}

bool TYOLSelectJoin::UsesMacros() const {
  return FJoinSelect->UsesMacros() || FOnCondition->UsesMacros();
}

std::string TYOLSelectJoin::GetText(int indent) const {
  static constexpr std::string_view kWords[] = {"INNER JOIN ", "LEFT JOIN ", "RIGHT JOIN ",
                                                "FULL JOIN ", "CROSS JOIN "};
  std::string text = zeb::ZEBUtils::Spaces(indent);
  // Kinds 0 to 4 index kWords in the order in which ParseBlocks assigns them; 5, a JOIN with no
  // side word, and larger values print plain JOIN.
  text += FJoinKind < 5 ? kWords[FJoinKind] : std::string_view("JOIN ");
  if (FJoinSelect->Blocks().Count() > 0) {
    text += "(\r\n" + FJoinSelect->GetText(indent + 2) + ")";
  } else {
    text += FTableName;
  }
  if (!FAliasName.empty()) text += " AS " + FAliasName;
  if (!FOnCondition->Text().empty()) text += " ON " + FOnCondition->Text();
  return text;
}

void TYOLSelectJoin::Check(const std::string& context, TYOLFunctionModel* model,
                           const TYOLMapInfos* map) const {
  // Exactly one of table name and Select has to be present. None and both raise the same error,
  // which quotes the join as GetText prints it.
  const bool hasSelect = FJoinSelect->Blocks().Count() > 0;
  if (!FTableName.empty()) {
    YOLParser::CheckTableName(FTableName, GetPosition(map, "TableName"), true, true, true, true);
    if (hasSelect) {
      YOLParser::RaiseErrorFmt("非法Join子句[%s]", {GetText(0)}, GetPosition(map));
    }
  } else if (!hasSelect) {
    YOLParser::RaiseErrorFmt("非法Join子句[%s]", {GetText(0)}, GetPosition(map));
  } else {
    FJoinSelect->Check(context, model, map);
  }
  if (!FAliasName.empty()) {
    YOLParser::CheckTableName(FAliasName, GetPosition(map, "AliasName"), true, false, false, false);
  }
  FOnCondition->Check(context, model, map);
}

void TYOLSelectJoin::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& join = dynamic_cast<const TYOLSelectJoin&>(source);
  TYOLObject::Assign(source);
  FTableName = join.FTableName;
  FAliasName = join.FAliasName;
  FJoinKind = join.FJoinKind;
  FOnCondition->Assign(*join.FOnCondition);
  FJoinSelect->Assign(*join.FJoinSelect);
}

void TYOLSelectJoin::Clear() {
  FTableName.clear();
  FAliasName.clear();
  FJoinKind = 0;
  if (FOnCondition) FOnCondition->Clear();
  if (FJoinSelect) FJoinSelect->Clear();
  TYOLObject::Clear();
}

// ---- order items ---------------------------------------------------------------------------

TYOLOrderBy::TYOLOrderBy() = default;
TYOLOrderBy::~TYOLOrderBy() = default;

void TYOLOrderBy::Initialize(TYOLMapInfos* map) {
  TYOLObject::Initialize(map);
  FExpr = Create<TYOLExprStatement>(this, {}, 0, map);
}

void TYOLOrderBy::CollectVariables(std::vector<std::string>& list) const {
  FExpr->CollectVariables(list);
}
void TYOLOrderBy::CollectFunctions(TYOLNameSet& names) const {
  FExpr->CollectFunctions(names);
}
void TYOLOrderBy::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FExpr->ApplyConstants(outerConsts, consts);
}
void TYOLOrderBy::RenameVariables(const TYOLNameMap& nameMap) {
  FExpr->RenameVariables(nameMap);
}
bool TYOLOrderBy::UsesMacros() const {
  return FExpr->UsesMacros();
}

void TYOLOrderBy::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObject::Parse(text, map, offset);
  // ASC and DESC are words of the language: like every keyword they are read in any case.
  const std::vector<YOLScan::TToken> tokens = SelectTokens(text);
  // The direction is looked for in the last token alone. An empty list gives 0 here, where a plain
  // minus 1 would wrap round to a huge unsigned index.
  const std::size_t last = tokens.size() - (tokens.empty() ? 0 : 1);
  if (!tokens.empty() && SelectTokIsAnyWord(tokens, last, {"ASC", "DESC"})) {
    FDesc = SelectTokIsWord(tokens, last, "DESC");
    // The slice stops before the direction word: A DESC gives the expression A with FDesc true, A
    // ASC gives A with false.
    FExpr->Parse(YOLScan::Slice(text, 1, tokens[last].Start), map, offset);
  } else {
    FDesc = false;
    FExpr->Parse(text, map, offset);
  }
}

std::string TYOLOrderBy::GetText(int indent) const {
  return FExpr->GetText(indent) + (FDesc ? " Desc" : "");
}

void TYOLOrderBy::Check(const std::string& context, TYOLFunctionModel* model,
                        const TYOLMapInfos* map) const {
  FExpr->Check(context, model, map);
}

void TYOLOrderBy::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& order = dynamic_cast<const TYOLOrderBy&>(source);
  TYOLObject::Assign(source);
  FExpr->Assign(*order.FExpr);
  FDesc = order.FDesc;
}

void TYOLOrderBy::Clear() {
  if (FExpr) FExpr->Clear();
  FDesc = false;
  TYOLObject::Clear();
}

void TYOLOrderBys::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  ParseItems(text, map, &YOLClassOf<TYOLOrderBy>, offset);
}

// ---- select block --------------------------------------------------------------------------

TYOLSelectBlock::TYOLSelectBlock() = default;
TYOLSelectBlock::~TYOLSelectBlock() = default;

// Trimmed, as in the setters below, because an empty string is how the block says that a clause is
// absent; blanks alone would count as a clause.
void TYOLSelectBlock::SetTableName(std::string_view name) {
  FTableName = base::Trim(name);
}
void TYOLSelectBlock::SetAliasName(std::string_view name) {
  FAliasName = base::Trim(name);
}
void TYOLSelectBlock::SetTop(std::string_view top) {
  FTop = base::Trim(top);
}
void TYOLSelectBlock::SetInto(std::string_view into) {
  FInto = base::Trim(into);
}

void TYOLSelectBlock::Initialize(TYOLMapInfos* map) {
  TYOLObject::Initialize(map);
  FFields = Create<TYOLSelectFields>(this, {}, 0, map);
  FAssignments = Create<TYOLAssignVarStatements>(this, {}, 0, map);
  // The nested statement creates just an empty block list in its own Initialize. Were it to create
  // a block, each block would create another statement and this would not end.
  FFromSelect = Create<TYOLSelectStatement>(this, {}, 0, map);
  FJoins = Create<TYOLSelectJoins>(this, {}, 0, map);
  FGroupBy = Create<TYOLExprStatements>(this, {}, 0, map);
  FOrderBy = Create<TYOLOrderBys>(this, {}, 0, map);
  FHaving = Create<TYOLExprStatement>(this, {}, 0, map);
  FWhere = Create<TYOLExprStatement>(this, {}, 0, map);
}

void TYOLSelectBlock::CollectVariables(std::vector<std::string>& list) const {
  // A table name that starts with @ is a variable, and it is kept as a string outside the child
  // objects, so it is added here. The same name may enter the list more than once.
  if (FTableName.starts_with('@')) list.push_back(FTableName);
  FFromSelect->CollectVariables(list);
  FJoins->CollectVariables(list);
  FWhere->CollectVariables(list);
  FHaving->CollectVariables(list);
  FAssignments->CollectVariables(list);
  FFields->CollectVariables(list);
  FGroupBy->CollectVariables(list);
  FOrderBy->CollectVariables(list);
}

void TYOLSelectBlock::CollectFunctions(TYOLNameSet& names) const {
  FFromSelect->CollectFunctions(names);
  FJoins->CollectFunctions(names);
  FWhere->CollectFunctions(names);
  FHaving->CollectFunctions(names);
  FAssignments->CollectFunctions(names);
  FFields->CollectFunctions(names);
  FGroupBy->CollectFunctions(names);
  FOrderBy->CollectFunctions(names);
}

void TYOLSelectBlock::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  // Constants in consts hide those of the same name in outerConsts. The whole table name is
  // replaced, not a part of it, and a name that is no constant stays as it is.
  const std::string* value = consts.Find(FTableName);
  if (!value) value = outerConsts.Find(FTableName);
  if (value) FTableName = base::Trim(*value);
  FFromSelect->ApplyConstants(outerConsts, consts);
  FJoins->ApplyConstants(outerConsts, consts);
  FWhere->ApplyConstants(outerConsts, consts);
  FHaving->ApplyConstants(outerConsts, consts);
  FAssignments->ApplyConstants(outerConsts, consts);
  FFields->ApplyConstants(outerConsts, consts);
  FGroupBy->ApplyConstants(outerConsts, consts);
  FOrderBy->ApplyConstants(outerConsts, consts);
}

void TYOLSelectBlock::RenameVariables(const TYOLNameMap& nameMap) {
  if (FTableName.starts_with('@')) {
    if (const std::string* renamed = nameMap.Find(FTableName)) FTableName = *renamed;
  }
  FFromSelect->RenameVariables(nameMap);
  FJoins->RenameVariables(nameMap);
  FWhere->RenameVariables(nameMap);
  FHaving->RenameVariables(nameMap);
  FAssignments->RenameVariables(nameMap);
  FFields->RenameVariables(nameMap);
  FGroupBy->RenameVariables(nameMap);
  FOrderBy->RenameVariables(nameMap);
}

bool TYOLSelectBlock::UsesMacros() const {
  return FWhere->UsesMacros() || FFields->UsesMacros() || FAssignments->UsesMacros() ||
         FHaving->UsesMacros() || FFromSelect->UsesMacros() || FJoins->UsesMacros() ||
         FGroupBy->UsesMacros() || FOrderBy->UsesMacros() || FTableName.starts_with('$');
}

std::string TYOLSelectBlock::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string text = indentText + "SELECT";
  if (FDistinct) text += " DISTINCT";
  if (!FTop.empty()) text += " TOP " + FTop;
  if (FAssignments->Count() == 0) {
    // Printed flat first to find out whether the fields fit on one line. A carriage return shows
    // that they were broken, and they are then printed again below SELECT with a deeper indent.
    const std::string flat = FFields->GetText(0);
    if (flat.find('\r') != std::string::npos) {
      text += "\r\n" + FFields->GetText(indent + 2);
    } else {
      text += " " + flat;
    }
  } else {
    for (int i = 0; i < FAssignments->Count(); ++i) {
      text += (i == 0 ? "\r\n" : ",\r\n") + FAssignments->Item(i)->GetText(indent + 2);
    }
  }
  if (!FInto.empty()) text += "\r\n" + indentText + "INTO " + FInto;
  // The sources are tried in order: nested Select, macro, table. ParseBlocks stores a macro
  // without its parentheses, so they are written again here.
  if (FFromSelect->Blocks().Count() > 0) {
    text += "\r\n" + indentText + "FROM (\r\n" + FFromSelect->GetText(indent + 2) + ")";
  } else if (FTableName.starts_with('$')) {
    text += "\r\n" + indentText + "FROM (" + FTableName + ")";
  } else if (!FTableName.empty()) {
    text += "\r\n" + indentText + "FROM " + FTableName;
  }
  if (!FAliasName.empty()) text += " AS " + FAliasName;
  for (int i = 0; i < FJoins->Count(); ++i) text += "\r\n" + FJoins->Item(i)->GetText(indent);
  if (!FWhere->Text().empty()) text += "\r\n" + indentText + "WHERE " + FWhere->Text();
  if (FGroupBy->Count() > 0) text += "\r\n" + indentText + "GROUP BY " + FGroupBy->GetText(0);
  if (FOrderBy->Count() > 0) text += "\r\n" + indentText + "ORDER BY " + FOrderBy->GetText(0);
  if (!FHaving->Text().empty()) text += "\r\n" + indentText + "HAVING " + FHaving->Text();
  return YOLParser::JoinShortLines(text, indent, 100);
}

void TYOLSelectBlock::Check(const std::string& context, TYOLFunctionModel* model,
                            const TYOLMapInfos* map) const {
  if (!FTableName.empty()) {
    YOLParser::CheckTableName(FTableName, GetPosition(map, "TableName"), true, true, true, true);
  }
  if (!FAliasName.empty()) {
    YOLParser::CheckTableName(FAliasName, GetPosition(map, "AliasName"), true, false, false, false);
  }
  if (!FTop.empty() && !base::IsInteger(FTop)) {
    YOLParser::CheckVariable(FTop, GetPosition(map, "Top"));
  }
  if (!FInto.empty()) {
    YOLParser::CheckTableName(FInto, GetPosition(map, "Into"), true, true, false, false);
  }
  if (FFromSelect->Blocks().Count() > 0) FFromSelect->Check(context, model, map);
  // A block has either assignments or fields: without assignments at least one field is required,
  // with them none is allowed.
  if (FAssignments->Count() == 0) {
    if (FFields->Count() == 0) YOLParser::RaiseError("Select语句缺字段定义", GetPosition(map));
    FFields->Check(context, model, map);
  } else {
    if (FFields->Count() > 0) {
      YOLParser::RaiseError("批量赋值的Select语句不允许定义字段", GetPosition(map));
    }
    FAssignments->Check(context, model, map);
  }
  FGroupBy->Check(context, model, map);
  FOrderBy->Check(context, model, map);
  FJoins->Check(context, model, map);
  FWhere->Check(context, model, map);
  FHaving->Check(context, model, map);
}

void TYOLSelectBlock::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& block = dynamic_cast<const TYOLSelectBlock&>(source);
  TYOLObject::Assign(source);
  FUnionAll = block.FUnionAll;
  FDistinct = block.FDistinct;
  FTableName = block.FTableName;
  FAliasName = block.FAliasName;
  FTop = block.FTop;
  FInto = block.FInto;
  FFields->Assign(*block.FFields);
  FAssignments->Assign(*block.FAssignments);
  FFromSelect->Assign(*block.FFromSelect);
  FJoins->Assign(*block.FJoins);
  FGroupBy->Assign(*block.FGroupBy);
  FOrderBy->Assign(*block.FOrderBy);
  FHaving->Assign(*block.FHaving);
  FWhere->Assign(*block.FWhere);
}

void TYOLSelectBlock::Clear() {
  FUnionAll = false;
  FDistinct = false;
  FTableName.clear();
  FAliasName.clear();
  FTop.clear();
  FInto.clear();
  // The list of base pointers lets children of different classes share one loop. They are null if
  // Initialize has not run, hence the test inside.
  for (TYOLObject* child : std::initializer_list<TYOLObject*>{
           FFields.get(), FAssignments.get(), FFromSelect.get(), FJoins.get(), FGroupBy.get(),
           FOrderBy.get(), FHaving.get(), FWhere.get()}) {
    if (child) child->Clear();
  }
  TYOLObject::Clear();
}

// ---- select statement ----------------------------------------------------------------------

TYOLSelectStatement::TYOLSelectStatement() = default;
TYOLSelectStatement::~TYOLSelectStatement() = default;

void TYOLSelectStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FBlocks = Create<TYOLSelectBlocks>(this, {}, 0, map);
}

void TYOLSelectStatement::AddBlock(std::unique_ptr<TYOLSelectBlock> block) {
  FBlocks->Add(std::move(block));
}

std::unique_ptr<TYOLTokens> TYOLSelectStatement::CreateHeaderTokens(std::string_view text,
                                                                    int offset) const {
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  const std::vector<YOLScan::TToken> toks = SelectTokens(header);
  // The first word has to be SELECT, so ParseBlocks can count on a first mark. For blank text,
  // where there is no token to point at, the error stands at offset.
  if (!SelectTokIsWord(toks, 0, "SELECT")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(header)},
                             offset + (toks.empty() ? 0 : toks[0].Start - 1));
  }
  auto tokens = std::make_unique<TYOLTokens>();
  // Turns a 1-based place in the text into a script position: with offset 100, place 1 is 100 and
  // place 7 is 106. The lambda local in ParseBlocks is the way back.
  auto abs = [offset](int local) { return offset + local - 1; };
  auto add = [&](std::size_t i) -> TYOLToken& {
    // End is the last character of the word, so End + 1 is where its clause text begins. Names are
    // stored in capitals, as the later comparisons are exact.
    return tokens->Add(base::UpperCase(toks[i].Text), abs(toks[i].Start), abs(toks[i].End + 1));
  };
  auto lastIs = [&](int back, std::string_view name) {
    const int index = tokens->Count() - back;
    return index >= 0 && tokens->Item(index).Name() == name;
  };
  // What cannot be an alias right behind a FROM or JOIN table.
  auto isClauseWord = [&](std::size_t i) {
    return toks[i].Text == ")" ||
           SelectTokIsAnyWord(toks, i,
                              {"WHERE", "AS", "INTO", "LEFT", "RIGHT", "FULL", "INNER", "CROSS",
                               "JOIN", "GROUP", "ORDER", "HAVING", "UNION", "ON", "SELECT"});
  };
  // Points into tokens while more marks are added, so that DISTINCT and TOP can move the start of
  // the field list. Adding a mark must therefore not move the earlier ones in memory.
  TYOLToken* select = nullptr;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].Kind != zeb::TTokenKind::Word || !YOLKeywords::IsSelectKeyword(toks[i].Text)) {
      continue;
    }
    const std::string word = base::UpperCase(toks[i].Text);
    if (word == "SELECT") {
      select = &add(i);
    } else if (word == "DISTINCT") {
      add(i);
      // The field list starts behind DISTINCT. ParseBlocks then passes over the DISTINCT mark,
      // since that mark begins before the moved start.
      if (select) select->SetTextPos(abs(toks[i].End + 1));
    } else if (word == "TOP") {
      add(i);
      if (i + 1 < toks.size()) {
        // The count is stepped over and is not part of the field list. In SELECT TOP 10 A FROM T
        // at offset 1 the list start moves from 7 to 14, so the field text is A.
        ++i;
        if (select) select->SetTextPos(abs(toks[i].End + 1));
      }
    } else if (word == "ORDER" || word == "GROUP") {
      if (SelectTokIsWord(toks, i + 1, "BY")) {
        add(i);
        add(++i);
        // The first token of the clause is stepped over here and in several branches below, so a
        // name spelled like a keyword is not taken for one there.
        if (i + 1 < toks.size()) ++i;
      }
    } else if (word == "UNION") {
      if (SelectTokIsWord(toks, i + 1, "ALL")) {
        add(i);
        add(++i);
      } else {
        // Recorded whatever follows, so a UNION that ends the text or leads nowhere is
        // reported as such instead of being read as part of a table name.
        add(i);
      }
    } else if (word == "FROM" || word == "JOIN") {
      add(i);
      if (i + 1 < toks.size()) ++i;
      if (i + 1 < toks.size() && toks[i + 1].Kind == zeb::TTokenKind::Parentheses) ++i;
      // A table followed by a word of its own: the alias without AS. A JOIN without ON is
      // ended by the clause words too, so CROSS JOIN T WHERE ... keeps its WHERE, and a
      // SELECT is never an alias, so a missing UNION is reported as missing.
      if (i + 1 < toks.size() && !isClauseWord(i + 1)) {
        ++i;
        // This mark has no word of its own: start and text position are both the alias, so the
        // FROM clause ends there and the alias becomes the clause text. In SELECT A FROM T X at
        // offset 1 both are 17.
        tokens->Add("AS", abs(toks[i].Start), abs(toks[i].Start));
      }
    } else if (word == "INTO" || word == "WHERE" || word == "HAVING") {
      add(i);
      if (i + 1 < toks.size()) ++i;
    } else if (word == "ON") {
      // ON belongs to the join just read, with or without an alias; elsewhere the word gets no
      // mark.
      if (lastIs(1, "JOIN") || (lastIs(1, "AS") && lastIs(2, "JOIN"))) {
        add(i);
        if (i + 1 < toks.size()) ++i;
      }
    } else if (word == "AS") {
      // An AS in the field list finds SELECT, DISTINCT or TOP as the latest mark and is passed
      // over; TYOLSelectField::Parse deals with it later.
      if (lastIs(1, "FROM") || lastIs(1, "JOIN")) {
        add(i);
        if (i + 1 < toks.size()) ++i;
      }
    } else if (word == "INNER" || word == "CROSS") {
      // The mark also ends the clause before it: without one, the word INNER would be read as part
      // of the previous table, alias or ON text.
      if (SelectTokIsWord(toks, i + 1, "JOIN")) add(i);
    } else if (word == "LEFT" || word == "RIGHT" || word == "FULL") {
      if (SelectTokIsWord(toks, i + 1, "JOIN")) {
        add(i);
      } else if (SelectTokIsWord(toks, i + 1, "OUTER") && SelectTokIsWord(toks, i + 2, "JOIN")) {
        add(i);
        // OUTER is stepped over without a mark, so JOIN directly follows LEFT, RIGHT or FULL in
        // the list, which is how ParseBlocks finds the join kind.
        ++i;
      }
    }
  }
  return tokens;
}

void TYOLSelectStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  if (base::Trim(text).empty()) YOLParser::RaiseError("非法Select语句，不能为空", offset);
  // Held until ParseBlocks returns, so Selects parsed inside this one count as deeper levels.
  const TSelectDepthGuard depth(offset + SelectLeadingBlanks(text));
  ParseBlocks(text, map, offset);
}

void TYOLSelectStatement::ParseBlocks(std::string_view text, TYOLMapInfos* map, int offset) {
  const std::unique_ptr<TYOLTokens> tokens = CreateHeaderTokens(text, offset);
  const int count = tokens->Count();
  for (int i = 0; i < count; ++i) {
    // The unions are tested before the first block is built, so a UNION that leads nowhere raises
    // before FBlocks has received a block from this loop.
    if (tokens->Item(i).Name() != "UNION") continue;
    const bool next = i + 1 < count && tokens->Item(i + 1).Name() == "SELECT";
    const bool nextAll = i + 2 < count && tokens->Item(i + 1).Name() == "ALL" &&
                         tokens->Item(i + 2).Name() == "SELECT";
    if (!next && !nextAll) {
      YOLParser::RaiseError("Union后面必须是All或Select", tokens->Item(i).StartPos());
    }
  }
  auto local = [offset](int absolute) { return absolute - offset + 1; };
  const int textEnd = static_cast<int>(text.size()) + 1;
  // The clause of token i as local [from, to), or from > to for a token without one.
  auto clauseOf = [&](int i, std::string& clause, int& position) -> bool {
    const TYOLToken& token = tokens->Item(i);
    const std::string& name = token.Name();
    int from = local(token.TextPos());
    int to = textEnd;
    if (name == "SELECT") {
      for (int j = i + 1; j < count; ++j) {
        // DISTINCT and TOP marks begin before the moved start of the field list and must not end
        // it; the first mark at or behind that start does.
        if (tokens->Item(j).StartPos() >= token.TextPos()) {
          to = local(tokens->Item(j).StartPos());
          break;
        }
      }
    } else if (name == "FROM" || name == "AS" || name == "ON" || name == "JOIN" || name == "INTO" ||
               name == "WHERE" || name == "HAVING") {
      if (i + 1 < count) to = local(tokens->Item(i + 1).StartPos());
    } else if (name == "ORDER" || name == "GROUP") {
      if (i + 1 >= count) return false;
      from = local(tokens->Item(i + 1).TextPos());
      if (i + 2 < count) to = local(tokens->Item(i + 2).StartPos());
    } else if (name == "TOP") {
      const std::vector<YOLScan::TToken> after = SelectTokens(YOLScan::Slice(text, from, textEnd));
      // TOP takes one token. End counts from 1 within the slice that starts at from, so from + End
      // is the place right behind the token: in SELECT TOP 10 A from is 11, End is 3 and to is 14.
      to = after.empty() ? from : from + after[0].End;
    } else {
      return false;
    }
    const std::string_view raw = YOLScan::Slice(text, from, to);
    clause = base::Trim(raw);
    // The clause is trimmed, but the position has to point at its first visible character, so the
    // blanks in front are added back.
    position = offset + from - 1 + SelectLeadingBlanks(raw);
    if (clause.empty()) YOLParser::RaiseErrorFmt("%s值不能为空", {name}, token.StartPos());
    return true;
  };

  // The block being filled. A UNION or the end of the marks moves it into FBlocks and leaves null
  // here, by which a second SELECT without a UNION is noticed.
  std::unique_ptr<TYOLSelectBlock> current;
  bool pendingAll = false;
  for (int i = 0; i < count; ++i) {
    const TYOLToken& token = tokens->Item(i);
    const std::string& name = token.Name();
    std::string clause;
    int position = 0;
    const bool hasClause = clauseOf(i, clause, position);
    if (name == "SELECT") {
      if (current) YOLParser::RaiseError("两个Select语句之间缺Union标识符", token.StartPos());
      current = Create<TYOLSelectBlock>(this, {}, 0, map);
      current->SetPosition(map, {}, token.StartPos());
      TYOLSelectFields& fields = current->Fields();
      fields.Parse(clause, map, position);
      // The list is read as fields first, and again as assignments if all its items are such. @a
      // := 1, @b := 2 becomes two assignments; @a := 1, B stays a field list.
      bool allAssignments = fields.Count() > 0;
      for (int f = 0; f < fields.Count() && allAssignments; ++f) {
        allAssignments = SelectIsAssignment(*fields.Field(f));
      }
      if (allAssignments) {
        current->Assignments().Parse(clause, map, position);
        SelectForgetPositions(map, fields);
        fields.Clear();
      }
      continue;
    }
    // Handled before the test for a current block, because the UNION in front of ALL has already
    // given its block away.
    if (name == "ALL") {
      pendingAll = true;
      continue;
    }
    if (!current) YOLParser::RaiseError("前面缺Select标识符", token.StartPos());
    if (name == "UNION") {
      // The flag goes to the block behind its UNION, and GetText reads it in the same way. S1
      // UNION ALL S2 UNION S3 gives false, true, false.
      current->SetUnionAll(pendingAll);
      pendingAll = false;
      FBlocks->Add(std::move(current));
    } else if (name == "DISTINCT") {
      if (current->Distinct()) YOLParser::RaiseError("Distinct标识符已存在", token.StartPos());
      current->SetDistinct(true);
    } else if (name == "FROM") {
      if (!current->TableName().empty() || current->FromSelect().Blocks().Count() > 0) {
        SelectRaiseExists("From", position);
      }
      std::string_view inside;
      int insideStart = 0;
      if (SelectGroupInside(clause, inside, insideStart)) {
        const std::string macro = base::Trim(inside);
        if (macro.starts_with('$')) {
          const int at = position + insideStart - 1;
          YOLParser::CheckTableName(inside, at, true, true, true, true);
          current->SetTableName(macro);
          current->SetPosition(map, "TableName", at + SelectLeadingBlanks(inside));
        } else {
          // The nested Select goes through Parse and its depth guard with a script offset of its
          // own, so its errors point into the whole script.
          current->FromSelect().Parse(inside, map, position + 1);
        }
      } else {
        YOLParser::CheckTableName(clause, position, true, true, true, true);
        current->SetTableName(clause);
        current->SetPosition(map, "TableName", position);
      }
    } else if (name == "AS") {
      YOLParser::CheckName(clause, YOLParser::kWhatAlias, position);
      const std::string& before = i > 0 ? tokens->Item(i - 1).Name() : std::string();
      if (before == "FROM") {
        if (!current->AliasName().empty()) SelectRaiseExists("AS", position);
        current->SetAliasName(clause);
        current->SetPosition(map, "AliasName", position);
      } else if (before == "JOIN" && current->Joins().Count() > 0) {
        TYOLSelectJoin* join = current->Joins().Join(current->Joins().Count() - 1);
        join->SetAliasName(clause);
        join->SetPosition(map, "AliasName", position);
      }
    } else if (name == "JOIN") {
      auto join = Create<TYOLSelectJoin>(&current->Joins(), {}, 0, map);
      join->SetPosition(map, {}, token.StartPos());
      std::string_view inside;
      int insideStart = 0;
      if (SelectGroupInside(clause, inside, insideStart)) {
        const std::string macro = base::Trim(inside);
        if (macro.starts_with('$')) {
          const int at = position + insideStart - 1;
          YOLParser::CheckTableName(inside, at, true, true, true, true);
          // Passed without the parentheses, since SetTableText would otherwise parse the macro as
          // a Select.
          join->SetTableText(macro);
          join->SetPosition(map, "TableName", at + SelectLeadingBlanks(inside));
        } else {
          join->JoinSelect().Parse(inside, map, position + 1);
        }
      } else {
        YOLParser::CheckTableName(clause, position, true, true, true, true);
        join->SetTableText(clause);
        join->SetPosition(map, "TableName", position);
      }
      const std::string& before = i > 0 ? tokens->Item(i - 1).Name() : std::string();
      // The kind comes from the mark right before JOIN and is the index into the words of
      // TYOLSelectJoin::GetText. LEFT OUTER JOIN gives 1; a JOIN with no side word stays 5.
      std::uint8_t kind = 5;
      if (before == "INNER") kind = 0;
      if (before == "LEFT") kind = 1;
      if (before == "RIGHT") kind = 2;
      if (before == "FULL") kind = 3;
      if (before == "CROSS") kind = 4;
      join->SetJoinKind(kind);
      // The join goes into the list at once, so that the AS and ON marks behind it find it as the
      // last one.
      current->Joins().Add(std::move(join));
    } else if (name == "ON") {
      if (current->Joins().Count() == 0) continue;
      TYOLSelectJoin* join = current->Joins().Join(current->Joins().Count() - 1);
      if (!join->OnCondition().Text().empty()) SelectRaiseExists("On", position);
      join->OnCondition().Parse(clause, map, position);
    } else if (name == "TOP") {
      if (!current->Top().empty()) SelectRaiseExists("Top", position);
      current->SetTop(clause);
      current->SetPosition(map, "Top", position);
    } else if (name == "INTO") {
      if (!current->Into().empty()) SelectRaiseExists("Into", position);
      YOLParser::CheckTableName(clause, position, true, true, false, false);
      current->SetInto(clause);
      current->SetPosition(map, "Into", position);
    } else if (name == "WHERE") {
      // The loop sets no order among these clauses. What it refuses is a second one of the same
      // kind, noticed because the first has left something in the block.
      if (!current->Where().Text().empty()) SelectRaiseExists("Where", position);
      current->Where().Parse(clause, map, position);
    } else if (name == "ORDER") {
      if (current->OrderBy().Count() > 0) SelectRaiseExists("Order By", position);
      current->OrderBy().Parse(clause, map, position);
    } else if (name == "GROUP") {
      if (current->GroupBy().Count() > 0) SelectRaiseExists("Group By", position);
      current->GroupBy().Parse(clause, map, position);
    } else if (name == "HAVING") {
      if (!current->Having().Text().empty()) SelectRaiseExists("Having", position);
      current->Having().Parse(clause, map, position);
    }
    (void)hasClause;
  }
  // The last block has no UNION behind it to store it, so it is stored here, with the flag of the
  // UNION in front of it.
  if (current) {
    current->SetUnionAll(pendingAll);
    FBlocks->Add(std::move(current));
  }
}

void TYOLSelectStatement::CollectVariables(std::vector<std::string>& list) const {
  FBlocks->CollectVariables(list);
}
void TYOLSelectStatement::CollectFunctions(TYOLNameSet& names) const {
  FBlocks->CollectFunctions(names);
}
void TYOLSelectStatement::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FBlocks->ApplyConstants(outerConsts, consts);
}
void TYOLSelectStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FBlocks->RenameVariables(nameMap);
}
bool TYOLSelectStatement::UsesMacros() const {
  return FBlocks->UsesMacros();
}

std::string TYOLSelectStatement::GetText(int indent) const {
  std::string text;
  for (int i = 0; i < FBlocks->Count(); ++i) {
    const TYOLSelectBlock* block = Block(i);
    if (i > 0) {
      // The word in front of a block comes from that block's own flag. The flag of the first block
      // is not looked at.
      text += "\r\n" + zeb::ZEBUtils::Spaces(indent) +
              (block->UnionAll() ? "UNION ALL\r\n" : "UNION\r\n");
    }
    text += block->GetText(indent);
  }
  return text;
}

void TYOLSelectStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                const TYOLMapInfos* map) const {
  // INTO is allowed in a Select that stands alone. With two or more blocks, all are tested for
  // INTO before one is checked in full.
  if (FBlocks->Count() > 1) {
    for (int i = 0; i < FBlocks->Count(); ++i) {
      const TYOLSelectBlock* block = Block(i);
      if (!block->Into().empty()) {
        YOLParser::RaiseError("带Union的Select不允许有Into子句",
                              block->GetPosition(map, "Into") - 4);
      }
    }
  }
  for (int i = 0; i < FBlocks->Count(); ++i) Block(i)->Check(context, model, map);
}

void TYOLSelectStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& select = dynamic_cast<const TYOLSelectStatement&>(source);
  TYOLStatement::Assign(source);
  FBlocks->Assign(*select.FBlocks);
}

void TYOLSelectStatement::Clear() {
  if (FBlocks) FBlocks->Clear();
  TYOLStatement::Clear();
}

}  // namespace query
