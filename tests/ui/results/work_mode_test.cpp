// The 做法 tab's rules without widgets: which layout a side gets, the filters that pick one
// element's items, and the matching that decides what is painted.

#include "ui/results/work_mode.h"

#include <gtest/gtest.h>

namespace vpq {
namespace {

TEST(WorkModeLayout, FollowsWorkModeAndRules) {
  struct TCase {
    int WorkMode;
    const char* Bill;
    const char* Norm;
    const char* File;  // nullptr: unbound
    std::size_t Tables;
    int Kind;
  };
  const TCase cases[] = {
      {0, "11", "12", "Config\\workConfig\\QtyModeBQNormConfig.GSF", 3, 0},
      {0, "", "12", "Config\\workConfig\\QtyModeNormConfig.GSF", 2, 1},
      {0, "0", "12", "Config\\workConfig\\QtyModeNormConfig.GSF", 2, 1},
      {1, "11", "", "Config\\workConfig\\WorkModeBQNormConfig.GSF", 2, 0},
      {1, "", "12", "Config\\workConfig\\WorkModeNormConfig.GSF", 1, 1},
      {1, "", "", nullptr, 0, 0},
      {2, "11", "12", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.WorkMode) + "/" + c.Bill + "/" + c.Norm);
    const auto layout = VPQWorkMode::ChooseLayout(c.WorkMode, c.Bill, c.Norm);
    ASSERT_EQ(layout.has_value(), c.File != nullptr);
    if (!layout) continue;
    EXPECT_EQ(layout->File, c.File);
    EXPECT_EQ(layout->Tables.size(), c.Tables);
    EXPECT_EQ(layout->Kind, c.Kind);
  }
  // Each table gets its filter: the work quantities by element, their items through them.
  using TFilters = std::vector<std::string>;
  EXPECT_EQ(VPQWorkMode::ItemFilters(0, 0, 7),
            (TFilters{"(ElementID = 7)", "(~ElementWorkQtyID.ElementID = 7)",
                      "(~ElementWorkQtyID.ElementID = 7)"}));
  EXPECT_EQ(VPQWorkMode::ItemFilters(0, 1, -1),
            (TFilters{"(ElementID = -1)", "(~ElementWorkQtyID.ElementID = -1)"}));
  EXPECT_EQ(VPQWorkMode::ItemFilters(1, 0, 3), (TFilters{"(ElementID = 3)", "(ElementID = 3)"}));
  EXPECT_EQ(VPQWorkMode::ItemFilters(1, 1, 3), (TFilters{"(ElementID = 3)"}));
}

TEST(WorkModeLayout, ACompositeShowsItsFirstChildUnit) {
  using TEntries = std::vector<TVPQWorkEntry>;
  // A strip foundation (composite) with two units: the first unit.
  EXPECT_EQ(VPQWorkMode::DefaultEntry(
                TEntries{{10, -1, true, false}, {11, -1, false, true}, {12, -1, false, true}}),
            1);
  // Without units the composite itself, not the next element of the list.
  EXPECT_EQ(VPQWorkMode::DefaultEntry(TEntries{{10, -1, true, false}, {20, -1, false, false}}), 0);
  EXPECT_EQ(VPQWorkMode::DefaultEntry(TEntries{{20, -1, false, false}, {21, -1, false, false}}), 0);
  EXPECT_EQ(VPQWorkMode::DefaultEntry(TEntries{}), -1);
}

TEST(WorkModeLayout, FinishEntriesAndCompositeTypes) {
  const auto entry = VPQWorkMode::ParseFinishEntry("地面^$1;42");
  EXPECT_EQ(entry.Name, "地面1");
  EXPECT_EQ(entry.ElementID, 42);
  EXPECT_EQ(VPQWorkMode::ParseFinishEntry("无编号").ElementID, -1);
  for (int type : {1, 43, 44, 45, 51, 52, 53, 80}) EXPECT_TRUE(VPQWorkMode::IsComposite(type));
  for (int type : {0, 15, 50, 81}) EXPECT_FALSE(VPQWorkMode::IsComposite(type));
}

TVPQWorkRow Bill(const char* code, const char* expr, const char* description = "梁") {
  return {true,
          {{"Code", code},
           {"Description", description},
           {"QtyExpr", expr},
           {"TradeID", "1"},
           {"MeasureItem", "False"}}};
}
TVPQWorkRow Norm(const char* code) {
  return {true, {{"_Code", code}, {"Description", "定额"}, {"NormItemType", "0"}}};
}
const TVPQWorkRow kTitle{};
const TVPQWorkRow kWorkQty{true, {{"QtyExpr", "TJ"}}};

TEST(WorkMatch, OneSidedRowsAndDifferingCellsArePainted) {
  // A: work quantity, own bill item, its norm item, the formwork item only A has.
  const std::vector<TVPQWorkRow> a{kTitle, kWorkQty, Bill("010503002001", "TJ"), Norm("5-1"),
                                   Bill("011702006001", "CD*1.2")};
  // B: the own bill item with another expression (code in another case), its norm item,
  // B's formwork item.
  const std::vector<TVPQWorkRow> b{kTitle, Bill("010503002001", "TJ*1"), Norm("5-1"),
                                   Bill("011702006002", "CD*1.2")};
  TVPQWorkMatch match;
  match.Compare(0, 0, a, b);
  // The one-sided items are whole rows; the rows apart are never painted.
  EXPECT_TRUE(match.Painted(true, 4, ""));
  EXPECT_TRUE(match.Painted(false, 3, "Code"));
  for (int row : {1, 3}) EXPECT_FALSE(match.Painted(true, row, "QtyExpr"));
  EXPECT_FALSE(match.Painted(false, 2, "_Code"));
  // The matched pair: only its expression cell, on both sides.
  EXPECT_TRUE(match.Painted(true, 2, "QtyExpr"));
  EXPECT_TRUE(match.Painted(false, 1, "QtyExpr"));
  for (const char* field : {"Code", "Description", "TradeID", "MeasureItem"}) {
    EXPECT_FALSE(match.Painted(true, 2, field)) << field;
    EXPECT_FALSE(match.Painted(false, 1, field)) << field;
  }
  EXPECT_EQ(match.DiffCells(true), (std::set<std::string>{"2,QtyExpr"}));
  EXPECT_FALSE(match.Painted(true, 0, ""));
}

TEST(WorkMatch, CaseAsideEqualAndKindsApartPaintNothing) {
  const std::vector<TVPQWorkRow> a{kTitle, Bill("010503002001", "tj", "矩形梁")};
  const std::vector<TVPQWorkRow> b{kTitle, Bill("010503002001", "TJ", "矩形梁")};
  TVPQWorkMatch match;
  match.Compare(0, 0, a, b);
  EXPECT_TRUE(match.DiffCells(true).empty());
  EXPECT_FALSE(match.Painted(true, 1, "QtyExpr"));
  // A bill-rule side against a norm-only side: nothing is marked.
  match.Compare(0, 1, a, {kTitle, Norm("5-1")});
  EXPECT_FALSE(match.Painted(true, 1, "Code"));
  EXPECT_FALSE(match.Painted(false, 1, "_Code"));
  // Norm-only on both sides: matched by _Code.
  match.Compare(1, 1, {kTitle, Norm("5-1"), Norm("5-2")}, {kTitle, Norm("5-1")});
  EXPECT_FALSE(match.Painted(true, 1, "_Code"));
  EXPECT_TRUE(match.Painted(true, 2, "_Code"));
  // One side empty: the other side's items have no counterpart.
  match.Compare(0, 0, {kTitle}, b);
  EXPECT_TRUE(match.Painted(false, 1, "Code"));
}

TEST(WorkMatch, EachSubmittedItemPairsOnce) {
  // Two A items of one code: the second finds no B item left and stays one-sided.
  const std::vector<TVPQWorkRow> a{kTitle, Bill("X", "1"), Bill("x", "1")};
  const std::vector<TVPQWorkRow> b{kTitle, Bill("X", "1")};
  TVPQWorkMatch match;
  match.Compare(0, 0, a, b);
  EXPECT_FALSE(match.Painted(true, 1, "Code"));
  EXPECT_TRUE(match.Painted(true, 2, "Code"));
  EXPECT_FALSE(match.Painted(false, 1, "Code"));
}

}  // namespace
}  // namespace vpq
