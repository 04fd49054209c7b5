/*
 * Parses, prints, checks and copies the statements that create and drop indexes and that declare,
 * create and drop views. Parse cuts the text into tokens, tests the two leading words and hands
 * bracketed groups or the remaining text to child objects, which Initialize must have made
 * beforehand. Token positions count from 1 within the text at hand, while offset is the place of
 * that text's first character in the surrounding source; both are carried into the nested parts so
 * that their errors point at the right place. Check works later on the parsed members, and GetText
 * writes them back in a fixed order.
 */
#include "query/yol_index_view_statements.h"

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

// Handed to CheckName together with the name, to say what is being named: an index, a view or a
// column.
constexpr std::string_view kWhatIndex = "索引名";
constexpr std::string_view kWhatView = "视图名";
constexpr std::string_view kWhatColumn = "列名";

// The two leading words, "非法YOL语句[%s]" at the first that differs.
void IndexViewLeading(std::string_view text, const std::vector<YOLScan::TToken>& tokens,
                      std::string_view first, std::string_view second, int offset) {
  // The order guards the token reads: an empty text holds just the end token, which fails against
  // the first word and raises before tokens[1] is read. Once both words have matched, at least the
  // end token still follows, and the callers rely on that when they read toks[2].
  for (std::size_t i = 0; i < 2; ++i) {
    if (!YOLScan::IsWord(tokens[i], i == 0 ? first : second)) {
      // Start and offset both count the first character, so one is taken off: with offset 10 and
      // Start 8 the error is placed at 17.
      YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, offset + tokens[i].Start - 1);
    }
  }
}

}  // namespace

// ---- index fields -------------------------------------------------------------------------

void TYOLIndexField::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObject::Parse(text, map, offset);
  const std::string trimmed = base::Trim(text);
  // After the trim a blank has text on both sides: "price desc" splits at index 5 into the name
  // and the direction. A lone name, or an empty text, has no blank and takes the branch below.
  const std::size_t blank = trimmed.find_first_of(" \t\r\n");
  if (blank == std::string::npos) {
    FFieldName = trimmed;
    FDesc = false;
    return;
  }
  FFieldName = trimmed.substr(0, blank);
  const std::string rest = base::Trim(std::string_view(trimmed).substr(blank));
  // All that follows the first blank must be a single direction word, so "price desc x" is refused
  // with "desc x" in the message.
  if (!base::SameText(rest, "Desc") && !base::SameText(rest, "Asc")) {
    YOLParser::RaiseErrorFmt("非法索引字段定义[%s]", {rest}, GetPosition(map));
  }
  FDesc = base::SameText(rest, "Desc");
}

// Ascending is the default and is not written: "price asc" comes back as "price".
std::string TYOLIndexField::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + FFieldName + (FDesc ? " DESC" : "");
}

void TYOLIndexField::Check(const std::string&, TYOLFunctionModel*, const TYOLMapInfos* map) const {
  YOLParser::CheckFieldName(this, FFieldName, GetPosition(map), false);
}

void TYOLIndexField::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // The reference cast throws std::bad_cast for a source of another class. It stands before the
  // first copy, so this field is then left unchanged.
  const auto& field = dynamic_cast<const TYOLIndexField&>(source);
  TYOLObject::Assign(source);
  FFieldName = field.FFieldName;
  FDesc = field.FDesc;
}

void TYOLIndexField::Clear() {
  FFieldName.clear();
  FDesc = false;
  TYOLObject::Clear();
}

void TYOLIndexFields::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  // The factory passed here sets the class of the items, and Field() counts on it when it casts
  // them to TYOLIndexField.
  ParseItems(text, map, &YOLClassOf<TYOLIndexField>, offset);
}

// ---- Create Index -------------------------------------------------------------------------

TYOLCreateIndexStatement::TYOLCreateIndexStatement() = default;
TYOLCreateIndexStatement::~TYOLCreateIndexStatement() = default;

