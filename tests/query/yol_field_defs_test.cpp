/*
 * Tests the CREATE, ALTER and DROP FIELD statements by parsing short texts, checking them and
 * printing them again. ParseFieldStatement lets the parser classify the text and the registry
 * create the matching statement, and PrintFieldStatement adds the printing step. Good texts must
 * print in a fixed layout that reads back unchanged, and bad ones must raise an EYOLException with
 * the expected message and position, either while parsing or in Check.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_exception.h"
#include "query/yol_field_defs.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"

namespace query {
namespace {

std::unique_ptr<TYOLStatement> ParseFieldStatement(std::string_view text, TYOLMapInfos* map) {
  // Positions count from 1, the start of the text.
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, map);
}

std::string PrintFieldStatement(std::string_view text) {
  TYOLMapInfos map;
  return ParseFieldStatement(text, &map)->GetText(0);
}

TEST(YOLFieldDefs, StatementsPrintInTheLanguagesLayoutAndReadBackTheSame) {
  struct TCase {
    const char* Text;
    const char* Printed;
  };
  // Clauses print in a fixed order, whatever the order they were written in: Not Null Unique
  // becomes UNIQUE NOT NULL. Shorthand is written out too, so a bare Identity prints as
  // IDENTITY(1, 1) and default 0 as DEFAULT (0).
  const TCase cases[] = {
      {"create field Name: String(20) Not Null Unique ON T",
       "CREATE FIELD Name: String(20) UNIQUE NOT NULL ON T"},
      {"Create Field Id: Integer Identity, Code: Integer Identity(100, 5) Primary Key ON @T",
       "CREATE FIELD Id: Integer IDENTITY(1, 1), Code: Integer IDENTITY(100, 5) PRIMARY KEY ON @T"},
      {"create field Qty: Float default 0 check (Qty >= 0) index desc references #M "
       "delete cascade on T",
       "CREATE FIELD Qty: Float REFERENCES #M INDEX DESC DEFAULT (0) CHECK (Qty >= 0) "
       "DELETE CASCADE  ON T"},
      {"ALTER FIELD Old AS New: String(30) ON T", "ALTER FIELD Old AS New: String(30) ON T"},
      {"alter field Qty: Float on T", "ALTER FIELD Qty: Float ON T"},
      {"drop field A, B on @T", "DROP FIELD A, B ON @T"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    const auto statement = ParseFieldStatement(c.Text, &map);
    EXPECT_NO_THROW(statement->Check({}, nullptr, &map));
    const std::string printed = statement->GetText(0);
    EXPECT_EQ(printed, c.Printed);
    // Printing the printed text must change nothing, so the layout is a fixed point of parse and
    // print.
    EXPECT_EQ(PrintFieldStatement(printed), printed);
  }
  TYOLMapInfos map;
  const auto create = ParseFieldStatement("create field a: Integer, b: Char(2) on T", &map);
  const auto& defs = dynamic_cast<TYOLCreateFieldStatement&>(*create).FieldDefs();
  ASSERT_EQ(defs.Count(), 2);
  // Size comes from the brackets of Char(2), and a field with neither Null nor Not Null counts as
  // nullable.
  EXPECT_EQ(defs.FieldDef(1)->Size(), 2);
  EXPECT_TRUE(defs.FieldDef(1)->Nullable());
  const auto alter = ParseFieldStatement("alter field Qty: Float on T", &map);
  // Without AS there is no rename, and the old name stays empty rather than repeating Qty.
  EXPECT_EQ(dynamic_cast<TYOLAlterFieldStatement&>(*alter).OldFieldName(), "");
}

TEST(YOLFieldDefs, BadDefinitionsRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    bool AtCheck;
  };
  // An empty Message marks a text that must be accepted, as with the doubled Unique. For a bad
  // size or Identity the position is that of the opening bracket: in "create field a: Decimal(12)
  // on T" the type starts at 17 and its bracket stands at 24.
  const TCase cases[] = {
      {"create field a Integer on T", "当前位置必须是冒号", 16, false},
      {"create field a: Integer primary index on T", "非法关键字primary index", 33, false},
      {"create field a: Integer not unique on T", "非法关键字Not unique", 29, false},
      {"create field a: Integer delete all on T", "非法关键字Delete all", 32, false},
      {"create field a: Integer update x on T", "非法关键字Update x", 32, false},
      {"create field a: Integer unique unique2 on T", "非法关键字unique2", 32, false},
      {"create field a: Integer Unique Unique on T", "", 0, false},
      {"create field a: Integer identity(5) on T", "非法Identity定义(5)", 33, false},
      {"create field a: Integer identity(x, 1) on T", "非法IdentitySeed值(x, 1)", 33, false},
      {"create field a: Integer identity(1, 2.5) on T", "非法IdentityIncrement值(1, 2.5)", 33,
       false},
      {"create field a: Decimal(12) on T", "数据类型[Decimal(12)]扩展信息非法，必须在0和10之间", 24,
       false},
      {"create field a: String(9000) on T", "数据类型[String(9000)]扩展信息非法，必须在0和8000之间",
       23, false},
      {"create field a: String(x) on T", "数据类型[String(x)]扩展信息非法", 23, false},
      {"create field a: Integer", "非法语句[create field a: Integer]，缺On子句", 1, false},
      {"create field a: Integer on T x",
       "非法语句[create field a: Integer on T x]，On子句必须在最后", 25, false},
      {"drop field on T", "缺字段名", 1, true},
      // A name that starts with a digit is no one word: the table runs past its end.
      {"drop field A on 1T", "非法语句[drop field A on 1T]，On子句必须在最后", 14, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseFieldStatement(c.Text, &map);
      // DROP FIELD without a name still parses; the missing name is reported only by Check.
      if (c.AtCheck) statement->Check({}, nullptr, &map);
      // Reached only when nothing was raised, which is right just for the entry with the empty
      // message.
      if (*c.Message) ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      EXPECT_EQ(std::string(e.Message()), c.Message);
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
  TYOLMapInfos map;
  try {
    // A definition can also be created without its statement. For a blank text the error carries
    // the start position passed in, 5, not a position after the blanks.
    TYOLObject::Create<TYOLFieldDef>(nullptr, "   ", 5, &map);
    ADD_FAILURE() << "blank definition accepted";
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "字段定义内容不能为空");
    EXPECT_EQ(e.Position(), 5);
  }
}

}  // namespace
}  // namespace query
