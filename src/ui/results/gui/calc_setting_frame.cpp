/*
 * Compares the calculation settings of two projects, one settings table per category tab, with
 * separate bill and norm tabs. ShowAll rebuilds the category tabs, LoadCategory reads the chosen
 * table from both sides and pairs its items into FRows, and both grids draw from FRows through
 * TSettingCells. The difference grid has just a list of row numbers into FRows. FLoading marks tab
 * changes made by code, which must not trigger loading. Settings that are whole tables are
 * compared by their viewers, and the results are cached until LoadCategory runs again.
 */
#include "ui/results/gui/calc_setting_frame.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "compare/bid_modes.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/base_project.h"
#include "framework/gui/qt_text.h"
#include "projects/takeoff_project.h"
#include "report/grid_excel_export.h"
#include "ui/grids/cell_source.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/result_frame_support.h"
#include "ui/setup/gui/table_setting_viewers.h"

namespace vpq {

namespace {

// Indexed by grid column 0 to 3: number, description, audit value, submit value.
constexpr int kSettingWidths[] = {20, 215, 500, 500};
const char* const kSettingTitles[] = {"", "设置描述", "审核工程", "送审工程"};
// The low byte is red, as kRed shows, so this is red 255, green 255, blue 128.
const grids::TColor kSettingYellow = 0x0080FFFF;
const grids::TColor kRed = 0x000000FF;

// Joins the parts without a separator, so it relies on GetExePath ending in one.
std::string SettingsFile(const char* name) {
  return base::GetExePath() + "Config/CalcSetting/" + name;
}

// The grid's cells, answered by the module.
class TSettingCells : public grids::IGridCellSource {
 public:
  // The frame reference is not const, because CellAttribute may run and cache a comparison while a
  // cell is being painted.
  TSettingCells(TVPQCalcSettingCompareResultFrm& frame, bool diff) : FFrame(frame), FDiff(diff) {}
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    return FFrame.CellValue(FDiff, col, row);
  }
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override {
    FFrame.CellAttribute(FDiff, col, row, asked, info);
  }
  // The table settings' value cells carry a button that opens their viewer.
  grids::TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override {
    return TableCell(col, row) ? grids::TEditStyle::esEllipsis : grids::TEditStyle::esNone;
  }
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override { return !TableCell(col, row); }
  void EditButtonClick(std::int32_t col, std::int32_t row) override {
    if (TableCell(col, row)) FFrame.OpenTableDialog();
  }
  bool QueryEditHide(std::int32_t, std::int32_t, std::string&) override { return true; }

 private:
  // Recognises a table setting by the caption in column 1 of the same row, so it works in both
  // grids although their row numbers differ. The header and the first two columns are excluded.
  bool TableCell(std::int32_t col, std::int32_t row) {
    if (col < 2 || row < 1) return false;
    const std::string caption = FFrame.CellValue(FDiff, 1, row);
    return caption == kWallModulusCaption || caption == kFormPriorityCaption;
  }
  TVPQCalcSettingCompareResultFrm& FFrame;
  bool FDiff;
};

}  // namespace

// The steps build on each other: the databases and the mode come first, then the bill/norm tabs
// that depend on the mode, then ShowAll, which reads all of these. FProject is taken from the
// pointer before it is moved into FBase.
TVPQCalcSettingCompareResultFrm::TVPQCalcSettingCompareResultFrm(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project)
    : TVPQResultModule(VPQResultFrame::NewFrame(owner, "VPQCalcSettingCompareResultFrm"),
                       kResultLayoutID),
      FProject(dynamic_cast<IVPQProject*>(project.get())),
      FBase(std::move(project)) {
  FCells = std::make_unique<TSettingCells>(*this, false);
  FDiffCells = std::make_unique<TSettingCells>(*this, true);
  BuildControls(GetControl());
  LoadDatabases();
  auto modelA = VPQResultFrame::SideModelOf(FProject, true),
       modelB = VPQResultFrame::SideModelOf(FProject, false);
  FBidMode = modelA && modelB ? GetBidMode(*modelA, *modelB) : 0;
  // The standard databases are fetched once here. LoadDatabases, which also runs after a reload,
  // renews just the projects' own four.
  if (FProject) {
    FStdBillA = FProject->GetBillCalcRuleDBA().Database;
    FStdBillB = FProject->GetBillCalcRuleDBB().Database;
    FStdNormA = FProject->GetNormCalcRuleDBA().Database;
    FStdNormB = FProject->GetNormCalcRuleDBB().Database;
  }
  BuildBillNormTabs();
  ShowAll();
}

