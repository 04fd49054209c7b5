/*
 * Parses, prints and walks the Try..Except..End and Raise statements. Initialize creates the child
 * objects and nearly every other method dereferences them, so it has to run first. Parse finds the
 * keywords and hands the text between or behind them to the children, with offsets shifted so that
 * positions still refer to the outer text. The passes for variables, functions, constants, names,
 * macros and includes just forward to the children, Try body before Except body.
 */
#include "query/yol_try_statement.h"

#include <algorithm>

#include "base/str_utils.h"
#include "platform/text_parser.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_scan.h"

namespace query {

namespace {

// Checks the token kind as well as the text, so a token of another kind with the same text is not
// taken for a keyword. Parse looks for "Try" while GetText writes "TRY", so the comparison has to
// ignore case for printed text to parse again.
bool TryIsWord(const zeb::TMirokTextParser& parser, std::string_view word) {
  return parser.GetTokenKind() == zeb::TTokenKind::Word && base::SameText(parser.GetToken(), word);
}

bool TryAtEnd(const zeb::TMirokTextParser& parser) {
  return parser.GetTokenKind() == zeb::TTokenKind::EndOfText;
}

}  // namespace

// ---- Try --------------------------------------------------------------------------------

TYOLTryExceptStatement::TYOLTryExceptStatement() = default;
TYOLTryExceptStatement::~TYOLTryExceptStatement() = default;

void TYOLTryExceptStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  // Both bodies start out built from empty text, so Parse and Assign later fill existing objects
  // instead of creating them.
  FTryBody = Create<TYOLStatements>(this, {}, 0, map);
  FExceptBody = Create<TYOLStatements>(this, {}, 0, map);
}

void TYOLTryExceptStatement::CollectVariables(std::vector<std::string>& list) const {
  FTryBody->CollectVariables(list);
  FExceptBody->CollectVariables(list);
}

void TYOLTryExceptStatement::CollectFunctions(TYOLNameSet& names) const {
  FTryBody->CollectFunctions(names);
  FExceptBody->CollectFunctions(names);
}

// Both bodies get the same consts object, so whatever the Try body changes in it is what the
// Except body starts with.
void TYOLTryExceptStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                            TYOLConstants& consts) {
  FTryBody->ApplyConstants(outerConsts, consts);
  FExceptBody->ApplyConstants(outerConsts, consts);
}

void TYOLTryExceptStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FTryBody->RenameVariables(nameMap);
  FExceptBody->RenameVariables(nameMap);
}

bool TYOLTryExceptStatement::UsesMacros() const {
  return FTryBody->UsesMacros() || FExceptBody->UsesMacros();
}

void TYOLTryExceptStatement::ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) {
  FTryBody->ExpandIncludes(loader, baseDir);
  FExceptBody->ExpandIncludes(loader, baseDir);
}

void TYOLTryExceptStatement::CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                                             const std::string& parentFile) {
  FTryBody->CollectIncludes(loader, baseDir, parentFile);
  FExceptBody->CollectIncludes(loader, baseDir, parentFile);
}

void TYOLTryExceptStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  // Turns a 1-based position in text into one in the outer text: with offset 101, local 1 becomes
  // 101 and local 4 becomes 104.
  const auto at = [offset](int local) { return offset + local - 1; };
  zeb::TMirokTextParser parser{std::string(text)};
  // Keeps an Except or End inside a comment from being taken for a keyword. The bodies are cut
  // from the original text, so their comments still reach the body parsers.
  parser.SetSkipComments(true);
  parser.NextToken();
  const int position = at(parser.GetTokenStart());
  if (!TryIsWord(parser, "Try")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, position);
  }
  const int tryBodyStart = parser.GetTokenEnd() + 1;
  // Switched on only after this statement's own Try has been read, because that word would
  // otherwise itself open a block to be passed over.
  parser.SetBlocks(true);
  parser.NextToken();
  while (!TryAtEnd(parser) && !TryIsWord(parser, "Except")) parser.NextToken();
  // The error points at the Try, not at the end of the text where the search stopped. An End met
  // before any Except does not stop the search, so "Try a; End" is reported here too.
  if (TryAtEnd(parser)) YOLParser::RaiseError("Try语句缺Except子句", position);
  // The end bound is exclusive. In "Try a; Except b; End" the Try ends at 3 and Except starts at
  // 8, so positions 4 to 7 form the Try body; Except ends at 13 and End starts at 18, so 14 to 17
  // form the other.
  TYOLParser::ParseInto(YOLScan::Slice(text, tryBodyStart, parser.GetTokenStart()), *FTryBody,
                        at(tryBodyStart), map);
  const int exceptBodyStart = parser.GetTokenEnd() + 1;
  parser.NextToken();
  while (!TryAtEnd(parser) && !TryIsWord(parser, "End")) parser.NextToken();
  if (TryAtEnd(parser)) YOLParser::RaiseError("Try语句缺End子句", position);
  TYOLParser::ParseInto(YOLScan::Slice(text, exceptBodyStart, parser.GetTokenStart()), *FExceptBody,
                        at(exceptBodyStart), map);
  // Taken before NextToken moves on, so the error points right behind End. Only skipped comments
  // and blank space may follow.
  const int behindEnd = parser.GetTokenEnd() + 1;
  parser.NextToken();
  if (!TryAtEnd(parser)) YOLParser::RaiseError("Try语句End子句后面必须是分号", at(behindEnd));
}

