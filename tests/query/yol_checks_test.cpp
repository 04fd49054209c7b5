/*
 * Checks the static name and text checks of YOLParser, mostly through tables of inputs with the
 * expected message or result. Checks that throw are run through a helper that turns the exception
 * into a message and a position, so success can be compared like any other value. The scope tests
 * build small parent chains from two stub nodes, because a field name starting with @ is accepted
 * or refused by asking the nodes above it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_object.h"

namespace query {
namespace {

// Runs fn and returns the message and position of the EYOLException it throws, or an empty message
// and 0 if it passes. An exception of another type is not caught here and fails the test.
template <class Fn>
std::pair<std::string, int> ChecksFailure(Fn fn) {
  try {
    fn();
  } catch (const EYOLException& e) {
    return {e.Message(), e.Position()};
  }
  return {"", 0};
}

// A scope node: answers for its Symbol variables and, as a macro does, ends the walk.
class TChecksScope : public TYOLObject {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TChecksScope>(); }
  std::string GetText(int) const override { return {}; }
  bool IsSymbolVariable(std::string_view name, bool& stop) const override {
    // Set on every call, whether the name matched or not, so a scope with Stops true ends the walk
    // even when it does not know the name.
    stop = Stops;
    return name == Symbol;
  }
  // Compared with the whole name, so it must include the leading @.
  std::string Symbol;
  bool Stops = true;
};

// A node that leaves IsSymbolVariable as inherited; the tests start the walk from it, so the
// answer has to come from its parents.
class TChecksLeaf : public TYOLObject {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TChecksLeaf>(); }
  std::string GetText(int) const override { return {}; }
};

TEST(YOLNameChecks, NameErrorsComeInTheirOrder) {
  // Exactly at the limit: 255 characters pass and 256 fail.
  const std::string longest(255, 'a');
  const std::string tooLong(256, 'a');
  const std::string tooLongAndBad(256, '-');
  // The first rule broken decides the message, in the order empty, length, characters, first
  // character, reserved word. So 256 dashes are reported as too long, and "1-" for its dash
  // although it also starts with a digit. Reserved words are matched whole: True is refused, Truey
  // is not.
  const std::pair<std::string, std::string> cases[] = {
      {"", "变量不能为空"},
      {longest, ""},
      {tooLong, "[" + tooLong + "]错误，变量长度必须<=255"},
      {tooLongAndBad, "[" + tooLongAndBad + "]错误，变量长度必须<=255"},
      {"a-b", "[a-b]错误，变量只能包含字母/数字/下划线"},
      {"名称", "[名称]错误，变量只能包含字母/数字/下划线"},
      {"1-", "[1-]错误，变量只能包含字母/数字/下划线"},
      {"1a", "[1a]错误，变量只能由字母/下划线开头"},
      {"True", "[True]错误，变量与保留字冲突"},
      {"false", "[false]错误，变量与保留字冲突"},
      {"_a1", ""},
      {"Truey", ""},
  };
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(YOLParser::NameError(name, "变量"), message) << name;
  }
}

TEST(YOLNameChecks, PositionsCountTheNamesLeadingBlanks) {
  // The number passed in is the position where the text starts. Two blanks before the name move
  // the error from 10 to 12.
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckName("  1a", "函数名", 10); }),
            std::make_pair(std::string("[1a]错误，函数名只能由字母/下划线开头"), 12));
  // A name of blanks only has no first character to point at, so the start position is reported
  // unchanged.
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckVariable("  ", 10); }),
            std::make_pair(std::string("变量不能为空"), 10));
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckVariable("  a", 10); }),
            std::make_pair(std::string("非法变量[a]，变量必须以@打头"), 12));
  // The message names the variable without its @, but the position, 10 plus one blank, is that of
  // the @ itself.
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckVariable(" @True", 10); }),
            std::make_pair(std::string("[True]错误，变量与保留字冲突"), 11));
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckVariable("@ok", 10); }).first, "");
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckDatabaseName(" 9db", 3); }),
            std::make_pair(std::string("[9db]错误，数据库名只能由字母/下划线开头"), 4));
  // The position 4 is that of the bracket, after three blanks from 1. The brackets are taken off
  // before the name is found to be empty.
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckTableName("   [ ]", 1, true, true, true, true); }),
            std::make_pair(std::string("表名不能为空"), 4));
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckFieldName(nullptr, " @f", 5, false); }),
            std::make_pair(std::string("字段名[@f]非法，不能以@打头"), 6));
  // For an all-fields form the error names the bad field in the list, but the position is where
  // the whole form starts: 5 plus two blanks gives 7.
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckFieldName(nullptr, "  * - [A, 1B]", 5, true); }),
            std::make_pair(std::string("[1B]错误，字段名只能由字母/下划线开头"), 7));
}

TEST(YOLNameChecks, TableNamesWithEachCallersPrefixes) {
  struct TCaller {
    const char* Name;
    bool Variable, Temp, Function, Macro;
  };
  // The flags say which prefixes a caller allows: @ for Variable, # for Temp, a call for Function
  // and $ for Macro.
  const TCaller callers[] = {
      {"table statement check", true, true, false, false},
      {"insert, update, delete parse", true, true, false, false},
      {"select from and join", true, true, true, true},
      {"select into", true, true, false, false},
      {"select alias", true, false, false, false},
      {"create table parse", false, true, false, false},
      {"drop table check", true, true, false, false},
  };
  // For each name: passes under each caller, in the order above.
  struct TCase {
    const char* Name;
    // Indexed like callers, so a caller added or moved there needs the same change in every row
    // below and in the loop bound.
    bool Passes[7];
  };
  // Each of the first four names depends on one flag. [#T] fails only for the select alias, which
  // has no Temp, and @T only for the create table parse, which has no Variable. The last is a
  // plain name in nested brackets and passes everywhere.
  const TCase cases[] = {
      {"[#T]", {true, true, true, true, false, true, true}},
      {"@T", {true, true, true, true, true, false, true}},
      {"$M[x]", {false, false, true, false, false, false, false}},
      {"F(x)", {false, false, true, false, false, false, false}},
      {"[[T1]]", {true, true, true, true, true, true, true}},
  };
  for (const TCase& c : cases) {
    for (int i = 0; i < 7; ++i) {
      const TCaller& caller = callers[i];
      const auto [message, position] = ChecksFailure([&] {
        YOLParser::CheckTableName(c.Name, 1, caller.Variable, caller.Temp, caller.Function,
                                  caller.Macro);
      });
      EXPECT_EQ(message.empty(), c.Passes[i]) << c.Name << " by " << caller.Name << ": " << message;
    }
  }
  // A prefix that is not allowed fails as a plain table name.
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckTableName(" @T", 1, false, true, false, false); }),
            std::make_pair(std::string("[@T]错误，表名只能包含字母/数字/下划线"), 2));
  // Of a macro table only the macro code is checked, of a function call only the name.
  EXPECT_EQ(
      ChecksFailure([] { YOLParser::CheckTableName("$M[x y]", 1, true, true, true, true); }).first,
      "");
  // The macro code is the part between $ and the bracket, here 1, and the message calls it a macro
  // code instead of a table name.
  EXPECT_EQ(
      ChecksFailure([] { YOLParser::CheckTableName("$1[x]", 1, true, true, true, true); }).first,
      "[1]错误，宏代码只能由字母/下划线开头");
  // The function name ends before the parenthesis and loses the blank there, so 1F is reported, at
  // 1 plus one leading blank.
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckTableName(" 1F (x)", 1, true, true, true, true); }),
            std::make_pair(std::string("[1F]错误，函数名只能由字母/下划线开头"), 2));
}

TEST(YOLNameChecks, FieldNamesAllowSymbolVariablesOnlyInTheirScope) {
  // The first argument is the parent: inner sits below scope and can reach its @f, outside has no
  // parent and cannot.
  auto scope = TYOLObject::Create<TChecksScope>(nullptr, {}, 0, nullptr);
  scope->Symbol = "@f";
  auto inner = TYOLObject::Create<TChecksLeaf>(scope.get(), {}, 0, nullptr);
  auto outside = TYOLObject::Create<TChecksLeaf>(nullptr, {}, 0, nullptr);
  EXPECT_EQ(ChecksFailure([&] { YOLParser::CheckFieldName(inner.get(), "@f", 1, false); }).first,
            "");
  EXPECT_EQ(ChecksFailure([&] { YOLParser::CheckFieldName(inner.get(), "@g", 1, false); }).first,
            "字段名[@g]非法，不能以@打头");
  EXPECT_EQ(ChecksFailure([&] { YOLParser::CheckFieldName(outside.get(), "@f", 1, false); }).first,
            "字段名[@f]非法，不能以@打头");
  // A scope between that ends the walk hides the outer one.
  auto stopper = TYOLObject::Create<TChecksScope>(scope.get(), {}, 0, nullptr);
  // The chain is hidden, stopper, scope. The stopper has an empty Symbol and does not know @f, but
  // ends the walk before scope is asked.
  auto hidden = TYOLObject::Create<TChecksLeaf>(stopper.get(), {}, 0, nullptr);
  EXPECT_FALSE(hidden->IsSymbolVariableInScope("@f"));
  // Now the walk passes the stopper and finds @f in the outer scope.
  stopper->Stops = false;
  EXPECT_TRUE(hidden->IsSymbolVariableInScope("@f"));
  EXPECT_FALSE(hidden->IsSymbolVariableInScope("f"));

  // With all fields allowed, a text that is not a valid all-fields form is checked as an ordinary
  // name. That is why "* - A", without brackets around the list, fails for its characters.
  const std::pair<const char*, const char*> allFields[] = {
      {"*", ""},
      {"T.*", ""},
      {"T.* - [A, B]", ""},
      {"*", ""},
      {"* - A", "[* - A]错误，字段名只能包含字母/数字/下划线"},
      {"", "字段名不能为空"},
      {"Name", ""},
  };
  for (const auto& [name, message] : allFields) {
    EXPECT_EQ(ChecksFailure([&] { YOLParser::CheckFieldName(nullptr, name, 1, true); }).first,
              message)
        << name;
  }
  // Without the permission even a lone * is treated as an ordinary name.
  EXPECT_EQ(ChecksFailure([] { YOLParser::CheckFieldName(nullptr, "*", 1, false); }).first,
            "[*]错误，字段名只能包含字母/数字/下划线");
}

TEST(YOLNameChecks, AllFieldsForms) {
  // The form is * with an optional table prefix, and optionally a minus and a bracketed list that
  // must end the text. Blanks and comments between the parts are ignored.
  const std::pair<const char*, bool> cases[] = {
      {"*", true},
      {"T.*", true},
      {"T.* - [A, B]", true},
      {"* - [A]", true},
      {"* /*x*/ - [A]", true},
      {"* - A", false},
      {"* - [A] B", false},
      {"T.A", false},
      {"A", false},
      {"* -", false},
      {"", false},
      {"* + [A]", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(YOLParser::IsAllFieldsForm(text), expected) << text;
  }
}

