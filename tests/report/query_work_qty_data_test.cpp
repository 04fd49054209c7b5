/*
 * Checks how quantities booked for drawn elements are gathered into bill and norm items. A test
 * makes elements with bills or norms, books amounts with Store under a drawn element's number, and
 * lists that same number through Drawn. Gathered then walks the list for one element type, and the
 * resulting items are compared. Elements drawn without a fourth argument stand on floor 1, which
 * counts twice, so expected amounts are mostly double the booked ones.
 */
#include "report/query_work_qty_data.h"

#include <gtest/gtest.h>

#include "report/work_qty_fixture.h"

namespace {

using lur::TQueryWorkQtyData;
using lur::TWorkQtyDrawnElement;
using QueryWorkQtyData = lur::test::TWorkQtyFixture;

TEST_F(QueryWorkQtyData, SumsTimesFloorCountWithOneDetailPerElement) {
  std::vector<TWorkQtyDrawnElement> list;
  const char* names[] = {"Q1", "Q2", "Q3"};
  const double quantities[] = {10, 20, 30};
  for (int i = 0; i < 3; ++i) {
    const auto element = Element(100 + i, names[i]);
    // All three elements carry bill 7 with the same code, so their rows must merge into one item
    // with three details.
    Store(true, 1 + i, Bill(element, 7, "010401"), quantities[i]);
    list.push_back(Drawn(1 + i, 0, element));
  }
  // Two drawn elements of one element: one detail holding their sum.
  Store(true, 4, 1, 5);
  list.push_back(Drawn(4, 0, 100));
  // Another element type in the list is ignored.
  Store(true, 5, Bill(Element(200, "Z1"), 8, "010402"), 99);
  // Type 25 differs from the type 0 gathered below, so the 99 booked for this element must not
  // reach the total.
  list.push_back(Drawn(5, 25, 200));

  auto data = Gathered(0, list);
  ASSERT_EQ(data.BQQtys()->Items.size(), 1u);
  const auto& item = data.BQQtys()->Items[0];
  EXPECT_EQ(item.SeqNo, 0);
  EXPECT_EQ(item.Code, "010401");
  EXPECT_EQ(item.Unit, "m3");
  EXPECT_EQ(item.EntType, 0);
  EXPECT_DOUBLE_EQ(item.Qty, 130);  // (10 + 20 + 30 + 5) x 2
  ASSERT_EQ(item.Details.size(), 3u);
  // Q1 has 10 from drawn element 1 and 5 from drawn element 4, so (10 + 5) x 2 = 30; the others
  // are 20 x 2 and 30 x 2.
  const double expected[] = {30, 40, 60};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(item.Details[i].Description, names[i]);
    EXPECT_DOUBLE_EQ(item.Details[i].Qty, expected[i]);
  }
  EXPECT_TRUE(data.NormQtys()->Items.empty());
}

TEST_F(QueryWorkQtyData, ALumpSumItemKeepsOneWithADetailOfOnePerElement) {
  std::vector<TWorkQtyDrawnElement> list;
  for (int i = 0; i < 3; ++i) {
    const auto element = Element(100 + i, "Q");
    // The last argument marks the bill as a lump sum, which clears Summing on the gathered item.
    Store(true, 1 + i, Bill(element, 7, "011707", "项", true), 1);
    list.push_back(Drawn(1 + i, 0, element));
  }
  auto data = Gathered(0, list);
  ASSERT_EQ(data.BQQtys()->Items.size(), 1u);
  const auto& item = data.BQQtys()->Items[0];
  EXPECT_FALSE(item.Summing);
  EXPECT_DOUBLE_EQ(item.Qty, 1);  // not 3, and not multiplied by the floor count
  ASSERT_EQ(item.Details.size(), 3u);
  for (const auto& detail : item.Details) EXPECT_DOUBLE_EQ(detail.Qty, 1);
}

