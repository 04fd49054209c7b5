/*
 * Steps through a grid of text cells with a cursor of row, column and occurrence number, and
 * writes changes back into the cells. SearchNext moves the cursor; Replace edits at the cursor and
 * then hands on to SearchNext. Row -1 stands for a search that has not begun. The grid belongs to
 * someone else and may shrink or be detached between calls, so its size is read anew and cells are
 * fetched through CellAt, which answers null for a missing one.
 */
#include "cad/cad_table_replace.h"

#include <cstddef>
#include <string>

#include "cad/search_replace.h"

namespace mxt {

namespace {

bool TableReplaceContains(const std::string& search, const TIdentifiedCADText* cell) {
  return cell && MXTSearchAndReplace::CountMatches(search, cell->GetText()) > 0;
}

}  // namespace

TMXTCADTableReplaceOprt::TMXTCADTableReplaceOprt(TIdentifiedCADTextRows* rows) : FRows(rows) {
  Reset();
}

int TMXTCADTableReplaceOprt::RowCount() const {
  return FRows ? static_cast<int>(FRows->size()) : 0;
}

int TMXTCADTableReplaceOprt::ColCount() const {
  return RowCount() > 0 ? static_cast<int>(FRows->front().size()) : 0;
}

TIdentifiedCADText* TMXTCADTableReplaceOprt::CellAt(int row, int col) const {
  if (row < 0 || col < 0 || row >= RowCount() || col >= ColCount()) return nullptr;
  auto& cells = (*FRows)[static_cast<std::size_t>(row)];
  // Rows edited apart may be shorter than the first one.
  if (col >= static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<std::size_t>(col)];
}

// Row -1 makes SearchNext start at the first cell and CellAt answer null, so a Replace right after
// a reset edits nothing.
void TMXTCADTableReplaceOprt::Reset() {
  FCurrentRow = -1;
  FCurrentCol = 0;
  FOccurrence = 0;
}

void TMXTCADTableReplaceOprt::Notify(int row, int col) {
  if (FOnChange) FOnChange(row, col);
}

bool TMXTCADTableReplaceOprt::ScanFrom(const std::string& search, int row, int col) {
  const int rows = RowCount();
  const int cols = ColCount();
  for (int r = row; r < rows; ++r) {
    // col may equal cols after SearchNext stepped past the last cell of a row; the inner loop is
    // then empty and the scan goes on below. With 3 columns, (1, 3) continues at (2, 0).
    for (int c = r == row ? col : 0; c < cols; ++c) {
      if (!TableReplaceContains(search, CellAt(r, c))) continue;
      FCurrentRow = r;
      FCurrentCol = c;
      FOccurrence = 0;
      return true;
    }
  }
  return false;
}

// NotFound comes only from a search begun at the first cell; once a match was current, running out
// of them gives Finished.
std::uint8_t TMXTCADTableReplaceOprt::SearchNext(const std::string& search) {
  if (RowCount() == 0) return srresult::Finished;
  std::uint8_t result = srresult::Finished;
  if (FCurrentRow == -1) {
    result = ScanFrom(search, 0, 0) ? srresult::Current : srresult::NotFound;
  } else if (FCurrentRow < RowCount() && FCurrentCol < ColCount()) {
    const TIdentifiedCADText* cell = CellAt(FCurrentRow, FCurrentCol);
    const int count =
        cell ? static_cast<int>(MXTSearchAndReplace::CountMatches(search, cell->GetText())) : 0;
    if (FOccurrence + 1 < count) {
      ++FOccurrence;
      result = srresult::Current;
    } else if (!(FCurrentRow == RowCount() - 1 && FCurrentCol == ColCount() - 1)) {
      // If the scan fails, the reset below discards this advanced column.
      ++FCurrentCol;
      if (ScanFrom(search, FCurrentRow, FCurrentCol)) result = srresult::Current;
    }
  }
  // The search does not wrap: after the end the next call starts at the first cell again.
  if (result == srresult::Finished) Reset();
  Notify(FCurrentRow, FCurrentCol);
  return result;
}

std::uint8_t TMXTCADTableReplaceOprt::Replace(const std::string& search,
                                              const std::string& replacement) {
  if (TIdentifiedCADText* cell = CellAt(FCurrentRow, FCurrentCol)) {
    const int count = static_cast<int>(MXTSearchAndReplace::CountMatches(search, cell->GetText()));
    // Replacing "A" by "B" in "A A" takes FOccurrence to 0 + 0 - 1 = -1, and SearchNext then steps
    // to 0, the A that is left.
    if (FOccurrence >= 0 && FOccurrence < count) {
      cell->SetText(MXTSearchAndReplace::ReplaceNth(cell->GetText(), search, replacement,
                                                    static_cast<std::size_t>(FOccurrence) + 1));
      // Skip what the replacement brought in, so that "A" -> "AA" does not find its own "A".
      FOccurrence += static_cast<int>(MXTSearchAndReplace::CountMatches(search, replacement)) - 1;
    }
  }
  return SearchNext(search);
}

int TMXTCADTableReplaceOprt::ReplaceAll(const std::string& search, const std::string& replacement) {
  int total = 0;
  for (int r = 0; r < RowCount(); ++r) {
    for (int c = 0; c < ColCount(); ++c) {
      TIdentifiedCADText* cell = CellAt(r, c);
      if (!cell) continue;
      std::size_t count = 0;
      std::string text =
          MXTSearchAndReplace::ReplaceEvery(cell->GetText(), search, replacement, count);
      if (count == 0) continue;
      cell->SetText(text);
      total += static_cast<int>(count);
    }
  }
  Notify(-1, -1);
  return total;
}

void TMXTCADTableReplaceOprt::Finish() {
  Reset();
  Notify(-1, -1);
}

}  // namespace mxt
