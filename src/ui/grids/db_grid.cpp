/*
 * Binds a data source and a grid setting to a grid control and answers the control's questions
 * about cells, edits, moves and sorting. Screen rows run title rows, filter rows, then the nodes
 * of FRows, so data row arithmetic subtracts GetTitleFilterRowCount(); grid columns reach column
 * settings through FColMap, which holds the visible ones. Bind builds the map and rows, applies
 * expansion and sorting, and Unbind takes this down again. Change messages from the source or the
 * setting freeze the grid and end in one Rebind. IsActive combines the bound, freeze, pending
 * reload and run state, and code that needs current rows asks it first.
 */
#include "ui/grids/db_grid.h"

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "engine/xir.h"
#include "engine/xir_evaluator.h"
#include "platform/data_source_expr.h"
#include "platform/zeb_exception.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/grid_sort.h"

namespace grids {

// The first two messages take the grid's name; the last takes the whole trimmed sort text, not
// just the entry that failed.
const char* const kMsgNoGridSetting = "[%s]的GridSetting属性没有设置";
const char* const kMsgNoDataSource = "[%s]的DataSource属性没有设置";
const char* const kMsgBadSortField = "非法排序字段名[%s]";

// ---- handler --------------------------------------------------------------------------------

TZEBTableSetting* TZEBDBGridHandler::RowTable(int row) {
  // A node's table setting is the one at the index of its view node, so the table settings and the
  // source's view nodes must run in parallel; CheckBands compares their counts at bind. Title and
  // filter rows have no node and give null.
  TZEBGridRowNode* node = FGrid.RowNode(row);
  if (!node || !node->ViewNode) return nullptr;
  auto& tables = FGrid.GridSetting().Layout().TableSettings();
  const int index = node->ViewNode->GetIndex();
  return index >= 0 && index < tables.GetCount() ? tables.GetItem(index) : nullptr;
}

TZEBCaptionCell* TZEBDBGridHandler::GetTitleCell(int col, int row) {
  TZEBDBGridLayout& layout = FGrid.GridSetting().Layout();
  const int index = FGrid.MapCol(col);
  TZEBCaptionRow* line = nullptr;
  if (row >= 0 && row < FGrid.GetTitleRowCount())
    line = layout.TitleRows().GetItem(row);
  else if (row >= FGrid.GetTitleRowCount() && row < FGrid.GetTitleFilterRowCount())
    line = layout.FilterRows().GetItem(row - FGrid.GetTitleRowCount());
  return line && index >= 0 && index < line->GetCount() ? line->GetCell(index) : nullptr;
}

// The grid column is mapped to a setting index first. Title and filter rows always give null here,
// because RowTable finds no node for them.
TZEBCustomFieldSetting* TZEBDBGridHandler::GetFieldSetting(int col, int row) {
  TZEBTableSetting* table = RowTable(row);
  const int index = FGrid.MapCol(col);
  if (!table || index < 0 || index >= table->FieldSettings().GetCount()) return nullptr;
  return table->FieldSettings().GetItem(index);
}

const TZEBCellFormat* TZEBDBGridHandler::GetCellFormat(int col, int row) {
  // Title and filter cells, header and total cells have formats of their own.
  return SettingCellFormat(col, row);
}

// Rules belong to the table setting as a whole, so the column plays no part.
TZEBCustomGridRules* TZEBDBGridHandler::GetRules(int, int row) {
  TZEBTableSetting* table = RowTable(row);
  return table ? &table->Rules() : nullptr;
}

// ExpandRowIndex picks the line among the header lines of the band, and the mapped column picks
// the field on it. The result is null for another kind of row and for a line or column the setting
// does not have.
TZEBExpandRowFieldSetting* TZEBDBGridHandler::GetHeaderFieldSetting(int col, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  TZEBTableSetting* table = RowTable(row);
  const int index = FGrid.MapCol(col);
  if (!node || !table || node->Kind != TZEBGridRowKind::Header ||
      node->ExpandRowIndex >= table->GetHeaderRowCount())
    return nullptr;
  TZEBExpandRowFieldSettings* line = table->GetHeaderRow(node->ExpandRowIndex);
  return index >= 0 && index < line->GetCount() ? line->GetItem(index) : nullptr;
}

// Works like GetHeaderFieldSetting, but on the total lines of the band.
TZEBExpandRowFieldSetting* TZEBDBGridHandler::GetTotalFieldSetting(int col, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  TZEBTableSetting* table = RowTable(row);
  const int index = FGrid.MapCol(col);
  if (!node || !table || node->Kind != TZEBGridRowKind::Total ||
      node->ExpandRowIndex >= table->GetTotalRowCount())
    return nullptr;
  TZEBExpandRowFieldSettings* line = table->GetTotalRow(node->ExpandRowIndex);
  return index >= 0 && index < line->GetCount() ? line->GetItem(index) : nullptr;
}

// Hands out the record of whatever node the row has, header and total rows included; the grid's
// GetRowRecord is the stricter variant that answers for record rows only.
std::shared_ptr<zeb::IZEBRecord> TZEBDBGridHandler::GetRecord(int, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  return node ? node->Record : nullptr;
}

// The table of the row's own view node comes first; rows without a node, or whose view node has no
// table, fall back to the inherited answer.
std::shared_ptr<zeb::IZEBTable> TZEBDBGridHandler::GetTable(int col, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  if (node && node->ViewNode && node->ViewNode->Table) return node->ViewNode->Table;
  return TZEBDBCustomGridHandler::GetTable(col, row);
}

int TZEBDBGridHandler::GetRowLevel(int, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  return node ? node->Level : 0;
}

bool TZEBDBGridHandler::IsHeaderRow(int, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  return node && node->Kind == TZEBGridRowKind::Header;
}

bool TZEBDBGridHandler::IsTotalRow(int, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  return node && node->Kind == TZEBGridRowKind::Total;
}

bool TZEBDBGridHandler::IsTitleRow(int, int row) {
  return row >= 0 && row < FGrid.GetTitleRowCount();
}

bool TZEBDBGridHandler::IsFilterRow(int, int row) {
  return row >= FGrid.GetTitleRowCount() && row < FGrid.GetTitleFilterRowCount();
}

// An exception raised while the condition field is looked up reads as "no field", so callers need
// to handle only null.
std::shared_ptr<zeb::IZEBField> TZEBDBGridHandler::GetFilterField(int col) {
  TZEBGridFilterDataSource* filter = FGrid.FilterSource();
  try {
    return filter ? filter->GetConditionField(col) : nullptr;
  } catch (const base::Exception&) {
    return nullptr;
  }
}

std::string TZEBDBGridHandler::GetErrorText() {
  return FGrid.GridSetting().Layout().GetInvalidValueLabel();
}

// Runs from the top title row down, whatever row was asked for. Title lines without a cell in this
// column are left out, so the result can be shorter than the title row count.
std::vector<std::string> TZEBDBGridHandler::GetTitleCaptions(int col, int /*row*/) {
  std::vector<std::string> captions;
  for (int r = 0; r < FGrid.GetTitleRowCount(); ++r)
    if (TZEBCaptionCell* cell = GetTitleCell(col, r)) captions.push_back(cell->GetCaption());
  return captions;
}

// Walks the nodes from row in the direction of step (1 or -1) to the nearest record of the same
// level and view node, and returns its grid row or -1. With levels 0, 1, 1, 0 in one view node and
// 3 title and filter rows, row 3 finds node 3, which is row 6.
int TZEBDBGridHandler::SiblingRow(int row, int step) {
  const int offset = FGrid.GetTitleFilterRowCount();
  const TZEBGridRowNodes& rows = FGrid.RowSource().RowNodes();
  const int index = row - offset;
  if (index < 0 || index >= rows.GetCount()) return -1;
  const TZEBGridRowNode* self = rows.GetItem(index);
  for (int i = index + step; i >= 0 && i < rows.GetCount(); i += step) {
    const TZEBGridRowNode* node = rows.GetItem(i);
    // A lower level means the walk has left the parent, so rows beyond it belong to other parents.
    if (node->Level < self->Level) return -1;
    if (node->Level > self->Level || node->Kind == TZEBGridRowKind::Header) continue;
    // A row of the same level from another view node, or one without a record, ends the search
    // instead of being skipped.
    if (node->ViewNode != self->ViewNode || !node->Record) return -1;
    return i + offset;
  }
  return -1;
}

int TZEBDBGridHandler::GetNextSiblingRow(int, int row) {
  return SiblingRow(row, 1);
}

int TZEBDBGridHandler::GetPrevSiblingRow(int, int row) {
  return SiblingRow(row, -1);
}

// With no sibling the row is -1, for which GetRowRecord gives null.
std::shared_ptr<zeb::IZEBRecord> TZEBDBGridHandler::GetNextSiblingRecord(int col, int row) {
  return FGrid.GetRowRecord(GetNextSiblingRow(col, row));
}

std::shared_ptr<zeb::IZEBRecord> TZEBDBGridHandler::GetPrevSiblingRecord(int col, int row) {
  return FGrid.GetRowRecord(GetPrevSiblingRow(col, row));
}

// ---- grid -----------------------------------------------------------------------------------

TZEBDBGridCore::TZEBDBGridCore(IGridControl* control, std::string name)
    : TZEBDBCustomGridCore(control),
      FName(std::move(name)),
      FSetting(std::make_unique<TZEBDBGridSetting>(nullptr, FName + "_GridSetting")) {
  // The initialiser of FSetting reads FName, so FName has to be declared before it in the class.
  // Registering here is paired with RemoveGridClient in the destructor.
  FSetting->AddGridClient(this);
  // The callback captures this; the grid owns the setting, so the grid is there for as long as the
  // setting is.
  FSetting->Layout().SetClients([this] { return std::vector<IZEBDBGridLayoutClient*>{this}; });
}

// An exception must not leave a destructor, so a failing Unbind is swallowed and the client
// registrations are still removed. The data source is held by plain pointer and would otherwise
// keep this grid in its client list.
TZEBDBGridCore::~TZEBDBGridCore() {
  try {
    Unbind(true, true);
  } catch (...) {
  }
  if (FDataSource) FDataSource->RemoveClient(this);
  FSetting->RemoveGridClient(this);
}

// The grid is switched off before the pointer changes, because Unbind detaches its observer
// through FDataSource. It is switched on again only if it was active and the new source is not
// null.
void TZEBDBGridCore::SetDataSource(zeb::TZEBDBDataSource* dataSource) {
  if (dataSource == FDataSource) return;
  const bool wasActive = FActiveProp;
  if (FActiveProp) SetActive(false);
  if (FDataSource) FDataSource->RemoveClient(this);
  FDataSource = dataSource;
  if (FDataSource) FDataSource->AddClient(this);
  if (wasActive && FDataSource) SetActive(true);
}

zeb::TZEBModelContext* TZEBDBGridCore::GetCurrentModelContext() {
  return FDataSource && FDataSource->Active() ? FDataSource->GetCurrentModelContext() : nullptr;
}

// An inactive source gives null at once; the inherited model is used only when the source is
// active but has no current model.
std::shared_ptr<zeb::IZEBModel> TZEBDBGridCore::GetCurrentModel() {
  if (!FDataSource || !FDataSource->Active()) return nullptr;
  std::shared_ptr<zeb::IZEBModel> model = FDataSource->GetCurrentModel();
  return model ? model : TZEBDBCustomGridCore::GetCurrentModel();
}

void* TZEBDBGridCore::GetRowDataSource() {
  return FDataSource && FDataSource->Active() ? &FDataSource->DataSource() : nullptr;
}

// While FReading is set only the wish is stored, and Loaded acts on it. Otherwise Bind and Unbind
// set FActiveProp themselves, so a Bind that throws before its rows are built leaves the grid
// inactive.
void TZEBDBGridCore::SetActive(bool value) {
  if (value == FActiveProp) return;
  if (FReading) {
    FActiveProp = value;
    return;
  }
  if (value) {
    Bind(true);
  } else {
    Unbind(true, true);
    // Switching off drops the sort keys. Rebind calls Unbind directly and so keeps them, which
    // lets the next bind sort the same way again.
    FreeSortList();
  }
}

// Shows titles, filter rows and columns without data for a grid that is neither bound nor loading.
// A setting without a persistent value leaves the control untouched.
void TZEBDBGridCore::ApplyPersistentValue() {
  IGridControl* control = Control();
  if (FActiveProp || IsBound() || FReading || !control) return;
  if (FSetting->GetPersistentValue().empty()) return;
  FreeSortList();
  // The column map is built from the setting's columns, so the setting has to be opened first.
  FSetting->Open();
  UpdateColMap();
  TZEBDBGridLayout& layout = FSetting->Layout();
  control->BeginUpdate();
  // Pairs with the BeginUpdate above on every way out, an exception included; a missed EndUpdate
  // would leave the control in its update state.
  struct TEndUpdate {
    IGridControl* Control;
    ~TEndUpdate() { Control->EndUpdate(); }
  } endUpdate{control};
  control->SetTotalRows(0);
  control->SetColCount(static_cast<int>(FColMap.size()));
  control->SetRowCount(GetTitleFilterRowCount());
  UpdateFixedRowsCols();
  ApplyOptions();
  ApplyColWidths();
  for (int r = 0; r < GetTitleRowCount(); ++r)
    control->SetRowHeight(r, layout.TitleRows().GetItem(r)->GetRowHeight());
  for (int r = 0; r < GetFilterRowCount(); ++r)
    control->SetRowHeight(GetTitleRowCount() + r, layout.FilterRows().GetItem(r)->GetRowHeight());
  SetLayoutReady(true);
  // Together with a ready layout and no binding, this flag makes QueryCellValue and
  // QueryCellAttribute answer for the title and filter rows themselves.
  FLayoutOnly = true;
  control->Repaint();
}

// In the layout-only state there are no data rows: title and filter cells get their value and
// other rows an empty text, without asking the base class.
std::string TZEBDBGridCore::QueryCellValue(std::int32_t col, std::int32_t row) {
  if (FLayoutOnly && IsLayoutReady() && !IsBound())
    return row >= 0 && row < GetTitleFilterRowCount() ? GetCellValue(col, row) : std::string();
  return TZEBDBCustomGridCore::QueryCellValue(col, row);
}

// In the layout-only state info is filled for title and filter rows and left as it came for other
// rows.
void TZEBDBGridCore::QueryCellAttribute(std::int32_t col, std::int32_t row, TCellAttributes asked,
                                        TCellAttrInfo& info) {
  if (FLayoutOnly && IsLayoutReady() && !IsBound()) {
    if (row >= 0 && row < GetTitleFilterRowCount()) GetCellAttribute(col, row, asked, info);
    return;
  }
  TZEBDBCustomGridCore::QueryCellAttribute(col, row, asked, info);
}

void TZEBDBGridCore::Loaded() {
  // Cleared first, since SetActive and ApplyPersistentValue do not do their work while it is set.
  FReading = false;
  if (IsBound()) return;
  // A grid not to be bound shows its empty layout.
  if (!FActiveProp) {
    ApplyPersistentValue();
    return;
  }
  // SetActive returns early when the value does not change, so the stored wish is taken back
  // before it is asked for again below. If the data source stays inactive, the grid remains
  // inactive too.
  FActiveProp = false;
  // The data source and the setting complete their own loading first; the grid binds only
  // when the data source came out active (binding opens the setting).
  auto complete = [](zeb::TZEBComponent* component) {
    if (component && component->IsLoading()) component->Loaded();
  };
  complete(FDataSource);
  if (!FDataSource || !FDataSource->Active()) return;
  complete(FSetting.get());
  SetActive(true);
}

// True only when rows, layout and control agree: bound, laid out, not frozen, no reload waiting
// and no run in progress. Bind has to set all of its flags before it calls steps that ask this.
bool TZEBDBGridCore::IsActive() const {
  return IsLayoutReady() && IsBound() && FFreeze == 0 && !FReloadPending && FRunSuspend == 0;
}

// Runs may nest, so starts and ends are counted. After two starts the first end leaves FRunSuspend
// at 1 and does nothing more; the second brings it to 0 and reloads if a reload was asked for
// meanwhile. An end without a start is ignored.
void TZEBDBGridCore::Notice(int message) {
  if (message == kNoticeRunStarting) {
    // Only the outermost start clears the reload request, so a nested run cannot lose one noted
    // before it.
    if (FRunSuspend++ == 0) FReloadAfterRun = false;
    InvalidateGrid();
    return;
  }
  if (message != kNoticeRunEnded || FRunSuspend == 0 || --FRunSuspend > 0) return;
  if (FReloadAfterRun && IsBound()) {
    // Cleared before reloading, so that a request made during the reload is not wiped out
    // afterwards.
    FReloadAfterRun = false;
    Reload();
  } else {
    InvalidateGrid();
  }
}

int TZEBDBGridCore::GetTitleRowCount() const {
  return FSetting->Layout().TitleRows().GetCount();
}

int TZEBDBGridCore::GetFilterRowCount() const {
  return FSetting->Layout().FilterRows().GetCount();
}

// With 3 title and filter rows, row 5 is node 2. Title rows, filter rows and rows past the end
// give null, so callers must check the result.
TZEBGridRowNode* TZEBDBGridCore::RowNode(int row) const {
  const int index = row - GetTitleFilterRowCount();
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  return index >= 0 && index < rows.GetCount() ? rows.GetItem(index) : nullptr;
}

// With four column settings of which 1 is hidden, the map is {0, 2, 3} and column 1 gives 2. A
// column outside the map comes back unchanged: -1 stays -1 and 3 stays 3. Callers that must tell
// such a column apart compare it with the size of FColMap as well.
int TZEBDBGridCore::MapCol(int col) const {
  return col >= 0 && col < static_cast<int>(FColMap.size()) ? FColMap[static_cast<std::size_t>(col)]
                                                            : col;
}

// The reverse of MapCol: with the map {0, 2, 3}, setting 2 is grid column 1, and the hidden
// setting 1 gives -1.
int TZEBDBGridCore::FindGridCol(int colSetting) const {
  auto it = std::find(FColMap.begin(), FColMap.end(), colSetting);
  return it == FColMap.end() ? -1 : static_cast<int>(it - FColMap.begin());
}

// Matches by table and ID instead of by object, so another record object for the same row is found
// too. The first match from the top wins, and a null record gives -1.
int TZEBDBGridCore::FindRecordRow(const zeb::IZEBRecord* record) const {
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  for (int i = 0; i < rows.GetCount(); ++i) {
    const zeb::IZEBRecord* shown = rows.GetItem(i)->Record.get();
    if (shown && record && shown->ID() == record->ID() &&
        shown->Table().get() == record->Table().get())
      return i + GetTitleFilterRowCount();
  }
  return -1;
}

std::shared_ptr<zeb::IZEBRecord> TZEBDBGridCore::GetRowRecord(int row) const {
  TZEBGridRowNode* node = RowNode(row);
  return node && node->IsRecordRow() ? node->Record : nullptr;
}

// Expects a data source; Bind refuses a null one before it gets here. Table settings and view
// nodes are matched by index, so different counts would pair rows with the wrong band or with
// none.
void TZEBDBGridCore::CheckBands() const {
  if (FSetting->Layout().TableSettings().GetCount() != FDataSource->GetViewNodes().GetCount())
    throw zeb::EZEBException(kMsgBandCountDiffers, -1);
}

// Validates and opens the setting and the source, builds the rows and the column map, hands both
// to the control, marks the grid bound and then restores what depends on live rows: editor,
// expansion, sizes, sort and current row. With observe the grid also attaches itself to the data
// source.
void TZEBDBGridCore::Bind(bool observe) {
  // A grid that is bound already stays as it is, which is why Rebind has to unbind first.
  if (IsLayoutReady() && IsBound()) return;
  // Every refusal comes before anything changes.
  if (!FSetting) throw zeb::EZEBException(base::Format(kMsgNoGridSetting, {FName}), -1);
  if (!FDataSource) throw zeb::EZEBException(base::Format(kMsgNoDataSource, {FName}), -1);
  SetBound(false);
  FLayoutOnly = false;
  FSetting->SetActive(true);
  FDataSource->SetActive(true);
  // Compared once the setting and the source have both been activated, so that the counts are
  // those in use.
  CheckBands();
  IGridControl* control = Control();
  if (control) control->BeginUpdate();
  // Control may be null here, since a grid can be bound without one; the update is ended even when
  // a later step throws.
  struct TEndUpdate {
    IGridControl* Control;
    ~TEndUpdate() {
      if (Control) Control->EndUpdate();
    }
  } endUpdate{control};
  DoBeginBind();
  FRows.Bind(FDataSource, FSetting.get());
  // Unbind can leave the filter source alive, so a rebind finds it with its model and does not
  // build it again.
  if (!FFilter) FFilter = std::make_unique<TZEBGridFilterDataSource>(*this);
  if (!FFilter->HasModel()) FFilter->Build();
  SetLayoutReady(false);
  // FObserving keeps the grid from attaching twice, since Rebind unbinds without detaching.
  if (observe && !FObserving && FDataSource->Active()) {
    FDataSource->DataSource().Attach(this);
    FObserving = true;
  }
  UpdateColMap();
  UpdateRows();
  // The rows and the control agree from here on. These flags come before the steps below because
  // some of them, such as SyncCurrentRow, do nothing unless IsActive holds.
  SetLayoutReady(true);
  FReloadPending = false;
  FActiveProp = true;
  SetBound(true);
  DropMovedEditor();
  LoadExpanded();
  BuildCellFieldTriggers();
  FitRowsAndCols(-1);
  CloseLockedEditor();
  ApplyDefaultSort();
  // Sorting may rebuild the data source and so bind the grid anew from inside this call, hence the
  // state is checked again before the current row is moved.
  if (IsBound() && IsLayoutReady()) SyncCurrentRow();
  DoEndBind();
}

// Builds the rows anew while keeping the observer, the filter and the sort keys, and holds the
// control's current cell meanwhile. Bind uses FRebuildingUnderEditor and FEditedRecord, through
// DropMovedEditor, to decide whether an open editor still sits on its record.
void TZEBDBGridCore::Rebind() {
  auto* control = dynamic_cast<TGridControlCore*>(Control());
  if (control) {
    FRebuildingUnderEditor = control->EditorMode();
    // Taken before Unbind releases the row nodes, after which the row could no longer name its
    // record.
    FEditedRecord = GetRowRecord(control->Row());
    control->HoldCurrent(true);
  }
  // Releases the hold and forgets the edited record even when Bind throws, so that a later bind
  // does not compare with an outdated one.
  struct TRelease {
    TZEBDBGridCore& Grid;
    TGridControlCore* Control;
    ~TRelease() {
      Grid.FRebuildingUnderEditor = false;
      Grid.FEditedRecord.reset();
      if (Control) Control->HoldCurrent(false);
    }
  } release{*this, control};
  Unbind(false, false);
  Bind(true);
}

void TZEBDBGridCore::DropMovedEditor() {
  IGridControl* control = Control();
  if (!control || !control->EditorMode() || !FRebuildingUnderEditor) return;
  // An editor kept through a rebuild whose row now shows another record has lost its cell;
  // its text is dropped rather than stored into that record.
  std::shared_ptr<zeb::IZEBRecord> shown = GetRowRecord(control->Row());
  // Two null records count as the same, so an editor in a filter row survives. Record rows are
  // compared by table and ID as well, because the rebuilt rows may hold a new object for the same
  // record.
  const bool same =
      shown == FEditedRecord || (shown && FEditedRecord && KeyOf(*shown) == KeyOf(*FEditedRecord));
  if (!same) control->CancelEditor();
}

void TZEBDBGridCore::CloseLockedEditor() {
  IGridControl* control = Control();
  if (!control || !control->EditorMode()) return;
  // The editor the grid always shows may sit on a cell the new rows no longer let be edited.
  if ((control->Options() & go::kAlwaysShowEditor) != 0 &&
      !control->CanEditCell(control->Col(), control->Row()))
    control->CancelEditor();
}

// Moves the control to the row of the source's current record. It does nothing while the grid is
// inactive or is itself moving, or when the source has no current index.
void TZEBDBGridCore::SyncCurrentRow() {
  IGridControl* control = Control();
  if (!control || !IsActive() || FMoving || !FDataSource || !FDataSource->Active()) return;
  const int current = FDataSource->GetCurrentIndex();
  if (current < 0) return;
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  // Header and total rows come before a record row, never after: search from its index on.
  for (int i = std::min(current, rows.GetCount()); i < rows.GetCount(); ++i) {
    auto* node = dynamic_cast<TZEBGridRecordRowNode*>(rows.GetItem(i));
    if (!node || node->DataSourceRowIndex != current) continue;
    const int row = i + GetTitleFilterRowCount();
    if (control->Row() == row) return;
    // A row under a collapsed parent is not on screen, so its parents are opened before it gets
    // the focus.
    ExpandToRow(row);
    // Focusing the cell reports back through CurrentMoved, which would set the source's current
    // index again; the flag stops that and is reset on every way out.
    FMoving = true;
    struct TReset {
      bool& Flag;
      ~TReset() { Flag = false; }
    } reset{FMoving};
    // The column is kept unless it lies among the fixed ones, in which case the first scrolling
    // column is taken.
    control->FocusCell(std::max(control->Col(), control->FixedCols()), row, TMoveReason::mrProgram);
    return;
  }
}

// Follows ParentIndex from the row up to the top, where the index is negative, and collects the
// grid rows of the parents. Rows that are open already are not touched.
void TZEBDBGridCore::ExpandToRow(int row) {
  IGridControl* control = Control();
  TZEBGridRowNode* node = RowNode(row);
  if (!control || !node) return;
  std::vector<int> ancestors;
  for (int parent = node->ParentIndex; parent >= 0 && parent < FRows.RowNodes().GetCount();
       parent = FRows.RowNodes().GetItem(parent)->ParentIndex)
    ancestors.push_back(parent + GetTitleFilterRowCount());
  // Outermost first, so every row is on screen when it opens.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    if (!control->RowExpanded(*it)) control->SetRowExpanded(*it, true);
}

bool TZEBDBGridCore::QueryColWidthChanged(std::int32_t col, std::int32_t width) {
  if (!TZEBDBCustomGridCore::QueryColWidthChanged(col, width)) return false;
  const int index = MapCol(col);
  TZEBColSettings& columns = FSetting->Layout().ColSettings();
  // MapCol returns unmapped columns unchanged, so the grid column is checked as well as the mapped
  // index. A width that cannot be matched to a setting is still accepted.
  if (!IsActive() || col < 0 || col >= static_cast<int>(FColMap.size()) || index < 0 ||
      index >= columns.GetCount())
    return true;
  const TZEBCellSuitType type = columns.GetItem(index)->TakeUserWidth(width);
  // The sizes follow once the drag has been applied.
  QueueCall([this, col, type] {
    // The grid may have been unbound or frozen between the drag and this queued call.
    if (!IsActive()) return;
    if (type == TZEBCellSuitType::cstSuitRowHeight) FitRowHeights(-1);
    // The else belongs to this test alone: a column that suits the row height gets its heights
    // fitted above and then also has the widths adjusted.
    if (type == TZEBCellSuitType::cstSuitColWidth)
      FitColWidths(col);
    else
      AdjustColWidths(col);
  });
  return true;
}

void TZEBDBGridCore::RowExpandedChanged(std::int32_t row, bool expanded) {
  TZEBDBCustomGridCore::RowExpandedChanged(row, expanded);
  if (IsActive()) FitRowHeights(-1);
}

// The two switches say what goes besides the rows. Rebind passes false for both, so observer and
// filter survive; switching the grid off passes true for both. The sort keys are not touched here.
void TZEBDBGridCore::Unbind(bool detach, bool freeFilter) {
  SetLayoutReady(false);
  FLayoutOnly = false;
  if (detach && FObserving && FDataSource) {
    FDataSource->DataSource().Detach(this);
    FObserving = false;
  }
  if (freeFilter) FFilter.reset();
  // Triggers and total evaluators were made for the rows about to be released. Bind builds the
  // triggers again, and evaluators are made anew as total cells are evaluated.
  FFieldTriggers.clear();
  FTotalEvaluators.clear();
  FRows.Release();
  FSetting->Layout().SetDesigning(true);
  // Total and fixed rows go to 0 before the row count does, so that at no step are there more of
  // them than rows.
  if (IGridControl* control = Control()) {
    control->SetTotalRows(0);
    control->SetFixedEditRows(0);
    control->SetFixedRows(0);
    control->SetRowCount(0);
  }
  // Cleared for a rebind too; Bind sets it again once the new rows are in place.
  FActiveProp = false;
  SetBound(false);
}

// The expansion state is read from the old rows, so it has to be saved before Rebind releases
// them. ComponentMessage calls Rebind itself, because it has already saved the state when the
// change was announced.
void TZEBDBGridCore::Reload() {
  SaveExpanded();
  Rebind();
  ++FReloadCount;
  if (OnReload) OnReload();
}

// IDs are told apart by table, so records of different tables with the same ID do not share an
// expansion state or height.
TZEBDBGridCore::TRecordKey TZEBDBGridCore::KeyOf(const zeb::IZEBRecord& record) {
  return {record.Table().get(), record.ID()};
}

// Replaces what was remembered with the expansion state and heights of the record rows now shown,
// keyed by KeyOf. The loop also stops at the control's row count, which may be smaller than the
// number of nodes.
void TZEBDBGridCore::SaveExpanded() {
  IGridControl* control = Control();
  if (!control) return;
  FExpanded.clear();
  FRowHeights.clear();
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  const int offset = GetTitleFilterRowCount();
  for (int i = 0; i < rows.GetCount() && i + offset < control->RowCount(); ++i) {
    TZEBGridRowNode* node = rows.GetItem(i);
    if (!node->IsRecordRow() || !node->Record) continue;
    const bool expanded = control->RowExpanded(i + offset);
    FExpanded[KeyOf(*node->Record)] = expanded;
    if (OnSaveRowExpanded) OnSaveRowExpanded(node->Record, expanded);
    // A negative height means that none was set for this row; only set heights are carried over.
    if (node->RowHeight >= 0) FRowHeights[KeyOf(*node->Record)] = node->RowHeight;
  }
}

// Gives the new rows the state SaveExpanded kept, and tells the control only where its state
// differs.
void TZEBDBGridCore::LoadExpanded() {
  IGridControl* control = Control();
  if (!control) return;
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  const int offset = GetTitleFilterRowCount();
  for (int i = 0; i < rows.GetCount(); ++i) {
    TZEBGridRowNode* node = rows.GetItem(i);
    if (!node->IsRecordRow() || !node->Record) continue;
    // A record the grid did not show before stays expanded.
    auto kept = FExpanded.find(KeyOf(*node->Record));
    bool expanded = kept == FExpanded.end() || kept->second;
    if (OnLoadRowExpanded) OnLoadRowExpanded(node->Record, expanded);
    if (control->RowExpanded(i + offset) != expanded) control->SetRowExpanded(i + offset, expanded);
    auto height = FRowHeights.find(KeyOf(*node->Record));
    if (height != FRowHeights.end()) {
      // Stored in the node as well as in the control, so that the next SaveExpanded finds the
      // height again.
      node->RowHeight = static_cast<std::int16_t>(height->second);
      control->SetRowHeight(i + offset, height->second);
    }
  }
}

void TZEBDBGridCore::EvaluateColumnVisible(TZEBColSetting& column, int col) {
  // A condition that cannot be evaluated hides its column.
  try {
    FSetting->Layout().EvaluateVisible(column, col);
  } catch (const base::Exception&) {
    column.SetVisible(false);
  }
}

// Rebuilds the map from grid columns to column settings. With setting 1 hidden, setting 2 is
// evaluated as grid column 1 and, if visible, takes that place.
void TZEBDBGridCore::UpdateColMap() {
  FColMap.clear();
  TZEBColSettings& columns = FSetting->Layout().ColSettings();
  for (int i = 0; i < columns.GetCount(); ++i) {
    // Evaluated for the grid column it would take.
    EvaluateColumnVisible(*columns.GetItem(i), static_cast<int>(FColMap.size()));
    if (columns.GetItem(i)->IsVisible()) FColMap.push_back(i);
  }
}

void TZEBDBGridCore::ApplyOptions() {
  IGridControl* control = Control();
  if (!control) return;
  TZEBDBGridLayout& layout = FSetting->Layout();
  // Lines are one pixel wide when either kind is shown, else there are none.
  layout.SetGridLineWidth(layout.GetVertLine() || layout.GetHorzLine() ? 1 : 0);
  control->SetOptions(GridOptionsOf(layout));
}

int TZEBDBGridCore::GridLineWidth() const {
  return FSetting->Layout().GetGridLineWidth();
}

// Sizes the control for the nodes in FRows. With 2 title rows, 1 filter row and 10 nodes it gets
// 13 rows. It relies on FColMap being current, so UpdateColMap runs first.
void TZEBDBGridCore::UpdateRows() {
  IGridControl* control = Control();
  if (!control) return;
  TZEBDBGridLayout& layout = FSetting->Layout();
  const int fixed = GetTitleFilterRowCount();
  const int count = FRows.RowNodes().GetCount();
  // The footer rows of the previous rows are cleared before the counts change; the new footer is
  // counted at the end.
  control->SetTotalRows(0);
  // A tree only where the setting asks for one and the data source links its rows as one.
  control->SetShowTree(layout.GetShowAsTree() && FDataSource && FDataSource->Active() &&
                       FDataSource->HasTreeLinks());
  control->SetColCount(static_cast<int>(FColMap.size()));
  control->SetRowCount(fixed + count);
  UpdateFixedRowsCols();
  ApplyOptions();
  for (int c = 0; c < static_cast<int>(FColMap.size()); ++c)
    control->SetColWidth(
        c, layout.ColSettings().GetItem(FColMap[static_cast<std::size_t>(c)])->GetDisplayWidth());
  for (int r = 0; r < GetTitleRowCount(); ++r)
    control->SetRowHeight(r, layout.TitleRows().GetItem(r)->GetRowHeight());
  for (int r = 0; r < GetFilterRowCount(); ++r)
    control->SetRowHeight(GetTitleRowCount() + r, layout.FilterRows().GetItem(r)->GetRowHeight());
  for (int i = 0; i < count; ++i) {
    TZEBGridRowNode* node = FRows.RowNodes().GetItem(i);
    auto& tables = layout.TableSettings();
    // The index of the view node picks the band and with it the default row height; 18 is the
    // height when no table setting has that index.
    const int band = node->ViewNode ? node->ViewNode->GetIndex() : 0;
    int height =
        band >= 0 && band < tables.GetCount() ? tables.GetItem(band)->GetDefRowHeight() : 18;
    if (!node->IsRecordRow()) {
      TZEBTableSetting* table = tables.GetItem(band);
      TZEBExpandRowFieldSettings* line = node->Kind == TZEBGridRowKind::Header
                                             ? table->GetHeaderRow(node->ExpandRowIndex)
                                             : table->GetTotalRow(node->ExpandRowIndex);
      // A header or total line with a height of its own uses it; otherwise the band's default
      // stays.
      height = line->GetRowHeight() > 0 ? line->GetRowHeight() : height;
    }
    control->SetRowHeight(fixed + i, height);
  }
  // The closing totals of the last top-level band stay in view below the body.
  if (layout.GetTotalRowAtFooter() && layout.TableSettings().GetCount() > 0) {
    // Counted from the last node upwards until something other than an outermost total row turns
    // up: two records followed by two such totals give a footer of 2, while a record in last place
    // gives 0.
    int footer = 0;
    for (int i = count - 1; i >= 0; --i) {
      TZEBGridRowNode* node = FRows.RowNodes().GetItem(i);
      if (node->Kind != TZEBGridRowKind::Total || node->TreeLevel != 0 || node->Level != 0) break;
      ++footer;
    }
    control->SetTotalRows(footer);
  }
}

void TZEBDBGridCore::UpdateFixedRowsCols() {
  IGridControl* control = Control();
  if (!control) return;
  TZEBDBGridLayout& layout = FSetting->Layout();
  // Filter rows stay in view under the titles and still take typing; so do the setting's
  // fixed edit rows below them. Without ShowFixedRow the titles are edit rows too.
  const int editRows = layout.GetFixedEditRows();
  const int fixedRows = GetTitleFilterRowCount() + editRows;
  control->SetFixedRows(fixedRows);
  control->SetFixedEditRows(layout.GetShowFixedRow() ? GetFilterRowCount() + editRows : fixedRows);
  // The shown fixed columns and the fixed edit columns; at least one column scrolls.
  int fixedCols = layout.GetFixedEditCols();
  // The fixed column limit counts column settings, hidden ones included, so each shown column is
  // checked by its setting index. With a limit of 2, setting 0 hidden and 1 fixed edit column, the
  // sum is 2.
  for (int index : FColMap)
    if (index < layout.GetFixedCols()) ++fixedCols;
  const int count = static_cast<int>(FColMap.size());
  control->SetFixedCols(fixedCols < count ? fixedCols : std::max(fixedCols - 1, 0));
  control->SetFixedEditCols(layout.GetFixedEditCols());
}

// Filtering and sorting both act on the view of the first provider; null when there is no source
// or no provider.
zeb::TZEBViewProvider* TZEBDBGridCore::FirstViewProvider() const {
  if (!FDataSource || FDataSource->Providers().GetCount() == 0) return nullptr;
  return FDataSource->Providers().Item(0)->View();
}

// ---- notifications ----------------------------------------------------------------------------

void TZEBDBGridCore::ComponentMessage(zeb::TZEBDBComponent* sender, int kind) {
  (void)sender;
  // Changing and changed messages bracket an update and may nest: after two changing messages the
  // first changed lowers FFreeze to 1, and the second brings it to 0 and rebinds once.
  switch (kind) {
    case zeb::kNotifyChanging:
      // The setting's columns may change: the kept sort keys go.
      if (sender == FSetting.get()) FreeSortList();
      // An unbound grid does not count the freeze, and it leaves FReloadPending alone, so the
      // changed message that follows passes it by.
      if (IsBound()) {
        // Saved now, while the nodes and the control still show the old rows.
        SaveExpanded();
        ++FFreeze;
        FReloadPending = true;
      }
      break;
    case zeb::kNotifyChanged:
      if (FReloadPending) {
        // Kept at 0 or above, because RefreshColumnsVisible sets FReloadPending without raising
        // the freeze.
        FFreeze = std::max(0, FFreeze - 1);
        if (FFreeze == 0 && FRunSuspend > 0) {
          // The rows are read again once the run is over.
          FReloadPending = false;
          // Notice carries out this reload when the outermost run ends.
          FReloadAfterRun = true;
        } else if (FFreeze == 0) {
          Rebind();
          ++FReloadCount;
          if (OnReload) OnReload();
        }
      }
      break;
    case zeb::kNotifyDeactivated:
    case zeb::kNotifyDestroying:
      // The freeze ends here whatever its depth; a changed message that still arrives finds no
      // reload pending and does nothing.
      FFreeze = 0;
      FReloadPending = false;
      FreeSortList();
      // Deactivation keeps the filter source for the next bind, whereas destruction frees it.
      Unbind(true, kind == zeb::kNotifyDestroying);
      // Cleared only after Unbind, which detaches through this pointer. With null in it, neither
      // the destructor nor SetDataSource reaches for the destroyed source.
      if (kind == zeb::kNotifyDestroying && sender == FDataSource) FDataSource = nullptr;
      break;
    default:
      break;
  }
}

// Lowers the freeze by one and reloads when it reaches 0 on a bound grid. During a run the reload
// is only noted, and Notice does it at the end.
void TZEBDBGridCore::EndRebuild() {
  FFreeze = std::max(0, FFreeze - 1);
  if (FFreeze > 0 || !IsBound()) return;
  if (FRunSuspend > 0)
    FReloadAfterRun = true;
  else
    Reload();
}

void TZEBDBGridCore::RecordChanged(const std::shared_ptr<zeb::IZEBRecord>&) {
  if (IGridControl* control = Control()) control->Repaint();
}

// Evaluates the visibility of the given column settings again and queues one reload if any of them
// changed. FColMap keeps the old columns until that reload rebuilds it.
void TZEBDBGridCore::RefreshColumnsVisible(const std::vector<int>& columns) {
  if (!IsBound()) return;
  TZEBColSettings& settings = FSetting->Layout().ColSettings();
  bool changed = false;
  for (int index : columns) {
    if (index < 0 || index >= settings.GetCount()) continue;
    TZEBColSetting& column = *settings.GetItem(index);
    const bool before = column.IsVisible();
    // A shown column is evaluated for the place it has; a hidden one for the place after the last
    // shown column.
    const int shown = FindGridCol(index);
    EvaluateColumnVisible(column, shown >= 0 ? shown : static_cast<int>(FColMap.size()));
    changed = changed || column.IsVisible() != before;
  }
  // A reload that is already waiting rebuilds the column map anyway, so no second one is queued.
  if (!changed || FReloadPending) return;
  // One reload, after the notification that brought the change; the grid answers nothing
  // until it has run.
  FReloadPending = true;
  QueueCall([this] {
    // A bind or unbind in the meantime clears the flag, and the queued reload is then no longer
    // needed.
    if (!FReloadPending) return;
    FReloadPending = false;
    if (IsBound()) Reload();
  });
}
void TZEBDBGridCore::RepaintColumn(int, int) {
  InvalidateGrid();
}
void TZEBDBGridCore::RepaintTitleCell(int, int) {
  InvalidateGrid();
}
void TZEBDBGridCore::InvalidateGrid() {
  if (IGridControl* control = Control()) control->Repaint();
}

// ---- filter rows ----------------------------------------------------------------------------

int TZEBDBGridCore::GetFilterColCount() const {
  return static_cast<int>(FColMap.size());
}

int TZEBDBGridCore::GetColSettingCount() const {
  return FSetting->Layout().ColSettings().GetCount();
}

// Filters work on the first table setting only. The index is that of a column setting, so callers
// pass their grid column through MapCol.
TZEBCustomFieldSetting* TZEBDBGridCore::GetFilterFieldSetting(int colSetting) const {
  auto& tables = FSetting->Layout().TableSettings();
  if (tables.GetCount() == 0) return nullptr;
  TZEBFieldSettings& fields = tables.GetItem(0)->FieldSettings();
  return colSetting >= 0 && colSetting < fields.GetCount() ? fields.GetItem(colSetting) : nullptr;
}

bool TZEBDBGridCore::IsFilterEditorShown() const {
  IGridControl* control = const_cast<TZEBDBGridCore*>(this)->Control();
  return control && control->EditorMode();
}

void TZEBDBGridCore::PutFilterEditorText(const std::string& text) {
  if (IGridControl* control = Control()) control->SetEditorText(text);
}

// Puts the filter text together with the new condition for this column and gives it to the first
// provider's view.
void TZEBDBGridCore::ApplyFilterCondition(int col, const std::string& text) {
  if (!FFilter) return;
  const std::string filter = FFilter->GetFilterText(col, text);
  zeb::TZEBViewProvider* provider = FirstViewProvider();
  std::shared_ptr<zeb::IZEBView> view = provider ? provider->GetView() : nullptr;
  if (!view) return;
  // The view tells the data source, which rebuilds its rows and reloads the grid once.
  view->SetFilter(filter);
  view->SetFiltered(!filter.empty());
}

// ---- cells ----------------------------------------------------------------------------------

std::string TZEBDBGridCore::GetCellText(int col, int row) {
  if (DBHandler().IsFilterRow(col, row)) return FFilter ? FFilter->GetDisplayText(col) : "";
  return TZEBDBCustomGridCore::GetCellText(col, row);
}

void TZEBDBGridCore::GetCellAttribute(int col, int row, TCellAttributes asked,
                                      TCellAttrInfo& info) {
  // The answer is built in layers: cell format, then what the kind of row adds, then rules, then
  // the event handler. A later layer can override an earlier one, so the order matters.
  info = TCellAttrInfo();
  TZEBDBCustomGridHandler& handler = DBHandler();
  if (const TZEBCellFormat* format = handler.GetCellFormat(col, row))
    ApplyCellFormat(*format, asked, info);
  if (handler.IsFilterRow(col, row)) {
    FilterCellAttribute(col, asked, info);
  } else if (handler.IsTitleRow(col, row)) {
    if (asked & ca::kMergeId) info.MergeId = GetTitleMergeID(col, row);
    if (asked & ca::kImage) SortMarkAttribute(col, row, info);
    // The filter row below continues the title block.
    if (GetFilterRowCount() > 0 && row == GetTitleRowCount() - 1 && (asked & ca::kBottomLine))
      info.BottomLine = 0;
  } else if (TZEBGridRowNode* node = RowNode(row); node && node->IsRecordRow()) {
    if ((asked & ca::kMergeId) && FDataSource && FDataSource->Active()) {
      // Equal merge ids merge only within one row.
      TZEBCustomFieldSetting* setting = handler.GetFieldSetting(col, row);
      const std::int32_t id = setting ? setting->GetMergeID() : 0;
      // The row goes into the id: a setting id of 2 gives 602 in row 5 and 702 in row 6. With
      // setting ids below 100 two rows cannot end up with the same value. An id of 0 stays 0.
      info.MergeId = id != 0 ? id + 100 * row + 100 : 0;
    }
  } else if ((asked & ca::kMergeId) && node) {
    // node comes from the condition of the branch above and is still in scope; here it is a header
    // or total row, whose merge ids are used without a row part.
    TZEBExpandRowFieldSetting* setting = node->Kind == TZEBGridRowKind::Header
                                             ? handler.GetHeaderFieldSetting(col, row)
                                             : handler.GetTotalFieldSetting(col, row);
    if (setting) info.MergeId = setting->GetMergeID();
  }
  // Rules may still change every answer, the merge id too.
  ApplyRuleAttributes(col, row, asked, info);
  if (Events().OnQueryCellAttribute) Events().OnQueryCellAttribute(col, row, asked, info);
}

std::int32_t TZEBDBGridCore::GetTitleMergeID(int col, int row) {
  TZEBCaptionCell* cell = DBHandler().GetTitleCell(col, row);
  return cell ? cell->GetMergeID() : 0;
}

// The cell in the lowest title row, which lies directly above the filter rows; filter cells take
// their lines and colours from it. Null without title rows or for a column the row does not cover.
TZEBCaptionCell* TZEBDBGridCore::LastTitleCell(int col) {
  TZEBCaptionRows& titles = FSetting->Layout().TitleRows();
  const int index = MapCol(col);
  if (titles.GetCount() == 0) return nullptr;
  TZEBCaptionRow* last = titles.GetItem(titles.GetCount() - 1);
  return index >= 0 && index < last->GetCount() ? last->GetCell(index) : nullptr;
}

// The fixed edit columns are the last of the fixed ones: with 3 fixed columns, 1 of them for
// editing, columns 0 and 1 are purely fixed.
bool TZEBDBGridCore::IsPureFixedCol(int col) const {
  IGridControl* control = Control();
  return control && col < control->FixedCols() - control->FixedEditCols();
}

// Tries the title cell above first, then the filter line's own cell, then the window colour. The
// row number GetTitleRowCount() addresses the first filter row.
TZEBColor TZEBDBGridCore::FilterBackColor(int col) {
  if (TZEBCaptionCell* title = LastTitleCell(col)) return title->CellFormat().GetBackColor();
  TZEBCaptionCell* own = DBHandler().GetTitleCell(col, GetTitleRowCount());
  return own ? own->CellFormat().GetBackColor() : kZEBClWindow;
}

void TZEBDBGridCore::FilterCellAttribute(int col, TCellAttributes asked, TCellAttrInfo& info) {
  if (asked & ca::kMargins)
    info.LeftMargin = info.TopMargin = info.RightMargin = info.BottomMargin = 0;
  info.Layout = 0;
  info.Layout2 = 0;
  // The filter row takes its right and bottom lines from the title cell above, so that they
  // continue the title block; without such a cell there are no lines.
  TZEBCaptionCell* title = LastTitleCell(col);
  if (asked & ca::kRightLine) info.RightLine = title ? title->CellFormat().GetRightLineWidth() : 0;
  if (asked & ca::kBottomLine)
    info.BottomLine = title ? title->CellFormat().GetBottomLineWidth() : 0;
  if (asked & ca::kVertAlign) info.VertAlign = 3;
  if (IsPureFixedCol(col)) {
    if (asked & ca::kBackColor) info.BackColor = FilterBackColor(col);
    if (asked & ca::kMergeId) {
      // The title and filter cells of a fixed column merge into one block: a title cell
      // without an id of its own gets the id of the block.
      std::int32_t id = title ? title->GetMergeID() : 0;
      // The id is written into the layout's title cells of this column, so that GetTitleMergeID
      // gives the same id for them as this filter cell gets.
      if (id < 1) {
        id = kFixedColBlockMergeId;
        TZEBCaptionRows& titles = FSetting->Layout().TitleRows();
        const int index = MapCol(col);
        for (int r = 0; r < titles.GetCount(); ++r) {
          TZEBCaptionRow* line = titles.GetItem(r);
          if (index >= 0 && index < line->GetCount()) line->GetCell(index)->SetMergeID(id);
        }
      }
      info.MergeId = id;
    }
  } else if (asked & ca::kBackColor) {
    // Filter cells outside the purely fixed columns take the background of their data field
    // instead of that of the title.
    TZEBCustomFieldSetting* field = GetFilterFieldSetting(MapCol(col));
    if (field) info.BackColor = field->CellFormat().GetBackColor();
  }
}

// Only the primary key, the field with sort order 0, is marked, and only when the layout allows
// sorting.
void TZEBDBGridCore::SortMarkAttribute(int col, int row, TCellAttrInfo& info) {
  TZEBDBGridLayout& layout = FSetting->Layout();
  if (!layout.GetAllowSort()) return;
  TZEBCustomFieldSetting* field = GetFilterFieldSetting(MapCol(col));
  auto* key = dynamic_cast<TZEBFieldSetting*>(field);
  if (!key || key->GetSortOrder() != 0) return;
  if (GetTitleRowCount() >= 2) {
    // One cell of a merged title block carries the mark.
    const std::int32_t id = GetTitleMergeID(col, row);
    auto same = [&](int c, int r) {
      return id != 0 && c >= 0 && c < static_cast<int>(FColMap.size()) && r >= 0 &&
             r < GetTitleRowCount() && GetTitleMergeID(c, r) == id;
    };
    // A title cell merged only sideways gets no mark. Where a group title spans columns 1 and 2
    // above two captions without merge ids, the group cell is skipped and the caption of the
    // sorted column is marked. Cells merged up or down are marked.
    const bool vertical = same(col, row - 1) || same(col, row + 1);
    if (!vertical && (same(col - 1, row) || same(col + 1, row))) return;
  }
  const bool ascending = key->GetSortAscending();
  // With its own images the grid uses 0 for ascending and 1 for descending; otherwise the layout
  // names both indexes.
  info.ImageIndex = FOwnImages
                        ? (ascending ? 0 : 1)
                        : (ascending ? layout.GetAscImageIndex() : layout.GetDescImageIndex());
  info.ImageKind = 1;
  info.ImageLayout = 1;
}

bool TZEBDBGridCore::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  if (col == -1 || row == -1) return true;
  // A filter cell takes input only where its column can filter: elsewhere a typed condition
  // could only be refused, and the refusal would blame the text.
  if (DBHandler().IsFilterRow(col, row)) return !FFilter || !FFilter->CanFilterColumn(col);
  return TZEBDBCustomGridCore::IsReadOnlyCell(col, row);
}

