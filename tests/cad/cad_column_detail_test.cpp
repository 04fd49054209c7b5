// Column detail drawings: outlines not drawn to scale rebuilt from their dimensions, and the
// automatic detail run that creates one type per detail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_column_fixture.h"
#include "cad/cad_fixture.h"
#include "geom/polygon.h"

namespace mxt::test {
namespace {

using columndetail::TPolyLabel;
using columndetail::TReferenceItem;
using columndetail::TReferenceItems;
using zeb::test::Digest;

// Each test draws on a drawing in plan units and hands an outline to the code that reads the
// dimensions around it. Draw keeps a plain pointer to the drawing it was made with, so it goes
// before the drawing in TearDown and must be made again whenever a test replaces Drawing.
class TColumnDetailDrawingTest : public TCADDrawingTest {
 protected:
  void SetUp() override {
    TCADDrawingTest::SetUp();
    Draw = std::make_unique<TColumnDrawer>(Drawing.get());
  }
  void TearDown() override {
    Draw.reset();
    TCADDrawingTest::TearDown();
  }
  static geom::THVNPolygon2d Rect(double w, double h) {
    return geom::THVNPolygon2d::FromBox(geom::Box2d(0, 0, w, h));
  }
  // The drawn 60 x 60 square dimensioned 600 below its bottom and left of its left edge.
  void DimensionedSquare(const std::string& bottom = "600", const std::string& left = "600") {
    // Dimension puts its line to the right of a-b, so the point order decides the side: (0,0) to
    // (60,0) gives a line at y = -15, and (0,60) to (0,0) one at x = -15. Swapping the points
    // would draw them inside the square.
    Draw->Dimension({0, 0}, {60, 0}, 15, bottom);
    Draw->Dimension({0, 60}, {0, 0}, 15, left);
  }

