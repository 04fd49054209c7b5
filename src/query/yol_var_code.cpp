#include "query/yol_var_code.h"

#include <memory>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/xir.h"
#include "platform/expr_data.h"
#include "platform/text_parser.h"
#include "query/yol_exception.h"
#include "query/yol_parser.h"

namespace query::TYOLVarCodeAnalyzer {

namespace {

// A tokenizer as every scan opens it: groups not whole, comments skipped.
zeb::TMirokTextParser VarCodeParser(std::string_view text, char wordPrefix) {
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(false);
  parser.SetBracketsAsToken(false);
  parser.SetSkipComments(true);
  parser.SetWordPrefix(wordPrefix);
  return parser;
}

// The scans parse with the language's engine: a name it does not know is a function of the
// script, while the language's own functions (Rand, TableExists, ...) are known.
std::shared_ptr<zeb::IXIREngine> VarCodeEngine() {
  return TYOLParser::GetExpressionEngine();
}

}  // namespace

void CollectVariables(std::string_view text, std::vector<std::string>& list) {
  if (text.find('@') == std::string_view::npos) return;
  zeb::TMirokTextParser parser = VarCodeParser(text, '@');
  parser.ReplaceTokens(nullptr, [&list](std::string& token, zeb::TTokenKind kind, void*) {
    if (kind == zeb::TTokenKind::Word && !token.empty() && token.front() == '@') {
      list.push_back(token);
    }
  });
}

void CollectFunctions(std::string_view text, TYOLNameSet& names, int position) {
  if (text.empty()) return;
  const std::shared_ptr<zeb::IXIREngine> engine = VarCodeEngine();
  std::shared_ptr<zeb::IXIRParser> parser = engine->CreateParser();
  parser->SetFieldBrackets('[', ']');
  try {
    parser->Parse(std::string(text));
  } catch (const zeb::EXIRError& error) {
    throw EYOLException(base::Format("表达式[%s]错误\r\n\r\n详细信息：%s", {text, error.Message()}),
                        position + std::max(error.Position(), 1) - 1);
  }
  // The function centre decides what the engine knows: a call the parse could not bind (its
  // arguments untyped, as '@' variables are here) still names a known function.
  const std::shared_ptr<zeb::IXIRFunctionCenter> functions = engine->GetFunctionCenter();
  parser->WalkNodes([&names, &functions](zeb::IXIRNode& node) {
    if (node.Kind() == zeb::kXIRFunctionNode && !functions->Exists(node.Text())) {
      names.Add(node.Text());
    }
  });
}

std::string ReplaceConstants(std::string_view text, const TYOLConstants& constants) {
  if (base::IsEmpty(text) || constants.IsEmpty()) return std::string(text);
  zeb::TMirokTextParser parser = VarCodeParser(text, '\0');
  parser.ReplaceTokens(nullptr, [&constants](std::string& token, zeb::TTokenKind kind, void*) {
    if (kind != zeb::TTokenKind::Word) return;
    if (const std::string* value = constants.Find(token)) token = *value;
  });
  return parser.GetText();
}

std::string RenameVariables(std::string_view text, const TYOLNameMap& nameMap) {
  if (text.find('@') == std::string_view::npos || nameMap.IsEmpty()) return std::string(text);
  zeb::TMirokTextParser parser = VarCodeParser(text, '@');
  parser.ReplaceTokens(nullptr, [&nameMap](std::string& token, zeb::TTokenKind kind, void*) {
    if (kind != zeb::TTokenKind::Word || token.empty() || token.front() != '@') return;
    if (const std::string* name = nameMap.Find(token)) token = *name;
  });
  return parser.GetText();
}

}  // namespace query::TYOLVarCodeAnalyzer
