// Compared pairs evaluated on the run's threads give, byte for byte, what evaluating them one
// after another gives: the same work rows and report groups in the same order with the same
// group ids, the same reasons, the same problems. So does the run on one thread, whose takeoff
// sources keep their table and dictionary lookups meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/exception.h"
#include "compare/compare_data_pool.h"
#include "compare/compare_fixture.h"
#include "compare/compare_result.h"
#include "compare/edo_adapter.h"
#include "compare/edo_analyzer.h"
#include "compare/edo_compare_result.h"
#include "compare/parallel_floors.h"
#include "compare/vpq_project.h"
#include "compare/work_row_kinds.h"

namespace vpq {
namespace {

constexpr int kWall = 0;
// Evaluate's thread count for the results evaluated one by one, without the run's pass.
constexpr int kOneByOne = -1;
constexpr char kInjected[] = "injected failure";

// The pair's bill quantity rows and bill work rows, as the analyzer builds them: key and both
// sides' quantities.
std::vector<std::string> BuiltBillRows(TVPQEDOAnalyzer& by, const TVPQAdapterList& a,
                                       const TVPQAdapterList& b) {
  std::vector<std::string> seen;
  for (const auto& r : by.BuildQtyCompareRows(true, a, b))
    seen.push_back(r.QtyKey + "|" + std::to_string(r.AuditQty) + "/" +
                   std::to_string(r.SubmittedQty));
  TVPQDynArrayWapper rows(TVPQWorkQtyKind::EDOBQ, true);
  by.BuildBillCompare(a, b, rows);
  for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
    const auto& r = *rows.Item<TVPQEDOCompareBQWorkQtyRecord>(i);
    seen.push_back(r.Key + "|" + std::to_string(r.AuditQty) + "/" + std::to_string(r.SubmittedQty));
  }
  return seen;
}

// An element whose floor count cannot be read: the evaluation of its result fails.
class TFailingAdapter : public TVPQEdoAdapter {
 public:
  using TVPQEdoAdapter::TVPQEdoAdapter;
  std::int32_t StdFloorCount() const override { throw base::Exception(kInjected); }
};

class ParallelEvaluation : public test::SampleComparison {
 protected:
  void TearDown() override {
    SetRunThreadCount(kDefaultRunThreadCount);
    test::SampleComparison::TearDown();
  }

  // Each element of side A with the first of its name, type and floor on side B (the rest of
  // B alone), except walls: the walls of a floor are one result of several elements a side,
  // whose reason analysis pairs their lines. Every element is in one result only, as in a run.
  // failAt: the result (of a single element of A) whose element fails; -1 for none.
  std::unique_ptr<TORVACompareResultContainer> Results(TVPQCompareDataPool& pool, int failAt) {
    auto condition = Project->GetCompareConditions()->GetPropertyCondition();
    auto results = std::make_unique<TORVACompareResultContainer>();
    auto containerA = Project->GetEdoContainer(true, nullptr);
    auto containerB = Project->GetEdoContainer(false, nullptr);
    auto keyOf = [](const IORVAPQEdoAdapter& e) {
      return e.GetElementName() + "|" + std::to_string(e.GetElementTypeID()) + "|" +
             e.GetFloorCode();
    };
    std::multimap<std::string, std::shared_ptr<IORVAPQEdoAdapter>> unpairedB;
    std::map<std::string, std::vector<std::shared_ptr<IORVAPQEdoAdapter>>> wallsA, wallsB;
    for (int i = 0; i < containerB->Count(); ++i) {
      auto b = containerB->GetItem(i);
      if (b->GetElementTypeID() == kWall)
        wallsB[b->GetFloorCode()].push_back(b);
      else
        unpairedB.emplace(keyOf(*b), b);
    }
    for (int i = 0; i < containerA->Count(); ++i) {
      auto a = containerA->GetItem(i);
      if (a->GetElementTypeID() == kWall) {
        wallsA[a->GetFloorCode()].push_back(a);
        continue;
      }
      std::shared_ptr<IORVAPQEdoAdapter> b;
      if (results->Count() == failAt) a = std::make_shared<TFailingAdapter>(a->GetEDO());
      if (auto it = unpairedB.find(keyOf(*a)); it != unpairedB.end()) {
        b = it->second;
        unpairedB.erase(it);
      }
      results->Add(std::make_shared<TVPQEDOCompareResult>(a, condition, &pool, b));
    }
    for (const auto& [key, b] : unpairedB)
      results->Add(std::make_shared<TVPQEDOCompareResult>(nullptr, condition, &pool, b));
    for (auto& [floor, listA] : wallsA) {
      const auto& listB = wallsB[floor];
      auto result = std::make_shared<TVPQEDOCompareResult>(listA.front(), condition, &pool,
                                                           listB.empty() ? nullptr : listB.front());
      for (std::size_t i = 1; i < std::max(listA.size(), listB.size()); ++i)
        result->Take(TVPQEDOCompareResult(i < listA.size() ? listA[i] : nullptr, condition, &pool,
                                          i < listB.size() ? listB[i] : nullptr));
      results->Add(result);
    }
    return results;
  }

