/*
 * Shows the polygon library as a tree of classes and polygons beside a scrolling box of drawing
 * tiles for one class, either to pick a polygon or to maintain the library. The tree's current
 * node drives the rest: NodeChanged updates the actions, rebuilds the tiles when the class differs
 * from FShownClass and highlights the polygon's tile. A tile is tied to its polygon by position
 * alone, so tile index and child index have to stay equal. Edits go to the library in memory, and
 * Manage writes the file after its dialog has closed.
 */
#include "polygon/gui/polygon_mgr_form.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "framework/app_info.h"
#include "framework/gui/qt_text.h"
#include "polygon/gui/edit_polygon_form.h"
#include "polygon/gui/poly_small_forms.h"
#include "polygon/gui/poly_transfer_forms.h"

namespace vde::gui {

namespace {

constexpr int kIdRole = Qt::UserRole;

// The -1 for no node matches the value FShownClass has while no class is shown.
std::int32_t NodeID(const QTreeWidgetItem* item) {
  return item ? item->data(0, kIdRole).toInt() : -1;
}

// The tree has two levels, classes at the top and polygons below, so having a parent is what marks
// a polygon.
bool IsPolyNode(const QTreeWidgetItem* item) {
  return item && item->parent();
}

std::string NodeText(const QTreeWidgetItem* item) {
  return item->text(0).toStdString();
}

}  // namespace

std::string TMXTPolygonMgrForm::LibraryPath() {
  auto info = orva::ORVAAppInfo::Current();
  // Without app info the program's own folder takes the place of the projects folder.
  const std::string folder = info ? info->GetProjectsPath() : base::GetExePath();
  return TMXTPolyLibrary::EnsureLibraryFile(folder, base::GetExePath() + "data/" + kCustomPolyFile);
}

TMXTPolygonMgrForm::TMXTPolygonMgrForm(std::shared_ptr<TMXTPolyLibrary> library, bool selectionMode,
                                       bool showInsertPoint, QWidget* owner)
    : orva::TORVADialog2BaseForm(owner),
      FLibrary(std::move(library)),
      FSelectionMode(selectionMode),
      FShowInsertPoint(showInsertPoint) {
  setObjectName("MXTPolygonMgrForm");
  setWindowTitle(orva::ToQ("多边形管理"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMaximizeButtonHint);
  // The default constraint leaves the window free to grow, as the maximize button needs, with the
  // layout's minimum as the lower bound.
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  resize(720, 520);

  auto* client = new QVBoxLayout(ClientArea());
  client->setContentsMargins(0, 0, 0, 0);
  FToolbar = new QToolBar(ClientArea());
  FToolbar->setObjectName("TBXToolbar1");
  client->addWidget(FToolbar);
  auto* splitter = new QSplitter(ClientArea());
  FTree = new QTreeWidget(splitter);
  FTree->setObjectName("tvPolygon");
  FTree->setHeaderHidden(true);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  FScroll = new QScrollArea(splitter);
  FScroll->setObjectName("scrbViewer");
  // RebuildTiles and AddTile size the tile box by hand; a resizable widget would be fitted to the
  // viewport by the scroll area instead.
  FScroll->setWidgetResizable(false);
  FTileBox = new QWidget();
  FTileBox->setObjectName("pnlViewer");
  FScroll->setWidget(FTileBox);
  splitter->addWidget(FTree);
  splitter->addWidget(FScroll);
  splitter->setSizes({220, 480});
  // From here on a resize of the viewport reaches eventFilter, which works on the tree, the scroll
  // area and the tile box, so these are created before.
  FScroll->viewport()->installEventFilter(this);
  client->addWidget(splitter, 1);

  // Turns a member function into an action. The object name is the key by which Action finds it
  // again, and toolbar and menu share the one action, so enabling it once covers both.
  auto make = [this](const char* name, const char* caption, const char* hint,
                     void (TMXTPolygonMgrForm::*work)()) {
    auto* action = new QAction(orva::ToQ(caption), this);
    action->setObjectName(name);
    action->setToolTip(orva::ToQ(hint));
    connect(action, &QAction::triggered, this, [this, work] { (this->*work)(); });
    return action;
  };
  QAction* newClass = make("acNewClass", "新建类别", "新建类别", &TMXTPolygonMgrForm::NewClass);
  QAction* newPoly = make("acNewPoly", "新建多边形", "新建多边形", &TMXTPolygonMgrForm::NewPoly);
  QAction* copy = make("acCopyPoly", "复制多边形", "复制多边形", &TMXTPolygonMgrForm::CopyPoly);
  QAction* edit = make("acEditPoly", "修改多边形", "修改多边形", &TMXTPolygonMgrForm::EditPoly);
  QAction* del = make("acDelete", "删除", "删除", &TMXTPolygonMgrForm::DeleteNode);
  del->setShortcut(QKeySequence(Qt::Key_Delete));
  // The shortcut works while the focus is in a widget carrying the action or in one of its
  // children. That is why the form itself gets the action too: the toolbar alone would not cover
  // the tree.
  del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(del);
  QAction* rename = make("acRename", "重命名", "重命名", &TMXTPolygonMgrForm::RenameNode);
  QAction* import =
      make("acImport", "导入多边形库", "导入多边形", &TMXTPolygonMgrForm::ImportLibrary);
  QAction* exportLib =
      make("acExport", "导出多边形库", "导出多边形", &TMXTPolygonMgrForm::ExportLibrary);
  FToolbar->addActions({newClass, newPoly, copy, edit});
  FToolbar->addSeparator();
  FToolbar->addActions({del, rename});
  FToolbar->addSeparator();
  FToolbar->addActions({import, exportLib});
  FPopup = new QMenu(this);
  FPopup->setObjectName("pmPolygons");
  FPopup->addAction(newClass);
  FPopup->addSeparator();
  FPopup->addActions({newPoly, copy, edit});
  FPopup->addSeparator();
  FPopup->addActions({del, rename});
  FPopup->addSeparator();
  FPopup->addActions({import, exportLib});

  connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { NodeChanged(); });
  connect(FTree, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { NodeDoubleClicked(item); });
  connect(FTree, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item) { NodeEdited(item); });
  connect(FTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (FSelectionMode) return;
    // A right click first makes the node under the mouse current, because the menu's actions work
    // on the current node.
    if (QTreeWidgetItem* item = FTree->itemAt(p)) FTree->setCurrentItem(item);
    FPopup->popup(FTree->viewport()->mapToGlobal(p));
  });
  OkButton()->setText(orva::ToQ("选择"));
  // OK must not close by itself: AcceptSelection reads the polygon first and closes only if that
  // worked.
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton(), &QPushButton::clicked, this, [this] { AcceptSelection(); });
  // Comes after the connects, because selecting the first class in Init relies on NodeChanged to
  // build the tiles.
  Init();
}

