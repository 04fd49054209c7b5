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
#include <vector>

#include "compare/compare_data_pool.h"
#include "compare/compare_fixture.h"
#include "compare/compare_result.h"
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

class ParallelEvaluation : public test::SampleComparison {
 protected:
  void TearDown() override {
    SetRunThreadCount(kDefaultRunThreadCount);
    test::SampleComparison::TearDown();
  }

  // Each element of side A with the first of its name, type and floor on side B (the rest of
  // B alone), except walls: the walls of a floor are one result of several elements a side,
  // whose reason analysis pairs their lines. Every element is in one result only, as in a run.
  std::unique_ptr<TORVACompareResultContainer> Results(TVPQCompareDataPool& pool) {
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
  std::vector<std::string> Evaluate(int threads, std::int32_t bidMode) {
    SetRunThreadCount(threads == kOneByOne ? 1 : threads);
    TVPQCompareDataPool pool(Project->GetModel(), Project->GetCompareQtyManager(), Project.get(),
                             bidMode);
    auto results = Results(pool);
    if (threads == kOneByOne)
      results->EvaluateAll(nullptr);
    else
      TVPQEDOCompareResult::EvaluateAll(*results, pool, nullptr);
    std::vector<std::string> seen;
    for (int i = 0; i < results->Count(); ++i) {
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
  auto build = [&] {
    std::vector<std::string> seen;
    for (const auto& r : analyzer.BuildQtyCompareRows(true, a, b))
      seen.push_back(r.QtyKey + "|" + std::to_string(r.AuditQty) + "/" +
                     std::to_string(r.SubmittedQty));
    TVPQDynArrayWapper rows(TVPQWorkQtyKind::EDOBQ, true);
    analyzer.BuildBillCompare(a, b, rows);
    for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
      const auto& r = *rows.Item<TVPQEDOCompareBQWorkQtyRecord>(i);
      seen.push_back(r.Key + "|" + std::to_string(r.AuditQty) + "/" +
                     std::to_string(r.SubmittedQty));
    }
    return seen;
  };
  const std::vector<std::string> unread = build();
  ASSERT_GT(unread.size(), 4u);
  const TVPQGroupPair pair{&a, &b};
  analyzer.ReadAhead(std::span(&pair, 1), pool.GetWorkMode(), false);
  EXPECT_EQ(build(), unread) << "taken from what was read ahead";
  EXPECT_EQ(build(), unread) << "read from the stores again";
  analyzer.DropReadAhead();
}

}  // namespace
}  // namespace vpq
