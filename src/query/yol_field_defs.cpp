/*
 * Holds the field definitions of the language and the three statements that use them: CREATE
 * FIELD, DROP FIELD and ALTER FIELD. Each statement finds its ON token through one shared helper,
 * takes the table name behind it and hands the slice between the leading keywords and ON to a
 * child node. The child gets a shifted offset, so that positions still refer to the whole script.
 * A definition reads a name, a colon, a type and then options in free order, and prints them back
 * in one fixed order. Initialize creates the child nodes that parsing, printing, checking and
 * copying use without a null test, so it has to run before them.
 */
#include "query/yol_field_defs.h"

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

// Strips one pair of parentheses: "(18)" gives "18". The closing one is removed only if it is
// there, so a group that was never closed keeps its last character. The result is a copy and does
// not depend on the token's text.
std::string FieldDefGroupInside(const YOLScan::TToken& token) {
  std::string_view inside = token.Text;
  if (!inside.empty()) inside.remove_prefix(1);
  if (inside.ends_with(')')) inside.remove_suffix(1);
  return std::string(inside);
}

// "CREATE FIELD ... ON table": the index of the ON token; raises for the wrong words, a
// missing ON and anything behind the table.
std::size_t FieldStatementOn(std::string_view text, const std::vector<YOLScan::TToken>& tokens,
                             std::string_view verb, int offset, int statementPosition) {
  // The order protects the index: tokens[1] is read only after tokens[0] matched the verb, and the
  // end token matches neither word. A text that stops early therefore raises here, and behind this
  // loop tokens[2] exists, if only as the end token.
  for (std::size_t i = 0; i < 2; ++i) {
    if (!YOLScan::IsWord(tokens[i], i == 0 ? verb : "FIELD")) {
      YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, offset + tokens[i].Start - 1);
    }
  }
  // The search has no bounds test and relies on the token list closing with an EndOfText token.
  // The first ON word wins.
  std::size_t on = 2;
  while (tokens[on].Kind != zeb::TTokenKind::EndOfText && !YOLScan::IsWord(tokens[on], "ON")) ++on;
  if (tokens[on].Kind == zeb::TTokenKind::EndOfText) {
    YOLParser::RaiseErrorFmt("非法语句[%s]，缺On子句", {base::Trim(text)}, statementPosition);
  }
  // If ON is the last word, tokens[on + 1] is already the end token and on + 2 lies behind the
  // vector, hence the size test first. Otherwise exactly one token, the table name, may stand
  // between ON and the end.
  if (on + 2 < tokens.size() && tokens[on + 2].Kind != zeb::TTokenKind::EndOfText) {
    YOLParser::RaiseErrorFmt("非法语句[%s]，On子句必须在最后", {base::Trim(text)},
                             offset + tokens[on].Start - 1);
  }
  // Callers may read index + 1: ON is not the end token, so at least one token follows it.
  return on;
}

}  // namespace

// ---- field definition ---------------------------------------------------------------------

TYOLFieldDef::TYOLFieldDef() = default;
TYOLFieldDef::~TYOLFieldDef() = default;

void TYOLFieldDef::SetFieldName(std::string_view name) {
  FFieldName = base::Trim(name);
}

// A new type drops the size, because a size belongs to the type it was given for. Set the type
// first and the size after it, as Parse does; the other order would lose the size. Setting the
// same type again keeps it.
void TYOLFieldDef::SetDataType(std::uint8_t type) {
  if (type == FDataType) return;
  FDataType = type;
  FSize = 0;
}

// Switching on starts with seed 1 and increment 1, switching off empties both. Setting the value
// it already has changes nothing, so a custom seed such as 100 survives a second
// SetIdentity(true).
void TYOLFieldDef::SetIdentity(bool value) {
  if (value == FIsIdentity) return;
  FIsIdentity = value;
  FIdentitySeed = value ? "1" : "";
  FIdentityIncrement = value ? "1" : "";
}

