#pragma once

// What the extended report grid keeps of an expanded report: the report's cells spread over
// the positions they span (merged cells are one object in every position), the invisible
// body rows left out, row levels and parents of a tree, the sort state of the header clicks,
// and the merge identities the grid paints blocks by. The widget (report/gui) is a thin
// owner over it; everything here works without a window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/lur_extend_report.h"

namespace lur {

// The sort state of one report column. State: 0 unsorted, 2 ascending, 1 descending.
// Order: the position among the active keys (1-based), 0 when not a key. Kind: how the
// column's values compare (2 integer, 3 floating, 4 text, 5 Boolean, others all equal).
struct TLURSortRecord {
  std::uint8_t State = 0;
  std::int32_t Col = 0;
  std::int32_t Order = 0;
  std::uint8_t Kind = 0;
  bool Sortable = false;
};

class TLURExtendGridCore {
 public:
  // The grid's leading indicator column and row, which the report does not fill.
  void SetIndicators(bool col, bool row);
  bool IndicatorCol() const noexcept { return FIndicatorCol; }
  bool IndicatorRow() const noexcept { return FIndicatorRow; }

  // Binds a report (nil unbinds). Sort state, rows, tree and merges are made anew.
  void Rebuild(std::shared_ptr<ILURExtendReport> report);
  ILURExtendReport* Report() const noexcept { return FReport.get(); }

  // The grid's shape after Rebuild (indicators included).
  int RowCount() const;
  int ColCount() const;
  int FixedRows() const;
  int FixedCols() const;
  // Sizes of grid rows and columns from the report; -1 for an indicator row or column.
  int RowHeight(int gridRow) const;
  int ColWidth(int gridCol) const;
  int RowLevel(int gridRow) const;
  bool RowExpanded(int gridRow) const;
  bool IsTree() const noexcept { return FTree; }
  // The grid row of a tree row's parent; -1 for a top-level row or without a tree.
  int ParentRow(int gridRow) const;
  // False while no cell of the report can be edited.
  bool ReadOnly() const noexcept { return FReadOnly; }

  // The report cell at a grid position; nil outside the report part and at the indicators.
  ILURExtendCell* CellAt(int gridCol, int gridRow) const;
  // Equal non-zero identities of neighbouring positions paint as one block.
  std::int32_t MergeId(int gridCol, int gridRow) const;

  // The text a cell shows in a column of width pixels. A number wider than the room left by
  // its margins becomes a row of asterisks (at least one). measure gives a text's width in
  // the cell's font.
  using TMeasure = std::function<int(const std::string& text, const TLURExtendCellFormat& format)>;
  std::string CellText(int gridCol, int gridRow, int width, const TMeasure& measure) const;

  // A click on the header of a grid column: sorts up, down, then back to report order; with
  // multi the column becomes the newest of several keys. False when nothing was sorted.
  bool HeaderClick(int gridCol, bool multi);
  const std::vector<TLURSortRecord>& SortRecords() const noexcept { return FSortRecords; }
  const std::vector<TLURSortRecord>& SortKeys() const noexcept { return FSortKeys; }
  // The sort record of a grid column; nil without one.
  const TLURSortRecord* SortRecordOf(int gridCol) const;

  // A resize or move of a column stops the release of the mouse button from sorting.
  bool HeaderClickArmed() const noexcept { return FHeaderClickArmed; }
  void SetHeaderClickArmed(bool armed) { FHeaderClickArmed = armed; }
  // Sizes the user gave go back into the report.
  void ColWidthChanged(int gridCol, int width);
  void RowHeightChanged(int gridRow, int height);
  // A tree row opened or closed: its descendants get their heights back or height 0 in the
  // report (a closed child keeps its own descendants hidden).
  void RowExpandedChanged(int gridRow, bool expanded);
  void ColumnMoved(int fromGridCol, int toGridCol);
  bool Modified() const noexcept { return FModified; }

 private:
  struct TRow {
    int ReportIndex = 0;
    std::vector<ILURExtendCell*> Cells;
  };
  int ReportColOf(int gridCol) const { return gridCol - (FIndicatorCol ? 1 : 0); }
  int RowIndexOf(int gridRow) const { return gridRow - (FIndicatorRow ? 1 : 0); }
  void BuildTree();
  void BuildMergeIds();
  void Sort();
  int CompareRows(const TRow& a, const TRow& b) const;

  bool FIndicatorCol = true;
  bool FIndicatorRow = false;
  bool FHeaderClickArmed = true;
  bool FSortAllowed = true;
  bool FTree = false;
  bool FReadOnly = true;
  bool FModified = false;
  std::shared_ptr<ILURExtendReport> FReport;
  std::vector<TRow> FRows;
  std::vector<TLURSortRecord> FSortRecords;
  std::vector<TLURSortRecord> FSortKeys;
  std::vector<std::vector<std::int32_t>> FMergeIds;  // [grid row][grid column]
  std::vector<std::int32_t> FParentRows;
};

}  // namespace lur
