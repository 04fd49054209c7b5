/*
 * Turns a report into grid rows that a window can draw, sort and edit without touching the
 * report's own layout code. Rebuild spreads the report's cells into FRows, and the lookups, text,
 * sorting and merge identities all read from there. Grid positions count the indicator row and
 * column, report positions do not, so the public methods convert first through RowIndexOf and
 * ReportColOf. A header click updates the sort records, copies the active ones into the keys,
 * reorders the body rows and then renumbers the merge blocks. Sizes changed by the user are
 * written straight back to the report.
 */
#include "report/lur_extend_grid_core.h"

#include <algorithm>
#include <map>

#include "base/str_utils.h"
#include "report/report_grid_codes.h"

namespace lur {

// Call before Rebuild: the merge identities and parent rows are stored by grid position, so a
// later change of the indicators would shift them against the rows.
void TLURExtendGridCore::SetIndicators(bool col, bool row) {
  FIndicatorCol = col;
  FIndicatorRow = row;
}

void TLURExtendGridCore::Rebuild(std::shared_ptr<ILURExtendReport> report) {
  FSortRecords.clear();
  FSortKeys.clear();
  // These rows hold plain pointers to the old report's cells, so they are emptied before FReport
  // lets that report go.
  FRows.clear();
  FParentRows.clear();
  FTree = false;
  FSortAllowed = true;
  FReadOnly = true;
  FReport = std::move(report);
  if (FReport) {
    const int rows = FReport->RowCount(), cols = FReport->ColCount();
    FRows.resize(rows);
    for (int r = 0; r < rows; ++r) {
      FRows[r].ReportIndex = r;
      FRows[r].Cells.assign(cols, nullptr);
    }
    // From the last position to the first, so that a cell starting earlier wins an overlap.
    for (int r = rows - 1; r >= 0; --r)
      for (int c = cols - 1; c >= 0; --c) {
        auto* cell = FReport->Cell(c, r);
        if (!cell) continue;
        // One cell with another edit kind, even in a fixed row, is enough to make the whole grid
        // editable.
        if (cell->EditKind() != 1) FReadOnly = false;
        // A span is cut at the report's edges and counts as at least 1. A cell at column 1, row 2
        // with ColSpan 2 fills Cells[1] and Cells[2] of row 2 with the same pointer.
        for (int dr = 0; dr < std::max(1, cell->RowSpan()) && r + dr < rows; ++dr)
          for (int dc = 0; dc < std::max(1, cell->ColSpan()) && c + dc < cols; ++dc)
            FRows[r + dr].Cells[c + dc] = cell;
      }
    // Runs upwards so that FRows[r] is still report row r when it is tested; erasing from the top
    // would shift the rows not yet visited. Invisible fixed rows stay and get height 0 from
    // RowHeight.
    for (int r = rows - 1; r >= FReport->FixedRows(); --r)
      if (!FReport->RowVisible(r)) FRows.erase(FRows.begin() + r);

    for (const auto& row : FRows)
      if (FReport->RowLevel(row.ReportIndex) > 0) FTree = true;
    // A tree leaves FSortRecords empty, so HeaderClick refuses to sort and the row numbers kept in
    // FParentRows stay valid.
    if (FTree) {
      FSortAllowed = false;
      BuildTree();
    }
    const int fixed = FReport->FixedRows();
    if (FSortAllowed && FReport->SortAllowed() && rows > fixed) {
      for (int c = 0; c < cols; ++c) {
        TLURSortRecord record;
        record.Col = c;
        // The cell in the first report row below the fixed ones decides how the whole column
        // compares; a column without a cell there cannot be sorted.
        const auto* first = FReport->Cell(c, fixed);
        record.Sortable = first != nullptr;
        if (first) record.Kind = VPQSketchMapFrame::MapEditStyle(first->ValueType());
        FSortRecords.push_back(record);
      }
    }
  }
  // Also runs without a report, so that no identities of the previous one remain.
  BuildMergeIds();
}

int TLURExtendGridCore::RowCount() const {
  // Invisible body rows are already gone from FRows, whereas invisible columns still count in
  // ColCount and only get width 0.
  return static_cast<int>(FRows.size()) + (FIndicatorRow ? 1 : 0);
}

int TLURExtendGridCore::ColCount() const {
  return (FReport ? FReport->ColCount() : 0) + (FIndicatorCol ? 1 : 0);
}

int TLURExtendGridCore::FixedRows() const {
  if (!FReport) return 0;
  return std::min(FReport->FixedRows() + (FIndicatorRow ? 1 : 0), RowCount());
}

int TLURExtendGridCore::FixedCols() const {
  if (!FReport) return 0;
  int fixed = std::min(FReport->FixedCols() + (FIndicatorCol ? 1 : 0), ColCount());
  // At least one column stays free to scroll: with 3 fixed report columns, the indicator and 4
  // columns in all, 4 becomes 3.
  if (fixed > 0 && fixed == ColCount()) --fixed;
  return fixed;
}

int TLURExtendGridCore::RowHeight(int gridRow) const {
  const int i = RowIndexOf(gridRow);
  if (!FReport || i < 0 || i >= static_cast<int>(FRows.size())) return -1;
  const int r = FRows[i].ReportIndex;
  // The row's place in FRows differs from its report row once rows were left out or sorted, so
  // sizes are asked for by ReportIndex.
  return FReport->RowVisible(r) ? FReport->RowHeight(r) : 0;
}

int TLURExtendGridCore::ColWidth(int gridCol) const {
  const int c = ReportColOf(gridCol);
  if (!FReport || c < 0 || c >= FReport->ColCount()) return -1;
  return FReport->ColVisible(c) ? FReport->ColWidth(c) : 0;
}

int TLURExtendGridCore::RowLevel(int gridRow) const {
  const int i = RowIndexOf(gridRow);
  if (!FReport || i < 0 || i >= static_cast<int>(FRows.size())) return 0;
  return FReport->RowLevel(FRows[i].ReportIndex);
}

bool TLURExtendGridCore::RowExpanded(int gridRow) const {
  const int i = RowIndexOf(gridRow);
  if (!FReport || i < 0 || i >= static_cast<int>(FRows.size())) return true;
  return FReport->RowExpanded(FRows[i].ReportIndex);
}

int TLURExtendGridCore::ParentRow(int gridRow) const {
  if (gridRow < 0 || gridRow >= static_cast<int>(FParentRows.size())) return -1;
  return FParentRows[gridRow];
}

// Finds each row's parent as the nearest row above that is exactly one level higher up. With
// levels 0, 1, 2, 1 the last row passes over the 2 and the other 1 and gets the first row. Fixed
// rows are never parents.
void TLURExtendGridCore::BuildTree() {
  FParentRows.assign(RowCount(), -1);
  for (int row = FixedRows(); row < RowCount(); ++row) {
    const int level = RowLevel(row);
    if (level < 1) continue;
    for (int above = row - 1; above >= FixedRows(); --above) {
      const int other = RowLevel(above);
      if (other == level - 1) {
        FParentRows[row] = above;
        break;
      }
      // A row of level 0 begins another branch, so a deeper row that meets it first has no parent
      // and keeps -1.
      if (other == 0) break;
    }
  }
}

ILURExtendCell* TLURExtendGridCore::CellAt(int gridCol, int gridRow) const {
  const int i = RowIndexOf(gridRow), c = ReportColOf(gridCol);
  if (!FReport || i < 0 || c < 0 || i >= static_cast<int>(FRows.size()) ||
      c >= static_cast<int>(FRows[i].Cells.size()))
    return nullptr;
  return FRows[i].Cells[c];
}

std::int32_t TLURExtendGridCore::MergeId(int gridCol, int gridRow) const {
  if (gridRow < 0 || gridRow >= static_cast<int>(FMergeIds.size())) return 0;
  const auto& row = FMergeIds[gridRow];
  return gridCol >= 0 && gridCol < static_cast<int>(row.size()) ? row[gridCol] : 0;
}

// Numbers the blocks by cell object, so it has to run again whenever rows or columns change
// places. The steps build on each other: number the cells, clear lone positions, then settle
// hidden columns from their visible neighbours.
void TLURExtendGridCore::BuildMergeIds() {
  const int rows = RowCount(), cols = ColCount();
  FMergeIds.assign(rows, std::vector<std::int32_t>(cols, 0));
  if (!FReport) return;
  std::map<const ILURExtendCell*, std::int32_t> ids;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const auto* cell = CellAt(c, r);
      if (!cell || cell->ReportRow() == 0 || cell->ReportCol() == 0) continue;
      // The size is read before the insertion, so identities start at 1 and 0 stays free for "no
      // block"; a cell met before keeps its first number.
      FMergeIds[r][c] = ids.emplace(cell, static_cast<std::int32_t>(ids.size()) + 1).first->second;
    }
  // A position alone in its block merges with nothing.
  auto at = [&](int c, int r) {
    // Outside the grid the answer is -1, which no identity equals, so edge positions need no
    // special case.
    return r < 0 || r >= rows || c < 0 || c >= cols ? -1 : FMergeIds[r][c];
  };
  auto single = FMergeIds;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const auto id = FMergeIds[r][c];
      // Sorting can part the rows of a merged cell. Its pieces still share one number, but a piece
      // with no equal direct neighbour is cleared here.
      if (id != 0 && at(c - 1, r) != id && at(c, r - 1) != id && at(c + 1, r) != id &&
          at(c, r + 1) != id)
        single[r][c] = 0;
    }
  FMergeIds = std::move(single);
  // A hidden column inside a block keeps the block whole; elsewhere it merges with nothing.
  for (int c = 0; c < cols; ++c) {
    // The indicator column reports width -1 and would otherwise be taken for a hidden one.
    if (ColWidth(c) >= 1 || (FIndicatorCol && c == 0)) continue;
    int left = c - 1, right = c + 1;
    while (left >= 0 && ColWidth(left) < 1) --left;
    while (right < cols && ColWidth(right) < 1) ++right;
    const bool hasLeft = left >= (FIndicatorCol ? 1 : 0), hasRight = right < cols;
    if (!hasLeft && !hasRight) {
      for (auto& row : FMergeIds) row[c] = 0;
      break;
    }
    // With visible neighbours 4 and 4 the hidden position becomes 4; with 4 and 5, or with a
    // neighbour on one side only, it becomes 0.
    for (auto& row : FMergeIds)
      row[c] = hasLeft && hasRight && row[left] == row[right] ? row[left] : 0;
  }
}