TEST(YOLNameChecks, FieldPaths) {
  // Every part before the last needs a ~ and a name, and the result is the last name alone,
  // without the :[...] behind it. "~M.D.Field" is refused because D has no ~. A null marks a path
  // that must be refused.
  const std::pair<const char*, const char*> cases[] = {
      {"~M.~D.Field:[x]", "Field"},
      {" ~M . ~ D . Field ", "Field"},
      {"~M.Field:[Qty > 1.5]", "Field"},
      {"~M.D.Field", nullptr},
      {"Field", nullptr},
      {"~M.1F", nullptr},
      {"~.F", nullptr},
      {"~M.", nullptr},
  };
  for (const auto& [text, field] : cases) {
    const std::optional<std::string> parsed = YOLParser::ParseFieldPath(text);
    if (field) {
      EXPECT_EQ(parsed, std::optional<std::string>(field)) << text;
    } else {
      EXPECT_FALSE(parsed.has_value()) << text;
    }
  }
}

TEST(YOLNameChecks, FileNamesAreExpandedInsideTheBaseFolder) {
  ::setenv("YOL_CHECKS_DIR", "/opt/scripts", 1);
  // Blanks around the name are trimmed, backslashes become slashes and %NAME% is replaced from the
  // environment. A relative name is then joined to the base and its dots resolved, so ./x/../b.txt
  // becomes /work/base/b.txt; an absolute one ignores the base. A blank name gives an empty
  // result, not the base folder.
  const std::pair<const char*, const char*> cases[] = {
      {" sub\\a.txt ", "/work/base/sub/a.txt"},
      {"../a.txt", "/work/a.txt"},
      {"./x/../b.txt", "/work/base/b.txt"},
      {"/abs/c.txt", "/abs/c.txt"},
      {"%YOL_CHECKS_DIR%\\d.txt", "/opt/scripts/d.txt"},
      {"  ", ""},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(YOLParser::ExpandFileName("/work/base", name), expected) << name;
  }
  ::unsetenv("YOL_CHECKS_DIR");
  // An empty base means the current directory.
  EXPECT_EQ(YOLParser::ExpandFileName("", "a.txt"),
            (std::filesystem::current_path() / "a.txt").lexically_normal().string());
}

