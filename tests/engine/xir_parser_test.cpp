// The expression engine on free texts: literals, operators and their priorities, null and
// invalid rules, built-in functions, callbacks, errors with positions, printing and tokens.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "base/variant.h"
#include "engine/impl/xir_engine.h"
#include "engine/xir.h"
#include "platform/expr_data.h"

namespace zeb {
namespace {

std::shared_ptr<IXIREngine> NewEngine() {
  return xir::TXIREngine::Create();
}

// Variables of the tests: a = 7 (integer), f = 2.5 (float), s = 'Ab' (text),
// n = null integer, t = True, h = 层底标高 (float 3.2).
struct TVars {
  // One parser serves all texts given to this object, so each Compile replaces the expression
  // before it.
  std::shared_ptr<IXIRParser> Parser;
  explicit TVars(const std::shared_ptr<IXIREngine>& engine) : Parser(engine->CreateParser()) {
    // Both bracket pairs may enclose a name with spaces, as in [x y] and {x y}. Square brackets
    // also write lists, and "a in [1, 7, 9]" must still be read as one.
    Parser->SetFieldBrackets('[', ']');
    Parser->SetFieldBrackets2('{', '}');
  }
  void Compile(const std::string& text) {
    TXIRCompileOptions options;
    // Types are asked for while compiling, values only while evaluating. A name missing from the
    // map leaves the type untouched, and the compile then fails with an unknown identifier, as
    // with "a + zz".
    options.OnType = [](IXIRIdentifierNode& node, int& type) {
      static const std::map<std::string, int> kTypes = {
          {"a", 10}, {"f", 11}, {"s", 12}, {"n", 10}, {"t", 13}, {"层底标高", 11}, {"x y", 10}};
      auto it = kTypes.find(node.Name());
      if (it != kTypes.end()) type = it->second;
    };
    Parser->Compile(text, options);
    // Nothing is set for n, and a variable left unset counts as null; the null cases rest on this.
    // If Compile raises, this line is not reached.
    Parser->SetValueCallback([](IXIRIdentifierNode& node, IXIRData& value) {
      const std::string& name = node.Name();
      if (name == "a") value.SetAsInteger(7);
      if (name == "f") value.SetAsFloat(2.5);
      if (name == "s") value.SetAsString("Ab");
      if (name == "t") value.SetAsBoolean(true);
      if (name == "层底标高") value.SetAsVariant(base::Variant(3.2));
      if (name == "x y") value.SetAsInteger(5);
    });
  }
  std::shared_ptr<IXIRData> Eval(const std::string& text) {
    Compile(text);
    Parser->Evaluate();
    return Parser->Result();
  }
};

// The result written as "type:text" ("13:True", "10:7", "12:" + text, "null", "invalid").
std::string Show(const IXIRData& data) {
  // The order of the tests matters: an invalid value raises when it is read, and a null has no
  // text to show. Only then are type and text joined, so 7 / 2 becomes "11:3.5".
  if (data.GetIsInvalid()) return "invalid";
  if (data.GetIsNull()) return "null";
  return std::to_string(data.GetDataType()) + ":" + data.GetAsString();
}

// Compares type and value together, so a result that changes from integer to float fails even when
// the number is the same.
TEST(XIRParser, EvaluatesTable) {
  struct TCase {
    const char* Text;
    const char* Expected;
  };
  // Some results are easy to misjudge. Powers group from the right, so 2 ^ 3 ^ 2 is 2 ^ 9 = 512,
  // while the sign binds tighter than the power and -2 ^ 2 is 4. Between integers "and" and "or"
  // work on bits: 5 and 3 is 1. Round takes 2.5 to the even 2, but FRound takes 2.345 up to 2.35.
  // Text positions count characters from 1, not bytes, so '混凝土' is found at 4.
  const TCase cases[] = {
      // literals and arithmetic, integer / integer is a float, priorities
      {"1 + 2 * 3", "10:7"},
      {"(1 + 2) * 3", "10:9"},
      {"7 / 2", "11:3.5"},
      {"7 div 2", "10:3"},
      {"7 mod 4", "10:3"},
      {"2 ^ 3 ^ 2", "11:512"},
      {"-2 ^ 2", "11:4"},
      {"1.5e1 - 0.5", "11:14.5"},
      {"'it''s' + ' ok'", "12:it's ok"},
      {"'x' + 1", "12:x1"},
      {"a * f", "11:17.5"},
      {"a + 1", "10:8"},
      {"层底标高+0.5", "11:3.7"},
      {"{x y} * 2", "10:10"},
      {"[x y] + 1", "10:6"},
      // comparisons and logic; not binds looser than a comparison
      {"a = 7 and f < 3", "13:True"},
      {"not a = 7", "13:False"},
      {"not t and a > 1", "13:False"},
      {"5 and 3", "10:1"},
      {"5 or 2", "10:7"},
      {"s = 'ab'", "13:False"},
      {"SameText(s, 'ab')", "13:True"},
      {"'10' = 10", "13:True"},
      {"a in [1, 7, 9]", "13:True"},
      {"a In [1, 2]", "13:False"},
      {"'b' in ['a', 'b']", "13:True"},
      {"f in [2.5]", "13:True"},
      {"a in []", "13:False"},
      {"\"2024-01-31\" > \"2024-01-01\"", "13:True"},
      // nulls: comparisons are false, "is" and IsNull see them, arithmetic gives null
      {"n = 1", "13:False"},
      {"n <> 1", "13:False"},
      {"not (n = 1)", "13:True"},
      {"n is null", "13:True"},
      {"a is not null", "13:True"},
      {"IsNull(n)", "13:True"},
      {"n + 1", "null"},
      {"n in [1, NullInteger]", "13:False"},
      {"Coalesce(n, 3)", "10:3"},
      // invalid values
      {"1 / 0", "invalid"},
      {"StrToFloat('abc')", "invalid"},
      {"StrToFloat('abc') > 1 or True", "13:True"},
      // functions
      {"Pos('混凝土', 'C30混凝土墙') > 0", "13:True"},
      {"Pos('混凝土', 'C30混凝土墙')", "10:4"},
      {"Pos('x', 'abc')", "10:0"},
      {"Copy('构件名称', 2, 2)", "12:件名"},
      {"Length('构件')", "10:2"},
      {"LowerCase('AbC') = LowerCase('aBc')", "13:True"},
      {"UpperCase(s)", "12:AB"},
      {"iif(a > 5, 'big', 'small')", "12:big"},
      {"IIF(a > 9, 1, a > 5, 2, 3)", "10:2"},
      {"IIF(a > 9, 1, a > 8, 2)", "null"},
      {"Max(a, 9)", "10:9"},
      {"Min(f, a)", "11:2.5"},
      {"Round(2.5)", "10:2"},
      {"FRound(2.345, 2)", "11:2.35"},
      {"Int(-3.7)", "10:-3"},
      {"IntToStr(a) + 'm'", "12:7m"},
      {"FloatToStr(f)", "12:2.5"},
      {"CastInteger('42') + 1", "10:43"},
      {"CastString('abcdef', 3)", "12:abc"},
      {"Concat('a', 'b', a)", "12:ab7"},
      {"Concat(',', List(1, 2, 3))", "12:1,2,3"},
      {"Sum(List(1, 2, 3))", "17:6"},
      {"Count(List(1, NullInteger, 3))", "10:2"},
      {"Average(List(1, 2))", "11:1.5"},
      {"Max(List(3, 9, 4))", "10:9"},
      {"YearOf(EncodeDate(2024, 2, 29))", "10:2024"},
      {"MonthOf(IncMonth(EncodeDate(2024, 1, 31)))", "10:2"},
      {"DayOf(IncMonth(EncodeDate(2024, 1, 31)))", "10:29"},
      {"DaysBetween(EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 1))", "10:29"},
      {"DayOfWeek(EncodeDate(2024, 6, 2))", "10:1"},
      {"NullOrEqual(n, 5)", "13:True"},
      {"NullOrGreaterThan(a, 9)", "13:False"},
      {"IsSubStr('b', 'abc')", "13:True"},
      {"ContainText('ABC', 'b')", "13:True"},
      {"NullOrInList(a, [1, 7])", "13:True"},
      {"NullOrInclude([], 5)", "13:True"},
      {"NullOrNotInclude(List(5), 5)", "13:False"},
      {"nullInteger", "null"},
  };
  auto engine = NewEngine();
  TVars vars(engine);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      EXPECT_EQ(Show(*vars.Eval(c.Text)), c.Expected);
    } catch (const base::Exception& e) {
      ADD_FAILURE() << e.Message();
    }
  }
}