TMXTPolygonMgrForm::~TMXTPolygonMgrForm() = default;

QAction* TMXTPolygonMgrForm::Action(const std::string& name) const {
  // A name without an action gives null. UpdateActions uses the result unchecked, so the names
  // there must match the ones given to make.
  return findChild<QAction*>(QString::fromStdString(name));
}

void TMXTPolygonMgrForm::Init() {
  if (FSelectionMode) {
    FToolbar->hide();
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CancelButton()->setText(orva::ToQ("取消"));
  } else {
    OkButton()->hide();
    CancelButton()->setText(orva::ToQ("关闭"));
  }
  // Forgets the shown class, so selecting the first class below builds its tiles anew even if the
  // same class was shown before an import.
  FShownClass = -1;
  FillTree();
  if (FTree->topLevelItemCount() > 0) FTree->setCurrentItem(FTree->topLevelItem(0));
  // In an empty library nothing gets selected and no signal comes, so the actions are set
  // directly.
  UpdateActions();
}

QTreeWidgetItem* TMXTPolygonMgrForm::AddClassNode(std::int32_t id, const std::string& name) {
  auto* node = new QTreeWidgetItem(FTree, {orva::ToQ(name)});
  // Setting data, icon or flags of a node in the tree raises itemChanged, which NodeEdited ignores
  // while no rename is running.
  node->setData(0, kIdRole, id);
  node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
  if (!FSelectionMode) node->setFlags(node->flags() | Qt::ItemIsEditable);
  return node;
}

QTreeWidgetItem* TMXTPolygonMgrForm::AddPolyNode(QTreeWidgetItem* classNode, std::int32_t id,
                                                 const std::string& name) {
  auto* node = new QTreeWidgetItem(classNode, {orva::ToQ(name)});
  node->setData(0, kIdRole, id);
  node->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
  if (!FSelectionMode) node->setFlags(node->flags() | Qt::ItemIsEditable);
  return node;
}

