/*
 * Parses, prints and checks the cursor statements: declaring a cursor, the commands that consist
 * of a keyword and a name, and FETCH. Each Parse splits its text into tokens, tests them by index,
 * records script positions in the map, and hands the text after the last keyword to a child
 * object, a SELECT or a list of variables. Initialize creates those children and so must run
 * before Parse. The shared base keeps the cursor name and tests it in Parse and again in Check,
 * which also covers names set directly.
 */
#include "query/yol_cursor_statements.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_scan.h"

namespace query {

namespace {

constexpr std::string_view kCursorSubject = "游标名";

// The fetch direction words by code; code 0 has none.
constexpr std::array<std::string_view, 7> kCursorDirections = {
    "", "NEXT", "PRIOR", "FIRST", "LAST", "ABSOLUTE", "RELATIVE"};

// An index past the end yields the last token, so the parsers can look ahead without testing the
// count; a statement cut short then fails at its end. This relies on the list being non-empty and
// closing with an end-of-text token.
const YOLScan::TToken& CursorTokenAt(const std::vector<YOLScan::TToken>& tokens,
                                     std::size_t index) {
  return tokens[std::min(index, tokens.size() - 1)];
}

// Token places count from 1 while offset is the script position of the first character, hence the
// minus 1: a token with Start 1 in a text at offset 40 is reported at 40.
void CursorRefuse(std::string_view text, const YOLScan::TToken& token, int offset) {
  YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, offset + token.Start - 1);
}

}  // namespace

// ---- the shared cursor name ------------------------------------------------------------------

void TYOLCursorStatement::SetCursorName(std::string_view name) {
  FCursorName = base::Trim(name);
}

// The name is trimmed before the check, so position has to point at its first character; no blanks
// are added to it any more. The position is recorded only for a name that passed.
void TYOLCursorStatement::ParseCursorName(std::string_view name, TYOLMapInfos* map, int position) {
  SetCursorName(name);
  YOLParser::CheckName(FCursorName, kCursorSubject, position);
  SetPosition(map, "CursorName", position);
}

// A missing name has no place of its own and is reported at the statement; a malformed one is
// reported at the position ParseCursorName recorded.
void TYOLCursorStatement::Check(const std::string&, TYOLFunctionModel*,
                                const TYOLMapInfos* map) const {
  if (FCursorName.empty()) YOLParser::RaiseError("缺游标名", GetPosition(map));
  YOLParser::CheckName(FCursorName, kCursorSubject, GetPosition(map, "CursorName"));
}

void TYOLCursorStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLStatement::Assign(source);
  FCursorName = dynamic_cast<const TYOLCursorStatement&>(source).FCursorName;
}

void TYOLCursorStatement::Clear() {
  FCursorName.clear();
  TYOLStatement::Clear();
}

// ---- Declare Cursor --------------------------------------------------------------------------

TYOLDeclareCursorStatement::TYOLDeclareCursorStatement() = default;
TYOLDeclareCursorStatement::~TYOLDeclareCursorStatement() = default;

// The SELECT exists only from here on. The methods below use it without a test, except Clear.
void TYOLDeclareCursorStatement::Initialize(TYOLMapInfos* map) {
  TYOLCursorStatement::Initialize(map);
  FCursorSelect = Create<TYOLSelectStatement>(this, {}, 0, map);
}

// The cursor's own name is not a variable, so this and the following methods only pass the request
// on to the SELECT.
void TYOLDeclareCursorStatement::CollectVariables(std::vector<std::string>& list) const {
  FCursorSelect->CollectVariables(list);
}

void TYOLDeclareCursorStatement::CollectFunctions(TYOLNameSet& names) const {
  FCursorSelect->CollectFunctions(names);
}

void TYOLDeclareCursorStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                                TYOLConstants& consts) {
  FCursorSelect->ApplyConstants(outerConsts, consts);
}

void TYOLDeclareCursorStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FCursorSelect->RenameVariables(nameMap);
}

bool TYOLDeclareCursorStatement::UsesMacros() const {
  return FCursorSelect->UsesMacros();
}

void TYOLDeclareCursorStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLCursorStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  if (!YOLScan::IsWord(toks[0], "DECLARE")) CursorRefuse(text, toks[0], offset);
  if (!YOLScan::IsWord(CursorTokenAt(toks, 1), "CURSOR")) {
    CursorRefuse(text, CursorTokenAt(toks, 1), offset);
  }
  const YOLScan::TToken& name = CursorTokenAt(toks, 2);
  ParseCursorName(name.Text, map, offset + name.Start - 1);
  const YOLScan::TToken& forWord = CursorTokenAt(toks, 3);
  if (!YOLScan::IsWord(forWord, "FOR")) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 缺For子句", {base::Trim(text)},
                             offset + forWord.Start - 1);
  }
  // The SELECT gets the text after FOR together with its own offset, so its errors point into the
  // whole script. For "DECLARE CURSOR c FOR SELECT ..." at offset 100, FOR ends at 20, from is 21
  // and the SELECT's text starts at 120.
  const int from = forWord.End + 1;
  FCursorSelect->Parse(YOLScan::Rest(text, from), map, offset + from - 1);
}

std::string TYOLDeclareCursorStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "DECLARE CURSOR " + CursorName() + " FOR\r\n" +
         FCursorSelect->GetText(indent);
}

void TYOLDeclareCursorStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                       const TYOLMapInfos* map) const {
  // The name is checked first, so with several errors the one in the name is the one raised.
  TYOLCursorStatement::Check(context, model, map);
  FCursorSelect->Check(context, model, map);
}

void TYOLDeclareCursorStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLCursorStatement::Assign(source);
  FCursorSelect->Assign(*dynamic_cast<const TYOLDeclareCursorStatement&>(source).FCursorSelect);
}

void TYOLDeclareCursorStatement::Clear() {
  if (FCursorSelect) FCursorSelect->Clear();
  TYOLCursorStatement::Clear();
}

// ---- Open, Close, Deallocate -----------------------------------------------------------------

void TYOLCursorCommandStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLCursorStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  // GetKeyword and GetTrailingMessage are all that differs between the commands; the steps of the
  // parse are shared.
  if (!YOLScan::IsWord(toks[0], GetKeyword())) CursorRefuse(text, toks[0], offset);
  const YOLScan::TToken& name = CursorTokenAt(toks, 1);
  ParseCursorName(name.Text, map, offset + name.Start - 1);
  // Nothing may follow the name. The error points just behind it: for "OPEN c x" at offset 50 the
  // name ends at 6 and the position is 56.
  if (CursorTokenAt(toks, 2).Kind != zeb::TTokenKind::EndOfText) {
    YOLParser::RaiseError(GetTrailingMessage(), offset + name.End);
  }
}

std::string TYOLCursorCommandStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + GetKeyword() + " " + CursorName();
}

// ---- Fetch -----------------------------------------------------------------------------------

TYOLFetchCursorStatement::TYOLFetchCursorStatement() = default;
TYOLFetchCursorStatement::~TYOLFetchCursorStatement() = default;

void TYOLFetchCursorStatement::SetMoveOffset(std::string_view offset) {
  FMoveOffset = base::Trim(offset);
}

