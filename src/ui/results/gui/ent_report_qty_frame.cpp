/*
 * Lays out a type tree, a grid and a bar of finish controls, and turns what the user does in them
 * into calls on one table object that holds the state. Actions and clicks go to the table through
 * RunCommand; the table answers through hooks that redraw the tree and panels, open dialogs or
 * reach the module's callbacks. Grid and actions have to exist before the table is built and
 * connected. Batch export drives the same table and grid through a small adapter. Undo events
 * arrive only between StartUndoListening and StopUndoListening.
 */
#include "ui/results/gui/ent_report_qty_frame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "compare/compare_data_pool.h"
#include "compare/report_rules.h"
#include "compare/results/element_provider.h"
#include "compare/results/sum_provider.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "framework/event_list.h"
#include "framework/gui/qt_text.h"
#include "framework/sys_model_manager.h"
#include "report/grid_excel_export.h"
#include "report/gui/batch_export_form.h"
#include "report/gui/excel_dialogs.h"
#include "ui/grids/gui/memo_dialog.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/ent_model_selection.h"
#include "ui/results/gui/attach_form.h"
#include "ui/results/gui/diff_filter_dialog.h"
#include "ui/results/gui/grid_images.h"
#include "ui/results/gui/select_qty_form.h"
#include "ui/results/gui/sum_qty_form.h"
#include "ui/results/mark_color.h"
#include "ui/setup/locate_protocol.h"

