/*
 * Shows one element type's calculation rules from two compared projects side by side, with a
 * second view for just the differing ones. A tree node and a bill/norm tab choose the data:
 * NodeChosen stores the node's text and type ID, LoadRules reads both sides, pairs the rules and
 * files the results in FLists under a text/type/tab key. The grids hold no rows themselves;
 * TRuleCells passes their questions to CellValue and CellAttribute, which look up the current key.
 * CompareAllNodes must fill the lists before FilterTreeToDifferences reads them, and
 * FNeedsFullCompare records when that is due.
 */
#include "ui/results/gui/calc_rule_frame.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "compare/bid_modes.h"
#include "compare/report_rules.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/base_project.h"
#include "framework/gui/progress_form.h"
#include "framework/gui/qt_text.h"
#include "framework/sys_model_manager.h"
#include "projects/takeoff_project.h"
#include "report/grid_excel_export.h"
#include "ui/grids/cell_source.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/result_frame_support.h"
#include "ui/setup/locate_protocol.h"

namespace vpq {

namespace {

// Widths and titles are indexed by grid column 0 to 3. BuildControls loops over four columns and
// CellValue rejects columns above 3, so a further column means changing both arrays and both
// methods.
constexpr int kRuleWidths[] = {25, 215, 400, 400};
const char* const kRuleTitles[] = {"", "规则描述", "审核工程", "送审工程"};
// The low byte is red, so this is red 255, green 255, blue 128.
const grids::TColor kRuleYellow = 0x0080FFFF;
// Tree item data under this role is the element type ID. Group nodes store -1 here, so code that
// needs a real type checks for a parent node as well.
constexpr int kTypeRole = Qt::UserRole;
// Indexes into FLists.
constexpr int kAudit = 0, kSubmit = 1, kDiff = 2;

// Answers a grid's cell questions from the frame. There is one instance per grid, and FDiff tells
// the frame which of its lists the question is about. It keeps a plain reference to the frame, so
// it must not be asked after the frame is gone.
class TRuleCells : public grids::IGridCellSource {
 public:
  TRuleCells(const TVPQCalcRuleCompareResultFrm& frame, bool diff) : FFrame(frame), FDiff(diff) {}
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    return FFrame.CellValue(FDiff, col, row);
  }
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override {
    FFrame.CellAttribute(FDiff, col, row, asked, info);
  }
  grids::TEditStyle QueryEditStyle(std::int32_t, std::int32_t) override {
    return grids::TEditStyle::esNone;
  }
  bool IsReadOnlyCell(std::int32_t, std::int32_t) override { return true; }

 private:
  const TVPQCalcRuleCompareResultFrm& FFrame;
  bool FDiff;
};

// Every node of the tree in index order (a group, then its types).
std::vector<QTreeWidgetItem*> AllNodes(QTreeWidget& tree) {
  // The result is a snapshot of pointers, so a caller can delete nodes or change the selection
  // while it walks the vector, which a live tree iterator would not survive.
  std::vector<QTreeWidgetItem*> nodes;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) nodes.push_back(*it);
  return nodes;
}

// Lets the Excel export walk the tree by index. The node pointers are taken once in the
// constructor, so an instance is valid just until the tree is rebuilt or filtered; Export makes a
// new one after each such step.
class TTreeNodes : public report::IORVAGridNodes {
 public:
  TTreeNodes(QTreeWidget& tree, std::function<void()> chosen)
      : FTree(tree), FNodes(AllNodes(tree)), FChosen(std::move(chosen)) {}
  std::int32_t NodeCount() const override { return static_cast<std::int32_t>(FNodes.size()); }
  std::string NodeText(std::int32_t index) const override {
    return orva::FromQ(FNodes[static_cast<std::size_t>(index)]->text(0));
  }
  std::int32_t SelectedNode() const override {
    auto* current = FTree.currentItem();
    for (std::size_t i = 0; i < FNodes.size(); ++i)
      if (FNodes[i] == current) return static_cast<std::int32_t>(i);
    // Reached when nothing is selected or the selected item is not in the snapshot.
    return -1;
  }
  void SelectNode(std::int32_t index) override {
    FTree.setCurrentItem(FNodes[static_cast<std::size_t>(index)]);
    // Setting the current item does not emit itemClicked, so the callback loads the node's rules.
    // Without it the grid would still show the rules of the node before.
    FChosen();
  }
  void CollapseAll() override { FTree.collapseAll(); }

 private:
  QTreeWidget& FTree;
  std::vector<QTreeWidgetItem*> FNodes;
  std::function<void()> FChosen;
};

}  // namespace

