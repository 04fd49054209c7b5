/*
 * Tests how the query language uses an expression engine of its own: function lookup by argument
 * count, script checks, error positions, data factories and the reading of expression lists.
 * EngineBound compiles one call and walks the node tree for the function it was bound to, while
 * EngineCheckScript parses and checks a whole script. The tests share the engine returned by
 * TYOLParser::GetExpressionEngine, and one of them compares it with the general shared engine,
 * which must refuse the language's functions.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/xir.h"
#include "platform/engine_loader.h"
#include "platform/expr_data.h"
#include "query/yol_exception.h"
#include "query/yol_expr_engine.h"
#include "query/yol_expr_statement.h"
#include "query/yol_parser.h"

namespace query {
namespace {

// The function the language's engine binds for a call text.
std::shared_ptr<zeb::IXIRFunction> EngineBound(const std::string& text) {
  auto parser = TYOLParser::GetExpressionEngine()->CreateParser();
  zeb::TXIRCompileOptions options;
  // Identifiers have no declarations here, so they are all given type 1.
  options.OnType = [](zeb::IXIRIdentifierNode&, int& type) { type = 1; };
  parser->Compile(text, options);
  std::shared_ptr<zeb::IXIRFunction> bound;
  // The walk overwrites the result at each function node, so use it for a text with a single call.
  // Without a function node the result stays null, which the callers rule out with ASSERT_NE.
  parser->WalkNodes([&bound](zeb::IXIRNode& node) {
    if (node.Kind() == zeb::kXIRFunctionNode) {
      bound = static_cast<zeb::IXIRFunctionNode&>(node).Function();
    }
  });
  return bound;
}

void EngineCheckScript(const std::string& script) {
  TYOLMapInfos map;
  // Parsing starts at position 1, and the same map goes to Check, so positions in errors count
  // from the start of the script.
  TYOLParser::Parse(script, &map, 1)->Check({}, nullptr, &map);
}

// Rand has two declarations that differ only in their parameters. No argument binds the one with
// an empty parameter text, one argument binds the seeded one, and two arguments match neither and
// raise.
TEST(YOLExprEngine, RandResolvesByItsArgumentCount) {
  const auto none = EngineBound("Rand()");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(dynamic_cast<zeb::IXIRCustomFunction&>(*none).GetParamsText(), "");
  const auto seeded = EngineBound("Rand(7)");
  ASSERT_NE(seeded, nullptr);
  EXPECT_EQ(dynamic_cast<zeb::IXIRCustomFunction&>(*seeded).GetParamsText(), "ASeed: Integer");
  EXPECT_EQ(seeded->GetCategory(), "YOL内部函数");
  EXPECT_EQ(seeded->GetResultType(), 11);
  EXPECT_TRUE(seeded->IsDeclarationOnly());
  EXPECT_THROW(EngineBound("Rand(1, 2)"), zeb::EXIRError);
}

TEST(YOLExprEngine, ScriptExpressionsCheckOnTheLanguagesEngine) {
  const char* good[] = {
      "IF TableExists('T') THEN @x := RowCount() + FetchStatus()",
      "@x := Identity(1, 1) + ObjectID('T')",
      "WHILE @i < 10 and not CursorExists('c') DO @i := @i + 1",
      "@s := Pos('混凝土', @name) > 0",
      "RAISE",
  };
  for (const char* script : good) {
    EXPECT_NO_THROW(EngineCheckScript(script)) << script;
  }
  // The shared engine, on which filters compile, does not know the language's functions.
  auto shared = zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
  ASSERT_NE(shared, TYOLParser::GetExpressionEngine());
  // No type callback is needed: the text has no identifiers, so the unknown function is what
  // raises.
  EXPECT_THROW(shared->CreateParser()->Compile("TableExists('T')"), zeb::EXIRError);
  EXPECT_FALSE(shared->GetFunctionCenter()->Exists("Rand"));
}

TEST(YOLExprEngine, AnEngineErrorArrivesAtTheExpression) {
  struct TCase {
    const char* Script;
    const char* Expression;
    int Position;
  };
  // Position is 1-based and counts the line break as two characters. In the first case Rand starts
  // at 8 + 2 + 6 + 1 = 17, the start of the expression. In the second the expression also starts
  // at 17, but the error points at the stray star four characters on, at 21.
  const TCase cases[] = {
      {"@a := 1;\r\n@b := Rand(1, 2)", "Rand(1, 2)", 17},
      {"@a := 1;\r\n@b := 1 + * 2", "1 + * 2", 21},
      {"IF @a THEN RAISE Nope(1)", "Nope(1)", 18},
  };
  for (const TCase& c : cases) {
    try {
      EngineCheckScript(c.Script);
      ADD_FAILURE() << c.Script << " checked";
    } catch (const EYOLException& e) {
      // Only the fixed beginning is compared; the engine's own detail text follows it.
      const std::string prefix = std::string("表达式[") + c.Expression + "]错误\r\n\r\n详细信息：";
      EXPECT_EQ(std::string(e.Message()).substr(0, prefix.size()), prefix) << e.Message();
      EXPECT_EQ(e.Position(), c.Position) << c.Script;
    }
  }
}

TEST(YOLExprEngine, TableAndCursorValuesComeFromTheLanguagesFactories) {
  auto types = TYOLParser::GetExpressionEngine()->GetDataTypeCenter();
  EXPECT_EQ(types->CreateData(zeb::kXIRTypeTable)->GetDataType(), 3);
  EXPECT_EQ(types->CreateData(zeb::kXIRTypeCursor)->GetDataType(), 4);
  EXPECT_TRUE(TYOLParser::GetExpressionEngine()->OptionEnabled());
}

// Argument types handed to a function's check.
class TEngineArgs : public zeb::IXIRArguments {
 public:
  explicit TEngineArgs(std::vector<int> types) : FTypes(std::move(types)) {}
  int Count() const override { return static_cast<int>(FTypes.size()); }
  int DataType(int index) const override { return FTypes.at(static_cast<std::size_t>(index)); }
  zeb::IXIRNode* Node(int) const override { return nullptr; }
  // Raises if the check reads a value, so the result has to come from the count and types alone.
  zeb::IXIRData& Value(int) override { throw zeb::EXIRError("no values"); }

 private:
  std::vector<int> FTypes;
};

TEST(YOLExprEngine, ArgumentCheckOfLanguageFunctions) {
  struct TCase {
    std::vector<int> Params;
    bool VarArgs;
    std::vector<int> Args;
    int Result;
  };
  // Result 1 is a direct match, 2 a match by conversion and 0 a refusal. With VarArgs the
  // parameters repeat as a whole group: four arguments fit {10, 12} twice, three leave a group
  // unfinished, and in the last case the third argument is held against 10 again.
  const TCase cases[] = {
      {{}, false, {}, 1},
      {{10}, false, {10}, 1},
      {{11}, false, {10}, 2},      // an integer widens to a float
      {{12}, false, {10}, 0},      // no number where a text is wanted
      {{0}, false, {13}, 1},       // type 0 takes anything
      {{10}, false, {10, 10}, 0},  // count differs
      {{10, 12}, true, {10, 12, 10, 12}, 1},
      {{10, 12}, true, {10, 12, 10}, 0},
      {{10, 12}, true, {10, 12, 12, 12}, 0},
  };
  for (const TCase& c : cases) {
    TYOLCustomFunction function("F", "YOL内部函数", c.Params, 10, c.VarArgs, "");
    // The type center is set before CheckParams is called.
    function.SetTypeCenter(TYOLParser::GetExpressionEngine()->GetDataTypeCenter());
    TEngineArgs args(c.Args);
    EXPECT_EQ(function.CheckParams(args), c.Result);
  }
}

TEST(YOLExprEngine, ExpressionListsReadInsideOneEnclosingGroup) {
  TYOLMapInfos map;
  // Both outer pairs of brackets are dropped, and the comma inside f(2, 3) does not split the
  // list. The text starts at 10 with a blank, so after two brackets the 1 stands at 13.
  auto list = TYOLObject::Create<TYOLExprStatements>(nullptr, " ((1, f(2, 3)))", 10, &map);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->ItemAs<TYOLExprStatement>(1)->Text(), "f(2, 3)");
  EXPECT_EQ(list->Item(0)->GetPosition(&map), 13);
  // The text begins and ends with a bracket, but the two belong to different groups, so nothing is
  // stripped and the comma separates two items.
  auto plain = TYOLObject::Create<TYOLExprStatements>(nullptr, "(1), (2)", 1, &map);
  EXPECT_EQ(plain->Count(), 2);
}

}  // namespace
}  // namespace query
