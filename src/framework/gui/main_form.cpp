/*
 * Builds the program's main window and ties its commands to the project logic in FLogic. The
 * constructor makes the actions first, then the menus, toolbars and status area that look them up
 * by name, and connects the handlers near the end. A timer and focus changes keep re-reading the
 * state of the logic and the focused control to enable, check or hide actions. While a project is
 * open, its form fills the client area with a navigation bar docked beside it. Closing the window
 * closes the project first, then saves layouts and user settings.
 */
#include "framework/gui/main_form.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/registry.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/app_file_utils.h"
#include "framework/app_info.h"
#include "framework/gui/base_form.h"
#include "framework/gui/calculator_form.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/form_config.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/menu_service.h"
#include "framework/gui/path_center.h"
#include "framework/gui/project_form.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/startup.h"
#include "framework/gui/status_bar_service.h"
#include "framework/gui/toolbar_service.h"
#include "framework/gui/toolbar_utils.h"
#include "framework/gui/ui_service.h"
#include "framework/gui/welcome_wizard.h"
#include "framework/sys_model_manager.h"
#include "framework/usage_client.h"

namespace orva {

namespace {

constexpr int kDropDownRows = 20;
constexpr int kDropDownVisibleRows = 10;
constexpr int kDropDownMinWidth = 200;
constexpr char kUndoCount[] = "撤消 %d 条命令";
constexpr char kRedoCount[] = "恢复 %d 条命令";

// What the focused control tells about its text selection.
TORVAEditTarget EditTargetOf(QWidget* focus) {
  TORVAEditTarget target;
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  target.ClipboardHasText = clip != nullptr && clip->hasText() && !clip->text().isEmpty();
  // An editable combo box is judged by its inner line edit; one without a line edit falls through
  // to the property branch below.
  if (auto* box = qobject_cast<QComboBox*>(focus); box != nullptr && box->lineEdit() != nullptr) {
    focus = box->lineEdit();
  }
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) {
    target.Selection = 0;
    target.ReadOnly = spin->isReadOnly();
    return target;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
    target.Selection = edit->hasSelectedText() ? 1 : 0;
    target.ReadOnly = edit->isReadOnly();
  } else if (auto* edit = qobject_cast<QTextEdit*>(focus)) {
    target.Selection = edit->textCursor().hasSelection() ? 1 : 0;
    target.ReadOnly = edit->isReadOnly();
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) {
    target.Selection = edit->textCursor().hasSelection() ? 1 : 0;
    target.ReadOnly = edit->isReadOnly();
  } else if (focus != nullptr) {
    // Other controls (grids) say what they can do through properties.
    target.CanCut = focus->property("orvaCanCut").toBool();
    target.CanCopy = focus->property("orvaCanCopy").toBool();
    target.CanPaste = focus->property("orvaCanPaste").toBool();
  }
  return target;
}

void InvokeOnFocus(const char* method) {
  // Called by name through Qt's meta-object system, so the focused control needs a slot or
  // invokable method of exactly that name, as QLineEdit has with cut, copy and paste. A control
  // without it is left unchanged, and without focus nothing is called.
  if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, method);
}

std::shared_ptr<zeb::IZEBTable> UserTable(const char* name) {
  return TORVAUserInfo::Instance().GetModel()->FindTable("DB", name);
}

}  // namespace

TORVAMdiClient::TORVAMdiClient(QWidget* parent) : QWidget(parent) {
  setObjectName("MdiClient");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void TORVAMdiClient::SetBackground(const QPixmap& picture) {
  FBackground = picture;
  update();
}

// The form becomes a child of the client area and, with no layout margins, can fill it up to the
// edges. A null form only repaints; taking the old form away is left to the caller, which deletes
// it in FreeProjectForm.
void TORVAMdiClient::SetForm(QWidget* form) {
  if (form != nullptr) {
    layout()->addWidget(form);
    form->show();
  }
  update();
}

void TORVAMdiClient::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // A null pixmap has width 0, so this branch also keeps the divisions below from dividing by
  // zero.
  if (FBackground.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    return;
  }
  // The extra column and row cover the remainder of the division: 1000 pixels over a 300 pixel
  // picture give 3 + 1 = 4 columns, enough for 1200. When the width divides evenly, the last
  // column falls outside and is clipped.
  const int columns = width() / FBackground.width() + 1;
  const int rows = height() / FBackground.height() + 1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      painter.drawPixmap(c * FBackground.width(), r * FBackground.height(), FBackground);
    }
  }
}

