/*
 * Shows a tree of model records and keeps FTree's nodes, the view's items and their icons in step.
 * The build methods go through Rebuild, which detaches the view, lets the builder fill FTree, then
 * has ShowTree attach the view again with selection and icons. The other way round, the view
 * reports items; NodeOfItem turns them into nodes, which go to the frame's handlers with their
 * records. FRebuilding mutes OnChange while the view is refilled. The derived frame fills the tree
 * from a model and picks icons by the record's table.
 */
#include "edit/gui/floor_tree_frame.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/qt_text.h"
#include "framework/sys_model_manager.h"
#include "ui/grids/gui/rich_tree_view.h"

namespace mxt {

namespace {

// Adding the action to owner is what arms its shortcut: with WidgetWithChildrenShortcut the keys
// work only while owner or one of its children has the focus. The default shortcut is empty, which
// gives an action without keys. The action is owner's child and is freed with it.
QAction* FloorTreeAction(QWidget* owner, const char* name, const char* caption,
                         const QKeySequence& shortcut = {}) {
  auto* action = new QAction(QString::fromUtf8(caption), owner);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(shortcut);
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  owner->addAction(action);
  return action;
}

}  // namespace

TMXTFloorElementBaseFrame::TMXTFloorElementBaseFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("FloorElementTreeFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FToolbar = new QToolBar(this);
  FToolbar->setObjectName("TBXMenu");
  FToolbar->setFloatable(false);
  FToolbar->setMovable(false);
  FToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FToolbar->setVisible(false);
  layout->addWidget(FToolbar);
  FTreeView = new grids::TRichTreeView(this);
  FTreeView->setObjectName("TreeView");
  FTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTreeView->setIndentation(19);
  FTreeView->SetAutoTriState(true);
  FTreeView->setContextMenuPolicy(Qt::DefaultContextMenu);
  // Two filters are needed: key presses reach the view itself, mouse presses its viewport.
  // eventFilter tells them apart by the watched object.
  FTreeView->installEventFilter(this);
  FTreeView->viewport()->installEventFilter(this);
  layout->addWidget(FTreeView, 1);

  FExpandAll =
      FloorTreeAction(this, "acExplandAll", "全部展开", QKeySequence(Qt::CTRL | Qt::Key_Equal));
  FCollapseAll =
      FloorTreeAction(this, "acCollapseAll", "全部折叠", QKeySequence(Qt::CTRL | Qt::Key_Minus));
  FSelectAll = FloorTreeAction(this, "acSelectAll", "全部选择", QKeySequence(Qt::CTRL | Qt::Key_A));
  FNoSelectAll =
      FloorTreeAction(this, "acNoSelectAll", "全部取消", QKeySequence(Qt::CTRL | Qt::Key_W));
  FSelectSameName = FloorTreeAction(this, "acSelectSameName", "选择同名节点(&N)");
  FNoSelectSameName = FloorTreeAction(this, "acNoSelectSameName", "取消同名节点(&M)");
  for (QAction* action : {FExpandAll, FCollapseAll, FSelectAll, FNoSelectAll}) {
    FToolbar->addAction(action);
  }
  FPopup = new QMenu(this);
  FPopup->addActions({FExpandAll, FCollapseAll, FSelectAll, FNoSelectAll});
  FSeparator = FPopup->addSeparator();
  FSeparator->setObjectName("N3");
  FPopup->addActions({FSelectSameName, FNoSelectSameName});

  connect(FExpandAll, &QAction::triggered, this, [this] { ExpandAll(); });
  connect(FCollapseAll, &QAction::triggered, this, [this] { CollapseAll(); });
  connect(FSelectAll, &QAction::triggered, this, [this] { CheckAll(); });
  connect(FNoSelectAll, &QAction::triggered, this, [this] { UncheckAll(); });
  connect(FSelectSameName, &QAction::triggered, this, [this] {
    // Which nodes count as of the same name is not settled; only a node is made current.
    if (FTreeView->currentItem() == nullptr && FTreeView->topLevelItemCount() > 0) {
      FTreeView->setCurrentItem(FTreeView->topLevelItem(0));
    }
  });

  // These look up the frame's handlers at each call, so a handler may be set or replaced after
  // construction. Without a text handler the answer is false; without an image handler both
  // indexes stay as they came.
  FTree.OnGetNodeText = [this](const TRecordPtr& record, std::string& text) {
    return OnGetNodeText && OnGetNodeText(record, text);
  };
  FTree.OnGetNodeImages = [this](const TRecordPtr& record, int& image, int& selected) {
    if (OnGetNodeImages) OnGetNodeImages(record, image, selected);
  };
  FTreeView->OnCheckStateChanged = [this](orva::TORVATreeNode* node) {
    if (OnStateChanged) OnStateChanged(node, FTree.RecordOf(node));
  };
  connect(FTreeView, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* item) { UpdateIcon(item); });
  connect(FTreeView, &QTreeWidget::itemCollapsed, this,
          [this](QTreeWidgetItem* item) { UpdateIcon(item); });
  // Qt sends this when the current item is already the new one, so UpdateIcon gives previous its
  // first icon back unless it is still expanded. FTree's selection follows during a rebuild too.
  connect(FTreeView, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            if (previous != nullptr) UpdateIcon(previous);
            if (current == nullptr) return;
            UpdateIcon(current);
            orva::TORVATreeNode* node = NodeOfItem(current);
            FTree.Tree().Select(node);
            // No change is told while the tree is being filled again.
            if (!FRebuilding && OnChange) OnChange(node, FTree.RecordOf(node));
          });
  // A click on the node that is already current is told here as well, whereas OnChange needs the
  // current item to change.
  connect(FTreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    orva::TORVATreeNode* node = NodeOfItem(item);
    if (OnNodeClick) OnNodeClick(node, FTree.RecordOf(node));
  });
  connect(FTreeView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    orva::TORVATreeNode* node = NodeOfItem(item);
    if (OnNodeDblClick) OnNodeDblClick(node, FTree.RecordOf(node));
  });
  // Comes last because it works on the actions and the separator made above. Called from a
  // constructor, it runs this class's version even when a derived class overrides it.
  InitFrame();
}

