/*
 * Builds the page's widgets and one slot with an empty panel per registry entry, then switches
 * between the slots on demand. A choice of node, by click, by SelectModule or by the default
 * picked at build time, travels through the tree's currentItemChanged signal to SwitchTo, which
 * makes the slot's module on first use and moves FCurrent. The slot vector, the stacked panels and
 * the top-level tree items share one index, so their order must stay the same. Host calls and the
 * undo event go to the module at FCurrent, while run notices reach the grids of all modules made
 * so far.
 */
#include "ui/setup/gui/compare_condition_page.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "framework/base_project.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/db_grid.h"
#include "ui/grids/gui/db_grid.h"

namespace setup {

namespace {

// A module whose package is not built: a blank frame that comes and goes with its node.
class TBlankModule : public IVPQConditionModuleUI {
 public:
  explicit TBlankModule(QWidget* owner) : FControl(new QWidget(owner)) {}
  // The owner may destroy the widget first; the QPointer is then null and this delete does
  // nothing.
  ~TBlankModule() override { delete FControl.data(); }
  void Init() override {}
  bool CanClose() override { return true; }
  void Deactivate() override {}
  void Activate() override {}
  void AfterActivate() override {}
  void SetActive(bool) override {}
  void Refresh() override {}
  QWidget* GetControl() override { return FControl; }
  int GetLayoutID() override { return 0; }
  void AfterUndoRedo() override {}

