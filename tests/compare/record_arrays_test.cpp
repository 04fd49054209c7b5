#include "compare/record_arrays.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "compare/sort_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vpq {
namespace {

TVPQBillCompareReportQtyRecord ArrayBill(const std::string& key, std::int32_t no = 0) {
  TVPQBillCompareReportQtyRecord r;
  r.MergedKey = key;
  r.ReportNo = no;
  return r;
}

TEST(RecordArrays, CapacityGrowsByTheRule) {
  // Value arrays and the pointer array share the rule.
  TVPQBillCompareReportQtyRecordDynArrayWrapper values;
  TVPQDynArrayWapper pointers(TVPQWorkQtyKind::Raw, false);
  std::vector<std::int32_t> capacities;
  for (int i = 0; i < 118; ++i) {
    values.Add(ArrayBill(std::to_string(i)));
    pointers.Add<void>(nullptr);
    if (capacities.empty() || capacities.back() != values.Capacity())
      capacities.push_back(values.Capacity());
    EXPECT_EQ(pointers.Capacity(), values.Capacity());
    EXPECT_EQ(static_cast<std::int32_t>(values.Array().size()), values.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  for (int i = 65; i < 118; ++i) values.Delete(values.GetCount() - 1);
  EXPECT_EQ(values.Capacity(), 65);
  values.Add(ArrayBill("next"));
  EXPECT_EQ(values.Capacity(), 81);
}

TEST(RecordArrays, ValueArraysIndexByTheirKeyField) {
  std::vector<TVPQEntTypeCompareQtyRecord> variable(3);
  {
    TVPQEntTypeCompareQtyRecordDynArrayWrapper array(variable);
    EXPECT_TRUE(variable.empty());
    TVPQEntTypeCompareQtyRecord r;
    r.QtyKey = "first copy";
    r.QtyKey2 = "TJ";
    EXPECT_EQ(array.Add(r), 0);
    r.QtyKey2 = "MB";
    EXPECT_EQ(array.Add(r), 1);
    EXPECT_EQ(array.IndexOfKey("MB"), 1);
    EXPECT_EQ(array.IndexOfKey("first copy"), -1);
    EXPECT_EQ(array.IndexOfKey("never"), -1);
    // A copy keeps its own texts.
    TVPQEntTypeCompareQtyRecord copy = *array.GetItem(0);
    copy.Remark = "changed";
    EXPECT_EQ(array.GetItem(0)->Remark, "");
    array.Clear();  // over the caller's variable: left as it is
    EXPECT_EQ(array.GetCount(), 2);
    array.Pack();
  }
  ASSERT_EQ(variable.size(), 2u);  // the variable keeps the records
  EXPECT_EQ(variable[1].QtyKey2, "MB");

  TVPQEntTypeCompareQtyRecordDynArrayWrapper owned;
  owned.Add(TVPQEntTypeCompareQtyRecord{});
  owned.Clear();
  EXPECT_EQ(owned.GetCount(), 0);

  TMXTBQWorkQtyCollectedRecordDynArrayWrapper collected;
  TMXTBQWorkQtyCollectedRecord c;
  c.FloorID = 12;
  c.Key = "K";
  collected.Add(c);
  EXPECT_EQ(collected.IndexOfKey("12K"), 0);
}

// Restarted between fills, an array answers only for the fill under way: its count, its
// keys and its records are the new ones even where an earlier fill was longer.
TEST(RecordArrays, RestartStartsAFreshFillInTheSameRoom) {
  std::vector<TVPQEDOCompareQtyRecord> variable;
  TVPQEDOCompareQtyRecordDynArrayWrapper array(variable);
  auto row = [](const std::string& key, double audit) {
    TVPQEDOCompareQtyRecord r;
    r.QtyKey = key;
    r.AuditQty = audit;
    return r;
  };
  for (const char* key : {"TJ", "MJ", "CD", "GS"}) array.Add(row(key, 1));
  const std::int32_t room = array.Capacity();
  array.Restart();
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.IndexOfKey("TJ"), -1);
  EXPECT_EQ(array.Add(row("MJ", 2)), 0);
  EXPECT_EQ(array.Add(row("ZL", 3)), 1);
  EXPECT_EQ(array.Capacity(), room);
  EXPECT_EQ(array.IndexOfKey("MJ"), 0);
  EXPECT_EQ(array.IndexOfKey("ZL"), 1);
  EXPECT_EQ(array.IndexOfKey("CD"), -1);  // a record of the earlier fill still in the room
  EXPECT_EQ(array.GetItem(1)->QtyKey, "ZL");
  EXPECT_EQ(array.GetItem(1)->AuditQty, 3);
}

TEST(RecordArrays, DeleteKeepsKeysOnTheirRecords) {
  TVPQBillCompareReportQtyRecordDynArrayWrapper array;
  for (const char* key : {"a", "b", "c"}) array.Add(ArrayBill(key));
  array.Delete(5);  // out of range: only packed
  EXPECT_EQ(array.GetCount(), 3);
  EXPECT_EQ(array.Capacity(), 3);
  array.BeginUpdate();
  array.Delete(0);
  EXPECT_EQ(array.IndexOfKey("c"), 2);  // not rebuilt inside the bracket
  array.EndUpdate();
  EXPECT_EQ(array.IndexOfKey("a"), -1);
  EXPECT_EQ(array.IndexOfKey("b"), 0);
  EXPECT_EQ(array.IndexOfKey("c"), 1);
  array.Clear();
  EXPECT_EQ(array.IndexOfKey("b"), -1);
}

int CompareKeys(const void* a, const void* b) {
  return static_cast<const TVPQEDOCompareWorkQtyRecord*>(a)->Key.compare(
      static_cast<const TVPQEDOCompareWorkQtyRecord*>(b)->Key);
}

TEST(RecordArrays, PointerArraySortsDeletesAndFreesByKind) {
  TVPQDynArrayWapper array(TVPQWorkQtyKind::EDO, true);
  const std::vector<std::string> keys = {"m", "c", "x", "a", "q", "c2", "b", "z", "k", "e"};
  for (const auto& key : keys) {
    auto* r = new TVPQEDOCompareWorkQtyRecord;
    r->Key = key;
    array.Add(r);
  }
  TVPQEDOCompareBQWorkQtyRecord otherKind;
  EXPECT_THROW(array.Add(&otherKind), base::Exception);
  array.Sort(CompareKeys);
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  for (std::int32_t i = 0; i < array.GetCount(); ++i) {
    EXPECT_EQ(array.Item<TVPQEDOCompareWorkQtyRecord>(i)->Key, sorted[i]);
    EXPECT_EQ(array.IndexOfKey(sorted[i]), i);
  }
  array.Delete(0);
  EXPECT_EQ(array.IndexOfKey("b"), 0);
  EXPECT_EQ(array.GetCount(), 9);
  EXPECT_EQ(array.Capacity(), 9);

  // Not owning: Clear leaves the records to their owner.
  TVPQEDOCompareWorkQtyRecord kept;
  kept.Key = "kept";
  {
    TVPQDynArrayWapper view(TVPQWorkQtyKind::EDO, false);
    view.Add(&kept);
    view.Clear();
    EXPECT_EQ(view.GetCount(), 0);
    EXPECT_EQ(view.IndexOfKey("kept"), -1);
  }
  EXPECT_EQ(kept.Key, "kept");
}

TEST(RecordArrays, RawArraysKeyOnlyWhatCameWithAKey) {
  TVPQDynArrayWapper array(TVPQWorkQtyKind::Raw, true);
  const auto block = [](const char* text) {
    void* p = std::malloc(8);
    std::strncpy(static_cast<char*>(p), text, 8);
    return p;
  };
  array.AddWithKey(block("one"), "k1");
  array.AddWithKey(block("two"), "");
  array.Add<void>(block("three"));
  EXPECT_EQ(array.IndexOfKey("k1"), 0);
  EXPECT_EQ(array.IndexOfKey(""), -1);
  array.BeginUpdate();
  array.EndUpdate();  // keys came with the blocks: nothing to rebuild
  EXPECT_EQ(array.IndexOfKey("k1"), 0);
  // A typed array takes no key through AddWithKey until a rebuild.
  TVPQDynArrayWapper typed(TVPQWorkQtyKind::Bill, true);
  auto* bill = new TVPQBillCompareWorkQtyRecord;
  bill->Key = "B";
  typed.AddWithKey(bill, "other");
  EXPECT_EQ(typed.IndexOfKey("other"), -1);
  EXPECT_EQ(typed.IndexOfKey("B"), -1);
  typed.BeginUpdate();
  typed.EndUpdate();
  EXPECT_EQ(typed.IndexOfKey("B"), 0);
}

// An index put off is built at the first look-up from the keys the records hold then, in
// record order: of two records with one key the first is found, and records added after that
// look-up are indexed as they come.
TEST(RecordArrays, KeyIndexPutOffIsBuiltAtTheFirstLookUp) {
  TVPQDynArrayWapper array(TVPQWorkQtyKind::EDOBQ, true);
  const auto add = [&](const std::string& key) {
    auto* r = new TVPQEDOCompareBQWorkQtyRecord;
    r->Key = key;
    return array.Add(r);
  };
  add("before");
  array.DeferKeyIndex();
  add("twin");
  add("twin");
  add("renamed");
  array.Item<TVPQEDOCompareBQWorkQtyRecord>(3)->Key = "final";
  EXPECT_EQ(array.IndexOfKey("before"), 0);
  EXPECT_EQ(array.IndexOfKey("twin"), 1);
  EXPECT_EQ(array.IndexOfKey("renamed"), -1);
  EXPECT_EQ(array.IndexOfKey("final"), 3);
  add("twin");
  add("after");
  EXPECT_EQ(array.IndexOfKey("twin"), 1);
  EXPECT_EQ(array.IndexOfKey("after"), 5);
  // Emptied, the array indexes its next records at once again.
  array.DeferKeyIndex();
  array.Clear();
  add("fresh");
  array.Item<TVPQEDOCompareBQWorkQtyRecord>(0)->Key = "moved";
  EXPECT_EQ(array.IndexOfKey("fresh"), 0);
  EXPECT_EQ(array.IndexOfKey("moved"), -1);

  // Keys that came with the records are not put off.
  TVPQDynArrayWapper raw(TVPQWorkQtyKind::Raw, true);
  raw.AddWithKey(std::malloc(8), "k1");
  raw.DeferKeyIndex();
  raw.AddWithKey(std::malloc(8), "k2");
  EXPECT_EQ(raw.IndexOfKey("k1"), 0);
  EXPECT_EQ(raw.IndexOfKey("k2"), 1);
}

// Threads that look up in an array whose index was put off (the report collection reads the
// pool side by side) build it once between them and all find every record.
TEST(RecordArrays, KeyIndexPutOffIsBuiltOnceForThreadsLookingUpTogether) {
  TVPQDynArrayWapper array(TVPQWorkQtyKind::EDO, true);
  constexpr int kRows = 4000;
  array.DeferKeyIndex();
  for (int i = 0; i < kRows; ++i) {
    auto* r = new TVPQEDOCompareWorkQtyRecord;
    r->Key = "row" + std::to_string(i % (kRows / 2));  // every key twice
    array.Add(r);
  }
  std::vector<int> wrong(6, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRows / 2; ++i)
        if (array.IndexOfKey("row" + std::to_string(i)) != i) ++wrong[t];
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(6, 0));
}

TEST(RecordArrays, SortListOrdersRandomListsWithDuplicates) {
  std::mt19937 random(29);
  for (int round = 0; round < 300; ++round) {
    std::vector<int> items(random() % 120);
    for (int& v : items) v = static_cast<int>(random() % 12);
    std::vector<int> expected = items;
    std::sort(expected.begin(), expected.end());
    TORVASortList::Sort(items, [](int a, int b) { return a - b; });
    EXPECT_EQ(items, expected);
  }
}

}  // namespace
}  // namespace vpq
