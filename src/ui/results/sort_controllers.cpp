/*
 * Reorders the result groups of the difference table and the summary in place, by the difference
 * or amplitude of one quantity or in their default order. PrepareQtySort comes first: it hands
 * each controller its parameters and active flag and returns the mode. SortElementTable or
 * SortSummaryTable then takes that mode, and Dispatch picks the controllers to run and the key
 * they use. Both keys end in the same two list routines, which choose the comparator and pass it
 * to the SortList overload that fits how the list holds its items.
 */
#include "ui/results/sort_controllers.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/str_utils.h"
#include "compare/sort_list.h"

namespace vpq::results {

namespace {

// Sorts a list with the comparison's shared quicksort (not stable: the comparators fall back
// to the default order, so equal keys still end in a fixed order).
template <class T, class Compare>
void SortList(std::vector<T*>& list, Compare compare) {
  TORVASortList::Sort(list, [&](T* a, T* b) { return compare(a, b); });
}

// An element's drawn-element groups are sorted as a list of their own, then put in that order.
template <class T, class Compare>
void SortList(TVPQChildList<T>& list, Compare compare) {
  // Sorting only permutes the pointers, so the copy back fills exactly the slots that were read.
  std::vector<T*> order(list.begin(), list.end());
  SortList(order, compare);
  std::copy(order.begin(), order.end(), list.begin());
}

// An owning list is sorted through its raw pointers, then put in that order.
template <class T, class Compare>
void SortList(std::vector<std::unique_ptr<T>>& list, Compare compare) {
  std::vector<T*> order;
  for (const auto& item : list) order.push_back(item.get());
  SortList(order, compare);
  // Maps each raw pointer to its original slot, so that ownership can be moved in sorted order.
  // With list [p, q, r] and order [r, p, q], slots 2, 0 and 1 are moved in turn. Each pointer must
  // occur once in order, because a slot is empty after its move.
  std::unordered_map<T*, std::size_t> at;
  for (std::size_t i = 0; i < list.size(); ++i) at[list[i].get()] = i;
  std::vector<std::unique_ptr<T>> old = std::move(list);
  list.clear();
  for (T* item : order) list.push_back(std::move(old[at[item]]));
}

}  // namespace

void TVPQQtyDiffSortController::SortElementLists(TVPQEntReportQtyGridProvider& provider,
                                                 bool byAmplitude) {
  auto* root = provider.GetEntTypeGroup();
  if (!root) return;
  // Without the active flag or without parameters, both comparators use the default order. This is
  // how an earlier sort is undone.
  const bool sorted = Active && SortParams;
  const std::string qtyName = SortParams ? SortParams->QtyName : std::string();
  const bool descending = SortParams && SortParams->Descending;
  auto elements = [&](const TVPQElementCompareReportQtys* a,
                      const TVPQElementCompareReportQtys* b) {
    if (!sorted) return CompareElementGroupsDefault(a, b);
    return byAmplitude ? CompareElementGroupsByAmp(a, b, qtyName, descending)
                       : CompareElementGroupsByDiff(a, b, qtyName, descending);
  };
  auto edos = [&](const TVPQEDOCompareReportQtys* a, const TVPQEDOCompareReportQtys* b) {
    if (!sorted) return CompareEDOGroupsDefault(a, b);
    return byAmplitude ? CompareEDOGroupsByAmp(a, b, qtyName, descending)
                       : CompareEDOGroupsByDiff(a, b, qtyName, descending);
  };
  // The two levels are independent: sorting an element's children does not change the element's
  // place within its floor.
  for (auto& floor : root->Children) {
    SortList(floor->Children, elements);
    for (auto& element : floor->Children) SortList(element->Children, edos);
  }
}

void TVPQQtyDiffSortController::SortTypeList(TVPQEntReportQtyGridSumDataProvider& provider,
                                             bool byAmplitude) {
  const bool sorted = Active && SortParams;
  const std::string qtyName = SortParams ? SortParams->QtyName : std::string();
  const bool descending = SortParams && SortParams->Descending;
  SortList(provider.Groups(),
           [&](const TVPQEntTypeCompareReportQtys* a, const TVPQEntTypeCompareReportQtys* b) {
             if (!sorted) return CompareEntTypeGroupsDefault(a, b);
             return byAmplitude ? CompareEntTypeGroupsByAmp(a, b, qtyName, descending)
                                : CompareEntTypeGroupsByDiff(a, b, qtyName, descending);
           });
}

void TVPQQtyDiffSortController::SortGroups(TVPQEntReportQtyGridProvider& provider) {
  SortElementLists(provider, false);
}

void TVPQQtyDiffSortController::SortGroupsByAmplitude(TVPQEntReportQtyGridProvider& provider,
                                                      bool doSort) {
  // With doSort false the list keeps its present order; it is not put back into the default one.
  if (doSort) SortElementLists(provider, true);
}

void TVPQQtyDiffSortController::SortTypeGroups(TVPQEntReportQtyGridSumDataProvider& provider) {
  SortTypeList(provider, false);
}

void TVPQQtyDiffSortController::SortTypeGroupsByAmplitude(
    TVPQEntReportQtyGridSumDataProvider& provider, bool doSort) {
  if (doSort) SortTypeList(provider, true);
}

template <class Run>
void TVPQQtySortControllers::Dispatch(std::int32_t mode, Run run) {
  // The first controller runs even when inactive, since its inactive state is what selects the
  // default comparators. If it were still active with parameters, this call would sort by
  // difference instead, so the flags must be up to date.
  if (mode == kSortNone) {
    if (!FEntries.empty()) run(*FEntries.front().second, false);
    return;
  }
  for (const auto& [name, controller] : FEntries)
    if (controller->Active) run(*controller, mode == kSortByAmp);
}

void TVPQQtySortControllers::SortElementTable(TVPQEntReportQtyGridProvider& provider,
                                              std::int32_t mode) {
  Dispatch(mode, [&](TVPQQtySortController& c, bool byAmplitude) {
    if (byAmplitude)
      c.SortGroupsByAmplitude(provider, true);
    else
      c.SortGroups(provider);
  });
}

void TVPQQtySortControllers::SortSummaryTable(TVPQEntReportQtyGridSumDataProvider& provider,
                                              std::int32_t mode) {
  Dispatch(mode, [&](TVPQQtySortController& c, bool byAmplitude) {
    if (byAmplitude)
      c.SortTypeGroupsByAmplitude(provider, true);
    else
      c.SortTypeGroups(provider);
  });
}

void RegisterQtySortControllers(TVPQQtySortControllers& list) {
  list.Add("QtyDiffSort", std::make_unique<TVPQQtyDiffSortController>(true));
  list.Add("QtyDiffAmpSort", std::make_unique<TVPQQtyDiffSortController>(false));
}

// The controllers keep pointers into params, which must therefore outlive their use. Active is
// copied, so a change to it takes effect only after another call.
std::int32_t PrepareQtySort(TVPQQtySortControllers& list, const TVPQSortParamsContainer& params) {
  auto prepare = [&](const char* name, const TVPQQtyDiffSortParams& p) {
    auto* controller = list.Find(name);
    // A name that is not registered counts as inactive, even if its parameters are active.
    if (!controller) return false;
    controller->SortParams = &p;
    controller->Active = p.Active;
    return p.Active;
  };
  // Both calls are made before the mode is chosen, so the second controller's flag is refreshed
  // even when the difference sort wins. With only AmpSort active the result is 1; with both active
  // it is 0.
  const bool byDiff = prepare("QtyDiffSort", params.DiffSort);
  const bool byAmp = prepare("QtyDiffAmpSort", params.AmpSort);
  return byDiff ? kSortByDiff : (byAmp ? kSortByAmp : kSortNone);
}

}  // namespace vpq::results
