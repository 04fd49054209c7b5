// Command log stream. All numbers are little-endian; positions are byte offsets from the
// start of the stream.
//
//   offset  size  field
//   0       4     saved position S, u32
//   4       4     current position C, u32
//   8       4     undone-block length U, u32
//   12      ...   records, one after another, up to the end of the stream
//
// Record (n + 8 bytes):
//   0       4     n, the payload length, i32 (at least 2)
//   4       n     payload: u16 command type, then the command's own data
//   4 + n   4     n again, so that the log can step backwards
//
// The end position is not stored: it is the stream's size. An empty log is the header alone
// with S = C = 12 and U = 0. A header is valid when 12 <= S - U <= S <= end, 12 <= C <= end,
// C does not lie strictly inside [S - U, S), and S - U, S and C fall on record boundaries.
//
// Every header update writes all 12 bytes at once from the fields in memory, so a later
// successful update repairs one that failed.

#include "platform/command_log.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>

#include "base/stream.h"
#include "engine/command.h"
#include "engine/model.h"
#include "platform/detail_bytes.h"
#include "platform/zeb_exception.h"

namespace zeb {

namespace {

constexpr std::uint32_t kFrameSize = 8;  // the two copies of n
constexpr std::int32_t kMinPayload = 2;  // the command type
constexpr std::uint64_t kMaxPosition = std::numeric_limits<std::uint32_t>::max();
constexpr char kMsgNoModel[] = "命令日志没有关联模型";

[[noreturn]] void RaiseLog(const char* message) {
  throw EZEBException(message, kCommandLogErrorNumber);
}

std::uint32_t U32At(const std::uint8_t* p) {
  return detail::LoadLE<std::uint32_t>(p);
}

std::unique_ptr<base::TStream> OpenLogFile(const std::string& fileName) {
  std::error_code error;
  const bool exists = std::filesystem::exists(fileName, error);
  return std::make_unique<base::TFileStream>(
      fileName, exists ? base::TFileMode::OpenReadWrite : base::TFileMode::Create);
}

}  // namespace

// ---- TZEBCustomCommandLog ----

TZEBCustomCommandLog::TZEBCustomCommandLog(base::TStream& stream, std::shared_ptr<IZEBModel> model)
    : FStream(&stream), FModel(std::move(model)) {
  Open();
}

TZEBCustomCommandLog::TZEBCustomCommandLog(std::unique_ptr<base::TStream> stream,
                                           std::shared_ptr<IZEBModel> model)
    : FOwnedStream(std::move(stream)), FStream(FOwnedStream.get()), FModel(std::move(model)) {
  if (FStream == nullptr) throw base::EStreamError("The command log has no stream");
  Open();
}

TZEBCustomCommandLog::~TZEBCustomCommandLog() = default;

void TZEBCustomCommandLog::Open() {
  FActive = true;
  const std::int64_t size = FStream->Size();
  if (size == 0) {
    Clear();
    return;
  }
  if (size < static_cast<std::int64_t>(kCommandLogHeaderSize) ||
      static_cast<std::uint64_t>(size) > kMaxPosition) {
    RaiseDamaged();
  }
  std::array<std::uint8_t, kCommandLogHeaderSize> header;
  ReadAt(0, header.data(), header.size());
  FSavedPosition = U32At(header.data());
  FCurrentPosition = U32At(header.data() + 4);
  FUndoneLength = U32At(header.data() + 8);
  FEndPosition = static_cast<std::uint32_t>(size);
  CheckLayout();
}

// Walks every record once: the header's positions must be record boundaries of an unbroken
// chain. A broken chain after every position is an interrupted append and is cut off.
void TZEBCustomCommandLog::CheckLayout() {
  const std::uint32_t saved = FSavedPosition;
  const std::uint32_t current = FCurrentPosition;
  const std::uint32_t undone = FUndoneLength;
  if (undone > saved || saved - undone < kCommandLogHeaderSize || saved > FEndPosition ||
      current < kCommandLogHeaderSize || current > FEndPosition ||
      (undone != 0 && current > saved - undone && current < saved)) {
    RaiseDamaged();
  }
  std::array<std::uint32_t, 3> marks{saved - undone, saved, current};
  std::sort(marks.begin(), marks.end());
  std::size_t nextMark = 0;
  // False when a mark lies before boundary without having been met.
  auto passes = [&](std::uint32_t boundary) {
    while (nextMark < marks.size() && marks[nextMark] == boundary) ++nextMark;
    return nextMark == marks.size() || marks[nextMark] > boundary;
  };
  std::uint32_t position = kCommandLogHeaderSize;
  passes(position);
  std::uint32_t next = 0;
  while (position < FEndPosition && RecordAfter(position, next)) {
    position = next;
    if (!passes(position)) RaiseDamaged();
  }
  if (nextMark != marks.size()) RaiseDamaged();
  if (position < FEndPosition) {
    CutStream(position);
    FEndPosition = position;
  }
}

void TZEBCustomCommandLog::RaiseDamaged() {
  RaiseLog(kMsgCommandLogDamaged);
}

void TZEBCustomCommandLog::CheckActive() const {
  if (!FActive) RaiseLog(kMsgCommandLogNotActive);
}

void TZEBCustomCommandLog::CheckUsable() const {
  if (FBroken) RaiseDamaged();
}

// True when a whole record starts at position; next is then the position after it.
bool TZEBCustomCommandLog::RecordAfter(std::uint32_t position, std::uint32_t& next) {
  if (position > FEndPosition || FEndPosition - position < kFrameSize) return false;
  std::uint8_t copy[4];
  ReadAt(position, copy, 4);
  const std::int32_t length = detail::GetI32(copy);
  if (length < kMinPayload ||
      std::uint64_t{position} + kFrameSize + static_cast<std::uint32_t>(length) > FEndPosition) {
    return false;
  }
  ReadAt(position + 4 + static_cast<std::uint32_t>(length), copy, 4);
  if (detail::GetI32(copy) != length) return false;
  next = position + kFrameSize + static_cast<std::uint32_t>(length);
  return true;
}

TZEBCustomCommandLog::TReadCommand TZEBCustomCommandLog::ReadCommand(std::uint32_t& position,
                                                                     bool forward) {
  std::string bytes;
  std::uint32_t newPosition = 0;
  std::uint8_t copy[4];
  if (forward) {
    if (position < kCommandLogHeaderSize || position > FEndPosition ||
        FEndPosition - position < kFrameSize) {
      RaiseDamaged();
    }
    ReadAt(position, copy, 4);
    const std::int32_t length = detail::GetI32(copy);
    if (length < kMinPayload ||
        std::uint64_t{position} + kFrameSize + static_cast<std::uint32_t>(length) > FEndPosition) {
      RaiseDamaged();
    }
    const auto n = static_cast<std::uint32_t>(length);
    // The payload and the trailing copy in one read.
    bytes.resize(n + 4);
    ReadAt(position + 4, bytes.data(), bytes.size());
    if (detail::GetI32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + n) != length) {
      RaiseDamaged();
    }
    bytes.resize(n);
    newPosition = position + kFrameSize + n;
  } else {
    if (position > FEndPosition || position < kCommandLogHeaderSize + kFrameSize) RaiseDamaged();
    ReadAt(position - 4, copy, 4);
    const std::int32_t length = detail::GetI32(copy);
    if (length < kMinPayload ||
        std::uint64_t{kCommandLogHeaderSize} + kFrameSize + static_cast<std::uint32_t>(length) >
            position) {
      RaiseDamaged();
    }
    const auto n = static_cast<std::uint32_t>(length);
    newPosition = position - kFrameSize - n;
    // The leading copy and the payload in one read.
    bytes.resize(n + 4);
    ReadAt(newPosition, bytes.data(), bytes.size());
    if (detail::GetI32(reinterpret_cast<const std::uint8_t*>(bytes.data())) != length) {
      RaiseDamaged();
    }
    bytes.erase(0, 4);
  }
  const std::uint16_t type =
      detail::LoadLE<std::uint16_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::shared_ptr<IZEBCommand> command = CreateCommand(type);
  base::TMemoryStream payload(std::move(bytes));
  payload.SetPosition(sizeof(type));
  command->LoadFromStream(payload, 0);
  position = newPosition;
  return {type, std::move(command)};
}

