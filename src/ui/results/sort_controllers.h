#pragma once
// Sorting of the element difference table and the element-type summary by the difference or
// amplitude of one quantity, through a named list of sort controllers. A controller reorders
// the group lists in place; the table rebuilds its rows from them afterwards. An inactive
// controller puts the lists back into their default order.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compare/results/element_provider.h"
#include "compare/results/filter_params.h"
#include "compare/results/sum_provider.h"
#include "ui/results/named_list.h"

namespace vpq::results {

// Sort modes handed to the list.
enum : std::int32_t { kSortByDiff = 0, kSortByAmp = 1, kSortNone = 2 };

class TVPQQtySortController {
 public:
  virtual ~TVPQQtySortController() = default;
  bool Active = false;
  // The frame's sort parameters (not owned): the quantity name and the direction.
  const TVPQQtyDiffSortParams* SortParams = nullptr;
  const TVPQQtyDiffSortParams* GetSortParams() const { return SortParams; }

  virtual void SortGroups(TVPQEntReportQtyGridProvider&) {}
  virtual void SortGroupsByAmplitude(TVPQEntReportQtyGridProvider&, bool /*doSort*/) {}
  virtual void SortTypeGroups(TVPQEntReportQtyGridSumDataProvider&) {}
  virtual void SortTypeGroupsByAmplitude(TVPQEntReportQtyGridSumDataProvider&, bool /*doSort*/) {}
};

// Element table: the element groups of every floor, then the drawn-element groups of every
// element (floors keep their order). Summary: its element-type groups.
class TVPQQtyDiffSortController : public TVPQQtySortController {
 public:
  // True for the controller registered as "QtyDiffSort", false for "QtyDiffAmpSort".
  explicit TVPQQtyDiffSortController(bool kind) : Kind(kind) {}
  bool Kind;

  void SortGroups(TVPQEntReportQtyGridProvider& provider) override;
  void SortGroupsByAmplitude(TVPQEntReportQtyGridProvider& provider, bool doSort) override;
  void SortTypeGroups(TVPQEntReportQtyGridSumDataProvider& provider) override;
  void SortTypeGroupsByAmplitude(TVPQEntReportQtyGridSumDataProvider& provider,
                                 bool doSort) override;

 private:
  void SortElementLists(TVPQEntReportQtyGridProvider& provider, bool byAmplitude);
  void SortTypeList(TVPQEntReportQtyGridSumDataProvider& provider, bool byAmplitude);
};

class TVPQQtySortControllers : public TVPQNamedList<TVPQQtySortController> {
 public:
  // kSortByDiff / kSortByAmp: every active controller sorts; kSortNone: the first controller
  // sorts by difference whatever its state, which restores the default order.
  void SortElementTable(TVPQEntReportQtyGridProvider& provider, std::int32_t mode);
  void SortSummaryTable(TVPQEntReportQtyGridSumDataProvider& provider, std::int32_t mode);

 private:
  template <class Run>
  void Dispatch(std::int32_t mode, Run run);
};

// The list of a difference table: "QtyDiffSort" and "QtyDiffAmpSort".
void RegisterQtySortControllers(TVPQQtySortControllers& list);
// The mode for the list: 0 while the difference sort is active, else 1 while the amplitude
// sort is, else 2. Also hands each controller its parameters and active flag.
std::int32_t PrepareQtySort(TVPQQtySortControllers& list, const TVPQSortParamsContainer& params);

}  // namespace vpq::results
