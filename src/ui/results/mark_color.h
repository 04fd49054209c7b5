#pragma once

// Mark colours of the rows of the bill and norm difference tables: the selected rows get a
// colour (0 none, 1 yellow, 2 green, 3 blue), the marks are stored by the rows' mark keys
// in "BillMark" / "NormMark" of the comparison model, and each action is one undoable
// command.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/grids/grid_types.h"
#include "ui/results/result_rows.h"

namespace grids {
class IGridControl;
}

namespace vpq {

class TVPQResultStore;

inline constexpr std::int32_t kMarkNone = 0;
inline constexpr std::int32_t kMarkYellow = 1;
inline constexpr std::int32_t kMarkGreen = 2;
inline constexpr std::int32_t kMarkBlue = 3;
inline constexpr char kMarkField[] = "标记";
inline constexpr char kMarkFromText[] = "原色";

namespace VPQMarkColor {

// "无色", "黄色", "绿色" or "蓝色"; nothing for other codes.
std::optional<std::string> GetColorName(std::int32_t color);
// The cell background of a mark; nothing for no mark or an unknown code.
std::optional<grids::TColor> PaintColor(std::int32_t color);
// The grid rows of every selected range, top to bottom, sorted (rows of overlapping ranges
// twice).
std::vector<std::int32_t> SelectedRows(grids::IGridControl& grid);

}  // namespace VPQMarkColor

class TVPQWorkMarkColor {
 public:
  TVPQWorkMarkColor(bool isBill, TVPQResultStore& store, grids::IGridControl& grid);
  virtual ~TVPQWorkMarkColor() = default;

  // Marks the rows of the grid's selection (rows[gridRow - FixedRows]) with color, stores
  // the marks and logs them as one command.
  void SetMarkColor(std::int32_t color, const std::vector<TVPQResultRow*>& rows);
  // Copies the stored colours into the rows found by mark key; stored rows of other keys
  // stay.
  void LoadMarks(const TVPQRowsByKey& rowsByMarkKey);

 private:
  TVPQResultStore& FStore;
  grids::IGridControl& FGrid;
  std::string FTable;
};

class TVPQBillMarkColor : public TVPQWorkMarkColor {
 public:
  TVPQBillMarkColor(TVPQResultStore& store, grids::IGridControl& grid)
      : TVPQWorkMarkColor(true, store, grid) {}
};

class TVPQNormMarkColor : public TVPQWorkMarkColor {
 public:
  TVPQNormMarkColor(TVPQResultStore& store, grids::IGridControl& grid)
      : TVPQWorkMarkColor(false, store, grid) {}
};

}  // namespace vpq