  // A fresh pool of the bid mode evaluating the sample's pairs on the given threads, as text;
  // kOneByOne: each result evaluated by itself in turn (the container's own evaluation).
  // failAt: the result whose element fails, else -1; the evaluation's failure is the first
  // text, and the results' own flags are left out (those after it may or may not have run).
  std::vector<std::string> Evaluate(int threads, std::int32_t bidMode, int failAt = -1) {
    SetRunThreadCount(threads == kOneByOne ? 1 : threads);
    TVPQCompareDataPool pool(Project->GetModel(), Project->GetCompareQtyManager(), Project.get(),
                             bidMode);
    auto results = Results(pool, failAt);
    std::vector<std::string> seen;
    try {
      if (threads == kOneByOne)
        results->EvaluateAll(nullptr);
      else
        TVPQEDOCompareResult::EvaluateAll(*results, pool, nullptr);
      seen.push_back("evaluated");
    } catch (const base::Exception& e) {
      seen.push_back(e.what());
    }
    for (int i = 0; i < results->Count() && failAt < 0; ++i) {
      auto& result = dynamic_cast<TVPQEDOCompareResult&>(*results->GetItem(i));
      std::string text = "result " + std::to_string(result.GetFlags());
      for (const auto& problem : result.GetProblems()) text += "|" + problem;
      seen.push_back(text);
    }
    auto workRows = [&]<bool IsBill>() {
      using K = detail::TWorkKind<IsBill>;
      auto& rows = pool.Array(K::kEDOs);
      for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
        auto& r = *rows.template Item<typename K::TEDO>(i);
        seen.push_back(r.Key + "|" + r.FloorKey + "|" + r.EDOIDsA + "|" + r.EDOIDsB + "|" +
                       r.ReasonText + "|" + std::to_string(r.AuditQty) + "/" +
                       std::to_string(r.SubmittedQty) + "|" + K::WorkCodes(r) + "|" +
                       std::to_string(K::WorkMismatch(r)) + std::to_string(K::SameQtyExpr(r)));
      }
    };
    workRows.template operator()<true>();
    workRows.template operator()<false>();
    for (const bool isBill : {true, false})
      for (const auto& group : pool.ReportGroups(isBill))
        for (const auto& item : group->Records) {
          const auto& r = item->Rec;
          seen.push_back(std::to_string(r.GroupID) + "|" + r.FloorKey + "|" + r.Key + "|" +
                         r.QtyKey + "|" + item->Reason + "|" + std::to_string(r.AuditQty) + "/" +
                         std::to_string(r.SubmittedQty) + "|" + r.CaptionA + "|" + r.CaptionB);
        }
    return seen;
  }
};

