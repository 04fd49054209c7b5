// The report, bill and norm rows of one compared group, over quantity sources the test fills.

#include <gtest/gtest.h>

#include <map>

#include "compare/edo_analyzer.h"
#include "reason_test_fakes.h"

namespace vpq {
namespace {

using test::MakeAdapter;

using test::TFakeSource;

// The three database ids are equal for every bill, so two bills differ only in what the test
// passes. Whether they fall into one row then depends on those texts and flags alone.
TBillRecord AnalyzerBill(const std::string& code, const std::string& description,
                         const std::string& expr = "L*H", const std::string& unit = "m3",
                         bool measure = false) {
  TBillRecord b;
  b.Code = code;
  b.Description = description;
  b.QtyExpr = expr;
  b.Unit = unit;
  b.MeasureItem = measure;
  b.DBID = 1;
  b.DBItemID = 2;
  b.TradeID = 3;
  return b;
}

// Holds the sources, the element lists and the result rows of one comparison. Each build makes a
// new analyzer over pointers to A and B, so only the row arrays live on between calls. Its answer
// tells whether the quantity expressions of both sides agree.
struct Group {
  TFakeSource A, B;
  TVPQAdapterList GA, GB;
  TVPQDynArrayWapper Rows{TVPQWorkQtyKind::EDOBQ, true};
  TVPQDynArrayWapper NormRows{TVPQWorkQtyKind::EDO, true};

