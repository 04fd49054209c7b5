/*
 * Builds the summary page, with a tree of summary tables on the left and a grid with a hint line
 * on the right, around a table object that does the actual work. The constructor gives that object
 * its data sources from the comparison's pool and hooks for dialogs and change notices. Tree
 * clicks and actions call the table, and Sync then copies the table's state back to the tree, the
 * hint and the menu. The batch export drives the same table and grid through a small adapter, so
 * it too ends with Sync.
 */
#include "ui/results/gui/sum_ent_type_frame.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "compare/compare_data_pool.h"
#include "compare/record_reset.h"
#include "compare/report_rules.h"
#include "compare/results/element_provider.h"
#include "compare/results/result_store.h"
#include "compare/results/sum_provider.h"
#include "compare/vpq_project.h"
#include "framework/base_project.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/qt_text.h"
#include "report/grid_excel_export.h"
#include "report/gui/batch_export_form.h"
#include "report/gui/excel_dialogs.h"
#include "ui/results/gui/pool_element_provider.h"
#include "ui/results/gui/result_frame_support.h"
#include "ui/results/gui/select_qty_form.h"
#include "ui/results/mark_color.h"

namespace vpq {

namespace {

// Name is both the object name and the key in FActions. Run is a plain function pointer, which the
// lambdas below fit because they capture nothing; null means that CreateActions connects no
// handler.
struct TActionDef {
  const char* Name;
  const char* Caption;
  void (*Run)(TVPQSumEntTypeQtyTable&);
};

// CreateActions makes one action from each row and fetches several of them by name for the menu,
// so a name changed here must be changed there and in Sync as well.
const TActionDef kActions[] = {
    {"acSelectQty", "选择工程量", [](TVPQSumEntTypeQtyTable& t) { t.SelectQuantities(); }},
    {"acSortAsc", "正向排序", [](TVPQSumEntTypeQtyTable& t) { t.SortAsc(); }},
    {"acSortDesc", "逆向排序", [](TVPQSumEntTypeQtyTable& t) { t.SortDesc(); }},
    {"acCancelSort", "取消量差排序", [](TVPQSumEntTypeQtyTable& t) { t.CancelSort(); }},
    {"acMarkYellow", "标记为黄色", [](TVPQSumEntTypeQtyTable& t) { t.SetMark(kMarkYellow); }},
    {"acMarkGreen", "标记为绿色", [](TVPQSumEntTypeQtyTable& t) { t.SetMark(kMarkGreen); }},
    {"acMarkBlue", "标记为蓝色", [](TVPQSumEntTypeQtyTable& t) { t.SetMark(kMarkBlue); }},
    {"acCancelMark", "取消标记", [](TVPQSumEntTypeQtyTable& t) { t.SetMark(kMarkNone); }},
    {"acTreeViewExpandAll", "全部展开", nullptr},
    {"acTreeViewCollapseAll", "全部折叠", nullptr},
    {"acMaximize", "最大化", [](TVPQSumEntTypeQtyTable& t) { t.Maximize(); }},
    {"acEntHiddenDiffAmp", kCaptionHideAmplitude,
     [](TVPQSumEntTypeQtyTable& t) { t.ToggleAmplitude(); }},
    {"acDiffAmpSortDesc", "acDiffAmpSortDesc", [](TVPQSumEntTypeQtyTable& t) { t.AmpSortDesc(); }},
    {"acDiffAmpSortAsc", "acDiffAmpSortAsc", [](TVPQSumEntTypeQtyTable& t) { t.AmpSortAsc(); }},
    {"acDiffAmpCancelSort", "acDiffAmpCancelSort",
     [](TVPQSumEntTypeQtyTable& t) { t.AmpCancelSort(); }},
};

}  // namespace

// The store is made from the dereferenced project, so project must not be null.
TVPQSumEntTypeQtyGridFrame::TVPQSumEntTypeQtyGridFrame(
    QWidget* parent, std::shared_ptr<orva::IORVABaseProject> project)
    : FProject(std::move(project)),
      FStore(std::make_unique<TVPQResultStore>(TVPQResultStore::ForProject(*FProject))) {
  FWidget = new QWidget(parent);
  FWidget->setObjectName("VPQSumEntTypeQtyGridFrame");
  auto* layout = new QHBoxLayout(FWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Horizontal, FWidget);
  split->setObjectName("spl1");
  layout->addWidget(split);
  FTree = new QTreeWidget(split);
  FTree->setObjectName("tvSumType");
  FTree->setHeaderHidden(true);
  FTree->setIndentation(19);
  // The items follow the order of kSumTableNodes, so a top-level index is also the table's node
  // number. The click handler, Sync and the batch export rely on that.
  for (const auto& node : kSumTableNodes) new QTreeWidgetItem(FTree, {orva::ToQ(node.Caption)});
  auto* gridPanel = new QWidget(split);
  gridPanel->setObjectName("pnlGrid");
  auto* gridLayout = new QVBoxLayout(gridPanel);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  FGrid = new grids::TMirokViewGrid(gridPanel);
  FGrid->setObjectName("gvgEntReportQty");
  gridLayout->addWidget(FGrid, 1);
  auto* hintPanel = new QWidget(gridPanel);
  hintPanel->setObjectName("pnlHint");
  hintPanel->setFixedHeight(32);
  auto* hintLayout = new QHBoxLayout(hintPanel);
  hintLayout->setContentsMargins(16, 0, 0, 0);
  FHint = new QLabel(hintPanel);
  FHint->setObjectName("lblHint");
  hintLayout->addWidget(FHint);
  gridLayout->addWidget(hintPanel);
  split->setSizes({136, 900});
  // Only the grid side has a stretch factor, so extra window width goes to the grid and not to the
  // tree.
  split->setStretchFactor(1, 1);

  auto images = std::make_shared<VPQResultFrame::TGridImages>(*FGrid);
  // The callbacks below hold this reference for as long as FTable keeps them, so the pool must
  // outlive the table.
  TVPQCompareDataPool& pool = VPQResultFrame::PoolOf(FProject.get());
  TVPQSumEntTypeQtyTable::TSources sources;
  // The return type is written out because a lambda would otherwise return the provider by value
  // instead of the pool's own one.
  sources.Summary = [&pool](bool isBill) -> results::TVPQEntReportQtyGridSumDataProvider& {
    return pool.SumProvider(isBill);
  };
  sources.Source = [&pool](bool isBill) {
    return VPQResultFrame::ElementProviderOf(pool.EntProvider(isBill));
  };
  sources.ResetRecords = [&pool](bool isBill) {
    TVPQInitRecord::ResetEntTypeRecords(pool, isBill);
  };
  TVPQSumEntTypeQtyTable::THooks hooks;
  // Called before the next two hooks are assigned, so that the frame's own Changed and
  // SelectQuantities are the ones that stand.
  VPQResultFrame::SetDialogHooks(hooks, FWidget, *FGrid, FProject, images);
  hooks.Changed = [this] { Sync(); };
  hooks.SelectQuantities = [this, &pool](std::int32_t tableCode, bool isBill) {
    const auto* source = VPQResultFrame::ElementProviderOf(pool.EntProvider(isBill));
    // Without an element provider there is nothing to list, and the table gets the same answer as
    // when the user cancels.
    if (source == nullptr) return false;
    // The element types of the comparison with their quantities, as the source lists them.
    TVPQEntTypeQtyList types;
    for (const auto& [name, group] : source->Groups()) {
      TVPQEntTypeQtys& type = types.emplace_back();
      type.TypeName = name;
      for (const auto& record : group->Records)
        type.Qtys.push_back({record->Rec.QtyName, record->Rec.QtyKey});
    }
    // The grid falls back to the installed defaults for a quantity without a stored choice;
    // the form ticks from the same defaults, or it would show every box empty and its OK
    // would hide every column.
    TVPQSelectQtyForm form(
        pool.GetModel(), results::TVPQEntReportQtyGridSumDataProvider::InstalledDefaults(),
        std::move(types), 0, false, tableCode, "", [this] { FProject->SetModified(true); },
        FWidget);
    // True only for OK, so the table can tell confirmed choices from a cancelled dialog.
    return form.exec() == QDialog::Accepted;
  };
  // Norm quantities only where the comparison has no bill quantities.
  FTable = std::make_unique<TVPQSumEntTypeQtyTable>(std::move(sources), pool.GetWorkMode() != 1,
                                                    *FStore, *FGrid, FProject->GetUndoEndEvents(),
                                                    FProject->GetFileName(), std::move(hooks));
  // itemClicked comes from the mouse only. When Sync sets the current item from code, the table is
  // not selected a second time.
  QObject::connect(FTree, &QTreeWidget::itemClicked, FWidget, [this](QTreeWidgetItem* item) {
    FTable->SelectNode(FTree->indexOfTopLevelItem(item), false, true);
  });
  // The actions must exist before the first Sync, which sets their visibility and text.
  CreateActions();
  Sync();
}

namespace {

// The summary as the batch export walks it: the six summary tables on the top level; a
// table's group is its tree node.
class TSumBatchFrame : public report::IVPQBatchExportFrame {
 public:
  TSumBatchFrame(TVPQSumEntTypeQtyTable& table, grids::TMirokViewGrid& grid)
      : FTable(table), FGrid(grid) {}
  grids::TGridControlCore& Grid() override { return FGrid; }
  std::int32_t NodeCount() const override {
    return static_cast<std::int32_t>(std::size(kSumTableNodes));
  }
  std::string NodeText(std::int32_t node) const override { return kSumTableNodes[node].Caption; }
  std::int32_t NodeLevel(std::int32_t) const override { return 0; }
  // The address of the array entry serves as the table's identity. The array stays in place while
  // the program runs, so addresses can be stored and compared.
  report::TVPQGroupRef NodeGroup(std::int32_t node) const override { return &kSumTableNodes[node]; }
  report::TVPQGroupRef CurrentGroup() const override {
    // A negative node means that no table is chosen yet, which the export sees as a null group.
    return FTable.CurrentNode() >= 0 ? &kSumTableNodes[FTable.CurrentNode()] : nullptr;
  }
  // Choosing a table builds its rows as a click on its node does (filters and sort kept).
  void SetCurrentGroup(report::TVPQGroupRef group) override {
    // A group that is not an address from this array, null included, matches nothing and leaves
    // the current table as it is.
    for (std::int32_t node = 0; node < NodeCount(); ++node)
      if (group == &kSumTableNodes[node]) FTable.SelectNode(node, true, true);
  }
  std::string CurrentTableName() const override { return FTable.CurrentTable(); }
  // Does nothing because the table name follows from the chosen node; the export changes tables
  // through SetCurrentGroup.
  void SetCurrentTableName(const std::string&) override {}
  bool HasGridModel() const override {
    // Needs a chosen table and at least one row below the fixed ones: with 2 fixed rows, 2 rows in
    // total give false and 3 give true.
    return FTable.CurrentNode() >= 0 && FGrid.RowCount() > FGrid.FixedRows();
  }
  // SelectNode has already built the rows, so this and the next step are empty, and the function
  // passed in is not called.
  void RebuildRows(const std::function<void()>&) override {}
  void BuildEntTypeRows(const std::string&) override {}
  std::vector<report::TVPQEntTypeEntry> EntTypes() const override { return {}; }
  void SetGridHandlersAttached(bool) override {}
  void LayoutGrid() override {}
  void RedrawGrid() override { FGrid.Repaint(); }