// The cell sources are destroyed with the members right after this body, so the grids must stop
// using them first.
TVPQCalcSettingCompareResultFrm::~TVPQCalcSettingCompareResultFrm() {
  if (FGrid) FGrid->SetSource(nullptr);
  if (FDiffGrid) FDiffGrid->SetSource(nullptr);
}

void TVPQCalcSettingCompareResultFrm::BuildControls(QWidget* frame) {
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FToolbar = new QToolBar(orva::ToQ("计算规则过滤"), frame);
  FToolbar->setObjectName("tbxtlbrCalcRule");
  FToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FShowAll = FToolbar->addAction(orva::ToQ("显示全部"));
  FShowAll->setObjectName("acShowAll");
  FShowDiffAction = FToolbar->addAction(orva::ToQ("显示差异"));
  FShowDiffAction->setObjectName("acShowDiff");
  layout->addWidget(FToolbar);
  FCategoryTabs = new QTabBar(frame);
  FCategoryTabs->setObjectName("tsCalcSetting");
  FCategoryTabs->setExpanding(false);
  FCategoryTabs->setFixedHeight(24);
  layout->addWidget(FCategoryTabs);
  auto* main = new QWidget(frame);
  main->setObjectName("pnlMain");
  auto* inMain = new QVBoxLayout(main);
  inMain->setContentsMargins(0, 0, 0, 0);
  FGrid = new grids::TMirokViewGrid(main);
  FGrid->setObjectName("gvgCalcSetting");
  FDiffGrid = new grids::TMirokViewGrid(main);
  FDiffGrid->setObjectName("gvgDiffCalcSetting");
  // Both grids share one shape and begin with the header row alone.
  for (auto* grid : {FGrid, FDiffGrid}) {
    grid->SetColCount(4);
    grid->SetRowCount(1);
    grid->SetFixedRows(1);
    grid->SetFixedCols(1);
    for (int c = 0; c < 4; ++c) grid->SetColWidth(c, kSettingWidths[c]);
    inMain->addWidget(grid);
  }
  FGrid->SetSource(FCells.get());
  FDiffGrid->SetSource(FDiffCells.get());
  FDiffGrid->hide();
  layout->addWidget(main, 1);
  auto* bottom = new QWidget(frame);
  auto* row = new QHBoxLayout(bottom);
  row->setContentsMargins(0, 0, 0, 0);
  FBillOrNorm = new QTabBar(bottom);
  FBillOrNorm->setObjectName("tsBillOrNorm");
  FBillOrNorm->setShape(QTabBar::RoundedSouth);
  row->addWidget(FBillOrNorm);
  row->addStretch();
  FExport = new QPushButton(orva::ToQ("导出到Excel"), bottom);
  FExport->setObjectName("btnExportCalSetting");
  row->addWidget(FExport);
  layout->addWidget(bottom);

  QObject::connect(FShowAll, &QAction::triggered, frame, [this] { ShowAll(); });
  QObject::connect(FShowDiffAction, &QAction::triggered, frame, [this] { ShowDiff(); });
  // Tabs are also added, removed and selected by code while FLoading is set; without the test each
  // of those steps could load a category from a half-built list.
  QObject::connect(FCategoryTabs, &QTabBar::currentChanged, frame, [this](int index) {
    if (!FLoading) LoadCategory(index);
  });
  // Switching between bill and norm changes the set of categories, so everything is rebuilt and
  // the difference view ends. Export relies on this and calls ShowDiff again after a switch.
  QObject::connect(FBillOrNorm, &QTabBar::currentChanged, frame, [this](int) {
    if (!FLoading) ShowAll();
  });
  QObject::connect(FExport, &QPushButton::clicked, frame, [this] { Export(); });
}