namespace vpq {

namespace {

// The tree grid draws its tree lines in column 1.
class TEntGrid : public grids::TMirokViewGrid {
 public:
  using TMirokViewGrid::TMirokViewGrid;
  // The column must agree with the SetTreeLineCol(1) call in Build.
  bool IsShowTreeLineCol(std::int32_t col) const override { return col == 1; }
};

struct TActionSpec {
  const char* Name;
  const char* Caption;
};

// The grid's context menu in order; nil names are separators.
constexpr TActionSpec kGridMenu[] = {
    {"acMarkYellow", "标记为黄色"},
    {"acMarkGreen", "标记为绿色"},
    {"acMarkBlue", "标记为蓝色"},
    {"acCancelMark", "取消标记"},
    {nullptr, nullptr},
    {"acMarkFilt", "按标记过滤"},
    {"acCancelMarkFilt", "取消标记过滤"},
    {nullptr, nullptr},
    {"acCancelQtyFilter", "取消量差过滤"},
    {"acCancelSort", "取消排序"},
    {nullptr, nullptr},
    {"acHiddenDifferentAmp", kCaptionHideAmplitude},
    {"acMaximize", kCaptionMaximize},
    {nullptr, nullptr},
    {"acSumQty", "求和"},
    {nullptr, nullptr},
    {"acLocateToMXTA", "定位到审核工程"},
    {"acLocateToMXTB", "定位到送审工程"},
};
// Actions that are not in the grid's menu. Build puts the last two into the tree's menu; the
// others are reached by name through Action.
constexpr TActionSpec kMoreActions[] = {
    {"acSelectQty", "选择工程量"},
    {"acSortAsc", "正向排序"},
    {"acSortDesc", "逆向排序"},
    {"acDiffAmpSortAsc", "acDiffAmpSortAsc"},
    {"acDiffAmpSortDesc", "acDiffAmpSortDesc"},
    {"acDiffAmpCancelSort", "acDiffAmpCancelSort"},
    {"acTreeViewExpandAll", "全部展开"},
    {"acTreeViewCollapseAll", "全部折叠"},
};
// Runs parallel to kFinishCaptions, and the position carries meaning: entry i sends
// FinishClicked(i + 1) and is ticked for finish element type 33 + i. Reordering one list alone
// would give buttons the wrong caption or the wrong command.
constexpr const char* kFinishActionNames[] = {"acFloorFinish",         "acCeiling", "acHungCeiling",
                                              "acWallFaceFinish",      "acDado",    "acSkirt",
                                              "acIsolatedColumnFinish"};

// The table as the batch export walks it: kinds of element on the top level, their types
// below.
class TBatchFrame : public report::IVPQBatchExportFrame {
 public:
  // Flattens the tree once, each kind followed directly by its types: a kind with two types gives
  // levels 0, 1, 1. Texts are copied but the groups are plain pointers, so the adapter should live
  // only for one export or one choice and not across a rebuild of the tree.
  TBatchFrame(TVPQEntReportQtyTable& table, grids::TMirokViewGrid& grid)
      : FTable(table), FGrid(grid) {
    for (const auto& group : table.Tree()) {
      FNodes.push_back({group.Name, 0, nullptr});
      for (const auto& type : group.Types) FNodes.push_back({type.Text, 1, type.Group});
    }
  }
  grids::TGridControlCore& Grid() override { return FGrid; }
  std::int32_t NodeCount() const override { return static_cast<std::int32_t>(FNodes.size()); }
  std::string NodeText(std::int32_t node) const override { return FNodes[Index(node)].Text; }
  std::int32_t NodeLevel(std::int32_t node) const override { return FNodes[Index(node)].Level; }
  report::TVPQGroupRef NodeGroup(std::int32_t node) const override {
    return FNodes[Index(node)].Group;
  }
  report::TVPQGroupRef CurrentGroup() const override {
    return FTable.GetProvider().GetEntTypeGroup();
  }
  // The cast checks nothing, so the reference must be one that NodeGroup or CurrentGroup handed
  // out. The const is removed because the provider takes a mutable group.
  void SetCurrentGroup(report::TVPQGroupRef group) override {
    FTable.GetProvider().SetEntTypeGroup(const_cast<results::TVPQEntTypeCompareReportQtys*>(
        static_cast<const results::TVPQEntTypeCompareReportQtys*>(group)));
  }
  std::string CurrentTableName() const override { return FTable.CurrentEntType(); }
  void SetCurrentTableName(const std::string& name) override { FTable.SetCurrentEntType(name); }
  bool HasGridModel() const override { return false; }
  void RebuildRows(const std::function<void()>&) override {}
  void BuildEntTypeRows(const std::string& typeName) override { FTable.BuildEntTypeRows(typeName); }
  // Lists the provider's groups and not the tree's nodes. A type without a group record is still
  // listed, with an empty group name and image.
  std::vector<report::TVPQEntTypeEntry> EntTypes() const override {
    std::vector<report::TVPQEntTypeEntry> types;
    for (const auto& [name, group] : FTable.GetProvider().Groups()) {
      const auto* found = FTable.EntTypeGroupOf(name, group->GetEntTypeID());
      types.push_back({name, found ? found->GroupName : "", found ? found->ImageFile : ""});
    }
    return types;
  }
  // Detaching leaves the grid without a source; attaching makes the table its source again, so the
  // two calls have to be paired for the grid to show the table's rows afterwards.
  void SetGridHandlersAttached(bool attached) override {
    FGrid.SetSource(attached ? &FTable : nullptr);
  }
  void LayoutGrid() override { FTable.ApplyToGrid(FGrid); }
  void RedrawGrid() override { FGrid.Repaint(); }

