/*
 * Checks the Select statement: its printed layout, the nodes its clauses fill, its refusals and
 * its nesting limit. ParseSelect builds the statement and PrintSelect adds the printing, so a test
 * can either look into the blocks or compare text. A statement holds one block for each Select
 * joined by UNION, and a block holds its fields or assignments, joins, conditions and sort items.
 * Reading throws EYOLException for bad text, while some rules wait for Check.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_select_statement.h"

namespace query {
namespace {

std::unique_ptr<TYOLSelectStatement> ParseSelect(std::string_view text, TYOLMapInfos* map) {
  // Kind 6 is fixed here and Classify is left out, so a text such as "update T set a = 1" reaches
  // the Select class and is refused there.
  auto made = YOLStatementRegistry::CreateStatement(6, nullptr, text, 1, map);
  // release passes ownership from the base pointer to the new one, so the statement has a single
  // owner throughout.
  return std::unique_ptr<TYOLSelectStatement>(dynamic_cast<TYOLSelectStatement*>(made.release()));
}

std::string PrintSelect(std::string_view text) {
  TYOLMapInfos map;
  return ParseSelect(text, &map)->GetText(0);
}

TEST(YOLSelectStatement, PrintsInTheLanguagesLayoutAndReadsBackTheSame) {
  struct TCase {
    const char* Text;
    const char* Printed;
  };
  // Printing settles on one spelling: LEFT OUTER JOIN becomes LEFT JOIN, and an alias gets AS even
  // where the source had none. Short queries stay on one line, while joins and long field lists
  // are broken up.
  const TCase cases[] = {
      {"select a, b from T where a > 1 order by a desc, b",
       "SELECT a, b FROM T WHERE a > 1 ORDER BY a Desc, b"},
      {"select a from T union all select a from U union select a from V",
       "SELECT a FROM T\r\nUNION ALL\r\nSELECT a FROM U\r\nUNION\r\nSELECT a FROM V"},
      {"Select Distinct Top 5 Amount, Price * Qty As Total From Items I Where Floor = 'where on'",
       "SELECT DISTINCT TOP 5 Amount, Price * Qty AS Total FROM Items AS I WHERE Floor = 'where "
       "on'"},
      // HAVING stays behind ORDER BY so the printed text reads back into the same clauses.
      {"select Kind, Sum(Qty) from T group by Kind having Sum(Qty) > 0 order by Kind",
       "SELECT Kind, Sum(Qty) FROM T GROUP BY Kind ORDER BY Kind HAVING Sum(Qty) > 0"},
      {"select @n := Count(*), @s := Sum(Qty) from T",
       "SELECT @n := Count(*), @s := Sum(Qty) FROM T"},
      {"select * into #Tmp from ($Floors[1])", "SELECT * INTO #Tmp FROM ($Floors[1])"},
      {"select ElementName, FloorName, QuantityValue from Quantities q inner join "
       "(select FloorId, FloorName from Floors where Height > 3) f on q.FloorId = f.FloorId "
       "left outer join Units u on u.Id = q.UnitId",
       "SELECT ElementName, FloorName, QuantityValue\r\nFROM Quantities AS q\r\n"
       "INNER JOIN (\r\n  SELECT FloorId, FloorName FROM Floors WHERE Height > 3) AS f "
       "ON q.FloorId = f.FloorId\r\nLEFT JOIN Units AS u ON u.Id = q.UnitId"},
      {"select ElementCode, ElementName, FloorName, QuantityValue, UnitName, RuleText, "
       "NormCode, NormName, BillCode from Q",
       "SELECT\r\n  ElementCode, ElementName, FloorName, QuantityValue, UnitName, RuleText, "
       "NormCode, NormName,\r\n  BillCode\r\nFROM Q"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string printed = PrintSelect(c.Text);
    EXPECT_EQ(printed, c.Printed);
    // The expected text is itself used as source here, so each layout, line breaks included, must
    // be readable.
    EXPECT_EQ(PrintSelect(printed), printed);
  }
}

TEST(YOLSelectStatement, ClausesFillTheirNodes) {
  TYOLMapInfos map;
  const auto select = ParseSelect(
      "select a, T.* from T X left outer join U on U.k = X.k join V on V.k = X.k "
      "cross join W where a = 'x on y' order by a DESC, b",
      &map);
  // Stops the test before Block(0) is used on a statement with an unexpected number of blocks.
  ASSERT_EQ(select->Blocks().Count(), 1);
  const TYOLSelectBlock& block = *select->Block(0);
  EXPECT_EQ(block.TableName(), "T");
  EXPECT_EQ(block.AliasName(), "X");
  ASSERT_EQ(block.Joins().Count(), 3);
  EXPECT_EQ(block.Joins().Join(0)->JoinKind(), 1);
  EXPECT_EQ(block.Joins().Join(0)->OnCondition().Text(), "U.k = X.k");
  // Each way of joining has its own number: here 1 is the left outer join, 5 the plain JOIN and 4
  // the cross join, which has no ON condition.
  EXPECT_EQ(block.Joins().Join(1)->JoinKind(), 5);
  EXPECT_EQ(block.Joins().Join(2)->JoinKind(), 4);
  EXPECT_EQ(block.Joins().Join(2)->TableName(), "W");
  // The "on" inside the quoted string must not be taken for the start of a join condition.
  EXPECT_EQ(block.Where().Text(), "a = 'x on y'");
  ASSERT_EQ(block.OrderBy().Count(), 2);
  EXPECT_TRUE(block.OrderBy().OrderBy(0)->Desc());
  EXPECT_EQ(block.OrderBy().OrderBy(0)->Expr().Text(), "a");
  EXPECT_FALSE(block.OrderBy().OrderBy(1)->Desc());
  EXPECT_EQ(block.Fields().Field(1)->FieldName(), "T.*");
  EXPECT_NO_THROW(select->Check({}, nullptr, &map));
  // The map is asked by node and property name. In "select a, T.* from T X" the alias X is
  // character 22.
  EXPECT_EQ(map.Find(block)->GetPosition("AliasName"), 22);

  // Items: a name alone, an unnamed expression, a renamed expression; an assignment mixed
  // with a plain field stays a field.
  const auto items = ParseSelect(
      "select Amount, Price * Qty, Price * Qty AS Total, @a := 1, b "
      "from T",
      nullptr);
  const TYOLSelectFields& fields = items->Block(0)->Fields();
  ASSERT_EQ(fields.Count(), 5);
  EXPECT_EQ(fields.Field(0)->FieldName(), "Amount");
  // A plain name is stored as the field name with an empty expression. An unnamed calculation is
  // the reverse, and only a renamed one fills both.
  EXPECT_EQ(fields.Field(0)->Expr().Text(), "");
  EXPECT_EQ(fields.Field(1)->FieldName(), "");
  EXPECT_EQ(fields.Field(1)->Expr().Text(), "Price * Qty");
  EXPECT_EQ(fields.Field(2)->FieldName(), "Total");
  // One plain field is enough to make the whole list fields, so "@a := 1" is counted among the
  // five above.
  EXPECT_EQ(items->Block(0)->Assignments().Count(), 0);

  const auto batch = ParseSelect("select @a := 1, @b := Sum(x) from T", nullptr);
  // When the list holds nothing but assignments, they go to Assignments and Fields stays empty.
  EXPECT_EQ(batch->Block(0)->Assignments().Count(), 2);
  EXPECT_EQ(batch->Block(0)->Fields().Count(), 0);

  // A copy prints the same and owns its own nodes.
  std::unique_ptr<TYOLObject> copy = TYOLObject::Clone(*select);
  EXPECT_EQ(copy->GetText(0), select->GetText(0));
}

TEST(YOLSelectStatement, BadTextsRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    bool AtCheck;
  };
  // Positions point into the source: the second "select" in the first row starts at 17, and so
  // does the repeated Distinct. An empty WHERE is reported at its keyword, also 17, and an empty
  // join at the word "join", 23.
  const TCase cases[] = {
      {"select a from T select b from U", "两个Select语句之间缺Union标识符", 17, false},
      {"select a from T union", "Union后面必须是All或Select", 17, false},
      {"select a from T union all", "Union后面必须是All或Select", 17, false},
      {"select distinct distinct a from T", "Distinct标识符已存在", 17, false},
      {"select a from T where", "WHERE值不能为空", 17, false},
      {"select from T", "SELECT值不能为空", 1, false},
      {"select a from T inner join", "JOIN值不能为空", 23, false},
      {"update T set a = 1", "非法YOL语句[update T set a = 1]", 1, false},
      {"select a into X from T union select a from U", "带Union的Select不允许有Into子句", 11, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto select = ParseSelect(c.Text, &map);
      // The Into rule concerns the statement as a whole, so that row parses and only Check refuses
      // it.
      if (c.AtCheck) select->Check({}, nullptr, &map);
      if (*c.Message) ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      EXPECT_EQ(std::string(e.Message()), c.Message);
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
}

TEST(YOLSelectStatement, DeeplyNestedSelectsAreReadOrRefusedWithoutOverflow) {
  for (const int depth : {150, 5000}) {
    std::string text;
    // Depth 1 would give "select a from (select a from T)"; each further level wraps one more
    // Select around it.
    for (int i = 0; i < depth; ++i) text += "select a from (";
    text += "select a from T";
    text += std::string(static_cast<std::size_t>(depth), ')');
    SCOPED_TRACE(depth);
    // The branch follows the parser's own limit: 150 levels must print stably, while 5000 must end
    // in the nesting message and not exhaust the stack.
    if (depth < kYOLMaxNesting) {
      const std::string printed = PrintSelect(text);
      EXPECT_EQ(PrintSelect(printed), printed);
    } else {
      try {
        PrintSelect(text);
        ADD_FAILURE() << "accepted";
      } catch (const EYOLException& e) {
        EXPECT_EQ(std::string(e.Message()), "语句嵌套过深，最多200层");
      }
    }
  }
}

}  // namespace
}  // namespace query