std::shared_ptr<IZEBCommand> TZEBCustomCommandLog::CreateCommand(std::uint16_t type) {
  if (!FModel) RaiseLog(kMsgNoModel);
  std::shared_ptr<IZEBCommand> command = FModel->CreateCommand(type);
  if (!command) RaiseLog(kMsgCommandDataInvalid);
  return command;
}

void TZEBCustomCommandLog::ReadAt(std::uint32_t offset, void* buffer, std::size_t count) {
  FStream->SetPosition(offset);
  FStream->ReadBuffer(buffer, count, "command log");
}

void TZEBCustomCommandLog::WriteAt(std::uint32_t offset, const void* buffer, std::size_t count) {
  FStream->SetPosition(offset);
  FStream->WriteBuffer(buffer, count);
}

void TZEBCustomCommandLog::WriteHeader() {
  std::array<std::uint8_t, kCommandLogHeaderSize> header;
  detail::StoreLE(header.data(), FSavedPosition);
  detail::StoreLE(header.data() + 4, FCurrentPosition);
  detail::StoreLE(header.data() + 8, FUndoneLength);
  WriteAt(0, header.data(), header.size());
}

void TZEBCustomCommandLog::CutStream(std::uint32_t size) {
  FStream->SetSize(size);
}

void TZEBCustomCommandLog::AppendCommand(const std::shared_ptr<IZEBCommand>& command) {
  if (!command) return;
  CheckUsable();
  base::TMemoryStream payload;
  command->SaveToStream(payload, 1);
  const std::int64_t size = payload.Size();
  if (size < kMinPayload || detail::LoadLE<std::uint16_t>(reinterpret_cast<const std::uint8_t*>(
                                payload.Data())) != command->Type()) {
    RaiseLog(kMsgCommandDataInvalid);
  }
  // Undone past the saved position: the records from the current to the saved position stay
  // as the undone block, and the new record follows the saved position.
  const bool pastSaved = FSavedPosition > FCurrentPosition;
  const std::uint32_t at = pastSaved ? FSavedPosition : FCurrentPosition;
  if (static_cast<std::uint64_t>(size) + kFrameSize >
      kMaxPosition - std::min<std::uint64_t>(at, kMaxPosition)) {
    RaiseLog(kMsgCommandLogTooLarge);
  }
  const auto n = static_cast<std::uint32_t>(size);

  // Drop what follows: undone commands, and bytes that a failed write may have left.
  if (FStream->Size() > at) {
    const bool dropsRecords = at < FEndPosition;
    CutStream(at);
    FEndPosition = at;
    // The cut reaches the disk before a new record takes the place of the dropped ones.
    if (dropsRecords) Flush();
  }
  const std::uint32_t oldCurrent = FCurrentPosition;
  const std::uint32_t oldUndone = FUndoneLength;
  try {
    if (pastSaved) {
      // The header names the block before the new record exists, so that the saved
      // position already stands for the state the new command was made on.
      FUndoneLength = FSavedPosition - FCurrentPosition;
      WriteHeader();
      Flush();
    }
    std::uint8_t length[4];
    detail::PutI32(length, static_cast<std::int32_t>(n));
    WriteAt(at, length, 4);
    FStream->WriteBuffer(payload.Data(), n);
    FStream->WriteBuffer(length, 4);
    FEndPosition = at + n + kFrameSize;
    FCurrentPosition = FEndPosition;
    WriteHeader();
    Flush();
  } catch (...) {
    // The command is not logged: the log goes back to the state before it, and so does the
    // header when the stream still takes a write. Bytes left after the end are cut later.
    FCurrentPosition = oldCurrent;
    FUndoneLength = oldUndone;
    FEndPosition = at;
    try {
      WriteHeader();
    } catch (const base::Exception&) {
    }
    throw;
  }
}

