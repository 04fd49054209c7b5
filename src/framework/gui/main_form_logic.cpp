/*
 * Runs the life of a project against two collaborators: the registered project class that builds
 * it and the view that shows it and asks the user. NewProject writes a fresh model into a
 * temporary container and then takes the same path as an existing file, through OpenProject.
 * OpenProject builds the incoming project completely before it lets FreeProject remove the current
 * one, so two projects exist for a moment. FProject is the shared state: undo, redo, the caption
 * lists and the action states read it on each call and do nothing, or answer empty or disabled,
 * while it is null.
 */
#include "framework/gui/main_form_logic.h"

#include <exception>
#include <filesystem>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/app_exceptions.h"
#include "framework/app_file_utils.h"
#include "framework/app_info.h"
#include "framework/progress_bar.h"
#include "framework/project_file.h"
#include "platform/command_log.h"
#include "platform/engine_loader.h"

namespace orva {

// Only the reference is stored, so the view must outlive this object. No call is made on it here,
// so a window may pass itself while it is still being constructed.
TORVAMainFormLogic::TORVAMainFormLogic(IORVAMainFormView& view) : FView(view) {}

// Closes the project directly and makes no call on the view: in the main form FLogic is declared
// before members such as FToolbarConfig, so those are already destroyed by now. Exceptions are
// swallowed because one leaving a destructor would end the program.
TORVAMainFormLogic::~TORVAMainFormLogic() {
  if (FProject) {
    try {
      FProject->Close();
    } catch (...) {
    }
  }
}

bool TORVAMainFormLogic::NotepadCheck() {
  // Without a project, or with no IsNotepadFileOpen assigned, there is nothing to ask and the
  // check passes.
  if (!FProject || !IsNotepadFileOpen) return true;
  const std::string folder = base::IncludeTrailingPathDelimiter(FProject->GetWorkDir());
  bool ok = true;
  for (const char* name : {kNotepadTxt, kNotepadDoc, kNotepadXls}) {
    if (IsNotepadFileOpen(folder + name)) {
      base::ShowPrompt(std::string(kMsgNotepadOpen));
      ok = false;
    }
  }
  return ok;
}

bool TORVAMainFormLogic::NewProject() {
  if (FView.HasProjectForm() && !FView.QuerySaveOnClose()) return false;
  if (!NotepadCheck()) return false;
  if (!FNewProjectExecutor) return false;
  std::shared_ptr<zeb::IZEBModel> model;
  std::string name;
  // The open project is still untouched here, so cancelling the dialog, or an executor that
  // confirms but supplies no model, leaves it as it was.
  if (!FNewProjectExecutor->Execute(model, name) || !model) return false;
  // Freed before OpenProject runs, so that OpenProject finds no project form and does not ask the
  // user about saving a second time.
  if (FView.HasProjectForm()) FreeProject();
  const std::string projects = ORVAAppInfo::Current()->GetProjectsPath();
  base::ForceDirectories(projects);
  // The reserved name keeps the container's name unique; projects open ".tmp" containers as
  // new, unsaved ones.
  const std::string reserved = base::GetTempFile(projects, "~");
  const std::string temp = reserved + ".tmp";
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  {
    // The inner block ends the container's life before OpenProject reads the same file. The engine
    // must write the data file into the work folder before AddFile takes it in, and Save must
    // follow AddFile.
    TORVAProjectFile container(temp, true, true);
    container.Open(true);
    const std::string data = container.WorkFolder() + kProjDataFile;
    zeb::ZEBEngineUtils::GetEngine("")->GetSaver()->Save(data, *model);
    container.AddFile(data);
    container.Save();
    container.Close();
  }
  const bool opened = OpenProject(temp);
  // Both files go whether or not opening succeeded. The error_code overload keeps a failed removal
  // from throwing, so the result of OpenProject is still returned.
  std::filesystem::remove(temp, ec);
  std::filesystem::remove(reserved, ec);
  return opened;
}

bool TORVAMainFormLogic::OpenProjectDialog() {
  if (!NotepadCheck()) return false;
  const std::optional<std::string> fileName = FView.ChooseProjectToOpen();
  return fileName && OpenProject(*fileName);
}

void TORVAMainFormLogic::Step(int count) {
  if (IORVAProgressBarIntf* progress = FView.Progress()) {
    for (int i = 0; i < count; ++i) progress->Step();
  }
}

bool TORVAMainFormLogic::OpenProject(const std::string& fileName) {
  if (FProject && FProject->GetFileName() == fileName) return false;
  // The open project is asked whether it may go now, but it stays open until the new one has
  // opened: a damaged file must not take it along.
  if (FView.HasProjectForm() && (!FView.CurrentPageCanClose() || !FView.QuerySaveOnClose()))
    return false;
  IORVAProgressBarIntf* progress = FView.Progress();
  FView.SetBusy(true);
  if (progress != nullptr) progress->Start(7);
  // The destructor ends the progress display and the busy state on each way out from here,
  // including an exception that neither handler below catches.
  struct TEnd {
    IORVAMainFormView& View;
    IORVAProgressBarIntf* Progress;
    ~TEnd() {
      if (Progress != nullptr) Progress->End();
      View.SetBusy(false);
    }
  } end{FView, progress};
  std::string message;
  std::string report;
  std::shared_ptr<IORVABaseProject> opened;
  bool shown = false;
  try {
    if (!base::FileExists(fileName)) throw EORVAFileNotExistException(fileName);
    if (progress != nullptr) {
      progress->ShowText(base::Format(kMsgOpeningProject, {base::ExtractFileName(fileName)}));
    }
    // The status area belongs to the window; the project only borrows it.
    const std::shared_ptr<IORVAProgressBarIntf> borrowed(progress, [](IORVAProgressBarIntf*) {});
    if (!FProjectClass) throw EORVAAppException("没有注册工程类");
    opened = FProjectClass(fileName, borrowed, true, false);
    opened->AfterOpen(fileName);
    Step(1);
    if (FProject || FView.HasProjectForm()) FreeProject();
    FProject = opened;
    // Set before ShowProjectForm, because from here the new project sits in FProject. A failure
    // while building the form must then take down form and project, not just the local one.
    shown = true;
    FView.ShowProjectForm(FProject);
    Step(1);
    // A new project is left out: NewProject deletes its container right after opening, so the
    // entry would point at a missing file.
    if (!FProject->IsNew()) FRecentFiles.Add(fileName);
    FView.ShowProjectActions(true);
    return true;
  } catch (const EORVAAppException& e) {
    message = std::string(e.what()) +
              base::Format(kMsgOpenWrongFile, {ORVAAppInfo::Current()->GetFileExt()});
  } catch (const std::exception& e) {
    const std::string reason = e.what();
    // A reason that opens with its own bracketed file name is not bracketed twice.
    message = !reason.empty() && reason.front() == '[' ? base::Format(kMsgOpenFailedNamed, {reason})
                                                       : base::Format(kMsgOpenFailed, {reason});
    // What exactly could not be read or built goes with the message.
    if (const auto* reported = dynamic_cast<const EORVAReportedException*>(&e))
      report = reported->Report();
  }
  if (report.empty()) {
    base::ShowPrompt(message);
  } else {
    base::ShowReport(message, report);
  }
  FRecentFiles.Remove(fileName);
  if (!shown) {
    // The project open before is untouched.
    if (opened) {
      try {
        opened->Close();
      } catch (...) {
      }
    }
    return false;
  }
  if (FView.HasProjectForm()) FView.FreeProjectForm();
  if (FProject) {
    try {
      FProject->Close();
    } catch (...) {
    }
    FProject.reset();
  }
  FView.ShowProjectActions(false);
  return false;
}

void TORVAMainFormLogic::OpenLegalNotice() {
  FView.OpenDocument(base::ExtractFilePath(ORVAAppInfo::Current()->GetHelpFile()) +
                     kLegalNoticeFile);
}

bool TORVAMainFormLogic::CloseProject() {
  if (!FView.HasProjectForm()) {
    // A project whose window could not be built is released without a question.
    if (FProject) FreeProject();
    return true;
  }
  // The page is asked first, then the question about saving; a refusal of either leaves the
  // project open.
  if (!FView.CurrentPageCanClose()) return false;
  if (!FView.QuerySaveOnClose()) return false;
  FreeProject();
  return true;
}

namespace {

// The static inside the function is created on first use, so installing the hook does not depend
// on the order in which static objects are initialised.
std::function<void()>& MainFormProjectClosedHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void TORVAMainFormLogic::SetProjectClosedHook(std::function<void()> hook) {
  MainFormProjectClosedHook() = std::move(hook);
}

// Takes the form down while the project is still alive, then closes the project, and restores the
// toolbar layout last, even when there was no project. The hook runs only if a project was really
// closed.
void TORVAMainFormLogic::FreeProject() {
  FView.ShowProjectActions(false);
  if (FView.HasProjectForm()) FView.FreeProjectForm();
  if (FProject) {
    // FProject is emptied before the closing calls, so code they reach that asks for the current
    // project finds none. The local pointer keeps the object alive until the hook has run.
    std::shared_ptr<IORVABaseProject> project = std::move(FProject);
    FProject.reset();
    project->BeforeClose();
    if (auto model = project->GetModel()) model->TakePendingCommand();
    project->Close();
    if (const auto& hook = MainFormProjectClosedHook()) hook();
  }
  FView.RestoreMainToolbarLayout();
}

void TORVAMainFormLogic::Undo(int count) {
  if (!FProject || !FProject->GetCommandLog() || count <= 0) return;
  auto log = FProject->GetCommandLog();
  if (auto events = FProject->GetUndoBeginEvents()) events->Fire();
  struct TEnd {
    std::shared_ptr<IORVAUndoRedoEndEventList> Events;
    // Destructors are noexcept by default, so without noexcept(false) an exception from an end
    // handler would terminate the program. This object is destroyed on return, so the end events
    // fire after the page refresh, and also when a command throws.
    ~TEnd() noexcept(false) {
      if (Events) Events->Fire();
    }
  } end{FProject->GetUndoEndEvents()};
  for (int i = 0; i < count; ++i) {
    // A negative answer stops early: with count 5 and a negative fourth call, three commands are
    // undone and the page is still refreshed.
    if (log->Undo() < 0) break;
  }
  FView.RefreshCurrentPage();
}

// Mirrors Undo, and fires the same begin and end events, so their handlers are not told which
// direction is running.
void TORVAMainFormLogic::Redo(int count) {
  if (!FProject || !FProject->GetCommandLog() || count <= 0) return;
  auto log = FProject->GetCommandLog();
  if (auto events = FProject->GetUndoBeginEvents()) events->Fire();
  struct TEnd {
    std::shared_ptr<IORVAUndoRedoEndEventList> Events;
    ~TEnd() noexcept(false) {
      if (Events) Events->Fire();
    }
  } end{FProject->GetUndoEndEvents()};
  for (int i = 0; i < count; ++i) {
    if (log->Redo() < 0) break;
  }
  FView.RefreshCurrentPage();
}

std::vector<std::string> TORVAMainFormLogic::UndoCaptions(int max) const {
  std::vector<std::string> list;
  if (FProject && FProject->GetCommandLog()) FProject->GetCommandLog()->GetUndoList(max, list);
  return list;
}

std::vector<std::string> TORVAMainFormLogic::RedoCaptions(int max) const {
  std::vector<std::string> list;
  if (FProject && FProject->GetCommandLog()) FProject->GetCommandLog()->GetRedoList(max, list);
  return list;
}

TORVAActionStates TORVAMainFormLogic::ActionStates(const TORVAEditTarget& edit,
                                                   bool calculatorExists) const {
  TORVAActionStates states;
  // A negative Selection takes the control's own answers. Otherwise they are worked out: a
  // selection in a read-only control gives copy but neither cut nor paste, and paste needs no
  // selection, only text on the clipboard.
  if (edit.Selection < 0) {
    states.CutEnabled = edit.CanCut;
    states.CopyEnabled = edit.CanCopy;
    states.PasteEnabled = edit.CanPaste;
  } else {
    states.CutEnabled = edit.Selection > 0 && !edit.ReadOnly;
    states.CopyEnabled = edit.Selection > 0;
    states.PasteEnabled = edit.ClipboardHasText && !edit.ReadOnly;
  }
  states.CalculatorChecked = calculatorExists;
  const bool open = FProject != nullptr;
  states.SaveEnabled = open && FProject->NeedsSave();
  states.MergeVisible = open;
  // The log may be null even with a project open; undo and redo are then disabled.
  const auto log = open ? FProject->GetCommandLog() : nullptr;
  states.UndoEnabled = log && log->CanUndo();
  states.RedoEnabled = log && log->CanRedo();
  states.NotepadVisible = open;
  states.NotepadEnabled = open;
  return states;
}

}  // namespace orva
