/*
 * Checks a log of undoable commands that remembers a save point, and the parser that turns command
 * captions into display texts. A fake command tracing its undos and redos pins the positions, the
 * exact saved bytes and the order of restoring. A real model then shows that applying and
 * restoring the log end in the expected data. The log only keeps count: a caller undoes or redoes
 * the command itself and reports it through Undone or Redone.
 */
#include "compare/quick_modify_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_utils.h"
#include "base/stream.h"
#include "engine/command.h"
#include "engine/engine_fixture.h"

namespace vpq {
namespace {

// A command whose data is its type and one marker byte; undo and redo are written to a trace.
class TMarkedCommand : public zeb::IZEBCommand {
 public:
  // The trace is borrowed, so the string must outlive the command. Markers must stay within 0 to
  // 9, since Undo and Redo write them as one digit.
  TMarkedCommand(char marker, std::string* trace) : FMarker(marker), FTrace(trace) {}
  void Undo() override { *FTrace += std::string("-") + char('0' + FMarker); }
  void Redo() override { *FTrace += std::string("+") + char('0' + FMarker); }
  std::uint16_t Type() const override { return 0x0201; }
  const std::string& Caption() const override { return FCaption; }
  void SetCaption(const std::string& caption) override { FCaption = caption; }
  // Remark shares the caption's text, and SetRemark drops what it is given.
  const std::string& Remark() const override { return FCaption; }
  void SetRemark(const std::string&) override {}
  std::int32_t Kind() const override { return 0; }
  void SetKind(std::int32_t) override {}
  int ChangeCount() const override { return 1; }
  void LoadFromStream(base::TStream&, std::uint8_t) override {}
  void SaveToStream(base::TStream& stream, std::uint8_t) const override {
    // The first two bytes are Type's 0x0201, low byte first; the marker then tells the commands
    // apart in the saved bytes.
    const char bytes[] = {0x01, 0x02, FMarker};
    stream.WriteBuffer(bytes, sizeof(bytes));
  }

 private:
  char FMarker;
  std::string* FTrace;
  std::string FCaption;
};

std::shared_ptr<TORVAModifyCommand> Marked(char marker, std::string* trace) {
  // The texts go in as operation, object, new value, old value. Only marker 5 has a new value, so
  // just one saved entry holds a text that is not empty.
  return std::make_shared<TORVAModifyCommand>(kSideA, "", "", marker == 5 ? "墙" : "", "",
                                              std::make_shared<TMarkedCommand>(marker, trace));
}

// Taking ints lets values above 127, such as 0xC7, be listed without a narrowing error; appending
// one by one keeps the zero bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(QuickModifyLog, SaveAtFiveUndoTwoAddOne) {
  std::string trace;
  TORVAPQQuickModifyLog log;
  for (char i = 0; i < 5; ++i) log.Add(Marked(i, &trace));
  log.MarkSaved();
  // Undone moves the position without running the command: the trace below holds nothing from
  // these two calls.
  log.Undone();
  log.Undone();
  log.Add(Marked(5, &trace));
  // The two undone commands lie below the save point, so they stay to be reverted: 5 saved and 1
  // new make 6, with the lower position at 5 - 2 = 3.
  EXPECT_EQ(log.Count(), 6);
  EXPECT_EQ(log.SavedPos(), 5);
  EXPECT_EQ(log.LowerPos(), 3);
  EXPECT_TRUE(log.HasPending());
  EXPECT_FALSE(log.IsUnchanged());

  const std::string zeros5 = std::string(20, '\0');
  // An entry's third byte is its direction, 0 to revert and 1 to apply. Then come the data length
  // (3), the data and five texts, each with a four-byte length, so five empty ones make 20 zeros.
  // Reverts run from the newest back.
  const std::string expected =
      Bytes({0, 0, 0, 0, 2, 0, 0, 0}) +                              // header, N1
      Bytes({1, 1, 0, 3, 0, 0, 0, 1, 2, 4}) + zeros5 +               // command 4, revert
      Bytes({1, 1, 0, 3, 0, 0, 0, 1, 2, 3}) + zeros5 +               // command 3, revert
      Bytes({1, 0, 0, 0}) +                                          // N2
      Bytes({1, 1, 1, 3, 0, 0, 0, 1, 2, 5}) + Bytes({0, 0, 0, 0}) +  // command 5, apply
      Bytes({2, 0, 0, 0, 0xC7, 0xBD}) + std::string(12, '\0');       // new value "墙"
  EXPECT_EQ(log.SaveToBytes(), expected);