void TMXTPolygonMgrForm::FillTree() {
  // Blocked so that clearing and inserting do not run NodeChanged on a half-filled tree; Init
  // selects a node afterwards.
  const QSignalBlocker block(FTree);
  FTree->clear();
  for (const auto& type : FLibrary->Classes()) {
    QTreeWidgetItem* node = AddClassNode(type.ID, type.Name);
    for (const auto& poly : FLibrary->PolygonsOf(type.ID)) AddPolyNode(node, poly.ID, poly.Name);
    node->setExpanded(true);
  }
}

void TMXTPolygonMgrForm::UpdateActions() {
  QTreeWidgetItem* node = FTree->currentItem();
  for (const char* name : {"acNewPoly", "acCopyPoly", "acDelete", "acRename"})
    Action(name)->setEnabled(node != nullptr);
  Action("acEditPoly")->setEnabled(IsPolyNode(node));
  // Export needs a polygon somewhere, classes alone are not enough. The loop ends at the first
  // class that has one.
  bool anyPoly = false;
  for (int i = 0; i < FTree->topLevelItemCount() && !anyPoly; ++i)
    anyPoly = FTree->topLevelItem(i)->childCount() > 0;
  Action("acExport")->setEnabled(anyPoly);
  OkButton()->setEnabled(IsPolyNode(node));
}

void TMXTPolygonMgrForm::NodeChanged() {
  UpdateActions();
  QTreeWidgetItem* node = FTree->currentItem();
  QTreeWidgetItem* classNode = IsPolyNode(node) ? node->parent() : node;
  // A polygon counts as its class here. Moving between two polygons of class 5 gives 5 again, so
  // the tiles stay and only the highlight moves; going on to class 7 rebuilds them.
  const std::int32_t shown = classNode ? NodeID(classNode) : -1;
  if (shown != FShownClass && !FNoRebuild) {
    FShownClass = shown;
    RebuildTiles(classNode);
  }
  if (IsPolyNode(node)) HighlightTileOf(node);
}

std::vector<TMXTXPolyViewer*> TMXTPolygonMgrForm::Tiles() const {
  // The cast skips children of the box that are no tiles. The caller gets its own list of
  // pointers, so RebuildTiles can delete tiles while walking it.
  std::vector<TMXTXPolyViewer*> tiles;
  for (QObject* child : FTileBox->children())
    if (auto* tile = dynamic_cast<TMXTXPolyViewer*>(child)) tiles.push_back(tile);
  return tiles;
}

void TMXTPolygonMgrForm::RebuildTiles(QTreeWidgetItem* classNode) {
  // Deleted at once and not by deleteLater: AddTile takes its index from the tiles still present,
  // so ones waiting for deletion would shift the new tiles.
  for (TMXTXPolyViewer* tile : Tiles()) delete tile;
  // Shrinks the box back to the visible area; AddTile lets it grow again as far as needed.
  FTileBox->resize(FScroll->viewport()->size());
  if (!classNode) return;
  for (int i = 0; i < classNode->childCount(); ++i) AddTile(NodeID(classNode->child(i)));
}

TMXTXPolyViewer* TMXTPolygonMgrForm::AddTile(std::int32_t polyID) {
  // The index is the number of tiles already there, so the first gets 0 and the fourth 3. It must
  // equal the polygon's place among the children of its class, because HighlightTileOf and
  // TileClicked translate between tile and node by this number.
  const int index = static_cast<int>(Tiles().size());
  const QSize box = FScroll->viewport()->size();
  const TPolyRect r = PolyTileRect(index, box.width(), box.height());
  auto* tile = new TMXTXPolyViewer(FTileBox);
  tile->setProperty("tileIndex", index);
  tile->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  TMXTPolyData data;
  // A polygon that cannot be read keeps an empty tile, so the indexes of the following ones do not
  // slip.
  if (FLibrary->ReadPoly(polyID, data)) {
    tile->ShowInsertPoint = FShowInsertPoint;
    tile->SetPolyText(data.PolyData);
    if (data.InsertPoint) tile->SetInsertPoint(*data.InsertPoint);
  }
  tile->OnClick = [this](TMXTXPolyViewer& t) { TileClicked(t); };
  tile->OnDblClick = [this](TMXTXPolyViewer& t) { TileDoubleClicked(t); };
  // The box covers at least the viewport and leaves 6 pixels beyond the new tile. With a viewport
  // of 480 by 400 and a tile ending at right 470 and bottom 700, it becomes 480 by 706.
  FTileBox->resize(std::max(box.width(), r.Right + 6), std::max(box.height(), r.Bottom + 6));
  // Qt keeps a child added to an already visible parent hidden until it is shown explicitly.
  tile->show();
  return tile;
}

