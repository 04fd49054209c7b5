/*
 * Turns the text of a GET statement into an object tree and prints it back as text. GetHeaders
 * scans the tokens once and lists the clause keywords with their positions; the statement's Parse
 * cuts the text between neighbouring keywords and hands each piece to a child object or a plain
 * member. Field items are split in a similar way at AS and at the property brackets. GetText
 * writes the clauses from the same members and leaves out defaults, while Check validates names
 * with positions recorded in the map. Initialize has to come first, since it creates the children
 * that Parse, GetText, Check and Assign dereference.
 */
#include "query/yol_get_statement.h"

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_scan.h"
#include "query/yol_var_code.h"

namespace query {

namespace {

// Counts what a trim takes off the front, so that a trimmed text can still be given its true
// script position: offset 10 and two blanks put the first character at 12. The cast to unsigned
// char matters, because bytes of non-ASCII characters would be negative in a signed char and would
// count as blanks.
int GetLeadingBlanks(std::string_view text) {
  int blanks = 0;
  while (blanks < static_cast<int>(text.size()) &&
         static_cast<unsigned char>(text[static_cast<std::size_t>(blanks)]) <= ' ') {
    ++blanks;
  }
  return blanks;
}

// The keyword when the token is one of the statement's clause words, else empty.
std::string GetKeyword(const YOLScan::TToken& token) {
  // A word has to be listed here before GetHeaders can react to it. Comparison is with the
  // upper-case form, so letter case in the script does not matter, and the list must stay in
  // capitals.
  static const char* const kWords[] = {"GET",
                                       "DISTINCT",
                                       "TOP",
                                       "FROM",
                                       "AS",
                                       "INTO",
                                       "WHERE",
                                       "ORDER",
                                       "BY",
                                       "FILTER",
                                       "MASTER",
                                       "DISPLAYNAME",
                                       "PRIMARYKEYMINVAL",
                                       "NOT",
                                       "COMMANDENABLE",
                                       "APPLYUPDATEENABLE",
                                       "ISPROPTABLE",
                                       "INTERSECTION"};
  if (token.Kind == zeb::TTokenKind::Delimiter && token.Text == ":") return ":";
  if (token.Kind != zeb::TTokenKind::Word) return {};
  const std::string upper = base::UpperCase(token.Text);
  for (const char* word : kWords) {
    if (upper == word) return upper;
  }
  return {};
}

// One clause keyword: where it starts and where its text begins (1-based, in the statement).
struct TGetHeader {
  std::string Name;
  int Start = 0;
  // For GET this is moved behind DISTINCT and behind the TOP value, so that the field list starts
  // after them.
  int End = 0;
  int ClauseEnd = 0;  // set for TOP only: its text is one or two tokens
};

// Builds the list in text order with GET as its first entry. What counts as a keyword depends on
// the header before it, and the step after a match jumps over tokens that must not be read as
// keywords. For an offset of 1, positions in the list equal script positions; otherwise a position
// p stands for offset + p - 1.
std::vector<TGetHeader> GetHeaders(std::string_view header, int offset) {
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(header, true, true);
  std::vector<TGetHeader> list;
  auto add = [&](const YOLScan::TToken& token, const std::string& name) {
    list.push_back({name, token.Start, token.End + 1, 0});
  };
  // While GET is the only entry the answer is no. In "GET A AS B FROM T AS C" the first AS
  // therefore stays in the field list, and the second, coming after FROM, becomes a header.
  auto lastIs = [&](std::initializer_list<const char*> names) {
    if (list.size() <= 1) return false;
    for (const char* name : names) {
      if (list.back().Name == name) return true;
    }
    return false;
  };
  // Looking ahead past the end gives the last token, the end mark, which is no keyword; the
  // branches below can test the next tokens without a bounds check.
  auto at = [&](std::size_t index) -> const YOLScan::TToken& {
    return toks[std::min(index, toks.size() - 1)];
  };
  if (GetKeyword(toks[0]) != "GET") {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(header)}, offset + toks[0].Start - 1);
  }
  add(toks[0], "GET");
  std::size_t i = 1;
  while (toks[i].Kind != zeb::TTokenKind::EndOfText) {
    const YOLScan::TToken& token = toks[i];
    const std::string word = GetKeyword(token);
    const std::string next = GetKeyword(at(i + 1));
    std::size_t step = 1;
    // Reached only for a GET that no earlier step has jumped over; "FROM Get" passes, because the
    // token after FROM is skipped.
    if (word == "GET") {
      YOLParser::RaiseErrorFmt("非法语句[%s]，Get标识符只能在语句最前面", {base::Trim(header)},
                               offset + token.Start - 1);
    } else if (word == "DISTINCT") {
      add(token, word);
      // In "GET DISTINCT A" the GET header now ends behind DISTINCT, so its clause is A alone.
      list.front().End = token.End + 1;
    } else if (word == "TOP") {
      add(token, word);
      std::size_t value = i + 1;
      // A separate minus sign belongs to the value, which then takes two tokens.
      if (at(value).Text == "-") ++value;
      list.back().ClauseEnd = at(value).End + 1;
      // Traced for "GET TOP 5 A FROM T": the value stands at 9, so ClauseEnd and the end of GET
      // both become 10. TOP gets "5", and the fields run from 10 up to FROM at 13.
      list.front().End = at(value).End + 1;
      step = value - i + 1;
    } else if (word == "ORDER" && next == "BY") {
      add(token, word);
      add(at(i + 1), "BY");
      // Steps over BY and also the token behind it, so that a first order column spelled like a
      // clause word is not taken for a clause.
      step = 3;
    } else if (word == "INTERSECTION") {
      add(token, word);
    } else if (word == "FILTER" && next == "MASTER") {
      add(token, word);
      add(at(i + 1), "MASTER");
      step = 3;
    } else if (word == "FILTER" && next == "BY") {
      if (GetKeyword(at(i + 2)) == "MASTER") {
        add(token, word);
        add(at(i + 1), "BY");
        // All three words are recorded, because Parse tells FILTER BY MASTER from FILTER MASTER by
        // the header just before MASTER.
        add(at(i + 2), "MASTER");
        step = 4;
      } else {
        step = 3;
      }
    } else if (word == "FROM" || word == "INTO" || word == "WHERE") {
      add(token, word);
      // The token after the keyword is its value and is skipped, so a table may be named like a
      // clause word.
      step = 2;
    } else if (word == ":" && lastIs({"FROM", "INTO", "AS"})) {
      // After AS too: the statement prints its properties behind the alias.
      add(token, word);
      step = 2;
    } else if (word == "AS" && lastIs({"FROM", "INTO", ":"})) {
      add(token, word);
      step = 2;
    } else if ((word == "DISPLAYNAME" || word == "PRIMARYKEYMINVAL") &&
               lastIs({"FROM", "INTO", "AS", ":", "DISPLAYNAME", "PRIMARYKEYMINVAL",
                       "COMMANDENABLE", "APPLYUPDATEENABLE", "ISPROPTABLE", "INTERSECTION"})) {
      add(token, word);
      step = 2;
    } else if (word == "NOT" && (next == "COMMANDENABLE" || next == "APPLYUPDATEENABLE") &&
               lastIs({"FROM", "INTO", "AS", ":", "DISPLAYNAME", "PRIMARYKEYMINVAL", "INTERSECTION",
                       "ISPROPTABLE", "COMMANDENABLE", "APPLYUPDATEENABLE"})) {
      // Recorded on its own, as Parse looks one header back to see whether a flag is negated. A
      // NOT inside a WHERE condition is no header, since WHERE is not among the accepted
      // predecessors, and stays in the condition.
      add(token, word);
    } else if ((word == "COMMANDENABLE" || word == "APPLYUPDATEENABLE" || word == "ISPROPTABLE") &&
               lastIs({"FROM", "INTO", "AS", ":", "DISPLAYNAME", "PRIMARYKEYMINVAL", "NOT",
                       "INTERSECTION", "COMMANDENABLE", "APPLYUPDATEENABLE", "ISPROPTABLE"})) {
      add(token, word);
    }
    // The limit makes even a step beyond the text land on the end mark, which stops the loop.
    i = std::min(i + step, toks.size() - 1);
  }
  return list;
}

