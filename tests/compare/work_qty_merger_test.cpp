/*
 * Tests how compared work rows are merged, from plain text rules up to a whole data pool. The
 * first tests join member texts and compare units with no model behind them; the next work
 * directly on the relation, remark and attachment tables of a loaded model. The pool tests add
 * drawn-element rows, roll them up into element, floor and item rows, then merge, split or
 * re-merge items by key and read the outcome back from the item array and the relation tables. The
 * roll-up has to come before a merge, because merging addresses item rows, which the roll-up
 * builds from the element rows.
 */
#include "compare/work_qty_merger.h"
#include "compare/work_row_kinds.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/parallel_floors.h"
#include "compare/shipped_models.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "recorded_progress.h"

namespace vpq {
namespace {

// Description is the same for each member and the unit is the same by default, so joined texts
// collapse to one entry unless a test sets them apart.
TVPQMergeMember Member(const std::string& key, const std::string& code,
                       const std::string& unit = "m3") {
  TVPQMergeMember member;
  member.Key = key;
  member.Code = code;
  member.Description = "挖土方";
  member.Unit = unit;
  return member;
}

// Each text is trimmed and joined with a slash, and a value already taken is skipped: codes
// 010101, 010102, 010101 give 010101/010102. An empty text still counts as a value of its own, so
// the blank features of C leave the trailing slash in the expected features.
TEST(WorkQtyMergerTexts, JoinMembersOnceInOrder) {
  auto a = Member("A", "010101");
  a.Features = " 1.深度2m ";
  a.TradeCode = "土建";
  auto b = Member("B", "010102");
  b.Features = "1.深度2m";
  b.TradeCode = "土建";
  // One measure item among the three members is enough to make the merged row a measure item.
  b.MeasureItem = true;
  auto c = Member("C", "010101");
  const auto texts = TVPQWorkQtyMerger::PrepareMergedTexts({a, b, c});
  EXPECT_EQ(texts.Key, "A/B/C");
  EXPECT_EQ(texts.Code, "010101/010102");
  EXPECT_EQ(texts.Description, "挖土方");
  EXPECT_EQ(texts.Features, "1.深度2m/");
  EXPECT_TRUE(texts.MeasureItem);
  // A key passed in replaces the joined one, which would have been A/B here.
  EXPECT_EQ(TVPQWorkQtyMerger::PrepareMergedTexts({a, b}, "given").Key, "given");
}

TEST(WorkQtyMergerTexts, UnitsMustAgreeLetterCaseAside) {
  struct {
    // The other member's unit is tested against the default m3. An empty unit counts as a
    // different unit, not as a wildcard.
    const char* Other;
    bool Allowed;
  } const cases[] = {{"M3", true}, {"m3", true}, {"m2", false}, {"", false}};
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(TVPQWorkQtyMerger::CanMerge({Member("A", "1"), Member("B", "1", c.Other)}, message),
              c.Allowed)
        << c.Other;
    // The message starts empty in each round, so this also shows that an allowed merge writes
    // nothing into it.
    EXPECT_EQ(message, c.Allowed ? "" : kMsgUnitsDiffer);
  }
}

// Works on the model's tables through Put and Rows, without the merger classes, so that what those
// classes store is checked independently of how they read it back.
class WorkQtyMergerStore : public ::testing::Test {
 protected:
  void SetUp() override { Model = test::LoadShippedModel("VPQ/ProjData.ZEB"); }
  void Put(const char* table, const char* keyField, const char* valueField, const std::string& key,
           const std::string& value) {
    auto t = Model->FindTable("VPQ", table);
    auto row = t->NewRecord();
    row->SetAsString(keyField, key);
    row->SetAsString(valueField, value);
    t->Append(row);
  }
  // The rows go into a map by key, so a later row with the same key replaces an earlier one and
  // the size counts distinct keys, not table rows.
  std::map<std::string, std::string> Rows(const char* table, const char* keyField,
                                          const char* valueField) {
    std::map<std::string, std::string> rows;
    auto t = Model->FindTable("VPQ", table);
    for (int i = 0; i < t->Count(); ++i)
      rows[t->Item(i)->GetAsString(keyField)] = t->Item(i)->GetAsString(valueField);
    return rows;
  }
  // Declared before the model and therefore destroyed after it, since members go in reverse order.
  orva::test::TSandbox Box;
  std::shared_ptr<zeb::IZEBModel> Model;
};

// Merging a row that is itself merged replaces its old group: the members A' and B move under
// A'/B/C, and the key A'/B no longer names a group or appears as a member. The quote in A' makes
// the relation tables cope with that character in a key.
TEST_F(WorkQtyMergerStore, AMergedRowMergedAgainHandsItsGroupOver) {
  for (bool isBill : {true, false}) {
    TVPQKeyRelations relations(*Model, isBill);
    // The second pass starts empty although the first one left D/E behind in the same model, so
    // bill and norm relations must be kept apart.
    EXPECT_TRUE(relations.IsEmpty());
    relations.WriteRelations({Member("A'", "1"), Member("B", "2")}, "A'/B");
    EXPECT_EQ(relations.MembersOf("A'/B"), (std::vector<std::string>{"A'", "B"}));
    // The member list names the merged row A'/B, yet what is read back below is its single members
    // followed by C.
    relations.WriteRelations({Member("A'/B", "1/2"), Member("C", "3")}, "A'/B/C");
    EXPECT_EQ(relations.MergedKeys(), std::vector<std::string>{"A'/B/C"});
    EXPECT_EQ(relations.MembersOf("A'/B/C"), (std::vector<std::string>{"A'", "B", "C"}));
    relations.WriteRelations({Member("D", "4"), Member("E", "5")}, "D/E");
    // Deleting one group must leave the other one, D/E, untouched.
    relations.DeleteRelations({"A'/B/C"});
    EXPECT_EQ(relations.MergedKeys(), std::vector<std::string>{"D/E"});
  }
  // What remains in the norm table after the second pass is one row per member of D/E with its
  // code. The rows of the deleted group, including those handed over from A'/B, are gone.
  EXPECT_EQ(Rows("NormKeyRelation", "ItemKey", "Code"),
            (std::map<std::string, std::string>{{"D", "4"}, {"E", "5"}}));
}

// Checks what a merged key inherits. Remarks are joined in member order, followed by a line with
// the confirmed values of members that have one: A gives 12.50 from 12.5, while B has none and is
// not mentioned. Attachment lists 1,2 and 2,3 become 2,3,1, with the shared 2 kept once.
TEST_F(WorkQtyMergerStore, MembersRemarksValuesAndAttachmentsMoveToTheMergedKey) {
  Put("BillRemark", "RemarkKey", "RemarkValue", "A", "x");
  Put("BillRemark", "RemarkKey", "RemarkValue", "B", "y");
  // This key merely begins with B. Members are matched by their full key, so its text must not
  // turn up in the merged remark.
  Put("BillRemark", "RemarkKey", "RemarkValue", "B;floor;long key", "not carried");
  Put("BillConfirm", "ConfirmKey", "ConfirmValue", "A", "12.5");
  Put("BillAttach", "AttachKey", "AttachValue", "A", "1,2");
  Put("BillAttach", "AttachKey", "AttachValue", "B", "2,3");
  TVPQRemarkGeneraterForWorkMerger::Generate(*Model, true, "A/B",
                                             {Member("A", "010101"), Member("B", "010102")});
  const auto remarks = Rows("BillRemark", "RemarkKey", "RemarkValue");
  EXPECT_EQ(remarks.at("A/B"), "x;\r\ny\r\n审定值为: 010101(挖土方): 12.50");
  // The members' own remarks stay in place: A, B, the long key and the new A/B make four.
  EXPECT_EQ(remarks.size(), 4U);
  EXPECT_EQ(Rows("BillAttach", "AttachKey", "AttachValue").at("A/B"), "2,3,1");
  // a second run adds nothing the remark already holds
  TVPQRemarkGeneraterForWorkMerger::Generate(*Model, true, "A/B",
                                             {Member("A", "010101"), Member("B", "010102")});
  EXPECT_EQ(Rows("BillRemark", "RemarkKey", "RemarkValue").at("A/B"), remarks.at("A/B"));
  EXPECT_EQ(Rows("BillAttach", "AttachKey", "AttachValue").at("A/B"), "2,3,1");
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

// The bill table of a pool filled from drawn-element rows.
class PoolRowMerger : public ::testing::Test {
 protected:
  // The pool gets the same model that the tests later read relations, remarks and confirmed values
  // from, so changes made through the pool can be seen there.
  void SetUp() override {
    Model = test::LoadShippedModel("VPQ/ProjData.ZEB");
    Pool = std::make_unique<TVPQCompareDataPool>(Model, nullptr, nullptr, 1);
  }
  // Adds one drawn-element row, or one of an element without drawing when nm is true, which goes
  // to a separate array. The same ids are set on both compared sides. Two calls with the same item
  // and ids give rows of the same element, which the roll-up joins.
  TVPQEDOCompareBQWorkQtyRecord* Row(const std::string& item, const std::string& ids,
                                     double audited, double submitted, bool nm = false,
                                     const std::string& unit = "m3") {
    auto row = std::make_unique<TVPQEDOCompareBQWorkQtyRecord>();
    row->ItemKeyText = item;
    row->Key = item + ids;
    row->Code = "0101" + item;
    row->Description = "挖土方";
    row->Unit = unit;
    row->IsNMItem = nm;
    row->FloorKey = "首层";
    row->ElementTypeID = 25;
    row->EDOIDsA = ids;
    row->EDOIDsB = ids;
    row->AuditQty = audited;
    row->SubmittedQty = submitted;
    // The row is added before it is released, so the unique_ptr still frees it if Add throws.
    // Callers use the returned pointer to set further fields and must not delete it.
    Pool->Array(nm ? TVPQPoolArray::NMEDOBill : TVPQPoolArray::EDOBill).Add(row.get());
    return row.release();
  }
  // May be called repeatedly on the same pool: the upper rows are built anew from the element rows
  // and do not add up over the runs.
  void RollUp() { TVPQCollectCalc(*Pool, nullptr).RollUpWorkRows(true); }
  // Gives null for an unknown key. The pointer refers to a row inside the item array, so ask again
  // after a roll-up, merge or split instead of keeping it.
  TVPQBillCompareWorkQtyRecord* Item(const std::string& key) {
    auto& items = Pool->Array(TVPQPoolArray::Bill);
    const auto index = items.IndexOfKey(key);
    return index < 0 ? nullptr : items.Item<TVPQBillCompareWorkQtyRecord>(index);
  }
  // key: audited/submitted of every item row
  std::map<std::string, std::pair<double, double>> Table() {
    // Being sorted by key, two such tables compare equal whatever the order of the item rows, so
    // they show a change in items or quantities but not in their order.
    std::map<std::string, std::pair<double, double>> table;
    auto& items = Pool->Array(TVPQPoolArray::Bill);
    for (std::int32_t i = 0; i < items.GetCount(); ++i) {
      auto* item = items.Item<TVPQBillCompareWorkQtyRecord>(i);
      table[item->Key] = {item->AuditQty, item->SubmittedQty};
    }
    return table;
  }
  // Counts the rows at the lowest level in both arrays, which shows whether a merge that was
  // undone left a merged row behind or lost a member's row.
  std::int32_t EDOCount() {
    return Pool->Array(TVPQPoolArray::EDOBill).GetCount() +
           Pool->Array(TVPQPoolArray::NMEDOBill).GetCount();
  }
  orva::test::TSandbox Box;
  std::shared_ptr<zeb::IZEBModel> Model;
  // Declared last so that it is destroyed first, while the fixture still holds the model.
  std::unique_ptr<TVPQCompareDataPool> Pool;
};

TEST_F(PoolRowMerger, DrawnElementRowsRollUpByElementFloorAndInputKind) {
  Row("A", "1", 2, 3);
  Row("A", "1", 1, 0);  // the same element: one element row
  Row("A", "2", 4, 4);
  Row("A", "", 10, 20, true);
  for (const char* ids : {"7", "8"}) Row("L", ids, 1, 1, false, "项")->IsMeasureItem = true;
  RollUp();
  // Five drawn rows give four element rows: A on 1, A on 2, L on 7 and L on 8.
  EXPECT_EQ(Pool->Array(TVPQPoolArray::EntBill).GetCount(), 4);
  EXPECT_EQ(Pool->Array(TVPQPoolArray::NMFloorBill).GetCount(), 1);
  auto* a = Item("A");
  ASSERT_NE(a, nullptr);
  // Drawn quantities of A are kept apart from those without drawing: 2 + 1 + 4 = 7 audited and 3 +
  // 0 + 4 = 7 submitted on one side, 10 and 20 on the other. The item adds both, hence 17.
  EXPECT_EQ(a->ModelA.AuditQty, 7);
  EXPECT_EQ(a->ModelA.SubmittedQty, 7);
  EXPECT_EQ(a->ModelB.SubmittedQty, 20);
  EXPECT_EQ(a->AuditQty, 17);
  // A's drawn rows lie on a single floor, so there is one floor row, holding the two element rows.
  ASSERT_EQ(a->ModelA.Children.size(), 1U);
  EXPECT_EQ(a->ModelA.Children[0]->Children.size(), 2U);
  // a lump-sum item counts 1 on the floor though two elements carry it
  EXPECT_EQ(Item("L")->AuditQty, 1);
}

// Rows of many elements come interleaved: each element row gathers its own rows in their
// order, and the element rows follow the order of their first rows.
TEST_F(PoolRowMerger, InterleavedRowsOfManyElementsRollUpInTheOrderOfTheirFirstRows) {
  // 37 shares no factor with 700, so stepping by it modulo 700 reaches each element exactly once
  // per round. Every element therefore ends up with three rows. Keep that property when changing
  // the count, or the expected sums no longer hold.
  constexpr int kElements = 700;
  for (int round = 0; round < 3; ++round)
    for (int e = 0; e < kElements; ++e) {
      // the first round from the last element down, the later ones in other orders
      const int element = round == 0 ? kElements - 1 - e : (e * 37 + round) % kElements;
      // The audited quantity is the round plus one, so an element sums to 1 + 2 + 3 = 6 and its
      // children must read 1, 2, 3 in order. The submitted quantity is the element number, three
      // times over.
      Row("A", std::to_string(element), round + 1, element);
    }
  RollUp();
  auto& ents = Pool->Array(TVPQPoolArray::EntBill);
  ASSERT_EQ(ents.GetCount(), kElements);
  int wrong = 0;
  for (int i = 0; i < kElements; ++i) {
    const auto& ent = *ents.Item<TVPQEntCompareBQWorkQtyRecord>(i);
    // The first round counts down, so element row 0 belongs to element 699 and row 699 to element
    // 0.
    const std::string ids = std::to_string(kElements - 1 - i);
    bool right = ent.Children.size() == 3 && ent.AuditQty == 6 &&
                 ent.SubmittedQty == 3.0 * (kElements - 1 - i);
    // The loop condition tests the earlier result first, so children are compared only once their
    // number is known to be 3.
    for (std::size_t k = 0; right && k < ent.Children.size(); ++k)
      right = ent.Children[k]->EDOIDsA == ids && ent.Children[k]->AuditQty == k + 1.0;
    wrong += right ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Item("A")->AuditQty, 6 * kElements);
}

// Element rows of many floors, more than one task's share: each floor row gathers its
// element rows in their order with their quantities and codes, and the floor rows follow
// the order of their first element rows, on one thread and on several alike.
TEST_F(PoolRowMerger, ElementRowsOfManyFloorsGatherInTheOrderOfTheirFirstElements) {
  using K = detail::TWorkKind<true>;
  // 7 shares no factor with 1500, so the first 1500 elements land on 1500 different floors, and
  // element e + 1500 returns to the floor of e. Elements 215 and 1715, for example, both give F5.
  constexpr int kFloors = 1500;
  // Element e and e + kFloors share a floor; the first element of each floor comes in the
  // floors' own order only through a permutation.
  for (int e = 0; e < 2 * kFloors; ++e) {
    auto* row = Row("A", std::to_string(e), e, 1);
    row->FloorKey = "F" + std::to_string(e * 7 % kFloors);
    K::WorkCodes(*row) = "C" + std::to_string(e % 7);
  }
  // The second pass rolls up the same element rows again on four threads and must give the same
  // floors in the same order, without doubling quantities.
  for (int threads : {1, 4}) {
    SetRunThreadCount(threads);
    RollUp();
    auto& floors = Pool->Array(TVPQPoolArray::FloorBill);
    ASSERT_EQ(floors.GetCount(), kFloors);
    int wrong = 0;
    for (int f = 0; f < kFloors; ++f) {
      const auto& floor = *floors.Item<TVPQFloorCompareBQWorkQtyRecord>(f);
      const int second = f + kFloors;
      // The child count is tested first, which keeps the indexing below within bounds. Since 1500
      // leaves 2 when divided by 7, the two elements of a floor always carry different codes:
      // floor row 0 expects C0,C2 and an audited quantity of 0 + 1500.
      const bool right =
          floor.Children.size() == 2 && floor.AuditQty == f + second && floor.SubmittedQty == 2 &&
          floor.Children[0]->Children.front()->EDOIDsA == std::to_string(f) &&
          floor.Children[1]->Children.front()->EDOIDsA == std::to_string(second) &&
          floor.MatchedCodes == "C" + std::to_string(f % 7) + ",C" + std::to_string(second % 7);
      wrong += right ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << threads << " threads";
    const auto* last = floors.Item<TVPQFloorCompareBQWorkQtyRecord>(kFloors - 1);
    // Looking up by key must lead to the row's position in the final order, also after rows were
    // gathered on several threads.
    EXPECT_EQ(floors.IndexOfKey(last->Key), kFloors - 1);
    // The audited quantities are 0 to 2999, which add up to 2999 * 1500 = 4498500.
    EXPECT_EQ(Item("A")->AuditQty, (2.0 * kFloors - 1) * kFloors);
  }
  // The setting is not part of the pool and outlasts it, so it is put back for the tests that
  // follow.
  SetRunThreadCount(kDefaultRunThreadCount);
}

TEST_F(PoolRowMerger, WorkMarksRiseToElementFloorAndItemRows) {
  using K = detail::TWorkKind<true>;
  // The first two rows form one element with differing marks, the third is an element on another
  // floor. This separates what is joined within an element from what is joined further up at the
  // item.
  const struct {
    const char* EDOs;
    const char* Floor;
    const char* IdA;
    bool SameExpr, Mismatch;
    const char* Codes;
  } rows[] = {
      {"1", "首层", "11", true, true, "X,Y"},
      {"1", "首层", "12", false, false, "y"},  // the same element; a code seen already
      {"2", "二层", "13", true, false, "Z"},   // another floor's element
  };
  for (const auto& r : rows) {
    auto* row = Row("A", r.EDOs, 1, 2);
    row->FloorKey = r.Floor;
    K::ElementIDs(*row, true) = r.IdA;
    K::ElementIDs(*row, false) = "21";
    K::SameQtyExpr(*row) = r.SameExpr;
    K::WorkMismatch(*row) = r.Mismatch;
    K::WorkCodes(*row) = r.Codes;
  }
  // A remark the user wrote exists before the first roll-up, so the match remark has to be put
  // into that row and not stored as a second one.
  auto remarks = Model->FindTable("VPQ", "BillRemark");
  auto own = remarks->NewRecord();
  own->SetAsString("RemarkKey", "A");
  own->SetAsString("RemarkValue", "手写");
  remarks->Append(own);
  // The second run finds the remark already extended by the first and must leave it as it is.
  for (int run = 0; run < 2; ++run) {
    RollUp();
    auto& ents = Pool->Array(TVPQPoolArray::EntBill);
    ASSERT_EQ(ents.GetCount(), 2);
    const auto& first = *ents.Item<TVPQEntCompareBQWorkQtyRecord>(0);
    // One row whose quantity expression differs is enough to clear the flag for the element, while
    // one mismatching row is enough to set the mismatch below.
    EXPECT_FALSE(first.ReasonFlag);
    EXPECT_EQ(first.ReasonInput1, "11,12");
    // Both rows carry 21 on this side, and a repeated id is listed once.
    EXPECT_EQ(first.ReasonInput2, "21");
    EXPECT_TRUE(first.MethodMismatch);
    // The code y equals Y when letter case is ignored, so it is not added again.
    EXPECT_EQ(first.MatchedCodes, "X,Y");
    EXPECT_FALSE(ents.Item<TVPQEntCompareBQWorkQtyRecord>(1)->MethodMismatch);
    const auto* item = Item("A");
    ASSERT_NE(item, nullptr);
    // The mismatch of the first element reaches the item although the second element has none.
    EXPECT_TRUE(item->MethodMismatch);
    EXPECT_EQ(item->MatchText, "匹配清单:X,Y,Z.");
    // The remark table gets the match remark once, before the user's own words.
    ASSERT_EQ(remarks->Count(), 1);
    EXPECT_EQ(remarks->Item(0)->GetAsString("RemarkValue"), "匹配清单:X,Y,Z.\r\n手写");
  }
}

TEST_F(PoolRowMerger, TheDifferenceTableShowsEachLevelOrdersItemsAndRestoresValues) {
  Row("B", "1", 2, 3);
  Row("A", "1", 1, 1)->IsMeasureItem = true;
  Row("A2", "", 4, 4, true);
  auto confirms = Model->FindTable("VPQ", "BillConfirm");
  // One confirmed value belongs to an item of the table, the other to a key that no row has.
  for (const char* key : {"B", "stale"}) {
    auto row = confirms->NewRecord();
    row->SetAsString("ConfirmKey", key);
    row->SetAsString("ConfirmValue", "9");
    confirms->Append(row);
  }
  test::TRecordedProgress progress;
  // No roll-up is called beforehand: building the difference table performs it as part of the run.
  TVPQCollectCalc(*Pool, &progress).BuildBillDiffTable();
  // The totals in brackets follow from the input: two rows with drawing and one without. The list
  // is compared as a whole, so it also fixes the order in which the levels are worked through.
  EXPECT_EQ(progress.Texts,
            (std::vector<std::string>{"汇总清单差异表", "汇总清单差异表(1/2)图元",
                                      "汇总清单差异表(2/2)图元", "汇总清单差异表(1/1)非建模构件",
                                      "汇总清单差异表(1/2)建模构件", "汇总清单差异表(2/2)建模构件",
                                      "汇总清单差异表(1/1)非建模构件", "汇总清单差异表(1/2)楼层",
                                      "汇总清单差异表(2/2)楼层", "汇总清单差异表(1/1)非建模楼层"}));
  auto& items = Pool->Array(TVPQPoolArray::Bill);
  std::vector<std::string> order;
  for (std::int32_t i = 0; i < items.GetCount(); ++i)
    order.push_back(items.Item<TVPQBillCompareWorkQtyRecord>(i)->Key);
  EXPECT_EQ(order, (std::vector<std::string>{"A2", "B", "A"}));  // measure items last
  EXPECT_EQ(Item("B")->ConfirmedQty, 9);
  // The build restores B's value and removes the row whose key matches no item.
  EXPECT_EQ(confirms->Count(), 1);
}

TEST_F(PoolRowMerger, AMergeSplitsBackToExactlyItsMembers) {
  Row("A", "1", 2, 3);
  Row("A", "", 10, 20, true);
  Row("B", "1", 5, 5);
  Row("C", "2", 1, 1);
  RollUp();
  // Taken before the first merge, this is the state the split has to bring back.
  const auto before = Table();
  TVPQPoolRowMerger merger(*Pool, true);
  std::string message;
  ASSERT_TRUE(merger.Merge({"A", "B"}, message)) << message;
  using T = std::map<std::string, std::pair<double, double>>;
  // A has 12/23 over both input kinds and B has 5/5, giving 17/28. C is not part of the merge and
  // keeps its row.
  EXPECT_EQ(Table(), (T{{"A/B", {17, 28}}, {"C", {1, 1}}}));
  EXPECT_TRUE(Item("A/B")->Merged);
  EXPECT_EQ(Item("A/B")->Code, "0101A/0101B");
  // the drawn elements of both members at one place share one merged row
  EXPECT_EQ(Item("A/B")->ModelA.Children[0]->Children[0]->Children.size(), 1U);
  // Merging a merged row gives one flat group of A, B and C, so the split below goes straight back
  // to the three items and does not stop at A/B.
  ASSERT_TRUE(merger.Merge({"A/B", "C"}, message)) << message;
  EXPECT_EQ(Table(), (T{{"A/B/C", {18, 29}}}));
  EXPECT_EQ(TVPQKeyRelations(*Model, true).MembersOf("A/B/C"),
            (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_TRUE(merger.Split({"A/B/C"}, message)) << message;
  EXPECT_EQ(Table(), before);
  // The four rows put in at the start are there again, and no merged row is left among them.
  EXPECT_EQ(EDOCount(), 4);
  EXPECT_TRUE(TVPQKeyRelations(*Model, true).IsEmpty());
}

TEST_F(PoolRowMerger, RefusedOrFailedMergesLeaveTheRowsAsTheyWere) {
  Row("A", "1", 2, 3);
  Row("B", "1", 5, 5);
  Row("M", "1", 1, 1, false, "m2");
  RollUp();
  const auto before = Table();
  TVPQPoolRowMerger merger(*Pool, true);
  std::string message;
  // Three refusals that must change nothing: differing units, a single key, and a key without an
  // item row.
  EXPECT_FALSE(merger.Merge({"A", "M"}, message));
  EXPECT_EQ(message, kMsgUnitsDiffer);
  EXPECT_FALSE(merger.Merge({"A"}, message));
  EXPECT_FALSE(merger.Merge({"A", "gone"}, message));
  EXPECT_EQ(Table(), before);
  // the remarks cannot be carried: the merge fails after it had hidden the members
  auto db = Model->DatabaseByName("VPQ");
  // The table is dropped in design state, and the model is set back to ready before the merge uses
  // it.
  Model->SetState(zeb::TZEBState::Design);
  db->DeleteTable(db->TableIndexOf("BillRemark"));
  Model->SetState(zeb::TZEBState::Ready);
  EXPECT_FALSE(merger.Merge({"A", "B"}, message));
  // Checks that the message begins with the fixed text, since details of the failure may follow
  // it.
  EXPECT_EQ(message.rfind(kMsgMergeFailed, 0), 0U) << message;
  EXPECT_EQ(Table(), before);
  // The three input rows and nothing else: the hidden members are back and the merged row is gone.
  EXPECT_EQ(EDOCount(), 3);
  EXPECT_TRUE(TVPQKeyRelations(*Model, true).IsEmpty());
}

TEST_F(PoolRowMerger, ARunMergesStoredGroupsAgainAndDropsIncompleteOnes) {
  Row("A", "1", 2, 3);
  Row("B", "1", 5, 5);
  Row("C", "2", 1, 1);
  RollUp();
  TVPQKeyRelations relations(*Model, true);
  // The groups are written straight into the relation table, after the roll-up, as if an earlier
  // run had stored them. The codes are left empty, so the members have to be found by key.
  relations.WriteRelations({Member("A", ""), Member("B", "")}, "A/B");
  relations.WriteRelations({Member("C", ""), Member("D", "")}, "C/D");
  TVPQPoolRowMerger(*Pool, true).ReapplyRelations();
  using T = std::map<std::string, std::pair<double, double>>;
  // A/B adds up to 2 + 5 and 3 + 5. C keeps its own row because D has no item.
  EXPECT_EQ(Table(), (T{{"A/B", {7, 8}}, {"C", {1, 1}}}));
  // The incomplete group is removed from the stored relations too, and this object, made before
  // the run, sees that.
  EXPECT_EQ(relations.MergedKeys(), std::vector<std::string>{"A/B"});
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

TEST_F(PoolRowMerger, ReportRowsOfACompleteGroupGetOneMergedRow) {
  Row("A", "1", 2, 3)->Features = "1.深度2m";
  Row("B", "1", 5, 5)->Features = "1.深度3m";
  RollUp();
  std::string message;
  ASSERT_TRUE(TVPQPoolRowMerger(*Pool, true).Merge({"A", "B"}, message)) << message;
  // This group exists as a relation only; no item row was merged for it, and no report row for D
  // follows.
  TVPQKeyRelations(*Model, true).WriteRelations({Member("C", ""), Member("D", "")}, "C/D");
  TVPQBillCompareReportQtyRecordDynArrayWrapper rows;
  for (auto [key, audited] : {std::pair{"A", 1.0}, {"B", 2.0}, {"C", 4.0}}) {
    TVPQBillCompareReportQtyRecord row;
    row.MergedKey = key;
    row.AuditQty = audited;
    row.ConfirmedQty = audited;
    rows.Add(row);
  }
  // Report rows are matched to groups by their merged key. Members of a complete group are
  // flagged, and one merged row is appended behind the existing ones, which is why it is read at
  // index 3.
  TVPQPoolRowMerger::ApplyKeyRelations(*Pool, rows);
  ASSERT_EQ(rows.GetCount(), 4);
  std::vector<bool> away;
  for (std::int32_t i = 0; i < 3; ++i) away.push_back(rows.GetItem(i)->Flag2);
  EXPECT_EQ(away, (std::vector<bool>{true, true, false}));  // C/D lacks D: C stays
  const auto& merged = *rows.GetItem(3);
  EXPECT_EQ(merged.MergedKey, "A/B");
  EXPECT_TRUE(merged.MergedRow);
  // The quantities are summed from the report rows, 1 + 2, and not taken from the merged item,
  // whose audited quantity is 7.
  EXPECT_EQ(merged.AuditQty, 3);
  EXPECT_EQ(merged.ConfirmedQty, 3);
  // The report rows carry neither code nor features, so these texts come from the merged item in
  // the pool. The merge therefore has to be done first.
  EXPECT_EQ(merged.FullCode, "0101A/0101B");
  EXPECT_EQ(merged.Features, "1.深度2m/\r\n  1.深度3m");
}

}  // namespace
}  // namespace vpq