int TZEBCustomCommandLog::Undo() {
  CheckActive();
  CheckUsable();
  // Step over the undone block: the same state on both sides.
  if (FCurrentPosition == FSavedPosition && FUndoneLength != 0) {
    FCurrentPosition = FSavedPosition - FUndoneLength;
  }
  if (FCurrentPosition <= kCommandLogHeaderSize) return -1;
  std::uint32_t position = FCurrentPosition;
  TReadCommand read = ReadCommand(position, false);
  read.Command->Undo();
  FCurrentPosition = position;
  WriteHeader();
  Flush();
  if (FOnUndoRedo) FOnUndoRedo(*this, read.Command, TZEBUndoRedoKind::Undo);
  return read.Type;
}

int TZEBCustomCommandLog::Redo() {
  CheckActive();
  CheckUsable();
  if (FUndoneLength != 0 && FCurrentPosition == FSavedPosition - FUndoneLength) {
    FCurrentPosition = FSavedPosition;
  }
  if (FCurrentPosition >= FEndPosition) return -1;
  std::uint32_t position = FCurrentPosition;
  TReadCommand read = ReadCommand(position, true);
  read.Command->Redo();
  FCurrentPosition = position;
  WriteHeader();
  Flush();
  if (FOnUndoRedo) FOnUndoRedo(*this, read.Command, TZEBUndoRedoKind::Redo);
  return read.Type;
}

