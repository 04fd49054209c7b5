#pragma once

// TRichTreeView: a tree control with a check box on every item, showing the nodes of a
// TORVATreeView. Check states: 0 unchecked, 1 checked, 2 partly checked (greyed). With
// AutoTriState, checking a node checks its whole branch, and every ancestor then shows the
// common state of its children, or 2 when they differ.

#include <QTreeWidget>
#include <functional>
#include <unordered_map>

#include "framework/tree_utils.h"

namespace grids {

class TRichTreeView : public QTreeWidget {
 public:
  explicit TRichTreeView(QWidget* parent = nullptr);

  // Shows the tree (not owned); nil empties the control.
  void SetTree(orva::TORVATreeView* tree);
  orva::TORVATreeView* Tree() const { return FTree; }
  // Rebuilds the items from the tree's nodes.
  void Refresh();

  bool CheckBoxes() const { return FCheckBoxes; }
  void SetCheckBoxes(bool value);
  bool AutoTriState() const { return FAutoTriState; }
  void SetAutoTriState(bool value) { FAutoTriState = value; }

  // Sets a node's state as a click would (with AutoTriState, its branch and ancestors follow).
  void SetCheckState(orva::TORVATreeNode* node, int state);
  int CheckState(const orva::TORVATreeNode* node) const { return node->StateIndex; }
  QTreeWidgetItem* ItemOf(const orva::TORVATreeNode* node) const;

  // Called after a user or SetCheckState changed a node's state.
  std::function<void(orva::TORVATreeNode*)> OnCheckStateChanged;

 private:
  void AddItems(QTreeWidgetItem* parent, orva::TORVATreeNode* node);
  void SyncStates();
  void ItemChanged(QTreeWidgetItem* item);

  orva::TORVATreeView* FTree = nullptr;
  bool FCheckBoxes = true;
  bool FAutoTriState = false;
  bool FSyncing = false;
  std::unordered_map<const orva::TORVATreeNode*, QTreeWidgetItem*> FItems;
};

}  // namespace grids