 private:
  struct TNode {
    std::string Text;
    std::int32_t Level;
    report::TVPQGroupRef Group;
  };
  static std::size_t Index(std::int32_t node) { return static_cast<std::size_t>(node); }
  TVPQEntReportQtyTable& FTable;
  grids::TMirokViewGrid& FGrid;
  std::vector<TNode> FNodes;
};

}  // namespace

// The context stores a bare pointer to FModels, so the selection is made first; being declared
// before FTable, it is also destroyed after it. Without a pool the work mode is 0 and there is no
// room-finish relation.
TVPQEntReportQtyGridFrame::TVPQEntReportQtyGridFrame(QWidget* owner, TVPQProject& project,
                                                     TProvider& billProvider,
                                                     TProvider& normProvider)
    : QWidget(owner), FProject(&project) {
  FModels = std::make_unique<TVPQProjectModelSelection>(project);
  auto* pool = project.GetCompareDataPool();
  // The hot keys only decorate the type names: without the system model the names stand alone.
  std::unordered_map<std::string, std::string> hotKeys;
  try {
    if (auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile))
      hotKeys = TVPQEntReportQtyTable::LoadHotKeys(*sysInfo);
  } catch (const std::exception&) {
  }
  TVPQEntReportQtyTable::TContext context{TVPQResultStore::ForProject(project),
                                          pool ? pool->GetWorkMode() : std::uint8_t{0},
                                          &billProvider,
                                          &normProvider,
                                          FModels.get(),
                                          project.GetFileName(),
                                          std::move(hotKeys),
                                          pool ? pool->RoomFinishRelation() : nullptr};
  Build(std::move(context), TVPQEntReportQtyTable::LoadEntTypeGroups(*project.GetModel()));
}

// FModels stays empty on this path, as the context brings its own selection. Without a project the
// attachment and quantity dialogs report no change and undo listening does nothing.
TVPQEntReportQtyGridFrame::TVPQEntReportQtyGridFrame(
    QWidget* owner, TVPQEntReportQtyTable::TContext context,
    std::vector<std::pair<std::string, TEntTypeGroupRecord>> entTypeGroups, TVPQProject* project)
    : QWidget(owner), FProject(project) {
  Build(std::move(context), std::move(entTypeGroups));
}

// The undo handler is removed first, so that no event can call a frame that is going away. The
// table is then dropped while the grid it refers to still exists; the grid is a child widget, and
// the QWidget base deletes it only after this body.
TVPQEntReportQtyGridFrame::~TVPQEntReportQtyGridFrame() {
  StopUndoListening();
  FTable.reset();
}

// The object name is the key Action searches by, so it has to be unique within the frame. The
// frame owns the action as its Qt parent; FActions only lists it.
QAction* TVPQEntReportQtyGridFrame::AddAction(const std::string& name, const std::string& caption) {
  auto* action = new QAction(orva::ToQ(caption), this);
  action->setObjectName(orva::ToQ(name));
  FActions.push_back(action);
  return action;
}

QAction* TVPQEntReportQtyGridFrame::Action(const std::string& name) const {
  for (auto* action : FActions)
    if (action->objectName() == orva::ToQ(name)) return action;
  return nullptr;
}

