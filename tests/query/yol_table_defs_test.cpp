/*
 * Checks that database and table definitions parse, print in one fixed layout, and raise errors at
 * the right place. ParseTableDef turns a text into a statement, GetText prints it and Check looks
 * for faults that parsing lets through. Each parse gets its own TYOLMapInfos, so no case sees what
 * another one left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"
#include "query/yol_table_defs.h"

namespace query {
namespace {

// The text starts at position 1, so the positions in errors count from one: in "create database D
// (Size = ten)" the item begins at character 20.
std::unique_ptr<TYOLStatement> ParseTableDef(std::string_view text, TYOLMapInfos* map) {
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, map);
}

TEST(YOLTableDefs, DefinitionsPrintInTheLanguagesLayoutAndReadBackTheSame) {
  struct TCase {
    const char* Text;
    const char* Printed;
  };
  // Values equal to the default are left out of the print: the second file loses its size of 1 and
  // its growth of 10%. Flags given as 1 or true both print as True.
  const TCase cases[] = {
      {"create database D (Name = D1, FileName = d1.mdf, Size = 10, FileGrowth = 5%), "
       "(name = L1, filegrowth = 10%, size = 1, MaxSize = 50, IsLogFile = 1)",
       "CREATE DATABASE D\r\n  (Name = D1, FileName = d1.mdf, Size = 10, FileGrowth = 5%),\r\n"
       "  (Name = L1, MaxSize = 50, IsLogFile = True)"},
      // A growth of 0 stays: dropped, it would read back as 10 %.
      {"Create Database D (FileGrowth = 0, IsPrimaryFile = true)",
       "CREATE DATABASE D\r\n  (FileGrowth = 0, IsPrimaryFile = True)"},
      {"create database D (FileGrowth = 20)", "CREATE DATABASE D\r\n  (FileGrowth = 20)"},
      {"create table #T (Id: Integer Identity(100, 5) Primary Key, Name: String(20) Unique Not "
       "Null)",
       "CREATE TABLE #T\r\n(\r\n  Id: Integer IDENTITY(100, 5) PRIMARY KEY,\r\n"
       "  Name: String(20) UNIQUE NOT NULL\r\n)"},
      {"drop table A, #B, @C", "DROP TABLE A, #B, @C"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    const auto statement = ParseTableDef(c.Text, &map);
    EXPECT_NO_THROW(statement->Check({}, nullptr, &map));
    const std::string printed = statement->GetText(0);
    EXPECT_EQ(printed, c.Printed);
    TYOLMapInfos again;
    // Parsing the print again must give the same text, which shows that the parser can read the
    // layout GetText writes.
    EXPECT_EQ(ParseTableDef(printed, &again)->GetText(0), printed);
  }
  TYOLMapInfos map;
  const auto db = ParseTableDef("create database D (FileGrowth = 5%)", &map);
  // The cast to a reference throws if the text was classified as another kind of statement.
  const TYOLFileSpec& spec =
      *dynamic_cast<TYOLCreateDatabaseStatement&>(*db).FileSpecs().FileSpec(0);
  EXPECT_EQ(spec.FileGrowth(), 5);
  EXPECT_TRUE(spec.GrowthInPercent());
  // Size was not given, so this is the default.
  EXPECT_EQ(spec.Size(), 1);
}

TEST(YOLTableDefs, BadDefinitionsRaiseAtTheirPosition) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
    bool AtCheck;
  };
  // AtCheck marks faults that only Check finds. For the others Check is not called, so parsing
  // itself must raise.
  const TCase cases[] = {
      {"create database D (Size = ten)", "[Size = ten]值非法", 20, false},
      {"create database D (Name = A, FileGrowth = )", "[FileGrowth =]值不能为空", 30, false},
      {"create database D (Colour = red)", "文件定义项[Colour = red]标识符非法", 20, false},
      {"create database D (Size 10)", "文件定义项[Size 10]非法，缺等于号", 20, false},
      {"create database D Name = A", "文件定义项[Name = A]必须用括号括起来", 19, false},
      {"create database D (IsLogFile = maybe)", "[IsLogFile = maybe]值非法", 20, false},
      {"create table @T (a: Integer)", "", 14, false},
      {"create table T a: Integer", "Table后面必须是括号", 16, false},
      {"create table T (a: Integer) x", "表定义最后必须是分号", 29, false},
      {"create table T ()", "缺字段定义", 1, true},
      {"drop table", "缺表名", 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TYOLMapInfos map;
    try {
      auto statement = ParseTableDef(c.Text, &map);
      if (c.AtCheck) statement->Check({}, nullptr, &map);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      // An empty Message leaves the wording open, and only the position is compared.
      if (*c.Message) {
        EXPECT_EQ(std::string(e.Message()), c.Message);
      }
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
}

}  // namespace
}  // namespace query