// Names the headers whose clause may not be empty; Parse raises an error for a blank one. The
// flags and the helper words BY, FILTER and NOT are absent because they carry no text of their
// own.
bool GetHasClauseText(const std::string& name) {
  return name == "GET" || name == "TOP" || name == "FROM" || name == "INTO" || name == "AS" ||
         name == "WHERE" || name == "MASTER" || name == ":" || name == "DISPLAYNAME" ||
         name == "PRIMARYKEYMINVAL" || name == "ORDER";
}

// The inside of a text that is exactly one group of the given kind.
bool GetGroupInside(std::string_view text, zeb::TTokenKind kind, std::string& inside,
                    int& insideStart) {
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  // Two tokens means the group and the end mark, so "[a=1]" is accepted and "[a=1] b" is not. The
  // size test protects the subtraction in the next line. For "[a=1]" the result is "a=1" with a
  // start of 2.
  if (toks.size() != 2 || toks[0].Kind != kind || toks[0].Text.size() < 2) return false;
  inside = toks[0].Text.substr(1, toks[0].Text.size() - 2);
  insideStart = toks[0].Start + 1;
  return true;
}

// Splits "n:[p]" at its last ":[" into the trimmed name and the property text.
void GetSplitProps(std::string_view text, std::string& name, std::string& props) {
  const std::string whole = base::Trim(text);
  // "Amount:[w=5]" gives the name "Amount" and the properties "[w=5]": the colon is dropped and
  // the brackets stay, so that the caller can check them with GetGroupInside. Without ":[" the
  // properties are empty.
  const std::size_t at = whole.rfind(":[");
  if (at == std::string::npos) {
    name = whole;
    props.clear();
    return;
  }
  name = base::Trim(std::string_view(whole).substr(0, at));
  props = base::Trim(std::string_view(whole).substr(at + 1));
}

}  // namespace

