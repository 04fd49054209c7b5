#include "compare/ent_type_compare_dict.h"

#include <utility>

#include "base/exception.h"

namespace vpq {

namespace {

using TPair = std::pair<std::int32_t, std::int32_t>;

// Wall and parapet, beam and foundation beam, bedding, excavated, ditch and pit earth and
// their backfills.
constexpr TPair kFirstPairs[] = {{0, 69},  {69, 0},  {15, 47}, {47, 15}, {55, 55}, {40, 42},
                                 {41, 40}, {42, 40}, {43, 45}, {44, 43}, {45, 43}};
// Earth and backfill among themselves, column and tie column, eave, parapet and custom
// line, coping, tie beam and beam.
constexpr TPair kSecondPairs[] = {{55, 55}, {40, 41}, {41, 42}, {42, 41}, {43, 44}, {44, 45},
                                  {45, 44}, {25, 26}, {26, 25}, {64, 69}, {64, 72}, {69, 64},
                                  {69, 72}, {72, 69}, {72, 64}, {70, 18}, {15, 18}, {18, 70},
                                  {15, 70}, {18, 15}, {70, 15}};

}  // namespace

TVPQEntTypeCanCompareDict::TVPQEntTypeCanCompareDict()
    : FOrder(static_cast<std::size_t>(kTypeCount * kTypeCount), -1) {
  for (std::int32_t t = 0; t < kTypeCount; ++t)
    FOrder[static_cast<std::size_t>(t * kTypeCount + t)] = 0;
  std::int32_t rank = 0;
  const auto apply = [&](const auto& pairs) {
    for (const auto& [r, c] : pairs) {
      // A type paired with itself keeps 0 and spends no rank.
      if (r != c) FOrder[static_cast<std::size_t>(r * kTypeCount + c)] = ++rank;
    }
  };
  apply(kFirstPairs);
  apply(kSecondPairs);
}

std::int32_t TVPQEntTypeCanCompareDict::Order(std::int32_t row, std::int32_t column) const {
  if (row < 0 || row >= kTypeCount || column < 0 || column >= kTypeCount)
    throw base::Exception(kMsgEntTypeOutOfRange);
  return At(row, column);
}

}  // namespace vpq