TEST_F(ParallelEvaluation, GivesWhatOneThreadGives) {
  // Bills with norms, norms alone; then with B's base point elsewhere, where pairing the
  // walls' lines moves side A's walls, so those results are evaluated at their turn.
  for (const bool shifted : {false, true}) {
    if (shifted) Project->SetOriginB({1200, 800});
    for (const std::int32_t bidMode : {3, 2}) {
      SCOPED_TRACE(std::string(shifted ? "shifted " : "") + "bid mode " + std::to_string(bidMode));
      const std::vector<std::string> serial = Evaluate(kOneByOne, bidMode);
      ASSERT_GT(serial.size(), 100u);
      for (const int threads : {1, 8, 0}) {
        const std::vector<std::string> parallel = Evaluate(threads, bidMode);
        ASSERT_EQ(parallel.size(), serial.size()) << threads;
        for (std::size_t i = 0; i < serial.size(); ++i)
          ASSERT_EQ(parallel[i], serial[i]) << threads << " row " << i;
      }
    }
  }
}

// Short stretches: each later stretch is read ahead while the one before is evaluated, and
// the threads outnumber a stretch's results. The rows and their order stay those of one
// thread; so do they when a result fails, the evaluation ending at its turn while the next
// stretch is being read ahead, the results before it handed over and none after it.
TEST_F(ParallelEvaluation, ShortStretchesAndAFailureGiveWhatOneThreadGives) {
  struct TCase {
    int Stretch;
    int FailAt;
  };
  for (const TCase c : {TCase{3, -1}, TCase{41, -1}, TCase{5, 23}, TCase{41, 1}}) {
    SCOPED_TRACE("stretch " + std::to_string(c.Stretch) + " failing " + std::to_string(c.FailAt));
    const std::vector<std::string> serial = Evaluate(kOneByOne, 3, c.FailAt);
    ASSERT_GT(serial.size(), c.FailAt < 0 ? 100u : static_cast<std::size_t>(c.FailAt) / 2);
    EXPECT_EQ(serial.front(), c.FailAt < 0 ? "evaluated" : kInjected);
    TVPQEDOCompareResult::SetStretchResults(c.Stretch);
    const std::vector<std::string> parallel = Evaluate(8, 3, c.FailAt);
    TVPQEDOCompareResult::SetStretchResults(0);
    ASSERT_EQ(parallel.size(), serial.size());
    for (std::size_t i = 0; i < serial.size(); ++i) ASSERT_EQ(parallel[i], serial[i]) << "row " << i;
  }
}

// Records read ahead serve one build each: the owner's next build (an element in a second
// result) reads them from the store again. Both builds of a pair then give what a build
// without reading ahead gives, report quantities and bill rows alike.
TEST_F(ParallelEvaluation, RecordsReadAheadServeOneBuildAndTheStoreTheNext) {
  SetRunThreadCount(1);
  TVPQCompareDataPool pool(Project->GetModel(), Project->GetCompareQtyManager(), Project.get(), 3);
  TVPQEDOAnalyzer& analyzer = pool.GetEDOAnalyzer();
  auto containerA = Project->GetEdoContainer(true, nullptr);
  auto containerB = Project->GetEdoContainer(false, nullptr);
  TVPQAdapterList a, b;
  for (int i = 0; i < 6; ++i) {
    a.push_back(containerA->GetItem(i));
    b.push_back(containerB->GetItem(i));
  }
  auto build = [&] { return BuiltBillRows(analyzer, a, b); };
  const std::vector<std::string> unread = build();
  ASSERT_GT(unread.size(), 4u);
  const TVPQGroupPair pair{&a, &b};
  analyzer.ReadAhead(std::span(&pair, 1), pool.GetWorkMode(), false);
  EXPECT_EQ(build(), unread) << "taken from what was read ahead";
  EXPECT_EQ(build(), unread) << "read from the stores again";
  analyzer.DropReadAhead();
}

