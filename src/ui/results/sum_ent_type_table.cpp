/*
 * Fills a summary grid for one chosen table: picking a table sets the provider's group code, the
 * provider builds the cells, and the grid is sized from the result and then asks this class for
 * cell text, looks and editing rules. Remarks, attachments and marks are written to the record, to
 * the store's table and to the provider's cell, so the grid can show them without a rebuild.
 * Sorting, undo and switching between bill and norm quantities do rebuild. While Built() is false,
 * as it is between BeginReload and EndReload, cells read as empty.
 */
#include "ui/results/sum_ent_type_table.h"

#include <algorithm>
#include <set>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "compare/results/result_store.h"
#include "compare/results/sum_provider.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/event_list.h"
#include "ui/grids/grid_control.h"
#include "ui/results/mark_color.h"

namespace vpq {

using results::TVPQEntTypeCompareReportQtys;
using results::TVPQEntTypeRecord;

namespace {

constexpr char kAmplitudeTitle[] = "量差幅度";
constexpr grids::TColor kTotalRowColor = 13434828;
constexpr grids::TColor kBlueFont = grids::Rgb(0, 0, 255);
// Columns per quantity in the side-by-side layout. With two fixed columns the blocks are 2 to 5, 6
// to 9 and so on; offset 0 holds the audited value, offset 2 the difference and offset 3 its
// amplitude, which is what the modulo tests below pick out.
constexpr std::int32_t kQtyBlock = 4;

// The title a record's quantity block carries.
std::string TitleOf(const TVPQEntTypeRecord& record) {
  // SetMark finds a record's block by this text, so it has to match the title the provider knows
  // the block by: name N with unit m gives N(m).
  return record.Rec.QtyName2 + "(" + record.Rec.QtyUnit + ")";
}

// Only the quantity being sorted gets a direction; another name, or a SortKind other than 0 and 1,
// gives NoSort.
const char* GlyphOf(const results::TVPQQtyDiffSortParams& sort, const std::string& qtyName) {
  if (!base::SameText(sort.QtyName, qtyName)) return "NoSort";
  return sort.SortKind == 0 ? "AscSort" : sort.SortKind == 1 ? "DecSort" : "NoSort";
}

}  // namespace

TVPQSumEntTypeQtyTable::TVPQSumEntTypeQtyTable(
    TSources sources, bool isBillQty, TVPQResultStore& store, grids::TGridControlCore& grid,
    std::shared_ptr<orva::IORVAUndoRedoEndEventList> undoEnd, std::string fileName, THooks hooks)
    : FSources(std::move(sources)),
      FIsBillQty(isBillQty),
      FStore(store),
      FGrid(grid),
      FUndoEnd(std::move(undoEnd)),
      FFileName(std::move(fileName)),
      FHooks(std::move(hooks)) {
  // The controllers must be registered before BuildTree, because the first build is handed
  // ApplySort, which uses them.
  results::RegisterQtySortControllers(FSorts);
  FGrid.SetSource(this);
  BuildTree();
  // Comes last, so that an undo event cannot reach a table whose first build has not run.
  StartUndoListening();
}

TVPQSumEntTypeQtyTable::~TVPQSumEntTypeQtyTable() {
  // The event list is shared and can outlive this object, so the handler has to be taken off. An
  // exception leaving the destructor would end the program, hence the catch.
  try {
    StopUndoListening();
  } catch (...) {
  }
}

results::TVPQEntReportQtyGridSumDataProvider& TVPQSumEntTypeQtyTable::Provider() const {
  return FSources.Summary(FIsBillQty);
}

bool TVPQSumEntTypeQtyTable::Built() const {
  return !FReloading && FNode >= 0 && Provider().IsBuilt();
}

// ---- the tree ----

void TVPQSumEntTypeQtyTable::BuildTree() {
  SelectNode(0, true, true);
}

const char* TVPQSumEntTypeQtyTable::Hint() const {
  return FNode >= 0 && kSumTableNodes[FNode].Code == 12 ? kHintFinishes : kHintTypes;
}

// FIsBillQty has to be set before the call, since Provider() and the sort key depend on it. An
// index out of range changes nothing, and choosing the current table again rebuilds only when
// forced.
void TVPQSumEntTypeQtyTable::SelectNode(int index, bool force, bool fromSource) {
  if (index < 0 || index >= static_cast<int>(std::size(kSumTableNodes))) return;
  const std::int32_t code = kSumTableNodes[index].Code;
  // Codes 12 and 28 give one row per quantity. The others give one row per group, with the
  // quantities side by side and a total in the last row.
  FRowPerQty = code == 12 || code == 28;
  if (!force && index == FNode) return;
  FNode = index;
  FCurrentTable = kSumTableNodes[index].Caption;
  // BuildData is not passed the code, so the provider must have it before RefreshData runs.
  Provider().SetGroupCode(code);
  RefreshData(fromSource);
  if (FHooks.Changed) FHooks.Changed();
}

void TVPQSumEntTypeQtyTable::ShowEmpty() {
  VPQResultTable::TUpdateBracket update(FGrid);
  FGrid.SetColCount(3);
  FGrid.SetRowCount(3);
  FGrid.SetFixedRows(2);
  FGrid.SetFixedCols(0);
  FGrid.ReloadRows();
}

void TVPQSumEntTypeQtyTable::RefreshData(bool fromSource) {
  const results::TVPQEntReportQtyGridProvider* source =
      FSources.Source ? FSources.Source(FIsBillQty) : nullptr;
  if (FNode < 0 || source == nullptr) return ShowEmpty();
  try {
    // Sorting goes in as a callback that reads the stored settings when it runs; the sort commands
    // therefore only change the settings and call RefreshData.
    Provider().BuildData(*source, fromSource, [this] { ApplySort(); });
  } catch (const std::exception& e) {
    // The summary shows nothing until a build succeeds; the user is told why.
    ShowEmpty();
    base::ShowPrompt(e.what());
    return;
  }
  ApplyToGrid();
  // Has to follow ApplyToGrid, which sets the width of each column anew.
  ApplyAmplitudeWidths(90);
}

void TVPQSumEntTypeQtyTable::ApplyToGrid() {
  auto& p = Provider();
  VPQResultTable::TUpdateBracket update(FGrid);
  FGrid.SetColCount(p.GetColCount());
  FGrid.SetRowCount(p.GetRowCount());
  // Clamped so that the fixed part cannot exceed the grid when the provider reports fewer rows
  // than it fixes; the same goes for the columns.
  FGrid.SetFixedRows(std::min(p.GetFixedRowCount(), FGrid.RowCount()));
  FGrid.SetFixedCols(std::min(p.GetFixedColCount(), FGrid.ColCount()));
  for (std::int32_t col = 0; col < FGrid.ColCount(); ++col)
    FGrid.SetColWidth(col, col == 0 ? 40 : col == 1 && FRowPerQty ? 140 : 74);
  if (!FShowAmplitude)
    for (std::int32_t col = 2; col < FGrid.ColCount() - 2; ++col)
      if ((col - 2) % kQtyBlock == 3) FGrid.SetColWidth(col, 0);
  FGrid.ReloadRows();
}

// Finds the columns by their title in the fixed rows, not by position. Hiding is just width 0: the
// data stays in the provider, so showing the columns again needs no rebuild.
void TVPQSumEntTypeQtyTable::ApplyAmplitudeWidths(std::int32_t shownWidth) {
  if (!Built()) return;
  auto& p = Provider();
  for (std::int32_t col = 0; col < p.GetColCount(); ++col)
    for (std::int32_t row = 0; row < p.GetFixedRowCount(); ++row)
      if (p.GetCellText(row, col) == kAmplitudeTitle) {
        FGrid.SetColWidth(col, FShowAmplitude ? shownWidth : 0);
        break;
      }
}

// ---- sorting ----

results::TVPQSortParamsContainer* TVPQSumEntTypeQtyTable::GetSortParams() {
  if (FCurrentTable.empty()) return nullptr;
  // Each table keeps separate settings for bill and norm quantities, for instance under 楼梯表[-1]
  // and 楼梯表[0]. The returned address stays valid while other entries are added, but not past the
  // clear() in EndReload.
  return &FSortParams[base::Format("%s[%s]", {FCurrentTable, FIsBillQty ? "-1" : "0"})];
}

void TVPQSumEntTypeQtyTable::ApplySort() {
  auto* params = GetSortParams();
  if (params == nullptr) return;
  FSorts.SortSummaryTable(Provider(), results::PrepareQtySort(FSorts, *params));
}

// Works from the last left click, not from the selection. With 2 fixed columns, a click in column
// 9 gives 2 + 7 / 4 * 4 = 6, the start of the second block. A click in a fixed column returns -1
// and leaves FSortQtyName as it was.
std::int32_t TVPQSumEntTypeQtyTable::GetSortBlock() {
  const std::int32_t fixed = FGrid.FixedCols();
  if (FClickCol < fixed) return -1;
  const std::int32_t block = fixed + (FClickCol - fixed) / kQtyBlock * kQtyBlock;
  FSortQtyName = Provider().GetQtyNameOfColumn(block);
  return block;
}

void TVPQSumEntTypeQtyTable::SortBy(bool amplitude, bool descending) {
  auto* params = GetSortParams();
  if (params == nullptr) return;
  FSortColumn = GetSortBlock();
  // Difference and amplitude sorts exclude each other: the chosen one is filled in and the other
  // is reset before the rebuild.
  auto& chosen = amplitude ? params->AmpSort : params->DiffSort;
  chosen.Active = true;
  chosen.Descending = descending;
  chosen.QtyName = FSortQtyName;
  chosen.SortKind = descending ? 1 : 0;
  (amplitude ? params->DiffSort : params->AmpSort).Reset();
  RefreshData(false);
}

void TVPQSumEntTypeQtyTable::SortAsc() {
  SortBy(false, false);
}
void TVPQSumEntTypeQtyTable::SortDesc() {
  SortBy(false, true);
}
void TVPQSumEntTypeQtyTable::AmpSortAsc() {
  SortBy(true, false);
}
void TVPQSumEntTypeQtyTable::AmpSortDesc() {
  SortBy(true, true);
}

void TVPQSumEntTypeQtyTable::AmpCancelSort() {
  // Leaves a difference sort in place, whereas CancelSort drops both.
  if (auto* params = GetSortParams()) params->AmpSort.Reset();
  RefreshData(false);
}

void TVPQSumEntTypeQtyTable::CancelSort() {
  if (auto* params = GetSortParams()) {
    params->DiffSort.Reset();
    params->AmpSort.Reset();
  }
  RefreshData(false);
}

bool TVPQSumEntTypeQtyTable::MouseDown(grids::TMouseButton button, grids::TShiftState /*shift*/,
                                       std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t col,
                                       std::int32_t row) {
  if (button != grids::TMouseButton::mbLeft) return false;
  // Recorded before the checks below, so that a sort command given later acts on the clicked
  // quantity even if this click does not sort.
  FClickCol = col;
  FClickRow = row;
  auto* params = GetSortParams();
  // Only the last fixed row of the side-by-side layout reacts, and not above the remark and
  // attachment columns.
  if (FRowPerQty || params == nullptr || !Built() || row != FGrid.FixedRows() - 1 ||
      col < FGrid.FixedCols() || col >= FGrid.ColCount() - 2)
    return false;
  // Column 4 gives (4 - 1) % 4 = 3, a difference title; column 5 gives 0, an amplitude title.
  // SortKind 0 turns to descending and any other value to ascending.
  if ((col - 1) % kQtyBlock == 3) {
    if (params->DiffSort.SortKind == 0)
      SortDesc();
    else
      SortAsc();
    return true;
  }
  if ((col - 1) % kQtyBlock == 0) {
    if (params->AmpSort.SortKind == 0)
      AmpSortDesc();
    else
      AmpSortAsc();
    return true;
  }
  return false;
}

// ---- cells ----

bool TVPQSumEntTypeQtyTable::IsDataRow(std::int32_t row) const {
  return Built() && row >= FGrid.FixedRows() && row < FGrid.RowCount();
}

bool TVPQSumEntTypeQtyTable::IsTotalRow(std::int32_t row) const {
  return !FRowPerQty && IsDataRow(row) && row == FGrid.RowCount() - 1;
}

std::int32_t TVPQSumEntTypeQtyTable::RemarkCol() const {
  return FGrid.ColCount() - 2;
}
std::int32_t TVPQSumEntTypeQtyTable::AttachCol() const {
  return FGrid.ColCount() - 1;
}

// In the side-by-side layout a row stands for a group of records, and the first of them holds the
// remark, attachment and key for the whole row. Callers have to cope with null, which fixed rows
// and rows without a group give.
void* TVPQSumEntTypeQtyTable::EntryRecord(std::int32_t row) const {
  if (!IsDataRow(row)) return nullptr;
  if (FRowPerQty) return Provider().GetRowRecord(row);
  auto* group = Provider().GetRowGroup(row);
  return group != nullptr ? group->GetFirstRecord() : nullptr;
}

std::string TVPQSumEntTypeQtyTable::QueryCellValue(std::int32_t col, std::int32_t row) {
  // Checked against the provider because the grid can have another size, as with the 3 by 3 grid
  // of ShowEmpty.
  if (!Built() || row >= Provider().GetRowCount() || col >= Provider().GetColCount()) return {};
  // Numbered by position, so the numbers stay in order after a sort: with 2 fixed rows, row 2
  // shows 1.
  if (col == 0 && row >= FGrid.FixedRows()) return std::to_string(row - FGrid.FixedRows() + 1);
  return Provider().GetCellText(row, col);
}

void TVPQSumEntTypeQtyTable::QueryCellAttribute(std::int32_t col, std::int32_t row,
                                                grids::TCellAttributes /*asked*/,
                                                grids::TCellAttrInfo& info) {
  if (!Built() || row >= Provider().GetRowCount() || col >= Provider().GetColCount()) return;
  auto& p = Provider();
  info.MergeId = p.GetCellMergeID(row, col);
  const std::int32_t fixedCols = FGrid.FixedCols();
  if (!FRowPerQty && row == FGrid.FixedRows() - 1 && col >= fixedCols &&
      col < FGrid.ColCount() - 2) {
    if (auto* params = GetSortParams(); params != nullptr && FHooks.ImageIndex) {
      // The name is taken from the first column of the block: columns 6 to 9 all ask for column 6.
      const std::string qtyName =
          p.GetQtyNameOfColumn(fixedCols + (col - fixedCols) / kQtyBlock * kQtyBlock);
      if ((col - 1) % kQtyBlock == 3)
        info.ImageIndex = FHooks.ImageIndex(GlyphOf(params->DiffSort, qtyName));
      if ((col - 1) % kQtyBlock == 0)
        info.ImageIndex = FHooks.ImageIndex(GlyphOf(params->AmpSort, qtyName));
      if (info.ImageIndex >= 0) info.ImageKind = 1;
    }
  }
  if (row < FGrid.FixedRows()) return;
  const bool audited =
      FRowPerQty ? col == 2 : col >= 2 && col < FGrid.ColCount() - 2 && (col - 2) % kQtyBlock == 0;
  if (audited && p.GetCellFlag(row, col) != 0) info.FontColor = kBlueFont;
  if (col == AttachCol()) {
    if (!p.GetCellText(row, col).empty()) {
      info.CellKind = grids::kCellImage;
      info.ImageKind = 2;
      info.ImageIndex = FHooks.ImageIndex ? FHooks.ImageIndex("attach") : -1;
    } else {
      info.CellKind = grids::kCellText;
    }
  }
  if (const auto color = VPQMarkColor::PaintColor(p.GetCellColor(row, col)))
    info.BackColor = *color;
  // Comes after the mark colour because the total row's background takes precedence over it.
  if (IsTotalRow(row)) info.BackColor = kTotalRowColor;
}

bool TVPQSumEntTypeQtyTable::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  if (!IsDataRow(row) || IsTotalRow(row)) return true;
  return col != RemarkCol() && col != AttachCol();
}

