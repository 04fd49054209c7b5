/*
 * Exercises one undo history laid over three models that each have a command log of their own. A
 * change is made in a model and then logged with its source number; the combined log remembers the
 * order of sources and passes each undo or redo to the model concerned. The tests follow this
 * through row counts, model digests and the list of sources. They also cover the modify logs kept
 * for sides A and B, which record the same changes as parsed captions and move along with undo and
 * redo.
 */
#include "compare/ext_command_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "base/file_utils.h"
#include "edit/log/command_logger.h"
#include "engine/command.h"
#include "engine/engine_fixture.h"
#include "framework/work_folders.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

std::shared_ptr<zeb::IZEBModel> NamesModel() {
  auto model = zeb::test::Engine()->CreateModel(true);
  auto& schema = *model->CreateDatabase("DB")->CreateTable("T")->Schema();
  zeb::test::AddKeyed(schema);
  zeb::test::AddData(schema, "Name", zeb::TZEBDataType::dtString);
  // The schema has to be complete before the model is set to Ready; rows are added only after
  // that.
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// The comparison model and both takeoff models, under one combined log.
class CombinedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& model : Models) model = NamesModel();
    // The callback reads Open on each call, so a test can close a side midway by clearing its
    // flag; the log then gets a null model for it.
    Log = std::make_shared<TVPQExtCommangLog>(
        std::make_shared<zeb::TZEBStreamCommandLog>(Models[kSourceCompare]),
        [this](int source) { return Open[source] ? Models[source] : nullptr; });
  }
  void TearDown() override {
    // The log has to go first: the check below expects its destruction to have removed the
    // registrations of all three models.
    Log.reset();
    for (auto& model : Models) EXPECT_FALSE(mxt::CommandLogger().IsRegistered(model.get()));
  }

  // Adds a row named name to the source's model and logs it with that caption.
  void Change(int source, const std::string& name, const std::string& remark = "") {
    // The row is appended before LogCommand because the log takes up what is pending in the model;
    // called first, it would find nothing to log.
    auto table = Models[source]->FindTable("DB", "T");
    auto row = table->NewRecord();
    row->SetAsString("Name", name);
    table->Append(row);
    Log->LogCommand(source, name, remark);
  }
  int Rows(int source) const { return Models[source]->FindTable("DB", "T")->Count(); }
  // One digit per model in the order comparison, A, B, so "010" means a single row in A. It reads
  // clearly only while each model has fewer than ten rows.
  std::string Counts() const {
    return std::to_string(Rows(0)) + std::to_string(Rows(1)) + std::to_string(Rows(2));
  }
  // Source numbers from the oldest entry to the newest, undone ones included, then the number of
  // entries still applied. "102@3" is A, comparison, B with nothing undone.
  std::string SourcesText() const {
    std::string text;
    for (int source : Log->Sources()) text += std::to_string(source);
    return text + "@" + std::to_string(Log->Position());
  }
  std::shared_ptr<zeb::IZEBCommandLog> SideLog(int source) {
    return mxt::CommandLogger().GetCommandLog(Models[source]);
  }

  // Indexed by the source constants: 0 is the comparison model, 1 is A and 2 is B.
  std::shared_ptr<zeb::IZEBModel> Models[3];
  bool Open[3] = {true, true, true};
  std::shared_ptr<TVPQExtCommangLog> Log;
};

TEST_F(CombinedLog, UndoesInReverseOrderAndRedoesInOrder) {
  Change(kSourceA, "a", "ra");
  Change(kSourceCompare, "c", "rc");
  Change(kSourceB, "b", "rb");
  EXPECT_EQ(Counts(), "111");
  EXPECT_EQ(SourcesText(), "102@3");
  Strings captions;
  EXPECT_EQ(Log->GetUndoList(10, captions), 3);
  // The newest entry comes first, and side entries carry a prefix while the comparison model's do
  // not. The redo list further down shows the remarks instead of the captions, next redo first.
  EXPECT_EQ(captions, (Strings{"送审:b", "c", "审核:a"}));
  EXPECT_EQ(Log->GetUndoList(2, captions), 2);
  EXPECT_EQ(captions, (Strings{"送审:b", "c"}));

  // Starting from 111, the undos take back B's row, then the comparison model's, then A's.
  const char* afterUndo[] = {"110", "010", "000"};
  for (const char* counts : afterUndo) {
    ASSERT_TRUE(Log->CanUndo());
    EXPECT_NE(Log->Undo(), -1);
    EXPECT_EQ(Counts(), counts);
  }
  EXPECT_FALSE(Log->CanUndo());
  EXPECT_EQ(Log->Undo(), -1);
  EXPECT_EQ(SourcesText(), "102@0");
  EXPECT_EQ(Log->GetRedoList(10, captions), 3);
  EXPECT_EQ(captions, (Strings{"审核:ra", "rc", "送审:rb"}));

  const char* afterRedo[] = {"010", "110", "111"};
  for (const char* counts : afterRedo) {
    ASSERT_TRUE(Log->CanRedo());
    EXPECT_NE(Log->Redo(), -1);
    EXPECT_EQ(Counts(), counts);
  }
  EXPECT_FALSE(Log->CanRedo());
  EXPECT_EQ(Log->Redo(), -1);
  EXPECT_EQ(Counts(), "111");

  // Logging after two undos drops the two redoable entries.
  Log->Undo();
  Log->Undo();
  Change(kSourceB, "b2");
  // A's entry is the one left after the two undos, and b2 follows it, giving sources 1 and 2 with
  // both applied.
  EXPECT_EQ(SourcesText(), "12@2");
  EXPECT_FALSE(Log->CanRedo());
  EXPECT_EQ(Counts(), "011");

  // Nothing pending: nothing logged; a side that is not open logs nothing either.
  Log->LogCommand(kSourceA, "none", "");
  Open[kSourceA] = false;
  Models[kSourceA]->FindTable("DB", "T")->Append(
      Models[kSourceA]->FindTable("DB", "T")->NewRecord());
  Log->LogCommand(kSourceA, "closed", "");
  Log->LogCommand(7, "bad", "");
  EXPECT_EQ(SourcesText(), "12@2");
}

