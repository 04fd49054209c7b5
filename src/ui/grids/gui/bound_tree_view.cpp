/*
 * Shows a linker's rows as a tree whose nodes display records through per-view expressions. Bind
 * compiles the expressions, attaches to the linker and builds the nodes; later notifications mark
 * a rebuild that runs when the outermost update ends and reuses nodes whose records are still in
 * place. Triggers owned by the nodes keep texts and icons current, and an edited text goes back to
 * the node's field. Nodes stand in the same pre-order as the linker's rows, shifted by the
 * optional root, and the row lookups depend on that. FInternalChange marks the view's own changes
 * so that its signal handlers ignore them.
 */
#include "ui/grids/gui/bound_tree_view.h"

#include <unordered_map>

#include "base/format.h"
#include "engine/command.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_evaluator.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_expr_parser.h"

namespace grids {

using zeb::IZEBRecord;

namespace {

// The result type Bind demands of an image expression.
constexpr int kIntegerType = 10;

bool SameRecord(const std::shared_ptr<IZEBRecord>& a, const std::shared_ptr<IZEBRecord>& b) {
  // Two nulls count as the same and a single null matches nothing; different objects may still
  // stand for one record, so IsSame has the last word.
  if (!a || !b) return a == b;
  return a == b || a->IsSame(*b);
}

TZEBLinkerRecordKey KeyOf(const IZEBRecord& record) {
  // The table's address is part of the key, so equal IDs in two tables stay apart.
  return {record.Table().get(), record.ID()};
}

int LevelOf(const QTreeWidgetItem* item) {
  int level = 0;
  // A top-level node has level 0.
  for (const QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) ++level;
  return level;
}

// The next node in pre-order, nil at the end.
QTreeWidgetItem* NextOf(const QTreeWidget& tree, const QTreeWidgetItem* item) {
  // A null item stands for the place before the first node, which lets PlaceRows start without a
  // previous node.
  if (item == nullptr) return tree.topLevelItem(0);
  if (item->childCount() > 0) return item->child(0);
  // Without children, climb until some level has a following sibling. With A holding B and C, C
  // holding D, and E after A, the node after D is E: C is A's last child, but A has a next
  // sibling. Whether nodes are expanded plays no part.
  for (const QTreeWidgetItem* at = item; at != nullptr; at = at->parent()) {
    const QTreeWidgetItem* parent = at->parent();
    const int index = parent ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(at))
                             : tree.indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(at));
    const int count = parent ? parent->childCount() : tree.topLevelItemCount();
    if (index + 1 < count) {
      return parent ? parent->child(index + 1) : tree.topLevelItem(index + 1);
    }
  }
  return nullptr;
}

QTreeWidgetItem* SiblingOf(const QTreeWidget& tree, const QTreeWidgetItem* item, int step) {
  const QTreeWidgetItem* parent = item->parent();
  const int index = (parent ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(item))
                            : tree.indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item))) +
                    step;
  const int count = parent ? parent->childCount() : tree.topLevelItemCount();
  // Null at either end of the sibling list.
  if (index < 0 || index >= count) return nullptr;
  return parent ? parent->child(index) : tree.topLevelItem(index);
}

void SetExpandedDeep(QTreeWidgetItem* item, bool expanded) {
  item->setExpanded(expanded);
  for (int i = 0; i < item->childCount(); ++i) SetExpandedDeep(item->child(i), expanded);
}

// Compiles an expression over the table, every name a data item of the table.
std::unique_ptr<zeb::TZEBCustomExprParser> Compile(
    const std::string& text, const zeb::IZEBTable& table,
    std::vector<std::shared_ptr<zeb::IZEBVarInfo>>* items, std::vector<std::string>* names) {
  // A table without a model compiles with a null expression engine.
  const auto model = table.Model();
  return zeb::TZEBCustomExprParser::Make(model ? model->Engine()->GetExpressionEngine() : nullptr,
                                         text, [&](zeb::IXIRIdentifierNode& node, int& dataType) {
                                           const std::string name = node.Name();
                                           auto item = table.FindVarInfo(name);
                                           if (!item || !item->IsValid()) {
                                             throw zeb::EZEBException(
                                                 base::Format("非法引用代码[%s]", {name}), -1);
                                           }
                                           dataType = item->DataType();
                                           // Both lists grow together, so an index means the same
                                           // name in each; a caller passes both or neither.
                                           if (items != nullptr) {
                                             items->push_back(item);
                                             names->push_back(name);
                                           }
                                         });
}

}  // namespace

// ---- triggers and nodes
// --------------------------------------------------------------------------

