#pragma once

// Filling a range of a view grid the way spreadsheets do: the user drags the corner of a
// selected range to extend it, and the extension repeats the texts of the first range.
// Merged source cells are read at their top-left cell inside the range, read-only cells are
// skipped, and when filling sideways a value only goes into a column of its own kind.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/grids/grid_types.h"

namespace grids {
class TGridControlCore;
}

namespace mxt {

class TMXTGridCommon {
 public:
  using TGetCellValue = std::function<std::string(std::int32_t col, std::int32_t row)>;
  using TSetCellValue =
      std::function<void(std::int32_t col, std::int32_t row, const std::string& text)>;

  // Any value but 0 lets the user drag a fill from the selection's corner; 0 forbids it.
  static void SetFillOption(grids::TGridControlCore& grid, std::uint8_t value);
  // Fills the cells that target adds to source: target is the extended range, or only the
  // added cells as the grid's fill drag reports them. columnKinds (by column; nil for none)
  // keeps values in columns of their kind: a column of kind 0, or past the end of the list,
  // takes part in no fill; fills sideways need the kinds. False, with nothing written, when
  // the range grows in more than one direction.
  static bool FillRange(grids::TGridControlCore& grid, const grids::TGridRect& source,
                        const grids::TGridRect& target, const TGetCellValue& getCellValue,
                        const TSetCellValue& setCellValue,
                        const std::vector<std::int32_t>* columnKinds);
  // The text a source cell shows: a merged block is read at its top-left cell in source.
  static std::string GetMergeOriginText(grids::TGridControlCore& grid,
                                        const grids::TGridRect& source, std::int32_t col,
                                        std::int32_t row, const TGetCellValue& getCellValue);
  // What the grid's owner says; a grid without one has every cell writable.
  static bool IsCellReadOnly(grids::TGridControlCore& grid, std::int32_t col, std::int32_t row);
};

}  // namespace mxt
