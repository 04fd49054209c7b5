// The command log with the engine's own commands: the way a project logs, undoes, saves,
// closes and reopens its model.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/test_temp_folder.h"
#include "engine/command.h"
#include "engine_fixture.h"
#include "platform/command_log.h"

namespace zeb::test {
namespace {

// Drives command logs with real engine models and compares model digests and caption lists after
// undo, redo and replay. An edit leaves a pending command in the model, LogModelCommand moves it
// to the log under two captions, and undo and redo then work on the model through the log.
// TProject ties a model, its file and its log together: saving writes the file before the log is
// committed, and reopening loads the file before the log is replayed, so the two must describe the
// same point.
constexpr auto kBatch = static_cast<int>(TZEBCommandType::Batch);

std::vector<std::string> UndoList(IZEBCommandLog& log) {
  std::vector<std::string> list;
  log.GetUndoList(1000, list);
  return list;
}

// The first caption belongs to the command that the next Redo applies, so after two undos it is
// the one undone last.
std::vector<std::string> RedoList(IZEBCommandLog& log) {
  std::vector<std::string> list;
  log.GetRedoList(1000, list);
  return list;
}

// A model that keeps its file and its log in a work folder, as a project does.
struct TProject {
  // Members are built in this order: the paths need the folder, and the log path needs the model
  // path. Destruction runs backwards, so the log and the model go before their folder.
  TTestTempFolder Folder;
  std::string ModelPath = Folder / "ProjData.ZEB";
  std::string LogPath = ModelPath + ".log";
  std::shared_ptr<IZEBModel> Model = Building();
  std::shared_ptr<TZEBFileCommandLog> Log;