// FProject is taken from the pointer before the pointer is moved into FBase. The members are
// declared in that order too; the other way round the cast would see an empty pointer.
TVPQCalcRuleCompareResultFrm::TVPQCalcRuleCompareResultFrm(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project)
    : TVPQResultModule(VPQResultFrame::NewFrame(owner, "VPQCalcRuleCompareResultFrm"),
                       kResultLayoutID),
      FProject(dynamic_cast<IVPQProject*>(project.get())),
      FBase(std::move(project)) {
  // The cell sources must exist before BuildControls, which hands their raw pointers to the grids.
  FCells = std::make_unique<TRuleCells>(*this, false);
  FDiffCells = std::make_unique<TRuleCells>(*this, true);
  auto modelA = VPQResultFrame::SideModelOf(FProject, true),
       modelB = VPQResultFrame::SideModelOf(FProject, false);
  // Stays 0 when a side has no model. The mode has to be known before BuildTabs, which chooses the
  // tabs by it.
  FBidMode = modelA && modelB ? GetBidMode(*modelA, *modelB) : 0;
  BuildControls(GetControl());
  BuildTabs();
  BuildTree();
  FShowDiff = false;
  FNeedsFullCompare = true;
  // BuildTree selects a first node but loads nothing, so its rules are loaded here.
  NodeChosen();
}

// The sources are members and are destroyed right after this body, while the grids are widgets
// under the frame. Detaching them first keeps a late repaint from asking a destroyed source.
TVPQCalcRuleCompareResultFrm::~TVPQCalcRuleCompareResultFrm() {
  if (FGrid) FGrid->SetSource(nullptr);
  if (FDiffGrid) FDiffGrid->SetSource(nullptr);
}

// Searches from the toolbar's parent, because the locate and expand actions belong to menus under
// the frame and not to the toolbar.
QAction* TVPQCalcRuleCompareResultFrm::Action(const char* name) const {
  for (QAction* action : FToolbar->parentWidget()->findChildren<QAction*>())
    if (action->objectName() == name) return action;
  return nullptr;
}

