/*
 * Reads, prints and checks the WHILE and FOR loops. Parse runs a tokenizer over the statement to
 * find the keywords, cuts the expressions between them out of the original text for child
 * expression statements, and leaves what stands behind DO to the shared ParseBody. The other walks
 * pass the call on to the expressions first and to the body after them. Initialize has to run
 * before all of this, because it creates the children that are then used without a null check.
 * Local positions count from 1, so offset + local - 1 turns one into a position of the surrounding
 * text.
 */
#include "query/yol_loop_statements.h"

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_scan.h"

namespace query {

namespace {

// Groups and Begin..End / Try..End blocks read whole, comments skipped.
zeb::TMirokTextParser LoopTokenizer(std::string_view text) {
  // Reading a group as one token keeps a DO or TO inside parentheses from ending a part of the
  // header. Token positions still refer to the text given here, so callers can slice that text by
  // them.
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(true);
  parser.SetBracketsAsToken(true);
  parser.SetBlocks(true);
  parser.SetSkipComments(true);
  return parser;
}

bool LoopIsWord(const zeb::TMirokTextParser& parser, std::string_view word) {
  return parser.GetTokenKind() == zeb::TTokenKind::Word && base::SameText(parser.GetToken(), word);
}

bool LoopAtEnd(const zeb::TMirokTextParser& parser) {
  return parser.GetTokenKind() == zeb::TTokenKind::EndOfText;
}

// Both keywords stand at the loop's own indent. The body has to come already indented and without
// a closing line break, since one is added before END.
std::string LoopBeginEnd(int indent, const std::string& body) {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  return indentText + "BEGIN\r\n" + body + "\r\n" + indentText + "END";
}

}  // namespace

// ---- the shared body --------------------------------------------------------------------

TYOLLoopStatement::TYOLLoopStatement() = default;
TYOLLoopStatement::~TYOLLoopStatement() = default;

// Called from Initialize of both loops; FBody is null until then.
void TYOLLoopStatement::CreateBody(TYOLMapInfos* map) {
  FBody = Create<TYOLStatements>(this, {}, 0, map);
}

void TYOLLoopStatement::ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) {
  FBody->ExpandIncludes(loader, baseDir);
}

void TYOLLoopStatement::CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                                        const std::string& parentFile) {
  FBody->CollectIncludes(loader, baseDir, parentFile);
}

// The next token decides the form: a block hands on its inside, anything else hands on the raw
// text behind DO. In both cases the body gets its own start as offset, so errors inside it point
// into the surrounding text.
void TYOLLoopStatement::ParseBody(std::string_view text, zeb::TMirokTextParser& parser,
                                  TYOLMapInfos* map, int offset) {
  // Taken before NextToken moves the parser on, because the body without a block is cut from here
  // and not from the next token.
  const int behindDo = parser.GetTokenEnd() + 1;
  parser.NextToken();
  if (parser.GetTokenKind() == zeb::TTokenKind::BeginBlock) {
    const std::string block = parser.GetToken();
    // A Begin the text never closes is no block.
    if (!YOLParser::IsClosedBlock(block)) {
      YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)},
                               offset + parser.GetTokenStart() - 1);
    }
    int bodyStart = 0;
    int bodyEnd = 0;
    const std::string body = parser.GetBlockBody(bodyStart, bodyEnd);
    // A start of 0 is no position, as positions count from 1. The body is then placed right behind
    // the five letters of Begin: a block at 20 gives 25.
    if (bodyStart == 0) bodyStart = parser.GetTokenStart() + 5;
    // Kept before the parser moves on, so the error points right behind END. The check comes
    // before ParseInto, which leaves FBody untouched when something follows the block.
    const int behindBlock = parser.GetTokenEnd() + 1;
    parser.NextToken();
    if (!LoopAtEnd(parser)) YOLParser::RaiseError("End语句缺分号", offset + behindBlock - 1);
    TYOLParser::ParseInto(body, *FBody, offset + bodyStart - 1, map);
    return;
  }
  // The body starts right behind DO, so a comment there stays in it.
  TYOLParser::ParseInto(YOLScan::Slice(text, behindDo, static_cast<int>(text.size()) + 1), *FBody,
                        offset + behindDo - 1, map);
}

