/*
 * Provides three condition modules, each a frame whose grid edits a condition table of the
 * project's model. The shared base frame owns the grid, its data source and the three bulk
 * actions; each derived frame lays out the grid, attaches its views and decides in BulkChange
 * which rows an action touches. A triggered action goes through RunBulk, which runs BulkChange as
 * a logged change while grid updates are held. TVPQConditionModule wraps one frame for the page
 * and owns it, and the factories at the end make these pairs.
 */
#include "ui/setup/gui/condition_modules.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "framework/base_project.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/qt_text.h"
#include "platform/data_components.h"
#include "projects/takeoff_project.h"
#include "ui/grids/gui/db_grid.h"
#include "ui/grids/gui/view_grid.h"

namespace setup {

namespace {

constexpr char kBusiness[] = "Business";

// Brackets the grid's repaint while rows change under it.
class TGridUpdate {
 public:
  explicit TGridUpdate(grids::TZEBDBGrid* grid) : FGrid(grid) { FGrid->InnerGrid().BeginUpdate(); }
  // Runs on an exception as well, so a failed change cannot leave the grid with its updates held.
  ~TGridUpdate() { FGrid->InnerGrid().EndUpdate(); }
  TGridUpdate(const TGridUpdate&) = delete;
  TGridUpdate& operator=(const TGridUpdate&) = delete;

 private:
  grids::TZEBDBGrid* FGrid;
};

// Null when the project is not a comparison; callers must check before use.
vpq::TVPQProject* ComparisonOf(orva::IORVABaseProject& project) {
  auto* comparison = dynamic_cast<vpq::IVPQProject*>(&project);
  return comparison != nullptr ? comparison->GetImplementation() : nullptr;
}

// The icon of that name, taken from the program's image folder the first time it is asked.
QIcon IconNamed(const std::string& name) {
  auto* icons = orva::ORVAIconsDM::IconsModule();
  if (icons == nullptr || name.empty()) return QIcon();
  int index = icons->IndexOfIcon(name);
  // A name not yet known is added from the icon folder, so "Expand" is taken from Expand.png
  // there. If adding also gives a negative index, the answer is an empty icon.
  if (index < 0)
    index = icons->AddIcon(base::IncludeTrailingPathDelimiter(icons->IconFolder()) + name + ".png");
  return index >= 0 ? icons->Icon(index) : QIcon();
}

}  // namespace

// ---- the shared frame ----

TVPQConditionGridFrame::TVPQConditionGridFrame(QWidget* owner,
                                               std::shared_ptr<orva::IORVABaseProject> project)
    : QWidget(owner),
      FProject(std::move(project)),
      FComponents(std::make_unique<zeb::TZEBForm>(nullptr, "frmCompareCondition")) {
  // The source belongs to FComponents and the grid to this widget; these two owners are why the
  // destructor has to follow a fixed order.
  FSource = new zeb::TZEBDBDataSource(FComponents.get(), "dsCondition");
  FGrid = new grids::TZEBDBGrid(this, "dgCondition");
  grids::TZEBDBGridCore& core = FGrid->DBGrid();
  // Edits come back as commands; the project's log keeps them under the page's captions.
  core.SetAutoFetchCommand(false);
  core.OnLogCommandEx = [this](void*, int, int, const std::string&, const std::string&,
                               const std::shared_ptr<zeb::IZEBRecord>&,
                               const std::vector<std::string>&, grids::TZEBCustomFieldSetting*,
                               const std::shared_ptr<zeb::IZEBCommand>& command) {
    ORVAPQCommon::SetUndoRedoCaptions(*FProject, command);
  };
  // Whether a cell can be edited depends on the field's name alone, not on the row. A cell without
  // a field is judged by an empty name.
  core.QueryReadOnlyEvents().Add(grids::TZEBQueryReadOnlyEvent{
      this, [](grids::TSender, std::int32_t, std::int32_t, const grids::TFieldRef& field,
               const grids::TRecordRef&, bool& readOnly, bool&) {
        readOnly = IsConditionCellReadOnly(field ? field->Name() : std::string());
      }});

  // A tick is edited with a check box, not typed.
  core.QueryEditStyleEvents().Add(grids::TZEBQueryEditStyleEvent{
      this, [](grids::TSender, std::int32_t, std::int32_t, const grids::TFieldRef& field,
               const grids::TRecordRef&, grids::TEditStyle& style, bool&) {
        if (field && field->DataType() == zeb::TZEBDataType::dtBoolean)
          style = grids::TEditStyle::esCheckBox;
      }});

  // The three arrays run in parallel, and the position is cast to TVPQBulkAction below and used
  // again by Action() to index FActions. Their order must therefore follow the enum's values.
  const char* captions[] = {kCaptionSelectAll, kCaptionSelectNone, kCaptionSetDefault};
  const char* names[] = {"acSelectAll", "acNotSelect", "acSetDefault"};
  const QKeySequence keys[] = {QKeySequence(Qt::CTRL | Qt::Key_A),
                               QKeySequence(Qt::CTRL | Qt::Key_W),
                               QKeySequence(Qt::CTRL | Qt::Key_D)};
  FPopup = new QMenu(this);
  FPopup->setObjectName("pmSelect");
  for (int i = 0; i < 3; ++i) {
    auto* action = new QAction(orva::ToQ(captions[i]), this);
    action->setObjectName(names[i]);
    action->setShortcut(keys[i]);
    // The shortcut works only while the focus is inside this frame. Several condition frames can
    // exist at once with the same keys, and a window-wide context would make those keys ambiguous.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    const auto kind = static_cast<TVPQBulkAction>(i);
    QObject::connect(action, &QAction::triggered, this, [this, kind] { RunBulk(kind); });
    // The frame itself must hold the action, since the shortcut context is taken from the widgets
    // an action was added to; the popup menu alone would not cover the grid.
    addAction(action);
    FPopup->addAction(action);
    FActions[i] = action;
  }
  if (auto* icons = orva::ORVAIconsDM::IconsModule())
    icons->AssignActionImages({FActions[0], FActions[1], FActions[2]});
  FGrid->InnerGrid().setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&FGrid->InnerGrid(), &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { FPopup->popup(FGrid->InnerGrid().mapToGlobal(at)); });
}