void TYOLFetchCursorStatement::Initialize(TYOLMapInfos* map) {
  TYOLCursorStatement::Initialize(map);
  // A statement built without a parse fetches the next row; Parse replaces this by what the script
  // says.
  FDirection = kDirectionNext;
  FIntoVariables = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLFetchCursorStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLCursorStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  auto at = [offset](const YOLScan::TToken& token) { return offset + token.Start - 1; };
  if (!YOLScan::IsWord(toks[0], "FETCH")) CursorRefuse(text, toks[0], offset);
  std::size_t i = 1;
  // None records that no direction was written. GetText then leaves the word out, so "FETCH FROM c
  // INTO @a" does not come back with an added NEXT.
  FDirection = kDirectionNone;
  // Starts at 1 because entry 0 is empty. The index itself is stored as the direction, so the
  // order of the words must agree with the kDirection constants.
  for (std::size_t d = 1; d < kCursorDirections.size(); ++d) {
    if (YOLScan::IsWord(CursorTokenAt(toks, i), kCursorDirections[d])) {
      FDirection = static_cast<int>(d);
      break;
    }
  }
  if (FDirection != kDirectionNone) {
    if (FDirection == kDirectionAbsolute || FDirection == kDirectionRelative) {
      // The offset is the one token after the direction word and is accepted unseen; Check decides
      // later whether it is usable. In "FETCH ABSOLUTE 5 FROM c INTO @a" i goes from 1 to 2 here
      // and to 3 below, which is FROM. Without a direction word i stays at 1.
      const YOLScan::TToken& moveOffset = CursorTokenAt(toks, ++i);
      SetMoveOffset(moveOffset.Text);
      SetPosition(map, "MoveOffset", at(moveOffset));
    }
    ++i;
  }
  const YOLScan::TToken& fromWord = CursorTokenAt(toks, i);
  if (!YOLScan::IsWord(fromWord, "FROM")) {
    YOLParser::RaiseErrorFmt("非法语句[%s]，缺From子句", {base::Trim(text)}, at(fromWord));
  }
  const YOLScan::TToken& name = CursorTokenAt(toks, ++i);
  ParseCursorName(name.Text, map, at(name));
  const YOLScan::TToken& intoWord = CursorTokenAt(toks, ++i);
  if (!YOLScan::IsWord(intoWord, "INTO")) {
    YOLParser::RaiseErrorFmt("非法语句[%s]，缺Into子句", {base::Trim(text)}, at(intoWord));
  }
  const int from = intoWord.End + 1;
  // As with the SELECT of a declaration, the list receives its own offset so that each variable
  // gets its true script position.
  FIntoVariables->Parse(YOLScan::Rest(text, from), map, offset + from - 1);
}

std::string TYOLFetchCursorStatement::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + "FETCH";
  // The range test keeps a direction outside the table from indexing past it; such a statement
  // prints without a direction word.
  if (FDirection > kDirectionNone && FDirection < static_cast<int>(kCursorDirections.size())) {
    text += " " + std::string(kCursorDirections[static_cast<std::size_t>(FDirection)]);
    if (FDirection == kDirectionAbsolute || FDirection == kDirectionRelative) {
      text += " " + FMoveOffset;
    }
  }
  return text + " FROM " + CursorName() + " INTO " + FIntoVariables->GetText(0);
}

void TYOLFetchCursorStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                     const TYOLMapInfos* map) const {
  TYOLCursorStatement::Check(context, model, map);
  if (FIntoVariables->Count() == 0) YOLParser::RaiseError("缺变量", GetPosition(map));
  for (int i = 0; i < FIntoVariables->Count(); ++i) {
    // Each variable is reported at its own recorded position, not at that of the statement.
    YOLParser::CheckVariable(FIntoVariables->Text(i), FIntoVariables->Item(i)->GetPosition(map));
  }
  if (FDirection == kDirectionAbsolute || FDirection == kDirectionRelative) {
    const int position = GetPosition(map, "MoveOffset");
    if (FMoveOffset.empty()) YOLParser::RaiseError("偏移量不能为空", position);
    // The offset may be an integer or a variable: 5 and @n pass, while abc is refused for lacking
    // the '@'.
    if (!base::IsInteger(FMoveOffset)) YOLParser::CheckVariable(FMoveOffset, position);
  } else if (!FMoveOffset.empty()) {
    // GetText prints an offset only for ABSOLUTE and RELATIVE, so one kept beside another
    // direction would silently vanish from the printed script.
    YOLParser::RaiseError("不是Absolute、Relative不允许有偏移量", GetPosition(map));
  }
}

void TYOLFetchCursorStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // The cast comes before any copying, so a source of another class throws while this statement is
  // still unchanged.
  const auto& fetch = dynamic_cast<const TYOLFetchCursorStatement&>(source);
  TYOLCursorStatement::Assign(source);
  FIntoVariables->Assign(*fetch.FIntoVariables);
  FDirection = fetch.FDirection;
  FMoveOffset = fetch.FMoveOffset;
}

void TYOLFetchCursorStatement::Clear() {
  if (FIntoVariables) FIntoVariables->Clear();
  // Back to the state Initialize sets, which is NEXT and not the None that Parse starts from.
  FDirection = kDirectionNext;
  FMoveOffset.clear();
  TYOLCursorStatement::Clear();
}

}  // namespace query
