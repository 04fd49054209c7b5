/*
 * Checks the single kinds of drawing items: their boxes, handles, hit tests, drawing output, text
 * properties, cloning and coordinate snapshots. Geometry is mostly tested on items built with a
 * null drawing, since it needs no layers or IDs, and output goes to a device that records each
 * call. Tests of change counts, IDs and layers put their items into a real drawing instead. Many
 * expected numbers are worked out from a size or width whose half is rounded differently for the
 * box, the drawing and the hit test.
 */
#include "polygon/vector_items.h"

#include <gtest/gtest.h>

#include "base/str_utils.h"
#include "polygon/recording_device.h"
#include "polygon_test_support.h"

namespace vde {
namespace {

using geom::THVNVector2d;

TEST(VectorItems, PointBoxDrawingAndHit) {
  testing::TDrawingTestScope scope;
  // The odd size 5 shows three different halves. The box reaches 3 to each side (10 - 3 = 7, 20 +
  // 3 = 23), the circle is drawn with radius 2, and the hit test uses the exact 2.5, so x 12.5
  // hits and 12.6 does not.
  TVectorPoint point(nullptr, 1, 0x0000FF, {10, 20}, 5, 0);
  EXPECT_EQ(point.Box().X1, 7);
  EXPECT_EQ(point.Box().Y2, 23);
  geom::THVNCoordTrans trans;
  TRecordingDrawDevice dc;
  point.Draw(dc, trans);
  ASSERT_EQ(dc.Records.size(), 1u);
  EXPECT_EQ(dc.Records[0].Kind, TVDRecord::EKind::FillCircle);
  EXPECT_EQ(dc.Records[0].Size, 2);  // size div 2
  EXPECT_EQ(dc.Records[0].FillColor, 0x0000FF);
  EXPECT_TRUE(point.HitTestPoint({12.5, 20}, 0));
  EXPECT_FALSE(point.HitTestPoint({12.6, 20}, 0));
}

TEST(VectorItems, CircleHitsItsRingOnly) {
  testing::TDrawingTestScope scope;
  struct Case {
    std::int16_t width;
    double distance;
    bool hit;
  };
  // With radius 10, half the width of 4 and the tolerance of 0.5, distances from 7.5 to 12.5 hit.
  // A negative width adds nothing, which leaves 9.5 to 10.5: there 9.5 still hits and 8.5 does
  // not.
  const Case cases[] = {{4, 8.5, true},   {4, 7.4, false}, {4, 12.5, true},
                        {4, 12.6, false}, {-4, 9.5, true}, {-4, 8.5, false}};
  for (const Case& c : cases) {
    TVectorCircle circle(nullptr, 1, 0, {0, 0}, 10, c.width, 0);
    EXPECT_EQ(circle.HitTestPoint({c.distance, 0}, 0.5), c.hit) << c.width << " " << c.distance;
  }
  TVectorCircle circle(nullptr, 1, 0, {0, 0}, 10, 4, 0);
  // The box includes half the line width, 10 + 2, whereas the handles lie on the circle itself at
  // distance 10.
  EXPECT_EQ(circle.Box().X2, 12);
  EXPECT_EQ(circle.GetHandleCount(), 5);
  EXPECT_EQ(circle.GetHandle(2), THVNVector2d(0, -10));
}

TEST(VectorItems, RectangleTestsOfAreas) {
  testing::TDrawingTestScope scope;
  TVectorHatch hatch(nullptr);
  hatch.SetPolygon(geom::THVNPolygon2d::FromBox({0, 0, 100, 100}));
  TVectorCircle circle(nullptr, 2, 0, {0, 0}, 10, 0, 0);
  struct Case {
    const TVectorDrawingItem* item;
    THVNVector2d p1, p2;
    bool hit;
    const char* what;
  };
  // The x order of the two corners chooses the mode. From left to right it is a window, which must
  // contain the whole item; from right to left, or with equal x, it is a crossing, which must
  // touch an edge. So (60, 60) to (40, 40) inside the hatch misses. The corners (2, 8) and (-2,
  // 12) still make a crossing although y rises. A rectangle shrunk to a point hits the hatch from
  // inside.
  const Case cases[] = {
      {&hatch, {-1, -1}, {101, 101}, true, "window around it"},
      {&hatch, {-1, -1}, {50, 101}, false, "window over part of it"},
      {&hatch, {60, 60}, {40, 40}, false, "crossing window inside, touching no edge"},
      {&hatch, {110, 60}, {90, 40}, true, "crossing window over an edge"},
      {&hatch, {50, 150}, {50, 50}, true, "flat crossing across an edge"},
      {&hatch, {50, 50}, {50, 50}, true, "a point inside"},
      // The whole circle takes part: a crossing window over its lower half hits it.
      {&circle, {2, -8}, {-2, -12}, true, "crossing the lower half"},
      {&circle, {2, 8}, {-2, 12}, true, "crossing the upper half"},
      {&circle, {2, 2}, {-2, -2}, false, "crossing inside the ring"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.item->HitTestRect(c.p1, c.p2, 0.01), c.hit) << c.what;
  }
}

TEST(VectorItems, HatchHandlesEndWithArcChordMidpoints) {
  testing::TDrawingTestScope scope;
  TVectorHatch hatch(nullptr);
  geom::THVNPolygon2d polygon;
  polygon.AddLinePoint({0, 0});
  polygon.AddLinePoint({100, 0});
  // The arc data belongs to the side that starts at this vertex and runs to the next one, (0,
  // 100).
  polygon.AddArcPoint({100, 100}, geom::THVNArcType::CCW, 80);
  polygon.AddLinePoint({0, 100});
  polygon.AddLinePoint({0, 50});
  hatch.SetPolygon(polygon);
  // Five vertices and one arc give six handles. The extra one comes after all the vertices and is
  // the middle of the straight line from (100, 100) to (0, 100), not a point on the curve.
  ASSERT_EQ(hatch.GetHandleCount(), 6);
  EXPECT_EQ(hatch.GetHandle(4), THVNVector2d(0, 50));
  EXPECT_EQ(hatch.GetHandle(5), THVNVector2d(50, 100));
}

TEST(VectorItems, TextOutlineFollowsAlignmentAndHeight) {
  testing::TDrawingTestScope scope;  // every character half the height wide
  struct Case {
    std::string text;
    std::int16_t height;
    std::uint8_t horz, vert;
    geom::THVNBox2d box;
  };
  // At height 10 a character is 5 wide. The first text is 3 x 5 = 15 wide by its longest line and
  // centred on x 100, giving 92.5 to 107.5. Horizontal 1 ends the text at the insertion point, and
  // vertical 1 puts it above. Vertical 2 with two lines reaches 5 above the point and 15 below, so
  // the point is level with the middle of the first line.
  const Case cases[] = {
      {"AB\r\nCDE", 10, 2, 0, {92.5, 180, 107.5, 200}},  // two lines, 20 high, below
      {"AB", -8, 0, 0, {100, 192, 108, 200}},            // magnitude of the height
      {"AB", 10, 1, 1, {90, 200, 100, 210}},
      {"AB\r\nC", 10, 0, 2, {100, 185, 110, 205}},
      {"", 0, 0, 0, {100, 199, 101, 200}},  // no height, no width: one by one
  };
  for (const Case& c : cases) {
    TVectorText text(nullptr, 1, 0, c.text, c.height, 0, {100, 200}, "Arial", 0, c.horz, c.vert,
                     true, 0, "");
    const geom::THVNBox2d& box = text.Box();
    EXPECT_DOUBLE_EQ(box.X1, c.box.X1) << c.text;
    EXPECT_DOUBLE_EQ(box.Y1, c.box.Y1) << c.text;
    EXPECT_DOUBLE_EQ(box.X2, c.box.X2) << c.text;
    EXPECT_DOUBLE_EQ(box.Y2, c.box.Y2) << c.text;
  }
  // Rotated about the insertion point: a quarter turn puts the outline left of it.
  TVectorText turned(nullptr, 1, 0, "AB", 10, static_cast<float>(geom::kHalfPi), {0, 0}, "", 0, 0,
                     0, true, 0, "");
  // Unrotated, the outline covers x 0 to 10 and y -10 to 0. The quarter turn takes (x, y) to (-y,
  // x), so it then covers 0 to 10 in both directions. The angle is a float, hence the tolerance.
  EXPECT_NEAR(turned.Box().X1, 0, 1e-6);
  EXPECT_NEAR(turned.Box().X2, 10, 1e-6);
  EXPECT_NEAR(turned.Box().Y1, 0, 1e-6);
  EXPECT_NEAR(turned.Box().Y2, 10, 1e-6);
  EXPECT_TRUE(turned.HitTestPoint({5, 5}, 0));
  // This point was inside the outline before the turn, so a hit test that ignored the angle would
  // accept it.
  EXPECT_FALSE(turned.HitTestPoint({5, -5}, 0));
}

TEST(VectorItems, MarkedTextDrawsOpaqueOnRed) {
  testing::TDrawingTestScope scope;
  TVectorText text(nullptr, 1, 0x112233, "A", 10, 0, {0, 0}, "Arial", 0, 0, 0, true, 0, "");
  // The text was made transparent, yet a mark makes Draw fill its background. DrawSelected takes
  // no notice of the mark and draws transparent blue text.
  text.SetMarked(1);
  geom::THVNCoordTrans trans;
  TRecordingDrawDevice dc;
  text.Draw(dc, trans);
  text.DrawSelected(dc, trans);
  ASSERT_EQ(dc.Records.size(), 2u);
  EXPECT_FALSE(dc.Records[0].Text.Transparent);
  EXPECT_EQ(dc.Records[0].Text.BackColor, kVDRed);
  EXPECT_TRUE(dc.Records[0].Wrapped);
  EXPECT_TRUE(dc.Records[1].Text.Transparent);
  EXPECT_EQ(dc.Records[1].Text.Color, kVDBlue);
  EXPECT_FALSE(dc.Records[1].Wrapped);
}

TEST(VectorItems, PropertiesAsText) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  auto owned = std::make_unique<TVectorText>(&drawing, 1, 0, "A", 10, 0, THVNVector2d(0, 0),
                                             "Arial", 3, 0, 0, true, 0, "");
  // Taken before the move below. Moving the pointer hands over ownership but leaves the object
  // where it is, so the reference stays valid while the drawing keeps the item.
  TVectorText& text = *owned;
  drawing.AddItem(std::move(owned));
  text.SetPropText(15, "2");
  EXPECT_FALSE(text.Transparent());
  text.SetPropText(15, "1");
  EXPECT_TRUE(text.Transparent());
  // A style that is not accepted sets the style to 0; it does not keep the earlier 3.
  text.SetPropText(14, "7");
  EXPECT_EQ(text.FontStyle(), 0);
  text.SetPropText(14, "3");
  std::string value = "unchanged";
  text.GetPropText(14, value);
  EXPECT_EQ(value, "3");
  // For a property the kind does not have, the caller's string is left untouched, so it still
  // holds the "3" read before.
  text.GetPropText(2, value);  // not a text property
  EXPECT_EQ(value, "3");
  // The height is a whole number. The conversion fails before anything is assigned, so the old
  // height of 10 remains.
  EXPECT_THROW(text.SetPropText(13, "12.5"), base::EConvertError);
  EXPECT_EQ(text.FontHeight(), 10);
  // An index outside the kind's mask is ignored.
  const std::int32_t before = drawing.ModifyCount();
  text.SetPropText(4, "9");
  EXPECT_EQ(drawing.ModifyCount(), before);
  text.SetPropText(1, "255");
  EXPECT_EQ(text.Color(), 255);
}

TEST(VectorItems, CloneKeepsOrRenewsTheID) {
  testing::TDrawingTestScope scope;
  TVectorDrawing first, second;
  first.AddItem(std::make_unique<TVectorPoint>(&first, 5, 7, THVNVector2d(1, 2), 4, 1));
  TVectorDrawingItem& original = *first.GetItem(0);
  original.SetNote("n");
  TVectorDrawingItem* sameDrawing = original.Clone(first);
  // ID 5 is taken in the first drawing, so the copy gets its NextID, 6. In the second drawing 5 is
  // still free and is kept, and only the next copy there has to move on to 6.
  EXPECT_EQ(sameDrawing->ID(), 6);
  TVectorDrawingItem* other = original.Clone(second);
  EXPECT_EQ(other->ID(), 5);
  EXPECT_EQ(second.NextID(), 6);
  EXPECT_EQ(other->Note(), "n");
  EXPECT_EQ(dynamic_cast<TVectorPoint*>(other)->InsertPt(), THVNVector2d(1, 2));
  TVectorDrawingItem* again = original.Clone(second);
  EXPECT_EQ(again->ID(), 6);
  // Without a target the copy belongs to the caller and has no drawing, so there is nothing its ID
  // could clash with.
  std::unique_ptr<TVectorDrawingItem> loose = original.Clone();
  EXPECT_EQ(loose->ID(), 5);
  EXPECT_EQ(loose->Drawing(), nullptr);
}

TEST(VectorItems, SetLayerRefusesAForeignLayer) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing, other;
  TLayer* foreign = other.Layers().Add("X");
  auto point = std::make_unique<TVectorPoint>(&drawing, 1, 0, THVNVector2d(0, 0), 2, 0);
  point->SetLayer(foreign);
  // The refused call leaves the layer as it was, here layer 0, and tells the user.
  EXPECT_EQ(point->Layer(), drawing.Layers().GetLayer(0));
  EXPECT_EQ(scope.Dialogs->Texts(), std::vector<std::string>{"指定的图层不存在"});
}