TZEBViewNodeMacroTrigger::TZEBViewNodeMacroTrigger(
    TZEBTreeNode* node, TKind kind, std::shared_ptr<zeb::IZEBExprEvaluator> evaluator)
    : FNode(node), FKind(kind), FEvaluator(std::move(evaluator)) {
  FListener = FEvaluator->AddListener([this] { Apply(); });
  // The value is shown at once; later changes arrive through the listener.
  Apply();
}

TZEBViewNodeMacroTrigger::~TZEBViewNodeMacroTrigger() {
  // The listener captured a raw pointer to this trigger, so it must not outlive it.
  if (FEvaluator) FEvaluator->RemoveListener(FListener);
}

void TZEBViewNodeMacroTrigger::Apply() {
  TZEBTreeView* view = FNode->View();
  // The former flag is kept and put back, since Apply can run inside PlaceRows, which has already
  // set it. A node outside a tree has no view and needs no flag.
  const bool internal = view != nullptr && view->FInternalChange;
  if (view != nullptr) view->FInternalChange = true;
  try {
    switch (FKind) {
      case TKind::Text:
        // An expression in error shows an empty text; for the images, -1 gives no icon.
        FNode->setText(0,
                       QString::fromStdString(FEvaluator->IsError() ? "" : FEvaluator->AsString()));
        break;
      case TKind::Image:
        FNode->SetImages(FEvaluator->IsError() ? -1 : static_cast<int>(FEvaluator->AsInteger()),
                         FNode->FSelectedIndex);
        break;
      case TKind::SelectedImage:
        // The two image triggers share SetImages, so each passes on the index the other one owns.
        FNode->SetImages(FNode->FImageIndex,
                         FEvaluator->IsError() ? -1 : static_cast<int>(FEvaluator->AsInteger()));
        break;
    }
  } catch (const std::exception&) {
    // A value that cannot be read shows nothing; the node stays.
  }
  if (view != nullptr) view->FInternalChange = internal;
}

// Freeing a node frees its triggers, which take their listeners off the evaluators; deleting the
// node is therefore enough.
TZEBTreeNode::~TZEBTreeNode() = default;

TZEBTreeView* TZEBTreeNode::View() const {
  // Null while the node is not yet, or no longer, in a tree view.
  return dynamic_cast<TZEBTreeView*>(treeWidget());
}

void TZEBTreeNode::SetImages(int image, int selected) {
  // The indices are stored even without a view, so a later call can apply them.
  FImageIndex = image;
  FSelectedIndex = selected;
  if (TZEBTreeView* view = View()) {
    // A negative selected index means there is no separate icon: with 3 and -1 the node shows icon
    // 3 even while it is current.
    const bool current = view->currentItem() == this && selected >= 0;
    setIcon(0, view->ImageAt(current ? selected : image));
  }
}

// ---- the tree view
// ----------------------------------------------------------------------------------

struct TZEBTreeView::TState {
  // Keyed by record and not by node, because a rebuild may free the nodes; an entry tells whether
  // the node was expanded.
  std::unordered_map<TZEBLinkerRecordKey, bool, TZEBLinkerRecordKeyHash> Expanded;
  std::shared_ptr<IZEBRecord> Selected;
  // The record to select when the selected one is gone.
  std::shared_ptr<IZEBRecord> Neighbour;
  bool HadSelection = false;
};

TZEBTreeView::TZEBTreeView(QWidget* parent)
    : TRichTreeView(parent), FState(std::make_unique<TState>()) {
  SetCheckBoxes(false);
  connect(this, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* item) { ItemExpanded(item); });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // Text, icon and check state all arrive through this signal; ItemEdited sorts out the real
    // edits.
    if (column == 0) ItemEdited(item);
  });
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            // Both nodes pick their icon again, since currentItem() has already moved: the
            // previous one returns to its plain image and the current one takes its selected
            // image.
            for (QTreeWidgetItem* item : {previous, current}) {
              if (auto* node = dynamic_cast<TZEBTreeNode*>(item)) {
                node->SetImages(node->FImageIndex, node->FSelectedIndex);
              }
            }
            if (!FInternalChange && OnChange) OnChange(dynamic_cast<TZEBTreeNode*>(current));
          });
}

TZEBTreeView::~TZEBTreeView() {
  // Nodes and linker are let go while the view's own members still exist, as triggers and
  // notifications reach into them.
  Unbind();
}

QIcon TZEBTreeView::ImageAt(int index) const {
  // An index outside the list gives an empty icon, so -1 can stand for no image.
  return index >= 0 && index < FImages.size() ? FImages[index] : QIcon();
}

