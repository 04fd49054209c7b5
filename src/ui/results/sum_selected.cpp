/*
 * Adds up the selected rows of a grid column by column and arranges the results as a small table
 * for a window. SetSelection is the entry point: it gathers caption and value entries, has
 * SumLayout arrange them and fills the window, which is made on first need. It handles grids whose
 * columns are described by callbacks and grids with fixed five-column quantity blocks. Entries
 * carry no column numbers, so the layout rests on their order and on the group size set in
 * SetSelection.
 */
#include "ui/results/sum_selected.h"

#include <algorithm>

#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "ui/grids/grid_control.h"

namespace vpq {

namespace {

constexpr char kSumRoomType[] = "房间";
constexpr std::int32_t kFirstQtyCol = 4;
// Columns 4 to 8 form the first block and 9 to 13 the next. Offset 3 is the amplitude; offset 4 is
// not summed.
constexpr std::int32_t kColsPerGroup = 5;

}  // namespace

TCalcSumOfSelectedRowsClass::TCalcSumOfSelectedRowsClass(std::optional<TVPQSumColumns> columns,
                                                         bool wholeColumns,
                                                         grids::TGridControlCore& grid,
                                                         TWindowFactory windowFactory)
    : FColumns(std::move(columns)),
      FWholeColumns(wholeColumns),
      FGrid(grid),
      FWindowFactory(std::move(windowFactory)) {}

TCalcSumOfSelectedRowsClass::~TCalcSumOfSelectedRowsClass() = default;

void TCalcSumOfSelectedRowsClass::CollectSelected() {
  // A row covered by several ranges counts once.
  FSelected.clear();
  auto& selections = FGrid.Selections();
  for (int i = 0; i < selections.Count(); ++i) {
    const grids::TSelection& selection = selections.Item(i);
    std::int32_t top = selection.Rect.Top, bottom = selection.Rect.Bottom;
    // These kinds cover whole columns or the whole grid, so the rectangle's own top and bottom are
    // not used.
    if (selection.Kind == grids::TSelectionKind::skCol ||
        selection.Kind == grids::TSelectionKind::skFull) {
      top = 0;
      bottom = FGrid.RowCount() - 1;
    }
    for (std::int32_t row = std::max(top, 0); row <= bottom && row < FGrid.RowCount(); ++row)
      FSelected.push_back(row);
  }
  // unique() drops only neighbouring duplicates, hence the sort: ranges 3 to 5 and 4 to 6 give 3,
  // 4, 5, 6.
  std::sort(FSelected.begin(), FSelected.end());
  FSelected.erase(std::unique(FSelected.begin(), FSelected.end()), FSelected.end());
}

std::string TCalcSumOfSelectedRowsClass::CellText(std::int32_t col, std::int32_t row) const {
  return FGrid.Source() ? FGrid.Source()->QueryCellValue(col, row) : std::string();
}

std::string TCalcSumOfSelectedRowsClass::SumOfColumn(std::int32_t col,
                                                     std::int32_t firstRow) const {
  double sum = 0;
  bool any = false;
  for (std::int32_t row : FSelected) {
    if (row < firstRow || FGrid.BodyIndexOf(row) < 0) continue;  // fixed, total or folded away
    double value = 0;
    // Empty cells (and texts that are no number) are not counted.
    if (!base::TryStrToFloat(base::Trim(CellText(col, row)), value)) continue;
    sum += value;
    any = true;
  }
  // Without a single number the result is empty text, which keeps such a column apart from one
  // that sums to 0.
  return any ? base::FloatToStr(sum) : std::string();
}

// Works out the percentage from the sums instead of adding up percentages. It reads the first two
// of the last three entries, so it must be called right after the three value columns were added.
static std::string AmplitudeOf(const TVPQSumEntries& entries) {
  const std::size_t n = entries.size();
  if (n < 3) return {};
  return VPQCommon::PercentOfTexts(entries[n - 3].Value, entries[n - 2].Value);
}

void TCalcSumOfSelectedRowsClass::SumWorkColumns(bool showAmplitude) {
  const TVPQSumColumns& columns = *FColumns;
  if (FGrid.RowCount() <= columns.FirstDataRow || FGrid.Selections().Count() == 0) return;
  CollectSelected();
  for (std::int32_t col = 0; col < FGrid.ColCount(); ++col) {
    if (!columns.IsSummed || !columns.IsSummed(col)) continue;
    if (columns.IsAmplitude && columns.IsAmplitude(col)) {
      if (showAmplitude) FEntries.push_back({CellText(col, 0), AmplitudeOf(FEntries), {}});
      continue;
    }
    FEntries.push_back({CellText(col, 0), SumOfColumn(col, columns.FirstDataRow), {}});
  }
}

void TCalcSumOfSelectedRowsClass::SumElementColumns() {
  if (FGrid.RowCount() <= 2) return;
  CollectSelected();
  if (FSelected.empty()) return;
  std::int32_t hidden = 0;
  for (std::int32_t col = 0; col < FGrid.ColCount(); ++col)
    if (FGrid.ColWidth(col) == 0) ++hidden;
  // Six columns lie outside the blocks, four before and two after; if no other column is visible,
  // there is nothing to sum.
  if (FGrid.ColCount() - hidden - 6 <= 0) return;
  // In room mode a finish kind stands above the block caption, which moves the column captions
  // down one row.
  const std::int32_t captionRow = FRoomMode ? 2 : 1;
  for (std::int32_t col = kFirstQtyCol; col <= FGrid.ColCount() - 3; ++col) {
    // A hidden amplitude column adds no entry, leaving four per block instead of five.
    if (FGrid.ColWidth(col) == 0) continue;
    switch ((col - kFirstQtyCol) % kColsPerGroup) {
      // The first column opens the block with an entry that has only a caption, then falls through
      // to add its own sum.
      case 0:
        if (FRoomMode)
          FEntries.push_back({CellText(col, 1), {}, CellText(col, 0)});
        else
          FEntries.push_back({CellText(col, 0), {}, {}});
        [[fallthrough]];
      case 1:
      case 2:
        FEntries.push_back({CellText(col, captionRow), SumOfColumn(col, FGrid.FixedRows()), {}});
        break;
      case 3:
        FEntries.push_back({CellText(col, captionRow), AmplitudeOf(FEntries), {}});
        break;
      default:
        break;
    }
  }
}

void TCalcSumOfSelectedRowsClass::SetSelection(bool showAmplitude, const std::string& entTypeName) {
  FEntries.clear();
  FSelected.clear();
  // One caption and three values, plus the amplitude when shown. For whole columns, showAmplitude
  // has to agree with the visible columns, because SumLayout cuts the entries by this size.
  FGroupSize = showAmplitude ? 5 : 4;
  FRoomMode = FWholeColumns && entTypeName == kSumRoomType;
  if (FWholeColumns)
    SumElementColumns();
  else if (FColumns)
    SumWorkColumns(showAmplitude);
  if (!FWindow && FWindowFactory) FWindow = FWindowFactory();
  if (FWindow) FWindow->Fill(SumLayout(FEntries, FWholeColumns, FRoomMode, FGroupSize));
}

void TCalcSumOfSelectedRowsClass::ShowAt(std::int32_t left, std::int32_t top) {
  if (FWindow) FWindow->ShowAt(left, top);
}

TVPQSumLayout SumLayout(const TVPQSumEntries& entries, bool wholeColumns, bool roomMode,
                        std::int32_t groupSize) {
  TVPQSumLayout layout;
  auto make = [&](std::int32_t cols, std::int32_t rows, std::int32_t fixedRows) {
    layout.Cols = cols;
    layout.Rows = rows;
    layout.FixedRows = fixedRows;
    layout.Cells.assign(static_cast<std::size_t>(rows),
                        std::vector<std::string>(static_cast<std::size_t>(cols)));
    layout.MergeIds.assign(static_cast<std::size_t>(rows),
                           std::vector<std::int32_t>(static_cast<std::size_t>(cols)));
  };
  const auto count = static_cast<std::int32_t>(entries.size());
  if (!wholeColumns) {
    // One column more than there are entries, for the row number, but at least groupSize: 2
    // entries with size 5 give 5 columns.
    make(std::max(groupSize, count + 1), 2, 1);
    layout.Cells[1][0] = "1";
    for (std::int32_t i = 0; i < count; ++i) {
      layout.Cells[0][i + 1] = entries[i].Caption;
      layout.Cells[1][i + 1] = entries[i].Value;
    }
    return layout;
  }
  const std::int32_t groups = count / groupSize;
  const std::int32_t top = roomMode ? 1 : 0;  // the row of the group captions
  if (groups == 0) {
    make(groupSize, roomMode ? 4 : 3, roomMode ? 3 : 2);
    return layout;
  }
  // Caption entries take no column of their own: 10 entries in groups of 5 make 2 groups and 1 + 2
  // * 4 = 9 columns.
  make(1 + groups * (groupSize - 1), roomMode ? 4 : 3, roomMode ? 3 : 2);
  layout.Cells[top + 2][0] = "1";
  std::int32_t mergeId = 0, finishId = 0;
  for (std::int32_t g = 0; g < groups; ++g) {
    const TVPQSumEntry& caption = entries[g * groupSize];
    ++mergeId;
    // Adding 1000 keeps these ids apart from the small block ids in the row below. A group without
    // a finish kind keeps the running id and so merges with the group before it.
    if (roomMode && (!caption.FinishKind.empty() || finishId == 0)) finishId = 1000 + mergeId;
    for (std::int32_t k = 1; k < groupSize; ++k) {
      // With size 5, the second group (g = 1) starts at k = 1 in column 1 + 4 + 0 = 5.
      const std::int32_t col = 1 + g * (groupSize - 1) + (k - 1);
      const TVPQSumEntry& value = entries[g * groupSize + k];
      layout.Cells[top][col] = caption.Caption;
      layout.MergeIds[top][col] = mergeId;
      layout.Cells[top + 1][col] = value.Caption;
      layout.Cells[top + 2][col] = value.Value;
      if (roomMode) {
        // Groups without a finish kind of their own join the cell before.
        layout.MergeIds[0][col] = finishId;
        if (!caption.FinishKind.empty() || layout.Cells[0][col].empty())
          layout.Cells[0][col] =
              caption.FinishKind.empty() && col > 1 ? layout.Cells[0][col - 1] : caption.FinishKind;
      }
    }
  }
  return layout;
}

}  // namespace vpq