// Shared by both setters and by Parse: it returns false instead of raising, so that each caller
// can report its own message and position. The method is const, yet it writes to the member passed
// in as part; on failure that member keeps its old value.
bool TYOLFieldDef::SetIdentityPart(std::string& part, std::string_view text) const {
  const std::string trimmed = base::Trim(text);
  if (base::SameText(trimmed, part)) return true;
  // Three forms pass: an empty text, an integer, and the name of an integer variable, which is
  // looked up from this node.
  if (!trimmed.empty() && !base::IsInteger(trimmed) &&
      !YOLParser::IsIntegerVariable(this, trimmed)) {
    return false;
  }
  part = std::string(text);
  return true;
}

// A value set from code has no place in a script, so the error reports position 1. Parse calls
// SetIdentityPart directly to report the position of the group instead.
void TYOLFieldDef::SetIdentitySeed(std::string_view text) {
  if (!SetIdentityPart(FIdentitySeed, text)) {
    YOLParser::RaiseErrorFmt("非法IdentitySeed值(%s)", {base::Trim(text)}, 1);
  }
}

void TYOLFieldDef::SetIdentityIncrement(std::string_view text) {
  if (!SetIdentityPart(FIdentityIncrement, text)) {
    YOLParser::RaiseErrorFmt("非法IdentityIncrement值(%s)", {base::Trim(text)}, 1);
  }
}

void TYOLFieldDef::Initialize(TYOLMapInfos* map) {
  TYOLObject::Initialize(map);
  // Both expressions exist from here on, even when the field has neither clause. An absent clause
  // is an empty text, not a null pointer.
  FDefaultExpr = Create<TYOLExprStatement>(this, {}, 0, map);
  FCheckExpr = Create<TYOLExprStatement>(this, {}, 0, map);
}

// Each expression replaces the names from consts before those from outerConsts, so an inner
// constant hides an outer one of the same name.
void TYOLFieldDef::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FDefaultExpr->ApplyConstants(outerConsts, consts);
  FCheckExpr->ApplyConstants(outerConsts, consts);
}

void TYOLFieldDef::RenameVariables(const TYOLNameMap& nameMap) {
  FDefaultExpr->RenameVariables(nameMap);
  FCheckExpr->RenameVariables(nameMap);
}

bool TYOLFieldDef::UsesMacros() const {
  return FCheckExpr->UsesMacros() || FDefaultExpr->UsesMacros();
}