// Assigns all four databases anew, so none from before a reload is kept. A side without a model
// gets null.
void TVPQCalcSettingCompareResultFrm::LoadDatabases() {
  auto modelA = VPQResultFrame::SideModelOf(FProject, true),
       modelB = VPQResultFrame::SideModelOf(FProject, false);
  FBillA = modelA ? modelA->DatabaseByName("BQCalcRule") : nullptr;
  FNormA = modelA ? modelA->DatabaseByName("NormCalcRule") : nullptr;
  FBillB = modelB ? modelB->DatabaseByName("BQCalcRule") : nullptr;
  FNormB = modelB ? modelB->DatabaseByName("NormCalcRule") : nullptr;
}

void TVPQCalcSettingCompareResultFrm::BuildBillNormTabs() {
  // The first tab added becomes current and emits currentChanged, which would otherwise run
  // ShowAll before the tabs are complete.
  FLoading = true;
  while (FBillOrNorm->count() > 0) FBillOrNorm->removeTab(0);
  if (FBidMode != 2) FBillOrNorm->addTab(orva::ToQ("清单"));
  if (FBidMode != 1) FBillOrNorm->addTab(orva::ToQ("定额"));
  FBillOrNorm->setCurrentIndex(0);
  FLoading = false;
}

// In mode 2 the norm tab is the single tab and has index 0, so the mode is tested first.
bool TVPQCalcSettingCompareResultFrm::NormTab() const {
  if (FBidMode == 2) return true;
  return FBidMode >= 3 && FBidMode <= 5 && FBillOrNorm->currentIndex() == 1;
}

// The project database behind the current tab. Mode 4 gives side A no norm rules and mode 5 gives
// side B none; modes outside 1 to 5 give neither side a database.
TVPQCalcSettingCompareResultFrm::TDb TVPQCalcSettingCompareResultFrm::SideDatabase(
    bool sideA) const {
  if (FBidMode < 1 || FBidMode > 5) return nullptr;
  if (!NormTab()) return sideA ? FBillA : FBillB;
  if ((FBidMode == 4 && sideA) || (FBidMode == 5 && !sideA)) return nullptr;
  return sideA ? FNormA : FNormB;
}

// The same choice as SideDatabase, made among the standard databases, so that a value is compared
// with the standard of its own side and tab.
TVPQCalcSettingCompareResultFrm::TDb TVPQCalcSettingCompareResultFrm::StandardDatabase(
    bool sideA) const {
  if (FBidMode < 1 || FBidMode > 5) return nullptr;
  if (!NormTab()) return sideA ? FStdBillA : FStdBillB;
  if ((FBidMode == 4 && sideA) || (FBidMode == 5 && !sideA)) return nullptr;
  return sideA ? FStdNormA : FStdNormB;
}