// Creates the widgets and actions, then the table over the grid, then the connections, and last
// fills the tree and panels. It is meant to run once for each frame, since it installs the layout
// and captures references to the table.
void TVPQEntReportQtyGridFrame::Build(
    TVPQEntReportQtyTable::TContext context,
    std::vector<std::pair<std::string, TEntTypeGroupRecord>> entTypeGroups) {
  setObjectName("TVPQEntReportQtyGridFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The bar: the room-finish check box and the finish toolbar of rooms.
  FBar = new QWidget(this);
  FBar->setObjectName("pnlv");
  auto* barLayout = new QHBoxLayout(FBar);
  barLayout->setContentsMargins(2, 0, 2, 0);
  FQtyPanel = new QWidget(FBar);
  FQtyPanel->setObjectName("pnlQty");
  auto* qtyLayout = new QHBoxLayout(FQtyPanel);
  qtyLayout->setContentsMargins(0, 0, 0, 0);
  FShowRoomQty = new QCheckBox(orva::ToQ("显示房间内装修量"), FQtyPanel);
  FShowRoomQty->setObjectName("chkShowRoomQty");
  qtyLayout->addWidget(FShowRoomQty);
  barLayout->addWidget(FQtyPanel);
  FFinishBar = new QToolBar(FBar);
  FFinishBar->setObjectName("tbxtlbrFinish");
  FFinishBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (std::size_t i = 0; i < kFinishCaptions.size(); ++i) {
    QAction* action = AddAction(kFinishActionNames[i], kFinishCaptions[i]);
    action->setCheckable(true);
    FFinishBar->addAction(action);
    FFinishActions.push_back(action);
    const int index = static_cast<int>(i) + 1;
    // Qt has already toggled the checkable action when this runs. ShowPanels therefore sets the
    // ticks again from the table's finish type, so that the bar shows what the table accepted and
    // not just what was clicked.
    connect(action, &QAction::triggered, this, [this, index] {
      TVPQEntReportQtyTable::RunCommand([&] { FTable->FinishClicked(index); });
      ShowPanels();
    });
  }
  barLayout->addWidget(FFinishBar, 1);
  layout->addWidget(FBar);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("spl1");
  FTree = new QTreeWidget(splitter);
  FTree->setObjectName("tvEntType");
  FTree->setHeaderHidden(true);
  FTree->setIndentation(19);
  FTree->setMinimumWidth(25);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* grid = new TEntGrid(splitter);
  grid->setObjectName("gvgEntReportQty");
  grid->SetTreeLineCol(1);
  FGrid = grid;
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  splitter->addWidget(FTree);
  splitter->addWidget(FGrid);
  splitter->setSizes({136, 800});
  // Only index 1, the grid, gets a stretch factor: when the frame is widened the grid takes the
  // extra space and the tree keeps its width.
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);

  // The sort glyphs first, the attachment glyph last (kImageNoSort ... kImageAttach).
  FGrid->SetImages({VPQCommon::ProgramGlyph("NoSort"), VPQCommon::ProgramGlyph("AscSort"),
                    VPQCommon::ProgramGlyph("DecSort")});
  VPQCommon::LoadAttachImage(*FGrid);

  FGridMenu = new QMenu(this);
  for (const auto& entry : kGridMenu) {
    if (!entry.Name) {
      FGridMenu->addSeparator();
      continue;
    }
    FGridMenu->addAction(AddAction(entry.Name, entry.Caption));
  }
  for (const auto& entry : kMoreActions) AddAction(entry.Name, entry.Caption);
  FTreeMenu = new QMenu(this);
  FTreeMenu->addAction(Action("acTreeViewExpandAll"));
  FTreeMenu->addAction(Action("acTreeViewCollapseAll"));

  // FTable is still null while the table's constructor runs. ShowTree and ShowPanels return early
  // in that state, so a hook called from the constructor does no harm, and both are called again
  // at the end of Build.
  FTable = std::make_unique<TVPQEntReportQtyTable>(std::move(context), *FGrid, MakeHooks(),
                                                   std::move(entTypeGroups));

  // Looks the action up by name and connects it without a null check, so each name used below has
  // to appear in kGridMenu or kMoreActions.
  auto on = [this](const char* name, std::function<void()> run) {
    connect(Action(name), &QAction::triggered, this,
            [run = std::move(run)] { TVPQEntReportQtyTable::RunCommand(run); });
  };
  // The handlers below keep a reference to the table object itself, so FTable must not be replaced
  // after this point.
  auto& t = *FTable;
  on("acMarkYellow", [&t] { t.SetMark(kMarkYellow); });
  on("acMarkGreen", [&t] { t.SetMark(kMarkGreen); });
  on("acMarkBlue", [&t] { t.SetMark(kMarkBlue); });
  on("acCancelMark", [&t] { t.SetMark(kMarkNone); });
  on("acMarkFilt", [&t] { t.MarkFilter(true); });
  on("acCancelMarkFilt", [&t] { t.MarkFilter(false); });
  on("acCancelQtyFilter", [&t] { t.CancelQtyFilter(); });
  on("acCancelSort", [&t] { t.CancelSort(); });
  on("acSortAsc", [&t] { t.SortDiff(false); });
  on("acSortDesc", [&t] { t.SortDiff(true); });
  on("acDiffAmpSortAsc", [&t] { t.SortAmp(false); });
  on("acDiffAmpSortDesc", [&t] { t.SortAmp(true); });
  on("acDiffAmpCancelSort", [&t] { t.CancelAmpSort(); });
  on("acSelectQty", [&t] { t.SelectQuantities(); });
  on("acHiddenDifferentAmp",
     [this] { Action("acHiddenDifferentAmp")->setText(orva::ToQ(FTable->ToggleAmplitude())); });
  // The table is given the caption shown now and returns the one to show next. SetMaximized
  // changes the same caption from outside, which keeps the next click in step with the module.
  on("acMaximize", [this] {
    QAction* action = Action("acMaximize");
    action->setText(orva::ToQ(FTable->Maximize(orva::FromQ(action->text()))));
  });
  on("acSumQty", [this] { ShowSumOfSelected(); });
  on("acLocateToMXTA", [&t] { t.LocateInModellingProgram(true); });
  on("acLocateToMXTB", [&t] { t.LocateInModellingProgram(false); });
  on("acTreeViewExpandAll", [this] {
    FTable->TreeExpandAll();
    FTree->expandAll();
  });
  on("acTreeViewCollapseAll", [this] {
    FTable->TreeCollapseAll();
    FTree->collapseAll();
  });

  connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Over the title and filter rows no row is picked: the row commands would act on the row
    // selected before.
    const std::int32_t row = FGrid->MouseCoord(at.x(), at.y()).Y;
    // With two fixed rows, rows 0 and 1 open no menu. A negative row, which is no row of the grid,
    // still does.
    if (row >= 0 && row < FGrid->FixedRows()) return;
    FGridMenu->popup(FGrid->viewport()->mapToGlobal(at));
  });
  connect(FTree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FTreeMenu->popup(FTree->viewport()->mapToGlobal(at)); });
  // itemClicked comes from the mouse only, so selecting a node in ShowTree does not come back here
  // as a command.
  connect(FTree, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { TreeItemClicked(item); });
  // clicked is used instead of toggled because ShowPanels calls setChecked: that emits toggled but
  // not clicked, so showing the table's state does not start the command again.
  connect(FShowRoomQty, &QCheckBox::clicked, this, [this](bool checked) {
    TVPQEntReportQtyTable::RunCommand([&] { FTable->ShowRoomQtyClicked(checked); });
  });
  ShowTree();
  ShowPanels();
}