// For a filter cell the typed text becomes the column's condition, and true lets the editor close.
// Without a filter source there is nothing to store and the editor closes as well.
bool TZEBDBGridCore::QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) {
  if (IsActive() && DBHandler().IsFilterRow(col, row)) {
    if (!FFilter) return true;
    try {
      FFilter->SetConditionFromEditor(col, editText);
    } catch (const base::Exception& error) {
      // A refused condition is told like a refused cell value: the editor stays open on it.
      ShowInputError(col, row, -1, error.Message());
      return false;
    }
    return true;
  }
  return TZEBDBCustomGridCore::QueryEditHide(col, row, editText);
}

// The ellipsis button is offered only where EditButtonClick can open the condition input, so both
// ask CanFilterColumn.
TEditStyle TZEBDBGridCore::QueryEditStyle(std::int32_t col, std::int32_t row) {
  if (IsActive() && DBHandler().IsFilterRow(col, row))
    return FFilter && FFilter->CanFilterColumn(col) ? TEditStyle::esEllipsis : TEditStyle::esSimple;
  return TZEBDBCustomGridCore::QueryEditStyle(col, row);
}

void TZEBDBGridCore::EditButtonClick(std::int32_t col, std::int32_t row) {
  if (!(IsActive() && DBHandler().IsFilterRow(col, row))) {
    TZEBDBCustomGridCore::EditButtonClick(col, row);
    return;
  }
  if (!FFilter || !FFilter->CanFilterColumn(col)) return;
  TZEBCustomFieldSetting* column = GetFilterFieldSetting(MapCol(col));
  if (!column) return;
  // The input starts from the stored condition and edits this copy, which goes back to the filter
  // only when the input is confirmed.
  std::string text = FFilter->GetConditionText(col);
  std::string displayText;
  const std::string caption = FSetting->Layout().TitleRows().GetColumnCaption(MapCol(col));
  // A cancelled input keeps the stored condition.
  if (InputFilterCondition(caption, *column, text, displayText))
    FFilter->SetCondition(col, text, displayText);
}