// ---- fields ----------------------------------------------------------------------------------

TYOLGetTableField::TYOLGetTableField() = default;
TYOLGetTableField::~TYOLGetTableField() = default;

void TYOLGetTableField::Initialize(TYOLMapInfos* map) {
  TYOLField::Initialize(map);
  // Has to exist before SetFieldName with properties, Parse, GetText or Assign is called, as these
  // use it without a null test.
  FExtProps = Create<TYOLKeyValueItems>(this, {}, 0, map);
}

void TYOLGetTableField::SetFieldName(std::string_view name) {
  std::string plain;
  std::string props;
  // The name may carry properties, as in "Amount:[w=5]". Brackets are checked before the
  // properties or the name are touched. A name without properties leaves the existing ones in
  // place.
  GetSplitProps(name, plain, props);
  if (!props.empty()) {
    std::string inside;
    int insideStart = 0;
    if (!GetGroupInside(props, zeb::TTokenKind::Brackets, inside, insideStart)) {
      YOLParser::RaiseErrorFmt("非法语句[%s]，扩展属性必须用[]括起来", {plain}, 1);
    }
    // The name comes from a caller and not from a script, so there is no position map to fill.
    FExtProps->Parse(inside, nullptr, 1);
  }
  TYOLField::SetFieldName(plain);
}

void TYOLGetTableField::CheckFieldName(std::string_view name, int position) const {
  YOLParser::CheckFieldName(this, name, position, true);
}

bool TYOLGetTableField::StandsAlone() const {
  // TYOLGetTableFields::GetText asks this to decide on line breaks: such a field gets a line to
  // itself.
  return IsRenamedExpression() || FExtProps->Count() > 0;
}

// Handles three shapes: an expression with AS and a name, a field path that serves as its own
// name, and a plain name without expression. The first two fill the expression, the last leaves it
// empty, and GetText later uses this difference to choose what to print.
void TYOLGetTableField::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObject::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  std::size_t as = 0;
  // Stops at the first word As or at the end mark. In the first case the end mark still follows,
  // so reading the token at as + 1 below stays in range.
  while (toks[as].Kind != zeb::TTokenKind::EndOfText &&
         !(toks[as].Kind == zeb::TTokenKind::Word && base::SameText(toks[as].Text, "As"))) {
    ++as;
  }
  const std::string itemText = base::Trim(text);
  const int itemPosition = offset + GetLeadingBlanks(text);
  std::string expr;
  std::string source;
  std::string name;
  std::string props;
  int namePosition = itemPosition;
  if (toks[as].Kind != zeb::TTokenKind::EndOfText) {
    expr = base::Trim(YOLScan::Slice(text, 1, toks[as].Start));
    // The source name is filled only when the expression is a field path; for something like
    // "Price * 2 AS Total" it stays empty, which makes GetText print the AS part.
    if (const auto path = YOLParser::ParseFieldPath(expr)) source = *path;
    GetSplitProps(YOLScan::Slice(text, toks[as + 1].Start, static_cast<int>(text.size()) + 1), name,
                  props);
    namePosition = offset + toks[as + 1].Start - 1;
  } else if (const auto path = YOLParser::ParseFieldPath(itemText)) {
    // Name and source are set to the same path, the condition under which GetText prints the
    // expression without AS.
    name = *path;
    source = *path;
    const std::size_t at = itemText.rfind(":[");
    // When there is no ":[", at is npos and substr takes the whole text, so one line serves both
    // cases.
    expr = base::Trim(std::string_view(itemText).substr(0, at));
    if (at != std::string::npos) props = base::Trim(std::string_view(itemText).substr(at + 1));
  } else {
    GetSplitProps(itemText, name, props);
  }
  if (name.empty()) {
    YOLParser::RaiseErrorFmt("非法语句[%s]，缺字段名", {itemText}, itemPosition);
  }
  if (YOLParser::IsAllFieldsForm(name) && !expr.empty()) {
    YOLParser::RaiseErrorFmt("非法语句[%s]，通配符*的字段不能带AS子句", {itemText}, itemPosition);
  }
  if (!props.empty()) {
    std::string inside;
    int insideStart = 0;
    if (!GetGroupInside(props, zeb::TTokenKind::Brackets, inside, insideStart)) {
      YOLParser::RaiseErrorFmt("非法语句[%s]，扩展属性必须用[]括起来", {name}, namePosition);
    }
    FExtProps->Parse(inside, map, namePosition);
  }
  CheckFieldName(name, namePosition);
  // Calls the base version on purpose: the override would split the name again and parse
  // properties without a map. The check comes first, so a bad name is reported at its script
  // position before it is stored.
  TYOLField::SetFieldName(name);
  SetSourceFieldName(source);
  SetPosition(map, "FieldName", namePosition);
  // The expression opens the item in both shapes that have one, so the position of the item is
  // also that of the expression.
  Expr().Parse(expr, map, itemPosition);
}