TMXTFloorElementBaseFrame::~TMXTFloorElementBaseFrame() {
  // The items point into the tree, which goes before the control.
  FTreeView->SetTree(nullptr);
}

void TMXTFloorElementBaseFrame::InitFrame() {
  // The module may be null: the actions then get no images here, UpdateIcon returns at once and
  // IconOfFile answers -1.
  FIcons = orva::ORVAIconsDM::IconsModule();
  if (FIcons != nullptr) {
    FIcons->AssignActionImages(
        {FExpandAll, FCollapseAll, FSelectAll, FNoSelectAll, FSelectSameName, FNoSelectSameName});
  }
  ShowExpandActions(true);
  ShowSelectActions(false);
  ShowSameNameActions(false);
}

bool TMXTFloorElementBaseFrame::Rebuild(const std::function<bool()>& build) {
  FRebuilding = true;
  // The control lets go of the nodes before the tree replaces them.
  FTreeView->SetTree(nullptr);
  bool result = false;
  // If build throws, the view is still attached again, to whatever the tree then holds, and the
  // flag is cleared before the exception goes on. Otherwise the view would stay empty and OnChange
  // silent for good.
  try {
    result = build();
  } catch (...) {
    ShowTree();
    FRebuilding = false;
    throw;
  }
  ShowTree();
  FRebuilding = false;
  return result;
}

// Rebuild runs the lambda before it returns, so the captured references stay valid, and it runs it
// once, so levels may be moved from.
bool TMXTFloorElementBaseFrame::SetLevels(TMXTViewConfigDynArray levels, const std::string& title) {
  return Rebuild([&] { return FTree.SetLevels(std::move(levels), title); });
}

bool TMXTFloorElementBaseFrame::BuildRegionFloorLevels(std::shared_ptr<zeb::IZEBView> regions,
                                                       std::shared_ptr<zeb::IZEBView> floors,
                                                       const std::string& title,
                                                       bool collapseSingleRegion) {
  return Rebuild([&] {
    return FTree.BuildRegionFloorLevels(std::move(regions), std::move(floors), title,
                                        collapseSingleRegion);
  });
}

