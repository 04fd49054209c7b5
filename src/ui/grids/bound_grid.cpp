/*
 * Binds a grid control to a linker's flat list of record, header and total rows and answers the
 * control's questions about cells from that list and the grid setting. Grid columns go through a
 * list of visible setting indexes, and grid rows are shifted by the title and filter rows, so
 * lookups convert both before they touch a setting or a node. Binding builds columns first, then
 * fixed areas, then rows, with the grid inactive meanwhile. Linker notifications are gathered
 * between begin and end calls, and a pending full refresh then rebuilds the grid once. Sorting
 * writes ranks into the records' tags, lets the view order by them and puts the old tags back.
 */
#include "ui/grids/bound_grid.h"

#include <algorithm>

#include "base/date_time.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/grid_sort.h"

namespace grids {

namespace {

// An edit-field name without its one leading "#", "&" or "@", trimmed.
std::string PlainName(const std::string& name) {
  // Trimming first puts the mark at position 0, where the test below looks for it.
  std::string text = base::Trim(name);
  if (!text.empty() && (text[0] == '#' || text[0] == '&' || text[0] == '@')) text = text.substr(1);
  // Blanks may stand between mark and name: "# Code" becomes " Code" and then "Code". One mark
  // goes at most, so "##Code" gives "#Code".
  return base::Trim(text);
}

// Identifies a record by table and ID instead of by row, so a saved row state finds its record
// again after rows have moved.
TZEBLinkerRecordKey KeyOf(const zeb::IZEBRecord& record) {
  return {record.Table().get(), record.ID()};
}

}  // namespace

// ---- custom grid with a setting --------------------------------------------------------

void TZEBCustomExGridCore::BuildVisibleCols() {
  // Clearing before the setting is tested leaves no visible columns when there is no setting.
  // Otherwise each entry is a setting index at its grid position: with settings 0, 1, 2 and 1
  // hidden the list is {0, 2}.
  FVisibleCols.clear();
  if (!FSetting) return;
  for (int i = 0; i < FSetting->ColSettings().GetCount(); ++i) {
    TZEBColSetting* column = FSetting->ColSettings().GetItem(i);
    // A column with a visible condition shows while the condition holds; one that cannot
    // be evaluated is hidden.
    if (TZEBGridRecordExprParser* parser = column->Parser()) {
      bool visible = false;
      try {
        // The callback must be in place before Evaluate, since the expression gets its cell values
        // through it. The column passed on is the setting index, as the grid column is not known
        // until this list is built.
        parser->SetValueCallback(ValueCallback());
        parser->Evaluate(-1, i);
        std::shared_ptr<zeb::IXIRData> result = parser->GetResult();
        // A missing result counts as a condition that does not hold.
        visible = result && GridConditionValue(*result);
      } catch (const base::Exception&) {
        visible = false;
      }
      // The outcome overwrites the column's own visible flag, so a condition wins over whatever
      // was set there before.
      column->SetVisible(visible);
    }
    if (column->IsVisible()) FVisibleCols.push_back(i);
  }
}

// Turns a grid column into a setting index, or -1 outside the visible columns. With the list {0,
// 2}, grid column 1 gives 2 and grid column 2 gives -1.
int TZEBCustomExGridCore::ColSettingIndex(int col) const {
  return col >= 0 && col < VisibleColCount() ? FVisibleCols[col] : -1;
}

// The reverse of ColSettingIndex: with the list {0, 2}, setting 2 gives grid column 1, and the
// hidden setting 1 gives -1.
int TZEBCustomExGridCore::IndexOfVisibleCol(int settingIndex) const {
  auto it = std::find(FVisibleCols.begin(), FVisibleCols.end(), settingIndex);
  return it == FVisibleCols.end() ? -1 : static_cast<int>(it - FVisibleCols.begin());
}

bool TZEBCustomExGridCore::IsCellFillEditField() {
  return FSetting && FSetting->GetCellFillEditField();
}

// ---- handler ---------------------------------------------------------------------------

class TZEBGridHandler : public TZEBCustomGridHandler {
 public:
  // Keeps a plain reference, so the grid must outlive its handler.
  explicit TZEBGridHandler(TZEBGridCore& grid) : FGrid(grid) {}

