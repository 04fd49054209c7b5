/*
 * Checks how CREATE ... RULE statements are read, printed, copied and refused. ParseRule builds
 * one statement from its text; the tests then compare its printed form, or cast it to
 * TYOLCreateRuleStatement to look at the name, table, condition and fields. A condition is held as
 * a statement of its own, either a Select behind EXISTS or NOT EXISTS or a plain expression, and
 * this decides the printed layout. Refusals come from parsing, from Check or from a setter, as an
 * EYOLException.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"
#include "query/yol_rule_statements.h"

namespace query {
namespace {

// The kind comes from the text, so this also builds statements that are not rules; a later test
// uses it to make an unsuitable condition.
std::unique_ptr<TYOLStatement> ParseRule(std::string_view text, TYOLMapInfos* map) {
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, map);
}

TEST(YOLRuleStatements, RulesPrintTheirClausesAndReadBackTheSame) {
  struct TCase {
    const char* Text;
    int Kind;
    const char* Printed;
  };
  // A plain condition prints AS on a new line, while an EXISTS condition keeps AS on the line of
  // the table and indents its Select. A rule without a name leaves its place empty, hence the two
  // spaces in "RULE  ON T".
  const TCase cases[] = {
      {"create insert rule R1 on T as Qty > 0 message '数量必须大于0'", 37,
       "CREATE INSERT RULE R1 ON T\r\nAS Qty > 0\r\nMESSAGE '数量必须大于0'"},
      {"create constraint rule on T as not exists(select A from U where U.A = T.A) fields A, B "
       "message 'x'",
       40,
       "CREATE CONSTRAINT RULE  ON T AS NOT EXISTS(\r\n  SELECT A FROM U WHERE U.A = T.A)\r\n"
       "FIELDS A, B\r\nMESSAGE 'x'"},
      {"create delete rule R on T as exists(select A from U) message 'used'", 38,
       "CREATE DELETE RULE R ON T AS EXISTS(\r\n  SELECT A FROM U)\r\nMESSAGE 'used'"},
      // A bare Select reads as the rows that must not exist.
      {"create modify rule R on T as select A from U message 'm'", 39,
       "CREATE MODIFY RULE R ON T AS NOT EXISTS(\r\n  SELECT A FROM U)\r\nMESSAGE 'm'"},
      {"create modify rule R on (select A from T) as A > 1 message 'm'", 39,
       "CREATE MODIFY RULE R ON (\r\n  SELECT A FROM T)\r\nAS A > 1\r\nMESSAGE 'm'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    const auto statement = ParseRule(c.Text, &map);
    EXPECT_EQ(statement->GetStatementKind(), c.Kind);
    EXPECT_NO_THROW(statement->Check({}, nullptr, &map));
    const std::string printed = statement->GetText(0);
    EXPECT_EQ(printed, c.Printed);
    TYOLMapInfos again;
    // Reading back matters most for the bare Select: it prints as NOT EXISTS, and that longer form
    // must then print unchanged.
    EXPECT_EQ(ParseRule(printed, &again)->GetText(0), printed);
    // A copy keeps its own condition, EXISTS included.
    const auto copy = statement->NewInstance();
    copy->Initialize(&again);
    copy->Assign(*statement);
    EXPECT_EQ(copy->GetText(0), printed);
  }

  TYOLMapInfos map;
  const char* constraint =
      "create constraint rule on T as not exists(select A from U) fields A, B message 'x'";
  const auto withFields = ParseRule(constraint, &map);
  const auto& rule = dynamic_cast<TYOLCreateRuleStatement&>(*withFields);
  // False stands for NOT EXISTS here; the Select itself is held in Condition without that prefix.
  EXPECT_FALSE(rule.Exists());
  EXPECT_EQ(rule.Fields().Count(), 2);
  EXPECT_EQ(rule.RuleName(), "");
  ASSERT_NE(rule.Condition(), nullptr);
  // Kind 6 is the Select statement.
  EXPECT_EQ(rule.Condition()->GetStatementKind(), 6);
  // A Delete rule names no fields: the clause stays in the condition, which is then no Select.
  const std::string asDelete = std::string("create delete") + (constraint + 17);
  const auto withoutFields = ParseRule(asDelete, &map);
  const auto& deleteRule = dynamic_cast<TYOLCreateRuleStatement&>(*withoutFields);
  EXPECT_EQ(deleteRule.Fields().Count(), 0);
  EXPECT_EQ(deleteRule.Condition()->GetStatementKind(), 0);
  // The condition is printed as it was written, lower case included, because it was kept as an
  // expression and not read as a Select.
  EXPECT_NE(deleteRule.GetText(0).find("AS not exists(select A from U) fields A, B\r\n"),
            std::string::npos);

  const auto onSelect =
      ParseRule("create modify rule R on (select A from T) as A > 1 message 'm'", &map);
  const auto& modify = dynamic_cast<TYOLCreateRuleStatement&>(*onSelect);
  // A rule stands either on a named table or on a Select; with a Select the table name stays
  // empty.
  EXPECT_EQ(modify.OnTableName(), "");
  EXPECT_EQ(modify.OnSelect().Blocks().Count(), 1);
}

TEST(YOLRuleStatements, BadRulesRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    bool AtCheck;
  };
  // An empty Message means that only the position is compared. The temporary table parses and is
  // refused by Check at 25, where "#T" begins.
  const TCase cases[] = {
      {"create insert rule R on T as Qty > 0",
       "非法语句[create insert rule R on T as Qty > 0], "
       "缺Message子句",
       1, false},
      // A message that is only a comment is no message (printed, it would swallow the ";").
      {"create insert rule R on T as Qty > 0 message // 'x'",
       "非法语句[create insert rule R on T as Qty > 0 message // 'x'], 缺Message子句", 1, false},
      {"create insert rule R as Qty > 0 message 'x'", "", 1, false},
      {"create insert rule R on T message 'x'", "", 1, false},
      // A temporary table cannot carry rules.
      {"create insert rule R on #T as Qty > 0 message 'x'", "", 25, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseRule(c.Text, &map);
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
  try {
    // Kind 37 is passed directly instead of coming from Classify, so the Insert rule class itself
    // has to notice that the word RULE is absent. It reports 15, the place of "R", where RULE was
    // expected.
    YOLStatementRegistry::CreateStatement(37, nullptr, "create insert R on T as 1 message 'x'", 1,
                                          &map);
    ADD_FAILURE() << "accepted";
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "非法YOL语句[create insert R on T as 1 message 'x']");
    EXPECT_EQ(e.Position(), 15);
  }
  auto statement = ParseRule("create insert rule R on T as Qty > 0 message 'x'", &map);
  auto& rule = dynamic_cast<TYOLCreateRuleStatement&>(*statement);
  // The setter rejects a statement that cannot serve as a condition at once.
  EXPECT_THROW(rule.SetCondition(ParseRule("open C", &map)), EYOLException);
  // Null is accepted by the setter, which leaves the rule without a condition until Check refuses
  // it.
  rule.SetCondition(nullptr);
  try {
    rule.Check({}, nullptr, &map);
    ADD_FAILURE() << "accepted";
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "缺约束条件");
  }
}

}  // namespace
}  // namespace query
