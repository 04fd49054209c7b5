#pragma once

// One command log per model, shared by everybody who holds that model. Takeoff models and
// the comparison's combined undo do not own their logs: the process-wide logger keeps them,
// counted by registration. A project registers its model when it opens and releases it when
// it goes; everyone else asks the logger for the model's log. A model the logger has not
// seen gets an in-memory log on first request.
//
// GUI thread only.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/command_log.h"

namespace zeb {
class IZEBModel;
class IZEBRecordList;
}  // namespace zeb

namespace mxt {

// The undo/redo event every logged model's log gets: after each undo and redo it brings
// queued element rows up to date. Element code queues rows in the two lists.
class TForProjModelUndoRedoCommand {
 public:
  TForProjModelUndoRedoCommand();

  // Rows whose section is rebuilt (when no object is attached yet) after the next undo/redo.
  const std::shared_ptr<zeb::IZEBRecordList>& SectionRecords() const { return FSectionRecords; }
  // Rows whose element reloads its properties after the next undo/redo.
  const std::shared_ptr<zeb::IZEBRecordList>& ReloadRecords() const { return FReloadRecords; }

  // Does not look at its arguments. Both lists are empty afterwards, also when a step raises.
  void Execute(zeb::TZEBCustomCommandLog& log, const std::shared_ptr<zeb::IZEBCommand>& command,
               zeb::TZEBUndoRedoKind kind);

 private:
  void RebuildSections();
  void ReloadElements();

  std::shared_ptr<zeb::IZEBRecordList> FSectionRecords;
  std::shared_ptr<zeb::IZEBRecordList> FReloadRecords;
};

struct TModelInfo {
  // The trimmed file name given at registration; empty for an in-memory log.
  std::string Name;
  std::uint32_t Reserved = 0;
  std::shared_ptr<zeb::TZEBCustomCommandLog> Log;
  std::int32_t RefCount = 0;
};

class TMXTCommandLogger {
 public:
  TMXTCommandLogger();
  ~TMXTCommandLogger();
  TMXTCommandLogger(const TMXTCommandLogger&) = delete;
  TMXTCommandLogger& operator=(const TMXTCommandLogger&) = delete;

  // A known model only gains a reference; otherwise a file log on fileName + ".Log" (a name
  // of blanks or an empty one: an in-memory log).
  void RegisterModel(const std::shared_ptr<zeb::IZEBModel>& model, const std::string& fileName);
  // The last release frees the log; an unknown model is ignored.
  void ReleaseModel(const zeb::IZEBModel* model);
  // Registers an unknown model with an empty name first.
  std::shared_ptr<zeb::TZEBCustomCommandLog> GetCommandLog(
      const std::shared_ptr<zeb::IZEBModel>& model);
  TModelInfo& GetModelInfo(const std::shared_ptr<zeb::IZEBModel>& model);
  bool IsRegistered(const zeb::IZEBModel* model) const;

  // Appends the model's pending command with these captions (empty ones leave the command's)
  // and the logger's undo/redo event; without a pending command nothing changes.
  void LogModelCommand(const std::shared_ptr<zeb::IZEBModel>& model, const std::string& undoCaption,
                       const std::string& redoCaption, std::int32_t kind);
  void AppendModelCommand(const std::shared_ptr<zeb::IZEBModel>& model,
                          const std::string& undoCaption, const std::string& redoCaption,
                          std::int32_t kind, zeb::TZEBUndoRedoEvent callback);

  TForProjModelUndoRedoCommand& UndoRedoCommand() { return FUndoRedoCommand; }

 private:
  void RegisterUnlocked(const std::shared_ptr<zeb::IZEBModel>& model, const std::string& fileName);

  // The two sides of a comparison register their models from their own threads.
  mutable std::mutex FLock;
  // Keyed by the model object; the log holds the model, so the key outlives no model.
  std::unordered_map<const zeb::IZEBModel*, TModelInfo> FModels;
  TForProjModelUndoRedoCommand FUndoRedoCommand;
};

// The process's logger, made on first use and kept until the program ends.
TMXTCommandLogger& CommandLogger();

namespace MXTCommandLogger {

// Makes takeoff models wired without a log of their own (TMXTModelWiring) take theirs from
// the process's logger. Called once at start-up.
void InstallWiringLogSource();

}  // namespace MXTCommandLogger

}  // namespace mxt
