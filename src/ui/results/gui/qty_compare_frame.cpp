/*
 * Builds the result page of a quantity comparison and keeps its parts in step: toolbars in an
 * inner main window, difference tables above, detail tabs below. A row chosen in a table arrives
 * at RowChanged, which passes it to FState, where the detail tabs are registered. The Select and
 * Set methods first store the new choice in FState; toolbar layout, undo listening and action
 * visibility are then derived from it, so that order matters. The sketch map is shared by the
 * tools and the CAD operator, and both must let go of it before the detail tabs are freed. A null
 * current grid stands for the summary view, which has no row details.
 */
#include "ui/results/gui/qty_compare_frame.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPoint>
#include <QRadioButton>
#include <QRect>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/toolbar_config.h"
#include "framework/gui/toolbar_service.h"
#include "framework/gui/ui_service.h"
#include "model/core/edo_container.h"
#include "ui/results/gui/cad_operator.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/look_nm_input_form.h"
#include "ui/results/gui/qty_compare_tools.h"
#include "ui/results/gui/result_frame_support.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "ui/results/result_table_support.h"
#include "ui/results/selection_text.h"
#include "view/element/scene_viewer.h"

namespace vpq {

namespace {

// One name serves as the dock's object name and as its key in the dock centre, so registering and
// unregistering must use the same constant.
constexpr char kDockName[] = "tbdckEdoCompareResult";
// CreateTables adds the tabs in this order, and a tab index is cast straight to TVPQUpperTab, so
// captions and enum values must stay aligned.
constexpr const char* kUpperCaptions[] = {"构件差异表", "定额差异表", "清单差异表"};
// Indexed by the loop counter that is also cast to TVPQLowerTab; it needs at least kLowerTabCount
// entries.
constexpr const char* kLowerCaptions[] = {"示意图", "属性", "计算式", "做法"};

// One toolbar item: an action (name, caption, hint), a separator ("-"), or a drop-down whose
// items follow with Sub set.
struct TItem {
  const char* Name;
  const char* Caption;
  // When null, no tooltip is set and Qt falls back on one made from the caption.
  const char* Hint = nullptr;
  // Puts the item in the menu of the nearest earlier item without Sub; the order of the table
  // therefore decides which menu it lands in.
  bool Sub = false;
};

// Three drop-downs arise here: acRelatedEDOOption hangs under acShowRelatedEdo, acSetSamePosEdo
// under acShowSamePositionEdo and acBackFromLOcateSelectedEdos under acLocateSelectedEdo.
const TItem kViewer[] = {{"acShowRotateBall3D", "三维"},
                         {"acSetTopView", "俯视"},
                         {"-", ""},
                         {"acShowRelatedEdo", "显示关联"},
                         {"acRelatedEDOOption", "设置关联", nullptr, true},
                         {"acShowSamePositionEdo", "显示同俯视", "显示同俯视图元"},
                         {"acSetSamePosEdo", "设置同俯视图元", nullptr, true},
                         {"acLocateSelectedEdo", "定位选中图元"},
                         {"acBackFromLOcateSelectedEdos", "恢复到定位前", nullptr, true}};
const TItem kElement[] = {{"acShowPropInfo", "属性", "查看属性"},
                          {"acShowEdoQty", "工程量", "查看工程量"},
                          {"acShowEdoExpr", "计算式", "查看计算式"},
                          {"acCalcLength", "距离", "查看两点间距离"},
                          {"acCalcRegionArea", "面积", "查看区域面积"}};
// The names are lookup keys for FActions and must match the strings used below to the letter,
// including the odd one out, actExpandtoEDO.
const TItem kCommon[] = {{"acExpand", "展开"},
                         {"acExpandtoBill", "展开到子目", nullptr, true},
                         {"acExpandtoFloor", "展开到楼层", nullptr, true},
                         {"acExpandtoElement", "展开到构件", nullptr, true},
                         {"actExpandtoEDO", "展开到图元", nullptr, true},
                         {"acExportToExcelFile", "导出到Excel"},
                         {"acSetBatchExport", "设置批量导出", nullptr, true},
                         {"acZoomToMXT", "定位到MXT"},
                         {"acZoomToMXTA", "定位到审核", nullptr, true},
                         {"acZoomToMXTB", "定位到送审", nullptr, true},
                         {"acSearch", "查找"},
                         {"acSumQty", "求和"},
                         {"-", ""},
                         {"acSelectQty", "选择工程量"},
                         {"acLookNMInput", "表格输入", "查看表格输入"}};
// The second separator has Sub set, so it divides the menu of acCADLayer and not the toolbar;
// acExportCAD, without Sub, ends that menu and returns to the bar.
const TItem kCAD[] = {{"acImportCAD", "导入CAD图"},
                      {"acImportCADToA", "导入到审核", nullptr, true},
                      {"acImportCADToB", "导入到送审", nullptr, true},
                      {"acInsertCAD", "插入CAD图"},
                      {"acClearCAD", "清除CAD图"},
                      {"acLocateCAD", "定位CAD图"},
                      {"acSetCADScale", "设置比例"},
                      {"acCADLayer", "图层设置"},
                      {"acCADLayerState", "CAD图层显示状态", nullptr, true},
                      {"-", "", nullptr, true},
                      {"acShowSelectedLayer", "只显示选中的CAD图元所在的图层", nullptr, true},
                      {"acHideSelectedLayer", "隐藏选中的CAD图元所在的图层", nullptr, true},
                      {"acExportCAD", "导出选中的CAD图形"}};

// Visible while a table with rows is current and the sketch map is the lower tab; see
// UpdateActions.
constexpr const char* kViewActions[] = {
    "acShowRotateBall3D", "acShowRelatedEdo", "acShowSamePositionEdo", "acLocateSelectedEdo",
    "acShowEdoQty",       "acShowEdoExpr",    "acShowPropInfo",        "acSetTopView",
    "acCalcLength",       "acCalcRegionArea"};
// Hidden in the summary view, which has no current grid. The names are looked up with at(), so one
// that is missing from the item tables throws.
constexpr const char* kTableActions[] = {"acZoomToMXT", "acSearch", "acExpand", "acSumQty",
                                         "acLookNMInput"};

}  // namespace

// The order of the steps matters: CreateDetails needs the actions made by CreateToolbars,
// CreateTables needs FTabs, and CreateTools wires itself to the sketch map that CreateDetails has
// made.
TVPQEDOQtyCompareResultFrm::TVPQEDOQtyCompareResultFrm(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* toolbarConfig)
    : TVPQResultModule(VPQResultFrame::NewFrame(owner, "VPQEDOQtyCompareResultFrm"),
                       kLayoutSummary),
      FProject(std::move(project)),
      FToolbarConfig(toolbarConfig) {
  QWidget* frame = GetControl();
  auto* outer = new QVBoxLayout(frame);
  outer->setContentsMargins(0, 0, 0, 0);
  // The frame is a dock site: an inner main window holds the toolbars.
  FDock = new QMainWindow(frame);
  // A main window is a window of its own unless told otherwise.
  FDock->setWindowFlags(Qt::Widget);
  FDock->setObjectName(kDockName);
  outer->addWidget(FDock);
  CreateToolbars();

  // The upper panel is added first and the lower second; SetPanelMaximized relies on sizes index 0
  // being the tables and index 1 the details.
  FSplitter = new QSplitter(Qt::Vertical, FDock);
  FSplitter->setObjectName("splMain");
  // Together with the minimum heights below, dragging the handle cannot shrink a panel to nothing:
  // a strip of kCollapsedPanelHeight stays.
  FSplitter->setChildrenCollapsible(false);
  FDock->setCentralWidget(FSplitter);
  FUpper = new QTabWidget(FSplitter);
  FUpper->setObjectName("pgCtrlQtyResult");
  FUpper->setDocumentMode(true);
  FLower = new QTabWidget(FSplitter);
  FLower->setObjectName("PageControl");
  FLower->setTabPosition(QTabWidget::South);
  FLower->setMinimumHeight(kCollapsedPanelHeight);
  FUpper->setMinimumHeight(kCollapsedPanelHeight);

  // If the project is of another kind or has no implementation, FTabs keeps its initial values.
  if (IVPQProject* vpqProject = dynamic_cast<IVPQProject*>(FProject.get()))
    if (TVPQProject* impl = vpqProject->GetImplementation())
      FTabs = ModuleTabsOfBidMode(impl->GetCombinedBidMode());
  CreateTables();
  CreateDetails();
  CreateTools();
  // QSplitter scales these to the height it really has, so they act as a ratio: with 1300 pixels
  // to share, about 800 go to the tables and 500 to the details.
  FSplitter->setSizes({400, 250});
  FDock->show();

  // Connected after the tabs are filled, because adding the first tab already emits
  // currentChanged. FSwitching marks index changes made by the code itself, which must not run the
  // selection again.
  QObject::connect(FUpper, &QTabWidget::currentChanged, frame, [this](int index) {
    if (!FSwitching)
      VPQResultTable::Guarded([&] { SelectUpperTab(static_cast<TVPQUpperTab>(index)); });
  });
  QObject::connect(FLower, &QTabWidget::currentChanged, frame, [this](int index) {
    if (!FSwitching)
      VPQResultTable::Guarded([&] { SelectLowerTab(static_cast<TVPQLowerTab>(index)); });
  });
  // Brings widgets, radio buttons and undo listening in line with the initial FState, since no
  // switch has been made by the user yet.
  SwitchSumType();
  HandMaximize();
  UpdateActions();
}

// Takes things down in the reverse of their dependence: tools, CAD operator, registrations, then
// details and tables. The base class is destroyed after this body, so the parts are gone before
// it.
TVPQEDOQtyCompareResultFrm::~TVPQEDOQtyCompareResultFrm() {
  // The tools' states hold the sketch map's views: they end first.
  if (FTools) FTools->EndTools();
  // Both the tools and the operator were given access to the sketch map, so they are destroyed
  // before FDetails is emptied below.
  FTools.reset();
  FCADOperator.reset();
  auto& ui = orva::TORVAUiService::Instance();
  // A toolbar pointer that is already null has nothing to unregister and is skipped.
  for (const auto& toolbar : FToolbars)
    if (toolbar) ui.GetToolbarCenter().UnregisterToolbar(toolbar);
  ui.GetTBDockCenter().UnregisterDock(kDockName);
  CloseSearch();
  // The maximize handlers capture this object; they are emptied so that a table cannot call back
  // while it is being taken down.
  for (auto& [part, table] : FTables) {
    table->StopUndoListening();
    table->SetOnMaximize({});
  }
  FDetails = {};
  FTables.clear();
}

// Turns the four item tables into toolbars. Items with Sub set go into the menu of the item before
// them, and the finished actions are filed in FActions by name, which is how the rest of the class
// reaches them.
void TVPQEDOQtyCompareResultFrm::CreateToolbars() {
  const std::pair<const char*, const char*> bars[] = {{"tbViewer", "视图工具栏"},
                                                      {"tbElement", "构件工具栏"},
                                                      {"tbCommonTool", "常用工具栏"},
                                                      {"tbCADOperator", "CAD导入工具栏"}};
  const std::pair<const TItem*, std::size_t> items[] = {{kViewer, std::size(kViewer)},
                                                        {kElement, std::size(kElement)},
                                                        {kCommon, std::size(kCommon)},
                                                        {kCAD, std::size(kCAD)}};
  // Collects the actions across the bars so that the icons can be assigned in one call after the
  // loop.
  std::vector<QAction*> all;
  auto& ui = orva::TORVAUiService::Instance();
  // The bound must agree with bars, items and the size of FToolbars; index 2 is the common bar and
  // index 3 the CAD bar further down.
  for (std::size_t b = 0; b < 4; ++b) {
    auto* toolbar = new QToolBar(orva::ToQ(bars[b].second), FDock);
    toolbar->setObjectName(bars[b].first);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FDock->addToolBar(Qt::TopToolBarArea, toolbar);
    FToolbars[b] = toolbar;
    QAction* dropDown = nullptr;
    for (std::size_t i = 0; i < items[b].second; ++i) {
      const TItem& item = items[b].first[i];
      const bool separator = std::string(item.Name) == "-";
      // An item without Sub, separators included, closes the menu in progress. In kViewer,
      // acShowSamePositionEdo thus ends the menu of acShowRelatedEdo and then opens its own.
      if (!item.Sub) dropDown = nullptr;
      if (separator) {
        // The separator joins the menu if it has Sub set and a menu is open; otherwise it goes on
        // the bar. Either way no action is filed for it, so "-" is not a key in FActions.
        if (item.Sub && dropDown != nullptr)
          dropDown->menu()->addSeparator();
        else
          toolbar->addSeparator();
        continue;
      }
      auto* action = new QAction(orva::ToQ(item.Caption), FDock);
      action->setObjectName(item.Name);
      if (item.Hint != nullptr) action->setToolTip(orva::ToQ(item.Hint));
      // Names must be unique across the four bars: a repeated one would replace the earlier action
      // here, and later lookups would reach just the second.
      FActions[item.Name] = action;
      all.push_back(action);
      // A menu item gets no button of its own. If no menu were open, it would fall through to the
      // toolbar.
      if (item.Sub && dropDown != nullptr) {
        dropDown->menu()->addAction(action);
        continue;
      }
      toolbar->addAction(action);
      // The next items with Sub set are its drop-down.
      if (i + 1 < items[b].second && items[b].first[i + 1].Sub) {
        // QAction does not take ownership of its menu, so FDock is made the parent that deletes
        // it.
        action->setMenu(new QMenu(FDock));
        // The button exists once the action has been added to the bar, hence the order. In this
        // mode a click on the button runs the action and the arrow beside it opens the menu.
        if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action)))
          button->setPopupMode(QToolButton::MenuButtonPopup);
        dropDown = action;
      }
    }
    ui.GetToolbarCenter().RegisterToolbar(toolbar);
  }
  ui.GetTBDockCenter().RegisterDock(kDockName, FDock, Qt::TopToolBarArea, kLayoutMap);
  // The icon module may be absent; the buttons then show their captions alone.
  if (const auto* icons = orva::ORVAIconsDM::IconsModule()) icons->AssignActionImages(all);
  // A drop-down's action follows its menu's enabled state: both are switched off.
  const auto disable = [this](const char* name) {
    // Lookups with at() throw on an unknown name, so a mistyped name shows up while the frame is
    // being built.
    QAction* action = FActions.at(name);
    if (action->menu() != nullptr) action->menu()->setEnabled(false);
    action->setEnabled(false);
  };
  // "定位到MXT" would look for the modelling programs' windows on the desktop, which cannot
  // exist here: its button only opens the choice of side.
  if (auto* button =
          qobject_cast<QToolButton*>(FToolbars[2]->widgetForAction(FActions.at("acZoomToMXT"))))
    button->setPopupMode(QToolButton::InstantPopup);
  // The CAD drawing's operator rules the CAD actions once the sketch map's views exist; until
  // then they are disabled.
  for (const TItem& item : kCAD)
    if (std::string(item.Name) != "-") disable(item.Name);
  // The two drop-downs hold the commands: their buttons open them.
  for (const char* name : {"acImportCAD", "acCADLayer"})
    if (auto* button = qobject_cast<QToolButton*>(FToolbars[3]->widgetForAction(FActions.at(name))))
      button->setPopupMode(QToolButton::InstantPopup);
  // Qt does not trigger a disabled action through its shortcut, so Ctrl+F does nothing while
  // UpdateActions keeps acSearch disabled.
  FActions.at("acSearch")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  FActions.at("acShowRelatedEdo")->setShortcut(QKeySequence(Qt::Key_F12));
  FActions.at("acCADLayerState")->setShortcut(QKeySequence(Qt::Key_F7));

  // Binds a command to an action by name. The command runs inside Guarded, and the frame's control
  // is the context object, so the connection ends with that widget.
  const auto connect = [this](const char* name, std::function<void()> command) {
    QObject::connect(FActions.at(name), &QAction::triggered, GetControl(),
                     [command = std::move(command)] { VPQResultTable::Guarded(command); });
  };
  connect("acExpandtoBill", [this] { ExpandTo(0, 0); });
  // The first number is the level on the element tab, the second the level on the norm and bill
  // tabs, where floors lie one step deeper: 1 against 2.
  connect("acExpandtoFloor", [this] { ExpandTo(1, 2); });
  connect("acExpandtoElement", [this] { ExpandTo(2, 3); });
  connect("actExpandtoEDO", [this] { ExpandTo(3, 4); });
  connect("acLookNMInput", [this] {
    // The form is made at the first call and reused afterwards; raise brings it forward when it is
    // already open behind other windows.
    if (!FLookNMInput) FLookNMInput = new TVPQLookNMInputForm(GetControl(), FProject);
    FLookNMInput->show();
    FLookNMInput->raise();
  });
  connect("acSumQty", [this] {
    if (auto* grid = GetCurrentGrid()) grid->ShowSumOfSelected();
  });
  // The summary view has no current grid, so its export goes through the table object, and then
  // just if FState reports no current table either.
  connect("acExportToExcelFile", [this] {
    if (auto* grid = GetCurrentGrid())
      grid->ExportToExcel();
    else if (!FState.HasCurrentTable())
      FTables.at(TVPQTablePart::tpSummary)->ExportToExcel();
  });
  connect("acSetBatchExport", [this] {
    // Batch export exists for the two element views; on the norm and bill tabs the command does
    // nothing.
    if (FState.UpperTab != TVPQUpperTab::utElement) return;
    const auto part = FState.SumType == TVPQSumType::stSummary ? TVPQTablePart::tpSummary
                                                               : TVPQTablePart::tpElement;
    FTables.at(part)->ExportBatch(FBatchExportSettings);
  });
  // True means the audited side, false the submitted side, as in the handler that follows.
  connect("acZoomToMXTA", [this] {
    if (auto* grid = GetCurrentGrid()) grid->LocateInModellingProgram(true);
  });
  connect("acZoomToMXTB", [this] {
    if (auto* grid = GetCurrentGrid()) grid->LocateInModellingProgram(false);
  });
  connect("acSelectQty", [this] {
    const auto part = FState.SumType == TVPQSumType::stSummary ? TVPQTablePart::tpSummary
                                                               : TVPQTablePart::tpElement;
    // EntView may be null, in which case there is nothing to choose from.
    if (auto* view = FTables.at(part)->EntView()) view->SelectQuantities();
  });
  connect("acSearch", [this] {
    IVPQResultGridIntf* grid = GetCurrentGrid();
    // Search() yields the function that makes the form; it may be empty, and the summary view has
    // no grid to search.
    if (grid == nullptr || !VPQQtyCompareParts::Search()) return;
    CloseSearch();
    // The form receives a reference to the current grid, so it must be closed before another grid
    // becomes current; SelectUpperTab and SetSumType do that first. The number tells it the kind
    // of tab: 1 for elements, 2 for norms and bills.
    FSearchForm = VPQQtyCompareParts::Search()(
        GetControl(), FState.UpperTab == TVPQUpperTab::utElement ? 1 : 2, *grid);
  });
}

