/*
 * Parses, prints, checks and copies If chains and := assignments. A single tokenizer pass cuts an
 * If into blocks of condition and body, whose texts go on to the expression and statement parsers
 * with offsets into the whole script. The walks for variables, functions, constants, renames and
 * includes go from statement to block list to block, and from there to the parts. GetText rebuilds
 * the script text and adds BEGIN..END where the bare text would read back differently. Initialize
 * makes the child objects, so it must run before parsing, walking or printing.
 */
#include "query/yol_if_statement.h"

#include <algorithm>

#include "base/str_utils.h"
#include "platform/text_parser.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_scan.h"

namespace query {

namespace {

// GetText of a block compares these numbers with GetStatementKind. The first must stay equal to
// the 10 that TYOLIfThenStatement returns, or nested Ifs would lose their BEGIN..END.
constexpr int kIfStatementKind = 10;
constexpr int kIfLineComment = 3;
constexpr int kIfRangeComment = 4;

// Groups and Begin..End / Try..End blocks read whole, comments skipped.
zeb::TMirokTextParser IfTokenizer(std::string_view text) {
  // The parser works on its own copy of the text. The positions it reports count from 1 and fit
  // the caller's view as well, since both hold the same characters.
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(true);
  parser.SetBracketsAsToken(true);
  parser.SetBlocks(true);
  parser.SetSkipComments(true);
  return parser;
}

// Case does not matter, so "If" and "IF" find the same keyword. A token of another kind with the
// same letters does not match.
bool IfIsWord(const zeb::TMirokTextParser& parser, std::string_view word) {
  return parser.GetTokenKind() == zeb::TTokenKind::Word && base::SameText(parser.GetToken(), word);
}

// A keyword that stands apart, not joined to an operator before or after it.
bool IfIsKeyword(const zeb::TMirokTextParser& parser, std::string_view text,
                 std::string_view word) {
  return IfIsWord(parser, word) &&
         zeb::ZEBUtils::IsSeparateOperand(text, parser.GetTokenStart(), parser.GetTokenEnd());
}

}  // namespace

// ---- If blocks --------------------------------------------------------------------------

TYOLIfThenBlock::TYOLIfThenBlock() = default;
TYOLIfThenBlock::~TYOLIfThenBlock() = default;

void TYOLIfThenBlock::Initialize(TYOLMapInfos* map) {
  TYOLObject::Initialize(map);
  FCondition = Create<TYOLExprStatement>(this, {}, 0, map);
  FStatements = Create<TYOLStatements>(this, {}, 0, map);
}

void TYOLIfThenBlock::CollectVariables(std::vector<std::string>& list) const {
  FCondition->CollectVariables(list);
  FStatements->CollectVariables(list);
}

void TYOLIfThenBlock::CollectFunctions(TYOLNameSet& names) const {
  FCondition->CollectFunctions(names);
  FStatements->CollectFunctions(names);
}

// The same consts object goes to the condition first and to the body second, so whatever the
// condition changes in it is there when the body is handled.
void TYOLIfThenBlock::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FCondition->ApplyConstants(outerConsts, consts);
  FStatements->ApplyConstants(outerConsts, consts);
}

void TYOLIfThenBlock::RenameVariables(const TYOLNameMap& nameMap) {
  FCondition->RenameVariables(nameMap);
  FStatements->RenameVariables(nameMap);
}

bool TYOLIfThenBlock::UsesMacros() const {
  return FCondition->UsesMacros() || FStatements->UsesMacros();
}

// Only the body is walked; the condition is an expression and is not asked for includes.
void TYOLIfThenBlock::ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) {
  FStatements->ExpandIncludes(loader, baseDir);
}

void TYOLIfThenBlock::CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                                      const std::string& parentFile) {
  FStatements->CollectIncludes(loader, baseDir, parentFile);
}

// Prints the body two columns deeper than the IF and then wraps it if needed. With indent 2 and
// two statements, IF, BEGIN and END stand behind 2 spaces and the statements behind 4. An empty
// condition marks the final Else: just the body is returned, and the statement's GetText writes
// the ELSE before it.
std::string TYOLIfThenBlock::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string body = FStatements->GetText(indent + 2);
  const int count = FStatements->Count();
  // A lone If in a body is wrapped too, so an Else after it cannot be read as its own, and
  // so is a lone comment, which the ";" after the If would otherwise join.
  const int single = count == 1 ? FStatements->Statement(0)->GetStatementKind() : -1;
  // single is -1 unless the body holds exactly one statement, so an empty body is not wrapped and
  // Statement(0) is not asked of an empty list.
  if (count > 1 || single == kIfStatementKind || single == kIfLineComment ||
      single == kIfRangeComment) {
    body = indentText + "BEGIN\r\n" + body + "\r\n" + indentText + "END";
  }
  if (FCondition->Text().empty()) return body;
  return indentText + "IF " + FCondition->Text() + " THEN\r\n" + body;
}