// The body goes two columns deeper than its frame: for indent 2, BEGIN and END stand at 2 and the
// statements at 4.
std::string TYOLLoopStatement::BodyText(int indent) const {
  return LoopBeginEnd(indent, FBody->GetText(indent + 2));
}

// ---- While ------------------------------------------------------------------------------

TYOLWhileStatement::TYOLWhileStatement() = default;
TYOLWhileStatement::~TYOLWhileStatement() = default;

// The children are made with empty text at offset 0; Parse or Assign fills them later.
void TYOLWhileStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FCondition = Create<TYOLExprStatement>(this, {}, 0, map);
  CreateBody(map);
}

// Finds the header keywords anew from the text instead of using the result of Parse, so it changes
// nothing in the statement. A header without DO yields WHILE alone.
std::unique_ptr<TYOLTokens> TYOLWhileStatement::CreateHeaderTokens(std::string_view text,
                                                                   int offset) const {
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  zeb::TMirokTextParser parser = LoopTokenizer(header);
  parser.NextToken();
  if (!LoopIsWord(parser, "While")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(header)},
                             offset + parser.GetTokenStart() - 1);
  }
  auto tokens = std::make_unique<TYOLTokens>();
  // The end handed to Add is the position behind the word: with offset 1, a leading WHILE covers 1
  // to 5 and is added as 1 and 6.
  tokens->Add("WHILE", offset + parser.GetTokenStart() - 1, offset + parser.GetTokenEnd());
  for (parser.NextToken(); !LoopAtEnd(parser); parser.NextToken()) {
    if (LoopIsWord(parser, "Do")) {
      tokens->Add("DO", offset + parser.GetTokenStart() - 1, offset + parser.GetTokenEnd());
      // Stopping at the first DO keeps the keywords of loops nested in the body out of the list.
      break;
    }
  }
  return tokens;
}

void TYOLWhileStatement::CollectVariables(std::vector<std::string>& list) const {
  FCondition->CollectVariables(list);
  Body().CollectVariables(list);
}

void TYOLWhileStatement::CollectFunctions(TYOLNameSet& names) const {
  FCondition->CollectFunctions(names);
  Body().CollectFunctions(names);
}

// The same consts object goes through the condition and then the body, so the body sees what the
// condition left in it.
void TYOLWhileStatement::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FCondition->ApplyConstants(outerConsts, consts);
  Body().ApplyConstants(outerConsts, consts);
}

void TYOLWhileStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FCondition->RenameVariables(nameMap);
  Body().RenameVariables(nameMap);
}

bool TYOLWhileStatement::UsesMacros() const {
  return FCondition->UsesMacros() || Body().UsesMacros();
}

void TYOLWhileStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  zeb::TMirokTextParser parser = LoopTokenizer(text);
  parser.NextToken();
  // The position of WHILE, kept because the errors about a missing part are reported there and not
  // where the parser stopped.
  const int position = offset + parser.GetTokenStart() - 1;
  if (!LoopIsWord(parser, "While")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)},
                             offset + parser.GetTokenStart() - 1);
  }
  parser.NextToken();
  const int conditionStart = parser.GetTokenStart();
  bool hasCondition = false;
  // A Do ends the condition when IsSeparateOperand accepts its place in the text; otherwise it is
  // read as part of the condition.
  while (!LoopAtEnd(parser) &&
         !(LoopIsWord(parser, "Do") &&
           zeb::ZEBUtils::IsSeparateOperand(text, parser.GetTokenStart(), parser.GetTokenEnd()))) {
    hasCondition = true;
    parser.NextToken();
  }
  // Tested before the empty condition, so a bare WHILE is reported as lacking DO.
  if (LoopAtEnd(parser)) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 缺Do子句", {base::Trim(text)}, position);
  }
  if (!hasCondition) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 缺条件子句", {base::Trim(text)}, position);
  }
  // The slice ends before DO. In "WHILE @a < 3 DO" the condition starts at 7 and DO at 14, which
  // gives "@a < 3 "; with offset 101 it is parsed at 107.
  FCondition->Parse(YOLScan::Slice(text, conditionStart, parser.GetTokenStart()), map,
                    offset + conditionStart - 1);
  ParseBody(text, parser, map, offset);
}

