// Element compare results on the generated sample: the planted differences get their reasons.

#include "compare/edo_compare_result.h"

#include <gtest/gtest.h>

#include "compare/compare_data_pool.h"
#include "compare/compare_fixture.h"
#include "compare/edo_relation_builder.h"
#include "compare/floor_pairs.h"
#include "compare/need_compare.h"
#include "compare/reason_analysis.h"
#include "compare/reason_analyzers.h"
#include "compare/shape_compare.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "projects/takeoff_project.h"
#include "reason_test_fakes.h"

namespace vpq {
namespace {

class ReasonsOnSample : public test::SampleComparison {
 protected:
  void BuildAll() {
    ShiftContainer(Project->GetOriginOffset(), *Project->GetProjectA()->GetEDOContainer(), nullptr);
    std::vector<std::string> captions;
    for (int i = 0; i < Project->GetFloorContainer()->Count(); ++i)
      captions.push_back(Project->GetFloorContainer()->GetItem(i)->GetCaption());
    auto* pool = Project->GetCompareDataPool();
    auto condition =
        Condition ? Condition : Project->GetCompareConditions()->GetPropertyCondition();
    Results = TVPQEdoRelationBuilder::Build(
        *Project,
        [&](std::shared_ptr<IORVAPQEdoAdapter> a, std::shared_ptr<IORVAPQEdoAdapter> b) {
          return std::make_shared<TVPQEDOCompareResult>(std::move(a), condition, pool,
                                                        std::move(b));
        },
        nullptr, captions);
    // The run compares with side A moved back.
    ShiftContainer(-Project->GetOriginOffset(), *Project->GetProjectA()->GetEDOContainer(),
                   nullptr);
  }
  // The result of the first element of that name and type on a side.
  TVPQEDOCompareResult& ResultOf(bool isAudit, const std::string& name, int type) {
    auto container = Project->GetEdoContainer(isAudit, nullptr);
    for (int i = 0; i < container->Count(); ++i)
      if (auto e = container->GetItem(i);
          e->GetElementName() == name && e->GetElementTypeID() == type) {
        auto result = Results->GetByKey(e->GetRelationIndex());
        if (result) return dynamic_cast<TVPQEDOCompareResult&>(*result);
      }
    throw std::runtime_error("no result of " + name);
  }
  // Evaluates a result alone and answers the first reason its report rows got.
  std::string Reason(TVPQEDOCompareResult& result) {
    auto* pool = Project->GetCompareDataPool();
    for (bool isBill : {true, false}) pool->ReportGroups(isBill).clear();
    result.Evaluate();
    for (bool isBill : {true, false})
      for (const auto& group : pool->ReportGroups(isBill))
        for (const auto& item : group->Records)
          if (!item->Rec.ReasonText.empty()) return item->Rec.ReasonText;
    return {};
  }