// The hooks for the module read OnReloadEntries, OnMaximize, OnRestoreState and OnSetQtyChoice
// when they are called, not now. The module can thus set or clear them after construction, and an
// unset one is skipped. The hooks capture this, which is valid because the frame owns the table
// that holds them.
TVPQEntReportQtyTable::THooks TVPQEntReportQtyGridFrame::MakeHooks() {
  TVPQEntReportQtyTable::THooks hooks;
  hooks.TreeChanged = [this] { ShowTree(); };
  hooks.PanelsChanged = [this] { ShowPanels(); };
  hooks.EditQtyFilter = [](results::TVPQQtyDiffFilterParams& params, const std::string& name) {
    return TVPQFilterForm::Execute(0, name, params) == 1;
  };
  hooks.EditMemo = [](std::string& text) {
    return grids::TMemoDialog::EditMemo("备注", text, false);
  };
  hooks.EditAttachment = [this](std::string& reference) {
    return FProject ? TVPQAttachfrm::Execute(*FProject, reference) : false;
  };
  // Hands the form the quantities of each type in the provider, with typeName naming the current
  // one. The result is true only when the form is accepted; the project is marked modified through
  // the callback given to the form.
  hooks.SelectQuantities = [this](const std::string& typeName, TProvider& provider) {
    if (!FProject) return false;
    TVPQEntTypeQtyList types;
    for (const auto& [name, group] : provider.Groups()) {
      TVPQEntTypeQtys type{name, {}};
      for (const auto* record : group->GetSortedRecords())
        type.Qtys.push_back({record->Rec.QtyName, record->Rec.QtyKey});
      types.push_back(std::move(type));
    }
    // The grid falls back to the installed defaults for a quantity without a stored choice;
    // the form ticks from the same defaults, or it would show every box empty and its OK
    // would hide every column.
    TVPQSelectQtyForm form(
        FProject->GetModel(), results::TVPQEntReportQtyGridSumDataProvider::InstalledDefaults(),
        std::move(types), 1, false, -1, typeName, [this] { FProject->SetModified(true); }, this);
    return form.exec() == QDialog::Accepted;
  };
  hooks.ExportToExcel = [this](const std::string& caption, const std::string& fileName) {
    const std::string suggested = report::ORVAPQExportGridToExcel::GetExcelFileName(
        report::ORVAPQExportGridToExcel::InFolderOf(
            FProject ? FProject->GetFileName() : std::string(), fileName));
    const std::string file = orva::FromQ(
        QFileDialog::getSaveFileName(this, QString(), orva::ToQ(suggested), "Excel (*.xlsx)"));
    // A cancelled dialog returns an empty name; that and a refused overwrite both end without
    // writing.
    if (file.empty() || !report::ORVAPQExportGridToExcel::ConfirmOverwrite(file)) return;
    report::ORVAPQExportGridToExcel::ExportGridToExcel(*FGrid, file, caption);
  };
  hooks.SumWindow = TVPQSumQtyFrm::Factory(this);
  hooks.ReloadEntries = [this](bool isBill) {
    if (OnReloadEntries) OnReloadEntries(isBill);
  };
  hooks.Maximize = [this](int which) {
    if (OnMaximize) OnMaximize(which);
  };
  hooks.RestoreState = [this](const results::TVPQUIStateMemento& memento) {
    if (OnRestoreState) OnRestoreState(memento);
  };
  hooks.SetQtyChoice = [this](int choice) {
    if (OnSetQtyChoice) OnSetQtyChoice(choice);
  };
  return hooks;
}