// Checks the position as a number on the exception, apart from the message text, so that a caller
// can use it without parsing words.
TEST(XIRParser, CompileErrorsCarryThePosition) {
  struct TCase {
    const char* Text;
    // Counts from 1 and points at the token at fault: the opening quote of an unclosed text, the
    // operator in "s - 1". When something is missing at the end it is the length plus one, as 7
    // for "(a + 1". Only the empty text gives 0.
    int Position;
    const char* MessagePart;
  };
  const TCase cases[] = {
      {"a +", 4, "表达式不完整"},
      {"(a + 1", 7, "缺少[)]"},
      {"a + 'abc", 5, "字符串没有结束"},
      {"a = 1 )", 7, "意外的[)]"},
      {"a + zz", 5, "未知的标识符[zz]"},
      {"Nosuch(1)", 1, "未知的函数[Nosuch]"},
      {"Pos(1)", 1, "函数[Pos]的参数不匹配"},
      {"s - 1", 3, "运算符[-]"},
      {"a $ 1", 3, "非法字符[$]"},
      {"\"2024-13-45\"", 1, "非法的日期时间"},
      {"", 0, "表达式为空"},
  };
  auto engine = NewEngine();
  TVars vars(engine);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      vars.Compile(c.Text);
      ADD_FAILURE() << "compiled";
    } catch (const EXIRError& e) {
      EXPECT_EQ(e.Position(), c.Position);
      EXPECT_NE(e.Message().find(c.MessagePart), std::string::npos) << e.Message();
    }
  }
  // A failed compile leaves nothing to evaluate.
  EXPECT_THROW(vars.Parser->Evaluate(), EXIRError);
}

