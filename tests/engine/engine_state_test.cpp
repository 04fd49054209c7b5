#include <gtest/gtest.h>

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
         base::TMemoryStream stream;
         m.FindTable("DB", "Floor")->LoadFromStream(stream, 0);
       },
       "44", "not 44", "44"},
      {"create table", [](IZEBModel& m) { m.Database(0)->CreateTable("Z"); }, "none", "45", "45"},
  };
  for (auto& c : cases) {
    const std::string* expected[] = {&c.Design, &c.Load, &c.Ready};
    for (int state = 0; state < 3; ++state) {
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
  row->SetAsInteger("FloorID", 5);
  EXPECT_THROW(element->Append(row), EZEBFieldException);
  EXPECT_EQ(element->Count(), 3);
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
  command->Undo();
  EXPECT_EQ(Digest(*model), before);
  // Deleting a tree root takes its subtree.
  model->FindTable("DB", "Node")->ByID(1)->Delete();
  EXPECT_EQ(model->FindTable("DB", "Node")->Count(), 0);
}

}  // namespace
}  // namespace zeb::test
