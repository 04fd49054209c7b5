/*
 * Reads Insert, Update and Delete statements on one target table, checks them and prints them
 * back. Each Parse walks the tokens from left to right, takes the table name with TableNameAt,
 * stores its position in the map and hands the clauses behind it to child objects as slices with
 * matching offsets. CreateHeaderTokens walks in a similar way but records only where the keywords
 * stand. The remaining methods pass their work on to the base class and the children, which
 * Initialize must have made first.
 */
#include "query/yol_table_statements.h"

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_scan.h"

namespace query {

namespace {

// The table token at tokens[i]; a group glued to it is a function call and belongs to the
// name (the table check then refuses it rather than reading it as a field list). i moves to
// the token after the name.
std::string TableNameAt(const std::vector<YOLScan::TToken>& tokens, std::size_t& i, int& start) {
  // In Insert Into F(1) the name becomes F(1). In Insert Into T (A) the blank keeps the group
  // apart, so the name is T and i ends on the group.
  start = tokens[i].Start;
  std::string name = tokens[i].Text;
  // With no name left i stays on the end token, so the caller can still read tokens[i].
  if (tokens[i].Kind == zeb::TTokenKind::EndOfText) return name;
  ++i;
  if (tokens[i].Kind == zeb::TTokenKind::Parentheses && tokens[i].Start == tokens[i - 1].End + 1) {
    name += tokens[i].Text;
    ++i;
  }
  return name;
}

[[noreturn]] void TableRaiseStatement(std::string_view format, std::string_view text,
                                      int position) {
  // Quotes the trimmed statement in the message. The call does not return, so the code after it
  // may rely on the token having fitted.
  YOLParser::RaiseErrorFmt(format, {base::Trim(text)}, position);
}

std::unique_ptr<TYOLTokens> TableHeader(std::string_view text, int offset,
                                        std::initializer_list<std::string_view> leading) {
  // Only the right end is cut, so positions in header are the same as in text.
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(header, true, true);
  auto tokens = std::make_unique<TYOLTokens>();
  std::size_t i = 0;
  for (const std::string_view word : leading) {
    // When the text ends too early the end token is compared, fails and raises, so i does not run
    // past the list.
    if (!YOLScan::IsWord(toks[i], word)) {
      TableRaiseStatement("非法YOL语句[%s]", header, offset + toks[i].Start - 1);
    }
    // Stores the end as one past the last character: Insert at offset 1 gives 1 and 7.
    tokens->Add(base::UpperCase(word), offset + toks[i].Start - 1, offset + toks[i].End);
    ++i;
  }
  return tokens;
}

}  // namespace

// ---- table statement base -----------------------------------------------------------------

void TYOLTableStatement::SetTableName(std::string_view name) {
  // Trimmed so that the tests on the first character in CollectVariables and CollectFunctions see
  // the name itself.
  FTableName = base::Trim(name);
}

void TYOLTableStatement::CollectVariables(std::vector<std::string>& list) const {
  // Only a table variable counts as a variable here: @T is added with its sign, T and #T are not.
  if (FTableName.starts_with('@')) list.push_back(FTableName);
}

void TYOLTableStatement::CollectFunctions(TYOLNameSet& names) const {
  // A parenthesis in the name marks a function used as the table: F(1) adds F. Names that begin
  // with @ or $ are left out even if they hold a parenthesis.
  const std::size_t open = FTableName.find('(');
  if (open == std::string::npos || FTableName.starts_with('@') || FTableName.starts_with('$')) {
    return;
  }
  names.Add(base::Trim(std::string_view(FTableName).substr(0, open)));
}

void TYOLTableStatement::Check(const std::string&, TYOLFunctionModel*,
                               const TYOLMapInfos* map) const {
  // A statement that never named its table reports at its own start.
  const int position = GetPosition(map, "TableName");
  // A position of 0 stands for none stored, hence the fallback to the statement's own. The flags
  // are those the Parse methods of Insert, Update and Delete use, so a name that passed there is
  // judged alike here.
  YOLParser::CheckTableName(FTableName, position ? position : GetPosition(map), true, true, false,
                            false);
}

void TYOLTableStatement::Assign(const TYOLObject& source) {
  TYOLStatement::Assign(source);
  FTableName = dynamic_cast<const TYOLTableStatement&>(source).FTableName;
}

void TYOLTableStatement::Clear() {
  FTableName.clear();
  TYOLStatement::Clear();
}

// ---- update fields ------------------------------------------------------------------------

void TYOLUpdateField::CheckFieldName(std::string_view name, int position) const {
  YOLParser::CheckFieldName(this, name, position, false);
}

void TYOLUpdateField::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLField::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> tokens = YOLScan::Tokens(text, true, true);
  const int namePosition = offset + tokens[0].Start - 1;
  // Tested before the equals sign, so a bad name is reported first when both are wrong.
  CheckFieldName(tokens[0].Text, namePosition);
  SetPosition(map, "FieldName", namePosition);
  SetFieldName(tokens[0].Text);
  if (tokens.size() < 2 || tokens[1].Text != "=") {
    // Fewer than two tokens means that the text holds only its end token, so the error has to
    // point at that one.
    const YOLScan::TToken& at = tokens.size() < 2 ? tokens[0] : tokens[1];
    TableRaiseStatement("非法语句[%s]，缺等于号=", text, offset + at.Start - 1);
  }
  const int behind = tokens[1].End + 1;
  const std::string_view value = YOLScan::Slice(text, behind, static_cast<int>(text.size()) + 1);
  // Refused here so that the message names the missing value; the position is the one just behind
  // the equals sign.
  if (base::Trim(value).empty()) {
    TableRaiseStatement("非法语句[%s]，缺赋值表达式", text, offset + behind - 1);
  }
  // The value is everything behind the first equals sign. For A = 1 at offset 1 the sign stands at
  // 3, so behind is 4 and the expression is parsed from position 4.
  Expr().Parse(value, map, offset + behind - 1);
}