void TMXTFloorElementBaseFrame::ShowTree() {
  // The earlier value is put back at the end, not plain false: called from Rebuild the flag was
  // true and stays true until Rebuild clears it, called from CheckAll it was false and returns to
  // false.
  const bool rebuilding = std::exchange(FRebuilding, true);
  FTreeView->SetTree(&FTree.Tree());
  if (orva::TORVATreeNode* selected = FTree.Tree().Selected()) {
    FTreeView->setCurrentItem(FTreeView->ItemOf(selected));
  }
  for (orva::TORVATreeNode* node : FTree.Tree().Nodes()) {
    if (QTreeWidgetItem* item = FTreeView->ItemOf(node)) UpdateIcon(item);
  }
  FRebuilding = rebuilding;
}

QTreeWidgetItem* TMXTFloorElementBaseFrame::ItemOf(const orva::TORVATreeNode* node) const {
  return FTreeView->ItemOf(node);
}

// The view maps only from node to item, so the way back is a walk over all nodes. An item that
// belongs to no node gives null.
orva::TORVATreeNode* TMXTFloorElementBaseFrame::NodeOfItem(const QTreeWidgetItem* item) const {
  for (orva::TORVATreeNode* node : FTree.Tree().Nodes()) {
    if (FTreeView->ItemOf(node) == item) return node;
  }
  return nullptr;
}

// With the derived frame's icons, a node without a record shows Folder_Closed.png while collapsed
// and not current, and Folder_Opened.png once it is expanded or made current.
void TMXTFloorElementBaseFrame::UpdateIcon(QTreeWidgetItem* item) {
  if (item == nullptr || FIcons == nullptr) return;
  const orva::TORVATreeNode* node = NodeOfItem(item);
  if (node == nullptr) return;
  // An open or current node shows its second icon.
  const bool second = item->isExpanded() || FTreeView->currentItem() == item;
  const int index = second ? FTree.SelectedIndexOf(node) : FTree.ImageIndexOf(node);
  item->setIcon(0, FIcons->Icon(index));
}

void TMXTFloorElementBaseFrame::ExpandAll() {
  // Painting is held back so that the view is redrawn once and not for each branch. Expanding
  // pushes rows down, so the current item is then scrolled back into sight.
  FTreeView->setUpdatesEnabled(false);
  FTreeView->expandAll();
  FTreeView->setUpdatesEnabled(true);
  if (QTreeWidgetItem* current = FTreeView->currentItem()) {
    FTreeView->scrollToItem(current, QAbstractItemView::PositionAtTop);
  }
}

void TMXTFloorElementBaseFrame::CollapseAll() {
  FTreeView->setUpdatesEnabled(false);
  FTreeView->collapseAll();
  FTreeView->setUpdatesEnabled(true);
}

// The marks are set in the tree and the view is filled from it again. The null node and record
// tell the handler that no single node was ticked, so it has to read the checked records anew.
void TMXTFloorElementBaseFrame::CheckAll() {
  FTree.SetAllChecked(true);
  ShowTree();
  if (OnStateChanged) OnStateChanged(nullptr, nullptr);
}

void TMXTFloorElementBaseFrame::UncheckAll() {
  FTree.SetAllChecked(false);
  ShowTree();
  if (OnStateChanged) OnStateChanged(nullptr, nullptr);
}

std::shared_ptr<zeb::IZEBRecordList> TMXTFloorElementBaseFrame::GetCheckedRecords(int level) const {
  return FTree.GetCheckedRecords(level);
}

std::shared_ptr<zeb::IZEBRecordList> TMXTFloorElementBaseFrame::GetCheckedFloors() const {
  return FTree.GetCheckedFloors();
}

// Tree and view each keep their own flag, so both are set before the tree is shown again. The
// select actions follow the boxes, which overrides an earlier ShowSelectActions.
void TMXTFloorElementBaseFrame::ShowCheckboxes(bool flag) {
  FTree.SetCheckBoxes(flag);
  FTreeView->SetCheckBoxes(flag);
  ShowTree();
  ShowSelectActions(flag);
}

void TMXTFloorElementBaseFrame::ShowExpandActions(bool flag) {
  FExpandAll->setVisible(flag);
  FCollapseAll->setVisible(flag);
}

// Hiding a QAction also disables it, so Ctrl+A and Ctrl+W do nothing while this group is hidden.
void TMXTFloorElementBaseFrame::ShowSelectActions(bool flag) {
  FSelectShown = flag;
  FSelectAll->setVisible(flag);
  FNoSelectAll->setVisible(flag);
  UpdateSeparator();
}