TEST(YOLNameChecks, MacroReferencesOutsideStringsAndComments) {
  const std::pair<const char*, bool> cases[] = {
      {"$M[x].Sum > 0", true}, {"a + $b", true}, {"'$x'", false}, {"a // $x", false},
      {"/* $x */ a", false},   {"abc", false},   {"F($m)", true},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(YOLParser::HasMacroReference(text), expected) << text;
  }
}

TEST(YOLNameChecks, ScriptPositionsAreBytesOfTheUtf8Text) {
  // "中文" takes six bytes: the second item starts at byte 9, not at character 5.
  TYOLMapInfos map;
  // The text is said to start at position 1, and the map passed here is the one GetPosition needs
  // later to find an item's place.
  auto names = TYOLObject::Create<TYOLStrings>(nullptr, "中文, 1a", 1, &map);
  ASSERT_EQ(names->Count(), 2);
  const TYOLObject* second = names->Item(1);
  EXPECT_EQ(second->GetPosition(&map), 9);
  // The item's text comes without the blank after the comma, so nothing is added to its position
  // and the error is reported at 9 as well.
  EXPECT_EQ(ChecksFailure(
                [&] { YOLParser::CheckName(names->Text(1), "变量", second->GetPosition(&map)); }),
            std::make_pair(std::string("[1a]错误，变量只能由字母/下划线开头"), 9));
}

}  // namespace
}  // namespace query
