#pragma once

// A built report page seen as an expanded report, so that the extended grid can show it:
// page cells become report cells (numbers keep their value for sorting), column widths and
// row heights are the page's in pixels.

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "report/lur_extend_report.h"
#include "report/lur_interface.h"

namespace lur {

class TLURPageExtendReport : public ILURExtendReport {
 public:
  // headerRows: how many of the page's first rows are headers (they stay on top and are not
  // sorted); pixelsPerUnit: pixels per unit of the page's column widths.
  TLURPageExtendReport(const TLURPage& page, int headerRows, double pixelsPerUnit);
  ~TLURPageExtendReport() override;

  int ColCount() const override { return static_cast<int>(FColWidths.size()); }
  int RowCount() const override { return static_cast<int>(FRowHeights.size()); }
  int FixedRows() const override { return FHeaderRows; }
  int FixedCols() const override { return 0; }
  ILURExtendCell* Cell(int col, int row) const override;
  int ColWidth(int col) const override { return FColWidths.at(col); }
  void SetColWidth(int col, int width) override { FColWidths.at(col) = width; }
  int RowHeight(int row) const override { return FRowHeights.at(row); }
  void SetRowHeight(int row, int height) override { FRowHeights.at(row) = height; }
  int DesignRowHeight(int row) const override { return FDesignRowHeights.at(row); }
  bool ColVisible(int col) const override { return FColWidths.at(col) > 0; }
  bool RowVisible(int) const override { return true; }
  bool RowExpanded(int) const override { return true; }
  int RowLevel(int) const override { return 0; }
  bool SortAllowed() const override { return true; }

 private:
  class TCell;
  int FHeaderRows = 0;
  std::vector<int> FColWidths, FRowHeights, FDesignRowHeights;
  std::map<std::pair<int, int>, std::unique_ptr<TCell>> FCells;
};

}  // namespace lur
