/*
 * Checks the lookups that turn words into numbers: statement keys into kinds, type names into
 * codes, statistic names into indexes. It then covers the limits on type extensions and the
 * registry that makes a statement object from a kind. Lookups of kinds and statistics answer
 * unknown words with a plain value, 0 or -1, whereas type names, extensions and statement creation
 * raise an exception carrying the position the caller passed. A small helper turns such an
 * exception into a pair, so both outcomes can be compared as values.
 */
#include <gtest/gtest.h>

#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_expr_statement.h"
#include "query/yol_keywords.h"

namespace query {
namespace {

// The message and position of the EYOLException fn raises; "" and 0 when it passes.
template <class Fn>
std::pair<std::string, int> KeywordsFailure(Fn fn) {
  try {
    fn();
  } catch (const EYOLException& e) {
    return {e.Message(), e.Position()};
  }
  return {"", 0};
}

TEST(YOLKeywords, StatementKindsIgnoreCaseAndUnknownKeysAreExpressions) {
  // A key has to match as a whole: "insert" and "Selects" give 0, although "Insert Into" and
  // "select" are known. Since 0 is also the expression kind, an unknown key isn't an error but is
  // treated as an expression.
  const std::pair<const char*, int> cases[] = {
      {"if", 10},
      {"IF", 10},
      {"If", 10},
      {"select", 6},
      {"SELECT", 6},
      {"Insert Into", 7},
      {"insert", 0},
      {"Create Insert X", 0},
      {"Create Insert Rule", 37},
      {"declare @", 17},
      {"Execute SQL", 54},
      {"Get", 56},
      {"", 0},
      {"Selects", 0},
  };
  for (const auto& [key, kind] : cases) {
    EXPECT_EQ(YOLKeywords::StatementKind(key), kind) << key;
  }
}

TEST(YOLKeywords, WordTablesMatchWithoutRegardToCase) {
  EXPECT_TRUE(YOLKeywords::IsSqlReservedWord("IDENTITY"));
  EXPECT_TRUE(YOLKeywords::IsSqlReservedWord("identity"));
  EXPECT_TRUE(YOLKeywords::IsSqlReservedWord("print"));
  // The word tables are separate: SELECT is not in the reserved-word table, so a lookup there
  // can't replace one in the select table.
  EXPECT_FALSE(YOLKeywords::IsSqlReservedWord("SELECT"));
  EXPECT_TRUE(YOLKeywords::IsSelectKeyword("having"));
  EXPECT_FALSE(YOLKeywords::IsSelectKeyword("Filter"));
  EXPECT_TRUE(YOLKeywords::IsGetTableKeyword(":"));
  EXPECT_TRUE(YOLKeywords::IsGetTableKeyword("isproptable"));
  EXPECT_TRUE(YOLKeywords::IsFieldDefProperty("ENUMNAMES"));
  EXPECT_FALSE(YOLKeywords::IsFieldDefProperty("Enum"));
  EXPECT_EQ(YOLKeywords::AggregateKindIndex("sum"), 1);
  EXPECT_EQ(YOLKeywords::AggregateKindIndex("DistinctAverage"), 11);
  // An empty or unknown name gives -1 and not 0, because 0 is itself a statistic: the macro tests
  // get it when none is written.
  EXPECT_EQ(YOLKeywords::AggregateKindIndex(""), -1);
  EXPECT_EQ(YOLKeywords::AggregateKindIndex("Median"), -1);
}

TEST(YOLKeywords, DataTypesAndTheirExtensions) {
  EXPECT_EQ(YOLParser::DataTypeIndex("integer", 1), 0);
  EXPECT_EQ(YOLParser::DataTypeIndex("INTEGER", 1), 0);
  // Blanks around the type name are ignored.
  EXPECT_EQ(YOLParser::DataTypeIndex(" symbol ", 1), kYOLTypeSymbol);
  EXPECT_EQ(KeywordsFailure([] { YOLParser::DataTypeIndex("Int", 7); }),
            std::make_pair(std::string("数据类型[Int]非法"), 7));

  struct TCase {
    int Code;
    int Extension;
    const char* Message;  // "" passes
  };
  // Both ends of a range are allowed: String takes 8000 and refuses 8001, Decimal takes 10 and
  // refuses 11. Integer lists follow the same 1, 2, 4, 8 rule as Integer. Extension 0 passes for
  // Integer and also for Symbol.
  const TCase cases[] = {
      {kYOLTypeInteger, 3, "数据类型[Integer(3)]扩展信息非法，只允许1、2、4、8"},
      {kYOLTypeFloat, 2, "数据类型[Float(2)]扩展信息非法，该类型不支持扩展信息"},
      {kYOLTypeInteger, 0, ""},
      {kYOLTypeInteger, 8, ""},
      {kYOLTypeString, 8000, ""},
      {kYOLTypeString, 8001, "数据类型[String(8001)]扩展信息非法，必须在0和8000之间"},
      {kYOLTypeChar, -1, "数据类型[Char(-1)]扩展信息非法，必须在0和8000之间"},
      {kYOLTypeDecimal, 10, ""},
      {kYOLTypeDecimal, 11, "数据类型[Decimal(11)]扩展信息非法，必须在0和10之间"},
      {kYOLTypeIntegerList, 4, ""},
      {kYOLTypeIntegerList, 16, "数据类型[IntegerList(16)]扩展信息非法，只允许1、2、4、8"},
      {kYOLTypeTable, 1, "数据类型[Table(1)]扩展信息非法，该类型不支持扩展信息"},
      {kYOLTypeSymbol, 0, ""},
  };
  for (const TCase& c : cases) {
    const auto [message, position] =
        KeywordsFailure([&c] { YOLParser::CheckDataTypeExtension(c.Code, c.Extension, 42); });
    EXPECT_EQ(message, c.Message) << c.Code << "(" << c.Extension << ")";
    // The 42 passed in must come back with a refusal; when the check passes, the helper gives 0.
    EXPECT_EQ(position, message.empty() ? 0 : 42);
  }

  EXPECT_EQ(YOLParser::DataTypeText(kYOLTypeString, 20), "String(20)");
  // An extension of 0 is left out of the text, so there is no "Cursor(0)".
  EXPECT_EQ(YOLParser::DataTypeText(kYOLTypeCursor, 0), "Cursor");
  // Codes without an expression type give 0, and so does a negative code, instead of raising.
  const std::pair<int, int> exprTypes[] = {{0, 10}, {1, 12}, {9, 22}, {18, 0},  {19, 3},
                                           {20, 4}, {21, 0}, {22, 0}, {127, 0}, {-1, 0}};
  for (const auto& [code, exprType] : exprTypes) {
    EXPECT_EQ(YOLParser::DataTypeToExprType(code), exprType) << code;
  }
  EXPECT_FALSE(YOLParser::IsListType(kYOLTypeCurrency));
  EXPECT_TRUE(YOLParser::IsListType(kYOLTypeIntegerList));
  EXPECT_TRUE(YOLParser::IsListType(kYOLTypeCurrencyList));
  EXPECT_FALSE(YOLParser::IsListType(kYOLTypeText));
}

TEST(YOLStatementRegistry, RegisteredKindsAreMadeAndOthersRefusedClearly) {
  TYOLMapInfos map;
  std::unique_ptr<TYOLStatement> statement =
      YOLStatementRegistry::CreateStatement(0, nullptr, "  a + 1 ", 20, &map);
  auto* expr = dynamic_cast<TYOLExprStatement*>(statement.get());
  ASSERT_NE(expr, nullptr);
  EXPECT_EQ(expr->Text(), "a + 1");
  // The statement starts at 20, and the two leading blanks that are trimmed from the text move its
  // position on to 22.
  EXPECT_EQ(expr->GetPosition(&map), 22);

  // Every kind has its class, which answers that kind; a kind out of range has none.
  for (int kind = 0; kind < kYOLStatementKindCount; ++kind) {
    // What the registry holds is a function that makes a statement. Calling it and asking for the
    // kind catches a class registered under the wrong number.
    const TYOLStatementClass cls = YOLStatementRegistry::StatementClass(kind);
    ASSERT_NE(cls, nullptr) << kind;
    EXPECT_EQ(cls()->GetStatementKind(), kind);
  }
  EXPECT_EQ(YOLStatementRegistry::StatementClass(kYOLStatementKindCount), nullptr);
  EXPECT_EQ(KeywordsFailure([] {
              YOLStatementRegistry::CreateStatement(kYOLStatementKindCount, nullptr, "x", 5,
                                                    nullptr);
            }),
            std::make_pair(std::string("YOL语句[?]暂不支持"), 5));

  // The first class of a kind keeps it.
  EXPECT_FALSE(
      YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLExprStatement>));
  // Kinds 3 and 4 are the line and range comments, which would be left with nothing if their
  // comment text were cut. A number such as 99 answers false instead of raising.
  EXPECT_TRUE(YOLStatementRegistry::KeepsComments(3));
  EXPECT_TRUE(YOLStatementRegistry::KeepsComments(4));
  EXPECT_FALSE(YOLStatementRegistry::KeepsComments(0));
  EXPECT_FALSE(YOLStatementRegistry::KeepsComments(99));
}

}  // namespace
}  // namespace query
