/*
 * Tests how a model in ready state captures its edits and plays them back. Edits gather until
 * TakePendingCommand hands them out as one command, which can be undone and redone on the model
 * itself, or written to a stream and replayed on another model with the same content. A command
 * fits only the content it was made on, so a series is undone from last to first and redone from
 * first to last. Digest comparisons show that the content returns exactly. BeginUpdate,
 * CancelUpdate and the guards cut the capture into parts that can be dropped on their own.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <random>

#include "base/stream.h"
#include "engine/command.h"
#include "engine/guards.h"
#include "engine_fixture.h"

namespace zeb::test {
namespace {

// Saves a command and loads it into a fresh command of another model, as a command log does.
std::shared_ptr<IZEBCommand> Reload(const IZEBCommand& command, IZEBModel& into) {
  base::TMemoryStream stream;
  command.SaveToStream(stream, 1);
  stream.SetPosition(0);
  base::TBinaryReader reader(stream);
  // SaveToStream puts a 16-bit type number first. It is read here to create the right command, and
  // LoadFromStream goes on from the position behind it.
  auto copy = into.CreateCommand(reader.ReadUInt16());
  copy->LoadFromStream(stream, 0);
  EXPECT_EQ(stream.Position(), stream.Size());
  return copy;
}

// Makes a run of different changes: insert, value, null, long text, field status, delete, new id
// and sort. Element 11 is edited before it becomes 20, since ByID(11) no longer finds it
// afterwards. It can take a new id only while no item refers to it; a ready model refuses that for
// element 12, which has one.
void MixedChange(IZEBModel& model) {
  auto element = model.FindTable("DB", "Element");
  auto item = model.FindTable("DB", "Item");
  Add(*element, {{"FloorID", 2}, {"Name", "新柱"}, {"Qty", 9.0}});
  element->ByID(10)->SetAsFloat("Qty", 7.25);
  element->ByID(10)->SetNull("Name");
  element->ByID(11)->SetAsString("Note", std::string(40, 'n'));
  element->ByID(11)->Field("Code")->SetExtStatus(true);
  item->ByID(101)->Delete();
  element->ByID(11)->SetID(20);
  element->SortBy("Name desc");
}

TEST(EngineUndo, MixedChangeUndoesAndRedoesExactly) {
  auto model = Building();
  // Element 12 has a detail row: changing its key is refused in ready state.
  EXPECT_THROW(model->FindTable("DB", "Element")->ByID(12)->SetID(30), EZEBTableException);
  // The refused id change must not be captured, or the command taken below would hold more than
  // MixedChange did.
  EXPECT_FALSE(model->HasPendingChanges());
  std::string start = Digest(*model);

  MixedChange(*model);
  std::string changed = Digest(*model);
  // If the edits left the digest alone, an Undo that does nothing would pass below.
  ASSERT_NE(changed, start);
  auto command = model->TakePendingCommand();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(model->TakePendingCommand(), nullptr);
  EXPECT_EQ(command->Type(), static_cast<std::uint16_t>(TZEBCommandType::Batch));

  command->Undo();
  EXPECT_EQ(Digest(*model), start);
  EXPECT_FALSE(model->HasPendingChanges()) << "undo must not be captured";
  command->Redo();
  EXPECT_EQ(Digest(*model), changed);
  command->Undo();
  EXPECT_EQ(Digest(*model), start);
}

TEST(EngineUndo, SavedCommandsReplayOnARebuiltModel) {
  auto model = Building();
  MixedChange(*model);
  std::string changed = Digest(*model);
  auto command = model->TakePendingCommand();
  command->SetCaption("撤消修改");
  command->SetRemark("恢复修改");
  command->SetKind(3);

  auto reopened = Building();  // same content, as if loaded from the saved file
  std::string initial = Digest(*reopened);
  auto copy = Reload(*command, *reopened);
  EXPECT_EQ(copy->Caption(), "撤消修改");
  EXPECT_EQ(copy->Remark(), "恢复修改");
  EXPECT_EQ(copy->Kind(), 3);
  EXPECT_EQ(copy->ChangeCount(), command->ChangeCount());
  copy->Redo();
  EXPECT_EQ(Digest(*reopened), changed);
  copy->Undo();
  EXPECT_EQ(Digest(*reopened), initial);

  // Against a model that lacks a row the command names, it fails and changes nothing.
  auto other = Building();
  other->FindTable("DB", "Element")->ByID(11)->Delete();
  other->TakePendingCommand();
  std::string before = Digest(*other);
  // The command also changes rows this model does have, such as element 10, so whatever was
  // applied before the failure must be taken back for the digest to match.
  EXPECT_THROW(Reload(*command, *other)->Redo(), EZEBException);
  EXPECT_EQ(Digest(*other), before);

  // A damaged payload is refused.
  base::TMemoryStream stream;
  command->SaveToStream(stream, 1);
  // Skips the two bytes of the type number, which CreateCommand gets as its argument instead, and
  // keeps the next 30, so the payload breaks off early.
  std::string bytes = stream.ToString().substr(2, 30);
  base::TMemoryStream cut(bytes);
  EXPECT_THROW(other->CreateCommand(4)->LoadFromStream(cut, 0), EZEBException);
  EXPECT_THROW(other->CreateCommand(77), EZEBException);
}

TEST(EngineUndo, CommandsReplayOnAModelReloadedFromItsFile) {
  auto engine = Engine();
  auto model = Building();
  std::string path = (std::filesystem::temp_directory_path() /
                      ("engine_undo_" + std::to_string(::getpid()) + ".ZEB"))
                         .string();
  // Saved before the edits, so the file holds the content the logged command starts from.
  engine->GetSaver()->Save(path, *model, true, true);
  std::string initial = Digest(*model);
  MixedChange(*model);
  std::string changed = Digest(*model);
  base::TMemoryStream log;
  model->TakePendingCommand()->SaveToStream(log, 1);

  auto reopened = engine->CreateModel(true);
  engine->GetLoader()->Load(path, *reopened, 0);
  std::filesystem::remove(path);
  reopened->SetState(TZEBState::Ready);
  // Fatal on a mismatch, since replaying the command only means something on the same starting
  // content.
  ASSERT_EQ(Digest(*reopened), initial);
  log.SetPosition(0);
  base::TBinaryReader reader(log);
  auto command = reopened->CreateCommand(reader.ReadUInt16());
  command->LoadFromStream(log, 0);
  command->Redo();
  EXPECT_EQ(Digest(*reopened), changed);
  command->Undo();
  EXPECT_EQ(Digest(*reopened), initial);
}

TEST(EngineUndo, NestedTableChangesReplayByKey) {
  auto build = [] {
    auto model = Engine()->CreateModel(true);
    auto table = model->CreateDatabase("DB")->CreateTable("Element");
    AddKeyed(*table->Schema());
    auto nested = table->Schema()->Fields().Add(TZEBFieldKind::fkNestedTable, "Qty");
    AddKeyed(*nested->NestedSchema());
    AddData(*nested->NestedSchema(), "Value", TZEBDataType::dtFloat);
    model->SetState(TZEBState::Load);
    auto row = Add(*table, {{"ID", 5}});
    Add(*row->NestedTable("Qty"), {{"ID", 1}, {"Value", 1.0}});
    // The rows above were added in load state; entering ready starts the capture afresh, so the
    // command holds only what is done after build returns.
    model->SetState(TZEBState::Ready);
    return model;
  };
  auto model = build();
  auto qty = model->FindTable("DB", "Element")->ByID(5)->NestedTable("Qty");
  qty->ByID(1)->SetAsFloat("Value", 2.0);
  Add(*qty, {{"Value", 3.0}});
  auto table = model->FindTable("DB", "Element");
  Add(*Add(*table, {{"ID", 6}})->NestedTable("Qty"), {{"Value", 4.0}});
  auto detached = table->NewRecord();  // nested rows filled before the owner is stored
  Add(*detached->NestedTable("Qty"), {{"Value", 5.0}});
  table->Append(detached);
  std::string changed = Digest(*model);
  auto command = model->TakePendingCommand();

  auto fresh = build();
  std::string initial = Digest(*fresh);
  auto copy = Reload(*command, *fresh);
  copy->Redo();
  EXPECT_EQ(Digest(*fresh), changed);
  copy->Undo();
  EXPECT_EQ(Digest(*fresh), initial);
  command->Undo();
  EXPECT_EQ(Digest(*model), initial);
}

TEST(EngineUndo, BracketsCancelAndTransactionsRollBack) {
  // Brackets and transactions must roll back with undo switched off as well; only the pending
  // changes at the end differ.
  for (bool undoable : {true, false}) {
    SCOPED_TRACE(undoable);
    auto model = Building(undoable);
    auto element = model->FindTable("DB", "Element");
    std::string initial = Digest(*model);

    model->BeginUpdate();
    element->ByID(10)->SetAsString("Name", "outer");
    model->BeginUpdate();
    Add(*element, {{"Name", "inner"}});
    model->CancelUpdate();  // only the inner part goes
    EXPECT_EQ(element->Count(), 3);
    EXPECT_EQ(element->ByID(10)->GetAsString("Name"), "outer");
    EXPECT_TRUE(model->InUpdate());
    model->CancelUpdate();
    EXPECT_FALSE(model->InUpdate());
    EXPECT_EQ(Digest(*model), initial);

    // The delete goes through and the next edit raises, so Commit is not reached and the
    // transaction's destructor has to bring element 11 back.
    EXPECT_THROW(
        {
          TZEBTransaction transaction(*model);
          element->ByID(11)->Delete();
          element->ByID(10)->SetAsInteger("FloorID", 99);  // no such floor: raises
          transaction.Commit();
        },
        EZEBFieldException);
    EXPECT_EQ(Digest(*model), initial);
    {
      // Unlike the transaction, this guard keeps the changes when its scope ends, with no commit
      // call.
      TZEBUpdateGuard change(*model);
      element->ByID(11)->Delete();
    }
    EXPECT_EQ(element->Count(), 2);
    EXPECT_EQ(model->HasPendingChanges(), undoable);
  }
  EXPECT_THROW(Building()->EndUpdate(), EZEBException);
}

TEST(EngineUndo, TakingInsideABracketLeavesTheOpenPart) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  element->ByID(10)->SetAsString("Name", "before");
  model->BeginUpdate();
  element->ByID(11)->SetAsString("Name", "inside");
  // Hands out only the change made before BeginUpdate; the edit of element 11 stays with the open
  // bracket and becomes pending at EndUpdate.
  auto first = model->TakePendingCommand();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ChangeCount(), 1);
  model->EndUpdate();
  auto second = model->TakePendingCommand();
  ASSERT_NE(second, nullptr);
  element->ByID(10)->SetAsString("Name", "before");  // the same value is no change
  EXPECT_FALSE(model->HasPendingChanges());
  // Takes back only the second command, so element 10 keeps the value set by the first.
  second->Undo();
  EXPECT_EQ(element->ByID(11)->GetAsString("Name"), "KZ2");
  EXPECT_EQ(element->ByID(10)->GetAsString("Name"), "before");
  // A model without undo keeps nothing outside brackets.
  auto scratch = Building(false);
  scratch->FindTable("DB", "Element")->ByID(10)->SetAsString("Name", "x");
  EXPECT_EQ(scratch->TakePendingCommand(), nullptr);
}

// Random edits, some commands taken along the way: undoing every command returns the
// initial model, redoing them all the final one, also on a model rebuilt from scratch with
// commands that went through a stream.
TEST(EngineUndo, RandomCommandSequencesUndoAndRedoExactly) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Gives 0 to n - 1 and needs n above zero. That is why an empty table goes to the insert
    // branch, and why insert positions are drawn from Count() + 1, which also allows the end.
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    auto model = Building();
    std::string initial = Digest(*model);
    std::vector<std::shared_ptr<IZEBCommand>> commands;
    const char* tables[] = {"Floor", "Element", "Item", "Node"};
    for (int step = 0; step < 60; ++step) {
      auto table = model->FindTable("DB", tables[pick(4)]);
      int action = pick(10);
      try {
        if (action < 3 || table->Count() == 0) {
          auto record = table->NewRecord();
          if (table->HasField("Name")) record->SetAsString("Name", "n" + std::to_string(step));
          if (table->HasField("Qty")) record->SetAsFloat("Qty", pick(100) / 4.0);
          if (table->HasField("FloorID")) record->SetAsInteger("FloorID", 1 + pick(2));
          if (table->HasField("PID") && table->Count() > 0) {
            record->SetAsInteger("PID", table->Item(pick(table->Count()))->ID());
          }
          if (table->HasField("ElementID")) {
            auto element = model->FindTable("DB", "Element");
            if (element->Count() > 0) {
              record->SetAsInteger("ElementID", element->Item(pick(element->Count()))->ID());
            }
          }
          table->Insert(pick(table->Count() + 1), record);
        } else if (action < 7) {
          auto record = table->Item(pick(table->Count()));
          // Leaves out field 0: with five fields this draws 1 to 4.
          int field = 1 + pick(record->FieldCount() - 1);
          // A random number here would mostly name no master row and be refused, so a key is
          // cleared instead.
          if (record->Field(field)->Kind() == TZEBFieldKind::fkForeignKey) {
            record->SetNull(field);
          } else if (record->Field(field)->DataType() == TZEBDataType::dtFloat) {
            record->SetAsFloat(field, pick(1000) / 8.0);
          } else {
            record->SetAsString(field, std::to_string(pick(1000)));
          }
        } else if (action < 9) {
          if (pick(20) == 0) {
            table->DeleteAll();
          } else {
            table->Item(pick(table->Count()))->Delete();
          }
        } else {
          // A fixed but scrambled order: ids 1, 2 and 3 get 14, 28 and 11, so they sort as 3, 1,
          // 2.
          table->Sort([&](IZEBRecord& a, IZEBRecord& b) {
            return (a.ID() * 7919 % 31) - (b.ID() * 7919 % 31);
          });
        }
      } catch (const EZEBException&) {
        // Refused edits (a floor that no longer exists) change nothing.
      }
      // Taken on about one step in four, so commands range from a single edit to many.
      if (pick(4) == 0) {
        if (auto command = model->TakePendingCommand()) commands.push_back(command);
      }
    }
    if (auto command = model->TakePendingCommand()) commands.push_back(command);
    std::string final = Digest(*model);
    ASSERT_NE(final, initial);
    ASSERT_GE(commands.size(), 5u);

    for (auto it = commands.rbegin(); it != commands.rend(); ++it) (*it)->Undo();
    ASSERT_EQ(Digest(*model), initial);
    for (auto& command : commands) command->Redo();
    ASSERT_EQ(Digest(*model), final);

    auto rebuilt = Building();
    std::vector<std::shared_ptr<IZEBCommand>> copies;
    // All are loaded before the first is redone, so loading must not look for rows that earlier
    // commands have yet to create.
    for (auto& command : commands) copies.push_back(Reload(*command, *rebuilt));
    for (auto& copy : copies) copy->Redo();
    ASSERT_EQ(Digest(*rebuilt), final);
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) (*it)->Undo();
    ASSERT_EQ(Digest(*rebuilt), initial);
  }
}

}  // namespace
}  // namespace zeb::test