// The text is balanced and valid, so only its depth can be the reason for refusing it. A parser
// that recursed without a limit could exhaust the stack and end the whole test run instead of
// raising.
TEST(XIRParser, DeeplyNestedTextIsRefusedNotOverflowed) {
  auto engine = NewEngine();
  TVars vars(engine);
  std::string text(5000, '(');
  text += "1" + std::string(5000, ')');
  EXPECT_THROW(vars.Compile(text), EXIRError);
}

// Separates the two phases: the type callback runs once for each of the two names, and later
// evaluations only fetch values. The counter still being 2 at the end shows that nothing was
// compiled again.
TEST(XIRParser, CompilesOnceAndEvaluatesWithNewValues) {
  auto engine = NewEngine();
  auto parser = engine->CreateParser();
  TXIRCompileOptions options;
  int typed = 0;
  options.OnType = [&](IXIRIdentifierNode& node, int& type) {
    ++typed;
    type = 11;
    // The code stored on the node at compile time comes back in the value callback, where it
    // serves as an index and saves comparing names at each evaluation.
    node.SetCode(node.Name() == "墙底标高" ? 1 : 2);
  };
  parser->Compile("墙底标高 * 1000 + 墙顶标高", options);
  EXPECT_EQ(typed, 2);
  EXPECT_EQ(parser->ResultType(), 11);
  // Entry 0 belongs to no name, as the codes are 1 and 2. The callback holds this array by
  // reference, so the change to 2 below is seen without setting the callback again: 2 * 1000 +
  // 0.25 = 2000.25.
  double values[3] = {0, 1.5, 0.25};
  parser->SetValueCallback(
      [&](IXIRIdentifierNode& node, IXIRData& value) { value.SetAsFloat(values[node.Code()]); });
  parser->Evaluate();
  EXPECT_DOUBLE_EQ(parser->Result()->GetAsFloat(), 1500.25);
  values[1] = 2;
  parser->Evaluate();
  EXPECT_DOUBLE_EQ(parser->Result()->GetAsFloat(), 2000.25);
  EXPECT_EQ(typed, 2);
}

// Keeps null and invalid apart: a variable left unset makes x + 1 null, while a division by zero
// is invalid. Evaluate itself does not raise for it; the error comes when the result is read as a
// number.
TEST(XIRParser, UnsetVariableIsNullAndReadingInvalidRaises) {
  auto engine = NewEngine();
  auto parser = engine->CreateParser();
  TXIRCompileOptions options;
  options.OnType = [](IXIRIdentifierNode&, int& type) { type = 11; };
  parser->Compile("x + 1", options);
  parser->SetValueCallback([](IXIRIdentifierNode&, IXIRData&) {});
  parser->Evaluate();
  EXPECT_TRUE(parser->Result()->GetIsNull());

  parser->Compile("x / 0", options);
  parser->SetValueCallback([](IXIRIdentifierNode&, IXIRData& v) { v.SetAsFloat(1); });
  parser->Evaluate();
  EXPECT_TRUE(parser->Result()->GetIsInvalid());
  try {
    parser->Result()->GetAsFloat();
    ADD_FAILURE();
  } catch (const EXIRError& e) {
    EXPECT_EQ(e.Message(), "节点值非法");
  }
}