// Rebuilds the whole tree from the table and selects the table's current node again. Each item
// stores its position as a point: (1, -1) is the second kind itself, (1, 2) the third type below
// it. TreeItemClicked reads the point back, so both have to use the same form.
void TVPQEntReportQtyGridFrame::ShowTree() {
  if (!FTree || !FTable) return;
  // Clicks are ignored while items are being replaced, since a position could then belong to the
  // old tree.
  FShowingTree = true;
  FTree->clear();
  const auto& tree = FTable->Tree();
  const TVPQTreePos selected = FTable->SelectedNode();
  for (int g = 0; g < static_cast<int>(tree.size()); ++g) {
    auto* root = new QTreeWidgetItem(FTree, {orva::ToQ(tree[g].Name)});
    root->setIcon(0, QIcon(VPQCommon::ProgramGlyph("RegionIcon")));
    root->setData(0, Qt::UserRole, QPoint(g, -1));
    for (int t = 0; t < static_cast<int>(tree[g].Types.size()); ++t) {
      auto* item = new QTreeWidgetItem(root, {orva::ToQ(tree[g].Types[t].Text)});
      if (!tree[g].Types[t].ImageName.empty())
        item->setIcon(0, QIcon(VPQCommon::ProgramGlyph(tree[g].Types[t].ImageName)));
      item->setData(0, Qt::UserRole, QPoint(g, t));
      if (selected == TVPQTreePos{g, t}) FTree->setCurrentItem(item);
    }
    if (selected == TVPQTreePos{g, -1}) FTree->setCurrentItem(root);
  }
  FTree->expandAll();
  FShowingTree = false;
}

// The stored point becomes the node position: x is the kind and y the type, with -1 for a click on
// the kind itself.
void TVPQEntReportQtyGridFrame::TreeItemClicked(QTreeWidgetItem* item) {
  if (!item || FShowingTree) return;
  const QPoint pos = item->data(0, Qt::UserRole).toPoint();
  TVPQEntReportQtyTable::RunCommand([&] { FTable->ClickNode({pos.x(), pos.y()}); });
}