// Reads "name : type", an optional size group and then the options until the end token. Positions
// of the field name and of the referenced table are recorded in map because Check reports its
// errors there later.
void TYOLFieldDef::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObject::Parse(text, map, offset);
  if (base::Trim(text).empty()) YOLParser::RaiseError("字段定义内容不能为空", offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  // Offsets and token starts both count from 1, hence the - 1: with offset 100, a token that
  // starts at 5 lies at 104.
  auto at = [offset](const YOLScan::TToken& token) { return offset + token.Start - 1; };
  YOLParser::CheckFieldName(this, toks[0].Text, at(toks[0]), false);
  SetFieldName(toks[0].Text);
  SetPosition(map, "FieldName", at(toks[0]));
  if (toks[1].Text != ":") YOLParser::RaiseError("当前位置必须是冒号", at(toks[1]));
  const YOLScan::TToken& typeTok = toks[2];
  SetDataType(static_cast<std::uint8_t>(YOLParser::DataTypeIndex(typeTok.Text, at(typeTok))));
  std::size_t i = 3;
  if (toks[i].Kind == zeb::TTokenKind::Parentheses) {
    // The group must hold a single integer: "(18)" gives 18, while "(18,2)" raises.
    const std::string inside = base::Trim(FieldDefGroupInside(toks[i]));
    if (!base::IsInteger(inside)) {
      YOLParser::RaiseErrorFmt("数据类型[%s]扩展信息非法", {typeTok.Text + "(" + inside + ")"},
                               at(toks[i]));
    }
    const int size = std::stoi(inside);
    // The size is checked against the type before it is stored; FSize still has its former value
    // if this raises.
    YOLParser::CheckDataTypeExtension(FDataType, size, at(toks[i]));
    FSize = size;
    ++i;
  }
  // Looks one token ahead without consuming it; a branch that accepts the word has to advance i
  // itself. The index is valid because the loop body starts on a token that is not the end token.
  auto nextIs = [&](std::string_view word) { return YOLScan::IsWord(toks[i + 1], word); };
  // The expression of Default and Check is the one token behind the keyword; a group gives
  // its inside, which prints back inside the same parentheses.
  auto readExpr = [&](TYOLExprStatement& expr) {
    const YOLScan::TToken& token = toks[++i];
    if (token.Kind == zeb::TTokenKind::Parentheses) {
      // The expression starts one character behind the opening parenthesis, so its position moves
      // by 1 to match the stripped text.
      expr.Parse(FieldDefGroupInside(token), map, at(token) + 1);
    } else {
      expr.Parse(token.Text, map, at(token));
    }
  };
  // Options may come in any order. Each branch leaves i on the last token it used, and the loop
  // header steps to the next one.
  for (; toks[i].Kind != zeb::TTokenKind::EndOfText; ++i) {
    const YOLScan::TToken& token = toks[i];
    if (YOLScan::IsWord(token, "Primary")) {
      if (!nextIs("Key")) {
        YOLParser::RaiseErrorFmt("非法关键字primary %s", {toks[i + 1].Text}, at(toks[i + 1]));
      }
      FIsPrimaryKey = true;
      ++i;
    } else if (YOLScan::IsWord(token, "Unique")) {
      FIsUnique = true;
    } else if (YOLScan::IsWord(token, "Clustered")) {
      FIsClustered = true;
    } else if (YOLScan::IsWord(token, "Null")) {
      FNullable = true;
    } else if (YOLScan::IsWord(token, "Not")) {
      if (!nextIs("Null")) {
        YOLParser::RaiseErrorFmt("非法关键字Not %s", {toks[i + 1].Text}, at(toks[i + 1]));
      }
      FNullable = false;
      ++i;
    } else if (YOLScan::IsWord(token, "Index")) {
      FIsIndexField = true;
      if (nextIs("Desc") || nextIs("Asc")) {
        // The direction has to be read before i moves on, since nextIs looks relative to i. INDEX
        // without a direction leaves FIndexDesc as it was.
        FIndexDesc = nextIs("Desc");
        ++i;
      }
    } else if (YOLScan::IsWord(token, "Default")) {
      readExpr(*FDefaultExpr);
    } else if (YOLScan::IsWord(token, "Check")) {
      readExpr(*FCheckExpr);
    } else if (YOLScan::IsWord(token, "Identity")) {
      // Sets 1 and 1 first, which is what a bare IDENTITY keeps. A group behind it then replaces
      // both parts: "(100, 5)" splits at the first comma into seed 100 and increment 5.
      SetIdentity(true);
      if (toks[i + 1].Kind != zeb::TTokenKind::Parentheses) continue;
      const YOLScan::TToken& group = toks[++i];
      const std::string inside = FieldDefGroupInside(group);
      const std::size_t comma = inside.find(',');
      if (comma == std::string::npos) {
        YOLParser::RaiseErrorFmt("非法Identity定义(%s)", {inside}, at(group));
      }
      if (!SetIdentityPart(FIdentitySeed, base::Trim(inside.substr(0, comma)))) {
        YOLParser::RaiseErrorFmt("非法IdentitySeed值(%s)", {inside}, at(group));
      }
      if (!SetIdentityPart(FIdentityIncrement, base::Trim(inside.substr(comma + 1)))) {
        YOLParser::RaiseErrorFmt("非法IdentityIncrement值(%s)", {inside}, at(group));
      }
    } else if (YOLScan::IsWord(token, "References")) {
      const YOLScan::TToken& table = toks[++i];
      FMasterTableName = base::Trim(table.Text);
      SetPosition(map, "MasterTableName", at(table));
    } else if (YOLScan::IsWord(token, "Delete") || YOLScan::IsWord(token, "Update")) {
      const bool isDelete = YOLScan::IsWord(token, "Delete");
      if (!nextIs("Cascade")) {
        YOLParser::RaiseErrorFmt(isDelete ? "非法关键字Delete %s" : "非法关键字Update %s",
                                 {toks[i + 1].Text}, at(toks[i + 1]));
      }
      (isDelete ? FDeleteCascade : FUpdateCascade) = true;
      ++i;
    } else {
      YOLParser::RaiseErrorFmt("非法关键字%s", {token.Text}, at(token));
    }
    // DEFAULT, CHECK and REFERENCES step onto the next token without testing it, and that may be
    // the end token. Leaving here keeps the loop header from stepping past it and reading behind
    // the vector.
    if (toks[i].Kind == zeb::TTokenKind::EndOfText) break;
  }
}

