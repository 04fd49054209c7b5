// The expression compiler on arbitrary text: against a table (filters and record
// evaluators) and on free text. A text that does not compile raises an exception; one that
// compiles evaluates without crashing.

#include "base/exception.h"
#include "engine/xir.h"
#include "engine/xir_evaluator.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  if (size == 0) return 0;
  static std::shared_ptr<IZEBModel> model = fuzz::SmallModel(false);
  const std::uint8_t which = data[0] % 3;
  const std::string text(fuzz::Bytes(data + 1, size - 1));
  auto table = model->FindTable("DB", "Element");
  try {
    switch (which) {
      case 0:
        table->LocateByFilter(text);
        break;
      case 1: {
        table->CompileFieldPath(text);
        auto evaluator = table->CreateEvaluator(text);
        if (evaluator) {
          auto value = evaluator->Value();
          if (value && !value->GetIsNull() && !value->GetIsInvalid()) value->GetAsString();
        }
        break;
      }
      case 2: {
        auto parser = fuzz::Engine()->GetExpressionEngine()->CreateParser();
        parser->SetFieldBrackets('[', ']');
        parser->SetFieldBrackets2('{', '}');
        parser->Compile(text);
        parser->Evaluate();
        break;
      }
    }
  } catch (const base::Exception&) {
  }
  return 0;
}
