/*
 * Keeps one counted command log per model and moves a model's pending command into it.
 * LogModelCommand goes through AppendModelCommand, which takes the command from the model, finds
 * or makes the log through GetCommandLog and sets the undo/redo callback on that log. When the
 * callback runs, queued rows first get their sections rebuilt, then their elements reloaded. The
 * map of models is read and changed under FLock; RegisterUnlocked relies on its caller to hold it.
 */
#include "edit/log/command_logger.h"

#include <stdexcept>

#include "base/str_utils.h"
#include "engine/command.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/model_wiring.h"
#include "model/param/element_section_builder.h"

namespace mxt {

namespace {

// Added to the whole trimmed name, so an extension in the name stays: "plan.dat" logs to
// "plan.dat.Log".
constexpr char kLogExtension[] = ".Log";
constexpr char kSectionSchemaTable[] = "ElementSectionFieldSchema";

// Empties list when the scope ends, however it ends.
class TClearOnExit {
 public:
  explicit TClearOnExit(zeb::IZEBRecordList& list) : FList(list) {}
  ~TClearOnExit() { FList.Clear(); }
  TClearOnExit(const TClearOnExit&) = delete;
  TClearOnExit& operator=(const TClearOnExit&) = delete;

 private:
  zeb::IZEBRecordList& FList;
};

}  // namespace

TForProjModelUndoRedoCommand::TForProjModelUndoRedoCommand()
    : FSectionRecords(zeb::CreateRecordList()), FReloadRecords(zeb::CreateRecordList()) {}

void TForProjModelUndoRedoCommand::Execute(zeb::TZEBCustomCommandLog& /*log*/,
                                           const std::shared_ptr<zeb::IZEBCommand>& /*command*/,
                                           zeb::TZEBUndoRedoKind /*kind*/) {
  // Set up before any work, so a throw in RebuildSections empties the reload list too. The section
  // list has its own inner scope and is emptied before the first element reloads.
  TClearOnExit clearReloads(*FReloadRecords);
  {
    TClearOnExit clearSections(*FSectionRecords);
    RebuildSections();
  }
  ReloadElements();
}

void TForProjModelUndoRedoCommand::RebuildSections() {
  if (FSectionRecords->Count() == 0) return;
  // The section schema comes from the shipped system model; only rows that ask for it need
  // it, so an undo of anything else never loads it.
  auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  // Stays null when the system model, its database or the table is missing; the builder is then
  // made and run without a schema.
  std::shared_ptr<zeb::IZEBTable> schema;
  if (sysInfo && sysInfo->DatabaseCount() > 0)
    schema = sysInfo->Database(0)->TableByName(kSectionSchemaTable);
  TMXTElementSectionBuilder builder(schema);
  for (const auto& row : FSectionRecords->ToArray())
    if (row && !row->UserObject()) builder.BuildSection(row);
}

void TForProjModelUndoRedoCommand::ReloadElements() {
  for (const auto& row : FReloadRecords->ToArray())
    if (TMXTElementDrawObj* edo = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr)
      MXTElementDrawObj::ReloadProps(*edo);
}

TMXTCommandLogger::TMXTCommandLogger() = default;
TMXTCommandLogger::~TMXTCommandLogger() = default;

void TMXTCommandLogger::RegisterModel(const std::shared_ptr<zeb::IZEBModel>& model,
                                      const std::string& fileName) {
  std::lock_guard lock(FLock);
  RegisterUnlocked(model, fileName);
}

bool TMXTCommandLogger::IsRegistered(const zeb::IZEBModel* model) const {
  std::lock_guard lock(FLock);
  return FModels.count(model) != 0;
}

// The caller must hold FLock. The mutex is not recursive, so GetModelInfo has to come here and not
// through RegisterModel, which would lock it a second time.
void TMXTCommandLogger::RegisterUnlocked(const std::shared_ptr<zeb::IZEBModel>& model,
                                         const std::string& fileName) {
  if (!model) return;
  auto found = FModels.find(model.get());
  if (found != FModels.end()) {
    // The first registration decides the kind of log; fileName is ignored from then on.
    ++found->second.RefCount;
    return;
  }
  TModelInfo info;
  info.Name = base::Trim(fileName);
  if (info.Name.empty()) {
    info.Log = std::make_shared<zeb::TZEBStreamCommandLog>(model);
  } else {
    info.Log = std::make_shared<zeb::TZEBFileCommandLog>(info.Name + kLogExtension, model);
  }
  info.RefCount = 1;
  FModels.emplace(model.get(), std::move(info));
}

void TMXTCommandLogger::ReleaseModel(const zeb::IZEBModel* model) {
  std::lock_guard lock(FLock);
  auto found = FModels.find(model);
  if (found == FModels.end()) return;
  // With two registrations the first release leaves RefCount at 1 and the entry stays; the second
  // brings it to 0 and erases it. Whoever still holds the log's shared pointer keeps the log
  // alive.
  if (--found->second.RefCount <= 0) FModels.erase(found);
}

// A null model throws here. The reference points into FModels: it survives later insertions, but
// not the release that erases its entry.
TModelInfo& TMXTCommandLogger::GetModelInfo(const std::shared_ptr<zeb::IZEBModel>& model) {
  if (!model) throw std::invalid_argument("command logger: no model");
  std::lock_guard lock(FLock);
  auto found = FModels.find(model.get());
  if (found == FModels.end()) {
    // This counts as a registration, with RefCount 1. If the project registers the model with a
    // file name later, the count goes to 2 and the log stays in memory.
    RegisterUnlocked(model, "");
    found = FModels.find(model.get());
  }
  return found->second;
}

std::shared_ptr<zeb::TZEBCustomCommandLog> TMXTCommandLogger::GetCommandLog(
    const std::shared_ptr<zeb::IZEBModel>& model) {
  return GetModelInfo(model).Log;
}

void TMXTCommandLogger::LogModelCommand(const std::shared_ptr<zeb::IZEBModel>& model,
                                        const std::string& undoCaption,
                                        const std::string& redoCaption, std::int32_t kind) {
  AppendModelCommand(
      model, undoCaption, redoCaption, kind,
      [this](zeb::TZEBCustomCommandLog& log, const std::shared_ptr<zeb::IZEBCommand>& command,
             zeb::TZEBUndoRedoKind direction) {
        FUndoRedoCommand.Execute(log, command, direction);
      });
}

void TMXTCommandLogger::AppendModelCommand(const std::shared_ptr<zeb::IZEBModel>& model,
                                           const std::string& undoCaption,
                                           const std::string& redoCaption, std::int32_t kind,
                                           zeb::TZEBUndoRedoEvent callback) {
  if (!model) return;
  // Taken before the log is asked for, so a model without a pending command gets no log entry made
  // for it.
  auto command = model->TakePendingCommand();
  if (!command) return;
  command->SetKind(kind);
  if (!undoCaption.empty()) command->SetCaption(undoCaption);
  if (!redoCaption.empty()) command->SetRemark(redoCaption);
  auto log = GetCommandLog(model);
  // The callback belongs to the log, not to this one command, and is in place before the command
  // is appended.
  log->SetOnUndoRedo(std::move(callback));
  log->AppendCommand(command);
}

TMXTCommandLogger& CommandLogger() {
  static TMXTCommandLogger logger;
  return logger;
}

namespace MXTCommandLogger {

void InstallWiringLogSource() {
  TMXTModelWiring::SetLogSource(
      [](const std::shared_ptr<zeb::IZEBModel>& model) -> std::shared_ptr<zeb::IZEBCommandLog> {
        return CommandLogger().GetCommandLog(model);
      });
}

}  // namespace MXTCommandLogger

}  // namespace mxt