std::int32_t TZEBDBGridCore::QueryRowLevel(std::int32_t row) {
  TZEBGridRowNode* node = RowNode(row);
  return node ? node->TreeLevel : 0;
}

// On a total row an identifier that names one of the row's macros gets the value of that
// aggregate. Other identifiers, and those on other rows, go to the base class.
void TZEBDBGridCore::EvalCellExpr(int row, int col, zeb::IXIRIdentifierNode& node,
                                  zeb::IXIRData& value) {
  auto* total = dynamic_cast<TZEBGridTotalRowNode*>(RowNode(row));
  if (total) {
    const std::string name = node.Name();
    for (const TZEBTotalMacro& macro : total->Macros) {
      if (!base::SameText(macro.Name, name)) continue;
      // The aggregate names its table itself; any record of the band's table hosts it.
      std::shared_ptr<zeb::IZEBTable> table =
          total->ViewNode && total->ViewNode->Table ? total->ViewNode->Table : nullptr;
      // An empty table has no record to host the expression, so the aggregate is null.
      if (!table || table->Count() == 0) {
        value.SetIsNull(true);
        return;
      }
      // A band's total rows share one expression: it is compiled once per row build.
      std::shared_ptr<zeb::IZEBExprEvaluator>& evaluator = FTotalEvaluators[macro.Expression];
      if (!evaluator) {
        evaluator = zeb::ZEBDataExprs::CreateEvaluator(table->Item(0), *macro.Expression);
        // The evaluator lives no longer than the grid: it goes at the next unbind.
        evaluator->AddListener([this, expression = macro.Expression] { TotalChanged(expression); });
      }
      value.Assign(*evaluator->Value());
      return;
    }
  }
  TZEBDBCustomGridCore::EvalCellExpr(row, col, node, value);
}