// Makes the four tables: detail and summary share the first tab, norm and bill have one tab
// apiece. It then connects their callbacks and hides what the bid mode does not offer.
void TVPQEDOQtyCompareResultFrm::CreateTables() {
  // 构件差异表: the quantity switches above the two element views lying on each other.
  auto* entTab = new QWidget(FUpper);
  entTab->setObjectName("tsEntReportQty");
  auto* entLayout = new QVBoxLayout(entTab);
  entLayout->setContentsMargins(0, 0, 0, 0);
  FSumTypePanel = new QWidget(entTab);
  FSumTypePanel->setObjectName("pnlSumType");
  auto* switches = new QHBoxLayout(FSumTypePanel);
  switches->setContentsMargins(4, 2, 4, 2);
  // Builds a box with two radio buttons whose ids are 0 and 1 in caption order. The ids carry
  // meaning: for the sum type they are cast to TVPQSumType, for the other group 0 is bill and 1 is
  // norm.
  const auto radioGroup = [&](const char* name, const char* first, const char* second,
                              QButtonGroup*& group) {
    auto* box = new QGroupBox(FSumTypePanel);
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 2, 6, 2);
    group = new QButtonGroup(box);
    int id = 0;
    for (const char* caption : {first, second}) {
      auto* radio = new QRadioButton(orva::ToQ(caption), box);
      group->addButton(radio, id++);
      row->addWidget(radio);
    }
    // Gives the group a valid state from the start; the setup at the end of CreateTables and
    // SwitchSumType may change it.
    group->button(0)->setChecked(true);
    switches->addWidget(box);
    return box;
  };
  FSumTypeBox = radioGroup("rgSumType", "总量差异表", "分量差异表", FSumType);
  FBillOrNormBox = radioGroup("rgBillOrNorm", "清单工程量", "定额工程量", FBillOrNorm);
  switches->addStretch(1);
  entLayout->addWidget(FSumTypePanel);
  FEntPanel = new QWidget(entTab);
  FEntPanel->setObjectName("pnlEntCompare");
  auto* entViews = new QVBoxLayout(FEntPanel);
  entViews->setContentsMargins(0, 0, 0, 0);
  entLayout->addWidget(FEntPanel, 1);

  // Both views sit in the same layout; SwitchSumType shows one and hides the other, so the visible
  // one gets the whole panel.
  for (const auto part : {TVPQTablePart::tpElement, TVPQTablePart::tpSummary}) {
    auto table = VPQQtyCompareParts::MakeTable(part, FEntPanel, FProject);
    entViews->addWidget(table->Widget());
    FTables[part] = std::move(table);
  }
  FUpper->addTab(entTab, orva::ToQ(kUpperCaptions[0]));
  for (const auto part : {TVPQTablePart::tpNorm, TVPQTablePart::tpBill}) {
    auto table = VPQQtyCompareParts::MakeTable(part, FUpper, FProject);
    const bool norm = part == TVPQTablePart::tpNorm;
    // The norm table comes first in the loop and gets tab 1, the bill table gets tab 2, matching
    // the captions and TVPQUpperTab.
    FUpper->addTab(table->Widget(), orva::ToQ(kUpperCaptions[norm ? 1 : 2]));
    FTables[part] = std::move(table);
  }
  // The element table sets the switch itself when it restores a saved view.
  for (auto& [part, table] : FTables)
    table->SetOnQtyChoice([this](int index) {
      // Changes just the radio button. Calling SetBillOrNorm here would send the choice back to
      // the table that has just reported it. An index without a button is ignored.
      if (auto* button = FBillOrNorm->button(index)) button->setChecked(true);
    });
  // The summary table is left out: GetCurrentGrid treats it as having no grid, and it feeds no row
  // to the details.
  for (const auto part : {TVPQTablePart::tpElement, TVPQTablePart::tpNorm, TVPQTablePart::tpBill})
    if (auto* grid = FTables.at(part)->Grid())
      grid->SetOnRowChanged([this](grids::IGridControl* g, TVPQGridLevel level,
                                   TVPQTableKind tableKind, TVPQQtyKind qtyKind,
                                   const TVPQKeyReader& keyReader, std::int32_t finish,
                                   bool newRow) {
        RowChanged(g, level, tableKind, qtyKind, keyReader, finish, newRow);
      });

  // Tabs are hidden, not removed, so the indexes of the remaining ones do not shift and the cast
  // to TVPQUpperTab stays right.
  FUpper->setTabVisible(1, FTabs.NormTab);
  FUpper->setTabVisible(2, FTabs.BillTab);
  FBillOrNormBox->setVisible(FTabs.BillOrNormVisible);
  // A negative index means the bid mode sets no preference, and the button checked before is kept.
  if (FTabs.BillOrNormIndex >= 0) FBillOrNorm->button(FTabs.BillOrNormIndex)->setChecked(true);

  // The idClicked signal comes from clicks, not from setChecked, so the code can move the buttons
  // without starting another switch.
  QObject::connect(FSumType, &QButtonGroup::idClicked, GetControl(), [this](int id) {
    VPQResultTable::Guarded([&] { SetSumType(static_cast<TVPQSumType>(id)); });
  });
  QObject::connect(FBillOrNorm, &QButtonGroup::idClicked, GetControl(),
                   [this](int id) { VPQResultTable::Guarded([&] { SetBillOrNorm(id); }); });
}

