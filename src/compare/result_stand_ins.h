#pragma once

// Stand-in for the summary provider that the compare data pool owns: it holds what the pool
// and the resets walk and nothing of the grid itself.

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

// Stand-in of the summary provider of one kind: per group its first row and its rows.
class TVPQEntReportQtyGridSumDataProvider {
 public:
  struct TGroup {
    TVPQEntTypeCompareQtyRecord First;
    std::vector<TVPQEntTypeCompareQtyRecord> Rows;
  };
  explicit TVPQEntReportQtyGridSumDataProvider(bool isBill) : FIsBill(isBill) {}
  bool IsBill() const { return FIsBill; }
  std::vector<TGroup>& Groups() { return FGroups; }

 private:
  bool FIsBill;
  std::vector<TGroup> FGroups;
};

}  // namespace vpq
