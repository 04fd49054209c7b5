/*
 * Selects a single cell as a range with equal corners, then repaints.
 */
#include "ui/results/grid_cells.h"

namespace vpq::VPQCommon {

void SelectGridCell(grids::IGridControl& grid, std::int32_t col, std::int32_t row) {
  grid.Selections().AddRange({col, row, col, row});
  grid.Repaint();
}

}  // namespace vpq::VPQCommon
