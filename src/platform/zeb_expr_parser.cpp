/*
 * Holds one engine-made parser in FParser, from Create until Done or the next Create. Without a
 * parser GetResult raises, while GetResultType answers 0, so the type can be asked for at any
 * time.
 */
#include "platform/zeb_expr_parser.h"

#include "engine/engine.h"
#include "platform/engine_loader.h"
#include "platform/expr_data.h"

namespace zeb {

TZEBCustomExprParser::~TZEBCustomExprParser() {
  // In a destructor a descendant's Done override is no longer reached, so a descendant must
  // release its own state in its own destructor.
  TZEBCustomExprParser::Done();
}

void TZEBCustomExprParser::Create(std::shared_ptr<IXIREngine> engine, const std::string& text,
                                  std::int32_t option1, std::int32_t option2,
                                  TXIRTypeCallback onVariable) {
  if (!engine) engine = ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
  FParser = engine->CreateParser();
  // Init comes first because the delimiters must be in place when Compile reads the text.
  Init();
  Compile(text, option1, option2, onVariable);
}

void TZEBCustomExprParser::Init() {
  FParser->SetFieldBrackets('[', ']');
  FParser->SetFieldBrackets2('{', '}');
}

void TZEBCustomExprParser::Compile(const std::string& text, std::int32_t option1,
                                   std::int32_t option2, const TXIRTypeCallback& onVariable) {
  TXIRCompileOptions options;
  options.Option1 = option1;
  options.Option2 = option2;
  options.OnType = onVariable;
  FParser->Compile(text, options);
}

void TZEBCustomExprParser::Done() {
  FParser.reset();
}

std::shared_ptr<IXIRData> TZEBCustomExprParser::GetResult() const {
  if (!FParser) throw EXIRError("表达式没有编译", 0);
  return FParser->Result();
}

int TZEBCustomExprParser::GetResultType() const {
  return FParser ? FParser->ResultType() : 0;
}

}  // namespace zeb