  std::string GetErrorText() override {
    return FGrid.Setting() ? FGrid.Setting()->GetInvalidValueLabel() : std::string();
  }
  TZEBCaptionCell* GetTitleCell(int col, int row) override {
    const int index = FGrid.ColSettingIndex(col);
    // Body rows have no title cell, so rows from FirstBodyRow on end here.
    if (!FGrid.Setting() || index < 0 || row < 0 || row >= FGrid.FirstBodyRow()) return nullptr;
    // The filter rows follow the title rows; a filter row the setting lacks shows nothing.
    const int titles = FGrid.GetTitleRowCount();
    const TZEBCaptionRows& rows =
        row < titles ? static_cast<const TZEBCaptionRows&>(FGrid.Setting()->TitleRows())
                     : FGrid.Setting()->FilterRows();
    // Filter rows count from 0 again: with two title rows, grid row 3 is filter row 1.
    const int at = row < titles ? row : row - titles;
    if (at >= rows.GetCount()) return nullptr;
    TZEBCaptionRow* captionRow = rows.GetItem(at);
    // A caption row may hold fewer cells than there are column settings; the columns past its end
    // have no cell.
    return index < captionRow->GetCount() ? captionRow->GetCell(index) : nullptr;
  }
  // The row picks the table setting through its view and the column picks the field in it, so the
  // field settings of each table must stand in the same order as the column settings.
  TZEBCustomFieldSetting* GetFieldSetting(int col, int row) override {
    TZEBTableSetting* table = FGrid.TableSettingOfRow(row);
    const int index = FGrid.ColSettingIndex(col);
    if (!table || index < 0 || index >= table->FieldSettings().GetCount()) return nullptr;
    return table->FieldSettings().GetItem(index);
  }
  const TZEBCellFormat* GetCellFormat(int col, int row) override {
    return SettingCellFormat(col, row);
  }
  TZEBCustomGridRules* GetRules(int /*col*/, int row) override {
    TZEBTableSetting* table = FGrid.TableSettingOfRow(row);
    return table ? &table->Rules() : nullptr;
  }
  TZEBExpandRowFieldSetting* GetHeaderFieldSetting(int col, int row) override {
    return ExpandCell(col, row, TZEBLinkerRowKind::Header);
  }
  TZEBExpandRowFieldSetting* GetTotalFieldSetting(int col, int row) override {
    return ExpandCell(col, row, TZEBLinkerRowKind::Total);
  }
  std::shared_ptr<zeb::IZEBTable> GetTable(int /*col*/, int row) override {
    TZEBLinkerRowNode* node = FGrid.RowNode(row);
    // Title and filter rows have no node and therefore no table.
    if (!node) return nullptr;
    return FGrid.Linker()->ViewNodes().GetItem(node->ViewIndex)->Table();
  }
  std::shared_ptr<zeb::IZEBRecord> GetRecord(int /*col*/, int row) override {
    return FGrid.GetRowRecord(row);
  }
  bool IsHeaderRow(int /*col*/, int row) override {
    TZEBLinkerRowNode* node = FGrid.RowNode(row);
    return node && node->Kind == TZEBLinkerRowKind::Header;
  }
  bool IsTotalRow(int /*col*/, int row) override {
    TZEBLinkerRowNode* node = FGrid.RowNode(row);
    return node && node->Kind == TZEBLinkerRowKind::Total;
  }
  // Filter rows count as title rows here too, since FirstBodyRow includes them. Callers that mean
  // real titles must compare with GetTitleRowCount.
  bool IsTitleRow(int /*col*/, int row) override { return row >= 0 && row < FGrid.FirstBodyRow(); }
  std::vector<std::string> GetTitleCaptions(int col, int /*row*/) override {
    std::vector<std::string> captions;
    // Collects the captions above a column from top to bottom, whatever row was asked for; rows
    // without a cell there add nothing, so positions in the result need not match title rows.
    for (int r = 0; r < FGrid.GetTitleRowCount(); ++r)
      if (TZEBCaptionCell* cell = GetTitleCell(col, r)) captions.push_back(cell->GetCaption());
    return captions;
  }
  int GetNextSiblingRow(int /*col*/, int row) override { return SiblingRow(row, 1); }
  int GetPrevSiblingRow(int /*col*/, int row) override { return SiblingRow(row, -1); }
  std::shared_ptr<zeb::IZEBRecord> GetColRefRecord(int, int) override {
    return FGrid.Setting() ? FGrid.Setting()->ColSettings().GetRefRecord() : nullptr;
  }
  std::shared_ptr<zeb::IZEBRecord> GetTitleRefRecord(int, int) override {
    return FGrid.Setting() ? FGrid.Setting()->TitleRows().GetRefRecord() : nullptr;
  }

 private:
  // Finds the setting behind a header or total cell. The kind must match the row's own kind, so
  // asking for a header on a total row gives null, which callers use to tell the two apart.
  TZEBExpandRowFieldSetting* ExpandCell(int col, int row, TZEBLinkerRowKind kind) {
    TZEBLinkerRowNode* node = FGrid.RowNode(row);
    TZEBTableSetting* table = FGrid.TableSettingOfRow(row);
    const int index = FGrid.ColSettingIndex(col);
    if (!node || node->Kind != kind || !table || index < 0) return nullptr;
    const bool header = kind == TZEBLinkerRowKind::Header;
    const int count = header ? table->GetHeaderRowCount() : table->GetTotalRowCount();
    // The linker's rows may number more header or total rows than the setting describes; the extra
    // ones have no setting.
    if (node->ExpandIndex >= count) return nullptr;
    TZEBExpandRowFieldSettings* settings =
        header ? table->GetHeaderRow(node->ExpandIndex) : table->GetTotalRow(node->ExpandIndex);
    // The settings of an expand row may be shorter than the column list, so later columns get
    // null.
    return index < settings->GetCount() ? settings->GetItem(index) : nullptr;
  }

  // The next (step 1) or previous (step -1) row at the same level and of the same view: the
  // record a header row opens or a total row closes. Deeper rows end the scan, shallower ones
  // are passed over; a header row found going down (a total row going up) is followed on.
  int SiblingRow(int row, int step) {
    TZEBLinkerRowNode* start = FGrid.RowNode(row);
    if (!start) return -1;
    const TZEBLinkerRowKind passOn =
        step > 0 ? TZEBLinkerRowKind::Header : TZEBLinkerRowKind::Total;
    // The loop has no bound of its own: RowNode returns null past either end of the body rows, and
    // that stops it.
    for (int r = row + step;; r += step) {
      TZEBLinkerRowNode* node = FGrid.RowNode(r);
      if (!node || node->Level > start->Level) return -1;
      if (node->Level < start->Level) continue;
      if (node->ViewIndex != start->ViewIndex) return -1;
      if (node->Kind == passOn) continue;
      // Going down from a record at row 10, a header at row 11 and a record at row 12, all of one
      // level and view, give 12. A total at row 11 would give -1, as the group ends there.
      return node->Kind == TZEBLinkerRowKind::Record ? r : -1;
    }
  }

