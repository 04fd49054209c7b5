// Culling a drawing in a view: which objects their own scene objects draw, which go to the
// aggregates and which are not drawn at all, by their size on screen, their layer and the
// region in view.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_display_fixture.h"

namespace mxt {
namespace {

using test::TCADDrawingFixture;
using test::TCADTestView;

// The extent in plan, without the height. It is the measure the culling thresholds apply to, so
// ShowAt can divide by it to give an object an exact size on screen.
double CullingDiagonal(TMXTCADElementDrawObj& edo) {
  const TMXTBox3d box = edo.GetBox();
  return std::hypot(box.MaxX - box.MinX, box.MaxY - box.MinY);
}

class CADViewCulling : public ::testing::Test, public TCADDrawingFixture {
 protected:
  // A region far larger than the objects of most tests, so size and layer decide there and not the
  // view's edge; tests about leaving the view set a smaller one.
  CADViewCulling() { View.ShowRegion(-10000, -10000, 10000, 10000); }
  // Scales the view so that the object measures size pixels on screen, and culls.
  void ShowAt(TMXTCADElementDrawObj* edo, double size) {
    // A line of 100 units that is to measure 8 pixels gives 0.08 pixels per unit.
    View.PixelsPerUnit = size / CullingDiagonal(*edo);
    Drawing.ApplyVisibleLayers(&View, {"A"});
  }

