/*
 * Checks how insert, update and delete statements are parsed, printed and refused. Two helpers
 * carry the work: one builds a statement through the registry from a kind number chosen by the
 * first letters, the other prints it at indent 0. A first table of cases compares printed text and
 * prints that text again; a second expects an exception with an exact message and position. Some
 * errors come from building the statement, others need a later Check call with the same map.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/str_utils.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"
#include "query/yol_table_statements.h"

namespace query {
namespace {

std::unique_ptr<TYOLStatement> ParseTableStatement(std::string_view text, TYOLMapInfos* map) {
  // By the first word: the tests reach each statement's own checks of its later words.
  const std::string head = base::LowerCase(text.substr(0, 3));
  // "ins" gives 7 and "upd" gives 9; anything else falls through to 8, which serves the delete
  // texts, including malformed ones such as "delete T".
  const int kind = head == "ins" ? 7 : head == "upd" ? 9 : 8;
  // The text starts at offset 1, so the positions expected below are character indexes plus one.
  return YOLStatementRegistry::CreateStatement(kind, nullptr, text, 1, map);
}

std::string PrintTableStatement(std::string_view text) {
  TYOLMapInfos map;
  return ParseTableStatement(text, &map)->GetText(0);
}

TEST(YOLTableStatements, PrintInTheLanguagesLayoutAndReadBackTheSame) {
  struct TCase {
    const char* Text;
    const char* Printed;
  };
  // The long update breaks before SET and WHERE, and its later assignments are indented by four
  // spaces, the width of "SET ", to line up under the first.
  const TCase cases[] = {
      {"insert into T (a, b) values (1, 'x')", "INSERT INTO T (a, b) VALUES (1, 'x')"},
      {"Insert Into @T Values (1, 2 + 3)", "INSERT INTO @T VALUES (1, 2 + 3)"},
      // Rows from a query stay on the following lines however short the query is.
      {"insert into #T (a) select a from U where b > 1",
       "INSERT INTO #T (a)\r\n  SELECT a FROM U WHERE b > 1"},
      {"update T set a = 1, bb = 'x' where c = 2", "UPDATE T SET a = 1, bb = 'x' WHERE c = 2"},
      {"update Quantities set ElementName = 'first floor slab, cast in place, grade C30', "
       "UnitName = 'cubic metres of concrete', Amount = Amount * 2 where FloorId = 3",
       "UPDATE Quantities\r\nSET ElementName = 'first floor slab, cast in place, grade C30',\r\n"
       "    UnitName = 'cubic metres of concrete',\r\n    Amount = Amount * 2\r\n"
       "WHERE FloorId = 3"},
      {"update T set a = b+Where where c = 'where'", "UPDATE T SET a = b+Where WHERE c = 'where'"},
      {"delete from @T where a = 1", "DELETE FROM @T WHERE a = 1"},
      {"Delete From T", "DELETE FROM T"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string printed = PrintTableStatement(c.Text);
    EXPECT_EQ(printed, c.Printed);
    // Printed text must be a fixed point: parsing it and printing again may change nothing.
    EXPECT_EQ(PrintTableStatement(printed), printed);
  }
  // The Where glued to an operator stays in the Set value.
  TYOLMapInfos map;
  const auto update = ParseTableStatement("update T set a = b+Where where c = 2", &map);
  const auto& fields = dynamic_cast<TYOLUpdateStatement&>(*update).Fields();
  ASSERT_EQ(fields.Count(), 1);
  EXPECT_EQ(fields.Field(0)->Expr().Text(), "b+Where");
  EXPECT_EQ(dynamic_cast<TYOLUpdateStatement&>(*update).Where().Text(), "c = 2");
  EXPECT_NO_THROW(update->Check({}, nullptr, &map));
}

TEST(YOLTableStatements, BadTextsRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    // True for an error that needs Check after the parse; false when building the statement must
    // already throw.
    bool AtCheck;
  };
  // An unexpected word is reported at its first character, the x of "delete from T x" at 15.
  // Missing text is reported one past the end: "update T set a =" has 16 characters and gives 17.
  const TCase cases[] = {
      {"insert into T (a, b, c) values (1, 2)", "Insert语句字段名和字段值个数不匹配", 1, true},
      {"insert into T values 1", "Values语句后必须是左右括号", 22, false},
      {"insert into T values (1) x", "Values值语句后必须是分号", 26, false},
      {"insert T values (1)", "非法语句[insert T values (1)], 当前位置应该是Into", 8, false},
      {"insert into T (a) vals (1)", "非法语句[insert into T (a) vals (1)]，缺Values标识符", 19,
       false},
      {"update T a = 1", "非法语句[update T a = 1], 缺Set子句", 10, false},
      {"update T set a", "非法语句[a]，缺等于号=", 15, false},
      {"update T set a =", "非法语句[a =]，缺赋值表达式", 17, false},
      {"delete from T x", "非法语句[delete from T x], 当前位置应该是Where", 15, false},
      {"delete T", "非法语句[delete T], 缺From子句", 8, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseTableStatement(c.Text, &map);
      if (c.AtCheck) statement->Check({}, nullptr, &map);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      EXPECT_EQ(std::string(e.Message()), c.Message);
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
  // Any number of values passes without a field list; a table function is no table here.
  TYOLMapInfos map;
  EXPECT_NO_THROW(
      ParseTableStatement("insert into T values (1, 2, 3)", &map)->Check({}, nullptr, &map));
  for (const char* text :
       {"insert into F(x) values (1)", "update F(x) set a = 1", "delete from F(x)"}) {
    SCOPED_TRACE(text);
    TYOLMapInfos fnMap;
    try {
      ParseTableStatement(text, &fnMap);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      // The search is case-sensitive, so "from" does not match: in "delete from F(x)" it finds
      // index 12, hence position 13.
      EXPECT_EQ(e.Position(), std::string_view(text).find("F(") + 1);
    }
  }
}

}  // namespace
}  // namespace query
