/*
 * Keeps the state and rules of a grid: sizes, current cell, selections, row tree, in-place editor
 * and scroll position. Rows lie in three bands, fixed rows, body rows and total rows, and the tree
 * hides body rows only. Moves go through MoveCurrent, which closes the editor, asks the source,
 * changes cell and selection and then reports the move. Painting requests are held back during an
 * update. The source may be null, and then nothing is vetoed.
 */
#include "ui/grids/grid_control.h"

#include <algorithm>
#include <climits>

namespace grids {

namespace {

// The option a selection of whole rows, columns or the grid needs; 0 for a range of cells.
TGridOptions OptionOf(TSelectionKind kind) {
  switch (kind) {
    case TSelectionKind::skRow:
      return go::kAllowSelectRow;
    case TSelectionKind::skCol:
      return go::kAllowSelectCol;
    case TSelectionKind::skFull:
      return go::kAllowSelectAll;
    case TSelectionKind::skRange:
      break;
  }
  return 0;
}

}  // namespace

void TGridControlCore::SetSource(IGridCellSource* source) {
  FSource = source;
  // Cached levels and expanded flags came from the previous source, so they are reloaded even if
  // the row count stays the same.
  ReloadRows();
}

void TGridControlCore::SetRowCount(std::int32_t value) {
  FRowCount = std::max(0, value);
  // Remaining rows keep their heights; new ones get 0, which RowHeight reads as the default
  // height.
  FRowHeights.resize(static_cast<std::size_t>(FRowCount), 0);
  FFixedRows = std::min(FFixedRows, FRowCount);
  // Fixed rows are cut first and total rows get what is left: 3 fixed and 1 total row in a grid
  // cut to 2 rows become 2 and 0.
  FTotalRows = std::min(FTotalRows, FRowCount - FFixedRows);
  ReloadRows();
}

void TGridControlCore::SetColCount(std::int32_t value) {
  FColWidths.resize(static_cast<std::size_t>(std::max(0, value)), FDefaultColWidth);
  FFixedCols = std::min(FFixedCols, ColCount());
  FFixedEditCols = std::min(FFixedEditCols, FFixedCols);
  // The inner max keeps the upper bound at 0 for a grid without columns; std::clamp needs a lower
  // bound not above the upper one.
  FLeftCol = std::clamp(FLeftCol, 0, std::max(0, ColCount() - 1));
  ClampCurrent();
  DoLayoutChanged();
  Repaint();
}

void TGridControlCore::SetFixedRows(std::int32_t value) {
  // The order matters: edit rows must fit into the new fixed rows, and total rows into what those
  // leave. The reload is needed because the tree arrays count from the first body row.
  FFixedRows = std::clamp(value, 0, FRowCount);
  FFixedEditRows = std::min(FFixedEditRows, FFixedRows);
  FTotalRows = std::min(FTotalRows, FRowCount - FFixedRows);
  ReloadRows();
}

void TGridControlCore::SetFixedCols(std::int32_t value) {
  FFixedCols = std::clamp(value, 0, ColCount());
  FFixedEditCols = std::min(FFixedEditCols, FFixedCols);
  ClampCurrent();
  DoLayoutChanged();
  Repaint();
}

void TGridControlCore::SetFixedEditRows(std::int32_t value) {
  FFixedEditRows = std::clamp(value, 0, FFixedRows);
  Repaint();
}

void TGridControlCore::SetFixedEditCols(std::int32_t value) {
  FFixedEditCols = std::clamp(value, 0, FFixedCols);
  Repaint();
}

void TGridControlCore::SetTotalRows(std::int32_t value) {
  FTotalRows = std::clamp(value, 0, FRowCount - FFixedRows);
  ReloadRows();
}

std::int32_t TGridControlCore::ColWidth(std::int32_t col) const {
  if (col < 0 || col >= ColCount()) return 0;
  return FColWidths[static_cast<std::size_t>(col)];
}

void TGridControlCore::SetColWidth(std::int32_t col, std::int32_t width) {
  if (col < 0 || col >= ColCount()) return;
  FColWidths[static_cast<std::size_t>(col)] = std::max(0, width);
  DoLayoutChanged();
  Repaint();
}

// Stored heights have three meanings: negative is hidden, 0 is the default height, positive is the
// row's own height.
std::int32_t TGridControlCore::RowHeight(std::int32_t row) const {
  if (row < 0 || row >= FRowCount) return 0;
  const std::int32_t h = FRowHeights[static_cast<std::size_t>(row)];
  if (h < 0) return 0;
  return h > 0 ? h : FDefaultRowHeight;
}

void TGridControlCore::HideRow(std::int32_t row) {
  if (row < 0 || row >= FRowCount) return;
  // Hides the row without shifting the numbers of the others. SetRowHeight shows it again.
  FRowHeights[static_cast<std::size_t>(row)] = -1;
  DoLayoutChanged();
  Repaint();
}

void TGridControlCore::SetRowHeight(std::int32_t row, std::int32_t height) {
  if (row < 0 || row >= FRowCount) return;
  // At least 1, because 0 would mean the default height and a negative value a hidden row.
  FRowHeights[static_cast<std::size_t>(row)] = std::max(1, height);
  DoLayoutChanged();
  Repaint();
}

void TGridControlCore::SetDefaultRowHeight(std::int32_t height) {
  FDefaultRowHeight = std::max(1, height);
  DoLayoutChanged();
  Repaint();
}

// The route for a user's drag: the source may refuse, and then nothing changes. The width is
// limited first, so the source is asked about a valid one. SetColWidth sets it without asking.
bool TGridControlCore::UserSetColWidth(std::int32_t col, std::int32_t width) {
  width = std::max(0, width);
  if (FSource != nullptr && !FSource->QueryColWidthChanged(col, width)) return false;
  SetColWidth(col, width);
  return true;
}

bool TGridControlCore::UserSetRowHeight(std::int32_t row, std::int32_t height) {
  height = std::max(1, height);
  if (FSource != nullptr && !FSource->QueryRowHeightChanged(row, height)) return false;
  SetRowHeight(row, height);
  return true;
}

// Passes no select step, so the move itself leaves the selections alone.
bool TGridControlCore::FocusCell(std::int32_t col, std::int32_t row, TMoveReason reason) {
  return MoveCurrent(col, row, reason, {});
}

bool TGridControlCore::MoveAndSelect(std::int32_t col, std::int32_t row, TMoveReason reason,
                                     TShiftState shift) {
  // A cell in the fixed rows can become current but is not selected.
  if (row < FFixedRows) return MoveCurrent(col, row, reason, {});
  return MoveCurrent(col, row, reason, [&] { SelectCell(col, row, shift); });
}

// The one path for changing the current cell by a move. It returns false if the target lies
// outside the grid, the editor will not close or the source refuses; FCurrent is unchanged then,
// though in the last case the editor has already closed.
bool TGridControlCore::MoveCurrent(std::int32_t col, std::int32_t row, TMoveReason reason,
                                   const std::function<void()>& select) {
  if (col < 0 || col >= ColCount() || row < 0 || row >= FRowCount) return false;
  const TGridCoord old = FCurrent;
  const TGridCoord cell{col, row};
  // Clicking the current cell may still change the selection, for example to drop a range, but it
  // reports no move and leaves the editor open.
  if (old == cell) {
    if (select) select();
    return true;
  }
  // Must come before FCurrent changes, since HideEditor hands the text to the source under the
  // current cell.
  if (FEditorMode && !HideEditor()) return false;
  if (FSource != nullptr && !FSource->BeforeMoveCurrent(old, cell, reason)) return false;
  FCurrent = cell;
  InvalidateRow(old.Y);
  InvalidateRow(cell.Y);
  // Runs after the cell has changed and before CurrentMoved, so the source finds the new selection
  // when it hears of the move.
  if (select) select();
  if (FSource != nullptr) FSource->CurrentMoved(old, cell, reason);
  DoMakeCurrentVisible();
  // CurrentMoved may itself move the cell; the editor then opens only for the call whose cell is
  // still current.
  if (HasOption(go::kAlwaysShowEditor) && FCurrent == cell) ShowEditor();
  return true;
}

std::int32_t TGridControlCore::TopRow() const {
  // FTopIndex counts shown body rows, not grid rows, so BodyRowAt has to translate it. Without
  // body rows there is nothing to look up.
  return BodyRowCount() == 0 ? FFixedRows : BodyRowAt(FTopIndex);
}

void TGridControlCore::SetTopRow(std::int32_t row) {
  const std::int32_t index = BodyIndexOf(row);
  // Fixed rows, total rows and rows under a collapsed one have no body index and leave the scroll
  // position as it is.
  if (index >= 0) SetTopIndex(index);
}

void TGridControlCore::SetTopIndex(std::int32_t index) {
  index = std::clamp(index, 0, std::max(0, BodyRowCount() - 1));
  if (index == FTopIndex) return;
  FTopIndex = index;
  DoLayoutChanged();
  Repaint();
}

void TGridControlCore::SetLeftCol(std::int32_t col) {
  // The first scrolling column is the lower bound. The inner max keeps the upper bound from
  // falling below it when all columns are fixed.
  col = std::clamp(col, FFixedCols, std::max(FFixedCols, ColCount() - 1));
  if (col == LeftCol()) return;
  FLeftCol = col;
  DoLayoutChanged();
  Repaint();
}

void TGridControlCore::SetOptions(TGridOptions value) {
  value &= go::kAll;
  if (value == FOptions) return;
  FOptions = value;
  // Fixed edit cells stay editable without kEditing, so an editor open there is kept. Elsewhere it
  // is cancelled, and its text is not offered to the source.
  if (!HasOption(go::kEditing) && FEditorMode && !CanEditCell(FCurrent.X, FCurrent.Y))
    CancelEditor();
  // Selections the options no longer allow shrink to the current cell.
  bool shrink =
      FSelections.Count() > 1 && (!HasOption(go::kRangeSelect) || !HasOption(go::kMultiSelect));
  // One selection that is no longer allowed is enough to drop them all. Whole rows, columns or the
  // grid need their own option, a range needs kRangeSelect only if it covers more than one cell.
  for (int i = 0; i < FSelections.Count() && !shrink; ++i) {
    const TSelection& item = FSelections.Item(i);
    const bool oneCell = item.Rect.Left == item.Rect.Right && item.Rect.Top == item.Rect.Bottom;
    const TGridOptions needs = OptionOf(item.Kind);
    shrink = needs != 0 ? !HasOption(needs) : !HasOption(go::kRangeSelect) && !oneCell;
  }
  if (shrink) {
    FSelections.Clear();
    // In the fixed rows the current cell is not selected, so the list stays empty.
    if (IsBodyRow(FCurrent.Y) || FCurrent.Y >= FirstTotalRow()) {
      FAnchor = FCurrent;
      FSelections.AddRange(TGridRect::Span(FCurrent, FCurrent));
    }
    if (FSource != nullptr) FSource->SelectionChanged();
  }
  DoLayoutChanged();
  Repaint();
}

void TGridControlCore::SelectCell(std::int32_t col, std::int32_t row, TShiftState shift) {
  const TGridCoord cell{col, row};
  // A key whose option is off is ignored, which turns the click into a plain one.
  if (!HasOption(go::kRangeSelect)) shift &= static_cast<TShiftState>(~kSsShift);
  if (!HasOption(go::kMultiSelect)) shift &= static_cast<TShiftState>(~kSsCtrl);
  if ((shift & kSsShift) != 0 && FSelections.Count() > 0) {
    // Shift stretches the last selection and leaves the anchor where it is, so repeated shift
    // clicks all span from the same cell.
    FSelections.Last().Rect = TGridRect::Span(FAnchor, cell);
  } else {
    // Ctrl keeps the earlier selections and adds a new one; a plain click replaces them.
    if ((shift & kSsCtrl) == 0) FSelections.Clear();
    FAnchor = cell;
    FSelections.AddRange(TGridRect::Span(cell, cell));
  }
  if (FSource != nullptr) FSource->SelectionChanged();
  Repaint();
}

void TGridControlCore::ExtendSelection(std::int32_t col, std::int32_t row) {
  if (!HasOption(go::kRangeSelect)) return;
  if (FSelections.Count() == 0) return SelectCell(col, row, 0);
  // The kind is kept, so dragging on from a selected row takes in further whole rows.
  const TGridRect rect = WholeRect(FSelections.Last().Kind, FAnchor, {col, row});
  // Dragging within one cell gives the same rectangle again and must not flood the source with
  // notices.
  if (FSelections.Last().Rect == rect) return;
  FSelections.Last().Rect = rect;
  if (FSource != nullptr) FSource->SelectionChanged();
  Repaint();
}

// Widens the span to the full grid in the directions the kind demands. In a grid of 5 columns,
// skRow from row 2 to row 4 gives columns 0 to 4 and rows 2 to 4.
TGridRect TGridControlCore::WholeRect(TSelectionKind kind, const TGridCoord& from,
                                      const TGridCoord& to) const {
  const TGridRect span = TGridRect::Span(from, to);
  const std::int32_t lastCol = std::max(0, ColCount() - 1);
  const std::int32_t lastRow = std::max(0, FRowCount - 1);
  switch (kind) {
    case TSelectionKind::skRow:
      return {0, span.Top, lastCol, span.Bottom};
    case TSelectionKind::skCol:
      return {span.Left, 0, span.Right, lastRow};
    case TSelectionKind::skFull:
      return {0, 0, lastCol, lastRow};
    case TSelectionKind::skRange:
      break;
  }
  return span;
}

bool TGridControlCore::SelectWhole(TSelectionKind kind, std::int32_t col, std::int32_t row,
                                   TShiftState shift) {
  const TGridOptions needs = OptionOf(kind);
  // A range of cells has no option of its own and is refused here; SelectCell handles it.
  if (needs == 0 || !HasOption(needs)) return false;
  // The editable fixed columns count too: with 2 fixed columns, one of them editable, the first
  // usable column is 1.
  const std::int32_t firstCol = FFixedCols - FFixedEditCols;
  auto isDataRow = [this](std::int32_t r) { return r >= FFixedRows && r < FRowCount; };
  if (firstCol >= ColCount()) return false;
  if (kind == TSelectionKind::skRow && !isDataRow(row)) return false;
  if (kind == TSelectionKind::skCol && (col < firstCol || col >= ColCount())) return false;
  // The current cell goes into the selection: the clicked row or column, else where it is.
  TGridCoord target = FCurrent;
  if (target.X < firstCol) target.X = firstCol;
  if (kind == TSelectionKind::skRow) target.Y = row;
  if (kind == TSelectionKind::skCol) target.X = col;
  // A current cell in the fixed rows cannot be part of the selection, so it goes to the first
  // shown body row or, without one, to the first total row.
  if (!isDataRow(target.Y)) {
    if (BodyRowCount() > 0)
      target.Y = BodyRowAt(0);
    else if (FTotalRows > 0)
      target.Y = FirstTotalRow();
    else
      target = FCurrent;  // no data rows: the current cell stays
  }
  if (!HasOption(go::kRangeSelect)) shift &= static_cast<TShiftState>(~kSsShift);
  if (!HasOption(go::kMultiSelect)) shift &= static_cast<TShiftState>(~kSsCtrl);
  // Kept apart from target: without data rows target falls back to the current cell, while the
  // clicked column is still the one to select.
  const TGridCoord clicked{kind == TSelectionKind::skCol ? col : target.X,
                           kind == TSelectionKind::skRow ? row : target.Y};
  // Passed as the select step, so a refused move leaves the selections untouched.
  return MoveCurrent(target.X, target.Y, TMoveReason::mrMouse, [&] {
    if ((shift & kSsShift) != 0 && FSelections.Count() > 0 && kind != TSelectionKind::skFull) {
      // Replaces the last selection whatever its kind: a shift click after a range of cells turns
      // it into whole rows or columns from its anchor.
      FSelections.Last() = {kind, WholeRect(kind, FAnchor, clicked)};
    } else {
      // Selecting the full grid leaves no room for others, so Ctrl does not add to the list here.
      if ((shift & kSsCtrl) == 0 || kind == TSelectionKind::skFull) FSelections.Clear();
      FAnchor = clicked;
      FSelections.Add({kind, WholeRect(kind, clicked, clicked)});
    }
    if (FSource != nullptr) FSource->SelectionChanged();
    Repaint();
  });
}

void TGridControlCore::SetShowTree(bool value) {
  if (FShowTree == value) return;
  FShowTree = value;
  ReloadRows();
}

void TGridControlCore::ReloadRows() {
  // Both flags must be set before BodyRowCount is called, because it rebuilds the lists on demand
  // and the clamp needs the new count.
  FTreeDirty = true;
  FShownDirty = true;
  FTopIndex = std::clamp(FTopIndex, 0, std::max(0, BodyRowCount() - 1));
  ClampCurrent();
  DoLayoutChanged();
  Repaint();
}

// Rebuilds on demand in two steps: levels and flags from the source, then the list of shown rows.
// FLevels and FExpanded are indexed from the first body row, whereas FShown holds grid row numbers
// in rising order, which the binary search in BodyIndexOf needs.
void TGridControlCore::EnsureTree() const {
  if (!FShowTree) return;
  const std::int32_t first = FFixedRows;
  const std::int32_t count = std::max(0, FirstTotalRow() - first);
  if (FTreeDirty) {
    FLevels.assign(static_cast<std::size_t>(count), 0);
    FExpanded.assign(static_cast<std::size_t>(count), 1);
    if (FSource != nullptr) {
      for (std::int32_t i = 0; i < count; ++i) {
        FLevels[static_cast<std::size_t>(i)] = FSource->QueryRowLevel(first + i);
        FExpanded[static_cast<std::size_t>(i)] = FSource->LoadRowExpanded(first + i) ? 1 : 0;
      }
    }
    FTreeDirty = false;
    FShownDirty = true;
  }
  if (FShownDirty) {
    FShown.clear();
    std::int32_t hideBelow = INT_MAX;  // rows deeper than this are under a collapsed row
    // With levels 0 1 2 1 0 and the second row collapsed, the third is skipped; the fourth is no
    // deeper than the collapsed one, so it ends the hiding, and rows 1, 2, 4 and 5 of the body are
    // shown.
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t level = FLevels[static_cast<std::size_t>(i)];
      if (level > hideBelow) continue;
      hideBelow = INT_MAX;
      FShown.push_back(first + i);
      const bool hasChildren = i + 1 < count && FLevels[static_cast<std::size_t>(i) + 1] > level;
      if (hasChildren && FExpanded[static_cast<std::size_t>(i)] == 0) hideBelow = level;
    }
    FShownDirty = false;
  }
}