TEST_F(QueryWorkQtyData, EmptyCodesRoundingAndNormsWithoutTheirBill) {
  const auto element = Element(100, "Q1");
  const auto coded = Bill(element, 7, "010401");
  const auto uncoded = Bill(element, 8, "");
  Store(true, 1, coded, 1.23456);
  Store(true, 1, uncoded, 50);  // a row without code adds nothing
  const auto withBill = Norm(element, 20, "5-1", coded);
  const auto withoutBill = Norm(element, 21, "5-2");
  const auto underUncoded = Norm(element, 22, "5-3", uncoded);
  Store(false, 1, withBill, 2);
  Store(false, 1, withoutBill, 3);
  Store(false, 1, underUncoded, 4);
  // This norm has neither a code nor a booked quantity, so the norm list must stay at three.
  Norm(element, 23, "");

  // The fourth argument puts the element on floor 2, which counts once: 1.23456 is only rounded to
  // four decimals, giving 1.2346, and the norm's 4 stays 4.
  auto data = Gathered(0, {Drawn(1, 0, element, 2)});
  ASSERT_EQ(data.BQQtys()->Items.size(), 1u);
  EXPECT_DOUBLE_EQ(data.BQQtys()->Items[0].Qty, 1.2346);
  const auto& norms = data.NormQtys()->Items;
  ASSERT_EQ(norms.size(), 3u);
  EXPECT_EQ(norms[0].BQSeqNo, 0);
  // -1 means no bill item to hang under, either because the norm names no bill or because its bill
  // has no code and so gave no item.
  EXPECT_EQ(norms[1].BQSeqNo, -1);
  EXPECT_EQ(norms[2].BQSeqNo, -1);
  EXPECT_EQ(norms[2].SeqNo, 2);
  EXPECT_DOUBLE_EQ(norms[2].Qty, 4);
}

TEST_F(QueryWorkQtyData, AUnitBuiltElementCountsItsOwnItemsUnderMinusOne) {
  const auto foundation = Element(100, "TJ1");
  const auto unit = Element(101, "TJ1-1");
  Store(true, 1, Bill(foundation, 7, "010501"), 3);
  Store(true, 2, Bill(unit, 8, "010502"), 4);
  auto drawn = Drawn(1, 51, foundation);
  // The child must be attached before the list is built, because the braces below copy drawn. It
  // is reached only through Children.
  drawn.Children.push_back(Drawn(2, 52, unit));
  auto data = Gathered(51, {drawn});
  const auto& items = data.BQQtys()->Items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].EntType, -1);
  EXPECT_EQ(items[1].EntType, 52);
  EXPECT_DOUBLE_EQ(items[1].Qty, 8);
}

TEST_F(QueryWorkQtyData, WorkQuantityLayoutAndEmptyLists) {
  // Without work mode the rows hang on the element's work quantities.
  const auto element = Element(100, "Q1");
  const auto owner = Add("ElementWorkQty", {{"ElementID", element}});
  const auto bill =
      Add("ElementBQWorkQtyItem",
          {{"ElementWorkQtyID", owner}, {"Code", "010401"}, {"Description", "墙"}, {"Unit", "m3"}});
  Store(true, 1, bill, 6);
  auto data = Gathered(0, {Drawn(1, 0, element)}, false);
  ASSERT_EQ(data.BQQtys()->Items.size(), 1u);
  EXPECT_DOUBLE_EQ(data.BQQtys()->Items[0].Qty, 12);
  EXPECT_TRUE(data.BQQtys()->Items[0].Summing);

  auto empty = Gathered(0, {}, false);
  ASSERT_TRUE(empty.BQQtys() && empty.NormQtys());
  EXPECT_TRUE(empty.BQQtys()->Items.empty());
  EXPECT_TRUE(empty.NormQtys()->Items.empty());
  // Without a gathering the lists are null, whereas gathering an empty list yields lists that
  // exist but hold nothing.
  TQueryWorkQtyData fresh(nullptr, false);
  EXPECT_EQ(fresh.BQQtys(), nullptr);
}

}  // namespace