grids::TEditStyle TVPQSumEntTypeQtyTable::QueryEditStyle(std::int32_t col, std::int32_t row) {
  if (col == RemarkCol()) return grids::TEditStyle::esEllipsis;
  // A side-by-side row without a group has no record to hang an attachment on, so it gets no
  // button.
  if (col == AttachCol() && (FRowPerQty || Provider().GetRowGroup(row) != nullptr))
    return grids::TEditStyle::esButton;
  return grids::TEditStyle::esNone;
}

std::string TVPQSumEntTypeQtyTable::GetEditText(std::int32_t col, std::int32_t row) {
  // The attachment cell's text only marks that something is attached; it is not the stored value,
  // so the editor starts empty.
  return col == AttachCol() ? std::string() : QueryCellValue(col, row);
}

void TVPQSumEntTypeQtyTable::EditButtonClick(std::int32_t col, std::int32_t row) {
  if (col == RemarkCol()) {
    const std::string before = FGrid.EditorText();
    std::string text = before;
    if (FHooks.EditMemo && FHooks.EditMemo("备注", text, false)) {
      // Only the editor's text changes here; QueryEditHide does the storing. The flag tells it
      // about text that came from the dialog, so saving does not rest on EditorModified() alone.
      FRemarkChanged = text != before;
      FGrid.SetEditorText(text);
    }
    return;
  }
  if (col != AttachCol()) return;
  auto* record = static_cast<TVPQEntTypeRecord*>(EntryRecord(row));
  if (record == nullptr || !FHooks.EditAttachments) return;
  FGrid.CancelEditor();
  std::string value = record->Attachment;
  FHooks.EditAttachments(value);
  // An unchanged value ends here, so the store is neither written nor set as modified.
  if (value == record->Attachment) return;
  VPQResultTable::Guarded([&] {
    FStore.SetKeyValueRow("SumEntTypeAttach", "Key", record->Rec.RowKey, "Value", value, false);
    // Attachments stay out of the undo history.
    FStore.DropPending();
    record->Attachment = value;
    Provider().SetCellText(row, col, value.empty() ? "" : kSumAttachedText);
    FStore.SetModified();
  });
  FGrid.Repaint();
}

