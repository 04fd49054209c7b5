// Filter texts on tables: selections, locates, live views, index use and errors.

#include <gtest/gtest.h>

#include "base/format.h"
#include "engine/impl/core.h"
#include "engine/view.h"
#include "engine/xir_literal.h"
#include "xir_fixture.h"

namespace zeb::test {
namespace {

// Runs each text through Select, LocateByFilter and View on the same table, so the three ways of
// applying a filter cannot drift apart. A new case needs only a line in the table.
TEST(XIRFilter, SelectsTheRowsOfEachFilterText) {
  struct TCase {
    const char* Table;
    const char* Filter;
    // Expected rows in table order, not in the order the filter names them: "ID in [13, 10, 99]"
    // gives {10, 13}, and the unknown 99 is simply not found. The front entry is also the row
    // LocateByFilter must return.
    std::vector<int> Ids;
  };
  // Null fields explain several results. "FloorID <> 1" gives only 12, because row 13 has no floor
  // and a comparison with null is false. "not UnitFlag" still takes row 12, whose flag was left
  // unset. In the nested filters ?ID is the ID of the outer row: for element 10 the items with
  // ElementID 10 sum to 1 + 2 = 3, which is over 2. Paths can chain, as item 102 leads to element
  // 12 and on to floor 2.
  const TCase cases[] = {
      {"Element", "", {10, 11, 12, 13}},
      {"Element", "True", {10, 11, 12, 13}},
      {"Element", "False", {}},
      {"Element", "Code = 7", {10, 12}},
      {"Element", "FloorID=1", {10, 11}},
      {"Element", "~FloorID = 2", {12}},
      {"Element", "ID in [13, 10, 99]", {10, 13}},
      {"Element", "FloorID = 1.5", {}},
      {"Element", "FloorID = 'x'", {}},
      {"Element", "ID = '11'", {11}},
      {"Element", "FloorID = Null", {}},
      {"Element", "Code = '7'", {10, 12}},
      {"Element", "Qty > 2 and Qty <= 4", {11, 12}},
      {"Element", "~FloorID.Name = '一层'", {10, 11}},
      {"Element", "~FloorID.Elev >= 3", {12}},
      {"Element", "~ElementTypeID.GroupID in [0, 12, 13]", {10, 11, 12}},
      {"Element", "not (~ElementTypeID.GroupID in [0, 12, 13])", {13}},
      {"Element", "(FloorID=1) and (~ElementTypeID.ID in [2, 3])", {11}},
      {"Element", "((FloorID = 1) and (Name = 'KZ1'))", {10}},
      {"Element", "IsNull(ParamPID) or (not ~ParamPID.UnitFlag)", {10, 12, 13}},
      {"Element", "Isnull(FloorID)", {13}},
      {"Element", "not IsNull(FloorID) and not UnitFlag", {11, 12}},
      {"Element", "(Code = 7) and UnitFlag", {10}},
      {"Element", "FloorID <> 1", {12}},
      {"Element", "Pos('混凝土', Description) > 0", {10}},
      {"Element", "(Pos('C30', Description) = 1)", {10}},
      {"Element", "Pos('C30', Description) > 0", {10, 13}},
      {"Element", "Description = 'O''Neil 墙'", {11}},
      {"Element", "(LowerCase(Name)=LowerCase('kz1'))", {10}},
      {"Element", "(sametext(Name, 'q2'))", {12}},
      {"Element", "[Description] = '砖墙' or {Name} = 'B1'", {12, 13}},
      {"Element", "Element.Code = 8", {11}},
      {"Element", "Sum(Item.Amount[ElementID = ?ID]) > 2", {10, 12}},
      {"Element", "Concat(',', Item.Amount[ElementID = ?ID]) = '1,2'", {10}},
      {"Element", "Count(Element.ID[ParamPID = ?ID]) = 1", {10, 11}},
      {"Item", "~ElementID.~FloorID.Name = '二层'", {102}},
      {"Item", "~ElementID.~ElementTypeID.IsParam", {102}},
      {"Item", "ElementID in [10]", {100, 101}},
  };
  auto model = Takeoff();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + ": " + c.Filter);
    auto table = model->FindTable("DB", c.Table);
    // An exception fails only its own case and the loop goes on, while a null view ends the whole
    // test, because ASSERT_NE returns from it.
    try {
      EXPECT_EQ(IdsOf(*table->Select(c.Filter)), c.Ids);
      auto first = table->LocateByFilter(c.Filter);
      // No fixture row has ID -1, so it can stand for "nothing located" on both sides of the
      // comparison.
      EXPECT_EQ(first ? first->ID() : -1, c.Ids.empty() ? -1 : c.Ids.front());
      auto view = table->View(c.Filter);
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(IdsOf(*view->ToRecordList()), c.Ids);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// The three entry points report a bad text differently: Select and LocateByFilter raise, while
// View returns null. Callers of View therefore have to test the pointer.
TEST(XIRFilter, MalformedFilterRaisesWithThePositionAndMatchesNothing) {
  struct TCase {
    const char* Filter;
    const char* MessagePart;
  };
  // Positions count from 1 and may lie just past the end: "Code =" has six characters, so the
  // missing operand is reported at position 7.
  const TCase cases[] = {
      {"Code =", "表达式不完整（位置 7）"}, {"NoSuch = 1", "字段[NoSuch]不存在"},
      {"~Name.Code = 1", "不是外键字段"},   {"Description = 'open", "字符串没有结束"},
      {"Name + 1", "结果不是逻辑值"},       {"Pos('a') > 0", "参数不匹配"},
  };
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    try {
      element->Select(c.Filter);
      ADD_FAILURE() << "selected";
    } catch (const EZEBException& e) {
      EXPECT_NE(e.Message().find(c.MessagePart), std::string::npos) << e.Message();
      // The message must quote the whole filter besides the reason, so that a reader of the error
      // can tell which text failed.
      EXPECT_NE(e.Message().find(c.Filter), std::string::npos) << e.Message();
    }
    EXPECT_THROW(element->LocateByFilter(c.Filter), EZEBException);
    EXPECT_EQ(element->View(c.Filter), nullptr);
  }
}

// Looks below Select at the candidate slots an index offers, since a full scan would give the same
// rows and hide a lost index. Candidates may be too many but must not miss a match: "1 = FloorID
// and Code = 7" offers 10 and 11 although 11 has Code 8, so the full condition still has to be
// tested on each.
TEST(XIRFilter, EqualityOnAnIndexedFieldNarrowsToTheIndex) {
  struct TCase {
    const char* Filter;
    // False means that the filter offers no candidates and the table has to be scanned, which
    // differs from true with an empty list.
    bool Narrowed;
    std::vector<int> Candidates;
  };
  // An "or" cannot narrow by one side: for "FloorID = 1 or Code = 7" the floor index alone would
  // miss row 12, which is on floor 2 and has Code 7. An "and" can, because each match has to
  // satisfy both sides.
  const TCase cases[] = {
      {"FloorID = 1", true, {10, 11}},
      {"1 = FloorID and Code = 7", true, {10, 11}},
      {"~FloorID = 2", true, {12}},
      {"ID = 12", true, {12}},
      {"ID = '12'", true, {12}},
      {"ElementTypeID in [3, 1]", true, {10, 13}},
      {"FloorID = 1 or Code = 7", false, {}},
      {"Code = 7", false, {}},
      {"~FloorID.ID = 1", false, {}},
  };
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  // The cast is to a reference, so a table of another class raises std::bad_cast here instead of
  // giving a null pointer.
  auto& table = dynamic_cast<detail::TTable&>(*element);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    auto predicate = table.CompileFilter(c.Filter);
    const detail::TSlotFilter* filter = detail::SlotFilterOf(predicate);
    ASSERT_NE(filter, nullptr);
    std::vector<std::uint32_t> slots;
    ASSERT_EQ(filter->Candidates(table, slots), c.Narrowed);
    std::vector<int> ids;
    // Slots are internal places of the table, so they are turned into IDs before they are compared
    // with the expected rows.
    for (std::uint32_t slot : slots) ids.push_back(table.IdOf(slot));
    EXPECT_EQ(ids, c.Candidates);
  }
}

// One view object is kept through all edits and read again after each, so its rows can only be
// right if it follows the table. The edits move a row in, move one out and add a new one.
TEST(XIRFilter, LiveViewFollowsInsertsAndChanges) {
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  auto view = element->View("~FloorID.Name = '一层' and Qty < 3");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(IdsOf(*view->ToRecordList()), (std::vector<int>{10, 11}));
  element->ByID(12)->SetAsInteger("FloorID", 1);  // now on 一层 but Qty 4
  // Row 12 now meets the floor condition, but 4 is not below 3, so the count stays at two until
  // Qty changes as well.
  EXPECT_EQ(view->Count(), 2);
  element->ByID(12)->SetAsFloat("Qty", 0.5);
  EXPECT_EQ(IdsOf(*view->ToRecordList()), (std::vector<int>{10, 11, 12}));
  // Without a floor the path ~FloorID.Name yields no name to match, so row 10 leaves the view.
  element->ByID(10)->SetNull("FloorID");
  EXPECT_EQ(IdsOf(*view->ToRecordList()), (std::vector<int>{11, 12}));
  Add(*element, {{"ID", 20}, {"FloorID", 1}, {"Qty", 1.0}});
  EXPECT_EQ(IdsOf(*view->ToRecordList()), (std::vector<int>{11, 12, 20}));
}

// Each view depends on rows other than the ones it lists: a referenced table, a table read by an
// aggregate, and other rows of its own table. Most edits below touch no listed element, so a view
// that watched only its own rows would go stale.
TEST(XIRFilter, LiveViewFollowsTheTablesItsFilterReads) {
  auto model = Takeoff();
  auto floor = model->FindTable("DB", "Floor");
  auto element = model->FindTable("DB", "Element");
  auto item = model->FindTable("DB", "Item");
  auto byFloor = element->View("~FloorID.Elev > 1");
  auto byItems = element->View("Count(Item.ID[ElementID = ?ID]) > 0");
  auto byParent = element->View("~ParamPID.Code = 9");
  EXPECT_EQ(IdsOf(*byFloor->ToRecordList()), (std::vector<int>{12}));
  EXPECT_EQ(IdsOf(*byItems->ToRecordList()), (std::vector<int>{10, 12}));
  EXPECT_EQ(IdsOf(*byParent->ToRecordList()), (std::vector<int>{}));
  // Takes away whatever is pending so far, so that the command taken later undoes just the edits
  // from here on.
  model->TakePendingCommand();
  floor->ByID(1)->SetAsFloat("Elev", 5);
  EXPECT_EQ(IdsOf(*byFloor->ToRecordList()), (std::vector<int>{10, 11, 12}));
  Add(*item, {{"ID", 103}, {"ElementID", 11}, {"Amount", 1.0}});
  EXPECT_EQ(IdsOf(*byItems->ToRecordList()), (std::vector<int>{10, 11, 12}));
  item->ByID(102)->Delete();
  EXPECT_EQ(IdsOf(*byItems->ToRecordList()), (std::vector<int>{10, 11}));
  // Moving an item changes the count of two elements at once. Element 10 stays because item 100 is
  // still there, and 13 comes in with its first item.
  item->ByID(101)->SetAsInteger("ElementID", 13);
  EXPECT_EQ(IdsOf(*byItems->ToRecordList()), (std::vector<int>{10, 11, 13}));
  element->ByID(10)->SetAsInteger("Code", 9);  // the parent of 11, in the same table
  EXPECT_EQ(IdsOf(*byParent->ToRecordList()), (std::vector<int>{11}));
  // Undo goes back through the same notices.
  model->TakePendingCommand()->Undo();
  EXPECT_EQ(IdsOf(*byFloor->ToRecordList()), (std::vector<int>{12}));
  EXPECT_EQ(IdsOf(*byItems->ToRecordList()), (std::vector<int>{10, 12}));
  EXPECT_EQ(IdsOf(*byParent->ToRecordList()), (std::vector<int>{}));
  // A view whose filter changed no longer follows what the old one read.
  byFloor->SetFilter("Code = 7");
  // Both floors are now at Elev 0, so the old filter would give no rows; 10 and 12 come from Code
  // = 7 alone.
  floor->ByID(2)->SetAsFloat("Elev", 0);
  EXPECT_EQ(IdsOf(*byFloor->ToRecordList()), (std::vector<int>{10, 12}));
}

TEST(XIRFilter, AValueThatCannotBeComputedIsUnknownInLogic) {
  // An operand that decides the result wins from either side; else the result is invalid.
  struct TCase {
    const char* Text;
    int Expected;  // 1 true, 0 false, -1 invalid
  };
  const TCase cases[] = {
      {"(1/0 > 0) or True", 1},
      {"True or (1/0 > 0)", 1},
      {"(1/0 > 0) and False", 0},
      {"False and (1/0 > 0)", 0},
      {"(1/0 > 0) or False", -1},
      {"False or (1/0 > 0)", -1},
      {"(1/0 > 0) and True", -1},
      {"True and (1/0 > 0)", -1},
      {"not (1/0 > 0)", -1},
      {"(1/0 > 0) or (1/0 > 0)", -1},
      {"IsNull(FloorID) or (1/0 > 0)", 1},
      {"(1/0 > 0) or IsNull(FloorID)", 1},
  };
  auto model = Takeoff();
  // Row 13 has no FloorID, which makes IsNull(FloorID) the true operand in the last two cases.
  auto record = model->FindTable("DB", "Element")->ByID(13);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    auto value = record->Evaluate(c.Text);
    // Validity is asked before the value is read, because reading an invalid result raises.
    if (c.Expected < 0) {
      EXPECT_TRUE(value->GetIsInvalid());
    } else {
      ASSERT_FALSE(value->GetIsInvalid());
      EXPECT_EQ(value->GetAsBoolean(), c.Expected == 1);
    }
    // A filter takes only rows whose condition is true.
    auto selected =
        model->FindTable("DB", "Element")->Select(std::string("ID = 13 and (") + c.Text + ")");
    // The parentheses put around the text matter: without them "ID = 13 and (1/0 > 0) or True"
    // would take all rows, as "or" binds looser than "and". An invalid condition selects nothing
    // and does not raise.
    EXPECT_EQ(selected->Count(), c.Expected == 1 ? 1 : 0);
  }
}

