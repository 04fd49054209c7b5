/*
 * Runs one undo history over several command logs by remembering, for each change, which log holds
 * it. PushSource appends to FSources and advances FPosition; Undo and Redo take the entry beside
 * FPosition, reach its log through LogOf and move FPosition by one, so FSources has to stay in the
 * order the logs were filled. Edits of a takeoff side enter through LogCommand, which also adds a
 * modify command to that side's quick-modify log; SaveModifyLog can apply that log before writing
 * it.
 */
#include "compare/ext_command_log.h"

#include <algorithm>

#include "base/exception.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "edit/log/command_logger.h"
#include "engine/command.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/app_file_utils.h"
#include "framework/base_project.h"
#include "framework/work_folders.h"

namespace vpq {

namespace {

bool IsTakeoff(int source) {
  return source == kSourceA || source == kSourceB;
}

// The process's private temporary folder, made on first use and removed at exit. It is a
// claimed work folder, so the next start clears it when this process is killed or crashes.
// Made in the constructor, so the claims it registers are complete first and outlive it.
class TTempFolder {
 public:
  TTempFolder() : FPath(orva::ORVAWorkFolders::Create()) {}
  const std::string& Path() const { return FPath; }
  ~TTempFolder() { orva::ORVAFileUtils::SafeDeleteTree(FPath); }