bool TVPQSumEntTypeQtyTable::QueryEditHide(std::int32_t col, std::int32_t row,
                                           std::string& editText) {
  if (col == RemarkCol() && IsDataRow(row) && (FGrid.EditorModified() || FRemarkChanged)) {
    VPQResultTable::Guarded([&] {
      FStore.LogPendingQuietly();
      // Read before the cell is overwritten below, since the log entry needs both the old and the
      // new text.
      const std::string old = VPQCommon::ShortenText(Provider().GetCellText(row, col));
      if (auto* record = static_cast<TVPQEntTypeRecord*>(EntryRecord(row))) {
        record->Rec.Remark = editText;
        FStore.SetKeyValueRow("SumEntTypeRemark", "Key", record->Rec.RowKey, "Value", editText,
                              false);
      }
      Provider().SetCellText(row, col, editText);
      FStore.LogChange("备注", old, VPQCommon::ShortenText(editText));
    });
  }
  // Cleared even when nothing was saved; otherwise the next remark cell to close would be stored
  // without having been edited.
  FRemarkChanged = false;
  FGrid.Repaint();
  return true;
}

// ---- marks ----

void TVPQSumEntTypeQtyTable::SaveSumMark(std::int32_t color, const std::string& key) {
  auto table = FStore.Table("SumEntTypeMark");
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  for (int i = 0; i < table->Count(); ++i)
    if (table->Item(i)->GetAsString("Key") == key) rows.push_back(table->Item(i));
  // Colour 0 means no mark, so the stored row is deleted instead of being set to 0. Rows are
  // changed only when the key occurs at most once; with several matches the table stays as it is.
  if (color == 0) {
    if (rows.size() == 1) table->Delete(*rows[0]);
    return;
  }
  if (rows.size() == 1) {
    rows[0]->SetAsInteger("Value", color);
  } else if (rows.empty()) {
    auto row = table->NewRecord();
    row->SetAsString("Key", key);
    row->SetAsInteger("Value", color);
    table->Append(row);
  }
}

