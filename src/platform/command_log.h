#pragma once

// The undo/redo log of one model: the model's commands, in order, as framed records in a
// seekable byte stream (layout in command_log.cpp). The log outlives the program's run: the
// model file holds the state at the saved position, and Replay brings a model reloaded from
// that file to the position at which the user left.
//
// Regions of the stream, with S the saved position and U the undone-block length:
//   [12, S - U)  commands before the undone block;
//   [S - U, S)   the undone block: commands the saved model file contains but that the user
//                undid after saving and then replaced by a new command;
//   [S, end)     commands made after the saved position (on top of the state at S - U when
//                U > 0, so S and S - U stand for the same state).
//
// Damage and failures. Opening checks the header against the records: a file whose positions
// do not fall on whole records, or whose records are broken where the header refers to them,
// is refused with kMsgCommandLogDamaged. Bytes after the last whole record that lie beyond
// every position in the header are what an append left when it was interrupted before its
// header update; the log cuts them off, since nothing refers to them. Every write sequence
// keeps the file in its old or its new state as seen through the header (a crash can cost
// only commands that were still redoable), except Clear and a Commit that removes an undone
// block: while they move records the header is marked invalid, so a crash there leaves a file
// that is refused rather than misread. A log whose Clear or Commit failed half-way refuses
// further work with kMsgCommandLogDamaged until a Clear succeeds.
//
// When a command's own Undo or Redo raises, the engine leaves the model as it was; the log
// then keeps its current position as well, so that the log and the model stay in step.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_types.h"

namespace base {
class TStream;
class TFileStream;
}  // namespace base

namespace zeb {

// Messages of the command log; every failure carries the error number -1.
inline constexpr char kMsgCommandLogNotActive[] = "不允许操作命令日志文件";
inline constexpr char kMsgCommandLogDamaged[] = "命令日志文件已损坏";
// Positions are 32-bit: a log cannot grow beyond 4 GiB.
inline constexpr char kMsgCommandLogTooLarge[] = "命令日志文件超出大小限制";
// A command whose saved data is too short or does not begin with its own type.
inline constexpr char kMsgCommandDataInvalid[] = "命令数据无效";
inline constexpr std::int32_t kCommandLogErrorNumber = -1;

// The header: saved position, current position, undone-block length.
inline constexpr std::uint32_t kCommandLogHeaderSize = 12;

class IZEBCommandLog {
 public:
  virtual ~IZEBCommandLog() = default;

  // A null command does nothing. When it raises, the command is not logged (taking it back
  // in the model is the caller's business).
  virtual void AppendCommand(const std::shared_ptr<IZEBCommand>& command) = 0;
  // The type of the undone (redone) command, or -1 when there is nothing to undo (redo).
  // When the stream fails after the command ran, the position has moved with the model and
  // the error passes on.
  virtual int Undo() = 0;
  virtual int Redo() = 0;
  virtual bool CanUndo() const = 0;
  virtual bool CanRedo() const = 0;
  // Clears list and adds up to count undo captions, the most recent first; answers how many.
  virtual int GetUndoList(int count, std::vector<std::string>& list) = 0;
  // The same with the redo captions, the next one first.
  virtual int GetRedoList(int count, std::vector<std::string>& list) = 0;
  virtual void Clear() = 0;
  // The current position becomes the saved one; an undone block is removed from the stream.
  virtual void Commit() = 0;
  virtual void UndoToSaved() = 0;
  // True when the model differs from the saved state: the current position is not the saved
  // one, or an undone block exists (no position then stands for the saved file's state).
  virtual bool GetModified() const = 0;
  virtual std::uint32_t GetPosition() const = 0;
  // Undoes while position lies before the current position.
  virtual void UndoToPosition(std::uint32_t position) = 0;
};

enum class TZEBUndoRedoKind : int { Undo = 1, Redo = 2 };

class TZEBCustomCommandLog;

// Fired after an undo or a redo made through the interface (not by a replay).
using TZEBUndoRedoEvent = std::function<void(
    TZEBCustomCommandLog& log, const std::shared_ptr<IZEBCommand>& command, TZEBUndoRedoKind kind)>;
// One step of a replay: apply command to model forwards (redo) or backwards.
using TZEBReplayStep = std::function<void(const std::shared_ptr<IZEBModel>& model,
                                          const std::shared_ptr<IZEBCommand>& command, bool redo)>;

class TZEBCustomCommandLog : public IZEBCommandLog {
 public:
  // Over a stream owned elsewhere, which must outlive the log.
  TZEBCustomCommandLog(base::TStream& stream, std::shared_ptr<IZEBModel> model);
  // Over a stream the log owns.
  TZEBCustomCommandLog(std::unique_ptr<base::TStream> stream, std::shared_ptr<IZEBModel> model);
  ~TZEBCustomCommandLog() override;
  TZEBCustomCommandLog(const TZEBCustomCommandLog&) = delete;
  TZEBCustomCommandLog& operator=(const TZEBCustomCommandLog&) = delete;