  std::unique_ptr<TORVACompareResultContainer> Results;
  std::shared_ptr<TVPQPropertyCompareCondition> Condition;
};

TEST_F(ReasonsOnSample, PlantedDifferencesGetTheirReasons) {
  BuildAll();
  const struct {
    bool IsAudit;
    const char* Name;
    int Type;
    const char* Reason;
  } cases[] = {
      {true, "B-2", 19, "示意图"},
      {true, "KL1-0-0x", 15, "计算式"},
      {true, "KZ-A独有", 25, "位置不匹配"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Reason(ResultOf(c.IsAudit, c.Name, c.Type)), c.Reason) << c.Name;
}

TEST_F(ReasonsOnSample, ThickerWallDiffersInItsProperties) {
  // The comparison's conditions compare a wall's thickness from the start.
  Condition = std::make_shared<TVPQPropertyCompareCondition>(Project->GetModel());
  EXPECT_TRUE(Condition->NeedCompare(0, "Thickness"));
  // The takeoff schema declares the thickness a plain value, so it takes part.
  for (auto* side : {Project->GetProjectA(), Project->GetProjectB()}) {
    auto field = side->GetModel()->FindTable("Business", "Wall_GEO")->Schema()->Fields().Find(
        "Thickness");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->Props().ValueClass, 1);
  }
  BuildAll();
  auto& wall = ResultOf(true, "Q-南1", 0);
  // Its volume differs with the thickness, and the rows say why.
  EXPECT_EQ(Reason(wall), "属性");
  wall.AnalyzeReason();
  EXPECT_EQ(wall.DescribeFlags(), "属性");
  // The element rows say the same, with a work difference after it.
  auto elements = [&](bool isAudit) {
    auto* side = isAudit ? Project->GetProjectA() : Project->GetProjectB();
    return side->GetModel()->FindTable("Business", "Element");
  };
  TVPQElementLevelReasonAnalyzer rows(elements(true), elements(false), Condition);
  const std::string idA = std::to_string(wall.ItemA()->GetAdapters().front()->GetElementID());
  const std::string idB = std::to_string(wall.ItemB()->GetAdapters().front()->GetElementID());
  EXPECT_EQ(rows.AnalyzeElement(false, idA, idB), "属性,做法");
  EXPECT_EQ(rows.AnalyzeElement(true, idA, idB), "属性");
  EXPECT_EQ(rows.AnalyzeElement(false, "-1", idB), "位置不匹配");
  // A wall of equal thickness stays without a property difference.
  auto& other = ResultOf(true, "Q1-1-0y", 0);
  other.AnalyzeReason();
  EXPECT_EQ(other.GetFlags() & kRfProperty, 0);
}

// Hand-built pairs over the sample's pool, with an analyzer over quantities the test gives.
TEST_F(ReasonsOnSample, EvaluateFillsRowsAndReasons) {
  using TAnswer = test::TAnswerProps::TAnswer;
  auto* pool = Project->GetCompareDataPool();
  ASSERT_EQ(pool->GetWorkMode(), 2);  // bill rows, then report rows of both kinds
  const struct {
    const char* Name;
    bool MeasureItem;
    std::optional<double> A, B;  // unset: no element on that side
    TAnswer Props;
    double StoredA, StoredB;
    const char* PairReason;
    const char* RowReason;
  } cases[] = {
      {"lump sum 3.7 against 0", true, 3.7, 0.0, TAnswer::Same, 1, 0, "计算式", "计算式"},
      {"A only", false, 2.0, std::nullopt, TAnswer::Same, 2, 0, "位置不匹配", "位置不匹配"},
      {"equal", false, 2.0, 2.0, TAnswer::Differ, 2, 2, "", ""},
      {"other properties", false, 2.0, 3.0, TAnswer::Differ, 2, 3, "属性", "属性"},
      {"within the row tolerance", false, 2.0, 2.0005, TAnswer::Same, 2, 2.0005, "计算式", ""},
  };
  for (const auto& c : cases) {
    test::TFakeSource a, b;
    for (auto* source : {&a, &b}) {
      source->Bills[1].Code = "011701";
      source->Bills[1].Description = "项目";
      source->Bills[1].Unit = c.MeasureItem ? "项" : "m3";
      source->Bills[1].MeasureItem = c.MeasureItem;
      source->Dict[{25, "TJ"}] = {"体积", 25, 3, true};
    }
    pool->SetEDOAnalyzer(std::make_unique<TVPQEDOAnalyzer>(&a, &b));
    pool->Array(TVPQPoolArray::EDOBill).Clear();
    for (bool isBill : {true, false}) pool->ReportGroups(isBill).clear();
    std::shared_ptr<test::TAnalysisAdapter> adapterA, adapterB;
    if (c.A) {
      adapterA = test::MakeAdapter(1, 25, c.Props);
      a.Booking(1, 1, *c.A);
      a.Report(1, "TJ", *c.A);
    }
    if (c.B) {
      adapterB = test::MakeAdapter(2, 25);
      b.Booking(2, 1, *c.B);
      b.Report(2, "TJ", *c.B);
    }
    TVPQEDOCompareResult result(adapterA, nullptr, pool, adapterB);
    result.Evaluate();
    auto& bills = pool->Array(TVPQPoolArray::EDOBill);
    ASSERT_EQ(bills.GetCount(), 1) << c.Name;
    const auto& row = *bills.Item<TVPQEDOCompareBQWorkQtyRecord>(0);
    EXPECT_DOUBLE_EQ(row.AuditQty, c.StoredA) << c.Name;
    EXPECT_DOUBLE_EQ(row.SubmittedQty, c.StoredB) << c.Name;
    EXPECT_EQ(row.ReasonText, c.RowReason) << c.Name;
    EXPECT_EQ(row.EDOIDsA, c.A ? "1" : "") << c.Name;
    EXPECT_EQ(row.Item43, c.A ? "1" : "-1") << c.Name;
    EXPECT_EQ(row.ItemRef, c.A ? 1 : -2) << c.Name;
    EXPECT_FALSE(row.Item25) << c.Name;  // no takeoff work rows here: no mismatch
    // One report group of each kind, every record with the pair's reason.
    for (bool isBill : {true, false}) {
      ASSERT_EQ(pool->ReportGroups(isBill).size(), 1u) << c.Name;
      for (const auto& item : pool->ReportGroups(isBill)[0]->Records) {
        const auto& record = item->Rec;
        EXPECT_EQ(record.ReasonText, c.PairReason) << c.Name;
        EXPECT_EQ(record.IsBill, isBill);
        EXPECT_EQ(record.ConfirmedQty, record.AuditQty);
      }
    }
  }
  pool->FreeEDOAnalyzer();
}

TEST_F(ReasonsOnSample, PairsBookingOneItemShareItsTextsAndKeepTheirOwn) {
  // The work rows keep their texts as shared row texts: the item's texts are made once for
  // every pair that books it, the pair's ids once for its work and quantity rows. Whatever is
  // shared, each row reads its own values, and changing one row's text leaves the others.
  auto* pool = Project->GetCompareDataPool();
  const std::string description = "现浇混凝土矩形柱 C30 商品混凝土 (泵送) 截面周长 1.8m 以上";
  test::TFakeSource a, b;
  for (auto* source : {&a, &b}) {
    source->Bills[1].Code = "010502001001";
    source->Bills[1].Description = description;
    source->Bills[1].Unit = "m3";
    source->Bills[1].QtyExpr = "TJ";
    source->Dict[{25, "TJ"}] = {"体积", 25, 3, true};
  }
  pool->SetEDOAnalyzer(std::make_unique<TVPQEDOAnalyzer>(&a, &b));
  pool->Array(TVPQPoolArray::EDOBill).Clear();
  for (bool isBill : {true, false}) pool->ReportGroups(isBill).clear();
  // Pair 11/12 books 2 against 3; pair 21 has no element on side B.
  const struct {
    int A, B;
    double QtyA, QtyB;
  } pairs[] = {{11, 12, 2.0, 3.0}, {21, 0, 1.5, 0}};
  for (const auto& p : pairs) {
    auto adapterA = test::MakeAdapter(p.A, 25);
    a.Booking(p.A, 1, p.QtyA);
    a.Report(p.A, "TJ", p.QtyA);
    std::shared_ptr<test::TAnalysisAdapter> adapterB;
    if (p.B) {
      adapterB = test::MakeAdapter(p.B, 25);
      b.Booking(p.B, 1, p.QtyB);
      b.Report(p.B, "TJ", p.QtyB);
    }
    TVPQEDOCompareResult(adapterA, nullptr, pool, adapterB).Evaluate();
  }
  auto& bills = pool->Array(TVPQPoolArray::EDOBill);
  ASSERT_EQ(bills.GetCount(), 2);
  auto& first = *bills.Item<TVPQEDOCompareBQWorkQtyRecord>(0);
  auto& second = *bills.Item<TVPQEDOCompareBQWorkQtyRecord>(1);
  for (const auto* row : {&first, &second}) {
    EXPECT_EQ(row->Code, "010502001001");
    EXPECT_EQ(row->Description, description);
    EXPECT_EQ(row->Unit, "m3");
    EXPECT_EQ(row->Item9, "TJ");
    EXPECT_EQ(row->Item35, row->Key);
    EXPECT_EQ(row->Item37, row->Key);
  }
  EXPECT_EQ(first.Description.c_str(), second.Description.c_str());  // one text for both
  EXPECT_EQ(first.EDOIDsA, "11");
  EXPECT_EQ(first.EDOIDsB, "12");
  EXPECT_EQ(first.Item50, "12");
  EXPECT_EQ(second.EDOIDsA, "21");
  EXPECT_TRUE(second.EDOIDsB.empty());  // no element: empty ids ...
  EXPECT_EQ(second.Item50, "-1");       // ... and the element id text of an absent side
  EXPECT_EQ(first.ReasonText, "计算式");
  EXPECT_EQ(second.ReasonText, "位置不匹配");
  EXPECT_NE(first.Key, second.Key);
  // The quantity rows of a pair carry the same ids as its work rows, in the same text.
  const auto& groups = pool->ReportGroups(true);
  ASSERT_EQ(groups.size(), 2u);
  const auto& record = groups[0]->GetFirstRecord()->Rec;
  EXPECT_EQ(record.EDOIDsA, "11");
  EXPECT_EQ(record.EDOIDsA.c_str(), first.EDOIDsA.c_str());
  EXPECT_EQ(groups[1]->GetFirstRecord()->Rec.EDOIDsA, "21");
  // The bill and the norm quantity rows of a pair show its names and captions (made once for
  // both); the next pair shows its own, and a side without an element none.
  const auto& norms = pool->ReportGroups(false);
  ASSERT_EQ(norms.size(), 2u);
  const struct {
    const char *A, *B;
  } shown[] = {{"e11", "e12"}, {"e21", ""}};
  for (std::size_t i = 0; i < 2; ++i) {
    for (const auto* group : {groups[i].get(), norms[i].get()}) {
      const auto& rec = group->GetFirstRecord()->Rec;
      EXPECT_EQ(rec.ElementNameA, shown[i].A) << i;
      EXPECT_EQ(rec.CaptionA, shown[i].A) << i;
      EXPECT_EQ(rec.ElementNameB, shown[i].B) << i;
      EXPECT_EQ(rec.CaptionB, shown[i].B) << i;
    }
  }

  // A changed text is the row's own.
  const std::string firstKey = first.Key;
  first.Description = "";
  first.Key = "changed";
  EXPECT_EQ(second.Description, description);
  EXPECT_TRUE(first.Description.empty());
  EXPECT_EQ(first.Item35, firstKey);
  EXPECT_EQ(record.EDOIDsA, "11");
  pool->FreeEDOAnalyzer();
}

TEST_F(ReasonsOnSample, PlanLengthsAndAreasOfBothSides) {
  auto first = [&](bool isAudit, const std::string& name, int type) {
    auto container = Project->GetEdoContainer(isAudit, nullptr);
    for (int i = 0; i < container->Count(); ++i)
      if (auto e = container->GetItem(i);
          e->GetElementName() == name && e->GetElementTypeID() == type)
        return e;
    throw std::runtime_error("no element " + name);
  };
  const auto wallA = first(true, "Q1-1-0y", 0), wallB = first(false, "Q1-1-0y", 0);
  const auto otherA = first(true, "Q-南1", 0);
  const auto slabA = first(true, "B-2", 19), slabB = first(false, "B-2", 19);
  const struct {
    const char* Name;
    TVPQAdapterList A, B;
    std::uint8_t Flags;
  } cases[] = {
      {"the same wall drawn the other way", {wallA}, {wallB}, 0},
      {"two lines against one of another length", {wallA, otherA}, {wallB}, kRfSketch},
      {"a larger slab", {slabA}, {slabB}, kRfSketch},
      {"the same slab", {slabA}, {slabA}, 0},
  };
  for (const auto& c : cases) {
    std::uint8_t flags = 0;
    TVPQBaseReasonAnalyzeStrategy::CompareLengths(c.A, c.B, flags);
    TVPQBaseReasonAnalyzeStrategy::CompareAreas(c.A, c.B, flags);
    EXPECT_EQ(flags, c.Flags) << c.Name;
  }
}

}  // namespace
}  // namespace vpq