void TVPQCalcRuleCompareResultFrm::BuildControls(QWidget* frame) {
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FToolbar = new QToolBar(orva::ToQ("计算规则过滤"), frame);
  FToolbar->setObjectName("tbxtlbrCalcRule");
  auto* showAll = FToolbar->addAction(orva::ToQ("显示全部"));
  showAll->setObjectName("acShowAll");
  auto* showDiff = FToolbar->addAction(orva::ToQ("显示差异"));
  showDiff->setObjectName("acShowDiff");
  auto* locateMenu = new QMenu(frame);
  auto* locateA = locateMenu->addAction(orva::ToQ("定位到审核"));
  locateA->setObjectName("acLocateCalcRule");
  auto* locateB = locateMenu->addAction(orva::ToQ("定位到送审"));
  locateB->setObjectName("AcLocateCalcRuleB");
  auto* locate = new QToolButton(FToolbar);
  locate->setText(orva::ToQ("定位差异"));
  locate->setMenu(locateMenu);
  locate->setPopupMode(QToolButton::InstantPopup);
  FToolbar->addWidget(locate);
  layout->addWidget(FToolbar);

  auto* splitter = new QSplitter(Qt::Horizontal, frame);
  FTree = new QTreeWidget(splitter);
  FTree->setObjectName("tvElement");
  FTree->setHeaderHidden(true);
  FTree->setMinimumWidth(200);
  auto* right = new QWidget(splitter);
  auto* inRight = new QVBoxLayout(right);
  inRight->setContentsMargins(0, 0, 0, 0);
  FGrid = new grids::TMirokViewGrid(right);
  FGrid->setObjectName("gvgCalcRule");
  FDiffGrid = new grids::TMirokViewGrid(right);
  FDiffGrid->setObjectName("gvgDiffCalcRule");
  // Both grids get the same shape. One row is the header alone; LoadRules sets the real count.
  for (auto* grid : {FGrid, FDiffGrid}) {
    grid->SetColCount(4);
    grid->SetRowCount(1);
    grid->SetFixedRows(1);
    grid->SetFixedCols(1);
    for (int c = 0; c < 4; ++c) grid->SetColWidth(c, kRuleWidths[c]);
    inRight->addWidget(grid);
  }
  FGrid->SetSource(FCells.get());
  FDiffGrid->SetSource(FDiffCells.get());
  FDiffGrid->hide();
  auto* bottom = new QWidget(right);
  auto* row = new QHBoxLayout(bottom);
  row->setContentsMargins(0, 0, 0, 0);
  FTabs = new QTabBar(bottom);
  FTabs->setObjectName("tsBillOrNorm");
  FTabs->setShape(QTabBar::RoundedSouth);
  row->addWidget(FTabs);
  row->addStretch();
  FExport = new QPushButton(orva::ToQ("导出到Excel"), bottom);
  FExport->setObjectName("btnExportCalcRule");
  row->addWidget(FExport);
  inRight->addWidget(bottom);
  splitter->setSizes({200, 1000});
  layout->addWidget(splitter, 1);

  // The frame is the context object of these connections, so they end when the frame is destroyed.
  QObject::connect(showAll, &QAction::triggered, frame, [this] { ShowAll(); });
  QObject::connect(showDiff, &QAction::triggered, frame, [this] { ShowDiff(); });
  QObject::connect(locateA, &QAction::triggered, frame, [this] { Locate(true); });
  QObject::connect(locateB, &QAction::triggered, frame, [this] { Locate(false); });
  // This signal comes from the mouse alone. Code that selects a node calls NodeChosen itself.
  QObject::connect(FTree, &QTreeWidget::itemClicked, frame, [this] { NodeChosen(); });
  auto* expandMenu = new QMenu(frame);
  expandMenu->setObjectName("pmExpand");
  auto* expandAll = expandMenu->addAction(orva::ToQ("全部展开"));
  expandAll->setObjectName("acTreeViewExpandAll");
  auto* collapseAll = expandMenu->addAction(orva::ToQ("全部折叠"));
  collapseAll->setObjectName("acTreeViewCollapseAll");
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FTree, &QWidget::customContextMenuRequested, frame,
                   [this, expandMenu](const QPoint& at) {
                     expandMenu->popup(FTree->viewport()->mapToGlobal(at));
                   });
  QObject::connect(expandAll, &QAction::triggered, frame, [this] {
    FTree->expandAll();
    if (FTree->currentItem())
      FTree->scrollToItem(FTree->currentItem(), QAbstractItemView::PositionAtTop);
  });
  QObject::connect(collapseAll, &QAction::triggered, frame, [this] { FTree->collapseAll(); });
  // Changing the tab by hand leaves the difference view, since the filtered tree belongs to the
  // tab it was filtered for. CompareAllNodes and Export switch tabs with FBusy set to keep ShowAll
  // from running in the middle of their loops.
  QObject::connect(FTabs, &QTabBar::currentChanged, frame, [this](int) {
    if (!FBusy) ShowAll();
  });
  QObject::connect(FExport, &QPushButton::clicked, frame, [this] { Export(); });
}

void TVPQCalcRuleCompareResultFrm::BuildTabs() {
  // The first tab added becomes current and would emit currentChanged, which would run ShowAll
  // before the tree is filled.
  QSignalBlocker block(FTabs);
  // Mode 1 gets the bill tab alone, mode 2 the norm tab alone, and other modes both. In mode 2 the
  // norm tab therefore has index 0, which is why NormTab tests the mode before the index.
  if (FBidMode != 2) FTabs->addTab(orva::ToQ("清单"));
  if (FBidMode != 1) FTabs->addTab(orva::ToQ("定额"));
  FTabs->setCurrentIndex(0);
}