// Chooses which side's categories become the tabs and loads the first. FCategories and the tab bar
// must stay parallel, since a tab index is used directly as an index into FCategories.
void TVPQCalcSettingCompareResultFrm::BuildCategories() {
  FLoading = true;
  while (FCategoryTabs->count() > 0) FCategoryTabs->removeTab(0);
  FCategories.clear();
  FCategoriesA.clear();
  FCategoriesB.clear();
  const bool norm = NormTab();
  switch (FBidMode) {
    case 1:
    case 2:
    case 3:
      // In these modes side A's list serves for both sides.
      FCategories = VPQCalcSettings::CategoriesOf((norm ? FNormA : FBillA).get());
      break;
    case 4:
    case 5:
      if (!norm) {
        FCategoriesA = VPQCalcSettings::CategoriesOf(FBillA.get());
        FCategoriesB = VPQCalcSettings::CategoriesOf(FBillB.get());
        // The longer list wins, and on a tie side B's. Both lists are kept because LoadCategory
        // uses them to see which side has the chosen table.
        FCategories = FCategoriesA.size() > FCategoriesB.size() ? FCategoriesA : FCategoriesB;
      } else {
        // Takes the side that has norm rules: B in mode 4, A in mode 5.
        FCategories = VPQCalcSettings::CategoriesOf((FBidMode == 4 ? FNormB : FNormA).get());
      }
      break;
    default:
      break;
  }
  for (const auto& category : FCategories)
    FCategoryTabs->addTab(orva::ToQ(VPQCalcSettings::PadCaption(category.Caption)));
  FLoading = false;
  // Without a category nothing is loaded below, and the empty rows make CellValue return blanks,
  // header included.
  FRows.clear();
  FItemsA.clear();
  FItemsB.clear();
  if (!FCategories.empty()) {
    {
      // Selecting a tab that is already current emits nothing, so the signal cannot be relied on.
      // It is blocked and the load is called directly, which gives exactly one load.
      QSignalBlocker block(FCategoryTabs);
      FCategoryTabs->setCurrentIndex(0);
    }
    LoadCategory(0);
  }
  RefreshGrid();
}

// Reads one category's table from both sides and pairs the items. An index out of range is
// ignored, which covers the -1 that an empty tab bar reports.
void TVPQCalcSettingCompareResultFrm::LoadCategory(int index) {
  if (index < 0 || index >= static_cast<int>(FCategories.size())) return;
  // The table settings are compared again for the new rows. Resetting these flags is the one way
  // the cached results are dropped, so a change of data must pass through here.
  FWallChecked = false;
  FFormChecked = false;
  const TCalcSettingCategory& category = FCategories[static_cast<std::size_t>(index)];
  auto listed = [&](const std::vector<TCalcSettingCategory>& list) {
    return std::any_of(list.begin(), list.end(), [&](const TCalcSettingCategory& c) {
      return base::SameText(c.Table, category.Table);
    });
  };
  // The two lists are filled just on the bill tab of modes 4 and 5, so both answers are false
  // elsewhere and are not used there.
  const bool inA = listed(FCategoriesA), inB = listed(FCategoriesB);
  FCategoryTable = category.Table;
  for (bool sideA : {true, false})
    if (auto std = StandardDatabase(sideA))
      (sideA ? FStdTableA : FStdTableB) = std->TableByName(FCategoryTable);
  // The tables of both sides; in the modes where one side lacks its rules it stays unbound.
  const bool norm = NormTab();
  TDb dbA = norm ? FNormA : FBillA, dbB = norm ? FNormB : FBillB;
  TTable tableA = dbA ? dbA->TableByName(base::Trim(FCategoryTable)) : nullptr;
  TTable tableB = dbB ? dbB->TableByName(base::Trim(FCategoryTable)) : nullptr;
  // Binding decides whose items are read. On the bill tab of modes 4 and 5 a side is bound if its
  // own list names the table; on the norm tab the side without norm rules is not.
  bool bindA = true, bindB = true;
  if ((FBidMode == 4 || FBidMode == 5) && !norm) {
    bindA = inA;
    bindB = inB;
  } else if (FBidMode == 4 && norm) {
    bindA = false;
  } else if (FBidMode == 5 && norm) {
    bindB = false;
  }
  if (!tableA || !tableB) return;  // a side without the table leaves the grids as they were
  // An editor open on a cell of the table shown before belongs to none of the new rows.
  FGrid->CancelEditor();
  FDiffGrid->CancelEditor();
  FTableA = tableA;
  FTableB = tableB;
  FBindA = bindA;
  FBindB = bindB;
  // An unbound side supplies no items, so no row gets a value from it. The item lists are kept
  // because the rows refer to them by index.
  FItemsA = bindA ? VPQCalcSettings::ReadItems(*tableA) : std::vector<TCalcSettingItem>{};
  FItemsB = bindB ? VPQCalcSettings::ReadItems(*tableB) : std::vector<TCalcSettingItem>{};
  FRows = VPQCalcSettings::PairItems(FItemsA, FItemsB);
  FGrid->SetRowCount(static_cast<std::int32_t>(FRows.size()) + 1);
  // Keeps the difference view in step when the category changes. FilterCategoryTabs also depends
  // on it, as it tests FDiffRows after each load.
  if (FShowDiff) ComputeDiffRows();
  FGrid->viewport()->update();
}

