#pragma once

// The search-and-replace target over the text grid of a read table: it walks the cells row by
// row, keeps the current cell and the current occurrence in it, replaces one occurrence or all
// of them, and reports every move of the current cell to a change handler (the mapping dialog
// focuses the found cell through it).
//
// Matching ignores the case of ASCII letters, as every target of the search dialog does (the
// dialog hands the search text over upper-cased), and a replacement changes only the matched
// occurrence; the rest of the cell keeps its letters.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "cad/cad_table_identifier.h"
#include "cad/search_replace.h"

namespace mxt {

class TMXTCADTableReplaceOprt : public IMXTSearchAndReplaceOprt {
 public:
  // (row, col) of the new current cell; (-1, 0) after a search ran to its end, (-1, -1) after
  // a replace-all and when the dialog closed.
  using TChangeHandler = std::function<void(int row, int col)>;

  // rows: the identifier's text grid, not owned.
  explicit TMXTCADTableReplaceOprt(TIdentifiedCADTextRows* rows);

  int RowCount() const;
  // Texts in the first row; 0 without rows.
  int ColCount() const;
  // Nil outside the grid.
  TIdentifiedCADText* CellAt(int row, int col) const;
  void Reset();
  void Notify(int row, int col);
  // The grid's owner is ending: the target then holds an empty grid.
  void Detach() { FRows = nullptr; }

  std::uint8_t Replace(const std::string& search, const std::string& replacement) override;
  int ReplaceAll(const std::string& search, const std::string& replacement) override;
  std::uint8_t SearchNext(const std::string& search) override;
  void Finish() override;

  int GetCurrentRow() const { return FCurrentRow; }
  int GetCurrentCol() const { return FCurrentCol; }
  int GetOccurrence() const { return FOccurrence; }
  void SetOnChange(TChangeHandler handler) { FOnChange = std::move(handler); }

 private:
  // The first cell from (row, col) on, row by row, whose text holds search; false when none.
  bool ScanFrom(const std::string& search, int row, int col);

  TIdentifiedCADTextRows* FRows = nullptr;
  int FCurrentRow = -1;
  int FCurrentCol = 0;
  int FOccurrence = 0;
  TChangeHandler FOnChange;
};

}  // namespace mxt
