#pragma once

// The save side of the project window, apart from the window: save, save as, the question
// on close, the dated backup copy after every save, the periodic save reminder and the
// page caption. The window supplies what needs a screen through IORVAProjectFormHost; the
// questions and prompts go through base's dialog service.
//
// Backups: <root><name>/<date>/<name>-<date>-<time>-保存.<ext>, where root is the user
// option "BackupFilePath" (the backup folder of the application information when empty),
// name the file's name before its last '.' with every '.' turned into '_', date
// "yyyy-mm-dd" and time "hh-mm-ss". Before the copy the entries of <root><name>/ are pruned
// to the newest "BackupFileDays", ordered by the date their names give (other names count
// as oldest); 0 or less removes them all. A backup that fails is not reported.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orva {

class IORVABaseProject;
class IORVAProgressBarIntf;

inline constexpr char kMsgSavingProject[] = "正在保存工程: %s";
inline constexpr char kMsgSaveFailed[] = "工程保存失败\r\n[%s]";
// A save the file layer refused: the file meant, why, and that the old file is untouched
// (a save writes a temporary file beside it first; that one is no concern of the user's).
inline constexpr char kMsgSaveFolderReadOnly[] =
    "工程保存失败：无法写入%s\r\n文件夹%s没有写入权限，原工程文件没有改动。"
    "请用“另存为”保存到有写入权限的文件夹。";
inline constexpr char kMsgSaveFileReadOnly[] =
    "工程保存失败：无法写入%s\r\n该文件是只读的，原工程文件没有改动。"
    "请去掉文件的只读属性，或用“另存为”保存为其它文件。";
inline constexpr char kMsgSaveNameIsFolder[] =
    "工程保存失败：无法写入%s\r\n已有同名的文件夹，原工程文件没有改动。"
    "请用“另存为”换一个文件名。";
inline constexpr char kMsgSaveWriteFailed[] =
    "工程保存失败：无法写入%s\r\n写入文件时出错，原工程文件没有改动。"
    "请检查磁盘空间和文件夹权限，或用“另存为”保存到其它文件夹。";
inline constexpr char kMsgQuerySave[] = "是否保存当前工程";
inline constexpr char kMsgSaveReminder[] = "是否保存当前工程？";
inline constexpr char kBackupSaveKind[] = "保存";

class IORVAProjectFormHost {
 public:
  virtual ~IORVAProjectFormHost() = default;
  // CanClose of the current page.
  virtual bool CurrentPageCanClose() = 0;
  // The save dialog offering suggestedName; nullopt when the user cancels.
  virtual std::optional<std::string> ChooseSaveFile(const std::string& suggestedName) = 0;
  virtual void UpdateCaption() = 0;
  // After a successful save under a new name.
  virtual void AfterSaveAs(const std::string& fileName) = 0;
  // A modal window is open (the reminder then waits).
  virtual bool IsModalActive() = 0;
};

class TORVAProjectFormLogic {
 public:
  // progress may be nil.
  TORVAProjectFormLogic(std::shared_ptr<IORVABaseProject> project, IORVAProgressBarIntf* progress,
                        IORVAProjectFormHost& host);

  // Saves under the current name, or asks for one for a new project or a vanished folder.
  bool Save();
  bool SaveAsDialog();
  // false: closing is cancelled.
  bool QuerySaveOnClose();
  // Saves under fileName with progress, backup and the caller's notice; a framework error
  // is shown ("工程保存失败...") and answers false, other errors pass on.
  bool SaveProject(const std::string& fileName);
  // What a refused save tells the user when its cause can be seen on disk (the file, the
  // cause, what to do); "" when none can.
  static std::string SaveFailureText(const std::string& fileName);
  void BackupAfterSave(const std::string& fileName);
  static void CleanBackups(const std::string& folder, int keep);

  // One second of the save reminder; call while the timer runs.
  void AutoSaveTick();
  bool TimerEnabled() const { return FTimerEnabled; }
  void SetTimerEnabled(bool enabled);
  int TickCount() const { return FTickCount; }
  // After the options dialog: the timer follows "AutoSave" (restarting the count).
  void OptionsChanged();
  // Told when the reminder stops or restarts its timer.
  std::function<void(bool running)> OnTimerChanged;

  // The pages' caption: the full path with "ShowFullProjectPathInCaption", else the
  // description of a new project, else the file's name without folder and extension.
  std::string PageCaption() const;
  // What the save dialog offers: a new project's description and the extension, else the
  // current file name.
  std::string SuggestedSaveName() const;
  // The dialog accepts a name whose bare name, trimmed, is neither empty nor "\".
  static bool IsAcceptableSaveName(const std::string& fileName);

  const std::shared_ptr<IORVABaseProject>& Project() const { return FProject; }

 private:
  bool NotepadExists() const;

  std::shared_ptr<IORVABaseProject> FProject;
  IORVAProgressBarIntf* FProgress;
  IORVAProjectFormHost& FHost;
  bool FTimerEnabled = false;
  int FTickCount = 0;
};

namespace ORVAProjectFrm {

// The caller registered with "--gbc=<n>" (0: none); every successful save notifies it.
void SetCallerWindow(std::int64_t window);
std::int64_t CallerWindow();

}  // namespace ORVAProjectFrm

namespace ORVAUserOptions {

// The user options of "Options" in UserInfo.ZEB; defaults when the settings cannot be read.
bool ReadBool(const std::string& name, bool defaultValue);
// Clamped into the option's stated range (ORVAOptionRanges).
int ReadInt(const std::string& name, int defaultValue);
std::string ReadText(const std::string& name);

}  // namespace ORVAUserOptions

}  // namespace orva
