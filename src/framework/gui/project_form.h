#pragma once

// The project window and its navigation bar. The project form shows one page per
// registered module (module_ui.h), each made the first time it is shown; the navigation bar,
// a dock widget beside it, has one header per module and switches the page. Switching hands
// the status control, the module's menu items, its toolbar layout and its docked-window
// layout over to the new page, and folds the logged commands into the work folder's model
// file. Saving is TORVAProjectFormLogic's.

#include <QDockWidget>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/module_ui.h"
#include "framework/gui/project_form_logic.h"

class QStackedWidget;
class QToolBox;

namespace orva {

class TORVAFormConfig;
class TORVAStatusBarWapper;

inline constexpr char kProjectFormCaption[] = "工程窗体";
inline constexpr char kNavBarCaption[] = "模块导航栏";
inline constexpr int kNoLayoutID = -2147483647;

class IORVAProjectNavBarService {
 public:
  virtual ~IORVAProjectNavBarService() = default;
  // The active header's index, -1 when none.
  virtual int GetActiveIndex() const = 0;
  // True when that module is active already; else activates its header and answers whether
  // the active module changed.
  virtual bool SelectModule(int moduleId) = 0;
  virtual void SetModuleControl(int index, QWidget* control) = 0;
};

class TORVAProjectForm : public QWidget, public IORVAProjectFormHost {
 public:
  TORVAProjectForm(QWidget* owner, TORVAFormConfig* formConfig, TORVAToolbarConfig* toolbarConfig,
                   IORVAMenuService* menuService, TORVAStatusBarWapper* statusBar,
                   std::shared_ptr<IORVABaseProject> project);
  ~TORVAProjectForm() override;

  void ActivateModule(int index);
  void DeactivateModule(int index);
  // The page, made when its slot is empty.
  std::shared_ptr<IORVAProjectModuleUI> GetModule(int index);
  std::shared_ptr<IORVAProjectModuleUI> GetCurrentModule();
  // The page made for index, nil when none yet.
  std::shared_ptr<IORVAProjectModuleUI> CreatedModule(int index) const;
  int GetCurrentLayoutID();
  // The current page's module id, -1 without a current page.
  int GetCurrentModuleId() const;
  int GetModuleCount() const;
  TORVAProjectModuleRegistry::TEntry GetModuleInfo(int index) const;
  bool CanLeaveModule(int index);
  bool NeedsLayout(int index) const;
  // Deactivates the current page and closes the form.
  void CloseForm();

  bool Save() { return FLogic.Save(); }
  bool SaveAsDialog() { return FLogic.SaveAsDialog(); }
  bool QuerySaveOnClose() { return FLogic.QuerySaveOnClose(); }
  void OptionsChanged();
  void UpdateCaption() override;
  void Broadcast(int message);
  void ProjectFormReady() { Broadcast(kMsgProjectFormReady); }
  void UIStyleReset() { Broadcast(kMsgUIStyleReset); }
  void MarkLayoutsStale();
  void SetNavBar(IORVAProjectNavBarService* navBar) { FNavBar = navBar; }
  IORVAProjectNavBarService* NavBar() const { return FNavBar; }
  // Message 2236: shows the results page, then passes the message to it.
  void ShowResults(std::intptr_t wParam, std::intptr_t lParam);
  // Passes a message to the current page.
  void PostToCurrentPage(int message, std::intptr_t wParam, std::intptr_t lParam);

  // Called with the new name after a successful save as.
  void SetAfterSaveAs(std::function<void(const std::string&)> callback) {
    FAfterSaveAs = std::move(callback);
  }
  // Called whenever the pages' caption changes.
  std::function<void(const std::string&)> OnCaptionChanged;
  // Answers the save dialog; the default shows TORVASaveDialog.
  std::function<std::optional<std::string>(const std::string&)> SaveFileChooser;

  TORVAProjectFormLogic& Logic() { return FLogic; }
  QTimer* SaveTimer() const { return FSaveTimer; }
  const std::shared_ptr<IORVABaseProject>& Project() const { return FProject; }
  std::string Caption() const { return FCaption; }

  bool CurrentPageCanClose() override;
  std::optional<std::string> ChooseSaveFile(const std::string& suggestedName) override;
  void AfterSaveAs(const std::string& fileName) override;
  bool IsModalActive() override;

 private:
  std::shared_ptr<IORVABaseProject> FProject;
  TORVAFormConfig* FFormConfig;
  TORVAToolbarConfig* FToolbarConfig;
  IORVAMenuService* FMenuService;
  TORVAStatusBarWapper* FStatusBar;
  IORVAProjectNavBarService* FNavBar = nullptr;
  std::vector<std::shared_ptr<IORVAProjectModuleUI>> FPages;
  std::vector<bool> FNeedsLayout;
  QStackedWidget* FStack = nullptr;
  QTimer* FSaveTimer = nullptr;
  TORVAProjectFormLogic FLogic;
  std::function<void(const std::string&)> FAfterSaveAs;
  std::string FCaption;
};

class TORVAProjectNavBarForm : public QDockWidget, public IORVAProjectNavBarService {
 public:
  // Registers with the form centre under -1 and hands itself to the project form.
  TORVAProjectNavBarForm(QWidget* mainForm, TORVAProjectForm* projectForm);
  ~TORVAProjectNavBarForm() override;

  int GetActiveIndex() const override { return FActiveIndex; }
  bool SelectModule(int moduleId) override;
  void SetModuleControl(int index, QWidget* control) override;
  // Detaches the bar from its project form.
  void Detach();
  QToolBox* Bar() const { return FBar; }

 private:
  // The user chose header index.
  void HeaderChanged(int index);
  void Switch(int from, int to);

  QPointer<QWidget> FMainForm;
  QPointer<TORVAProjectForm> FProjectForm;
  QToolBox* FBar = nullptr;
  int FActiveIndex = -1;
  bool FSwitching = false;
};

}  // namespace orva
