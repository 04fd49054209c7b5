// Expressions bound to records and tables: evaluation, change listeners, field paths.

#include <gtest/gtest.h>

#include "engine/guards.h"
#include "platform/expr_data.h"
#include "xir_fixture.h"

namespace zeb::test {
namespace {

TEST(XIREvaluator, EvaluatesTextsOnARecord) {
  struct TCase {
    int Id;
    const char* Text;
    const char* Expected;
  };
  // Inside brackets a plain name belongs to the scanned row and a name with "?" to the record the
  // text is evaluated on. For element 10, "~FloorID.ID = ?FloorID and ID <> ?ID" finds the other
  // elements on floor 1, which is only Q1. Empty brackets take every row, so the items count 3.
  // The literal '''' is a single quote character, found in "O'Neil 墙".
  const TCase cases[] = {
      {10, "Qty * 2", "3"},
      {10, "~FloorID.Name + '/' + Name", "一层/KZ1"},
      {11, "~ParamPID.Name", "KZ1"},
      {12, "~ParamPID.~ParamPID.Code", "7"},
      {10, "Concat(',', Item.Amount[ElementID = ?ID])", "1,2"},
      {10, "Count(Item.ID[])", "3"},
      {10, "Concat(',', Element.Name[~FloorID.ID = ?FloorID and ID <> ?ID])", "Q1"},
      {13, "IsNull(FloorID)", "True"},
      {13, "iif(IsNull(FloorID), 'none', ~FloorID.Name)", "none"},
      {11, "Pos('''', Description) > 0", "True"},
  };
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      // The direct evaluation and a lasting evaluator are two routes to the same value and must
      // give the same text.
      EXPECT_EQ(element->ByID(c.Id)->Evaluate(c.Text)->GetAsString(), c.Expected);
      EXPECT_EQ(element->ByID(c.Id)->CreateEvaluator(c.Text)->AsString(), c.Expected);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // An unknown name makes the call throw, whereas a value that cannot be computed comes back
  // marked invalid, as the sub-query test shows.
  EXPECT_THROW(element->ByID(10)->Evaluate("Nothing + 1"), EXIRError);
}

// Element 10 has the items 1 and 2, element 12 the item 3, element 11 none.
TEST(XIREvaluator, SubQueriesTakeAnAggregateAndStandForTheirOneItemInComparisons) {
  struct TCase {
    int Id;
    const char* Text;
    const char* Expected;  // nullptr: the value cannot be computed
  };
  // For element 10 the amounts 1 and 2 sum to 3, and for element 12 Max + 1 is 3 + 1 = 4. A sum
  // over no rows is 0. Compared directly, a list of one item acts as that item: 3 > 2 holds for
  // element 12. With no items the condition takes the else branch of iif, and with two items the
  // comparison is invalid.
  const TCase cases[] = {
      {10, "Item.Amount[ElementID = ?ID].Sum", "3"},
      {10, "item.amount[ElementID=?ID].count", "2"},
      {12, "Item.Amount[ElementID = ?ID].Max + 1", "4"},
      {11, "Item.Amount[ElementID = ?ID].Sum", "0"},
      {10, "Item.Amount[ElementID = ?ID].Sum > 2.5", "True"},
      {12, "Item.Amount[ElementID = ?ID] > 2", "True"},
      {12, "2 < Item.Amount[ElementID = ?ID]", "True"},
      {12, "Item.Amount[ElementID = ?ID] = 1", "False"},
      {11, "iif(Item.Amount[ElementID = ?ID] > 0, 'shown', 'hidden')", "hidden"},
      {10, "Item.Amount[ElementID = ?ID] > 0", nullptr},
  };
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      auto value = element->ByID(c.Id)->Evaluate(c.Text);
      if (!c.Expected) {
        EXPECT_TRUE(value->GetIsInvalid());
        // The string comparison below must be skipped, since there is no expected text to compare
        // with.
        continue;
      }
      EXPECT_FALSE(value->GetIsInvalid());
      EXPECT_EQ(value->GetAsString(), c.Expected);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // The aggregate decides the type of the result: Sum over Amount gives the code that the Qty
  // field has, Count the code that the ID field has, whatever the type of the items.
  EXPECT_EQ(element->CompileFieldPath("Item.Amount[ElementID = ?ID].Sum").DataType, 11);
  EXPECT_EQ(element->CompileFieldPath("Item.Amount[ElementID = ?ID].Count").DataType, 10);
  // Three different refusals: an aggregate name that does not exist, a sum over a text field, and
  // a comparison between two lists. Compiling reports them through the Error flag instead of
  // throwing.
  for (const char* bad : {"Item.Amount[ElementID = ?ID].Total", "Element.Name[ID = ?ID].Sum",
                          "Item.Amount[ElementID = ?ID] = Item.Amount[]"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(element->CompileFieldPath(bad).Error);
  }
}

TEST(XIREvaluator, ListenersHearWhatTheTextReads) {
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  auto floor = model->FindTable("DB", "Floor");
  auto evaluator = element->ByID(10)->CreateEvaluator("~FloorID.Elev + Qty");
  int heard = 0;
  evaluator->AddListener([&] { ++heard; });
  EXPECT_DOUBLE_EQ(evaluator->AsFloat(), 1.5);
  element->ByID(11)->SetAsFloat("Qty", 9);  // another row of the same table: not read
  EXPECT_EQ(heard, 0);
  element->ByID(10)->SetAsFloat("Qty", 2);
  EXPECT_EQ(heard, 1);
  floor->ByID(1)->SetAsFloat("Elev", 10);  // through the reference
  EXPECT_EQ(heard, 2);
  // Elev 10 plus Qty 2; the evaluator picks up both changes without an explicit Refresh.
  EXPECT_DOUBLE_EQ(evaluator->AsFloat(), 12);
  {
    // Inside a bracket: once, when it ends.
    TZEBUpdateGuard bracket(*model);
    element->ByID(10)->SetAsFloat("Qty", 3);
    floor->ByID(1)->SetAsFloat("Elev", 20);
    EXPECT_EQ(heard, 2);
  }
  // The guard ended with its scope, and the two writes made under it arrive as one call: 3, not 4.
  EXPECT_EQ(heard, 3);
  EXPECT_DOUBLE_EQ(evaluator->AsFloat(), 23);

  auto list = element->ByID(10)->CreateEvaluator("Sum(Item.Amount[ElementID = ?ID])");
  int listHeard = 0;
  list->SetOnChange([&] { ++listHeard; });
  EXPECT_DOUBLE_EQ(list->AsFloat(), 3);
  // The new row meets the bracket condition for element 10, so the sum grows from 1 + 2 to 7
  // although no existing row changed.
  Add(*model->FindTable("DB", "Item"), {{"ID", 103}, {"ElementID", 10}, {"Amount", 4.0}});
  // Only a lower bound: the test does not fix how many notifications one insert causes.
  EXPECT_GE(listHeard, 1);
  EXPECT_DOUBLE_EQ(list->AsFloat(), 7);
}

TEST(XIREvaluator, TableEvaluatorFollowsTheCurrentRecordAndListsKeepItemStates) {
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  auto evaluator = element->CreateEvaluator("Name");
  EXPECT_TRUE(evaluator->IsNull());  // no current record yet
  // Locate matches the semicolon-separated fields with the values in the same order and makes the
  // row found the current one. Code 8 with Qty 2.5 is Q1, which the evaluator created earlier now
  // reads.
  element->Locate("Code;Qty", {base::Variant(8), base::Variant(2.5)});
  EXPECT_EQ(evaluator->AsString(), "Q1");
  auto list = element->ByID(10)->CreateEvaluator("Element.FloorID[ElementTypeID > 1]");
  EXPECT_EQ(list->DataType(), 20);
  auto items = list->AsList();
  ASSERT_NE(items, nullptr);
  // Elements 11, 12 and 13 match, with floors 1, 2 and null. The null keeps its place in the list,
  // so positions still correspond to the matched rows.
  ASSERT_EQ(items->ItemCount(), 3);
  EXPECT_EQ(items->ItemAsInteger(0), 1);
  EXPECT_TRUE(items->ItemIsNull(2));  // B1 has no floor
  EXPECT_EQ(items->GetAsString(), "[1,2,NullInteger]");
}

TEST(XIREvaluator, VarInfosDescribeFieldPaths) {
  struct TCase {
    const char* Table;
    const char* Path;
    const char* Field;  // nullptr: no var info
    const char* Holder;
    int Type;
    // Position of the field in the table the path starts from, or -1 when the path ends in a field
    // of another table.
    int Index;
    int Hops;
  };
  // "~FloorID" alone describes the reference field itself, with no hop; adding ".Elev" takes one
  // hop and moves the holder to Floor. A bracketed scan also ends in another table but counts no
  // hops. The lookup ignores case, and "qty" reports the schema's spelling "Qty". A "~" on a field
  // that is no reference, or a computed expression, has no var info.
  const TCase cases[] = {
      {"Element", "Name", "Name", "Element", 12, 3, 0},
      {"Element", "qty", "Qty", "Element", 11, 6, 0},
      {"Element", "ID", "ID", "Element", 10, 0, 0},
      {"Element", "~FloorID", "FloorID", "Element", 10, 1, 0},
      {"Element", "~FloorID.Elev", "Elev", "Floor", 11, -1, 1},
      {"Item", "~ElementID.~ElementTypeID.IsParam", "IsParam", "ElementType", 13, -1, 2},
      {"Element", "Item.Amount[ElementID = ?ID]", "Amount", "Item", 21, -1, 0},
      {"Element", "NoSuch", nullptr, nullptr, 0, 0, 0},
      {"Element", "~Name.Code", nullptr, nullptr, 0, 0, 0},
      {"Element", "Qty + 1", nullptr, nullptr, 0, 0, 0},
  };
  auto model = Takeoff();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    auto info = model->FindTable("DB", c.Table)->FindVarInfo(c.Path);
    if (!c.Field) {
      EXPECT_EQ(info, nullptr);
      continue;
    }
    // Fatal, because the checks below dereference the info.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FieldName(), c.Field);
    EXPECT_EQ(info->TableSchema()->Name(), c.Holder);
    EXPECT_EQ(info->DataType(), c.Type);
    EXPECT_EQ(info->GetIndex(), c.Index);
    EXPECT_EQ(info->HopCount(), c.Hops);
  }
  auto info = model->FindTable("DB", "Item")->FindVarInfo("~ElementID.~FloorID.Name");
  // Hops are numbered from the starting table outwards: Item to Element first, then Element to
  // Floor.
  EXPECT_EQ(info->Hop(0)->Name(), "ElementID");
  EXPECT_EQ(info->Hop(1)->Name(), "FloorID");

  auto element = model->FindTable("DB", "Element");
  EXPECT_EQ(element->CompileFieldPath("~FloorID.Elev").DataType, 11);
  auto bad = element->CompileFieldPath("~FloorID.Nothing");
  EXPECT_TRUE(bad.Error);
  // The message has to name the part of the path that failed.
  EXPECT_NE(bad.Message.find("Nothing"), std::string::npos);
}

TEST(XIREvaluator, AnEvaluatorOfADeletedRecordGivesNull) {
  auto model = Takeoff();
  auto record = model->FindTable("DB", "Element")->ByID(13);
  auto evaluator = record->CreateEvaluator("Qty");
  EXPECT_DOUBLE_EQ(evaluator->AsFloat(), 6);
  record->Delete();
  // The evaluator outlives the row it was created on. After the deletion, refreshing it must yield
  // null rather than the 6 it read before.
  evaluator->Refresh();
  EXPECT_TRUE(evaluator->IsNull());
}

}  // namespace
}  // namespace zeb::test
