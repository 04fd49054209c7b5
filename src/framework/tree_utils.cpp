/*
 * Builds and edits an owning tree of check-box nodes and runs bulk routines over it. Parents own
 * their children and children point back without owning, so erasing one entry destroys its whole
 * branch. The bulk routines work on a flat list of raw pointers taken from the tree beforehand,
 * and their results depend on the direction in which they walk it. The question-box helpers at the
 * end only combine flags and pass them to the dialog service.
 */
#include "framework/tree_utils.h"

#include <algorithm>

#include "base/dialogs.h"

namespace orva {

TORVATreeNode* TORVATreeNode::AddChild(const std::string& text) {
  auto node = std::make_unique<TORVATreeNode>();
  node->Text = text;
  node->FParent = this;
  FChildren.push_back(std::move(node));
  return FChildren.back().get();
}

TORVATreeNode* TORVATreeView::AddRoot(const std::string& text) {
  auto node = std::make_unique<TORVATreeNode>();
  node->Text = text;
  FRoots.push_back(std::move(node));
  return FRoots.back().get();
}

namespace {

void Collect(const std::vector<std::unique_ptr<TORVATreeNode>>& nodes,
             std::vector<TORVATreeNode*>& out) {
  for (const auto& node : nodes) {
    out.push_back(node.get());
    // Depth-first order below this node.
    std::vector<TORVATreeNode*> stack;
    // Children are pushed last to first so that the first one is popped first: for children A
    // (with child A1) and B, the output is A, A1, B.
    for (int i = node->Count() - 1; i >= 0; --i) stack.push_back(node->Item(i));
    while (!stack.empty()) {
      TORVATreeNode* current = stack.back();
      stack.pop_back();
      out.push_back(current);
      for (int i = current->Count() - 1; i >= 0; --i) stack.push_back(current->Item(i));
    }
  }
}

}  // namespace

std::vector<TORVATreeNode*> TORVATreeView::Nodes() const {
  std::vector<TORVATreeNode*> out;
  Collect(FRoots, out);
  return out;
}

bool TORVATreeView::Contains(const TORVATreeNode* branch, const TORVATreeNode* node) const {
  for (const TORVATreeNode* n = node; n != nullptr; n = n->Parent()) {
    if (n == branch) return true;
  }
  return false;
}

void TORVATreeView::Delete(TORVATreeNode* node) {
  if (node == nullptr) return;
  // Both pointers are cleared before the erase, because Contains climbs parent links that the
  // erase would destroy.
  if (FSelected != nullptr && Contains(node, FSelected)) FSelected = nullptr;
  if (FTopItem != nullptr && Contains(node, FTopItem)) FTopItem = nullptr;
  auto& owner = node->FParent == nullptr ? FRoots : node->FParent->FChildren;
  owner.erase(std::remove_if(owner.begin(), owner.end(),
                             [node](const auto& item) { return item.get() == node; }),
              owner.end());
}

namespace ORVATreeUtils {

namespace {

// Pairs the begin and end calls by scope, so the update count is restored even when a routine
// leaves early.
struct TUpdate {
  explicit TUpdate(TORVATreeView& tree) : Tree(tree) { Tree.BeginUpdate(); }
  ~TUpdate() { Tree.EndUpdate(); }
  TORVATreeView& Tree;
};

void FocusFirst(TORVATreeView& tree) {
  const auto nodes = tree.Nodes();
  if (nodes.empty()) return;
  tree.SetTopItem(nodes.front());
  tree.Select(nodes.front());
}

}  // namespace

void PruneToLevel(TORVATreeView& tree, int level) {
  if (tree.Nodes().empty()) return;
  {
    TUpdate update(tree);
    // The list stays usable during deletion because children come up before their parent and only
    // childless nodes go, so no pointer still to be visited is freed. With root R and child C,
    // level 1 removes C and then the emptied R, while level 0 removes neither.
    const auto nodes = tree.Nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
      TORVATreeNode* node = *it;
      if (!node->HasChildren() && node->Level() <= level) tree.Delete(node);
    }
  }
  FocusFirst(tree);
}

void SetAllCheckStates(TORVATreeView& tree, int state) {
  {
    TUpdate update(tree);
    for (TORVATreeNode* node : tree.Nodes()) node->StateIndex = state;
  }
  FocusFirst(tree);
}

// Looks at the direct parent only; a closed ancestor higher up does not matter.
bool IsParentExpanded(const TORVATreeNode& node) {
  return node.Parent() == nullptr || node.Parent()->Expanded();
}

void ExpandNextLevel(TORVATreeView& tree) {
  const auto nodes = tree.Nodes();
  // With R > A > A1 all closed, A is tested while R is still closed, so the first call opens just
  // R and the second opens A.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (IsParentExpanded(**it)) (*it)->Expand();
  }
}

bool HasNoExpandedChild(const TORVATreeNode& node) {
  for (int i = 0; i < node.Count(); ++i) {
    if (node.Item(i)->Expanded()) return false;
  }
  return true;
}

void CollapseLastLevel(TORVATreeView& tree) {
  // The forward walk tests a parent while its children are still open: with R and A open, R stays
  // open and A closes.
  for (TORVATreeNode* node : tree.Nodes()) {
    if (HasNoExpandedChild(*node)) node->Collapse();
  }
}

// Reads direct children only, so a whole tree needs calls from the deepest parents upward.
// Children 1, 1 give 1, and 1, 0 give 2.
void DeriveCheckState(TORVATreeNode& node) {
  if (!node.HasChildren()) return;
  const int first = node.Item(0)->StateIndex;
  for (int i = 1; i < node.Count(); ++i) {
    if (node.Item(i)->StateIndex != first) {
      node.StateIndex = 2;
      return;
    }
  }
  node.StateIndex = first;
}

}  // namespace ORVATreeUtils

namespace ORVAMessage {

int MessageBoxFlags(int defaultButton) {
  int flags = kMbTopMost | kMbIconQuestion;
  switch (defaultButton) {
    case 2: return flags | kMbDefButton2;
    case 3: return flags | kMbDefButton3;
    case 4: return flags | kMbDefButton4;
    default: return flags;
  }
}

int ShowMessageBox(const std::string& text, bool withCancel, int defaultButton) {
  return base::MessageBox(text, kConfirmCaption,
                          MessageBoxFlags(defaultButton) |
                              (withCancel ? base::kMbYesNoCancel : base::kMbYesNo));
}

int ShowModalMessage(const std::string& text, const std::string& caption, int flags) {
  return base::MessageBox(text, caption, flags);
}

}  // namespace ORVAMessage

}  // namespace orva