// Rebuilds the tabs because ShowDiff may have removed some. BuildCategories runs while FShowDiff
// can still be true, and its load then shows the difference grid, so the flag and the visible grid
// have to be set after it.
void TVPQCalcSettingCompareResultFrm::ShowAll() {
  BuildCategories();
  FShowDiff = false;
  FTabsFiltered = false;
  FDiffGrid->hide();
  FGrid->show();
  RefreshGrid();
}

// ComputeDiffRows must come first: it sets FShowDiff, without which the loads in
// FilterCategoryTabs would not compute differences.
void TVPQCalcSettingCompareResultFrm::ShowDiff() {
  ComputeDiffRows();
  FilterCategoryTabs();
}

// Collects the numbers, counted from 1, of the differing rows and switches to the difference grid.
// If rows 2 and 5 differ, FDiffRows is {2, 5} and the grid gets three rows with the header.
void TVPQCalcSettingCompareResultFrm::ComputeDiffRows() {
  FDiffRows.clear();
  for (int r = 1; r <= static_cast<int>(FRows.size()); ++r)
    if (!RowEqual(r)) FDiffRows.push_back(r);
  FDiffGrid->SetRowCount(static_cast<std::int32_t>(FDiffRows.size()) + 1);
  FShowDiff = true;
  FDiffGrid->show();
  FGrid->hide();
  FDiffGrid->viewport()->update();
}

// Loads each category in turn and removes those without a differing row. FTabsFiltered makes this
// happen once per filtered view; ShowAll resets it.
void TVPQCalcSettingCompareResultFrm::FilterCategoryTabs() {
  if (FTabsFiltered) return;
  FLoading = true;
  // Counts down so that a removal does not shift the tabs still to be tested.
  for (int t = FCategoryTabs->count() - 1; t >= 0; --t) {
    LoadCategory(t);
    if (FDiffRows.empty()) {
      FCategoryTabs->removeTab(t);
      // Removed together with the tab, so that tab and category indexes go on matching.
      FCategories.erase(FCategories.begin() + t);
    }
  }
  FLoading = false;
  // The last load was part of the scan, so the first remaining category is loaded again for
  // display. With no tab left the rows are cleared, or the grid would show those of a removed
  // category.
  if (FCategoryTabs->count() > 0) {
    {
      QSignalBlocker block(FCategoryTabs);
      FCategoryTabs->setCurrentIndex(0);
    }
    LoadCategory(0);
  } else {
    FRows.clear();
    FDiffRows.clear();
    FDiffGrid->SetRowCount(1);
  }
  FTabsFiltered = true;
}

void TVPQCalcSettingCompareResultFrm::RefreshGrid() {
  FGrid->viewport()->update();
  FDiffGrid->viewport()->update();
}

void TVPQCalcSettingCompareResultFrm::HandleMessage(int message, std::intptr_t /*wParam*/,
                                                    std::intptr_t /*lParam*/) {
  // The main grid does not paint between the two messages, while the sides are being read again.
  if (message == kNoticeBeforeReload) {
    FGrid->setUpdatesEnabled(false);
  } else if (message == kNoticeFloorsChecked) {
    // The order matters: LoadCategory takes its tables from the databases renewed here, and
    // painting resumes once the new rows are in place.
    LoadDatabases();
    LoadCategory(FCategoryTabs->currentIndex());
    FGrid->setUpdatesEnabled(true);
  }
}

