/*
 * Lets the user tick tables or element types in a tree and runs the batch exports with Qt dialogs
 * around the report layer's own export functions. A choose function builds the form, fills its
 * tree and calls Run, which ticks the nodes and then shows the dialog or calls the installed hook;
 * after acceptance the ticked names are copied out. Filling must come before Run, since Run can
 * tick only nodes that already exist. The export functions add the file question and a progress
 * object and pass the rest of their arguments on.
 */
#include "report/gui/batch_export_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "framework/gui/icons_module.h"
#include "framework/gui/progress_form.h"
#include "framework/gui/qt_text.h"
#include "report/gui/excel_dialogs.h"

namespace report::gui {

using orva::FromQ;
using orva::ToQ;

namespace {

// Shared by all instances of the form; while it holds a function, Run shows no dialog.
TVPQSetBatchExportForm::TExecuteHook GExecuteHook;

// Without an icons module the result is a null QIcon, so the tree still fills, just without
// pictures.
QIcon NamedIcon(const std::string& name) {
  const orva::TORVAIconsModule* icons = orva::ORVAIconsDM::IconsModule();
  return icons != nullptr ? icons->Icon(icons->IndexOfIcon(name)) : QIcon();
}

// Walks depth first, a parent before its children, with level 0 for the top nodes. The lambda is
// held in a std::function because it has to call itself by name.
void ForEachItem(QTreeWidget* tree, const std::function<void(QTreeWidgetItem*, int)>& visit) {
  std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int level) {
    visit(item, level);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), level + 1);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
}

}  // namespace