void TZEBTreeView::Bind(TZEBMultiViewLinker* linker, const std::vector<std::string>& displayExprs,
                        bool showRoot, const std::string& rootCaption,
                        const std::vector<std::string>& imageExprs,
                        const std::vector<std::string>& selectedImageExprs) {
  // Every expression compiles before the tree changes.
  std::vector<TZEBViewNodeSetting> settings;
  // Without a linker there are no views and no rows, which leaves at most the root.
  const int views = linker != nullptr ? linker->ViewNodes().GetCount() : 0;
  for (int i = 0; i < views; ++i) {
    TZEBViewNodeSetting s;
    s.Table = linker->ViewNodes().GetItem(i)->Table();
    // The expression lists may be shorter than the list of views; a missing entry counts as empty
    // and its nodes get no such trigger.
    s.DisplayExpr = i < static_cast<int>(displayExprs.size()) ? displayExprs[i] : std::string();
    s.ImageExpr = i < static_cast<int>(imageExprs.size()) ? imageExprs[i] : std::string();
    s.SelectedImageExpr =
        i < static_cast<int>(selectedImageExprs.size()) ? selectedImageExprs[i] : std::string();
    if (!s.DisplayExpr.empty()) Compile(s.DisplayExpr, *s.Table, &s.Items, &s.ItemNames);
    // One single data item with an index other than -1 ties the node's text to a field;
    // GetNodeField, and with it editing, relies on this.
    s.SingleField = s.Items.size() == 1 && s.Items.front()->GetIndex() != -1;
    for (const std::string* image : {&s.ImageExpr, &s.SelectedImageExpr}) {
      if (image->empty()) continue;
      // The compiled parser is dropped after the type check; the nodes evaluate the expression
      // text through evaluators of their records.
      if (Compile(*image, *s.Table, nullptr, nullptr)->GetResultType() != kIntegerType) {
        throw zeb::EZEBException(base::Format("图标表达式[%s]返回不是整型", {*image}), -1);
      }
    }
    settings.push_back(std::move(s));
  }
  FShowRoot = showRoot;
  FRootCaption = rootCaption;
  // Binding again to the same linker keeps the attachment and just replaces settings and nodes.
  if (linker != FLinker) {
    if (FLinker != nullptr) FLinker->Detach(this);
    FLinker = linker;
    if (FLinker != nullptr) FLinker->Attach(this);
  }
  FNodeSettings = std::move(settings);
  // Must come before BuildNodes clears the tree, so that expansion and selection survive a new
  // binding wherever the records reappear.
  SaveState();
  BuildNodes();
  FBound = true;
  if (OnBound) OnBound();
}

void TZEBTreeView::Unbind() {
  // A record waiting to be focused belongs to the old binding.
  FPendingRecord.reset();
  if (FLinker != nullptr) FLinker->Detach(this);
  FLinker = nullptr;
  // Clearing moves the current item, which must not reach OnChange.
  const bool internal = std::exchange(FInternalChange, true);
  clear();
  FInternalChange = internal;
  FBound = false;
}

// ---- building
// ---------------------------------------------------------------------------------------

TZEBTreeNode* TZEBTreeView::Root() const {
  return FShowRoot ? dynamic_cast<TZEBTreeNode*>(topLevelItem(0)) : nullptr;
}

void TZEBTreeView::BuildNodes() {
  PlaceRows(false);
}

void TZEBTreeView::SyncNodes() {
  // The state is taken from the old nodes before PlaceRows starts to delete them.
  SaveState();
  PlaceRows(true);
}