  TZEBGridCore& FGrid;
};

// ---- bound grid ------------------------------------------------------------------------

TZEBGridCore::TZEBGridCore(IGridControl* control) : TZEBCustomExGridCore(control) {}

TZEBGridCore::~TZEBGridCore() {
  // The linker calls back into the grids attached to it, so the grid has to be taken off before it
  // is gone.
  if (FLinker) FLinker->Detach(this);
  ClearTriggers();
}

std::unique_ptr<TZEBCustomGridHandler> TZEBGridCore::CreateHandler() {
  return std::make_unique<TZEBGridHandler>(*this);
}

int TZEBGridCore::GetTitleRowCount() const {
  return FSetting ? FSetting->TitleRows().GetCount() : 0;
}

// The offset between grid rows and linker nodes. With two title rows and one filter row it is 3,
// so grid row 5 is node 2. Without a setting the nodes start at row 0.
int TZEBGridCore::FirstBodyRow() const {
  return FSetting ? GetTitleRowCount() + FSetting->GetFixedEditRows() : 0;
}

// Row lookups rest on this range check: a title row, a row past the end or the -1 of a failed
// search gives null instead of a bad index.
TZEBLinkerRowNode* TZEBGridCore::RowNode(int row) const {
  if (!FLinker) return nullptr;
  const int index = row - FirstBodyRow();
  if (index < 0 || index >= FLinker->RowNodes().GetCount()) return nullptr;
  return FLinker->RowNodes().GetItem(index);
}

// Header and total rows answer null even where their node relates to a record.
std::shared_ptr<zeb::IZEBRecord> TZEBGridCore::GetRowRecord(int row) const {
  TZEBLinkerRowNode* node = RowNode(row);
  return node && node->Kind == TZEBLinkerRowKind::Record ? node->GetRecord() : nullptr;
}

// Table settings are matched to the linker's views by index; a view beyond the last table setting
// has none.
TZEBTableSetting* TZEBGridCore::TableSettingOfRow(int row) const {
  TZEBLinkerRowNode* node = RowNode(row);
  if (!node || !FSetting || node->ViewIndex >= FSetting->TableSettings().GetCount()) return nullptr;
  return FSetting->TableSettings().GetItem(node->ViewIndex);
}

int TZEBGridCore::FindRecordRow(const zeb::IZEBRecord& record) const {
  if (!FLinker) return -1;
  std::vector<int> rows = FLinker->RowsOfRecord(record);
  // The linker can list several rows for one record, headers and totals among them. The first row
  // of kind Record wins, and its node index is shifted to a grid row.
  for (int index : rows)
    if (FLinker->RowNodes().GetItem(index)->Kind == TZEBLinkerRowKind::Record)
      return index + FirstBodyRow();
  return -1;
}

int TZEBGridCore::FindFieldColumn(const zeb::IZEBField& field) {
  std::shared_ptr<zeb::IZEBRecord> record = field.Record();
  if (!record) return -1;
  const int row = FindRecordRow(*record);
  // A record that is not shown gives row -1, which TableSettingOfRow answers with null, so one
  // test covers both cases.
  TZEBTableSetting* table = TableSettingOfRow(row);
  if (!table) return -1;
  for (int col = 0; col < VisibleColCount(); ++col) {
    const int index = FVisibleCols[col];
    // Skips only this column, because the visible list is in grid order and a later entry may have
    // a smaller index.
    if (index >= table->FieldSettings().GetCount()) continue;
    std::string name = base::Trim(table->FieldSettings().GetItem(index)->GetEditFieldName());
    if (!name.empty() && (name[0] == '#' || name[0] == '&')) name = base::Trim(name.substr(1));
    // The alias is compared only when there is one; an empty alias would match a column that has
    // no edit field name.
    if (base::SameText(name, field.Name()) ||
        (!field.Alias().empty() && base::SameText(name, field.Alias())))
      return col;
  }
  return -1;
}

void TZEBGridCore::LocateRecord(const zeb::IZEBField& field) {
  std::shared_ptr<zeb::IZEBRecord> record = field.Record();
  if (!record || !Control()) return;
  const int row = FindRecordRow(*record);
  const int col = FindFieldColumn(field);
  if (row < 0 || col < 0) return;
  // Moves in two steps, first to the row in the present column and then across. From column 1, row
  // 4 to column 3, row 9 the focus passes through column 1, row 9.
  Control()->FocusCell(Control()->Col(), row, TMoveReason::mrProgram);
  Control()->FocusCell(col, row, TMoveReason::mrProgram);
}

void TZEBGridCore::GotoRecord(const std::shared_ptr<zeb::IZEBRecord>& record) {
  // A new request replaces one still waiting. While an observer update is open it is only stored,
  // because the rows may be about to change.
  FPendingRecord = record;
  if (FObserverUpdateCount == 0) ApplyPendingRecord();
}

void TZEBGridCore::ApplyPendingRecord() {
  // Takes the record out before moving the focus, so a request stored by a callback during the
  // move is not wiped out afterwards.
  std::shared_ptr<zeb::IZEBRecord> record = std::move(FPendingRecord);
  FPendingRecord.reset();
  if (!record || !Control() || record->IsDeleted()) return;
  std::shared_ptr<zeb::IZEBRecord> current = GetRowRecord(Control()->Row());
  // If the focus is already on this record it stays, and no move is reported.
  if (current && current->IsSame(*record)) return;
  const int row = FindRecordRow(*record);
  if (row >= 0) Control()->FocusCell(Control()->Col(), row, TMoveReason::mrProgram);
}

// ---- binding ---------------------------------------------------------------------------

void TZEBGridCore::Bind(TZEBMultiViewLinker* linker, bool force) {
  // With keepActive false the grid becomes active after a forced or changed binding, even if it
  // was inactive before.
  BindEx(linker, force, false);
}

void TZEBGridCore::BindEx(TZEBMultiViewLinker* linker, bool force, bool keepActive) {
  DoBeginBind();
  BindRows(linker, force, keepActive);
  DoEndBind();
}

void TZEBGridCore::BindRows(TZEBMultiViewLinker* linker, bool force, bool keepActive) {
  IGridControl* control = Control();
  // A new linker or a forced call rebuilds setting, columns and rows. The same linker without
  // force only reloads the rows.
  if (linker != FLinker || force) {
    const bool wasActive = TZEBCustomGridCore::IsActive();
    // Methods that test IsActive, such as the mouse handlers, do nothing while columns, rows and
    // setting are out of step.
    SetActive(false);
    const TGridCoord kept{control ? control->Col() : 0, control ? control->Row() : 0};
    if (linker != FLinker) {
      // The old linker is left before the new one is joined, so only one linker reports to this
      // grid. A forced call with the same linker does not attach again.
      if (FLinker) FLinker->Detach(this);
      FLinker = linker;
      if (FLinker) FLinker->Attach(this);
    }
    FSetting = FLinker ? FLinker->GetGridSetting() : nullptr;
    // The order matters: the visible columns come first, as the column count and the fixed columns
    // derive from them, and the rows come after the fixed area has been set.
    BuildColumns();
    FCols.Resize(VisibleColCount());
    ApplySetting();
    RefreshRows();
    FBound = true;
    const int linkerRows = FLinker ? FLinker->RowNodes().GetCount() : 0;
    if (GetTitleRowCount() > 0 || linkerRows > 0) {
      // Rebuild passes keepActive after switching the grid off itself, so wasActive is false here
      // and the grid stays off until Rebuild has restored the position.
      SetActive(keepActive ? wasActive : true);
    } else {
      TZEBMultiViewLinker* keptLinker = FLinker;
      TZEBGridSetting* keptSetting = FSetting;
      Clear();
      FLinker = keptLinker;
      FSetting = keptSetting;
      return;
    }
    if (control && linkerRows > 0) {
      // FixedCols includes the fixed edit columns, so taking them off gives the first cell that
      // can be edited in the fixed part: 3 fixed columns with 1 of them for editing start at
      // column 2.
      control->FocusCell(control->FixedCols() - control->FixedEditCols(), FirstBodyRow(),
                         TMoveReason::mrProgram);
    }
    if (TZEBCustomGridCore::IsActive() && control)
      CurrentMoved(kept, {control->Col(), control->Row()}, TMoveReason::mrProgram);
  } else {
    RefreshRows();
    FBound = true;
  }
  // The first sort name orders the rows when sorting is allowed.
  if (FSetting && FSetting->GetAllowSort()) {
    // With the names "Name;Code" this is "Name". An empty list is tested first, as it has no
    // element 0 to read.
    const std::string first = base::Trim(SplitText(FSetting->GetSortFieldNames(), ';').empty()
                                             ? std::string()
                                             : SplitText(FSetting->GetSortFieldNames(), ';')[0]);
    if (!first.empty() && FSetting->TableSettings().GetCount() > 0) {
      TZEBTableSetting* table = FSetting->TableSettings().GetItem(0);
      for (int col = 0; col < VisibleColCount(); ++col) {
        const int index = FVisibleCols[col];
        if (index < table->FieldSettings().GetCount() &&
            base::SameText(PlainName(table->FieldSettings().GetItem(index)->GetEditFieldName()),
                           first)) {
          SortByColumn(col);
          break;
        }
      }
    }
  }
}

void TZEBGridCore::Clear() {
  // The keys are plain pointers to field settings, so they are dropped along with the setting.
  FSortKeys.clear();
  FPendingRecord.reset();
  SetActive(false);
  FFullRefreshPending = false;
  FRepaintPending = false;
  FHeightsPending = false;
  FWidthsPending = false;
  ClearTriggers();
  if (IGridControl* control = Control()) {
    // The footer goes first, so that it does not claim more rows than the shrunken grid has.
    control->SetTotalRows(0);
    control->SetColCount(2);
    control->SetRowCount(1);
    control->SetFixedRows(1);
    control->SetFixedCols(1);
    control->SetColWidth(0, 20);
    control->SetColWidth(1, 64);
    control->Repaint();
  }
  if (FLinker) FLinker->Detach(this);
  FLinker = nullptr;
  FSetting = nullptr;
  FVisibleCols.clear();
  FBound = false;
}

// Both trigger sets are rebuilt before the visible list. Widths come from the column settings
// through that list, since the control knows only grid columns.
void TZEBGridCore::BuildColumns() {
  BuildColVisibleTriggers();
  BuildRuleTriggers();
  BuildVisibleCols();
  IGridControl* control = Control();
  if (!control || !FSetting) return;
  control->SetColCount(VisibleColCount());
  for (int col = 0; col < VisibleColCount(); ++col)
    control->SetColWidth(col, FSetting->ColSettings().GetItem(FVisibleCols[col])->GetWidth());
}

void TZEBGridCore::ColMoved(int from, int to) {
  if (!IsActive() || !FSetting) return;
  // Forgets the pressed cell, so that the mouse release ending a column drag is not taken for a
  // title click and does not sort.
  FMouseDown = {-1, -1};
  // Both indexes are read before anything moves, as BuildColumns replaces the list they come from.
  // With visible settings {0, 2}, dragging grid column 1 to 0 moves setting 2 to 0.
  const int fromIndex = ColSettingIndex(from);
  const int toIndex = ColSettingIndex(to);
  if (fromIndex < 0 || toIndex < 0) return;
  // The setting owns the column order: move it there (with the linker's per-column texts)
  // and lay the grid out again from it.
  FSetting->ColSettings().Move(fromIndex, toIndex);
  if (FLinker) FLinker->MoveColumnTexts(fromIndex, toIndex);
  BuildColumns();
  FitColumns(-1);
  // FCols is kept per grid column, so it takes the grid positions and not the setting indexes.
  FCols.Move(from, to);
  if (Control()) Control()->Repaint();
}

void TZEBGridCore::ApplySetting() {
  IGridControl* control = Control();
  if (!control || !FSetting) return;
  control->SetShowTree(FSetting->GetShowAsTree());
  control->SetOptions(GridOptionsOf(*FSetting));
  ApplyLook();
  const int titles = GetTitleRowCount();
  const int fixedRows = titles + FSetting->GetFixedEditRows();
  // The row count is raised first, so that the fixed rows never outnumber the rows. RefreshRows
  // sets the full count later.
  if (control->RowCount() < fixedRows) control->SetRowCount(fixedRows);
  control->SetFixedRows(fixedRows);
  control->SetFixedEditRows(FSetting->GetShowFixedRow() ? FSetting->GetFixedEditRows() : 0);
  int fixedCols = 0;
  for (int col = 0; col < VisibleColCount(); ++col)
    if (FSetting->ColSettings().GetItem(FVisibleCols[col])->IsFixed()) ++fixedCols;
  // The cap keeps the fixed columns within the visible ones: 1 fixed and 2 fixed edit columns in a
  // grid of 2 give 2, not 3.
  control->SetFixedCols(std::min(fixedCols + FSetting->GetFixedEditCols(), VisibleColCount()));
  control->SetFixedEditCols(FSetting->GetFixedEditCols());
  for (int r = 0; r < titles; ++r)
    control->SetRowHeight(r, FSetting->TitleRows().GetItem(r)->GetRowHeight());
}

void TZEBGridCore::RefreshRows() {
  IGridControl* control = Control();
  if (!control) return;
  // An open editor belongs to a cell that may be gone or hold another record after the reload.
  if (control->EditorMode()) control->HideEditor();
  const bool wasActive = TZEBCustomGridCore::IsActive();
  SetActive(false);
  control->BeginUpdate();
  try {
    const int linkerRows = FLinker ? FLinker->RowNodes().GetCount() : 0;
    int footer = 0;
    if (FSetting && FSetting->GetTotalRowAtFooter())
      for (int i = linkerRows - 1; i >= 0; --i) {
        const TZEBLinkerRowNode* node = FLinker->RowNodes().GetItem(i);
        // Only the unbroken run of depth 0 totals at the very end goes to the footer. Record,
        // total of depth 1, total of depth 0, total of depth 0 gives 2.
        if (node->Kind != TZEBLinkerRowKind::Total || node->Depth != 0) break;
        ++footer;
      }
    // The footer is zero while the row count changes and is set again afterwards, so the old
    // footer size never meets the new count.
    control->SetTotalRows(0);
    control->SetRowCount(FirstBodyRow() + linkerRows);
    control->SetTotalRows(footer);
    // Per-row user heights go with the rows they were set on; the record-keyed states bring
    // them back below.
    FUserHeights.assign(static_cast<std::size_t>(linkerRows), 0);
    FCollapsed.assign(static_cast<std::size_t>(linkerRows), 0);
    // Needs both arrays at their new size, and must run before the loop below reads the user
    // heights.
    RestoreRowStates();
    for (int i = 0; i < linkerRows; ++i) {
      const int row = FirstBodyRow() + i;
      const TZEBLinkerRowNode* node = FLinker->RowNodes().GetItem(i);
      // A height set by the user wins over the node's own; if neither is above 0 the control's
      // default applies, or 24 when the control is of another type.
      const int height = FUserHeights[i] > 0 ? FUserHeights[i] : node->RowHeight;
      auto* core = dynamic_cast<TGridControlCore*>(control);
      control->SetRowHeight(row, height > 0 ? height : (core ? core->DefaultRowHeight() : 24));
    }
    if (auto* core = dynamic_cast<TGridControlCore*>(control)) core->ReloadRows();
  } catch (...) {
    // Repeats the two steps of the normal way out; without them a failure would leave the grid
    // inactive and the control's update open.
    SetActive(wasActive);
    control->EndUpdate();
    throw;
  }
  SetActive(wasActive);
  control->EndUpdate();
  BuildCellFieldTriggers();
  FRows.Clear();
  RecalcAllSizes();
  RowsChanged();
}

void TZEBGridCore::Rebuild(bool reloadLinker) {
  IGridControl* control = Control();
  std::shared_ptr<zeb::IZEBRecord> kept = control ? GetRowRecord(control->Row()) : nullptr;
  const int keptCol = control ? control->Col() : 0;
  const int keptRow = control ? control->Row() : 0;
  const int keptTop = control ? control->TopRow() : 0;
  // Must run before BindEx, because the reload replaces the arrays of heights and collapsed rows.
  SaveRowStates();
  const bool wasActive = TZEBCustomGridCore::IsActive();
  SetActive(false);
  auto restore = [&] {
    if (control) {
      if (keptTop < control->RowCount()) control->SetTopRow(keptTop);
      // A record is found again by identity, as its row may have changed. A header, total or title
      // row has no record, so the old row number is used if it still exists.
      if (kept)
        GotoRecord(kept);
      else if (keptRow < control->RowCount())
        control->FocusCell(std::min(keptCol, control->ColCount() - 1), keptRow,
                           TMoveReason::mrProgram);
      control->Repaint();
    }
    SetActive(wasActive);
  };
  try {
    // Without a linker or setting nothing is bound, yet the position and the active state are
    // still put back.
    if (FLinker && FLinker->GetGridSetting()) {
      if (reloadLinker) FLinker->Rebind();
      BindEx(FLinker, true, true);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TZEBGridCore::SaveRowStates() {
  FRowStates.clear();
  // While the linker is being updated its nodes may not fit the arrays, so nothing is saved and
  // earlier states are gone.
  if (!FLinker || FLinker->UpdateCount() > 0) return;
  // The smaller of the two counts guards against nodes that were added or removed since the last
  // reload.
  const int count =
      std::min<int>(FLinker->RowNodes().GetCount(), static_cast<int>(FUserHeights.size()));
  for (int i = 0; i < count; ++i) {
    const TZEBLinkerRowNode* node = FLinker->RowNodes().GetItem(i);
    if (node->Kind != TZEBLinkerRowKind::Record) continue;
    // Height and collapsed mark share one number: the low 16 bits hold the height and the next bit
    // the mark. A collapsed row of height 30 is stored as 0x1001E.
    std::uint32_t state = static_cast<std::uint32_t>(FUserHeights[i]) & 0xFFFF;
    if (Control() && Control()->ShowTree() && !Control()->RowExpanded(FirstBodyRow() + i))
      state |= 0x10000;
    // Rows with default height that are expanded need no entry, since that is what a reload gives
    // them anyway.
    if (state != 0) FRowStates[KeyOf(*node->GetRecord())] = state;
  }
}

void TZEBGridCore::RestoreRowStates() {
  if (FRowStates.empty() || !FLinker) return;
  for (int i = 0; i < FLinker->RowNodes().GetCount(); ++i) {
    const TZEBLinkerRowNode* node = FLinker->RowNodes().GetItem(i);
    if (node->Kind != TZEBLinkerRowKind::Record) continue;
    // Records that have no row any more are simply not looked up, so their states vanish with the
    // map.
    auto it = FRowStates.find(KeyOf(*node->GetRecord()));
    if (it == FRowStates.end()) continue;
    FUserHeights[i] = static_cast<std::int32_t>(it->second & 0xFFFF);
    FCollapsed[i] = (it->second & 0x10000) ? 1 : 0;
  }
  // A saved state serves one reload only; a later reload needs a new SaveRowStates.
  FRowStates.clear();
}

// ---- answers ---------------------------------------------------------------------------

std::string TZEBGridCore::QueryCellValue(std::int32_t col, std::int32_t row) {
  // During a linker rebuild the nodes may be incomplete, so the cell is blank instead of being
  // looked up.
  if (FRebuildCount > 0) return {};
  return TZEBCustomExGridCore::QueryCellValue(col, row);
}

void TZEBGridCore::QueryCellAttribute(std::int32_t col, std::int32_t row, TCellAttributes asked,
                                      TCellAttrInfo& info) {
  if (FRebuildCount > 0) return;
  TZEBCustomExGridCore::QueryCellAttribute(col, row, asked, info);
}

void TZEBGridCore::GetCellAttribute(int col, int row, TCellAttributes asked, TCellAttrInfo& info) {
  TZEBCustomGridHandler& handler = Handler();
  // The base fills in the attributes first; what follows only overrides cell kind, merge id and
  // sort image.
  TZEBCustomExGridCore::GetCellAttribute(col, row, asked, info);
  if (asked & ca::kCellKind) {
    // Header and total cells show their result as its type: numbers, check marks or text.
    TZEBExpandRowFieldSetting* expand = handler.GetHeaderFieldSetting(col, row);
    if (!expand) expand = handler.GetTotalFieldSetting(col, row);
    if (expand) {
      const int type = zeb::XIRBaseType(expand->GetResultType());
      info.CellKind = (type == 10 || type == 11 || type == 17) ? kCellNumber
                      : type == 13                             ? kCellCheckBox
                                                               : kCellText;
    }
  }
  if (!(asked & ca::kMergeId)) return;
  if (handler.IsTitleRow(col, row)) {
    if (TZEBCaptionCell* cell = handler.GetTitleCell(col, row)) info.MergeId = cell->GetMergeID();
  } else if (TZEBExpandRowFieldSetting* header = handler.GetHeaderFieldSetting(col, row)) {
    info.MergeId = header->GetMergeID();
  } else if (TZEBExpandRowFieldSetting* total = handler.GetTotalFieldSetting(col, row)) {
    info.MergeId = total->GetMergeID();
  } else if (TZEBCustomFieldSetting* setting = handler.GetFieldSetting(col, row)) {
    // Merged record cells of two rows never join.
    const int id = setting->GetMergeID();
    // The row goes into the number: id 3 becomes 1303 in row 12 and 1403 in row 13. An id of 0
    // leaves the value from the base call.
    if (id != 0) info.MergeId = id + 100 * row + 100;
  }
  if ((asked & ca::kImage) && handler.IsTitleRow(col, row) && FSetting &&
      FSetting->GetAllowSort() && FSetting->TableSettings().GetCount() > 0) {
    const int index = ColSettingIndex(col);
    TZEBTableSetting* table = FSetting->TableSettings().GetItem(0);
    if (index >= 0 && index < table->FieldSettings().GetCount()) {
      TZEBFieldSetting* field = table->FieldSettings().GetItem(index);
      // Only the primary sort field, order 0, shows a mark, and only in the last title row. Index
      // 0 stands for ascending and 1 for descending.
      if (field->GetSortOrder() == 0 && row == GetTitleRowCount() - 1) {
        info.ImageIndex = field->GetSortAscending() ? 0 : 1;
        info.ImageKind = 1;
      }
    }
  }
}

bool TZEBGridCore::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  // An inactive grid or a cell of -1 answers false, which means "not read-only", and not
  // "editable".
  if (!IsActive() || col == -1 || row == -1) return false;
  if (Handler().IsTitleRow(col, row)) return !(FSetting && FSetting->GetShowFixedRow());
  return TZEBCustomExGridCore::IsReadOnlyCell(col, row);
}

std::int32_t TZEBGridCore::QueryRowLevel(std::int32_t row) {
  if (FRebuildCount > 0 || !FSetting) return 0;
  TZEBLinkerRowNode* node = RowNode(row);
  // Rows without a node, such as titles, start from level 0; the event has the last word on the
  // level.
  return RowLevelEvent(row, node ? node->Level : 0);
}

bool TZEBGridCore::LoadRowExpanded(std::int32_t row) {
  const int index = row - FirstBodyRow();
  // A row outside the array counts as expanded. The event may change the answer, but it is left
  // out during a rebuild.
  const bool expanded =
      index < 0 || index >= static_cast<int>(FCollapsed.size()) || FCollapsed[index] == 0;
  return FRebuildCount > 0 ? expanded : RowExpandedEvent(row, expanded);
}

void TZEBGridCore::RowExpandedChanged(std::int32_t row, bool expanded) {
  const int index = row - FirstBodyRow();
  // Stored the other way round, so that the zeros from a reload mean expanded.
  if (index >= 0 && index < static_cast<int>(FCollapsed.size())) FCollapsed[index] = !expanded;
  TZEBCustomExGridCore::RowExpandedChanged(row, expanded);
}

bool TZEBGridCore::QueryRowHeightChanged(std::int32_t row, std::int32_t height) {
  // An inactive grid accepts the new height but stores nothing, so heights set while binding are
  // not taken for the user's.
  if (!IsActive()) return true;
  // The other sizes follow once the new height has been applied.
  QueueCall([this, row] {
    // Tested again because the grid may have been cleared or unbound between queueing and running.
    if (IsActive()) RecalcRowHeights(row);
  });
  const int index = row - FirstBodyRow();
  // Title heights go into the setting and so outlast a reload. Filter rows meet neither condition,
  // so their height is not stored.
  if (index < 0 && row >= 0 && row < GetTitleRowCount()) {
    FSetting->TitleRows().GetItem(row)->SetRowHeight(height);
  } else if (index >= 0 && index < static_cast<int>(FUserHeights.size())) {
    FUserHeights[index] = height;
    // The node gets the height as well, since RefreshRows falls back on it when there is no user
    // height.
    FLinker->RowNodes().GetItem(index)->RowHeight = static_cast<std::int16_t>(height);
  }
  return true;
}

int TZEBGridCore::GetRowSeqNo(int row) {
  TZEBLinkerRowNode* node = RowNode(row);
  if (!node) return TZEBCustomExGridCore::GetRowSeqNo(row);
  const int index = row - FirstBodyRow();
  int number = 1;
  // Walks up until a shallower row, which starts the group. With depths 0, 1, 1, 2 above a row of
  // depth 1, all numbered, the row gets 3: the deeper one is skipped and the 0 ends the count.
  for (int i = index - 1; i >= 0; --i) {
    const TZEBLinkerRowNode* above = FLinker->RowNodes().GetItem(i);
    if (above->Depth < node->Depth) break;
    if (above->Depth == node->Depth && above->Numbered) ++number;
  }
  return number;
}

void TZEBGridCore::CurrentMoved(const TGridCoord& oldCell, const TGridCoord& newCell,
                                TMoveReason reason) {
  // Moves made while the linker rebuilds are not passed on, as the cells may not match the nodes.
  if (FRebuildCount > 0) return;
  TZEBCustomExGridCore::CurrentMoved(oldCell, newCell, reason);
}

bool TZEBGridCore::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
                             std::int32_t col, std::int32_t row) {
  if (!IsActive()) return false;
  if (button == TMouseButton::mbLeft) FMouseDown = {col, row};
  return TZEBCustomExGridCore::MouseDown(button, shift, x, y, col, row);
}

bool TZEBGridCore::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
                           std::int32_t col, std::int32_t row) {
  if (!IsActive()) return false;
  // Sorts before the base sees the release, and that call still gets the cell the mouse was on.
  SortOnTitleClick(button, col, row);
  return TZEBCustomExGridCore::MouseUp(button, shift, x, y, col, row);
}

void TZEBGridCore::SortOnTitleClick(TMouseButton button, int col, int row) {
  if (!FSetting || !FSetting->GetAllowSort()) return;
  const TGridCoord down = FMouseDown;
  // Each press serves one release, even if the tests below reject it.
  FMouseDown = {-1, -1};
  // Press and release must be the left button on the same title cell. Filter rows are left out,
  // because they are for input.
  if (button != TMouseButton::mbLeft || down.X != col || down.Y != row || row < 0 ||
      row >= GetTitleRowCount() || col < 0 || col >= VisibleColCount())
    return;
  // Holds the record itself, since sorting changes row numbers; the focus follows it whether or
  // not the sort succeeds.
  std::shared_ptr<zeb::IZEBRecord> current = Control() ? GetRowRecord(Control()->Row()) : nullptr;
  try {
    SortByColumn(col);
  } catch (...) {
    if (current) GotoRecord(current);
    throw;
  }
  if (current) GotoRecord(current);
  if (Control()) Control()->Repaint();
}

// ---- sorting ---------------------------------------------------------------------------

bool TZEBGridCore::BuildSortKeys(int col) {
  // Prepares the key list and also changes the stored sort order and direction of the fields, so
  // each call with a column counts as one more click on it.
  FSortKeys.clear();
  if (!FSetting || FSetting->TableSettings().GetCount() == 0) return false;
  TZEBTableSetting* table = FSetting->TableSettings().GetItem(0);
  TZEBFieldSettings& fields = table->FieldSettings();
  auto fieldOfCol = [&](int c) -> TZEBFieldSetting* {
    const int index = ColSettingIndex(c);
    return index >= 0 && index < fields.GetCount() ? fields.GetItem(index) : nullptr;
  };
  // With -1 the stored orders are used again as 0, 1, 2 and so on, and no direction changes. The
  // search ends at the first number no field has.
  if (col == -1) {
    for (int order = 0;; ++order) {
      TZEBFieldSetting* found = nullptr;
      for (int i = 0; i < fields.GetCount() && !found; ++i)
        if (fields.GetItem(i)->GetSortOrder() == order) found = fields.GetItem(i);
      if (!found) break;
      FSortKeys.push_back(found);
    }
    return !FSortKeys.empty();
  }
  // Fixed columns and columns without a field setting cannot be sorted; the key list is left
  // empty.
  if (col < FSetting->GetFixedCols() || !fieldOfCol(col)) return false;
  // The leftmost column of a merged group decides.
  while (col > FSetting->GetFixedCols() && fieldOfCol(col - 1) &&
         fieldOfCol(col)->GetMergeID() != 0 &&
         fieldOfCol(col)->GetMergeID() == fieldOfCol(col - 1)->GetMergeID())
    --col;
  // With no fixed columns, and columns 3 to 5 sharing merge id 7, a click on 5 arrives here as 3.
  TZEBFieldSetting* primary = fieldOfCol(col);
  std::shared_ptr<zeb::IZEBTableSchema> schema =
      table->GetView() && table->GetView()->Table() ? table->GetView()->Table()->Schema() : nullptr;
  // A field that becomes primary keeps the direction it had; only a repeated sort on the same
  // field flips it.
  if (primary->GetSortOrder() != 0) {
    primary->SetSortOrder(0);
    // SortByColumn reads the primary key's displayed text from this grid column.
    primary->SetSortCol(col);
    std::uint8_t kind = 3;
    // With a display expression the comparison follows the type of its result, except for direct
    // fields marked "#" or "&", which stay at kind 3.
    if (TZEBGridRecordExprParser* parser = primary->DisplayParser()) {
      const std::string name = primary->GetDisplayFieldName();
      if (primary->IsDirectField() && !name.empty() && (name[0] == '#' || name[0] == '&'))
        kind = 3;
      else
        kind = SortKindOfType(parser->GetResultType());
    }
    primary->SetSortKind(kind);
  } else {
    primary->SetSortAscending(!primary->GetSortAscending());
  }
  // An order of -1 takes a field out of the sort, so old secondary keys do not linger.
  for (int i = 0; i < fields.GetCount(); ++i)
    if (fields.GetItem(i) != primary && fields.GetItem(i)->GetSortOrder() != -1)
      fields.GetItem(i)->SetSortOrder(-1);
  FSortKeys.push_back(primary);
  const std::vector<std::string> names = SplitText(FSetting->GetSortFieldNames(), ';');
  // Starts at the second name, as the first is the initial sort that BindRows applies and the
  // primary key is already in place. Added fields keep their own direction.
  for (std::size_t k = 1; k < names.size(); ++k) {
    const std::string name = base::Trim(names[k]);
    for (int i = 0; i < fields.GetCount(); ++i) {
      TZEBFieldSetting* f = fields.GetItem(i);
      // A field already used, the primary included, is not added twice.
      if (std::find(FSortKeys.begin(), FSortKeys.end(), f) != FSortKeys.end()) continue;
      if (!base::SameText(PlainName(f->GetEditFieldName()), name)) continue;
      f->SetSortOrder(static_cast<std::int32_t>(k));
      std::shared_ptr<zeb::IZEBFieldSchema> field = schema ? schema->Fields().Find(name) : nullptr;
      f->SetSortKind(SortKindOfSchema(field.get()));
      f->SetSortCol(IndexOfVisibleCol(i));
      FSortKeys.push_back(f);
      break;
    }
  }
  return true;
}

void TZEBGridCore::SortByColumn(int col) {
  // Refreshing the linker below can bind the grid again, and BindRows sorts; the flag stops that
  // from recursing.
  if (FSorting || !FLinker) return;
  FSorting = true;
  struct TReset {
    bool& Flag;
    // Clears the flag on every way out, exceptions included; otherwise the grid could never sort
    // again.
    ~TReset() { Flag = false; }
  } reset{FSorting};
  if (!BuildSortKeys(col)) return;
  const TZEBLinkerViewNode* viewNode =
      FLinker->ViewNodes().GetCount() > 0 ? FLinker->ViewNodes().GetItem(0) : nullptr;
  if (!viewNode || !viewNode->View) return;
  struct TItem {
    std::shared_ptr<zeb::IZEBRecord> Record;
    std::int64_t Tag;
    std::vector<std::string> Keys;
  };
  std::vector<TItem> items;
  for (int i = 0; i < FLinker->RowNodes().GetCount(); ++i) {
    const TZEBLinkerRowNode* node = FLinker->RowNodes().GetItem(i);
    // Only record rows of the first view take part; headers, totals and the other views follow
    // from the linker's refresh.
    if (node->Kind != TZEBLinkerRowKind::Record || node->ViewIndex != 0) continue;
    // The present tag is kept with the item because the tag is about to carry the rank.
    TItem item{node->GetRecord(), node->GetRecord()->Tag(), {}};
    const int row = i + FirstBodyRow();
    for (std::size_t k = 0; k < FSortKeys.size(); ++k) {
      std::string text;
      try {
        // The primary key is the text shown in the cell, so a display expression sorts by what the
        // user sees. The other keys are read from the record's field.
        if (k == 0)
          text = GetCellValue(FSortKeys[0]->GetSortCol(), row);
        else
          text = item.Record->GetAsString(PlainName(FSortKeys[k]->GetEditFieldName()));
      } catch (const base::Exception&) {
        // A value that cannot be read sorts as empty text instead of stopping the sort.
        text.clear();
      }
      item.Keys.push_back(std::move(text));
    }
    items.push_back(std::move(item));
  }
  // Being stable, the sort leaves records with equal keys in their present order. A later key is
  // looked at only when the earlier ones are equal.
  std::stable_sort(items.begin(), items.end(), [&](const TItem& a, const TItem& b) {
    for (std::size_t k = 0; k < FSortKeys.size(); ++k) {
      int result = CompareSortTexts(a.Keys[k], b.Keys[k], FSortKeys[k]->GetSortKind());
      if (!FSortKeys[k]->GetSortAscending()) result = -result;
      if (result != 0) return result < 0;
    }
    return false;
  });
  // Ranks follow the sorted order: rows C, A, B sorted by name give A tag 0, B tag 1 and C tag 2.
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i].Record->SetTag(static_cast<std::int64_t>(i));
  viewNode->View->SortBy("@Tag");
  // Must come before the tags are put back, so that the linker is refreshed while they still hold
  // the ranks.
  FLinker->Refresh();
  for (TItem& item : items) item.Record->SetTag(item.Tag);
  // A sort from stored orders, column -1, is not reported.
  if (OnSortColumn && col != -1) OnSortColumn(col, FSortKeys[0]->GetSortAscending());
}

