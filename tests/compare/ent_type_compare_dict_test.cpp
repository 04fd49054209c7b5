/*
 * Checks how pairs of element types are ranked and how candidates are sorted by their rank in one
 * row. A pair is directed: (0, 69) ranks 1 but (69, 0) ranks 2. In the cases tried, a type against
 * itself gives 0 and an unlisted pair -1.
 */
#include "compare/ent_type_compare_dict.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/exception.h"

namespace vpq {
namespace {

TEST(EntTypeCanCompareDict, RanksOfTheListedPairs) {
  const TVPQEntTypeCanCompareDict dict;
  struct TCase {
    std::int32_t Row, Column, Rank;
  };
  const TCase cases[] = {
      {0, 69, 1},   {69, 0, 2},   {15, 47, 3},  {47, 15, 4},   {40, 42, 5},  {45, 43, 10},
      {40, 41, 11}, {25, 26, 17}, {64, 69, 19}, {69, 72, 22},  {70, 15, 30}, {69, 69, 0},
      {55, 55, 0},  {0, 25, -1},  {26, 64, -1}, {150, 150, 0}, {150, 0, -1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(dict.Order(c.Row, c.Column), c.Rank) << c.Row << "," << c.Column;
  // Thirty ranks in all, each once.
  std::vector<int> seen(31, 0);
  for (std::int32_t r = 0; r < TVPQEntTypeCanCompareDict::kTypeCount; ++r)
    for (std::int32_t c = 0; c < TVPQEntTypeCanCompareDict::kTypeCount; ++c)
      if (dict.Order(r, c) > 0) ++seen.at(static_cast<std::size_t>(dict.Order(r, c)));
  // A missing rank leaves its slot at 0 and a repeated one raises it to 2, so both spoil the
  // count; a rank above 30 makes at() throw.
  EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), 30);
  EXPECT_THROW(dict.Order(151, 0), base::Exception);
  EXPECT_THROW(dict.Order(0, -1), base::Exception);
}

TEST(EntTypeCanCompareDict, SortsCandidatesByRank) {
  TVPQEntTypeCanCompareDict dict;
  const auto typeOf = [](std::int32_t type) { return type; };
  std::vector<std::int32_t> candidates = {72, 0, 64};
  dict.SortEntTypes(69, candidates, typeOf);
  EXPECT_EQ(candidates, (std::vector<std::int32_t>{0, 64, 72}));
  EXPECT_EQ(dict.CurrentRow(), 69);
  candidates = {72, 69, 0, 25, 64, 69};
  dict.SortEntTypes(69, candidates, typeOf);
  // 25 comes ahead of the two 69s, whose rank in row 69 is 0, so a low rank sorts first even when
  // it is no listed pair.
  EXPECT_EQ(candidates, (std::vector<std::int32_t>{25, 69, 69, 0, 64, 72}));

  // Candidates whose type cannot be read come last.
  candidates = {-7, 64, 500, 0, 72};
  dict.SortEntTypes(69, candidates, [](std::int32_t type) {
    if (type == -7) throw std::runtime_error("no type");
    return type;
  });
  // Both -7, whose callback throws, and 500, which is outside the table, go last; their order
  // between themselves is left open.
  EXPECT_EQ(std::vector<std::int32_t>(candidates.begin(), candidates.begin() + 3),
            (std::vector<std::int32_t>{0, 64, 72}));
  EXPECT_THROW(dict.SortEntTypes(151, candidates, typeOf), base::Exception);
}

}  // namespace
}  // namespace vpq