void TZEBTreeView::PlaceRows(bool keepNodes) {
  // Two guards work together: the flag stops the view's own handlers and the triggers' side
  // effects, the blocked signals keep half-built states from outside listeners. Both are put back
  // on failure as well.
  const bool internal = std::exchange(FInternalChange, true);
  const bool wasBlocked = blockSignals(true);
  try {
    if (!keepNodes) {
      clear();
      if (FShowRoot) {
        auto* root = new TZEBTreeNode();
        addTopLevelItem(root);
        root->setText(0, QString::fromStdString(FRootCaption));
        int image = DefaultImageIndex;
        int selected = DefaultSelectedIndex;
        // The root is node 0 and has no record.
        if (OnGetNodeImage) OnGetNodeImage(0, nullptr, image, selected);
        root->SetImages(image, selected);
        root->setExpanded(true);
      }
    }
    // Tree levels: a top-level node is 0; a row's display level lies one deeper under a root.
    TZEBTreeNode* prev = Root();
    // Without a root the level before the first row is -1, so a first row at level 0 counts as
    // deeper.
    int prevLevel = FShowRoot ? 0 : -1;
    // The cursor is the next old node still to be judged; everything up to prev already agrees
    // with the rows.
    QTreeWidgetItem* cursor = NextOf(*this, prev);
    const int rows = FLinker != nullptr ? FLinker->RowNodes().GetCount() : 0;
    for (int i = 0; i < rows; ++i) {
      const TZEBLinkerRowNode& row = *FLinker->RowNodes().GetItem(i);
      const int level = row.Level + RootOffset();
      // Rows of another kind carry no record and so never match an old node; their nodes are made
      // anew in every sync.
      const auto record =
          row.Kind == TZEBLinkerRowKind::Record ? row.GetRecord() : std::shared_ptr<IZEBRecord>();
      for (;;) {
        auto* node = static_cast<TZEBTreeNode*>(cursor);
        // Same record at the same level: the node stays, with its triggers and check state.
        if (node != nullptr && record && SameRecord(node->FRecord, record) &&
            LevelOf(node) == level) {
          prev = node;
          prevLevel = level;
          cursor = NextOf(*this, node);
          break;
        }
        bool later = false;
        if (node != nullptr && node->FRecord) {
          // The cursor's record further down at its level, before the rows leave its parent.
          const int nodeLevel = LevelOf(node);
          // With old nodes A, C and rows A, B, C, C is found ahead, so B is inserted before it.
          // With old nodes A, B, C and rows A, C, B is not found and goes. The search ends at a
          // shallower row, so children their parent has lost are deleted before a sibling follows.
          for (int j = i; j < rows; ++j) {
            const TZEBLinkerRowNode& ahead = *FLinker->RowNodes().GetItem(j);
            const int aheadLevel = ahead.Level + RootOffset();
            if (aheadLevel < nodeLevel) break;
            if (aheadLevel == nodeLevel && ahead.Kind == TZEBLinkerRowKind::Record &&
                SameRecord(ahead.GetRecord(), node->FRecord)) {
              later = true;
              break;
            }
          }
        }
        if (node == nullptr || later) {
          // With old nodes A, B and rows B, A, a new B goes in front, A is kept, and the old B
          // falls to the clean-up after the loop.
          prev = InsertNode(i, prev, prevLevel, level);
          // Read back from the tree, because a row two levels deeper than its predecessor still
          // becomes its direct child.
          prevLevel = LevelOf(prev);
          cursor = NextOf(*this, prev);
          break;
        }
        // Deleting takes the whole subtree out of the tree, so the cursor must be found again from
        // prev.
        delete node;
        cursor = NextOf(*this, prev);
      }
    }
    while (QTreeWidgetItem* rest = NextOf(*this, prev)) delete rest;
    // Still under both guards, so restoring expansion and selection asks for no children and
    // reports no change.
    RestoreState();
  } catch (...) {
    blockSignals(wasBlocked);
    FInternalChange = internal;
    throw;
  }
  blockSignals(wasBlocked);
  FInternalChange = internal;
  // Callbacks start only now, when the tree is complete and signals flow again.
  UpdateChildrenFlags();
  FireChangeIfNeeded();
}

TZEBTreeNode* TZEBTreeView::InsertNode(int row, TZEBTreeNode* prev, int prevLevel, int level) {
  auto* node = new TZEBTreeNode();
  // The new node always lands directly after prev in pre-order, ahead of the old nodes still to be
  // judged.
  if (prev == nullptr) {
    insertTopLevelItem(0, node);
  } else if (level == prevLevel) {
    if (QTreeWidgetItem* parent = prev->parent()) {
      parent->insertChild(parent->indexOfChild(prev) + 1, node);
    } else {
      insertTopLevelItem(indexOfTopLevelItem(prev) + 1, node);
    }
  } else if (level > prevLevel) {
    // As first child, so that children of prev that are still to be judged come after it.
    prev->insertChild(0, node);
  } else {
    // Climb to the ancestor at the wanted level and go in behind it: from level 3 to level 1 that
    // is the grandparent.
    QTreeWidgetItem* at = prev;
    while (at->parent() != nullptr && LevelOf(at) > level) at = at->parent();
    if (QTreeWidgetItem* parent = at->parent()) {
      parent->insertChild(parent->indexOfChild(at) + 1, node);
    } else {
      insertTopLevelItem(indexOfTopLevelItem(at) + 1, node);
    }
  }
  // Filled only once in place: the triggers find the view through the tree, and CanEdit finds the
  // row through the node's position.
  FillNode(node, row);
  return node;
}

