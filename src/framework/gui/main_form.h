#pragma once

// The program's main window: menus and toolbars (tbMainMenu holding the menu bar, and
// tbStandard), toolbar docks dkTop/dkBottom/dkLeft/dkRight, the dock server lbdsMain
// (a main window of its own inside this one, holding the docked forms such as the
// navigation bar, with the client area in its centre), and the status area nbMain at the
// bottom. It owns the open project through TORVAMainFormLogic and shows it in the project
// form. Layouts of toolbars and docked forms are kept per module in UserInfo.ZEB.

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/main_form_logic.h"
#include "framework/gui/toolbar_config.h"

class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace orva {

class TORVAFormConfig;
class TORVAMainMenuService;
class TORVAProjectForm;
class TORVAProjectNavBarForm;
class TORVAStatusBarWapper;

// Messages other parts of the program send the main form.
inline constexpr int kMsgRunSave = 0x8BE;
inline constexpr int kMsgElementNotFound = 0x8D6;
inline constexpr char kMsgElementNotFoundText[] = "找不到图元";

// The client area of the dock server: the project form fills it; without one it shows the
// background picture tiled from its top-left corner.
class TORVAMdiClient : public QWidget {
 public:
  explicit TORVAMdiClient(QWidget* parent);
  void SetBackground(const QPixmap& picture);
  const QPixmap& Background() const { return FBackground; }
  void SetForm(QWidget* form);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap FBackground;
};

class TORVAMainForm : public QMainWindow, public IORVAMainFormView {
 public:
  TORVAMainForm();
  ~TORVAMainForm() override;

  // Set-up by start-up.
  void SetToolbarConfigType(TORVAToolbarConfigClass type) { FToolbarConfigType = std::move(type); }
  // Makes the toolbar configuration from its class and applies the main window's layout.
  void CreateToolbarConfig();
  void SetProjectClass(TORVAProjectClass projectClass);
  void SetNewProjectExecutor(std::shared_ptr<IORVANewProjectFormExecutor> executor);

  bool CloseProject() { return FLogic.CloseProject(); }
  // Passes a message to every page of the project form.
  void PostToProjectForm(int message);
  // The current page's module id, -1 without a project form.
  int GetCurrentModuleId() const;
  void AddRecentFile(const std::string& fileName) { FLogic.RecentFiles().Add(fileName); }
  // The caption; an empty text is refused.
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return FCaption; }
  // A copy-data block from another program: shown to the compare-results page.
  void HandleCopyData(const std::string& block);
  // kMsgRunSave and kMsgElementNotFound.
  void HandleMessage(int message);

  IORVAAppWizardServer& WizardServer() { return FLogic; }
  TORVAMainFormLogic& Logic() { return FLogic; }
  QAction* Action(const std::string& name) const;
  // alMain, in order.
  const std::vector<QAction*>& Actions() const { return FActions; }
  QMenuBar* MainMenu() const { return FMenuBar; }
  QToolBar* MainMenuToolbar() const { return FMainMenuToolbar; }
  QToolBar* StandardToolbar() const { return FStandardToolbar; }
  QMenu* ShowTextMenu() const { return FShowTextMenu; }
  QMainWindow* DockServer() const { return FDockServer; }
  QStackedWidget* StatusArea() const { return FStatusArea; }
  TORVAStatusBarWapper* StatusBarService() const { return FStatusBar.get(); }
  TORVAMainMenuService* MenuService() const { return FMenuService.get(); }
  TORVAToolbarConfig* ToolbarConfig() const { return FToolbarConfig.get(); }
  TORVAFormConfig* FormConfig() const { return FFormConfig.get(); }
  TORVAProjectForm* ProjectForm() const { return FProjectForm; }
  TORVAProjectNavBarForm* NavBarForm() const { return FNavBarForm; }
  QListWidget* UndoList() const { return FUndoList; }
  QLabel* UndoLabel() const { return FUndoLabel; }
  QListWidget* RedoList() const { return FRedoList; }
  QLabel* RedoLabel() const { return FRedoLabel; }