// Fills the tree from the system model: groups at the top, their types below, sub-types below
// those. Each call deletes the old items, so item pointers held from before are invalid
// afterwards. If the model or one of its two tables cannot be had, the tree stays empty.
void TVPQCalcRuleCompareResultFrm::BuildTree() {
  QSignalBlocker block(FTree);
  FTree->clear();
  std::shared_ptr<zeb::IZEBModel> sys;
  try {
    sys = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  } catch (const std::exception&) {
    return;  // no system model: an empty tree
  }
  auto groups = sys ? sys->FindTable("DB", "ElementGroup") : nullptr;
  auto details = sys ? sys->FindTable("DB", "ElementGroupDetail") : nullptr;
  if (!groups || !details) return;
  for (int g = 0; g < groups->Count(); ++g) {
    auto group = groups->Item(g);
    const std::int32_t groupID = group ? group->ID() : -1;
    // These group IDs get no node. The null test comes first because a missing group was given the
    // ID -1 above.
    if (!group || groupID == 0 || groupID == 12 || groupID == 13) continue;
    auto* node = new QTreeWidgetItem(FTree);
    node->setText(0, orva::ToQ(group->Field("Description")->GetAsString()));
    // Groups have no element type of their own.
    node->setData(0, kTypeRole, -1);
    if (const int icon = FIcons.AddIcon(FIcons.IconFolder() + "/RegionIcon.png"); icon >= 0)
      node->setIcon(0, FIcons.Icon(icon));
    for (int d = 0; d < details->Count(); ++d) {
      auto detail = details->Item(d);
      // The detail table is scanned in full for each group, and rows of other groups are passed
      // over.
      if (!detail || VPQResultFrame::IntField(*detail, "ElementGroupID") != groupID) continue;
      auto typeField = detail->Field("ElementTypeID");
      auto type = typeField ? typeField->RefRecord() : nullptr;
      if (!type || VPQResultFrame::IntField(*type, "ModelUsedFlag") == 2 || type->ID() == 99)
        continue;
      // A type without this field stays in the tree; it is left out just when the field exists and
      // is false.
      if (auto used = type->Field("MXTUsedFlag"); used && !used->GetAsBoolean()) continue;
      QTreeWidgetItem* typeNode = AddTypeNode(node, *type);
      // A type with sub-types lists them under it.
      if (type->HasChildren())
        if (auto children = type->Children())
          for (int c = 0; c < children->Count(); ++c)
            if (auto child = children->Item(c)) AddTypeNode(typeNode, *child);
    }
  }
  // Prefers the first type over its group, because a group carries the type ID -1 and so names no
  // element type to load rules for.
  if (FTree->topLevelItemCount() > 0) {
    QTreeWidgetItem* first = FTree->topLevelItem(0);
    first->setExpanded(true);
    FTree->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
  }
}

QTreeWidgetItem* TVPQCalcRuleCompareResultFrm::AddTypeNode(QTreeWidgetItem* parent,
                                                           const zeb::IZEBRecord& type) {
  auto* node = new QTreeWidgetItem(parent);
  node->setText(0, orva::ToQ(type.Field("Description")->GetAsString()));
  node->setData(0, kTypeRole, type.ID());
  // The stored image path is cut down to its file name and looked up in the icon folder. A
  // negative index from AddIcon leaves the node without an icon.
  if (auto image = type.Field("ImageFile"))
    if (const int icon =
            FIcons.AddIcon(FIcons.IconFolder() + "/" + base::ExtractFileName(image->GetAsString()));
        icon >= 0)
      node->setIcon(0, FIcons.Icon(icon));
  return node;
}

// In modes 3 to 5 the second tab holds the norm rules. Mode 0 has two tabs as well but answers
// false on both, and RuleDatabase returns no database for it anyway.
bool TVPQCalcRuleCompareResultFrm::NormTab() const {
  if (FBidMode == 2) return true;
  return FBidMode >= 3 && FBidMode <= 5 && FTabs->currentIndex() == 1;
}

std::shared_ptr<zeb::IZEBDatabase> TVPQCalcRuleCompareResultFrm::RuleDatabase(bool sideA) const {
  // Outside modes 1 to 5 neither side has a database, so LoadRules passes null databases down.
  if (FBidMode < 1 || FBidMode > 5) return nullptr;
  const bool norm = NormTab();
  // A side without norm rules shows none on the norm tab.
  if (norm && ((FBidMode == 4 && sideA) || (FBidMode == 5 && !sideA))) return nullptr;
  auto model = VPQResultFrame::SideModelOf(FProject, sideA);
  return model ? model->DatabaseByName(norm ? "NormCalcRule" : "BQCalcRule") : nullptr;
}

// Text "X" with type 5 on tab 1 gives "X[5][1]". The text is needed because group nodes share the
// type -1, and the tab because a type has separate bill and norm rules.
std::string TVPQCalcRuleCompareResultFrm::ListKey(const std::string& text, std::int32_t type,
                                                  int tab) const {
  return base::Format("%s[%d][%d]", {text, type, tab});
}

// Creates the list on first use. Map entries keep their address when others are added, so
// LoadRules can hold the pointers while it works. Without a node text there is no key and the
// result is null.
TVPQCalcRuleItemList* TVPQCalcRuleCompareResultFrm::List(int which, const std::string& key) {
  if (FNodeText.empty()) return nullptr;
  return &FLists[static_cast<std::size_t>(which)][key];
}

// Looks up without creating, since it runs for each painted cell. The main grid is served from the
// audit list alone, so that list has to supply the submit column too once PairRules has run.
const TVPQCalcRuleItemList* TVPQCalcRuleCompareResultFrm::CurrentList(bool diffGrid) const {
  if (FNodeText.empty()) return nullptr;
  const auto& lists = FLists[diffGrid ? kDiff : kAudit];
  auto it = lists.find(ListKey(FNodeText, FElementTypeID, FTabs->currentIndex()));
  return it == lists.end() ? nullptr : &it->second;
}