// Prints the options in a fixed order, whatever order the script used. Only what differs from a
// cleared definition appears: a nullable field prints nothing, and a primary key with identity
// gives "IDENTITY(1, 1) PRIMARY KEY".
std::string TYOLFieldDef::GetText(int indent) const {
  std::string text =
      zeb::ZEBUtils::Spaces(indent) + FFieldName + ": " + YOLParser::DataTypeText(FDataType, FSize);
  if (FIsIdentity) text += " IDENTITY(" + FIdentitySeed + ", " + FIdentityIncrement + ")";
  if (FIsPrimaryKey) text += " PRIMARY KEY";
  if (!FMasterTableName.empty()) text += " REFERENCES " + FMasterTableName;
  if (FIsUnique) text += " UNIQUE";
  if (FIsClustered) text += " CLUSTERED";
  if (!FNullable) text += " NOT NULL";
  if (FIsIndexField) text += FIndexDesc ? " INDEX DESC" : " INDEX";
  // The parentheses make an expression of several tokens one group again, which is the form Parse
  // reads behind the keyword.
  if (!FDefaultExpr->Text().empty()) text += " DEFAULT (" + FDefaultExpr->Text() + ")";
  if (!FCheckExpr->Text().empty()) text += " CHECK (" + FCheckExpr->Text() + ")";
  if (FUpdateCascade) text += " UPDATE CASCADE ";
  if (FDeleteCascade) text += " DELETE CASCADE ";
  return text;
}

void TYOLFieldDef::Check(const std::string& context, TYOLFunctionModel* model,
                         const TYOLMapInfos* map) const {
  YOLParser::CheckFieldName(this, FFieldName, GetPosition(map, "FieldName"), false);
  if (!FMasterTableName.empty()) {
    YOLParser::CheckTableName(FMasterTableName, GetPosition(map, "MasterTableName"), true, true,
                              false, false);
  }
  // The size has no recorded position of its own, so an error is placed at the field name.
  YOLParser::CheckDataTypeExtension(FDataType, FSize, GetPosition(map, "FieldName"));
  if (!FDefaultExpr->Text().empty()) FDefaultExpr->Check(context, model, map);
  if (!FCheckExpr->Text().empty()) FCheckExpr->Check(context, model, map);
}

void TYOLFieldDef::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // The cast to a reference throws std::bad_cast for a source of another class. It stands before
  // the first change, so this definition is then still untouched.
  const auto& def = dynamic_cast<const TYOLFieldDef&>(source);
  TYOLObject::Assign(source);
  FFieldName = def.FFieldName;
  FDataType = def.FDataType;
  FSize = def.FSize;
  FIsIdentity = def.FIsIdentity;
  FIdentitySeed = def.FIdentitySeed;
  FIdentityIncrement = def.FIdentityIncrement;
  FIsPrimaryKey = def.FIsPrimaryKey;
  FMasterTableName = def.FMasterTableName;
  FIsUnique = def.FIsUnique;
  FIsClustered = def.FIsClustered;
  FNullable = def.FNullable;
  FIsIndexField = def.FIsIndexField;
  FIndexDesc = def.FIndexDesc;
  FUpdateCascade = def.FUpdateCascade;
  FDeleteCascade = def.FDeleteCascade;
  // Copies the content into this node's own expressions; the two definitions share no child
  // afterwards.
  FDefaultExpr->Assign(*def.FDefaultExpr);
  FCheckExpr->Assign(*def.FCheckExpr);
}