  std::unique_ptr<TColumnDrawer> Draw;
};

TEST_F(TColumnDetailDrawingTest, TheSixtySquareDimensionedSixHundredIsRebuiltAtTrueSize) {
  DimensionedSquare();
  geom::THVNPolygon2d polygon = Rect(60, 60);
  ASSERT_TRUE(TMXTIdentifyColumnDetailDrawingUtils::RebuildBorder(polygon, Drawing.get()));
  const geom::THVNBox2d box = polygon.Box();
  EXPECT_NEAR(box.Width(), 600, 1e-6);
  EXPECT_NEAR(box.Height(), 600, 1e-6);
  // The outline grows about its centre, not about a corner: 60 becomes 600 around (30, 30), so the
  // box runs from -270 to 330 both ways.
  EXPECT_NEAR(box.Center().X, 30, 1e-6);
  EXPECT_NEAR(box.Center().Y, 30, 1e-6);
  EXPECT_EQ(polygon.Count(), 4);
}

TEST_F(TColumnDetailDrawingTest, AnEdgesDimensionLineIsCloseToItsLengthAndCrossedNearItsMiddle) {
  struct TCase {
    double EdgeLength;
    double Stretch;
    double Shift;
    bool Found;
  };
  // On an edge of 60, lines of 93 and 45 are accepted, and lines of 99 and 39 refused. On an edge
  // of 200, a line moved along by 40 still counts and one moved by 60 does not. The cases bracket
  // the limits without fixing their exact values.
  const TCase cases[] = {
      {60, 1.55, 0, true},  {60, 1.65, 0, false}, {60, 0.75, 0, true},
      {60, 0.65, 0, false}, {200, 1, 40, true},   {200, 1, 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Stretch) + " x, " + std::to_string(c.Shift) + " off");
    // A new drawing for each case keeps the earlier cases' lines from being candidates, and Draw
    // has to follow it.
    Drawing = NewDrawing(false);
    Draw = std::make_unique<TColumnDrawer>(Drawing.get());
    TMXTCADLineEDO* line =
        Draw->Dimension({0, 0}, {c.EdgeLength, 0}, 15, "600", c.Shift, c.Stretch);
    geom::THVNPolygon2d polygon = Rect(c.EdgeLength, 60);
    TPolyLabel label(polygon, Drawing.get());
    ASSERT_TRUE(label.CollectDimensions());
    const auto* bottom = label.GetEdges().FindByIndex(0);
    ASSERT_NE(bottom, nullptr);
    // Comparing pointers makes sure the dimension line itself was found: its extension lines and
    // tick marks lie on the same layer.
    EXPECT_EQ(label.FindDimensionLine(*bottom), c.Found ? line : nullptr);
  }
}

TEST_F(TColumnDetailDrawingTest, AnOverallDimensionAndItsPartsBecomeConsecutiveRanges) {
  TReferenceItems references;
  references.Items.push_back(std::make_unique<TReferenceItem>(0, geom::THVNVector2d(0, 0)));
  TReferenceItem& axis = *references.Items[0];
  axis.AddRange({0, 0}, {900, 0}, 900);
  axis.AddRange({0, 0}, {400, 0}, 400);
  axis.AddRange({400, 0}, {900, 0}, 500);
  // The overall 900 equals 400 + 500, so merging must leave just the two parts.
  references.MergeAll();
  std::vector<columndetail::TRefPosItem> kept;
  // Ranges whose value is not positive are left out, so the test does not depend on whether
  // merging removes a used-up range or only voids it.
  for (const auto& range : axis.Ranges)
    if (range.Value > 0) kept.push_back(range);
  std::sort(kept.begin(), kept.end(), [](auto& a, auto& b) { return a.Start < b.Start; });
  ASSERT_EQ(kept.size(), 2u);
  // Positions run against x along the axis: the 500 lies first.
  EXPECT_DOUBLE_EQ(kept[0].Value, 500);
  EXPECT_DOUBLE_EQ(kept[1].Value, 400);
  EXPECT_DOUBLE_EQ(kept[0].End - kept[0].Start, 500);
  EXPECT_DOUBLE_EQ(kept[1].End - kept[1].Start, 400);
  // The parts must meet without a gap or an overlap.
  EXPECT_DOUBLE_EQ(kept[0].End, kept[1].Start);
}

TEST_F(TColumnDetailDrawingTest, ACircleWithTwoDiametersOfEightHundredGetsRadiusFourHundred) {
  Draw->Segment(kColumnLabelLayer, {-40, 0}, {40, 0});
  Draw->Label("800", -10, 2, 0, 5);
  Draw->Segment(kColumnLabelLayer, {0, -40}, {0, 40});
  // The second text is turned a quarter to run along the vertical diameter. Each diameter is drawn
  // 80 long and marked 800, a scale of 10, which takes the radius from 40 to 400.
  Draw->Label("800", -2, -10, std::acos(-1.0) / 2, 5);
  geom::THVNPolygon2d polygon = geom::THVNPolygon2d::FromCircle({0, 0}, 40);
  ASSERT_TRUE(TMXTIdentifyColumnDetailDrawingUtils::RebuildBorder(polygon, Drawing.get()));
  geom::THVNVector2d centre;
  double radius = 0;
  ASSERT_TRUE(polygon.IsCircle(&centre, &radius));
  EXPECT_NEAR(radius, 400, 1e-6);
  EXPECT_NEAR(centre.X, 0, 1e-6);
  EXPECT_NEAR(centre.Y, 0, 1e-6);
}

TEST_F(TColumnDetailDrawingTest, WithoutDimensionTextsOrWithoutAScaleTheBorderIsNotRebuilt) {
  struct TCase {
    const char* What;
    std::function<void(TColumnDrawer&)> DrawIt;
  };
  const TCase cases[] = {
      {"dimension lines without texts",
       [](TColumnDrawer& d) {
         // An empty value still draws the line, its extension lines and its ticks, so only the
         // text is missing.
         d.Dimension({0, 0}, {60, 0}, 15, "");
         d.Dimension({0, 60}, {0, 0}, 15, "");
       }},
      // Texts with bare lines: no edge has a dimension of its own, so nothing gives the
      // scale the drawing was made in.
      {"texts without dimension lines",
       [](TColumnDrawer& d) {
         d.Segment(kColumnLabelLayer, {0, -15}, {60, -15});
         d.Label("600", 30, -13);
         d.Segment(kColumnLabelLayer, {-15, 60}, {-15, 0});
         d.Label("600", -13, 30, std::acos(-1.0) / 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Drawing = NewDrawing(false);
    Draw = std::make_unique<TColumnDrawer>(Drawing.get());
    c.DrawIt(*Draw);
    geom::THVNPolygon2d polygon = Rect(60, 60);
    EXPECT_FALSE(TMXTIdentifyColumnDetailDrawingUtils::RebuildBorder(polygon, Drawing.get()));
    // A refused rebuild must leave the caller's outline at its drawn width.
    EXPECT_NEAR(polygon.Box().Width(), 60, 1e-9);
  }
}

// ---- the automatic detail run ----

class TColumnDetailRunTest : public TColumnIdentifyTest {};

TEST_F(TColumnDetailRunTest, EachDetailBecomesANewTypeNamedAfterItsLabelAndNothingIsPlaced) {
  constexpr double kX = 100000, kY = 100000;
  for (double dx : {0.0, 20000.0}) {
    Draw->Rect(kX + dx, kY, 60, 60);
    Draw->Dimension({kX + dx, kY}, {kX + dx + 60, kY}, 15, "600");
    Draw->Dimension({kX + dx, kY + 60}, {kX + dx, kY}, 15, "600");
    // Both details carry the same label, 15 above the top edge. The second type therefore needs a
    // name of its own, which is where Z1-1 below comes from.
    Draw->Label("Z1", kX + dx + 20, kY + 75);
  }
  const std::string before = Digest(*Model);
  const std::size_t columns = Columns().size();
  Run("TMXTAutoIdentifyColumnDetailAction");
  EXPECT_EQ(Prompts(), std::vector<std::string>{"识别完毕，共识别到柱构件 2 个"});
  for (const char* name : {"Z1", "Z1-1"}) {
    auto type = TypeNamed(name);
    ASSERT_NE(type, nullptr) << name;
    EXPECT_EQ(type->GetAsInteger("ElementTypeID"), 25) << name;
    EXPECT_EQ(GeoInt(type, "SectionTypeID"), 0) << name;
    // GeoInt gives -1 for a missing record or field, so 600 shows that the dimensioned size was
    // stored and not the drawn 60.
    EXPECT_EQ(GeoInt(type, "SectionWidth"), 600) << name;
    EXPECT_EQ(GeoInt(type, "SectionHeight"), 600) << name;
  }
  // Columns counts placed elements and not types, so it must stay the same although two types were
  // added.
  EXPECT_EQ(Columns().size(), columns);
  const auto captions = UndoCaptions();
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_NE(captions.front().find("自动识别柱大样"), std::string::npos);
  // One undo has to take back both types, which is why exactly one caption is required first.
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), before);
}

}  // namespace
}  // namespace mxt::test