// With levels 0, 1, 1, 0, 1 the nodes get the numbers 1, 1, 2, 2, 1: numbering starts over under
// each parent. Rows outside the nodes use the inherited numbering.
int TZEBDBGridCore::GetDataRowOrderNo(int row) {
  // Counts back to the first row of a lower level the shown rows of the row's own level.
  const int index = row - GetTitleFilterRowCount();
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  if (index < 0 || index >= rows.GetCount()) return GridRowToDataRow(row);
  const int level = rows.GetItem(index)->Level;
  int number = 0;
  for (int i = index - 1; i >= 0; --i) {
    TZEBGridRowNode* node = rows.GetItem(i);
    if (node->Level < level) break;
    if (node->Level == level && node->Shown) ++number;
  }
  return number + 1;
}

// ---- sorting ----------------------------------------------------------------------------------

std::string TZEBDBGridCore::ParseSortFieldNames(const std::string& text) {
  // Brings a list of sort fields into one form: "Name; Age DESC ;City Asc" becomes "Name;Age
  // desc;City". Ascending is the default and its word is dropped, as are empty entries.
  std::string result;
  const std::string trimmed = base::Trim(text);
  if (trimmed.empty()) return result;
  for (const std::string& raw : base::SplitString(trimmed, ';')) {
    const std::string entry = base::Trim(raw);
    if (entry.empty()) continue;
    const std::size_t blank = entry.find(' ');
    std::string field = entry;
    std::string direction;
    if (blank != std::string::npos) {
      field = entry.substr(0, blank);
      direction = base::Trim(entry.substr(blank + 1));
      // What follows the first blank must be exactly one direction word; "Name Up" is refused,
      // with the whole list in the message.
      if (!base::SameText(direction, "Asc") && !base::SameText(direction, "Desc"))
        throw zeb::EZEBException(base::Format(kMsgBadSortField, {trimmed}), -1);
    }
    if (!result.empty()) result += ";";
    result += field + (base::SameText(direction, "Desc") ? " desc" : "");
  }
  return result;
}