// Reads and compares both sides' rules for FNodeText and FElementTypeID on the current tab. Those
// two fields must be set first, which LoadNode does. With an empty node text it returns early and
// leaves the row counts alone.
void TVPQCalcRuleCompareResultFrm::LoadRules() {
  const std::string key = ListKey(FNodeText, FElementTypeID, FTabs->currentIndex());
  TVPQCalcRuleItemList* audit = List(kAudit, key);
  TVPQCalcRuleItemList* submit = List(kSubmit, key);
  TVPQCalcRuleItemList* diffs = List(kDiff, key);
  if (!audit || !submit || !diffs) return;
  auto dbA = RuleDatabase(true), dbB = RuleDatabase(false);
  auto codesA = VPQCalcRules::UsedCodes(dbA.get(), FElementTypeID);
  auto codesB = VPQCalcRules::UsedCodes(dbB.get(), FElementTypeID);
  VPQCalcRules::MergeCodeLists(codesA, codesB);
  audit->Clear();
  submit->Clear();
  // Each side's rules as the rule settings file of the tab lays them out.
  const std::string name =
      NormTab() ? "Config\\CalcRule\\NormCalcRule.GSF" : "Config\\CalcRule\\BQCalcRule.GSF";
  // Gives the message below a file name even if resolving the path is what throws.
  std::string file = name;
  try {
    file = grids::ResolveGridSettingFileName(name, base::GetExePath());
    ShowRules(FRuleGrids[0], file, dbA, codesA);
    ShowRules(FRuleGrids[1], file, dbB, codesB);
  } catch (const std::exception& e) {
    // Both sides are emptied even if just the second one failed. With one side filled, its rules
    // would be listed as lacking a partner, although the other side was merely not read.
    FRuleGrids[0].Clear();
    FRuleGrids[1].Clear();
    // Told once per file: the full comparison loads every type.
    if (FReportedFiles.insert(file).second)
      base::ShowPrompt(base::Format("计算规则的网格设置文件[%s]无法读取：%s", {file, e.what()}));
  }
  // Each side fills its own ID and text; -1 and an empty text stand for the side that has not been
  // matched. PairRules then works on the two lists, and the differences are collected after that.
  for (const auto& rule : FRuleGrids[0].Rules())
    audit->Add({rule.Description, rule.ID, -1, rule.Text, "", true});
  for (const auto& rule : FRuleGrids[1].Rules())
    submit->Add({rule.Description, -1, rule.ID, "", rule.Text, true});
  VPQCalcRules::PairRules(*audit, *submit);
  VPQCalcRules::CollectDiffs(*audit, *diffs);
  // Stored with the list so that DiffGroupsOfTab can filter without taking the key apart. IsBill
  // means tab index 0, which in mode 2 is the norm tab; DiffGroupsOfTab uses the same test, so the
  // two must change together.
  diffs->ElementTypeID = FElementTypeID;
  diffs->IsBill = FTabs->currentIndex() == 0;
  // One row more than the items, for the header: 12 rules give 13 rows.
  FGrid->SetRowCount(audit->Count() + 1);
  FDiffGrid->SetRowCount(diffs->Count() + 1);
}

// Loads one side's hidden grid with the filtered rows of the element type. A side without a
// database or table passes a null view instead of keeping the old one.
void TVPQCalcRuleCompareResultFrm::ShowRules(TVPQCalcRuleGrid& grid, const std::string& file,
                                             const std::shared_ptr<zeb::IZEBDatabase>& db,
                                             const std::vector<std::string>& codes) {
  auto table = db ? db->TableByName("InternalQtyCalcRule") : nullptr;
  grid.Show(file, table ? table->View("True",
                                      VPQCalcRules::RuleRowFilter(db.get(), FElementTypeID, codes))
                        : nullptr);
}

// Sets the node text and type ID that form the current list key, then loads. A top-level node gets
// type -1.
void TVPQCalcRuleCompareResultFrm::LoadNode(QTreeWidgetItem* node) {
  FNodeText = node ? orva::FromQ(node->text(0)) : std::string();
  FElementTypeID = node && node->parent() ? node->data(0, kTypeRole).toInt() : -1;
  LoadRules();
}

void TVPQCalcRuleCompareResultFrm::NodeChosen() {
  QTreeWidgetItem* node = FTree->currentItem();
  // With no node LoadRules would return before it sets the row counts, so the grids are cut down
  // to the header here.
  if (node == nullptr) {
    FNodeText.clear();
    FElementTypeID = -1;
    FGrid->SetRowCount(1);
    FDiffGrid->SetRowCount(1);
  } else {
    LoadNode(node);
  }
  RefreshGrids();
}