  const std::string path = testing::TempDir() + "quick_modify.log";
  log.SaveToFile(path);
  EXPECT_EQ(base::ReadFileBytes(path), expected);
  std::filesystem::remove(path);

  // Pending work in the same order, each in its direction.
  std::string order;
  for (const auto& command : log.GetPending())
    order += std::to_string(command->GetDirection()) + ":" + command->GetToValue() + ";";
  EXPECT_EQ(order, "0:;0:;1:墙;");

  // Back to the saved state: the new command undone, the two undone saved ones redone.
  log.RestoreSaved();
  EXPECT_EQ(trace, "-5+3+4");

  // Undoing the new command leaves the revert block; adding again replaces it.
  log.Undone();
  EXPECT_EQ(log.LowerPos(), 3);
  log.Add(Marked(6, &trace));
  EXPECT_EQ(log.Commands().size(), 6u);
  EXPECT_EQ(log.Count(), 6);
}

TEST(QuickModifyLog, PositionsFollowUndoAndRedo) {
  std::string trace;
  TORVAPQQuickModifyLog log;
  // An empty log still writes its four header bytes and two zero counts, 12 bytes in all.
  EXPECT_EQ(log.SaveToBytes(), std::string(12, '\0'));
  EXPECT_TRUE(log.AllApplied());
  EXPECT_FALSE(log.HasPending());

  for (char i = 0; i < 3; ++i) log.Add(Marked(i, &trace));
  log.MarkSaved();
  // Below the save point and back: nothing pending.
  log.Undone();
  log.Undone();
  EXPECT_EQ(log.LowerPos(), 1);
  EXPECT_TRUE(log.HasPending());
  log.Redone();
  log.Redone();
  EXPECT_EQ(log.LowerPos(), log.SavedPos());
  EXPECT_FALSE(log.HasPending());
  EXPECT_TRUE(log.IsUnchanged());
  // AllApplied is not the opposite of HasPending: here both are false, while for the empty log
  // above AllApplied is true.
  EXPECT_FALSE(log.AllApplied());

  log.Clear();
  EXPECT_EQ(log.Count() + log.SavedPos() + log.LowerPos(), 0);
  EXPECT_TRUE(log.Commands().empty());
}

TEST(QuickModifyLog, CommandSurvivesItsStreamAndApplyKeepsTheModel) {
  auto model = zeb::test::Engine()->CreateModel(true);
  auto& schema = *model->CreateDatabase("DB")->CreateTable("T")->Schema();
  zeb::test::AddKeyed(schema);
  zeb::test::AddData(schema, "Name", zeb::TZEBDataType::dtString);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("DB", "T");
  TORVAPQQuickModifyLog log;
  auto change = [&](const std::string& name) {
    auto row = table->NewRecord();
    row->SetAsString("Name", name);
    table->Append(row);
    // The engine's command for the append just made is taken at once, so each log entry holds one
    // row's change.
    log.Add(std::make_shared<TORVAModifyCommand>(kSideB, "操作", "对象", name, "旧",
                                                 model->TakePendingCommand()));
  };
  change("甲");
  change("乙");
  log.MarkSaved();
  const std::string saved = zeb::test::Digest(*model);
  // The model is undone first and the log told after; skipping either would leave the positions
  // and the data apart.
  log.Commands()[1]->GetCommand()->Undo();
  log.Undone();
  change("丙");
  const std::string current = zeb::test::Digest(*model);

  // Applying reverts and reapplies from the saved state: the model ends where it was.
  log.Apply(*model, nullptr);
  EXPECT_EQ(zeb::test::Digest(*model), current);

  base::TMemoryStream stream;
  // Index 2 is "丙", because the undone "乙" keeps its place at index 1.
  log.Commands()[2]->SaveToStream(stream);
  stream.Seek(0, base::TSeekOrigin::Begin);
  // Built with the other side and empty texts, so the values checked below can only come from the
  // stream.
  TORVAModifyCommand loaded(kSideA, "", "", "", "", nullptr);
  loaded.LoadFromStream(*model, stream);
  EXPECT_EQ(loaded.GetSide(), kSideB);
  EXPECT_EQ(loaded.GetToValue(), "丙");
  EXPECT_EQ(loaded.GetFromValue(), "旧");
  EXPECT_EQ(loaded.GetObjectText(), "对象");
  EXPECT_EQ(loaded.GetOperationText(), "操作");
  // The loaded command works on the live model: undoing "丙" leaves only "甲". The redo must follow,
  // as RestoreSaved later starts from the current state.
  loaded.GetCommand()->Undo();
  EXPECT_EQ(table->Count(), 1);
  loaded.GetCommand()->Redo();
  EXPECT_EQ(zeb::test::Digest(*model), current);

  log.RestoreSaved();
  EXPECT_EQ(zeb::test::Digest(*model), saved);

  // Command data too short to hold its type is refused.
  base::TMemoryStream bad(Bytes({1, 1, 1, 1, 0, 0, 0, 7}));
  EXPECT_THROW(loaded.LoadFromStream(*model, bad), std::exception);
}

TEST(CommandLogParser, CaptionsGiveTheTexts) {
  struct TCase {
    const char* Caption;
    bool IsField;
    const char* Object;
    const char* Operation;
    const char* OldValue;
    const char* NewValue;
  };
  // One bracket names a field, two a field within another, three a field with its old and new
  // values. Missing values show as "-", and an empty second <> drops the 【】 prefix.
  const TCase cases[] = {
      {"修改<墙 Q1>X<内墙>属性[厚度][200][240]>尾", true, "墙 Q1", "【内墙】修改了“厚度”字段",
       "200", "240"},
      {"修改<墙 Q1><内墙>属性[厚度]", true, "墙 Q1", "【内墙】修改了“厚度”字段", "-", "-"},
      {"修改<墙 Q1><内墙>属性[截面][宽度]", true, "墙 Q1", "【内墙】修改了“截面的宽度”字段", "-",
       "-"},
      {"修改<墙 Q1><内墙>执行旋转", false, "墙 Q1", "【内墙】做了“旋转”操作", "-", "-"},
      {"修改<墙 Q1><>属性[厚度]", true, "墙 Q1", "修改了“厚度”字段", "-", "-"},
      {"修改<墙 Q1><>执行旋转", false, "墙 Q1", "做了“旋转”操作", "-", "-"},
      // Four brackets are none of the known forms: neither a field nor an operation name.
      {"修改<梁><>[a][b][c][d]", false, "梁", "做了“”操作", "-", "-"},
  };
  for (const auto& c : cases) {
    std::string trace;
    TMarkedCommand marked(0, &trace);
    marked.SetCaption(c.Caption);
    EXPECT_EQ(TVPQCommandLogParser::ParseCaption(c.Caption).IsField, c.IsField) << c.Caption;
    const TCommandLogInfo info = TVPQCommandLogParser::FormatLogInfo(marked);
    EXPECT_EQ(info.Object, c.Object) << c.Caption;
    EXPECT_EQ(info.Operation, c.Operation) << c.Caption;
    EXPECT_EQ(info.OldValue, c.OldValue) << c.Caption;
    EXPECT_EQ(info.NewValue, c.NewValue) << c.Caption;
  }
  for (const char* bad : {"", "修改<墙"})
    EXPECT_THROW(TVPQCommandLogParser::ParseCaption(bad), base::Exception) << bad;

  // Filling: only a command without values; the values land by direction.
  std::string trace;
  auto inner = std::make_shared<TMarkedCommand>(0, &trace);
  inner->SetCaption(cases[0].Caption);
  TORVAModifyCommand empty(kSideA, "", "", "", "", inner);
  TVPQCommandLogParser::FillModifyCommand(empty);
  EXPECT_EQ(empty.GetFromValue(), "200");
  EXPECT_EQ(empty.GetToValue(), "240");
  EXPECT_EQ(empty.GetObjectText(), "墙 Q1");
  EXPECT_EQ(empty.GetOperationText(), "【内墙】修改了“厚度”字段");
  // Its new value alone counts as having values, so the texts stay although the inner caption
  // could be parsed.
  TORVAModifyCommand filled(kSideA, "op", "obj", "new", "", inner);
  TVPQCommandLogParser::FillModifyCommand(filled);
  EXPECT_EQ(filled.GetOperationText(), "op");
  // Reverting swaps the two values: "new" becomes the one changed from, and the empty old value
  // the one changed to.
  filled.SetDirection(kRevert);
  EXPECT_EQ(filled.GetToValue(), "");
  EXPECT_EQ(filled.GetFromValue(), "new");
}

}  // namespace
}  // namespace vpq
