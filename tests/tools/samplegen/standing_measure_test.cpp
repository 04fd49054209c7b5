// Columns standing on foundations, on a small plan the sample does not draw: which foundation's
// bottom the generator gives a column, checked against the column class's own reading of
// "基础底标高" on the plan written and opened as a takeoff side.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "samplegen/sample_foundations.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_standing.h"
#include "samplegen/sample_type_ids.h"
#include "tools/samplegen/sample_measure_fixture.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

using samplegen::TPoint;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

class StandingMeasure : public TSampleMeasureTest {};

TSampleElement StandingPart(int type, const std::string& name, TShapeKind kind,
                            std::vector<TPoint> points) {
  TSampleElement e;
  e.TypeID = type;
  e.Name = name;
  e.Kind = kind;
  e.Points = std::move(points);
  e.Mxt = {{"Material", "现浇混凝土"}};
  return e;
}

TSampleElement StandingColumn(const std::string& name, TPoint at) {
  TSampleElement e = StandingPart(samplegen::kColumn, name, TShapeKind::Point, {at});
  e.Geo = {{"SectionTypeID", "0"},    {"SectionWidth", "500"}, {"SectionHeight", "500"},
           {"Perimeter", "2000"},     {"Area", "250000"},      {"TopElev", "层顶标高"},
           {"BottomElev", "层底标高"}};
  e.Mxt["ConcreteGrade"] = "C30";
  return e;
}

// A raft 400 thick whose bottom lies 0.7 m below the storey's (0); a foundation beam 600 deep
// under its top crossing the first column; a bedding 100 thick under 1.5 m holding only part
// of the second column; nothing under the third.
TEST_F(StandingMeasure, AColumnTakesTheLowestFoundationHoldingItElseTheLowestItOverlaps) {
  samplegen::TSamplePlan plan;
  plan.Floors = {{1, "1", "首层", 0.0, 3.6, 1}};
  plan.Extent = {20000, 6000};
  auto& raft = plan.Add(StandingPart(samplegen::kRaft, "FB", TShapeKind::Face,
                                     {{0, 0}, {6000, 0}, {6000, 6000}, {0, 6000}}));
  raft.Geo = {{"Thickness", "400"}, {"BottomElev", "-0.7"}};
  auto& beam =
      plan.Add(StandingPart(samplegen::kFDBeam, "JL", TShapeKind::Line, {{0, 3000}, {6000, 3000}}));
  beam.Geo = {{"SectionTypeID", "0"}, {"SectionWidth", "300"},    {"SectionHeight", "600"},
              {"AxisOffset", "150"},  {"StartPtTopElev", "-0.7"}, {"EndPtTopElev", "-0.7"},
              {"SummaryType", "0"}};
  samplegen::SettleFoundation(beam);
  auto& bedding = plan.Add(StandingPart(samplegen::kBedding, "DC", TShapeKind::Face,
                                        {{6500, 500}, {7100, 500}, {7100, 1500}, {6500, 1500}}));
  bedding.Geo = {{"Shape", "2"}, {"Thickness", "100"}, {"TopElev", "层底标高-1.5"}};
  plan.Add(StandingColumn("KZ-筏板", {3000, 3000}));
  plan.Add(StandingColumn("KZ-垫层", {7000, 1000}));
  plan.Add(StandingColumn("KZ-地面", {20000, 0}));
  samplegen::StandColumnsOnFoundations(plan);

  const struct {
    const char* Name;
    const char* Bottom;  // the text the generator writes
    double Height;       // m, by hand
  } cases[] = {
      // Held by the raft; the deeper beam only crosses it.
      {"KZ-筏板", "基础底标高", 3.6 + 0.7},
      // Only partly on the bedding, which holds nothing: the bedding's bottom all the same.
      {"KZ-垫层", "基础底标高", 3.6 + 1.5 + 0.1},
      {"KZ-地面", "层底标高", 3.6},
  };
  const auto drawn = Open(plan);
  EXPECT_TRUE(plan.Planted.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSampleElement* column = plan.FindByName(c.Name);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->Geo.at("BottomElev"), c.Bottom);
    EXPECT_NEAR(samplegen::StandingColumnHeight(plan, *column), c.Height, 1e-9);
    TMXTElementDrawObj* edo = DrawingOf(drawn, *column, 0);
    ASSERT_NE(edo, nullptr);
    EXPECT_NEAR(edo->GetPropValues()->GetFloat("BottomElev"), (3.6 - c.Height) * 1000, 1e-6);
    EXPECT_NEAR(OwnVolume(*edo) / 1e9, Stored(*column, plan, "TJ"), 1e-6);
  }
}

}  // namespace
}  // namespace mxt::test