void TVPQCalcRuleCompareResultFrm::RefreshGrids() {
  FGrid->viewport()->update();
  FDiffGrid->viewport()->update();
}

// The first match in tree order wins when a type stands under several groups. Nodes without a
// parent are passed over, since their stored -1 is no type.
bool TVPQCalcRuleCompareResultFrm::SelectType(std::int32_t elementType) {
  for (QTreeWidgetItem* node : AllNodes(*FTree))
    if (node->parent() && node->data(0, kTypeRole).toInt() == elementType) {
      FTree->setCurrentItem(node);
      NodeChosen();
      return true;
    }
  return false;
}

// Returns to the full lists. ShowDiff deletes nodes from the tree, so coming from that view the
// tree has to be built anew; otherwise the selection stays as it is.
void TVPQCalcRuleCompareResultFrm::ShowAll() {
  if (FShowDiff) {
    // The tree comes back whole with the same type selected.
    QTreeWidgetItem* current = FTree->currentItem();
    // Copied before BuildTree, which deletes the current item.
    const bool typeNode = current && current->parent();
    const int data = current ? current->data(0, kTypeRole).toInt() : -1;
    const QString text = current ? current->text(0) : QString();
    BuildTree();
    // A type is matched by its ID, a group by its text because groups share the ID -1. The loop
    // goes on after a match, so a type listed under several groups ends up selected at the last
    // one.
    for (QTreeWidgetItem* node : AllNodes(*FTree))
      if ((node->parent() != nullptr) == typeNode && node->data(0, kTypeRole).toInt() == data &&
          (typeNode || node->text(0) == text)) {
        if (node->parent()) node->parent()->setExpanded(true);
        FTree->setCurrentItem(node);
        FTree->scrollToItem(node);
      }
  }
  NodeChosen();
  FShowDiff = false;
  FDiffGrid->hide();
  FGrid->show();
  RefreshGrids();
}

// Loads each node on each tab once, so that the difference lists of the nodes in the tree are
// filled. It leaves FNodeText and FElementTypeID at the last node, so callers finish with
// NodeChosen to return to the selected one.
void TVPQCalcRuleCompareResultFrm::CompareAllNodes(const char* text) {
  FBusy = true;
  const int shown = FTabs->currentIndex();
  const auto nodes = AllNodes(*FTree);
  const int count = static_cast<int>(nodes.size());
  orva::ORVAProgressFrm::ShowProgress(FTabs->count() * count, text);
  for (int t = 0; t < FTabs->count(); ++t) {
    FTabs->setCurrentIndex(t);
    for (int n = 0; n < count; ++n) {
      // Progress runs on across the tabs: with 30 nodes, node 5 of tab 1 is step 35 of 60.
      orva::ORVAProgressFrm::SetProgress(n + count * t, text);
      LoadNode(nodes[static_cast<std::size_t>(n)]);
    }
  }
  orva::ORVAProgressFrm::HideProgress();
  // Restored while FBusy is still set, or the tab signal would run ShowAll.
  FTabs->setCurrentIndex(shown);
  FBusy = false;
}

void TVPQCalcRuleCompareResultFrm::FilterTreeToDifferences() {
  const int tab = FTabs->currentIndex();
  const auto nodes = AllNodes(*FTree);
  // Goes backwards so that sub-types come before their type. By the time a type is tested its
  // child count shows what is left below it, and a deleted node has no children whose pointers are
  // still to be visited.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    QTreeWidgetItem* node = *it;
    if (!node->parent()) continue;
    const auto& diffs = FLists[kDiff];
    auto found =
        diffs.find(ListKey(orva::FromQ(node->text(0)), node->data(0, kTypeRole).toInt(), tab));
    // A type keeps its place while one of its sub-types differs.
    if ((found == diffs.end() || found->second.Count() == 0) && node->childCount() == 0)
      delete node;
  }
  // Groups go last, once their types are settled. Counting down keeps the remaining indexes valid
  // as items are taken out.
  for (int g = FTree->topLevelItemCount() - 1; g >= 0; --g)
    if (FTree->topLevelItem(g)->childCount() == 0) delete FTree->takeTopLevelItem(g);
  if (FTree->topLevelItemCount() > 0) {
    QTreeWidgetItem* first = FTree->topLevelItem(0);
    first->setExpanded(true);
    FTree->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
  }
}