void TYOLFieldDef::Clear() {
  FFieldName.clear();
  FDataType = 0;
  FSize = 0;
  FIsIdentity = false;
  FIdentitySeed.clear();
  FIdentityIncrement.clear();
  FIsPrimaryKey = false;
  FMasterTableName.clear();
  FIsUnique = false;
  FIsClustered = false;
  // Nullable is the state of a field that says nothing, which is why GetText prints only NOT NULL.
  // A new option needs its reset here as well as its copy in Assign.
  FNullable = true;
  FIsIndexField = false;
  FIndexDesc = false;
  FUpdateCascade = false;
  FDeleteCascade = false;
  // The null tests allow a call before Initialize has created the children.
  if (FDefaultExpr) FDefaultExpr->Clear();
  if (FCheckExpr) FCheckExpr->Clear();
  TYOLObject::Clear();
}

void TYOLFieldDefs::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  // Passes the function that creates a field definition, so that the items of the list become
  // TYOLFieldDef nodes.
  ParseItems(text, map, &YOLClassOf<TYOLFieldDef>, offset);
}

// ---- Create Field -------------------------------------------------------------------------

TYOLCreateFieldStatement::TYOLCreateFieldStatement() = default;
TYOLCreateFieldStatement::~TYOLCreateFieldStatement() = default;

void TYOLCreateFieldStatement::Initialize(TYOLMapInfos* map) {
  TYOLTableStatement::Initialize(map);
  FFieldDefs = Create<TYOLFieldDefs>(this, {}, 0, map);
}

void TYOLCreateFieldStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                              TYOLConstants& consts) {
  FFieldDefs->ApplyConstants(outerConsts, consts);
}

void TYOLCreateFieldStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FFieldDefs->RenameVariables(nameMap);
}

// The part between FIELD and ON goes to the list as a slice. Its first character is number from in
// this text, so the list gets offset + from - 1: with offset 100 and from 14 that is 113.
void TYOLCreateFieldStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLTableStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  const std::size_t on = FieldStatementOn(text, toks, "Create", offset, GetPosition(map));
  SetTableName(toks[on + 1].Text);
  SetPosition(map, "TableName", offset + toks[on + 1].Start - 1);
  const int from = toks[1].End + 1;
  FFieldDefs->Parse(YOLScan::Slice(text, from, toks[on].Start), map, offset + from - 1);
}

std::string TYOLCreateFieldStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "CREATE FIELD " + FFieldDefs->GetText(0) + " ON " +
         TableName();
}

void TYOLCreateFieldStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                     const TYOLMapInfos* map) const {
  TYOLTableStatement::Check(context, model, map);
  FFieldDefs->Check(context, model, map);
}

void TYOLCreateFieldStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLTableStatement::Assign(source);
  FFieldDefs->Assign(*dynamic_cast<const TYOLCreateFieldStatement&>(source).FFieldDefs);
}

void TYOLCreateFieldStatement::Clear() {
  if (FFieldDefs) FFieldDefs->Clear();
  TYOLTableStatement::Clear();
}

// ---- Drop Field ---------------------------------------------------------------------------

TYOLDropFieldStatement::TYOLDropFieldStatement() = default;
TYOLDropFieldStatement::~TYOLDropFieldStatement() = default;

void TYOLDropFieldStatement::Initialize(TYOLMapInfos* map) {
  TYOLTableStatement::Initialize(map);
  FFieldNames = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLDropFieldStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLTableStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  const std::size_t on = FieldStatementOn(text, toks, "Drop", offset, GetPosition(map));
  SetTableName(toks[on + 1].Text);
  SetPosition(map, "TableName", offset + toks[on + 1].Start - 1);
  const int from = toks[1].End + 1;
  // Between FIELD and ON stand plain names here, not definitions, so a string list reads them.
  FFieldNames->Parse(YOLScan::Slice(text, from, toks[on].Start), map, offset + from - 1);
}