std::string TYOLUpdateField::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + FieldName() + " = " + Expr().Text();
}

void TYOLUpdateFields::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  // Makes every item a TYOLUpdateField, whose own Parse insists on the form name = value.
  ParseItems(text, map, &YOLClassOf<TYOLUpdateField>, offset);
}

std::string TYOLUpdateFields::GetText(int indent) const {
  // Uses the same indent and the same limit of 100 as the statement that prints the list.
  return YOLParser::JoinShortLines(JoinText(',', indent), indent, 100);
}

// ---- Insert -------------------------------------------------------------------------------

TYOLInsertStatement::TYOLInsertStatement() = default;
TYOLInsertStatement::~TYOLInsertStatement() = default;

// Both sources of rows are made, whichever one the text uses. Later methods can therefore call
// FValues and FSelect without null tests, and HoldsSelectBlock() tells which one counts.
void TYOLInsertStatement::Initialize(TYOLMapInfos* map) {
  TYOLTableStatement::Initialize(map);
  FFieldNames = Create<TYOLStrings>(this, {}, 0, map);
  FValues = Create<TYOLExprStatements>(this, {}, 0, map);
  FSelect = Create<TYOLSelectStatement>(this, {}, 0, map);
}

std::unique_ptr<TYOLTokens> TYOLInsertStatement::CreateHeaderTokens(std::string_view text,
                                                                    int offset) const {
  std::unique_ptr<TYOLTokens> tokens = TableHeader(text, offset, {"Insert", "Into"});
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  // Cuts and splits the text a second time because TableHeader returns only the finished list. It
  // has already raised unless Insert and Into come first, so i can start at 2.
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(header, true, true);
  std::size_t i = 2;
  int start = 0;
  TableNameAt(toks, i, start);
  if (YOLScan::IsClosedGroup(toks[i])) {
    // Start and end are equal: the field list has no keyword, so this token is an empty mark at
    // its opening parenthesis. Insert Into T (A) Values (1) at offset 1 gives INSERT 1 to 7, INTO
    // 8 to 12, _FIELDS 15 to 15 and VALUES 19 to 25.
    tokens->Add("_FIELDS", offset + toks[i].Start - 1, offset + toks[i].Start - 1);
    ++i;
  }
  // With neither word the list simply ends here; raising for that is left to Parse.
  if (YOLScan::IsWord(toks[i], "Select") || YOLScan::IsWord(toks[i], "Values")) {
    tokens->Add(base::UpperCase(toks[i].Text), offset + toks[i].Start - 1, offset + toks[i].End);
  }
  return tokens;
}

void TYOLInsertStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLTableStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  auto at = [offset](const YOLScan::TToken& token) { return offset + token.Start - 1; };
  if (!YOLScan::IsWord(toks[0], "Insert"))
    TableRaiseStatement("非法YOL语句[%s]", text, at(toks[0]));
  if (!YOLScan::IsWord(toks[1], "Into")) {
    TableRaiseStatement("非法语句[%s], 当前位置应该是Into", text, at(toks[1]));
  }
  std::size_t i = 2;
  int start = 0;
  // A field list needs a blank before it: in Insert Into T(A) the group is glued on, so the name
  // read is T(A) and not T.
  const std::string table = TableNameAt(toks, i, start);
  YOLParser::CheckTableName(table, offset + start - 1, true, true, false, false);
  SetTableName(table);
  SetPosition(map, "TableName", offset + start - 1);
  // The field list is optional; without it i already stands on Select or Values.
  if (YOLScan::IsClosedGroup(toks[i])) {
    FFieldNames->Parse(YOLScan::Slice(text, toks[i].Start + 1, toks[i].End), map, at(toks[i]) + 1);
    ++i;
  }
  if (YOLScan::IsWord(toks[i], "Select")) {
    // The slice keeps the word Select, since the child parses a whole statement, and runs to the
    // end of the text, so nothing is left to test here. The Values branch passes on only the
    // inside of its parentheses.
    FSelect->Parse(YOLScan::Slice(text, toks[i].Start, static_cast<int>(text.size()) + 1), map,
                   at(toks[i]));
    return;
  }
  if (!YOLScan::IsWord(toks[i], "Values")) {
    TableRaiseStatement("非法语句[%s]，缺Values标识符", text, at(toks[i]));
  }
  ++i;
  if (!YOLScan::IsClosedGroup(toks[i]))
    YOLParser::RaiseError("Values语句后必须是左右括号", at(toks[i]));
  FValues->Parse(YOLScan::Slice(text, toks[i].Start + 1, toks[i].End), map, at(toks[i]) + 1);
  ++i;
  // Only one group of values is accepted: Values (1), (2) raises at the comma.
  if (toks[i].Kind != zeb::TTokenKind::EndOfText) {
    YOLParser::RaiseError("Values值语句后必须是分号", at(toks[i]));
  }
}

std::string TYOLInsertStatement::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + "INSERT INTO " + TableName();
  // The blank before the parenthesis matters: printed without it, the list would read back as part
  // of the table name.
  if (FFieldNames->Count() > 0) text += " (" + FFieldNames->GetText(0) + ")";
  if (HoldsSelectBlock()) {
    // Rows from a query keep the query on the lines below, however short.
    return text + "\r\n" + FSelect->GetText(indent + 2);
  }
  text += "\r\n" + zeb::ZEBUtils::Spaces(indent + 2) + "VALUES (" + FValues->GetText(0) + ")";
  // The query branch has returned by now, so only the Values form goes through the joining of
  // short lines.
  return YOLParser::JoinShortLines(text, indent, 100);
}

void TYOLInsertStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                const TYOLMapInfos* map) const {
  TYOLTableStatement::Check(context, model, map);
  // Counts are compared only for Values with a field list: (A, B) with Values (1) is 2 against 1
  // and raises at the statement's start. Without a list there is nothing to compare with.
  if (!HoldsSelectBlock() && FFieldNames->Count() > 0 && FFieldNames->Count() != FValues->Count()) {
    YOLParser::RaiseError("Insert语句字段名和字段值个数不匹配", GetPosition(map));
  }
  // Field names are plain strings with no check of their own for columns, so each is tested here
  // at its own position.
  for (int i = 0; i < FFieldNames->Count(); ++i) {
    YOLParser::CheckFieldName(this, FFieldNames->Text(i), FFieldNames->Item(i)->GetPosition(map),
                              false);
  }
  FValues->Check(context, model, map);
  if (HoldsSelectBlock()) FSelect->Check(context, model, map);
}