bool TGridControlCore::RowExpanded(std::int32_t row) const {
  if (!FShowTree || !IsBodyRow(row)) return false;
  EnsureTree();
  return FExpanded[static_cast<std::size_t>(row - FFixedRows)] != 0;
}

void TGridControlCore::SetRowExpanded(std::int32_t row, bool expanded) {
  if (!FShowTree || !IsBodyRow(row)) return;
  EnsureTree();
  auto& flag = FExpanded[static_cast<std::size_t>(row - FFixedRows)];
  if ((flag != 0) == expanded) return;
  flag = expanded ? 1 : 0;
  // Only the shown list is rebuilt; levels and flags stay cached, so the source is not asked for
  // them again.
  FShownDirty = true;
  if (FSource != nullptr) FSource->RowExpandedChanged(row, expanded);
  // A current cell that disappears under the collapsed row moves up to it.
  if (!expanded && IsBodyRow(FCurrent.Y) && BodyIndexOf(FCurrent.Y) < 0) {
    FocusCell(FCurrent.X, row, TMoveReason::mrProgram);
  }
  // Collapsing may leave fewer shown rows than the old top index.
  FTopIndex = std::clamp(FTopIndex, 0, std::max(0, BodyRowCount() - 1));
  DoLayoutChanged();
  Repaint();
}

