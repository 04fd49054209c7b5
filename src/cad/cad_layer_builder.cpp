/*
 * Keeps an in-memory check-box tree in step with a drawing's layers and turns the boxes back into
 * layer names. ResetLayerTree must give the tree its root before SyncLayerTree does anything; the
 * sync then adds or refreshes a child for each imported layer name, and GetCheckedLayerNames reads
 * out the checked leaves. After one box changes, UpdateCheckStates settles its children or its
 * parent. Box changes and added nodes report through TMXTCADLayerTree::Notify, which an open
 * update bracket holds back and merges into one event.
 */
#include "cad/cad_layer_builder.h"

#include <algorithm>

#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_layer_names.h"
#include "cad/cad_layers.h"

namespace mxt {

// ---- a node ----

TMXTCADLayerTreeNode::TMXTCADLayerTreeNode(TMXTCADLayerTree* tree, TMXTCADLayerTreeNode* parent,
                                           std::string caption)
    : FTree(tree), FParent(parent), FCaption(std::move(caption)) {}

void TMXTCADLayerTreeNode::SetCheckState(std::uint8_t state) {
  if (state > cadcs::Grey) state = cadcs::Unchecked;
  // Setting the same state again raises no event, so the passes that rewrite whole groups of boxes
  // report only real changes.
  if (state == FCheckState) return;
  FCheckState = state;
  if (FTree) FTree->Notify(false);
}

void TMXTCADLayerTreeNode::SetLayer(const TMXTCADLayer* layer) {
  FLayerHandle = layer ? layer->GetHandle() : 0;
  FLayerName = layer ? layer->GetLayerName() : std::string();
}

int TMXTCADLayerTreeNode::GetIndex() const {
  const auto& siblings = FParent ? FParent->FChildren : FTree->FRoots;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

TMXTCADLayerTreeNode* TMXTCADLayerTreeNode::AddChild(const std::string& caption) {
  FChildren.push_back(std::make_unique<TMXTCADLayerTreeNode>(FTree, this, caption));
  if (FTree) FTree->Notify(true);
  return FChildren.back().get();
}

// ---- the tree ----

TMXTCADLayerTreeNode* TMXTCADLayerTree::AddRoot(const std::string& caption) {
  FRoots.push_back(std::make_unique<TMXTCADLayerTreeNode>(this, nullptr, caption));
  Notify(true);
  return FRoots.back().get();
}

void TMXTCADLayerTree::Clear() {
  if (FRoots.empty()) return;
  FRoots.clear();
  Notify(true);
}

std::vector<TMXTCADLayerTreeNode*> TMXTCADLayerTree::AllNodes() const {
  std::vector<TMXTCADLayerTreeNode*> nodes;
  std::function<void(TMXTCADLayerTreeNode*)> walk = [&](TMXTCADLayerTreeNode* node) {
    nodes.push_back(node);
    for (int i = 0; i < node->GetChildCount(); ++i) walk(node->GetChild(i));
  };
  for (const auto& root : FRoots) walk(root.get());
  return nodes;
}

bool TMXTCADLayerTree::Owns(const TMXTCADLayerTreeNode* node) const {
  if (!node || node->GetTree() != this) return false;
  const auto nodes = AllNodes();
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

void TMXTCADLayerTree::BeginUpdate() {
  ++FUpdateCount;
}

void TMXTCADLayerTree::EndUpdate() {
  // Brackets nest: only the outermost end reports, and a surplus call is ignored because the count
  // never drops below zero.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FPendingChange) {
    // The pending flags are cleared before the handler runs, so changes the handler makes itself
    // start from a fresh state.
    const bool structural = FPendingStructural;
    FPendingChange = false;
    FPendingStructural = false;
    if (FOnChange) FOnChange(structural);
  }
}

void TMXTCADLayerTree::Notify(bool structural) {
  if (FUpdateCount > 0) {
    FPendingChange = true;
    // Once structural, the pending event stays so: a check change followed by an added node gives
    // a single event with true.
    FPendingStructural = FPendingStructural || structural;
    return;
  }
  if (FOnChange) FOnChange(structural);
}

std::uint8_t TMXTCADLayerTree::NextClickState(std::uint8_t state) {
  switch (state) {
    case cadcs::Unchecked:
      return cadcs::Checked;
    case cadcs::Checked:
      return cadcs::Grey;
    default:
      return cadcs::Unchecked;
  }
}

// ---- the builder ----

bool TMXTCADLayerBuilder::HasKnownPrefix(std::string_view name) {
  return name.find(kCADKnownLayerPrefix) != std::string_view::npos;
}

std::string TMXTCADLayerBuilder::GetKnownLayerName(const std::string& text) {
  return HasKnownPrefix(text) ? text : kCADKnownLayerPrefix + text;
}

void TMXTCADLayerBuilder::CreateKnownLayers(TMXTCADEdoContainer* container) {
  if (!container) return;
  for (std::uint8_t t = 1; t <= cadlt::Last; ++t) {
    container->GetLayers()->FindOrCreateLayer(GetKnownLayerName(CADKnownLayerName(t)), t);
  }
}

void TMXTCADLayerBuilder::ResetLayerTree(TMXTCADLayerTree* tree,
                                         TMXTCADEdoContainer* /*container*/) {
  if (!tree) return;
  // Without the bracket the handler would be called between the two steps and see a tree with no
  // root.
  TMXTCADLayerTree::TUpdateGuard update(*tree);
  tree->Clear();
  tree->AddRoot(kCADLayerTreeRootCaption);
}

// Nodes are only added or refreshed here; a layer that has left the drawing keeps its node and box
// until the tree is reset.
void TMXTCADLayerBuilder::SyncLayerTree(TMXTCADLayerTree* tree, TMXTCADEdoContainer* container) {
  if (!tree || !container || tree->IsEmpty()) return;
  TMXTCADLayerTree::TUpdateGuard update(*tree);
  TMXTCADLayerTreeNode* root = tree->GetRoot(0);
  TMXTCADLayers* layers = container->GetLayers();
  for (const std::string& name : container->GetLayerNames()) {
    if (HasKnownPrefix(name)) continue;
    TMXTCADLayerTreeNode* listed = nullptr;
    for (int i = 0; i < root->GetChildCount() && !listed; ++i) {
      if (base::SameText(root->GetChild(i)->GetCaption(), name)) listed = root->GetChild(i);
    }
    // This may find nothing: a listed node then keeps its box and old layer, and a new one has no
    // handle, so GetCheckedLayerNames falls back to its caption.
    TMXTCADLayer* layer = layers->FindLayer(name);
    if (listed) {
      if (layer) {
        // A drawing cleared and read again has new layer objects under the old names.
        listed->SetLayer(layer);
        listed->SetCheckState(layer->IsVisible() ? cadcs::Checked : cadcs::Unchecked);
      }
    } else {
      TMXTCADLayerTreeNode* node = root->AddChild(name);
      node->SetCheckState(cadcs::Checked);
      node->SetLayer(layer);
    }
  }
  UpdateParentCheckState(root);
}

std::vector<std::string> TMXTCADLayerBuilder::GetCheckedLayerNames(const TMXTCADLayerTree* tree) {
  std::vector<std::string> names;
  if (!tree) return names;
  for (const TMXTCADLayerTreeNode* node : tree->AllNodes()) {
    if (node->GetCheckState() != cadcs::Checked || node->GetChildCount() > 0) continue;
    names.push_back(node->HasLayer() ? node->GetLayerName() : node->GetCaption());
  }
  return names;
}

// Grey children enter neither count, so one checked and one grey child give a checked parent,
// whereas UpdateCheckStates makes that parent grey.
void TMXTCADLayerBuilder::UpdateParentCheckState(TMXTCADLayerTreeNode* node) {
  if (!node) return;
  int checked = 0;
  int unchecked = 0;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    const std::uint8_t state = node->GetChild(i)->GetCheckState();
    if (state == cadcs::Checked) ++checked;
    if (state == cadcs::Unchecked) ++unchecked;
  }
  if (checked > 0 && unchecked > 0) {
    node->SetCheckState(cadcs::Grey);
  } else if (unchecked == 0) {
    node->SetCheckState(cadcs::Checked);
  } else {
    node->SetCheckState(cadcs::Unchecked);
  }
}

void TMXTCADLayerBuilder::UpdateCheckStates(TMXTCADLayerTreeNode* node) {
  if (!node || !node->GetTree() || !node->GetTree()->Owns(node)) return;
  TMXTCADLayerTree::TUpdateGuard update(*node->GetTree());
  // This turns the three-step click cycle into a plain toggle: a click on a checked box first
  // makes it grey through NextClickState, and here it ends unchecked.
  if (node->GetCheckState() == cadcs::Grey) node->SetCheckState(cadcs::Unchecked);
  if (node->GetChildCount() > 0) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
      // The state goes one level down only, and the node's own parent is not recomputed.
      node->GetChild(i)->SetCheckState(node->GetCheckState());
    }
    return;
  }
  TMXTCADLayerTreeNode* parent = node->GetParent();
  if (!parent) return;
  bool anyChecked = false;
  bool anyUnchecked = false;
  for (int i = 0; i < parent->GetChildCount(); ++i) {
    if (parent->GetChild(i)->GetCheckState() == cadcs::Checked) {
      anyChecked = true;
    } else {
      // Anything not checked counts as unchecked here, grey included. With three leaves of which
      // two are checked, both flags are set and the parent turns grey.
      anyUnchecked = true;
    }
  }
  if (anyChecked && anyUnchecked) {
    parent->SetCheckState(cadcs::Grey);
  } else {
    parent->SetCheckState(anyChecked ? cadcs::Checked : cadcs::Unchecked);
  }
}

}  // namespace mxt