// Asks both FValues and FSelect without looking at which is in use; the same holds for the
// functions, constants, renames and macros below.
void TYOLInsertStatement::CollectVariables(std::vector<std::string>& list) const {
  TYOLTableStatement::CollectVariables(list);
  FValues->CollectVariables(list);
  FSelect->CollectVariables(list);
}

void TYOLInsertStatement::CollectFunctions(TYOLNameSet& names) const {
  TYOLTableStatement::CollectFunctions(names);
  FValues->CollectFunctions(names);
  FSelect->CollectFunctions(names);
}

void TYOLInsertStatement::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FValues->ApplyConstants(outerConsts, consts);
  FSelect->ApplyConstants(outerConsts, consts);
}

void TYOLInsertStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FValues->RenameVariables(nameMap);
  FSelect->RenameVariables(nameMap);
}

// Field names count too, so a macro in the field list alone is enough for true.
bool TYOLInsertStatement::UsesMacros() const {
  return FFieldNames->UsesMacros() || FValues->UsesMacros() || FSelect->UsesMacros();
}

void TYOLInsertStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // Cast first, so that a source of another class throws before anything is changed.
  const auto& insert = dynamic_cast<const TYOLInsertStatement&>(source);
  TYOLTableStatement::Assign(source);
  FFieldNames->Assign(*insert.FFieldNames);
  FValues->Assign(*insert.FValues);
  FSelect->Assign(*insert.FSelect);
}

void TYOLInsertStatement::Clear() {
  // The tests let Clear run before Initialize has made the children.
  if (FFieldNames) FFieldNames->Clear();
  if (FValues) FValues->Clear();
  if (FSelect) FSelect->Clear();
  TYOLTableStatement::Clear();
}

// ---- Update -------------------------------------------------------------------------------

TYOLUpdateStatement::TYOLUpdateStatement() = default;
TYOLUpdateStatement::~TYOLUpdateStatement() = default;

void TYOLUpdateStatement::Initialize(TYOLMapInfos* map) {
  TYOLTableStatement::Initialize(map);
  FFields = Create<TYOLUpdateFields>(this, {}, 0, map);
  // The object exists even for an Update without a Where clause; an empty text in it is what
  // stands for no clause.
  FWhere = Create<TYOLExprStatement>(this, {}, 0, map);
}

std::unique_ptr<TYOLTokens> TYOLUpdateStatement::CreateHeaderTokens(std::string_view text,
                                                                    int offset) const {
  std::unique_ptr<TYOLTokens> tokens = TableHeader(text, offset, {"Update"});
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(header, true, true);
  std::size_t i = 1;
  int start = 0;
  TableNameAt(toks, i, start);
  // Without Set only UPDATE is returned. A header that is still incomplete raises no error here,
  // whereas Parse refuses it.
  if (!YOLScan::IsWord(toks[i], "Set")) return tokens;
  tokens->Add("SET", offset + toks[i].Start - 1, offset + toks[i].End);
  // Assignments get no tokens, only the first Where behind them does. Update T Set A = 1 Where B =
  // 2 at offset 1 gives UPDATE 1 to 7, SET 10 to 13 and WHERE 20 to 25.
  for (++i; i < toks.size(); ++i) {
    if (YOLScan::IsWord(toks[i], "Where")) {
      tokens->Add("WHERE", offset + toks[i].Start - 1, offset + toks[i].End);
      break;
    }
  }
  return tokens;
}

void TYOLUpdateStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLTableStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  auto at = [offset](const YOLScan::TToken& token) { return offset + token.Start - 1; };
  if (!YOLScan::IsWord(toks[0], "Update"))
    TableRaiseStatement("非法YOL语句[%s]", text, at(toks[0]));
  std::size_t i = 1;
  int start = 0;
  const std::string table = TableNameAt(toks, i, start);
  YOLParser::CheckTableName(table, offset + start - 1, true, true, false, false);
  SetTableName(table);
  SetPosition(map, "TableName", offset + start - 1);
  if (!YOLScan::IsWord(toks[i], "Set")) {
    TableRaiseStatement("非法语句[%s], 缺Set子句", text, at(toks[i]));
  }
  const int setStart = toks[i].End + 1;
  // A Where glued to an operator (a = Where + 1) is a name inside the value, not the clause.
  std::size_t where = i + 1;
  // A parenthesised group is one token, so the Where of a subquery inside a value is passed over.
  // The end token stops the loop, which keeps where inside the list.
  while (toks[where].Kind != zeb::TTokenKind::EndOfText &&
         !(YOLScan::IsWord(toks[where], "Where") &&
           zeb::ZEBUtils::IsSeparateOperand(text, toks[where].Start, toks[where].End))) {
    ++where;
  }
  // Runs from behind Set up to the Where or, without one, to the end token, so both cases share
  // the same slice.
  const std::string_view setText = YOLScan::Slice(text, setStart, toks[where].Start);
  if (toks[where].Kind == zeb::TTokenKind::EndOfText) {
    // Drops a condition the object may still hold, so that none is printed or checked for a text
    // without one.
    FWhere->Clear();
  } else {
    const int whereStart = toks[where].End + 1;
    FWhere->Parse(YOLScan::Slice(text, whereStart, static_cast<int>(text.size()) + 1), map,
                  offset + whereStart - 1);
  }
  // The assignments are parsed after the condition, so when both are wrong the error in the
  // condition is raised first.
  FFields->Parse(setText, map, offset + setStart - 1);
}

std::string TYOLUpdateStatement::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  // The list is printed four columns deeper, the width of SET and its blank, so that further lines
  // stand under the first field. The first line follows SET directly and gets its own indent cut
  // off below: at indent 0 four blanks are removed before A = 1.
  const std::string fields = FFields->GetText(indent + 4);
  std::string text = indentText + "UPDATE " + TableName() + "\r\n" + indentText + "SET " +
                     fields.substr(std::min(fields.size(), static_cast<std::size_t>(indent + 4)));
  if (!FWhere->Text().empty()) text += "\r\n" + indentText + "WHERE " + FWhere->Text();
  return YOLParser::JoinShortLines(text, indent, 100);
}

void TYOLUpdateStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                const TYOLMapInfos* map) const {
  TYOLTableStatement::Check(context, model, map);
  FFields->Check(context, model, map);
  FWhere->Check(context, model, map);
}

// Visits the table name, then the condition, then the assignments; this sets the order in which
// names reach the list.
void TYOLUpdateStatement::CollectVariables(std::vector<std::string>& list) const {
  TYOLTableStatement::CollectVariables(list);
  FWhere->CollectVariables(list);
  FFields->CollectVariables(list);
}

void TYOLUpdateStatement::CollectFunctions(TYOLNameSet& names) const {
  TYOLTableStatement::CollectFunctions(names);
  FWhere->CollectFunctions(names);
  FFields->CollectFunctions(names);
}

void TYOLUpdateStatement::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FWhere->ApplyConstants(outerConsts, consts);
  FFields->ApplyConstants(outerConsts, consts);
}

void TYOLUpdateStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FWhere->RenameVariables(nameMap);
  FFields->RenameVariables(nameMap);
}

bool TYOLUpdateStatement::UsesMacros() const {
  return FWhere->UsesMacros() || FFields->UsesMacros();
}

void TYOLUpdateStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // Also keeps the object unchanged when the source is not an Update, since the cast throws before
  // the first copy.
  const auto& update = dynamic_cast<const TYOLUpdateStatement&>(source);
  TYOLTableStatement::Assign(source);
  FFields->Assign(*update.FFields);
  FWhere->Assign(*update.FWhere);
}

void TYOLUpdateStatement::Clear() {
  if (FFields) FFields->Clear();
  if (FWhere) FWhere->Clear();
  TYOLTableStatement::Clear();
}

// ---- Delete -------------------------------------------------------------------------------

TYOLDeleteStatement::TYOLDeleteStatement() = default;
TYOLDeleteStatement::~TYOLDeleteStatement() = default;