// The order matters: the comparison fills the difference lists, the filter reads them, and
// NodeChosen loads whichever node the filter left selected. With an empty tree NodeChosen clears
// the grids.
void TVPQCalcRuleCompareResultFrm::ShowDiff() {
  if (FNeedsFullCompare) CompareAllNodes("正在过滤有差异的计算规则项");
  FilterTreeToDifferences();
  FNeedsFullCompare = false;
  FShowDiff = true;
  FDiffGrid->show();
  FGrid->hide();
  NodeChosen();
}

void TVPQCalcRuleCompareResultFrm::HandleMessage(int message, std::intptr_t, std::intptr_t) {
  if (message == kNoticeBeforeReload) {
    FGrid->setUpdatesEnabled(false);
    // The hidden grids let go of the sides' tables before the sides are read again.
    FRuleGrids[0].Clear();
    FRuleGrids[1].Clear();
  } else if (message == kNoticeFloorsChecked) {
    FGrid->setUpdatesEnabled(true);
    // Set before the view is repeated, so that ShowDiff compares the reloaded data and does not
    // rely on old lists.
    FNeedsFullCompare = true;
    if (FShowDiff)
      ShowDiff();
    else
      ShowAll();
  }
}

std::string TVPQCalcRuleCompareResultFrm::CellValue(bool diffGrid, int col, int row) const {
  if (col < 0 || col > 3) return {};
  // The titles do not depend on a list, so the header is shown even when nothing is loaded.
  if (row == 0) return kRuleTitles[col];
  const TVPQCalcRuleItemList* list = CurrentList(diffGrid);
  const TVPQCalcRuleItemRecord* item = list ? list->GetItem(row - 1) : nullptr;
  if (item == nullptr) return {};
  switch (col) {
    case 0:
      // The number is the position in the grid shown, so the difference grid counts from 1 again.
      return std::to_string(row);
    case 1:
      return item->Description;
    case 2:
      return item->AuditText;
    default:
      return item->SubmitText;
  }
}

// The rule formats come from FRuleGrids, which hold just the rules of the node loaded last. The
// node shown must therefore be the one loaded last.
void TVPQCalcRuleCompareResultFrm::CellAttribute(bool diffGrid, int col, int row,
                                                 grids::TCellAttributes asked,
                                                 grids::TCellAttrInfo& info) const {
  if (row < 1) return;
  const TVPQCalcRuleItemList* list = CurrentList(diffGrid);
  const TVPQCalcRuleItemRecord* item = list ? list->GetItem(row - 1) : nullptr;
  if (item == nullptr) return;
  // A rule text cell is formatted as the settings file formats the rule's row; its cells are
  // never merged.
  const bool norm = NormTab();
  const grids::TCellAttributes formats = asked & ~grids::ca::kMergeId;
  if (col == 2 && !item->AuditText.empty() && !(FBidMode == 4 && norm))
    FRuleGrids[0].RuleTextAttribute(item->AuditID, formats, info);
  if (col == 3 && !item->SubmitText.empty() && !(FBidMode == 5 && norm))
    FRuleGrids[1].RuleTextAttribute(item->SubmitID, formats, info);
  // The background comes after the rule's own format and so overrides it: yellow on a differing
  // pair stays visible whatever the settings file asks for.
  if (!(asked & grids::ca::kBackColor)) return;
  if (col <= 1)
    info.BackColor = grids::kClInfoBk;
  else if (item->Differs)
    info.BackColor = kRuleYellow;
}

// Returns the differing rules of the current tab grouped by element type, with types[i] naming the
// type of group i. If a full comparison is due it runs first and moves the loaded node, so Locate
// calls NodeChosen at the end.
std::vector<std::vector<TVPQCalcRuleItemRecord>> TVPQCalcRuleCompareResultFrm::DiffGroupsOfTab(
    std::vector<int>& types) {
  if (FNeedsFullCompare) {
    CompareAllNodes("正在定位有差异的计算规则项");
    FNeedsFullCompare = false;
  }
  std::vector<std::vector<TVPQCalcRuleItemRecord>> groups;
  types.clear();
  const bool bill = FTabs->currentIndex() == 0;
  // One group per element type (a type under several nodes counts once).
  std::map<int, bool> seen;
  // The walk follows the list keys, so of several lists for one type the one whose key sorts first
  // is taken. Empty lists are passed over before the type is marked as seen.
  for (const auto& [key, list] : FLists[kDiff]) {
    if (list.Count() == 0 || list.IsBill != bill || seen[list.ElementTypeID]) continue;
    seen[list.ElementTypeID] = true;
    std::vector<TVPQCalcRuleItemRecord> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(*list.GetItem(i));
    groups.push_back(items);
    types.push_back(list.ElementTypeID);
  }
  return groups;
}

