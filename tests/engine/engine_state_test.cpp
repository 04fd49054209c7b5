/*
 * Checks which edits a model takes or refuses in its design, load and ready states, and when its
 * keys are checked. The tests build a small model from the fixture, move it with SetState and try
 * edits through ErrorOf, which gives the outcome as text: an error number, or "none" when the edit
 * went through. Rows come in during the load state with their foreign keys unchecked, and the move
 * to ready checks them. A refused move leaves the model in load, where the rows can be mended.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "base/stream.h"
#include "engine_fixture.h"

namespace zeb::test {
namespace {

TEST(EngineState, EditsAreRefusedInTheWrongState) {
  // Each operation, and the error number it gets in design / load / ready state.
  struct TCase {
    const char* Name;
    std::function<void(IZEBModel&)> Run;
    std::string Design, Load, Ready;
  } cases[] = {
      {"add field",
       [](IZEBModel& m) {
         m.FindTable("DB", "Floor")->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "X");
       },
       "none", "45", "45"},
      {"new record", [](IZEBModel& m) { m.FindTable("DB", "Floor")->NewRecord(); }, "46", "none",
       "none"},
      {"read record block",
       [](IZEBModel& m) {
         // The stream is empty, so in load state the read may fail for a reason of its own; hence
         // "not 44" there. In design and ready state the refusal for the wrong state has to win
         // over any trouble with the stream.
         base::TMemoryStream stream;
         m.FindTable("DB", "Floor")->LoadFromStream(stream, 0);
       },
       "44", "not 44", "44"},
      {"create table", [](IZEBModel& m) { m.Database(0)->CreateTable("Z"); }, "none", "45", "45"},
  };
  for (auto& c : cases) {
    // Indexed by the number cast to TZEBState below, so the order here must match the enum: 0
    // design, 1 load, 2 ready.
    const std::string* expected[] = {&c.Design, &c.Load, &c.Ready};
    for (int state = 0; state < 3; ++state) {
      // A new model for each state, because an edit that goes through, such as adding field X,
      // would change what the next run meets.
      auto model = BuildingSchema();
      model->SetState(static_cast<TZEBState>(state));
      std::string error = ErrorOf([&] { c.Run(*model); });
      if (*expected[state] == "not 44") {
        EXPECT_NE(error, "44") << c.Name << " in state " << state;
      } else {
        EXPECT_EQ(error, *expected[state]) << c.Name << " in state " << state;
      }
    }
  }
}

TEST(EngineState, ReadOnlyModelsRefuseEveryWrite) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  // Fetched while writing is still allowed: a row handle already held must be refused as well, not
  // just new ones.
  auto row = element->ByID(10);
  model->SetReadOnly(true);
  EXPECT_EQ(ErrorOf([&] { row->SetAsString("Name", "x"); }), "62");
  EXPECT_EQ(ErrorOf([&] { element->NewRecord(); }), "62");
  EXPECT_EQ(ErrorOf([&] { row->Delete(); }), "62");
  EXPECT_EQ(ErrorOf([&] { element->DeleteAll(); }), "62");
  EXPECT_EQ(row->GetAsString("Name"), "KZ1");
  model->SetReadOnly(false);
  EXPECT_EQ(ErrorOf([&] { row->SetAsString("Name", "x"); }), "none");
}

TEST(EngineState, EnteringReadyChecksEveryForeignKey) {
  auto model = BuildingSchema();
  model->SetState(TZEBState::Load);
  auto floor = model->FindTable("DB", "Floor");
  auto element = model->FindTable("DB", "Element");
  Add(*floor, {{"ID", 1}});
  Add(*element, {{"ID", 10}, {"FloorID", 1}});
  Add(*element, {{"ID", 11}, {"FloorID", 7}});  // no floor 7: loads fine
  Add(*element, {{"ID", 12}});                  // null: no reference
  // A plain try instead of EXPECT_THROW, because the text is examined: it has to name the table,
  // the field and the value 7 that has no master row.
  try {
    model->SetState(TZEBState::Ready);
    FAIL() << "dangling key accepted";
  } catch (const EZEBException& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("表外键字段"), std::string::npos) << message;
    EXPECT_NE(message.find("在其主表中不存在"), std::string::npos) << message;
    EXPECT_NE(message.find("Element"), std::string::npos) << message;
    EXPECT_NE(message.find("FloorID"), std::string::npos) << message;
    EXPECT_NE(message.find("7"), std::string::npos) << message;
  }
  EXPECT_EQ(model->State(), TZEBState::Load);
  EXPECT_EQ(element->State(), TZEBState::Load);
  element->ByID(11)->SetAsInteger("FloorID", 1);
  model->SetState(TZEBState::Ready);
  EXPECT_EQ(element->State(), TZEBState::Ready);

  // In ready state a write or insert naming no master row is refused.
  EXPECT_THROW(element->ByID(10)->SetAsInteger("FloorID", 5), EZEBFieldException);
  EXPECT_EQ(element->ByID(10)->GetAsInteger("FloorID"), 1);
  auto row = element->NewRecord();
  // A row not yet in its table accepts a floor that does not exist; the key is checked when Append
  // tries to store it.
  row->SetAsInteger("FloorID", 5);
  EXPECT_THROW(element->Append(row), EZEBFieldException);
  EXPECT_EQ(element->Count(), 3);
}

// What a model told to keep repeated ids of a table reads while loading: rows of one id stand
// as they are, the id finds the first of them, and the model refuses its ready state until
// the repeat is gone, whichever way it goes. Other tables, and a ready model, refuse repeats.
TEST(EngineState, RepeatedIdsAreKeptWhileLoadingUntilTheyAreGone) {
  struct TCase {
    const char* Name;
    std::function<void(IZEBTable& element)> End;
    std::map<std::int32_t, std::string> Left;  // names by id once the repeat is gone
  };
  // The rows load as A (id 10) at index 0, C (id 11) at index 1 and B (id 10) at index 2. The
  // cases address them by index because ByID(10) gives A while both stand.
  const TCase cases[] = {
      {"the repeat deleted", [](IZEBTable& t) { t.DeleteAt(2); }, {{10, "A"}, {11, "C"}}},
      {"the first deleted", [](IZEBTable& t) { t.DeleteAt(0); }, {{10, "B"}, {11, "C"}}},
      {"the repeat given an id of its own",
       [](IZEBTable& t) { t.Item(2)->SetID(12); },
       {{10, "A"}, {11, "C"}, {12, "B"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto model = BuildingSchema();
    // Set before the first row is loaded. The table is called Element, so the name has to match
    // without regard to case.
    model->SetRepeatedIDTables({"element"});
    model->SetState(TZEBState::Load);
    auto floor = model->FindTable("DB", "Floor");
    auto element = model->FindTable("DB", "Element");
    auto item = model->FindTable("DB", "Item");
    Add(*floor, {{"ID", 1}});
    Add(*element, {{"ID", 10}, {"FloorID", 1}, {"Name", "A"}});
    Add(*element, {{"ID", 11}, {"FloorID", 1}, {"Name", "C"}});
    Add(*element, {{"ID", 10}, {"FloorID", 1}, {"Name", "B"}});
    Add(*item, {{"ID", 1}, {"ElementID", 10}});
    EXPECT_EQ(ErrorOf([&] { Add(*floor, {{"ID", 1}}); }), "-1") << "a table not named";
    ASSERT_EQ(element->Count(), 3);
    EXPECT_EQ(element->Item(2)->GetAsString("Name"), "B");
    EXPECT_EQ(element->ByID(10)->GetAsString("Name"), "A");
    try {
      model->SetState(TZEBState::Ready);
      FAIL() << "a repeated id accepted";
    } catch (const EZEBException& e) {
      EXPECT_STREQ(e.what(), "表[Element]中字段[ID]数据不唯一：记录ID[10]重复");
    }
    EXPECT_EQ(model->State(), TZEBState::Load);

    c.End(*element);
    ASSERT_NO_THROW(model->SetState(TZEBState::Ready));
    std::map<std::int32_t, std::string> left;
    for (int i = 0; i < element->Count(); ++i) {
      auto row = element->Item(i);
      ASSERT_NE(element->ByID(row->ID()), nullptr);
      // The id lookup must follow the change: once A is deleted, ByID(10) has to give B, not the
      // row that is gone.
      EXPECT_TRUE(element->ByID(row->ID())->IsSame(*row));
      left[row->ID()] = row->GetAsString("Name");
    }
    EXPECT_EQ(left, c.Left);
    // The item names element 10, which two rows shared while loading. Its reference must lead to
    // the row that kept the id: B when the first was deleted, otherwise A.
    EXPECT_EQ(item->Item(0)->Ref("~ElementID")->GetAsString("Name"), c.Left.at(10));
    EXPECT_EQ(ErrorOf([&] { Add(*element, {{"ID", 11}}); }), "-1") << "ready: refused";
    EXPECT_EQ(element->Count(), static_cast<int>(c.Left.size()));
  }
  // Without being told, a loading model refuses a repeat.
  auto plain = BuildingSchema();
  plain->SetState(TZEBState::Load);
  Add(*plain->FindTable("DB", "Element"), {{"ID", 10}});
  EXPECT_EQ(ErrorOf([&] { Add(*plain->FindTable("DB", "Element"), {{"ID", 10}}); }), "-1");
}

TEST(EngineState, DeletingAMasterFollowsTheKeysDeleteAction) {
  struct TCase {
    TZEBDeleteAction Action;
    std::string Error;
    int ItemsLeft;
    bool ItemKeyNull;
  } cases[] = {{TZEBDeleteAction::Cascade, "none", 1, false},
               {TZEBDeleteAction::SetNull, "none", 3, true},
               {TZEBDeleteAction::Restrict, "-1", 3, false}};
  for (auto& c : cases) {
    auto model = BuildingSchema();
    auto key = model->FindTable("DB", "Item")->Schema()->Fields().ByName("ElementID");
    // Props gives a copy, so the new action takes effect only through SetProps. This is done
    // before the load state is entered.
    auto props = key->Props();
    props.DeleteAction = c.Action;
    key->SetProps(props);
    model->SetState(TZEBState::Load);
    auto element = model->FindTable("DB", "Element");
    auto item = model->FindTable("DB", "Item");
    Add(*element, {{"ID", 10}});
    Add(*element, {{"ID", 12}});
    Add(*item, {{"ID", 100}, {"ElementID", 10}});
    Add(*item, {{"ID", 101}, {"ElementID", 10}});
    Add(*item, {{"ID", 102}, {"ElementID", 12}});
    model->SetState(TZEBState::Ready);
    model->TakePendingCommand();
    std::string before = Digest(*model);

    EXPECT_EQ(ErrorOf([&] { element->ByID(10)->Delete(); }), c.Error);
    // Items 100 and 101 hang on element 10 and 102 on element 12, so a cascade leaves just 102,
    // while the other two actions keep all three.
    EXPECT_EQ(item->Count(), c.ItemsLeft);
    if (c.ItemKeyNull) {
      EXPECT_TRUE(item->ByID(100)->IsNull("ElementID"));
    }
    if (c.Error != "none") {
      EXPECT_EQ(Digest(*model), before);
      continue;
    }
    // The model stays consistent, and one undo brings master and details back.
    model->SetState(TZEBState::Load);
    // Entering ready runs the foreign key check over the rows again, so an item still naming the
    // deleted element 10 would throw here.
    EXPECT_NO_THROW(model->SetState(TZEBState::Ready));
    auto command = model->TakePendingCommand();
    EXPECT_EQ(command, nullptr);  // entering ready state restarted the capture
  }
}

TEST(EngineState, CascadedDeleteIsOneUndoableChange) {
  auto model = Building();
  std::string before = Digest(*model);
  model->FindTable("DB", "Floor")->ByID(1)->Delete();  // elements 10, 11 and items 100, 101
  EXPECT_EQ(model->FindTable("DB", "Element")->Count(), 1);
  EXPECT_EQ(model->FindTable("DB", "Item")->Count(), 1);
  auto command = model->TakePendingCommand();
  ASSERT_NE(command, nullptr);
  // The floor, its elements and their items went in one delete call, so a single Undo has to bring
  // back both levels of details with their master.
  command->Undo();
  EXPECT_EQ(Digest(*model), before);
  // Deleting a tree root takes its subtree.
  model->FindTable("DB", "Node")->ByID(1)->Delete();
  EXPECT_EQ(model->FindTable("DB", "Node")->Count(), 0);
}

}  // namespace
}  // namespace zeb::test