TVPQConditionGridFrame::~TVPQConditionGridFrame() {
  // The grid lets go of its data source before the components go.
  FGrid->SetActive(false);
  FGrid->SetDataSource(nullptr);
  // Deleted by hand because QWidget's destructor removes children only after the members are
  // destroyed, which would be after FComponents and the data source in it.
  delete FGrid;
  FComponents.reset();
}

QAction* TVPQConditionGridFrame::Action(TVPQBulkAction action) const {
  return FActions[static_cast<int>(action)];
}

// The grid is told to keep its settings in a file and given that file's name. Each frame calls
// this before it attaches the data source.
void TVPQConditionGridFrame::LoadGridSetting(const char* file) {
  FGrid->GridSetting().SetPersistentStyle(grids::TPersistentStyle::psFromFile);
  FGrid->GridSetting().SetPersistentValue(file);
}

// Common path of the three actions; the derived frame's BulkChange supplies the actual row
// changes. An exception from it ends here as a prompt and does not reach Qt's signal code.
void TVPQConditionGridFrame::RunBulk(TVPQBulkAction action) {
  try {
    // Declared inside the try block so that updates are released before the prompt for an error
    // appears.
    TGridUpdate update(FGrid);
    RunLoggedChange(*FProject, [&] { BulkChange(action); });
  } catch (const std::exception& error) {
    base::ShowPrompt(error.what());
  }
  // Also reached after a failure, so the grid is redrawn whatever the outcome.
  RefreshGrid();
}

// Only asks for a repaint of the visible area; views and rows stay as they are.
void TVPQConditionGridFrame::RefreshGrid() {
  FGrid->InnerGrid().viewport()->update();
}

// ---- module 100 ----