 private:
  QPointer<QWidget> FControl;
};

}  // namespace

int VPQCompareContidionFrm::RegisterModule(int moduleId, const std::string& caption,
                                           std::shared_ptr<IVPQConditionModuleFactory> factory,
                                           bool isDefault) {
  // The default mark is kept as the entry's flag, 1 or 0, and the page's constructor turns it back
  // into IsDefault.
  return orva::ORVARegistries::CompareConditionModules().Register(moduleId, caption,
                                                                  isDefault ? 1 : 0, factory);
}

TVPQCompareConditionForm::TVPQCompareConditionForm(QWidget* owner,
                                                   std::shared_ptr<orva::IORVABaseProject> project,
                                                   orva::TORVAToolbarConfig* toolbarConfig)
    : FProject(std::move(project)), FToolbarConfig(toolbarConfig) {
  FForm = new QWidget(owner);
  FForm->setObjectName("VPQCompareConditionForm");
  FForm->setWindowTitle(orva::ToQ(kConditionFormCaption));
  auto* layout = new QVBoxLayout(FForm);
  layout->setContentsMargins(0, 0, 0, 0);
  FPages = new QStackedWidget(FForm);
  FPages->setObjectName("wpgProjectSetting");
  layout->addWidget(FPages);

  FTree = new QTreeWidget(FForm);
  FTree->setObjectName("ModuleTree");
  FTree->setHeaderHidden(true);
  FTree->setRootIsDecorated(false);
  FTree->setIndentation(0);
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree->hide();
  FStatus = new QLabel(FForm);
  FStatus->setObjectName("sbProjectSetting");
  FStatus->hide();

  // Each entry gets its panel at once although no module exists yet, so that panel i, slot i and
  // later tree item i belong together from the start.
  for (const auto& entry : orva::ORVARegistries::CompareConditionModules().Entries()) {
    TSlot slot{entry.ID, entry.Caption, entry.Flag != 0, entry.Factory, nullptr, nullptr};
    slot.Panel = new QWidget(FPages);
    auto* panelLayout = new QVBoxLayout(slot.Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    FPages->addWidget(slot.Panel);
    FSlots.push_back(std::move(slot));
  }
  if (FProject) {
    if (auto events = FProject->GetUndoEndEvents()) {
      events->Add(orva::ORVAMethod(this, &TVPQCompareConditionForm::UndoEnded));
      // Remembered so that the destructor takes the handler off only if it was put on.
      FUndoWatched = true;
    }
  }
  // Needs the slots filled: SwitchTo refuses to work until the tree has as many nodes as there are
  // slots.
  BuildTree();
  ShowProjectNames();
}

// The order matters. The undo handler goes first so that no event reaches a page being torn down,
// and the tree is disconnected so that its deletion cannot call CurrentNodeChanged. Modules are
// released before the form that holds their controls. Tree and status are deleted on their own
// because a host that placed them elsewhere may have given them another parent; the QPointers are
// null for whatever is already gone.
TVPQCompareConditionForm::~TVPQCompareConditionForm() {
  if (FUndoWatched && FProject) {
    auto events = FProject->GetUndoEndEvents();
    const auto handler = orva::ORVAMethod(this, &TVPQCompareConditionForm::UndoEnded);
    if (events && events->Contains(handler)) events->Remove(handler);
  }
  if (FTree) FTree->disconnect();
  for (auto& slot : FSlots) slot.Module.reset();
  delete FTree.data();
  delete FStatus.data();
  delete FForm.data();
}

QTreeWidget* TVPQCompareConditionForm::Tree() const {
  return FTree;
}

QLabel* TVPQCompareConditionForm::StatusLabel() const {
  return FStatus;
}

// Fills the tree before connecting the signal, so adding nodes switches nothing, and connects
// before selecting, so the default module is made through the normal path. With default marks 0,
// 1, 1 the index ends at 2; with none marked, FCurrent stays -1 until a node is chosen.
void TVPQCompareConditionForm::BuildTree() {
  auto* icons = orva::ORVAIconsDM::IconsModule();
  int defaultIndex = -1;
  for (std::size_t i = 0; i < FSlots.size(); ++i) {
    auto* item = new QTreeWidgetItem(FTree, {orva::ToQ(FSlots[i].Caption)});
    if (icons != nullptr) {
      const int icon = icons->IndexOfIcon(FSlots[i].Caption);
      if (icon >= 0) item->setIcon(0, icons->Icon(icon));
    }
    // The last entry marked default is shown first.
    if (FSlots[i].IsDefault) defaultIndex = static_cast<int>(i);
  }
  QObject::connect(FTree, &QTreeWidget::currentItemChanged,
                   [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                     CurrentNodeChanged(current, previous);
                   });
  if (defaultIndex >= 0) SelectModule(defaultIndex);
}

void TVPQCompareConditionForm::ShowProjectNames() {
  FStatus->setText(orva::ToQ(vpq::SideNamesStatus(FProject.get())));
}

void TVPQCompareConditionForm::CurrentNodeChanged(QTreeWidgetItem* current,
                                                  QTreeWidgetItem* previous) {
  if (current == nullptr || SwitchTo(FTree->indexOfTopLevelItem(current))) return;
  // The refused switch is undone in the tree. Without the blocker, setCurrentItem would emit the
  // signal again and re-enter this method.
  const QSignalBlocker block(FTree);
  FTree->setCurrentItem(previous);
}

// The signal runs SwitchTo before setCurrentItem returns, so FCurrent already tells the outcome.
// If module 0 is shown and refuses to close, SelectModule(2) finds FCurrent still 0 and answers
// false.
bool TVPQCompareConditionForm::SelectModule(int index) {
  if (!FTree || index < 0 || index >= FTree->topLevelItemCount()) return false;
  FTree->setCurrentItem(FTree->topLevelItem(index));
  return FCurrent == index;
}

IVPQConditionModuleUI* TVPQCompareConditionForm::Current() const {
  return FCurrent >= 0 ? FSlots[static_cast<std::size_t>(FCurrent)].Module.get() : nullptr;
}

int TVPQCompareConditionForm::CurrentModuleID() const {
  return FCurrent >= 0 ? FSlots[static_cast<std::size_t>(FCurrent)].ID : -1;
}

// Makes nothing: the first slot with the id decides, and its pointer is null until its node has
// been chosen.
std::shared_ptr<IVPQConditionModuleUI> TVPQCompareConditionForm::FindModule(int moduleId) const {
  for (const auto& slot : FSlots)
    if (slot.ID == moduleId) return slot.Module;
  return nullptr;
}

int TVPQCompareConditionForm::CreatedModuleCount() const {
  int count = 0;
  for (const auto& slot : FSlots) count += slot.Module ? 1 : 0;
  return count;
}

// The steps that can fail come before the old module is deactivated, so a refusal or a failed
// creation leaves the shown module active and FCurrent unchanged. Choosing the current index again
// succeeds without another activation.
bool TVPQCompareConditionForm::SwitchTo(int index) {
  // Nodes chosen while the tree is still being filled are not modules yet.
  if (FTree == nullptr || FTree->topLevelItemCount() != ModuleCount()) return false;
  if (index < 0 || index >= ModuleCount()) return false;
  if (index == FCurrent) return true;
  IVPQConditionModuleUI* old = Current();
  if (old != nullptr && !old->CanClose()) return false;
  TSlot& slot = FSlots[static_cast<std::size_t>(index)];
  if (!slot.Module) {
    try {
      // A slot whose factory is null or of another kind gets the blank module, so its node can
      // still be chosen.
      if (auto factory = std::dynamic_pointer_cast<IVPQConditionModuleFactory>(slot.Factory))
        slot.Module = factory->CreateModule(FForm, FProject, FToolbarConfig);
      else
        slot.Module = std::make_shared<TBlankModule>(FForm);
    } catch (const std::exception& error) {
      // A module that cannot load (a damaged settings file, a table the model lacks) says
      // why; the shown one stays.
      base::ShowPrompt(error.what());
      // The slot is still empty, so choosing the node again makes a new attempt.
      return false;
    }
    if (!slot.Module) return false;
    // Done once per module. Qt hides a widget when its parent changes, hence the explicit show.
    if (QWidget* control = slot.Module->GetControl()) {
      control->setParent(slot.Panel);
      slot.Panel->layout()->addWidget(control);
      control->show();
    }
  }
  if (old != nullptr) {
    old->Deactivate();
    old->SetActive(false);
  }
  slot.Module->Activate();
  slot.Module->SetActive(true);
  FCurrent = index;
  FPages->setCurrentIndex(index);
  // Called last, when the module's panel is already the visible one.
  slot.Module->AfterActivate();
  return true;
}

bool TVPQCompareConditionForm::CanClose() {
  IVPQConditionModuleUI* module = Current();
  return module == nullptr || module->CanClose();
}

// Before any module is chosen, Current() is null and this call, like the similar ones below, does
// nothing.
void TVPQCompareConditionForm::Deactivate() {
  if (IVPQConditionModuleUI* module = Current()) module->Deactivate();
}

void TVPQCompareConditionForm::Activate() {
  if (IVPQConditionModuleUI* module = Current()) module->Activate();
}

void TVPQCompareConditionForm::AfterActivate() {
  if (IVPQConditionModuleUI* module = Current()) module->AfterActivate();
}

void TVPQCompareConditionForm::SetActive(bool active) {
  if (IVPQConditionModuleUI* module = Current()) module->SetActive(active);
}

QWidget* TVPQCompareConditionForm::GetControl() {
  return FForm;
}

QWidget* TVPQCompareConditionForm::GetNavBarControl() {
  return FTree;
}

QWidget* TVPQCompareConditionForm::GetStatusControl() {
  return FStatus;
}

void TVPQCompareConditionForm::HandleMessage(int message, std::intptr_t /*wParam*/,
                                             std::intptr_t /*lParam*/) {
  if (message != grids::TZEBDBGridCore::kNoticeRunStarting &&
      message != grids::TZEBDBGridCore::kNoticeRunEnded)
    return;
  // Hidden modules are included, not only the shown one. The search for children is recursive, so
  // a grid inside a splitter is found too.
  for (const TSlot& slot : FSlots) {
    if (!slot.Module || slot.Module->GetControl() == nullptr) continue;
    // The grid classes carry no meta-object of their own, so a typed child search would
    // answer every widget: the widgets are told apart by their C++ type.
    for (QWidget* child : slot.Module->GetControl()->findChildren<QWidget*>())
      if (auto* grid = dynamic_cast<grids::TZEBDBGrid*>(child)) grid->DBGrid().Notice(message);
  }
}

void TVPQCompareConditionForm::AfterUndoRedo() {
  if (IVPQConditionModuleUI* module = Current()) module->AfterUndoRedo();
}

// Target of the project's undo-end event; only the shown module hears of it.
void TVPQCompareConditionForm::UndoEnded(void* /*sender*/) {
  AfterUndoRedo();
}

std::shared_ptr<orva::IORVAProjectModuleUI> TVPQCompareConditionFormFactory::Create(
    QWidget* ownerForm, int /*moduleId*/, orva::TORVAToolbarConfig* toolbarConfig,
    orva::IORVAProgressBarIntf* /*progress*/, orva::IORVAMenuService* /*menuService*/,
    std::shared_ptr<orva::IORVABaseProject> project) {
  return std::make_shared<TVPQCompareConditionForm>(ownerForm, std::move(project), toolbarConfig);
}

}  // namespace setup