std::int32_t TGridControlCore::RowLevel(std::int32_t row) const {
  if (!FShowTree || !IsBodyRow(row)) return 0;
  EnsureTree();
  return FLevels[static_cast<std::size_t>(row - FFixedRows)];
}

bool TGridControlCore::RowHasChildren(std::int32_t row) const {
  if (!FShowTree || !IsBodyRow(row) || !IsBodyRow(row + 1)) return false;
  return RowLevel(row + 1) > RowLevel(row);
}

bool TGridControlCore::RowHasBrother(std::int32_t row) const {
  if (!FShowTree || !IsBodyRow(row)) return false;
  const std::int32_t level = RowLevel(row);
  // Looks for the next row that is not deeper. In levels 0 1 2 1 the second row skips the third
  // and meets its brother in the fourth; the third row meets a lower level and has none. Rows
  // under a collapsed one are examined too.
  for (std::int32_t r = row + 1; IsBodyRow(r); ++r) {
    const std::int32_t other = RowLevel(r);
    if (other <= level) return other == level;
  }
  return false;
}

// With the tree on, rows under a collapsed one do not count, so this can be less than the number
// of body rows.
std::int32_t TGridControlCore::BodyRowCount() const {
  if (!FShowTree) return std::max(0, FirstTotalRow() - FFixedRows);
  EnsureTree();
  return static_cast<std::int32_t>(FShown.size());
}

