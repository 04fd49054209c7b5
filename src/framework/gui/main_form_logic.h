#pragma once

// What the main form does, apart from the window: it owns the open project (at most one),
// opens, creates and closes projects through the registered project class, keeps the
// recent-file list, runs undo and redo through the project's command log and works out the
// state of the actions. The window supplies the project form and the screen through
// IORVAMainFormView; prompts go through base's dialog service.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/base_project.h"
#include "framework/gui/recent_files.h"

namespace zeb {
class IZEBModel;
}

namespace orva {

class IORVAProgressBarIntf;

inline constexpr char kMsgOpeningProject[] = "正在打开工程: %s";
inline constexpr char kMsgOpenWrongFile[] = "，请打开后缀为%s的工程文件";
inline constexpr char kMsgOpenFailed[] = "打开工程失败\r\n[%s]";
inline constexpr char kMsgOpenFailedNamed[] = "打开工程失败\r\n%s";
inline constexpr char kMsgNotepadOpen[] =
    "为保证程序数据正确性，请先保存并关闭打开的工程记事本文档！";
inline constexpr char kMsgSaveRecentFailed[] = "保存最近打开列表失败\r\n[%s]";
inline constexpr char kMsgVersion[] = "版本：%s";
// Help pages the program ships, beside the help file (GetHelpFile's folder).
// The index: the help file's name without its extension, followed by this.
inline constexpr char kHelpIndexSuffix[] = "索引.html";
inline constexpr char kTroubleshootingPage[] = "疑难解答.html";
inline constexpr char kLegalNoticeFile[] = "著作权声明.html";
inline constexpr char kMsgHelpPageMissing[] =
    "找不到帮助文件：%s\r\n请重新安装本程序，把该文件放回帮助文件夹。";
inline constexpr char kMsgNoDesktopViewer[] =
    "无法打开%s：桌面没有打开此类文件的默认程序。\r\n"
    "请为此类文件设置默认程序，或直接到上述位置打开该文件。";
// Why 在线服务 is greyed: no support contact exists for this program here.
inline constexpr char kHintNoOnlineService[] =
    "本程序在此系统上没有在线客服。常见问题请看“疑难解答更新”，其它问题请联系本程序的供应商";

// The welcome wizard's view of the main form.
class IORVAAppWizardServer {
 public:
  virtual ~IORVAAppWizardServer() = default;
  virtual bool NewProject() = 0;
  virtual bool OpenProjectDialog() = 0;
  virtual bool OpenProject(const std::string& fileName) = 0;
  virtual void OpenLegalNotice() = 0;
  // One file per line.
  virtual std::string GetRecentFilesText() = 0;
};

// Prepares a new project: the user enters its data, the executor answers a fresh model.
class IORVANewProjectFormExecutor {
 public:
  virtual ~IORVANewProjectFormExecutor() = default;
  // False when the user cancels.
  virtual bool Execute(std::shared_ptr<zeb::IZEBModel>& model, std::string& fileName) = 0;
};

class IORVAMainFormView {
 public:
  virtual ~IORVAMainFormView() = default;
  virtual bool HasProjectForm() const = 0;
  // Builds the project form and the navigation bar for the project and selects its first
  // page (compare conditions for a new project, else compare results).
  virtual void ShowProjectForm(const std::shared_ptr<IORVABaseProject>& project) = 0;
  // Saves the main window's docked layout, closes the project form and the navigation bar
  // and forgets the modules' menu items.
  virtual void FreeProjectForm() = 0;
  virtual bool CurrentPageCanClose() = 0;
  virtual bool QuerySaveOnClose() = 0;
  virtual void ShowProjectActions(bool visible) = 0;
  // The main window's own toolbar layout again.
  virtual void RestoreMainToolbarLayout() = 0;
  virtual void RefreshCurrentPage() = 0;
  // nil without a status area.
  virtual IORVAProgressBarIntf* Progress() = 0;
  virtual void SetBusy(bool busy) = 0;
  // The open dialog; nullopt when cancelled.
  virtual std::optional<std::string> ChooseProjectToOpen() = 0;
  // Opens a document with the desktop's program for it; a missing document or one no
  // program opened is named to the user.
  virtual void OpenDocument(const std::string& path) = 0;
};

// The state of the actions the main form updates while idle.
struct TORVAEditTarget {
  // -1: the focused control cannot tell; 0: no selection; 1: a selection.
  int Selection = -1;
  bool ReadOnly = false;
  bool ClipboardHasText = false;
  // What a control that cannot tell answers itself.
  bool CanCut = false;
  bool CanCopy = false;
  bool CanPaste = false;
};

struct TORVAActionStates {
  bool CutEnabled = false;
  bool CopyEnabled = false;
  bool PasteEnabled = false;
  bool CalculatorChecked = false;
  bool SaveEnabled = false;
  bool MergeVisible = false;
  bool UndoEnabled = false;
  bool RedoEnabled = false;
  bool NotepadVisible = false;
  bool NotepadEnabled = false;
  bool operator==(const TORVAActionStates&) const = default;
};

class TORVAMainFormLogic : public IORVAAppWizardServer {
 public:
  explicit TORVAMainFormLogic(IORVAMainFormView& view);
  ~TORVAMainFormLogic() override;

  void SetProjectClass(TORVAProjectClass projectClass) { FProjectClass = std::move(projectClass); }
  bool HasProjectClass() const { return static_cast<bool>(FProjectClass); }
  void SetNewProjectExecutor(std::shared_ptr<IORVANewProjectFormExecutor> executor) {
    FNewProjectExecutor = std::move(executor);
  }

  bool NewProject() override;
  bool OpenProjectDialog() override;
  // False without a message when that file is open already; failures are shown, the file
  // leaves the recent list and no project stays open.
  bool OpenProject(const std::string& fileName) override;
  void OpenLegalNotice() override;
  std::string GetRecentFilesText() override { return FRecentFiles.Text(); }

  // True when no project is open or the open one was closed.
  bool CloseProject();
  // Closes the project without asking.
  void FreeProject();
  // Called after every project the main form closes (the views release what they keep for
  // the project's pictures); one hook for the process, installed at start-up.
  static void SetProjectClosedHook(std::function<void()> hook);
  // False (after a prompt per document) when a notepad document of the project is open.
  bool NotepadCheck();

  // Undoes or redoes count commands between the project's begin and end events, refreshing
  // the current page once.
  void Undo(int count);
  void Redo(int count);
  // Up to max captions of the command log's undo (redo) list, the next one first.
  std::vector<std::string> UndoCaptions(int max = 20) const;
  std::vector<std::string> RedoCaptions(int max = 20) const;

  TORVAActionStates ActionStates(const TORVAEditTarget& edit, bool calculatorExists) const;

  TORVARecentFiles& RecentFiles() { return FRecentFiles; }
  const std::shared_ptr<IORVABaseProject>& Project() const { return FProject; }

  // Whether a notepad document is open in another program; by default none is.
  std::function<bool(const std::string& path)> IsNotepadFileOpen;

 private:
  void Step(int count);

  IORVAMainFormView& FView;
  TORVAProjectClass FProjectClass;
  std::shared_ptr<IORVANewProjectFormExecutor> FNewProjectExecutor;
  std::shared_ptr<IORVABaseProject> FProject;
  TORVARecentFiles FRecentFiles;
};

}  // namespace orva