TEST(VectorItems, CoordSnapshotsPutGeometryBack) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  testing::FillEveryKind(drawing);
  for (int i = 0; i < drawing.GetItemCount(); ++i) {
    TVectorDrawingItem& item = *drawing.GetItem(i);
    SCOPED_TRACE(item.ID());
    const std::unique_ptr<TVDICoordData> snapshot = item.GetCoordData();
    EXPECT_EQ(snapshot->ID, item.ID());
    const THVNVector2d first = item.GetHandle(0);
    // Another item's geometry, then this one's again.
    const int other = (i + 1) % drawing.GetItemCount();
    // Data of the same kind would be accepted and really change the item, so such pairs are
    // skipped.
    if (drawing.GetItem(other)->ItemType() == item.ItemType()) continue;
    item.SetCoordData(*drawing.GetItem(other)->GetCoordData());  // of another kind: ignored
    EXPECT_EQ(item.GetHandle(0), first);
    item.SetCoordData(*snapshot);
    EXPECT_EQ(item.GetHandle(0), first);
  }
  auto& point = dynamic_cast<TVectorPoint&>(*drawing.GetItem(0));
  const std::unique_ptr<TVDICoordData> at = point.GetCoordData();
  // Here the geometry is really changed before the snapshot goes back. The box must follow the
  // restored point as well, or it would still lie around (500, 500).
  point.SetInsertPt({500, 500});
  point.SetCoordData(*at);
  EXPECT_EQ(point.InsertPt(), THVNVector2d(10, 10));
  EXPECT_EQ(point.Box().X1, 7);
}

}  // namespace
}  // namespace vde