void TMXTPolygonMgrForm::HighlightTileOf(QTreeWidgetItem* polyNode) {
  const int index = polyNode->parent()->indexOfChild(polyNode);
  for (TMXTXPolyViewer* tile : Tiles()) {
    if (tile->property("tileIndex").toInt() != index) continue;
    tile->SetHighlighted(true);
    FScroll->ensureWidgetVisible(tile);
  }
}

void TMXTPolygonMgrForm::TileClicked(TMXTXPolyViewer& tile) {
  QTreeWidgetItem* classNode = nullptr;
  // The index means something only within the class whose tiles are shown, so that class is looked
  // up by id and not taken from the current node.
  for (int i = 0; i < FTree->topLevelItemCount(); ++i)
    if (NodeID(FTree->topLevelItem(i)) == FShownClass) classNode = FTree->topLevelItem(i);
  const int index = tile.property("tileIndex").toInt();
  if (!classNode || index >= classNode->childCount()) return;
  FTree->closePersistentEditor(FTree->currentItem());
  // Selecting the node runs NodeChanged, and a rebuild there would delete the very tile whose
  // click is being handled and which is still used below.
  FNoRebuild = true;
  FTree->setCurrentItem(classNode->child(index));
  FNoRebuild = false;
  UpdateActions();
  tile.SetHighlighted(true);
}

void TMXTPolygonMgrForm::TileDoubleClicked(TMXTXPolyViewer& tile) {
  // Makes the tile's polygon current first, so the rest runs as for a double click in the tree.
  TileClicked(tile);
  NodeDoubleClicked(FTree->currentItem());
}

void TMXTPolygonMgrForm::NodeDoubleClicked(QTreeWidgetItem* item) {
  // A double click on a class does nothing here; on a polygon it picks in selection mode and edits
  // otherwise.
  if (!IsPolyNode(item)) return;
  FTree->setCurrentItem(item);
  if (FSelectionMode)
    AcceptSelection();
  else if (Action("acEditPoly")->isEnabled())
    EditPoly();
}

void TMXTPolygonMgrForm::AcceptSelection() {
  QTreeWidgetItem* node = FTree->currentItem();
  // A class or an unreadable polygon leaves the dialog open. FSelected is filled before accept
  // because Execute copies it once exec returns Accepted.
  if (!IsPolyNode(node) || !FLibrary->ReadPoly(NodeID(node), FSelected)) return;
  accept();
}

bool TMXTPolygonMgrForm::eventFilter(QObject* watched, QEvent* event) {
  // The tiles take their size from the viewer's visible area.
  if (watched == FScroll->viewport() && event->type() == QEvent::Resize) {
    QTreeWidgetItem* node = FTree->currentItem();
    RebuildTiles(IsPolyNode(node) ? node->parent() : node);
    // Fresh tiles carry no highlight, so the current polygon's tile gets it back.
    if (IsPolyNode(node)) HighlightTileOf(node);
  }
  return orva::TORVADialog2BaseForm::eventFilter(watched, event);
}

std::vector<TPolyNameNode> TMXTPolygonMgrForm::NodeTexts(const QTreeWidgetItem* except) const {
  std::vector<TPolyNameNode> nodes;
  for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* type = FTree->topLevelItem(i);
    // Level 0 marks a class and 1 a polygon. A node passed as except is left out, so that a rename
    // is not compared with the node's own text.
    if (type != except) nodes.push_back({NodeText(type), 0});
    for (int j = 0; j < type->childCount(); ++j)
      if (type->child(j) != except) nodes.push_back({NodeText(type->child(j)), 1});
  }
  return nodes;
}