TORVAMainForm::TORVAMainForm() : FLogic(*this) {
  setObjectName("ORVAMainForm");
  auto info = ORVAAppInfo::Current();
  FCaption = info->GetTitle();
  UpdateTitle();

  // The folders of the file dialogs.
  ORVADialogs::SetDefaultFolder(info->GetProjectsPath());
  ORVADialogs::LoadPaths(base::HKEY_CURRENT_USER, info->GetSubKey("DialogPaths"));

  // The dock server with the client area; docked forms may sit left or right only.
  FDockServer = new QMainWindow(this);
  // A main window is made as a window of its own; this one lives inside the main form.
  FDockServer->setWindowFlags(Qt::Widget);
  FDockServer->setObjectName("lbdsMain");
  FDockServer->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                              QMainWindow::AllowNestedDocks);
  FClient = new TORVAMdiClient(FDockServer);
  FDockServer->setCentralWidget(FClient);
  setCentralWidget(FDockServer);
  ORVAFormService::SetDockServer(this, FDockServer);
  const std::string background = ORVAFileUtils::GetSupportPath() + "BackGround.BMP";
  if (base::FileExists(background)) FClient->SetBackground(QPixmap(ToQ(background)));

  // Actions come first: the icon step walks FActions, and the menus and toolbars fetch each action
  // by name and would get null pointers. Without an icon module the icon step is skipped.
  CreateActions();
  if (TORVAIconsModule* icons = ORVAIconsDM::IconsModule()) icons->AssignActionImages(FActions);
  CreateMenus();
  CreateToolbars();

  // The status area: page "Default" with the main status bar; the wrapper adds its pages.
  FStatusHost = new QStatusBar(this);
  FStatusHost->setObjectName("sbHost");
  static_cast<QStatusBar*>(FStatusHost)->setSizeGripEnabled(false);
  FStatusArea = new QStackedWidget(FStatusHost);
  FStatusArea->setObjectName("nbMain");
  auto* mainStatus = new QStatusBar(FStatusArea);
  mainStatus->setObjectName(kDefaultStatusPage);
  FStatusArea->addWidget(mainStatus);
  static_cast<QStatusBar*>(FStatusHost)->addWidget(FStatusArea, 1);
  setStatusBar(static_cast<QStatusBar*>(FStatusHost));
  FStatusBar = std::make_unique<TORVAStatusBarWapper>(FStatusArea);
  FMenuService = std::make_unique<TORVAMainMenuService>(FMenuBar);

  auto& ui = TORVAUiService::Instance();
  // Registered toolbars, docks and forms carry an owner id. -1 is the main window itself, the same
  // value GetCurrentModuleId gives while no project form exists, so layouts saved under -1 belong
  // to the window and not to a module.
  ui.GetToolbarCenter().RegisterToolbar(FMainMenuToolbar);
  ui.GetToolbarCenter().RegisterToolbar(FStandardToolbar);
  ui.GetTBDockCenter().RegisterDock("dkTop", this, Qt::TopToolBarArea, -1);
  ui.GetTBDockCenter().RegisterDock("dkBottom", this, Qt::BottomToolBarArea, -1);
  ui.GetTBDockCenter().RegisterDock("dkLeft", this, Qt::LeftToolBarArea, -1);
  ui.GetTBDockCenter().RegisterDock("dkRight", this, Qt::RightToolBarArea, -1);
  ui.GetFormCenter().RegisterForm(this, -1);

  ORVABaseFrm::SetEnterToNextCtrl(ORVAUserOptions::ReadBool("EnterToNextCtrl", false));
  FLogic.RecentFiles().SetMaxCount(ORVAUserOptions::ReadInt("RecentOpenedFileAmount", 4));
  FFormConfig = std::make_unique<TORVAFormConfig>(UserTable("FormInfo"));
  FLogic.RecentFiles().LoadFromRegistry(info->GetSubKey("RecentFiles"));
  // Set after loading, so reading the list cannot write it straight back; the first build of the
  // menu entries is therefore called by hand below. The registry key is worked out once and kept
  // in the lambda.
  FLogic.RecentFiles().OnChange = [this, key = info->GetSubKey("RecentFiles")] {
    RebuildRecentLists();
    // Written at once, so a program that is killed or crashes keeps the list; a failure here
    // is left to the save at closing, which says so.
    try {
      FLogic.RecentFiles().SaveToRegistry(key);
    } catch (const std::exception&) {
    }
  };
  RebuildRecentLists();
  ConnectActions();
  ShowProjectActions(false);

  // Text selection and clipboard are polled four times a second, as nothing here listens for their
  // changes; a focus change updates at once, without waiting for the next tick.
  auto* idle = new QTimer(this);
  idle->setInterval(250);
  connect(idle, &QTimer::timeout, this, [this] { UpdateActions(); });
  idle->start();
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
  UpdateActions();
  resize(1024, 700);
  setWindowState(Qt::WindowMaximized);
}

// Deletes the two forms by hand while the config, menu and status objects given to the project
// form still exist. Left to Qt, child widgets would be deleted in the base class destructor, after
// these unique_ptr members are gone. The navigation bar is detached and deleted before the project
// form it was built on.
TORVAMainForm::~TORVAMainForm() {
  if (FNavBarForm != nullptr) FNavBarForm->Detach();
  delete FNavBarForm;
  delete FProjectForm;
  FProjectForm = nullptr;
  FNavBarForm = nullptr;
  FToolbarConfig.reset();
  FFormConfig.reset();
  FMenuService.reset();
  FStatusBar.reset();
}

// Registers the action twice: FActionMap serves the lookup by name, FActions keeps the order of
// creation for the icon step. An empty hint makes the caption the tool tip but leaves the status
// tip empty. A name used twice would replace the map entry while both actions stay in the list, so
// names have to be unique.
QAction* TORVAMainForm::AddAction(const std::string& name, const std::string& category,
                                  const std::string& caption, const std::string& hint,
                                  const QKeySequence& shortcut, bool visible) {
  auto* action = new QAction(ToQ(caption), this);
  action->setObjectName(ToQ(name));
  action->setProperty("category", ToQ(category));
  action->setToolTip(ToQ(hint.empty() ? caption : hint));
  action->setStatusTip(ToQ(hint));
  action->setShortcut(shortcut);
  action->setShortcutContext(Qt::ApplicationShortcut);
  action->setVisible(visible);
  // The action lives in the window so that its shortcut works without a visible item.
  addAction(action);
  FActionMap[name] = action;
  FActions.push_back(action);
  return action;
}

// Answers null for an unknown name. The callers in this class use the result or pass it on without
// a test, so each name they ask for has to be added in CreateActions first.
QAction* TORVAMainForm::Action(const std::string& name) const {
  const auto it = FActionMap.find(name);
  return it != FActionMap.end() ? it->second : nullptr;
}

