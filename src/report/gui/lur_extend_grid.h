#pragma once

// The extended report grid: shows an expanded report cell for cell in a view grid. Merged
// report cells become merged grid cells, report rows with levels a tree; a click on a column
// header sorts the data rows by that column (up, down, back to report order; with Shift as a
// further key), and the sizes the user drags go back into the report.

#include <functional>
#include <memory>
#include <string>

#include "report/lur_extend_grid_core.h"
#include "ui/grids/cell_source.h"
#include "ui/grids/gui/view_grid.h"

namespace lur {

class TLURCustomExtendGrid : public grids::TMirokViewGrid, private grids::IGridCellSource {
  Q_OBJECT

 public:
  explicit TLURCustomExtendGrid(QWidget* parent = nullptr);
  ~TLURCustomExtendGrid() override;

  // Binds the grid to a report; nil unbinds and restores the empty grid.
  void Rebuild(std::shared_ptr<ILURExtendReport> report);
  // The report cell at a grid position; nil outside the report or at the indicators.
  ILURExtendCell* CellAt(int col, int row) const;
  ILURExtendCell* GetCurrentCell() const { return CellAt(Col(), Row()); }
  // The text a cell shows at its column's present width.
  std::string ShownText(int col, int row) { return QueryCellValue(col, row); }
  const TLURExtendGridCore& Core() const noexcept { return FCore; }
  bool Modified() const noexcept { return FCore.Modified(); }
  // The overrides act only while enabled: not during a Rebuild.
  void Disable() { FEnabled = false; }
  void Enable() { FEnabled = true; }

  // The sort mark a header cell shows: 0 descending, 1 ascending, -1 none; order holds the
  // key's number when several keys are active, else stays empty.
  int SortMarkOf(int col, int row, std::string* order) const;
  // Widens every column from first to the last to its content.
  void FitColumnsFrom(int first);

  // The current row moved from oldRow (0 after a Rebuild).
  std::function<void(int oldRow, int curRow)> OnRowChanged;

 protected:
  virtual void DoRowChanged(int oldRow);

 private:
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override;
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override;
  std::int32_t QueryRowLevel(std::int32_t row) override;
  bool LoadRowExpanded(std::int32_t row) override;
  void CurrentMoved(const grids::TGridCoord& oldCell, const grids::TGridCoord& newCell,
                    grids::TMoveReason reason) override;
  void RowExpandedChanged(std::int32_t row, bool expanded) override;
  void ColMoved(std::int32_t from, std::int32_t to) override;
  bool QueryColWidthChanged(std::int32_t col, std::int32_t width) override;
  bool QueryRowHeightChanged(std::int32_t row, std::int32_t height) override;
  bool MouseUp(grids::TMouseButton button, grids::TShiftState shift, std::int32_t x, std::int32_t y,
               std::int32_t col, std::int32_t row) override;

  bool Active() const { return FEnabled && FCore.Report() != nullptr; }
  void SetDefaults();
  void ApplyLayout();
  void DrawSortMark(QPainter& painter, std::int32_t col, std::int32_t row, const QRect& rect);

  TLURExtendGridCore FCore;
  bool FEnabled = false;
  grids::TColor FFixedColColor = 0xD09F77;
  grids::TColor FFixedColFontColor = 0xFFFFFF;
  grids::TColor FFixedRowFontColor = 0xFFFFFF;
  grids::TColor FFixedRowColor = 0xD09F77;
};

// The grid as the report forms place it.
class TLURExtendGrid : public TLURCustomExtendGrid {
  Q_OBJECT

 public:
  using TLURCustomExtendGrid::TLURCustomExtendGrid;
};

}  // namespace lur
