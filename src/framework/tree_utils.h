#pragma once

// A check-box tree that the tree routines work on: nodes with three check states
// (0 unchecked, 1 checked, 2 partly checked), an expanded flag, and a selected and top
// node. The routines walk the nodes in display order (a parent before its children), as a
// tree control lists them, and the walk direction matters: see each routine.
//
// Also the program's question box with its conventions.

#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"

namespace orva {

class TORVATreeNode {
 public:
  std::string Text;
  int StateIndex = 0;

  TORVATreeNode* Parent() const { return FParent; }
  int Level() const { return FParent == nullptr ? 0 : FParent->Level() + 1; }
  bool HasChildren() const { return !FChildren.empty(); }
  int Count() const { return static_cast<int>(FChildren.size()); }
  TORVATreeNode* Item(int index) const { return FChildren.at(static_cast<std::size_t>(index)).get(); }
  TORVATreeNode* AddChild(const std::string& text);
  bool Expanded() const { return FExpanded; }
  // A node without children cannot be expanded.
  void Expand() { FExpanded = HasChildren(); }
  void Collapse() { FExpanded = false; }

 private:
  friend class TORVATreeView;
  TORVATreeNode* FParent = nullptr;
  bool FExpanded = false;
  std::vector<std::unique_ptr<TORVATreeNode>> FChildren;
};

class TORVATreeView {
 public:
  TORVATreeNode* AddRoot(const std::string& text);
  // Every node in display order.
  std::vector<TORVATreeNode*> Nodes() const;
  int Count() const { return static_cast<int>(Nodes().size()); }
  // Removes the node with its children; a selected or top node removed leaves none.
  void Delete(TORVATreeNode* node);

  TORVATreeNode* Selected() const { return FSelected; }
  void Select(TORVATreeNode* node) { FSelected = node; }
  TORVATreeNode* TopItem() const { return FTopItem; }
  void SetTopItem(TORVATreeNode* node) { FTopItem = node; }
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  int UpdateCount() const { return FUpdateCount; }

 private:
  bool Contains(const TORVATreeNode* branch, const TORVATreeNode* node) const;
  std::vector<std::unique_ptr<TORVATreeNode>> FRoots;
  TORVATreeNode* FSelected = nullptr;
  TORVATreeNode* FTopItem = nullptr;
  int FUpdateCount = 0;
};

namespace ORVATreeUtils {

// Walking from the last node to the first, deletes every childless node whose level is at
// most level; a parent emptied on the way goes too when its level qualifies. The first
// remaining node becomes the top and the selected node.
void PruneToLevel(TORVATreeView& tree, int level);
// Every node's check state; then the first node is the top and the selected node.
void SetAllCheckStates(TORVATreeView& tree, int state);
// A root, or a node whose parent is expanded.
bool IsParentExpanded(const TORVATreeNode& node);
// Opens one more level per call (the walk reaches children before their parent).
void ExpandNextLevel(TORVATreeView& tree);
bool HasNoExpandedChild(const TORVATreeNode& node);
// Closes the deepest open level per call.
void CollapseLastLevel(TORVATreeView& tree);
// A parent's state from its children: their common state, else 2; a leaf is left alone.
void DeriveCheckState(TORVATreeNode& node);

}  // namespace ORVATreeUtils

namespace ORVAMessage {

// Presentation flags passed to the dialog service with a question.
using base::kConfirmCaption;
using base::kMbDefButton2;
using base::kMbDefButton3;
using base::kMbDefButton4;
using base::kMbIconQuestion;
using base::kMbTopMost;

// The flags of the program's question box: on top, question icon, and the default button
// the second, third or fourth for defaultButton 2, 3 or 4, else the first.
int MessageBoxFlags(int defaultButton);
// Yes/No (with Cancel when withCancel) through the dialog service; answers the modal result.
int ShowMessageBox(const std::string& text, bool withCancel, int defaultButton = 0);
// A box with text, caption and the platform's flags (base::kMb...); answers the modal result.
int ShowModalMessage(const std::string& text, const std::string& caption, int flags);

}  // namespace ORVAMessage

}  // namespace orva