TVPQProjInfoCompareConditionFrm::TVPQProjInfoCompareConditionFrm(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project)
    : TVPQConditionGridFrame(owner, std::move(project)) {
  setObjectName("VPQProjInfoCompareConditionFrm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Grid());
  // A group's tick and its items' ticks stay together; the grid then writes the edited cell
  // and hands over one command holding all of it.
  Grid()->DBGrid().QueryEditHideEvents().Add(grids::TZEBQueryEditHideEvent{
      this, [this](grids::TSender, std::int32_t, std::int32_t, const grids::TFieldRef& field,
                   const grids::TRecordRef& record, std::string&, bool&, bool&) {
        if (!field || !record) return;
        TGridUpdate update(Grid());
        // The value is read once, before any related row is touched, and the table of the edited
        // record decides the direction. A group row hands its tick down to its items; any other
        // row is treated as an item and its group is updated from it. The callback lets that
        // update set the edited item's own field to true.
        const bool current = field->GetAsBoolean();
        auto table = record->Table();
        if (table && base::SameText(table->Name(), kTableProjInfoGroups))
          TORVAPQCompareTree::SetGroupItems(current, *record, kTableProjInfoConditions);
        else
          TORVAPQCompareTree::UpdateGroupFromItem(
              current, [&field] { field->SetAsBoolean(true); }, *record, kTableProjInfoConditions);
      }});
  LoadConditions();
}

TVPQProjInfoCompareConditionFrm::~TVPQProjInfoCompareConditionFrm() = default;

// Runs once from the constructor. It loads the conditions first, then looks up the group and item
// tables and shows them as master and detail. A missing model or table ends it early, and the grid
// is left without a data source and is not activated.
void TVPQProjInfoCompareConditionFrm::LoadConditions() {
  LoadGridSetting(kProjInfoCompareGSF);
  auto model = FProject->GetModel();
  if (!model) return;
  vpq::TVPQProject* comparison = ComparisonOf(*FProject);
  // Null if the project is no comparison or has no project A. The bid mode passed below falls back
  // to 0 only in the first of these cases.
  const zeb::IZEBModel* audit = comparison != nullptr && comparison->GetProjectA() != nullptr
                                    ? comparison->GetProjectA()->GetModel().get()
                                    : nullptr;
  LoadProjInfoConditions(*model, audit,
                         comparison != nullptr ? comparison->GetCombinedBidMode() : 0);
  auto groups = model->FindTable(kBusiness, kTableProjInfoGroups);
  auto items = model->FindTable(kBusiness, kTableProjInfoConditions);
  if (!groups || !items) return;
  FGroups = new zeb::TZEBViewProxy(&Components(), "pxGroups");
  FGroups->SetView(groups->View(""));
  FItems = new zeb::TZEBViewProxy(&Components(), "pxItems");
  // The visible flag is used for the view only if the item table has that field; otherwise the
  // plain view is taken.
  FItems->SetView(items->HasField(kFieldVisibleFlag) ? items->View(kFieldVisibleFlag)
                                                     : items->View(""));
  // The groups must be added first: they become provider 0, which the detail provider names as its
  // master index.
  DataSource()->Providers().Add()->SetView(FGroups);
  auto* detail = DataSource()->Providers().Add();
  detail->SetView(FItems);
  detail->SetMasterIndex(0);
  Grid()->SetDataSource(DataSource());
  // Activated last, once both providers have their views and the source is attached.
  Grid()->SetActive(true);
}

void TVPQProjInfoCompareConditionFrm::BulkChange(TVPQBulkAction action) {
  auto model = FProject->GetModel();
  if (!model) return;
  namespace M = TORVAPQComparePopMenu;
  // Only baSelectAll passes true. Both baSelectNone-style clearing and baSetDefault pass false,
  // and for baSetDefault SelectDefaults then works on the cleared rows. Groups are handled along
  // with the items because both table names are given.
  M::SetNeedCompare(action == TVPQBulkAction::baSelectAll, *model, kBusiness,
                    kTableProjInfoConditions, kTableProjInfoGroups);
  if (action == TVPQBulkAction::baSetDefault)
    M::SelectDefaults(*model, kBusiness, kTableProjInfoConditions, kTableProjInfoGroups);
}

// ---- module 102 ----

TVPQFloorCompareConditionFrm::TVPQFloorCompareConditionFrm(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* toolbarConfig)
    : TVPQConditionGridFrame(owner, std::move(project)), FToolbarConfig(toolbarConfig) {
  setObjectName("VPQFloorCompareConditionFrm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The stretch of 1 gives spare height to the grid, so the hint below takes only what its text
  // needs.
  layout->addWidget(Grid(), 1);
  // The hint's text is empty until there is something to tell.
  FHint = new QLabel(this);
  FHint->setObjectName("lblHint");
  layout->addWidget(FHint);
  LoadGridSetting(kFloorCompareGSF);
  auto model = FProject->GetModel();
  auto rows = model ? model->FindTable(kBusiness, kTableFloorConditions) : nullptr;
  // Without a model or its floor table the frame still exists with its layout, but the grid gets
  // no source and is not activated.
  if (!rows) return;
  FRows = new zeb::TZEBViewProxy(&Components(), "pxFloor");
  FRows->SetView(rows->View(""));
  DataSource()->Providers().Add()->SetView(FRows);
  Grid()->SetDataSource(DataSource());
  Grid()->SetActive(true);
}

TVPQFloorCompareConditionFrm::~TVPQFloorCompareConditionFrm() = default;

void TVPQFloorCompareConditionFrm::BulkChange(TVPQBulkAction action) {
  auto model = FProject->GetModel();
  if (!model) return;
  // Same two steps as in module 100, here without a group table: the default action first passes
  // false for the rows and then selects the defaults.
  TORVAPQComparePopMenu::SetNeedCompare(action == TVPQBulkAction::baSelectAll, *model, kBusiness,
                                        kTableFloorConditions);
  if (action == TVPQBulkAction::baSetDefault)
    TORVAPQComparePopMenu::SelectDefaults(*model, kBusiness, kTableFloorConditions);
}

// ---- module 103 ----

TVPQPropertyCompareConditionFrame::TVPQPropertyCompareConditionFrame(
    QWidget* owner, orva::TORVAToolbarConfig* toolbarConfig,
    std::shared_ptr<orva::IORVABaseProject> project)
    : TVPQConditionGridFrame(owner, std::move(project)), FToolbarConfig(toolbarConfig) {
  setObjectName("VPQPropertyCompareConditionFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  FTree = new QTreeWidget(splitter);
  FTree->setObjectName("tvElementProperty");
  FTree->setHeaderHidden(true);
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* expandMenu = new QMenu(this);
  expandMenu->setObjectName("pmExpand");
  QAction* expand = expandMenu->addAction(IconNamed("Expand"), orva::ToQ(kCaptionExpandAll));
  QAction* collapse = expandMenu->addAction(IconNamed("Collapse"), orva::ToQ(kCaptionCollapseAll));
  QObject::connect(expand, &QAction::triggered, this, [this] { ExpandAll(); });
  QObject::connect(collapse, &QAction::triggered, this, [this] { CollapseAll(); });
  QObject::connect(FTree, &QWidget::customContextMenuRequested, this,
                   [this, expandMenu](const QPoint& at) {
                     expandMenu->popup(FTree->viewport()->mapToGlobal(at));
                   });
  Grid()->setParent(splitter);
  // The order of these two calls makes the tree pane 0 and the grid pane 1. The stretch factor
  // below names pane 1, so when the window widens the grid takes the extra width and the tree
  // keeps about its starting size.
  splitter->addWidget(FTree);
  splitter->addWidget(Grid());
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 600});
  layout->addWidget(splitter, 1);
  auto* bottom = new QHBoxLayout();
  FDefault = new QPushButton(orva::ToQ(kCaptionAllTypesDefault), this);
  FDefault->setObjectName("btnDefault");
  QObject::connect(FDefault, &QPushButton::clicked, this, [this] { ResetAllTypes(); });
  bottom->addWidget(FDefault);
  bottom->addStretch();
  layout->addLayout(bottom);

  LoadGridSetting(kPropertyCompareGSF);
  // The proxy is attached once, still without a view. ShowRows and NodeChanged later swap the view
  // inside it, so the provider and the grid's source never need rebuilding.
  FRows = new zeb::TZEBViewProxy(&Components(), "pxProperty");
  DataSource()->Providers().Add()->SetView(FRows);
  Grid()->SetDataSource(DataSource());
  // Comes after the grid has its source, because building the tree ends in ShowRows, which
  // activates the grid.
  BuildTree();
}

TVPQPropertyCompareConditionFrame::~TVPQPropertyCompareConditionFrame() {
  // The tree is a child widget and outlives this destructor's body. Disconnecting it keeps a
  // change of current item during its teardown from reaching NodeChanged.
  if (FTree) FTree->disconnect();
}

// Builds group nodes at the top level with their types below, and keeps each node's ID in
// Qt::UserRole, where NodeChanged and FindNode read it. Without a model the tree stays empty.
void TVPQPropertyCompareConditionFrame::BuildTree() {
  auto model = FProject->GetModel();
  FTree->setUpdatesEnabled(false);
  FTree->clear();
  const std::vector<TVPQTypeNode> nodes =
      model ? BuildTypeTree(*model) : std::vector<TVPQTypeNode>();
  // Held in a std::function because the lambda calls itself by name to descend through any depth
  // of children.
  std::function<void(QTreeWidgetItem*, const TVPQTypeNode&)> addChildren =
      [&](QTreeWidgetItem* parent, const TVPQTypeNode& node) {
        for (const auto& child : node.Children) {
          auto* item = new QTreeWidgetItem(parent, {orva::ToQ(child.Text)});
          item->setData(0, Qt::UserRole, child.ID);
          item->setIcon(0, IconNamed(child.ImageName));
          addChildren(item, child);
        }
      };
  for (const auto& group : nodes) {
    auto* root = new QTreeWidgetItem(FTree, {orva::ToQ(group.Text)});
    root->setData(0, Qt::UserRole, group.ID);
    root->setIcon(0, IconNamed(group.ImageName));
    addChildren(root, group);
  }
  FTree->setUpdatesEnabled(true);
  if (FTree->topLevelItemCount() > 0) {
    QTreeWidgetItem* first = FTree->topLevelItem(0);
    first->setExpanded(true);
    if (first->childCount() > 0) FTree->setCurrentItem(first->child(0));
  }
  // Until the user chooses, every type's rows show.
  ShowRows(true);
  // Connected last on purpose: selecting the first child above must not run NodeChanged, which
  // would narrow the full list to that type. Calling BuildTree a second time would add a second
  // connection.
  QObject::connect(FTree, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* current, QTreeWidgetItem*) { NodeChanged(current); });
}