  // Writes the model file before the log is opened, so Reopen has a file to load even when Save
  // was never called.
  TProject() {
    SaveModel();
    Log = std::make_shared<TZEBFileCommandLog>(LogPath, Model);
  }
  void SaveModel() { Engine()->GetSaver()->Save(ModelPath, *Model, true, true); }
  // Saved position := current position, with the model file written first.
  void Save() {
    SaveModel();
    Log->Commit();
  }
  // Closes everything and opens it again: the model from its file, the log replayed onto it.
  void Reopen() {
    // Assigning the new log directly would build it while the old one still held the same path, so
    // the old one goes first.
    Log.reset();
    Model = Engine()->CreateModel(true);
    Engine()->GetLoader()->Load(ModelPath, *Model, 0);
    Model->SetState(TZEBState::Ready);
    Model->TakePendingCommand();  // loading is not a user change
    Log = std::make_shared<TZEBFileCommandLog>(LogPath, Model);
    // Replay takes the model from the state in the file to the position the log was left at, even
    // when undo has moved that behind the saved position.
    Log->Replay();
  }
  void Rename(std::int32_t id, const std::string& name) {
    Model->FindTable("DB", "Element")->ByID(id)->SetAsString("Name", name);
    ZEBCommandLog::LogModelCommand(Model, Log, "撤销 “" + name + "” 的操作",
                                   "恢复 “" + name + "” 的操作");
  }
};

TEST(CommandLogWithEngine, LogModelCommandAppendsThePendingCommandWithItsCaptions) {
  auto model = Building();
  std::shared_ptr<IZEBCommandLog> log = std::make_shared<TZEBStreamCommandLog>(model);
  auto element = model->FindTable("DB", "Element");

  ZEBCommandLog::LogModelCommand(model, log, "撤销", "恢复");  // nothing pending
  EXPECT_FALSE(log->CanUndo());
  element->ByID(10)->SetAsString("Name", "KZ9");
  // With a null model or a null log nothing is logged and the rename stays pending, so the next
  // valid call can still take it.
  ZEBCommandLog::LogModelCommand(nullptr, log, "撤销", "恢复");
  ZEBCommandLog::LogModelCommand(model, nullptr, "撤销", "恢复");
  EXPECT_FALSE(log->CanUndo());
  EXPECT_TRUE(model->HasPendingChanges());

  ZEBCommandLog::LogModelCommand(model, log, "撤销 “改名” 的操作", "恢复 “改名” 的操作");
  EXPECT_FALSE(model->HasPendingChanges());
  element->ByID(11)->Delete();
  ZEBCommandLog::LogModelCommand(model, log, "撤销删除", "");  // no redo caption given
  EXPECT_EQ(UndoList(*log), (std::vector<std::string>{"撤销删除", "撤销 “改名” 的操作"}));

  EXPECT_EQ(log->Undo(), kBatch);
  EXPECT_EQ(log->Undo(), kBatch);
  EXPECT_EQ(element->ByID(10)->GetAsString("Name"), "KZ1");
  EXPECT_NE(element->ByID(11), nullptr);
  EXPECT_FALSE(model->HasPendingChanges()) << "undo through the log is not captured again";
  const auto redo = RedoList(*log);
  // The delete logged with an empty redo caption still takes its place in the list; only the text
  // of the rename is compared.
  ASSERT_EQ(redo.size(), 2u);
  EXPECT_EQ(redo[0], "恢复 “改名” 的操作");
}

// The file is saved with A, B and C applied, but the log ends at A followed by D. Replay therefore
// has to lose B and C again as well as apply D; replaying forward only would leave elements 11 and
// 12 renamed.
TEST(CommandLogWithEngine, ProjectLogReplaysUnsavedWorkAfterReopening) {
  TProject project;
  project.Rename(10, "A");
  project.Rename(11, "B");
  project.Rename(12, "C");
  project.Save();
  project.Log->Undo();
  project.Log->Undo();
  project.Rename(10, "D");  // C and B stay as the undone block
  const std::string digest = Digest(*project.Model);
  const auto undo = UndoList(*project.Log);
  EXPECT_TRUE(project.Log->GetModified());

  project.Reopen();
  EXPECT_EQ(Digest(*project.Model), digest);
  EXPECT_EQ(UndoList(*project.Log), undo);
  EXPECT_TRUE(project.Log->GetModified());
  // The position right behind the log header lies before the first command, so this undoes
  // everything, past the saved position too.
  project.Log->UndoToPosition(kCommandLogHeaderSize);
  EXPECT_EQ(Digest(*project.Model), Digest(*Building()));
}

// Random edits logged as a project logs them, with undo, redo, saves and reopening in
// between: every step matches a plain stack of model states, undoing all returns the
// initial model and redoing all the final one.
TEST(CommandLogWithEngine, RandomEditsUndoToTheInitialAndRedoToTheFinalModel) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Returns 0 to n - 1. A zero n would divide by zero, so callers rule out empty tables or add
    // 1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    TProject project;
    // states[at] is what the model must look like now; entries before it can be undone to, entries
    // after it redone to.
    std::vector<std::string> states{Digest(*project.Model)};
    std::size_t at = 0;
    const char* tables[] = {"Floor", "Element", "Item", "Node"};
    for (int step = 0; step < 120; ++step) {
      const int action = pick(20);
      if (action < 11) {
        IZEBModel& model = *project.Model;
        auto table = model.FindTable("DB", tables[pick(4)]);
        try {
          // Of the edits, 0 to 3 insert, 4 to 8 set a field, and 9 and 10 delete. An empty table
          // always gets an insert, because the other two need a record to pick.
          if (action < 4 || table->Count() == 0) {
            auto record = table->NewRecord();
            if (table->HasField("Name")) record->SetAsString("Name", "n" + std::to_string(step));
            if (table->HasField("FloorID")) record->SetAsInteger("FloorID", 1 + pick(2));
            if (table->HasField("ElementID")) {
              auto element = model.FindTable("DB", "Element");
              if (element->Count() > 0) {
                record->SetAsInteger("ElementID", element->Item(pick(element->Count()))->ID());
              }
            }
            table->Insert(pick(table->Count() + 1), record);
          } else if (action < 9) {
            auto record = table->Item(pick(table->Count()));
            const int field = 1 + pick(record->FieldCount() - 1);
            if (record->Field(field)->Kind() == TZEBFieldKind::fkForeignKey) {
              record->SetNull(field);
            } else if (record->Field(field)->DataType() == TZEBDataType::dtFloat) {
              // Eighths are exact in binary, for example 333 / 8 = 41.625, so rounding cannot make
              // digests differ after a save and load.
              record->SetAsFloat(field, pick(1000) / 8.0);
            } else {
              record->SetAsString(field, std::to_string(pick(1000)));
            }
          } else {
            table->Item(pick(table->Count()))->Delete();
          }
        } catch (const EZEBException&) {
          // A refused edit changes nothing.
        }
        // A refused edit, or one that left nothing pending, adds neither a command nor a state, so
        // both stacks stay in step.
        if (!model.HasPendingChanges()) continue;
        ZEBCommandLog::LogModelCommand(project.Model, project.Log, "撤销", "恢复");
        // A new edit drops the states that could be redone: with five states and at = 2, three are
        // kept and the new one becomes states[3].
        states.resize(at + 1);
        states.push_back(Digest(model));
        ++at;
      } else if (action < 15) {
        EXPECT_EQ(project.Log->Undo(), at > 0 ? kBatch : -1);
        if (at > 0) --at;
      } else if (action < 18) {
        EXPECT_EQ(project.Log->Redo(), at + 1 < states.size() ? kBatch : -1);
        if (at + 1 < states.size()) ++at;
      } else if (action < 19) {
        project.Save();
      } else {
        project.Reopen();
      }
      ASSERT_EQ(Digest(*project.Model), states[at]) << "step " << step;
      EXPECT_EQ(project.Log->CanUndo(), at > 0);
      EXPECT_EQ(project.Log->CanRedo(), at + 1 < states.size());
    }
    // Reopens once more so that the full undo and redo below run on a log read back from its file.
    project.Reopen();
    ASSERT_EQ(Digest(*project.Model), states[at]);
    project.Log->UndoToPosition(kCommandLogHeaderSize);
    EXPECT_EQ(Digest(*project.Model), states.front());
    while (project.Log->Redo() != -1) {
    }
    EXPECT_EQ(Digest(*project.Model), states.back());
  }
}

}  // namespace
}  // namespace zeb::test
