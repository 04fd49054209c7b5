/*
 * Exercises control-flow statements from script text to tree and back: what the parser builds, how
 * the tree prints, and which message and character position a bad script raises. Most tests are
 * tables of cases run through FlowPrinted or FlowError, which both parse with a start position of
 * 1, so positions count from one. Where a script alone is not enough, tests create single
 * statements directly or rearrange a parsed tree before checking it. The map given to a parse is
 * the one handed on to Check and GetPosition, so it stays alive beside the statements.
 */
#include <gtest/gtest.h>

#include "query/yol_exception.h"
#include "query/yol_if_statement.h"
#include "query/yol_loop_statements.h"
#include "query/yol_parser.h"
#include "query/yol_try_statement.h"

namespace query {
namespace {

// Prints at indent 0, so the expected text shows only the indentation that the statements add for
// their own bodies. A script that does not parse throws out of here and fails the calling test.
std::string FlowPrinted(std::string_view script) {
  TYOLMapInfos map;
  return TYOLParser::Parse(script, &map, 1)->GetText(0);
}

// The message and position a parse (or, with check, a check) raises; empty when none.
std::pair<std::string, int> FlowError(std::string_view script, bool check = false) {
  try {
    TYOLMapInfos map;
    auto statements = TYOLParser::Parse(script, &map, 1);
    // Check runs inside the same try as the parse, so a caller sees the first error of either
    // stage and cannot tell which one raised it.
    if (check) statements->Check({}, nullptr, &map);
  } catch (const EYOLException& e) {
    return {e.Message(), e.Position()};
  }
  // An accepted script gives an empty message and position 0, which cannot be mistaken for a place
  // in the script because positions start at 1.
  return {};
}

TEST(YOLControlFlow, PrintsBlocksAndBodies) {
  struct TCase {
    const char* Script;
    const char* Printed;
  };
  // The printed form is normalised, not copied: keywords become upper case, lines break with CRLF,
  // and a single-statement loop body gains BEGIN and END. An If branch with one plain statement
  // stays without them. Spacing is normalised too, so "@x:=1" and "@x := 1" print alike.
  const TCase cases[] = {
      {"if @a then @b := 1 else if @c then @d := 2 else @e := 3",
       "IF @a THEN\r\n  @b := 1\r\nELSE IF @c THEN\r\n  @d := 2\r\nELSE \r\n  @e := 3;"},
      {"IF @a THEN BEGIN @x := 1; @y := 2 END ELSE @z := 0",
       "IF @a THEN\r\nBEGIN\r\n  @x := 1;\r\n  @y := 2;\r\nEND\r\nELSE \r\n  @z := 0;"},
      {"IF @a THEN @x := 1 ELSE BEGIN @y := 1; @z := 2 END",
       "IF @a THEN\r\n  @x := 1\r\nELSE BEGIN\r\n  @y := 1;\r\n  @z := 2;\r\nEND;"},
      // A lone inner If is wrapped, so its Else cannot move.
      {"IF @a THEN IF @b THEN @x := 1 ELSE @y := 2",
       "IF @a THEN\r\nBEGIN\r\n  IF @b THEN\r\n    @x := 1\r\nEND\r\nELSE \r\n  @y := 2;"},
      // Then and Else inside strings or joined to an operator are no keywords.
      {"IF @s = 'then else' THEN @x := 1", "IF @s = 'then else' THEN\r\n  @x := 1;"},
      {"IF @a THEN @x := @y +Else", "IF @a THEN\r\n  @x := @y +Else;"},
      {"break; Continue", "BREAK;\r\nCONTINUE;"},
      {"@x:=1", "@x := 1;"},
      {"@x : = 'a' + 'b'", "@x := 'a' + 'b';"},
      {"WHILE @i < 10 DO @i := @i + 1", "WHILE @i < 10 DO\r\nBEGIN\r\n  @i := @i + 1;\r\nEND;"},
      {"while @a +Do DO @x := 1", "WHILE @a +Do DO\r\nBEGIN\r\n  @x := 1;\r\nEND;"},
      {"for @i := 10 downto 1 do begin @s := @s + @i; continue end",
       "FOR @i := 10 DOWNTO 1 DO\r\nBEGIN\r\n  @s := @s + @i;\r\n  CONTINUE;\r\nEND;"},
      {"FOR @i := 1 TO @n DO // 每行\r\n  @s := @s + @i",
       "FOR @i := 1 TO @n DO\r\nBEGIN\r\n  // 每行\r\n  @s := @s + @i;\r\nEND;"},
      {"try @a := 1 except raise 'bad' end",
       "TRY\r\n  @a := 1;\r\nEXCEPT\r\n  RAISE 'bad';\r\nEND;"},
      {"RAISE", "RAISE ;"},
      {"WHILE @a DO BEGIN @x := 1;; END", "WHILE @a DO\r\nBEGIN\r\n  @x := 1;\r\nEND;"},
      // A comment alone in a body is wrapped, and one inside a condition is dropped, so the
      // print reads back the same.
      {"IF @a THEN // 说明\r\n", "IF @a THEN\r\nBEGIN\r\n  // 说明\r\nEND;"},
      {"IF @a // why\r\nTHEN @b := 1", "IF @a THEN\r\n  @b := 1;"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FlowPrinted(c.Script), c.Printed) << c.Script;
  }
}

TEST(YOLControlFlow, ParsesIntoBlocksLoopsAndTryBodies) {
  TYOLMapInfos map;
  auto statements = TYOLParser::Parse(
      "IF @a THEN @b := 1 ELSE IF @c THEN @d := 2 ELSE @e := 3;\r\n"
      "FOR @i := 1 DOWNTO 0 DO @x := 1;\r\n"
      "TRY BEGIN @a := 1 END; TRY @b := 1 EXCEPT @c := 1 END; EXCEPT @d := 1 END",
      &map, 1);
  ASSERT_EQ(statements->Count(), 3);
  auto* ifStatement = dynamic_cast<TYOLIfThenStatement*>(statements->Statement(0));
  ASSERT_NE(ifStatement, nullptr);
  ASSERT_EQ(ifStatement->Blocks().Count(), 3);
  EXPECT_EQ(ifStatement->Blocks().Block(1)->Condition().Text(), "@c");
  // The block of an ELSE IF is placed at its IF, not at its ELSE: in the first line of the script
  // ELSE starts at 20 and the IF after it at 25.
  EXPECT_EQ(ifStatement->Blocks().Block(1)->GetPosition(&map), 25);
  // A plain ELSE is stored as a block like the others, told apart only by its empty condition.
  EXPECT_TRUE(ifStatement->Blocks().Block(2)->Condition().Text().empty());
  auto* forStatement = dynamic_cast<TYOLForStatement*>(statements->Statement(1));
  ASSERT_NE(forStatement, nullptr);
  EXPECT_TRUE(forStatement->DownTo());
  EXPECT_EQ(forStatement->VarCode(), "@i");
  // The outer Except and End are found past the inner Try.
  auto* tryStatement = dynamic_cast<TYOLTryExceptStatement*>(statements->Statement(2));
  ASSERT_NE(tryStatement, nullptr);
  // The two statements are the BEGIN block and the whole inner TRY. If the search stopped at the
  // first EXCEPT, the inner handler would be taken for the outer one and these counts would
  // change.
  EXPECT_EQ(tryStatement->TryBody().Count(), 2);
  EXPECT_EQ(tryStatement->ExceptBody().Count(), 1);
  EXPECT_NO_THROW(statements->Check({}, nullptr, &map));
  // A copy is whole and separate.
  auto copy = TYOLObject::Clone(*statements);
  EXPECT_EQ(copy->GetText(0), statements->GetText(0));
}

TEST(YOLControlFlow, ParseErrorsWithTheirPositions) {
  struct TCase {
    const char* Script;
    const char* Message;
    int Position;
  };
  // Errors about a missing clause point at the start of the statement at fault, while errors about
  // trailing text point just after the last accepted word. In the third case the nested IF begins
  // at 34, so 34 is reported and not the outer IF at 10. In "break now" the word ends at 5, so the
  // missing semicolon is reported at 6.
  const TCase cases[] = {
      {"IF @a @b", "缺Then子句", 1},
      {"IF THEN @b := 1", "缺条件", 1},
      {"@x := 0; IF @a THEN @b := 1 ELSE IF THEN @d := 2", "缺条件", 34},
      {"break now", "BREAK语句后缺分号", 6},
      {"CONTINUE 1", "CONTINUE语句后缺分号", 9},
      {"WHILE DO @x := 1", "非法语句[WHILE DO @x := 1], 缺条件子句", 1},
      {"  WHILE @a @x := 1", "非法语句[WHILE @a @x := 1], 缺Do子句", 3},
      {"WHILE @a DO BEGIN @x := 1 END @y := 2", "End语句缺分号", 30},
      {"FOR @i = 1 TO 2 DO @x := 1", "非法YOL语句[FOR @i = 1 TO 2 DO @x := 1]", 1},
      {"FOR @i := 1 DO @x := 1", "缺To/DownTo子句", 1},
      {"FOR @i := TO 2 DO @x := 1", "缺开始条件", 1},
      {"FOR @i := 1 TO 2 @x := 1", "缺Do子句", 1},
      {"FOR @i := 1 TO DO @x := 1", "缺结束条件", 1},
      {"FOR @i := 1 TO 2 DO BEGIN @x := 1 END @y", "End语句缺分号", 38},
      // A body is printed inside BEGIN and END: a stray End or a statement starting with a
      // clause word would read differently there.
      {"WHILE @a DO @x := 1 end", "多余的End", 21},
      {"IF @a THEN BEGIN ELSE END", "非法YOL语句[ELSE]", 18},
      {"TRY @a := 1 END", "Try语句缺Except子句", 1},
      {"TRY @a := 1 EXCEPT @b := 2 END @c", "Try语句End子句后面必须是分号", 31},
  };
  for (const TCase& c : cases) {
    const auto [message, position] = FlowError(c.Script);
    EXPECT_EQ(message, c.Message) << c.Script;
    EXPECT_EQ(position, c.Position) << c.Script;
  }
}

TEST(YOLControlFlow, ErrorsOfStatementsMadeDirectly) {
  // Each case wraps its construction in a function so that the throw happens inside the loop's try
  // block, not while the table is being built.
  struct TCase {
    std::function<void()> Make;
    const char* Message;
    int Position;
  };
  // The number after the text is the position of its first character, and errors are counted from
  // there. "@x" starts at 1 and has two characters, so the missing assignment sign is reported at
  // 3, one past the end. The TRY case starts at 5 and reports 5, its own start.
  const TCase cases[] = {
      {[] { TYOLObject::Create<TYOLAssignVarStatement>(nullptr, "@x : 1", 1, nullptr); },
       "缺赋值号:=", 6},
      {[] { TYOLObject::Create<TYOLAssignVarStatement>(nullptr, "@x", 1, nullptr); },
       "缺赋值号:=", 3},
      {[] { TYOLObject::Create<TYOLAssignVarStatement>(nullptr, "@x :=  ", 1, nullptr); },
       "赋值语句缺表达式", 8},
      {[] { TYOLObject::Create<TYOLTryExceptStatement>(nullptr, "TRY @a EXCEPT @b", 5, nullptr); },
       "Try语句缺End子句", 5},
      // A Begin the text leaves open is no body, even when a word at the end ends in "end".
      {[] {
         TYOLObject::Create<TYOLWhileStatement>(nullptr, "WHILE @a DO BEGIN @x := legend", 1,
                                                nullptr);
       },
       "非法YOL语句[WHILE @a DO BEGIN @x := legend]", 13},
      {[] { TYOLObject::Create<TYOLRaiseStatement>(nullptr, "THROW 1", 1, nullptr); },
       "非法YOL语句[THROW 1]", 1},
      {[] { TYOLObject::Create<TYOLIfThenStatement>(nullptr, "WHEN a", 1, nullptr); },
       "非法YOL语句[WHEN a]", 1},
  };
  for (const TCase& c : cases) {
    try {
      c.Make();
      // Without this line a constructor that accepted the bad text would let the case pass
      // unnoticed.
      ADD_FAILURE() << c.Message << " not raised";
    } catch (const EYOLException& e) {
      EXPECT_EQ(std::string(e.Message()), c.Message);
      EXPECT_EQ(e.Position(), c.Position) << c.Message;
    }
  }
}

TEST(YOLControlFlow, ChecksOfConditionsAndVariables) {
  {
    TYOLMapInfos map;
    // Creation stands outside the try because a name without @ must get through the parse; only
    // Check refuses it. The text is placed at 7, and the variable is its first word, so 7 is the
    // position expected below.
    auto assign = TYOLObject::Create<TYOLAssignVarStatement>(nullptr, "x := 1", 7, &map);
    try {
      assign->Check({}, nullptr, &map);
      ADD_FAILURE();
    } catch (const EYOLException& e) {
      EXPECT_EQ(std::string(e.Message()), "非法变量[x]，变量必须以@打头");
      EXPECT_EQ(e.Position(), 7);
    }
  }
  const auto [message, position] = FlowError("FOR i := 1 TO 2 DO @x := 1", true);
  EXPECT_EQ(message, "非法变量[i]，变量必须以@打头");
  EXPECT_EQ(position, 5);
  // Only the last block may go without a condition.
  TYOLMapInfos map;
  auto statements = TYOLParser::Parse("@a := 1;\r\nIF @a THEN @b := 1 ELSE @c := 2", &map, 1);
  auto& blocks = dynamic_cast<TYOLIfThenStatement&>(*statements->Statement(1)).Blocks();
  // Extract hands the block over through moved.Item, and Insert takes it by move, so the block has
  // one owner throughout. Putting the ELSE block first leaves a block without a condition ahead of
  // one that has it, an order this test does not get from script text.
  TYOLExtracted moved = blocks.Extract(blocks.Block(1));
  blocks.Insert(0, std::move(moved.Item));
  try {
    statements->Check({}, nullptr, &map);
    ADD_FAILURE();
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "IF语句缺条件");
    // The block keeps its position from the script after the move. The first line takes 8
    // characters and its CRLF two more, so IF starts at 11 and ELSE at 30.
    EXPECT_EQ(e.Position(), 30);
  }
}

TEST(YOLControlFlow, HeaderTokensNameTheClauses) {
  // A default-constructed statement is enough here: the tokens come from the text passed in, and
  // no parse has to run first.
  TYOLIfThenStatement ifStatement;
  auto tokens = ifStatement.CreateHeaderTokens("IF @a > 1 THEN @b := 1;", 1);
  ASSERT_EQ(tokens->Count(), 2);
  EXPECT_EQ(tokens->GetClauseText("IF @a > 1 THEN @b := 1;", "IF"), "@a > 1");
  TYOLForStatement forStatement;
  tokens = forStatement.CreateHeaderTokens("FOR @i := 1 TO 9 DO @x := @i", 1);
  std::vector<std::string> names;
  for (int i = 0; i < tokens->Count(); ++i) names.push_back(tokens->Item(i).Name());
  // The assignment sign counts as a header token of FOR, which is what separates the variable from
  // the start value. In this text it stands at 8, as the last check confirms.
  EXPECT_EQ(names, (std::vector<std::string>{"FOR", ":=", "TO", "DO"}));
  EXPECT_EQ(tokens->Item(1).StartPos(), 8);
}

TEST(YOLControlFlow, AssignmentListsWrapBelowColumnHundred) {
  auto list =
      TYOLObject::Create<TYOLAssignVarStatements>(nullptr, "@a := 1, @b := f(1, 2)", 1, nullptr);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetText(2), "  @a := 1, @b := f(1, 2)");
  std::string longText;
  // Each item is 19 characters long, so eight of them with seven two-character separators make
  // 166, well past the width of a single line.
  for (int i = 0; i < 8; ++i)
    longText += (i ? ", " : "") + std::string("@v") + std::to_string(i) + " := 'abcdefghij'";
  list->Parse(longText, nullptr, 1);
  // Looks only for a break after a comma followed by the indent of 2, so the test does not fix
  // which item starts the new line.
  EXPECT_NE(list->GetText(2).find(", \r\n  @v"), std::string::npos);
}

}  // namespace
}  // namespace query