void TZEBTreeView::FillNode(TZEBTreeNode* node, int row) {
  const TZEBLinkerRowNode& r = *FLinker->RowNodes().GetItem(row);
  int image = DefaultImageIndex;
  int selected = DefaultSelectedIndex;
  using TKind = TZEBViewNodeMacroTrigger::TKind;
  // A view without settings gives a plain node with no record, text or trigger.
  if (r.Kind == TZEBLinkerRowKind::Record && r.ViewIndex < FNodeSettings.size()) {
    node->FRecord = r.GetRecord();
    const TZEBViewNodeSetting& s = FNodeSettings[r.ViewIndex];
    if (!s.DisplayExpr.empty()) {
      node->FTextTrigger = std::make_unique<TZEBViewNodeMacroTrigger>(
          node, TKind::Text, node->FRecord->CreateEvaluator(s.DisplayExpr));
    }
    if (!s.ImageExpr.empty()) {
      node->FImageTrigger = std::make_unique<TZEBViewNodeMacroTrigger>(
          node, TKind::Image, node->FRecord->CreateEvaluator(s.ImageExpr));
      // The trigger has already evaluated in its constructor, so the node holds the expression's
      // index, which replaces the default.
      image = node->FImageIndex;
    }
    if (!s.SelectedImageExpr.empty()) {
      node->FSelectedTrigger = std::make_unique<TZEBViewNodeMacroTrigger>(
          node, TKind::SelectedImage, node->FRecord->CreateEvaluator(s.SelectedImageExpr));
      selected = node->FSelectedIndex;
    }
    // Needs FRecord, set above, since GetNodeField reads the field from it.
    if (CanEdit(node)) node->setFlags(node->flags() | Qt::ItemIsEditable);
  }
  // The handler gets the indices found so far and has the last word here; a later change of an
  // image expression sets its index again.
  if (OnGetNodeImage) OnGetNodeImage(row + RootOffset(), node->FRecord, image, selected);
  node->SetImages(image, selected);
  // Only new nodes come through here, so a sync leaves the check marks of kept nodes alone.
  if (CheckBoxes()) {
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Unchecked);
  }
}