  bool Bills() { return TVPQEDOAnalyzer(&A, &B).BuildBillCompare(GA, GB, Rows); }
  bool NormsBuilt() { return TVPQEDOAnalyzer(&A, &B).BuildNormCompare(GA, GB, NormRows); }
  // Row i has to exist, since the item is dereferenced unchecked; the tests on row contents assert
  // the count first where it matters.
  const TVPQEDOCompareBQWorkQtyRecord& Row(int i) {
    return *Rows.Item<TVPQEDOCompareBQWorkQtyRecord>(i);
  }
};

// The number of standard floors multiplies what is booked on the element: 1.5 on an element with 2
// floors counts as 3.
std::shared_ptr<test::TAnalysisAdapter> Element(int edo, int type, int stdFloors) {
  auto a = MakeAdapter(edo, type);
  a->StdFloors = stdFloors;
  return a;
}

TEST(EDOAnalyzer, BillRowsMergeAndSum) {
  Group g;
  g.A.Bills[1] = AnalyzerBill("010101", "挖土方");
  g.A.Bills[2] = AnalyzerBill("010101", "挖土方  ");  // trailing blanks merge
  g.B.Bills[7] = AnalyzerBill("010101", "挖土方");
  g.B.Bills[8] = AnalyzerBill("010101", "挖土方");
  g.B.Bills[8].Spec.Items = {{-1, "深度", "2m", true}};  // another feature text: a row of its own
  g.GA = {Element(10, 25, 2), Element(11, 25, 3)};
  g.GB = {Element(20, 25, 1)};
  g.A.Booking(10, 1, 1.5);
  g.A.Booking(11, 2, 2.0);
  g.B.Booking(20, 7, 9.0);
  g.B.Booking(20, 8, 4.0);
  g.Bills();
  ASSERT_EQ(g.Rows.GetCount(), 2);
  // Bills 1 and 2 share a row, so both elements add up: 2 * 1.5 + 3 * 2.0 = 9.
  EXPECT_DOUBLE_EQ(g.Row(0).AuditQty, 2 * 1.5 + 3 * 2.0);
  EXPECT_DOUBLE_EQ(g.Row(0).SubmittedQty, 9.0);
  // The merged row keeps the id of the first bill that went into it, 1 and not 2.
  EXPECT_EQ(g.Row(0).WorkItemIDA, 1);
  EXPECT_EQ(g.Row(0).WorkItemIDB, 7);
  EXPECT_TRUE(g.Row(0).FromSideA);
  EXPECT_DOUBLE_EQ(g.Row(1).AuditQty, 0);
  EXPECT_DOUBLE_EQ(g.Row(1).SubmittedQty, 4.0);
  // A row found on side B alone has quantity 0 and the work item id -1 for side A.
  EXPECT_EQ(g.Row(1).WorkItemIDA, -1);
}

TEST(EDOAnalyzer, LumpSumItemsCountOnce) {
  const struct {
    double Q1, Q2, Q3;
    double Expected;
  } cases[] = {{3.7, 1, 2, 1}, {-1, 0.5, -0.2, 0}, {2, 0, 0, 1}};
  // The totals are 6.7, -0.7 and 2. A positive total counts as one lump sum and the negative one
  // as 0, so neither the size nor the number of bookings shows in the row.
  for (const auto& c : cases) {
    Group g;
    g.A.Bills[1] = AnalyzerBill("011701", "脚手架", "1", "项", true);
    g.GA = {Element(1, 25, 1), Element(2, 25, 1), Element(3, 25, 1)};
    g.A.Booking(1, 1, c.Q1);
    g.A.Booking(2, 1, c.Q2);
    g.A.Booking(3, 1, c.Q3);
    g.Bills();
    ASSERT_EQ(g.Rows.GetCount(), 1);
    EXPECT_DOUBLE_EQ(g.Row(0).AuditQty, c.Expected) << c.Q1;
  }
}

TEST(EDOAnalyzer, ExpressionAgreementHoldsForEveryRecordOfTheRow) {
  const struct {
    std::vector<std::pair<bool, std::string>> Bookings;  // side A?, expression
    bool Same;
  } cases[] = {
      {{{true, "L*H"}, {false, "L*H"}, {false, "L*B"}}, false},
      {{{true, "L*H"}, {false, "L*B"}, {false, "L*H"}}, false},  // the last record agrees
      {{{true, "L*H"}, {false, "l*h"}}, true},
      {{{true, "L*H"}, {false, "L*H"}, {false, "L*H"}}, true},
  };
  for (const auto& c : cases) {
    Group g;
    int id = 0;
    // Every booking gets a bill and an element of its own, but code and text are the same, so all
    // of them meet in row 0 even where the expressions differ.
    for (const auto& [isA, expr] : c.Bookings) {
      ++id;
      auto& source = isA ? g.A : g.B;
      source.Bills[id] = AnalyzerBill("010401", "砌墙", expr);
      source.Booking(id * 10, id, 1);
      (isA ? g.GA : g.GB).push_back(Element(id * 10, 0, 1));
    }
    EXPECT_EQ(g.Bills(), c.Same) << c.Bookings.back().second;
    // The row carries the same verdict as the whole build. One deviating expression settles it for
    // good, and a later agreeing one does not turn it back; upper and lower case count as equal.
    EXPECT_EQ(g.Row(0).Item24, c.Same);
  }
}

TEST(EDOAnalyzer, EmptySideAgreesAndNormsSumByKey) {
  Group g;
  g.A.Norms[1].Code = "1-1";
  g.A.Norms[1].QtyExpr = "V";
  g.GA = {Element(1, 25, 2)};
  g.A.Booking(1, 1, 2.5);
  g.A.Booking(1, 1, 1.0);
  g.A.Booking(1, 99, 5.0);  // no work row: skipped
  EXPECT_TRUE(g.NormsBuilt());
  ASSERT_EQ(g.NormRows.GetCount(), 1);
  // Both bookings add up before the floors multiply them: (2.5 + 1.0) * 2 = 7. Had the booking
  // without a work row counted, it would be 17.
  EXPECT_DOUBLE_EQ(g.NormRows.Item<TVPQEDOCompareWorkQtyRecord>(0)->AuditQty, 7.0);
  // Side B has no elements, so there is no expression to disagree with and the flag stays true.
  EXPECT_TRUE(g.NormRows.Item<TVPQEDOCompareWorkQtyRecord>(0)->Item23);
}

TEST(EDOAnalyzer, ReportRows) {
  TFakeSource a, b;
  // The key is element type and quantity code. The row holds the name, the type, the id within the
  // type and the flag that lets values of several elements add up.
  a.Dict[{25, "TJ"}] = {"体积", 25, 3, true};
  a.Dict[{25, "MJ"}] = {"模板", 25, 4, false};
  b.Dict = a.Dict;
  b.Dict[{26, "TJ"}] = {"体积", 26, 3, true};
  b.Dict[{26, "GS"}] = {"个数", 26, 9, true};
  a.Dict[{34, "MJ"}] = {"面积", 34, 1, true};
  a.Dict[{36, "MJ"}] = {"面积", 36, 1, true};
  a.Report(1, "TJ", 1.23456);  // rounded to 4 places first
  a.Report(2, "TJ", 1);
  a.Report(1, "MJ", 5);
  a.Report(2, "MJ", 6);  // no sum flag: A keeps its first value
  a.Report(1, "XX", 8);  // no dictionary row: skipped
  b.Report(5, "MJ", 0);
  b.Report(5, "MJ", 7);  // B takes its first nonzero value
  b.Report(5, "MJ", 8);
  b.Report(6, "GS", 2);  // another type's code without a row yet: id 1000000 higher
  b.Report(6, "TJ", 1);  // another type, but the code has a row already
  auto room = Element(3, 32, 1);
  // Both finishes report the same code MJ. Their type descriptions are put before it, which keeps
  // them apart from each other and from the column's own MJ.
  auto floor = Element(31, 34, 1), wall = Element(32, 36, 1);
  floor->TypeDescription = "楼地面";
  wall->TypeDescription = "墙面";
  room->Children = {floor, wall};
  a.Report(31, "MJ", 20);
  a.Report(32, "MJ", 30);

  TVPQEDOAnalyzer analyzer(&a, &b);
  auto rows = analyzer.BuildQtyCompare(true, {Element(1, 25, 2), Element(2, 25, 1), room},
                                       {Element(5, 25, 1), Element(6, 26, 1)});
  std::map<std::string, TVPQEDOCompareQtyRecord> byKey;
  // Looked up by key because the order of the rows is not under test.
  for (int i = 0; i < rows->GetCount(); ++i) byKey[rows->GetItem(i)->QtyKey] = *rows->GetItem(i);
  // TJ, MJ, GS and the two finishes of the room; XX has left no row.
  ASSERT_EQ(byKey.size(), 5u);
  // Rounding comes before the floor factor: 1.23456 becomes 1.2346, and 2 * 1.2346 + 1 = 3.4692.
  EXPECT_DOUBLE_EQ(byKey["TJ"].AuditQty, 2 * 1.2346 + 1);
  EXPECT_DOUBLE_EQ(byKey["TJ"].SubmittedQty, 1);
  // The type times 1000 plus the id within the type: 25 * 1000 + 3. The code from type 26 below
  // gives 26 * 1000 + 9 + 1000000 = 1026009.
  EXPECT_EQ(byKey["TJ"].QtyID, 25003);
  EXPECT_EQ(byKey["TJ"].QtyUnit, "m3");
  // The first value, 5, times the 2 floors of its element; the 6 of the second element is left
  // out.
  EXPECT_DOUBLE_EQ(byKey["MJ"].AuditQty, 10);
  EXPECT_DOUBLE_EQ(byKey["MJ"].SubmittedQty, 7);
  EXPECT_EQ(byKey["GS"].QtyID, 1026009);
  EXPECT_DOUBLE_EQ(byKey["楼地面:MJ"].AuditQty, 20);
  EXPECT_DOUBLE_EQ(byKey["墙面:MJ"].AuditQty, 30);
}

}  // namespace
}  // namespace vpq