// Parse builds the tree without asking for types, so unknown names such as @ pass. Walking visits
// the names in the order of the text.
TEST(XIRParser, ParseWalksAndPrintsWithReplacedNames) {
  auto engine = NewEngine();
  auto parser = engine->CreateParser();
  parser->SetFieldBrackets('[', ']');
  // Parse does not fail on names nobody knows.
  parser->Parse("NOT (@ >= \"2024-01-01\") and [名称] In [1,2] or Pos('a', Code) > 0");
  std::vector<std::string> names;
  parser->WalkNodes([&](IXIRNode& node) {
    if (node.Kind() == kXIRIdentifierNode) names.push_back(node.Text());
  });
  EXPECT_EQ(names, (std::vector<std::string>{"@", "名称", "Code"}));
  // Only identifiers get a new text; other nodes keep the one they print by default. Printing
  // keeps the case of the operators, as in NOT and In, but evens out the spacing, so [1,2] becomes
  // [1, 2].
  std::string printed = parser->Print([](IXIRNode& node, std::string& text) {
    if (node.Kind() == kXIRIdentifierNode)
      text = "T." + static_cast<IXIRIdentifierNode&>(node).Name();
  });
  EXPECT_EQ(printed, "NOT (T.@ >= \"2024-01-01\") and T.名称 In [1, 2] or Pos('a', T.Code) > 0");
  // The root is the operator that binds loosest. With "or" below "and" in priority, the whole
  // "and" part becomes its left child.
  auto* root = dynamic_cast<IXIRBinaryOperatorNode*>(parser->Root());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Operator().Name(), "or");
  EXPECT_LT(root->Operator().Priority(),
            dynamic_cast<IXIRBinaryOperatorNode*>(root->Left())->Operator().Priority());
  // Goes down from "or" to "and" on the left, then to "In" and its list on the right. The list is
  // a single constant node, and its items count from 0, so item 1 is the value 2.
  auto* list = dynamic_cast<IXIRConstantNode*>(
      dynamic_cast<IXIRBinaryOperatorNode*>(
          dynamic_cast<IXIRBinaryOperatorNode*>(root->Left())->Right())
          ->Right());
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->ListValue(), nullptr);
  EXPECT_EQ(list->ListValue()->ItemCount(), 2);
  EXPECT_EQ(list->ListValue()->ItemAsInteger(1), 2);
}

// The same square brackets mean two things: straight after a path, as in T.F[ID = @ds.ID], they
// belong to the name, while after "in" they form a List token. Words such as "and" and "in" also
// arrive as Name tokens, so code that collects fields has to sort them out, and {a b} comes
// without its braces.
TEST(XIRParser, TokensKeepPathFiltersWithTheirNames) {
  auto engine = NewEngine();
  auto parser = engine->CreateParser();
  parser->SetFieldBrackets('[', ']');
  parser->SetFieldBrackets2('{', '}');
  auto tokens = parser->Tokenize(
      "Code = @dsMain.Code and Concat(',', T.F[ID = @ds.ID]) <> {a b} and x in [1, 2]");
  std::vector<std::string> names;
  for (auto& token : tokens) {
    if (token.Kind == TXIRTokenKind::Name) names.push_back(token.Text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Code", "@dsMain.Code", "and", "Concat",
                                             "T.F[ID = @ds.ID]", "a b", "and", "x", "in"}));
  EXPECT_EQ(tokens.back().Kind, TXIRTokenKind::List);
  EXPECT_EQ(tokens.back().Text, "[1, 2]");
}

// The answer is a grade and not a yes or no: equal types give 1, integer with float gives 2, and
// text with float gives 0.
TEST(XIRParser, TypeCentreCompatibility) {
  auto engine = NewEngine();
  auto types = engine->GetDataTypeCenter();
  EXPECT_EQ(types->Compatibility(11, 11), 1);
  EXPECT_EQ(types->Compatibility(10, 11), 2);
  EXPECT_EQ(types->Compatibility(30, 11), 2);
  EXPECT_EQ(types->Compatibility(31, 11), 1);
  EXPECT_EQ(types->Compatibility(12, 11), 0);
  EXPECT_EQ(types->Compatibility(13, 10), 0);
  EXPECT_EQ(types->Compatibility(1, 12), 2);
  EXPECT_EQ(types->Compatibility(20, 21), 2);
  EXPECT_EQ(types->Compatibility(12, 0), 1);
}

}  // namespace
}  // namespace zeb