  TCADTestView View;
};

// Each kind of object has its own limits. With falling size an object goes from its own scene
// object to an aggregate drawing simplified strokes, then to one drawing points, and at last to
// none. The pairs of sizes lie close to either side of a limit.
TEST_F(CADViewCulling, ObjectsAreDrawnCulledIntoTheirAggregateOrNotAtAllByTheirSizeOnScreen) {
  struct TCase {
    const char* What;
    double Pixels;
    bool Shown;
    // An object drawn by its own scene object must be in no aggregate, or it would be drawn twice.
    int Aggregate;  // -1: in none
  };
  const TCase lines[] = {
      {"a line at its threshold", 8, true, -1},
      {"a line 7.9 pixels long", 7.9, false, cadhk::Lines},
      {"a line of 3 pixels", 3, false, cadhk::Lines},
      {"a line of 2 pixels", 2, false, cadhk::Points},
      {"a line of 1.5 pixels", 1.5, false, -1},
  };
  TMXTCADLineEDO* line = Line("A", 0, 0, 100, 0);
  for (const TCase& c : lines) {
    ShowAt(line, c.Pixels);
    EXPECT_EQ(ObjectOf(line)->GetVisible(), c.Shown) << c.What;
    EXPECT_EQ(AggregateKindOf(line), c.Aggregate) << c.What;
  }
  line->Delete();

  // Arcs have a lower limit than lines: at 7.9 pixels a line is culled while an arc is still
  // drawn. Below its limit an arc shares the aggregate of the lines.
  const TCase arcs[] = {
      {"an arc 7.9 pixels across", 7.9, true, -1},
      {"an arc of 3.9 pixels", 3.9, false, cadhk::Lines},
  };
  TMXTCADLineEDO* arc = HalfCircle("A", 0, 0, 50);
  for (const TCase& c : arcs) {
    ShowAt(arc, c.Pixels);
    EXPECT_EQ(ObjectOf(arc)->GetVisible(), c.Shown) << c.What;
    EXPECT_EQ(AggregateKindOf(arc), c.Aggregate) << c.What;
  }
  arc->Delete();

  // Texts need 12 pixels, the highest limit of the three, but stay as points at 1.5 pixels, a size
  // at which a line has already vanished.
  const TCase texts[] = {
      {"a text of 12 pixels", 12, true, -1},
      {"a text of 11.9 pixels", 11.9, false, cadhk::TextStrokes},
      {"a text of 1.5 pixels", 1.5, false, cadhk::Points},
      {"a text of 0.7 pixels", 0.7, false, -1},
  };
  TMXTCADTextEDO* text = Text("A", "ab", 0, 0, 300);
  for (const TCase& c : texts) {
    ShowAt(text, c.Pixels);
    EXPECT_EQ(ObjectOf(text)->GetVisible(), c.Shown) << c.What;
    EXPECT_EQ(AggregateKindOf(text), c.Aggregate) << c.What;
  }
  EXPECT_EQ(View.Brackets, 0) << "every projection bracket was closed";
}

// The two lines have plan sides 3 by 4 and 6 by 8, so diagonals of 5 and 10. If the scale of 1000
// were applied, both would be far above the threshold and the short one would be shown.
TEST_F(CADViewCulling, WithoutARenderBufferTheSizeIsThePlanDiagonalInModelUnits) {
  View.HasBuffer = false;
  View.PixelsPerUnit = 1000;  // not applied
  TMXTCADLineEDO* shortLine = Line("A", 0, 0, 3, 4);
  TMXTCADLineEDO* longLine = Line("A", 100, 0, 106, 8);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  EXPECT_FALSE(ObjectOf(shortLine)->GetVisible()) << "5 units, below the line threshold 8";
  EXPECT_EQ(AggregateKindOf(shortLine), cadhk::Lines);
  EXPECT_TRUE(ObjectOf(longLine)->GetVisible()) << "10 units";
}

TEST_F(CADViewCulling, ObjectsOfHiddenLayersStayHiddenAndOutOfTheAggregates) {
  TMXTCADLineEDO* shown = Line("A", 0, 0, 2, 0);
  TMXTCADLineEDO* hidden = Line("B", 0, 0, 2, 0);
  TMXTCADLineEDO* hiddenLong = Line("B", 0, 0, 500, 0);
  // Layer B is shown first so that its objects have scene objects and an aggregate membership to
  // lose; otherwise the checks after the switch would have nothing to prove.
  Drawing.ApplyVisibleLayers(&View, {"B"});  // B's objects get their scene objects
  ASSERT_EQ(AggregateKindOf(hidden), cadhk::Points);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  EXPECT_EQ(AggregateKindOf(shown), cadhk::Points);
  EXPECT_EQ(AggregateKindOf(hidden), -1);
  ASSERT_NE(ObjectOf(hiddenLong), nullptr);
  // At 500 units this line is far above the threshold, so the layer is the one reason for hiding
  // it.
  EXPECT_FALSE(ObjectOf(hiddenLong)->GetVisible());
  EXPECT_FALSE(ObjectOf(hiddenLong)->LayerShown);
  // A second culling pass, without changing the layers, must not bring the hidden objects back by
  // their size.
  Drawing.UpdateViewCulling(&View, 2);
  EXPECT_EQ(AggregateKindOf(hidden), -1);
  EXPECT_FALSE(ObjectOf(hiddenLong)->GetVisible()) << "culling shows no object of a hidden layer";
}

// Both lines are 800 units long, well above the threshold, so just the region in view decides
// whether they are drawn.
TEST_F(CADViewCulling, PanningAwayOrZoomingInHidesWhatLeftTheView) {
  View.ShowRegion(0, 0, 1000, 1000);
  TMXTCADLineEDO* here = Line("A", 100, 100, 900, 100);
  TMXTCADLineEDO* there = Line("A", 5100, 100, 5900, 100);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  ASSERT_TRUE(ObjectOf(here)->GetVisible());
  ASSERT_FALSE(ObjectOf(there)->GetVisible()) << "out of view";

  View.ShowRegion(5000, 0, 6000, 1000);
  // Moving the region changes nothing by itself; the objects switch when the culling is updated.
  Drawing.UpdateViewCulling(&View, 4);
  EXPECT_FALSE(ObjectOf(here)->GetVisible()) << "left the view";
  EXPECT_TRUE(ObjectOf(there)->GetVisible());

  // Zooming in hides what left the view as well.
  TMXTCADLineEDO* corner = Line("A", 5900, 900, 5990, 990);
  // Applied again so that the line just added gets its scene object and is culled with the rest.
  Drawing.ApplyVisibleLayers(&View, {"A"});
  ASSERT_TRUE(ObjectOf(corner)->GetVisible());
  View.ShowRegion(5000, 0, 5800, 800);
  Drawing.UpdateViewCulling(&View, 2);
  // This line runs from 5100 to 5900 and crosses the region's edge at 5800: partly in view is
  // enough to stay drawn. The corner line starts at 5900 and is wholly outside.
  EXPECT_TRUE(ObjectOf(there)->GetVisible());
  EXPECT_FALSE(ObjectOf(corner)->GetVisible());
  // That is 0.4 below the starting threshold of 8.
  EXPECT_NEAR(Drawing.GetLineThreshold(), 7.6, 1e-9) << "a magnifying zoom lowers it";
}

TEST_F(CADViewCulling, ThresholdsGrowWithTheNumberOfObjectsInView) {
  // All 5000 lines lie in the region in view. They are half a unit long, too small to be drawn at
  // all, yet they still count towards the load that raises the thresholds.
  for (int i = 0; i < 5000; ++i) Line("A", i, 0, i + 0.5, 0);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  Drawing.UpdateViewCulling(&View, 3);
  // Each of the three thresholds rises by the same 0.4, from 12, 8 and 4.
  EXPECT_NEAR(Drawing.GetTextThreshold(), 12.4, 1e-9);
  EXPECT_NEAR(Drawing.GetLineThreshold(), 8.4, 1e-9);
  EXPECT_NEAR(Drawing.GetArcThreshold(), 4.4, 1e-9);
  Drawing.UpdateViewCulling(&View, 1);
  EXPECT_NEAR(Drawing.GetLineThreshold(), 8, 1e-9);
}

TEST_F(CADViewCulling, SelectingACulledLineRedrawsItsAggregateInBlue) {
  TMXTCADLineEDO* culled = Line("A", 0, 0, 5, 0, 0x00FF00);
  Line("A", 0, 10, 6, 10, 0x00FF00);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  ASSERT_EQ(AggregateKindOf(culled), cadhk::Lines);
  // Fetched without creating it: the culling pass must already have made the aggregate's scene
  // object.
  auto* aggregate = dynamic_cast<TMXTCADHideEdos3D*>(Aggregate(cadhk::Lines).GetSceneObjectIfAny());
  ASSERT_NE(aggregate, nullptr);

  view::gl::TGLCanvas canvas;
  view::scene::TGLRenderContext ctx;
  ctx.Canvas = &canvas;
  // Builds the aggregate's drawing list into a recording and counts the pure blue vertices.
  // Colours come as four values per vertex and a segment has two vertices, so the two lines give 4
  // vertices and half the blue ones are the selected segments.
  auto blueSegments = [&] {
    canvas.BeginRecord();
    aggregate->BuildList(ctx);
    const view::gl::TGLRecording rec = canvas.EndRecord();
    int blue = 0;
    for (int v = 0; v < rec.VertexTotal(); ++v)
      if (rec.Colors[4 * v] == 0 && rec.Colors[4 * v + 1] == 0 && rec.Colors[4 * v + 2] == 1)
        ++blue;
    EXPECT_EQ(rec.VertexTotal(), 4) << "two segments";
    return blue / 2;
  };
  EXPECT_EQ(blueSegments(), 0);
  int changes = 0;
  // The callback refers to a local counter while the scene belongs to the fixture and outlives it,
  // so it is removed before the test returns.
  View.SceneService().GetScene().OnChange = [&changes] { ++changes; };
  // The culled line's own scene object is not drawn, so its selection can be seen only if it is
  // passed on to the aggregate.
  ObjectOf(culled)->SetSelected(true);
  EXPECT_EQ(changes, 1) << "the aggregate is rebuilt";
  EXPECT_EQ(blueSegments(), 1);
  View.SceneService().GetScene().OnChange = nullptr;
}

TEST_F(CADViewCulling, AFreedObjectLeavesItsAggregateAlsoAfterItsSceneObjectWasFreed) {
  TMXTCADLineEDO* a = Line("A", 0, 0, 5, 0);
  TMXTCADLineEDO* b = Line("A", 0, 10, 5, 10);
  Line("A", 0, 20, 5, 20);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  ASSERT_EQ(Aggregate(cadhk::Lines).GetMemberCount(), 3);
  a->Delete();
  EXPECT_EQ(Aggregate(cadhk::Lines).GetMemberCount(), 2);
  // Frees the scene objects but keeps the membership: b still counts in the aggregate until it is
  // deleted, and its deletion must then find the aggregate without going through a scene object.
  Drawing.FreeLayerSceneObjects("A");
  ASSERT_EQ(ObjectOf(b), nullptr);
  b->Delete();
  EXPECT_EQ(Aggregate(cadhk::Lines).GetMemberCount(), 1) << "no freed object stays drawn";
}

// Four lines cover the cases: culled inside the rectangle, drawn by its own object, on a hidden
// layer, and culled but outside the rectangle. Just the first may be found.
TEST_F(CADViewCulling, CulledObjectsInARectangleAreThoseOnlyAnAggregateDraws) {
  TMXTCADLineEDO* culled = Line("A", 0, 0, 5, 0);
  TMXTCADLineEDO* shown = Line("A", 0, 10, 50, 10);
  Line("B", 0, 0, 5, 0);  // hidden layer
  TMXTCADLineEDO* outside = Line("A", 500, 500, 505, 500);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  // Makes sure this line is not drawn by itself either, so its position is what keeps it out of
  // the result.
  ASSERT_FALSE(ObjectOf(outside)->GetVisible());
  ASSERT_TRUE(ObjectOf(shown)->GetVisible());
  const std::vector<TMXTCADElementDrawObj*> found =
      Drawing.FindCulledEdosInRect(geom::THVNBox2d{-1, -1, 100, 100});
  EXPECT_EQ(found, std::vector<TMXTCADElementDrawObj*>{culled});
}

TEST_F(CADViewCulling, ReleasingLayersEmptiesTheAggregatesAndFreesTheSceneObjects) {
  TMXTCADLineEDO* culled = Line("A", 0, 0, 5, 0);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  ASSERT_EQ(AggregateKindOf(culled), cadhk::Lines);
  // Unlike freeing the scene objects alone, releasing the layers also takes the objects out of
  // their aggregates.
  Drawing.ReleaseLayerSceneObjects({"A"});
  EXPECT_EQ(AggregateKindOf(culled), -1);
  EXPECT_EQ(ObjectOf(culled), nullptr);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  EXPECT_EQ(AggregateKindOf(culled), cadhk::Lines) << "made again on demand";
}

}  // namespace
}  // namespace mxt
