/*
 * Runs the result page: one slot per registered result module, each with a tree node and a stack
 * panel at the same index, and the module itself made when its node is first chosen. A change of
 * the tree's current item leads through CurrentNodeChanged to SwitchTo, which can refuse and have
 * the old node put back. FCurrent names the shown slot, while FActive and FCurrentToolbarModuleID
 * decide when a switch also restores a toolbar layout. Recalculating and refreshing both end in
 * the comparison run installed through SetComparisonRun, which all pages share.
 */
#include "ui/results/gui/result_page.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "edit/gui/auto_snap_setting_form.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/menu_service.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/toolbar_config.h"
#include "framework/gui/toolbar_service.h"
#include "framework/gui/ui_service.h"
#include "framework/progress_bar.h"
#include "framework/tree_utils.h"

namespace vpq {

namespace {

// The run is held in a function-local static, built on first use, so it can be installed before
// any page exists. Until then it is empty and Run answers roNotRun.
TVPQComparisonRun& ComparisonRun() {
  static TVPQComparisonRun run;
  return run;
}

// Shows a reload on the progress bar with the hourglass, and takes both back on every path.
class TReloadProgress {
 public:
  explicit TReloadProgress(orva::IORVAProgressBarIntf* progress) : FProgress(progress) {
    // The cursor is set before the test for a progress bar because the destructor restores it in
    // either case; the two calls must stay paired or the override cursor stack gets out of step.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (FProgress == nullptr) return;
    FProgress->Start(5);
    FProgress->ShowText(kMsgRefreshing);
    FProgress->Step();
  }
  ~TReloadProgress() {
    if (FProgress != nullptr) FProgress->End();
    QApplication::restoreOverrideCursor();
  }
  TReloadProgress(const TReloadProgress&) = delete;
  TReloadProgress& operator=(const TReloadProgress&) = delete;