// Checks that the index behind "FloorID = 2" follows key edits, undo, inserts, deletes and
// sorting. Select is compared with the live view after the first edit, so both must see the moved
// key.
TEST(XIRFilter, IndexedFilterSeesKeysThatChange) {
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  auto view = element->View("FloorID = 2");
  EXPECT_EQ(IdsOf(*view->ToRecordList()), (std::vector<int>{12}));
  element->ByID(11)->SetAsInteger("FloorID", 2);
  EXPECT_EQ(IdsOf(*element->Select("FloorID = 2")), (std::vector<int>{11, 12}));
  EXPECT_EQ(IdsOf(*view->ToRecordList()), (std::vector<int>{11, 12}));
  model->TakePendingCommand()->Undo();
  EXPECT_EQ(IdsOf(*element->Select("FloorID = 2")), (std::vector<int>{12}));
  // Rows inserted before others, and a freed slot taken again, keep table order.
  auto first = element->NewRecord();
  first->SetID(30);
  first->SetAsInteger("FloorID", 2);
  element->Insert(0, first);
  element->ByID(12)->Delete();
  Add(*element, {{"ID", 31}, {"FloorID", 2}});
  Add(*element, {{"ID", 32}, {"FloorID", 2}});
  // Row 11 went back to floor 1 with the undo and 12 is deleted, so only the three new rows
  // remain, with 30 first because it was inserted at position 0.
  EXPECT_EQ(IdsOf(*element->Select("FloorID = 2")), (std::vector<int>{30, 31, 32}));
  // The same rows now have to come out in the new table order, so neither slot numbers nor the
  // order of index entries may decide the result.
  element->SortBy("ID desc");
  EXPECT_EQ(IdsOf(*element->Select("FloorID = 2")), (std::vector<int>{32, 31, 30}));
}