std::string TYOLWhileStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "WHILE " + FCondition->Text() + " DO\r\n" +
         BodyText(indent);
}

void TYOLWhileStatement::Check(const std::string& context, TYOLFunctionModel* model,
                               const TYOLMapInfos* map) const {
  FCondition->Check(context, model, map);
  Body().Check(context, model, map);
}

// The cast throws std::bad_cast for a source of another class, before anything here has changed.
void TYOLWhileStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& loop = dynamic_cast<const TYOLWhileStatement&>(source);
  TYOLStatement::Assign(source);
  FCondition->Assign(*loop.FCondition);
  Body().Assign(loop.Body());
}

// The null checks let this run on a statement whose children Initialize has not made yet.
void TYOLWhileStatement::Clear() {
  if (FCondition) FCondition->Clear();
  ClearBody();
  TYOLStatement::Clear();
}

// ---- For --------------------------------------------------------------------------------

TYOLForStatement::TYOLForStatement() = default;
TYOLForStatement::~TYOLForStatement() = default;

void TYOLForStatement::SetVarCode(std::string_view code) {
  FVarCode = base::Trim(code);
}

void TYOLForStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FStartExpr = Create<TYOLExprStatement>(this, {}, 0, map);
  FEndExpr = Create<TYOLExprStatement>(this, {}, 0, map);
  CreateBody(map);
}

// Marks the keywords by position like the WHILE version, without touching the parsed fields.
std::unique_ptr<TYOLTokens> TYOLForStatement::CreateHeaderTokens(std::string_view text,
                                                                 int offset) const {
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  zeb::TMirokTextParser parser = LoopTokenizer(header);
  const auto at = [offset](int local) { return offset + local - 1; };
  parser.NextToken();
  if (!LoopIsWord(parser, "For")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(header)}, at(parser.GetTokenStart()));
  }
  auto tokens = std::make_unique<TYOLTokens>();
  tokens->Add("FOR", at(parser.GetTokenStart()), at(parser.GetTokenEnd() + 1));
  parser.NextToken(2);
  for (; !LoopAtEnd(parser); parser.NextToken()) {
    // The tokenizer gives ":" and "=" as two tokens. An "=" counts as assignment when the
    // character before it is a colon, which keeps comparisons out. In "FOR @i := 1" the "=" is at
    // 9 and header[7] is the colon, so with offset 1 the pair is added as 8 and 10.
    const int start = parser.GetTokenStart();
    if (parser.GetToken() == "=" && start > 1 &&
        header[static_cast<std::size_t>(start - 2)] == ':') {
      tokens->Add(":=", at(start - 1), at(start + 1));
    } else if (LoopIsWord(parser, "To")) {
      tokens->Add("TO", at(start), at(parser.GetTokenEnd() + 1));
    } else if (LoopIsWord(parser, "DownTo")) {
      tokens->Add("DOWNTO", at(start), at(parser.GetTokenEnd() + 1));
    } else if (LoopIsWord(parser, "Do")) {
      tokens->Add("DO", at(start), at(parser.GetTokenEnd() + 1));
      break;
    }
  }
  return tokens;
}

void TYOLForStatement::CollectVariables(std::vector<std::string>& list) const {
  FStartExpr->CollectVariables(list);
  FEndExpr->CollectVariables(list);
  Body().CollectVariables(list);
}

void TYOLForStatement::CollectFunctions(TYOLNameSet& names) const {
  FStartExpr->CollectFunctions(names);
  FEndExpr->CollectFunctions(names);
  Body().CollectFunctions(names);
}

void TYOLForStatement::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FStartExpr->ApplyConstants(outerConsts, consts);
  FEndExpr->ApplyConstants(outerConsts, consts);
  Body().ApplyConstants(outerConsts, consts);
}

void TYOLForStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FStartExpr->RenameVariables(nameMap);
  FEndExpr->RenameVariables(nameMap);
  Body().RenameVariables(nameMap);
}

bool TYOLForStatement::UsesMacros() const {
  return FStartExpr->UsesMacros() || FEndExpr->UsesMacros() || Body().UsesMacros();
}

void TYOLForStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const auto at = [offset](int local) { return offset + local - 1; };
  zeb::TMirokTextParser parser = LoopTokenizer(text);
  parser.NextToken();
  const int position = at(parser.GetTokenStart());
  const std::string statementText = base::Trim(text);
  if (!LoopIsWord(parser, "FOR"))
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {statementText}, position);
  // The token is stored without judging it; Check validates the name later. The parser now stands
  // on the variable, so this is the place its position has to be recorded for that check.
  SetVarCode(parser.NextToken());
  SetPosition(map, "VarCode", at(parser.GetTokenStart()));
  if (parser.NextToken() != ":" || parser.NextToken() != "=") {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {statementText}, position);
  }
  parser.NextToken();
  const int startFrom = parser.GetTokenStart();
  bool hasStart = false;
  while (!LoopAtEnd(parser) && !LoopIsWord(parser, "TO") && !LoopIsWord(parser, "DOWNTO")) {
    hasStart = true;
    parser.NextToken();
  }
  if (LoopAtEnd(parser)) YOLParser::RaiseError("缺To/DownTo子句", position);
  // The scan stopped at TO or DOWNTO, so anything but DOWNTO means counting up.
  FDownTo = LoopIsWord(parser, "DOWNTO");
  if (!hasStart) YOLParser::RaiseError("缺开始条件", position);
  // In "FOR @i := 10 DOWNTO 1 DO" the start value is cut from 11 up to 14, where DOWNTO begins,
  // and the end value from 21 up to 23, where DO begins.
  FStartExpr->Parse(YOLScan::Slice(text, startFrom, parser.GetTokenStart()), map, at(startFrom));
  parser.NextToken();
  const int endFrom = parser.GetTokenStart();
  bool hasEnd = false;
  while (!LoopAtEnd(parser) && !LoopIsWord(parser, "DO")) {
    hasEnd = true;
    parser.NextToken();
  }
  if (LoopAtEnd(parser)) YOLParser::RaiseError("缺Do子句", position);
  if (!hasEnd) YOLParser::RaiseError("缺结束条件", position);
  FEndExpr->Parse(YOLScan::Slice(text, endFrom, parser.GetTokenStart()), map, at(endFrom));
  ParseBody(text, parser, map, offset);
}

std::string TYOLForStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "FOR " + FVarCode + " := " + FStartExpr->Text() +
         (FDownTo ? " DOWNTO " : " TO ") + FEndExpr->Text() + " DO\r\n" + BodyText(indent);
}

// GetPosition gives back what Parse stored under the same key "VarCode"; the two strings have to
// stay equal.
void TYOLForStatement::Check(const std::string& context, TYOLFunctionModel* model,
                             const TYOLMapInfos* map) const {
  YOLParser::CheckVariable(FVarCode, GetPosition(map, "VarCode"));
  FStartExpr->Check(context, model, map);
  FEndExpr->Check(context, model, map);
  Body().Check(context, model, map);
}

// As in the WHILE version, a source of another class throws before any field is changed.
void TYOLForStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& loop = dynamic_cast<const TYOLForStatement&>(source);
  TYOLStatement::Assign(source);
  FVarCode = loop.FVarCode;
  FDownTo = loop.FDownTo;
  FStartExpr->Assign(*loop.FStartExpr);
  FEndExpr->Assign(*loop.FEndExpr);
  Body().Assign(loop.Body());
}

// FDownTo falls back to counting up, the state of a new statement.
void TYOLForStatement::Clear() {
  FVarCode.clear();
  FDownTo = false;
  if (FStartExpr) FStartExpr->Clear();
  if (FEndExpr) FEndExpr->Clear();
  ClearBody();
  TYOLStatement::Clear();
}

}  // namespace query