void TYOLDeleteStatement::Initialize(TYOLMapInfos* map) {
  TYOLTableStatement::Initialize(map);
  FWhere = Create<TYOLExprStatement>(this, {}, 0, map);
}

std::unique_ptr<TYOLTokens> TYOLDeleteStatement::CreateHeaderTokens(std::string_view text,
                                                                    int offset) const {
  // DELETE and FROM are both required here; a missing one raises before the table name is looked
  // for.
  std::unique_ptr<TYOLTokens> tokens = TableHeader(text, offset, {"Delete", "From"});
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(header, true, true);
  std::size_t i = 2;
  int start = 0;
  TableNameAt(toks, i, start);
  // Where has to follow the table name directly. With other text in between no token is added and
  // no error raised; Parse is the one that refuses it.
  if (YOLScan::IsWord(toks[i], "Where")) {
    tokens->Add("WHERE", offset + toks[i].Start - 1, offset + toks[i].End);
  }
  return tokens;
}

void TYOLDeleteStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLTableStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  auto at = [offset](const YOLScan::TToken& token) { return offset + token.Start - 1; };
  if (!YOLScan::IsWord(toks[0], "Delete"))
    TableRaiseStatement("非法YOL语句[%s]", text, at(toks[0]));
  if (!YOLScan::IsWord(toks[1], "From")) {
    TableRaiseStatement("非法语句[%s], 缺From子句", text, at(toks[1]));
  }
  std::size_t i = 2;
  int start = 0;
  const std::string table = TableNameAt(toks, i, start);
  // A missing name arrives here as the text of the end token, with the position of the end, so the
  // name check decides on it.
  YOLParser::CheckTableName(table, offset + start - 1, true, true, false, false);
  SetTableName(table);
  SetPosition(map, "TableName", offset + start - 1);
  // The Where clause is optional; a Delete without one is complete at this point.
  if (toks[i].Kind == zeb::TTokenKind::EndOfText) return;
  if (!YOLScan::IsWord(toks[i], "Where")) {
    TableRaiseStatement("非法语句[%s], 当前位置应该是Where", text, at(toks[i]));
  }
  // For Delete From T Where A = 1 at offset 1 the Where ends at 19, so the condition is sliced
  // from 20 and parsed with offset 20.
  const int whereStart = toks[i].End + 1;
  FWhere->Parse(YOLScan::Slice(text, whereStart, static_cast<int>(text.size()) + 1), map,
                offset + whereStart - 1);
}

std::string TYOLDeleteStatement::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + "DELETE FROM " + TableName();
  // Put on the same line whatever its length; unlike Update, no joining of lines is involved. An
  // empty condition prints no Where, so the text reads back as it was.
  if (!FWhere->Text().empty()) text += " WHERE " + FWhere->Text();
  return text;
}

void TYOLDeleteStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                const TYOLMapInfos* map) const {
  TYOLTableStatement::Check(context, model, map);
  FWhere->Check(context, model, map);
}

// The base call adds the target when it is a table variable; without it only variables of the
// condition would be found.
void TYOLDeleteStatement::CollectVariables(std::vector<std::string>& list) const {
  TYOLTableStatement::CollectVariables(list);
  FWhere->CollectVariables(list);
}

void TYOLDeleteStatement::CollectFunctions(TYOLNameSet& names) const {
  TYOLTableStatement::CollectFunctions(names);
  FWhere->CollectFunctions(names);
}

void TYOLDeleteStatement::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FWhere->ApplyConstants(outerConsts, consts);
}

void TYOLDeleteStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FWhere->RenameVariables(nameMap);
}

bool TYOLDeleteStatement::UsesMacros() const {
  // The target table's name is not asked, so the condition alone decides.
  return FWhere->UsesMacros();
}

void TYOLDeleteStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& remove = dynamic_cast<const TYOLDeleteStatement&>(source);
  TYOLTableStatement::Assign(source);
  FWhere->Assign(*remove.FWhere);
}

void TYOLDeleteStatement::Clear() {
  // Null until Initialize has run, as in the other statements; the base part is cleared in either
  // case.
  if (FWhere) FWhere->Clear();
  TYOLTableStatement::Clear();
}

}  // namespace query