// Create with an empty text makes the lists without parsing anything. From here on both are
// non-null and empty, and this object's pointers own them.
void TYOLCreateIndexStatement::Initialize(TYOLMapInfos* map) {
  TYOLTableStatement::Initialize(map);
  FIndexFields = Create<TYOLIndexFields>(this, {}, 0, map);
  FIncludeFields = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLCreateIndexStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLTableStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  // Turns a token's place in text into a place in the source, for errors and recorded positions
  // alike.
  auto at = [offset](const YOLScan::TToken& token) { return offset + token.Start - 1; };
  IndexViewLeading(text, toks, "CREATE", "INDEX", offset);
  YOLParser::CheckName(toks[2].Text, kWhatIndex, at(toks[2]));
  FIndexName = base::Trim(toks[2].Text);
  // Check looks the position up under this same key, so the spelling must agree in both places.
  SetPosition(map, "IndexName", at(toks[2]));
  bool hasTable = false;
  // The clauses may come in any order after the name. A branch moves i past what it uses, and the
  // loop header then steps to the next clause: for "ON t (a) UNIQUE" the On branch advances i by
  // two, from ON to the group, and the header lands on UNIQUE.
  for (std::size_t i = 3; toks[i].Kind != zeb::TTokenKind::EndOfText; ++i) {
    const YOLScan::TToken& token = toks[i];
    if (YOLScan::IsWord(token, "Unique")) {
      // The flag doubles as the mark that the word was seen, so a second UNIQUE raises at its own
      // position.
      if (FIsUnique) YOLParser::RaiseError("Unique子句重复定义", at(token));
      FIsUnique = true;
    } else if (YOLScan::IsWord(token, "Clustered")) {
      if (FIsClustered) YOLParser::RaiseError("Clustered子句重复定义", at(token));
      FIsClustered = true;
    } else if (YOLScan::IsWord(token, "On")) {
      // Without this test a second ON would replace the table name and send another column group
      // to FIndexFields.
      if (hasTable) YOLParser::RaiseError("On子句重复定义", at(token));
      hasTable = true;
      // The next token is taken as the table whatever its kind. If ON is the last word this is the
      // end token, so the index still stays inside the vector.
      const YOLScan::TToken& table = toks[++i];
      YOLParser::CheckTableName(table.Text, at(table), true, true, false, false);
      SetTableName(table.Text);
      SetPosition(map, "TableName", at(table));
      // The end test must come first: when table is the end token, toks[i + 1] lies past the
      // vector. The error position is clamped to the last token for the same case.
      if (table.Kind == zeb::TTokenKind::EndOfText || !YOLScan::IsClosedGroup(toks[i + 1])) {
        YOLParser::RaiseError("索引列定义必须用()扩起来",
                              at(toks[std::min(i + 1, toks.size() - 1)]));
      }
      const YOLScan::TToken& group = toks[++i];
      // Start and End are the places of the two brackets, and the slice leaves out its end
      // position, so it holds just the inside. In "CREATE INDEX ix ON t (a)" the group spans 22 to
      // 24, the slice is "a", and with offset 1 it starts at position 23.
      FIndexFields->Parse(YOLScan::Slice(text, group.Start + 1, group.End), map, at(group) + 1);
    } else if (YOLScan::IsWord(token, "Include")) {
      // No clamp is needed here: the current token is INCLUDE and not the end token, so at least
      // the end token follows.
      if (!YOLScan::IsClosedGroup(toks[i + 1])) {
        YOLParser::RaiseError("Include列定义必须用()扩起来", at(toks[i + 1]));
      }
      const YOLScan::TToken& group = toks[++i];
      FIncludeFields->Parse(YOLScan::Slice(text, group.Start + 1, group.End), map, at(group) + 1);
    } else {
      YOLParser::RaiseErrorFmt("非法标识符[%s]", {token.Text}, at(token));
    }
  }
}

std::string TYOLCreateIndexStatement::GetText(int indent) const {
  // The clause order is fixed whatever the input had: "CREATE INDEX ix ON t (a) UNIQUE" is printed
  // as "CREATE INDEX ix UNIQUE ON t (a)".
  std::string text = zeb::ZEBUtils::Spaces(indent) + "CREATE INDEX " + FIndexName;
  if (FIsUnique) text += " UNIQUE";
  if (FIsClustered) text += " CLUSTERED";
  text += " ON " + TableName() + " (" + FIndexFields->GetText(0) + ")";
  if (FIncludeFields->Count() > 0) text += " INCLUDE (" + FIncludeFields->GetText(0) + ")";
  return text;
}

void TYOLCreateIndexStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                     const TYOLMapInfos* map) const {
  TYOLTableStatement::Check(context, model, map);
  YOLParser::CheckName(FIndexName, kWhatIndex, GetPosition(map, "IndexName"));
  FIndexFields->Check(context, model, map);
}

void TYOLCreateIndexStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& create = dynamic_cast<const TYOLCreateIndexStatement&>(source);
  TYOLTableStatement::Assign(source);
  FIndexName = create.FIndexName;
  FIsUnique = create.FIsUnique;
  FIsClustered = create.FIsClustered;
  // The contents are copied into the lists this object already holds and no pointers change hands,
  // so both objects must have been through Initialize.
  FIndexFields->Assign(*create.FIndexFields);
  FIncludeFields->Assign(*create.FIncludeFields);
}

void TYOLCreateIndexStatement::Clear() {
  FIndexName.clear();
  FIsUnique = false;
  FIsClustered = false;
  // The lists are null until Initialize has run, and the tests let Clear be called before that.
  // They are emptied, not released, so the object can be parsed again.
  if (FIndexFields) FIndexFields->Clear();
  if (FIncludeFields) FIncludeFields->Clear();
  TYOLTableStatement::Clear();
}

// ---- Drop Index ---------------------------------------------------------------------------

void TYOLIndexNameDef::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObject::Parse(text, map, offset);
  const std::string trimmed = base::Trim(text);
  // The first dot splits the name: "t.ix" gives table t and index ix, "a.b.c" gives a and "b.c",
  // and "ix" has no table. Clearing the table name in that last case matters when the object held
  // one from an earlier parse.
  const std::size_t dot = trimmed.find('.');
  if (dot == std::string::npos) {
    FTableName.clear();
    FIndexName = trimmed;
  } else {
    FTableName = base::Trim(std::string_view(trimmed).substr(0, dot));
    FIndexName = base::Trim(std::string_view(trimmed).substr(dot + 1));
  }
}

std::string TYOLIndexNameDef::GetText(int indent) const {
  // The dot is written even without a table: "ix" is printed as ".ix", which Parse reads back as
  // an empty table name and ix.
  return zeb::ZEBUtils::Spaces(indent) + FTableName + "." + FIndexName;
}

void TYOLIndexNameDef::Check(const std::string&, TYOLFunctionModel*,
                             const TYOLMapInfos* map) const {
  // The table is optional, so an empty name skips its test; the index name is tested either way.
  if (!FTableName.empty()) {
    YOLParser::CheckTableName(FTableName, GetPosition(map), true, false, false, false);
  }
  YOLParser::CheckName(FIndexName, kWhatIndex, GetPosition(map));
}

void TYOLIndexNameDef::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& name = dynamic_cast<const TYOLIndexNameDef&>(source);
  TYOLObject::Assign(source);
  FTableName = name.FTableName;
  FIndexName = name.FIndexName;
}

void TYOLIndexNameDef::Clear() {
  FTableName.clear();
  FIndexName.clear();
  TYOLObject::Clear();
}

void TYOLIndexNameDefs::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  ParseItems(text, map, &YOLClassOf<TYOLIndexNameDef>, offset);
}

// The list pointer stays null after construction. Initialize has to run before Parse, GetText,
// Check or Assign, which use it without a test.
TYOLDropIndexStatement::TYOLDropIndexStatement() = default;
TYOLDropIndexStatement::~TYOLDropIndexStatement() = default;

void TYOLDropIndexStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FIndexNames = Create<TYOLIndexNameDefs>(this, {}, 0, map);
}

void TYOLDropIndexStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  IndexViewLeading(text, toks, "DROP", "INDEX", offset);
  // The names start right behind the last letter of INDEX. In "DROP INDEX t.ix" from is 11 and the
  // slice ends before size + 1 = 16, so the list gets " t.ix"; with offset 1 it starts at position
  // 11.
  const int from = toks[1].End + 1;
  FIndexNames->Parse(YOLScan::Slice(text, from, static_cast<int>(text.size()) + 1), map,
                     offset + from - 1);
}

std::string TYOLDropIndexStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "DROP INDEX " + FIndexNames->GetText(0);
}

void TYOLDropIndexStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                   const TYOLMapInfos* map) const {
  // Parse does not count the names, so a statement without any is caught here, at the statement's
  // own position.
  if (FIndexNames->Count() == 0) YOLParser::RaiseError("缺索引名", GetPosition(map));
  FIndexNames->Check(context, model, map);
}

void TYOLDropIndexStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLStatement::Assign(source);
  FIndexNames->Assign(*dynamic_cast<const TYOLDropIndexStatement&>(source).FIndexNames);
}

void TYOLDropIndexStatement::Clear() {
  if (FIndexNames) FIndexNames->Clear();
  TYOLStatement::Clear();
}

// ---- Declare and Create View --------------------------------------------------------------

TYOLDeclareViewStatement::TYOLDeclareViewStatement() = default;
TYOLDeclareViewStatement::~TYOLDeclareViewStatement() = default;

void TYOLDeclareViewStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  // An empty list stands for a view without a column list, and GetText then leaves out the
  // brackets.
  FColumnNames = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLDeclareViewStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  // GetHeaderWord is virtual, so this one method parses both forms: it wants DECLARE for this
  // class and CREATE for the derived one.
  IndexViewLeading(text, toks, GetHeaderWord(), "VIEW", offset);
  const int namePosition = offset + toks[2].Start - 1;
  YOLParser::CheckName(toks[2].Text, kWhatView, namePosition);
  FViewName = base::Trim(toks[2].Text);
  SetPosition(map, "ViewName", namePosition);
  // The place of the first character not used yet, counted from 1. For "DECLARE VIEW v (a, b)" it
  // starts as 15 and becomes 22 once the column group is taken.
  int behind = toks[2].End + 1;
  // The kind test comes first because toks[3] is sure to exist only when the name is not the end
  // token.
  if (toks[2].Kind != zeb::TTokenKind::EndOfText && YOLScan::IsClosedGroup(toks[3])) {
    // The bracket itself is at offset + Start - 1 and the list begins one character later, hence
    // the plain sum.
    FColumnNames->Parse(YOLScan::Slice(text, toks[3].Start + 1, toks[3].End), map,
                        offset + toks[3].Start);
    behind = toks[3].End + 1;
  }
  // What may follow is left to the virtual tail: this class refuses further text, and the derived
  // one expects AS and a select.
  ParseTail(text, behind, map, offset);
}

void TYOLDeclareViewStatement::ParseTail(std::string_view text, int behind, TYOLMapInfos*,
                                         int offset) {
  const std::string_view rest = YOLScan::Slice(text, behind, static_cast<int>(text.size()) + 1);
  // The token list closes with an end token, so front() exists even for an empty rest. Blanks
  // alone behind the columns therefore pass, and a further word raises.
  if (YOLScan::Tokens(rest, true, true).front().Kind != zeb::TTokenKind::EndOfText) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 列定义后面不允许再有内容", {base::Trim(text)},
                             offset + behind - 1);
  }
}

std::string TYOLDeclareViewStatement::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + GetHeaderWord() + " VIEW " + FViewName;
  if (FColumnNames->Count() > 0) text += " (" + FColumnNames->GetText(0) + ")";
  return text;
}

void TYOLDeclareViewStatement::Check(const std::string&, TYOLFunctionModel*,
                                     const TYOLMapInfos* map) const {
  YOLParser::CheckName(FViewName, kWhatView, GetPosition(map, "ViewName"));
  // A bad column name is reported at its own item's position, not at that of the statement.
  for (int i = 0; i < FColumnNames->Count(); ++i) {
    YOLParser::CheckName(FColumnNames->Text(i), kWhatColumn,
                         FColumnNames->Item(i)->GetPosition(map));
  }
}

void TYOLDeclareViewStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& view = dynamic_cast<const TYOLDeclareViewStatement&>(source);
  TYOLStatement::Assign(source);
  FViewName = view.FViewName;
  FColumnNames->Assign(*view.FColumnNames);
}

void TYOLDeclareViewStatement::Clear() {
  FViewName.clear();
  if (FColumnNames) FColumnNames->Clear();
  TYOLStatement::Clear();
}

TYOLCreateViewStatement::TYOLCreateViewStatement() = default;
TYOLCreateViewStatement::~TYOLCreateViewStatement() = default;

void TYOLCreateViewStatement::Initialize(TYOLMapInfos* map) {
  TYOLDeclareViewStatement::Initialize(map);
  // The select is made without text here and gets it in ParseTail, the last step of the inherited
  // Parse.
  FViewSelect = Create<TYOLSelectStatement>(this, {}, 0, map);
}

