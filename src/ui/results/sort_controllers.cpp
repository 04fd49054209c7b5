#include "ui/results/sort_controllers.h"

#include "base/str_utils.h"

namespace vpq::results {

namespace {

template <class T>
auto* Raw(const std::unique_ptr<T>& item) {
  return item.get();
}
template <class T>
T* Raw(T* item) {
  return item;
}

// The classic in-place quicksort (middle pivot, taken before any exchange). Not stable: the
// comparators fall back to the default order, so equal keys still end in a fixed order.
template <class List, class Compare>
void QuickSort(List& list, std::int32_t l, std::int32_t r, Compare compare) {
  std::int32_t i = l;
  do {
    i = l;
    std::int32_t j = r;
    const auto* pivot = Raw(list[static_cast<std::size_t>(static_cast<std::uint32_t>(l + r) >> 1)]);
    do {
      while (compare(Raw(list[static_cast<std::size_t>(i)]), pivot) < 0) ++i;
      while (compare(Raw(list[static_cast<std::size_t>(j)]), pivot) > 0) --j;
      if (i <= j) {
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSort(list, l, j, compare);
    l = i;
  } while (i < r);
}

template <class List, class Compare>
void QuickSort(List& list, Compare compare) {
  if (list.size() > 1) QuickSort(list, 0, static_cast<std::int32_t>(list.size()) - 1, compare);
}

}  // namespace

void TVPQQtyDiffSortController::SortElementLists(TVPQEntReportQtyGridProvider& provider,
                                                 bool byAmplitude) {
  auto* root = provider.GetEntTypeGroup();
  if (!root) return;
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
  for (auto& floor : root->Children) {
    QuickSort(floor->Children, elements);
    for (auto& element : floor->Children) QuickSort(element->Children, edos);
  }
}

void TVPQQtyDiffSortController::SortTypeList(TVPQEntReportQtyGridSumDataProvider& provider,
                                             bool byAmplitude) {
  const bool sorted = Active && SortParams;
  const std::string qtyName = SortParams ? SortParams->QtyName : std::string();
  const bool descending = SortParams && SortParams->Descending;
  QuickSort(provider.Groups(),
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
  if (doSort) SortElementLists(provider, true);
}

void TVPQQtyDiffSortController::SortTypeGroups(TVPQEntReportQtyGridSumDataProvider& provider) {
  SortTypeList(provider, false);
}

void TVPQQtyDiffSortController::SortTypeGroupsByAmplitude(
    TVPQEntReportQtyGridSumDataProvider& provider, bool doSort) {
  if (doSort) SortTypeList(provider, true);
}

void TVPQQtySortControllers::Add(const std::string& name,
                                 std::unique_ptr<TVPQQtySortController> controller) {
  FEntries.emplace_back(name, std::move(controller));
}

TVPQQtySortController* TVPQQtySortControllers::Find(const std::string& name) const {
  for (const auto& [entry, controller] : FEntries)
    if (base::SameText(entry, name)) return controller.get();
  return nullptr;
}

template <class Run>
void TVPQQtySortControllers::Dispatch(std::int32_t mode, Run run) {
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

std::int32_t PrepareQtySort(TVPQQtySortControllers& list, const TVPQSortParamsContainer& params) {
  auto prepare = [&](const char* name, const TVPQQtyDiffSortParams& p) {
    auto* controller = list.Find(name);
    if (!controller) return false;
    controller->SortParams = &p;
    controller->Active = p.Active;
    return p.Active;
  };
  const bool byDiff = prepare("QtyDiffSort", params.DiffSort);
  const bool byAmp = prepare("QtyDiffAmpSort", params.AmpSort);
  return byDiff ? kSortByDiff : (byAmp ? kSortByAmp : kSortNone);
}

}  // namespace vpq::results