// Copies the table's panel state into the widgets and decides nothing itself, so it can be called
// at any time after a change. FinishVisible is read with the index of the action and needs an
// entry for each one.
void TVPQEntReportQtyGridFrame::ShowPanels() {
  if (!FTable || !FBar) return;
  const TVPQFinishPanels& panels = FTable->Panels();
  FShowRoomQty->setVisible(panels.ShowRoomQtyVisible);
  FShowRoomQty->setChecked(panels.ShowRoomQtyChecked);
  FQtyPanel->setVisible(panels.QtyVisible);
  if (panels.QtyLeft) FQtyPanel->setFixedWidth(140);
  FFinishBar->setVisible(panels.ToolBarVisible);
  for (std::size_t i = 0; i < FFinishActions.size(); ++i) {
    FFinishActions[i]->setVisible(panels.FinishVisible[i]);
    // The finish element types follow the button order from 33 on: type 35 ticks index 2, the
    // third button, and a type outside the range ticks none.
    FFinishActions[i]->setChecked(FTable->GetFinishElementType() == 33 + static_cast<int>(i));
  }
  FBar->setVisible(panels.BarVisible());
}

// The export switches the table's current type and group through the adapter, so this works on the
// live grid and not on a copy. When the export reports success the grid is refreshed.
void TVPQEntReportQtyGridFrame::BatchExport(const report::TVPQTickedNames& selection,
                                            report::IVPQBatchProgress& progress,
                                            report::TVPQAskFileName askFileName) {
  // An asker gets the suggested name, replaces it with the chosen path and returns false to stop.
  // The default does so for a cancelled dialog and for a refused overwrite.
  if (!askFileName)
    askFileName = [this](std::string& fileName) {
      fileName = orva::FromQ(QFileDialog::getSaveFileName(
          this, QString(),
          orva::ToQ(report::ORVAPQExportGridToExcel::GetExcelFileName(
              report::ORVAPQExportGridToExcel::InFolderOf(
                  FProject ? FProject->GetFileName() : std::string(), fileName))),
          "Excel (*.xlsx)"));
      return !fileName.empty() && report::ORVAPQExportGridToExcel::ConfirmOverwrite(fileName);
    };
  const auto& context = FTable->Context();
  const std::string name = VPQCommon::GetExportFileName(FTable->IsBill(), false, context.WorkMode,
                                                        context.CompareFileName);
  TBatchFrame frame(*FTable, *FGrid);
  FGrid->BeginUpdate();
  // Ends the update on every way out, an exception included, so the grid cannot stay locked. The
  // refresh below still runs inside the update.
  struct TEnd {
    grids::TMirokViewGrid* Grid;
    ~TEnd() { Grid->EndUpdate(); }
  } end{FGrid};
  // Sorting and filtering are handed over as callbacks, because they have to be applied to the
  // rows of each type the export builds and not once beforehand.
  if (report::VPQExportToExcelOperator::ExportEntTypes(
          frame, selection, name, [this] { FTable->ApplySort(); },
          [this] { FTable->ApplyFilters(); }, askFileName, progress))
    FTable->RefreshGrid(-1);
}

// The result tells only whether a choice was made: after an accepted choice it is true even if the
// file dialog is then cancelled. The ticks are written into settings, which the caller can keep
// for the next time.
bool TVPQEntReportQtyGridFrame::ChooseAndExportBatch(report::TVPQTickedNames& settings) {
  {
    // This adapter serves the choice only and is gone before BatchExport makes its own from the
    // tree as it is then.
    TBatchFrame frame(*FTable, *FGrid);
    if (!report::gui::VPQSetBatchExportFrm::ChooseEntTypes(frame, settings, this)) return false;
  }
  report::gui::TVPQBatchProgressWindow progress;
  BatchExport(settings, progress, [this](std::string& fileName) {
    // The dialog starts in the comparison's folder.
    fileName = report::ORVAPQExportGridToExcel::InFolderOf(
        FProject ? FProject->GetFileName() : std::string(), fileName);
    return report::ORVAPQExportGridToExcel::AskSaveFileName(fileName, this);
  });
  return true;
}

