#pragma once

// Stand-ins for the result grids' providers and the comparison engine's relation objects
// that the compare data pool owns. They hold what the pool, the run entry and the resets
// walk (the item groups of the element difference tables and their summaries) and nothing
// of the grids themselves; the result and engine packages replace them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compare/compare_records.h"
#include "compare/report_qty_merger.h"

namespace zeb {
class IZEBModel;
}

namespace vpq {

// One report group: the quantities of one compared pair of drawn elements.
class TVPQEDOCompareReportQtys {
 public:
  explicit TVPQEDOCompareReportQtys(TVPQEDOCompareQtyRecordDynArray rows)
      : FRows(std::move(rows)) {}
  TVPQEDOCompareQtyRecordDynArray& Rows() { return FRows; }
  const TVPQEDOCompareQtyRecordDynArray& Rows() const { return FRows; }

 private:
  TVPQEDOCompareQtyRecordDynArray FRows;
};

// The item groups of an element difference table, from the element type down to the drawn
// elements.
struct TVPQEDOItemGroup {
  std::vector<TVPQEDOCompareQtyRecord> Rows;
};
struct TVPQEntItemGroup {
  std::vector<TVPQElementCompareQtyRecord> Rows;
  std::vector<TVPQEDOItemGroup> EDOGroups;
};
struct TVPQFloorItemGroup {
  std::vector<TVPQFloorCompareQtyRecord> Rows;
  std::vector<TVPQEntItemGroup> EntGroups;
};
struct TVPQEntTypeItemGroup {
  std::vector<TVPQEntTypeCompareQtyRecord> Rows;
  std::vector<TVPQFloorItemGroup> FloorGroups;
};

// Stand-in of the element grid provider of one kind (bill or norm rows).
class TVPQEntReportQtyGridProvider {
 public:
  TVPQEntReportQtyGridProvider(bool isBill, const zeb::IZEBModel& model)
      : FIsBill(isBill), FMerger(model) {}
  bool IsBill() const { return FIsBill; }
  std::vector<TVPQEntTypeItemGroup>& ItemGroups() { return FGroups; }
  void ClearItemGroups() { FGroups.clear(); }
  // The base-quantity dictionary of the provider's rows.
  const TVPQReportQtyMerger& Merger() const { return FMerger; }

 private:
  bool FIsBill;
  std::vector<TVPQEntTypeItemGroup> FGroups;
  TVPQReportQtyMerger FMerger;
};

}  // namespace vpq
