/*
 * Colours the selected rows of a difference grid and keeps those marks in the result store.
 * Setting a mark turns the grid selection into indexes of the caller's row list, changes the rows
 * in memory and writes each mark under its row's mark key. Loading goes the other way, from the
 * stored records to the rows found by that key.
 */
#include "ui/results/mark_color.h"

#include <algorithm>

#include "engine/record.h"
#include "engine/table.h"
#include "ui/grids/grid_control.h"
#include "compare/results/result_store.h"

namespace vpq {

namespace VPQMarkColor {

std::optional<std::string> GetColorName(std::int32_t color) {
  switch (color) {
    case kMarkNone:
      return "无色";
    case kMarkYellow:
      return "黄色";
    case kMarkGreen:
      return "绿色";
    case kMarkBlue:
      return "蓝色";
    default:
      return std::nullopt;
  }
}

std::optional<grids::TColor> PaintColor(std::int32_t color) {
  switch (color) {
    case kMarkYellow:
      return grids::Rgb(255, 255, 128);
    case kMarkGreen:
      return grids::Rgb(0, 204, 0);
    case kMarkBlue:
      return grids::kClGradientActiveCaption;
    default:
      return std::nullopt;
  }
}

std::vector<std::int32_t> SelectedRows(grids::IGridControl& grid) {
  std::vector<std::int32_t> rows;
  const auto& selections = grid.Selections();
  for (int i = 0; i < selections.Count(); ++i) {
    const auto& rect = selections.Item(i).Rect;
    // Ranges are clamped to the grid: with 10 rows, a range from -1 to 12 gives rows 0 to 9.
    const std::int32_t bottom = std::min(rect.Bottom, grid.RowCount() - 1);
    for (std::int32_t row = std::max(rect.Top, 0); row <= bottom; ++row) rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace VPQMarkColor

TVPQWorkMarkColor::TVPQWorkMarkColor(bool isBill, TVPQResultStore& store, grids::IGridControl& grid)
    : FStore(store), FGrid(grid), FTable(isBill ? "BillMark" : "NormMark") {}

void TVPQWorkMarkColor::SetMarkColor(std::int32_t color, const std::vector<TVPQResultRow*>& rows) {
  FStore.LogPendingQuietly();
  for (std::int32_t gridRow : VPQMarkColor::SelectedRows(FGrid)) {
    // Grid rows count the fixed rows but the row list does not: with 2 fixed rows, grid row 5 is
    // rows[3], and a selected fixed row gives a negative index and is skipped.
    const std::int32_t index = gridRow - FGrid.FixedRows();
    if (index < 0 || index >= static_cast<std::int32_t>(rows.size())) continue;
    TVPQResultRow* row = rows[static_cast<std::size_t>(index)];
    if (row == nullptr) continue;
    row->MarkColor = color;
    FStore.WriteMarkRow(FTable, row->MarkKey, color);
  }
  FStore.SetModified();
  FGrid.Repaint();
  FStore.LogChange(kMarkField, kMarkFromText, VPQMarkColor::GetColorName(color).value_or(""));
}

void TVPQWorkMarkColor::LoadMarks(const TVPQRowsByKey& rowsByMarkKey) {
  auto table = FStore.Table(FTable);
  // Running from last to first, the record with the lower index is applied last and wins when two
  // share a key.
  for (int i = table->Count() - 1; i >= 0; --i) {
    auto stored = table->Item(i);
    const auto it = rowsByMarkKey.find(stored->GetAsString("QtyColorKey"));
    if (it != rowsByMarkKey.end() && it->second != nullptr)
      it->second->MarkColor = stored->GetAsInteger("QtyColor");
  }
  FGrid.Repaint();
}

}  // namespace vpq