// Turns a grid row into a row of FRows counted from 1. With FDiffRows {2, 5}, row 2 of the
// difference grid gives 5, and the header or a row past the end gives -1. Rows of the main grid
// pass through unchecked, so callers test the range.
int TVPQCalcSettingCompareResultFrm::SourceRow(bool diffGrid, int row) const {
  if (!diffGrid) return row;
  if (!FShowDiff || row < 1 || row > static_cast<int>(FDiffRows.size())) return -1;
  return FDiffRows[static_cast<std::size_t>(row - 1)];
}

std::string TVPQCalcSettingCompareResultFrm::CellValue(bool diffGrid, int col, int row) const {
  if (FRows.empty() || col < 0 || col > 3) return {};
  if (row == 0) return kSettingTitles[col];
  const int r = SourceRow(diffGrid, row);
  if (r < 1 || r > static_cast<int>(FRows.size())) return {};
  const TDisplaySettingItem& item = FRows[static_cast<std::size_t>(r - 1)];
  switch (col) {
    case 0:
      // Shows the item's place in its own side's list, taking the submit side when the audit side
      // lacks it: AuditIndex 4 gives "5", and AuditIndex -1 with SubmitIndex 7 gives "8". The
      // number thus stays the same in both grids.
      return std::to_string((item.AuditIndex >= 0 ? item.AuditIndex : item.SubmitIndex) + 1);
    case 1:
      return item.Description;
    case 2:
      return item.AuditValue;
    default:
      return item.SubmitValue;
  }
}

// Font and background are independent: a value can be red for leaving the standard and yellow for
// differing from the other side. The row's index leads back to the item list, which supplies the
// field name for the standard check.
void TVPQCalcSettingCompareResultFrm::CellAttribute(bool diffGrid, int col, int row,
                                                    grids::TCellAttributes asked,
                                                    grids::TCellAttrInfo& info) {
  if (FRows.empty() || row < 1) return;
  const int r = SourceRow(diffGrid, row);
  if (r < 1 || r > static_cast<int>(FRows.size())) return;
  const TDisplaySettingItem& item = FRows[static_cast<std::size_t>(r - 1)];
  const bool norm = NormTab();
  if (asked & grids::ca::kFontColor) {
    // A value off the library's standard is red in its own side's column.
    if (col == 2 && !(FBidMode == 4 && norm) && !item.AuditValue.empty() && FTableA &&
        item.AuditIndex >= 0 &&
        VPQCalcSettings::DeviatesFromStandard(
            *FTableA, FItemsA[static_cast<std::size_t>(item.AuditIndex)].FieldName,
            FStdTableA.get()))
      info.FontColor = kRed;
    if (col == 3 && !(FBidMode == 5 && norm) && !item.SubmitValue.empty() && FTableB &&
        item.SubmitIndex >= 0 &&
        VPQCalcSettings::DeviatesFromStandard(
            *FTableB, FItemsB[static_cast<std::size_t>(item.SubmitIndex)].FieldName,
            FStdTableB.get()))
      info.FontColor = kRed;
    // This setting is a table of its own, so its check against the standard comes from the
    // viewer's flags. The call is cheap after the first time, as the result is cached.
    if (item.Description == kFormPriorityCaption) {
      CheckFormPriority(false);
      if (col == 2 && !FFormStdA) info.FontColor = kRed;
      if (col == 3 && !FFormStdB) info.FontColor = kRed;
    }
  }
  // The number and description columns keep their fixed colour even in a differing row.
  if (asked & grids::ca::kBackColor) {
    if (col <= 1)
      info.BackColor = grids::kClInfoBk;
    else if (!RowEqual(r))
      info.BackColor = kSettingYellow;
  }
}