std::int32_t TGridControlCore::BodyRowAt(std::int32_t index) const {
  if (!FShowTree) return FFixedRows + index;
  EnsureTree();
  // Throws std::out_of_range for an index outside the shown rows; without the tree the index is
  // not checked.
  return FShown.at(static_cast<std::size_t>(index));
}

std::int32_t TGridControlCore::BodyIndexOf(std::int32_t row) const {
  if (!IsBodyRow(row)) return -1;
  if (!FShowTree) return row - FFixedRows;
  EnsureTree();
  const auto it = std::lower_bound(FShown.begin(), FShown.end(), row);
  // For a hidden row the search stops at the next shown row or at the end, hence the comparison.
  return it != FShown.end() && *it == row ? static_cast<std::int32_t>(it - FShown.begin()) : -1;
}

void TGridControlCore::EndUpdate() {
  if (FUpdateCount == 0) return;
  // Only the outermost call repaints, and only if something asked for it meanwhile. Surplus calls
  // are ignored above.
  if (--FUpdateCount == 0 && FRepaintPending) Repaint();
}

bool TGridControlCore::CanEditCell(std::int32_t col, std::int32_t row) {
  if (col < 0 || col >= ColCount() || row < 0 || row >= FRowCount) return false;
  // The editable fixed columns are the last ones: with 3 fixed and 1 of them editable, columns 0
  // and 1 take no editor and column 2 may. Rows work the same way.
  if (col < FFixedCols - FFixedEditCols) return false;
  if (row < FFixedRows - FFixedEditRows) return false;
  // Without editing the data cells take no editor; the fixed edit rows and columns hold the
  // user's conditions, not data, and stay editable.
  if (!HasOption(go::kEditing) && row >= FFixedRows && col >= FFixedCols) return false;
  if (FSource == nullptr) return true;
  if (FSource->QueryEditStyle(col, row) == TEditStyle::esNone) return false;
  return !FSource->IsReadOnlyCell(col, row);
}

