#pragma once

// The quick-modify log of one takeoff project: the changes the user made to it from inside
// the comparison since it was last saved, each with readable texts (the object, what was
// done, the old and the new value). It follows the undo and redo of that side's commands,
// can bring the model back to its saved state, and is written to a file for the takeoff
// project (layout in quick_modify_log.cpp). The command-log parser derives the readable
// texts from a command's caption.
//
// GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace base {
class TStream;
}
namespace zeb {
class IZEBCommand;
class IZEBModel;
}  // namespace zeb

namespace vpq {

// Resource texts of the readable change descriptions.
inline constexpr char kModifiedText[] = "修改了";
inline constexpr char kNoValueText[] = "-";
inline constexpr char kMsgCaptionNotParsable[] = "命令标题无法解析：%s";

// Direction of a modify command: apply the change, or revert it.
inline constexpr std::uint8_t kRevert = 0;
inline constexpr std::uint8_t kApply = 1;
// Side of a modify command.
inline constexpr std::uint8_t kSideB = 0;
inline constexpr std::uint8_t kSideA = 1;

class IORVAModifyCommand {
 public:
  virtual ~IORVAModifyCommand() = default;

  virtual std::shared_ptr<zeb::IZEBCommand> GetCommand() const = 0;
  // The value the change leads to in the current direction, and the one it leads from.
  virtual std::string GetToValue() const = 0;
  virtual std::string GetFromValue() const = 0;
  virtual std::uint8_t GetPending() const = 0;
  virtual std::uint8_t GetDirection() const = 0;
  virtual std::string GetExtraText() const = 0;
  virtual std::string GetObjectText() const = 0;
  virtual std::uint8_t GetSide() const = 0;
  virtual std::string GetOperationText() const = 0;
  virtual void SetPending(std::uint8_t value) = 0;
  virtual void SetDirection(std::uint8_t value) = 0;
  virtual void SetOperationText(const std::string& value) = 0;
  // Recreates the command through model (a new command of the stored type).
  virtual void LoadFromStream(zeb::IZEBModel& model, base::TStream& stream) = 0;
  virtual void SaveToStream(base::TStream& stream) const = 0;
  // Brings the change about on model in direction (apply or revert).
  virtual void Apply(zeb::IZEBModel& model, zeb::IZEBModel* tempModel, std::uint8_t direction) = 0;
  virtual void SetObjectText(const std::string& value) = 0;
  virtual void SetToValue(const std::string& value) = 0;
  virtual void SetFromValue(const std::string& value) = 0;
};

class TORVAModifyCommand : public IORVAModifyCommand {
 public:
  // Direction apply, pending.
  TORVAModifyCommand(std::uint8_t side, std::string operationText, std::string objectText,
                     std::string newValue, std::string oldValue,
                     std::shared_ptr<zeb::IZEBCommand> command);

  std::shared_ptr<zeb::IZEBCommand> GetCommand() const override { return FCommand; }
  std::string GetToValue() const override { return FDirection == kApply ? FNewValue : FOldValue; }
  std::string GetFromValue() const override { return FDirection == kApply ? FOldValue : FNewValue; }
  std::uint8_t GetPending() const override { return FPending; }
  std::uint8_t GetDirection() const override { return FDirection; }
  std::string GetExtraText() const override { return FExtraText; }
  std::string GetObjectText() const override { return FObjectText; }
  std::uint8_t GetSide() const override { return FSide; }
  std::string GetOperationText() const override { return FOperationText; }
  void SetPending(std::uint8_t value) override { FPending = value; }
  void SetDirection(std::uint8_t value) override { FDirection = value; }
  void SetOperationText(const std::string& value) override { FOperationText = value; }
  void LoadFromStream(zeb::IZEBModel& model, base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  // Reverting undoes the command, applying redoes it; the temporary model is not needed.
  void Apply(zeb::IZEBModel& model, zeb::IZEBModel* tempModel, std::uint8_t direction) override;
  void SetObjectText(const std::string& value) override { FObjectText = value; }
  void SetToValue(const std::string& value) override {
    (FDirection == kApply ? FNewValue : FOldValue) = value;
  }
  void SetFromValue(const std::string& value) override {
    (FDirection == kApply ? FOldValue : FNewValue) = value;
  }

 private:
  std::shared_ptr<zeb::IZEBCommand> FCommand;
  std::string FOldValue, FNewValue;
  std::uint8_t FPending = 1;
  std::string FObjectText, FOperationText, FExtraText;
  std::uint8_t FDirection = kApply;
  std::uint8_t FSide = kSideB;
};

using TORVAModifyCommandList = std::vector<std::shared_ptr<IORVAModifyCommand>>;

// Commands LowerPos .. SavedPos - 1 are saved ones the user has undone (to revert in the
// saved file), SavedPos .. Count - 1 the ones made since the save (to apply).
class TORVAPQQuickModifyLog {
 public:
  void Add(std::shared_ptr<IORVAModifyCommand> command);
  // Drops the redoable commands made since the save.
  void Truncate();
  void Undone();
  void Redone();
  void MarkSaved();
  bool IsUnchanged() const { return FCount == FSavedPos; }
  bool HasPending() const { return FSavedPos - FLowerPos > 0 || FCount - FSavedPos > 0; }
  // No command is still pending (true for an empty log).
  bool AllApplied() const;
  // The revert block (newest first, direction revert) then the apply block (direction apply).
  TORVAModifyCommandList GetPending() const;
  // Undoes the commands made since the save and redoes the undone saved ones.
  void RestoreSaved();
  // Inside the model's quick-modify bracket: RestoreSaved, then every pending command in
  // its direction. A failure cancels the bracket and goes no further.
  void Apply(zeb::IZEBModel& model, zeb::IZEBModel* tempModel);
  void Clear();
  // Atomically: the file holds the old or the new log.
  void SaveToFile(const std::string& fileName) const;
  // The file's bytes.
  std::string SaveToBytes() const;

  int Count() const { return FCount; }
  int SavedPos() const { return FSavedPos; }
  int LowerPos() const { return FLowerPos; }
  const TORVAModifyCommandList& Commands() const { return FCommands; }

 private:
  TORVAModifyCommandList FCommands;
  int FCount = 0;
  int FSavedPos = 0;
  int FLowerPos = 0;
};

struct TFieldInfo {
  std::string ObjectName, OwnerName, FieldName, OldValue, NewValue;
  bool IsField = false;
};

struct TCommandLogInfo {
  std::string Object, Operation, OldValue, NewValue;
};

class TVPQCommandLogParser {
 public:
  // Caption: text<object>...<owner>rest>...; rest holds the field in brackets ("[field]",
  // "[group][field]" or "[field][old][new]") or, without brackets, an operation after two
  // leading characters. Fewer than three "<" items raise.
  static TFieldInfo ParseCaption(const std::string& caption);
  static TCommandLogInfo FormatLogInfo(const zeb::IZEBCommand& command);
  // Fills the texts of a command whose two values are both empty.
  static void FillModifyCommand(IORVAModifyCommand& command);
};

}  // namespace vpq