bool TMXTPolygonMgrForm::AnyNodeText(const std::string& text, bool ignoreCase) const {
  // Class and polygon names are searched alike. Without ignoreCase, "Gear" and "gear" are two
  // different names.
  for (const auto& node : NodeTexts())
    if (ignoreCase ? SameTextPoly(node.Text, text) : node.Text == text) return true;
  return false;
}

void TMXTPolygonMgrForm::NewClass() {
  std::string name;
  if (TMXTGetPolyNameForm::Execute(NodeTexts(), 0, name, this) != base::kMrOk) return;
  // The library goes first because it hands out the id that the node has to carry.
  const std::int32_t id = FLibrary->AddClass(name);
  FTree->setCurrentItem(AddClassNode(id, name));
}

std::int32_t TMXTPolygonMgrForm::AddPolyToSelectedClass(const TMXTPolyData& data) {
  QTreeWidgetItem* node = FTree->currentItem();
  QTreeWidgetItem* classNode = IsPolyNode(node) ? node->parent() : node;
  // The -1 says that no class was selected and nothing was added.
  if (!classNode) return -1;
  const std::int32_t id = FLibrary->AddPoly(NodeID(classNode), data);
  // The tile comes before the node: its index is then the number of polygons so far, which is the
  // child index the node gets next, and NodeChanged finds a tile to highlight. If another class is
  // shown, the selection below rebuilds the tiles with the new polygon among them.
  if (NodeID(classNode) == FShownClass) AddTile(id);
  QTreeWidgetItem* polyNode = AddPolyNode(classNode, id, data.Name);
  classNode->setExpanded(true);
  FTree->setCurrentItem(polyNode);
  return id;
}

void TMXTPolygonMgrForm::NewPoly() {
  std::string name;
  if (!FTree->currentItem() ||
      TMXTGetPolyNameForm::Execute(NodeTexts(), 1, name, this) != base::kMrOk)
    return;
  TMXTPolyData data;
  data.Name = name;
  if (TMXTEditPolygonForm::Execute(true, data, FShowInsertPoint, this) != base::kMrOk) return;
  // The final name is derived after drawing from the name entered first, whatever data.Name holds
  // by then, and is tested against the tree's texts with case counting.
  data.Name =
      UniqueNewPolyName(name, [this](const std::string& n) { return AnyNodeText(n, false); });
  AddPolyToSelectedClass(data);
}

void TMXTPolygonMgrForm::CopyPoly() {
  QTreeWidgetItem* node = FTree->currentItem();
  if (!node) return;
  // Asks the library each time, so copies added earlier in the loop below already count as taken.
  auto polyTaken = [this](const std::string& n) { return FLibrary->HasPolyName(n); };
  if (IsPolyNode(node)) {
    TMXTPolyData data;
    if (!FLibrary->ReadPoly(NodeID(node), data)) return;
    data.Name = NextPolyCopyName(PolyCopyBase(data.Name), polyTaken);
    AddPolyToSelectedClass(data);
    return;
  }
  // The name for a copied class is tested against classes and polygons in the tree, here ignoring
  // case.
  const std::string name = NextPolyCopyName(
      PolyCopyBase(NodeText(node)), [this](const std::string& n) { return AnyNodeText(n, true); });
  const std::vector<TPolyLibraryItem> sources = FLibrary->PolygonsOf(NodeID(node));
  QTreeWidgetItem* copy = AddClassNode(FLibrary->AddClass(name), name);
  // With the new class current, AddPolyToSelectedClass puts the first copy there. That copy then
  // becomes current itself, but its parent is still the new class, so the following ones land
  // there too.
  FTree->setCurrentItem(copy);
  for (const auto& source : sources) {
    TMXTPolyData data;
    if (!FLibrary->ReadPoly(source.ID, data)) continue;
    data.Name = NextPolyCopyName(PolyCopyBase(data.Name), polyTaken);
    AddPolyToSelectedClass(data);
  }
}

void TMXTPolygonMgrForm::EditPoly() {
  QTreeWidgetItem* node = FTree->currentItem();
  TMXTPolyData data;
  if (!IsPolyNode(node) || !FLibrary->ReadPoly(NodeID(node), data)) return;
  // The edit dialog works on a copy of the polygon, so a cancel leaves the library unchanged.
  if (TMXTEditPolygonForm::Execute(true, data, FShowInsertPoint, this) != base::kMrOk) return;
  FLibrary->UpdatePoly(NodeID(node), data);
  // The tiles hold the outline they were given, so they are rebuilt to show the edited one, and
  // the highlight is set again after that.
  RebuildTiles(node->parent());
  HighlightTileOf(node);
}