  // Sets the actions' state from the project and the focused control (run while idle).
  void UpdateActions();
  // The same for a given focused control.
  void UpdateActionsFor(QWidget* focus);
  // Fills the view menu's submenus for the current module, as opening the menu does.
  void BuildViewMenu();
  // The undo (redo) drop-down opened: its list filled and its first row selected.
  void FillUndoList(bool redo);
  // A row of the undo (redo) drop-down clicked: that many commands and one more.
  void UndoListClick(bool redo, int row);
  // Replaces the user's layout tables by the default (or the older) style and applies it.
  void RevertToStyle(bool defaultStyle);

  // Runs the options dialog, true when confirmed; none by default.
  std::function<bool()> OptionsDialog;
  // Opens a notepad document of the project (0 text, 1 document, 2 workbook); none by
  // default.
  std::function<void(IORVABaseProject& project, int kind)> OpenNotepad;

  // IORVAMainFormView
  bool HasProjectForm() const override { return FProjectForm != nullptr; }
  void ShowProjectForm(const std::shared_ptr<IORVABaseProject>& project) override;
  void FreeProjectForm() override;
  bool CurrentPageCanClose() override;
  bool QuerySaveOnClose() override;
  void ShowProjectActions(bool visible) override;
  void RestoreMainToolbarLayout() override;
  void RefreshCurrentPage() override;
  IORVAProgressBarIntf* Progress() override;
  void SetBusy(bool busy) override;
  std::optional<std::string> ChooseProjectToOpen() override;
  void OpenDocument(const std::string& path) override;
  // How documents reach the desktop's program (tests watch it); nil: the desktop's default
  // application. Answers whether a program took the document.
  std::function<bool(const std::string& path)> DocumentOpener;
  static std::string HelpFolder();
  static std::string HelpIndexPage();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QAction* AddAction(const std::string& name, const std::string& category,
                     const std::string& caption, const std::string& hint,
                     const QKeySequence& shortcut, bool visible);
  void CreateActions();
  void CreateMenus();
  void CreateToolbars();
  void ConnectActions();
  QMenu* MakeDropDown(bool redo, QListWidget*& list, QLabel*& label);
  void RebuildRecentLists();
  void UpdateTitle();
  void OnOption();

  TORVAMainFormLogic FLogic;
  std::map<std::string, QAction*> FActionMap;
  std::vector<QAction*> FActions;
  QMenuBar* FMenuBar = nullptr;
  QToolBar* FMainMenuToolbar = nullptr;
  QToolBar* FStandardToolbar = nullptr;
  QMainWindow* FDockServer = nullptr;
  TORVAMdiClient* FClient = nullptr;
  QStackedWidget* FStatusArea = nullptr;
  QWidget* FStatusHost = nullptr;
  QMenu* FFileMenu = nullptr;
  QMenu* FEditMenu = nullptr;
  QMenu* FViewMenu = nullptr;
  QMenu* FToolbarsMenu = nullptr;
  QMenu* FShowTextMenu = nullptr;
  QAction* FNavBarItem = nullptr;
  QAction* FStatusBarItem = nullptr;
  QAction* FRecentEnd = nullptr;
  QMenu* FOpenDropDown = nullptr;
  std::vector<QAction*> FRecentItems;
  std::vector<QAction*> FToolbarEntries;
  std::vector<std::pair<QAction*, QPointer<QToolBar>>> FShowTextEntries;
  QListWidget* FUndoList = nullptr;
  QLabel* FUndoLabel = nullptr;
  QListWidget* FRedoList = nullptr;
  QLabel* FRedoLabel = nullptr;
  std::unique_ptr<TORVAStatusBarWapper> FStatusBar;
  std::unique_ptr<TORVAMainMenuService> FMenuService;
  TORVAToolbarConfigClass FToolbarConfigType;
  std::unique_ptr<TORVAToolbarConfig> FToolbarConfig;
  std::unique_ptr<TORVAFormConfig> FFormConfig;
  TORVAProjectForm* FProjectForm = nullptr;
  TORVAProjectNavBarForm* FNavBarForm = nullptr;
  std::string FCaption;
  std::string FPageCaption;
  bool FSettingTitle = false;
};

}  // namespace orva