std::string TLURExtendGridCore::CellText(int gridCol, int gridRow, int width,
                                         const TMeasure& measure) const {
  const auto* cell = CellAt(gridCol, gridRow);
  if (!cell || !cell->ShowsDisplayText()) return {};
  std::string text = cell->DisplayText();
  const auto& format = cell->Format();
  if ((cell->DataType() == 2 || cell->DataType() == 3) && !format.KeepText && measure) {
    const int room = width - format.LeftMargin - format.RightMargin;
    if (measure(text, format) > room) {
      // At least 1, so that a measured width of 0 cannot cause a division by zero. Width 60 with
      // margins of 5 and 5 leaves 50, and a 7 pixel asterisk then gives 7 of them.
      const int star = std::max(1, measure("*", format));
      text.assign(static_cast<std::size_t>(std::max(1, room / star)), '*');
    }
  }
  return text;
}

const TLURSortRecord* TLURExtendGridCore::SortRecordOf(int gridCol) const {
  const int c = ReportColOf(gridCol);
  return c >= 0 && c < static_cast<int>(FSortRecords.size()) ? &FSortRecords[c] : nullptr;
}

bool TLURExtendGridCore::HeaderClick(int gridCol, bool multi) {
  const int c = ReportColOf(gridCol);
  if (FSortRecords.empty() || c < 0 || c >= static_cast<int>(FSortRecords.size()) ||
      !FSortRecords[c].Sortable)
    return false;
  auto& clicked = FSortRecords[c];
  // The clicked column becomes the newest key.
  clicked.Order = static_cast<std::int32_t>(FSortRecords.size());
  // The state cycles from 0 to 2 (ascending), to 1 (descending) and back to 0.
  clicked.State = clicked.State == 0 ? 2 : clicked.State == 2 ? 1 : 0;
  if (clicked.State == 0) clicked.Order = 0;
  // The keys are copies of the records, so they are collected anew after each change of state or
  // order.
  FSortKeys.clear();
  if (!multi) {
    for (auto& record : FSortRecords)
      if (&record != &clicked) record.State = 0, record.Order = 0;
    clicked.Order = clicked.State != 0 ? 1 : 0;
    // Also with state 0, which puts the rows back in report order.
    FSortKeys.push_back(clicked);
  } else {
    std::vector<TLURSortRecord*> active;
    for (auto& record : FSortRecords)
      if (record.Order != 0) active.push_back(&record);
    std::stable_sort(active.begin(), active.end(),
                     [](const auto* a, const auto* b) { return a->Order < b->Order; });
    for (std::size_t i = 0; i < active.size(); ++i) {
      // Closes gaps in the numbering: orders 2 and 4 become 1 and 2.
      active[i]->Order = static_cast<std::int32_t>(i + 1);
      FSortKeys.push_back(*active[i]);
    }
    // The last key clicked back to unsorted leaves no key: the report order returns.
    if (FSortKeys.empty()) FSortKeys.push_back(clicked);
  }
  try {
    Sort();
  } catch (...) {
    // A value that cannot be compared leaves the rows as they were.
  }
  return true;
}