// A finish type set by the module passes no button, so the ticks and panels have to be brought up
// to date here.
void TVPQEntReportQtyGridFrame::SetFinishType(int index) {
  FTable->SetFinishType(index);
  ShowPanels();
}

// An empty list gives true: all_of then never calls the predicate, so front() is not read.
bool TVPQEntReportQtyGridFrame::IsOnlyOneEntType(const std::vector<TVPQPickedEDO>& edos) {
  return std::all_of(edos.begin(), edos.end(),
                     [&](const auto& e) { return e.EntTypeID == edos.front().EntTypeID; });
}

void TVPQEntReportQtyGridFrame::WMLocateBusy(std::int32_t wParam) {
  setup::TORVAPQInterprocessCommunication::HandlePeerBusy(wParam);
}

// Safe to call repeatedly: Contains keeps the handler from being added twice, which would reload
// the table twice for one undo. StopUndoListening builds an equal handler from the same object and
// method to find it again.
void TVPQEntReportQtyGridFrame::StartUndoListening() {
  if (!FProject) return;
  auto events = FProject->GetUndoEndEvents();
  const auto handler = orva::ORVAMethod(this, &TVPQEntReportQtyGridFrame::UndoEnded);
  if (events && !events->Contains(handler)) events->Add(handler);
}

void TVPQEntReportQtyGridFrame::StopUndoListening() {
  if (!FProject) return;
  auto events = FProject->GetUndoEndEvents();
  const auto handler = orva::ORVAMethod(this, &TVPQEntReportQtyGridFrame::UndoEnded);
  if (events && events->Contains(handler)) events->Remove(handler);
}

// The table does the reload; its ReloadEntries hook leads to OnReloadEntries, where the module
// table restores the pool's records.
void TVPQEntReportQtyGridFrame::UndoEnded(void*) {
  FTable->ReloadAfterUndo();
}

// The search mode is not used: this table searches by text, side and whole match alone.
void TVPQEntReportQtyGridFrame::Find(const std::string& text, bool sideA, TVPQSearchMode,
                                     bool wholeMatch, std::vector<std::string>& keys,
                                     TVPQFoundRows& hits) {
  FTable->Find(text, sideA, wholeMatch, keys, hits);
}

bool TVPQEntReportQtyGridFrame::GoToFound(std::int32_t col, int hitIndex, bool,
                                          const std::vector<std::string>& keys) {
  return FTable->GoToFound(col, hitIndex, keys);
}

// Places the window two thirds across the frame. The division comes first, so a width of 1000
// gives 333 * 2 = 666 added to x.
void TVPQEntReportQtyGridFrame::ShowSumOfSelected() {
  FTable->ShowSumOfSelected(x() + width() / 3 * 2, y());
}

// A hidden or disabled grid is left alone, for instance while another tab is in front.
void TVPQEntReportQtyGridFrame::FocusGrid() {
  if (FGrid->isVisible() && FGrid->isEnabled()) FGrid->setFocus();
}

// Changes only the caption and does not call OnMaximize, so the module can report its state
// without starting another change.
void TVPQEntReportQtyGridFrame::SetMaximized(bool value) {
  Action("acMaximize")->setText(orva::ToQ(MaximizeCaption(value)));
}

// Has to be matched by EndUpdate, as both calls go straight to the grid.
void TVPQEntReportQtyGridFrame::BeginUpdate() {
  FGrid->BeginUpdate();
}
void TVPQEntReportQtyGridFrame::EndUpdate() {
  FGrid->EndUpdate();
}

}  // namespace vpq
