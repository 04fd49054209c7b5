// The command log at the size of a long working session: append 10,000 commands, undo and
// redo them all, then reopen the log and replay it onto the model file's state. In memory
// (the cost of the format) and on disk (every step synced, as projects keep it).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "engine/command.h"
#include "platform/command_log.h"

namespace {

constexpr int kCommands = 10000;
constexpr int kSlots = 64;
constexpr std::uint16_t kType = 1;

using TSlots = std::vector<std::int64_t>;

// A field edit: one slot from one value to another, with captions as the menus show them.
class TEditCommand : public zeb::IZEBCommand {
 public:
  explicit TEditCommand(TSlots* model) : FModel(model) {}
  TEditCommand(TSlots* model, std::int32_t slot, std::int64_t after)
      : FModel(model),
        FSlot(slot),
        FBefore((*model)[slot]),
        FAfter(after),
        FCaption("撤销 “修改构件属性” 的操作"),
        FRemark("恢复 “修改构件属性” 的操作") {}

  void Undo() override { (*FModel)[FSlot] = FBefore; }
  void Redo() override { (*FModel)[FSlot] = FAfter; }
  std::uint16_t Type() const override { return kType; }
  const std::string& Caption() const override { return FCaption; }
  void SetCaption(const std::string& caption) override { FCaption = caption; }
  const std::string& Remark() const override { return FRemark; }
  void SetRemark(const std::string& remark) override { FRemark = remark; }
  std::int32_t Kind() const override { return 0; }
  void SetKind(std::int32_t) override {}
  int ChangeCount() const override { return 1; }
  void SaveToStream(base::TStream& stream, std::uint8_t) const override {
    base::TBinaryWriter writer(stream);
    writer.WriteUInt16(kType);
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
  TSlots* FModel;
  std::int32_t FSlot = 0;
  std::int64_t FBefore = 0;
  std::int64_t FAfter = 0;
  std::string FCaption;
  std::string FRemark;
};

// A log whose command factory makes edit commands of the given model.
template <class TBase>
class TEditLog : public TBase {
 public:
  template <class TStreamOrName>
  TEditLog(TStreamOrName&& where, TSlots& model)
      : TBase(std::forward<TStreamOrName>(where), nullptr), FModel(model) {}

 protected:
  std::shared_ptr<zeb::IZEBCommand> CreateCommand(std::uint16_t) override {
    return std::make_shared<TEditCommand>(&FModel);
  }

 private:
  TSlots& FModel;
};

using TMemoryLog = TEditLog<zeb::TZEBCustomCommandLog>;
using TFileLog = TEditLog<zeb::TZEBFileCommandLog>;

template <class TLog>
void Session(TLog& log, TSlots& model) {
  for (int i = 0; i < kCommands; ++i) {
    auto command = std::make_shared<TEditCommand>(&model, i % kSlots, i + 1);
    command->Redo();
    log.AppendCommand(command);
  }
  while (log.Undo() != -1) {
  }
  while (log.Redo() != -1) {
  }
}

void CommandLogInMemory(benchmark::State& state) {
  for (auto _ : state) {
    base::TMemoryStream stream;
    TSlots model(kSlots, 0);
    TMemoryLog log(stream, model);
    Session(log, model);
    // Reopen over the same bytes; the model file holds the state at the saved position.
    base::TMemoryStream reopenedStream(stream.ToString());
    TSlots reloaded(kSlots, 0);
    TMemoryLog reopened(reopenedStream, reloaded);
    reopened.Replay();
    if (reloaded != model) state.SkipWithError("replay differs");
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(CommandLogInMemory)->Unit(benchmark::kMillisecond);

void CommandLogOnDisk(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "bench_command_log.log").string();
  for (auto _ : state) {
    std::filesystem::remove(path);
    TSlots model(kSlots, 0);
    {
      TFileLog log(path, model);
      Session(log, model);
    }
    TSlots reloaded(kSlots, 0);
    TFileLog reopened(path, reloaded);
    reopened.Replay();
    if (reloaded != model) state.SkipWithError("replay differs");
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(CommandLogOnDisk)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
