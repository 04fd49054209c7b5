// Expression texts through the engine's parser into the Transact-SQL translator: a text
// that does not parse, or that the translator refuses, raises an exception; nothing else
// may happen. The first byte picks the mode and which names are numbers, texts or Booleans.

#include "base/exception.h"
#include "engine/xir.h"
#include "fuzz_support.h"
#include "query/yol_sql_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string text(fuzz::Bytes(data + 1, size - 1));
  static const int kTypes[] = {0, 1, 2, 10, 11, 12, 13, 14, 20, 22, 3};
  try {
    auto parser = fuzz::Engine()->GetExpressionEngine()->CreateParser();
    if (control & 0x80) parser->SetFieldBrackets('[', ']');
    parser->Parse(text, [control](IXIRIdentifierNode& node, int& type) {
      type = kTypes[(node.Name().size() + control) % std::size(kTypes)];
    });
    if (!parser->Root()) return 0;
    query::TYOLTransferContext context;
    context.Variables = {{"@L", 20}, {"@n", 10}, {"@s", 22}};
    context.ScriptObjects.insert("F");
    query::TranslateExpr(context, *parser->Root(),
                         static_cast<query::TYOLTransferMode>(control % 3), (control & 0x40) != 0);
  } catch (const base::Exception&) {
  }
  return 0;
}
