#pragma once

// Which element types may stand for an element of another type when the comparison looks
// for counterparts, and in which order of preference: wall and parapet, beam and foundation
// beam, the kinds of excavation and backfill, and so on.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "compare/sort_list.h"

namespace vpq {

inline constexpr char kMsgEntTypeOutOfRange[] = "构件类型编号超出范围";

class TVPQEntTypeCanCompareDict {
 public:
  // Element type ids run from 0 to 150.
  static constexpr std::int32_t kTypeCount = 151;

  TVPQEntTypeCanCompareDict();

  // The rank of type column as a counterpart of type row: 0 on the diagonal, -1 for none,
  // 1 and more for the listed pairs. Ids outside 0..150 raise kMsgEntTypeOutOfRange.
  std::int32_t Order(std::int32_t row, std::int32_t column) const;
  std::int32_t CurrentRow() const noexcept { return FCurrentRow; }

  // Sorts candidates for an element of type row by rank: types without a rank first, then
  // the same type, then the listed types in rank order. typeOf(candidate) gives a
  // candidate's type id; candidates whose type cannot be read (typeOf raises, or an id
  // outside the matrix) come last. A row outside 0..150 raises.
  template <class T, class TTypeOf>
  void SortEntTypes(std::int32_t row, std::vector<T>& list, TTypeOf typeOf) {
    Order(row, row);
    FCurrentRow = row;
    const auto rank = [&](const T& item) -> std::optional<std::int32_t> {
      try {
        const std::int32_t type = typeOf(item);
        if (type < 0 || type >= kTypeCount) return std::nullopt;
        return At(row, type);
      } catch (...) {
        return std::nullopt;
      }
    };
    TORVASortList::Sort(list, [&](const T& x, const T& y) {
      const auto rx = rank(x), ry = rank(y);
      // Unreadable candidates go last, so that the order stays well defined.
      if (!rx || !ry) return !rx && !ry ? 0 : (!rx ? 1 : -1);
      return *rx < *ry ? -1 : (*rx > *ry ? 1 : 0);
    });
  }

 private:
  std::int32_t At(std::int32_t row, std::int32_t column) const noexcept {
    return FOrder[static_cast<std::size_t>(row * kTypeCount + column)];
  }

  std::vector<std::int32_t> FOrder;
  // Written by sorts of floor pairs that run side by side.
  std::atomic<std::int32_t> FCurrentRow{0};
};

}  // namespace vpq