std::string TYOLDropFieldStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "DROP FIELD " + FFieldNames->GetText(0) + " ON " +
         TableName();
}

void TYOLDropFieldStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                   const TYOLMapInfos* map) const {
  TYOLTableStatement::Check(context, model, map);
  // An empty list is refused at the position of the statement, as there is no item to point at.
  // The names below are each reported at their own position.
  if (FFieldNames->Count() == 0) YOLParser::RaiseError("缺字段名", GetPosition(map));
  for (int i = 0; i < FFieldNames->Count(); ++i) {
    YOLParser::CheckFieldName(this, FFieldNames->Text(i), FFieldNames->Item(i)->GetPosition(map),
                              false);
  }
}

void TYOLDropFieldStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLTableStatement::Assign(source);
  FFieldNames->Assign(*dynamic_cast<const TYOLDropFieldStatement&>(source).FFieldNames);
}

void TYOLDropFieldStatement::Clear() {
  if (FFieldNames) FFieldNames->Clear();
  TYOLTableStatement::Clear();
}

// ---- Alter Field --------------------------------------------------------------------------

TYOLAlterFieldStatement::TYOLAlterFieldStatement() = default;
TYOLAlterFieldStatement::~TYOLAlterFieldStatement() = default;

void TYOLAlterFieldStatement::Initialize(TYOLMapInfos* map) {
  TYOLTableStatement::Initialize(map);
  FFieldDef = Create<TYOLFieldDef>(this, {}, 0, map);
}

void TYOLAlterFieldStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                             TYOLConstants& consts) {
  FFieldDef->ApplyConstants(outerConsts, consts);
}

void TYOLAlterFieldStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FFieldDef->RenameVariables(nameMap);
}

void TYOLAlterFieldStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLTableStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  const std::size_t on = FieldStatementOn(text, toks, "Alter", offset, GetPosition(map));
  SetTableName(toks[on + 1].Text);
  SetPosition(map, "TableName", offset + toks[on + 1].Start - 1);
  int from = toks[1].End + 1;
  // Recognises "ALTER FIELD a AS b: ...", where token 2 is the old name and token 3 is AS. The
  // test on > 3 makes sure that token 3 lies before ON; with "ALTER FIELD ON t" it would be the
  // table name.
  if (on > 3 && YOLScan::IsWord(toks[3], "AS")) {
    FOldFieldName = base::Trim(toks[2].Text);
    from = toks[3].End + 1;
  } else {
    // Without AS the field keeps its name. Clearing removes an old name left by an earlier parse,
    // which GetText would otherwise print.
    FOldFieldName.clear();
  }
  FFieldDef->Parse(YOLScan::Slice(text, from, toks[on].Start), map, offset + from - 1);
}

std::string TYOLAlterFieldStatement::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + "ALTER FIELD ";
  if (!FOldFieldName.empty()) text += FOldFieldName + " AS ";
  return text + FFieldDef->GetText(0) + " ON " + TableName();
}

void TYOLAlterFieldStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                    const TYOLMapInfos* map) const {
  TYOLTableStatement::Check(context, model, map);
  FFieldDef->Check(context, model, map);
}

void TYOLAlterFieldStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // The cast comes before the base copy, so a source of another class throws while this statement
  // is still unchanged.
  const auto& alter = dynamic_cast<const TYOLAlterFieldStatement&>(source);
  TYOLTableStatement::Assign(source);
  FOldFieldName = alter.FOldFieldName;
  FFieldDef->Assign(*alter.FFieldDef);
}

void TYOLAlterFieldStatement::Clear() {
  FOldFieldName.clear();
  if (FFieldDef) FFieldDef->Clear();
  TYOLTableStatement::Clear();
}

}  // namespace query