// Keywords stand at the given indent and the bodies two columns deeper: indent 2 gives bodies at
// 4. No line break or semicolon follows END, so the caller has to add them.
std::string TYOLTryExceptStatement::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  return indentText + "TRY\r\n" + FTryBody->GetText(indent + 2) + "\r\n" + indentText +
         "EXCEPT\r\n" + FExceptBody->GetText(indent + 2) + "\r\n" + indentText + "END";
}

void TYOLTryExceptStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                   const TYOLMapInfos* map) const {
  FTryBody->Check(context, model, map);
  FExceptBody->Check(context, model, map);
}

void TYOLTryExceptStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // The cast to a reference throws std::bad_cast for another statement type, and it comes before
  // the first change, so this object is then left as it was.
  const auto& statement = dynamic_cast<const TYOLTryExceptStatement&>(source);
  TYOLStatement::Assign(source);
  FTryBody->Assign(*statement.FTryBody);
  FExceptBody->Assign(*statement.FExceptBody);
}

void TYOLTryExceptStatement::Clear() {
  // The bodies are null until Initialize has run, so the tests let Clear be called earlier. They
  // are emptied, not destroyed, and stay usable for the next Parse.
  if (FTryBody) FTryBody->Clear();
  if (FExceptBody) FExceptBody->Clear();
  TYOLStatement::Clear();
}

// ---- Raise ------------------------------------------------------------------------------

TYOLRaiseStatement::TYOLRaiseStatement() = default;
TYOLRaiseStatement::~TYOLRaiseStatement() = default;

void TYOLRaiseStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FMessageExpr = Create<TYOLExprStatement>(this, {}, 0, map);
}

void TYOLRaiseStatement::CollectVariables(std::vector<std::string>& list) const {
  FMessageExpr->CollectVariables(list);
}

void TYOLRaiseStatement::CollectFunctions(TYOLNameSet& names) const {
  FMessageExpr->CollectFunctions(names);
}

void TYOLRaiseStatement::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FMessageExpr->ApplyConstants(outerConsts, consts);
}

void TYOLRaiseStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FMessageExpr->RenameVariables(nameMap);
}

bool TYOLRaiseStatement::UsesMacros() const {
  return FMessageExpr->UsesMacros();
}

// Reads just the keyword as a token; all text behind it goes to the message expression unexamined,
// even when it is empty.
void TYOLRaiseStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(false);
  parser.SetBracketsAsToken(false);
  parser.NextToken();
  if (!TryIsWord(parser, "RAISE")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)},
                             offset + parser.GetTokenStart() - 1);
  }
  const int behind = parser.GetTokenEnd() + 1;
  // The end bound is one past the last character so that the character is included. For "RAISE
  // msg" with offset 50, the keyword ends at 5, the slice runs from 6 up to 10, and the expression
  // gets offset 55.
  FMessageExpr->Parse(YOLScan::Slice(text, behind, static_cast<int>(text.size()) + 1), map,
                      offset + behind - 1);
}

std::string TYOLRaiseStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "RAISE " + FMessageExpr->Text();
}

void TYOLRaiseStatement::Check(const std::string& context, TYOLFunctionModel* model,
                               const TYOLMapInfos* map) const {
  FMessageExpr->Check(context, model, map);
}

void TYOLRaiseStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& statement = dynamic_cast<const TYOLRaiseStatement&>(source);
  TYOLStatement::Assign(source);
  FMessageExpr->Assign(*statement.FMessageExpr);
}

void TYOLRaiseStatement::Clear() {
  // Guarded because the expression does not exist before Initialize.
  if (FMessageExpr) FMessageExpr->Clear();
  TYOLStatement::Clear();
}

}  // namespace query
