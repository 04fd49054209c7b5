#pragma once

// The user's entries in the element difference table: confirmed values (审定值) per quantity
// cell, remarks (备注) and attachment references (附件) per row, and mark colours per
// quantity cell. They are written into the groups' records, into the provider's cells (so
// the grid shows them without a rebuild) and into database "VPQ" of the comparison model.
//
// A confirmed value on a row resets the same quantity of the rows below it to their audited
// quantities (the earlier value noted in their remarks) and turns the rows above it into
// sums. Confirmed values, remarks and marks stay in the model's pending command for the
// table to log with its captions; attachment writes never enter the undo history.

#include <cstdint>
#include <string>
#include <vector>

namespace grids {
class IGridControl;
}

namespace vpq {

class TVPQResultStore;

namespace results {
class TVPQEntReportQtyGridProvider;
}

namespace VPQEditText {
// The confirmed-value columns of the element grid: 8, 13, 18, ... up to the remark column.
bool IsEditableQtyCol(std::int32_t col, const grids::IGridControl& grid);
}  // namespace VPQEditText

class TVPQEditText {
 public:
  explicit TVPQEditText(TVPQResultStore& store) : FStore(store) {}

  // Stores text for the grid cell (col, row) by column: a confirmed value, the remark or
  // the attachment reference; other columns are ignored. A confirmed value that is neither
  // empty nor a number (after evaluation) is refused with "请输入正确的工程量审定值。".
  void SetConfirmValue(std::int32_t col, std::int32_t row, const grids::IGridControl& grid,
                       results::TVPQEntReportQtyGridProvider& provider, std::string text);

 private:
  TVPQResultStore& FStore;
};

class TVPQMarkColor {
 public:
  TVPQMarkColor(TVPQResultStore& store, grids::IGridControl& grid) : FStore(store), FGrid(grid) {}

  // Marks the quantity cells the grid's selection touches (whole rows when it touches only
  // the leading or the trailing columns) with color (0 none, 1 yellow, 2 green, 3 blue),
  // stores the marks under entTypeName and logs them as one command.
  void SetMarkColor(std::int32_t color, const std::string& entTypeName,
                    results::TVPQEntReportQtyGridProvider& provider);

 private:
  TVPQResultStore& FStore;
  grids::IGridControl& FGrid;
};

}  // namespace vpq