// With all set, typeId is ignored. Otherwise the number is compared as text, so typeId 7 becomes
// "7" and keeps the rows whose ElementTypeID reads "7". The filter captures the text by value, so
// it stays valid if the view applies it after this method has returned. Both views are ordered by
// OrderNum.
void TVPQPropertyCompareConditionFrame::ShowRows(bool all, std::int32_t typeId) {
  auto model = FProject->GetModel();
  auto rows = model ? model->FindTable(kBusiness, kTablePropertyConditions) : nullptr;
  if (!rows) return;
  const std::string id = std::to_string(typeId);
  FView =
      all ? rows->View("", nullptr, "OrderNum")
          : rows->View(
                "", [id](zeb::IZEBRecord& row) { return row.GetAsString("ElementTypeID") == id; },
                "OrderNum");
  // FView is kept as well as handed to the proxy, since ShownRows reads the rows for the bulk
  // actions from it.
  FRows->SetView(FView);
  Grid()->SetActive(true);
  RefreshGrid();
}

// A node without a parent is a group; any deeper node filters by its own ID. A null current item,
// as when the tree is emptied, leaves the shown rows alone.
void TVPQPropertyCompareConditionFrame::NodeChanged(QTreeWidgetItem* current) {
  if (current == nullptr) return;
  if (current->parent() == nullptr) {
    // A group shows no rows.
    auto model = FProject->GetModel();
    auto rows = model ? model->FindTable(kBusiness, kTablePropertyConditions) : nullptr;
    if (!rows) return;
    // The filter rejects every row. ShownRows is then empty too, so a bulk action on a group has
    // no rows to change.
    FView = rows->View("", [](zeb::IZEBRecord&) { return false; });
    FRows->SetView(FView);
    Grid()->SetActive(true);
    RefreshGrid();
    return;
  }
  ShowRows(false, current->data(0, Qt::UserRole).toInt());
}

