#pragma once

// The quicksort that the comparison's lists share: the pivot is the item in the middle of
// the range, equal items keep no particular order. The scans stay inside the range also when
// a comparison is not consistent (one that answers 1 when it cannot read an item).

#include <cstddef>
#include <utility>
#include <vector>

namespace vpq {

class TORVASortList {
 public:
  // Sorts the first count items; compare(a, b) answers a negative, zero or positive number.
  template <class T, class TCompare>
  static void Sort(std::vector<T>& items, std::size_t count, TCompare compare) {
    if (count > 1) QuickSort(items, 0, static_cast<std::ptrdiff_t>(count) - 1, compare);
  }
  template <class T, class TCompare>
  static void Sort(std::vector<T>& items, TCompare compare) {
    Sort(items, items.size(), compare);
  }

 private:
  template <class T, class TCompare>
  static void QuickSort(std::vector<T>& items, std::ptrdiff_t lo, std::ptrdiff_t hi,
                        TCompare& compare) {
    std::ptrdiff_t i = lo;
    do {
      i = lo;
      std::ptrdiff_t j = hi;
      const T pivot = items[static_cast<std::size_t>((lo + hi) / 2)];
      do {
        while (i < hi && compare(items[static_cast<std::size_t>(i)], pivot) < 0) ++i;
        while (j > lo && compare(items[static_cast<std::size_t>(j)], pivot) > 0) --j;
        if (i <= j) {
          std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (lo < j) QuickSort(items, lo, j, compare);
      lo = i;
    } while (i < hi);
  }
};

}  // namespace vpq