// Values from outside are put into a filter through LiteralOf and ListLiteral, which double the
// quotes inside a text. So "x' or 'a' = 'a" is compared as one text and cannot end the literal and
// add a condition.
TEST(XIRFilter, OutsideTextEntersAsALiteral) {
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  struct TCase {
    const char* Field;
    base::Variant Value;
    std::vector<int> Ids;
  };
  const TCase cases[] = {
      {"Description", base::Variant("O'Neil 墙"), {11}},
      {"Description", base::Variant("x' or 'a' = 'a"), {}},  // stays one text
      {"Name", base::Variant("KZ1') or (True"), {}},
      {"Code", base::Variant(7), {10, 12}},
      {"Qty", base::Variant(2.5), {11}},
      {"UnitFlag", base::Variant(true), {10}},
      {"FloorID", base::Variant::Null(), {}},  // a comparison with null is false
  };
  for (const TCase& c : cases) {
    std::string filter = base::Format("%s = %s", {c.Field, LiteralOf(c.Value)});
    SCOPED_TRACE(filter);
    EXPECT_EQ(IdsOf(*element->Select(filter)), c.Ids);
  }
  std::string in =
      base::Format("Name in %s", {ListLiteral({base::Variant("Q1"), base::Variant("B'1")})});
  EXPECT_EQ(in, "Name in ['Q1', 'B''1']");
  // Only Q1 is found: the second entry reads back as B'1, which is not the name B1 of row 13.
  EXPECT_EQ(IdsOf(*element->Select(in)), (std::vector<int>{11}));
}

}  // namespace
}  // namespace zeb::test
