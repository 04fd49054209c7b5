#pragma once

// The bind data of the bill and norm tables: flattens the visible records of the pool's
// trees into the table's ordered rows (optionally sorted by difference or amplitude) and
// finds rows again by row key and mark key; and the row expansion, which opens and closes
// the grid's tree rows by level. Entry i of Rows is shown in grid row FixedRows + i.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/results/bill_norm_rows.h"

namespace grids {
class IGridControl;
}

namespace vpq {

enum class TVPQWorkSortKind : std::int32_t { wsDifference = 0, wsAmplitude = 1 };
enum class TVPQSortOrder : std::int32_t { soAscending = 0, soDescending = 1 };

template <bool Bill>
class TVPQWorkBindData {
 public:
  using TRow = TVPQWorkQtyRowData<Bill>;
  // Keys point into the pool's records, which outlive the rows.
  using TRowsByKey = std::unordered_map<std::string_view, TRow*>;

  TVPQWorkBindData(TVPQCompareDataPool& pool, const TVPQWorkRowFlags& flags)
      : FPool(pool), FFlags(flags) {}

  // Rows of the visible records: items (sorted when asked), their two input-method groups
  // when they hold floors, floors in stored order, elements and drawn elements (sorted when
  // asked). Rows of an earlier build are freed.
  void Rebuild(bool sorted, TVPQWorkSortKind kind, TVPQSortOrder order);
  // Every item, shown or not, whose code (mode smItemCode) or name matches: equal ignoring
  // case, or, unless wholeWord, containing text (case-sensitive). Hits: code and name.
  void FindItems(const std::string& text, TVPQSearchMode mode, bool wholeWord,
                 std::vector<std::string>& keys, TVPQFoundRows& hits);
  // Every element of every item (drawing input first), shown or not, whose name of that side
  // matches: equal ignoring case, or, unless wholeWord, containing text ignoring case. Hits:
  // the floor's name of that side (for a floor pair naming several floors, the element's
  // own floor from the "[...]" in its name) and the element's name.
  void FindElements(const std::string& text, bool sideA, bool wholeWord,
                    std::vector<std::string>& keys, TVPQFoundRows& hits);

  // Row references last until the next Rebuild.
  const std::vector<TRow>& Rows() const { return FRows; }
  // The first row built with each key. The records keep one key, which is their row key
  // and their mark key alike, so both lookups are one map.
  const TRowsByKey& RowsByKey() const { return FRowsByKey; }
  const TRowsByKey& RowsByMarkKey() const { return FRowsByKey; }
  std::vector<TVPQGridLevel> Levels() const;
  bool Sorted() const { return FSorted; }
  TVPQWorkSortKind SortKind() const { return FSortKind; }
  TVPQSortOrder SortOrder() const { return FSortOrder; }

 private:
  template <class R>
  void Append(const R& record, TVPQGridLevel level, const void* item);
  // The records themselves, or when sorting, sorted is filled and returned.
  template <class R>
  const std::vector<R*>& Ordered(const std::vector<R*>& records, std::vector<R*>& sorted) const;

  TVPQCompareDataPool& FPool;
  const TVPQWorkRowFlags& FFlags;
  std::vector<TRow> FRows;
  TRowsByKey FRowsByKey;
  bool FSorted = false;
  TVPQWorkSortKind FSortKind = TVPQWorkSortKind::wsDifference;
  TVPQSortOrder FSortOrder = TVPQSortOrder::soAscending;
};

using TVPQBillBindData = TVPQWorkBindData<true>;
using TVPQNormBindData = TVPQWorkBindData<false>;

// -1, 0 or 1 as the first row's difference (or amplitude) sorts before, with or after the
// second's; values within 1e-5 are equal; descending turns the sign.
int CompareWorkQty(double audited1, double submitted1, double audited2, double submitted2,
                   TVPQWorkSortKind kind, TVPQSortOrder order);

// Opens and closes the tree rows of a bill or norm grid. Levels is the bind data's row
// levels, assigned before each operation.
class TVPQRowExpand {
 public:
  TVPQRowExpand(grids::IGridControl& grid, bool isBill) : FGrid(grid), FIsBill(isBill) {}

  std::vector<TVPQGridLevel> Levels;

  // Opens the row and every ancestor row.
  void ExpandRow(std::int32_t row);
  // Opens every data row whose level index is below depth and closes the others; the first
  // selected row becomes the top row.
  void ExpandToLevel(std::int32_t depth);
  // 0 items only, 1 down to floors, 2 down to elements, 3 down to drawn elements.
  void ExpandTo(std::int32_t command);

  // Item 0, input method 1, floor 2, element 3, drawn element 4, else -1.
  static std::int32_t LevelIndex(TVPQGridLevel level);

 private:
  TVPQGridLevel LevelOfRow(std::int32_t row) const;

  grids::IGridControl& FGrid;
  bool FIsBill;
};

extern template class TVPQWorkBindData<true>;
extern template class TVPQWorkBindData<false>;

}  // namespace vpq