void TORVAMainForm::CreateActions() {
  const QKeySequence none;
  AddAction("acNew", "File", "新建(&N)...", "新建工程", QKeySequence("Ctrl+N"), true);
  AddAction("acOpen", "File", "打开(&O)...", "打开工程", QKeySequence("Ctrl+O"), true);
  AddAction("acClose", "File", "关闭(&C)", "关闭工程", none, false);
  AddAction("acSave", "File", "保存(&S)", "保存", QKeySequence("Ctrl+S"), false);
  AddAction("acSaveAs", "File", "另存为(&A)...", "另存为", none, false);
  AddAction("acMergeProject", "File", "合并其它工程(&M)...", "", none, true);
  AddAction("acExportSwapFile", "File", "导出交换文件(&M)...", "导出交换文件", none, false);
  AddAction("acImportSwapFile", "File", "导入交换文件(&W)...", "导入交换文件", none, false);
  AddAction("acImportMXTProject", "File", "导入图形工程(&I)...", "导入图形工程", none, false);
  AddAction("acExit", "File", "退出(&X)", "退出系统", none, true);
  AddAction("acUndo", "Edit", "撤消(&U)", "撤消", QKeySequence("Ctrl+Z"), false);
  AddAction("acRedo", "Edit", "恢复(&R)", "恢复", QKeySequence("Ctrl+Shift+Z"), false);
  AddAction("acCut", "Edit", "剪切(&T)", "剪切", QKeySequence("Ctrl+X"), true);
  AddAction("acCopy", "Edit", "复制(&C)", "复制", QKeySequence("Ctrl+C"), true);
  AddAction("acPaste", "Edit", "粘贴(&V)", "粘贴", QKeySequence("Ctrl+V"), true);
  AddAction("acCommon", "Views", "常用工具栏(&A)", "常用工具栏", none, true);
  AddAction("acNavigation", "Views", "导航工具栏(&B)", "导航工具栏", none, true);
  AddAction("acAllTBShowText", "Views", "所有按钮显示图标和文字(&A)", "所有按钮显示图标和文字",
            none, true);
  AddAction("acAllTBShowImageOnly", "Views", "所有按钮只显示图标(&B)", "所有按钮只显示图标", none,
            true);
  AddAction("acRevertToRBX", "Views", "恢复默认界面风格(&D)", "恢复默认界面风格", none, true);
  AddAction("acRevertToMXT", "Views", "恢复MXT2008界面风格(&L)", "恢复MXT2008界面风格", none,
            false);
  AddAction("acPolygonMgr", "Tools", "多边形管理(&P)...", "多边形管理", none, true);
  AddAction("acCalculator", "Tools", "计算器(&C)", "计算器", none, true)->setCheckable(true);
  AddAction("acOption", "Tools", "选项(&O)...", "选项设置", none, true);
  AddAction("acNotepad", "", "记事本", "", none, true);
  AddAction("acNotepadTxt", "", "记事本.txt", "", none, true);
  AddAction("acNotepadWord", "", "记事本.doc", "", none, true);
  AddAction("acNotepadExcel", "", "记事本.xls", "", none, true);
  AddAction("acHelp", "Help", "帮助(&H)", "帮助", QKeySequence("F1"), true);
  AddAction("acIndex", "Help", "文字索引(&I)", "文字索引", none, true);
  AddAction("acAviHelp", "Help", "视频帮助(&V)", "视频帮助", none, true);
  AddAction("acFAQ", "Help", "疑难解答更新(&U)", "疑难解答更新", none, true);
  AddAction("acCopyright", "Help", "著作权声明(&C)", "著作权声明", none, true);
  AddAction("acNewFunction", "Help", "新特性(&F)", "新特性", none, true);
  AddAction("acAbout", "Help", "关于(&A)...", "关于MXT7", none, true);
  AddAction("acOnLineService", "Help", "acOnLineService", "", none, true);
  AddAction("acShowVersion", "Version", "版本号(&B)", "", none, true);
  // Actions without work of their own stay disabled, as actions without a handler do.
  for (const char* name :
       {"acMergeProject", "acImportMXTProject", "acNavigation", "acPolygonMgr"}) {
    Action(name)->setEnabled(false);
  }
}

void TORVAMainForm::CreateMenus() {
  using namespace TORVAToolbarOpr;
  FMainMenuToolbar = new QToolBar(QStringLiteral("主菜单"), this);
  FMainMenuToolbar->setObjectName("tbMainMenu");
  SetMenuBarToolbar(FMainMenuToolbar, true);
  FMainMenuToolbar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
  FMenuBar = new QMenuBar(FMainMenuToolbar);
  FMenuBar->setObjectName("mbMain");
  // A native menu bar could leave the toolbar for the desktop's global menu; here the bar has to
  // stay a widget inside tbMainMenu, which is registered and laid out like the other toolbars.
  FMenuBar->setNativeMenuBar(false);
  FMenuBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  FMainMenuToolbar->addWidget(FMenuBar);
  addToolBar(Qt::TopToolBarArea, FMainMenuToolbar);

  FFileMenu = AppendSubmenu(FMenuBar, "miFile", "文件(&F)");
  for (const char* name : {"acNew", "acOpen", "acClose"}) AppendItem(FFileMenu, Action(name));
  AppendSeparator(FFileMenu);
  for (const char* name : {"acSave", "acSaveAs"}) AppendItem(FFileMenu, Action(name));
  AppendSeparator(FFileMenu, "misRecentBegin");
  // Kept as the insertion mark: RebuildRecentLists puts the recent files right before this
  // separator, so they stay between the two named ones.
  FRecentEnd = AppendSeparator(FFileMenu, "misRecentEnd");
  AppendItem(FFileMenu, Action("acExit"));

  FEditMenu = AppendSubmenu(FMenuBar, "miEdit", kEditMenuCaption);
  for (const char* name : {"acUndo", "acRedo"}) AppendItem(FEditMenu, Action(name));
  AppendSeparator(FEditMenu);
  for (const char* name : {"acCut", "acCopy", "acPaste"}) AppendItem(FEditMenu, Action(name));

  FViewMenu = AppendSubmenu(FMenuBar, "miView", "视图(&V)");
  AppendSeparator(FViewMenu);
  FNavBarItem = new QAction("模块导航栏(&M)", FViewMenu);
  FNavBarItem->setObjectName("miNavBar");
  FNavBarItem->setCheckable(true);
  FViewMenu->addAction(FNavBarItem);
  AppendSeparator(FViewMenu);
  FToolbarsMenu = AppendSubmenu(FViewMenu, "miToolbars", "工具栏(&T)");
  for (const char* name : {"acCommon", "acNavigation"}) AppendItem(FToolbarsMenu, Action(name));
  FStatusBarItem = new QAction("状态条(&B)", FViewMenu);
  FStatusBarItem->setObjectName("miStatusBar");
  FStatusBarItem->setCheckable(true);
  FStatusBarItem->setChecked(true);
  FViewMenu->addAction(FStatusBarItem);
  AppendSeparator(FViewMenu);
  FShowTextMenu = AppendSubmenu(FViewMenu, "miShowText", "显示/隐藏图标文字(&C)");
  for (const char* name : {"acAllTBShowText", "acAllTBShowImageOnly"}) {
    AppendItem(FShowTextMenu, Action(name));
  }
  AppendSeparator(FShowTextMenu, "misImageAndText");
  AppendSeparator(FViewMenu);
  for (const char* name : {"acRevertToRBX", "acRevertToMXT"}) AppendItem(FViewMenu, Action(name));

  QMenu* tools = AppendSubmenu(FMenuBar, "miTools", "工具(&T)");
  for (const char* name : {"acPolygonMgr", "acCalculator"}) AppendItem(tools, Action(name));
  AppendSeparator(tools);
  QAction* notepad = AddSubmenu(FMenuBar, Action("acNotepad"), "", "miTools");
  for (const char* name : {"acNotepadTxt", "acNotepadWord", "acNotepadExcel"}) {
    AppendItem(notepad->menu(), Action(name));
  }
  AppendItem(tools, Action("acOption"));

  QMenu* help = AppendSubmenu(FMenuBar, "miHelp", "帮助(&H)");
  // A greyed entry tells why in its tool tip.
  help->setToolTipsVisible(true);
  AppendItem(help, Action("acHelp"), "文字帮助(&H)");
  for (const char* name : {"acIndex", "acAviHelp", "acFAQ"}) AppendItem(help, Action(name));
  AppendSeparator(help);
  AppendItem(help, Action("acCopyright"));
  SetItemVisible(AppendItem(help, Action("acNewFunction")), false);
  AppendSeparator(help);
  AppendItem(help, Action("acAbout"));
  AppendItem(help, Action("acOnLineService"), "在线服务");
  AppendItem(FMenuBar, Action("acShowVersion"));

  connect(FViewMenu, &QMenu::aboutToShow, this, &TORVAMainForm::BuildViewMenu);
}