  void AppendCommand(const std::shared_ptr<IZEBCommand>& command) override;
  int Undo() override;
  int Redo() override;
  bool CanUndo() const override;
  bool CanRedo() const override;
  int GetUndoList(int count, std::vector<std::string>& list) override;
  int GetRedoList(int count, std::vector<std::string>& list) override;
  void Clear() override;
  void Commit() override;
  void UndoToSaved() override;
  bool GetModified() const override;
  std::uint32_t GetPosition() const override { return FCurrentPosition; }
  void UndoToPosition(std::uint32_t position) override;

  // Brings the model from the saved state to the current position stored in the header.
  void Replay();
  void ReplayWith(const TZEBReplayStep& step);
  // Nothing but the header.
  bool IsEmpty() const { return FEndPosition == kCommandLogHeaderSize; }

  bool Active() const { return FActive; }
  void SetActive(bool active) { FActive = active; }
  const TZEBUndoRedoEvent& OnUndoRedo() const { return FOnUndoRedo; }
  void SetOnUndoRedo(TZEBUndoRedoEvent handler) { FOnUndoRedo = std::move(handler); }
  const std::shared_ptr<IZEBModel>& Model() const { return FModel; }

 protected:
  // An empty command of that type, ready to load its payload (the model's command factory).
  virtual std::shared_ptr<IZEBCommand> CreateCommand(std::uint16_t type);
  // Makes the written bytes durable; nothing to do in memory.
  virtual void Flush() {}
  base::TStream& Stream() { return *FStream; }

 private:
  struct TReadCommand {
    std::uint16_t Type;
    std::shared_ptr<IZEBCommand> Command;
  };

  void Open();
  void CheckLayout();
  void CheckActive() const;
  void CheckUsable() const;
  [[noreturn]] static void RaiseDamaged();
  bool RecordAfter(std::uint32_t position, std::uint32_t& next);
  // Reads the record after (forward) or before position and moves position past it.
  TReadCommand ReadCommand(std::uint32_t& position, bool forward);
  void ReadAt(std::uint32_t offset, void* buffer, std::size_t count);
  void WriteAt(std::uint32_t offset, const void* buffer, std::size_t count);
  void WriteHeader();
  void CutStream(std::uint32_t size);

  std::unique_ptr<base::TStream> FOwnedStream;
  base::TStream* FStream;
  std::shared_ptr<IZEBModel> FModel;
  bool FActive = true;
  std::uint32_t FEndPosition = kCommandLogHeaderSize;
  std::uint32_t FCurrentPosition = kCommandLogHeaderSize;
  std::uint32_t FSavedPosition = kCommandLogHeaderSize;
  std::uint32_t FUndoneLength = 0;
  TZEBUndoRedoEvent FOnUndoRedo;
  // A Clear or Commit failed half-way: memory and stream no longer agree.
  bool FBroken = false;
};

// The log a project keeps beside its model file; every change is made durable at once.
class TZEBFileCommandLog : public TZEBCustomCommandLog {
 public:
  // Opens fileName for reading and writing, creating it when it does not exist.
  TZEBFileCommandLog(const std::string& fileName, std::shared_ptr<IZEBModel> model);
  const std::string& FileName() const { return FFileName; }

 protected:
  void Flush() override;

 private:
  std::string FFileName;
  base::TFileStream* FFile;  // the stream the log owns
};

// The log of a model without a file, in memory.
class TZEBStreamCommandLog : public TZEBCustomCommandLog {
 public:
  explicit TZEBStreamCommandLog(std::shared_ptr<IZEBModel> model);
};

namespace ZEBCommandLog {

// Appends what the model has just done: takes its pending command and, when there is one,
// sets the captions that are not empty and appends it to log. Nothing happens without a
// model, a log or a pending command.
void LogModelCommand(const std::shared_ptr<IZEBModel>& model,
                     const std::shared_ptr<IZEBCommandLog>& log, const std::string& undoCaption,
                     const std::string& redoCaption);

}  // namespace ZEBCommandLog

}  // namespace zeb
