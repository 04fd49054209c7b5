/*
 * Runs short routine scripts through parsing, checking and printing, and compares the printed
 * text, the refusal message and the refusal position with expected values. ParseRoutine handles
 * one statement, with the classified kind choosing the class that is built. RoutineRefusedAt
 * handles a whole script, for rules that depend on neighbouring statements, such as where Exit may
 * stand or whether a function is already declared. Parsing comes first and Check second, and a
 * refusal in either stage arrives as an EYOLException whose position counts from 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"
#include "query/yol_routine_statements.h"

namespace query {
namespace {

// Classify turns the text into a kind number and the registry builds the matching statement from
// it. The 1 is the position given to the first character, so expected positions can be counted
// directly in the test's text.
std::unique_ptr<TYOLStatement> ParseRoutine(std::string_view text, TYOLMapInfos* map) {
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, map);
}

// The position a script is refused at by its check; 0 when it passes.
int RoutineRefusedAt(const std::string& script, std::string* message = nullptr) {
  // Parse stands inside the try as well, so a script refused while being read also yields its
  // position. When nothing is thrown, message keeps its old value.
  try {
    TYOLMapInfos map;
    const auto statements = TYOLParser::Parse(script, &map, 1);
    statements->Check({}, nullptr, &map);
  } catch (const EYOLException& e) {
    if (message) *message = e.Message();
    return e.Position();
  }
  return 0;
}

TEST(YOLRoutineStatements, RoutinesPrintNormalisedAndReadBackTheSame) {
  struct TCase {
    const char* Text;
    int Kind;
    const char* Printed;
  };
  // Each row holds the source, the expected kind number and the exact printed text. Keywords are
  // normalised, while grouping survives: "@a, @b: Integer" is not split into two typed parameters.
  const TCase cases[] = {
      {"DECLARE FUNCTION F(@a, @b: Integer, Out @c: String(10)): Float", 20,
       "DECLARE FUNCTION F (@a, @b: Integer, OUT @c: String(10)): Float"},
      {"declare function G: String(20)", 20, "DECLARE FUNCTION G: String(20)"},
      {"create function Rows(@n: Integer = 1): Table(Id: Integer, Name: String(10)) begin "
       "@x := @n end",
       35,
       "CREATE FUNCTION Rows (@n: Integer = 1): Table(Id: Integer, Name: String(10))\r\nBEGIN\r\n"
       "  @x := @n;\r\nEND"},
      {"declare procedure P(out @r: Float)", 21, "DECLARE PROCEDURE P (OUT @r: Float)"},
      {"create procedure P begin while @i < 3 do begin exit end end", 36,
       "CREATE PROCEDURE P\r\nBEGIN\r\n  WHILE @i < 3 DO\r\n  BEGIN\r\n    EXIT;\r\n  END;\r\nEND"},
      {"drop function F, G", 46, "DROP FUNCTION F, G"},
      {"drop procedure P", 47, "DROP PROCEDURE P"},
      {"execute procedure P", 55, "EXECUTE PROCEDURE P"},
      {"execute procedure P(1, @a + 2)", 55, "EXECUTE PROCEDURE P (1, @a + 2)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    const auto statement = ParseRoutine(c.Text, &map);
    EXPECT_EQ(statement->GetStatementKind(), c.Kind);
    EXPECT_NO_THROW(statement->Check({}, nullptr, &map));
    const std::string printed = statement->GetText(0);
    EXPECT_EQ(printed, c.Printed);
    // Declared ahead of the copy that is initialised with it, so this map is destroyed after the
    // copy.
    TYOLMapInfos again;
    // Printing must be a fixed point: reading the printed text and printing it again changes
    // nothing.
    EXPECT_EQ(ParseRoutine(printed, &again)->GetText(0), printed);
    // NewInstance gives an object of the same kind; it is initialised with a map before Assign
    // fills it from the parsed statement.
    const auto copy = statement->NewInstance();
    copy->Initialize(&again);
    copy->Assign(*statement);
    EXPECT_EQ(copy->GetText(0), printed);
  }

  TYOLMapInfos map;
  const auto declared =
      ParseRoutine("declare function F(@a, @b: Integer, Out @c: String(10)): Float", &map);
  const auto& function = dynamic_cast<TYOLDeclareFunctionStatement&>(*declared);
  ASSERT_EQ(function.Params().Count(), 3);
  EXPECT_TRUE(function.Params().Param(2)->IsOut());
  EXPECT_EQ(function.Params().Param(2)->Size(), 10);
  // In the source @a has no type of its own. It takes Integer from "@a, @b: Integer", so three
  // parameters report Integer, Integer, String.
  EXPECT_EQ(function.ParamDataTypes(),
            (std::vector<int>{kYOLTypeInteger, kYOLTypeInteger, kYOLTypeString}));

  // Fields belong to a Table result only.
  const auto rows = ParseRoutine(
      "create function Rows: Table(Id: Integer, Name: String(10)) begin @x := 1 end", &map);
  auto& table = dynamic_cast<TYOLCreateFunctionStatement&>(*rows);
  EXPECT_EQ(table.ResultFields().Count(), 2);
  // Changing the result type leaves the two fields in place, and the mismatch surfaces in Check
  // rather than in the setter.
  table.SetResultType(kYOLTypeInteger);
  try {
    table.Check({}, nullptr, &map);
    ADD_FAILURE() << "accepted";
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "当前返回类型不允许定义字段");
    EXPECT_EQ(e.Position(), 1);
  }
}

TEST(YOLRoutineStatements, BadRoutinesRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    bool AtCheck;
  };
  // AtCheck tells the stage: false means parsing alone must throw, true means Check is called as
  // well. In "declare function F(@a: Blob): Integer" the type name starts at character 24. A
  // missing result type is reported one past the end, at 32 for a text of 31 characters.
  const TCase cases[] = {
      {"declare function F(@a: Blob): Integer", "参数不允许使用Table、Text、Blob数据类型", 24,
       false},
      {"declare function F(@a Integer): Integer", "非法语句[@a], 缺变量数据类型声明", 20, false},
      {"declare function F(@a @b: Integer): Integer",
       "非法语句[@a @b: Integer], 变量名之间必须用逗号分隔", 20, false},
      {"declare function F(@a: String(x)): Integer", "数据类型[String(x)]扩展信息非法", 30, false},
      {"declare function F(@a: Integer 1): Integer", "非法参数定义[@a: Integer 1]", 32, false},
      {"declare function F(@a: Integer)", "非法语句[declare function F(@a: Integer)]，缺返回值类型",
       32, false},
      {"declare function F: Text", "函数返回值类型不允许使用Table、Text、Blob数据类型", 1, true},
      {"declare function F: Integer x",
       "非法语句[declare function F: Integer x]，参数后面不能有其它内容", 29, false},
      {"create function F: Integer @x := 1", "缺函数执行体", 28, false},
      {"create procedure P @x := 1", "缺存储过程执行体", 20, false},
      {"create procedure P begin @x := 1 end x", "End语句缺分号", 37, false},
      {"drop function", "缺函数名", 1, true},
      {"drop procedure", "缺存储过程名", 1, true},
      {"execute procedure P 1, 2", "存储过程调用的参数值必须用括号括起来", 21, false},
      {"execute procedure P (1) x", "存储过程参数最后必须是分号", 24, false},
      {"exit", "Exit只能用在函数或存储过程体重", 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseRoutine(c.Text, &map);
      if (c.AtCheck) statement->Check({}, nullptr, &map);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      if (*c.Message) {
        EXPECT_EQ(std::string(e.Message()), c.Message);
      }
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
  TYOLMapInfos map;
  const auto param = ParseRoutine("declare function F(@a: Integer): Integer", &map);
  auto& function = dynamic_cast<TYOLDeclareFunctionStatement&>(*param);
  // The ban on Table parameters also holds in the setter, so a parameter changed after parsing
  // cannot get round it.
  EXPECT_THROW(function.Params().Param(0)->SetDataType(kYOLTypeTable), EYOLException);

  // Exit leaves a routine body from inside a loop, but not a script.
  EXPECT_EQ(RoutineRefusedAt("create procedure P begin while @i < 3 do begin exit end end"), 0);
  // The first line has 8 characters and its line break counts as 2, so "while" starts at 11 and
  // "exit" at 33.
  EXPECT_EQ(RoutineRefusedAt("@i := 0;\r\nwhile @i < 3 do begin exit end"), 33);
}

TEST(YOLRoutineStatements, ADeclaredFunctionIsAnEngineFunctionAfterItsDeclaration) {
  const std::string declare = "declare function Twice(@a: Integer): Integer;\r\n";
  EXPECT_EQ(RoutineRefusedAt(declare + "@x := Twice(2) + 1"), 0);
  std::string message;
  // With the call placed before the declaration the name is unknown, and the refusal points at the
  // expression, which starts at character 7, not at the statement.
  const int at = RoutineRefusedAt("@x := Twice(2) + 1;\r\n" + declare, &message);
  EXPECT_EQ(at, 7);
  // rfind with start 0 can only match at the beginning, so this is a prefix test and leaves the
  // rest of the message open.
  EXPECT_EQ(message.rfind("表达式[Twice(2) + 1]错误", 0), 0u) << message;

  TYOLMapInfos map;
  const auto statements = TYOLParser::Parse(declare + "@x := Twice(2)", &map, 1);
  // The last argument is the statement that asks. Statement 1 follows the declaration and finds
  // the function, even in lower case.
  const auto function = statements->FindFunction({}, "twice", statements->Statement(1));
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->GetCategory(), "YOL自定义函数");
  EXPECT_TRUE(function->IsDeclarationOnly());
  // Asked from the declaration itself, the same search finds nothing: a function becomes visible
  // only to later statements.
  EXPECT_EQ(statements->FindFunction({}, "Twice", statements->Statement(0)), nullptr);

  // A check context's table of declarations answers by name.
  TYOLDeclaredFunctions declared;
  declared.Add(dynamic_cast<const TYOLDeclareFunctionStatement&>(*statements->Statement(0)));
  ASSERT_NE(declared.FindDeclaredFunction("TWICE"), nullptr);
  // The lookup ignores case, but the name comes back as it was declared.
  EXPECT_EQ(declared.FindDeclaredFunction("TWICE")->GetName(), "Twice");
  EXPECT_EQ(declared.FindDeclaredFunction("Thrice"), nullptr);
}

}  // namespace
}  // namespace query
