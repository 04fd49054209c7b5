/*
 * Checks the text analysis that works on expressions word by word: replacing constants, renaming
 * and collecting variables, and collecting the functions an expression calls. The shared rule is
 * that string literals and comments are left alone and that a name matches as a whole word, in
 * either case. Two tests also go through an expression node to show that it applies the same steps
 * to its own text.
 */
#include <gtest/gtest.h>

#include "query/yol_exception.h"
#include "query/yol_expr_statement.h"
#include "query/yol_var_code.h"

namespace query {
namespace {

TEST(YOLVarCode, ConstantsReplaceWordsButNotStringsOrComments) {
  TYOLConstants constants;
  constants.Set("MaxQty", "100");
  // A longer word such as MaxQtyX and a name behind a dot such as T.MaxQty are not the constant.
  const std::pair<const char*, const char*> cases[] = {
      {"MaxQty * 2", "100 * 2"},
      {"'MaxQty' + maxqty", "'MaxQty' + 100"},
      {"MaxQtyX + T.MaxQty", "MaxQtyX + T.MaxQty"},
      {"F(MaxQty) // MaxQty", "F(100) // MaxQty"},
      {"  ", "  "},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(TYOLVarCodeAnalyzer::ReplaceConstants(text, constants), expected) << text;
  }
  EXPECT_EQ(TYOLVarCodeAnalyzer::ReplaceConstants("MaxQty", TYOLConstants()), "MaxQty");

  // An expression takes its own constants first, then the outer ones.
  TYOLConstants inner;
  TYOLConstants outer;
  inner.Set("A", "B");
  outer.Set("B", "1");
  auto expr = TYOLObject::Create<TYOLExprStatement>(nullptr, "A + B", 1, nullptr);
  // The outer set is the first argument but is applied second: "A + B" becomes "B + B" and then "1
  // + 1". In the opposite order the result would be "B + 1".
  expr->ApplyConstants(outer, inner);
  EXPECT_EQ(expr->Text(), "1 + 1");
}

TEST(YOLVarCode, VariablesAreCollectedAndRenamedAsWholeWords) {
  TYOLNameMap names;
  names.Set("@a", "@x");
  const std::pair<const char*, const char*> renames[] = {
      {"@a + @ab", "@x + @ab"},
      {"@A * '@a'", "@x * '@a'"},
      {"F(@a,@b) /* @a */", "F(@x,@b) /* @a */"},
      {"a + b", "a + b"},
  };
  for (const auto& [text, expected] : renames) {
    EXPECT_EQ(TYOLVarCodeAnalyzer::RenameVariables(text, names), expected) << text;
  }

  std::vector<std::string> found;
  TYOLVarCodeAnalyzer::CollectVariables("@a + F(@b, '@c') - @a // @d", found);
  // Variables are listed in order of appearance with repeats kept, unlike function names, which go
  // into a set where foo and FOO count once.
  EXPECT_EQ(found, (std::vector<std::string>{"@a", "@b", "@a"}));

  auto expr = TYOLObject::Create<TYOLExprStatement>(nullptr, "@a + @ab", 1, nullptr);
  expr->RenameVariables(names);
  EXPECT_EQ(expr->GetText(2), "  @x + @ab");
  EXPECT_FALSE(expr->UsesMacros());
}

TEST(YOLVarCode, OnlyFunctionsTheEngineDoesNotKnowAreCollected) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Abs(Foo(@a))", {"Abs", "Foo"}},
      // Sum is one of the engine's own functions.
      {"Abs(Sum(@a))", {"Abs"}},
      {"foo(1) + FOO(2) + [Qty]", {"foo"}},
      {"'Bar(1)' + @x", {}},
      // The language's own functions are no script functions.
      {"Rand() + RowCount() + Mine(1)", {"Mine"}},
  };
  for (const auto& [text, expected] : cases) {
    TYOLNameSet names;
    TYOLVarCodeAnalyzer::CollectFunctions(text, names);
    EXPECT_EQ(names.Names(), expected) << text;
  }

  TYOLNameSet names;
  try {
    TYOLVarCodeAnalyzer::CollectFunctions("Foo(1", names, 20);
    FAIL() << "no error";
  } catch (const EYOLException& e) {
    // Compares just the start of the message, since the details after it come from the parser
    // below. The offset of 20 must be added to the reported position.
    EXPECT_EQ(e.Message().rfind("表达式[Foo(1]错误\r\n\r\n详细信息：", 0), 0u) << e.Message();
    EXPECT_GE(e.Position(), 20);
  }
}

}  // namespace
}  // namespace query
