// Quick-modify log file. Integers little-endian; texts are int32 byte length, then the text
// in GBK.
//
//   offset  size  field
//   0       4     header text length, int32 0 (no bytes follow)
//   4       4     revert count N1 = SavedPos - LowerPos, int32
//   8       ...   N1 commands: indices SavedPos - 1 down to LowerPos, direction 0
//   ...     4     apply count N2 = max(0, Count - SavedPos), int32
//   ...     ...   N2 commands: indices SavedPos up to Count - 1, direction 1
//
// One command:
//   0       1     pending
//   1       1     side (1 A, 0 B)
//   2       1     direction (1 apply, 0 revert)
//   3       4     N, the length of the command's own data, int32
//   7       N     the command's own data (starts with its u16 type)
//   7 + N   ...   five texts: old value, new value, object, operation, extra
//
// An empty log is 12 bytes: three int32 zeros.

#include "compare/quick_modify_log.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/command.h"
#include "engine/model.h"
#include "platform/command_log.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_exception.h"

namespace vpq {

namespace {

// Converts before writing, so the length prefix counts GBK bytes, not the UTF-8 bytes held in
// memory: "修改" is 6 bytes here and 4 in the file.
void WriteText(base::TBinaryWriter& writer, const std::string& text) {
  writer.WriteString(base::Utf8ToGbk(text));
}

std::string ReadText(base::TBinaryReader& reader) {
  return base::GbkToUtf8(reader.ReadString());
}

// The text up to the first stop character (all of it when there is none).
std::string UpTo(const std::string& text, char stop) {
  return text.substr(0, text.find(stop));
}

// text without its first count characters (UTF-8).
std::string DropChars(const std::string& text, int count) {
  std::size_t at = 0;
  for (int i = 0; i < count && at < text.size(); ++i) {
    // One byte starts a character and the inner loop skips its continuation bytes (10xxxxxx), so
    // dropping the two characters of "做了" removes six bytes. A text shorter than count gives an
    // empty result.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(at);
}

}  // namespace

// newValue comes before oldValue in the parameters, and as both are strings the compiler accepts
// them swapped.
TORVAModifyCommand::TORVAModifyCommand(std::uint8_t side, std::string operationText,
                                       std::string objectText, std::string newValue,
                                       std::string oldValue,
                                       std::shared_ptr<zeb::IZEBCommand> command)
    : FCommand(std::move(command)),
      FOldValue(std::move(oldValue)),
      FNewValue(std::move(newValue)),
      FObjectText(std::move(objectText)),
      FOperationText(std::move(operationText)),
      FSide(side) {}

void TORVAModifyCommand::SaveToStream(base::TStream& stream) const {
  // The command writes into a buffer of its own first because its length has to precede its data
  // in the file. Without a command the block has length 0, which LoadFromStream rejects.
  base::TMemoryStream own;
  if (FCommand) FCommand->SaveToStream(own, 1);
  base::TBinaryWriter writer(stream);
  writer.WriteUInt8(FPending);
  writer.WriteUInt8(FSide);
  writer.WriteUInt8(FDirection);
  writer.WriteString(own.ToString());
  // The values go out as stored, old before new, whatever the direction; GetFromValue and
  // GetToValue would swap them for a revert. LoadFromStream must read the five texts in this same
  // order.
  for (const std::string* text :
       {&FOldValue, &FNewValue, &FObjectText, &FOperationText, &FExtraText})
    WriteText(writer, *text);
}

void TORVAModifyCommand::LoadFromStream(zeb::IZEBModel& model, base::TStream& stream) {
  base::TBinaryReader reader(stream);
  FPending = reader.ReadUInt8();
  FSide = reader.ReadUInt8();
  FDirection = reader.ReadUInt8();
  const std::string own = reader.ReadString();
  // The block has to hold at least the two-byte type that selects which command to create.
  if (own.size() < sizeof(std::uint16_t))
    throw zeb::EZEBException(zeb::kMsgCommandDataInvalid, zeb::kCommandLogErrorNumber);
  auto data = base::TMemoryStream::View(own);
  // Reading the type moves data past it, so the new command loads from the bytes that follow.
  const std::uint16_t type = base::TBinaryReader(data).ReadUInt16();
  auto command = model.CreateCommand(type);
  command->LoadFromStream(data, 0);
  // The command is taken over only once it has loaded. If loading raises, the previous command
  // stays, though pending, side and direction already hold the values read.
  FCommand = std::move(command);
  FOldValue = ReadText(reader);
  FNewValue = ReadText(reader);
  FObjectText = ReadText(reader);
  FOperationText = ReadText(reader);
  FExtraText = ReadText(reader);
}

// Undo and Redo take no model, so both model arguments go unused. Any direction other than kRevert
// redoes, and without a command nothing happens.
void TORVAModifyCommand::Apply(zeb::IZEBModel& /*model*/, zeb::IZEBModel* /*tempModel*/,
                               std::uint8_t direction) {
  if (!FCommand) return;
  if (direction == kRevert) {
    FCommand->Undo();
  } else {
    FCommand->Redo();
  }
}

void TORVAPQQuickModifyLog::Add(std::shared_ptr<IORVAModifyCommand> command) {
  Truncate();
  FCommands.push_back(std::move(command));
  // Count is taken from the list size, not incremented, because undone saved commands stay in the
  // list. With SavedPos 3 and Count 1, adding one command makes Count 4, and the new command at
  // index 3 falls in the apply block.
  FCount = static_cast<int>(FCommands.size());
}

void TORVAPQQuickModifyLog::Truncate() {
  // Saved commands are kept even when undone, since the revert block still has to write them: with
  // SavedPos 3 and Count 1, three commands stay.
  const std::size_t keep = static_cast<std::size_t>(std::max(FCount, FSavedPos));
  if (FCommands.size() > keep) FCommands.resize(keep);
}

// Call once for each undone command, with Count above zero. LowerPos moves only when the undo
// reaches below the save point: from 3/3/3 (Count, SavedPos, LowerPos) one undo gives 2/3/2, so
// index 2 has to be reverted; from 4/3/3 it gives 3/3/3 and nothing is pending.
void TORVAPQQuickModifyLog::Undone() {
  --FCount;
  if (FSavedPos > 0 && FCount < FSavedPos) --FLowerPos;
}

void TORVAPQQuickModifyLog::Redone() {
  ++FCount;
  // The mirror of Undone: redoing a saved command shrinks the revert block, so 2/3/2 returns to
  // 3/3/3. Redoing past the save point leaves LowerPos alone.
  if (FSavedPos >= FCount) FLowerPos = std::min(FSavedPos, FLowerPos + 1);
}

void TORVAPQQuickModifyLog::MarkSaved() {
  FSavedPos = FCount;
  FLowerPos = FCount;
}

bool TORVAPQQuickModifyLog::AllApplied() const {
  return std::none_of(FCommands.begin(), FCommands.end(),
                      [](const auto& command) { return command->GetPending() != 0; });
}

// The list shares its commands with the log, so setting the direction here also changes what
// GetFromValue and GetToValue answer for them elsewhere.
TORVAModifyCommandList TORVAPQQuickModifyLog::GetPending() const {
  TORVAModifyCommandList list;
  for (int i = FSavedPos - 1; i >= FLowerPos; --i) {
    FCommands[i]->SetDirection(kRevert);
    list.push_back(FCommands[i]);
  }
  for (int i = FSavedPos; i < FCount; ++i) {
    FCommands[i]->SetDirection(kApply);
    list.push_back(FCommands[i]);
  }
  return list;
}

void TORVAPQQuickModifyLog::RestoreSaved() {
  // Newer changes are undone first, before older saved ones are redone, so each command meets the
  // state it was made in. The counters stay as they are, which lets Apply call GetPending
  // afterwards and replay the same blocks.
  for (int i = FCount - 1; i >= FSavedPos; --i) FCommands[i]->GetCommand()->Undo();
  for (int i = FLowerPos; i < FSavedPos; ++i) FCommands[i]->GetCommand()->Redo();
}

void TORVAPQQuickModifyLog::Apply(zeb::IZEBModel& model, zeb::IZEBModel* tempModel) {
  // Stands outside the try: if opening the bracket raises, the exception reaches the caller and
  // FailQuickModify is not called.
  model.BeginQuickModify();
  try {
    // With SavedPos 3, LowerPos 2 and Count 4, this undoes index 3 and redoes index 2; the loop
    // below then undoes 2 and redoes 3.
    RestoreSaved();
    for (const auto& command : GetPending())
      command->Apply(model, tempModel, command->GetDirection());
  } catch (...) {
    // The exception ends here, so the caller learns of a failure only through the model.
    model.FailQuickModify();
    return;
  }
  model.EndQuickModify();
}

void TORVAPQQuickModifyLog::Clear() {
  FCommands.clear();
  FCount = FSavedPos = FLowerPos = 0;
}

std::string TORVAPQQuickModifyLog::SaveToBytes() const {
  base::TMemoryStream stream;
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(0);
  writer.WriteInt32(FSavedPos - FLowerPos);
  for (int i = FSavedPos - 1; i >= FLowerPos; --i) {
    // Although the method is const, this changes the shared command, because the direction byte is
    // written from its current state.
    FCommands[i]->SetDirection(kRevert);
    FCommands[i]->SaveToStream(stream);
  }
  // Count drops below SavedPos once saved commands are undone, and the clamp then writes 0 to
  // match the loop, which does not run.
  writer.WriteInt32(std::max(0, FCount - FSavedPos));
  for (int i = FSavedPos; i < FCount; ++i) {
    FCommands[i]->SetDirection(kApply);
    FCommands[i]->SaveToStream(stream);
  }
  return stream.TakeString();
}

void TORVAPQQuickModifyLog::SaveToFile(const std::string& fileName) const {
  base::AtomicWriteFile(fileName, SaveToBytes());
}

// For "x<Wall>y<Owner>[Height][3][5]>" the items are "x", "Wall>y" and "Owner>[Height][3][5]>",
// giving object Wall, owner Owner and rest "[Height][3][5]".
TFieldInfo TVPQCommandLogParser::ParseCaption(const std::string& caption) {
  TFieldInfo info;
  zeb::TZEBDelimiterStrings items('<', false, false);
  items.SetText(caption);
  if (items.Count() < 3) throw base::Exception(base::Format(kMsgCaptionNotParsable, {caption}));
  info.ObjectName = UpTo(items[1], '>');
  info.OwnerName = UpTo(items[2], '>');
  std::string rest;
  if (const std::size_t first = items[2].find('>'); first != std::string::npos)
    rest = UpTo(items[2].substr(first + 1), '>');
  // The piece before the first bracket counts too, so "[Height][3][5]" makes four parts and
  // "[Height]" two. With more than four, the field name stays empty and IsField false.
  const std::vector<std::string> parts = base::SplitString(rest, '[');
  switch (parts.size()) {
    case 4:
      info.FieldName = UpTo(parts[1], ']');
      info.OldValue = UpTo(parts[2], ']');
      info.NewValue = UpTo(parts[3], ']');
      info.IsField = true;
      break;
    case 1:
      info.FieldName = DropChars(parts[0], 2);
      break;
    case 2:
      info.FieldName = UpTo(parts[1], ']');
      info.IsField = true;
      break;
    case 3:
      info.FieldName = base::Format("%s的%s", {UpTo(parts[1], ']'), UpTo(parts[2], ']')});
      info.IsField = true;
      break;
    default:
      break;
  }
  return info;
}

TCommandLogInfo TVPQCommandLogParser::FormatLogInfo(const zeb::IZEBCommand& command) {
  const TFieldInfo field = ParseCaption(command.Caption());
  TCommandLogInfo info;
  info.Object = field.ObjectName;
  if (field.IsField && !field.OwnerName.empty()) {
    info.Operation =
        base::Format("【%s】%s“%s”字段", {field.OwnerName, kModifiedText, field.FieldName});
  } else if (field.IsField) {
    info.Operation = base::Format("%s“%s”字段", {kModifiedText, field.FieldName});
  } else if (!field.OwnerName.empty()) {
    info.Operation = base::Format("【%s】做了“%s”操作", {field.OwnerName, field.FieldName});
  } else {
    info.Operation = base::Format("做了“%s”操作", {field.FieldName});
  }
  // The placeholder also keeps both values from being empty, so a second FillModifyCommand on the
  // same command returns early.
  info.OldValue = field.OldValue.empty() ? kNoValueText : field.OldValue;
  info.NewValue = field.NewValue.empty() ? kNoValueText : field.NewValue;
  return info;
}

void TVPQCommandLogParser::FillModifyCommand(IORVAModifyCommand& command) {
  if (!command.GetToValue().empty() || !command.GetFromValue().empty()) return;
  if (!command.GetCommand()) return;
  // An unparsable caption raises here, before any text has been set.
  const TCommandLogInfo info = FormatLogInfo(*command.GetCommand());
  command.SetObjectText(info.Object);
  command.SetOperationText(info.Operation);
  // SetFromValue and SetToValue choose their field by direction, so the old value lands in the
  // old-value field only while the direction is apply.
  command.SetFromValue(info.OldValue);
  command.SetToValue(info.NewValue);
}

}  // namespace vpq
