#pragma once

// Small grid routines the result tables share.

#include <cstdint>

#include "ui/grids/grid_control.h"

namespace vpq::VPQCommon {

// Adds a one-cell range selection at (col, row) to the grid's selections and repaints it.
void SelectGridCell(grids::IGridControl& grid, std::int32_t col, std::int32_t row);

}  // namespace vpq::VPQCommon
