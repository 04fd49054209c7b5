/*
 * Builds straight lines, arcs and polylines, draws them into a recording device and compares the
 * resulting records with coordinates worked out by hand. MakeLine supplies most of the straight
 * lines and DrawOf turns an item into its list of records. A mark with a record of its own comes
 * before the path, so tests read the mark from the first record and the path from the last. Boxes,
 * handles and hit tests are asked of the items directly. Tests that build items first open a
 * drawing scope, while the one for TrimLineEnds works on bare segments and needs none.
 */
#include "polygon/vector_lines.h"

#include <gtest/gtest.h>

#include "polygon/recording_device.h"
#include "polygon/vde_utils.h"
#include "polygon_test_support.h"

namespace vde {
namespace {

using geom::THVNVector2d;
using K = TVDRecord::EKind;

// Takes each mark as style then size, whereas the constructor wants both sizes before both styles,
// so the arguments are reordered here. End marks default to size 0, which draws none.
TVectorLine MakeLine(THVNVector2d a, THVNVector2d b, std::int16_t width, std::uint8_t startStyle,
                     std::int16_t startSize, std::uint8_t endStyle = 0, std::int16_t endSize = 0) {
  return TVectorLine(nullptr, 1, 0x00AA00, width, 0, startSize, endSize, startStyle, endStyle, a,
                     b);
}

// Draws through an unchanged coordinate transformation, so recorded points equal drawing
// coordinates. The records are returned by value and outlive the local device.
std::vector<TVDRecord> DrawOf(TVectorLineBase& item) {
  geom::THVNCoordTrans trans;
  TRecordingDrawDevice dc;
  item.Draw(dc, trans);
  return dc.Records;
}

TEST(VectorLines, PlainLineDrawsOneSegmentInAWideBox) {
  testing::TDrawingTestScope scope;
  TVectorLine line = MakeLine({0, 0}, {100, 0}, 4, 0, 0);
  const geom::THVNBox2d& box = line.Box();
  // Half of width 4 is added on both sides of the line, giving y from -2 to 2. Nothing is added
  // past the ends, so x stays 0 to 100.
  EXPECT_NEAR(box.X1, 0, 1e-9);
  EXPECT_NEAR(box.Y1, -2, 1e-9);
  EXPECT_NEAR(box.X2, 100, 1e-9);
  EXPECT_NEAR(box.Y2, 2, 1e-9);
  const std::vector<TVDRecord> records = DrawOf(line);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, K::Polyline);
  EXPECT_EQ(records[0].Run.Count(), 2);
  EXPECT_EQ(records[0].Pen, (TVDPen{4, 0, 0x00AA00}));
  EXPECT_TRUE(line.HitTestPoint({50, 1.5}, 0));
  // The outline ends at y = 2, so 2.5 misses by 0.5, more than the tolerance of 0.1.
  EXPECT_FALSE(line.HitTestPoint({50, 2.5}, 0.1));
  EXPECT_FALSE(line.HitTestPoint({-0.5, 0}, 0.1));  // square ends
}

TEST(VectorLines, ArrowHeadAtTheStart) {
  testing::TDrawingTestScope scope;
  TVectorLine line = MakeLine({0, 0}, {1000, 0}, 0, kMarkArrow, 300);
  const std::vector<TVDRecord> records = DrawOf(line);
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(records[0].Kind, K::FillPolygon);
  const geom::THVNPolygon2d& head = records[0].Polygon;
  ASSERT_EQ(head.Count(), 3);
  EXPECT_EQ(head.Point(0), THVNVector2d(0, 0));
  EXPECT_NEAR(head.Point(1).X, 300, 1e-9);
  EXPECT_NEAR(head.Point(2).X, 300, 1e-9);
  // The base is two thirds of the size wide: 300 gives 200.
  EXPECT_NEAR(std::fabs(head.Point(1).Y - head.Point(2).Y), 200, 1e-9);
  EXPECT_EQ(records[0].FillColor, 0x00AA00);
  ASSERT_EQ(records[1].Kind, K::Polyline);
  // The path starts at two thirds of the head's length, 200 of 300, so it runs on under the filled
  // head and leaves no gap at the base.
  EXPECT_NEAR(records[1].Run.Vertices()[0].Pt.X, 200, 1e-9);
  EXPECT_NEAR(records[1].Run.Vertices()[1].Pt.X, 1000, 1e-9);
  // The same arrow on a line too short for it: the line shrinks to a point at its middle.
  TVectorLine shortLine = MakeLine({0, 0}, {150, 0}, 0, kMarkArrow, 300);
  const std::vector<TVDRecord> small = DrawOf(shortLine);
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(small[0].Kind, K::FillPolygon);
  ASSERT_EQ(small[1].Run.Count(), 2);
  // The cut of 200 exceeds the length of 150, so both ends land on 150 / 2 = 75. The path is still
  // recorded, with two equal points.
  EXPECT_NEAR(small[1].Run.Vertices()[0].Pt.X, 75, 1e-9);
  EXPECT_NEAR(small[1].Run.Vertices()[1].Pt.X, 75, 1e-9);
  // A line width widens the arrow's base.
  TVectorLine thick = MakeLine({0, 0}, {1000, 0}, 50, kMarkArrow, 300);
  // Copied, not bound by reference, because the vector returned by DrawOf dies at the end of the
  // statement.
  const geom::THVNPolygon2d wide = DrawOf(thick)[0].Polygon;
  // Width 50 adds twice itself to the base: 200 + 2 * 50 = 300.
  EXPECT_NEAR(std::fabs(wide.Point(1).Y - wide.Point(2).Y), 300, 1e-9);
}

TEST(VectorLines, EndMarksOfEveryStyle) {
  testing::TDrawingTestScope scope;
  struct Case {
    std::uint8_t style;
    std::int16_t size;
    // Expected record kinds in drawing order. A mark that is part of the path has no record of its
    // own.
    std::vector<K> kinds;
    const char* what;
  };
  const Case cases[] = {
      {kMarkArrow, 30, {K::FillPolygon, K::Polyline}, "arrow"},
      {kMarkCircle, 7, {K::FillCircle, K::Polyline}, "disc"},
      {kMarkTick, 10, {K::Polyline, K::Polyline}, "tick"},
      {kMarkHook, 10, {K::Polyline}, "hook stays in the path"},
      {kMarkBar, 10, {K::Polyline}, "bar stays in the path"},
      {kMarkBar, 0, {K::Polyline}, "size 0: no mark"},
  };
  for (const Case& c : cases) {
    TVectorLine line = MakeLine({0, 0}, {100, 0}, 0, 0, 0, c.style, c.size);
    const std::vector<TVDRecord> records = DrawOf(line);
    std::vector<K> kinds;
    for (const TVDRecord& r : records) kinds.push_back(r.Kind);
    EXPECT_EQ(kinds, c.kinds) << c.what;
    if (c.style == kMarkCircle) {
      // The size is halved in whole numbers: 7 gives 3.
      EXPECT_EQ(records[0].Size, 3) << c.what;
    }
    if (c.size == 0) {
      // A bar of size 10 also yields a single polyline, so the kinds cannot tell the two apart.
      // Two vertices prove that no bar was added.
      EXPECT_EQ(records[0].Run.Count(), 2) << c.what;
    }
  }
}

TEST(VectorLines, NegativeSizesTurnBarsAndHooksOver) {
  testing::TDrawingTestScope scope;
  struct Case {
    std::uint8_t style;
    std::int16_t size;
    double farY;  // y of the point farthest from the line
  };
  const Case cases[] = {
      {kMarkBar, 10, -10}, {kMarkBar, -10, 10}, {kMarkHook, 10, -10}, {kMarkHook, -10, 10}};
  for (const Case& c : cases) {
    TVectorLine line = MakeLine({0, 0}, {100, 0}, 0, 0, 0, c.style, c.size);
    const geom::THVNBox2d& box = line.Box();
    // Keeps the sign of the box edge farther from y = 0, which tells the side the mark lies on.
    // The line has width 0 and adds nothing to the box.
    const double far = std::fabs(box.Y1) > std::fabs(box.Y2) ? box.Y1 : box.Y2;
    // The cast makes the style print as a number; a std::uint8_t would print as a character.
    EXPECT_NEAR(far, c.farY, 1e-6) << int(c.style) << " " << c.size;
  }
  // The arrow is the same for both signs.
  TVectorLine plus = MakeLine({0, 0}, {100, 0}, 0, kMarkArrow, 30);
  TVectorLine minus = MakeLine({0, 0}, {100, 0}, 0, kMarkArrow, -30);
  EXPECT_EQ(DrawOf(plus)[0].Polygon, DrawOf(minus)[0].Polygon);
}

TEST(VectorLines, ArcArrowFollowsTheCurve) {
  testing::TDrawingTestScope scope;
  // A counter-clockwise half circle from (100,0) to (-100,0) about the origin.
  TVectorArc arc(nullptr, 1, 0, 0, 0, 0, 30, 0, kMarkArrow, {100, 0}, {-100, 0}, 100, 1);
  const std::vector<TVDRecord> records = DrawOf(arc);
  ASSERT_EQ(records.size(), 2u);
  // The base of the end arrow lies 30 back along the arc, near (-99.55, 29.55).
  const geom::THVNPolygon2d& head = records[0].Polygon;
  const THVNVector2d baseMid = head.Point(1).MiddlePoint(head.Point(2));
  // The distance is a chord, slightly shorter than the arc: 200 * sin(0.15) is about 29.89, hence
  // the wide tolerance.
  EXPECT_NEAR(baseMid.DistanceTo({-100, 0}), 30, 0.5);
  // On the straight line between the two ends y would be 0, so a large y shows that the head
  // follows the curve.
  EXPECT_GT(baseMid.Y, 20);
  // The path keeps its arc vertex and stops short of the tip.
  ASSERT_EQ(records[1].Kind, K::Polyline);
  EXPECT_TRUE(records[1].Run.Vertices()[0].IsArc());
  // Two thirds of the arrow size 30 are cut off, 20 along the arc, as for a straight line.
  EXPECT_NEAR(records[1].Run.Vertices()[1].Pt.DistanceTo({-100, 0}), 20, 0.2);
}

TEST(VectorLines, PolylineSegmentsHandlesAndEmptyRuns) {
  testing::TDrawingTestScope scope;
  TVectorPolyline single(nullptr, 1, 0);
  geom::THVNLines2d one;
  one.AddLinePoint({5, 5});
  single.SetVertices(one);
  // One vertex makes no segment, so there is no geometry and nothing to draw. The box stays at
  // zero and does not move to (5,5).
  EXPECT_EQ(single.SegmentCount(), 0);
  EXPECT_TRUE(single.BuildGeometry().empty());
  EXPECT_EQ(single.Box().X1, 0);
  EXPECT_EQ(single.Box().X2, 0);
  EXPECT_TRUE(DrawOf(single).empty());

  TVectorPolyline bend(nullptr, 2, 0);
  geom::THVNLines2d run;
  run.AddLinePoint({0, 0});
  // An arc vertex describes the segment that leaves it: from here to (100,100) with radius 50
  // about (100,50), bulging out to x = 150.
  run.AddArcPoint({100, 0}, geom::THVNArcType::CCW, 50);
  run.AddLinePoint({100, 100});
  bend.SetVertices(run);
  // Three vertices plus one extra handle for the arc, which comes after the vertices at index 3.
  ASSERT_EQ(bend.GetHandleCount(), 4);
  EXPECT_NEAR(bend.GetHandle(3).X, 150, 1e-9);  // the middle of the half circle
  EXPECT_NEAR(bend.GetHandle(3).Y, 50, 1e-9);
  EXPECT_NEAR(bend.Box().X2, 150, 1e-9);
  EXPECT_TRUE(bend.HitTestPoint({150, 50}, 0.01));
  // The centre of the arc also lies on its chord, so a miss shows that neither the chord nor the
  // enclosed area counts.
  EXPECT_FALSE(bend.HitTestPoint({100, 50}, 0.01));
}

TEST(VectorLines, SelectionPenIsDottedWhenThin) {
  testing::TDrawingTestScope scope;
  geom::THVNCoordTrans unit;
  geom::THVNCoordTrans far;
  // At this zoom a width of 5 shrinks to 0.5, thin enough for dots.
  far.SetZoom(0.1);
  struct Case {
    std::int16_t width;
    const geom::THVNCoordTrans* trans;
    std::uint8_t style;
  };
  const Case cases[] = {
      {-1, &unit, kPenDot}, {1, &unit, kPenDot}, {5, &unit, 3}, {5, &far, kPenDot}, {-3, &unit, 3}};
  for (const Case& c : cases) {
    // The line's own style is 3, so a result of 3 means that the selection keeps it.
    TVectorLine line(nullptr, 1, 0, c.width, 3, 0, 0, 0, 0, {0, 0}, {10, 0});
    EXPECT_EQ(line.SelectionPenStyle(*c.trans), c.style) << c.width;
  }
}

TEST(VectorLines, TrimLineEnds) {
  using geom::detail::TSeg;
  const TSeg line = TSeg::Line({0, 0}, {10, 0});
  const TSeg cut = TrimLineEnds(line, 2, 3);
  EXPECT_NEAR(cut.A.X, 2, 1e-12);
  EXPECT_NEAR(cut.B.X, 7, 1e-12);
  const TSeg point = TrimLineEnds(line, 6, 4);
  // The cuts 6 + 4 use up the whole length of 10. The result is the middle of the line, x = 5, and
  // not x = 6 where the cuts meet.
  EXPECT_EQ(point.A, THVNVector2d(5, 0));
  EXPECT_EQ(point.B, THVNVector2d(5, 0));
  const TSeg arc = TSeg::ArcOf({10, 0}, {-10, 0}, 10, geom::THVNArcType::CCW);
  // Cuts are measured along the arc. A quarter of the circumference is half of this half circle,
  // so the start moves to its top at (0,10).
  const TSeg arcCut = TrimLineEnds(arc, geom::kPi * 10 / 2, 0);
  EXPECT_NEAR(arcCut.A.X, 0, 1e-9);
  EXPECT_NEAR(arcCut.A.Y, 10, 1e-9);
  EXPECT_TRUE(arcCut.Arc);
}

}  // namespace
}  // namespace vde