void TMXTFloorElementBaseFrame::ShowSameNameActions(bool flag) {
  FSameNameShown = flag;
  FSelectSameName->setVisible(flag);
  FNoSelectSameName->setVisible(flag);
  UpdateSeparator();
}

// The expand group has no say here: with the select and same-name groups both off, the separator
// would stand with nothing after it.
void TMXTFloorElementBaseFrame::UpdateSeparator() {
  FSeparator->setVisible(FSelectShown || FSameNameShown);
}

void TMXTFloorElementBaseFrame::ShowToolbar(bool flag) {
  FToolbar->setVisible(flag);
}

bool TMXTFloorElementBaseFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FTreeView && event->type() == QEvent::KeyPress) {
    // Typed letters start no search for a node; keys that move or tick still work.
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // A plain or shifted letter is swallowed, and so are printable signs such as + and -. Arrow
    // keys carry no text, Enter's text is not printable, the space is let through for ticking, and
    // Ctrl or Alt combinations pass for the shortcuts.
    if (!text.isEmpty() && text.at(0).isPrint() && text != QStringLiteral(" ") &&
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
      return true;
    }
  } else if (watched == FTreeView->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The press is only reported, in viewport coordinates; it falls through to the base filter, so
    // the view still selects and ticks as usual.
    if (OnMouseDown) {
      const QPoint at = mouse->position().toPoint();
      OnMouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
    }
  } else if (watched == FTreeView && event->type() == QEvent::ContextMenu) {
    // popup returns at once, without waiting for a choice; true keeps the view from handling the
    // event as well.
    FPopup->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

TMXTFloorTreeFrame::TMXTFloorTreeFrame(QWidget* parent) : TMXTFloorElementBaseFrame(parent) {
  setObjectName("FloorTreeFrame");
  // Uses the same public handler that callers can set, so assigning OnGetNodeImages from outside
  // replaces these icons altogether.
  OnGetNodeImages = [this](const TRecordPtr& record, int& image, int& selected) {
    NodeImages(record, image, selected);
  };
}

bool TMXTFloorTreeFrame::BuildFromModel(zeb::IZEBModel& model, bool collapseSingleRegion,
                                        const std::string& title) {
  return Rebuild([&] { return Tree().BuildFromModel(model, collapseSingleRegion, title); });
}

// An icon the module already knows is found by the result of ExtractFileNameOnly, so a picture is
// added only when that lookup gives a negative index. Without a module or a file name the answer
// is -1, and nothing is loaded.
int TMXTFloorTreeFrame::IconOfFile(const std::string& fileName) {
  orva::TORVAIconsModule* icons = Icons();
  if (icons == nullptr || fileName.empty()) return -1;
  const std::string name = base::ExtractFileNameOnly(fileName);
  const int index = icons->IndexOfIcon(name);
  if (index >= 0) return index;
  // Pictures other than the action bitmaps are loaded when first asked for.
  return icons->AddIcon(base::IncludeTrailingPathDelimiter(icons->IconFolder()) +
                        base::ExtractFileName(fileName));
}

// A node without a record gets the folder pair, an Element record the pictures of its type, a
// Floor record one picture for both states. For other tables the indexes keep the values the
// caller passed in.
void TMXTFloorTreeFrame::NodeImages(const TRecordPtr& record, int& image, int& selected) {
  const auto table = record != nullptr ? record->Table() : nullptr;
  if (record == nullptr) {
    image = IconOfFile("Folder_Closed.png");
    selected = IconOfFile("Folder_Opened.png");
  } else if (table != nullptr && base::SameText(table->Name(), "Element")) {
    // The type is found by ElementTypeID in the ElementTypeDict table of the system model. Model,
    // table or row may be missing; each step then yields null and the caller's indexes stay.
    auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    auto types = sysInfo != nullptr ? sysInfo->FindTable("DB", "ElementTypeDict") : nullptr;
    auto type =
        types != nullptr
            ? types->Locate("ElementTypeID", base::Variant(record->GetAsInteger("ElementTypeID")))
            : nullptr;
    if (type != nullptr) {
      image = IconOfFile(type->GetAsString("ImageFile"));
      selected = IconOfFile(type->GetAsString("SelectedImageFile"));
    }
  } else if (table != nullptr && base::SameText(table->Name(), "Floor")) {
    image = IconOfFile("Item.png");
    selected = image;
  }
}

}  // namespace mxt