TEST_F(CombinedLog, ModifyLogsFollowTheSides) {
  // The second angle bracket supplies the element name in the operation text, the first square
  // bracket the field and the last one the new value, 240.
  Change(kSourceA, "修改<墙 Q1><内墙>属性[厚度][200][240]");
  Change(kSourceB, "not a parsable caption");
  Change(kSourceCompare, "c");
  ASSERT_EQ(Log->ModifyLog(true).Commands().size(), 1u);
  const auto& a = *Log->ModifyLog(true).Commands()[0];
  EXPECT_EQ(a.GetSide(), kSideA);
  EXPECT_EQ(a.GetOperationText(), "【内墙】修改了“厚度”字段");
  EXPECT_EQ(a.GetToValue(), "240");
  // A caption the parser cannot read keeps the change with empty values.
  ASSERT_EQ(Log->ModifyLog(false).Commands().size(), 1u);
  EXPECT_EQ(Log->ModifyLog(false).Commands()[0]->GetSide(), kSideB);
  EXPECT_EQ(Log->ModifyLog(false).Commands()[0]->GetToValue(), "");
  EXPECT_TRUE(Log->HasPendingModifications());
  // The comparison model's change "c" is in neither modify log, so three logged changes give two
  // pending commands.
  EXPECT_EQ(Log->GetPendingModifyCommands().size(), 2u);

  Log->MarkModifyLogSaved(true);
  EXPECT_TRUE(Log->IsModifyLogUnchanged(true));
  Log->Undo();
  Log->Undo();
  // B's log is back where it started.
  EXPECT_TRUE(Log->IsModifyLogUnchanged(false));
  // The first undo took back "c" and the second B's change. A's change is still applied but was
  // marked saved, so nothing is pending.
  EXPECT_FALSE(Log->HasPendingModifications());
  Log->Undo();
  EXPECT_EQ(Log->ModifyLog(true).LowerPos(), 0);
  // Undoing A's change moves its log from the saved position back to 0, and a move below the saved
  // point counts as a change too.
  EXPECT_FALSE(Log->IsModifyLogUnchanged(true));

  // The side's file: one revert command; applying leaves the model as it is.
  const std::string path = testing::TempDir() + "side_a.modify";
  const std::string before = zeb::test::Digest(*Models[kSourceA]);
  EXPECT_FALSE(Log->SaveModifyLog(true, path, true));
  EXPECT_EQ(zeb::test::Digest(*Models[kSourceA]), before);
  const std::string bytes = base::ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 12u);
  // The length is passed explicitly because the text begins with a zero byte, at which a plain C
  // string would end.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\0\1\0\0\0", 8));
  std::filesystem::remove(path);

  // The temporary model files are in a folder of this process, not in the shared one.
  const std::string temp = TVPQExtCommangLog::TempModelFile(true);
  EXPECT_EQ(base::ExtractFileName(temp), kTempModelFileA);
  EXPECT_NE(base::ExtractFilePath(temp), base::IncludeTrailingPathDelimiter(base::GetTempPath()));
  const auto perms = std::filesystem::status(base::ExtractFilePath(temp)).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  // A claimed work folder: a start after a crash clears it, a live one is left alone.
  EXPECT_TRUE(orva::ORVAWorkFolders::IsHeld(base::ExtractFilePath(temp)));

  // Clear empties the history, every log and both modify logs.
  Log->Redo();
  Log->Clear();
  EXPECT_EQ(SourcesText(), "@0");
  EXPECT_FALSE(Log->HasPendingModifications());
  EXPECT_TRUE(Log->ModifyLog(true).Commands().empty());
  for (int source : {kSourceA, kSourceB}) EXPECT_FALSE(SideLog(source)->CanUndo());
}

