/*
 * Mirrors a node tree into tree widget items and carries user changes back to the nodes. Each item
 * stores its node's address and FItems maps the other way. Clicks arrive through itemChanged, go
 * through SetCheckState into the nodes' StateIndex, and SyncStates then copies the states to the
 * items. FSyncing marks the grid's own writes, so that they are not taken for clicks.
 */
#include "ui/grids/gui/rich_tree_view.h"

#include <QHeaderView>

namespace grids {

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

Qt::CheckState ToQt(int state) {
  return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

orva::TORVATreeNode* NodeOf(const QTreeWidgetItem* item) {
  return static_cast<orva::TORVATreeNode*>(item->data(0, kNodeRole).value<void*>());
}

void SetBranch(orva::TORVATreeNode* node, int state) {
  node->StateIndex = state;
  for (int i = 0; i < node->Count(); ++i) SetBranch(node->Item(i), state);
}

}  // namespace

TRichTreeView::TRichTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  connect(this, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int) { ItemChanged(item); });
  connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
    if (auto* node = NodeOf(item)) node->Expand();
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
    if (auto* node = NodeOf(item)) node->Collapse();
  });
}

void TRichTreeView::SetTree(orva::TORVATreeView* tree) {
  FTree = tree;
  Refresh();
}

void TRichTreeView::SetCheckBoxes(bool value) {
  FCheckBoxes = value;
  Refresh();
}

void TRichTreeView::Refresh() {
  // Filling in texts and check states emits itemChanged as a click does, and the flag makes
  // ItemChanged ignore it.
  FSyncing = true;
  clear();
  FItems.clear();
  if (FTree != nullptr) {
    for (orva::TORVATreeNode* node : FTree->Nodes()) {
      // Only roots are added here, because AddItems descends into the children itself.
      if (node->Parent() == nullptr) AddItems(nullptr, node);
    }
  }
  FSyncing = false;
}

void TRichTreeView::AddItems(QTreeWidgetItem* parent, orva::TORVATreeNode* node) {
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, QString::fromStdString(node->Text));
  // The item keeps a bare pointer, so after nodes are freed the items must be rebuilt before they
  // are used again.
  item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node)));
  if (FCheckBoxes) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, ToQt(node->StateIndex));
  }
  FItems[node] = item;
  for (int i = 0; i < node->Count(); ++i) AddItems(item, node->Item(i));
  item->setExpanded(node->Expanded());
}

// Refresh deletes the items, so a returned pointer is good only until the next one.
QTreeWidgetItem* TRichTreeView::ItemOf(const orva::TORVATreeNode* node) const {
  const auto it = FItems.find(node);
  return it == FItems.end() ? nullptr : it->second;
}

void TRichTreeView::SetCheckState(orva::TORVATreeNode* node, int state) {
  if (node == nullptr) return;
  // A state outside 0 to 2 counts as unchecked.
  state = state < 0 || state > 2 ? 0 : state;
  if (FAutoTriState) {
    SetBranch(node, state);
    // Ancestors are derived from the nearest upwards, since each one depends on the state just
    // given to the one below.
    for (auto* up = node->Parent(); up != nullptr; up = up->Parent()) {
      orva::ORVATreeUtils::DeriveCheckState(*up);
    }
  } else {
    node->StateIndex = state;
  }
  SyncStates();
  if (OnCheckStateChanged) OnCheckStateChanged(node);
}

void TRichTreeView::SyncStates() {
  if (!FCheckBoxes) return;
  FSyncing = true;
  for (const auto& [node, item] : FItems) item->setCheckState(0, ToQt(node->StateIndex));
  FSyncing = false;
}

void TRichTreeView::ItemChanged(QTreeWidgetItem* item) {
  if (FSyncing || !FCheckBoxes) return;
  orva::TORVATreeNode* node = NodeOf(item);
  if (node == nullptr) return;
  // Other data of the item changed (its icon, say): no click.
  if (item->checkState(0) == ToQt(node->StateIndex)) return;
  // A click on a partly checked item checks it.
  const int state = item->checkState(0) == Qt::Unchecked ? 0 : 1;
  if (state == node->StateIndex) return;
  SetCheckState(node, state);
}

}  // namespace grids