// Searches depth first and wants both ID and depth to match, as an ID alone may occur on several
// levels. Level 0 is the groups, so FindNode(5, 1) passes over a group with ID 5 and returns the
// first node with that ID directly below a group.
QTreeWidgetItem* TVPQPropertyCompareConditionFrame::FindNode(std::int32_t id, int level) const {
  std::function<QTreeWidgetItem*(QTreeWidgetItem*, int)> find = [&](QTreeWidgetItem* item,
                                                                    int depth) -> QTreeWidgetItem* {
    if (depth == level && item->data(0, Qt::UserRole).toInt() == id) return item;
    for (int i = 0; i < item->childCount(); ++i)
      if (auto* found = find(item->child(i), depth + 1)) return found;
    return nullptr;
  };
  for (int i = 0; i < FTree->topLevelItemCount(); ++i)
    if (auto* found = find(FTree->topLevelItem(i), 0)) return found;
  return nullptr;
}

// Collects the records into a separate list before a change starts, so the loop over the view is
// finished when rows begin to change.
TRecords TVPQPropertyCompareConditionFrame::ShownRows() const {
  TRecords rows;
  if (FView)
    for (int i = 0; i < FView->Count(); ++i) rows.push_back(FView->Item(i));
  return rows;
}

// Unlike the other two modules, this works only on the rows of the current view, not on the whole
// table. Defaults are restored in a single call without clearing the ticks first.
void TVPQPropertyCompareConditionFrame::BulkChange(TVPQBulkAction action) {
  const TRecords rows = ShownRows();
  if (action == TVPQBulkAction::baSetDefault)
    TORVAPQComparePopMenu::ResetNeedCompareOfLists(rows, nullptr);
  else
    TORVAPQComparePopMenu::SetNeedCompareOfLists(action == TVPQBulkAction::baSelectAll, rows,
                                                 nullptr);
}

