/*
 * Hosts the project's module pages in a stack and switches between them from a dock widget with
 * one header per module. A header click or SelectModule first asks the old page through
 * CanLeaveModule, then Switch runs DeactivateModule on the old index and ActivateModule on the new
 * one. Pages are built by GetModule on first need and kept in FPages until the form is destroyed.
 * An index is a position shared by the headers, FPages and FNeedsLayout, while the module ID from
 * the registry entry keys menus, toolbars, status controls and saved layouts.
 */
#include "framework/gui/project_form.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBox>
#include <QVBoxLayout>

#include "framework/app_info.h"
#include "framework/base_project.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/form_config.h"
#include "framework/gui/menu_service.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/status_bar_service.h"
#include "framework/gui/toolbar_config.h"
#include "framework/gui/toolbar_service.h"
#include "framework/gui/ui_service.h"

namespace orva {

namespace {

bool ValidIndex(int index, int count) {
  return index >= 0 && index < count;
}

}  // namespace

TORVAProjectForm::TORVAProjectForm(QWidget* owner, TORVAFormConfig* formConfig,
                                   TORVAToolbarConfig* toolbarConfig, IORVAMenuService* menuService,
                                   TORVAStatusBarWapper* statusBar,
                                   std::shared_ptr<IORVABaseProject> project)
    : QWidget(owner),
      FProject(project),
      FFormConfig(formConfig),
      FToolbarConfig(toolbarConfig),
      FMenuService(menuService),
      FStatusBar(statusBar),
      FLogic(project, statusBar, *this) {
  setObjectName("ORVAProjectForm");
  setWindowTitle(kProjectFormCaption);
  const int count = ORVAProjectFrm::Modules().Count();
  FPages.resize(static_cast<std::size_t>(count));
  FNeedsLayout.assign(static_cast<std::size_t>(count), false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FStack = new QStackedWidget(this);
  layout->addWidget(FStack);
  FSaveTimer = new QTimer(this);
  FSaveTimer->setInterval(1000);
  connect(FSaveTimer, &QTimer::timeout, this, [this] { FLogic.AutoSaveTick(); });
  FLogic.OnTimerChanged = [this](bool running) {
    if (running) {
      FSaveTimer->start();
    } else {
      FSaveTimer->stop();
    }
  };
  // FLogic read the AutoSave option in its own constructor, before OnTimerChanged was set, so the
  // first start has to be made here.
  if (FLogic.TimerEnabled()) FSaveTimer->start();
}

// Controls are taken out of the status bar and the stack first and the pages released last. FStack
// is a child widget, so it still exists here.
TORVAProjectForm::~TORVAProjectForm() {
  FSaveTimer->stop();
  if (FStatusBar != nullptr) {
    for (int i = 0; i < GetModuleCount(); ++i) FStatusBar->RemoveControl(GetModuleInfo(i).ID);
  }
  for (auto& page : FPages) {
    if (page && page->GetControl() != nullptr) FStack->removeWidget(page->GetControl());
  }
  FPages.clear();
}

int TORVAProjectForm::GetModuleCount() const {
  return static_cast<int>(FPages.size());
}

TORVAProjectModuleRegistry::TEntry TORVAProjectForm::GetModuleInfo(int index) const {
  return ORVAProjectFrm::Modules().Item(index);
}

std::shared_ptr<IORVAProjectModuleUI> TORVAProjectForm::CreatedModule(int index) const {
  return ValidIndex(index, GetModuleCount()) ? FPages[static_cast<std::size_t>(index)] : nullptr;
}

bool TORVAProjectForm::NeedsLayout(int index) const {
  return ValidIndex(index, GetModuleCount()) && FNeedsLayout[static_cast<std::size_t>(index)];
}

// Null comes back for a bad index, a module without a factory or a factory that makes nothing. The
// slot is filled only after the page is set up, so after such a failure the next call tries again.
std::shared_ptr<IORVAProjectModuleUI> TORVAProjectForm::GetModule(int index) {
  if (!ValidIndex(index, GetModuleCount())) return nullptr;
  auto& slot = FPages[static_cast<std::size_t>(index)];
  if (!slot) {
    const auto info = GetModuleInfo(index);
    if (!info.Factory) return nullptr;
    auto page =
        info.Factory->Create(this, info.ID, FToolbarConfig, FStatusBar, FMenuService, FProject);
    if (!page) return nullptr;
    page->Init();
    if (const auto* toolbars =
            TORVAUiService::Instance().GetToolbarCenter().GetModuleToolbars(info.ID)) {
      for (const auto& toolbar : *toolbars) {
        if (toolbar) toolbar->hide();
      }
    }
    if (QWidget* control = page->GetNavBarControl(); control != nullptr && FNavBar != nullptr) {
      FNavBar->SetModuleControl(index, control);
    }
    if (QWidget* control = page->GetStatusControl(); control != nullptr && FStatusBar != nullptr) {
      FStatusBar->AddControl(control, info.ID);
    }
    if (QWidget* control = page->GetControl()) {
      // FCaption is empty until the first UpdateCaption, so a page made earlier gets its title
      // from FLogic.
      control->setWindowTitle(ToQ(FCaption.empty() ? FLogic.PageCaption() : FCaption));
      FStack->addWidget(control);
    }
    slot = page;
    FNeedsLayout[static_cast<std::size_t>(index)] = true;
  }
  return slot;
}

std::shared_ptr<IORVAProjectModuleUI> TORVAProjectForm::GetCurrentModule() {
  if (FNavBar == nullptr) return nullptr;
  const int index = FNavBar->GetActiveIndex();
  return ValidIndex(index, GetModuleCount()) ? GetModule(index) : nullptr;
}

int TORVAProjectForm::GetCurrentLayoutID() {
  if (FNavBar == nullptr) return kNoLayoutID;
  const auto page = GetCurrentModule();
  return page ? page->GetLayoutID() : kNoLayoutID;
}

// Unlike GetCurrentModule this reads only the registry entry, so asking for the ID never builds a
// page.
int TORVAProjectForm::GetCurrentModuleId() const {
  if (FNavBar == nullptr) return -1;
  const int index = FNavBar->GetActiveIndex();
  return ValidIndex(index, GetModuleCount()) ? GetModuleInfo(index).ID : -1;
}

// An index out of range counts as free to leave, so the first switch, which starts from -1, is not
// held up.
bool TORVAProjectForm::CanLeaveModule(int index) {
  if (!ValidIndex(index, GetModuleCount())) return true;
  const auto page = GetModule(index);
  return !page || page->CanClose();
}

void TORVAProjectForm::ActivateModule(int index) {
  if (!ValidIndex(index, GetModuleCount())) return;
  QWidget* window = this->window();
  window->setUpdatesEnabled(false);
  // Painting is held back so that the half-switched window does not show. The destructor turns it
  // on again on every way out, including the return without a page and an exception.
  struct TUnlock {
    QWidget* Window;
    ~TUnlock() { Window->setUpdatesEnabled(true); }
  } unlock{window};
  const int moduleId = GetModuleInfo(index).ID;
  const auto page = GetModule(index);
  if (!page) return;
  page->Activate();
  if (QWidget* control = page->GetControl()) {
    FStack->setCurrentWidget(control);
    control->show();
  }
  if (FStatusBar != nullptr) FStatusBar->ShowControl(moduleId);
  if (FMenuService != nullptr) FMenuService->ShowModuleItems(moduleId, true);
  if (FToolbarConfig != nullptr) FToolbarConfig->RestoreLayout(moduleId);
  // The docked-window layout is loaded at a page's first activation and again after
  // MarkLayoutsStale. The flag is cleared before the load, so a load that throws is not repeated
  // on the next activation.
  if (FNeedsLayout[static_cast<std::size_t>(index)]) {
    FNeedsLayout[static_cast<std::size_t>(index)] = false;
    if (FFormConfig != nullptr) FFormConfig->LoadLayout(moduleId);
  }
  page->SetActive(true);
  page->AfterActivate();
}

void TORVAProjectForm::DeactivateModule(int index) {
  if (!ValidIndex(index, GetModuleCount())) return;
  const int moduleId = GetModuleInfo(index).ID;
  // Both layouts are saved before Deactivate runs and toolbars are hidden, so that they are taken
  // from the page as the user left it.
  if (FFormConfig != nullptr) FFormConfig->SaveLayout(moduleId);
  if (FToolbarConfig != nullptr) FToolbarConfig->SaveLayout(moduleId);
  // CreatedModule rather than GetModule, because leaving a module must not build its page.
  const auto page = CreatedModule(index);
  if (page) page->Deactivate();
  // Toolbars of the module that float, or that sit in another module's dock, go with it.
  auto& docks = TORVAUiService::Instance().GetTBDockCenter();
  if (const auto* toolbars =
          TORVAUiService::Instance().GetToolbarCenter().GetModuleToolbars(moduleId)) {
    for (const auto& toolbar : *toolbars) {
      if (!toolbar) continue;
      if (toolbar->isWindow()) {
        toolbar->hide();
        continue;
      }
      auto* window = qobject_cast<QMainWindow*>(toolbar->parentWidget());
      if (window == nullptr) continue;
      const TORVATBDockInfo* dock =
          docks.FindDockInfo(docks.DockNameOf(window, window->toolBarArea(toolbar)));
      // For module 3, a toolbar docked in an area of module 5 is hidden. One in an area of module
      // 3 or in an area marked -1 is left as it is, and so is one whose area has no dock entry.
      if (dock != nullptr && dock->ModuleID != moduleId && dock->ModuleID != -1) toolbar->hide();
    }
  }
  if (FMenuService != nullptr) FMenuService->ShowModuleItems(moduleId, false);
  if (page) page->SetActive(false);
  FProject->MarkModified(false);
}

void TORVAProjectForm::CloseForm() {
  // Index -1 is ignored by DeactivateModule, so the form can also be closed before a module was
  // activated.
  if (FNavBar != nullptr) DeactivateModule(FNavBar->GetActiveIndex());
  FSaveTimer->stop();
  close();
}

void TORVAProjectForm::OptionsChanged() {
  FLogic.OptionsChanged();
  UpdateCaption();
  Broadcast(kMsgOptionsChanged);
}

void TORVAProjectForm::UpdateCaption() {
  // Stored first, so that pages GetModule makes later get the same title as those retitled here.
  FCaption = FLogic.PageCaption();
  for (const auto& page : FPages) {
    if (page && page->GetControl() != nullptr) page->GetControl()->setWindowTitle(ToQ(FCaption));
  }
  setWindowTitle(ToQ(FCaption));
  if (OnCaptionChanged) OnCaptionChanged(FCaption);
}

// Reaches only pages already made: the cast gives null for an empty slot, as for a page that is no
// message handler, and both are passed over.
void TORVAProjectForm::Broadcast(int message) {
  for (const auto& page : FPages) {
    if (auto handler = std::dynamic_pointer_cast<IORVAMessageHandler>(page)) {
      handler->HandleMessage(message, 0, 0);
    }
  }
}

// The active page keeps its layout as it stands, and the others load theirs at their next
// activation. With three modules and index 1 active the flags become true, false, true.
void TORVAProjectForm::MarkLayoutsStale() {
  const int current = FNavBar != nullptr ? FNavBar->GetActiveIndex() : -1;
  for (int i = 0; i < GetModuleCount(); ++i)
    FNeedsLayout[static_cast<std::size_t>(i)] = i != current;
}

void TORVAProjectForm::ShowResults(std::intptr_t wParam, std::intptr_t lParam) {
  if (FNavBar != nullptr) FNavBar->SelectModule(1);
  PostToCurrentPage(kMsgShowResults, wParam, lParam);
}

void TORVAProjectForm::PostToCurrentPage(int message, std::intptr_t wParam, std::intptr_t lParam) {
  if (auto handler = std::dynamic_pointer_cast<IORVAMessageHandler>(GetCurrentModule())) {
    handler->HandleMessage(message, wParam, lParam);
  }
}

bool TORVAProjectForm::CurrentPageCanClose() {
  const auto page = GetCurrentModule();
  return !page || page->CanClose();
}

// SaveFileChooser, when set, replaces the dialog entirely. No value means that no file was chosen.
// SaveAsDialog checks the name again, since a chooser need not apply the accept rule given to the
// dialog.
std::optional<std::string> TORVAProjectForm::ChooseSaveFile(const std::string& suggestedName) {
  if (SaveFileChooser) return SaveFileChooser(suggestedName);
  auto info = ORVAAppInfo::Current();
  TORVASaveDialog dialog(this, "ProjectPath", "");
  dialog.SetTitle("工程另存为");
  dialog.SetDefaultExt(info->GetFileExt());
  dialog.SetFilter(info->GetFileFilter());
  dialog.SetFileName(suggestedName);
  dialog.SetAccept(&TORVAProjectFormLogic::IsAcceptableSaveName);
  if (!dialog.Execute()) return std::nullopt;
  return dialog.FileName();
}

void TORVAProjectForm::AfterSaveAs(const std::string& fileName) {
  if (FAfterSaveAs) FAfterSaveAs(fileName);
}

// A disabled window counts as modal too: TORVAProgressWindow disables the other windows without
// being a modal widget to Qt. AutoSaveTick uses the answer to put off its question.
bool TORVAProjectForm::IsModalActive() {
  return QApplication::activeModalWidget() != nullptr || !window()->isEnabled();
}

TORVAProjectNavBarForm::TORVAProjectNavBarForm(QWidget* mainForm, TORVAProjectForm* projectForm)
    : QDockWidget(ToQ(kNavBarCaption), mainForm), FMainForm(mainForm), FProjectForm(projectForm) {
  setObjectName("ORVAProjectNavBarForm");
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  setFocusPolicy(Qt::NoFocus);
  FBar = new QToolBox(this);
  FBar->setObjectName("obNavBar");
  FBar->setFocusPolicy(Qt::NoFocus);
  setWidget(FBar);
  TORVAUiService::Instance().GetFormCenter().RegisterForm(this, -1);
  projectForm->SetNavBar(this);
  // QToolBox makes the first added item current and would signal it. With signals blocked no
  // module is activated here, and FActiveIndex stays -1 until one is chosen.
  const QSignalBlocker blocker(FBar);
  for (const auto& entry : ORVAProjectFrm::Modules().Entries()) {
    auto* header = new QWidget(FBar);
    header->setProperty("orvaModuleId", entry.ID);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    FBar->addItem(header, ToQ(entry.Caption));
  }
  connect(FBar, &QToolBox::currentChanged, this, &TORVAProjectNavBarForm::HeaderChanged);
}

TORVAProjectNavBarForm::~TORVAProjectNavBarForm() {
  TORVAUiService::Instance().GetFormCenter().UnregisterForm(this);
  // The controls placed on the headers belong to their pages.
  for (int i = 0; i < FBar->count(); ++i) {
    // Taking each control out by hand is needed because a deleted header would delete its child
    // widgets with it.
    for (QWidget* child :
         FBar->widget(i)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      child->hide();
      child->setParent(nullptr);
    }
  }
}

void TORVAProjectNavBarForm::Detach() {
  if (FProjectForm) FProjectForm->SetNavBar(nullptr);
  FProjectForm = nullptr;
}

bool TORVAProjectNavBarForm::SelectModule(int moduleId) {
  int index = -1;
  for (int i = 0; i < FBar->count(); ++i) {
    // The module ID is matched against the headers, as it need not equal the position. Should two
    // headers carry the same ID, the last one wins.
    if (FBar->widget(i)->property("orvaModuleId").toInt() == moduleId) index = i;
  }
  if (index < 0) return false;
  if (index == FActiveIndex) return true;
  if (FProjectForm && FActiveIndex >= 0 && !FProjectForm->CanLeaveModule(FActiveIndex))
    return false;
  {
    // Blocked so that HeaderChanged does not ask the old page a second time and switch on its own.
    // Switch is called directly instead, which also works when the toolbox already has this header
    // current and would signal nothing.
    const QSignalBlocker blocker(FBar);
    FBar->setCurrentIndex(index);
  }
  Switch(FActiveIndex, index);
  return FActiveIndex == index;
}

void TORVAProjectNavBarForm::SetModuleControl(int index, QWidget* control) {
  if (control == nullptr || index < 0 || index >= FBar->count()) return;
  QWidget* header = FBar->widget(index);
  control->hide();
  control->setParent(header);
  header->layout()->addWidget(control);
  control->show();
}

void TORVAProjectNavBarForm::HeaderChanged(int index) {
  if (FSwitching || index == FActiveIndex) return;
  if (FProjectForm && !FProjectForm->CanLeaveModule(FActiveIndex)) {
    // The toolbox has already moved to the clicked header, so a refusal moves it back, with
    // signals blocked to keep that from coming in as another choice.
    const QSignalBlocker blocker(FBar);
    FBar->setCurrentIndex(FActiveIndex);
    return;
  }
  Switch(FActiveIndex, index);
}

void TORVAProjectNavBarForm::Switch(int from, int to) {
  FSwitching = true;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  if (FMainForm) FMainForm->setEnabled(false);
  // Undoes the wait cursor, the disabling and the flag on return or exception. The main form is
  // checked again because it could be gone by then.
  struct TRestore {
    TORVAProjectNavBarForm& Bar;
    ~TRestore() {
      if (Bar.FMainForm) Bar.FMainForm->setEnabled(true);
      QGuiApplication::restoreOverrideCursor();
      Bar.FSwitching = false;
    }
  } restore{*this};
  if (FProjectForm) FProjectForm->DeactivateModule(from);
  // Set between the two calls, so the old page is still the current one while it is deactivated
  // and the new one already is while it is activated.
  FActiveIndex = to;
  if (FProjectForm) FProjectForm->ActivateModule(to);
}

}  // namespace orva