// ---- observing the linker --------------------------------------------------------------

void TZEBGridCore::BeginObserverUpdate() {
  // Only the outermost call resets the small flags. The full refresh flag is left alone, because
  // MarkFullRefresh sets it just before calling here.
  if (FObserverUpdateCount == 0) {
    FRepaintPending = false;
    FHeightsPending = false;
    FWidthsPending = false;
  }
  ++FObserverUpdateCount;
}

void TZEBGridCore::EndObserverUpdate() {
  // An end without a begin is ignored, so the count never goes below zero.
  if (FObserverUpdateCount <= 0) return;
  if (--FObserverUpdateCount > 0) return;
  if (FFullRefreshPending) {
    // Lowered before the rebuild, so a refresh asked for during it is seen as a new one.
    FFullRefreshPending = false;
    Rebuild(false);
    ApplyPendingRecord();
    // Pending heights, widths and repaint need no work of their own here, as a rebuild repaints
    // the control.
    return;
  }
  const bool heights = FHeightsPending;
  const bool widths = FWidthsPending;
  FHeightsPending = FWidthsPending = false;
  if (heights && widths)
    RecalcAllSizes();
  else if (heights)
    RecalcRowHeights(-1);
  else if (widths)
    RecalcColWidth(-1);
  if (FRepaintPending) {
    FRepaintPending = false;
    if (Control()) Control()->Repaint();
  }
}