// Makes the lower tabs and registers them with FState. It runs at construction and again after a
// reload, when FreeDetails has removed the former set.
void TVPQEDOQtyCompareResultFrm::CreateDetails() {
  // Removing and adding tabs emits currentChanged; the flag keeps those signals from overwriting
  // FState.LowerTab, from which the shown tab is restored below.
  FSwitching = true;
  const int shown = static_cast<int>(FState.LowerTab);
  while (FLower->count() > 0) FLower->removeTab(0);
  for (int i = 0; i < kLowerTabCount; ++i) {
    const auto tab = static_cast<TVPQLowerTab>(i);
    auto detail = VPQQtyCompareParts::MakeDetail(tab, FLower, FProject);
    FLower->addTab(detail->Widget(), orva::ToQ(kLowerCaptions[i]));
    // FState receives a bare pointer, so the detail must be unregistered before it is destroyed;
    // FreeDetails keeps that order.
    FState.RegisterDetail(tab, &detail->Detail());
    FDetails[static_cast<std::size_t>(i)] = std::move(detail);
  }
  FLower->setCurrentIndex(shown);
  FSwitching = false;
  // Comes last because the operator looks up the sketch map among the tabs just made.
  CreateCADOperator();
}

// Gives the tools a set of callbacks instead of fixed pointers, so they see the current tab, grid
// and map at the moment of the call.
void TVPQEDOQtyCompareResultFrm::CreateTools() {
  TVPQQtyCompareTools::THost host;
  host.Action = [this](const std::string& name) { return Action(name); };
  // Looked up anew at each call, since a reload deletes the sketch map and makes another. Null
  // while there is no map tab.
  host.SketchMap = [this]() -> TVPQSketchMapFrm* {
    auto* tab = DetailTab(TVPQLowerTab::ltMap);
    return tab ? dynamic_cast<TVPQSketchMapFrm*>(tab->Widget()) : nullptr;
  };
  host.CurrentGrid = [this] { return GetCurrentGrid(); };
  // Yields a frame for the detail view of the element tab alone; on other tabs and in the summary
  // view the tools get null.
  host.EntFrame = [this]() -> TVPQEntReportQtyGridFrame* {
    if (FState.UpperTab != TVPQUpperTab::utElement || FState.SumType != TVPQSumType::stDetail)
      return nullptr;
    auto* table = dynamic_cast<TVPQEntReportModuleTable*>(Table(TVPQTablePart::tpElement));
    return table ? table->Frame() : nullptr;
  };
  // The same condition as the one under which UpdateActions shows the view actions, so the two
  // should be changed together.
  host.MapShown = [this] {
    return GetCurrentGrid() != nullptr && FState.LowerTab == TVPQLowerTab::ltMap;
  };
  // Position in screen coordinates, size unchanged: a frame of 800 by 600 whose corner is at (100,
  // 50) on the screen gives the rectangle (100, 50, 800, 600).
  host.FrameRect = [this] {
    QWidget* frame = GetControl();
    return QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
  };
  FTools = std::make_unique<TVPQQtyCompareTools>(std::dynamic_pointer_cast<IVPQProject>(FProject),
                                                 std::move(host));
  // ConnectCADKeys wraps the key handler the map has at that moment, so it follows
  // ConnectSketchMap; a handler assigned later would drop the F7 handling.
  FTools->ConnectActions();
  FTools->ConnectSketchMap();
  ConnectCADKeys();
}

