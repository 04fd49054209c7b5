#pragma once

// The base of a project kept in a container file (".KVT"): it opens the container, loads
// the project model from the member "ProjData.ZEB", keeps an undo/redo command log beside
// the model in the work folder ("ProjData.ZEB.log", never packed) and packs everything back
// on save. The comparison project derives from it; the shell holds projects only through
// IORVABaseProject and makes them through a registered project class.
//
// Creation is two-phase so that a derived project's hooks (Upgrade, CreateCommandLog,
// RegisterFunctions) take part: construct, then Open. ORVAProjectClass<T>() makes the
// class reference the shell keeps. A project whose Open fails is released at once, which
// removes its work folder and marker.
//
// A save first folds the logged changes into the model file of the work folder and
// empties the log. Should any later step of the save fail, the project stays marked
// modified: the container on disk does not hold those changes.
//
// Folding never opens a window in which a crash loses changes. The model file is written
// first (atomically: the old or the new file), then the log is emptied. Between the two the
// log's commands are in both, so the log must not be replayed onto the new file: beside the
// log, "ProjData.ZEB.stamp" names the model file the log starts from (its size and a 64-bit
// FNV-1a of its bytes), and is rewritten after each fold. Reopening an interrupted run
// replays the log only onto that file; a model file that differs from the stamp already
// holds the log, which is then dropped. (The alternative, a stamp inside the model file,
// would change the model file format; and the log's own header has no room for one.)

#include <functional>
#include <memory>
#include <string>

#include "framework/event_list.h"
#include "framework/project_file_members.h"

namespace zeb {
class IZEBModel;
class IZEBCommandLog;
class TZEBCustomCommandLog;
}  // namespace zeb

namespace orva {

class IORVAProgressBarIntf;
class TORVAProjectFile;

inline constexpr char kProjDataFile[] = "ProjData.ZEB";
inline constexpr char kProjDataLogFile[] = "ProjData.ZEB.log";
inline constexpr char kProjDataStampFile[] = "ProjData.ZEB.stamp";

class IORVABaseProject {
 public:
  virtual ~IORVABaseProject() = default;

  // A new project, never saved: its container's name (without folder, trimmed) begins
  // with "~" and this process made that container as a new one (a user's file so named
  // is not new).
  virtual bool IsNew() const = 0;
  virtual bool NeedsSave() const = 0;
  virtual std::string GetFileName() const = 0;
  // Changes exist that the container does not hold.
  virtual bool IsModified() const = 0;
  // Business.ProjInfo's "Description": the project's name.
  virtual std::string GetDescription() const = 0;
  virtual void Save() = 0;
  virtual void SaveAs(const std::string& fileName) = 0;
  virtual std::shared_ptr<zeb::IZEBModel> GetModel() const = 0;
  virtual std::shared_ptr<zeb::IZEBCommandLog> GetCommandLog() const = 0;
  // Fired by the shell before and after an undo or redo.
  virtual std::shared_ptr<IORVAUndoRedoBeginEventList> GetUndoBeginEvents() const = 0;
  virtual std::shared_ptr<IORVAUndoRedoEndEventList> GetUndoEndEvents() const = 0;
  virtual void SetModified(bool value) = 0;
  // Folds logged changes into the work folder's model file (no longer undoable, still
  // modified); flag true marks the project modified in any case.
  virtual void MarkModified(bool flag) = 0;
  // Releases the model, the log and the work folder; nothing is packed. Once only.
  virtual void Close() = 0;
  // Appends the model's pending command to the log with these captions (empty ones kept).
  virtual void LogCommand(const std::string& undoCaption, const std::string& redoCaption) = 0;
  // An interface a derived project offers; nil in the base.
  virtual std::shared_ptr<void> GetExtraIntf() const = 0;
  // A Boolean kept for callers.
  virtual bool GetTag() const = 0;
  virtual void SetTag(bool value) = 0;
  virtual std::string GetWorkDir() const = 0;
  // Lists the notepad's three files again when the work folder has them.
  virtual void AttachNotepadFiles() = 0;
  // With keep notepad set, a save packs the notepad files too.
  virtual void SetKeepNotepad(bool value) = 0;
  // Hooks the shell calls while it builds and tears down the project window.
  virtual void ProjectFormCreating() = 0;
  virtual void ProjectFormCreated() = 0;
  virtual void AfterOpen(const std::string& fileName) = 0;
  virtual void BeforeClose() = 0;
};

// The registered project class: makes and opens a project of the file.
using TORVAProjectClass = std::function<std::shared_ptr<IORVABaseProject>(
    const std::string& fileName, const std::shared_ptr<IORVAProgressBarIntf>& progress, bool fresh,
    bool noUpgrade)>;

class TORVABaseProject : public IORVABaseProject {
 public:
  TORVABaseProject();
  // Closes the project when still open (the base's Release only: a derived project that
  // overrides Release closes in its own destructor).
  ~TORVABaseProject() override;
  TORVABaseProject(const TORVABaseProject&) = delete;
  TORVABaseProject& operator=(const TORVABaseProject&) = delete;

