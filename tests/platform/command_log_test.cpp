/*
 * Drives the command log, which records undoable commands in a stream or file, with a tiny model
 * and a stream that can be told to fail. A script of one-letter steps runs against the harness;
 * the tests then compare the model's digest, the three header fields and the undo and redo lists.
 * The rule behind most tests is that the stored position and the model stay in step. A command is
 * applied to the model first and appended after that, and a reopened log needs the model file of
 * the last save before Replay.
 */
#include "platform/command_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/stream.h"
#include "base/test_temp_folder.h"
#include "engine/command.h"
#include "platform/zeb_exception.h"

namespace zeb {
namespace {

constexpr std::uint16_t kTestType = 7;
// MakeTestCommand refuses this type, so a record of it can be logged but not turned back into a
// command.
constexpr std::uint16_t kUnknownType = 99;
constexpr int kSlots = 3;  // few, so that later commands build on earlier ones

// The model the test commands change: a few numbered slots.
struct TTestModel {
  std::vector<std::int64_t> Slots = std::vector<std::int64_t>(kSlots, 0);
  std::uint64_t Digest() const {
    std::uint64_t hash = 1469598103934665603ull;
    // The multiplication after each xor makes the order count, so the same values in other slots
    // give another digest.
    for (std::int64_t v : Slots) hash = (hash ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
    return hash;
  }
};

// Sets one slot from one value to another. Like an engine command, it refuses to apply to a
// model that is not in the state it was made on, and then leaves the model as it was.
class TTestCommand : public IZEBCommand {
 public:
  // Makes an empty command for LoadFromStream to fill; until then it would change slot 0 from 0 to
  // 0.
  TTestCommand(TTestModel* model, std::uint16_t type = kTestType) : FModel(model), FType(type) {}
  // The old value is read from the model here, so a command must be made before it is applied and
  // on the very state it will be applied to.
  TTestCommand(TTestModel* model, std::int32_t slot, std::int64_t after, std::string caption,
               std::string remark)
      : FModel(model),
        FType(kTestType),
        FSlot(slot),
        FBefore(model->Slots[slot]),
        FAfter(after),
        FCaption(std::move(caption)),
        FRemark(std::move(remark)) {}

  // Undo and Redo are the same change with its ends swapped, so both check the state they start
  // from.
  void Undo() override { Apply(FAfter, FBefore); }
  void Redo() override { Apply(FBefore, FAfter); }
  std::uint16_t Type() const override { return FType; }
  const std::string& Caption() const override { return FCaption; }
  void SetCaption(const std::string& caption) override { FCaption = caption; }
  const std::string& Remark() const override { return FRemark; }
  void SetRemark(const std::string& remark) override { FRemark = remark; }
  std::int32_t Kind() const override { return 0; }
  void SetKind(std::int32_t) override {}
  int ChangeCount() const override { return 1; }

  // The type goes first, and LoadFromStream does not read it: by then the log has taken it from
  // the stream to choose the command. The fields must keep the order used there, and their sizes
  // are what kRecord adds up.
  void SaveToStream(base::TStream& stream, std::uint8_t) const override {
    base::TBinaryWriter writer(stream);
    writer.WriteUInt16(FType);
    writer.WriteInt32(FSlot);
    writer.WriteInt64(FBefore);
    writer.WriteInt64(FAfter);
    writer.WriteString(FCaption);
    writer.WriteString(FRemark);
  }
  void LoadFromStream(base::TStream& stream, std::uint8_t) override {
    base::TBinaryReader reader(stream);
    FSlot = reader.ReadInt32();
    FBefore = reader.ReadInt64();
    FAfter = reader.ReadInt64();
    FCaption = reader.ReadString();
    FRemark = reader.ReadString();
  }

 private:
  void Apply(std::int64_t from, std::int64_t to) {
    // The check comes before the assignment, so a refused command has changed nothing.
    if (FModel->Slots.at(FSlot) != from)
      throw EZEBException("model is not in the command's state", 1);
    FModel->Slots[FSlot] = to;
  }

  // Not owned; the model must outlive its commands.
  TTestModel* FModel;
  std::uint16_t FType;
  std::int32_t FSlot = 0;
  std::int64_t FBefore = 0;
  std::int64_t FAfter = 0;
  std::string FCaption;
  std::string FRemark;
};

std::shared_ptr<IZEBCommand> MakeTestCommand(TTestModel& model, std::uint16_t type) {
  if (type != kTestType) throw EZEBException("unknown command type", 2);
  return std::make_shared<TTestCommand>(&model);
}

// A stream in memory that can fail its Nth write (SetSize counts as a write) or Nth sync,
// as a crash (that and every later write or sync fail) or once. A failing write keeps what a
// disk keeps of it: the part before the first sector boundary it crosses, nothing when it
// lies within one sector.
enum class TFail { None, Write, Sync };

class TFaultStream : public base::TStream {
 public:
  explicit TFaultStream(std::string bytes = {}) : FData(std::move(bytes)) {}

  // Counting restarts here, so nth is 1 for the first write or sync after this call. With
  // TFail::None nothing fails and the call merely zeroes the counters.
  void FailAt(TFail kind, int nth, bool crash) {
    FKind = kind;
    FNth = nth;
    FCrash = crash;
    FDead = false;
    FWrites = FSyncs = 0;
  }
  int Writes() const { return FWrites; }
  int Syncs() const { return FSyncs; }
  const std::string& Bytes() const { return FData; }