bool TZEBCustomCommandLog::CanUndo() const {
  if (!FActive || FBroken) return false;
  if (FSavedPosition < FCurrentPosition) return true;
  if (FSavedPosition == FCurrentPosition) {
    return FCurrentPosition - FUndoneLength > kCommandLogHeaderSize;
  }
  return FCurrentPosition > kCommandLogHeaderSize;
}

bool TZEBCustomCommandLog::CanRedo() const {
  if (!FActive || FBroken) return false;
  std::uint32_t position = FCurrentPosition;
  if (position < FSavedPosition) position += FUndoneLength;
  return position < FEndPosition;
}

int TZEBCustomCommandLog::GetUndoList(int count, std::vector<std::string>& list) {
  CheckActive();
  CheckUsable();
  list.clear();
  // A local position: the log's own stays where it is, also when a read raises.
  std::uint32_t position = FCurrentPosition;
  int added = 0;
  while (added < count) {
    if (position == FSavedPosition && FUndoneLength != 0) {
      position = FSavedPosition - FUndoneLength;
    }
    if (position <= kCommandLogHeaderSize) break;
    list.push_back(ReadCommand(position, false).Command->Caption());
    ++added;
  }
  return added;
}

int TZEBCustomCommandLog::GetRedoList(int count, std::vector<std::string>& list) {
  CheckActive();
  CheckUsable();
  list.clear();
  std::uint32_t position = FCurrentPosition;
  int added = 0;
  while (added < count) {
    if (FUndoneLength != 0 && position == FSavedPosition - FUndoneLength) {
      position = FSavedPosition;
    }
    if (position >= FEndPosition) break;
    list.push_back(ReadCommand(position, true).Command->Remark());
    ++added;
  }
  return added;
}

void TZEBCustomCommandLog::Clear() {
  CheckActive();
  if (FStream->Size() > static_cast<std::int64_t>(kCommandLogHeaderSize)) {
    // Records go first: a header announcing an empty log is never followed by old records.
    FBroken = true;
    CutStream(kCommandLogHeaderSize);
    Flush();
  }
  FSavedPosition = FCurrentPosition = FEndPosition = kCommandLogHeaderSize;
  FUndoneLength = 0;
  WriteHeader();
  FBroken = false;
  Flush();
}

void TZEBCustomCommandLog::Commit() {
  CheckActive();
  CheckUsable();
  if (FUndoneLength != 0) {
    const std::uint32_t blockStart = FSavedPosition - FUndoneLength;
    std::string tail(FEndPosition - FSavedPosition, '\0');
    if (!tail.empty()) ReadAt(FSavedPosition, tail.data(), tail.size());
    // While the records move, the header holds an impossible saved position: a crash in
    // between leaves a log that is refused, never one that is misread.
    FBroken = true;
    const std::uint8_t invalid[4] = {0, 0, 0, 0};
    WriteAt(0, invalid, sizeof(invalid));
    Flush();
    CutStream(blockStart);
    if (!tail.empty()) WriteAt(blockStart, tail.data(), tail.size());
    Flush();
    FEndPosition -= FUndoneLength;
    if (FCurrentPosition >= FSavedPosition) FCurrentPosition -= FUndoneLength;
  }
  FSavedPosition = FCurrentPosition;
  FUndoneLength = 0;
  WriteHeader();
  FBroken = false;
  Flush();
}

