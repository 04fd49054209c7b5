/*
 * Repeats the texts of one rectangle of a grid into the cells beside it, straight up, down, left
 * or right. FillRange joins source and target into one range, works out which side grew and walks
 * outwards from the source, cycling through its cells. Texts are looked up through
 * GetMergeOriginText, and the caller's two functions do the actual reading and writing. Nothing is
 * kept between calls.
 */
#include "edit/grid_common.h"

#include <algorithm>

#include "ui/grids/cell_source.h"
#include "ui/grids/grid_control.h"

namespace mxt {

namespace {

std::int32_t MergeIdOf(grids::TGridControlCore& grid, std::int32_t col, std::int32_t row) {
  grids::IGridCellSource* source = grid.Source();
  if (source == nullptr) return 0;
  grids::TCellAttrInfo info;
  source->QueryCellAttribute(col, row, grids::ca::kMergeId, info);
  return info.MergeId;
}

// The list itself must not be nil, so callers test it first. An index outside the list counts as
// kind 0.
std::int32_t KindOfColumn(const std::vector<std::int32_t>* kinds, std::int32_t col) {
  if (col < 0 || static_cast<std::size_t>(col) >= kinds->size()) return 0;
  return (*kinds)[static_cast<std::size_t>(col)];
}

}  // namespace

void TMXTGridCommon::SetFillOption(grids::TGridControlCore& grid, std::uint8_t value) {
  // The current options are read first so that only the range filling flag changes and the others
  // survive.
  const grids::TGridOptions options = grid.Options();
  grid.SetOptions(value != 0 ? options | grids::go::kRangeFilling
                             : options & ~grids::go::kRangeFilling);
}

bool TMXTGridCommon::IsCellReadOnly(grids::TGridControlCore& grid, std::int32_t col,
                                    std::int32_t row) {
  grids::IGridCellSource* source = grid.Source();
  return source != nullptr && source->IsReadOnlyCell(col, row);
}

std::string TMXTGridCommon::GetMergeOriginText(grids::TGridControlCore& grid,
                                               const grids::TGridRect& source, std::int32_t col,
                                               std::int32_t row,
                                               const TGetCellValue& getCellValue) {
  // Climbs while the cell above has the same non-zero merge id, then goes left the same way, and
  // stops at the edges of source. With columns 2-3 and rows 4-5 merged and all inside source,
  // asking for (3, 5) reads (2, 4).
  while (row > source.Top) {
    const std::int32_t id = MergeIdOf(grid, col, row);
    if (id == 0 || MergeIdOf(grid, col, row - 1) != id) break;
    --row;
  }
  while (col > source.Left) {
    const std::int32_t id = MergeIdOf(grid, col, row);
    if (id == 0 || MergeIdOf(grid, col - 1, row) != id) break;
    --col;
  }
  return getCellValue(col, row);
}

bool TMXTGridCommon::FillRange(grids::TGridControlCore& grid, const grids::TGridRect& source,
                               const grids::TGridRect& target, const TGetCellValue& getCellValue,
                               const TSetCellValue& setCellValue,
                               const std::vector<std::int32_t>* columnKinds) {
  // The grid's drag reports only the cells it added; the fill works on the whole range.
  const grids::TGridRect dest{std::min(source.Left, target.Left), std::min(source.Top, target.Top),
                              std::max(source.Right, target.Right),
                              std::max(source.Bottom, target.Bottom)};
  // Copies the source cell (sc, sr) into (dc, dr) unless either is read-only; false when
  // nothing was written.
  const auto copyCell = [&](std::int32_t sc, std::int32_t sr, std::int32_t dc, std::int32_t dr) {
    const std::string text = GetMergeOriginText(grid, source, sc, sr, getCellValue);
    if (IsCellReadOnly(grid, sc, sr) || IsCellReadOnly(grid, dc, dr)) return false;
    setCellValue(dc, dr, text);
    return true;
  };

  if (dest.Left == source.Left && dest.Right == source.Right) {
    // As dest encloses source, an equal top means growth downwards or none at all. Growth at both
    // ends sets neither flag and is refused.
    const bool down = dest.Top == source.Top;
    const bool up = dest.Bottom == source.Bottom && dest.Top < source.Top;
    if (!down && !up) return false;
    if (dest.Right < dest.Left) return true;
    for (std::int32_t c = source.Left; c <= source.Right; ++c) {
      if (columnKinds != nullptr && KindOfColumn(columnKinds, c) == 0) continue;
      if (down) {
        std::int32_t s = source.Top;
        for (std::int32_t row = source.Bottom + 1; row <= dest.Bottom; ++row) {
          // A read-only target uses up no source row. With source rows 1-2 filled down to 6 and
          // row 4 read-only, row 3 gets row 1, row 5 gets row 2 and row 6 gets row 1.
          if (!copyCell(c, s, c, row)) continue;
          if (++s > source.Bottom) s = source.Top;
        }
      } else {
        // Upwards the source is walked from its bottom row, so the pattern joins on without a
        // break. Source rows 5-6 filled up to row 2 give 4 from 6, 3 from 5 and 2 from 6.
        std::int32_t s = source.Bottom;
        for (std::int32_t row = source.Top - 1; row >= dest.Top; --row) {
          if (!copyCell(c, s, c, row)) continue;
          if (--s < source.Top) s = source.Bottom;
        }
      }
    }
    return true;
  }

  if (dest.Top == source.Top && dest.Bottom == source.Bottom) {
    const bool right = dest.Left == source.Left;
    const bool left = dest.Right == source.Right && dest.Left < source.Left;
    // Sideways a value must find a column of its kind; without kinds there is none.
    if ((!right && !left) || columnKinds == nullptr) return false;
    if (dest.Bottom < dest.Top) return true;
    for (std::int32_t r = source.Top; r <= source.Bottom; ++r) {
      std::int32_t s = right ? source.Left : source.Right;
      const auto advance = [&] {
        if (right) {
          if (++s > source.Right) s = source.Left;
        } else if (--s < source.Left) {
          s = source.Right;
        }
      };
      const std::int32_t first = right ? source.Right + 1 : source.Left - 1;
      const std::int32_t step = right ? 1 : -1;
      // When the kinds differ, both the target and the source column move on, and the target is
      // not tried again. With source columns 1-2 of kinds 1 and 2 and targets 3-5 all of kind 1,
      // column 3 takes from 1, column 4 stays as it was and column 5 takes from 1.
      for (std::int32_t d = first; right ? d <= dest.Right : d >= dest.Left; d += step) {
        const std::int32_t kind = KindOfColumn(columnKinds, s);
        if (kind == 0 || kind != KindOfColumn(columnKinds, d)) {
          advance();
        } else if (copyCell(s, r, d, r)) {
          advance();
        }
      }
    }
    return true;
  }
  // Both the columns and the rows differ from the source, so there is no single direction to fill
  // in.
  return false;
}

}  // namespace mxt
