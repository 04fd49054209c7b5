/*
 * Checks how drawn elements are grouped into a tree of types, floors and elements, and how those
 * groups are summed, counted and ordered. The fixture's Add feeds one drawn element with its
 * quantities into the tree; true starts a new element group and false joins the latest one. The
 * first tests cover the amplitude formula, the merged records and the two containers that hold
 * records and children. The later ones build small trees and compare groups through functions that
 * return a negative, zero or positive number, which the sorts turn into a predicate with "< 0".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "group_fixture.h"
#include "compare/amplitude.h"
#include "compare/results/element_groups.h"

namespace vpq::results {
namespace {

using test::TEDOSpec;
using test::TTree;

TEST(QtyDiffAmplitude, ZeroRulesAndPlainRatio) {
  struct Case { double audit, submitted, expected; };
  // The plain ratio is (audit - submitted) / submitted * 100, so 6 against 4 gives 50 and -2
  // against 4 gives -150. Quantities as small as 0.00005 and 0.00009 count as zero: with only one
  // side zero the result is fixed at 100 or -100, and with both zero it is 0.
  const Case cases[] = {
      {0, 0, 0}, {5, 0, 100}, {0, 5, -100}, {0.00005, 3, -100}, {6, 4, 50},
      {3, 0.00009, 100}, {-2, 4, -150}, {0.0002, 0.0001, 100},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(QtyDiffAmplitude(c.audit, c.submitted), c.expected)
        << c.audit << " / " << c.submitted;
}

TEST(ElementGroups, AddingEDOGroupsSumsAppendsAndJoins) {
  TTree tree;
  // Each quantity lists key, name, audited amount, submitted amount and quantity id. TJ therefore
  // sums to 2 + 1 = 3 audited and 1 + 1 = 2 submitted over the three calls.
  tree.Add({.NameB = "Q1", .IDB = 11, .OrderA = 5, .OrderB = 7,
            .Qtys = {{"TJ", "体积", 2, 1, 2}, {"MJ", "面积", 3, 3, 1}}},
           true);
  // Brings MJ again and CD for the first time, so MJ must add to the existing record (3 + 1 = 4)
  // while CD gets a new one.
  tree.Add({.NameB = "Q2", .IDB = 12, .OrderA = 3, .OrderB = 9, .WorkMatched = false,
            .Qtys = {{"MJ", "面积", 1, 2, 1}, {"CD", "长度", 4, 0, 3}}},
           false);
  tree.Add({.NameB = "", .IDB = 12, .Qtys = {{"TJ", "体积", 1, 1, 2}}}, false);

  auto& element = *tree.Types[0]->Children[0]->Children[0];
  ASSERT_EQ(element.Records.Count(), 3);
  // First-seen code order; the newcomer at the end.
  EXPECT_EQ(element.Records[0]->Rec.QtyKey, "TJ");
  EXPECT_EQ(element.Records[1]->Rec.QtyKey, "MJ");
  EXPECT_EQ(element.Records[2]->Rec.QtyKey, "CD");
  // Sums; the confirmed value is the audited sum whatever the drawn elements carried.
  EXPECT_DOUBLE_EQ(element.Records[0]->Rec.AuditQty, 3);
  EXPECT_DOUBLE_EQ(element.Records[0]->Rec.SubmittedQty, 2);
  EXPECT_DOUBLE_EQ(element.Records[0]->Rec.ConfirmedQty, 3);
  EXPECT_DOUBLE_EQ(element.Records[1]->Rec.ConfirmedQty, 4);
  EXPECT_DOUBLE_EQ(element.Records[2]->Rec.ConfirmedQty, 4);
  for (const auto& r : element.Records) {
    // An empty submitted name keeps the list; ids never repeat.
    EXPECT_EQ(r->Rec.ElementNameB, "Q1,Q2");
    EXPECT_EQ(r->Rec.ElementIDB, "11,12");
    EXPECT_EQ(r->Rec.SortNoA, 0);
    EXPECT_EQ(r->Rec.ElementNameA, "Q1");
    // One unmatched drawn element marks the whole group: even the TJ record is unmatched, though
    // the second element has no TJ quantity.
    EXPECT_FALSE(r->WorkMatched);
    EXPECT_EQ(r->Rec.ConfirmKey, r->Rec.RowKey);
    EXPECT_TRUE(r->QtyVisible);
  }
  EXPECT_EQ(element.Children.size(), 3u);
  // A drawn element that joins an existing group must still point back to that group as its owner.
  EXPECT_EQ(tree.EDOs[2]->Owner, &element);
  // The same amounts are summed at type level too, again 2 + 1 for TJ.
  EXPECT_DOUBLE_EQ(tree.Types[0]->Records[0]->Rec.AuditQty, 3);
  EXPECT_EQ(tree.Types[0]->GetEntTypeName(), "墙");
  // Keys: one row key per group, one mark key per quantity.
  EXPECT_EQ(element.GetKey(), element.Records[1]->Rec.Key);
  EXPECT_NE(element.Records[0]->Rec.RowKey, element.Records[1]->Rec.RowKey);
  EXPECT_NE(element.GetKey(), tree.Types[0]->Children[0]->GetKey());
}

// Records lie in blocks: whether they come in one reserved block, grow block by block or
// both, each keeps its address and its place in iteration, index and look-up order.
TEST(ElementGroups, RecordsKeepTheirPlacesAcrossBlocks) {
  struct TCase {
    std::size_t ReserveFirst, ReserveAfter, Adds;
  };
  // The cases sit around block limits. With {3, 0, 4} the fourth record no longer fits the first
  // reservation; with {2, 9, 20} ten records are in when room for 10 + 9 = 19 is requested, so the
  // twentieth goes one past it.
  const TCase cases[] = {{0, 0, 0}, {0, 0, 1},  {0, 0, 37}, {3, 0, 3},
                         {3, 0, 4}, {2, 9, 20}, {5, 3, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ReserveFirst) + "/" + std::to_string(c.ReserveAfter) + "/" +
                 std::to_string(c.Adds));
    TVPQGroupRecords<TVPQElementRecord> records;
    records.Reserve(c.ReserveFirst);
    std::vector<TVPQElementRecord*> added;
    for (std::size_t i = 0; i < c.Adds; ++i) {
      // Reserving halfway, with records already stored, shows that asking for more room does not
      // move the ones whose addresses were taken.
      if (i == c.Adds / 2)
        records.Reserve(static_cast<std::size_t>(records.Count()) + c.ReserveAfter);
      TVPQElementCompareQtyRecord row;
      row.QtyKey = "Q" + std::to_string(i);
      row.AuditQty = static_cast<double>(i);
      added.push_back(records.Add(row));
    }
    ASSERT_EQ(records.Count(), static_cast<std::int32_t>(c.Adds));
    EXPECT_EQ(records.First(), added.empty() ? nullptr : added.front());
    std::size_t i = 0;
    for (const auto& item : records) {
      // Stops the test before added[i] is read out of range, should the iteration yield too many
      // records.
      ASSERT_LT(i, added.size());
      EXPECT_EQ(item.get(), added[i]);
      EXPECT_EQ(&*item, records[static_cast<std::int32_t>(i)]);
      EXPECT_EQ(item->Rec.AuditQty, static_cast<double>(i));
      EXPECT_EQ(records.Find("Q" + std::to_string(i)), added[i]);
      ++i;
    }
    EXPECT_EQ(i, added.size());
    EXPECT_EQ(records.Find("none"), nullptr);
    // Moved whole, the records stay where they were.
    TVPQGroupRecords<TVPQElementRecord> moved(std::move(records));
    EXPECT_EQ(moved.Count(), static_cast<std::int32_t>(c.Adds));
    if (!added.empty()) {
      EXPECT_EQ(moved[static_cast<std::int32_t>(c.Adds) - 1], added.back());
    }
  }
}

// An element's drawn elements: the first held in place, a list from the second on.
TEST(ElementGroups, ChildListKeepsOrderAsItGrows) {
  // Sized once and not grown afterwards, so the addresses handed to the lists stay valid.
  std::vector<TVPQEDOCompareReportQtys> edos(9);
  // 0 and 1 cover the in-place form, 2 the switch to a list, 3 and 9 its growth.
  for (std::size_t count : {0u, 1u, 2u, 3u, 9u}) {
    SCOPED_TRACE(count);
    TVPQChildList<TVPQEDOCompareReportQtys> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(&edos[i]);
    ASSERT_EQ(list.size(), count);
    EXPECT_EQ(list.empty(), count == 0);
    std::vector<TVPQEDOCompareReportQtys*> seen(list.begin(), list.end());
    ASSERT_EQ(seen.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(seen[i], &edos[i]);
      EXPECT_EQ(list[i], &edos[i]);
    }
    if (count > 0) {
      EXPECT_EQ(list.front(), &edos[0]);
      EXPECT_EQ(list.back(), &edos[count - 1]);
    }
    // The index equal to the size is the first invalid one; for the empty list that is 0.
    EXPECT_THROW(list.at(count), std::out_of_range);
  }
}

TEST(ElementGroups, RowCountsFollowVisibility) {
  TTree tree;
  tree.Add({.FloorID = 1, .Qtys = {{"TJ", "体积", 1, 1}}}, true);
  tree.Add({.FloorID = 1, .Qtys = {{"TJ", "体积", 1, 1}}}, false);
  tree.Add({.FloorID = 2, .Qtys = {{"TJ", "体积", 1, 1}}}, true);
  auto& type = *tree.Types[0];
  // One row for the type, then per floor one for itself, one for its element and one per drawn
  // element: 1 + 4 + 3 = 8.
  EXPECT_EQ(type.GetRowCount(), 1 + (1 + 1 + 2) + (1 + 1 + 1));
  tree.EDOs[0]->Visible = false;
  EXPECT_EQ(type.GetRowCount(), 7);
  type.Children[0]->Visible = false;  // its element stays visible, yet nothing counts
  EXPECT_EQ(type.Children[0]->GetRowCount(), 0);
  // The hidden floor takes its whole branch along, leaving 1 + 3.
  EXPECT_EQ(type.GetRowCount(), 4);
  type.Visible = false;
  EXPECT_EQ(type.GetRowCount(), 0);
}

TEST(ElementGroups, SortedRecordsByTypeThenQuantityId) {
  TTree tree;
  // The ids 7, 2 and 5 run against the order of adding, so B, C, A can only come from sorting by
  // id.
  tree.Add({.Qtys = {{"A", "a", 1, 1, 7}, {"B", "b", 1, 1, 2}, {"C", "c", 1, 1, 5}}}, true);
  auto sorted = tree.Types[0]->GetSortedRecords();
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0]->Rec.QtyKey, "B");
  EXPECT_EQ(sorted[1]->Rec.QtyKey, "C");
  EXPECT_EQ(sorted[2]->Rec.QtyKey, "A");
}

// Element types: the one lacking the quantity sorts last both ways.
TEST(ElementGroupComparators, TypeLackingQuantitySortsLast) {
  TTree tree;
  tree.Add({.EntTypeID = 1, .Qtys = {{"TJ", "体积", 5, 1}}}, true);   // diff 4
  tree.Add({.EntTypeID = 2, .Qtys = {{"MJ", "面积", 5, 1}}}, true);   // lacks 体积
  tree.Add({.EntTypeID = 3, .Qtys = {{"TJ", "体积", 1, 3}}}, true);   // diff -2
  std::vector<TVPQEntTypeCompareReportQtys*> list;
  for (auto& t : tree.Types) list.push_back(t.get());
  auto ids = [&] {
    std::vector<int> out;
    for (auto* t : list) out.push_back(t->GetEntTypeID());
    return out;
  };
  // Both measures rank the types alike: type 1 has difference 4 and amplitude 400, type 3 has -2
  // and about -66.7. The missing quantity must be handled apart from the direction, since merely
  // reversing the result for descending order would bring type 2 to the front.
  for (auto cmp : {CompareEntTypeGroupsByDiff, CompareEntTypeGroupsByAmp}) {
    std::sort(list.begin(), list.end(),
              [&](auto* a, auto* b) { return cmp(a, b, "体积", false) < 0; });
    EXPECT_EQ(ids(), (std::vector<int>{3, 1, 2}));
    std::sort(list.begin(), list.end(),
              [&](auto* a, auto* b) { return cmp(a, b, "体积", true) < 0; });
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 2}));
  }
}

TEST(ElementGroupComparators, ElementLackingQuantityCountsZero) {
  TTree tree;
  tree.Add({.NameA = "a", .Qtys = {{"TJ", "体积", 5, 1}}}, true);   // +4
  tree.Add({.NameA = "b", .Qtys = {{"MJ", "面积", 9, 1}}}, true);   // 0
  tree.Add({.NameA = "c", .Qtys = {{"TJ", "体积", 1, 3}}}, true);   // -2
  auto& floor = *tree.Types[0]->Children[0];
  const auto* a = floor.Children[0].get();
  const auto* b = floor.Children[1].get();
  const auto* c = floor.Children[2].get();
  // Unlike a type, an element without the quantity is not pushed to the end: it ranks as 0,
  // between -2 and +4, in either direction.
  EXPECT_LT(CompareElementGroupsByDiff(c, b, "体积", false), 0);
  EXPECT_LT(CompareElementGroupsByDiff(b, a, "体积", false), 0);
  EXPECT_LT(CompareElementGroupsByDiff(a, b, "长度", true), 0);  // all 0: names decide
  EXPECT_LT(CompareElementGroupsByAmp(a, b, "体积", true), 0);
  EXPECT_LT(CompareElementGroupsByAmp(b, c, "体积", true), 0);
}

TEST(ElementGroupComparators, EqualEDODifferencesOrderByIdsBothWays) {
  TTree tree;
  tree.Add({.EDOIDsA = "7", .Qtys = {{"TJ", "体积", 2, 1}}}, true);
  // The difference is 0.999999 against 1 for the other two, close enough to count as equal, so the
  // ids have to decide.
  tree.Add({.EDOIDsA = "3", .Qtys = {{"TJ", "体积", 3, 2.000001}}}, false);  // within 1e-5
  tree.Add({.EDOIDsA = "3", .EDOIDsB = "0", .Qtys = {{"TJ", "体积", 4, 3}}}, false);
  const auto* e7 = tree.EDOs[0].get();
  const auto* e3 = tree.EDOs[1].get();
  const auto* e30 = tree.EDOs[2].get();
  // The direction applies to the differences only; ids break a tie in ascending order both times.
  // e30 and e3 share the A id "3", so that pair is decided by what follows it.
  for (bool descending : {false, true}) {
    EXPECT_LT(CompareEDOGroupsByDiff(e3, e7, "体积", descending), 0);
    EXPECT_GT(CompareEDOGroupsByDiff(e7, e3, "体积", descending), 0);
    EXPECT_LT(CompareEDOGroupsByDiff(e30, e3, "体积", descending), 0);
  }
}

TEST(ElementGroupComparators, DefaultTypeOrderPutsUnlistedTypesLast) {
  EXPECT_EQ(EntTypeDisplayPosition(25), 0);
  EXPECT_EQ(EntTypeDisplayPosition(100), 99);
  // A type that is not listed gets 100, one past the position of type 100.
  EXPECT_EQ(EntTypeDisplayPosition(77), 100);
  TTree tree;
  tree.Add({.EntTypeID = 0, .Qtys = {{"TJ", "体积", 1, 1, 2}}}, true);
  tree.Add({.EntTypeID = 26, .Qtys = {{"TJ", "体积", 1, 1, 2}}}, true);
  tree.Add({.EntTypeID = 77, .Qtys = {{"TJ", "体积", 1, 1, 2}}}, true);
  tree.Add({.EntTypeID = 26, .Qtys = {{"MJ", "面积", 1, 1, 1}}}, true);  // a new type group
  const auto& t = tree.Types;
  // Type 26 comes before type 0, so the display position counts here and not the type number.
  EXPECT_LT(CompareEntTypeGroupsDefault(t[1].get(), t[0].get()), 0);
  EXPECT_GT(CompareEntTypeGroupsDefault(t[2].get(), t[0].get()), 0);
  EXPECT_LT(CompareEntTypeGroupsDefault(t[3].get(), t[1].get()), 0);  // same type: quantity id
}

TEST(ElementGroupComparators, DoorAndWindowNameOrder) {
  // Both names first (by A then B), then audit-only, then no name, then submitted-only.
  TTree tree;
  const std::pair<const char*, const char*> names[] = {
      {"", "M2"}, {"", ""}, {"M2", ""}, {"m1", "M3"}, {"M1", "M2"}};
  // Passing true gives each pair its own element group, even the nameless one, so five entries
  // reach the sort.
  for (const auto& [a, b] : names)
    tree.Add({.EntTypeID = 4, .NameA = a, .NameB = b, .Qtys = {{"S", "数量", 1, 1}}}, true);
  std::vector<const TVPQElementCompareReportQtys*> list;
  for (auto& e : tree.Types[0]->Children[0]->Children) list.push_back(e.get());
  std::sort(list.begin(), list.end(),
            [](auto* a, auto* b) { return CompareElementGroupsByName(a, b) < 0; });
  std::vector<std::string> got;
  for (auto* e : list)
    got.push_back(e->GetFirstRecord()->Rec.ElementNameA + "/" + e->GetFirstRecord()->Rec.ElementNameB);
  EXPECT_EQ(got, (std::vector<std::string>{"M1/M2", "m1/M3", "M2/", "/", "/M2"}));
}

TEST(ElementGroupComparators, OrderTextsCompareAsIntegers) {
  const std::vector<std::string> texts = {"10", "9", "x", "-1"};
  // As text "10" would come before "9"; read as numbers it comes after. The function takes the
  // list and two positions in it, not the texts themselves.
  EXPECT_GT(CompareGroupOrderTexts(texts, 0, 1), 0);
  // Text that is no number does not fail; it ranks after -1 and equals itself.
  EXPECT_LT(CompareGroupOrderTexts(texts, 3, 2), 0);
  EXPECT_EQ(CompareGroupOrderTexts(texts, 2, 2), 0);
}

}  // namespace
}  // namespace vpq::results