void TLURExtendGridCore::Sort() {
  if (!FReport || static_cast<int>(FRows.size()) <= FReport->FixedRows()) return;
  // Works on a copy: if a comparison throws, FRows has not been touched yet. Fixed rows are not
  // part of it, and rows with equal keys keep their present order.
  std::vector<TRow> body(FRows.begin() + FReport->FixedRows(), FRows.end());
  std::stable_sort(body.begin(), body.end(),
                   [this](const TRow& a, const TRow& b) { return CompareRows(a, b) < 0; });
  std::move(body.begin(), body.end(), FRows.begin() + FReport->FixedRows());
  BuildMergeIds();
}

namespace {
template <class T>
int ExtendGridCompare(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}
}  // namespace

// The first key that tells the rows apart decides; later keys count only on a tie.
int TLURExtendGridCore::CompareRows(const TRow& a, const TRow& b) const {
  for (const auto& key : FSortKeys) {
    const auto* x = key.Col < static_cast<int>(a.Cells.size()) ? a.Cells[key.Col] : nullptr;
    const auto* y = key.Col < static_cast<int>(b.Cells.size()) ? b.Cells[key.Col] : nullptr;
    int result = 0;
    if (key.State == 0) {
      // Report order: by the row the cells stand for; a row without a cell in the key column
      // still goes back to its place.
      result = ExtendGridCompare(a.ReportIndex, b.ReportIndex);
    } else if (x && y && x->Sortable() && y->Sortable()) {
      switch (key.Kind) {
        case 2:
          result = ExtendGridCompare(x->Value().AsInt64(), y->Value().AsInt64());
          break;
        case 3:
          result = ExtendGridCompare(x->Value().AsDouble(), y->Value().AsDouble());
          break;
        case 4:
          result = base::CompareText(x->DisplayText(), y->DisplayText());
          break;
        case 5:
          result = ExtendGridCompare(x->Value().AsBoolean(), y->Value().AsBoolean());
          break;
        default:
          break;
      }
      // Reduced to -1, 0 or 1 first, so that the negation for descending order cannot overflow.
      result = result < 0 ? -1 : result > 0 ? 1 : 0;
      if (key.State == 1) result = -result;
    }
    if (result != 0) return result;
  }
  return 0;
}