// Decides both the yellow background and membership of the difference grid, so the two agree. A
// row out of range counts as equal. The two table settings are judged by their contents and not by
// the text in the cell.
bool TVPQCalcSettingCompareResultFrm::RowEqual(int row) {
  if (row < 1 || row > static_cast<int>(FRows.size())) return true;
  const TDisplaySettingItem& item = FRows[static_cast<std::size_t>(row - 1)];
  if (item.Description == kWallModulusCaption) {
    CheckWallThickness(false);
    return FWallEqual;
  }
  if (item.Description == kFormPriorityCaption) {
    CheckFormPriority(false);
    return FFormEqual;
  }
  // A setting one side lacks differs.
  if (item.AuditIndex < 0 || item.SubmitIndex < 0) return false;
  return base::SameText(item.AuditValue, item.SubmitValue);
}

// With show false it compares without a dialog and reuses an earlier result, which matters because
// painting calls it for each cell asked about. With show true it opens the viewer regardless of
// the cache and takes over the result from there.
void TVPQCalcSettingCompareResultFrm::CheckWallThickness(bool show) {
  if (!show && FWallChecked) return;
  auto tableOf = [this](bool sideA) -> TTable {
    auto db = SideDatabase(sideA);
    return db ? db->TableByName(kWallSettingsTable) : nullptr;
  };
  auto a = VPQCalcSettings::NestedOf(tableOf(true).get(), "ThicknessModulus");
  auto b = VPQCalcSettings::NestedOf(tableOf(false).get(), "ThicknessModulus");
  const std::string file = SettingsFile("WallThickness.GSF");
  if (show)
    ::setup::VPQWallThicknessModulusFrm::ExecuteModal(a, b, file, FWallEqual);
  else
    ::setup::VPQWallThicknessModulusFrm::Execute(a, b, file, FWallEqual);
  FWallChecked = true;
}

// Works like the wall thickness check but also hands over the standard tables, so it yields three
// flags: whether the sides are equal, and whether each side matches its standard. A side without a
// database contributes a null table.
void TVPQCalcSettingCompareResultFrm::CheckFormPriority(bool show) {
  if (!show && FFormChecked) return;
  auto tableOf = [](const TDb& db) -> TTable {
    return db ? db->TableByName(kOtherSettingsTable) : nullptr;
  };
  auto a = VPQCalcSettings::NestedOf(tableOf(SideDatabase(true)).get(), "FormboardPriority");
  auto b = VPQCalcSettings::NestedOf(tableOf(SideDatabase(false)).get(), "FormboardPriority");
  auto stdA = VPQCalcSettings::NestedOf(tableOf(StandardDatabase(true)).get(), "FormboardPriority");
  auto stdB =
      VPQCalcSettings::NestedOf(tableOf(StandardDatabase(false)).get(), "FormboardPriority");
  const std::string file = SettingsFile("FormPriority.GSF");
  if (show)
    ::setup::VPQFormBoardPriorityFrm::ExecuteModal(a, b, stdA, stdB, file, FFormEqual, FFormStdA,
                                                   FFormStdB);
  else
    ::setup::VPQFormBoardPriorityFrm::Execute(a, b, stdA, stdB, file, FFormEqual, FFormStdA,
                                              FFormStdB);
  FFormChecked = true;
}

// The viewer is chosen by the category shown and not by the cell clicked, so each of the two
// tables has one viewer. The repaint follows because the viewer's result may change the row's
// colours.
void TVPQCalcSettingCompareResultFrm::OpenTableDialog() {
  if (base::SameText(FCategoryTable, kWallSettingsTable))
    CheckWallThickness(true);
  else if (base::SameText(FCategoryTable, kOtherSettingsTable))
    CheckFormPriority(true);
  RefreshGrid();
}