TEST_F(CombinedLog, ClearSourceDropsOneSide) {
  Change(kSourceA, "a1");
  Change(kSourceCompare, "c");
  Change(kSourceA, "a2");
  Change(kSourceB, "b");
  Log->Undo();
  ASSERT_EQ(SourcesText(), "1012@3");
  Log->ClearSource(true);
  // Both A entries lie before position 3, so dropping them moves the position back by two, to 1.
  // The undone B entry stays redoable.
  EXPECT_EQ(SourcesText(), "02@1");
  EXPECT_FALSE(SideLog(kSourceA)->CanUndo());
  EXPECT_TRUE(Log->ModifyLog(true).Commands().empty());
  EXPECT_EQ(Log->ModifyLog(false).Commands().size(), 1u);
  Log->Redo();
  // Clearing A's history leaves its two rows in place. Redoing B gives 121, and the two undos
  // after it pass over A and end at 020.
  EXPECT_EQ(Counts(), "121");
  Log->Undo();
  Log->Undo();
  EXPECT_EQ(Counts(), "020");
}

TEST_F(CombinedLog, UndoToKeepsTheHistoryInStep) {
  Change(kSourceA, "a");
  Change(kSourceCompare, "c1");
  // This is the comparison model's own position, unlike Position(), which counts the entries of
  // all sources.
  const std::uint32_t afterC1 = Log->GetPosition();
  Log->Commit();
  Change(kSourceB, "b");
  Change(kSourceCompare, "c2");
  EXPECT_TRUE(Log->GetModified());

  Log->UndoToSaved();
  EXPECT_EQ(Log->GetPosition(), afterC1);
  // Only c2 is undone. B's change was made after the commit but before c2, so it stays applied and
  // the combined position is 3.
  EXPECT_EQ(SourcesText(), "1020@3");
  EXPECT_EQ(Counts(), "111");
  Log->UndoToPosition(0);
  // The comparison model's first command is undone with everything made after it.
  EXPECT_EQ(SourcesText(), "1020@1");
  EXPECT_EQ(Counts(), "010");
  while (Log->CanRedo()) Log->Redo();
  EXPECT_EQ(Counts(), "211");
}

// Random changes over the three models, with undos and redos in between.
TEST_F(CombinedLog, RandomSequencesUndoAndRedoEveryModel) {
  // The fixed seed makes a failing sequence repeatable.
  std::mt19937 random(36);
  for (int round = 0; round < 5; ++round) {
    Log->Clear();
    std::string first[3], last[3];
    // Rows from earlier rounds stay in the models, since Clear empties only the history; each
    // round therefore takes its own starting digests.
    for (int s = 0; s < 3; ++s) first[s] = zeb::test::Digest(*Models[s]);
    for (int step = 0; step < 60; ++step) {
      const int action = static_cast<int>(random() % 6);
      const int source = static_cast<int>(random() % 3);
      auto table = Models[source]->FindTable("DB", "T");
      if (action == 0 && Log->CanUndo()) {
        Log->Undo();
      } else if (action == 1 && Log->CanRedo()) {
        Log->Redo();
      } else if (action == 2 && table->Count() > 0) {
        table->Item(static_cast<int>(random() % table->Count()))->Delete();
        Log->LogCommand(source, "del", "");
      } else if (action == 3 && table->Count() > 0) {
        table->Item(static_cast<int>(random() % table->Count()))
            ->SetAsString("Name", std::to_string(step));
        Log->LogCommand(source, "set", "");
      } else {
        // Actions 4 and 5 add a row, and so does any other action whose condition fails, such as
        // an undo with an empty history.
        Change(source, "r" + std::to_string(step));
      }
    }
    while (Log->CanRedo()) Log->Redo();
    // Logging after an undo drops the redoable entries, so far fewer than 60 may remain; this
    // makes sure the round still tests a history of some length.
    EXPECT_GT(Log->Sources().size(), 20u);
    for (int s = 0; s < 3; ++s) last[s] = zeb::test::Digest(*Models[s]);
    while (Log->CanUndo()) Log->Undo();
    for (int s = 0; s < 3; ++s) EXPECT_EQ(zeb::test::Digest(*Models[s]), first[s]) << round << s;
    EXPECT_FALSE(Log->HasPendingModifications());
    while (Log->CanRedo()) Log->Redo();
    for (int s = 0; s < 3; ++s) EXPECT_EQ(zeb::test::Digest(*Models[s]), last[s]) << round << s;
  }
}

}  // namespace
}  // namespace vpq