// With one row per quantity, the whole row is marked. Side by side, the quantity blocks touched by
// the selected columns are marked, or all records of the row when the selection lies wholly in the
// first two or the last two columns.
void TVPQSumEntTypeQtyTable::SetMark(std::int32_t color) {
  if (!Built()) return;
  VPQResultTable::TUpdateBracket update(FGrid);
  VPQResultTable::Guarded([&] {
    FStore.LogPendingQuietly();
    auto& p = Provider();
    auto rows = VPQMarkColor::SelectedRows(FGrid);
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::set<std::int32_t> cols;
    for (int i = 0; i < FGrid.Selections().Count(); ++i) {
      const auto& rect = FGrid.Selections().Item(i).Rect;
      for (std::int32_t c = std::max(rect.Left, 0); c <= std::min(rect.Right, FGrid.ColCount() - 1);
           ++c)
        cols.insert(c);
    }
    const std::int32_t fixedRows = FGrid.FixedRows(), fixedCols = FGrid.FixedCols();
    // Sets the record and its stored row, while paint colours only the cells already built. Both
    // are needed: the cells for the display now, the stored row for the next build.
    const auto mark = [&](TVPQEntTypeRecord& record) {
      record.Rec.MarkColor = color;
      SaveSumMark(color, record.Rec.RowKey);
    };
    const auto paint = [&](std::int32_t row, std::int32_t from, std::int32_t to) {
      for (std::int32_t c = from; c <= to; ++c) p.SetCellColor(row, c, color);
    };
    if (FRowPerQty) {
      for (const std::int32_t row : rows)
        if (auto* record = row >= fixedRows ? p.GetRowRecord(row) : nullptr) {
          mark(*record);
          paint(row, 0, FGrid.ColCount() - 1);
        }
    } else if (!cols.empty() && *cols.rbegin() > 1 && *cols.begin() < FGrid.ColCount() - 2) {
      // The quantity blocks the selected columns touch.
      const auto blockOf = [&](std::int32_t c) {
        // Clamping pulls a selection that reaches into the fixed or last two columns back into the
        // blocks. With 2 fixed columns, selected columns 3 to 7 give block starts 2 and 6, so
        // columns 2 to 9 can be marked.
        c = std::clamp(c, fixedCols, FGrid.ColCount() - 3);
        return fixedCols + (c - fixedCols) / kQtyBlock * kQtyBlock;
      };
      const std::int32_t first = blockOf(*cols.begin()), last = blockOf(*cols.rbegin());
      for (const std::int32_t row : rows) {
        auto* group = row >= fixedRows ? p.GetRowGroup(row) : nullptr;
        if (group == nullptr) continue;
        for (const auto& record : group->Records) {
          const std::int32_t col = p.GetQtyTitleColumn(TitleOf(*record));
          if (col < first || col > last) continue;
          mark(*record);
          paint(row, col, col + kQtyBlock - 1);
        }
      }
    } else {
      for (const std::int32_t row : rows) {
        auto* group = row >= fixedRows && !IsTotalRow(row) ? p.GetRowGroup(row) : nullptr;
        if (group == nullptr) continue;
        for (const auto& record : group->Records) mark(*record);
      }
      for (const std::int32_t row : rows) paint(row, 1, FGrid.ColCount() - 1);
    }
    const auto name = VPQMarkColor::GetColorName(color);
    FStore.LogChange(kMarkField, kMarkFromText, name.value_or(""));
  });
  FGrid.Repaint();
}