// Builds the list behind the arrow of the undo or redo button: a list and a count label packed
// into one widget action, since a QMenu takes only actions. The list is filled when the menu is
// about to show. Hovering a row makes it current, which updates the label, and a click runs as
// many commands as that row counts from the top. The list and label are handed back through the
// reference parameters for FillUndoList.
QMenu* TORVAMainForm::MakeDropDown(bool redo, QListWidget*& list, QLabel*& label) {
  auto* menu = new QMenu(this);
  auto* panel = new QWidget(menu);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 2, 2, 2);
  list = new QListWidget(panel);
  list->setObjectName(redo ? "RedoList" : "UndoList");
  list->setMinimumWidth(kDropDownMinWidth);
  // Without mouse tracking, itemEntered comes only while a button is held down.
  list->setMouseTracking(true);
  label = new QLabel(redo ? "恢复 1条命令" : "撤消 1条命令", panel);
  label->setObjectName(redo ? "RedoLabel" : "UndoLabel");
  layout->addWidget(list);
  layout->addWidget(label);
  auto* holder = new QWidgetAction(menu);
  holder->setDefaultWidget(panel);
  menu->addAction(holder);
  QListWidget* rows = list;
  QLabel* text = label;
  connect(menu, &QMenu::aboutToShow, this, [this, redo] { FillUndoList(redo); });
  connect(rows, &QListWidget::itemEntered, rows,
          [rows](QListWidgetItem* item) { rows->setCurrentItem(item); });
  connect(rows, &QListWidget::currentRowChanged, text, [text, redo](int row) {
    // Clearing the list can report row -1, which leaves the text alone. Rows start at 0, so row 2
    // shows a count of 3.
    if (row >= 0) text->setText(ToQ(base::Format(redo ? kRedoCount : kUndoCount, {row + 1})));
  });
  connect(rows, &QListWidget::itemClicked, this, [this, menu, rows, redo](QListWidgetItem* item) {
    // The menu closes before the commands run, so it is not left open over whatever they show. The
    // item is still valid then, because the list is refilled only on the next aboutToShow.
    menu->close();
    UndoListClick(redo, rows->row(item));
  });
  return menu;
}