// Puts an F7 check in front of the map's present key handler. Call it once per map: a second call
// would wrap the wrapper.
void TVPQEDOQtyCompareResultFrm::ConnectCADKeys() {
  auto* tab = DetailTab(TVPQLowerTab::ltMap);
  auto* map = tab ? dynamic_cast<TVPQSketchMapFrm*>(tab->Widget()) : nullptr;
  if (!map) return;
  // F7 pressed in a plan view reaches the view, not the module's shortcut.
  map->OnKeyDown = [this, tools = map->OnKeyDown](std::uint16_t key, bool shift) {
    // F7 counts as used when HandleKey accepts it. With Shift held, or without a CAD operator, the
    // key goes on to the former handler like any other.
    if (key == kKeyF7 && !shift && HandleKey(kKeyF7)) return;
    if (tools) tools(key, shift);
  };
}

// Joins the CAD actions to the views of the present sketch map. It is run again whenever the
// details are rebuilt, because the operator holds pointers into that map.
void TVPQEDOQtyCompareResultFrm::CreateCADOperator() {
  FCADOperator.reset();
  auto* project = dynamic_cast<IVPQProject*>(FProject.get());
  auto* tab = DetailTab(TVPQLowerTab::ltMap);
  auto* map = tab ? dynamic_cast<TVPQSketchMapFrm*>(tab->Widget()) : nullptr;
  // Without a project of this kind or a map there is no operator, and the CAD actions keep the
  // state they had.
  if (!project || !map) return;
  // Collects what the operator needs of one side. Selection keeps its default when the side has no
  // container yet.
  const auto sideView = [map](bool isAudit) {
    TVPQCADOpeartor::TSideView view;
    view.Editor = &map->Map().Viewer(isAudit);
    if (auto* container = map->Map().Container(isAudit))
      view.Selection = container->GetSelSetService();
    return view;
  };
  // Separators are skipped because FActions has no entry for "-" and at() would throw.
  std::map<std::string, QAction*> actions;
  for (const TItem& item : kCAD)
    if (std::string(item.Name) != "-") actions[item.Name] = FActions.at(item.Name);
  // The imports are always offered; the operator rules the others.
  for (const char* name : {"acImportCAD", "acImportCADToA", "acImportCADToB"}) {
    QAction* action = FActions.at(name);
    // Undoes the disabling from CreateToolbars in the same order: the menu first, since its action
    // follows it.
    if (action->menu() != nullptr) action->menu()->setEnabled(true);
    action->setEnabled(true);
  }
  // Mind the argument order: the submitted view comes before the audited one. The last argument
  // captures the bare map pointer, so the operator must not outlive the map.
  FCADOperator = std::make_unique<TVPQCADOpeartor>(
      GetControl(), sideView(false), actions, sideView(true), *project,
      [map](bool isAudit) { return map->GetAxisService(isAudit); });
  // The operator is checked when the event comes, not when the handler is set, so a view event
  // without an operator is simply dropped.
  map->OnViewDrawn = [this](bool isAudit, std::uint8_t kind) {
    if (FCADOperator) FCADOperator->ViewChanged(isAudit, kind);
  };
  map->Map().OnViewClearing = [this](bool isAudit, bool before) {
    if (FCADOperator) FCADOperator->ViewClearing(isAudit, before);
  };
}

