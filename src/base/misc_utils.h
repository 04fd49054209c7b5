#pragma once

// Small helpers: a conditional value, membership of a text in a list, and the two sorts
// (a stable one with a comparison, and doubles ascending).

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Both values are evaluated; the condition picks one.
template <typename T>
T IIF(bool condition, T whenTrue, T whenFalse) {
  return condition ? whenTrue : whenFalse;
}
inline std::string IIF(bool condition, std::string_view whenTrue, std::string_view whenFalse) {
  return std::string(condition ? whenTrue : whenFalse);
}

// Whether text equals (case-sensitively) one of items[0..highIndex]; a highIndex past the end
// stops at the end.
bool InStringArray(std::string_view text, const std::vector<std::string>& items, int highIndex);

// Stable sort: items that compare equal keep their order. compare answers <0, 0 or >0.
template <typename T, typename TCompare>
void MergeSort(std::vector<T>& items, TCompare compare) {
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return compare(a, b) < 0; });
}

// Doubles in ascending order, in place.
void QuickSort(std::vector<double>& values);

}  // namespace base