void TZEBDBGridCore::SortByColumn(int col) {
  // Checked before the keys are built, because BuildSortKeys flips the direction of a column that
  // is the primary key already.
  if (FSorting) return;
  if (BuildSortKeys(col)) PerformSort();
}

// Fills FSortKeys with the primary key first and returns false when there is nothing to sort by.
// Column -1 restores the keys from the sort orders stored in the fields; another column makes a
// new primary key and takes the rest from the layout's sort field names.
bool TZEBDBGridCore::BuildSortKeys(int col) {
  TZEBDBGridLayout& layout = FSetting->Layout();
  if (layout.TableSettings().GetCount() == 0) return false;
  TZEBTableSetting* table = layout.TableSettings().GetItem(0);
  TZEBFieldSettings& fields = table->FieldSettings();
  if (col == -1) {
    std::vector<TZEBFieldSetting*> keys;
    // Collects the fields with order 0, 1, 2 and so on up to the first gap: orders 1, 0, -1 give
    // the second field, then the first.
    for (int order = 0;; ++order) {
      TZEBFieldSetting* found = nullptr;
      for (int i = 0; i < fields.GetCount() && !found; ++i)
        if (fields.GetItem(i)->GetSortOrder() == order) found = fields.GetItem(i);
      if (!found) break;
      keys.push_back(found);
    }
    FSortKeys = std::move(keys);
    return !FSortKeys.empty();
  }
  auto fieldOfCol = [&](int c) -> TZEBFieldSetting* {
    const int index = MapCol(c);
    return c >= 0 && c < static_cast<int>(FColMap.size()) && index >= 0 && index < fields.GetCount()
               ? fields.GetItem(index)
               : nullptr;
  };
  // Columns left of the fixed ones never sort.
  if (col < layout.GetFixedCols() || !fieldOfCol(col)) return false;
  // The chosen column takes the place of the first listed field and the others follow: with
  // "Name;Age;City" and a click on Price the keys are Price, Age, City.
  std::vector<std::string> secondary =
      base::SplitString(ParseSortFieldNames(layout.GetSortFieldNames()), ';');
  if (!secondary.empty()) secondary.erase(secondary.begin());
  // A merged title sorts by its leftmost column.
  while (col > 0 && fieldOfCol(col - 1) && fieldOfCol(col)->GetMergeID() != 0 &&
         fieldOfCol(col - 1)->GetMergeID() == fieldOfCol(col)->GetMergeID())
    --col;
  TZEBFieldSetting* primary = fieldOfCol(col);
  std::shared_ptr<zeb::IZEBView> view = table->GetView();
  std::shared_ptr<zeb::IZEBTableSchema> schema =
      view && view->Table() ? view->Table()->Schema() : nullptr;
  // Choosing the current primary key again only flips its direction. A new primary key starts with
  // the direction its setting holds and has its sort kind worked out below.
  if (primary->GetSortOrder() == 0) {
    primary->SetSortAscending(!primary->GetSortAscending());
  } else {
    primary->SetSortOrder(0);
    std::uint8_t kind = 3;
    // Kind 3 compares as text and is the default. A display expression gives the kind of its
    // result type, unless the field is a direct one whose display name starts with '#' or '&'.
    const std::string shown = primary->GetDisplayFieldName();
    if (!primary->GetDisplayExpr().empty() &&
        !(primary->IsDirectField() && !shown.empty() && (shown[0] == '#' || shown[0] == '&'))) {
      if (TZEBGridRecordExprParser* parser = primary->DisplayParser())
        kind = SortKindOfType(parser->GetResultType());
    }
    // An enumeration shows its item text: it sorts as text.
    if (!shown.empty() && shown[0] == '&' && schema) {
      std::shared_ptr<zeb::IZEBFieldSchema> field = schema->Fields().Find(shown.substr(1));
      if (field && field->Kind() == zeb::TZEBFieldKind::fkEnum) kind = 3;
    }
    primary->SetSortKind(kind);
    primary->SetSortCol(col);
  }
  // The fields that are not the primary key lose their old order first, so that afterwards only
  // the current keys carry one.
  for (int i = 0; i < fields.GetCount(); ++i)
    if (fields.GetItem(i) != primary) fields.GetItem(i)->SetSortOrder(-1);
  std::vector<TZEBFieldSetting*> keys{primary};
  for (const std::string& entry : secondary) {
    const std::string name = base::Trim(entry.substr(0, entry.find(' ')));
    for (int i = 0; i < fields.GetCount(); ++i) {
      TZEBFieldSetting* field = fields.GetItem(i);
      // A field serves as a key only once, so a listed field that is also the chosen column is
      // passed over.
      if (std::find(keys.begin(), keys.end(), field) != keys.end()) continue;
      if (!base::SameText(StripRefPrefix(field->GetEditFieldName()), name)) continue;
      // The primary key is in the list already, so the first secondary key gets order 1, the next
      // 2.
      field->SetSortOrder(static_cast<std::int32_t>(keys.size()));
      std::shared_ptr<zeb::IZEBFieldSchema> schemaField =
          schema ? schema->Fields().Find(name) : nullptr;
      field->SetSortKind(SortKindOfSchema(schemaField.get()));
      field->SetSortCol(i);
      keys.push_back(field);
      break;
    }
  }
  FSortKeys = std::move(keys);
  return true;
}

