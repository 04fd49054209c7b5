/*
 * Covers declarations of constants, variables, parameters and macros. Each good text is built,
 * checked, printed, parsed again and copied, with the same print expected throughout, and each bad
 * one must raise at a given position. Further tests follow a constant's type and value through its
 * setters, and run whole scripts to show how far a macro's symbol parameter reaches.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_declare_statements.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"

namespace query {
namespace {

// Takes a single declaration starting at position 1; the caller owns the result and supplies the
// map that Check uses later.
std::unique_ptr<TYOLStatement> ParseDeclaration(std::string_view text, TYOLMapInfos* map) {
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, map);
}

TEST(YOLDeclareStatements, DeclarationsPrintInTheLanguagesLayoutAndReadBackTheSame) {
  struct TCase {
    const char* Text;
    int Kind;
    const char* Printed;
  };
  // Type names are printed in their standard case, so "integer" becomes "Integer". Both macro
  // forms have kind 23, but their bodies differ: the plain one holds statements, printed anew with
  // upper-case keywords, while the text one may hold a fragment such as "Qty > 0" that is no
  // statement.
  const TCase cases[] = {
      {"define C = 'abc'", 16, "DEFINE C = 'abc'"},
      {"Define  Rate=1.5", 16, "DEFINE Rate = 1.5"},
      {"define On = true", 16, "DEFINE On = true"},
      {"declare @a,@b: integer = 0", 17, "DECLARE @a, @b: Integer = 0"},
      {"declare @l: IntegerList = (1, 2)", 17, "DECLARE @l: IntegerList = (1, 2)"},
      {"declare @s: string(20)", 17, "DECLARE @s: String(20)"},
      {"declare @t: table (Id: Integer, Name: String(10))", 17,
       "DECLARE @t: Table\r\n(\r\n  Id: Integer,\r\n  Name: String(10)\r\n)"},
      {"declare parameter @p: Float = 2.5", 18, "DECLARE PARAMETER @p: Float = 2.5"},
      {"declare macro M(@f: Symbol, @n: Integer) begin update T set @f = @n end", 23,
       "DECLARE MACRO M(@f: Symbol, @n: Integer)\r\nBEGIN\r\n  UPDATE T SET @f = @n\r\nEND"},
      {"declare text macro W begin Qty > 0 end", 23,
       "DECLARE TEXT MACRO W\r\nBEGIN\r\n  Qty > 0\r\nEND"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    const auto statement = ParseDeclaration(c.Text, &map);
    EXPECT_EQ(statement->GetStatementKind(), c.Kind);
    EXPECT_NO_THROW(statement->Check({}, nullptr, &map));
    const std::string printed = statement->GetText(0);
    EXPECT_EQ(printed, c.Printed);
    TYOLMapInfos again;
    EXPECT_EQ(ParseDeclaration(printed, &again)->GetText(0), printed);
    const auto copy = statement->NewInstance();
    copy->Initialize(&again);
    copy->Assign(*statement);
    EXPECT_EQ(copy->GetText(0), printed);
  }

  TYOLMapInfos map;
  const auto define = ParseDeclaration("define C = 'abc'", &map);
  auto& constant = dynamic_cast<TYOLDefineConstStatement&>(*define);
  // The type follows from the value's spelling and changes with it: quotes give a string, 1.5 a
  // float and 7 an integer.
  EXPECT_EQ(constant.ConstType(), kYOLTypeString);
  constant.SetValue("1.5");
  EXPECT_EQ(constant.ConstType(), kYOLTypeFloat);
  constant.SetValue("7");
  EXPECT_EQ(constant.ConstType(), kYOLTypeInteger);
  TYOLConstants outer;
  TYOLConstants consts;
  constant.ApplyConstants(outer, consts);
  // The constant was defined as C and is found as c, so lookup ignores case. The value found is
  // the one set last, not the one parsed.
  ASSERT_NE(consts.Find("c"), nullptr);
  EXPECT_EQ(*consts.Find("c"), "7");
  constant.Clear();
  // A cleared constant still prints its fixed parts, which is why two spaces stand where the name
  // was.
  EXPECT_EQ(constant.GetText(0), "DEFINE  = ");

  // Two names share one type; a new type drops the extension and the defaults.
  const auto declare = ParseDeclaration("declare @a, @b: String(5) = 'x'", &map);
  auto& variables = dynamic_cast<TYOLDeclareVarStatement&>(*declare);
  EXPECT_EQ(variables.Names().Count(), 2);
  variables.SetDataType(kYOLTypeInteger);
  EXPECT_EQ(variables.GetText(0), "DECLARE @a, @b: Integer");
}

TEST(YOLDeclareStatements, BadDeclarationsRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    bool AtCheck;
  };
  // The position depends on what is wrong. In "define C = x + 1" the value ends at 12 and the
  // surplus is reported at 13, whereas "define C =" reports the missing value at 11, one past the
  // end. For a bad extension such as String(9000) it is the opening parenthesis, at 19.
  const TCase cases[] = {
      {"define C = x + 1", "常量不支持表达式，或语句后缺分号", 13, false},
      {"define C = xyz", "非法常量值[xyz]", 12, false},
      {"define C 1", "缺赋值号=", 10, false},
      {"define C =", "缺常量值", 11, false},
      {"declare @a: Integer = (1, 2)", "非法缺省值[1, 2]", 23, true},
      {"declare @a: String(9000)", "", 19, false},
      {"declare @a: String(x)", "数据类型[String(x)]扩展信息非法", 19, false},
      {"declare @a Integer", "非法语句[declare @a Integer], 缺变量数据类型声明", 1, false},
      {"declare @a: Integer 5", "变量声明语句后缺分号", 21, false},
      {"declare @t: Table", "表类型变量缺字段定义", 1, true},
      {"declare @t: Text", "Declare中不允许使用Text、Blob、TextList、BlobList数据类型", 1, true},
      {"declare a: Integer", "", 9, true},
      {"declare parameter @a, @b: Integer", "参数定义中变量个数只能为1", 1, true},
      {"declare macro M begin @x := 1 end more", "End语句缺分号", 34, false},
      {"declare macro M @x := 1", "宏值必须用Begin/End括起来", 17, false},
      {"declare text macro M begin Qty end x", "End语句缺分号", 35, false},
      {"declare macro M(@a Integer) begin @x := 1 end", "", 17, false},
      {"declare macro M(@a: Blob) begin @x := 1 end", "参数不允许使用Table、Text、Blob数据类型", 21,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseDeclaration(c.Text, &map);
      // Parse and Check share one try block, so a case marked AtCheck would also pass if the parse
      // already raised the same error.
      if (c.AtCheck) statement->Check({}, nullptr, &map);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      if (*c.Message) {
        EXPECT_EQ(std::string(e.Message()), c.Message);
      }
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
}

TEST(YOLDeclareStatements, ASymbolParameterIsAFieldNameOnlyInsideItsMacro) {
  // Returns the position of the first error from parse or Check, or 0 when the script is accepted.
  // Real positions start at 1, so the two cannot be confused.
  auto refusedAt = [](const std::string& script) {
    try {
      TYOLMapInfos map;
      const auto statements = TYOLParser::Parse(script, &map, 1);
      statements->Check({}, nullptr, &map);
    } catch (const EYOLException& e) {
      return e.Position();
    }
    return 0;
  };
  const std::string inside = "declare macro M(@f: Symbol) begin update T set @f = 1 end";
  EXPECT_EQ(refusedAt(inside), 0);
  // The same parameter as an Integer is no field name.
  EXPECT_EQ(refusedAt("declare macro M(@f: Integer) begin update T set @f = 1 end"), 49);
  // Outside the macro the name is refused.
  EXPECT_EQ(refusedAt(inside + ";\r\nupdate T set @f = 1"), static_cast<int>(inside.size()) + 17);
}

}  // namespace
}  // namespace query
