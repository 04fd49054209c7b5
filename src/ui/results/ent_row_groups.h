#pragma once

// The group behind a row of the element grid, handed to a visitor as its own type.

#include <cstdint>

#include "compare/results/element_provider.h"

namespace vpq::results {

// Calls visit(group) with the element-type, floor, element or drawn-element group of the
// row; false (and no call) for title and filter rows and rows outside the grid.
template <class F>
bool VisitRowGroup(const TVPQEntReportQtyGridProvider& provider, std::int32_t row, F&& visit) {
  void* object = const_cast<void*>(provider.GetRowObject(row));
  if (object == nullptr) return false;
  switch (provider.GetRowLevel(row)) {
    case TVPQGridLevel::glEntType:
      visit(*static_cast<TVPQEntTypeCompareReportQtys*>(object));
      return true;
    case TVPQGridLevel::glFloor:
      visit(*static_cast<TVPQFloorCompareReportQtys*>(object));
      return true;
    case TVPQGridLevel::glElement:
      visit(*static_cast<TVPQElementCompareReportQtys*>(object));
      return true;
    case TVPQGridLevel::glEDO:
      visit(*static_cast<TVPQEDOCompareReportQtys*>(object));
      return true;
    default:
      return false;
  }
}

}  // namespace vpq::results