// Reads the table itself and not the view, so types that are not shown are reset too. It does not
// pass through RunBulk, which would reach only the shown rows, and therefore repeats its update
// guard, logging and error prompt.
void TVPQPropertyCompareConditionFrame::ResetAllTypes() {
  auto model = FProject->GetModel();
  auto table = model ? model->FindTable(kBusiness, kTablePropertyConditions) : nullptr;
  if (!table) return;
  TRecords rows;
  for (int i = 0; i < table->Count(); ++i) rows.push_back(table->Item(i));
  try {
    TGridUpdate update(Grid());
    RunLoggedChange(*FProject,
                    [&] { TORVAPQComparePopMenu::ResetNeedCompareOfLists(rows, nullptr); });
  } catch (const std::exception& error) {
    base::ShowPrompt(error.what());
  }
  RefreshGrid();
}

void TVPQPropertyCompareConditionFrame::ExpandAll() {
  QTreeWidgetItem* selected = FTree->currentItem();
  FTree->expandAll();
  // With nothing selected the first group is used, and making it current below runs NodeChanged,
  // which shows no rows for a group. An existing selection stays current, so its rows remain. An
  // empty tree gives null and ends here.
  QTreeWidgetItem* shown = selected != nullptr ? selected : FTree->topLevelItem(0);
  if (shown == nullptr) return;
  FTree->scrollToItem(shown, QAbstractItemView::PositionAtTop);
  FTree->setCurrentItem(shown);
}

void TVPQPropertyCompareConditionFrame::CollapseAll() {
  FTree->collapseAll();
}

// ---- the modules and their factories ----

TVPQConditionModule::TVPQConditionModule(TVPQConditionGridFrame* frame) : FFrame(frame) {}

// The module owns its frame. If the panel that holds the frame was destroyed first, the QPointer
// is null and nothing is deleted twice.
TVPQConditionModule::~TVPQConditionModule() {
  delete FFrame.data();
}

// Disabling the frame also stops its shortcuts and edits while another module is shown; the frame
// is not hidden here, since the page switches the panels.
void TVPQConditionModule::Deactivate() {
  if (!FFrame) return;
  FFrame->lower();
  FFrame->setEnabled(false);
}

void TVPQConditionModule::Activate() {
  if (!FFrame) return;
  FFrame->raise();
  FFrame->setEnabled(true);
}

QWidget* TVPQConditionModule::GetControl() {
  return FFrame;
}

// The frame keeps its views after an undo or redo; only a repaint is requested.
void TVPQConditionModule::AfterUndoRedo() {
  if (FFrame) FFrame->RefreshGrid();
}

TVPQConditionGridFrame* TVPQConditionModule::Frame() const {
  return FFrame;
}

// The new frame is passed on as a raw pointer, and the module takes ownership of it. This frame
// has no use for the toolbar configuration.
std::shared_ptr<IVPQConditionModuleUI> TORVAProjInfoCompareConditionModuleFactory::CreateModule(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* /*toolbarConfig*/) {
  return std::make_shared<TVPQConditionModule>(
      new TVPQProjInfoCompareConditionFrm(owner, std::move(project)));
}

std::shared_ptr<IVPQConditionModuleUI> TORVAFloorCompareConditionModuleFactory::CreateModule(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* toolbarConfig) {
  return std::make_shared<TVPQConditionModule>(
      new TVPQFloorCompareConditionFrm(owner, std::move(project), toolbarConfig));
}

std::shared_ptr<IVPQConditionModuleUI> TORVAPropertyCompareConditionModuleFactory::CreateModule(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* toolbarConfig) {
  // This constructor takes the toolbar configuration before the project, the reverse of the floor
  // frame's order.
  return std::make_shared<TVPQConditionModule>(
      new TVPQPropertyCompareConditionFrame(owner, toolbarConfig, std::move(project)));
}

}  // namespace setup