 private:
  std::string FPath;
};

}  // namespace

// The state is read from the member FModel, since the parameter has already been moved from. An
// inner scope on a model that is already open records false and leaves the closing to the outer
// one.
TVPQSideEditScope::TVPQSideEditScope(std::shared_ptr<zeb::IZEBModel> model)
    : FModel(std::move(model)), FWasReadOnly(FModel && FModel->IsReadOnly()) {
  if (FWasReadOnly) FModel->SetReadOnly(false);
}

TVPQSideEditScope::~TVPQSideEditScope() {
  if (FWasReadOnly) FModel->SetReadOnly(true);
}

TVPQExtCommangLog::TVPQExtCommangLog(std::shared_ptr<zeb::IZEBCommandLog> projectLog,
                                     TVPQSourceModels models)
    : FProjectLog(std::move(projectLog)), FModels(std::move(models)) {
  // The other methods use FProjectLog without a test, so a nil one is refused here. FModels may be
  // empty and is tested before it is called.
  if (!FProjectLog) throw base::Exception("combined command log: no project log");
}

TVPQExtCommangLog::~TVPQExtCommangLog() {
  for (const auto& model : FRegistered) mxt::CommandLogger().ReleaseModel(model.get());
}

// Registers a takeoff model when it is first met, which is why a const method changes FRegistered.
// The check is by pointer, so a side reopened with another model object gets its own registration.
std::shared_ptr<zeb::IZEBCommandLog> TVPQExtCommangLog::LogOf(int source) const {
  if (source == kSourceCompare) return FProjectLog;
  if (!IsTakeoff(source) || !FModels) return nullptr;
  auto model = FModels(source);
  if (!model) return nullptr;
  auto& logger = mxt::CommandLogger();
  // Holding a registration keeps the side's log alive as long as this history refers to it.
  if (std::find(FRegistered.begin(), FRegistered.end(), model) == FRegistered.end()) {
    logger.RegisterModel(model, "");
    FRegistered.push_back(model);
  }
  return logger.GetCommandLog(model);
}

// A new change ends the redo path, so the entries from FPosition on are cut off first. With
// FSources {0, 1, 2} and FPosition 1, pushing 2 leaves {0, 2} and FPosition 2.
void TVPQExtCommangLog::PushSource(int source) {
  FSources.resize(FPosition);
  FSources.push_back(source);
  ++FPosition;
}

void TVPQExtCommangLog::AppendCommand(const std::shared_ptr<zeb::IZEBCommand>& command) {
  if (!command) return;
  FProjectLog->AppendCommand(command);
  PushSource(kSourceCompare);
}

// A side's model is open only around its log's Undo, and its quick-modify log steps back
// afterwards to stay level with the history. An entry whose source has no log is still stepped
// over with the answer -1.
int TVPQExtCommangLog::Undo() {
  if (FPosition <= 0) return -1;
  const int source = FSources[FPosition - 1];
  int result = -1;
  if (auto log = LogOf(source)) {
    TVPQSideEditScope edit(IsTakeoff(source) && FModels ? FModels(source) : nullptr);
    result = log->Undo();
  }
  // Moved only once the command is undone: a failing undo leaves the history in step.
  --FPosition;
  if (IsTakeoff(source)) ModifyLog(source == kSourceA).Undone();
  return result;
}

int TVPQExtCommangLog::Redo() {
  if (FPosition >= static_cast<int>(FSources.size())) return -1;
  const int source = FSources[FPosition];
  int result = -1;
  if (auto log = LogOf(source)) {
    TVPQSideEditScope edit(IsTakeoff(source) && FModels ? FModels(source) : nullptr);
    result = log->Redo();
  }
  ++FPosition;
  if (IsTakeoff(source)) ModifyLog(source == kSourceA).Redone();
  return result;
}

int TVPQExtCommangLog::MergedCaptions(bool undo, int count, std::vector<std::string>& list) {
  list.clear();
  const int available = undo ? FPosition : static_cast<int>(FSources.size()) - FPosition;
  const int n = std::min(available, count);
  if (n <= 0) return 0;
  // Each log's own captions, newest undoable (or next redoable) first, taken in the order of
  // the history's entries.
  std::vector<std::string> lists[3];
  for (int source = kSourceCompare; source <= kSourceB; ++source) {
    auto log = LogOf(source);
    if (log && undo) log->GetUndoList(n, lists[source]);
    if (log && !undo) log->GetRedoList(n, lists[source]);
  }
  // Counts the captions already taken from each log. With FSources {0, 1, 0} all done and n 3,
  // undo lists log 0's newest caption, log 1's newest, then log 0's second. A log that answers too
  // few is skipped, so the list can be shorter than n.
  std::size_t next[3] = {0, 0, 0};
  for (int k = 0; k < n; ++k) {
    const int source = undo ? FSources[FPosition - 1 - k] : FSources[FPosition + k];
    if (next[source] < lists[source].size()) list.push_back(lists[source][next[source]++]);
  }
  return static_cast<int>(list.size());
}

void TVPQExtCommangLog::Clear() {
  FProjectLog->Clear();
  for (int source : {kSourceA, kSourceB})
    if (auto log = LogOf(source)) log->Clear();
  FSources.clear();
  FPosition = 0;
  FModifyLogA.Clear();
  FModifyLogB.Clear();
}

void TVPQExtCommangLog::Commit() {
  FProjectLog->Commit();
  for (int source : {kSourceA, kSourceB})
    if (auto log = LogOf(source)) log->Commit();
}

void TVPQExtCommangLog::UndoToPosition(std::uint32_t position) {
  while (FProjectLog->GetPosition() > position) {
    const auto done = FSources.begin() + FPosition;
    const auto newest =
        std::find(std::make_reverse_iterator(done), FSources.rend(), kSourceCompare);
    if (newest == FSources.rend()) break;
    // base() points one past the entry found, hence the -1. With FSources {0, 1, 0, 2} and
    // FPosition 4 the index is 2, so Undo runs twice: B's change, then the comparison command.
    const int index = static_cast<int>(newest.base() - FSources.begin()) - 1;
    while (FPosition > index) Undo();
  }
  // Commands from before this history (a reopened project) have no entries.
  FProjectLog->UndoToPosition(position);
}

void TVPQExtCommangLog::UndoToSaved() {
  // The saved position is the comparison model's log's own: let it go there, note where
  // that is, and come back, so the way down runs through the history.
  const std::uint32_t current = FProjectLog->GetPosition();
  FProjectLog->UndoToSaved();
  const std::uint32_t target = FProjectLog->GetPosition();
  // With current 5 and the saved position 3, two redos bring the log back to 5 before
  // UndoToPosition(3) makes the real way down. An answer of -1 ends the loop, which could
  // otherwise run forever.
  while (FProjectLog->GetPosition() < current)
    if (FProjectLog->Redo() == -1) break;
  UndoToPosition(target);
}

bool TVPQExtCommangLog::GetModified() const {
  if (FProjectLog->GetModified()) return true;
  for (int source : {kSourceA, kSourceB})
    if (auto log = LogOf(source); log && log->GetModified()) return true;
  return false;
}

void TVPQExtCommangLog::LogCommand(int source, const std::string& caption,
                                   const std::string& remark) {
  if (source != kSourceCompare && !IsTakeoff(source)) return;
  auto model = FModels ? FModels(source) : nullptr;
  if (!model) return;
  auto command = model->TakePendingCommand();
  if (!command) return;
  const char* prefix = source == kSourceA   ? kAuditCaptionFormat
                       : source == kSourceB ? kSubmitCaptionFormat
                                            : "%s";
  // An empty caption keeps the one the command has. The texts are set before FillModifyCommand
  // parses the command.
  if (!caption.empty()) command->SetCaption(base::Format(prefix, {caption}));
  if (!remark.empty()) command->SetRemark(base::Format(prefix, {remark}));
  LogOf(source)->AppendCommand(command);
  PushSource(source);
  if (!IsTakeoff(source)) return;
  auto modify = std::make_shared<TORVAModifyCommand>(source == kSourceA ? kSideA : kSideB, "", "",
                                                     "", "", command);
  try {
    TVPQCommandLogParser::FillModifyCommand(*modify);
  } catch (const std::exception&) {
    // A caption the parser cannot read still leaves the change in the log.
    modify->SetFromValue("");
    modify->SetToValue("");
  }
  ModifyLog(source == kSourceA).Add(std::move(modify));
}

bool TVPQExtCommangLog::SaveModifyLog(bool isAudit, const std::string& fileName, bool apply) {
  bool allApplied = false;
  TORVAPQQuickModifyLog& log = ModifyLog(isAudit);
  auto model = FModels ? FModels(isAudit ? kSourceA : kSourceB) : nullptr;
  if (apply && model) {
    // Released when this scope ends, however it ends.
    auto tempModel = model->Engine()->CreateModel(false);
    const std::string tempFile = TempModelFile(isAudit);
    if (base::FileExists(tempFile)) model->Engine()->GetLoader()->Load(tempFile, *tempModel);
    TVPQSideEditScope edit(model);
    log.Apply(*model, tempModel.get());
    allApplied = log.AllApplied();
  }
  // Written after Apply, so the file holds the log as the application left it.
  log.SaveToFile(fileName);
  return allApplied;
}

void TVPQExtCommangLog::ClearSource(bool isAudit) {
  const int source = isAudit ? kSourceA : kSourceB;
  ModifyLog(isAudit).Clear();
  if (auto log = LogOf(source)) log->Clear();
  const auto done = FSources.begin() + FPosition;
  const int removedBefore = static_cast<int>(std::count(FSources.begin(), done, source));
  // The redoable part is cleaned first, while FPosition still marks the border. For source 1,
  // FSources {1, 0, 1, 2, 1} with FPosition 3 becomes {0, 2} with FPosition 1, as two done entries
  // went.
  FSources.erase(std::remove(done, FSources.end(), source), FSources.end());
  FSources.erase(std::remove(FSources.begin(), FSources.begin() + FPosition, source),
                 FSources.begin() + FPosition);
  FPosition -= removedBefore;
}

TORVAModifyCommandList TVPQExtCommangLog::GetPendingModifyCommands() const {
  TORVAModifyCommandList list = FModifyLogA.GetPending();
  for (auto& command : FModifyLogB.GetPending()) list.push_back(std::move(command));
  return list;
}

std::string TVPQExtCommangLog::TempModelFile(bool isAudit) {
  // Made on the first call and shared by both sides.
  static TTempFolder folder;
  return folder.Path() + (isAudit ? kTempModelFileA : kTempModelFileB);
}

void LogToProject(int source, const orva::IORVABaseProject& project, const std::string& caption,
                  const std::string& remark) {
  if (auto log = std::dynamic_pointer_cast<IVPQExtCommandLog>(project.GetCommandLog()))
    log->LogCommand(source, caption, remark);
}

}  // namespace vpq
