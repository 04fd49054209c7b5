#pragma once

// Lump-sum measure items: a measure item booked in the unit "项" is there or not, so its
// quantity counts 1 when positive and 0 otherwise, on every row that shows it.

#include <string_view>

namespace vpq {

inline constexpr char kLumpSumUnit[] = "项";

inline bool IsLumpSumItem(bool measureItem, std::string_view unit) {
  return measureItem && unit == kLumpSumUnit;
}

inline double LumpSumCount(double quantity) {
  return quantity > 0 ? 1 : 0;
}

}  // namespace vpq