// ---- other commands ----

const char* TVPQSumEntTypeQtyTable::AmplitudeCaption() const {
  return FShowAmplitude ? kCaptionHideAmplitude : kCaptionShowAmplitude;
}

void TVPQSumEntTypeQtyTable::ToggleAmplitude() {
  FShowAmplitude = !FShowAmplitude;
  ApplyAmplitudeWidths(74);
  if (FHooks.Changed) FHooks.Changed();
}

void TVPQSumEntTypeQtyTable::Maximize() {
  if (OnMaximize) OnMaximize(TVPQPanelMaximize::pmUpper);
}

void TVPQSumEntTypeQtyTable::ExportToExcel() {
  if (FHooks.ExportGrid) FHooks.ExportGrid(VPQCommon::GetFileNameOnly(FFileName), kSumTableTitle);
}

void TVPQSumEntTypeQtyTable::SelectQuantities() {
  if (FNode < 0 || !FHooks.SelectQuantities) return;
  if (FHooks.SelectQuantities(kSumTableNodes[FNode].Code, FIsBillQty)) RefreshData(false);
}

void TVPQSumEntTypeQtyTable::ShowBillQuantities() {
  FIsBillQty = true;
  // Forced, because the table index can stay the same while the provider behind it changes.
  SelectNode(FNode < 0 ? 0 : FNode, true, true);
}

