/*
 * Builds the start-up wizard and the help browser and runs both modally. In the wizard, buttons,
 * double-click and OK lead to named actions; those that open or create a project go through Step,
 * which hides the wizard, calls the server and either finishes the dialog or shows it again.
 * RunModal waits for the finished signal, not for the window to disappear, which is what lets Step
 * hide it. The help browser reads its check box state from the user settings and writes each click
 * straight back.
 */
#include "framework/gui/welcome_wizard.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/app_file_utils.h"
#include "framework/gui/hint_list_box.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/modal_run.h"
#include "framework/gui/qt_text.h"
#include "framework/sys_model_manager.h"

namespace orva {

// Keeps a reference to server, which must outlive the form. The actions are created before the
// connections, since these look them up by object name.
TORVAAppWizardForm::TORVAAppWizardForm(IORVAAppWizardServer& server, QWidget* parent)
    : TORVADialog2BaseForm(parent), FServer(server) {
  // Its own size rather than the dialog frame's fit-the-contents; the recent list takes up
  // what the other groups leave.
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  setFixedSize(366, 288);
  // From here on the name means the client area's layout and hides the layout() method used above.
  auto* layout = new QVBoxLayout(ClientArea());
  layout->setContentsMargins(6, 4, 6, 0);
  layout->setSpacing(4);

  auto* functions = new QGroupBox(ToQ("功能"), ClientArea());
  auto* buttons = new QHBoxLayout(functions);
  buttons->setContentsMargins(9, 2, 9, 4);
  for (QAction* action : {AddAction("acNewWizard", "新建向导", "新建向导"),
                          AddAction("acOpenDialog", "打开工程", "打开工程对话框"),
                          AddAction("acAviHelp", "视频帮助", "")}) {
    auto* button = new QToolButton(functions);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    buttons->addWidget(button);
  }
  layout->addWidget(functions);
  // Has no tool button of its own; the OK button and a double-click in the list trigger it.
  QAction* open = AddAction("acOpen", "打开", "打开最近打开工程");
  if (TORVAIconsModule* icons = ORVAIconsDM::IconsModule()) {
    icons->AssignActionImages({Action("acNewWizard"), Action("acOpenDialog"), Action("acAviHelp")});
  }

  // The recent list fills its group, whatever the font makes of the group's frame.
  auto* recent = new QGroupBox(ToQ("最近打开工程"), ClientArea());
  auto* recentLayout = new QVBoxLayout(recent);
  recentLayout->setContentsMargins(9, 2, 9, 6);
  FRecent = new TORVAHintListBox(recent);
  FRecent->setMinimumSize(120, 48);
  // Long paths are shortened in the middle, keeping the file name; the hint shows them whole.
  FRecent->setTextElideMode(Qt::ElideMiddle);
  FRecent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  recentLayout->addWidget(FRecent);
  // The stretch factor 1 gives this group the height the others do not use.
  layout->addWidget(recent, 1);

  // The "#" target only makes the text a link; the click arrives as linkActivated below.
  FLegal = new QLabel(ToQ("<a href=\"#\" style=\"color:blue\">著作权声明</a>"), ClientArea());
  FLegal->setCursor(Qt::PointingHandCursor);
  layout->addWidget(FLegal);

  // The OK button opens the selected project; the other one closes the wizard.
  OkButton()->disconnect();
  OkButton()->setText(open->text());
  CancelButton()->setText(ToQ("关闭"));

  // Step gets the server call as a function, because the wizard must be hidden before the call
  // starts.
  connect(Action("acNewWizard"), &QAction::triggered, this,
          [this] { Step([this] { return FServer.NewProject(); }); });
  connect(Action("acOpenDialog"), &QAction::triggered, this,
          [this] { Step([this] { return FServer.OpenProjectDialog(); }); });
  connect(open, &QAction::triggered, this, [this] { OpenClick(); });
  // Does not go through Step: the wizard stays open behind the help window.
  connect(Action("acAviHelp"), &QAction::triggered, this, [] {
    ORVANewFunctionFrm::ShowNewFunction(ORVAFileUtils::GetNewFeaturesPage(), "", true);
  });
  connect(OkButton(), &QPushButton::clicked, this, [this] {
    if (Action("acOpen")->isEnabled()) Action("acOpen")->trigger();
  });
  // The hint is hidden first, so that it does not stay on screen over whatever the server opens.
  connect(FRecent, &QListWidget::itemDoubleClicked, this, [this] {
    FRecent->HideItemHint();
    UpdateActions();
    if (Action("acOpen")->isEnabled()) Action("acOpen")->trigger();
  });
  connect(FRecent, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  connect(FLegal, &QLabel::linkActivated, this, [this] { FServer.OpenLegalNotice(); });
  // Covers every way of closing, so the hint does not outlast the wizard.
  connect(this, &QDialog::finished, this, [this] { FRecent->HideItemHint(); });
  // The list is still empty here, so acOpen and OK start disabled until LoadRecentFiles selects a
  // row.
  UpdateActions();
}

TORVAAppWizardForm::~TORVAAppWizardForm() = default;

// The object name is the key Action searches by, so it must be unique within the form. The form
// owns the action.
QAction* TORVAAppWizardForm::AddAction(const char* name, const char* caption, const char* hint) {
  auto* action = new QAction(ToQ(caption), this);
  action->setObjectName(name);
  action->setToolTip(ToQ(hint));
  action->setStatusTip(ToQ(hint));
  addAction(action);
  return action;
}

// Gives null for an unknown name. The callers here use the result unchecked, so their names must
// match those passed to AddAction.
QAction* TORVAAppWizardForm::Action(const char* name) const {
  return findChild<QAction*>(QString::fromLatin1(name));
}

// Blank lines are skipped: "a", an empty line and "b" give two items. The server's order is kept.
void TORVAAppWizardForm::LoadRecentFiles() {
  FRecent->clear();
  for (const std::string& line : base::SplitString(FServer.GetRecentFilesText(), '\n')) {
    const std::string file = base::TrimRight(line);
    if (!file.empty()) FRecent->addItem(ToQ(file));
  }
  if (FRecent->count() > 0) FRecent->setCurrentRow(0);
  // Needed for an empty list too, where no row is set and the open action has to be disabled.
  UpdateActions();
}

void TORVAAppWizardForm::UpdateActions() {
  // The current item can exist without being selected, so both are checked.
  const bool selected = FRecent->currentItem() != nullptr && FRecent->currentItem()->isSelected();
  Action("acOpen")->setEnabled(selected);
  OkButton()->setEnabled(selected);
}

// The step's result decides the ending: true finishes the dialog with kMrOk while it is still
// hidden, false brings it back. Only OpenClick asks for the reload, which reads the server's list
// again and selects its first row.
void TORVAAppWizardForm::Step(const std::function<bool()>& step, bool reloadOnFailure) {
  hide();
  if (step()) {
    done(base::kMrOk);
    return;
  }
  if (reloadOnFailure) LoadRecentFiles();
  show();
}

// Refreshing the state first guarantees that a current item exists when its text is read.
void TORVAAppWizardForm::OpenClick() {
  UpdateActions();
  if (!Action("acOpen")->isEnabled()) return;
  // The item holds the full path; shortening affects only how it is drawn. The text is copied
  // because a failed step clears the list and its items.
  const std::string file = FromQ(FRecent->currentItem()->text());
  Step([this, file] { return FServer.OpenProject(file); }, true);
}

// When a run hook is installed, ORVAModal runs the form and the local loop below is not used.
int TORVAAppWizardForm::RunModal() {
  if (ORVAModal::HasRunHook()) return ORVAModal::Run(*this);
  // Not exec(): hiding a dialog inside exec() would end it.
  setWindowModality(Qt::ApplicationModal);
  int result = base::kMrCancel;
  QEventLoop loop;
  // Only finished ends the loop, so hide and show in Step leave it running. Rejected becomes
  // kMrCancel and other codes pass unchanged, such as the kMrOk from Step. The loop is the context
  // object, so the connection ends before the captured locals go out of scope.
  connect(this, &QDialog::finished, &loop, [&](int code) {
    result = code == QDialog::Rejected ? base::kMrCancel : code;
    loop.quit();
  });
  // Window modality takes effect when a window is shown, so it is set before this call.
  show();
  loop.exec();
  return result;
}

// Builds an empty browser; ShowNewFunction sets the caption, the bottom panel, the check box and
// the page before running it.
TORVANewFunctionForm::TORVANewFunctionForm() {
  setWindowTitle(ToQ(kNewFunctionCaption));
  resize(701, 471);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FPages = new QTabWidget(this);
  auto* page = new QWidget();
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  FBrowser = new QTextBrowser(page);
  FBrowser->setObjectName("WebBrowser1");
  // The page fills the browser: no frame, no margin, no scroll bars, no context menu.
  FBrowser->setFrameShape(QFrame::NoFrame);
  FBrowser->document()->setDocumentMargin(0);
  FBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FBrowser->setContextMenuPolicy(Qt::NoContextMenu);
  // Links to outside addresses are not passed on to the desktop's browser.
  FBrowser->setOpenExternalLinks(false);
  pageLayout->addWidget(FBrowser);
  FPages->addTab(page, ToQ("视频帮助"));
  FPages->setCurrentIndex(0);
  layout->addWidget(FPages);

  FBottom = new QWidget(this);
  FBottom->setObjectName("plBottom");
  auto* bottom = new QHBoxLayout(FBottom);
  FNotShowNext = new QCheckBox(ToQ(kNotShowNextCaption), FBottom);
  FNotShowNext->setObjectName("cbNotShowNext");
  bottom->addWidget(FNotShowNext);
  bottom->addStretch();
  // Page buttons exist but are never shown.
  for (const char* caption : {"上一页", "下一页"}) {
    auto* button = new QPushButton(ToQ(caption), FBottom);
    button->hide();
    bottom->addWidget(button);
  }
  layout->addWidget(FBottom);
  // Listens to clicked rather than toggled: setChecked in ShowNewFunction does not emit clicked,
  // so showing the stored value does not write it back. A click is written at once, not when the
  // window closes.
  connect(FNotShowNext, &QCheckBox::clicked, this,
          [](bool checked) { ORVANewFunctionFrm::SetNotShowNext(checked); });
}

void TORVANewFunctionForm::LoadPage(const std::string& pageFile) {
  // Returning early leaves the browser as it was, which is empty for a new form.
  if (pageFile.empty() || !base::FileExists(pageFile)) return;
  FBrowser->setSource(QUrl::fromLocalFile(ToQ(pageFile)));
}

namespace ORVAAppWizardFrm {

// Returns when the wizard is finished and drops its result; what was opened or created is known
// only to the server.
void ShowAppWizard(const std::string& captionSuffix, IORVAAppWizardServer& server) {
  TORVAAppWizardForm form(server);
  form.setWindowTitle(ToQ(std::string(kWizardCaption) + captionSuffix));
  form.LoadRecentFiles();
  form.RunModal();
}

}  // namespace ORVAAppWizardFrm

namespace ORVANewFunctionFrm {

namespace {

// Null when the table is missing or is not a property table; both callers check for that.
std::shared_ptr<zeb::IZEBPropTable> UserSetting() {
  auto model = TORVASysModelManager::Instance().GetSysModel(kUserInfoFile);
  return std::dynamic_pointer_cast<zeb::IZEBPropTable>(model->FindTable("DB", "UserSetting"));
}

}  // namespace

int ShowNewFunction(const std::string& pageFile, const std::string& caption, bool showBottom) {
  TORVANewFunctionForm form;
  if (!caption.empty()) form.setWindowTitle(ToQ(caption));
  form.BottomPanel()->setVisible(showBottom);
  // Read afresh for each new window, even when the panel that holds the box is hidden.
  form.NotShowNext()->setChecked(GetNotShowNext());
  form.LoadPage(pageFile);
  return ORVAModal::Run(form);
}

bool GetNotShowNext() {
  auto table = UserSetting();
  return table && table->ReadBoolean("NotShowNewFunctionNext");
}

// Does nothing when the settings table is missing, so the choice is then not kept.
void SetNotShowNext(bool value) {
  if (auto table = UserSetting()) table->WriteBoolean("NotShowNewFunctionNext", value);
}

}  // namespace ORVANewFunctionFrm

}  // namespace orva
