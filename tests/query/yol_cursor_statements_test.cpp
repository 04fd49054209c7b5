/*
 * Covers the cursor statements: declare, open, close, deallocate and fetch. Each text is
 * classified, built through the statement registry, printed, parsed again and copied, and the
 * print must come out the same each time. Bad texts must raise at a given position, either while
 * parsing or in the later Check. The last part changes a good fetch through its setters to reach
 * errors of Check.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_cursor_statements.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"

namespace query {
namespace {

// Builds one statement without the surrounding list that TYOLParser::Parse returns. Classify picks
// the kind from the text and the registry creates the matching class, so both are under test here.
std::unique_ptr<TYOLStatement> ParseCursorStatement(std::string_view text, TYOLMapInfos* map) {
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, map);
}

TEST(YOLCursorStatements, PrintInTheLanguagesLayoutAndReadBackTheSame) {
  struct TCase {
    const char* Text;
    int Kind;
    // Direction is -1 for statements that are not a fetch, and 0 for a fetch without a direction
    // word.
    int Direction;
    const char* Printed;
  };
  const TCase cases[] = {
      {"declare cursor C for select A from T", 19, -1, "DECLARE CURSOR C FOR\r\nSELECT A FROM T"},
      {"open C", 25, -1, "OPEN C"},
      {"Close  C", 26, -1, "CLOSE C"},
      {"deallocate C", 27, -1, "DEALLOCATE C"},
      {"fetch from C into @a", 28, 0, "FETCH FROM C INTO @a"},
      {"fetch next from C into @a,@b", 28, 1, "FETCH NEXT FROM C INTO @a, @b"},
      {"fetch prior from C into @a", 28, 2, "FETCH PRIOR FROM C INTO @a"},
      {"fetch first from C into @a", 28, 3, "FETCH FIRST FROM C INTO @a"},
      {"fetch last from C into @a", 28, 4, "FETCH LAST FROM C INTO @a"},
      {"fetch absolute @n from C into @a, @b", 28, 5, "FETCH ABSOLUTE @n FROM C INTO @a, @b"},
      {"fetch relative 3 from C into @a", 28, 6, "FETCH RELATIVE 3 FROM C INTO @a"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    const auto statement = ParseCursorStatement(c.Text, &map);
    EXPECT_EQ(statement->GetStatementKind(), c.Kind);
    EXPECT_NO_THROW(statement->Check({}, nullptr, &map));
    // The cast is to a reference and would throw std::bad_cast for the other statement classes, so
    // it is made only when the case names a direction.
    if (c.Direction >= 0) {
      EXPECT_EQ(dynamic_cast<TYOLFetchCursorStatement&>(*statement).Direction(), c.Direction);
    }
    const std::string printed = statement->GetText(0);
    EXPECT_EQ(printed, c.Printed);
    TYOLMapInfos again;
    // Printing must be stable: the printed text, parsed with a map of its own, has to print as
    // exactly the same text.
    EXPECT_EQ(ParseCursorStatement(printed, &again)->GetText(0), printed);
    const auto copy = statement->NewInstance();
    copy->Initialize(&again);
    copy->Assign(*statement);
    EXPECT_EQ(copy->GetText(0), printed);
  }
}

TEST(YOLCursorStatements, BadStatementsRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    // When true, Check runs after the parse; when false, the parse alone has to raise the error.
    bool AtCheck;
  };
  // In "fetch absolute from C into @a" the word "from" is taken as the offset, so the missing From
  // is reported at C, position 21. "open" alone has four characters and reports the missing name
  // at 5, one past the end.
  const TCase cases[] = {
      {"fetch C into @a", "非法语句[fetch C into @a]，缺From子句", 7, false},
      {"fetch next C into @a", "非法语句[fetch next C into @a]，缺From子句", 12, false},
      {"fetch from C @a", "非法语句[fetch from C @a]，缺Into子句", 14, false},
      {"fetch from C into", "缺变量", 1, true},
      {"fetch from C into a", "", 19, true},
      {"fetch absolute x from C into @a", "", 16, true},
      {"fetch absolute from C into @a", "非法语句[fetch absolute from C into @a]，缺From子句", 21,
       false},
      {"declare cursor C select A from T", "非法语句[declare cursor C select A from T], 缺For子句",
       18, false},
      {"declare cursor 1C for select A from T", "", 16, false},
      {"open C D", "Open语句的游标名后缺分号", 7, false},
      {"close C D", "Close语句的游标名后缺分号", 8, false},
      {"deallocate C D", "Deallocate语句的游标名后缺分号", 13, false},
      {"open", "游标名不能为空", 5, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseCursorStatement(c.Text, &map);
      if (c.AtCheck) statement->Check({}, nullptr, &map);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      // An empty expected message means that only the position is compared.
      if (*c.Message) {
        EXPECT_EQ(std::string(e.Message()), c.Message);
      }
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
  // An offset belongs to Absolute and Relative only.
  TYOLMapInfos map;
  auto fetch = ParseCursorStatement("fetch next from C into @a", &map);
  dynamic_cast<TYOLFetchCursorStatement&>(*fetch).SetMoveOffset("2");
  try {
    fetch->Check({}, nullptr, &map);
    ADD_FAILURE() << "accepted";
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "不是Absolute、Relative不允许有偏移量");
  }
  auto& cursor = dynamic_cast<TYOLCursorStatement&>(*fetch);
  // The offset set above is still in place, so getting the cursor name message here also shows
  // that the name is checked before the offset.
  cursor.SetCursorName("  ");
  try {
    fetch->Check({}, nullptr, &map);
    ADD_FAILURE() << "accepted";
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "缺游标名");
    EXPECT_EQ(e.Position(), 1);
  }
}

}  // namespace
}  // namespace query