// Builds an empty tree; the caller fills it afterwards with the method that matches entTypes,
// because CollectTicked picks the level it reads from that flag.
TVPQSetBatchExportForm::TVPQSetBatchExportForm(bool entTypes, QWidget* parent)
    : QDialog(parent), FEntTypes(entTypes) {
  setWindowTitle(QStringLiteral("设置批量导出"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(294, 418);

  FTree = new QTreeWidget(this);
  FTree->setObjectName(QStringLiteral("tvTree"));
  FTree->setHeaderHidden(true);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With this policy Qt builds the right-click menu from the tree's own action list, so adding the
  // four actions to the tree is enough.
  FTree->setContextMenuPolicy(Qt::ActionsContextMenu);

  FExpandAll = new QAction(QStringLiteral("全部展开(&W)"), this);
  FCollapseAll = new QAction(QStringLiteral("全部折叠(&X)"), this);
  FSelectAll = new QAction(QStringLiteral("全部选择(&Y)"), this);
  FCancelAll = new QAction(QStringLiteral("全部取消(&Z)"), this);
  connect(FExpandAll, &QAction::triggered, this, [this] { ExpandAll(); });
  connect(FCollapseAll, &QAction::triggered, this, [this] { CollapseAll(); });
  connect(FSelectAll, &QAction::triggered, this, [this] { SelectAll(); });
  connect(FCancelAll, &QAction::triggered, this, [this] { CancelAll(); });
  FTree->addActions({FExpandAll, FCollapseAll, FSelectAll, FCancelAll});

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  ok->setObjectName(QStringLiteral("btnOK"));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(FTree, 1);
  layout->addLayout(buttons);
}

// The flag only lets the user change a tick. An item has no check box until a check state is set,
// which SelectAll does from Run.
void TVPQSetBatchExportForm::FillSumTables() {
  FTree->clear();
  for (const std::string& name : SumTableNames()) {
    auto* item = new QTreeWidgetItem(FTree, {ToQ(name)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  }
}

void TVPQSetBatchExportForm::FillEntTypes(const IVPQBatchExportFrame& frame) {
  // Painting stays off while the nodes are added one by one, so every way out of this method has
  // to switch it on again.
  FTree->setUpdatesEnabled(false);
  FTree->clear();
  const QIcon regionIcon = NamedIcon("RegionIcon");
  for (const TVPQChoiceGroup& group : EntTypeChoices(frame)) {
    auto* groupItem = new QTreeWidgetItem(FTree, {ToQ(group.Name)});
    groupItem->setIcon(0, regionIcon);
    // Auto-tristate ties a group to its types: ticking the group ticks them, and a mix of ticked
    // and unticked types shows the group as partly checked.
    groupItem->setFlags(groupItem->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    for (const TVPQEntTypeEntry& type : group.Types) {
      auto* item = new QTreeWidgetItem(groupItem, {ToQ(type.Name)});
      item->setIcon(0, NamedIcon(type.IconFile));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
  }
  FTree->setUpdatesEnabled(true);
}

// Sets each node itself instead of relying on the groups, because new types have no check state
// yet and summary tables have no group above them.
void TVPQSetBatchExportForm::SetAllChecked(Qt::CheckState state) {
  ForEachItem(FTree, [state](QTreeWidgetItem* item, int) { item->setCheckState(0, state); });
}

void TVPQSetBatchExportForm::MakeFirstCurrent() {
  // An empty tree has no item 0 to scroll to or select.
  if (FTree->topLevelItemCount() == 0) return;
  QTreeWidgetItem* first = FTree->topLevelItem(0);
  FTree->scrollToItem(first, QAbstractItemView::PositionAtTop);
  FTree->setCurrentItem(first);
}

void TVPQSetBatchExportForm::SelectAll() {
  SetAllChecked(Qt::Checked);
  MakeFirstCurrent();
}

void TVPQSetBatchExportForm::CancelAll() {
  SetAllChecked(Qt::Unchecked);
  MakeFirstCurrent();
}

void TVPQSetBatchExportForm::ExpandAll() {
  FTree->expandAll();
}

void TVPQSetBatchExportForm::CollapseAll() {
  FTree->collapseAll();
}

// Replaces the former content of tickedNames. Keys are the displayed texts, so two nodes with the
// same text give one entry.
void TVPQSetBatchExportForm::CollectTicked(TVPQTickedNames& tickedNames) const {
  tickedNames.clear();
  const int level = FEntTypes ? 1 : 0;
  ForEachItem(FTree, [&](QTreeWidgetItem* item, int itemLevel) {
    // With entTypes set, a group of three types with two ticked gives two names; the group sits on
    // level 0 and is not collected even when fully ticked.
    if (itemLevel == level && item->checkState(0) == Qt::Checked)
      tickedNames[FromQ(item->text(0))] = true;
  });
}

// An empty function brings the real dialog back.
void TVPQSetBatchExportForm::SetExecuteHook(TExecuteHook hook) {
  GExecuteHook = std::move(hook);
}

// Ticks everything first, so earlier ticks are lost on each call and a hook starts from the same
// state a user would see.
int TVPQSetBatchExportForm::Run() {
  SelectAll();
  if (GExecuteHook) return GExecuteHook(*this);
  // Centres the form on the free area of its screen. For an area of 1920 x 1040 at the origin the
  // centres are (959, 519) and (146, 208), so the form moves to (813, 311).
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
  return exec();
}

namespace VPQSetBatchExportFrm {

namespace {

// Collects only after acceptance, because CollectTicked clears the caller's names before it reads
// the tree.
bool Choose(TVPQSetBatchExportForm& form, TVPQTickedNames& tickedNames) {
  if (form.Run() != QDialog::Accepted) return false;
  form.CollectTicked(tickedNames);
  return true;
}

}  // namespace

bool ChooseSumTables(IVPQBatchExportFrame&, TVPQTickedNames& tickedNames, QWidget* parent) {
  TVPQSetBatchExportForm form(false, parent);
  form.FillSumTables();
  return Choose(form, tickedNames);
}

bool ChooseEntTypes(IVPQBatchExportFrame& frame, TVPQTickedNames& tickedNames, QWidget* parent) {
  TVPQSetBatchExportForm form(true, parent);
  form.FillEntTypes(frame);
  // Comes after filling, since new groups start collapsed and expanding reaches only nodes already
  // in the tree.
  form.ExpandAll();
  return Choose(form, tickedNames);
}

}  // namespace VPQSetBatchExportFrm

// The object holds no state; its methods forward to static functions, so separate instances drive
// the same progress display.
void TVPQBatchProgressWindow::Show(std::int32_t max, const std::string& caption) {
  orva::ORVAProgressFrm::ShowProgress(max, caption);
}
void TVPQBatchProgressWindow::SetProgress(std::int32_t position, const std::string& text) {
  orva::ORVAProgressFrm::SetProgress(position, text);
}
void TVPQBatchProgressWindow::Hide() { orva::ORVAProgressFrm::HideProgress(); }

namespace VPQExportToExcelOperator {

namespace {

bool AskFileName(std::string& fileName) {
  return ORVAPQExportGridToExcel::AskSaveFileName(fileName);
}

}  // namespace

// The report:: prefix is needed: inside this namespace the plain name finds the function defined
// here, not the report layer's. The progress object lives only until the call returns.
bool ExportSumTables(IVPQBatchExportFrame& frame, const TVPQTickedNames& tickedNames,
                     const std::string& defaultFileName, std::function<void()> applySort) {
  TVPQBatchProgressWindow progress;
  return report::VPQExportToExcelOperator::ExportSumTables(
      frame, tickedNames, defaultFileName, std::move(applySort), AskFileName, progress);
}

bool ExportEntTypes(IVPQBatchExportFrame& frame, const TVPQTickedNames& tickedNames,
                    const std::string& defaultFileName, std::function<void()> applySort,
                    std::function<void()> applyFilters) {
  TVPQBatchProgressWindow progress;
  return report::VPQExportToExcelOperator::ExportEntTypes(frame, tickedNames, defaultFileName,
                                                          std::move(applySort),
                                                          std::move(applyFilters), AskFileName,
                                                          progress);
}

}  // namespace VPQExportToExcelOperator

}  // namespace report::gui