bool TGridControlCore::ShowEditor() {
  if (FEditorMode) return true;
  if (!CanEditCell(FCurrent.X, FCurrent.Y)) return false;
  // Text and flags are set before DoEditorShown, so they are ready when it runs.
  FEditorText = FSource != nullptr ? FSource->GetEditText(FCurrent.X, FCurrent.Y) : std::string();
  FEditorModified = false;
  FEditorMode = true;
  DoEditorShown();
  return true;
}

bool TGridControlCore::HideEditor() {
  if (!FEditorMode) return true;
  // The source gets a copy. If it refuses, the editor stays open with its own text and modified
  // flag unchanged.
  std::string text = FEditorText;
  if (FSource != nullptr && !FSource->QueryEditHide(FCurrent.X, FCurrent.Y, text)) return false;
  FEditorMode = false;
  FEditorModified = false;
  DoEditorHidden();
  InvalidateCell(FCurrent.X, FCurrent.Y);
  return true;
}

void TGridControlCore::EditorFocusLeft() {
  if (HasOption(go::kHideEditOnExit)) HideEditor();
}

// Closes without asking the source, so it cannot be refused, and the text typed is not handed
// over.
void TGridControlCore::CancelEditor() {
  if (!FEditorMode) return;
  FEditorMode = false;
  FEditorModified = false;
  DoEditorHidden();
  InvalidateCell(FCurrent.X, FCurrent.Y);
}

