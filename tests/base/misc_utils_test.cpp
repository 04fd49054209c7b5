/*
 * Covers small helpers for choosing, searching and sorting, and the regular expression wrapper.
 * The wrapper carries state: Exec starts a search, ExecNext goes on from the last match, and the
 * match queries describe whichever match came last.
 */
#include "base/misc_utils.h"

#include <gtest/gtest.h>

#include "base/reg_expr.h"

namespace base {
namespace {

TEST(MiscUtils, ConditionalMembershipAndSorts) {
  EXPECT_EQ(IIF(true, 1, 2), 1);
  EXPECT_EQ(IIF(false, "是", "否"), "否");
  const std::vector<std::string> items{"柱", "梁", "板"};
  EXPECT_TRUE(InStringArray("梁", items, 2));
  EXPECT_FALSE(InStringArray("板", items, 1));  // beyond the highest index given
  // A highest index past the end is cut to the last item, while -1 below leaves nothing to search.
  EXPECT_TRUE(InStringArray("板", items, 10));
  EXPECT_FALSE(InStringArray("墙", items, -1));

  // Equal keys keep their order.
  std::vector<std::pair<int, char>> pairs{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
  // The comparison returns a negative, zero or positive difference, not a less-than flag.
  MergeSort(pairs, [](const auto& x, const auto& y) { return x.first - y.first; });
  EXPECT_EQ(pairs, (std::vector<std::pair<int, char>>{{1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}}));
  std::vector<double> values{3.5, -1, 2, 0};
  QuickSort(values);
  EXPECT_EQ(values, (std::vector<double>{-1, 0, 2, 3.5}));
}

TEST(RegExpr, MatchesGroupsPositionsAndReplace) {
  TRegExpr re("(sum|count)\\((\\w+)\\)");
  re.SetModifierI(true);
  ASSERT_TRUE(re.Exec("a+SUM(Qty)*count(x)"));
  EXPECT_EQ(re.Match(0), "SUM(Qty)");
  EXPECT_EQ(re.Match(2), "Qty");
  EXPECT_EQ(re.MatchPos(0), 3);  // counted from 1
  EXPECT_EQ(re.MatchLen(0), 8);
  EXPECT_EQ(re.SubExprMatchCount(), 2);
  ASSERT_TRUE(re.ExecNext());
  EXPECT_EQ(re.Match(1), "count");
  EXPECT_EQ(re.MatchPos(0), 12);
  EXPECT_FALSE(re.ExecNext());
  // The modifier set above still holds, so Count matches too, and $1 brings back its spelling from
  // the text.
  EXPECT_EQ(re.Replace("sum(a)+Count(b)", "$1[$2]"), "sum[a]+Count[b]");
  // Empty matches move on instead of repeating.
  TRegExpr empty("x*");
  ASSERT_TRUE(empty.Exec("ab"));
  EXPECT_TRUE(empty.ExecNext());
  EXPECT_EQ(empty.MatchPos(0), 2);
  // Construction stands outside the check: a broken pattern raises at Exec, not here.
  TRegExpr bad("(unclosed");
  EXPECT_THROW(bad.Exec("x"), ERegExpr);
}

}  // namespace
}  // namespace base