void TZEBTreeView::UpdateChildrenFlags() {
  // Without a handler the expand marks follow the real children alone.
  if (!OnQueryHasChildren || FLinker == nullptr) return;
  const auto& rows = FLinker->RowNodes();
  const std::vector<TZEBTreeNode*> nodes = Nodes();
  for (int index = RootOffset(); index < static_cast<int>(nodes.size()); ++index) {
    TZEBTreeNode* node = nodes[index];
    const int row = index - RootOffset();
    if (row >= rows.GetCount()) break;
    // A node whose next row lies one level deeper has real children.
    if (row + 1 < rows.GetCount() && rows.GetItem(row + 1)->Level == rows.GetItem(row)->Level + 1) {
      continue;
    }
    bool hasChildren = false;
    OnQueryHasChildren(index, node->FRecord, hasChildren);
    // ItemExpanded reads this flag to know that a childless node may still load children.
    node->FHasChildrenFlag = hasChildren;
    node->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
}

void TZEBTreeView::ItemExpanded(QTreeWidgetItem* item) {
  auto* node = dynamic_cast<TZEBTreeNode*>(item);
  // Children are loaded for a user's expansion of a flagged node that has none yet, and just once
  // per node.
  if (node == nullptr || FInternalChange || !node->FHasChildrenFlag || node->childCount() > 0 ||
      node->FChildrenAsked || !OnLoadChildren) {
    return;
  }
  // Set before the call, so that expanding again does not ask twice, even when nothing was loaded.
  node->FChildrenAsked = true;
  bool changed = false;
  OnLoadChildren(AbsoluteIndex(node), node->FRecord, changed);
  // The handler reports whether the rows changed; the sync may free this node, so it is not
  // touched afterwards.
  if (changed) SyncNodes();
}

// ---- state
// ---------------------------------------------------------------------------------------

void TZEBTreeView::SaveState() {
  *FState = TState();
  TZEBTreeNode* selected = SelectedNode();
  // Kept apart from Selected, because a selected root or record-less node leaves that null.
  FState->HadSelection = selected != nullptr;
  if (selected != nullptr) {
    FState->Selected = selected->FRecord;
    // The next sibling is preferred, then the previous one, then the parent; nodes without a
    // record are passed over.
    for (QTreeWidgetItem* near :
         {SiblingOf(*this, selected, 1), SiblingOf(*this, selected, -1), selected->parent()}) {
      if (auto* node = dynamic_cast<TZEBTreeNode*>(near); node != nullptr && node->FRecord) {
        FState->Neighbour = node->FRecord;
        break;
      }
    }
  }
  for (TZEBTreeNode* node : Nodes()) {
    // A childless node has no expansion worth keeping.
    if (node->childCount() > 0 && node->FRecord) {
      FState->Expanded[KeyOf(*node->FRecord)] = node->isExpanded();
    }
  }
}

void TZEBTreeView::RestoreState() {
  for (TZEBTreeNode* node : Nodes()) {
    // The root has no saved state and keeps its own expansion.
    if (node == Root()) continue;
    const auto it =
        node->FRecord ? FState->Expanded.find(KeyOf(*node->FRecord)) : FState->Expanded.end();
    // A record without a saved state ends up collapsed.
    node->setExpanded(it != FState->Expanded.end() && it->second);
  }
  TZEBTreeNode* target = nullptr;
  if (FState->HadSelection) {
    // First the old selection, then its neighbour; a deleted record is not searched for.
    if (FState->Selected && !FState->Selected->IsDeleted())
      target = FindRecordNode(*FState->Selected);
    if (target == nullptr && FState->Neighbour && !FState->Neighbour->IsDeleted()) {
      target = FindRecordNode(*FState->Neighbour);
    }
  }
  // The first node is a last resort, taken when neither record was found and the tree has no
  // current node.
  if (target == nullptr && SelectedNode() == nullptr) target = NodeAt(0);
  if (target != nullptr) SelectNode(target);
}

void TZEBTreeView::FireChangeIfNeeded() {
  if (!OnChange) return;
  TZEBTreeNode* selected = SelectedNode();
  if (selected != nullptr) {
    // Compared by record, since a rebuild may have replaced the node. A root selected before and
    // after has null on both sides and counts as unchanged.
    if (!(FState->HadSelection && SameRecord(FState->Selected, selected->FRecord)))
      OnChange(selected);
  } else if (FState->HadSelection) {
    OnChange(nullptr);
  }
}

void TZEBTreeView::SelectNode(QTreeWidgetItem* node) {
  // Neither the expansion of the ancestors nor the new current item reaches OnLoadChildren or
  // OnChange from here. The node must not be null.
  const bool internal = std::exchange(FInternalChange, true);
  for (QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent())
    up->setExpanded(true);
  setCurrentItem(node);
  FInternalChange = internal;
}

// ---- queries
// --------------------------------------------------------------------------------------

std::vector<TZEBTreeNode*> TZEBTreeView::Nodes() const {
  std::vector<TZEBTreeNode*> nodes;
  // Collapsed nodes and the root are included, so a position in this list is the node's absolute
  // index.
  for (QTreeWidgetItem* at = NextOf(*this, nullptr); at != nullptr; at = NextOf(*this, at)) {
    nodes.push_back(static_cast<TZEBTreeNode*>(at));
  }
  return nodes;
}

int TZEBTreeView::AbsoluteIndex(const QTreeWidgetItem* node) const {
  int index = 0;
  for (QTreeWidgetItem* at = NextOf(*this, nullptr); at != nullptr;
       at = NextOf(*this, at), ++index) {
    if (at == node) return index;
  }
  // Also the answer for a null node; GetNodeRow turns it into no row.
  return -1;
}

TZEBTreeNode* TZEBTreeView::NodeAt(int absoluteIndex) const {
  int index = 0;
  for (QTreeWidgetItem* at = NextOf(*this, nullptr); at != nullptr;
       at = NextOf(*this, at), ++index) {
    if (index == absoluteIndex) return static_cast<TZEBTreeNode*>(at);
  }
  return nullptr;
}

TZEBLinkerRowNode* TZEBTreeView::GetNodeRow(const QTreeWidgetItem* node) const {
  if (FLinker == nullptr) return nullptr;
  // Holds as long as nodes and rows are in step, as PlaceRows leaves them. The root falls below
  // row 0 and has no row.
  const int row = AbsoluteIndex(node) - RootOffset();
  if (row < 0 || row >= FLinker->RowNodes().GetCount()) return nullptr;
  return FLinker->RowNodes().GetItem(row);
}

std::shared_ptr<zeb::IZEBField> TZEBTreeView::GetNodeField(const QTreeWidgetItem* node) const {
  const auto* treeNode = dynamic_cast<const TZEBTreeNode*>(node);
  // The field is null for the root, for nodes without a record, and for display expressions that
  // do not rest on one single field.
  if (treeNode == nullptr || !treeNode->FRecord || FLinker == nullptr) return nullptr;
  const TZEBLinkerRowNode* row = GetNodeRow(node);
  if (row == nullptr || row->ViewIndex >= FNodeSettings.size()) return nullptr;
  const TZEBViewNodeSetting& s = FNodeSettings[row->ViewIndex];
  if (!s.SingleField) return nullptr;
  return treeNode->FRecord->Field(s.Items.front()->FieldName());
}

TZEBTreeNode* TZEBTreeView::FindRecordNode(const IZEBRecord& record) const {
  for (TZEBTreeNode* node : Nodes()) {
    if (node->FRecord && node->FRecord->IsSame(record)) return node;
  }
  return nullptr;
}

TZEBTreeNode* TZEBTreeView::SelectedNode() const {
  return dynamic_cast<TZEBTreeNode*>(currentItem());
}

std::shared_ptr<zeb::IZEBRecordList> TZEBTreeView::GetCheckedRecords() const {
  auto list = zeb::CreateRecordList();
  for (TZEBTreeNode* node : Nodes()) {
    // With check boxes the marks decide, otherwise the selection; partly checked nodes are left
    // out, and so are nodes without a record. The list follows tree order.
    const bool taken = CheckBoxes() ? node->checkState(0) == Qt::Checked : node->isSelected();
    if (taken && node->FRecord) list->Add(node->FRecord);
  }
  return list;
}

void TZEBTreeView::SelectAll() {
  // In single selection without check boxes this does nothing.
  if (CheckBoxes()) {
    for (TZEBTreeNode* node : Nodes()) node->setCheckState(0, Qt::Checked);
  } else if (IsMultiSelect()) {
    for (TZEBTreeNode* node : Nodes()) node->setSelected(true);
  }
}

// ---- editing
// ----------------------------------------------------------------------------------------

bool TZEBTreeView::CanEdit(const QTreeWidgetItem* node) const {
  const auto field = GetNodeField(node);
  bool allow = field && !field->IsReadOnly();
  // The handler is asked only about a writable field, so it can refuse editing but not open a
  // read-only one.
  if (allow && OnEditing) OnEditing(node, allow);
  return allow;
}

void TZEBTreeView::ItemEdited(QTreeWidgetItem* item) {
  if (FInternalChange) return;
  auto* node = dynamic_cast<TZEBTreeNode*>(item);
  if (node == nullptr || !node->FRecord) return;
  // A click on a check box changes the item as well; only a new text of an editable node is
  // an edit, else ticking a node would write its record.
  if (!(item->flags() & Qt::ItemIsEditable)) return;
  std::string text = item->text(0).toStdString();
  if (const auto field = GetNodeField(node)) {
    // An expression field is compared by its expression text, as EditNode writes it. An icon
    // change sends the same signal with the text unchanged and ends here.
    const std::string shown = field->Kind() == zeb::TZEBFieldKind::fkExpr ? field->GetExprText()
                                                                          : field->GetDisplayText();
    if (shown == text) return;
  }
  EditNode(node, std::move(text));
}

void TZEBTreeView::EditNode(TZEBTreeNode* node, std::string text) {
  // Called before the node or the field is written.
  if (OnEdited) OnEdited(node, text);
  {
    // Without the guard, setting the text would come back through ItemEdited.
    const bool internal = std::exchange(FInternalChange, true);
    node->setText(0, QString::fromStdString(text));
    FInternalChange = internal;
  }
  const auto field = GetNodeField(node);
  if (!field) return;
  std::string oldText;
  if (field->Kind() == zeb::TZEBFieldKind::fkExpr) {
    // The old text is read before the write, as OnAfterRename reports both.
    oldText = field->GetExprText();
    field->SetExprText(text);
  } else {
    oldText = field->GetDisplayText();
    field->SetDisplayText(text);
  }
  const auto record = field->Record();
  const auto model = record ? record->Table()->Model() : nullptr;
  if (!model) return;
  // Fetched after the write, which may have left a command with the model. OnAfterRename runs even
  // when there is none, OnLogCommand does not.
  const auto command = model->TakePendingCommand();
  if (command && OnLogCommand) OnLogCommand(model, command);
  if (OnAfterRename) OnAfterRename(oldText, text, field, command);
}

// ---- navigation
// ------------------------------------------------------------------------------------

void TZEBTreeView::SelectPrevious() {
  TZEBTreeNode* selected = SelectedNode();
  if (selected == nullptr) return;
  const int index = AbsoluteIndex(selected);
  // Pre-order again: this is the previous sibling's deepest last node or the parent, even inside a
  // collapsed branch, which SelectNode opens.
  if (index > 0) SelectNode(NodeAt(index - 1));
}

void TZEBTreeView::SelectNext() {
  // NextOf answers null with the first node, so the second test is what keeps an empty selection
  // empty.
  if (QTreeWidgetItem* next = NextOf(*this, SelectedNode()); next != nullptr && SelectedNode()) {
    SelectNode(next);
  }
}

void TZEBTreeView::SelectFirst() {
  if (TZEBTreeNode* first = NodeAt(0)) SelectNode(first);
}

void TZEBTreeView::SelectLast() {
  // An empty tree asks for item -1, which Qt answers with null. Otherwise the last node in
  // pre-order is reached through the last children.
  QTreeWidgetItem* last = topLevelItem(topLevelItemCount() - 1);
  while (last != nullptr && last->childCount() > 0) last = last->child(last->childCount() - 1);
  if (last != nullptr) SelectNode(last);
}

void TZEBTreeView::ExpandSelected(bool recursive) {
  if (TZEBTreeNode* node = SelectedNode())
    recursive ? SetExpandedDeep(node, true) : node->setExpanded(true);
}

void TZEBTreeView::CollapseSelected(bool recursive) {
  if (TZEBTreeNode* node = SelectedNode()) {
    recursive ? SetExpandedDeep(node, false) : node->setExpanded(false);
  }
}

void TZEBTreeView::ExpandAllNodes() {
  for (TZEBTreeNode* node : Nodes()) node->setExpanded(true);
}

void TZEBTreeView::CollapseAllNodes() {
  for (TZEBTreeNode* node : Nodes()) node->setExpanded(false);
}

bool TZEBTreeView::HasPrevious() const {
  TZEBTreeNode* selected = SelectedNode();
  return selected != nullptr && AbsoluteIndex(selected) > 0;
}

bool TZEBTreeView::HasNext() const {
  TZEBTreeNode* selected = SelectedNode();
  return selected != nullptr && NextOf(*this, selected) != nullptr;
}

bool TZEBTreeView::CanSelectFirst() const {
  TZEBTreeNode* first = NodeAt(0);
  // Also true when nothing is selected but the tree has nodes.
  return first != nullptr && SelectedNode() != first;
}

bool TZEBTreeView::CanSelectLast() const {
  QTreeWidgetItem* last = topLevelItem(topLevelItemCount() - 1);
  while (last != nullptr && last->childCount() > 0) last = last->child(last->childCount() - 1);
  return last != nullptr && SelectedNode() != last;
}

bool TZEBTreeView::SelectedHasChildren() const {
  TZEBTreeNode* selected = SelectedNode();
  return selected != nullptr && selected->childCount() > 0;
}

bool TZEBTreeView::IsMultiSelect() const {
  // Check boxes count as multiple selection whatever the widget's own mode.
  return CheckBoxes() || selectionMode() == QAbstractItemView::MultiSelection ||
         selectionMode() == QAbstractItemView::ExtendedSelection;
}

// ---- the linker's notifications
// -------------------------------------------------------------------

void TZEBTreeView::RecordInserted(zeb::IZEBView& view, int index) {
  // Outside a batch the pair runs the sync at once; inside one it merely adds to the pending work.
  BeginUpdate();
  FRebuildPending = true;
  // Selected after the rebuild, since its node does not exist yet; in a batch the last inserted
  // record wins.
  FPendingRecord = view.Item(index);
  EndUpdate();
}

void TZEBTreeView::RecordsChanged() {
  BeginUpdate();
  FRebuildPending = true;
  EndUpdate();
}

void TZEBTreeView::RecordDeleted(int) {
  RecordsChanged();
}

void TZEBTreeView::ViewChanged(int) {
  // Merely marks the rebuild; it runs at the next EndUpdate that finds the count at 0.
  FRebuildPending = true;
}

void TZEBTreeView::BeginUpdate() {
  ++FUpdateCount;
}

void TZEBTreeView::EndUpdate() {
  // A surplus call leaves the count at 0 and still handles pending work.
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount != 0) return;
  if (FRebuildPending) {
    // Cleared before the sync, so that a change arriving meanwhile is marked again and not lost.
    // An unbound view drops the mark without building.
    FRebuildPending = false;
    if (FBound) SyncNodes();
  }
  // After the sync, so that a freshly inserted record has its node.
  ApplyPendingRecord();
}

void TZEBTreeView::FocusRecord(const std::shared_ptr<IZEBRecord>& record) {
  // Replaces an earlier request; a null record cancels it.
  FPendingRecord = record;
  if (FUpdateCount == 0) ApplyPendingRecord();
}

void TZEBTreeView::ApplyPendingRecord() {
  // Taken out first, so that a nested call finds nothing to repeat. A record without a node is
  // dropped, not kept for later.
  auto record = std::move(FPendingRecord);
  FPendingRecord.reset();
  if (!record) return;
  if (TZEBTreeNode* node = FindRecordNode(*record)) SelectNode(node);
}

}  // namespace grids