// Takes the lower tabs down before a reload: callbacks off, operator and tools ended, details
// unregistered, then pages deleted. CreateDetails builds them anew afterwards.
void TVPQEDOQtyCompareResultFrm::FreeDetails() {
  // The operator works in the sketch map's views: it goes with them.
  if (auto* tab = DetailTab(TVPQLowerTab::ltMap))
    if (auto* map = dynamic_cast<TVPQSketchMapFrm*>(tab->Widget())) {
      // Deleting the map may still clear or draw views; with the handlers emptied those events no
      // longer reach this object.
      map->OnViewDrawn = nullptr;
      map->Map().OnViewClearing = nullptr;
    }
  FCADOperator.reset();
  if (FTools) FTools->EndTools();
  // FState holds bare pointers to the details, so it has to forget them before they are deleted.
  FState.UnregisterDetails();
  FSwitching = true;
  while (FLower->count() > 0) FLower->removeTab(0);
  FSwitching = false;
  for (auto& detail : FDetails) {
    // QTabWidget::removeTab does not delete the page, so it is deleted here, while the detail
    // object that gives access to it still exists.
    if (detail) delete detail->Widget();
    detail.reset();
  }
}

// Null for a part without a table. Several callers use the result unchecked and rely on
// CreateTables having filled the four parts.
IVPQModuleTable* TVPQEDOQtyCompareResultFrm::Table(TVPQTablePart part) const {
  const auto it = FTables.find(part);
  return it == FTables.end() ? nullptr : it->second.get();
}