  // Reading at or past the end gives 0 bytes, and a read that reaches over the end is shortened.
  std::size_t Read(void* buffer, std::size_t count) override {
    if (FPosition >= static_cast<std::int64_t>(FData.size())) return 0;
    count = std::min(count, FData.size() - static_cast<std::size_t>(FPosition));
    std::memcpy(buffer, FData.data() + FPosition, count);
    FPosition += static_cast<std::int64_t>(count);
    return count;
  }
  std::size_t Write(const void* buffer, std::size_t count) override {
    std::size_t keep = count;
    if (Failing(TFail::Write, ++FWrites)) {
      // At position 500 a write of 46 bytes has 12 bytes up to the boundary at 512 and keeps those
      // 12. A write of 10 bytes there, or of exactly 12, does not cross it and keeps nothing.
      const std::size_t toBoundary = 512 - static_cast<std::size_t>(FPosition % 512);
      keep = count > toBoundary ? toBoundary : 0;
      Store(buffer, keep);
      throw base::EWriteError("injected write failure");
    }
    Store(buffer, keep);
    return count;
  }
  std::int64_t Seek(std::int64_t offset, base::TSeekOrigin origin) override {
    const std::int64_t from = origin == base::TSeekOrigin::Begin     ? 0
                              : origin == base::TSeekOrigin::Current ? FPosition
                                                                     : Size();
    // Not checked against the size: a position past the end is allowed, and the next Store fills
    // the gap with zeros.
    FPosition = from + offset;
    return FPosition;
  }
  std::int64_t Position() const override { return FPosition; }
  std::int64_t Size() const override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t size) override {
    if (Failing(TFail::Write, ++FWrites)) throw base::EWriteError("injected write failure");
    FData.resize(static_cast<std::size_t>(size));
    // Cutting the data pulls the position back to the new end; growing leaves it alone.
    FPosition = std::min(FPosition, size);
  }
  // Written bytes are in FData already, so a failing sync loses none of them; it only raises the
  // error the log has to deal with.
  void Sync() {
    if (Failing(TFail::Sync, ++FSyncs)) throw base::EStreamError("injected sync failure");
  }

 private:
  // A single failure does not come back because the counter moves past FNth. A crash sets FDead,
  // after which writes and syncs fail alike, whichever kind was planned.
  bool Failing(TFail kind, int n) {
    if (FDead || (FKind == kind && n == FNth)) {
      if (FCrash) FDead = true;
      return true;
    }
    return false;
  }
  void Store(const void* buffer, std::size_t count) {
    const auto end = static_cast<std::size_t>(FPosition) + count;
    if (FData.size() < end) FData.resize(end);
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition = static_cast<std::int64_t>(end);
  }

  std::string FData;
  std::int64_t FPosition = 0;
  TFail FKind = TFail::None;
  int FNth = 0;
  bool FCrash = false;
  bool FDead = false;
  int FWrites = 0;
  int FSyncs = 0;
};

class TTestLog : public TZEBCustomCommandLog {
 public:
  // The base constructor runs before these references are bound, and virtual calls made in it do
  // not reach this class. Opening a log can therefore not depend on CreateCommand or Flush below.
  TTestLog(TFaultStream& stream, TTestModel& model)
      : TZEBCustomCommandLog(stream, nullptr), FFaultStream(stream), FTestModel(model) {}

 protected:
  std::shared_ptr<IZEBCommand> CreateCommand(std::uint16_t type) override {
    return MakeTestCommand(FTestModel, type);
  }
  // Sends the log's flushes to the stream, where they are counted and can be made to fail.
  void Flush() override { FFaultStream.Sync(); }

 private:
  TFaultStream& FFaultStream;
  TTestModel& FTestModel;
};

class TTestFileLog : public TZEBFileCommandLog {
 public:
  TTestFileLog(const std::string& fileName, TTestModel& model)
      : TZEBFileCommandLog(fileName, nullptr), FTestModel(model) {}

 protected:
  std::shared_ptr<IZEBCommand> CreateCommand(std::uint16_t type) override {
    return MakeTestCommand(FTestModel, type);
  }

 private:
  TTestModel& FTestModel;
};

// Takes ints so that the expected layouts can be written as plain numbers; values above 127 are
// cut down to a byte.
std::string LogBytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Little-endian, taken from the highest byte down: 52, 0, 0, 0 gives 52. The cast to an unsigned
// byte keeps a value such as 0xF0 from spreading its sign over the result.
std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

void PutU32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Saved position, current position, undone length.
std::array<std::uint32_t, 3> HeaderOf(const std::string& bytes) {
  return {U32At(bytes, 0), U32At(bytes, 4), U32At(bytes, 8)};
}

std::vector<std::string> UndoList(IZEBCommandLog& log) {
  std::vector<std::string> list;
  // The limit is above what a test can log; the longest run makes at most 400 commands.
  log.GetUndoList(1000, list);
  return list;
}

std::vector<std::string> RedoList(IZEBCommandLog& log) {
  std::vector<std::string> list;
  log.GetRedoList(1000, list);
  return list;
}

// Every test command's record: payload 2 + 4 + 8 + 8 + (4 + 4) + (4 + 4), framed by 8.
constexpr std::uint32_t kRecord = 46;
// The position after that many records: Pos(0) is 12, Pos(1) is 58, Pos(2) is 104. It holds only
// while captions and remarks are four characters long.
constexpr std::uint32_t Pos(std::uint32_t records) {
  return kCommandLogHeaderSize + records * kRecord;
}

// A model with its log over a fault stream, driven by scripts: a append (a new command),
// u undo, r redo, s save (write the model file, then Commit), c save and Clear, o close and
// reopen (reload the model file, open the log, Replay).
struct THarness {
  // The order of these members matters: ModelFile copies the model's slots, and the log refers to
  // the stream and the model, so it has to be made last and destroyed first.
  TFaultStream Stream;
  TTestModel Model;
  std::vector<std::int64_t> ModelFile = Model.Slots;
  std::unique_ptr<TTestLog> Log = std::make_unique<TTestLog>(Stream, Model);
  // Keeps counting over reopening and clearing, so captions stay unique within one harness.
  int Next = 1;

