/*
 * Tests the GET statement, which reads fields from a table or subquery with optional clauses for
 * target, order, filter and properties. ParseGet classifies a text and lets the registry create
 * the statement, which the tests then check, print, copy or query through its accessors. Printed
 * text must parse and print to itself, and faulty texts must raise an EYOLException at the
 * expected place, some of them only in Check.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_exception.h"
#include "query/yol_get_statement.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"

namespace query {
namespace {

std::unique_ptr<TYOLStatement> ParseGet(std::string_view text, TYOLMapInfos* map) {
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, map);
}

TEST(YOLGetStatement, GetPrintsItsClausesAndReadsBackTheSame) {
  struct TCase {
    const char* Text;
    const char* Printed;
  };
  // Clauses may come in any order and print in a fixed one. A short statement stays on one line,
  // while the one with many clauses gets a line for each. INTO is left out when it names the
  // source table itself, as in "get a from T into T".
  const TCase cases[] = {
      {"get * from T", "GET * FROM T"},
      {"get a from (select a from T) into @R", "GET a FROM ( SELECT a FROM T) INTO @R"},
      {"get a from T into T", "GET a FROM T"},
      {"get distinct top 10 a from T", "GET DISTINCT TOP 10 a FROM T"},
      {"get a from #T into @R not applyupdateenable", "GET a FROM #T INTO @R"},
      {"get a from T not ApplyUpdateEnable not commandenable",
       "GET a FROM T NOT CommandEnable NOT ApplyUpdateEnable"},
      {"get a, b from T:[Caption=x] as A displayname Rows primarykeyminval 5 intersection "
       "isproptable filter by master a filter master b order by a where a > 1",
       "GET a, b\r\nFROM T\r\nAS A:[Caption=x]\r\nDisplayName Rows\r\nPrimaryKeyMinVal 5\r\n"
       "ORDER BY a\r\nFILTER BY MASTER a\r\nFILTER MASTER b\r\nIntersection\r\nIsPropTable\r\n"
       "WHERE a > 1"},
      {"get ~Master.~Parent.Code, Qty * 2 as Total:[Width=10], c from T",
       "GET ~Master.~Parent.Code, Qty * 2 AS Total:[Width=10], c FROM T"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    const auto statement = ParseGet(c.Text, &map);
    EXPECT_EQ(statement->GetStatementKind(), 56);
    EXPECT_NO_THROW(statement->Check({}, nullptr, &map));
    const std::string printed = statement->GetText(0);
    EXPECT_EQ(printed, c.Printed);
    TYOLMapInfos again;
    EXPECT_EQ(ParseGet(printed, &again)->GetText(0), printed);
    // A copy is made in three steps: an empty instance of the same kind, Initialize with a map,
    // then Assign. Equal printed text shows that the clauses were carried over.
    const auto copy = statement->NewInstance();
    copy->Initialize(&again);
    copy->Assign(*statement);
    EXPECT_EQ(copy->GetText(0), printed);
  }

  TYOLMapInfos map;
  const auto top = ParseGet("get distinct top - 5 a from T", &map);
  const auto& get = dynamic_cast<TYOLGetTableStatement&>(*top);
  // The sign and the number are joined to "-5", and the a after them is left for the field list
  // instead of being read as part of the expression.
  EXPECT_EQ(get.Top(), "-5");
  ASSERT_EQ(get.Fields().Count(), 1);
  EXPECT_EQ(get.Fields().Field(0)->FieldName(), "a");
  EXPECT_TRUE(get.Distinct());

  const auto temp = ParseGet("get a from #T into @R not applyupdateenable", &map);
  // The printed form of this statement leaves the clause out, so the flag is read from the object.
  EXPECT_FALSE(dynamic_cast<TYOLGetTableStatement&>(*temp).ApplyUpdateEnable());

  const auto path = ParseGet("get ~Master.~Parent.Code from T", &map);
  // The reference points into the statement, which path keeps alive.
  const TYOLGetTableField& field = *dynamic_cast<TYOLGetTableStatement&>(*path).Fields().Field(0);
  // Without AS, a field reached through masters takes the last part of its path as its name.
  EXPECT_EQ(field.SourceFieldName(), "Code");
  EXPECT_EQ(field.FieldName(), "Code");
  // A renamed expression with properties stands on lines of its own in the list.
  const auto alone =
      ParseGet("get ~Master.~Parent.Code, Qty * 2 as Total:[Width=10], c from T", &map);
  EXPECT_EQ(dynamic_cast<TYOLGetTableStatement&>(*alone).Fields().GetText(2),
            "  ~Master.~Parent.Code,\r\n  Qty * 2 AS Total:[Width=10],\r\n  c");

  // FILTER BY without MASTER is no clause: the words stay in the text before them.
  const auto filter = ParseGet("get a from T where a > 1 filter by b", &map);
  EXPECT_EQ(dynamic_cast<TYOLGetTableStatement&>(*filter).Where().Text(), "a > 1 filter by b");

  // Long field lists wrap at column 100.
  std::string fields;
  // Gives fourteen names, Field0 to Field13.
  for (int i = 0; i < 14; ++i) fields += (i ? ", Field" : "Field") + std::to_string(i);
  const auto wide = ParseGet("get " + fields + " from T", &map);
  // The first line has 99 characters: 2 for the indent, 10 times 8 for Field0 to Field9, 9 for
  // Field10 and 8 for Field11 with its comma. Field12 would pass column 100 and starts a new line.
  EXPECT_EQ(wide->GetText(0),
            "GET\r\n  Field0, Field1, Field2, Field3, Field4, Field5, Field6, Field7, Field8, "
            "Field9, Field10, Field11,\r\n  Field12, Field13\r\nFROM T");
}

TEST(YOLGetStatement, BadGetsRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    bool AtCheck;
  };
  // A doubled or empty clause is reported at its keyword, a bad value at the value: in "get a from
  // T primarykeyminval x" the x stands at 31. The entry with position 0 is a subquery without
  // INTO, which leaves the statement without a table name.
  const TCase cases[] = {
      {"get from T", "GET值不能为空", 1, false},
      {"get distinct distinct a from T", "Distinct标识符已存在", 14, false},
      {"get a from (select a from T)", "表名不能为空", 0, true},
      {"get a from T from U", "From子句已存在", 19, false},
      {"get a from T primarykeyminval x", "非法PrimaryKeyMinVal值[x]", 31, false},
      {"get a from T: Caption=x", "扩展属性必须用[]括起来", 15, false},
      {"get a from T into", "INTO值不能为空", 14, false},
      {"get top x a from T", "非法变量[x]，变量必须以@打头", 9, true},
      {"get a as :[x=1] from T", "非法语句[a as :[x=1]]，缺字段名", 5, false},
      {"get a as * from T", "非法语句[a as *]，通配符*的字段不能带AS子句", 5, false},
      {"get a:[x] y from T", "非法语句[a]，扩展属性必须用[]括起来", 5, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseGet(c.Text, &map);
      // These texts are well formed and parse; the missing table name and the variable without @
      // come out only in Check.
      if (c.AtCheck) statement->Check({}, nullptr, &map);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      EXPECT_EQ(std::string(e.Message()), c.Message);
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
  TYOLMapInfos map;
  auto statement = ParseGet("get a from T", &map);
  // The setter tests its range itself, so a negative value raises even when no text is parsed.
  EXPECT_THROW(dynamic_cast<TYOLGetTableStatement&>(*statement).SetPrimaryKeyMinVal(-1),
               EYOLException);
}

}  // namespace
}  // namespace query
