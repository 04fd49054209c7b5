// The sample's size marks as the size-mark class reads them back: the generator writes each
// mark's text and extension lines behind its line shape, and the class must find the same
// text, the same lines and its floor's elevation, on both sides (side B's planted text too).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "model/elements/plan_mark_elements.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_size_marks.h"
#include "tools/samplegen/sample_measure_fixture.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

class SizeMarksMeasure : public TSampleMeasureTest {};

void ExpectSamePoint(const geom::THVNVector2d& read, samplegen::TPoint written) {
  EXPECT_NEAR(read.X, written.X, 1e-9);
  EXPECT_NEAR(read.Y, written.Y, 1e-9);
}

TEST_F(SizeMarksMeasure, ClassReadsTheGeneratorsTextLinesAndElevation) {
  const samplegen::TSamplePlan common = samplegen::BuildCommonPlan({});
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    const auto written = samplegen::SizeMarksOf(plan);
    // Four a storey: the two spans along axis A, the overall length and the first wall.
    ASSERT_EQ(written.size(), 4 * plan.Floors.size());
    std::map<std::pair<int, std::string>, TMXTSizeMarkEDO*> read;
    for (TMXTElementDrawObj* edo : Open(plan))
      if (edo->GetElementTypeID() == TMXTSizeMarkEDO::kTypeID) {
        auto* mark = dynamic_cast<TMXTSizeMarkEDO*>(edo);
        ASSERT_NE(mark, nullptr) << NameOf(*edo);
        read[{edo->GetFloorID(), NameOf(*edo)}] = mark;
      }
    ASSERT_EQ(read.size(), written.size());
    std::map<int, double> elevation;
    for (const auto& floor : plan.Floors) elevation[floor.FloorID] = floor.Elevation * 1000;
    for (const auto& mark : written) {
      SCOPED_TRACE(mark.Name);
      const auto found = read.find({mark.FloorID, mark.Name});
      ASSERT_NE(found, read.end());
      TMXTSizeMarkEDO& edo = *found->second;
      EXPECT_EQ(edo.GetText(), mark.Text);
      ASSERT_NE(edo.GetLine(), nullptr);
      ExpectSamePoint(edo.GetLine()->StartPt(), mark.From);
      ExpectSamePoint(edo.GetLine()->EndPt(), mark.To);
      ExpectSamePoint(edo.GetDimLine1().StartPt(), mark.Line1From);
      ExpectSamePoint(edo.GetDimLine1().EndPt(), mark.Line1To);
      ExpectSamePoint(edo.GetDimLine2().StartPt(), mark.Line2From);
      ExpectSamePoint(edo.GetDimLine2().EndPt(), mark.Line2To);
      EXPECT_EQ(edo.GetMarkFlag(), 0);
      // The mark lies at its storey's structural elevation, 1 mm thick.
      EXPECT_NEAR(edo.GetBox().MinZ, elevation[mark.FloorID], 1e-6);
      EXPECT_NEAR(edo.GetBox().MaxZ, elevation[mark.FloorID] + 1, 1e-6);
    }
  }
}

}  // namespace
}  // namespace mxt::test
