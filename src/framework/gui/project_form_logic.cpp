/*
 * Decides when and how a project is saved: by command, on close, and through a timed reminder. It
 * asks its host for what needs the form, such as whether the page can close and which file to use.
 * The saving paths end in SaveProject, which writes the file, makes a dated backup and notifies
 * the calling window if there is one. The ORVAUserOptions readers fall back to a default or empty
 * text when a read fails, so a bad option does not stop a save.
 */
#include "framework/gui/project_form_logic.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/date_time.h"
#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_file_utils.h"
#include "framework/app_info.h"
#include "framework/base_project.h"
#include "framework/gui/unique_instance.h"
#include "framework/option_ranges.h"
#include "framework/progress_bar.h"
#include "framework/project_file.h"
#include "framework/project_file_service.h"
#include "framework/sys_model_manager.h"

namespace orva {

namespace {

// Zero means no caller, and SaveProject then sends no notification.
std::int64_t GCallerWindow = 0;

}  // namespace

namespace ORVAProjectFrm {

void SetCallerWindow(std::int64_t window) {
  GCallerWindow = window;
}

std::int64_t CallerWindow() {
  return GCallerWindow;
}

}  // namespace ORVAProjectFrm

namespace ORVAUserOptions {

bool ReadBool(const std::string& name, bool defaultValue) {
  try {
    const std::string text = TORVAUserInfo::Instance().Options()->ReadText(name);
    // Empty text gives the default, so an option without a value is not taken for false.
    if (text.empty()) return defaultValue;
    return TORVAUserInfo::Instance().Options()->ReadBoolean(name);
  } catch (...) {
    return defaultValue;
  }
}

int ReadInt(const std::string& name, int defaultValue) {
  int value = defaultValue;
  try {
    value = base::StrToIntDef(TORVAUserInfo::Instance().Options()->ReadText(name), defaultValue);
  } catch (...) {
  }
  // The clamp also covers the default, which stands in when the text is no number or the read
  // throws.
  return ORVAOptionRanges::Clamp(name, value);
}

std::string ReadText(const std::string& name) {
  try {
    return TORVAUserInfo::Instance().Options()->ReadText(name);
  } catch (...) {
    return {};
  }
}

}  // namespace ORVAUserOptions

TORVAProjectFormLogic::TORVAProjectFormLogic(std::shared_ptr<IORVABaseProject> project,
                                             IORVAProgressBarIntf* progress,
                                             IORVAProjectFormHost& host)
    : FProject(std::move(project)), FProgress(progress), FHost(host) {
  FTimerEnabled = ORVAUserOptions::ReadBool("AutoSave", true);
}

bool TORVAProjectFormLogic::NotepadExists() const {
  const std::string folder = FProject->GetWorkDir();
  return !folder.empty() &&
         base::FileExists(base::IncludeTrailingPathDelimiter(folder) + kNotepadTxt);
}

bool TORVAProjectFormLogic::Save() {
  if (!FHost.CurrentPageCanClose()) return false;
  const std::string fileName = FProject->GetFileName();
  if (FProject->NeedsSave()) {
    // Writes in place only when the project has a file whose folder still exists. A new project,
    // or one whose folder has gone, goes to the dialog instead.
    if (!FProject->IsNew() && base::DirectoryExists(base::ExtractFilePath(fileName))) {
      return SaveProject(fileName);
    }
    return SaveAsDialog();
  }
  // The notepad lives outside the command log: only a save packs it.
  if (NotepadExists()) return SaveProject(fileName);
  return true;
}

bool TORVAProjectFormLogic::SaveAsDialog() {
  if (!FHost.CurrentPageCanClose()) return false;
  const std::optional<std::string> chosen = FHost.ChooseSaveFile(SuggestedSaveName());
  if (!chosen || !IsAcceptableSaveName(*chosen)) return false;
  if (!SaveProject(*chosen)) return false;
  FHost.UpdateCaption();
  FHost.AfterSaveAs(*chosen);
  return true;
}

// True lets the close go on. A save that fails or is cancelled gives false, like Cancel in the
// question, so closing stops rather than losing the changes.
bool TORVAProjectFormLogic::QuerySaveOnClose() {
  if (!FProject->NeedsSave()) return NotepadExists() ? Save() : true;
  if (ORVAUserOptions::ReadBool("AutoSaveWhenClose", false)) return Save();
  switch (base::ConfirmDlg(kMsgQuerySave, 0, base::kDlgYesNoCancel)) {
    case base::kMrYes:
      return Save();
    case base::kMrNo:
      return true;
    default:
      return false;
  }
}

bool TORVAProjectFormLogic::SaveProject(const std::string& fileName) {
  // Declared outside the try, so the progress bar is ended after success, after a reported failure
  // and when something other than a std::exception passes through.
  struct TEnd {
    IORVAProgressBarIntf* Progress;
    ~TEnd() {
      if (Progress != nullptr) Progress->End();
    }
  } end{FProgress};
  if (FProgress != nullptr) {
    FProgress->Start(4);
    FProgress->ShowText(base::Format(kMsgSavingProject, {base::ExtractFileName(fileName)}));
  }
  try {
    if (FProgress != nullptr) FProgress->Step();
    FProject->SaveAs(fileName);
    if (FProgress != nullptr) FProgress->Step();
    BackupAfterSave(fileName);
    if (const std::int64_t caller = ORVAProjectFrm::CallerWindow(); caller != 0) {
      ORVAUniqueAppInstance::SendSaveNotification(caller, fileName);
    }
    return true;
  } catch (const std::exception& e) {
    // The file layer's own words name its temporary file beside the target; where the cause
    // shows on disk the user is told of the file meant, why and what to do instead.
    std::string text = SaveFailureText(fileName);
    if (text.empty()) {
      // The text of an application exception is passed on to the user. For other exceptions the
      // message gives only the file name.
      text = dynamic_cast<const EORVAAppException*>(&e) != nullptr
                 ? base::Format(kMsgSaveFailed, {std::string(e.what())})
                 : base::Format(kMsgSaveWriteFailed, {fileName});
    }
    base::ShowPrompt(text);
    return false;
  }
}

// Looks at the disk after the failure, and the first match wins: the name is a folder, its folder
// is not writable, or the existing file is not writable. Empty means none of these explains it,
// and SaveProject uses a general text.
std::string TORVAProjectFormLogic::SaveFailureText(const std::string& fileName) {
  const std::string folder = base::ExtractFilePath(fileName);
  if (base::DirectoryExists(base::ExcludeTrailingPathDelimiter(fileName)))
    return base::Format(kMsgSaveNameIsFolder, {fileName});
  if (base::DirectoryExists(folder) && ::access(folder.c_str(), W_OK) != 0)
    return base::Format(kMsgSaveFolderReadOnly, {fileName, folder});
  if (base::FileExists(fileName) && ::access(fileName.c_str(), W_OK) != 0)
    return base::Format(kMsgSaveFileReadOnly, {fileName});
  return {};
}

void TORVAProjectFormLogic::BackupAfterSave(const std::string& fileName) {
  try {
    std::string root = base::Trim(ORVAUserOptions::ReadText("BackupFilePath"));
    if (root.empty()) root = ORVAAppInfo::Current()->GetBackupPath();
    root = base::IncludeTrailingPathDelimiter(root);
    std::string name = base::ExtractFileName(fileName);
    // Only the last extension is cut, and the dots that remain become underscores: a.v2.prj gives
    // a.v2, then a_v2.
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    std::replace(name.begin(), name.end(), '.', '_');
    // One reading of the clock serves both parts, so a save around midnight cannot pair one day's
    // date with the next day's time. Colons in the time become dashes, as in 14-05-09.
    const base::TDateTime now = base::Now();
    const std::string date = base::DateToStr(now);
    const std::string time = base::StringReplace(base::TimeToStr(now), ":", "-", true, false);
    const std::string folder = root + name + "/" + date;
    if (!base::ForceDirectories(folder)) return;
    CleanBackups(root + name,
                 BackupDaysOption(ORVAUserOptions::ReadInt("BackupFileDays", kDefaultBackupDays)));
    const std::string target = folder + "/" + name + "-" + date + "-" + time + "-" +
                               kBackupSaveKind + "." + ORVAAppInfo::Current()->GetFileExt();
    base::CopyFile(fileName, target, true);
  } catch (...) {
    // A backup that fails must not turn a good save into a failure.
  }
}

void TORVAProjectFormLogic::CleanBackups(const std::string& folder, int keep) {
  // One pruning rule for every backup tree: only the dated folders backups made go.
  TMXTProjectFileService::CleanBackups(folder, keep);
}

void TORVAProjectFormLogic::SetTimerEnabled(bool enabled) {
  // The callback runs only on a real change. The project form uses it to start or stop its QTimer.
  if (FTimerEnabled == enabled) return;
  FTimerEnabled = enabled;
  if (OnTimerChanged) OnTimerChanged(enabled);
}

// The project form's timer calls this once a second, so the count is in seconds while the option
// is in minutes: 10 gives a limit of 600 ticks.
void TORVAProjectFormLogic::AutoSaveTick() {
  ++FTickCount;
  const int limit = ORVAUserOptions::ReadInt("AutoSaveInterval", 10) * 60;
  if (FTickCount < limit) return;
  if (!FProject->NeedsSave()) {
    FTickCount = 0;
    return;
  }
  // The count stays at the limit, so the question comes on the first tick after the modal state
  // ends, not a whole interval later.
  if (FHost.IsModalActive()) return;
  // Stopped so that no ticks are counted while the question is open. TRestart starts the timer
  // again after either answer, and also if the save throws.
  SetTimerEnabled(false);
  FTickCount = 0;
  struct TRestart {
    TORVAProjectFormLogic& Logic;
    ~TRestart() { Logic.SetTimerEnabled(true); }
  } restart{*this};
  if (base::ConfirmDlg(kMsgSaveReminder, 0, base::kDlgYesNo) == base::kMrYes) Save();
}

void TORVAProjectFormLogic::OptionsChanged() {
  const bool autoSave = ORVAUserOptions::ReadBool("AutoSave", true);
  // Only switching AutoSave on or off needs action, with the count starting from zero. A changed
  // AutoSaveInterval is picked up by the next tick, which reads it afresh.
  if (autoSave != FTimerEnabled) {
    FTickCount = 0;
    SetTimerEnabled(autoSave);
  }
}

std::string TORVAProjectFormLogic::PageCaption() const {
  const std::string fileName = FProject->GetFileName();
  // Checked first, so the option applies to a new project as well.
  if (ORVAUserOptions::ReadBool("ShowFullProjectPathInCaption", false)) return fileName;
  if (FProject->IsNew()) return FProject->GetDescription();
  return base::ExtractFileNameOnly(fileName);
}

std::string TORVAProjectFormLogic::SuggestedSaveName() const {
  if (FProject->IsNew()) {
    return FProject->GetDescription() + "." + ORVAAppInfo::Current()->GetFileExt();
  }
  return FProject->GetFileName();
}

// Refuses a file name that is blank once trimmed, such as one made of spaces. The save dialog
// applies this rule while it is open, and SaveAsDialog applies it to the result.
bool TORVAProjectFormLogic::IsAcceptableSaveName(const std::string& fileName) {
  const std::string name = base::Trim(base::ExtractFileNameOnly(fileName));
  return !name.empty() && name != "\\";
}

}  // namespace orva