void TZEBGridCore::MarkFullRefresh() {
  // Several changes in one update lead to one rebuild.
  if (FFullRefreshPending) return;
  SaveRowStates();
  FFullRefreshPending = true;
  FRepaintPending = false;
  // Outside an update, an empty begin and end pair runs the refresh at once through the usual
  // path.
  if (FObserverUpdateCount == 0) {
    BeginObserverUpdate();
    EndObserverUpdate();
  }
}

void TZEBGridCore::RecordInserted(zeb::IZEBView& view, int index) {
  // The open update holds back the rebuild that MarkFullRefresh would otherwise start before the
  // record is stored.
  BeginObserverUpdate();
  MarkFullRefresh();
  FPendingRecord = view.Item(index);
  EndObserverUpdate();
}

void TZEBGridCore::RecordsChanged() {
  BeginObserverUpdate();
  MarkFullRefresh();
  EndObserverUpdate();
}

void TZEBGridCore::RecordDeleted(int) {
  RecordsChanged();
}

// The engine has no test telling that a value change needs the whole grid painted again, so
// the grid repaints through its cell triggers only.
void TZEBGridCore::FieldChanged(int, zeb::IZEBField&) {}

void TZEBGridCore::ViewChanged(int) {
  // Refreshes at once unless an update is open, in which case it waits for the outermost end.
  MarkFullRefresh();
}