// Sorts the records of the first view by FSortKeys without changing their data: the ranks are lent
// to the records as tags, the view sorts by them, and the rebuilt rows follow.
void TZEBDBGridCore::PerformSort() {
  // The rebuild below can bind the grid again, and that bind calls back here through
  // ApplyDefaultSort; FSorting makes the inner call return.
  if (FSorting || FSortKeys.empty() || !FDataSource || !FDataSource->Active()) return;
  FSorting = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FSorting};
  TZEBFieldSetting* primary = FSortKeys.front();
  const int primaryCol = FindGridCol(primary->GetIndex());
  // Each record of the first view gets its rank as tag; the view orders by the tag, and the
  // tags go back afterwards.
  struct TItem {
    std::shared_ptr<zeb::IZEBRecord> Record;
    std::int64_t OldTag;
    std::vector<std::string> Keys;
  };
  std::vector<TItem> items;
  const int offset = GetTitleFilterRowCount();
  for (int i = 0; i < FRows.RowNodes().GetCount(); ++i) {
    TZEBGridRowNode* node = FRows.RowNodes().GetItem(i);
    // Header and total rows and the records of other view nodes take no part in the ranking.
    if (!node->IsRecordRow() || !node->Record || !node->ViewNode || node->ViewNode->GetIndex() != 0)
      continue;
    TItem item{node->Record, node->Record->Tag(), {}};
    for (std::size_t k = 0; k < FSortKeys.size(); ++k) {
      std::string text;
      try {
        // The primary key compares the text its cell shows, the secondary keys the stored field
        // text. A hidden primary column gives empty texts throughout, so the secondary keys
        // decide; a value that cannot be read counts as empty too.
        text = k == 0 ? (primaryCol >= 0 ? GetCellValue(primaryCol, i + offset) : std::string())
                      : node->Record->GetAsString(StripRefPrefix(FSortKeys[k]->GetEditFieldName()));
      } catch (const base::Exception&) {
        text.clear();
      }
      item.Keys.push_back(std::move(text));
    }
    items.push_back(std::move(item));
  }
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions instead of items. The comparison goes key by key until one differs, and a
  // descending key turns its result round. Records equal in all keys keep their present order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < FSortKeys.size(); ++k) {
      int result =
          CompareSortTexts(items[a].Keys[k], items[b].Keys[k], FSortKeys[k]->GetSortKind());
      if (!FSortKeys[k]->GetSortAscending()) result = -result;
      if (result != 0) return result < 0;
    }
    return false;
  });
  // Rows already in this order need no rebuild (a bind sorting again by the kept keys).
  bool changed = false;
  for (std::size_t i = 0; i < order.size() && !changed; ++i) changed = order[i] != i;
  if (changed) {
    // order[i] is the item that gets rank i: for the texts b, c, a it is {2, 0, 1}, so the third
    // record gets tag 0, the first 1 and the second 2.
    for (std::size_t i = 0; i < order.size(); ++i)
      items[order[i]].Record->SetTag(static_cast<std::int64_t>(i));
    // The old tags come back even when sorting the view or the rebuild throws.
    struct TRestoreTags {
      std::vector<TItem>& Items;
      ~TRestoreTags() {
        for (TItem& item : Items) item.Record->SetTag(item.OldTag);
      }
    } restore{items};
    if (zeb::TZEBViewProvider* provider = FirstViewProvider()) provider->SortBy("@Tag");
    // The rows follow the view's new order (one reload, at the end of the rebuild), taken
    // while the tags still hold the ranks.
    FDataSource->DataSource().Rebuild();
  }
  // Called even when the rows were in order already, but not for a primary key whose column is
  // hidden.
  if (OnAfterSort && primaryCol >= 0) OnAfterSort(primaryCol, primary->GetSortAscending());
}

