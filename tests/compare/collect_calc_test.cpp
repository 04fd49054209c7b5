#include "compare/collect_calc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "compare/compare_data_pool.h"
#include "compare/parallel_floors.h"
#include "compare/shipped_models.h"
#include "framework/framework_test_util.h"
#include "projects/lump_sum.h"
#include "recorded_progress.h"

namespace vpq {
namespace {

TEST(CollectTexts, ListsAndMatchRemarksMergeWithoutRepeats) {
  using C = TVPQCollectCalc;
  struct {
    std::string Got, Expected;
  } const cases[] = {
      {C::MergeIdList("1,2", "2,3,02"), "1,2,3"},
      {C::MergeIdList("7", "7"), "7"},
      {C::MergeIdList("", "5"), "5"},
      {C::MergeNames("M1", "M1,M2"), "M1,M2"},
      {C::MergeNames("M1,,M2", "M3"), "M1,,M2,M3"},
      {C::MergeCodeList("a,b", "B,c,,"), "a,b,c"},
      {C::MergeCodeList("", ""), ""},
      {C::MergeMatchText(true, "", "A,B"), "匹配清单:A,B."},
      {C::MergeMatchText(true, "匹配清单:A,B.", "A,B,C"), "匹配清单:A,B,C."},
      {C::MergeMatchText(true, "匹配清单:A.另有说明.", "A,C"), "匹配清单:A,C.另有说明."},
      {C::MergeMatchText(true, "人工备注", "A"), "匹配清单:A.人工备注"},
      {C::MergeMatchText(false, "匹配定额:1-1.\r", "1-1,1-2"), "匹配定额:1-1,1-2."},
      {C::MergeMatchText(false, "匹配清单:A.", "B"), "匹配定额:B.匹配清单:A."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Expected);
  EXPECT_TRUE(IsLumpSumItem(true, "项"));
  EXPECT_FALSE(IsLumpSumItem(false, "项"));
  EXPECT_FALSE(IsLumpSumItem(true, "m3"));
  EXPECT_EQ(LumpSumCount(0.4) + LumpSumCount(3) + LumpSumCount(0) + LumpSumCount(-2), 2);
}

TEST(CollectOrders, DrawnElementRowsByWorkItemThenPlace) {
  using R = TVPQEDOCompareBQWorkQtyRecord;
  auto row = [](auto change) {
    R r;
    r.Code = "010101";
    r.Description = "挖土方";
    r.FloorOrder = 1;
    change(r);
    return r;
  };
  const R base = row([](R&) {});
  const struct {
    const char* Name;
    R Later;
  } cases[] = {
      {"a measure item after the others", row([](R& r) { r.IsMeasureItem = true; })},
      {"a later item kind", row([](R& r) { r.BQItemType = 1; })},
      {"a later code before a smaller floor order", row([](R& r) {
         r.Code = "010102";
         r.FloorOrder = 0;
       })},
      {"a later sequence text", row([](R& r) { r.Item11 = "2"; })},
      {"a later description", row([](R& r) { r.Description = "挖沟槽"; })},
      {"a higher floor", row([](R& r) { r.FloorOrder = 2; })},
      {"a later start floor of B", row([](R& r) { r.SortNoB = 3; })},
  };
  for (const auto& c : cases) {
    EXPECT_LT(TVPQCollectCalc::CompareBillEDORows(base, c.Later), 0) << c.Name;
    EXPECT_GT(TVPQCollectCalc::CompareBillEDORows(c.Later, base), 0) << c.Name;
  }
  // Measure items keep their description out of the order.
  R measureA = row([](R& r) { r.IsMeasureItem = true; });
  R measureB = measureA;
  measureB.Description = "其他";
  EXPECT_EQ(TVPQCollectCalc::CompareBillEDORows(measureA, measureB), 0);
}

// Drawn-element rows of a difference table come in one order whatever the run's threads:
// many rows sort in pieces side by side, and rows with equal keys (which the pieces cannot
// order alike) still sort as on one thread.
TEST(CollectOrders, ManyDrawnElementRowsSortAlikeOnOneThreadAndOnMany) {
  auto order = [](int threads, bool repeatKeys) {
    SetRunThreadCount(threads);
    TVPQCompareDataPool pool(test::LoadShippedModel("VPQ/ProjData.ZEB"), nullptr, nullptr, 3);
    auto& rows = pool.Array(TVPQPoolArray::EDOBill);
    std::uint32_t seed = 7;
    auto next = [&](std::uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int i = 0; i < 40000; ++i) {
      auto* row = new TVPQEDOCompareBQWorkQtyRecord;
      row->IsMeasureItem = next(50) == 0;
      row->BQItemType = static_cast<std::uint8_t>(next(3));
      row->Code = "0101" + std::to_string(next(20));
      row->Description = "d" + std::to_string(next(4));
      row->FloorOrder = static_cast<std::int32_t>(next(10));
      row->SortNoA = static_cast<std::int32_t>(next(3));
      row->ElementTypeID = static_cast<std::int32_t>(next(5));
      // Repeated keys: rows that compare equal by the hundred.
      if (repeatKeys) row->FloorOrder = row->SortNoA = row->ElementTypeID = 0;
      row->Key = "k" + std::to_string(repeatKeys ? next(100) : static_cast<std::uint32_t>(i));
      row->ItemKeyText = row->Code;
      row->AuditQty = i;
      rows.Add(row);
    }
    TVPQCollectCalc(pool, nullptr).BuildBillDiffTable();
    std::vector<std::string> sorted;
    for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
      const auto& row = *rows.Item<TVPQEDOCompareBQWorkQtyRecord>(i);
      sorted.push_back(row.Key + "/" + std::to_string(row.AuditQty));
    }
    // The element rows rolled up from them: made side by side, listed as one pass makes them.
    // That pass gives each key one element row, lists the element rows by their first rows
    // and each one's rows in their order, and leaves no row out.
    std::map<const TVPQEDOCompareBQWorkQtyRecord*, std::int32_t> place;
    for (std::int32_t i = 0; i < rows.GetCount(); ++i)
      place[rows.Item<TVPQEDOCompareBQWorkQtyRecord>(i)] = i;
    auto& ents = pool.Array(TVPQPoolArray::EntBill);
    std::set<std::string> keys;
    std::int32_t previousFirst = -1;
    std::size_t children = 0;
    for (std::int32_t i = 0; i < ents.GetCount(); ++i) {
      const auto& ent = *ents.Item<TVPQEntCompareBQWorkQtyRecord>(i);
      EXPECT_TRUE(keys.insert(ent.Key).second) << ent.Key;
      std::string text = ent.Key + "=" + std::to_string(ent.AuditQty) + ":";
      std::int32_t previous = -1;
      for (const auto* child : ent.Children) {
        text += std::to_string(child->AuditQty) + ",";
        const std::int32_t at = place.at(child);
        EXPECT_LT(previous, at);
        if (previous == -1) {
          EXPECT_LT(previousFirst, at);
          previousFirst = at;
        }
        previous = at;
      }
      children += ent.Children.size();
      sorted.push_back(text);
    }
    EXPECT_EQ(children, static_cast<std::size_t>(rows.GetCount()));
    SetRunThreadCount(kDefaultRunThreadCount);
    return sorted;
  };
  for (const bool repeatKeys : {false, true}) {
    const auto serial = order(1, repeatKeys);
    EXPECT_EQ(order(8, repeatKeys), serial) << repeatKeys;
  }
}

// The sort on the run's threads gives std::stable_sort's order, ties included, for lists of
// one piece, of pieces that merge evenly and of an odd piece out. With two keys a run of equal
// elements spans the parts a merge is cut in; with one key every element is a tie. Move-only
// elements show a part reading an element another part has moved away.
TEST(CollectOrders, StableSortOnThreadsKeepsTheOrderOfTies) {
  for (const int threads : {1, 2, 3, 7, 8})
    for (const int keys : {37, 2, 1})
      for (const std::size_t count : {std::size_t{0}, std::size_t{100}, 2 * kSortPieceItems + 1,
                                      5 * kSortPieceItems + 3, 9 * kSortPieceItems + 5}) {
        SetRunThreadCount(threads);
        std::vector<std::pair<int, std::size_t>> items;
        std::uint32_t seed = 11;
        for (std::size_t i = 0; i < count; ++i) {
          seed = seed * 1103515245u + 12345u;
          items.push_back({static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(keys)), i});
        }
        auto expected = items;
        auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(expected.begin(), expected.end(), byKey);
        std::vector<std::unique_ptr<std::pair<int, std::size_t>>> owned;
        for (const auto& item : items)
          owned.push_back(std::make_unique<std::pair<int, std::size_t>>(item));
        StableSortOnThreads(items, byKey);
        EXPECT_EQ(items, expected) << threads << " threads, " << keys << " keys, " << count;
        StableSortOnThreads(owned,
                            [](const auto& a, const auto& b) { return a->first < b->first; });
        bool same = owned.size() == expected.size();
        for (std::size_t i = 0; same && i < owned.size(); ++i)
          same = owned[i] && *owned[i] == expected[i];
        EXPECT_TRUE(same) << threads << " threads, " << keys << " keys, " << count << " owned";
      }
  SetRunThreadCount(kDefaultRunThreadCount);
}

// A small run keeps to the calling thread unless a thread count was set; a large one gets a
// thread for each share of its elements, at most one per core; scopes nest.
TEST(CollectOrders, RunThreadsFollowTheWorkUnlessACountWasSet) {
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const std::size_t share = kElementsPerRunThread;
  struct {
    int Setting;
    std::size_t Elements;
    int Expected;
  } const cases[] = {
      {kDefaultRunThreadCount, 0, 1},
      {kDefaultRunThreadCount, 600, 1},
      {kDefaultRunThreadCount, 2 * share - 1, 1},
      {kDefaultRunThreadCount, 3 * share, std::min(cores, 3)},
      {kDefaultRunThreadCount, 200000, cores},
      {8, 600, 8},
      {1, 200000, 1},
  };
  for (const auto& c : cases) {
    SetRunThreadCount(c.Setting);
    EXPECT_EQ(RunThreadCountFor(c.Elements), c.Expected) << c.Setting << " " << c.Elements;
    {
      const TRunWorkScope scope(c.Elements);
      EXPECT_EQ(RunThreadCount(), c.Expected) << c.Setting << " " << c.Elements;
      {
        const TRunWorkScope inner(200000);
        EXPECT_EQ(RunThreadCount(), c.Setting > 0 ? c.Setting : cores);
      }
      EXPECT_EQ(RunThreadCount(), c.Expected) << c.Setting << " " << c.Elements;
    }
    EXPECT_EQ(RunThreadCount(), c.Setting > 0 ? c.Setting : cores);
  }
  SetRunThreadCount(kDefaultRunThreadCount);
}

// What a run frees beside its work is freed once, part by part, and by the end of the scope:
// at once on the calling thread when the run uses one thread, else by helpers while the
// caller goes on (a lone part too), whatever they have not taken at the scope's end by it.
TEST(CollectOrders, WhatIsFreedBesideTheRunIsFreedOnceByHelpersWhileTheCallerGoesOn) {
  struct TTracked {
    TTracked(std::atomic<int>& freed, std::atomic<int>& byCaller, std::thread::id caller)
        : Freed(freed), ByCaller(byCaller), Caller(caller) {}
    ~TTracked() {
      if (std::this_thread::get_id() == Caller) ++ByCaller;
      ++Freed;
    }
    std::atomic<int>&Freed, &ByCaller;
    std::thread::id Caller;
  };
  for (int threads : {1, 4})
    for (int parts : {1, 6}) {
      SetRunThreadCount(threads);
      std::atomic<int> freed{0}, byCaller{0};
      {
        std::vector<std::shared_ptr<void>> list;
        for (int i = 0; i < parts; ++i)
          list.push_back(std::make_shared<TTracked>(freed, byCaller, std::this_thread::get_id()));
        list.push_back(nullptr);  // nothing to free
        const TFreedBeside freeing =
            parts == 1 ? TFreedBeside(std::move(list.front())) : TFreedBeside(std::move(list));
        if (threads == 1) {
          EXPECT_EQ(freed, parts);
          EXPECT_EQ(byCaller, parts);
        } else {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (freed < parts && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          EXPECT_EQ(freed, parts) << parts << " parts: not freed while the caller went on";
          EXPECT_EQ(byCaller, 0) << parts << " parts";
        }
      }
      EXPECT_EQ(freed, parts) << threads << " threads, " << parts << " parts";
    }
  SetRunThreadCount(kDefaultRunThreadCount);
}

// Tasks started ahead run while the caller goes on (on one thread: all in Finish); by the end
// of Finish every task has run once, and the first failure in task order is raised. Destroyed
// unfinished, the tasks no one took never run and those running are waited for.
TEST(CollectOrders, TasksStartedAheadRunOnceByFinishWhichRaisesTheFirstFailure) {
  for (int threads : {1, 4}) {
    SetRunThreadCount(threads);
    std::vector<std::atomic<int>> ran(64);
    TTasksAhead tasks(ran.size(), [&](std::size_t i) {
      ++ran[i];
      if (i == 40 || i == 50) throw std::runtime_error("task " + std::to_string(i));
    });
    if (threads == 1) {
      for (const auto& r : ran) EXPECT_EQ(r, 0);
    }
    try {
      tasks.Finish();
      ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "task 40") << threads << " threads";
    }
    for (const auto& r : ran) EXPECT_EQ(r, 1) << threads << " threads";
  }
  SetRunThreadCount(4);
  std::atomic<int> started{0}, running{0}, after{0};
  std::atomic<bool> gone{false};
  {
    TTasksAhead tasks(1000, [&](std::size_t) {
      ++started;
      ++running;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (gone) ++after;
      --running;
    });
    while (started == 0) std::this_thread::yield();
  }
  gone = true;
  EXPECT_EQ(running, 0);
  const int count = started;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(started, count);
  EXPECT_LT(count, 1000);
  EXPECT_EQ(after, 0);
  SetRunThreadCount(kDefaultRunThreadCount);
}

TEST(CollectTexts, OpeningNamesCompareAuditedFirstLetterCaseAside) {
  struct {
    const char *A1, *B1, *A2, *B2;
    int Expected;
  } const cases[] = {{"m1", "x", "M1", "y", -1}, {"M1", "", "M2", "", -1}, {"M1", "", "", "M1", 1},
                     {"", "M1", "M1", "", -1},   {"", "M2", "", "M1", 1},  {"", "", "", "", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(TVPQCollectCalc::CompareOpeningNames(c.A1, c.B1, c.A2, c.B2), c.Expected)
        << c.A1 << "|" << c.B1 << "|" << c.A2 << "|" << c.B2;
}

class ElementReportGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    Pool = std::make_unique<TVPQCompareDataPool>(test::LoadShippedModel("VPQ/ProjData.ZEB"),
                                                 nullptr, nullptr, 3);
  }
  // One drawn element of one quantity "V" of 1 on each side.
  void Add(std::int32_t type, std::int32_t floor, std::int32_t idA, std::int32_t idB,
           const std::string& nameA = "", const std::string& nameB = "") {
    TVPQEDOCompareQtyRecord r;
    r.IsBill = true;
    r.ElementTypeID = type;
    r.FloorID = floor;
    r.ElementIDA = idA;
    r.ElementIDB = idB;
    r.ElementNameA = nameA;
    r.ElementNameB = nameB;
    r.SortNoA = idA == -1 ? 9999 : 1;
    r.SortNoB = idB == -1 ? 9999 : 1;
    r.QtyKey = "V";
    r.AuditQty = 1;
    r.SubmittedQty = 1;
    Pool->AddEDOReportGroup(true, {r});
  }
  // Drawn elements per element group, per floor group, per type group.
  std::vector<std::vector<std::vector<std::size_t>>> Shape() {
    std::vector<std::vector<std::vector<std::size_t>>> shape;
    for (const auto& type : Pool->EntProvider(true).Groups()) {
      auto& floors = shape.emplace_back();
      for (const auto& floor : type.second->Children) {
        auto& ents = floors.emplace_back();
        for (const auto& ent : floor->Children) ents.push_back(ent->Children.size());
      }
    }
    return shape;
  }
  orva::test::TSandbox Box;
  std::unique_ptr<TVPQCompareDataPool> Pool;
  test::TRecordedProgress Progress;
};

TEST_F(ElementReportGroups, DoorsGroupByNameColumnsByIdSlabHolesAlone) {
  Add(4, 1, 11, 21, "M1");
  Add(4, 1, 12, 22, "", "m1");
  Add(4, 1, 13, 23, "M2");
  Add(4, 2, 14, 24, "M1");  // another floor
  Add(25, 1, 30, 40);
  Add(25, 1, 30, 41);
  Add(25, 1, -1, 41);  // no audited element: a new audited id, a new group
  Add(25, 1, -1, 41);  // the same submitted element: joins
  Add(25, 1, -1, 42);  // another submitted one: a group of its own
  Add(24, 1, 50, 60);
  Add(24, 1, 50, 60);
  TVPQCollectCalc(*Pool, &Progress).CollectWorkQty(true);
  using S = std::vector<std::vector<std::vector<std::size_t>>>;
  // doors of one floor: names descending
  EXPECT_EQ(Shape(), (S{{{1, 2}, {1}}, {{1, 1}}, {{2, 2, 1}}}));
  // the element-type totals add the drawn elements up
  const auto& doors = *Pool->EntProvider(true).Groups()[0].second;
  ASSERT_EQ(doors.Records.Count(), 1);
  EXPECT_EQ(doors.Records[0]->Rec.AuditQty, 4);
  EXPECT_EQ(doors.Children[0]->Records[0]->Rec.SubmittedQty, 3);
  EXPECT_EQ(Progress.Max, 11);
  EXPECT_EQ(Progress.Texts.at(1), "汇总清单工程量(0/11)");
  EXPECT_EQ(Progress.Texts.back(), "汇总清单工程量(10/11)");
}

// The type and floor levels sum each code's quantities into the first record of the code
// and add a code in the order it first comes, whichever group brings it.
TEST_F(ElementReportGroups, UpperLevelsSumEachCodeIntoItsFirstRecord) {
  auto add = [&](std::int32_t floor, std::int32_t id,
                 std::vector<std::pair<std::string, double>> codes) {
    std::vector<TVPQEDOCompareQtyRecord> rows;
    for (const auto& [code, qty] : codes) {
      TVPQEDOCompareQtyRecord& r = rows.emplace_back();
      r.IsBill = true;
      r.ElementTypeID = 25;
      r.FloorID = floor;
      r.ElementIDA = r.ElementIDB = id;
      r.SortNoA = r.SortNoB = 1;
      r.QtyKey = code;
      r.AuditQty = qty;
      r.SubmittedQty = 2 * qty;
    }
    Pool->AddEDOReportGroup(true, rows);
  };
  add(1, 1, {{"V", 1}, {"V", 2}});  // a code twice in one group: one record sums both
  add(1, 2, {{"S", 4}, {"V", 8}});
  add(1, 3, {{"L", 16}});
  add(2, 4, {{"L", 32}, {"S", 64}});
  TVPQCollectCalc(*Pool, nullptr).CollectWorkQty(true);
  using TSums = std::vector<std::tuple<std::string, double, double>>;
  auto sums = [](const auto& records) {
    TSums out;
    for (const auto& item : records)
      out.emplace_back(item->Rec.QtyKey, item->Rec.AuditQty, item->Rec.SubmittedQty);
    return out;
  };
  ASSERT_EQ(Pool->EntProvider(true).Groups().size(), 1u);
  const auto& type = *Pool->EntProvider(true).Groups()[0].second;
  EXPECT_EQ(sums(type.Records), (TSums{{"V", 11, 22}, {"S", 68, 136}, {"L", 48, 96}}));
  ASSERT_EQ(type.Children.size(), 2u);
  EXPECT_EQ(sums(type.Children[0]->Records), (TSums{{"V", 11, 22}, {"S", 4, 8}, {"L", 16, 32}}));
  EXPECT_EQ(sums(type.Children[1]->Records), (TSums{{"L", 32, 64}, {"S", 64, 128}}));
}

TEST_F(ElementReportGroups, AnEmptyListShowsTheTitleOnly) {
  TVPQCollectCalc(*Pool, &Progress).CollectWorkQty(false);
  EXPECT_EQ(Progress.Texts, std::vector<std::string>{kCollectNormQtyTitle});
  EXPECT_EQ(Progress.Max, -1);
  EXPECT_TRUE(Pool->EntProvider(false).Groups().empty());
}

}  // namespace
}  // namespace vpq