void TORVAMainForm::CreateToolbars() {
  using namespace TORVAToolbarOpr;
  FStandardToolbar = new QToolBar(QStringLiteral("工程工具栏"), this);
  FStandardToolbar->setObjectName("tbStandard");
  FStandardToolbar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, FStandardToolbar);
  AppendItem(FStandardToolbar, Action("acNew"));
  QAction* open = AppendItem(FStandardToolbar, Action("acOpen"));
  AppendItem(FStandardToolbar, Action("acSave"));
  AppendSeparator(FStandardToolbar);
  QAction* undo = AppendItem(FStandardToolbar, Action("acUndo"));
  QAction* redo = AppendItem(FStandardToolbar, Action("acRedo"));

  FOpenDropDown = new QMenu(this);
  FOpenDropDown->setObjectName("mruOpenDropDown");
  if (auto* button = qobject_cast<QToolButton*>(FStandardToolbar->widgetForAction(open))) {
    button->setMenu(FOpenDropDown);
    // Splits the button: its main part still triggers acOpen, and only the arrow opens the recent
    // files. The undo and redo buttons below work the same way, one step on the button and several
    // through the list.
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  QMenu* undoMenu = MakeDropDown(false, FUndoList, FUndoLabel);
  QMenu* redoMenu = MakeDropDown(true, FRedoList, FRedoLabel);
  if (auto* button = qobject_cast<QToolButton*>(FStandardToolbar->widgetForAction(undo))) {
    button->setMenu(undoMenu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  if (auto* button = qobject_cast<QToolButton*>(FStandardToolbar->widgetForAction(redo))) {
    button->setMenu(redoMenu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

void TORVAMainForm::ConnectActions() {
  // Wraps each handler in ORVAGuard::Run, so menu entries, buttons and shortcuts of one action all
  // go through the same guard. The name must exist already, since the action is connected without
  // a null test.
  auto on = [this](const char* name, std::function<void()> handler) {
    connect(Action(name), &QAction::triggered, this,
            [handler = std::move(handler)] { ORVAGuard::Run(handler); });
  };
  on("acNew", [this] { FLogic.NewProject(); });
  on("acOpen", [this] { FLogic.OpenProjectDialog(); });
  on("acClose", [this] { FLogic.CloseProject(); });
  on("acSave", [this] {
    if (FProjectForm != nullptr) FProjectForm->Save();
  });
  on("acSaveAs", [this] {
    if (FProjectForm != nullptr) FProjectForm->SaveAsDialog();
  });
  on("acExit", [this] { close(); });
  on("acUndo", [this] { FLogic.Undo(1); });
  on("acRedo", [this] { FLogic.Redo(1); });
  on("acCut", [] { InvokeOnFocus("cut"); });
  on("acCopy", [] { InvokeOnFocus("copy"); });
  on("acPaste", [] { InvokeOnFocus("paste"); });
  on("acCommon", [] {});
  on("acExportSwapFile", [] {});
  on("acImportSwapFile", [] {});
  on("acAllTBShowText", [this] {
    // Entries exist only after BuildViewMenu has run, so it is called first in case the View menu
    // was never opened or the module has changed since. The entries react to triggered, which
    // setChecked does not send, so ticking them here does not apply the setting a second time.
    BuildViewMenu();
    for (auto& [entry, toolbar] : FShowTextEntries) {
      if (toolbar && FToolbarConfig)
        FToolbarConfig->SetShowText(toolbar, GetCurrentModuleId(), true);
      entry->setChecked(true);
    }
  });
  on("acAllTBShowImageOnly", [this] {
    BuildViewMenu();
    for (auto& [entry, toolbar] : FShowTextEntries) {
      if (toolbar && FToolbarConfig)
        FToolbarConfig->SetShowText(toolbar, GetCurrentModuleId(), false);
      entry->setChecked(false);
    }
  });
  on("acRevertToRBX", [this] { RevertToStyle(true); });
  on("acRevertToMXT", [this] { RevertToStyle(false); });
  on("acCalculator", [this] {
    if (ORVACalculatorFrm::GetCalculator() != nullptr) {
      ORVACalculatorFrm::CloseCalculator();
    } else {
      ORVACalculatorFrm::ShowCalculator();
    }
    // The click has already flipped the tick of this checkable action; this sets it again from
    // whether the calculator really exists.
    UpdateActions();
  });
  on("acOption", [this] { OnOption(); });
  const std::pair<const char*, int> notepads[] = {
      {"acNotepadTxt", 0}, {"acNotepadWord", 1}, {"acNotepadExcel", 2}};
  for (const auto& [name, kind] : notepads) {
    // A structured binding cannot be captured by a lambda before C++20, so the number is copied
    // into a plain variable.
    const int k = kind;
    on(name, [this, k] {
      if (OpenNotepad && FLogic.Project()) OpenNotepad(*FLogic.Project(), k);
    });
  }
  // The help is pages the program ships, shown by the desktop's browser.
  on("acHelp", [this] { OpenDocument(ORVAAppInfo::Current()->GetHelpFile()); });
  on("acIndex", [this] { OpenDocument(HelpIndexPage()); });
  on("acAviHelp",
     [] { ORVANewFunctionFrm::ShowNewFunction(ORVAFileUtils::GetNewFeaturesPage(), "", true); });
  on("acNewFunction",
     [] { ORVANewFunctionFrm::ShowNewFunction(ORVAFileUtils::GetNewFeaturesPage(), "", true); });
  on("acFAQ", [this] { OpenDocument(HelpFolder() + kTroubleshootingPage); });
  // No support contact exists for this program here: the entry says so instead of doing
  // nothing.
  Action("acOnLineService")->setEnabled(false);
  Action("acOnLineService")->setToolTip(ToQ(kHintNoOnlineService));
  Action("acOnLineService")->setStatusTip(ToQ(kHintNoOnlineService));
  on("acAbout", [this] {
    QMessageBox box(this);
    box.setWindowTitle("关于");
    box.setText(ToQ(FCaption));
    const std::string picture = ORVAFileUtils::GetSupportPath() + KVT::kAboutPicture;
    if (base::FileExists(picture)) box.setIconPixmap(QPixmap(ToQ(picture)));
    box.exec();
  });
  on("acCopyright", [this] { FLogic.OpenLegalNotice(); });
  on("acShowVersion",
     [] { base::ShowPrompt(base::Format(kMsgVersion, {ORVAFileUtils::GetBuildText()})); });
  // Listens to triggered, not toggled: BuildViewMenu sets the tick each time the menu opens, and
  // toggled would then show or hide the bar by itself. The handler goes by the bar's real state,
  // so a bar hidden by other means comes back with one click.
  connect(FNavBarItem, &QAction::triggered, this, [this] {
    if (FNavBarForm != nullptr) FNavBarForm->setVisible(FNavBarForm->isHidden());
  });
  connect(FStatusBarItem, &QAction::toggled, this,
          [this](bool visible) { FStatusHost->setVisible(visible); });
}

void TORVAMainForm::OnOption() {
  // A missing dialog, or one that answers false, leaves everything as it is. Otherwise the two
  // options that the constructor also reads are read again, then the open project form is told.
  if (!OptionsDialog || !OptionsDialog()) return;
  ORVABaseFrm::SetEnterToNextCtrl(ORVAUserOptions::ReadBool("EnterToNextCtrl", false));
  FLogic.RecentFiles().SetMaxCount(ORVAUserOptions::ReadInt("RecentOpenedFileAmount", 4));
  if (FProjectForm != nullptr) FProjectForm->OptionsChanged();
}

void TORVAMainForm::RebuildRecentLists() {
  if (FFileMenu == nullptr) return;
  for (QAction* item : FRecentItems) {
    FFileMenu->removeAction(item);
    // Deleted later and not at once, because the rebuild may be started from the triggered signal
    // of this very item, if opening its file changes the list.
    item->deleteLater();
  }
  FRecentItems.clear();
  FOpenDropDown->clear();
  const auto& files = FLogic.RecentFiles().Items();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Copied, as the lambdas below outlive this loop and the list may change while a project
    // opens. The text for the first file is "&1 " and its path, so the digit is its key in the
    // menu.
    const std::string file = files[i];
    const QString text = QString("&%1 %2").arg(i + 1).arg(ToQ(file));
    auto* item = new QAction(text, FFileMenu);
    item->setObjectName(QString("MRU%1").arg(i + 1));
    FFileMenu->insertAction(FRecentEnd, item);
    FRecentItems.push_back(item);
    QAction* drop = FOpenDropDown->addAction(text);
    for (QAction* source : {item, drop}) {
      connect(source, &QAction::triggered, this,
              [this, file] { ORVAGuard::Run([&] { FLogic.OpenProject(file); }); });
    }
  }
}

// Joins the program caption and the page caption: "A" and "B" give "A - [B]", and without a page
// only "A" remains. setWindowTitle sends WindowTitleChange at once, and FSettingTitle keeps
// changeEvent from taking it as a title from outside; with an empty caption the two would
// otherwise call each other without end.
void TORVAMainForm::UpdateTitle() {
  const std::string title =
      FPageCaption.empty() ? FCaption : FCaption + " - [" + FPageCaption + "]";
  FSettingTitle = true;
  setWindowTitle(ToQ(title));
  FSettingTitle = false;
}

void TORVAMainForm::SetCaption(const std::string& caption) {
  if (caption.empty()) return;
  FCaption = caption;
  UpdateTitle();
}

void TORVAMainForm::changeEvent(QEvent* event) {
  // A caption set to nothing from outside is put back.
  if (event->type() == QEvent::WindowTitleChange && !FSettingTitle && windowTitle().isEmpty()) {
    UpdateTitle();
  }
  QMainWindow::changeEvent(event);
}

void TORVAMainForm::SetProjectClass(TORVAProjectClass projectClass) {
  FLogic.SetProjectClass(std::move(projectClass));
}

void TORVAMainForm::SetNewProjectExecutor(std::shared_ptr<IORVANewProjectFormExecutor> executor) {
  FLogic.SetNewProjectExecutor(std::move(executor));
}

void TORVAMainForm::CreateToolbarConfig() {
  if (!FToolbarConfigType) FToolbarConfigType = ORVAToolbarConfigClass<TORVAToolbarConfig>();
  FToolbarConfig = FToolbarConfigType(UserTable("ToolbarInfo"));
  // A user table without the main window's toolbars starts from the layout they have now.
  auto& toolbars = TORVAUiService::Instance().GetToolbarCenter();
  bool seeded = false;
  for (QToolBar* toolbar : {FMainMenuToolbar, FStandardToolbar}) {
    if (toolbars.FindToolbar(FromQ(toolbar->objectName()), -1) == nullptr) {
      toolbars.RegisterModuleToolbar(toolbar, -1);
      seeded = true;
    }
  }
  // Saved once after both toolbars have been looked at and before the restore, which would
  // otherwise read a layout that lacks them. When both are found, nothing is saved here and the
  // stored layout is applied as it is.
  if (seeded) FToolbarConfig->SaveLayout(-1);
  FToolbarConfig->RestoreLayout(-1);
}

void TORVAMainForm::PostToProjectForm(int message) {
  if (FProjectForm != nullptr) FProjectForm->Broadcast(message);
}

int TORVAMainForm::GetCurrentModuleId() const {
  return FProjectForm != nullptr ? FProjectForm->GetCurrentModuleId() : -1;
}

void TORVAMainForm::HandleCopyData(const std::string& block) {
  if (FProjectForm == nullptr) return;
  // Switches to module 1 first, because the block goes to whichever page is current.
  if (FNavBarForm != nullptr) FNavBarForm->SelectModule(1);
  FProjectForm->PostToCurrentPage(0x004A, 0, reinterpret_cast<std::intptr_t>(&block));
}

void TORVAMainForm::HandleMessage(int message) {
  if (message == kMsgRunSave) {
    Action("acSave")->trigger();
  } else if (message == kMsgElementNotFound) {
    base::ShowPrompt(std::string(kMsgElementNotFoundText));
  }
}

// Builds the form of a project in a fixed order. The caption callback is set before UpdateCaption,
// so the first caption reaches the title. The navigation bar needs the project form, the first
// module is selected between the project's creating and created calls, and the saved layout is
// loaded once the dock is in place. The config, menu and status objects are passed as plain
// pointers: the window keeps owning them.
void TORVAMainForm::ShowProjectForm(const std::shared_ptr<IORVABaseProject>& project) {
  FProjectForm = new TORVAProjectForm(FClient, FFormConfig.get(), FToolbarConfig.get(),
                                      FMenuService.get(), FStatusBar.get(), project);
  FProjectForm->SetAfterSaveAs([this](const std::string& fileName) { AddRecentFile(fileName); });
  FProjectForm->OnCaptionChanged = [this](const std::string& caption) {
    FPageCaption = caption;
    UpdateTitle();
  };
  FClient->SetForm(FProjectForm);
  FNavBarForm = new TORVAProjectNavBarForm(this, FProjectForm);
  FDockServer->addDockWidget(Qt::LeftDockWidgetArea, FNavBarForm);
  FDockServer->resizeDocks({FNavBarForm}, {200}, Qt::Horizontal);
  FProjectForm->UpdateCaption();
  project->ProjectFormCreating();
  FNavBarForm->SelectModule(project->IsNew() ? 0 : 1);
  project->ProjectFormCreated();
  FFormConfig->LoadLayout(-1);
  FProjectForm->ProjectFormReady();
}

// Takes down what ShowProjectForm built, and does nothing when no form is open. The layout is
// saved first, while the docked bar still exists. The navigation bar goes before the project form
// it refers to, and both pointers are set to null, since the rest of the class takes a null
// FProjectForm as "no project open".
void TORVAMainForm::FreeProjectForm() {
  if (FProjectForm == nullptr) return;
  FFormConfig->SaveLayout(-1);
  FProjectForm->CloseForm();
  if (FNavBarForm != nullptr) FNavBarForm->hide();
  FMenuService->Clear();
  if (FNavBarForm != nullptr) {
    FNavBarForm->Detach();
    FDockServer->removeDockWidget(FNavBarForm);
    delete FNavBarForm;
    FNavBarForm = nullptr;
  }
  delete FProjectForm;
  FProjectForm = nullptr;
  FPageCaption.clear();
  UpdateTitle();
  FClient->update();
}

bool TORVAMainForm::CurrentPageCanClose() {
  return FProjectForm == nullptr || FProjectForm->CurrentPageCanClose();
}

bool TORVAMainForm::QuerySaveOnClose() {
  return FProjectForm == nullptr || FProjectForm->QuerySaveOnClose();
}

void TORVAMainForm::ShowProjectActions(bool visible) {
  // Repainting is off while the entries change, so the toolbars are redrawn once and not for each
  // action.
  FMainMenuToolbar->setUpdatesEnabled(false);
  FStandardToolbar->setUpdatesEnabled(false);
  for (const char* name : {"acSave", "acSaveAs", "acMergeProject", "acImportMXTProject", "acClose",
                           "acUndo", "acRedo"}) {
    Action(name)->setVisible(visible);
  }
  FEditMenu->menuAction()->setVisible(visible);
  FNavBarItem->setVisible(visible);
  FStandardToolbar->setUpdatesEnabled(true);
  FMainMenuToolbar->setUpdatesEnabled(true);
}

void TORVAMainForm::RestoreMainToolbarLayout() {
  if (FToolbarConfig) FToolbarConfig->RestoreLayout(-1);
}

void TORVAMainForm::RefreshCurrentPage() {
  if (FProjectForm == nullptr) return;
  if (auto page = FProjectForm->GetCurrentModule()) page->Refresh();
}

IORVAProgressBarIntf* TORVAMainForm::Progress() {
  return FStatusBar.get();
}

void TORVAMainForm::SetBusy(bool busy) {
  if (busy) {
    // Override cursors are stacked by Qt, so each SetBusy(true) needs its own SetBusy(false);
    // nested calls keep the wait cursor until the outermost one ends.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

std::optional<std::string> TORVAMainForm::ChooseProjectToOpen() {
  auto info = ORVAAppInfo::Current();
  TORVAOpenDialog dialog(this, "ProjectPath", "");
  dialog.SetDefaultExt(info->GetFileExt());
  dialog.SetTitle("打开工程");
  dialog.SetFilter(info->GetFileFilter());
  if (!dialog.Execute()) return std::nullopt;
  return dialog.FileName();
}

void TORVAMainForm::OpenDocument(const std::string& path) {
  // Checked here so that a missing page and a failed opening get different messages.
  // DocumentOpener, when set, takes the place of the desktop and answers whether it could open the
  // file.
  if (!base::FileExists(path)) {
    base::ShowPrompt(kMsgHelpPageMissing, {path});
    return;
  }
  const bool opened = DocumentOpener ? DocumentOpener(path)
                                     : QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(path)));
  if (!opened) base::ShowPrompt(kMsgNoDesktopViewer, {path});
}

std::string TORVAMainForm::HelpFolder() {
  return base::ExtractFilePath(ORVAAppInfo::Current()->GetHelpFile());
}

std::string TORVAMainForm::HelpIndexPage() {
  return base::ChangeFileExt(ORVAAppInfo::Current()->GetHelpFile(), "") + kHelpIndexSuffix;
}

void TORVAMainForm::UpdateActions() {
  UpdateActionsFor(QApplication::focusWidget());
}

// Overwrites these states on each pass, so enabling or hiding one of these actions elsewhere lasts
// until the next timer tick or focus change at most. That includes acMergeProject, whose
// visibility ShowProjectActions sets too.
void TORVAMainForm::UpdateActionsFor(QWidget* focus) {
  const TORVAActionStates states =
      FLogic.ActionStates(EditTargetOf(focus), ORVACalculatorFrm::GetCalculator() != nullptr);
  Action("acCut")->setEnabled(states.CutEnabled);
  Action("acCopy")->setEnabled(states.CopyEnabled);
  Action("acPaste")->setEnabled(states.PasteEnabled);
  Action("acCalculator")->setChecked(states.CalculatorChecked);
  Action("acSave")->setEnabled(states.SaveEnabled);
  Action("acMergeProject")->setVisible(states.MergeVisible);
  Action("acUndo")->setEnabled(states.UndoEnabled);
  Action("acRedo")->setEnabled(states.RedoEnabled);
  Action("acNotepad")->setVisible(states.NotepadVisible);
  Action("acNotepad")->setEnabled(states.NotepadEnabled);
}

void TORVAMainForm::BuildViewMenu() {
  FNavBarItem->setChecked(FNavBarForm != nullptr && !FNavBarForm->isHidden());
  FStatusBarItem->setChecked(!FStatusHost->isHidden());
  const int module = GetCurrentModuleId();
  // The main window's own toolbars show in every module: a module that has no layout of its
  // own yet still lists them, else both submenus would hold entries that act on nothing.
  std::vector<QToolBar*> list;
  // Without a project the module is -1 too, so both passes visit the same toolbars and the search
  // in the list drops the second round. With a project, the window's own toolbars come first and
  // then those of the module.
  for (const int owner : {-1, module}) {
    const auto* toolbars = TORVAUiService::Instance().GetToolbarCenter().GetModuleToolbars(owner);
    if (toolbars == nullptr) continue;
    for (const auto& toolbar : *toolbars) {
      if (toolbar && std::find(list.begin(), list.end(), toolbar.data()) == list.end())
        list.push_back(toolbar);
    }
  }
  for (QAction* entry : FToolbarEntries) {
    FToolbarsMenu->removeAction(entry);
    entry->deleteLater();
  }
  FToolbarEntries.clear();
  int n = 0;
  for (QToolBar* toolbar : list) {
    // The menu toolbar is left out: hiding it would take away the very menu that could show it
    // again.
    if (TORVAToolbarOpr::IsMenuBar(toolbar)) continue;
    auto* entry =
        new QAction(QString("%1(&%2)").arg(toolbar->windowTitle()).arg(n++), FToolbarsMenu);
    entry->setCheckable(true);
    // Set before the connection below, so the initial tick does not run the handler.
    entry->setChecked(!toolbar->isHidden());
    // The entry may outlive its toolbar, as it stays until the next rebuild; the QPointer turns
    // null when the toolbar is deleted.
    QPointer<QToolBar> target(toolbar);
    connect(entry, &QAction::toggled, this, [target](bool visible) {
      if (target) target->setVisible(visible);
    });
    FToolbarsMenu->addAction(entry);
    FToolbarEntries.push_back(entry);
  }
  FToolbarsMenu->menuAction()->setVisible(!FToolbarsMenu->actions().isEmpty());
  for (auto& [entry, toolbar] : FShowTextEntries) {
    FShowTextMenu->removeAction(entry);
    entry->deleteLater();
  }
  FShowTextEntries.clear();
  // Numbering starts again over the same list, so a toolbar has the same digit in both submenus,
  // (&0) for the first one.
  n = 0;
  for (QToolBar* toolbar : list) {
    if (TORVAToolbarOpr::IsMenuBar(toolbar)) continue;
    auto* entry =
        new QAction(QString("%1(&%2)").arg(toolbar->windowTitle()).arg(n++), FShowTextMenu);
    entry->setCheckable(true);
    entry->setChecked(FToolbarConfig && FToolbarConfig->GetShowText(toolbar, module));
    QPointer<QToolBar> target(toolbar);
    connect(entry, &QAction::triggered, this, [this, target, module](bool checked) {
      if (target && FToolbarConfig) FToolbarConfig->SetShowText(target, module, checked);
    });
    FShowTextMenu->addAction(entry);
    FShowTextEntries.emplace_back(entry, toolbar);
  }
  TORVAToolbarOpr::UpdateSubmenusEnabled(FViewMenu);
}

void TORVAMainForm::FillUndoList(bool redo) {
  QListWidget* list = redo ? FRedoList : FUndoList;
  list->clear();
  const auto captions =
      redo ? FLogic.RedoCaptions(kDropDownRows) : FLogic.UndoCaptions(kDropDownRows);
  for (const auto& caption : captions) list->addItem(ToQ(caption));
  const int rows = std::min<int>(static_cast<int>(captions.size()), kDropDownVisibleRows);
  const int rowHeight = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : 18;
  // The height shows one to ten rows: 15 commands of 20 pixels each give 10 * 20 = 200 plus the
  // frame on both sides, and the rest is reached by scrolling. An empty list keeps the height of
  // one row, 18 pixels by the fallback above.
  list->setFixedHeight(std::max(1, rows) * rowHeight + 2 * list->frameWidth());
  // Going from no current row to row 0 fires currentRowChanged, which puts the label back to a
  // count of 1 after an earlier, longer selection.
  if (!captions.empty()) list->setCurrentRow(0);
}

// A row stands for itself and the rows above it: the third row, index 2, undoes or redoes 3
// commands.
void TORVAMainForm::UndoListClick(bool redo, int row) {
  if (row < 0) return;
  if (redo) {
    FLogic.Redo(row + 1);
  } else {
    FLogic.Undo(row + 1);
  }
}

// Replaces the user's form and toolbar records by those of the chosen style, then applies them
// through the configs built on the user's tables. The tables are filled before LoadLayout and
// RestoreLayout are called; in the other order the old records would still be in place. When the
// style's table is not found, the user's table is left empty.
void TORVAMainForm::RevertToStyle(bool defaultStyle) {
  auto sys = TORVASysModelManager::Instance().GetSysModel(kSysInfoFile);
  auto formInfo = UserTable("FormInfo");
  auto toolbarInfo = UserTable("ToolbarInfo");
  auto sysForms = sys->FindTable("DB", defaultStyle ? "RBXStyleFormInfo" : "MXTStyleFormInfo");
  auto sysToolbars = sys->FindTable("DB", defaultStyle ? "RBXToolbarInfo" : "MXTToolbarInfo");
  if (formInfo) {
    formInfo->DeleteAll();
    if (sysForms) formInfo->CopyRecordsFrom(*sysForms);
  }
  if (FProjectForm != nullptr) {
    FFormConfig->LoadLayout(-1);
    FFormConfig->LoadLayout(GetCurrentModuleId());
    FProjectForm->MarkLayoutsStale();
  }
  if (toolbarInfo) {
    toolbarInfo->DeleteAll();
    if (sysToolbars) toolbarInfo->CopyRecordsFrom(*sysToolbars);
  }
  if (FToolbarConfig) FToolbarConfig->RestoreLayout(GetCurrentModuleId());
  if (defaultStyle && FProjectForm != nullptr) FProjectForm->UIStyleReset();
}

// Closing runs in two stages. The notepad check and the closing of the project may each refuse,
// and only after both agree are dialog paths, recent files, toolbar layout and user settings
// written. acExit ends up here too, as it calls close().
void TORVAMainForm::closeEvent(QCloseEvent* event) {
  bool allowed = false;
  ORVAGuard::Run([&] {
    if (!FLogic.NotepadCheck()) return;
    if (FLogic.Project()) {
      FLogic.Project()->SetKeepNotepad(true);
      if (!FLogic.CloseProject()) return;
    }
    // The last step of the guarded block, so a refusal or an exception before it leaves allowed
    // false and the window open.
    allowed = true;
  });
  if (!allowed) {
    event->ignore();
    return;
  }
  auto info = ORVAAppInfo::Current();
  ORVADialogs::SavePaths(base::HKEY_CURRENT_USER, info->GetSubKey("DialogPaths"));
  try {
    FLogic.RecentFiles().SaveToRegistry(info->GetSubKey("RecentFiles"));
  } catch (const std::exception& e) {
    // A failure is told to the user, yet does not stop the window from closing.
    base::ShowPrompt(base::Format(kMsgSaveRecentFailed, {std::string(e.what())}));
  }
  ORVAGuard::Run([&] {
    // The layout is saved first, because the toolbar config works on a table of the same user data
    // that Save then writes.
    if (FToolbarConfig) FToolbarConfig->SaveLayout(-1);
    TORVAUserInfo::Instance().Save();
  });
  TORVAUiService::Instance().GetFormCenter().UnregisterForm(this);
  ORVACalculatorFrm::CloseCalculator();
  ORVAPQCommon::StartUsageClient();
  event->accept();
}

}  // namespace orva
