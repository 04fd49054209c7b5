/*
 * Adapts a layer tree to Qt's item model interface without copying it. Each index carries its
 * node's pointer, so captions, states and children are read straight from the tree. Clicks enter
 * through setData, and changes return through the tree's change callback, which TreeChanged turns
 * into Qt signals.
 */
#include "cad/gui/cad_layer_tree_model.h"

#include "framework/gui/qt_text.h"

using orva::ToQ;

namespace mxt::gui {

TMXTCADLayerTreeModel::TMXTCADLayerTreeModel(TMXTCADLayerTree& tree, QObject* parent)
    : QAbstractItemModel(parent), FTree(tree) {
  FTree.SetOnChange([this](bool structural) { TreeChanged(structural); });
}

TMXTCADLayerTreeModel::~TMXTCADLayerTreeModel() {
  // The callback captures this model, so it is cleared while the tree still lives.
  FTree.SetOnChange(nullptr);
}

void TMXTCADLayerTreeModel::TreeChanged(bool structural) {
  // The tree tells its changes after they happened: a changed structure resets the model.
  if (structural) {
    beginResetModel();
    endResetModel();
    return;
  }
  // The callback does not say which boxes changed, so every node is announced, but only for its
  // check state.
  for (TMXTCADLayerTreeNode* node : FTree.AllNodes()) {
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::CheckStateRole});
  }
}

TMXTCADLayerTreeNode* TMXTCADLayerTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TMXTCADLayerTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TMXTCADLayerTreeModel::IndexOf(const TMXTCADLayerTreeNode* node) const {
  if (!node) return {};
  // The row is the node's position among its siblings; the stored pointer lets NodeOf recover the
  // node without a search.
  return createIndex(node->GetIndex(), 0, const_cast<TMXTCADLayerTreeNode*>(node));
}

QModelIndex TMXTCADLayerTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (TMXTCADLayerTreeNode* node = NodeOf(parent)) {
    return row < node->GetChildCount() ? createIndex(row, 0, node->GetChild(row)) : QModelIndex();
  }
  // Only an invalid parent stands for the top level; a valid one without a node has no children.
  if (parent.isValid()) return {};
  return row < FTree.GetRootCount() ? createIndex(row, 0, FTree.GetRoot(row)) : QModelIndex();
}

QModelIndex TMXTCADLayerTreeModel::parent(const QModelIndex& child) const {
  const TMXTCADLayerTreeNode* node = NodeOf(child);
  return node ? IndexOf(node->GetParent()) : QModelIndex();
}

int TMXTCADLayerTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  if (const TMXTCADLayerTreeNode* node = NodeOf(parent)) return node->GetChildCount();
  return FTree.GetRootCount();
}

int TMXTCADLayerTreeModel::columnCount(const QModelIndex& /*parent*/) const {
  return 1;
}

QVariant TMXTCADLayerTreeModel::data(const QModelIndex& index, int role) const {
  const TMXTCADLayerTreeNode* node = NodeOf(index);
  if (!node) return {};
  if (role == Qt::DisplayRole) return ToQ(node->GetCaption());
  if (role == Qt::CheckStateRole) {
    switch (node->GetCheckState()) {
      case cadcs::Checked:
        return Qt::Checked;
      case cadcs::Grey:
        return Qt::PartiallyChecked;
      default:
        return Qt::Unchecked;
    }
  }
  return {};
}

bool TMXTCADLayerTreeModel::setData(const QModelIndex& index, const QVariant& /*value*/, int role) {
  TMXTCADLayerTreeNode* node = NodeOf(index);
  if (!node || role != Qt::CheckStateRole) return false;
  // The value the view passes is ignored. Nothing is emitted here either: dataChanged is sent by
  // TreeChanged when the tree reports a change.
  if (OnClick) {
    OnClick(node);
  } else {
    node->SetCheckState(TMXTCADLayerTree::NextClickState(node->GetCheckState()));
  }
  return true;
}

Qt::ItemFlags TMXTCADLayerTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

}  // namespace mxt::gui
