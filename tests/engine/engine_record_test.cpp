/*
 * Exercises rows of an in-memory table model: finding them by key, position and field value,
 * following links between tables, converting values, and keeping handles true while rows come and
 * go. Most tests start from the fixture's Building model, whose element rows 10, 11 and 12 stand
 * at positions 0, 1 and 2, so literal keys and positions below rest on that data. Lookups that an
 * index or hash may answer are compared with a plain walk of the table after each change. Expected
 * failures are compared as short texts through ErrorOf, or as exception types where the code does
 * not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/table.h"
#include "engine_fixture.h"

namespace zeb::test {
namespace {

// Keys and positions are separate: a key stays with its row, while the position follows inserts
// and must be worked out afresh.
TEST(EngineRecord, RecordsByIdIndexAndKey) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  // A wrong count ends the test here, since the following lines dereference rows that would then
  // be absent.
  ASSERT_EQ(element->Count(), 3);
  EXPECT_EQ(element->ByID(11)->GetAsString("Name"), "KZ2");
  EXPECT_EQ(element->ByID(11)->Index(), 1);
  EXPECT_EQ(element->ByID(99), nullptr);
  // IsSame compares the rows behind two handles, so the check does not need Item and ByID to
  // return one and the same object.
  EXPECT_TRUE(element->Item(1)->IsSame(*element->ByID(11)));
  EXPECT_EQ(element->IndexOf(*element->ByID(12)), 2);

  // New rows get fresh keys past every key used; an explicit key must be free.
  auto fresh = element->Append(element->NewRecord());
  // Keys 10 to 12 are taken, so the first free one is 13; storing it moves the next key on to 14.
  EXPECT_EQ(fresh->ID(), 13);
  EXPECT_EQ(element->NextID(), 14);
  auto taken = element->NewRecord();
  taken->SetID(10);
  // SetID on the detached record accepts 10 although a stored row has it. The clash is reported
  // only here, when the record is to join the table.
  EXPECT_EQ(ErrorOf([&] { element->Append(taken); }), "-1");
  auto inserted = element->NewRecord();
  inserted->SetID(50);
  element->Insert(0, inserted);
  EXPECT_EQ(element->Item(0)->ID(), 50);
  // Row 10 was at position 0; the insert in front pushes it to 1 while its key stays findable.
  EXPECT_EQ(element->ByID(10)->Index(), 1);
}

TEST(EngineRecord, LocateUsesIndexesAndScans) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  EXPECT_EQ(element->Locate("ID", 12)->GetAsString("Name"), "Q1");  // key
  EXPECT_EQ(element->Locate("FloorID", 1)->ID(), 10);               // foreign key
  EXPECT_EQ(element->Locate("floorid", "2")->ID(), 12);             // text key, any case
  EXPECT_EQ(element->Locate("Name", "KZ2")->ID(), 11);              // scan
  EXPECT_EQ(element->Locate("Code", 7.0)->ID(), 10);                // number kinds mix
  EXPECT_EQ(element->Locate("Qty", "2.5")->ID(), 11);
  EXPECT_EQ(element->Locate("Note", base::Variant::Null())->ID(), 10);  // null matches null
  EXPECT_EQ(element->Locate("Name", "nope"), nullptr);
  EXPECT_EQ(element->Locate("FloorID", 3), nullptr);
  // An unknown field name is an error, unlike a value that no row holds, which gives a null
  // handle.
  EXPECT_THROW(element->Locate("Missing", 1), EZEBException);

  // Field names parted by semicolons pair with the values by position. Row 10 also has Code 7 but
  // lies on floor 1, so only row 12 meets both conditions.
  auto found = element->Locate("FloorID;Code", {base::Variant(2), base::Variant(7)});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ID(), 12);
  // A successful Locate also moves the table's current record to the row it found.
  EXPECT_TRUE(element->CurrentRecord()->IsSame(*found));
  // All parts must hold in one row: Code 8 belongs to row 11, whose name is KZ2, so the pair
  // matches nothing.
  EXPECT_EQ(element->Locate("Name;Code", {base::Variant("KZ1"), base::Variant(8)}), nullptr);

  // The index works in both directions: from a floor key to the element rows that hold it, and
  // from the key to the floor row it refers to.
  auto index = element->IndexFile(element->IndexFileOf("FloorID"));
  EXPECT_EQ(index->RecordsWithKey(1)->Count(), 2);
  EXPECT_EQ(index->RecordReferredBy(2)->GetAsString("Name"), "二层");
  element->ByID(11)->SetNull("FloorID");
  // The index object was fetched before the edit and must still follow it: row 11 leaves key 1,
  // whose count drops from 2 to 1, and is listed under null.
  EXPECT_EQ(index->RecordsWithKey(base::Variant::Null())->Item(0)->ID(), 11);
  EXPECT_EQ(index->CountWithKey(1), 1);
}

// An index's first row of a key is the one Locate finds: the first in table order, whichever
// of the rows sharing the key was stored first or last, after inserts in front and a sort.
TEST(EngineRecord, IndexFirstWithKeyIsTheRowLocateFinds) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  auto floors = element->IndexFile(element->IndexFileOf("FloorID"));
  auto ids = element->IndexFile(element->IndexFileOf("ID"));
  // Keys 1 and 2 have rows and 3 has none, so each call compares hits as well as a miss.
  auto agree = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int key : {1, 2, 3}) {
      auto located = element->Locate("FloorID", key);
      auto first = floors->FirstWithKey(key);
      // Both sides must agree on whether a row exists before either handle is dereferenced. ASSERT
      // leaves only this lambda, so later stages still run.
      ASSERT_EQ(first == nullptr, located == nullptr) << key;
      if (first) {
        EXPECT_TRUE(first->IsSame(*located)) << key;
      }
    }
  };
  agree("as built");
  EXPECT_EQ(floors->FirstWithKey(1)->ID(), 10);
  Add(*element, {{"FloorID", 1}, {"Name", "later"}});
  agree("a later row of floor 1");
  EXPECT_EQ(floors->FirstWithKey(1)->ID(), 10);
  auto front = element->NewRecord();
  front->SetValue("FloorID", 2);
  element->Insert(0, front);
  agree("a newer row in front");
  // This row was stored last yet stands first, so an index that kept rows in order of arrival
  // would answer row 12 instead.
  EXPECT_EQ(floors->FirstWithKey(2)->Index(), 0);
  // A sort changes no key, only positions, yet the first row of each key may become another one.
  element->SortBy("Name");
  agree("sorted by name");
  EXPECT_EQ(floors->FirstWithKey(3), nullptr);
  // The primary key has an index of the same kind, where a key has at most one row.
  EXPECT_EQ(ids->FirstWithKey(11)->GetAsString("Name"), "KZ2");
  EXPECT_EQ(ids->FirstWithKey(99), nullptr);
}

// Locating a text on a large table many times in a row answers from a hash of the field's
// texts; every kind of change in between must show in the next answers, which have to agree
// with a plain walk of the rows (the first row in table order wins, nulls never match).
TEST(EngineRecord, RepeatedTextLocatesFollowEveryChange) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  // Names run E0 to E49 four times over: E3 is given at i = 3, 53, 103 and 153. The duplicates are
  // what make the rule of the first row matter.
  for (int i = 0; i < 200; ++i) {
    Add(*element, {{"FloorID", 1}, {"Name", "E" + std::to_string(i % 50)}, {"Code", i}});
  }
  // The reference answer, read row by row without Locate. The null test comes first because a null
  // would read as an empty text; -1 stands for a miss, as in check.
  auto walk = [&](const std::string& text) -> std::int32_t {
    for (int i = 0; i < element->Count(); ++i) {
      auto record = element->Item(i);
      if (!record->IsNull("Name") && record->GetAsString("Name") == text) return record->ID();
    }
    return -1;
  };
  // The list mixes texts present from the start, texts that only a later step brings in, and one
  // that no row gets, so stale hits and stale misses both show.
  const std::vector<std::string> texts = {"E3",  "E4",       "E5",  "E49",
                                          "NEW", "DETACHED", "KZ1", "nope"};
  auto check = [&](const std::string& step) {
    // Six rounds of eight texts make 48 lookups after each change, covering the first answers
    // after it as well as those given once lookups have been repeated.
    for (int round = 0; round < 6; ++round) {
      for (const auto& text : texts) {
        auto found = element->Locate("Name", base::Variant(text));
        ASSERT_EQ(found ? found->ID() : -1, walk(text)) << step << " " << text << " " << round;
      }
    }
  };
  // Picks the victim through Locate itself, so the edit hits the very row that a remembered answer
  // would still name.
  auto firstWith = [&](const std::string& text) { return element->Locate("Name", text); };
  check("filled");

  // The steps build on each other: each one works on the table its predecessor left, so their
  // order is part of the test.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"renamed to a new text", [&] { element->Item(150)->SetAsString("Name", "NEW"); }},
      {"renamed to an earlier text", [&] { element->Item(140)->SetAsString("Name", "E3"); }},
      {"first holder nulled", [&] { firstWith("E3")->SetNull("Name"); }},
      {"first holder deleted", [&] { element->Delete(*firstWith("E4")); }},
      {"inserted in front",
       [&] {
         // The new row has the highest key but position 0, so the answer for E5 must switch to it
         // from the earlier holders.
         auto record = element->NewRecord();
         record->SetAsString("Name", "E5");
         element->Insert(0, record);
       }},
      {"detached only", [&] { element->NewRecord()->SetAsString("Name", "DETACHED"); }},
      {"detached appended",
       [&] {
         // The step before set this text on a record that was dropped unstored, which must not be
         // found; once appended, the same text must be.
         auto record = element->NewRecord();
         record->SetAsString("Name", "DETACHED");
         element->Append(record);
       }},
      {"sorted backwards", [&] { element->SortBy("Code desc"); }},
      {"undone",
       [&] {
         // Undo changes rows through the command instead of the table's own calls, and lookups
         // must follow that too. The assertion leaves only this lambda, so check still runs
         // afterwards.
         auto command = model->TakePendingCommand();
         ASSERT_NE(command, nullptr);
         command->Undo();
       }},
      {"all deleted", [&] { element->DeleteAll(); }},
  };
  for (const auto& [step, change] : changes) {
    change();
    check(step);
  }
}

// Locating by a foreign key answers the first row in table order with that key (or null),
// whatever order the rows came in: inserted in front, moved by a sort, deleted, re-keyed.
TEST(EngineRecord, ForeignKeyLocatesAnswerTheFirstRowInTableOrder) {
  auto model = Building();
  auto item = model->FindTable("DB", "Item");
  // The keys cycle through 10, 11 and 12, twenty new rows each. Amount rises with i, so sorting by
  // it downwards reverses these rows.
  for (int i = 0; i < 60; ++i) Add(*item, {{"ElementID", 10 + i % 3}, {"Amount", i * 1.0}});
  auto walk = [&](int key) -> std::int32_t {
    for (int i = 0; i < item->Count(); ++i) {
      auto record = item->Item(i);
      // A negative key stands for null here. Null is tested before the typed read, since a null
      // integer would read as 0 and look like a value.
      if (key < 0 ? record->IsNull("ElementID")
                  : !record->IsNull("ElementID") && record->GetAsInteger("ElementID") == key)
        return record->ID();
    }
    return -1;
  };
  auto check = [&](const std::string& step) {
    // 13 is an element key that no row refers to, and -1 asks for null, which finds a row only
    // once a step has cleared a link.
    for (int key : {10, 11, 12, 13, -1}) {
      auto found = item->Locate("ElementID", key < 0 ? base::Variant::Null() : base::Variant(key));
      ASSERT_EQ(found ? found->ID() : -1, walk(key)) << step << " " << key;
    }
  };
  check("filled");
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"inserted in front",
       [&] {
         auto record = item->NewRecord();
         record->SetAsInteger("ElementID", 11);
         item->Insert(0, record);
       }},
      {"first holder re-keyed", [&] { item->Locate("ElementID", 12)->SetNull("ElementID"); }},
      {"first holder deleted", [&] { item->Delete(*item->Locate("ElementID", 10)); }},
      {"sorted backwards", [&] { item->SortBy("Amount desc"); }},
      {"inserted in the middle",
       [&] {
         // After the sort, rows with key 12 stand on both sides of position 30, so the answer must
         // stay with an earlier row and not move to the newest.
         auto record = item->NewRecord();
         record->SetAsInteger("ElementID", 12);
         item->Insert(30, record);
       }},
  };
  for (const auto& [step, change] : changes) {
    change();
    check(step);
  }
}

// Links are followed both ways: Ref goes from a row to the one its foreign key names, Detail from
// a row to those that name it.
TEST(EngineRecord, ReferencesDetailsAndTrees) {
  auto model = Building();
  auto item = model->FindTable("DB", "Item");
  auto element = model->FindTable("DB", "Element");
  auto node = model->FindTable("DB", "Node");

  EXPECT_EQ(item->ByID(102)->Ref("~ElementID")->ID(), 12);
  // Each hop starts from the row the last one reached: item 102 leads to element 12, and that
  // leads to floor 2.
  EXPECT_EQ(item->ByID(102)->Ref("~ElementID.~FloorID")->GetAsString("Name"), "二层");
  EXPECT_EQ(item->ByID(100)->Field("ElementID")->RefRecord()->ID(), 10);
  // Amount exists but is plain data, so it cannot be followed as a link.
  EXPECT_THROW(item->ByID(100)->Ref("~Amount"), EZEBException);
  // Blanks around a hop are no part of it; an empty or unmarked hop anywhere is an error.
  EXPECT_EQ(item->ByID(102)->Ref(" ~ElementID\t")->ID(), 12);
  EXPECT_EQ(item->ByID(102)->Ref("~ElementID . ~FloorID ")->GetAsString("Name"), "二层");
  for (const char* bad :
       {"", " ", "ElementID", "~ElementID.", ".~ElementID", "~ElementID..~FloorID",
        "~ElementID.FloorID", "~NoSuchField", "~ElementID.~NoSuchField"})
    EXPECT_THROW(item->ByID(102)->Ref(bad), EZEBException) << bad;
  // A null link along a valid path ends in a null handle, whereas a malformed path throws.
  element->ByID(12)->SetNull("FloorID");
  EXPECT_EQ(item->ByID(102)->Ref("~ElementID.~FloorID"), nullptr);

  // Items 100 and 101 refer to element 10 and come back in table order.
  auto details = element->ByID(10)->Detail("Item");
  ASSERT_EQ(details->Count(), 2);
  EXPECT_EQ(details->Item(0)->ID(), 100);
  EXPECT_EQ(details->Item(1)->ID(), 101);
  // A row without details gives an empty list, not a null one. The table name may also carry its
  // database.
  EXPECT_EQ(element->ByID(11)->Detail("DB.Item")->Count(), 0);
  // Node has no foreign key to Element, which is an error and not an empty result.
  EXPECT_THROW(element->ByID(10)->Detail("Node"), EZEBException);

  // The level counts the steps up to the root: node 3 lies under 2 and 2 under 1, which makes 2.
  EXPECT_EQ(node->ByID(3)->TreeLevel(), 2);
  EXPECT_TRUE(node->ByID(1)->IsRoot());
  EXPECT_FALSE(node->ByID(2)->IsLeaf());
  EXPECT_TRUE(node->ByID(3)->IsLeaf());
  EXPECT_EQ(node->ByID(1)->Children()->Item(0)->ID(), 2);
  EXPECT_TRUE(node->IsTree());

  // A detached record follows nothing until it is stored.
  auto loose = item->NewRecord();
  loose->SetAsInteger("ElementID", 10);
  EXPECT_EQ(loose->Ref("~ElementID"), nullptr);
  EXPECT_EQ(loose->Index(), -1);
  EXPECT_TRUE(loose->IsDetached());
  // Post stores the record through the same handle, so the link set earlier now resolves and the
  // details of element 10 grow from 2 to 3.
  loose->Post();
  EXPECT_EQ(loose->Ref("~ElementID")->ID(), 10);
  EXPECT_EQ(element->ByID(10)->Detail("Item")->Count(), 3);
}

// One row takes each value in turn, so a case shows conversion on the way in and the text form on
// the way out.
TEST(EngineRecord, TypedAccessConvertsOrRefuses) {
  auto model = Engine()->CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("V");
  auto schema = table->Schema();
  AddKeyed(*schema);
  AddData(*schema, "S", TZEBDataType::dtShortString);
  AddData(*schema, "L", TZEBDataType::dtString);
  AddData(*schema, "I", TZEBDataType::dtInteger);
  AddData(*schema, "B8", TZEBDataType::dtByte);
  AddData(*schema, "W", TZEBDataType::dtSmallInt);
  AddData(*schema, "F", TZEBDataType::dtFloat);
  AddData(*schema, "D", TZEBDataType::dtDateTime);
  AddData(*schema, "Bo", TZEBDataType::dtBoolean);
  AddData(*schema, "I64", TZEBDataType::dtInt64);
  model->SetState(TZEBState::Ready);
  auto row = table->Append(table->NewRecord());

  // The table fixes the borders of each type. 255 fits a byte, while 256 and -1 are refused with
  // -1; 1LL << 33 is beyond 32 bits. Texts that cannot be read as the field's type give 17. A
  // short string holds 255 bytes but not 256. The date 36526.5 counts whole days, its .5 being
  // noon.
  struct TCase {
    const char* Field;
    base::Variant Value;
    std::string Error;     // "none" when stored
    std::string AsString;  // read back when stored
  } cases[] = {
      {"I", "42", "none", "42"},
      {"I", " 7 ", "none", "7"},
      {"I", "abc", "17", ""},
      {"I", 2.5, "none", "2"},  // half to even
      {"I", 3.5, "none", "4"},
      {"I", 1LL << 33, "-1", ""},
      {"B8", 255, "none", "255"},
      {"B8", 256, "-1", ""},
      {"B8", -1, "-1", ""},
      {"W", -32768, "none", "-32768"},
      {"F", "1.25", "none", "1.25"},
      {"F", "x", "17", ""},
      {"F", true, "none", "1"},
      {"Bo", "true", "none", "True"},
      {"Bo", 0, "none", "False"},
      {"Bo", "maybe", "17", ""},
      {"S", std::string(255, 'a'), "none", std::string(255, 'a')},
      {"S", std::string(256, 'a'), "27", ""},
      {"S", std::string(128, 'a') + "墙", "none", std::string(128, 'a') + "墙"},
      {"S", 1.5, "none", "1.5"},
      {"L", std::string(1000, 'x'), "none", std::string(1000, 'x')},
      {"I64", "-9000000000", "none", "-9000000000"},
      {"D", base::Variant::FromDateTime(36526.5), "none", "2000-01-01 12:00:00"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " <- " + base::VarToStr(c.Value));
    // Clearing the field first removes the previous case's value, so a refused value can be told
    // from one that was stored: the field must still be null.
    row->SetNull(c.Field);
    std::string error = ErrorOf([&] { row->SetValue(c.Field, c.Value); });
    EXPECT_EQ(error, c.Error);
    if (c.Error == "none") {
      EXPECT_EQ(row->GetAsString(c.Field), c.AsString);
    } else {
      EXPECT_TRUE(row->IsNull(c.Field)) << "a refused value leaves the field as it was";
    }
  }
  // A rejected value carries the field.
  try {
    // The text setter must refuse in the same way as SetValue. FAIL makes the test fail if no
    // exception arrives.
    row->SetAsString("I", "abc");
    FAIL();
  } catch (const EZEBFieldException& e) {
    ASSERT_NE(e.Field(), nullptr);
    EXPECT_EQ(e.Field()->Name(), "I");
  }
  // Null reads: 0, false, "" through typed getters; Null through GetValue.
  row->SetNull("F");
  EXPECT_EQ(row->GetAsFloat("F"), 0.0);
  EXPECT_EQ(row->GetAsString("F"), "");
  EXPECT_TRUE(row->GetValue("F").IsNull());
  // GetValue keeps the field's own type. The row still holds -9000000000 from the cases above,
  // which would not fit 32 bits.
  EXPECT_EQ(row->GetValue("I64").Type(), base::VarType::Int64);
  EXPECT_THROW(row->GetAsString("Missing"), EZEBException);
  // Asking for the field object is the gentle way to test for a name: it gives null where the
  // typed getters throw.
  EXPECT_EQ(row->Field("Missing"), nullptr);
  row->SetAsString("S", "12x");
  // Reading converts strictly too: 12x must not pass as 12 just because it begins with digits.
  EXPECT_THROW(row->GetAsInteger("S"), EZEBFieldException);
}

TEST(EngineRecord, HandlesOfDeletedRowsReportIt) {
  auto model = Building(false);
  auto element = model->FindTable("DB", "Element");
  // Row and field handles are both taken before the deletion, since the test is about handles that
  // outlive their row.
  auto row = element->ByID(11);
  auto field = row->Field("Name");
  row->Delete();
  EXPECT_TRUE(row->IsDeleted());
  EXPECT_FALSE(row->Exists());
  // State queries on a dead handle answer quietly, with -1 for the key; reading or writing a value
  // throws.
  EXPECT_EQ(row->ID(), -1);
  EXPECT_EQ(field->Record(), nullptr);
  EXPECT_THROW(row->GetAsString("Name"), EZEBException);
  EXPECT_THROW(row->SetAsString("Name", "x"), EZEBException);
  // The freed slot is reused by a new row; the old handle must not see it.
  auto next = element->Append(element->NewRecord());
  EXPECT_TRUE(row->IsDeleted());
  EXPECT_FALSE(row->IsSame(*next));
  // A dropped detached record leaves no row behind.
  element->NewRecord();
  // Three rows, less one deleted, plus one appended. The record created just above was not stored
  // and must not make it four.
  EXPECT_EQ(element->Count(), 3);
}

TEST(EngineRecord, PropertyTablesReadAndWriteNamedTexts) {
  auto model = Engine()->CreateModel(true);
  auto table = model->CreateDatabase("VPQ")->CreateTable("ProjSetting", TZEBTableKind::Property);
  AddKeyed(*table->Schema());
  AddData(*table->Schema(), "Caption", TZEBDataType::dtString);
  AddData(*table->Schema(), "IsFirstCalc", TZEBDataType::dtBoolean);
  model->SetState(TZEBState::Ready);
  // The same table is reached through a second interface; the cast gives null if the object does
  // not offer it.
  auto props = std::dynamic_pointer_cast<IZEBPropTable>(table);
  ASSERT_NE(props, nullptr);
  // With no row stored yet, reads fall back to an empty text and false instead of failing.
  EXPECT_EQ(props->ReadText("Caption"), "");
  EXPECT_FALSE(props->ReadBoolean("IsFirstCalc"));
  props->WriteText("Caption", "对比");
  props->WriteBoolean("IsFirstCalc", true);
  // Both writes share one row: the first creates it and the second must reuse it.
  EXPECT_EQ(table->Count(), 1);
  EXPECT_EQ(props->ReadText("Caption"), "对比");
  EXPECT_TRUE(props->ReadBoolean("IsFirstCalc"));
  auto command = model->TakePendingCommand();
  ASSERT_NE(command, nullptr);
  // One command covers both writes, so a single Undo takes the row away again.
  command->Undo();
  EXPECT_EQ(table->Count(), 0);
}

TEST(EngineRecord, TempTablesLiveOutsideDatabases) {
  auto engine = Engine();
  auto model = Building();
  // The table is tied to the model but belongs to no database, which is why a search by name
  // through the model does not find it.
  auto temp = engine->CreateTempTable("BQTempTable", model);
  EXPECT_EQ(temp->Database(), nullptr);
  EXPECT_EQ(temp->Model(), model);
  EXPECT_EQ(model->FindTable("BQTempTable"), nullptr);
  AddKeyed(*temp->Schema());
  AddData(*temp->Schema(), "Qty", TZEBDataType::dtFloat);
  // It starts in design state, where fields can be added but records cannot be made.
  EXPECT_EQ(ErrorOf([&] { temp->NewRecord(); }), "46");
  // The state is set on the table itself, apart from that of the model, which is already filled.
  temp->SetState(TZEBState::Load);
  Add(*temp, {{"Qty", 2.0}});
  Add(*temp, {{"Qty", 1.0}});
  temp->SetState(TZEBState::Ready);
  temp->SortBy("Qty");
  EXPECT_EQ(temp->Item(0)->GetAsFloat("Qty"), 1.0);
  EXPECT_FALSE(model->HasPendingChanges());  // temporary rows are not captured
  // Reshaped for the next build.
  temp->SetState(TZEBState::Design);
  // Reset clears rows and fields together, so the table can be given a new shape under another
  // name.
  temp->Schema()->Reset();
  EXPECT_EQ(temp->Count(), 0);
  EXPECT_EQ(temp->Schema()->Fields().Count(), 0);
  temp->SetName("NormTempTable");
  EXPECT_EQ(temp->Name(), "NormTempTable");

  // Rows copied from a table with the same field names keep their keys.
  AddKeyed(*temp->Schema());
  AddData(*temp->Schema(), "Name", TZEBDataType::dtString);
  AddData(*temp->Schema(), "Qty", TZEBDataType::dtFloat);
  temp->SetState(TZEBState::Ready);
  // Values go to fields of the same name. FloorID and others that temp lacks have no place to go,
  // and rows 10 to 12 keep their keys.
  temp->CopyRecordsFrom(*model->FindTable("DB", "Element"));
  ASSERT_EQ(temp->Count(), 3);
  EXPECT_EQ(temp->ByID(11)->GetAsString("Name"), "KZ2");
  EXPECT_EQ(temp->ByID(12)->GetAsFloat("Qty"), 4.0);

  // A model opened read-only still fills its reports' temporary tables; its own stay shut.
  model->SetReadOnly(true);
  Add(*temp, {{"Name", "KZ9"}, {"Qty", 5.0}});
  EXPECT_EQ(temp->Count(), 4);
  EXPECT_EQ(ErrorOf([&] { model->FindTable("DB", "Element")->Item(0)->SetAsFloat("Qty", 1); }),
            "62");
  model->SetReadOnly(false);
}

TEST(EngineRecord, ConcurrentReadersOfAnUnchangingModelAgree) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  // Each row has its own name and Qty is i * 0.5, so E1999 holds 999.5 and stands at the very end
  // of the table.
  for (int i = 0; i < 2000; ++i) {
    Add(*element, {{"FloorID", 1 + i % 2}, {"Name", "E" + std::to_string(i)}, {"Qty", i * 0.5}});
  }
  // Mixes access by position, text, key, link and detail list, so the threads meet in different
  // lookup paths. Nothing here edits a row.
  auto read = [&] {
    double sum = 0;
    for (int round = 0; round < 20; ++round) {
      for (int i = 0; i < element->Count(); ++i) sum += element->Item(i)->GetAsFloat("Qty");
      sum += element->Locate("Name", "E1999")->GetAsFloat("Qty");
      sum += element->ByID(11)->Ref("~FloorID")->GetAsFloat("Elev");
      sum += model->FindTable("DB", "Floor")->ByID(2)->Detail("Element")->Count();
    }
    return sum;
  };
  double expected = read();
  // Sized before the threads start, because each keeps a reference to its own element; growing the
  // vector later would leave those dangling.
  std::vector<double> results(4);
  std::vector<std::thread> threads;
  // Capturing result by reference binds to the vector element, not to the loop variable, so it
  // stays valid after the iteration ends.
  for (auto& result : results) threads.emplace_back([&] { result = read(); });
  for (auto& thread : threads) thread.join();
  // Exact equality of doubles is right here: each run adds the same numbers in the same order.
  for (double result : results) EXPECT_EQ(result, expected);
}

// Handles reuse the memory of dropped ones thread by thread: handles made on one thread and
// dropped on another, or outliving the thread that made them, still read their own rows.
TEST(EngineRecord, HandlesMadeAndDroppedOnDifferentThreadsReadTheirRows) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  // Rows from this position on hold their offset as Qty, so a handle can later be checked against
  // its own index.
  const int base = element->Count();
  for (int i = 0; i < 600; ++i) Add(*element, {{"FloorID", 1}, {"Qty", i * 1.0}});
  // One list for each maker, so no two threads push to the same vector.
  std::vector<std::shared_ptr<IZEBRecord>> made[4];
  {
    std::vector<std::thread> makers;
    for (int t = 0; t < 4; ++t)
      makers.emplace_back([&, t] {
        // Made and dropped at once first, so the thread keeps blocks it then hands out again.
        for (int i = 0; i < 1000; ++i) (void)element->Item(base + i % 600);
        // Maker t takes rows t, t + 4, t + 8 and so on: 150 handles each, and each of the 600 rows
        // once.
        for (int i = t; i < 600; i += 4) made[t].push_back(element->Item(base + i));
      });
    for (auto& thread : makers) thread.join();
  }
  // The makers have ended: their handles still read, and die on other threads.
  std::vector<std::thread> droppers;
  for (int t = 0; t < 4; ++t)
    droppers.emplace_back([&, t] {
      // Each dropper takes the next maker's list, the last one wrapping round to list 0, so no two
      // threads touch the same list.
      auto& list = made[(t + 1) % 4];
      for (int k = 0; k < 50; ++k)
        for (int i = 0; i < 600; i += 7) (void)element->Item(base + i);
      // The row at base + i holds i, so any difference means that the handle reads another row.
      for (const auto& record : list)
        if (record->GetAsFloat("Qty") != record->Index() - base) ADD_FAILURE() << record->ID();
      // Releases the handles here, on a thread that did not make them.
      list.clear();
    });
  for (auto& thread : droppers) thread.join();
  EXPECT_EQ(element->Item(base + 599)->GetAsFloat("Qty"), 599.0);
}

// Database notices: the field subscription hears which field changed ("" for records), the
// plain one the same notices without it, and neither after unsubscribing.
TEST(EngineRecord, DatabaseNoticesNameTheChangedField) {
  auto model = Building();
  auto db = model->Database(0);
  std::vector<std::string> heard, plain;
  const TZEBHandlerId fields =
      db->SubscribeFields([&](TZEBDatabaseEvent event, IZEBRecord& record, const std::string& table,
                              const std::string& field) {
        // The notice is turned to text at once, so the test keeps no reference to the record,
        // which is passed for the call only.
        heard.push_back(std::to_string(static_cast<int>(event)) + " " + table + " " +
                        std::to_string(record.ID()) + " " + field);
      });
  const TZEBHandlerId all = db->Subscribe(
      [&](TZEBDatabaseEvent, IZEBRecord&, const std::string& table) { plain.push_back(table); });
  auto elements = model->FindTable("DB", "Element");
  elements->ByID(10)->SetValue("Qty", 3.0);
  elements->ByID(11)->SetValue("Note", "x");
  // The key is given explicitly, so the expected notice can name row 3.
  Add(*model->FindTable("DB", "Floor"), {{"ID", 3}, {"Name", "三层"}});
  elements->Delete(*elements->ByID(12));
  db->Unsubscribe(fields);
  db->Unsubscribe(all);
  elements->ByID(10)->SetValue("Qty", 4.0);
  // Guards the fixed indexes below. More notices than four are allowed, so the deletion is
  // searched for and not expected at one position.
  ASSERT_GE(heard.size(), 4u);
  EXPECT_EQ(heard[0], "2 Element 10 Qty");
  EXPECT_EQ(heard[1], "2 Element 11 Note");
  EXPECT_EQ(heard[2], "0 Floor 3 ");
  // The trailing blank belongs to the text: the field name after it is empty for a notice about a
  // whole record.
  EXPECT_NE(std::find(heard.begin(), heard.end(), "1 Element 12 "), heard.end());
  EXPECT_EQ(plain.size(), heard.size());
}

// An object attached to a row leaves with the row: a row later stored in the freed place
// starts without one, and rows beyond any attached so far have none.
TEST(EngineRecord, AttachedObjectsLeaveWithTheirRows) {
  auto model = Building(false);
  auto element = model->FindTable("DB", "Element");
  int first = 1, second = 2;
  // Only the addresses of the two locals matter to the checks; their values are not compared.
  element->ByID(10)->SetUserObject(&first);
  element->ByID(12)->SetUserObject(&second);
  EXPECT_EQ(element->ByID(11)->UserObject(), nullptr);
  EXPECT_EQ(element->ByID(12)->UserObject(), &second);
  // Deleting row 10 also moves row 12 to an earlier position, and its object must stay with the
  // row and not with the position.
  element->Delete(*element->ByID(10));
  auto fresh = element->Append(element->NewRecord());
  EXPECT_EQ(fresh->UserObject(), nullptr);
  EXPECT_EQ(element->ByID(12)->UserObject(), &second);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(element->Append(element->NewRecord())->UserObject(), nullptr);
  // Setting null takes the object off while the row stays.
  element->ByID(12)->SetUserObject(nullptr);
  EXPECT_EQ(element->ByID(12)->UserObject(), nullptr);
}

}  // namespace
}  // namespace zeb::test