 private:
  orva::IORVAProgressBarIntf* FProgress;
};

// F7 reaches the difference analysis before any shortcut of the window sees it.
class TKeyFilter : public QObject {
 public:
  TKeyFilter(QObject* parent, TVPQCompareResultPage& page) : QObject(parent), FPage(page) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Accepting the ShortcutOverride makes Qt deliver F7 as an ordinary key press instead of
    // firing a shortcut. The same F7 therefore arrives here twice, and only the KeyPress is acted
    // on, so the module handles it once.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // F7 with a modifier, or while another module is current, goes the usual way.
      if (key->key() == Qt::Key_F7 && key->modifiers() == Qt::NoModifier &&
          FPage.CurrentModuleID() == kQtyCompareModuleID) {
        if (event->type() == QEvent::KeyPress) FPage.HandleShortCut(kKeyF7);
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TVPQCompareResultPage& FPage;
};

}  // namespace

void TVPQCompareResultPage::SetComparisonRun(TVPQComparisonRun run) {
  ComparisonRun() = std::move(run);
}

// The slots and panels must stand before BuildTree, because choosing the default node there
// already runs SwitchTo, which creates that module and puts its control into its panel.
TVPQCompareResultPage::TVPQCompareResultPage(QWidget* owner, int pageId,
                                             std::shared_ptr<orva::IORVABaseProject> project,
                                             orva::IORVAMenuService* menuService,
                                             orva::IORVAProgressBarIntf* progress,
                                             orva::TORVAToolbarConfig* toolbarConfig)
    : FProject(std::move(project)),
      FMenuService(menuService),
      FProgress(progress),
      FToolbarConfig(toolbarConfig),
      FPageID(pageId),
      FCurrentToolbarModuleID(orva::kNoModule) {
  FForm = new QWidget(owner);
  FForm->setObjectName("VPQCompareResultForm");
  FForm->setWindowTitle(orva::ToQ(kResultPageCaption));
  auto* layout = new QVBoxLayout(FForm);
  layout->setContentsMargins(0, 0, 0, 0);
  FStack = new QStackedWidget(FForm);
  layout->addWidget(FStack);
  // The filter refers to this page but belongs to the form, so it goes when the destructor deletes
  // the form.
  FForm->installEventFilter(new TKeyFilter(FForm, *this));

  FTree = new QTreeWidget(FForm);
  FTree->setObjectName("ModuleTree");
  FTree->setHeaderHidden(true);
  FTree->setRootIsDecorated(false);
  FTree->setIndentation(0);
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The tree and the status label start as hidden children of the form; GetNavBarControl and
  // GetStatusControl hand them out, and the destructor deletes them separately in case they have
  // another parent by then.
  FTree->hide();
  FStatus = new QLabel(FForm);
  FStatus->setObjectName("sbProjectSetting");
  FStatus->hide();

  CreateActions(pageId);
  // Slots, panels and later tree items are added in the registry's order, so one index serves all
  // three; adding or leaving out an entry in only one of them would show the wrong panel.
  for (const auto& entry : orva::ORVARegistries::CompareResultModules().Entries()) {
    TSlot slot{entry.ID, entry.Caption, entry.Flag != 0, entry.Factory, nullptr, nullptr};
    slot.Panel = new QWidget(FStack);
    auto* panelLayout = new QVBoxLayout(slot.Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    FStack->addWidget(slot.Panel);
    FSlots.push_back(std::move(slot));
  }
  BuildTree();
  ShowProjectNames();
  if (auto* comparison = dynamic_cast<TVPQProject*>(FProject.get()))
    FOriginForm = setup::VPQSetOriginPointFrm::CreateActiveForm(*comparison);
}

TVPQCompareResultPage::~TVPQCompareResultPage() {
  // The form shows both sides' elements: it goes before they do.
  setup::VPQSetOriginPointFrm::FreeActiveForm(FOriginForm);
  FOriginForm.reset();
  if (FMenuService != nullptr && FSnapAction != nullptr)
    FMenuService->RemoveActionItem(FSnapAction);
  if (FToolbar) {
    orva::TORVAUiService::Instance().GetToolbarCenter().UnregisterToolbar(FToolbar);
    delete FToolbar.data();
  }
  // The difference analysis lets go of its views before anything else goes.
  if (auto handler =
          std::dynamic_pointer_cast<orva::IORVAMessageHandler>(FindModule(kQtyCompareModuleID)))
    handler->HandleMessage(kMsgPageClosing, 0, 0);
  // The tree is cut off before the slots are emptied, so that no late change of its current item
  // can switch to, or create, a module during teardown.
  if (FTree) FTree->disconnect();
  // The modules go while the form still stands, so each deletes its own control before the panels
  // around it disappear.
  for (auto& slot : FSlots) slot.Module.reset();
  delete FTree.data();
  delete FStatus.data();
  delete FForm.data();
}

QTreeWidget* TVPQCompareResultPage::Tree() const {
  return FTree;
}

QLabel* TVPQCompareResultPage::StatusLabel() const {
  return FStatus;
}

QToolBar* TVPQCompareResultPage::Toolbar() const {
  return FToolbar;
}

void TVPQCompareResultPage::CreateActions(int pageId) {
  FCalcAction = new QAction(orva::ToQ(kCaptionCalcQuantity), FForm);
  FCalcAction->setObjectName("acCalcQuantity");
  FCalcAction->setShortcut(QKeySequence(Qt::Key_F9));
  FRefreshAction = new QAction(orva::ToQ(kCaptionRefresh), FForm);
  FRefreshAction->setObjectName("acRefresh");
  FSnapAction = new QAction(orva::ToQ(kCaptionAutoSnap), FForm);
  FSnapAction->setObjectName("acAutoSnapSetting");
  FSnapAction->setToolTip(orva::ToQ(kCaptionAutoSnap));
  QObject::connect(FCalcAction, &QAction::triggered, [this] { CalcQuantity(); });
  QObject::connect(FRefreshAction, &QAction::triggered, [this] { RefreshProjects(); });
  QObject::connect(FSnapAction, &QAction::triggered, [this] {
    orva::ORVAGuard::Run([this] { mxt::ExecuteAutoSnapSetting(FForm); });
  });
  // A shortcut works only for an action that belongs to a widget; adding the actions to the form
  // keeps F9 usable although the form's own menu bar is hidden.
  FForm->addActions({FCalcAction, FRefreshAction});
  if (auto* icons = orva::ORVAIconsDM::IconsModule())
    icons->AssignActionImages({FCalcAction, FRefreshAction, FSnapAction});

  FMenuBar = new QMenuBar(FForm);
  FMenuBar->setObjectName("tbCompareResultMenu");
  FMenuBar->hide();
  QMenu* menu = FMenuBar->addMenu(orva::ToQ(kCaptionCompareMenu));
  menu->addAction(FCalcAction);
  menu->addAction(FRefreshAction);
  if (FMenuService != nullptr) {
    FMenuService->MergeMenu(FForm, pageId);
    // At the end of the tools menu: a path below it ("miTools|misMeasure", a separator) has no
    // items of its own, and an item the path does not find is made but never shown.
    FMenuService->AddItem(FSnapAction, "miTools", kCaptionAutoSnap, pageId);
  }

  // The toolbar's parent is the main window when there is one, so deleting the form would not take
  // it along; this is why the destructor unregisters and deletes it itself.
  auto* window = qobject_cast<QMainWindow*>(FForm->window());
  FToolbar = new QToolBar(orva::ToQ(kCaptionGlobalToolbar), window != nullptr ? window : FForm);
  FToolbar->setObjectName("tbCompareResult");
  FToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FToolbar->addAction(FCalcAction);
  FToolbar->addAction(FRefreshAction);
  if (window != nullptr) window->addToolBar(FToolbar);
  orva::TORVAUiService::Instance().GetToolbarCenter().RegisterToolbar(FToolbar);
}

void TVPQCompareResultPage::BuildTree() {
  auto* icons = orva::ORVAIconsDM::IconsModule();
  int defaultIndex = -1;
  for (std::size_t i = 0; i < FSlots.size(); ++i) {
    auto* item = new QTreeWidgetItem(FTree, {orva::ToQ(FSlots[i].Caption)});
    if (icons != nullptr) {
      const int icon = icons->IndexOfIcon(FSlots[i].Caption);
      if (icon >= 0) item->setIcon(0, icons->Icon(icon));
    }
    if (FSlots[i].IsDefault) defaultIndex = static_cast<int>(i);
  }
  // The signal is connected only after all nodes exist, since SwitchTo refuses as long as the tree
  // and the slots differ in number.
  QObject::connect(FTree, &QTreeWidget::currentItemChanged,
                   [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                     CurrentNodeChanged(current, previous);
                   });
  // If several entries are flagged as default, the last one wins; if none is, no module is made
  // until a node is chosen.
  if (defaultIndex >= 0) SelectModule(defaultIndex);
}

void TVPQCompareResultPage::ShowProjectNames() {
  FStatus->setText(orva::ToQ(SideNamesStatus(FProject.get())));
}

void TVPQCompareResultPage::CurrentNodeChanged(QTreeWidgetItem* current,
                                               QTreeWidgetItem* previous) {
  if (current == nullptr || SwitchTo(FTree->indexOfTopLevelItem(current))) return;
  // Putting the old node back must not count as another request to switch. For example, with node
  // 0 current and node 2 clicked, a module 0 that may not close makes SwitchTo return false, and
  // node 0 becomes current again while FCurrent has stayed 0.
  const QSignalBlocker block(FTree);
  FTree->setCurrentItem(previous);
}

bool TVPQCompareResultPage::SelectModule(int index) {
  if (!FTree || index < 0 || index >= FTree->topLevelItemCount()) return false;
  FTree->setCurrentItem(FTree->topLevelItem(index));
  // The tree's signal has done the switch by now, so comparing FCurrent tells whether it was
  // accepted; choosing the node that is already current also gives true.
  return FCurrent == index;
}

IVPQResultModuleUI* TVPQCompareResultPage::Current() const {
  return FCurrent >= 0 ? FSlots[static_cast<std::size_t>(FCurrent)].Module.get() : nullptr;
}

int TVPQCompareResultPage::CurrentModuleID() const {
  return FCurrent >= 0 ? FSlots[static_cast<std::size_t>(FCurrent)].ID : -1;
}

// A slot whose factory is missing or of another type gets a blank module instead. The control is
// made under the form and then moved into the slot's panel, which sits in the stack. A factory
// that returns null leaves the slot empty, so the next attempt to switch there tries again.
std::shared_ptr<IVPQResultModuleUI> TVPQCompareResultPage::CreateModule(TSlot& slot) {
  std::shared_ptr<IVPQResultModuleUI> module;
  if (auto factory = std::dynamic_pointer_cast<IVPQResultModuleFactory>(slot.Factory))
    module = factory->CreateModule(FForm, FProject, FToolbarConfig);
  else
    module = CreateEmptyResultModule(FForm, slot.ID);
  if (!module) return nullptr;
  if (QWidget* control = module->GetControl()) {
    control->setParent(slot.Panel);
    slot.Panel->layout()->addWidget(control);
    control->show();
  }
  return module;
}

// Everything that can refuse the switch comes before the old module is touched, so a false result
// leaves the page as it was. Once made, a module stays in its slot and keeps its state across
// later switches.
bool TVPQCompareResultPage::SwitchTo(int index) {
  if (FTree == nullptr || FTree->topLevelItemCount() != ModuleCount()) return false;
  if (index < 0 || index >= ModuleCount()) return false;
  if (index == FCurrent) return true;
  IVPQResultModuleUI* old = Current();
  if (old != nullptr && !old->CanClose()) return false;
  TSlot& slot = FSlots[static_cast<std::size_t>(index)];
  if (!slot.Module) slot.Module = CreateModule(slot);
  if (!slot.Module) return false;
  const int newId = slot.Module->GetLayoutID();
  if (old != nullptr) {
    // The layout is saved only when the ids differ: two modules that share layout 10 keep the
    // toolbars as they are, with neither a save here nor a restore below.
    if (old->GetLayoutID() != newId && FToolbarConfig != nullptr)
      FToolbarConfig->SaveLayout(old->GetLayoutID());
    old->Deactivate();
    old->SetActive(false);
  }
  slot.Module->Activate();
  slot.Module->SetActive(true);
  // FCurrent has to change before ApplyLayout, which reads CurrentModuleID to decide which menu
  // items to show. While the page is inactive no layout is restored; AfterActivate does that
  // later.
  FCurrent = index;
  if (FActive && newId != FCurrentToolbarModuleID) ApplyLayout(newId);
  FStack->setCurrentIndex(index);
  return true;
}

void TVPQCompareResultPage::ApplyLayout(int layoutId) {
  if (FToolbarConfig != nullptr) FToolbarConfig->RestoreLayout(layoutId);
  FCurrentToolbarModuleID = layoutId;
  if (FMenuService != nullptr)
    FMenuService->ShowModuleItems(FPageID, CurrentModuleID() == kQtyCompareModuleID);
}

bool TVPQCompareResultPage::CanClose() {
  IVPQResultModuleUI* module = Current();
  return module == nullptr || module->CanClose();
}

// The layout is saved under the current module's id before the page's toolbar is hidden, so the
// hidden state does not get into it. Clearing FActive keeps later switches from restoring layouts
// for a page that is not in front.
void TVPQCompareResultPage::Deactivate() {
  if (IVPQResultModuleUI* module = Current()) {
    module->Deactivate();
    if (FToolbarConfig != nullptr) FToolbarConfig->SaveLayout(module->GetLayoutID());
  }
  // The page's toolbar lies in the main window; it goes with the page.
  if (FToolbar) FToolbar->hide();
  FActive = false;
}

void TVPQCompareResultPage::Activate() {
  if (IVPQResultModuleUI* module = Current()) module->Activate();
}

void TVPQCompareResultPage::AfterActivate() {
  if (FToolbar) FToolbar->show();
  if (IVPQResultModuleUI* module = Current()) {
    module->AfterActivate();
    FActive = true;
    // The layout id is asked for after the module's own AfterActivate, so an id that changes there
    // is the one restored. It is applied even if it equals the last one, since another page may
    // have rearranged the toolbars.
    ApplyLayout(module->GetLayoutID());
    return;
  }
  FActive = true;
}

void TVPQCompareResultPage::SetActive(bool active) {
  if (IVPQResultModuleUI* module = Current()) module->SetActive(active);
}

void TVPQCompareResultPage::Refresh() {
  if (IVPQResultModuleUI* module = Current()) module->Refresh();
}

QWidget* TVPQCompareResultPage::GetControl() {
  return FForm;
}

int TVPQCompareResultPage::GetLayoutID() {
  IVPQResultModuleUI* module = Current();
  return module != nullptr ? module->GetLayoutID() : orva::kNoModule;
}

QWidget* TVPQCompareResultPage::GetNavBarControl() {
  return FTree;
}

QWidget* TVPQCompareResultPage::GetStatusControl() {
  return FStatus;
}

// Only the listed messages go on to the modules, and their two parameters are dropped: the modules
// receive zeros.
void TVPQCompareResultPage::HandleMessage(int message, std::intptr_t, std::intptr_t) {
  switch (message) {
    case orva::kMsgOptionsChanged:
    case kNoticeBeforeReload:
    case kMsgReloadFinished:
    case kNoticeReopened:
    case kMsgAfterRunComparison:
    case kMsgBeforeRunComparison:
      BroadcastToModules(message);
      break;
    default:
      break;
  }
}

// Gives null both for an unknown id and for a module whose node has not been chosen yet.
std::shared_ptr<IVPQResultModuleUI> TVPQCompareResultPage::FindModule(int moduleId) const {
  for (const auto& slot : FSlots)
    if (slot.ID == moduleId) return slot.Module;
  return nullptr;
}

void TVPQCompareResultPage::BroadcastToModules(int message) {
  for (const auto& slot : FSlots) {
    // The cast gives null for a slot without a module as well as for a module that takes no
    // messages, so both are passed over.
    if (auto handler = std::dynamic_pointer_cast<orva::IORVAMessageHandler>(slot.Module))
      handler->HandleMessage(message, 0, 0);
  }
}

bool TVPQCompareResultPage::HandleShortCut(int key) {
  if (key != kKeyF7 || CurrentModuleID() != kQtyCompareModuleID) return false;
  // Current() needs no null test: the id matches only when FCurrent points to a slot, and SwitchTo
  // sets FCurrent only once that slot has a module.
  Current()->HandleKey(key);
  return true;
}

// Answers roNotRun when the project is no comparison or no run is installed; RefreshProjects
// relies on this to tell whether it must report success itself.
TVPQRunOutcome TVPQCompareResultPage::Run(bool checkChanges, orva::IORVAProgressBarIntf* progress) {
  auto* vpqProject = dynamic_cast<IVPQProject*>(FProject.get());
  if (vpqProject == nullptr || !ComparisonRun()) return TVPQRunOutcome::roNotRun;
  return ComparisonRun()(*vpqProject, checkChanges, progress);
}

void TVPQCompareResultPage::CalcQuantity() {
  Run(true, FProgress);
}

void TVPQCompareResultPage::RefreshProjects() {
  auto* vpqProject = dynamic_cast<IVPQProject*>(FProject.get());
  if (vpqProject == nullptr) return;
  try {
    const TVPQSourceChange kind = vpqProject->CheckSourceChanges();
    // With unchanged sources the user is asked first, and a yes still reloads, with scNone as the
    // kind.
    if (kind == scNone &&
        orva::ORVAMessage::ShowMessageBox(kMsgNothingChanged, false, 1) != base::kMrYes)
      return;
    {
      // The inner block ends the progress bar and the hourglass before the run or a prompt
      // follows. If the reload throws, unwinding does the same before the handler shows the
      // reason.
      TReloadProgress reload(FProgress);
      vpqProject->RefreshSources(kind);
    }
    // Success is told only when no run followed, or it did not take place; a run that
    // failed has said so itself.
    const bool told =
        CurrentModuleID() == kQtyCompareModuleID && Run(false, nullptr) != TVPQRunOutcome::roNotRun;
    if (!told) base::ShowPrompt(kMsgRefreshDone);
  } catch (const std::exception& error) {
    base::ShowPrompt(base::Format(kMsgRefreshFailedReason, {error.what()}));
  }
}

// The module id given here becomes the page id, under which the page's menu items are merged and
// shown.
std::shared_ptr<orva::IORVAProjectModuleUI> TVPQCompareResultFormFactory::Create(
    QWidget* ownerForm, int moduleId, orva::TORVAToolbarConfig* toolbarConfig,
    orva::IORVAProgressBarIntf* progress, orva::IORVAMenuService* menuService,
    std::shared_ptr<orva::IORVABaseProject> project) {
  return std::make_shared<TVPQCompareResultPage>(ownerForm, moduleId, std::move(project),
                                                 menuService, progress, toolbarConfig);
}

}  // namespace vpq
