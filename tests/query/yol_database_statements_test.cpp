/*
 * Covers the statements for choosing and dropping databases, executing SQL text and controlling
 * transactions. Good texts are classified, built, printed and parsed again, and the second print
 * must equal the first. Bad texts must raise at a given position, in the parse or in Check.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_database_statements.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"

namespace query {
namespace {

// The kind comes from the text itself, so a wrong classification shows up as a wrong kind or a
// failed parse.
std::unique_ptr<TYOLStatement> ParseDatabaseStatement(std::string_view text, TYOLMapInfos* map) {
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, map);
}

TEST(YOLDatabaseStatements, PrintInTheLanguagesLayoutAndReadBackTheSame) {
  struct TCase {
    const char* Text;
    int Kind;
    const char* Printed;
  };
  const TCase cases[] = {
      {"use Db1", 29, "USE Db1"},
      {"drop   database A,B", 41, "DROP DATABASE A, B"},
      {"execute sql 'delete from T'", 54, "EXECUTE SQL ('delete from T')"},
      {"Execute Sql 'select ' + @f + ' from T'", 54, "EXECUTE SQL ('select ' + @f + ' from T')"},
      {"begintrans", 49, "BEGINTRANS"},
      {"Commit", 50, "COMMIT"},
      {"rollBack", 51, "ROLLBACK"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    const auto statement = ParseDatabaseStatement(c.Text, &map);
    EXPECT_EQ(statement->GetStatementKind(), c.Kind);
    const std::string printed = statement->GetText(0);
    EXPECT_EQ(printed, c.Printed);
    TYOLMapInfos again;
    EXPECT_EQ(ParseDatabaseStatement(printed, &again)->GetText(0), printed);
    // Simple prefixing works as the expected value because each of these statements prints on a
    // single line.
    EXPECT_EQ(statement->GetText(4), "    " + printed);
  }
  TYOLMapInfos map;
  const auto drop = ParseDatabaseStatement("drop database A, B", &map);
  EXPECT_NO_THROW(drop->Check({}, nullptr, &map));
  const auto copy = drop->NewInstance();
  copy->Initialize(&map);
  copy->Assign(*drop);
  EXPECT_EQ(copy->GetText(0), "DROP DATABASE A, B");

  // The parentheses it prints are not part of the SQL expression, which keeps its own place.
  const auto sql = ParseDatabaseStatement("execute sql ('a' + @b)", &map);
  const TYOLExprStatement& expr = dynamic_cast<TYOLExecuteSQLStatement&>(*sql).SQLExpr();
  EXPECT_EQ(expr.Text(), "'a' + @b");
  // The opening parenthesis is at 13 and the expression starts after it, at 14. An error inside
  // the SQL expression can therefore be placed correctly in the script.
  EXPECT_EQ(expr.GetPosition(&map), 14);
}

TEST(YOLDatabaseStatements, BadStatementsRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    bool AtCheck;
  };
  // Names in a drop list are checked one by one at their own places: in "drop database A, 1x" the
  // second name starts at 18. An absent list has no place of its own, so the statement's start, 1,
  // is reported.
  const TCase cases[] = {
      {"use Db1 Db2", "非法语句[use Db1 Db2], 数据库名后不能再有内容", 8, false},
      {"drop database", "缺数据库名", 1, true},
      // The second name is not a name: the check stops there.
      {"drop database A, 1x", "", 18, true},
      {"execute sql", "缺执行语句", 1, true},
      {"execute sql   ", "缺执行语句", 1, true},
      {"commit work", "COMMIT语句后缺分号", 7, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseDatabaseStatement(c.Text, &map);
      if (c.AtCheck) statement->Check({}, nullptr, &map);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      // Cases with an empty message compare the position only.
      if (*c.Message) {
        EXPECT_EQ(std::string(e.Message()), c.Message);
      }
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
  // Made for the wrong kind, the leading words are refused at the first wrong one.
  TYOLMapInfos map;
  try {
    // Passing kind 41 by hand skips Classify, which would otherwise choose the kind from the text.
    // "drop" still matches, so the error falls on "table" at 6.
    YOLStatementRegistry::CreateStatement(41, nullptr, "drop table A", 1, &map);
    ADD_FAILURE() << "accepted";
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "非法YOL语句[drop table A]");
    EXPECT_EQ(e.Position(), 6);
  }
}

}  // namespace
}  // namespace query