 private:
  TVPQSumEntTypeQtyTable& FTable;
  grids::TMirokViewGrid& FGrid;
};

}  // namespace

// The interactive export: the user ticks tables into settings, and cancelling that dialog ends
// here with nothing exported. The rest is left to the overload below, with a progress window and a
// save dialog.
void TVPQSumEntTypeQtyGridFrame::ExportBatch(std::map<std::string, bool>& settings) {
  TSumBatchFrame frame(*FTable, *FGrid);
  if (!report::gui::VPQSetBatchExportFrm::ChooseSumTables(frame, settings, FWidget)) return;
  report::gui::TVPQBatchProgressWindow progress;
  ExportBatch(settings, progress, [this](std::string& fileName) {
    // The dialog starts in the comparison's folder.
    fileName = report::ORVAPQExportGridToExcel::InFolderOf(
        FProject ? FProject->GetFileName() : std::string(), fileName);
    return report::ORVAPQExportGridToExcel::AskSaveFileName(fileName, FWidget);
  });
}

// Opens no dialog itself; progress and the file name come from the caller, so it can also run
// without user input. The result is what the exporter reports.
bool TVPQSumEntTypeQtyGridFrame::ExportBatch(const report::TVPQTickedNames& settings,
                                             report::IVPQBatchProgress& progress,
                                             const report::TVPQAskFileName& askFileName) {
  // With a project of another class, or without a pool, the default file name is worked out with
  // work mode 0.
  auto* comparison = dynamic_cast<TVPQProject*>(FProject.get());
  TVPQCompareDataPool* pool = comparison ? comparison->GetCompareDataPool() : nullptr;
  const std::string name =
      VPQCommon::GetExportFileName(FTable->IsBillQty(), true, pool ? pool->GetWorkMode() : 0,
                                   FProject ? FProject->GetFileName() : std::string());
  TSumBatchFrame frame(*FTable, *FGrid);
  const bool done = report::VPQExportToExcelOperator::ExportSumTables(frame, settings, name, {},
                                                                      askFileName, progress);
  // The adapter drives the live table, so the export can leave another table chosen than the one
  // the tree shows.
  Sync();
  return done;
}

TVPQSumEntTypeQtyGridFrame::~TVPQSumEntTypeQtyGridFrame() {
  // The grid belongs to the widget tree and can live longer than the table, so it lets go of its
  // source before the table is destroyed.
  if (FGrid) FGrid->SetSource(nullptr);
  FTable.reset();
}

void TVPQSumEntTypeQtyGridFrame::EndReload() {
  FTable->EndReload();
  Sync();
}

void TVPQSumEntTypeQtyGridFrame::CreateActions() {
  std::vector<QAction*> list;
  for (const auto& def : kActions) {
    auto* action = new QAction(orva::ToQ(def.Caption), FWidget);
    action->setObjectName(def.Name);
    // The function pointer is copied into the handler. Sync follows each command because a sort or
    // the amplitude switch can change the hint, the captions and which items are offered.
    if (const auto run = def.Run)
      QObject::connect(action, &QAction::triggered, FWidget, [this, run] {
        run(*FTable);
        Sync();
      });
    FActions[def.Name] = action;
    list.push_back(action);
  }
  // Without the icons module the actions simply have no images.
  if (const auto* icons = orva::ORVAIconsDM::IconsModule()) icons->AssignActionImages(list);
  FMenu = new QMenu(FWidget);
  FMenu->setObjectName("pmEntReport");
  // at() throws for a name that kActions does not have, so a mismatch shows as soon as the frame
  // is built.
  for (const char* name : {"acMarkYellow", "acMarkGreen", "acMarkBlue", "acCancelMark"})
    FMenu->addAction(FActions.at(name));
  FMenuSeparator = FMenu->addSeparator();
  // A separate item with a caption of its own that only triggers acCancelSort, so both take the
  // same path through the table.
  QAction* cancel = FMenu->addAction(orva::ToQ("取消排序"));
  cancel->setObjectName("miCancelSort");
  QObject::connect(cancel, &QAction::triggered, FActions.at("acCancelSort"), &QAction::trigger);
  // Registered under its own name so that Sync can find it and hide it.
  FActions["miCancelSort"] = cancel;
  FMenu->addAction(FActions.at("acEntHiddenDiffAmp"));
  // The state is read again just before the menu opens, so a change that no hook reported still
  // shows correctly.
  QObject::connect(FMenu, &QMenu::aboutToShow, FWidget, [this] { Sync(); });
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in viewport coordinates, so it is mapped through the viewport and not
  // through the grid.
  QObject::connect(FGrid, &QWidget::customContextMenuRequested, FWidget,
                   [this](const QPoint& pos) { FMenu->popup(FGrid->viewport()->mapToGlobal(pos)); });
}

// An unknown name gives null, which lets Sync run before CreateActions has filled the map.
QAction* TVPQSumEntTypeQtyGridFrame::Action(const std::string& name) const {
  const auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

void TVPQSumEntTypeQtyGridFrame::Sync() {
  // The Changed hook is handed over before FTable is assigned, so a change reported while the
  // table is still being constructed must end here.
  if (!FTable) return;
  const int node = FTable->CurrentNode();
  // With no table chosen the node is negative, and the tree keeps its current item.
  if (node >= 0 && node < FTree->topLevelItemCount())
    FTree->setCurrentItem(FTree->topLevelItem(node));
  FHint->setText(orva::ToQ(FTable->Hint()));
  // The separator, the menu item and the action appear and disappear together, so the menu never
  // shows a separator with nothing to cancel below it.
  const bool offered = FTable->CancelSortOffered();
  if (FMenuSeparator != nullptr) FMenuSeparator->setVisible(offered);
  if (auto* a = Action("miCancelSort")) a->setVisible(offered);
  if (auto* a = Action("acCancelSort")) a->setVisible(offered);
  if (auto* a = Action("acEntHiddenDiffAmp")) a->setText(orva::ToQ(FTable->AmplitudeCaption()));
}

}  // namespace vpq