void TZEBDBGridCore::ApplyDefaultSort() {
  TZEBDBGridLayout& layout = FSetting->Layout();
  if (!layout.GetAllowSort()) return;
  // Kept keys are sorted by directly, with their directions unchanged; going through SortByColumn
  // would flip the primary key at every reload.
  if (!FSortKeys.empty()) {
    PerformSort();
    return;
  }
  const std::vector<std::string> entries =
      base::SplitString(base::Trim(layout.GetSortFieldNames()), ';');
  if (entries.empty() || layout.TableSettings().GetCount() == 0) return;
  // An entry with a direction word names no field: no default sort.
  const std::string first = base::Trim(entries.front());
  if (first.empty()) return;
  TZEBFieldSettings& fields = layout.TableSettings().GetItem(0)->FieldSettings();
  // Only shown columns are searched, so a default sort field whose column is hidden leaves the
  // rows unsorted.
  for (int c = 0; c < static_cast<int>(FColMap.size()); ++c) {
    const int index = FColMap[static_cast<std::size_t>(c)];
    if (index < 0 || index >= fields.GetCount()) continue;
    if (base::SameText(StripRefPrefix(fields.GetItem(index)->GetEditFieldName()), first)) {
      SortByColumn(c);
      return;
    }
  }
}

bool TZEBDBGridCore::BeforeMoveCurrent(const TGridCoord& oldCell, const TGridCoord& newCell,
                                       TMoveReason reason) {
  // The data source may refuse a change of row. It is not asked for moves within a row, nor while
  // FMoving shows that the grid is already carrying out a move. Rows that are not record rows are
  // passed as a null record.
  if (IsActive() && oldCell.Y != newCell.Y && !FMoving && FDataSource && FDataSource->Active() &&
      !FDataSource->CanChangeCurrent(GetRowRecord(newCell.Y)))
    return false;
  return TZEBDBCustomGridCore::BeforeMoveCurrent(oldCell, newCell, reason);
}