// Null between FreeDetails and CreateDetails, so callers have to check it.
IVPQModuleDetail* TVPQEDOQtyCompareResultFrm::DetailTab(TVPQLowerTab tab) const {
  return FDetails[static_cast<std::size_t>(tab)].get();
}

// Unlike the at() lookups used inside the class, an unknown name gives null here instead of an
// exception.
QAction* TVPQEDOQtyCompareResultFrm::Action(const std::string& name) const {
  const auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

QWidget* TVPQEDOQtyCompareResultFrm::RadioGroup(bool billOrNorm) const {
  return billOrNorm ? FBillOrNormBox : FSumTypeBox;
}

QWidget* TVPQEDOQtyCompareResultFrm::BottomPanel() const {
  return FLower;
}

// The table whose rows feed the details. Null in the summary view, and callers read that as the
// sign to hide the lower panel and the table actions.
IVPQResultGridIntf* TVPQEDOQtyCompareResultFrm::GetCurrentGrid() const {
  switch (FState.UpperTab) {
    case TVPQUpperTab::utElement:
      return FState.SumType == TVPQSumType::stDetail ? Table(TVPQTablePart::tpElement)->Grid()
                                                     : nullptr;
    case TVPQUpperTab::utNorm:
      return Table(TVPQTablePart::tpNorm)->Grid();
    default:
      return Table(TVPQTablePart::tpBill)->Grid();
  }
}

// ---- switching ----

void TVPQEDOQtyCompareResultFrm::SwitchLayout() {
  // FState must already hold the new tab or sum type, because the id is computed from it.
  const int id = FState.GetToolbarModuleID();
  if (id == FState.CurrentToolbarModuleID) return;
  if (FToolbarConfig != nullptr) {
    // Saved under the old id before the new layout is restored; the other way round, the old
    // layout would be lost and the new one stored in its place.
    FToolbarConfig->SaveLayout(FState.CurrentToolbarModuleID);
    FToolbarConfig->RestoreLayout(id);
  }
  FState.CurrentToolbarModuleID = id;
}

// Stops the tables first and then starts the one on show, so no two of them react to the same
// undo.
void TVPQEDOQtyCompareResultFrm::ListenUndo() {
  for (auto& [part, table] : FTables) table->StopUndoListening();
  TVPQTablePart part = TVPQTablePart::tpBill;
  if (FState.UpperTab == TVPQUpperTab::utNorm) part = TVPQTablePart::tpNorm;
  if (FState.UpperTab == TVPQUpperTab::utElement)
    part = FState.SumType == TVPQSumType::stSummary ? TVPQTablePart::tpSummary
                                                    : TVPQTablePart::tpElement;
  Table(part)->StartUndoListening();
}

// Hands the same callback to tables and details. It has to be repeated after the details are
// rebuilt, because new ones start without it.
void TVPQEDOQtyCompareResultFrm::HandMaximize() {
  const auto maximize = [this](TVPQPanelMaximize which) { SetPanelMaximized(which); };
  for (auto& [part, table] : FTables) table->SetOnMaximize(maximize);
  for (auto& detail : FDetails)
    if (detail) detail->SetOnMaximize(maximize);
}

void TVPQEDOQtyCompareResultFrm::CloseSearch() {
  delete FSearchForm.data();
}

// Shows the detail or the summary view as FState.SumType says, and adapts the lower panel, the
// radio buttons and the undo listener. The caller sets FState first.
void TVPQEDOQtyCompareResultFrm::SwitchSumType() {
  auto* sum = Table(TVPQTablePart::tpSummary);
  auto* ent = Table(TVPQTablePart::tpElement);
  const bool detail = FState.SumType == TVPQSumType::stDetail;
  sum->Widget()->setVisible(!detail);
  ent->Widget()->setVisible(detail);
  if (detail) {
    // The details stay hidden if the upper panel is maximized, even though this view has rows to
    // show.
    FLower->setVisible(!FState.UpperMaximized);
    // The button follows what the table shows: 0 when it shows bill quantities, 1 when it shows
    // norm quantities.
    FBillOrNorm->button(ent->ShowsBillQuantities() ? 0 : 1)->setChecked(true);
    if (auto* grid = ent->Grid()) grid->RefreshSelection();
  } else {
    FLower->setVisible(false);
    if (auto* grid = ent->Grid()) grid->FreeRowCache();
    FBillOrNorm->button(sum->ShowsBillQuantities() ? 0 : 1)->setChecked(true);
    // The summary view gets its quantity choice applied again as it appears; the call has no
    // effect unless the element tab is current.
    ApplyBillOrNorm(sum->ShowsBillQuantities() ? 0 : 1);
  }
  ListenUndo();
}

// The search form is closed first because it refers to the grid being left. FState is set before
// the three calls at the end, which read it.
void TVPQEDOQtyCompareResultFrm::SetSumType(TVPQSumType type) {
  CloseSearch();
  FState.SumType = type;
  FSumType->button(static_cast<int>(type))->setChecked(true);
  SwitchSumType();
  SwitchLayout();
  UpdateActions();
}

// Index 1 shows norm quantities, other values show bill quantities. On the norm and bill tabs
// there is no such choice and nothing happens.
void TVPQEDOQtyCompareResultFrm::ApplyBillOrNorm(int index) {
  if (FState.UpperTab != TVPQUpperTab::utElement) return;
  const auto part = FState.SumType == TVPQSumType::stSummary ? TVPQTablePart::tpSummary
                                                             : TVPQTablePart::tpElement;
  if (auto* view = Table(part)->EntView()) {
    if (index == 1)
      view->ShowNormQuantities();
    else
      view->ShowBillQuantities();
  }
}

// The index must be 0 or 1, as other ids have no button and the pointer is not checked.
void TVPQEDOQtyCompareResultFrm::SetBillOrNorm(int index) {
  FBillOrNorm->button(index)->setChecked(true);
  ApplyBillOrNorm(index);
}

// Serves both a click on a tab and a call from code. After a click the tab widget has already
// moved; after a call it is moved here, with FSwitching set so that its signal does not come back
// in.
void TVPQEDOQtyCompareResultFrm::SelectUpperTab(TVPQUpperTab tab) {
  CloseSearch();
  if (FUpper->currentIndex() != static_cast<int>(tab)) {
    FSwitching = true;
    FUpper->setCurrentIndex(static_cast<int>(tab));
    FSwitching = false;
  }
  FState.UpperTab = tab;
  SwitchLayout();
  // The element tab has no 子目 level to expand to, so the command is offered on the other two.
  FActions.at("acExpandtoBill")->setEnabled(tab != TVPQUpperTab::utElement);
  // Shown for now according to the maximized state; the summary branch below hides it again.
  FLower->setVisible(!FState.UpperMaximized);
  if (IVPQResultGridIntf* grid = GetCurrentGrid()) {
    grid->RefreshSelection();
    grid->SetMaximized(FState.UpperMaximized);
  } else {
    // The summary view has no row to show details for, so its selection is cleared and the lower
    // panel goes away.
    Table(TVPQTablePart::tpSummary)->ClearRowSelection();
    FLower->setVisible(false);
  }
  // Follows RefreshSelection, and clears the caches of the three grids, the current one included.
  for (const auto part : {TVPQTablePart::tpElement, TVPQTablePart::tpNorm, TVPQTablePart::tpBill})
    if (auto* grid = Table(part)->Grid()) grid->FreeRowCache();
  ListenUndo();
  UpdateActions();
}

// Shows a lower tab and sends it the current row, since the row may have changed while another tab
// was open. In the summary view there is no grid and nothing is sent.
void TVPQEDOQtyCompareResultFrm::SelectLowerTab(TVPQLowerTab tab) {
  if (FLower->currentIndex() != static_cast<int>(tab)) {
    FSwitching = true;
    FLower->setCurrentIndex(static_cast<int>(tab));
    FSwitching = false;
  }
  FState.LowerTab = tab;
  SwitchLayout();
  IVPQResultGridIntf* grid = GetCurrentGrid();
  if (IVPQRowDetailIntf* view = FState.Detail(tab); view != nullptr && grid != nullptr) {
    // The tab shown now gets the table's row.
    TVPQLastRow row;
    // The level comes from the last row reported, the other values from the grid as it is now;
    // NewRow is set so that the tab treats the row as newly chosen.
    row.Level = FState.LastRow().Level;
    row.TableKind = grid->GetTableKind();
    row.QtyKind = grid->GetQtyKind();
    row.KeyReader = grid->GetKeyReader();
    row.FinishType = grid->GetFinishElementType();
    row.NewRow = true;
    FState.RowChanged(row);
    view->SetMaximized(FState.LowerMaximized);
  }
  UpdateActions();
}

// Picks the level by tab: 展开到构件 passes 2 and 3, so the element tab expands to 2 and the norm and
// bill tabs to 3. Without a current grid it does nothing.
void TVPQEDOQtyCompareResultFrm::ExpandTo(int onElementTab, int otherwise) {
  if (IVPQResultGridIntf* grid = GetCurrentGrid())
    grid->ExpandTo(FState.UpperTab == TVPQUpperTab::utElement ? onElementTab : otherwise);
}

// Receives the row events of the three grids. The selection texts are stored and the tools told
// before FState gets the row, so both are up to date when it acts on it.
void TVPQEDOQtyCompareResultFrm::RowChanged(grids::IGridControl* /*grid*/, TVPQGridLevel level,
                                            TVPQTableKind tableKind, TVPQQtyKind qtyKind,
                                            const TVPQKeyReader& keyReader,
                                            std::int32_t finishElementType, bool newRow) {
  if (auto* project = dynamic_cast<TVPQProject*>(FProject.get())) {
    FState.SelectionTextA = SelectionText(*project, true);
    FState.SelectionTextB = SelectionText(*project, false);
  }
  // A tool works on the elements of one row.
  if (FTools) FTools->RowChanged(newRow);
  FState.RowChanged({level, tableKind, qtyKind, keyReader, finishElementType, newRow});
}

// Lets FState work out both heights from the present ones and applies them. A hidden lower panel
// counts as 0, whatever size the splitter still remembers for it.
void TVPQEDOQtyCompareResultFrm::SetPanelMaximized(TVPQPanelMaximize which) {
  const QList<int> sizes = FSplitter->sizes();
  const int top = sizes.value(0), bottom = FLower->isVisible() ? sizes.value(1) : 0;
  const auto heights = FState.Maximize(static_cast<int>(which), top, bottom);
  FSplitter->setSizes({heights[0], heights[1]});
  // Either panel may have been the maximized one, so both the grid and the shown detail are told.
  if (which == TVPQPanelMaximize::pmRestore) {
    if (IVPQResultGridIntf* grid = GetCurrentGrid()) grid->SetMaximized(false);
    if (IVPQRowDetailIntf* view = FState.Detail(FState.LowerTab)) view->SetMaximized(false);
  }
}

// Sets visibility from the current tabs, so it has to run after FState has changed. The CAD
// actions are not touched here; their operator rules them.
void TVPQEDOQtyCompareResultFrm::UpdateActions() {
  FActions.at("acSelectQty")->setVisible(FState.UpperTab == TVPQUpperTab::utElement);
  const bool table = GetCurrentGrid() != nullptr;
  for (const char* name : kTableActions) FActions.at(name)->setVisible(table);
  // The view actions need both a table with rows and the open map; on the other lower tabs they
  // are hidden.
  const bool map = table && FState.LowerTab == TVPQLowerTab::ltMap;
  for (const char* name : kViewActions) FActions.at(name)->setVisible(map);
  // Search comes with its form.
  FActions.at("acSearch")->setEnabled(static_cast<bool>(VPQQtyCompareParts::Search()));
}

// ---- module ----

void TVPQEDOQtyCompareResultFrm::Activate() {
  // The base class goes first, then the last row is sent again so that the details match the table
  // when the module comes back.
  TVPQResultModule::Activate();
  VPQResultTable::Guarded([&] { FState.ResendLastRow(); });
}

// Gives up the row cache and hides the CAD layer windows, which would otherwise stay open over
// another module, before the base class deactivates.
void TVPQEDOQtyCompareResultFrm::Deactivate() {
  if (IVPQResultGridIntf* grid = GetCurrentGrid()) grid->FreeRowCache();
  if (FCADOperator) FCADOperator->HideLayerForms();
  TVPQResultModule::Deactivate();
}

// True tells the caller that the key is used up. Other keys, and F7 without a CAD operator, return
// false and can be handled elsewhere.
bool TVPQEDOQtyCompareResultFrm::HandleKey(int key) {
  // F7 shows or hides the layer display of the side the CAD commands work on.
  if (key != kKeyF7 || !FCADOperator) return false;
  VPQResultTable::Guarded([&] { FCADOperator->ExecuteAction("acSetCadLayerState"); });
  return true;
}

// Handles two pairs of notices. Around a comparison run the tables and details stay and are
// bracketed by BeginReload and EndReload; around a project reload the details are freed and built
// anew.
void TVPQEDOQtyCompareResultFrm::HandleMessage(int message, std::intptr_t, std::intptr_t) {
  VPQResultTable::Guarded([&] {
    switch (message) {
      case kMsgBeforeRunComparison:
        // The run moves model A: no tool may pick in it meanwhile.
        if (FTools) FTools->EndTools();
        for (auto& [part, table] : FTables) table->BeginReload();
        for (auto& detail : FDetails)
          if (detail) detail->BeginReload();
        break;
      case kMsgAfterRunComparison:
        // The details leave the reload before the tables, so a row reported by a table as it
        // finishes meets details that are ready.
        for (auto& detail : FDetails)
          if (detail) detail->EndReload();
        for (auto& [part, table] : FTables) table->EndReload();
        break;
      case kNoticeBeforeReload:
        // The tables are kept; the lower tabs go, and with them the operator and the running
        // tools.
        FreeDetails();
        break;
      case kNoticeFloorsChecked:
        CreateDetails();
        // The tools object has survived the reload, so it is wired to the new map, and the F7
        // handler is put in front after that.
        if (FTools) FTools->ConnectSketchMap();
        ConnectCADKeys();
        if (IVPQResultGridIntf* grid = GetCurrentGrid()) {
          grid->RefreshSelection();
          grid->FreeRowCache();
        } else {
          Table(TVPQTablePart::tpSummary)->ClearRowSelection();
        }
        // The new details have no maximize handler yet.
        HandMaximize();
        break;
      default:
        break;
    }
  });
}

std::shared_ptr<IVPQResultModuleUI> TORVAEDOQtyCompareResultModuleFactory::CreateModule(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* toolbarConfig) {
  return std::make_shared<TVPQEDOQtyCompareResultFrm>(owner, std::move(project), toolbarConfig);
}

}  // namespace vpq
