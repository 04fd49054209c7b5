/*
 * Orders two corner cells into a rectangle, reads selections by checked index and tests whether a
 * cell is covered.
 */
#include "ui/grids/grid_types.h"

#include <algorithm>

#include "platform/zeb_exception.h"

namespace grids {

TGridRect TGridRect::Span(TGridCoord a, TGridCoord b) {
  // Corners (5,2) and (1,7) give columns 1..5 and rows 2..7.
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

const TSelection& TSelections::Item(int index) const {
  if (index < 0 || index >= Count()) throw zeb::EZEBException("下标访问越界", 50);
  return FItems[static_cast<std::size_t>(index)];
}

bool TSelections::Contains(std::int32_t col, std::int32_t row) const {
  return std::any_of(FItems.begin(), FItems.end(), [&](const TSelection& s) {
    // Row and column selections look at one coordinate alone; an empty list contains no cell.
    switch (s.Kind) {
      case TSelectionKind::skFull:
        return true;
      case TSelectionKind::skRow:
        return row >= s.Rect.Top && row <= s.Rect.Bottom;
      case TSelectionKind::skCol:
        return col >= s.Rect.Left && col <= s.Rect.Right;
      case TSelectionKind::skRange:
        return s.Rect.Contains(col, row);
    }
    return false;
  });
}

}  // namespace grids