void TZEBGridCore::BeginUpdate() {
  BeginObserverUpdate();
}

void TZEBGridCore::EndUpdate() {
  EndObserverUpdate();
}

void TZEBGridCore::FocusRecord(const std::shared_ptr<zeb::IZEBRecord>& record) {
  if (FObserverUpdateCount > 0)
    FPendingRecord = record;
  else
    GotoRecord(record);
}

void TZEBGridCore::BeginRebuild() {
  // Only the outermost call saves, while the nodes still match the heights. Until the matching
  // end, cell queries get empty answers.
  if (FRebuildCount++ == 0) SaveRowStates();
}

void TZEBGridCore::EndRebuild() {
  // Only lifts the block on queries; loading the new rows is left to a separate refresh.
  if (FRebuildCount > 0) --FRebuildCount;
}

void TZEBGridCore::LockRefresh() {
  // Remembers the focused record, or null when the focus is on a header, total or title row.
  if (Control()) FPendingRecord = GetRowRecord(Control()->Row());
}

void TZEBGridCore::UnlockRefresh() {
  FPendingRecord.reset();
}

// ---- reject rules ----------------------------------------------------------------------

bool TZEBGridCore::CheckRejectDelete(int row, bool isTree) {
  // Like the other checks below, this passes its arguments on unchanged to the matching method, so
  // a change to a reject rule belongs there.
  return MatchRejectDelete(row, isTree);
}

bool TZEBGridCore::CheckRejectInsert(zeb::IZEBView* view, int row, bool isBefore, bool isTree,
                                     int level) {
  return MatchRejectInsert(view, row, isBefore, isTree, level);
}

bool TZEBGridCore::CheckRejectInsertChild(zeb::IZEBView* view, int row, bool isBefore,
                                          bool isTree) {
  return MatchRejectInsertChild(view, row, isBefore, isTree);
}

bool TZEBGridCore::CheckRejectMove(int row, bool isTree, bool isMoveUp, bool includeChild) {
  return MatchRejectMove(row, isTree, isMoveUp, includeChild);
}

bool TZEBGridCore::CheckRejectLevel(int row, bool isTree, bool isLevelUp, bool isFixPos) {
  return MatchRejectLevel(row, isTree, isLevelUp, isFixPos);
}

}  // namespace grids
