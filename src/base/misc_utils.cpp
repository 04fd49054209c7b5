/*
 * Searches the front of a text list and sorts doubles with the standard library.
 */
#include "base/misc_utils.h"

namespace base {

bool InStringArray(std::string_view text, const std::vector<std::string>& items, int highIndex) {
  // A negative highIndex or an empty list makes last negative, so nothing is compared.
  const int last = std::min(highIndex, static_cast<int>(items.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    if (items[static_cast<std::size_t>(i)] == text) return true;
  }
  return false;
}

void QuickSort(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
}

}  // namespace base