void TYOLIfThenBlock::Check(const std::string& context, TYOLFunctionModel* model,
                            const TYOLMapInfos* map) const {
  FCondition->Check(context, model, map);
  FStatements->Check(context, model, map);
}

// The cast comes before any copying, so a source of another type throws std::bad_cast and leaves
// this block unchanged. The children are filled in place, which keeps references from Condition()
// and Statements() valid.
void TYOLIfThenBlock::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& block = dynamic_cast<const TYOLIfThenBlock&>(source);
  TYOLObject::Assign(source);
  FCondition->Assign(*block.FCondition);
  FStatements->Assign(*block.FStatements);
}

// The pointers are tested because they are null until Initialize has run.
void TYOLIfThenBlock::Clear() {
  if (FCondition) FCondition->Clear();
  if (FStatements) FStatements->Clear();
  TYOLObject::Clear();
}

void TYOLIfThenBlocks::ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) {
  for (int i = 0; i < Count(); ++i) Block(i)->ExpandIncludes(loader, baseDir);
}

void TYOLIfThenBlocks::CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                                       const std::string& parentFile) {
  for (int i = 0; i < Count(); ++i) Block(i)->CollectIncludes(loader, baseDir, parentFile);
}

// ---- If ---------------------------------------------------------------------------------

TYOLIfThenStatement::TYOLIfThenStatement() = default;
TYOLIfThenStatement::~TYOLIfThenStatement() = default;

void TYOLIfThenStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FBlocks = Create<TYOLIfThenBlocks>(this, {}, 0, map);
}

// Locates IF and THEN. With offset 1, "IF @a THEN" gives the spans 1 to 3 and 7 to 11: a start
// counts from 1 and an end lies one past the last letter. Without a THEN the result holds IF alone
// and nothing is raised.
std::unique_ptr<TYOLTokens> TYOLIfThenStatement::CreateHeaderTokens(std::string_view text,
                                                                    int offset) const {
  // Positions found in this trimmed copy are reported with the caller's offset, so trimming may
  // only touch the right end.
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  zeb::TMirokTextParser parser = IfTokenizer(header);
  parser.NextToken();
  if (!IfIsWord(parser, "If")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(header)},
                             offset + parser.GetTokenStart() - 1);
  }
  auto tokens = std::make_unique<TYOLTokens>();
  tokens->Add("IF", offset + parser.GetTokenStart() - 1, offset + parser.GetTokenEnd());
  for (parser.NextToken(); parser.GetTokenKind() != zeb::TTokenKind::EndOfText;
       parser.NextToken()) {
    if (IfIsWord(parser, "Then")) {
      tokens->Add("THEN", offset + parser.GetTokenStart() - 1, offset + parser.GetTokenEnd());
      break;
    }
  }
  return tokens;
}

void TYOLIfThenStatement::CollectVariables(std::vector<std::string>& list) const {
  FBlocks->CollectVariables(list);
}

void TYOLIfThenStatement::CollectFunctions(TYOLNameSet& names) const {
  FBlocks->CollectFunctions(names);
}

void TYOLIfThenStatement::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FBlocks->ApplyConstants(outerConsts, consts);
}

void TYOLIfThenStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FBlocks->RenameVariables(nameMap);
}

bool TYOLIfThenStatement::UsesMacros() const {
  return FBlocks->UsesMacros();
}

void TYOLIfThenStatement::ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) {
  FBlocks->ExpandIncludes(loader, baseDir);
}

void TYOLIfThenStatement::CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                                          const std::string& parentFile) {
  FBlocks->CollectIncludes(loader, baseDir, parentFile);
}