void TVPQSumEntTypeQtyTable::ShowNormQuantities() {
  FIsBillQty = false;
  SelectNode(FNode < 0 ? 0 : FNode, true, true);
}

// ---- module operations ----

void TVPQSumEntTypeQtyTable::BeginReload() {
  FGrid.BeginUpdate();
  // Makes Built() false, so a cell asked for during the reload comes back empty without the
  // provider being used.
  FReloading = true;
}

void TVPQSumEntTypeQtyTable::EndReload() {
  // Must precede BuildTree: while the flag is set, ApplyAmplitudeWidths returns early and cells
  // stay empty.
  FReloading = false;
  FSortParams.clear();
  // Balances the BeginUpdate of BeginReload even if BuildTree throws. As a local object it acts
  // after the focus move and the repaint.
  struct TEnd {
    grids::IGridControl& Grid;
    ~TEnd() { Grid.EndUpdate(); }
  } end{FGrid};
  BuildTree();
  FGrid.FocusCell(1, 0, grids::TMoveReason::mrProgram);
  FGrid.Repaint();
}

void TVPQSumEntTypeQtyTable::StartUndoListening() {
  VPQResultTable::ListenUndo(FUndoEnd.get(), this, &TVPQSumEntTypeQtyTable::ReloadAfterUndo, true);
}

void TVPQSumEntTypeQtyTable::StopUndoListening() {
  VPQResultTable::ListenUndo(FUndoEnd.get(), this, &TVPQSumEntTypeQtyTable::ReloadAfterUndo, false);
}

// The records are reset before the rebuild so that the summary is made from the restored values.
// Without a ResetRecords hook only the rebuild takes place.
void TVPQSumEntTypeQtyTable::ReloadAfterUndo(void* /*sender*/) {
  // The summary's own marks, remarks and attachments are read from their tables at every
  // build.
  VPQResultTable::Guarded([&] {
    if (FSources.ResetRecords) FSources.ResetRecords(FIsBillQty);
  });
  RefreshData(false);
}

}  // namespace vpq