std::string TYOLGetTableField::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  const std::string props = FExtProps->Count() > 0 ? ":[" + FExtProps->GetText(0) + "]" : "";
  const std::string& expr = Expr().Text();
  if (expr.empty()) return indentText + FieldName() + props;
  if (SourceFieldName() == FieldName()) return indentText + expr + props;
  return indentText + expr + " AS " + FieldName() + props;
}

void TYOLGetTableField::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLField::Assign(source);
  // The cast is to a reference, so a source of another class raises std::bad_cast instead of being
  // ignored.
  FExtProps->Assign(*dynamic_cast<const TYOLGetTableField&>(source).FExtProps);
}

void TYOLGetTableField::Clear() {
  // The test allows Clear on an object whose Initialize has not yet run.
  if (FExtProps) FExtProps->Clear();
  TYOLField::Clear();
}

void TYOLGetTableFields::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  ParseItems(text, map, &YOLClassOf<TYOLGetTableField>, offset);
}

std::string TYOLGetTableFields::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  // With an indent of 0 this is an empty text, which the statement's Parse relies on to see that
  // no GET clause has been read yet.
  if (Count() == 0) return indentText;
  std::string text = Field(0)->GetText(indent);
  int length = YOLParser::TextWidth(text);
  for (int i = 1; i < Count(); ++i) {
    const std::string field = Field(i)->GetText(0);
    const int width = YOLParser::TextWidth(field);
    // A field that stands alone breaks the line before itself and also before its successor, hence
    // the look at the previous field.
    if (Field(i)->StandsAlone() || Field(i - 1)->StandsAlone()) {
      text += ",\r\n" + indentText + field;
      length = indent + width;
      continue;
    }
    // The 2 is for the comma and the blank. At a length of 90 a field of width 7 gives 99 and
    // stays on the line; one of width 8 gives 100 and starts a new line, where counting restarts
    // at indent plus width.
    length += width + 2;
    if (length < 100) {
      text += ", " + field;
    } else {
      text += ",\r\n" + indentText + field;
      length = indent + width;
    }
  }
  return text;
}

// ---- the statement ---------------------------------------------------------------------------

TYOLGetTableStatement::TYOLGetTableStatement() = default;
TYOLGetTableStatement::~TYOLGetTableStatement() = default;

void TYOLGetTableStatement::SetFromTableName(std::string_view name) {
  // Only trims; whether the name is valid is left to Check.
  FFromTableName = base::Trim(name);
}

void TYOLGetTableStatement::SetResultTableName(std::string_view name) {
  FResultTableName = base::Trim(name);
}

void TYOLGetTableStatement::SetDisplayName(std::string_view name) {
  FDisplayName = base::Trim(name);
}

void TYOLGetTableStatement::SetAliasName(std::string_view name) {
  FAliasName = base::Trim(name);
}

