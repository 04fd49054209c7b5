/*
 * Checks the short texts that filter parameter objects build from their settings, and what Assign
 * carries from one object to another. The first test goes from an inactive filter to the defaults
 * of an active one, then through a table of settings, and ends with the container whose filters
 * are switched on one by one. The second copies between two filters of different kinds.
 */
#include <gtest/gtest.h>

#include "compare/results/filter_params.h"

namespace vpq::results {
namespace {

TEST(FilterParams, Descriptions) {
  TVPQQtyDiffFilterParams fresh;
  EXPECT_EQ(fresh.GetDescription(), "过滤");

  // Defaults of an active filter: difference mode, absolute, operator ">", value 0, the
  // class's own level.
  fresh.Active = true;
  EXPECT_EQ(fresh.GetDescription(), "|楼层| > 0");
  TVPQWorkQtyDiffFilterParams work;
  work.Active = true;
  EXPECT_EQ(work.GetDescription(), "|子目| > 0");

  struct Case {
    bool diffMode, absolute;
    std::uint8_t level, op;
    double value;
    const char* expected;
  };
  // Read as diffMode, absolute, level, op, value. The first row is an amplitude filter: level 1
  // gives 楼层, op 4 gives "<=", and 0.15 is shown as 15%. Bars surround the level only when
  // absolute is true, and a percent sign appears only when diffMode is false.
  const Case cases[] = {
      {false, false, 1, 4, 0.15, "楼层<= 15%"},
      {true, true, 1, 1, -3, "|楼层| < 3"},
      {true, false, 2, 3, 5, "构件>= 5"},
      {true, false, 3, 5, -2.5, "图元<> -2.5"},
      {false, true, 1, 0, 0.1, "|楼层| > 10%"},
      {true, false, 0, 2, 0, "子目= 0"},
  };
  for (const auto& c : cases) {
    TVPQQtyDiffFilterParams p;
    p.Active = true;
    p.DiffMode = c.diffMode;
    // Difference and amplitude settings live in separate fields, so the values must go into the
    // group that DiffMode selects.
    if (c.diffMode) {
      p.DiffLevel = c.level, p.DiffAbsolute = c.absolute, p.DiffOperator = c.op;
      p.DiffValue = c.value;
    } else {
      p.AmpLevel = c.level, p.AmpAbsolute = c.absolute, p.AmpOperator = c.op;
      p.AmpValue = c.value;
    }
    EXPECT_EQ(p.GetDescription(), c.expected);
  }

  TVPQFilterParamsContainer filters;
  EXPECT_FALSE(filters.IsAnyActive());
  EXPECT_EQ(filters.Reason->GetDescription(), "不过滤");
  EXPECT_EQ(filters.Mark->GetDescription(), "");
  EXPECT_EQ(filters.Room->GetDescription(), "过滤房间内装修类");
  filters.Reason->SetReasonText("属性");
  filters.Reason->Active = filters.Mark->Active = true;
  EXPECT_EQ(filters.Reason->GetDescription(), "属性");
  EXPECT_EQ(filters.Mark->GetDescription(), "按标记过滤");
  EXPECT_TRUE(filters.IsAnyActive());
}

TEST(FilterParams, AssignKeepsFilterKind) {
  TVPQQtyDiffFilterParams source;
  source.Active = true;
  source.QtyName = "体积";
  // Differs from the target's 1, so a copied kind would show.
  source.FilterKind = 2;
  source.DiffMode = false;
  source.AmpValue = 0.2;
  source.AmpOperator = 3;
  TVPQQtyDiffFilterParams target;
  target.FilterKind = 1;
  target.Assign(source);
  EXPECT_EQ(target.FilterKind, 1);
  // Equal texts cover the active flag, the mode, the operator and the value together.
  EXPECT_EQ(target.GetDescription(), source.GetDescription());
  EXPECT_EQ(target.QtyName, "体积");
}

}  // namespace
}  // namespace vpq::results
