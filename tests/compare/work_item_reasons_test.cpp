// Work-item reasons on the generated sample: the planted pairs, related by hand, get their
// bill and norm rows with the reasons and the work-item mismatches of the per-element analysis.

#include <gtest/gtest.h>

#include <map>

#include "compare/compare_data_pool.h"
#include "compare/compare_fixture.h"
#include "compare/edo_analyzer.h"
#include "compare/edo_compare_result.h"
#include "compare/reason_analyzers.h"
#include "compare/work_row_kinds.h"
#include "engine/model.h"
#include "engine/table.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

constexpr int kWall = 0, kBeam = 15, kSlab = 19, kColumn = 25;

// What a test reads of one drawn-element work row.
struct TRowSeen {
  double A = 0, B = 0;
  std::string Reason;
  bool Mismatch = false;
  std::string Codes;
  bool SameQtyExpr = false;
};

struct TRowCase {
  const char* Code;
  double A, B;
  const char* Reason;
  bool Mismatch;
  const char* Codes;
};

struct TPairCase {
  const char* Name;
  int Type;
  std::vector<TRowCase> Rows;  // every row of the pair
  const char* ElementReason;   // of its element rows when their quantities differ
};

void ExpectRows(const std::map<std::string, TRowSeen>& seen, const TPairCase& c) {
  EXPECT_EQ(seen.size(), c.Rows.size()) << c.Name;
  for (const auto& row : c.Rows) {
    SCOPED_TRACE(std::string(c.Name) + " " + row.Code);
    const auto found = seen.find(row.Code);
    ASSERT_NE(found, seen.end());
    EXPECT_NEAR(found->second.A, row.A, 1e-9);
    EXPECT_NEAR(found->second.B, row.B, 1e-9);
    EXPECT_EQ(found->second.Reason, row.Reason);
    EXPECT_EQ(found->second.Mismatch, row.Mismatch);
    EXPECT_EQ(found->second.Codes, row.Codes);
  }
}

class WorkItemReasons : public test::SampleComparison {
 protected:
  std::shared_ptr<IORVAPQEdoAdapter> Adapter(bool isAudit, const std::string& name, int type) {
    auto container = Project->GetEdoContainer(isAudit, nullptr);
    for (int i = 0; i < container->Count(); ++i)
      if (auto e = container->GetItem(i);
          e->GetElementName() == name && e->GetElementTypeID() == type)
        return e;
    return nullptr;
  }
  // The element of that name and type on each side where it is drawn, as one pair.
  std::unique_ptr<TVPQEDOCompareResult> Pair(TVPQCompareDataPool& pool, const std::string& name,
                                             int type) {
    return std::make_unique<TVPQEDOCompareResult>(
        Adapter(true, name, type), Project->GetCompareConditions()->GetPropertyCondition(), &pool,
        Adapter(false, name, type));
  }
  // Evaluates the pair alone and answers its rows of the kind by code.
  template <bool IsBill>
  std::map<std::string, TRowSeen> Rows(TVPQCompareDataPool& pool, TVPQEDOCompareResult& pair) {
    using K = detail::TWorkKind<IsBill>;
    auto& rows = pool.Array(K::kEDOs);
    rows.Clear();
    pair.Evaluate();
    std::map<std::string, TRowSeen> seen;
    for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
      auto& row = *rows.template Item<typename K::TEDO>(i);
      seen[row.Code] = {row.AuditQty,         row.SubmittedQty,  row.ReasonText,
                        K::WorkMismatch(row), K::WorkCodes(row), K::SameQtyExpr(row)};
    }
    return seen;
  }
  // Evaluates the case's pair and checks its rows; the group's expression agreement stands in
  // every row, and the element rows take it as their work flag.
  template <bool IsBill>
  void Check(TVPQCompareDataPool& pool, const TPairCase& c) {
    auto pair = Pair(pool, c.Name, c.Type);
    const auto seen = Rows<IsBill>(pool, *pair);
    ExpectRows(seen, c);
    bool workSame = true;
    for (const auto& [code, row] : seen) workSame = workSame && row.SameQtyExpr;
    EXPECT_EQ(ElementReason(*pair, workSame), c.ElementReason) << c.Name;
  }
  // The text of the element rows of a pair whose work rows say whether all expressions agree.
  std::string ElementReason(TVPQEDOCompareResult& pair, bool workSame) {
    auto elements = [&](bool isAudit) {
      auto* side = isAudit ? Project->GetProjectA() : Project->GetProjectB();
      return side->GetModel()->FindTable("Business", "Element");
    };
    TVPQElementLevelReasonAnalyzer analyzer(
        elements(true), elements(false), Project->GetCompareConditions()->GetPropertyCondition());
    return analyzer.AnalyzeElement(workSame,
                                   TVPQEDOCompareResult::ElementIDsText(pair.ItemA().get()),
                                   TVPQEDOCompareResult::ElementIDsText(pair.ItemB().get()));
  }
};

