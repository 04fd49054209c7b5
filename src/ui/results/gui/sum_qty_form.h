#pragma once

// "求和": the stay-on-top window that shows the sums of the selected rows of a difference
// table in a read-only grid.

#include <QDialog>

#include "ui/grids/cell_source.h"
#include "ui/results/sum_selected.h"

namespace grids {
class TMirokViewGrid;
}

namespace vpq {

class TVPQSumQtyFrm : public QDialog, public IVPQSumWindow, private grids::IGridCellSource {
 public:
  explicit TVPQSumQtyFrm(QWidget* parent = nullptr);

  void Fill(const TVPQSumLayout& layout) override;
  void ShowAt(std::int32_t left, std::int32_t top) override;

  grids::TMirokViewGrid* Grid() const { return FGrid; }
  // A window factory for the calculator.
  static TCalcSumOfSelectedRowsClass::TWindowFactory Factory(QWidget* parent = nullptr);

 private:
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override;
  bool IsReadOnlyCell(std::int32_t, std::int32_t) override { return true; }

  grids::TMirokViewGrid* FGrid;
  TVPQSumLayout FLayout;
};

}  // namespace vpq
