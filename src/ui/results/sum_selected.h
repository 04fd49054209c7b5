#pragma once

// "求和": the sums of the quantity columns over the rows selected in a difference table, with
// the amplitude recomputed from the summed audited and submitted quantities. The calculator
// reads the grid's cell texts; the window it fills is made by the GUI through a factory.
//
// Bill and norm tables name their summed columns through their column infos; the element
// table's quantity columns come in groups of five from column 4 (audited, submitted,
// difference, amplitude, one more), with the first group caption in row 0 (row 1 holds the
// finish kind's groups in the room type, whose captions move one row down).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grids {
class TGridControlCore;
}

namespace vpq {

inline constexpr char kSumCaption[] = "求和";

struct TVPQSumEntry {
  std::string Caption;
  std::string Value;
  std::string FinishKind;  // room type: the finish kind over a caption entry
  bool operator==(const TVPQSumEntry&) const = default;
};
using TVPQSumEntries = std::vector<TVPQSumEntry>;

// What the sum reads of a bill or norm grid's column infos.
struct TVPQSumColumns {
  std::function<bool(std::int32_t col)> IsSummed;
  std::function<bool(std::int32_t col)> IsAmplitude;
  std::int32_t SummedCount = 0;
  std::int32_t FirstDataRow = 2;
};
// Adapts any column infos with IsQtyCol, IsAmpCol, GetQtyColCount and GetFixedRowCount.
template <class TColInfos>
TVPQSumColumns SumColumnsOf(std::shared_ptr<TColInfos> infos) {
  return {[infos](std::int32_t col) { return infos->IsQtyCol(col); },
          [infos](std::int32_t col) { return infos->IsAmpCol(col); }, infos->GetQtyColCount(),
          infos->GetFixedRowCount()};
}

// The window's grid: cells by row, and merge ids (equal non-zero ids of adjacent cells form
// one area).
struct TVPQSumLayout {
  std::int32_t Cols = 0, Rows = 0, FixedRows = 0;
  std::vector<std::vector<std::string>> Cells;
  std::vector<std::vector<std::int32_t>> MergeIds;
};
// groupSize is 5 with the amplitude shown, else 4.
TVPQSumLayout SumLayout(const TVPQSumEntries& entries, bool wholeColumns, bool roomMode,
                        std::int32_t groupSize);

class IVPQSumWindow {
 public:
  virtual ~IVPQSumWindow() = default;
  virtual void Fill(const TVPQSumLayout& layout) = 0;
  virtual void ShowAt(std::int32_t left, std::int32_t top) = 0;
};

class TCalcSumOfSelectedRowsClass {
 public:
  using TWindowFactory = std::function<std::unique_ptr<IVPQSumWindow>()>;

  // The element table passes no columns and wholeColumns true; the bill and norm tables their
  // columns and false. The grid's owner answers the cell texts.
  TCalcSumOfSelectedRowsClass(std::optional<TVPQSumColumns> columns, bool wholeColumns,
                              grids::TGridControlCore& grid, TWindowFactory windowFactory = {});
  ~TCalcSumOfSelectedRowsClass();

  // Recomputes the entries from the grid's selection and fills the window (made when needed).
  void SetSelection(bool showAmplitude, const std::string& entTypeName);
  void ShowAt(std::int32_t left, std::int32_t top);

  const TVPQSumEntries& Entries() const { return FEntries; }
  const std::vector<std::int32_t>& Selected() const { return FSelected; }
  bool RoomMode() const { return FRoomMode; }
  std::int32_t GroupSize() const { return FGroupSize; }
  IVPQSumWindow* Window() const { return FWindow.get(); }

 private:
  void CollectSelected();
  std::string CellText(std::int32_t col, std::int32_t row) const;
  // The sum over the selected shown rows from firstRow on; empty when every cell was empty.
  std::string SumOfColumn(std::int32_t col, std::int32_t firstRow) const;
  void SumWorkColumns(bool showAmplitude);
  void SumElementColumns();

  std::optional<TVPQSumColumns> FColumns;
  bool FWholeColumns;
  grids::TGridControlCore& FGrid;
  TWindowFactory FWindowFactory;
  std::unique_ptr<IVPQSumWindow> FWindow;
  TVPQSumEntries FEntries;
  std::vector<std::int32_t> FSelected;
  bool FRoomMode = false;
  std::int32_t FGroupSize = 5;
};

}  // namespace vpq