TEST_F(WorkItemReasons, PlantedBillRowsGetTheirReasonsAndTheOtherSidesCandidates) {
  auto* pool = Project->GetCompareDataPool();
  ASSERT_EQ(pool->GetWorkMode(), 2);  // bill rows
  const TPairCase cases[] = {
      // Side B books the fair-faced formwork instead: each side's item is a mismatch that
      // names the other's, the concrete item stays equal; the element rows read 做法.
      {"KL1-0-0y",
       kBeam,
       {{"010503002001", 4.2 * 0.25 * 0.6, 4.2 * 0.25 * 0.6, "", false, ""},
        {"011702006001", 5.04, 0, "计算式", true, "011702006002"},
        {"011702006002", 0, 5.04, "计算式", true, "011702006001"}},
       "做法"},
      // Another expression on B: the same item, only its quantity (the volume over the
      // length) differs.
      {"KL1-0-0x",
       kBeam,
       {{"010503002001", 4.2 * 0.25 * 0.5, 4.7 * 0.25 * 0.5, "计算式", false, ""}},
       ""},
      // The upper floor (3 m high) stands for two floors.
      {"KZ-A独有",
       kColumn,
       {{"010502001001", 2 * 0.4 * 0.4 * 3.0, 0, "位置不匹配", false, ""}},
       "位置不匹配"},
      {"B-2",
       kSlab,
       // Less its roof light, 1.2 x 0.9 in A and 1.5 x 0.9 in B.
       {{"010505001001", 2 * (8.4 * 4.2 - 1.2 * 0.9) * 0.12, 2 * (9.0 * 4.2 - 1.5 * 0.9) * 0.12,
         "示意图", false, ""}},
       ""},
      // A lump-sum measure item on both sides counts 1 each. The column stands on its pile
      // cap: it reaches down to the bottom of the cap's bedding (1.5 m below the storey's
      // bottom, 0.1 thick), 3.6 + 1.6 m high.
      {"KZ1-0-0",
       kColumn,
       {{"010502001001", 0.5 * 0.5 * (3.6 + 1.6), 0.5 * 0.5 * (3.6 + 1.6), "", false, ""},
        {"011701001001", 1, 1, "", false, ""}},
       ""},
      // A wall without door or window: its whole volume.
      {"Q1-1-0y", kWall, {{"010402001001", 4.2 * 0.24 * 3.6, 4.2 * 0.24 * 3.6, "", false, ""}}, ""},
      // A wall with a door 1.0 x 2.1 in it: less the door.
      {"Q1-2-0y",
       kWall,
       {{"010402001001", (4.2 * 3.6 - 1.0 * 2.1) * 0.24, (4.2 * 3.6 - 1.0 * 2.1) * 0.24, "", false,
         ""}},
       ""},
  };
  for (const auto& c : cases) Check<true>(*pool, c);
}

TEST_F(WorkItemReasons, PlantedNormRowsNameTheOtherSidesNormItems) {
  // A comparison by norms only (bid mode 2).
  TVPQCompareDataPool pool(Project->GetModel(), Project->GetCompareQtyManager(), Project.get(), 2);
  ASSERT_EQ(pool.GetWorkMode(), 1);
  const TPairCase cases[] = {
      {"KL1-0-0y",
       kBeam,
       {{"5-20", 4.2 * 0.25 * 0.6, 4.2 * 0.25 * 0.6, "", false, ""},
        {"12-31", 5.04, 0, "计算式", true, "12-32"},
        {"12-32", 0, 5.04, "计算式", true, "12-31"}},
       "做法"},
      {"KL1-0-0x", kBeam, {{"5-20", 4.2 * 0.25 * 0.5, 4.7 * 0.25 * 0.5, "计算式", false, ""}}, ""},
  };
  for (const auto& c : cases) Check<false>(pool, c);
}

}  // namespace
}  // namespace vpq