void TYOLGetTableStatement::SetPrimaryKeyMinVal(int value) {
  // Zero is accepted. Parse writes the member directly and makes the same test with its own
  // message and the clause's position.
  if (value < 0) YOLParser::RaiseError("PrimaryKeyMinVal必须大于等于0", 1);
  FPrimaryKeyMinVal = value;
}

std::string TYOLGetTableStatement::ResultName() const {
  // Without an INTO clause the result takes the name of the source table; with a subselect and no
  // INTO it is empty.
  return FResultTableName.empty() ? FFromTableName : FResultTableName;
}

std::unique_ptr<TYOLTokens> TYOLGetTableStatement::CreateHeaderTokens(std::string_view text,
                                                                      int offset) const {
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  auto tokens = std::make_unique<TYOLTokens>();
  // Gives one token per header, helper words such as BY and NOT included. The GET token can reach
  // beyond the word itself, since its end is moved behind DISTINCT and the TOP value.
  for (const TGetHeader& h : GetHeaders(header, offset)) {
    tokens->Add(h.Name, offset + h.Start - 1, offset + h.End - 1);
  }
  return tokens;
}

void TYOLGetTableStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  // Each child is created empty. Clear is the method here that tests them for null; elsewhere they
  // are used directly.
  FExtProps = Create<TYOLKeyValueItems>(this, {}, 0, map);
  FFields = Create<TYOLGetTableFields>(this, {}, 0, map);
  FFromSelect = Create<TYOLSelectStatement>(this, {}, 0, map);
  FOrderBys = Create<TYOLOrderBys>(this, {}, 0, map);
  FWhere = Create<TYOLExprStatement>(this, {}, 0, map);
  FFilterByMaster = Create<TYOLStrings>(this, {}, 0, map);
  FFilterMaster = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLGetTableStatement::CollectVariables(std::vector<std::string>& list) const {
  FFields->CollectVariables(list);
  FFromSelect->CollectVariables(list);
  FWhere->CollectVariables(list);
  FOrderBys->CollectVariables(list);
  // The table source is plain text and not a child object, so variables in it have to be collected
  // separately.
  if (!FFromTableName.empty()) TYOLVarCodeAnalyzer::CollectVariables(FFromTableName, list);
}

void TYOLGetTableStatement::CollectFunctions(TYOLNameSet& names) const {
  FFields->CollectFunctions(names);
  FFromSelect->CollectFunctions(names);
  FWhere->CollectFunctions(names);
  FOrderBys->CollectFunctions(names);
  const std::size_t open = FFromTableName.find('(');
  // A source like "GetStock(@D)" counts as a call and adds "GetStock". Names starting with @ or $
  // are left out, and the test for empty must stay first because front() needs a character.
  if (!FFromTableName.empty() && FFromTableName.front() != '@' && FFromTableName.front() != '$' &&
      open != std::string::npos) {
    names.Add(base::Trim(std::string_view(FFromTableName).substr(0, open)));
  }
}

void TYOLGetTableStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                           TYOLConstants& consts) {
  FFields->ApplyConstants(outerConsts, consts);
  FFromSelect->ApplyConstants(outerConsts, consts);
  FWhere->ApplyConstants(outerConsts, consts);
  FOrderBys->ApplyConstants(outerConsts, consts);
  if (!FFromTableName.empty()) {
    // The constants in consts are replaced first and those in outerConsts work on the result, so
    // for the same name the inner constant wins.
    FFromTableName = TYOLVarCodeAnalyzer::ReplaceConstants(
        TYOLVarCodeAnalyzer::ReplaceConstants(FFromTableName, consts), outerConsts);
  }
}

void TYOLGetTableStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FFields->RenameVariables(nameMap);
  FFromSelect->RenameVariables(nameMap);
  FWhere->RenameVariables(nameMap);
  FOrderBys->RenameVariables(nameMap);
  if (!FFromTableName.empty()) {
    FFromTableName = TYOLVarCodeAnalyzer::RenameVariables(FFromTableName, nameMap);
  }
}

bool TYOLGetTableStatement::UsesMacros() const {
  // A $ at the front of the table source marks a macro, the same test that Parse and GetText use.
  return FWhere->UsesMacros() || FFields->UsesMacros() || FFromSelect->UsesMacros() ||
         FOrderBys->UsesMacros() || (!FFromTableName.empty() && FFromTableName.front() == '$');
}

void TYOLGetTableStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  // The cut is made at the right end, so positions counted from the left remain valid for the
  // script.
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  const std::vector<TGetHeader> list = GetHeaders(header, offset);
  const std::string statementText = base::Trim(text);
  const int size = static_cast<int>(header.size());
  auto keywordAt = [offset](const TGetHeader& h) { return offset + h.Start - 1; };
  for (std::size_t k = 0; k < list.size(); ++k) {
    const TGetHeader& h = list[k];
    // BY, FILTER and NOT are passed over here; ORDER, MASTER and the two enable flags look at them
    // through the neighbouring entries.
    if (!GetHasClauseText(h.Name) && h.Name != "DISTINCT" && h.Name != "COMMANDENABLE" &&
        h.Name != "APPLYUPDATEENABLE" && h.Name != "INTERSECTION" && h.Name != "ISPROPTABLE") {
      continue;
    }
    // The clause's text and its script position.
    int from = h.End;
    int to = k + 1 < list.size() ? list[k + 1].Start : size + 1;
    if (h.Name == "GET") {
      to = size + 1;
      for (std::size_t j = k + 1; j < list.size(); ++j) {
        // DISTINCT and TOP begin before the moved end of GET, so they are skipped and the field
        // list runs up to the first real clause after it.
        if (list[j].Start >= h.End) {
          to = list[j].Start;
          break;
        }
      }
    } else if (h.Name == "TOP") {
      to = h.ClauseEnd;
    } else if (h.Name == "ORDER") {
      // ORDER is listed together with its BY, which makes entry k + 1 safe to read; the clause
      // text begins behind BY.
      from = list[k + 1].End;
      to = k + 2 < list.size() ? list[k + 2].Start : size + 1;
    }
    const std::string_view raw = YOLScan::Slice(header, from, to);
    const std::string clause = base::Trim(raw);
    // For "GET A FROM T" with offset 1, FROM ends at 11 and one blank follows, so at is 1 + 11 - 1
    // + 1 = 12, the place of T.
    const int at = offset + from - 1 + GetLeadingBlanks(raw);
    if (GetHasClauseText(h.Name) && clause.empty()) {
      YOLParser::RaiseErrorFmt("%s值不能为空", {h.Name}, keywordAt(h));
    }
    auto setOnce = [&](std::string& target, std::string_view clauseName) {
      // Relies on an empty target meaning "not yet given"; this works because an empty clause has
      // already been refused above.
      if (!target.empty()) YOLParser::RaiseErrorFmt("%s子句已存在", {clauseName}, at);
      target = clause;
    };
    auto parseOnce = [&](TYOLObject& child, std::string_view clauseName, std::string_view body,
                         int position) {
      // Children have no flag for "already read", so an empty printed text serves as the sign. A
      // child used here must therefore print nothing at indent 0 when it is empty.
      if (!child.GetText(0).empty()) YOLParser::RaiseErrorFmt("%s子句已存在", {clauseName}, at);
      child.Parse(body, map, position);
    };
    if (h.Name == "GET") {
      parseOnce(*FFields, "GET", clause, at);
    } else if (h.Name == "DISTINCT") {
      if (FDistinct) YOLParser::RaiseError("Distinct标识符已存在", keywordAt(h));
      FDistinct = true;
    } else if (h.Name == "TOP") {
      setOnce(FTop, "TOP");
      // Blanks inside the value are removed so that "- 5" becomes "-5" and can pass the integer
      // test in Check.
      FTop.erase(std::remove_if(FTop.begin(), FTop.end(),
                                [](char c) { return static_cast<unsigned char>(c) <= ' '; }),
                 FTop.end());
      SetPosition(map, "TOP", at);
    } else if (h.Name == "FROM") {
      std::string inside;
      int insideStart = 0;
      if (GetGroupInside(clause, zeb::TTokenKind::Parentheses, inside, insideStart)) {
        const std::string trimmed = base::Trim(inside);
        // Parentheses hold either a macro or a subselect. A macro is kept as the table name
        // without its parentheses, and GetText puts them back.
        if (!trimmed.empty() && trimmed.front() == '$') {
          YOLParser::CheckTableName(trimmed, at + 1, true, true, true, true);
          setOnce(FFromTableName, "From");
          // setOnce has stored the clause with its parentheses; it is called for the duplicate
          // test, and the bare macro then replaces the stored text.
          FFromTableName = trimmed;
          SetPosition(map, "FromTableName", at + 1);
        } else {
          parseOnce(*FFromSelect, "From", inside, at + 1);
        }
      } else {
        YOLParser::CheckTableName(clause, at, true, true, true, true);
        setOnce(FFromTableName, "From");
        SetPosition(map, "FromTableName", at);
      }
    } else if (h.Name == "INTO") {
      YOLParser::CheckTableName(clause, at, true, false, false, false);
      setOnce(FResultTableName, "Into");
      SetPosition(map, "ResultTableName", at);
    } else if (h.Name == "AS") {
      YOLParser::CheckName(clause, YOLParser::kWhatAlias, at);
      setOnce(FAliasName, "AS");
      SetPosition(map, "AliasName", at);
    } else if (h.Name == ":") {
      std::string inside;
      int insideStart = 0;
      if (!GetGroupInside(clause, zeb::TTokenKind::Brackets, inside, insideStart)) {
        YOLParser::RaiseError("扩展属性必须用[]括起来", at);
      }
      parseOnce(*FExtProps, "扩展属性", inside, at + 1);
    } else if (h.Name == "WHERE") {
      parseOnce(*FWhere, "Where", clause, at);
    } else if (h.Name == "DISPLAYNAME") {
      setOnce(FDisplayName, "DisplayName");
    } else if (h.Name == "PRIMARYKEYMINVAL") {
      int value = 0;
      bool valid = base::IsInteger(clause);
      if (valid) {
        try {
          value = std::stoi(clause);
        } catch (const std::out_of_range&) {
          valid = false;
        }
      }
      if (!valid) YOLParser::RaiseErrorFmt("非法PrimaryKeyMinVal值[%s]", {clause}, at);
      if (value < 0) YOLParser::RaiseErrorFmt("非法PrimaryKeyMinVal值[%s]，必须>=0", {clause}, at);
      FPrimaryKeyMinVal = value;
    } else if (h.Name == "COMMANDENABLE") {
      // The flag is on unless the header directly before it is NOT.
      FCommandEnable = !(k > 0 && list[k - 1].Name == "NOT");
    } else if (h.Name == "APPLYUPDATEENABLE") {
      FApplyUpdateEnable = !(k > 0 && list[k - 1].Name == "NOT");
    } else if (h.Name == "INTERSECTION") {
      FIntersection = true;
    } else if (h.Name == "ISPROPTABLE") {
      FIsPropTable = true;
    } else if (h.Name == "ORDER") {
      parseOnce(*FOrderBys, "Order By", clause, at);
    } else if (h.Name == "MASTER") {
      if (k > 0 && list[k - 1].Name == "BY") {
        parseOnce(*FFilterByMaster, "Filter By Master", clause, at);
      } else {
        parseOnce(*FFilterMaster, "Filter Master", clause, at);
      }
    }
  }
}