void TZEBCustomCommandLog::UndoToSaved() {
  while (FCurrentPosition > FSavedPosition) {
    if (Undo() == -1) break;
  }
}

void TZEBCustomCommandLog::UndoToPosition(std::uint32_t position) {
  while (position < FCurrentPosition) {
    if (Undo() == -1) break;
  }
}

bool TZEBCustomCommandLog::GetModified() const {
  return FCurrentPosition != FSavedPosition || FUndoneLength != 0;
}

void TZEBCustomCommandLog::Replay() {
  ReplayWith([](const std::shared_ptr<IZEBModel>&, const std::shared_ptr<IZEBCommand>& command,
                bool redo) {
    if (redo) {
      command->Redo();
    } else {
      command->Undo();
    }
  });
}

void TZEBCustomCommandLog::ReplayWith(const TZEBReplayStep& step) {
  CheckUsable();
  std::array<std::uint8_t, kCommandLogHeaderSize> header;
  ReadAt(0, header.data(), header.size());
  const std::uint32_t saved = U32At(header.data());
  const std::uint32_t target = U32At(header.data() + 4);
  const std::uint32_t undone = U32At(header.data() + 8);
  if (undone > saved || saved - undone < kCommandLogHeaderSize || saved > FEndPosition ||
      target < kCommandLogHeaderSize || target > FEndPosition ||
      (undone != 0 && target > saved - undone && target < saved)) {
    RaiseDamaged();
  }
  FSavedPosition = saved;
  FUndoneLength = undone;
  const std::uint32_t blockStart = saved - undone;

  // Each read must land exactly on the position it walks to, never past it.
  auto walkBack = [&](std::uint32_t from, std::uint32_t to) {
    std::uint32_t position = from;
    while (position > to) {
      TReadCommand read = ReadCommand(position, false);
      if (position < to) RaiseDamaged();
      step(FModel, read.Command, false);
    }
  };
  // The model file contains the undone block; take it out first.
  walkBack(saved, blockStart);
  if (target > saved) {
    std::uint32_t position = saved;
    while (position < target) {
      TReadCommand read = ReadCommand(position, true);
      if (position > target) RaiseDamaged();
      step(FModel, read.Command, true);
    }
  } else {
    walkBack(blockStart, target);
  }
  FCurrentPosition = target;
}

// ---- TZEBFileCommandLog ----

TZEBFileCommandLog::TZEBFileCommandLog(const std::string& fileName,
                                       std::shared_ptr<IZEBModel> model) try
    : TZEBCustomCommandLog(OpenLogFile(fileName), std::move(model)),
      FFileName(fileName),
      FFile(static_cast<base::TFileStream*>(&Stream())) {
  // Opening may have written the header of a new file or cut a torn tail; the base class
  // could not sync them yet.
  Flush();
} catch (const EZEBException& e) {
  throw EZEBException(e.Message() + "：" + fileName, e.ErrorNumber());
}

void TZEBFileCommandLog::Flush() {
  FFile->Sync();
}

// ---- TZEBStreamCommandLog ----

TZEBStreamCommandLog::TZEBStreamCommandLog(std::shared_ptr<IZEBModel> model)
    : TZEBCustomCommandLog(std::make_unique<base::TMemoryStream>(), std::move(model)) {}

// ---- ZEBCommandLog ----

namespace ZEBCommandLog {

void LogModelCommand(const std::shared_ptr<IZEBModel>& model,
                     const std::shared_ptr<IZEBCommandLog>& log, const std::string& undoCaption,
                     const std::string& redoCaption) {
  if (!model || !log) return;
  std::shared_ptr<IZEBCommand> command = model->TakePendingCommand();
  if (!command) return;
  if (!undoCaption.empty()) command->SetCaption(undoCaption);
  if (!redoCaption.empty()) command->SetRemark(redoCaption);
  log->AppendCommand(command);
}

}  // namespace ZEBCommandLog

}  // namespace zeb
