// The base of the grids' expression parsers.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "platform/engine_loader.h"
#include "platform/expr_data.h"
#include "platform/zeb_expr_parser.h"

namespace zeb {
namespace {

TEST(ZEBCustomExprParser, CompilesWithBothNameDelimiters) {
  int typed = 0;
  auto parser = TZEBCustomExprParser::Make(nullptr, "[列 名] * 2 + {@Level}",
                                           [&](IXIRIdentifierNode& node, int& type) {
                                             ++typed;
                                             type = 10;
                                             // The code set while compiling stays with the node,
                                             // and the value callback reads it back during
                                             // evaluation.
                                             node.SetCode(node.Name() == "列 名" ? 1 : 2);
                                           });
  // The type callback ran once for each of the two variables, one in square brackets and one in
  // braces.
  EXPECT_EQ(typed, 2);
  EXPECT_EQ(parser->GetResultType(), 10);
  parser->Parser()->SetValueCallback(
      [](IXIRIdentifierNode& node, IXIRData& value) { value.SetAsInteger(node.Code() * 10); });
  parser->Parser()->Evaluate();
  // Code 1 gives 10 and code 2 gives 20, so 10 * 2 + 20 = 40.
  EXPECT_EQ(parser->GetResult()->GetAsInteger(), 40);
}

TEST(ZEBCustomExprParser, DescendantsTakePartAndErrorsRaise) {
  class TUpperParser : public TZEBCustomExprParser {
   protected:
    void Compile(const std::string& text, std::int32_t option1, std::int32_t option2,
                 const TXIRTypeCallback& onVariable) override {
      // The text 'abc' compiles as UpperCase('abc'). Make has to call Compile on the finished
      // object, since a virtual call from the base constructor would not reach this override.
      TZEBCustomExprParser::Compile("UpperCase(" + text + ")", option1, option2, onVariable);
    }
  };
  auto parser = TZEBCustomExprParser::Make<TUpperParser>(nullptr, "'abc'");
  parser->Parser()->Evaluate();
  EXPECT_EQ(parser->GetResult()->GetAsString(), "ABC");
  EXPECT_THROW(TZEBCustomExprParser::Make(nullptr, "1 +"), EXIRError);
  // No type callback is passed here, so nothing gives the name a type and compiling it raises.
  EXPECT_THROW(TZEBCustomExprParser::Make(nullptr, "unknown"), EXIRError);
}

}  // namespace
}  // namespace zeb
