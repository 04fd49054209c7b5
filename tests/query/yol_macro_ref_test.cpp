#include <gtest/gtest.h>

#include "query/yol_exception.h"
#include "query/yol_macro_ref.h"

namespace query {
namespace {

TEST(YOLMacroRef, SplitsNameConditionAndStatistic) {
  const struct {
    const char* Text;
    bool Macro;
    const char* Name;
    const char* Condition;
    int Aggregate;
  } cases[] = {
      {"Length[Floor = 1].Sum", true, "Length", "Floor = 1", 1},
      {" Beam.Length [ a[1] = 2 ]. distinctaverage ", true, "Beam.Length", "a[1] = 2", 11},
      {"X[c]", true, "X", "c", 0},
      {"X[c].Exist", true, "X", "c", 6},
      {"X[]", true, "X", "", 0},
      {"[c].Sum", false, "", "", 0},
      {"X[c]Sum", false, "", "", 0},
      {"X[c] .Sum", false, "", "", 0},
      {"X]c[", false, "", "", 0},
      {"X[c", false, "", "", 0},
      {"Length", false, "", "", 0},
  };
  for (const auto& c : cases) {
    std::string name;
    std::string condition;
    int aggregate = -1;
    ASSERT_EQ(SplitMacroRef(c.Text, name, condition, 1, aggregate), c.Macro) << c.Text;
    if (!c.Macro) continue;
    EXPECT_EQ(name, c.Name) << c.Text;
    EXPECT_EQ(condition, c.Condition) << c.Text;
    EXPECT_EQ(aggregate, c.Aggregate) << c.Text;
  }
}

TEST(YOLMacroRef, UnknownStatisticIsRaisedAtThePosition) {
  std::string name;
  std::string condition;
  int aggregate = 0;
  try {
    SplitMacroRef("X[c].Total", name, condition, 7, aggregate);
    FAIL() << "no exception";
  } catch (const EYOLException& e) {
    EXPECT_STREQ(e.what(), "非法的条件宏统计类型[Total]");
    EXPECT_EQ(e.Position(), 7);
  }
}

}  // namespace
}  // namespace query
