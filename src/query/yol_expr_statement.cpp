#include "query/yol_expr_statement.h"

#include <stdexcept>

#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_parser.h"
#include "query/yol_var_code.h"

namespace query {

void TYOLExprStatement::SetText(std::string_view text) {
  FText = base::Trim(text);
}

void TYOLExprStatement::CollectVariables(std::vector<std::string>& list) const {
  TYOLVarCodeAnalyzer::CollectVariables(FText, list);
}

void TYOLExprStatement::CollectFunctions(TYOLNameSet& names) const {
  if (FText.empty()) return;
  // Without a recorded position the engine's own position is the best there is.
  TYOLVarCodeAnalyzer::CollectFunctions(FText, names, 1);
}

void TYOLExprStatement::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FText = TYOLVarCodeAnalyzer::ReplaceConstants(FText, consts);
  FText = TYOLVarCodeAnalyzer::ReplaceConstants(FText, outerConsts);
}

void TYOLExprStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FText = TYOLVarCodeAnalyzer::RenameVariables(FText, nameMap);
}

bool TYOLExprStatement::UsesMacros() const {
  return YOLParser::HasMacroReference(FText);
}

void TYOLExprStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  // An expression keeps no comment: printed on one line with what follows it, a line comment
  // would swallow the rest.
  SetText(YOLParser::StripComments(text));
}

std::string TYOLExprStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + FText;
}

void TYOLExprStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto* expr = dynamic_cast<const TYOLExprStatement*>(&source);
  if (!expr) throw std::invalid_argument("TYOLExprStatement::Assign: source of another class");
  TYOLStatement::Assign(source);
  FText = expr->FText;
}

void TYOLExprStatement::Clear() {
  FText.clear();
  TYOLStatement::Clear();
}

}  // namespace query
