// Element compare results on the generated sample: the planted differences get their reasons.

#include "compare/edo_compare_result.h"

#include <gtest/gtest.h>

#include "compare/compare_data_pool.h"
#include "compare/compare_fixture.h"
#include "compare/edo_relation_builder.h"
#include "compare/floor_pairs.h"
#include "compare/need_compare.h"
#include "compare/reason_analysis.h"
#include "compare/shape_compare.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "projects/takeoff_project.h"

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
        for (const auto& row : group->Rows())
          if (!row.ReasonText.empty()) return row.ReasonText;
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
  // The user ticks the wall's thickness for comparison.
  auto table = Project->GetModel()->FindTable("Business", "ElementPropertyCompareCondition");
  ASSERT_TRUE(table);
  auto row = table->NewRecord();
  row->SetAsInteger("ElementTypeID", 0);
  row->SetAsString("Code", "Thickness");
  row->SetAsBoolean("NeedCompare", true);
  table->Append(row);
  Condition = std::make_shared<TVPQPropertyCompareCondition>(Project->GetModel());
  // The sample's wall schema leaves the thickness without a value class (never compared);
  // the element schema declares it a plain value.
  for (auto* side : {Project->GetProjectA(), Project->GetProjectB()}) {
    auto model = side->GetModel();
    auto field = model->FindTable("Business", "Wall_GEO")->Schema()->Fields().Find("Thickness");
    ASSERT_TRUE(field);
    auto props = field->Props();
    props.ValueClass = 1;
    const auto state = model->State();
    model->SetState(zeb::TZEBState::Design);
    field->SetProps(props);
    model->SetState(state);
  }
  BuildAll();
  auto& wall = ResultOf(true, "Q-南1", 0);
  // Its quantities (lengths) are equal on both sides, so its rows carry no reason; the
  // analysis still finds the property.
  EXPECT_EQ(Reason(wall), "");
  wall.AnalyzeReason();
  EXPECT_EQ(wall.DescribeFlags(), "属性");
  // A wall of equal thickness stays without a property difference.
  auto& other = ResultOf(true, "Q1-1-0y", 0);
  other.AnalyzeReason();
  EXPECT_EQ(other.GetFlags() & kRfProperty, 0);
}

}  // namespace
}  // namespace vpq
