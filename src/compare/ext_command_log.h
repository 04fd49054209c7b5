#pragma once

// The comparison project's command log: one undo/redo history over the three models the
// user can change from a comparison (the comparison model, takeoff A and takeoff B), in the
// order the changes were made. Every entry of Sources names the log that holds the command
// (0 the comparison model's own log, 1 and 2 the logs the command logger keeps for A's and
// B's models); Position entries are done, the rest redoable. Beside that, each change to a
// takeoff side becomes a modify command in that side's quick-modify log.
//
// Sources and Position live in memory only: a reopened comparison starts with an empty
// history (older commands of the comparison model's log are still reached by UndoTo).
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/quick_modify_log.h"
#include "platform/command_log.h"

namespace orva {
class IORVABaseProject;
}

namespace vpq {

// Sources of logged commands.
inline constexpr int kSourceCompare = 0;
inline constexpr int kSourceA = 1;
inline constexpr int kSourceB = 2;
// Caption prefixes of the takeoff sides.
inline constexpr char kAuditCaptionFormat[] = "审核:%s";
inline constexpr char kSubmitCaptionFormat[] = "送审:%s";
// The model files a quick-modify log is applied with, in the process's temporary folder.
inline constexpr char kTempModelFileA[] = "TempMXTFileA.txt";
inline constexpr char kTempModelFileB[] = "TempMXTFileB.txt";

class IVPQExtCommandLog {
 public:
  virtual ~IVPQExtCommandLog() = default;

  // Logs the pending command of the source's model with its captions prefixed by side; a
  // model without a pending command logs nothing.
  virtual void LogCommand(int source, const std::string& caption, const std::string& remark) = 0;
  // Writes the side's quick-modify log to fileName; with apply, first applies it to the
  // side's model. Answers whether every command was applied (false without apply).
  virtual bool SaveModifyLog(bool isAudit, const std::string& fileName, bool apply) = 0;
  virtual void MarkModifyLogSaved(bool isAudit) = 0;
  virtual bool IsModifyLogUnchanged(bool isAudit) const = 0;
  // Forgets a side: its quick-modify log, its model's log and its entries of the history.
  virtual void ClearSource(bool isAudit) = 0;
  virtual bool HasPendingModifications() const = 0;
  // A's pending modify commands, then B's.
  virtual TORVAModifyCommandList GetPendingModifyCommands() const = 0;
};

// A takeoff side is compared as submitted: its model stays read-only while the comparison is
// open, and only an explicit edit of the user (and the undo, redo and application of such
// edits) opens it, for its own change. Nesting is allowed; each scope gives back the state it
// found. A nil model makes the scope do nothing.
class TVPQSideEditScope {
 public:
  explicit TVPQSideEditScope(std::shared_ptr<zeb::IZEBModel> model);
  ~TVPQSideEditScope();
  TVPQSideEditScope(const TVPQSideEditScope&) = delete;
  TVPQSideEditScope& operator=(const TVPQSideEditScope&) = delete;

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  bool FWasReadOnly = false;
};

// The model of a source (nil for a takeoff side that is not open).
using TVPQSourceModels = std::function<std::shared_ptr<zeb::IZEBModel>(int source)>;

class TVPQExtCommangLog : public zeb::IZEBCommandLog, public IVPQExtCommandLog {
 public:
  TVPQExtCommangLog(std::shared_ptr<zeb::IZEBCommandLog> projectLog, TVPQSourceModels models);
  // Gives back the registrations it took with the command logger.
  ~TVPQExtCommangLog() override;
  TVPQExtCommangLog(const TVPQExtCommangLog&) = delete;
  TVPQExtCommangLog& operator=(const TVPQExtCommangLog&) = delete;

  // The comparison model's log.
  void AppendCommand(const std::shared_ptr<zeb::IZEBCommand>& command) override;
  // Undo with nothing done and Redo with nothing undone do nothing and answer -1.
  int Undo() override;
  int Redo() override;
  bool CanUndo() const override { return FPosition > 0; }
  bool CanRedo() const override { return FPosition < static_cast<int>(FSources.size()); }
  int GetUndoList(int count, std::vector<std::string>& list) override {
    return MergedCaptions(true, count, list);
  }
  int GetRedoList(int count, std::vector<std::string>& list) override {
    return MergedCaptions(false, count, list);
  }
  // Every log and both quick-modify logs; the history is emptied.
  void Clear() override;
  void Commit() override;
  // Move the comparison model's log back, undoing on the way every entry made after the
  // comparison commands concerned, so that the history stays in step.
  void UndoToSaved() override;
  void UndoToPosition(std::uint32_t position) override;
  bool GetModified() const override;
  std::uint32_t GetPosition() const override { return FProjectLog->GetPosition(); }

  void LogCommand(int source, const std::string& caption, const std::string& remark) override;
  bool SaveModifyLog(bool isAudit, const std::string& fileName, bool apply) override;
  void MarkModifyLogSaved(bool isAudit) override { ModifyLog(isAudit).MarkSaved(); }
  bool IsModifyLogUnchanged(bool isAudit) const override {
    return ModifyLog(isAudit).IsUnchanged();
  }
  void ClearSource(bool isAudit) override;
  bool HasPendingModifications() const override {
    return FModifyLogA.HasPending() || FModifyLogB.HasPending();
  }
  TORVAModifyCommandList GetPendingModifyCommands() const override;

  // Records a command the comparison model's log got without passing through here.
  void PushSource(int source);
  const std::vector<int>& Sources() const { return FSources; }
  int Position() const { return FPosition; }
  const std::shared_ptr<zeb::IZEBCommandLog>& ProjectLog() const { return FProjectLog; }
  TORVAPQQuickModifyLog& ModifyLog(bool isAudit) { return isAudit ? FModifyLogA : FModifyLogB; }
  const TORVAPQQuickModifyLog& ModifyLog(bool isAudit) const {
    return isAudit ? FModifyLogA : FModifyLogB;
  }

  // The temporary model file of a side, in a folder of this process that only the user can
  // read; the folder goes when the program ends.
  static std::string TempModelFile(bool isAudit);

 private:
  int MergedCaptions(bool undo, int count, std::vector<std::string>& list);
  // The log of a source: the comparison model's, or the command logger's for a takeoff
  // model (nil when that side is not open).
  std::shared_ptr<zeb::IZEBCommandLog> LogOf(int source) const;

  std::shared_ptr<zeb::IZEBCommandLog> FProjectLog;
  TVPQSourceModels FModels;
  TORVAPQQuickModifyLog FModifyLogA, FModifyLogB;
  std::vector<int> FSources;
  int FPosition = 0;
  // Takeoff models this log registered with the command logger.
  mutable std::vector<std::shared_ptr<zeb::IZEBModel>> FRegistered;
};

// Logs the pending command of the source's model through the project's combined log; a
// project whose log is not a combined one logs nothing.
void LogToProject(int source, const orva::IORVABaseProject& project, const std::string& caption,
                  const std::string& remark);

}  // namespace vpq