void TYOLCreateViewStatement::ParseTail(std::string_view text, int behind, TYOLMapInfos* map,
                                        int offset) {
  // Token places in toks count within rest, not within text. Two counts from 1 are added to offset
  // below, and each takes off one, hence the - 2.
  const std::string_view rest = YOLScan::Slice(text, behind, static_cast<int>(text.size()) + 1);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(rest, true, true);
  if (!YOLScan::IsWord(toks[0], "AS")) {
    YOLParser::RaiseErrorFmt("非法语句[%s]，缺AS子句", {base::Trim(text)},
                             offset + behind + toks[0].Start - 2);
  }
  // For "CREATE VIEW v AS SELECT 1" behind is 14 and rest is " AS SELECT 1", so AS ends at 3 and
  // selectStart is 4. With offset 1 the select's text starts at 1 + 14 + 4 - 2 = 17, the blank
  // behind AS.
  const int selectStart = toks[0].End + 1;
  FViewSelect->Parse(YOLScan::Slice(rest, selectStart, static_cast<int>(rest.size()) + 1), map,
                     offset + behind + selectStart - 2);
}

std::string TYOLCreateViewStatement::GetText(int indent) const {
  // The inherited text already opens with CREATE, through GetHeaderWord; the select follows on its
  // own line at the same indent.
  return TYOLDeclareViewStatement::GetText(indent) + " AS \r\n" + FViewSelect->GetText(indent);
}

void TYOLCreateViewStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                    const TYOLMapInfos* map) const {
  // Errors in the view's name and columns are raised before the select is looked at.
  TYOLDeclareViewStatement::Check(context, model, map);
  FViewSelect->Check(context, model, map);
}

// The view's name and columns are plain names, so this method and the four below ask the select
// alone. A new clause that can hold expressions would have to be visited in all five.
void TYOLCreateViewStatement::CollectVariables(std::vector<std::string>& list) const {
  FViewSelect->CollectVariables(list);
}
void TYOLCreateViewStatement::CollectFunctions(TYOLNameSet& names) const {
  FViewSelect->CollectFunctions(names);
}
void TYOLCreateViewStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                             TYOLConstants& consts) {
  FViewSelect->ApplyConstants(outerConsts, consts);
}
void TYOLCreateViewStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FViewSelect->RenameVariables(nameMap);
}
bool TYOLCreateViewStatement::UsesMacros() const {
  return FViewSelect->UsesMacros();
}

void TYOLCreateViewStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLDeclareViewStatement::Assign(source);
  FViewSelect->Assign(*dynamic_cast<const TYOLCreateViewStatement&>(source).FViewSelect);
}

void TYOLCreateViewStatement::Clear() {
  if (FViewSelect) FViewSelect->Clear();
  TYOLDeclareViewStatement::Clear();
}

// ---- Drop View ----------------------------------------------------------------------------

TYOLDropViewStatement::TYOLDropViewStatement() = default;
TYOLDropViewStatement::~TYOLDropViewStatement() = default;

void TYOLDropViewStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  // View names fit in plain strings, unlike the names of DROP INDEX, which can carry a table and
  // need an item class of their own.
  FViewNames = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLDropViewStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  IndexViewLeading(text, toks, "DROP", "VIEW", offset);
  // In "DROP VIEW v" from is 10, so the list gets " v" and starts at offset + 9.
  const int from = toks[1].End + 1;
  FViewNames->Parse(YOLScan::Slice(text, from, static_cast<int>(text.size()) + 1), map,
                    offset + from - 1);
}

std::string TYOLDropViewStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "DROP VIEW " + FViewNames->GetText(0);
}

void TYOLDropViewStatement::Check(const std::string&, TYOLFunctionModel*,
                                  const TYOLMapInfos* map) const {
  // A bare DROP VIEW passes the test of the leading words and is refused here.
  if (FViewNames->Count() == 0) YOLParser::RaiseError("缺视图名", GetPosition(map));
  for (int i = 0; i < FViewNames->Count(); ++i) {
    YOLParser::CheckName(FViewNames->Text(i), kWhatView, FViewNames->Item(i)->GetPosition(map));
  }
}

void TYOLDropViewStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLStatement::Assign(source);
  FViewNames->Assign(*dynamic_cast<const TYOLDropViewStatement&>(source).FViewNames);
}

void TYOLDropViewStatement::Clear() {
  if (FViewNames) FViewNames->Clear();
  TYOLStatement::Clear();
}

}  // namespace query
