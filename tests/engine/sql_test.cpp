// The SQL subset of ExecuteSQL: result tables of selects, updates in one change, and the
// statements it refuses.

#include <gtest/gtest.h>

#include "xir_fixture.h"

namespace zeb::test {
namespace {

// The rows of a result table as "a|b|c" lines (nulls empty).
std::vector<std::string> RowsOf(const IZEBTable& table) {
  std::vector<std::string> rows;
  for (int i = 0; i < table.Count(); ++i) {
    auto record = table.Item(i);
    std::string line;
    for (int f = 0; f < record->FieldCount(); ++f) {
      if (f) line += "|";
      // Reading by position keeps two columns of the same name apart: "select ID, ID" yields
      // "1|1". A null adds nothing between its separators, so a null in the last column leaves the
      // line ending in "|".
      line += record->GetAsString(f);
    }
    rows.push_back(line);
  }
  return rows;
}

// Rows are compared in order, so the cases without ORDER BY also pin the order in which a select
// returns them. The cases share one model, which works because a select changes nothing in it.
TEST(SQL, SelectsGiveSnapshotTables) {
  struct TCase {
    const char* Sql;
    std::vector<std::string> Rows;
  };
  // GROUP BY keeps one row per key: items 100 and 102 stand for elements 10 and 12. An alias wins
  // over a field of the same name in ORDER BY: with "Code as Name ... order by Name desc" the rows
  // sort by Code as 8, 7, 7, and the tied KZ1 and Q2 stay in table order.
  const TCase cases[] = {
      {"select * from Floor", {"1|一层|0", "2|二层|3"}},
      {"SELECT * FROM DB.Floor ", {"1|一层|0", "2|二层|3"}},
      {"select Name from Element where Code = 7", {"KZ1", "Q2"}},
      {"select ElementID, Amount from Item where not IsNull(ElementID) order by Amount desc",
       {"12|3", "10|2", "10|1"}},
      {"select ElementID from Item group by ElementID ", {"10", "12"}},
      {"select * from Item group by ElementID order by ID desc", {"102|12|3", "100|10|1"}},
      {"select Name, ~FloorID.Name as FloorName from Element where ~FloorID.Elev >= 0 "
       "order by FloorName desc, Name",
       {"Q2|二层", "KZ1|一层", "Q1|一层"}},
      {"select ElementTypeID, Description, FloorID from Element where not IsNull(FloorID) "
       "order by ElementTypeID, FloorID, Description",
       {"1|C30混凝土柱|1", "2|O'Neil 墙|1", "2|砖墙|2"}},
      {"select Name, Qty * 2 from Element where Name = 'O''Neil' or Code = 8", {"Q1|5"}},
      {"select Name from Element where Pos('墙', Description) > 0;", {"Q1", "Q2"}},
      // A repeated key column, aliases in ORDER BY resolved once, integers widened.
      {"select ID, ID from Floor", {"1|1", "2|2"}},
      {"select Name as K, Code as Name from Element where not IsNull(Code) order by K desc",
       {"Q2|7", "Q1|8", "KZ1|7"}},
      {"select ID as Z0, ~FloorID.ID from Element where not IsNull(FloorID) order by Z0 desc",
       {"12|2", "11|1", "10|1"}},
      {"select Name, Code as Name from Element where not IsNull(Code) order by Name desc",
       {"Q1|8", "KZ1|7", "Q2|7"}},
      {"select Code * 1000000000 from Element where not IsNull(Code)",
       {"7000000000", "8000000000", "7000000000"}},
  };
  auto model = Takeoff();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    // The catch turns an exception into a failure of this one case, so the remaining statements
    // still run.
    try {
      auto result = model->ExecuteSQL(c.Sql);
      // The fatal check ends the test before the dereference below; a null result is what an
      // update returns.
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(RowsOf(*result), c.Rows);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(SQL, ComputedIntegerColumnsLeavingInt32AreInt64) {
  auto model = Takeoff();
  auto result = model->ExecuteSQL(
      "select Code * 2 as Small, ID * -1000000000 as Big from Element order by ID");
  // The widening is decided per column. Code * 2 reaches at most 16 and stays a 32-bit integer,
  // while ID * -1000000000 starts at -10000000000 for ID 10, below the 32-bit minimum of
  // -2147483648.
  EXPECT_EQ(result->Schema()->Fields().ByName("Small")->DataType(), TZEBDataType::dtInteger);
  EXPECT_EQ(result->Schema()->Fields().ByName("Big")->DataType(), TZEBDataType::dtInt64);
  // Ordered by ID, the rows are 10, 11, 12 and 13, so index 3 is element 13. It has no Code, which
  // is why Small is null there although the column keeps its integer type.
  EXPECT_EQ(result->Item(3)->GetAsInt64("Big"), -13000000000LL);
  EXPECT_FALSE(result->Item(3)->Field("Big")->IsInvalid());
  EXPECT_TRUE(result->Item(3)->IsNull("Small"));
}

TEST(SQL, SelectStarKeepsKeysNamesAndReferences) {
  auto model = Takeoff();
  auto result = model->ExecuteSQL(
      "select * from DB.Element where (~ElementTypeID.ID=2) group by Description order by ID");
  // The result carries the bare table name, without the "DB." prefix used in the statement.
  EXPECT_EQ(result->Name(), "Element");
  ASSERT_EQ(result->Count(), 2);
  EXPECT_EQ(result->Item(0)->ID(), 11);
  // Looking up by ID works on the result because the star select brings the key field along.
  EXPECT_EQ(result->ByID(12)->GetAsString("Description"), "砖墙");
  // The reference field still resolves from a result row to the floor it points at, giving that
  // row's Name.
  EXPECT_EQ(result->Item(0)->Ref("~FloorID")->GetAsString("Name"), "一层");
  // A snapshot: later changes of the source do not reach it.
  model->FindTable("DB", "Element")->ByID(11)->SetAsString("Description", "changed");
  EXPECT_EQ(result->Item(0)->GetAsString("Description"), "O'Neil 墙");
}

TEST(SQL, UpdateChangesRowsInOneUndoableStep) {
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  // Takes whatever is pending so far, so that the command undone at the end holds the two updates
  // and nothing earlier.
  model->TakePendingCommand();
  std::string before = Digest(*model);
  // Codes 7, 8, 7 become 8, 9, 8. A row is raised once even though its new value still satisfies
  // the condition. An update has no result table, hence the null.
  EXPECT_EQ(model->ExecuteSQL("Update Element Set Code = Code+1 Where Code >= 7"), nullptr);
  EXPECT_EQ(IdsOf(*element->Select("Code = 8")), (std::vector<int>{10, 12}));
  EXPECT_EQ(IdsOf(*element->Select("Code = 9")), (std::vector<int>{11}));
  // One statement may assign several fields, each computed from the row's own values: Qty goes
  // from 6 to 60.
  model->ExecuteSQL("update DB.Element set Qty = Qty * 10, Code = Code + 100 where ID = 13");
  EXPECT_DOUBLE_EQ(element->ByID(13)->GetAsFloat("Qty"), 60);
  EXPECT_TRUE(element->ByID(13)->IsNull("Code"));  // null + 100 stays null
  // Both updates were collected in the same pending command, so a single Undo must bring back the
  // digest taken before the first.
  model->TakePendingCommand()->Undo();
  EXPECT_EQ(Digest(*model), before);
}

TEST(SQL, RefusesWhatItDoesNotRun) {
  struct TCase {
    const char* Sql;
    TZEBSQLMode Mode;
    // Matched as a substring, so the full message may carry more detail around it.
    const char* MessagePart;
  };
  // A refusal can come from the statement kind, the mode, the syntax, a name lookup or the
  // computation itself. The second statement after a semicolon is refused for being a second one,
  // even in read-only mode where a delete could not run either. Dividing by zero fails only while
  // computing the value for row 10.
  const TCase cases[] = {
      {"delete from Element", TZEBSQLMode::ReadWrite, "不支持的语句[delete]"},
      {"insert into Element (Name) values ('x')", TZEBSQLMode::ReadWrite, "不支持的语句"},
      {"drop table Element", TZEBSQLMode::ReadWrite, "不支持的语句"},
      {"update Element set Code = 1", TZEBSQLMode::ReadOnly, "只读"},
      {"select * from Element; delete from Element", TZEBSQLMode::ReadOnly, "只能执行一条语句"},
      {"select * from Nowhere", TZEBSQLMode::ReadWrite, "表[Nowhere]不存在"},
      {"select * from Element, Floor", TZEBSQLMode::ReadWrite, "只支持一个表"},
      {"select * from Element where Code = ", TZEBSQLMode::ReadWrite, "表达式不完整"},
      {"select Name from Element where", TZEBSQLMode::ReadWrite, "表达式不完整"},
      {"update Element set Code = 1 where  ", TZEBSQLMode::ReadWrite, "表达式不完整"},
      {"select Nothing from Element", TZEBSQLMode::ReadWrite, "字段[Nothing]不存在"},
      {"select Name from Element group by Code", TZEBSQLMode::ReadWrite, "不在GROUP BY中"},
      {"select Name from Element where ID in (select ID from Item)", TZEBSQLMode::ReadWrite, ""},
      {"select from Element", TZEBSQLMode::ReadWrite, "缺少字段"},
      {"update Element set Nothing = 1", TZEBSQLMode::ReadWrite, "字段[Nothing]不存在"},
      {"update Element set Code = 1/0 where ID = 10", TZEBSQLMode::ReadWrite, "无法计算"},
      {"", TZEBSQLMode::ReadWrite, "语句为空"},
  };
  auto model = Takeoff();
  std::string before = Digest(*model);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    try {
      model->ExecuteSQL(c.Sql, c.Mode);
      // Reached only when a statement that should be refused was accepted.
      ADD_FAILURE() << "ran";
    } catch (const EZEBException& e) {
      EXPECT_NE(e.Message().find(c.MessagePart), std::string::npos) << e.Message();
    }
  }
  // Compared once after all cases: no refused statement, including the update that fails in its
  // computation, may leave a change behind.
  EXPECT_EQ(Digest(*model), before);
  // Read-only mode runs selects.
  EXPECT_EQ(model->ExecuteSQL("select Name from Floor", TZEBSQLMode::ReadOnly)->Count(), 2);
}

}  // namespace
}  // namespace zeb::test