std::string TVPQCalcRuleCompareResultFrm::TakeoffFile(bool sideA) const {
  auto* impl = FProject ? FProject->GetImplementation() : nullptr;
  return impl ? VPQCommon::GetTakeoffFileName(*impl, sideA) : std::string();
}

void TVPQCalcRuleCompareResultFrm::Locate(bool sideA) {
  std::vector<int> types;
  const auto groups = DiffGroupsOfTab(types);
  std::vector<::setup::TORVAPQRuleDiffGroup> sent;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    ::setup::TORVAPQRuleDiffGroup group;
    group.GroupNo = types[g];
    for (const auto& item : groups[g])
      group.Items.push_back(
          {item.AuditID, item.SubmitID, item.Description, item.AuditText, item.SubmitText});
    sent.push_back(group);
  }
  // Mode 2 sends false here although its single tab is the norm tab. The two mode flags in the
  // call below are false for the side without norm rules: mode 4 sends false, true and mode 5
  // sends true, false.
  const bool norm = NormTab() && FBidMode != 2;
  const std::string fileA = base::ExtractFileName(TakeoffFile(true));
  const std::string fileB = base::ExtractFileName(TakeoffFile(false));
  ::setup::TORVAPQInterprocessCommunication::LocateCalcRules(
      TakeoffFile(sideA), sideA, norm, FBidMode != 4, FBidMode != 5, fileA, fileB, sent);
  NodeChosen();
}

// Writes a workbook for each tab that has a tree to show, starting at the current tab, and
// afterwards puts the tab and view back. ChooseFolder replaces the folder dialog when set; an
// empty folder means cancelled.
bool TVPQCalcRuleCompareResultFrm::Export() {
  std::string folder =
      ChooseFolder ? ChooseFolder()
                   : orva::FromQ(QFileDialog::getExistingDirectory(GetControl(), QString()));
  if (folder.empty()) return false;
  // Kept aside because ShowAll and ShowDiff change FShowDiff during the loop.
  const bool diff = FShowDiff;
  const std::string word = diff ? "差异" : "所有";
  const int first = FTabs->currentIndex();
  bool asked = false, ok = true;
  for (int pass = 0; pass < FTabs->count() && ok; ++pass) {
    if (diff)
      ShowDiff();
    else
      ShowAll();
    const std::string tabText = orva::FromQ(FTabs->tabText(FTabs->currentIndex()));
    if (FTree->topLevelItemCount() == 0) {
      base::ShowPrompt(base::Format("%s显示%s为空，不能导出Excel", {tabText, word}));
    } else {
      // Folder "D:/out" and description "P" give "D:/out/P_计算规则_清单(差异)" plus the Excel extension
      // for the differences of the bill tab.
      const std::string description = FBase ? FBase->GetDescription() : std::string();
      const std::string file =
          base::Format("%s/%s_%s_%s(%s)",
                       {folder, description, std::string("计算规则"), tabText, word}) +
          report::kExcelExtension;
      // The question comes at most once; a yes for the first existing file also covers the next
      // tab's file.
      if (!asked && std::filesystem::exists(file)) {
        asked = true;
        if (!report::ORVAPQExportGridToExcel::ConfirmOverwrite(file)) return false;
      }
      // Made after the view has been set up, because ShowAll and ShowDiff can delete tree items.
      TTreeNodes nodes(*FTree, [this] { NodeChosen(); });
      ok = report::ORVAPQExportGridToExcel::ExportTreeNodesToExcel(diff ? *FDiffGrid : *FGrid,
                                                                   nodes, file);
    }
    // FBusy keeps the tab signal quiet; the next pass sets up the view itself. The index wraps, so
    // a start at tab 1 of 2 visits 1, then 0.
    FBusy = true;
    FTabs->setCurrentIndex((FTabs->currentIndex() + 1) % FTabs->count());
    FBusy = false;
  }
  FBusy = true;
  FTabs->setCurrentIndex(first);
  FBusy = false;
  if (diff)
    ShowDiff();
  else
    ShowAll();
  return ok;
}

// The toolbar settings are not used, since the module builds its own toolbar.
std::shared_ptr<IVPQResultModuleUI> TORVACalcRuleCompareResultModuleFactory::CreateModule(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* /*toolbarConfig*/) {
  return std::make_shared<TVPQCalcRuleCompareResultFrm>(owner, std::move(project));
}

}  // namespace vpq