  // Opens the container (fresh: the interrupted run's folder is discarded; otherwise its
  // unsaved changes are brought back through the log), loads the model and prepares the
  // log. A container without "ProjData.ZEB" raises "找不到[ProjData.ZEB]文件"; a name
  // that is no regular file (missing, a folder, a link loop) is refused naming which.
  void Open(const std::string& fileName, std::shared_ptr<IORVAProgressBarIntf> progress, bool fresh,
            bool noUpgrade);
  // Makes this project a holder of model only: no container, log or event lists. Saving
  // it raises "工程文件尚未打开".
  void OpenModel(std::shared_ptr<zeb::IZEBModel> model);

  bool IsNew() const override;
  bool NeedsSave() const override { return IsNew() || IsModified(); }
  std::string GetFileName() const override;
  bool IsModified() const override;
  std::string GetDescription() const override;
  void Save() override { SaveAs(GetFileName()); }
  void SaveAs(const std::string& fileName) override;
  std::shared_ptr<zeb::IZEBModel> GetModel() const override { return FModel; }
  std::shared_ptr<zeb::IZEBCommandLog> GetCommandLog() const override;
  std::shared_ptr<IORVAUndoRedoBeginEventList> GetUndoBeginEvents() const override {
    return FUndoBeginEvents;
  }
  std::shared_ptr<IORVAUndoRedoEndEventList> GetUndoEndEvents() const override {
    return FUndoEndEvents;
  }
  void SetModified(bool value) override { FModified = value; }
  void MarkModified(bool flag) override;
  void Close() override;
  void LogCommand(const std::string& undoCaption, const std::string& redoCaption) override;
  std::shared_ptr<void> GetExtraIntf() const override { return nullptr; }
  bool GetTag() const override { return FTag; }
  void SetTag(bool value) override { FTag = value; }
  std::string GetWorkDir() const override;
  void AttachNotepadFiles() override;
  void SetKeepNotepad(bool value) override { FKeepNotepad = value; }
  void ProjectFormCreating() override {}
  void ProjectFormCreated() override {}
  void AfterOpen(const std::string& /*fileName*/) override {}
  void BeforeClose() override {}

  // The container's working copy; nil for a model holder.
  TORVAProjectFile* Container() const { return FContainer.get(); }

 protected:
  // The members this kind of project keeps in its container: only these are unpacked on
  // open (the base: the model and the notepad's files). A derived project adds its own.
  virtual TORVAMemberKinds MemberKinds() const { return ORVAProjectMembers::BaseMembers(); }
  // A derived project lists its own member files here.
  virtual void BeforeSave() {}
  // A new file log on path over the model.
  virtual std::shared_ptr<zeb::TZEBCustomCommandLog> CreateCommandLog(const std::string& path);
  // Called on open unless noUpgrade.
  virtual void Upgrade() {}
  // Registers the project's expression functions with the engine.
  virtual void RegisterFunctions() {}
  // Drops the event lists, the log, the model and the container (its work folder).
  virtual void Release();

 private:
  void Step() const;
  // Writes the model to the work folder's "ProjData.ZEB", lists it, and empties the log.
  void CheckpointModel();
  // Records that the log's commands start from the model file at path.
  void WriteLogStamp(const std::string& path);

  std::unique_ptr<TORVAProjectFile> FContainer;
  std::shared_ptr<zeb::TZEBCustomCommandLog> FCommandLog;
  std::shared_ptr<TORVAUndoRedoBeginEventList> FUndoBeginEvents;
  std::shared_ptr<TORVAUndoRedoEndEventList> FUndoEndEvents;
  std::shared_ptr<IORVAProgressBarIntf> FProgress;
  std::shared_ptr<zeb::IZEBModel> FModel;
  bool FTag = false;
  bool FKeepNotepad = false;
  bool FModified = false;
  bool FClosed = false;
  bool FIsNew = false;
  // A fold emptied the log but could not record the new model file yet.
  bool FStampPending = false;
};

// The class reference of a project type T (derived from TORVABaseProject).
template <typename T>
TORVAProjectClass ORVAProjectClass() {
  return [](const std::string& fileName, const std::shared_ptr<IORVAProgressBarIntf>& progress,
            bool fresh, bool noUpgrade) -> std::shared_ptr<IORVABaseProject> {
    auto project = std::make_shared<T>();
    project->Open(fileName, progress, fresh, noUpgrade);
    return project;
  };
}

}  // namespace orva
