/*
 * Exercises the state object behind the quantity comparison view without any real windows. Plain
 * tables of cases check how a bid mode selects the tabs and how the upper tab, sum type and lower
 * tab together select a toolbar layout. Recording detail tabs, registered by raw pointer, then
 * show where a selected row is delivered, and the last test follows the two pane heights through
 * maximising and restoring.
 */
#include "ui/results/qty_compare_module.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vpq {
namespace {

// A detail tab that keeps what it was given.
struct TDetail : IVPQRowDetailIntf {
  std::vector<TVPQGridLevel> Rows;
  std::vector<bool> NewRows;
  std::string TextA;
  // Runs inside RowChanged after the row is recorded, so a test can re-enter the state or throw in
  // mid-delivery.
  std::function<void()> During;
  void RowChanged(TVPQGridLevel level, TVPQTableKind, TVPQQtyKind, const TVPQKeyReader&,
                  std::int32_t, bool newRow) override {
    Rows.push_back(level);
    NewRows.push_back(newRow);
    if (During) During();
  }
  void SetSelectionTexts(const std::string& a, const std::string&) override { TextA = a; }
  void SetMaximized(bool) override {}
};

TEST(QtyCompareModule, BidModesChooseTheTablesAndTheQuantitySwitch) {
  struct {
    int BidMode;
    bool Norm, Bill, Switch;
    // 0 goes with the bill tab alone and 1 with the norm tab alone; -1 is expected wherever the
    // switch is visible.
    int Index;
  } const cases[] = {{1, false, true, false, 0},
                     {2, true, false, false, 1},
                     {3, false, true, true, -1},
                     {4, false, true, true, -1},
                     {5, false, true, true, -1}};
  for (const auto& c : cases) {
    const auto tabs = ModuleTabsOfBidMode(c.BidMode);
    EXPECT_EQ(tabs.NormTab, c.Norm) << c.BidMode;
    EXPECT_EQ(tabs.BillTab, c.Bill) << c.BidMode;
    EXPECT_EQ(tabs.BillOrNormVisible, c.Switch) << c.BidMode;
    EXPECT_EQ(tabs.BillOrNormIndex, c.Index) << c.BidMode;
  }
}

TEST(QtyCompareModule, ToolbarLayoutsFollowTheViewShown) {
  TVPQQtyCompareModuleState state;
  struct {
    TVPQUpperTab Upper;
    TVPQSumType Sum;
    TVPQLowerTab Lower;
    int Layout;
    bool Table;
  } const cases[] = {
      {TVPQUpperTab::utElement, TVPQSumType::stSummary, TVPQLowerTab::ltProp, 140, false},
      {TVPQUpperTab::utElement, TVPQSumType::stDetail, TVPQLowerTab::ltMap, 141, true},
      {TVPQUpperTab::utElement, TVPQSumType::stDetail, TVPQLowerTab::ltProp, 142, true},
      {TVPQUpperTab::utBill, TVPQSumType::stSummary, TVPQLowerTab::ltMap, 141, true},
      {TVPQUpperTab::utNorm, TVPQSumType::stSummary, TVPQLowerTab::ltWork, 142, true}};
  // One state serves all cases, so each sets all three fields. The summary sum type removes the
  // table only under utElement: utBill with stSummary still expects layout 141.
  for (const auto& c : cases) {
    state.UpperTab = c.Upper;
    state.SumType = c.Sum;
    state.LowerTab = c.Lower;
    EXPECT_EQ(state.GetToolbarModuleID(), c.Layout);
    EXPECT_EQ(state.HasCurrentTable(), c.Table);
  }
}

TEST(QtyCompareModule, ARowReachesOnlyTheShownTabAndReentryIsIgnored) {
  TVPQQtyCompareModuleState state;
  TDetail map, prop;
  state.RegisterDetail(TVPQLowerTab::ltMap, &map);
  state.RegisterDetail(TVPQLowerTab::ltProp, &prop);
  state.RegisterDetail(TVPQLowerTab::ltMap, &prop);  // the first stays
  state.LowerTab = TVPQLowerTab::ltProp;
  state.SelectionTextA = "[数量: 2]";
  TVPQLastRow row;
  row.Level = TVPQGridLevel::glFloor;
  row.NewRow = true;
  // The hook stays set during the nested call, so without the re-entry guard this would recurse
  // endlessly.
  prop.During = [&] {
    TVPQLastRow inner;
    inner.Level = TVPQGridLevel::glEDO;
    state.RowChanged(inner);
  };
  state.RowChanged(row);
  EXPECT_TRUE(map.Rows.empty());
  EXPECT_EQ(prop.Rows, std::vector<TVPQGridLevel>{TVPQGridLevel::glFloor});
  EXPECT_EQ(prop.TextA, "[数量: 2]");
  EXPECT_EQ(state.LastRow().Level, TVPQGridLevel::glFloor);

  // A failing view still lets the next row through; coming back resends the last row.
  prop.During = [] { throw std::runtime_error("view failed"); };
  EXPECT_THROW(state.RowChanged(row), std::runtime_error);
  // The flag must clear on the exception path too, or every later row would be dropped as
  // re-entry.
  EXPECT_FALSE(state.RowChanging());
  prop.During = nullptr;
  state.LowerTab = TVPQLowerTab::ltMap;
  // Assigning LowerTab sends nothing by itself; the map's single row comes from this call.
  state.ResendLastRow();
  EXPECT_EQ(map.Rows, std::vector<TVPQGridLevel>{TVPQGridLevel::glFloor});
}

TEST(QtyCompareModule, MaximisingLeavesFivePixelsAndRestoringHalvesTheSum) {
  TVPQQtyCompareModuleState state;
  EXPECT_EQ(state.Maximize(0, 300, 201), (std::array<int, 2>{496, 5}));
  EXPECT_TRUE(state.UpperMaximized);
  EXPECT_EQ(state.Maximize(1, 496, 5), (std::array<int, 2>{5, 496}));
  EXPECT_TRUE(state.LowerMaximized);
  EXPECT_FALSE(state.UpperMaximized);
  // 5 + 496 = 501, and integer halving gives 250 each, dropping the odd pixel.
  EXPECT_EQ(state.Maximize(2, 5, 496), (std::array<int, 2>{250, 250}));
  EXPECT_FALSE(state.LowerMaximized);
}

}  // namespace
}  // namespace vpq
