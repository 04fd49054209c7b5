#pragma once

// The item model that shows a layer tree in a tree view: one column, the caption, and the
// node's box as its check state (grey as partly checked). A click on a box does not set the
// state the view asks for: the node takes its next click state and the click handler settles
// the boxes and the drawing.

#include <QAbstractItemModel>
#include <functional>

#include "cad/cad_layer_builder.h"

namespace mxt::gui {

class TMXTCADLayerTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // tree: not owned; it must outlive the model.
  explicit TMXTCADLayerTreeModel(TMXTCADLayerTree& tree, QObject* parent = nullptr);
  ~TMXTCADLayerTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  TMXTCADLayerTreeNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const TMXTCADLayerTreeNode* node) const;
  // Called with the node whose box the user clicked.
  std::function<void(TMXTCADLayerTreeNode* node)> OnClick;

 private:
  void TreeChanged(bool structural);

  TMXTCADLayerTree& FTree;
};

}  // namespace mxt::gui