// A reading ahead run in steps while a worker builds: the worker reads the pair read ahead
// before in place, and a pair of the same part files not read ahead from the stores (their
// parts locked against the tasks reading meanwhile). Installed, the new records serve the
// next builds, which give what builds without reading ahead give.
TEST_F(ParallelEvaluation, ReadingAheadBesideAWorkerReadsTheSameParts) {
  SetRunThreadCount(8);
  TVPQCompareDataPool pool(Project->GetModel(), Project->GetCompareQtyManager(), Project.get(), 3);
  TVPQEDOAnalyzer& analyzer = pool.GetEDOAnalyzer();
  ASSERT_TRUE(analyzer.PrepareForWorkers());
  TVPQEDOAnalyzer worker(analyzer);
  auto containerA = Project->GetEdoContainer(true, nullptr);
  auto containerB = Project->GetEdoContainer(false, nullptr);
  // Elements in a row: their owner ids fall in every part file.
  TVPQAdapterList a1, b1, a2, b2;
  for (int i = 0; i < 8; ++i) {
    (i < 4 ? a1 : a2).push_back(containerA->GetItem(i));
    (i < 4 ? b1 : b2).push_back(containerB->GetItem(i));
  }
  const auto build = BuiltBillRows;
  const std::vector<std::string> unread1 = build(analyzer, a1, b1);
  const std::vector<std::string> unread2 = build(analyzer, a2, b2);
  ASSERT_GT(unread1.size(), 4u);
  ASSERT_GT(unread2.size(), 4u);

  const TVPQGroupPair first{&a1, &b1}, second{&a2, &b2};
  analyzer.ReadAhead(std::span(&first, 1), pool.GetWorkMode(), true);
  auto tasks = analyzer.PlanReadAhead(std::span(&second, 1), pool.GetWorkMode());
  ASSERT_TRUE(tasks);
  ASSERT_GT(tasks->Count(), 2u);
  std::thread reader([&] {
    for (std::size_t t = 0; t < tasks->Count(); ++t) tasks->Run(t);
  });
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(build(worker, a1, b1), unread1) << "read ahead before, round " << round;
    EXPECT_EQ(build(worker, a2, b2), unread2) << "from the stores, round " << round;
  }
  reader.join();
  analyzer.InstallReadAhead(std::move(tasks), true);
  EXPECT_EQ(build(worker, a2, b2), unread2) << "read ahead in steps";
  EXPECT_EQ(build(analyzer, a2, b2), unread2) << "taken from what was read ahead";
  EXPECT_EQ(build(analyzer, a1, b1), unread1) << "what was read before is kept aside";
  analyzer.DropReadAhead();
}

// The reading ahead's tasks run side by side, each on a thread of its own, in any order, or
// only some of them: what is installed serves the builds as what is read straight from the
// stores, whichever task ended last, and whatever a task not run would have read is read from
// the stores.
TEST_F(ParallelEvaluation, ReadingAheadInstalledFromTasksRunSideBySideOrInPart) {
  SetRunThreadCount(8);
  TVPQCompareDataPool pool(Project->GetModel(), Project->GetCompareQtyManager(), Project.get(), 3);
  TVPQEDOAnalyzer& analyzer = pool.GetEDOAnalyzer();
  ASSERT_TRUE(analyzer.PrepareForWorkers());
  TVPQEDOAnalyzer worker(analyzer);
  auto containerA = Project->GetEdoContainer(true, nullptr);
  auto containerB = Project->GetEdoContainer(false, nullptr);
  TVPQAdapterList a, b;
  for (int i = 0; i < 12; ++i) {
    a.push_back(containerA->GetItem(i));
    b.push_back(containerB->GetItem(i));
  }
  const std::vector<std::string> unread = BuiltBillRows(analyzer, a, b);
  ASSERT_GT(unread.size(), 4u);
  const TVPQGroupPair pair{&a, &b};
  for (const bool all : {true, false}) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(all ? "every task" : "half the tasks") + ", round " +
                   std::to_string(round));
      auto tasks = analyzer.PlanReadAhead(std::span(&pair, 1), pool.GetWorkMode());
      ASSERT_TRUE(tasks);
      ASSERT_GT(tasks->Count(), 2u);
      std::vector<std::thread> readers;
      for (std::size_t t = 0; t < tasks->Count(); ++t)
        if (all || (t + round) % 2 == 0) readers.emplace_back([&, t] { tasks->Run(t); });
      for (auto& reader : readers) reader.join();
      analyzer.InstallReadAhead(std::move(tasks), false);
      EXPECT_EQ(BuiltBillRows(worker, a, b), unread) << "a worker reading them in place";
      EXPECT_EQ(BuiltBillRows(analyzer, a, b), unread) << "taken from what was read ahead";
      analyzer.DropReadAhead();
    }
  }
}

}  // namespace
}  // namespace vpq