void TMXTPolygonMgrForm::DeleteNode() {
  QTreeWidgetItem* node = FTree->currentItem();
  if (!node) return;
  const bool poly = IsPolyNode(node);
  if (base::ConfirmDlg(poly ? "是否删除当前多边形" : "是否删除当前类别及该类别下的多边形") !=
      base::kMrYes)
    return;
  // The library is changed before the node is deleted, because the id is read from the node.
  if (poly)
    FLibrary->DeletePoly(NodeID(node));
  else
    FLibrary->DeleteClass(NodeID(node));
  // The value -1 would not do, as it also stands for nothing selected: after the last class was
  // deleted NodeChanged would see no difference and leave the old tiles standing.
  FShownClass = -2;  // whatever is selected next gets its tiles again
  delete node;
  NodeChanged();
}

void TMXTPolygonMgrForm::RenameNode() {
  QTreeWidgetItem* node = FTree->currentItem();
  if (!node || FSelectionMode) return;
  // editItem only opens the editor, and the new text arrives later through itemChanged. The old
  // text is kept for a refused name, and FRenaming tells NodeEdited to treat the change as a
  // rename.
  FOldText = NodeText(node);
  FRenaming = true;
  FTree->editItem(node);
}

void TMXTPolygonMgrForm::NodeEdited(QTreeWidgetItem* item) {
  if (!FRenaming || !item) return;
  FRenaming = false;
  const std::string text = NodeText(item);
  const std::string message = CheckPolyRename(text, NodeTexts(item));
  if (!message.empty()) {
    {
      // Putting the old text back would raise itemChanged again, so the tree is silenced for this
      // step.
      const QSignalBlocker block(FTree);
      item->setText(0, orva::ToQ(FOldText));
    }
    base::ShowPrompt(message);
    return;
  }
  // The tree already holds the new text; the library follows here, by the level of the node.
  if (IsPolyNode(item))
    FLibrary->RenamePoly(NodeID(item), text);
  else
    FLibrary->RenameClass(NodeID(item), text);
}

int TMXTPolygonMgrForm::Execute(TMXTPolyData& data, bool showInsertPoint, QWidget* owner) {
  try {
    // The library is loaded for this call and not saved by it. data is written only after a
    // polygon was picked, so a cancel or an error leaves the caller's value alone.
    auto library = std::make_shared<TMXTPolyLibrary>(TMXTPolyLibrary::LoadModel(LibraryPath()));
    TMXTPolygonMgrForm form(library, true, showInsertPoint, owner);
    if (form.exec() != QDialog::Accepted) return base::kMrCancel;
    data = form.FSelected;
    return base::kMrOk;
  } catch (const std::exception& e) {
    base::ShowError(e.what());
    return base::kMrCancel;
  }
}

void TMXTPolygonMgrForm::ImportLibrary() {
  if (FSelectionMode) return;
  TMXTImportPolyForm::Execute(FLibrary->ModelPtr(), LibraryPath(),
                              base::GetExePath() + kPolyMgrRuleFolder, this);
  // Runs after a cancelled import too. It drops the old nodes and fills the tree again from the
  // model the import writes to.
  Init();
}

void TMXTPolygonMgrForm::ExportLibrary() {
  if (FSelectionMode) return;
  // The live model is handed over, so edits not yet saved to the library file are exported as
  // well.
  TMXTExportPolyForm::Execute(FLibrary->ModelPtr(), LibraryPath(),
                              base::GetExePath() + kPolyMgrRuleFolder, this);
}

void TMXTPolygonMgrForm::Manage(QWidget* owner) {
  try {
    const std::string path = LibraryPath();
    auto library = std::make_shared<TMXTPolyLibrary>(TMXTPolyLibrary::LoadModel(path));
    {
      TMXTPolygonMgrForm form(library, false, true, owner);
      form.exec();
    }
    // Saves however the dialog was closed, since the edits are already in the model by then. An
    // exception before this point skips the save.
    TMXTPolyLibrary::SaveModel(library->Model(), path);
  } catch (const std::exception& e) {
    base::ShowError(e.what());
  }
}

}  // namespace vde::gui