// Cuts the text from left to right: IF c1 THEN s1 ELSE IF c2 THEN s2 ELSE s3 becomes three blocks,
// c1 with s1, c2 with s2, and s3 without a condition. The first separate ELSE behind a THEN ends
// that body, so a nested If with its own ELSE must stand in BEGIN..END, which the tokenizer reads
// whole.
void TYOLIfThenStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  // Turns a position in text into one in the script: with offset 50, position 7 becomes 56.
  const auto at = [offset](int local) { return offset + local - 1; };
  zeb::TMirokTextParser parser = IfTokenizer(text);
  parser.NextToken();
  if (!IfIsWord(parser, "IF")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, at(parser.GetTokenStart()));
  }
  int ifPos = parser.GetTokenStart();
  // Each round starts with the parser on an IF, either the first one or one right behind an ELSE.
  for (;;) {
    parser.NextToken();
    const int conditionStart = parser.GetTokenStart();
    bool hasCondition = false;
    while (parser.GetTokenKind() != zeb::TTokenKind::EndOfText &&
           !IfIsKeyword(parser, text, "Then")) {
      hasCondition = true;
      parser.NextToken();
    }
    // A missing THEN is tested before a missing condition, so a bare IF reports 缺Then子句 and IF
    // THEN reports 缺条件. Both errors point at the IF of this round.
    if (parser.GetTokenKind() == zeb::TTokenKind::EndOfText) {
      YOLParser::RaiseError("缺Then子句", at(ifPos));
    }
    if (!hasCondition) YOLParser::RaiseError("缺条件", at(ifPos));
    const std::string_view condition = YOLScan::Slice(text, conditionStart, parser.GetTokenStart());
    // The body starts right behind THEN, so a comment there stays in it.
    const int bodyStart = parser.GetTokenEnd() + 1;
    parser.NextToken();
    while (parser.GetTokenKind() != zeb::TTokenKind::EndOfText &&
           !IfIsKeyword(parser, text, "Else")) {
      parser.NextToken();
    }
    const bool hasElse = parser.GetTokenKind() != zeb::TTokenKind::EndOfText;
    // Ends are exclusive, so a body without an ELSE ends at size + 1. "IF @a THEN @b := 1" has 18
    // characters: its condition spans 4 to 7 and its body 11 to 19.
    const int bodyEnd = hasElse ? parser.GetTokenStart() : static_cast<int>(text.size()) + 1;
    // The block joins FBlocks only after it is filled, so an error raised while parsing its
    // condition or body leaves no half-filled block in the list.
    auto block = Create<TYOLIfThenBlock>(nullptr, {}, 0, map);
    block->SetPosition(map, {}, at(ifPos));
    block->Condition().Parse(condition, map, at(conditionStart));
    TYOLParser::ParseInto(YOLScan::Slice(text, bodyStart, bodyEnd), block->Statements(),
                          at(bodyStart), map);
    FBlocks->Add(std::move(block));
    if (!hasElse) return;
    // Both positions are read before NextToken moves the parser off the ELSE.
    const int elsePos = parser.GetTokenStart();
    const int elseBody = parser.GetTokenEnd() + 1;
    parser.NextToken();
    // An IF right behind ELSE continues this chain. In ELSE BEGIN IF .. END the next token is the
    // whole block, so that If stays nested in the final Else.
    if (IfIsWord(parser, "IF")) {
      ifPos = parser.GetTokenStart();
      continue;
    }
    auto last = Create<TYOLIfThenBlock>(nullptr, {}, 0, map);
    last->SetPosition(map, {}, at(elsePos));
    TYOLParser::ParseInto(YOLScan::Slice(text, elseBody, static_cast<int>(text.size()) + 1),
                          last->Statements(), at(elseBody), map);
    FBlocks->Add(std::move(last));
    return;
  }
}

std::string TYOLIfThenStatement::GetText(int indent) const {
  const int count = FBlocks->Count();
  if (count == 0) return {};
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string text = FBlocks->Block(0)->GetText(indent);
  for (int i = 1; i < count; ++i) {
    const TYOLIfThenBlock& block = *FBlocks->Block(i);
    const std::string blockText = block.GetText(indent);
    text += "\r\n" + indentText + "ELSE ";
    // Trimming pulls the first word up to the ELSE line, giving ELSE IF or ELSE BEGIN. A last
    // block with fewer than two statements starts on its own line instead, so that a lone
    // statement keeps its indent.
    if (i == count - 1 && block.Statements().Count() < 2) {
      text += "\r\n" + blockText;
    } else {
      text += base::Trim(blockText);
    }
  }
  return text;
}

void TYOLIfThenStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                const TYOLMapInfos* map) const {
  // Parse gives each block before the last a condition, so this catches chains put together
  // through Blocks(). It runs ahead of the blocks' own checks, and the i + 1 form also copes with
  // an empty list.
  for (int i = 0; i + 1 < FBlocks->Count(); ++i) {
    const TYOLIfThenBlock& block = *FBlocks->Block(i);
    if (block.Condition().Text().empty()) {
      YOLParser::RaiseError("IF语句缺条件", block.GetPosition(map));
    }
  }
  for (int i = 0; i < FBlocks->Count(); ++i) FBlocks->Block(i)->Check(context, model, map);
}

void TYOLIfThenStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& statement = dynamic_cast<const TYOLIfThenStatement&>(source);
  TYOLStatement::Assign(source);
  FBlocks->Assign(*statement.FBlocks);
}

void TYOLIfThenStatement::Clear() {
  if (FBlocks) FBlocks->ClearItems();
  TYOLStatement::Clear();
}

// ---- assignments ------------------------------------------------------------------------

TYOLAssignVarStatement::TYOLAssignVarStatement() = default;
TYOLAssignVarStatement::~TYOLAssignVarStatement() = default;

void TYOLAssignVarStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FExpr = Create<TYOLExprStatement>(this, {}, 0, map);
}

void TYOLAssignVarStatement::CollectVariables(std::vector<std::string>& list) const {
  FExpr->CollectVariables(list);
}

void TYOLAssignVarStatement::CollectFunctions(TYOLNameSet& names) const {
  FExpr->CollectFunctions(names);
}

void TYOLAssignVarStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                            TYOLConstants& consts) {
  FExpr->ApplyConstants(outerConsts, consts);
}

void TYOLAssignVarStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FExpr->RenameVariables(nameMap);
}

bool TYOLAssignVarStatement::UsesMacros() const {
  return FExpr->UsesMacros();
}

// Takes the first token as the name, expects := and leaves the rest to the expression. For "@a :=
// 5" with offset 10 the expression starts at position 7, so substr(6) hands over "5" with offset
// 16.
void TYOLAssignVarStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  zeb::TMirokTextParser parser = IfTokenizer(text);
  FVarName = base::Trim(parser.NextToken());
  // The tokenizer delivers := as two tokens, so each half is tested in turn.
  for (const char* part : {":", "="}) {
    parser.NextToken();
    if (parser.GetToken() != part) {
      YOLParser::RaiseError("缺赋值号:=", offset + parser.GetTokenStart() - 1);
    }
  }
  parser.NextToken();
  // An assignment of nothing would glue the next keyword of a body to its ":=".
  if (parser.GetTokenKind() == zeb::TTokenKind::EndOfText) {
    YOLParser::RaiseError("赋值语句缺表达式", offset + parser.GetTokenStart() - 1);
  }
  const int exprStart = parser.GetTokenStart();
  FExpr->Parse(text.substr(static_cast<std::size_t>(exprStart - 1)), map, offset + exprStart - 1);
}

std::string TYOLAssignVarStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + FVarName + " := " + FExpr->Text();
}

// The name is checked first, so its error is the one raised when the expression is wrong too.
void TYOLAssignVarStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                   const TYOLMapInfos* map) const {
  YOLParser::CheckVariable(FVarName, GetPosition(map));
  FExpr->Check(context, model, map);
}

void TYOLAssignVarStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& assign = dynamic_cast<const TYOLAssignVarStatement&>(source);
  TYOLStatement::Assign(source);
  FVarName = assign.FVarName;
  FExpr->Assign(*assign.FExpr);
}

void TYOLAssignVarStatement::Clear() {
  FVarName.clear();
  if (FExpr) FExpr->Clear();
  TYOLStatement::Clear();
}

void TYOLAssignVarStatements::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  ParseItems(text, map, &YOLClassOf<TYOLAssignVarStatement>, offset);
}

// An empty list prints as the bare indent. Items are printed with indent 0 because WrapItems
// receives the indent and lays out the lines.
std::string TYOLAssignVarStatements::GetText(int indent) const {
  if (Count() == 0) return zeb::ZEBUtils::Spaces(indent);
  std::vector<std::string> items;
  for (int i = 0; i < Count(); ++i) items.push_back(Item(i)->GetText(0));
  return YOLParser::WrapItems(items, indent, ", \r\n");
}

}  // namespace query