namespace {

// The category tabs as the export walks them.
class TCategoryTabs : public report::IORVAGridTabs {
 public:
  // Refers to the live tab bar, so the count and captions follow its current, possibly filtered,
  // state.
  explicit TCategoryTabs(QTabBar& tabs) : FTabs(tabs) {}
  std::int32_t TabCount() const override { return FTabs.count(); }
  std::string TabCaption(std::int32_t index) const override {
    // The captions were padded for display when the tabs were built; the padding is trimmed off
    // for the export.
    return base::Trim(orva::FromQ(FTabs.tabText(index)));
  }
  // The change of tab emits currentChanged, which loads the category, so the grid already holds
  // its rows when the call returns. FLoading must be false for this to work.
  void SetTabIndex(std::int32_t index) override { FTabs.setCurrentIndex(index); }

 private:
  QTabBar& FTabs;
};

}  // namespace

// Writes the bill and norm settings into one workbook, starting with the current tab, then returns
// to the tabs and view it began with. ChooseFile replaces the file dialog when set; an empty name
// or a refused overwrite ends the export with false.
bool TVPQCalcSettingCompareResultFrm::Export() {
  // Remembered because switching the bill/norm tab runs ShowAll, which resets FShowDiff.
  const bool diff = FShowDiff;
  const std::string word = diff ? "差异" : "全部";
  const std::string suffix = base::Format("%s(%s)", {std::string("计算设置"), word});
  const std::string name =
      FBase ? base::ExtractFileNameOnly(FBase->GetFileName()) + "_" + suffix : suffix;
  const std::string suggested = report::ORVAPQExportGridToExcel::GetExcelFileName(name);
  const std::string file =
      ChooseFile ? ChooseFile(suggested)
                 : orva::FromQ(QFileDialog::getSaveFileName(
                       GetControl(), QString(), orva::ToQ(suggested), "Excel (*.xlsx)"));
  if (file.empty() || !report::ORVAPQExportGridToExcel::ConfirmOverwrite(file)) return false;
  const int category = FCategoryTabs->currentIndex();
  const int start = FBillOrNorm->currentIndex();
  bool ok = true, append = false;
  for (int pass = 0; pass < FBillOrNorm->count() && ok; ++pass) {
    // The index wraps: with two tabs and a start at 1 the passes visit 1, then 0.
    const int tab = (start + pass) % FBillOrNorm->count();
    if (FBillOrNorm->currentIndex() != tab) FBillOrNorm->setCurrentIndex(tab);  // "显示全部"
    if (diff) ShowDiff();
    const std::string tabText = orva::FromQ(FBillOrNorm->tabText(tab));
    if (FCategoryTabs->count() == 0) {
      base::ShowPrompt(base::Format("%s显示%s为空，不能导出Excel", {tabText, word}));
      // Nothing was written, so append keeps its value: if the first tab is empty, the next one
      // still starts the file.
      continue;
    }
    TCategoryTabs tabs(*FCategoryTabs);
    ok = report::ORVAPQExportGridToExcel::ExportTabsToExcel(diff ? *FDiffGrid : *FGrid, tabs,
                                                            append, tabText, file);
    append = true;
  }
  // Going back runs ShowAll through the tab signal, so the difference view has to be set up again
  // afterwards.
  if (FBillOrNorm->currentIndex() != start) FBillOrNorm->setCurrentIndex(start);
  if (diff) ShowDiff();
  // Restored last, because the steps above rebuild the category tabs. The range check covers an
  // empty tab bar and a changed number of tabs.
  if (category >= 0 && category < FCategoryTabs->count()) FCategoryTabs->setCurrentIndex(category);
  return ok;
}

std::shared_ptr<IVPQResultModuleUI> TORVACalcSettingCompareResultModuleFactory::CreateModule(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* /*toolbarConfig*/) {
  return std::make_shared<TVPQCalcSettingCompareResultFrm>(owner, std::move(project));
}

}  // namespace vpq