void TLURExtendGridCore::ColWidthChanged(int gridCol, int width) {
  FHeaderClickArmed = false;
  const int c = ReportColOf(gridCol);
  if (!FReport || c < 0 || c >= FReport->ColCount()) return;
  // Only a real difference is written and marks the report as modified.
  if (FReport->ColWidth(c) != width) {
    FReport->SetColWidth(c, width);
    FModified = true;
  }
}

void TLURExtendGridCore::RowHeightChanged(int gridRow, int height) {
  const int i = RowIndexOf(gridRow);
  if (!FReport || i < 0 || i >= static_cast<int>(FRows.size())) return;
  const int r = FRows[i].ReportIndex;
  if (FReport->RowHeight(r) != height) {
    FReport->SetRowHeight(r, height);
    FModified = true;
  }
}

// Walks the rows below until one is no deeper than the changed row, and sets heights only; the
// report's expanded flag is not written here. Opening a level 1 row above levels 2 (closed), 3, 2
// shows both 2s and keeps the 3 at height 0.
void TLURExtendGridCore::RowExpandedChanged(int gridRow, bool expanded) {
  const int i = RowIndexOf(gridRow);
  if (!FReport || i < 0 || i >= static_cast<int>(FRows.size())) return;
  const int level = RowLevel(gridRow);
  int hiddenBelow = -1;  // the level under which a closed child hides its own rows
  for (int row = gridRow + 1; row < RowCount() && RowLevel(row) > level; ++row) {
    const int r = FRows[RowIndexOf(row)].ReportIndex;
    const int rowLevel = RowLevel(row);
    if (!expanded) {
      FReport->SetRowHeight(r, 0);
      continue;
    }
    if (hiddenBelow >= 0 && rowLevel > hiddenBelow) {
      FReport->SetRowHeight(r, 0);
      continue;
    }
    hiddenBelow = -1;
    // Closing overwrote the height with 0, so the design height is what comes back, not a height
    // the user had set.
    FReport->SetRowHeight(r, FReport->DesignRowHeight(r));
    if (!FReport->RowExpanded(r)) hiddenBelow = rowLevel;
  }
  FModified = true;
}

void TLURExtendGridCore::ColumnMoved(int fromGridCol, int toGridCol) {
  FHeaderClickArmed = false;
  const int from = ReportColOf(fromGridCol), to = ReportColOf(toGridCol);
  for (auto& row : FRows) {
    // Every row has the same number of cells, so a bad position returns at the first row, before
    // anything has moved.
    if (from < 0 || to < 0 || from >= static_cast<int>(row.Cells.size()) ||
        to >= static_cast<int>(row.Cells.size()))
      return;
    auto* cell = row.Cells[from];
    row.Cells.erase(row.Cells.begin() + from);
    // After the erase, to is the cell's final index: moving 0 to 2 in A B C D gives B C A D.
    row.Cells.insert(row.Cells.begin() + to, cell);
  }
  if (from >= 0 && to >= 0 && from < static_cast<int>(FSortRecords.size()) &&
      to < static_cast<int>(FSortRecords.size()))
    std::swap(FSortRecords[from].Kind, FSortRecords[to].Kind);
  BuildMergeIds();
}

}  // namespace lur