// For text set by the program: it is passed on to an open editor and does not count as a user's
// change. EditorTextEdited is the opposite direction, marking the text as modified without sending
// it back.
void TGridControlCore::SetEditorText(const std::string& text) {
  FEditorText = text;
  if (FEditorMode) DoEditorTextSet();
}

void TGridControlCore::EditorTextEdited(const std::string& text) {
  FEditorText = text;
  FEditorModified = true;
}

bool TGridControlCore::FillRange(const TGridRect& source, const TGridRect& target) {
  if (!HasOption(go::kRangeFilling)) return false;
  if (FSource != nullptr) {
    // The source can veto the fill before it is told to carry on; the grid itself moves no cell
    // values.
    if (!FSource->QueryFillChanged(source, target)) return false;
    FSource->FillRangeChanged(source, target);
  }
  Repaint();
  return true;
}

void TGridControlCore::InvalidateCell(std::int32_t col, std::int32_t row) {
  if (InUpdate()) {
    // The cell is not remembered: the request becomes one repaint of the whole grid when the
    // update ends.
    FRepaintPending = true;
    return;
  }
  DoRepaintCell(col, row);
}

void TGridControlCore::InvalidateRow(std::int32_t row) {
  for (std::int32_t col = 0; col < ColCount(); ++col) InvalidateCell(col, row);
}

void TGridControlCore::Repaint() {
  if (InUpdate()) {
    FRepaintPending = true;
    return;
  }
  FRepaintPending = false;
  DoRepaint();
}

// Holds nest. While one is open ClampCurrent does nothing, so the current cell survives a spell
// with fewer rows or columns; the last release brings it back into range.
void TGridControlCore::HoldCurrent(bool hold) {
  if (hold) {
    ++FHoldCurrent;
    return;
  }
  if (FHoldCurrent == 0 || --FHoldCurrent > 0) return;
  const TGridCoord kept = FCurrent;
  ClampCurrent();
  // If the clamp moved the cell, the open editor belongs to a cell outside the grid, so it is
  // cancelled rather than offered to the source.
  if (FEditorMode && FCurrent != kept) CancelEditor();
  DoLayoutChanged();
  Repaint();
}

// Changes FCurrent directly, without asking or telling the source. An empty grid ends at column 0,
// row 0.
void TGridControlCore::ClampCurrent() {
  if (FHoldCurrent > 0) return;
  FCurrent.X = std::clamp(FCurrent.X, 0, std::max(0, ColCount() - 1));
  FCurrent.Y = std::clamp(FCurrent.Y, 0, std::max(0, FRowCount - 1));
}

}  // namespace grids