void TZEBDBGridCore::CurrentMoved(const TGridCoord& oldCell, const TGridCoord& newCell,
                                  TMoveReason reason) {
  if (IsActive() && oldCell.Y != newCell.Y && !FMoving && FDataSource && FDataSource->Active()) {
    // Filling and Return-as-Tab serve data rows only: in a title or filter row Return ends
    // the condition being typed instead of stepping on.
    if (IGridControl* control = Control()) {
      TGridOptions options = control->Options();
      const TZEBDBGridLayout& layout = FSetting->Layout();
      // Filling takes precedence: Return-as-Tab is switched on for data rows only when cell
      // filling is not set.
      if (newCell.Y < GetTitleFilterRowCount())
        options &= ~(go::kRangeFilling | go::kReturnKeyAsTab);
      else if (layout.GetCellFilling())
        options |= go::kRangeFilling;
      else if (layout.GetReturnKeyAsTab())
        options |= go::kReturnKeyAsTab;
      control->SetOptions(options);
    }
    // Setting the source's index can come back as SyncCurrentRow, which would move the control
    // again; the flag holds that off.
    FMoving = true;
    auto* node = dynamic_cast<TZEBGridRecordRowNode*>(RowNode(newCell.Y));
    try {
      // A title, filter, header or total row has no source row and sets the index to -1.
      FDataSource->SetCurrentIndex(node ? node->DataSourceRowIndex : -1);
    } catch (...) {
      // Reset before the exception goes on; left set, it would keep later row changes from
      // reaching the data source.
      FMoving = false;
      throw;
    }
    FMoving = false;
  }
  TZEBDBCustomGridCore::CurrentMoved(oldCell, newCell, reason);
}

// Stores a new height where the row keeps it: title and filter rows in the layout, data rows in
// their node, from which SaveExpanded carries it over a reload. Nothing is stored while the
// current row is a filter row. The change is accepted in each case.
bool TZEBDBGridCore::QueryRowHeightChanged(std::int32_t row, std::int32_t height) {
  IGridControl* control = Control();
  if (!IsActive() || !control || DBHandler().IsFilterRow(0, control->Row())) return true;
  TZEBDBGridLayout& layout = FSetting->Layout();
  if (row >= 0 && row < GetTitleRowCount()) {
    layout.TitleRows().GetItem(row)->SetRowHeight(height);
  } else if (DBHandler().IsFilterRow(0, row)) {
    layout.FilterRows().GetItem(row - GetTitleRowCount())->SetRowHeight(height);
  } else if (TZEBGridRowNode* node = RowNode(row)) {
    node->RowHeight = static_cast<std::int16_t>(height);
    // The texts may still need more than the height given.
    QueueCall([this, row] {
      // Asked again because the call is queued and the grid may have been unbound or frozen since.
      if (IsActive()) FitRowHeights(row);
    });
  }
  return true;
}

// Carries a column drag over to the setting and to everything that holds column setting indexes.
// from and to are grid columns and are mapped before the setting changes, as FColMap still
// describes the old order then.
void TZEBDBGridCore::ColMoved(int from, int to) {
  if (!IsActive()) return;
  // Forgets the pressed cell, so that releasing the button after a drag does not sort.
  FMouseDownCell = {-1, -1};
  const int count = static_cast<int>(FColMap.size());
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  const int fromIndex = MapCol(from);
  const int toIndex = MapCol(to);
  // The setting keeps the column order; the header and total rows' texts move along.
  FSetting->Layout().ColSettings().Move(fromIndex, toIndex);
  // Gives the new index of a column setting after the move. For a move from 1 to 3, 1 becomes 3, 2
  // becomes 1, 3 becomes 2, and 0 and 4 stay.
  auto moved = [&](int index) {
    if (index == fromIndex) return toIndex;
    if (fromIndex < toIndex && index > fromIndex && index <= toIndex) return index - 1;
    if (toIndex < fromIndex && index >= toIndex && index < fromIndex) return index + 1;
    return index;
  };
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  for (int i = 0; i < rows.GetCount(); ++i) {
    TZEBGridRowNode* node = rows.GetItem(i);
    TZEBExpandRowRecord* record =
        node->Kind == TZEBGridRowKind::Header ? node->GetHeaderRecord() : node->GetTotalRecord();
    // A header or total record with too few fields to hold both places is left as it is.
    if (record && fromIndex < record->GetCount() && toIndex < record->GetCount())
      record->MoveField(fromIndex, toIndex);
    // Total macros store a column setting index, which has to follow the move or the aggregate
    // would belong to another column.
    if (auto* total = dynamic_cast<TZEBGridTotalRowNode*>(node))
      for (TZEBTotalMacro& macro : total->Macros) macro.Col = moved(macro.Col);
  }
  // Runs first because it rebuilds FColMap for the new order, which MapCol and FindGridCol answer
  // from.
  ApplyColWidths();
  BuildCellFieldTriggers();
  AdjustColWidths(-1);
  InvalidateGrid();
}

// Also rebuilds the column map and sets the column count, so it works without UpdateRows. A
// column's own width is used when it is positive, otherwise its display width.
void TZEBDBGridCore::ApplyColWidths() {
  UpdateColMap();
  IGridControl* control = Control();
  if (!control) return;
  TZEBColSettings& columns = FSetting->Layout().ColSettings();
  control->SetColCount(static_cast<int>(FColMap.size()));
  for (int c = 0; c < static_cast<int>(FColMap.size()); ++c) {
    TZEBColSetting* column = columns.GetItem(FColMap[static_cast<std::size_t>(c)]);
    control->SetColWidth(c,
                         column->GetWidth() > 0 ? column->GetWidth() : column->GetDisplayWidth());
  }
}

bool TZEBDBGridCore::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x,
                               std::int32_t y, std::int32_t col, std::int32_t row) {
  // Remembered for MouseUp, which compares it with the cell where the button is released.
  FMouseDownCell = {col, row};
  return TZEBDBCustomGridCore::MouseDown(button, shift, x, y, col, row);
}

bool TZEBDBGridCore::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
                             std::int32_t col, std::int32_t row) {
  // A title sorts when the button goes up on the cell where it went down.
  const TGridCoord down = FMouseDownCell;
  FMouseDownCell = {-1, -1};
  if (IsActive() && FSetting->Layout().GetAllowSort() && button == TMouseButton::mbLeft &&
      down.X == col && down.Y == row && row >= 0 && row < GetTitleRowCount() && col >= 0) {
    SortByColumn(col);
    InvalidateGrid();
  }
  return TZEBDBCustomGridCore::MouseUp(button, shift, x, y, col, row);
}

}  // namespace grids
