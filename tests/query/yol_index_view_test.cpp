/*
 * Parses index and view statements, prints them and parses the print again, so that the layout is
 * tied to a form the parser itself accepts. The first test also runs Check between parsing and
 * printing, and looks at the names a drop statement collected. The second feeds faulty texts and
 * compares the message and the 1-based position of the exception, some of them raised while
 * parsing and others by Check. Both go through one helper that either classifies the text or takes
 * a given kind.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_exception.h"
#include "query/yol_index_view_statements.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"

namespace query {
namespace {

// A negative kind lets the classifier choose from the text. A given kind bypasses it, so a text
// can be sent to a parser its first words would not select: "create view V (A)" goes to kind 22,
// the one also used for declare view. Positions count from 1 because the text is taken to start
// there.
std::unique_ptr<TYOLStatement> ParseIndexView(std::string_view text, TYOLMapInfos* map,
                                              int kind = -1) {
  return YOLStatementRegistry::CreateStatement(kind < 0 ? TYOLParser::Classify(text) : kind,
                                               nullptr, text, 1, map);
}

TEST(YOLIndexViewStatements, PrintInTheLanguagesLayoutAndReadBackTheSame) {
  struct TCase {
    const char* Text;
    const char* Printed;
  };
  // The print has a fixed clause order whatever the input order: Unique written last moves in
  // front of Clustered. Asc is dropped as the default, while Desc is kept. An index without a
  // table prints with a leading dot, as in ".IX2".
  const TCase cases[] = {
      {"create index IX1 on T (A, B desc) include (C)",
       "CREATE INDEX IX1 ON T (A, B DESC) INCLUDE (C)"},
      {"Create Index IX2 Clustered On @T (A Asc) Unique",
       "CREATE INDEX IX2 UNIQUE CLUSTERED ON @T (A)"},
      {"drop index T.IX1, IX2", "DROP INDEX T.IX1, .IX2"},
      {"declare view V (A, B)", "DECLARE VIEW V (A, B)"},
      {"create view V as select A from T", "CREATE VIEW V AS \r\nSELECT A FROM T"},
      {"Create View V (X) AS select A from T union select B from U",
       "CREATE VIEW V (X) AS \r\nSELECT A FROM T\r\nUNION\r\nSELECT B FROM U"},
      {"drop view V1, V2", "DROP VIEW V1, V2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    const auto statement = ParseIndexView(c.Text, &map);
    EXPECT_NO_THROW(statement->Check({}, nullptr, &map));
    const std::string printed = statement->GetText(0);
    EXPECT_EQ(printed, c.Printed);
    TYOLMapInfos again;
    // Printing must be a fixed point, so ".IX2" has to read back as an index without a table.
    EXPECT_EQ(ParseIndexView(printed, &again)->GetText(0), printed);
  }
  TYOLMapInfos map;
  const auto drop = ParseIndexView("drop index T.IX1, IX2", &map);
  const auto& names = dynamic_cast<TYOLDropIndexStatement&>(*drop).IndexNames();
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.NameDef(0)->TableName(), "T");
  EXPECT_EQ(names.NameDef(0)->IndexName(), "IX1");
  // The table of the first name is not carried over to the second: IX2 after T.IX1 has an empty
  // table name.
  EXPECT_EQ(names.NameDef(1)->TableName(), "");
}

TEST(YOLIndexViewStatements, BadTextsRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    int Kind;
    const char* Message;
    int Position;
    bool AtCheck;
  };
  // A repeated clause is reported at its second occurrence: in the first text the second "unique"
  // starts at character 24. Statements that lack a name or table parse without complaint and are
  // refused by Check at position 1.
  const TCase cases[] = {
      {"create index IX unique unique on T (A)", 33, "Unique子句重复定义", 24, false},
      {"create index IX clustered clustered on T (A)", 33, "Clustered子句重复定义", 27, false},
      {"create index IX on T (A) on U (B)", 33, "On子句重复定义", 26, false},
      {"create index IX on T A", 33, "索引列定义必须用()扩起来", 22, false},
      {"create index IX on T (A) include C", 33, "Include列定义必须用()扩起来", 34, false},
      {"create index IX on T (A) sorted", 33, "非法标识符[sorted]", 26, false},
      {"create index IX on T (A Descending)", 33, "非法索引字段定义[Descending]", 23, false},
      {"create index IX unique", 33, "表名不能为空", 1, true},
      {"drop index", 44, "缺索引名", 1, true},
      {"declare view V (A, B) as select A from T", 22,
       "非法语句[declare view V (A, B) as select A from T], 列定义后面不允许再有内容", 22, false},
      {"create view V (A) select A from T", 34,
       "非法语句[create view V (A) select A from T]，缺AS子句", 19, false},
      {"create view V (A)", 22, "非法YOL语句[create view V (A)]", 1, false},
      {"drop view", 45, "缺视图名", 1, true},
      {"drop view V1, 2V", 45, "", 15, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseIndexView(c.Text, &map, c.Kind);
      if (c.AtCheck) statement->Check({}, nullptr, &map);
      // Reached only when nothing was raised. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      // An empty expected message means that only the position is compared.
      if (*c.Message) {
        EXPECT_NE(std::string(e.Message()).find(c.Message), std::string::npos) << e.Message();
      }
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
}

}  // namespace
}  // namespace query
