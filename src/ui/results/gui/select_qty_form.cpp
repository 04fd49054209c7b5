/*
 * Shows a check-box tree whose nodes, selection and choices belong to a separate logic object, and
 * turns buttons, shortcuts and menu items into calls on it. Each command goes through Run, which
 * lets the logic change its tree and then gives that tree to the view again. In the other
 * direction the view reports two things: that a tick changed, and which node is current. Only the
 * OK button submits the choices; Cancel rejects the dialog without doing so.
 */
#include "ui/results/gui/select_qty_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "compare/compare_data_pool.h"
#include "compare/vpq_project.h"
#include "framework/sys_model_manager.h"
#include "report/report_view_state.h"
#include "ui/grids/gui/rich_tree_view.h"

namespace vpq {

bool TVPQSelectQtyForm::ExecuteForReport(orva::IORVABaseProject& project,
                                         lur::IVPQReportViewStateService& viewState,
                                         bool firstEntry, QWidget* parent) {
  // A project of another class makes the cast null, and a comparison may have no pool. Both cases
  // return false before any dialog opens, so the caller sees the same result as for Cancel.
  auto* comparison = dynamic_cast<TVPQProject*>(&project);
  TVPQCompareDataPool* pool = comparison ? comparison->GetCompareDataPool() : nullptr;
  if (pool == nullptr) return false;
  TVPQEntTypeQtyList types;
  for (const auto& [name, group] : pool->EntProvider(viewState.IsBillQtyForReport()).Groups()) {
    TVPQEntTypeQtys type{name, {}};
    for (const auto* record : group->GetSortedRecords())
      type.Qtys.push_back({record->Rec.QtyName, record->Rec.QtyKey});
    types.push_back(std::move(type));
  }
  // The form lives on the stack and exec() blocks, so the callback's plain pointer to the
  // comparison is used only while the caller's project reference is valid.
  TVPQSelectQtyForm form(
      comparison->GetModel(),
      orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile), std::move(types), 2,
      firstEntry, viewState.ReportID(), std::string(),
      [comparison] { comparison->SetModified(true); }, parent);
  return form.exec() == QDialog::Accepted;
}

TVPQSelectQtyForm::TVPQSelectQtyForm(std::shared_ptr<zeb::IZEBModel> model,
                                     std::shared_ptr<zeb::IZEBModel> defaults,
                                     TVPQEntTypeQtyList types, int mode, bool firstEntry,
                                     std::int32_t qtyId, const std::string& entTypeName,
                                     std::function<void()> setModified, QWidget* parent)
    : QDialog(parent),
      FLogic(std::move(model), std::move(defaults), std::move(types), mode, firstEntry, qtyId,
             entTypeName),
      FSetModified(std::move(setModified)) {
  setWindowTitle(QString::fromUtf8(kSelectQtyCaption));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(374, 507);

  FView = new grids::TRichTreeView(this);
  FView->SetAutoTriState(true);
  FView->OnCheckStateChanged = [this](orva::TORVATreeNode*) { FLogic.SetChanged(); };
  // The view knows items and the logic knows nodes, so the new current item is looked up among all
  // nodes. Commands that work from the selection depend on this link.
  connect(FView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    for (orva::TORVATreeNode* node : FLogic.Tree().Nodes())
      if (FView->ItemOf(node) == item) FLogic.Tree().Select(node);
    UpdateActions();
  });

  struct TMenuEntry {
    const char* Caption;
    QKeySequence Keys;
    std::function<void()> Command;
  };
  // The order is fixed: UpdateActions reaches the two same-name entries by their positions 5 and
  // 6.
  const TMenuEntry entries[] = {
      {"全选", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { FLogic.SelectAll(); }},
      {"全消", QKeySequence(Qt::CTRL | Qt::Key_W), [this] { FLogic.UnSelectAll(); }},
      {"展开", QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { FLogic.ExpandOneLevel(); }},
      {"折叠", QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { FLogic.CollapseOneLevel(); }},
      {"默认", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { FLogic.SetDefault(); }},
      {"全选同名节点(&N)", QKeySequence(), [this] { FLogic.SelSameName(true); }},
      {"全消同名节点(&M)", QKeySequence(), [this] { FLogic.SelSameName(false); }},
  };
  for (const TMenuEntry& entry : entries) {
    auto* action = new QAction(QString::fromUtf8(entry.Caption), this);
    action->setShortcut(entry.Keys);
    // The actions are added to the dialog itself, so with this context the shortcuts work
    // whichever child has the focus.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The table of entries is local to the constructor, so the handler needs its own copy of the
    // command.
    auto command = entry.Command;
    connect(action, &QAction::triggered, this, [this, command] { Run(command); });
    addAction(action);
    FActions.push_back(action);
  }
  FView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click selects the node under the mouse first.
    if (QTreeWidgetItem* item = FView->itemAt(at)) FView->setCurrentItem(item);
    UpdateActions();
    QMenu menu(this);
    for (QAction* action : FActions) menu.addAction(action);
    menu.exec(FView->viewport()->mapToGlobal(at));
  });

  FSubmit = new QPushButton(QStringLiteral("确定"), this);
  FAbort = new QPushButton(QStringLiteral("取消"), this);
  FDefault = new QPushButton(QStringLiteral("恢复默认"), this);
  connect(FSubmit, &QPushButton::clicked, this, [this] {
    // Submit comes before accept, so the choices are already written when exec() returns to the
    // caller.
    FLogic.Submit(FSetModified);
    accept();
  });
  connect(FAbort, &QPushButton::clicked, this, &QDialog::reject);
  connect(FDefault, &QPushButton::clicked, this, [this] { Run([this] { FLogic.SetDefault(); }); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FDefault);
  buttons->addStretch();
  buttons->addWidget(FSubmit);
  buttons->addWidget(FAbort);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FView, 1);
  layout->addLayout(buttons);

  // This comes last because filling the tree can change the current item, whose handler ends in
  // UpdateActions and needs FActions complete.
  ShowTree();
}

// Setting the tree again loses the view's current item, so it is restored from the logic's
// selection and scrolled to the top.
void TVPQSelectQtyForm::ShowTree() {
  FView->SetTree(&FLogic.Tree());
  if (orva::TORVATreeNode* selected = FLogic.Tree().Selected()) {
    FView->setCurrentItem(FView->ItemOf(selected));
    FView->scrollToItem(FView->ItemOf(selected), QAbstractItemView::PositionAtTop);
  }
  UpdateActions();
}

void TVPQSelectQtyForm::Run(const std::function<void()>& command) {
  command();
  ShowTree();
}

void TVPQSelectQtyForm::UpdateActions() {
  const bool sameName = FLogic.CanSelSameName();
  FActions[5]->setEnabled(sameName);
  FActions[6]->setEnabled(sameName);
}

}  // namespace vpq