  // Fixed width keeps the records equally long: 4 becomes 1004, loses its first digit and gives
  // "u004". Numbers repeat from 1000 on.
  std::string CaptionOf(int n) const { return "u" + std::to_string(1000 + n).substr(1); }

  void Append() {
    // The number is used up even when the append fails, so a retry is a different command.
    const int n = Next++;
    auto command = std::make_shared<TTestCommand>(&Model, n % kSlots, n, CaptionOf(n),
                                                  "r" + CaptionOf(n).substr(1));
    // The log takes commands that are already done, so the model changes first.
    command->Redo();
    try {
      Log->AppendCommand(command);
    } catch (...) {
      command->Undo();  // not logged: the caller takes it back
      throw;
    }
  }
  void Reopen() {
    // Taken while the log is still open, so that nothing its destructor might do can reach the
    // reopened stream.
    const std::string bytes = Stream.Bytes();
    Log.reset();
    // The new stream also drops the failure plan and the counters. It is assigned in place, after
    // the old log is gone.
    Stream = TFaultStream(bytes);
    Model.Slots = ModelFile;
    Log = std::make_unique<TTestLog>(Stream, Model);
    // The model now stands at the last save; Replay undoes or redoes from there to the stored
    // current position.
    Log->Replay();
  }
  void Step(char op) {
    switch (op) {
      case 'a':
        Append();
        break;
      case 'u':
        Log->Undo();
        break;
      case 'r':
        Log->Redo();
        break;
      case 's':
        // The model file is written before the log hears of it. If Commit throws, ModelFile
        // already holds the new state, and the tests with a single failure go on from there.
        ModelFile = Model.Slots;
        Log->Commit();
        break;
      case 'c':
        ModelFile = Model.Slots;
        Log->Clear();
        break;
      case 'o':
        Reopen();
        break;
      // Other characters do nothing, so the blanks in scripts are mere separators.
      default:
        break;
    }
  }
  void Run(std::string_view script) {
    for (char op : script) Step(op);
  }
};

// Hands back the exception so that its text and number can be checked. When none is thrown the
// test is marked as failed and an empty one is returned; exceptions of another type pass through.
template <class F>
EZEBException RaisedBy(F&& f) {
  try {
    f();
  } catch (const EZEBException& e) {
    return e;
  }
  ADD_FAILURE() << "no EZEBException";
  return EZEBException("", 0);
}

// ---- Bytes ----

TEST(CommandLogBytes, NewLogAndOneRecordAreWrittenAsLaidOut) {
  const std::string emptyLog = LogBytes({12, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0});
  // The payload is 2 + 4 + 8 + 8 + 5 + 5 = 32 bytes. With its length before and after it the
  // record takes 40, and 12 + 40 gives the current position 52.
  const std::string oneRecord = LogBytes({
      12, 0, 0, 0, 52,  0, 0, 0, 0, 0, 0, 0,  // saved 12, current 52, no undone block
      32, 0, 0, 0,                            // n
      7,  0,                                  // type
      1,  0, 0, 0,                            // slot 1
      0,  0, 0, 0, 0,   0, 0, 0,              // from 0
      5,  0, 0, 0, 0,   0, 0, 0,              // to 5
      1,  0, 0, 0, 'u',                       // undo caption
      1,  0, 0, 0, 'r',                       // redo caption
      32, 0, 0, 0,                            // n again
  });

  TFaultStream stream;
  TTestModel model;
  TTestLog log(stream, model);
  EXPECT_EQ(stream.Bytes(), emptyLog);
  auto command = std::make_shared<TTestCommand>(&model, 1, 5, "u", "r");
  command->Redo();
  log.AppendCommand(command);
  EXPECT_EQ(stream.Bytes(), oneRecord);

  // The same bytes, made by hand, read back.
  TFaultStream fixture(oneRecord);
  TTestModel reloaded;
  // Set by hand because Replay is not called here: the model must already be in the state the
  // current position 52 stands for.
  reloaded.Slots[1] = 5;
  TTestLog reopened(fixture, reloaded);
  EXPECT_EQ(reopened.GetPosition(), 52u);
  EXPECT_TRUE(reopened.GetModified());
  EXPECT_EQ(UndoList(reopened), std::vector<std::string>{"u"});
  EXPECT_EQ(reopened.Undo(), kTestType);
  EXPECT_EQ(reloaded.Slots[1], 0);
  // Undo moves the current position back to 12 and leaves the record in the stream, where Redo
  // finds it.
  EXPECT_EQ(HeaderOf(fixture.Bytes()), (std::array<std::uint32_t, 3>{12, 12, 0}));
  EXPECT_EQ(RedoList(reopened), std::vector<std::string>{"r"});
}

TEST(CommandLog, EmptyLogHasNothingToDo) {
  THarness h;
  TTestLog& log = *h.Log;
  EXPECT_TRUE(log.IsEmpty());
  EXPECT_FALSE(log.CanUndo());
  EXPECT_FALSE(log.CanRedo());
  EXPECT_FALSE(log.GetModified());
  // Minus one says there was nothing to undo or redo; otherwise the command's type is returned.
  EXPECT_EQ(log.Undo(), -1);
  EXPECT_EQ(log.Redo(), -1);
  // A target after the current position is no error and changes nothing.
  log.UndoToPosition(5000);
  log.UndoToSaved();
  log.AppendCommand(nullptr);
  EXPECT_EQ(UndoList(log).size() + RedoList(log).size(), 0u);
  EXPECT_EQ(h.Stream.Bytes(), LogBytes({12, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- Positions and the undone block ----

TEST(CommandLog, NewCommandAfterUndoDropsTheRedoTail) {
  THarness h;
  // Two undos bring the current position to Pos(1). Nothing was saved, so the fourth command
  // overwrites the second record and the stream is cut behind it, at Pos(2).
  h.Run("aaa uu a");
  EXPECT_EQ(h.Stream.Size(), Pos(2));
  EXPECT_EQ(HeaderOf(h.Stream.Bytes()), (std::array<std::uint32_t, 3>{12, Pos(2), 0}));
  EXPECT_FALSE(h.Log->CanRedo());
  EXPECT_EQ(UndoList(*h.Log), (std::vector<std::string>{"u004", "u001"}));
}

TEST(CommandLog, UndoneBlockIsSteppedOverAndRemovedByCommit) {
  THarness h;
  h.Run("a");
  const std::uint64_t afterFirst = h.Model.Digest();
  // The save stands at Pos(3) = 150 and the undos go back to Pos(1) = 58. The saved model file
  // still contains those two commands, so their records must survive: the new one is written at
  // 150 and ends at 196, with an undone length of 150 - 58 = 92.
  h.Run("aa s uu a");
  const std::uint64_t afterNew = h.Model.Digest();
  // The two undone records stay as the block; the new one follows the saved position.
  EXPECT_EQ(HeaderOf(h.Stream.Bytes()),
            (std::array<std::uint32_t, 3>{Pos(3), Pos(4), 2 * kRecord}));
  EXPECT_EQ(h.Stream.Size(), Pos(4));
  EXPECT_FALSE(h.Log->CanRedo());
  EXPECT_TRUE(h.Log->GetModified());
  EXPECT_EQ(UndoList(*h.Log), (std::vector<std::string>{"u004", "u001"}));

  EXPECT_EQ(h.Log->Undo(), kTestType);  // the new command
  // With an undone block, Pos(3) and Pos(1) stand for the same model state: one lies behind the
  // block and the other before it.
  EXPECT_EQ(h.Log->GetPosition(), Pos(3));
  EXPECT_EQ(h.Model.Digest(), afterFirst);
  // The saved file holds the block, the model does not.
  EXPECT_TRUE(h.Log->GetModified());
  EXPECT_EQ(h.Log->Undo(), kTestType);  // steps over the block, undoes the first
  EXPECT_EQ(h.Log->GetPosition(), Pos(0));
  EXPECT_FALSE(h.Log->CanUndo());
  EXPECT_EQ(h.Log->Redo(), kTestType);  // the first again
  EXPECT_EQ(h.Log->GetPosition(), Pos(1));
  EXPECT_EQ(h.Log->Redo(), kTestType);  // steps over the block, the new one again
  EXPECT_EQ(h.Log->GetPosition(), Pos(4));
  EXPECT_EQ(h.Model.Digest(), afterNew);

  // Commit closes the gap by moving the new record from Pos(3) down to Pos(1), so the end goes
  // from 196 to 196 - 92 = 104, which is Pos(2).
  h.Step('s');
  EXPECT_EQ(h.Stream.Size(), Pos(2));
  EXPECT_EQ(HeaderOf(h.Stream.Bytes()), (std::array<std::uint32_t, 3>{Pos(2), Pos(2), 0}));
  EXPECT_FALSE(h.Log->GetModified());
  h.Run("o");
  EXPECT_EQ(h.Model.Digest(), afterNew);
  EXPECT_EQ(UndoList(*h.Log), (std::vector<std::string>{"u004", "u001"}));
}

TEST(CommandLog, ReplayBringsTheSavedModelToTheStoredPosition) {
  struct TCase {
    const char* Name;
    const char* Script;
  };
  // Replay has to work in both directions. "aaaa s uu" undoes two commands from the saved model,
  // "aa s aa" redoes two, and "aaa s uu a" first undoes the two in the block and then redoes the
  // newer one.
  const TCase cases[] = {
      {"two before the saved position", "aaaa s uu"},
      {"two after the saved position", "aa s aa"},
      {"undone block, then a newer command", "aaa s uu a"},
      {"undone block, current before it", "aaa s uu a uu"},
      {"undone block, current at the saved position", "aaa s uu aa u"},
      {"redo tail kept", "aaa s a uu"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THarness h;
    h.Run(c.Script);
    const std::uint64_t digest = h.Model.Digest();
    const std::uint32_t position = h.Log->GetPosition();
    const bool modified = h.Log->GetModified();
    const auto undo = UndoList(*h.Log);
    const auto redo = RedoList(*h.Log);
    h.Run("o");
    EXPECT_EQ(h.Model.Digest(), digest);
    EXPECT_EQ(h.Log->GetPosition(), position);
    EXPECT_EQ(h.Log->GetModified(), modified);
    EXPECT_EQ(UndoList(*h.Log), undo);
    EXPECT_EQ(RedoList(*h.Log), redo);
  }
}

// Random work with reopening in between, checked against a plain undo stack of states.
TEST(CommandLog, RandomSequencesUndoToTheInitialAndRedoToTheFinalState) {
  // Fixed seeds make a failing sequence repeatable.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    THarness h;
    // Entry 0 is the untouched model and entry i the state after i commands; captions runs
    // parallel, with an empty one at 0.
    std::vector<std::uint64_t> states{h.Model.Digest()};
    std::vector<std::string> captions{""};
    std::size_t at = 0;     // index of the model's state in states
    std::size_t saved = 0;  // the state the saved position stands for
    bool block = false;     // the saved file holds commands the model does not
    for (int i = 0; i < 400; ++i) {
      const int roll = static_cast<int>(random() % 100);
      if (roll < 45) {
        // Appending below the saved state gives up commands the saved file contains. With saved 3
        // and at 1, two of them become the block, and the saved position from then on stands for
        // state 1.
        if (at < saved) {
          block = true;
          saved = at;
        }
        // Drops the states that could have been redone, as the new command does in the log.
        states.resize(at + 1);
        captions.resize(at + 1);
        h.Step('a');
        states.push_back(h.Model.Digest());
        // Append has already moved Next on, so the caption belongs to the number before it.
        captions.push_back(h.CaptionOf(h.Next - 1));
        ++at;
      } else if (roll < 70) {
        EXPECT_EQ(h.Log->Undo(), at > 0 ? kTestType : -1);
        if (at > 0) --at;
      } else if (roll < 85) {
        EXPECT_EQ(h.Log->Redo(), at + 1 < states.size() ? kTestType : -1);
        if (at + 1 < states.size()) ++at;
      } else if (roll < 92) {
        h.Step('s');
        saved = at;
        block = false;
      } else {
        h.Step('o');
      }
      ASSERT_EQ(h.Model.Digest(), states[at]) << "step " << i;
      EXPECT_EQ(h.Log->CanUndo(), at > 0);
      EXPECT_EQ(h.Log->CanRedo(), at + 1 < states.size());
      // While a block exists the log counts as modified even at the saved position; only a save
      // ends that.
      EXPECT_EQ(h.Log->GetModified(), block || at != saved);
      if (i % 20 == 0) {
        // Runs backwards from captions[at] to captions[1], newest first, and leaves out the empty
        // entry 0. For at = 2 it gives the second caption and then the first.
        std::vector<std::string> undo(captions.rend() - static_cast<std::ptrdiff_t>(at + 1),
                                      captions.rend() - 1);
        EXPECT_EQ(UndoList(*h.Log), undo);
        EXPECT_EQ(RedoList(*h.Log).size(), states.size() - 1 - at);
      }
    }
    h.Log->UndoToPosition(kCommandLogHeaderSize);
    EXPECT_EQ(h.Model.Digest(), states.front());
    EXPECT_FALSE(h.Log->CanUndo());
    while (h.Log->Redo() != -1) {
    }
    EXPECT_EQ(h.Model.Digest(), states.back());
  }
}

// ---- Damage ----

TEST(CommandLog, DamagedLogIsRefusedAndAnInterruptedAppendIsCut) {
  // Saved 4 records in, an undone block of 2, one newer record undone: positions S - U = Pos(2),
  // S = current = Pos(4), end Pos(5).
  THarness source;
  source.Run("aaaa s uu a u");
  const std::string good = source.Stream.Bytes();
  ASSERT_EQ(HeaderOf(good), (std::array<std::uint32_t, 3>{Pos(4), Pos(4), 2 * kRecord}));
  ASSERT_EQ(good.size(), Pos(5));

  struct TCase {
    const char* Name;
    std::function<void(std::string&)> Damage;
    bool Refused;
    // Read only for logs that open; the refused ones carry a 0.
    std::uint32_t SizeAfterOpen;
  };
  // What the saved state needs cannot be mended, so damage there is refused. Behind the saved
  // position a torn or stray tail is cut off, as an interrupted append leaves one. An undone
  // length of Pos(4) = 196 would start the block at 0, inside the header, and a current position
  // of Pos(3) lies between its ends Pos(2) and Pos(4).
  const TCase cases[] = {
      {"header cut short", [](std::string& b) { b.resize(7); }, true, 0},
      {"cut inside a record before the saved position",
       [](std::string& b) { b.resize(Pos(3) + 5); }, true, 0},
      {"current off a record boundary", [](std::string& b) { PutU32(b, 4, Pos(1) + 4); }, true, 0},
      {"current inside the undone block", [](std::string& b) { PutU32(b, 4, Pos(3)); }, true, 0},
      {"saved position beyond the end", [](std::string& b) { PutU32(b, 0, Pos(6)); }, true, 0},
      {"undone block before the records", [](std::string& b) { PutU32(b, 8, Pos(4)); }, true, 0},
      {"saved position zeroed by an interrupted commit", [](std::string& b) { PutU32(b, 0, 0); },
       true, 0},
      {"trailing length of an early record differs", [](std::string& b) { b[Pos(1) - 4] ^= 0x10; },
       true, 0},
      {"negative record length", [](std::string& b) { PutU32(b, Pos(0), 0xFFFFFFF0u); }, true, 0},
      {"last record torn", [](std::string& b) { b.resize(Pos(5) - 3); }, false, Pos(4)},
      {"zeros after the end", [](std::string& b) { b.append(64, '\0'); }, false, Pos(5)},
      {"half a record after the end", [](std::string& b) { b += b.substr(Pos(0), kRecord / 2); },
       false, Pos(5)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = good;
    c.Damage(bytes);
    TFaultStream stream(bytes);
    TTestModel model;
    if (c.Refused) {
      const EZEBException e = RaisedBy([&] { TTestLog log(stream, model); });
      EXPECT_STREQ(e.what(), kMsgCommandLogDamaged);
      EXPECT_EQ(e.ErrorNumber(), -1);
      continue;
    }
    TTestLog log(stream, model);
    EXPECT_EQ(stream.Size(), c.SizeAfterOpen);
    EXPECT_EQ(log.GetPosition(), Pos(4));
    // The undone fifth record can be redone only if it survived whole; with the torn one the log
    // ends at the current position.
    EXPECT_EQ(log.CanRedo(), c.SizeAfterOpen > Pos(4));
  }
}

TEST(CommandLog, FailedUndoKeepsThePositionInStepWithTheModel) {
  struct TCase {
    const char* Name;
    std::function<void(THarness&)> Break;
    std::function<void(THarness&)> Mend;
  };
  // After "aa" slot 2 holds 2, so with -7 in it the second command refuses to be undone. In the
  // other case the record is logged without trouble, and the failure comes when Undo has to make a
  // command of type 99.
  const TCase cases[] = {
      {"the model is not in the command's state", [](THarness& h) { h.Model.Slots[2] = -7; },
       [](THarness& h) { h.Model.Slots[2] = 2; }},
      {"the command type is unknown",
       [](THarness& h) {
         auto alien = std::make_shared<TTestCommand>(&h.Model, kUnknownType);
         h.Log->AppendCommand(alien);
       },
       [](THarness& h) { h.Log->Clear(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THarness h;
    h.Run("aa");
    c.Break(h);
    // Counts the undo and redo events; a step that failed must not be announced.
    int events = 0;
    h.Log->SetOnUndoRedo([&](TZEBCustomCommandLog&, const std::shared_ptr<IZEBCommand>&,
                             TZEBUndoRedoKind) { ++events; });
    const std::uint32_t position = h.Log->GetPosition();
    const std::string bytes = h.Stream.Bytes();
    const auto slots = h.Model.Slots;
    RaisedBy([&] { h.Log->Undo(); });
    EXPECT_EQ(h.Log->GetPosition(), position);
    EXPECT_EQ(h.Stream.Bytes(), bytes);
    EXPECT_EQ(h.Model.Slots, slots);
    EXPECT_EQ(events, 0);
    c.Mend(h);
    EXPECT_NO_THROW(h.Log->UndoToPosition(kCommandLogHeaderSize));
  }
}

TEST(CommandLog, CommandThatCannotBeReadBackIsNotLogged) {
  // Saves a payload that does not begin with its own type.
  class TLiar : public TTestCommand {
   public:
    using TTestCommand::TTestCommand;
    // The payload still begins with FType, 7, while the command claims 8. The append must notice
    // this before it writes, as the unchanged bytes show.
    std::uint16_t Type() const override { return kTestType + 1; }
  };
  THarness h;
  h.Run("a");
  const std::string bytes = h.Stream.Bytes();
  const EZEBException e =
      RaisedBy([&] { h.Log->AppendCommand(std::make_shared<TLiar>(&h.Model, 0, 9, "x", "y")); });
  EXPECT_STREQ(e.what(), kMsgCommandDataInvalid);
  EXPECT_EQ(h.Stream.Bytes(), bytes);
}

// ---- Failing file layer ----

struct TSnapshot {
  // The model file belongs to the state: it is what a reopened log replays from, and a save
  // changes it without changing the digest.
  std::vector<std::int64_t> ModelFile;
  std::uint64_t Digest;
  std::vector<std::string> Undo;
};

TSnapshot Take(THarness& h) {
  return {h.ModelFile, h.Model.Digest(), UndoList(*h.Log)};
}

// Reopens what survived and answers whether it is one of the two states; the commands it
// can still undo and redo must apply to the states they were made on.
bool ReopensAs(const std::string& bytes, const TSnapshot& state) {
  // A fresh stream over the surviving bytes, without any failure plan.
  TFaultStream stream(bytes);
  TTestModel model;
  model.Slots = state.ModelFile;
  try {
    TTestLog log(stream, model);
    log.Replay();
    if (model.Digest() != state.Digest || UndoList(log) != state.Undo) return false;
    // Going to the far end and then back to the start applies each reachable command in both
    // directions. One that does not fit the model throws, and the answer is false.
    while (log.Redo() != -1) {
    }
    while (log.Undo() != -1) {
    }
    return true;
  } catch (const EZEBException&) {
    return false;
  }
}

TEST(CommandLog, FailingWriteOrSyncLeavesTheOldOrTheNewState) {
  struct TCase {
    const char* Setup;
    char Op;
    bool MayRefuse;  // the operation moves records or empties the log
  };
  const TCase cases[] = {
      {"aa s a", 'a', false},        {"a s aa u", 'a', false},       {"aaa s uu", 'a', false},
      {"aaa s uu a uu", 'a', false}, {"aa s a", 'u', false},         {"aa s a u", 'r', false},
      {"aaa s uu a u", 'u', false},  {"aa s a", 's', false},         {"aaa s uu a", 's', true},
      {"aa s a", 'c', true},         {"aaaaaa s uuuuu", 'a', false}, {"aaa s uu aaa uu", 's', true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Setup) + " then " + c.Op);
    // A first run without failures gives the two permitted outcomes and the number of writes and
    // syncs the operation makes.
    THarness probe;
    probe.Run(c.Setup);
    const TSnapshot before = Take(probe);
    // Zeroes the counters, so that the work of the setup is not counted.
    probe.Stream.FailAt(TFail::None, 0, false);
    probe.Step(c.Op);
    const TSnapshot after = Take(probe);
    const int writes = probe.Stream.Writes();
    const int syncs = probe.Stream.Syncs();

    for (TFail kind : {TFail::Write, TFail::Sync}) {
      // Each write and each sync of the operation gets its turn to fail, once as a crash and once
      // as a single failure.
      for (int n = 1; n <= (kind == TFail::Write ? writes : syncs); ++n) {
        for (bool crash : {true, false}) {
          SCOPED_TRACE(std::string(kind == TFail::Write ? "write " : "sync ") + std::to_string(n) +
                       (crash ? " crash" : " once"));
          THarness h;
          h.Run(c.Setup);
          h.Stream.FailAt(kind, n, crash);
          // Whichever call fails, the operation must report it and not carry on quietly.
          EXPECT_THROW(h.Step(c.Op), base::Exception);
          if (crash) {
            const std::string bytes = h.Stream.Bytes();
            bool refused = false;
            try {
              // Opened once just to see whether the damage check accepts the bytes. A refusal is
              // allowed only where the operation moves records or empties the log.
              TFaultStream probeStream(bytes);
              TTestModel model;
              TTestLog log(probeStream, model);
            } catch (const EZEBException& e) {
              EXPECT_STREQ(e.what(), kMsgCommandLogDamaged);
              refused = true;
            }
            if (refused) {
              EXPECT_TRUE(c.MayRefuse);
            } else {
              // Nothing in between is accepted: the bytes must replay fully to the state before
              // the operation or to the one after it.
              EXPECT_TRUE(ReopensAs(bytes, before) || ReopensAs(bytes, after));
            }
            continue;
          }
          // The program goes on after a failure that passed: what it does next is kept.
          bool broken = false;
          // Append, undo, append on the same log, whose stream works again. Either these steps
          // succeed or the log says it is damaged; any other exception fails the test.
          for (char op : std::string("aua")) {
            try {
              h.Step(op);
            } catch (const EZEBException& e) {
              EXPECT_STREQ(e.what(), kMsgCommandLogDamaged);
              broken = true;
              break;
            }
          }
          if (broken) {
            EXPECT_TRUE(c.MayRefuse);
            continue;
          }
          const std::uint64_t digest = h.Model.Digest();
          const std::uint32_t position = h.Log->GetPosition();
          const auto undo = UndoList(*h.Log);
          const auto redo = RedoList(*h.Log);
          // The reopened log must agree with what the running program believed, so a failed step
          // may not leave the stream behind the log's own state.
          ASSERT_NO_THROW(h.Step('o'));
          EXPECT_EQ(h.Model.Digest(), digest);
          EXPECT_EQ(h.Log->GetPosition(), position);
          EXPECT_EQ(UndoList(*h.Log), undo);
          EXPECT_EQ(RedoList(*h.Log), redo);
        }
      }
    }
  }
}

TEST(CommandLog, HalfDoneClearOrCommitRefusesWorkUntilCleared) {
  struct TCase {
    const char* Name;
    const char* Setup;
    char Op;
    TFail Kind;
    int Nth;
  };
  // Nth picks the write that leaves the stream half changed: the second one of Clear, the third
  // one of Commit when there is a block to remove.
  const TCase cases[] = {
      {"clear, header write fails", "aa s a", 'c', TFail::Write, 2},
      {"commit, moving the records fails", "aaa s uu a", 's', TFail::Write, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THarness h;
    h.Run(c.Setup);
    h.Stream.FailAt(c.Kind, c.Nth, false);
    EXPECT_THROW(h.Step(c.Op), base::Exception);
    // The two queries answer false instead of throwing, while the operations below raise the
    // damage message.
    EXPECT_FALSE(h.Log->CanUndo());
    EXPECT_FALSE(h.Log->CanRedo());
    // The append is refused as well; the harness then takes its command back, so the model stays
    // as it was.
    for (const std::function<void()>& op : std::vector<std::function<void()>>{
             [&] { h.Step('a'); }, [&] { h.Log->Undo(); }, [&] { h.Log->Redo(); },
             [&] { h.Log->Commit(); }, [&] { h.Log->Replay(); }}) {
      EXPECT_STREQ(RaisedBy(op).what(), kMsgCommandLogDamaged);
    }
    // Clear is the way out, since it does not need the old records. The planned failure has passed
    // by now, so this one goes through, and the log must work and reopen as a new one would.
    h.Step('c');
    h.Run("aa u o");
    EXPECT_EQ(h.Log->GetPosition(), Pos(1));
    EXPECT_TRUE(h.Log->CanRedo());
  }
}

// ---- Lists, events, switches ----

TEST(CommandLog, ListsStopAtTheEndsAndKeepThePosition) {
  THarness h;
  h.Run("aaa u");
  // Filled beforehand to show that the list is replaced and not added to.
  std::vector<std::string> list{"left over"};
  EXPECT_EQ(h.Log->GetUndoList(100, list), 2);
  EXPECT_EQ(list, (std::vector<std::string>{"u002", "u001"}));
  // The redo list starts with the next command to redo and gives remarks, where the undo list
  // gives captions.
  EXPECT_EQ(h.Log->GetRedoList(100, list), 1);
  EXPECT_EQ(list, (std::vector<std::string>{"r003"}));
  EXPECT_EQ(h.Log->GetUndoList(1, list), 1);
  EXPECT_EQ(list, (std::vector<std::string>{"u002"}));
  EXPECT_EQ(h.Log->GetUndoList(0, list), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(h.Log->GetPosition(), Pos(2));
}

TEST(CommandLog, UndoRedoEventFollowsEveryStepButNotReplay) {
  THarness h;
  // Leaves the saved position at Pos(3) and the current one at Pos(2), so the first undo below
  // concerns command 2.
  h.Run("aaa s u");
  std::vector<std::string> heard;
  auto listen = [&heard](TZEBCustomCommandLog& log, const std::shared_ptr<IZEBCommand>& command,
                         TZEBUndoRedoKind kind) {
    // Kind, caption, and the record count at the position: the event comes after the step.
    heard.push_back(std::to_string(static_cast<int>(kind)) + command->Caption() + ":" +
                    std::to_string((log.GetPosition() - kCommandLogHeaderSize) / kRecord));
  };
  h.Log->SetOnUndoRedo(listen);
  h.Log->Undo();
  h.Log->Redo();
  h.Log->UndoToPosition(Pos(1));
  h.Log->UndoToPosition(Pos(3));  // after the current position: nothing
  // UndoToPosition stopped at Pos(1), so two commands can be redone; the third call finds none and
  // raises no event.
  EXPECT_EQ(h.Log->Redo(), kTestType);
  EXPECT_EQ(h.Log->Redo(), kTestType);
  EXPECT_EQ(h.Log->Redo(), -1);
  h.Log->UndoToSaved();  // already there
  EXPECT_EQ(heard,
            (std::vector<std::string>{"1u002:1", "2u002:2", "1u002:1", "2u002:2", "2u003:3"}));

  h.Run("aa");
  heard.clear();
  // A second log over a copy of the bytes, so that the harness keeps the state to compare with.
  TFaultStream copy(h.Stream.Bytes());
  TTestModel model;
  model.Slots = h.ModelFile;
  TTestLog reopened(copy, model);
  reopened.SetOnUndoRedo(listen);
  reopened.Replay();
  EXPECT_EQ(model.Digest(), h.Model.Digest());
  EXPECT_TRUE(heard.empty());
  // Replay went forward from the saved Pos(3) to Pos(5) in silence; going back undoes commands 5
  // and 4, each with its event.
  reopened.UndoToSaved();
  EXPECT_EQ(heard, (std::vector<std::string>{"1u005:4", "1u004:3"}));
  EXPECT_EQ(reopened.GetPosition(), Pos(3));
  EXPECT_FALSE(reopened.GetModified());
}

TEST(CommandLog, InactiveLogRefusesWorkButStillLogs) {
  THarness h;
  h.Run("aa u");
  h.Log->SetActive(false);
  // While the log is switched off these answer false, whereas the calls below throw.
  EXPECT_FALSE(h.Log->CanUndo());
  EXPECT_FALSE(h.Log->CanRedo());
  std::vector<std::string> list;
  for (const std::function<void()>& op : std::vector<std::function<void()>>{
           [&] { h.Log->Undo(); }, [&] { h.Log->Redo(); }, [&] { h.Log->GetUndoList(5, list); },
           [&] { h.Log->GetRedoList(5, list); }, [&] { h.Log->Clear(); },
           [&] { h.Log->Commit(); }}) {
    const EZEBException e = RaisedBy(op);
    EXPECT_STREQ(e.what(), kMsgCommandLogNotActive);
    EXPECT_EQ(e.ErrorNumber(), -1);
  }
  // Appending goes on because the model has already changed; a command left out would put the log
  // out of step with it. As usual it replaces the undone second record, so the position is Pos(2)
  // again.
  h.Step('a');
  EXPECT_EQ(h.Log->GetPosition(), Pos(2));
  h.Log->SetActive(true);
  EXPECT_EQ(UndoList(*h.Log), (std::vector<std::string>{"u003", "u001"}));
}

// ---- The file log ----

TEST(FileCommandLog, KeepsTheSameBytesOnDiskAcrossCloseAndReopen) {
  TTestTempFolder folder;
  const std::string path = folder / "ProjData.ZEB.log";
  THarness memory;  // the same work over a stream, for the bytes
  memory.Run("aaa s uu a");
  TTestModel model;
  std::vector<std::int64_t> modelFile;
  {
    TTestFileLog log(path, model);
    // The constructor creates the file with its header alone.
    EXPECT_EQ(TTestTempFolder::Read(path).size(), kCommandLogHeaderSize);
    // Repeats the harness script by hand, with the same slots, values and captions; otherwise the
    // two logs could not be equal byte for byte.
    for (int n = 1; n <= 4; ++n) {
      auto command = std::make_shared<TTestCommand>(&model, n % kSlots, n, memory.CaptionOf(n),
                                                    "r" + memory.CaptionOf(n).substr(1));
      command->Redo();
      log.AppendCommand(command);
      // The save and the two undos come before command 4 is made, since a command reads its old
      // value from the model when it is constructed.
      if (n == 3) {
        modelFile = model.Slots;
        log.Commit();
        log.Undo();
        log.Undo();
      }
    }
  }
  EXPECT_EQ(TTestTempFolder::Read(path), memory.Stream.Bytes());
  TTestModel reloaded;
  reloaded.Slots = modelFile;
  // The first log was closed at the end of its block, so this one opens the file with nothing else
  // holding it.
  TTestFileLog log(path, reloaded);
  EXPECT_EQ(log.FileName(), path);
  log.Replay();
  EXPECT_EQ(reloaded.Digest(), memory.Model.Digest());
  EXPECT_EQ(UndoList(log), UndoList(*memory.Log));
}

TEST(FileCommandLog, DamagedOrUnopenableFileIsRefused) {
  TTestTempFolder folder;
  TTestModel model;
  // Nine bytes, too short for the 12-byte header.
  const std::string damaged = folder.Write("bad.log", "garbage!!");
  const EZEBException e = RaisedBy([&] { TTestFileLog log(damaged, model); });
  // Searched for and not compared, because the message of a file log names the file as well.
  EXPECT_NE(std::string(e.what()).find(kMsgCommandLogDamaged), std::string::npos);
  EXPECT_NE(std::string(e.what()).find(damaged), std::string::npos);
  // Refusing must leave the file as it was found, with nothing cut off or overwritten.
  EXPECT_EQ(TTestTempFolder::Read(damaged), "garbage!!");
  // A file that cannot be opened raises the stream's own error, not the damage message.
  EXPECT_THROW(TTestFileLog(folder / "missing/dir/x.log", model), base::EStreamError);
}

TEST(StreamCommandLog, StartsEmptyInMemory) {
  // Used directly, without a CreateCommand of its own; an empty log answers -1 before any command
  // would be needed.
  TZEBStreamCommandLog log(nullptr);
  EXPECT_TRUE(log.IsEmpty());
  EXPECT_FALSE(log.CanUndo());
  EXPECT_EQ(log.Undo(), -1);
}

}  // namespace
}  // namespace zeb