std::string TYOLGetTableStatement::GetText(int indent) const {
  const std::string lineBreak = "\r\n" + zeb::ZEBUtils::Spaces(indent);
  std::string text = zeb::ZEBUtils::Spaces(indent) + "GET";
  if (FDistinct) text += " DISTINCT";
  if (!FTop.empty()) text += " TOP " + FTop;
  const std::string fields = FFields->GetText(0);
  // Fields that wrap or carry properties are printed again as an indented block under GET; a short
  // list stays on the same line.
  if (fields.find('\r') != std::string::npos || fields.find(":[") != std::string::npos) {
    text += "\r\n" + FFields->GetText(indent + 2);
  } else {
    text += " " + fields;
  }
  if (!FFromTableName.empty() && FFromTableName.front() == '$') {
    text += lineBreak + "FROM (" + FFromTableName + ")";
  } else if (!FFromTableName.empty()) {
    text += lineBreak + "FROM " + FFromTableName;
  } else if (FFromSelect->Blocks().Count() > 0) {
    text += lineBreak + "FROM (\r\n" + FFromSelect->GetText(indent + 2) + ")";
  }
  const std::string result = ResultName();
  // INTO is left out when the result has the source's name, ignoring case, as ResultName would
  // supply that name anyway.
  if (!result.empty() && !base::SameText(result, FFromTableName)) {
    text += lineBreak + "INTO " + result;
  }
  if (!FAliasName.empty()) text += lineBreak + "AS " + FAliasName;
  // Added without a line break, so the properties stand right behind the alias, the INTO name or
  // the source, where GetHeaders accepts the colon.
  if (FExtProps->Count() > 0) text += ":[" + FExtProps->GetText(0) + "]";
  if (!FDisplayName.empty()) text += lineBreak + "DisplayName " + FDisplayName;
  // The default of 1, also set by Clear, is not printed.
  if (FPrimaryKeyMinVal != 1) {
    text += lineBreak + "PrimaryKeyMinVal " + std::to_string(FPrimaryKeyMinVal);
  }
  if (!FCommandEnable) text += lineBreak + "NOT CommandEnable";
  // The negated flag is printed only for a named source that does not begin with #; for a
  // subselect it is left out.
  if (!FApplyUpdateEnable && !FFromTableName.empty() && FFromTableName.front() != '#') {
    text += lineBreak + "NOT ApplyUpdateEnable";
  }
  if (FOrderBys->Count() > 0) text += lineBreak + "ORDER BY " + FOrderBys->GetText(0);
  if (FFilterByMaster->Count() > 0) {
    text += lineBreak + "FILTER BY MASTER " + FFilterByMaster->GetText(0);
  }
  if (FFilterMaster->Count() > 0) text += lineBreak + "FILTER MASTER " + FFilterMaster->GetText(0);
  if (FIntersection) text += lineBreak + "Intersection";
  if (FIsPropTable) text += lineBreak + "IsPropTable";
  if (!FWhere->Text().empty()) text += lineBreak + "WHERE " + FWhere->Text();
  return YOLParser::JoinShortLines(text, indent, 100);
}

void TYOLGetTableStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                  const TYOLMapInfos* map) const {
  // TOP is either an integer or a variable; whatever is not an integer has to pass as a variable.
  if (!FTop.empty() && !base::IsInteger(FTop)) {
    YOLParser::CheckVariable(FTop, GetPosition(map, "Top"));
  }
  if (!FFromTableName.empty()) {
    YOLParser::CheckTableName(FFromTableName, GetPosition(map, "FromTableName"), true, true, true,
                              true);
  }
  FFromSelect->Check(context, model, map);
  // ResultName is checked, not the INTO text, so without INTO the source name has to pass these
  // flags as well.
  YOLParser::CheckTableName(ResultName(), GetPosition(map, "ResultTableName"), true, false, false,
                            false);
  if (!FAliasName.empty()) {
    YOLParser::CheckTableName(FAliasName, GetPosition(map, "AliasName"), true, false, false, false);
  }
  FFields->Check(context, model, map);
  FOrderBys->Check(context, model, map);
  for (const TYOLStrings* names : {FFilterMaster.get(), FFilterByMaster.get()}) {
    for (int i = 0; i < names->Count(); ++i) {
      YOLParser::CheckFieldName(this, names->Text(i), names->Item(i)->GetPosition(map), false);
    }
  }
  FWhere->Check(context, model, map);
}

void TYOLGetTableStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // The cast comes before any member changes, so a source of another class raises std::bad_cast
  // and leaves this statement as it was.
  const auto& get = dynamic_cast<const TYOLGetTableStatement&>(source);
  TYOLStatement::Assign(source);
  FTop = get.FTop;
  FDistinct = get.FDistinct;
  FFromTableName = get.FFromTableName;
  FFromSelect->Assign(*get.FFromSelect);
  FExtProps->Assign(*get.FExtProps);
  FResultTableName = get.FResultTableName;
  FFields->Assign(*get.FFields);
  FOrderBys->Assign(*get.FOrderBys);
  FWhere->Assign(*get.FWhere);
  FFilterByMaster->Assign(*get.FFilterByMaster);
  FFilterMaster->Assign(*get.FFilterMaster);
  FDisplayName = get.FDisplayName;
  FAliasName = get.FAliasName;
  FPrimaryKeyMinVal = get.FPrimaryKeyMinVal;
  FCommandEnable = get.FCommandEnable;
  FApplyUpdateEnable = get.FApplyUpdateEnable;
  FIntersection = get.FIntersection;
  FIsPropTable = get.FIsPropTable;
}

void TYOLGetTableStatement::Clear() {
  FTop.clear();
  FDistinct = false;
  FFromTableName.clear();
  FResultTableName.clear();
  FDisplayName.clear();
  FAliasName.clear();
  for (TYOLObject* child : std::initializer_list<TYOLObject*>{
           FFromSelect.get(), FExtProps.get(), FFields.get(), FOrderBys.get(), FWhere.get(),
           FFilterByMaster.get(), FFilterMaster.get()}) {
    // Children may still be null when Initialize has not run.
    if (child) child->Clear();
  }
  // These values are the ones GetText treats as defaults and does not print. Changing one means
  // changing the test there too, or the printed text no longer parses back to the same statement.
  FPrimaryKeyMinVal = 1;
  FCommandEnable = true;
  FApplyUpdateEnable = true;
  FIntersection = false;
  FIsPropTable = false;
  TYOLStatement::Clear();
}

}  // namespace query
