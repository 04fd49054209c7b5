/*
 * Checks how a drawing manages its items and layers: IDs, change notifications, clearing, painting
 * order, hit search, extent and version comparison. Most tests build a small drawing by moving
 * items into AddItem, act on it, and compare its state with what the handlers, the recording
 * device or the dialog recorder noted. The handler counters add up over a whole test, so they are
 * set back to zero before a step that is measured on its own. Layer "0" runs through several tests
 * as the layer that has to exist, come first and take over when another one goes.
 */
#include "polygon/vector_drawing.h"

#include <gtest/gtest.h>

#include "base/stream.h"
#include "polygon/recording_device.h"
#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"
#include "polygon_test_support.h"

namespace vde {
namespace {

using geom::THVNVector2d;

// Only builds the point. It is not in the drawing's list until the caller moves it into AddItem,
// which may also change its ID.
std::unique_ptr<TVectorPoint> MakePoint(TVectorDrawing* drawing, std::int32_t id,
                                        THVNVector2d at = {0, 0}, std::int16_t size = 4) {
  return std::make_unique<TVectorPoint>(drawing, id, 0, at, size, 0);
}

// Counts or lists what a drawing reports. The handlers keep a pointer to this object, so it must
// stay where it is, neither moved nor destroyed, as long as the drawing can still fire.
struct TEvents {
  int Changes = 0;
  int SelChanges = 0;
  std::vector<std::int32_t> Added, Deleted;
  void Attach(TVectorDrawing& d) {
    d.SetOnChange([this] { ++Changes; });
    d.SetOnSelChange([this] { ++SelChanges; });
    d.SetOnItemAdded([this](std::int32_t id) { Added.push_back(id); });
    d.SetOnItemDeleted([this](std::int32_t id) { Deleted.push_back(id); });
  }
};

TEST(VectorDrawing, AddItemKeepsIDsUniqueAndAdvancesNextID) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  TEvents events;
  events.Attach(drawing);
  drawing.SetNextID(7);
  drawing.AddItem(MakePoint(&drawing, 41));
  // An ID at or above NextID pushes it on: 41 is kept and 7 becomes 41 + 1 = 42.
  EXPECT_EQ(drawing.NextID(), 42);
  // A used ID gives way to NextID.
  drawing.AddItem(MakePoint(&drawing, 41));
  EXPECT_EQ(drawing.GetItem(1)->ID(), 42);
  EXPECT_EQ(drawing.NextID(), 43);
  EXPECT_EQ(events.Added, (std::vector<std::int32_t>{41, 42}));
  // Two additions give two changes; setting NextID is not counted as one.
  EXPECT_EQ(drawing.ModifyCount(), 2);
  // An item made for another drawing lands on layer "0".
  TVectorDrawing other;
  TLayer* foreign = other.Layers().Add("墙");
  // The other drawing is destroyed before this one, so a pointer kept to its layer would dangle.
  // AddItem therefore has to replace it.
  auto stray = MakePoint(&other, 3);
  stray->SetLayer(foreign);
  const int index = drawing.AddItem(std::move(stray));
  EXPECT_EQ(drawing.GetItem(index)->Layer(), drawing.Layers().GetLayer(0));
  // Works from the IDs in the list: 41, 42 and 3 have 42 as the highest, so the result is 43
  // again.
  drawing.RecalcNextID();
  EXPECT_EQ(drawing.NextID(), 43);
}

TEST(VectorDrawing, LayersAddFindDeleteAndEnsureLayer0) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  TLayers& layers = drawing.Layers();
  TLayer* wall = layers.Add("Wall");
  // Names are compared without regard to case, and adding a known name hands back the existing
  // layer.
  EXPECT_EQ(layers.Add("WALL"), wall);
  EXPECT_EQ(layers.GetCount(), 2);
  EXPECT_EQ(wall->ID(), 1);
  // Refusals keep the list and show their message.
  layers.Delete(0);
  auto point = MakePoint(&drawing, 1);
  point->SetLayer(wall);
  drawing.AddItem(std::move(point));
  layers.Delete(1);
  EXPECT_EQ(layers.GetCount(), 2);
  EXPECT_EQ(scope.Dialogs->Texts(),
            (std::vector<std::string>{"0层不能被删除", "图层已经存在图元，不能被删除"}));
  drawing.DeleteItem(0);
  // Makes the layer current just before it goes, so that the deletion has to move the current
  // layer back to layer 0 instead of leaving a pointer to a deleted object.
  layers.SetCurrent(wall);
  layers.Delete(1);
  EXPECT_EQ(layers.GetCount(), 1);
  EXPECT_EQ(layers.Current(), layers.GetLayer(0));
}

TEST(VectorDrawing, StoredLayerTablesGainOrMoveLayer0) {
  testing::TDrawingTestScope scope;
  struct Case {
    std::vector<std::int32_t> ids;
    std::vector<std::int32_t> expected;
  };
  // An empty table gets layer 0. In 4, 5 it is missing and is put in front. In 4, 5, 6, 0 it is
  // moved to the front while the others keep their order. A table that already starts with 0 is
  // left as it is.
  const Case cases[] = {
      {{}, {0}}, {{4, 5}, {0, 4, 5}}, {{4, 5, 6, 0}, {0, 4, 5, 6}}, {{0, 2}, {0, 2}}};
  for (const Case& c : cases) {
    TVectorDrawing drawing;
    // Loading XML gives the test a table in any order, with or without layer 0, which a drawing
    // that already has that layer could not get through Add.
    std::string xml = R"(<?xml version="1.0"?><TavelorixVectorDrawing Version="1.5"><Layers>)";
    for (std::int32_t id : c.ids) xml += "<Layer LID=\"" + std::to_string(id) + "\"/>";
    xml += "</Layers></TavelorixVectorDrawing>";
    base::TMemoryStream stream(xml);
    ASSERT_TRUE(drawing.LoadFromStream(stream));
    std::vector<std::int32_t> ids;
    for (int i = 0; i < drawing.Layers().GetCount(); ++i) {
      ids.push_back(drawing.Layers().GetLayer(i)->ID());
    }
    EXPECT_EQ(ids, c.expected);
    EXPECT_EQ(drawing.Layers().Current(), drawing.Layers().GetLayer(0));
    // A layer is found by its ID where that differs from its index.
    if (c.ids.size() == 4) {
      // ID 6 lies beyond the last index of a table of four, so using the ID as an index could not
      // find this layer.
      EXPECT_EQ(drawing.Layers().FindByID(6), drawing.Layers().GetLayer(3));
    }
  }
}

TEST(VectorDrawing, ClearAndUpdateBracketNotify) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  TEvents events;
  events.Attach(drawing);
  drawing.Layers().Add("A");
  // Starts the count afresh, so that anything reported while the layer was added does not matter.
  events.Changes = 0;
  // Nothing to clear: layers stay, nothing fires.
  drawing.Clear();
  EXPECT_EQ(drawing.Layers().GetCount(), 2);
  EXPECT_EQ(events.Changes, 0);
  // The outermost EndUpdate fires even after no change.
  drawing.BeginUpdate();
  drawing.BeginUpdate();
  // Closes only the inner of two brackets, so the notification still waits.
  drawing.EndUpdate();
  EXPECT_EQ(events.Changes, 0);
  drawing.EndUpdate();
  EXPECT_EQ(events.Changes, 1);
  // With items: handlers see every ID from the last, layers but "0" go, selection empties.
  drawing.AddItem(MakePoint(&drawing, 1));
  drawing.AddItem(MakePoint(&drawing, 2));
  drawing.SelSet().Add(drawing.GetItem(1));
  events.SelChanges = 0;
  events.Changes = 0;
  drawing.Clear();
  EXPECT_EQ(events.Deleted, (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(drawing.GetItemCount(), 0);
  EXPECT_EQ(drawing.SelSet().GetCount(), 0);
  EXPECT_EQ(drawing.Layers().GetCount(), 1);
  EXPECT_EQ(events.SelChanges, 1);  // held back to the end of the bracket
  EXPECT_EQ(events.Changes, 2);     // the bracket's end, then the change itself
}

TEST(VectorDrawing, ClearLetsTheDeleteHandlerRemoveItems) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  for (int id = 1; id <= 4; ++id) drawing.AddItem(MakePoint(&drawing, id));
  std::vector<std::int32_t> seen;
  bool took = false;
  // The handler runs while the item is still in the list. Clear announces 4, and the handler
  // deletes index 3, which announces 4 a second time; the flag keeps that nested call from
  // deleting again. Deleting index 2 then announces 3, and Clear goes on with 2 and 1. The walk
  // must check the current count instead of relying on the one it started with.
  drawing.SetOnItemDeleted([&](std::int32_t id) {
    seen.push_back(id);
    // The handler takes the two top items itself: the walk goes on below them.
    if (id == 4 && !took) {
      took = true;
      drawing.DeleteItem(3);
      drawing.DeleteItem(2);
    }
  });
  drawing.Clear();
  EXPECT_EQ(seen, (std::vector<std::int32_t>{4, 4, 3, 2, 1}));
  EXPECT_EQ(drawing.GetItemCount(), 0);
}

TEST(VectorDrawing, PaintFillsTheDrawingAreaAndDrawsByLevel) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  // Device 200 x 100 pixels showing world x -50..150, y -50..50 (zoom 1).
  geom::THVNCoordTrans trans;
  // World point (-50, 50) is put on pixel (0, 0), the top left corner, since world y grows upwards
  // and pixel y downwards.
  trans.SetCoordTransParam({-50, 50}, {0, 0});
  const base::TPixelRect client{0, 0, 200, 100};
  drawing.SetBackColor(0x00EEDDCC);
  struct Case {
    std::int32_t width, height;
    geom::THVNBox2d fill;
  };
  // A size of 0 leaves that direction open. With both at 0 the whole view is filled, negative
  // coordinates included. As soon as one is set, the area starts at the origin in both directions:
  // width 100 gives x 0 to 100, while y runs from 0 to the view's edge at 50.
  const Case cases[] = {
      {0, 0, {-50, -50, 150, 50}}, {100, 0, {0, 0, 100, 50}}, {0, 30, {0, 0, 150, 30}}};
  for (const Case& c : cases) {
    drawing.SetDrawingWidth(c.width);
    drawing.SetDrawingHeight(c.height);
    TRecordingDrawDevice dc;
    drawing.Paint(dc, trans, client);
    ASSERT_EQ(dc.Records.size(), 1u);
    EXPECT_EQ(dc.Records[0].Kind, TVDRecord::EKind::FillRect);
    EXPECT_EQ(dc.Records[0].FillColor, 0x00EEDDCC);
    const geom::THVNBox2d& box = dc.Records[0].Box;
    EXPECT_DOUBLE_EQ(box.X1, c.fill.X1);
    EXPECT_DOUBLE_EQ(box.Y1, c.fill.Y1);
    EXPECT_DOUBLE_EQ(box.X2, c.fill.X2);
    EXPECT_DOUBLE_EQ(box.Y2, c.fill.Y2);
  }
  // A drawing area the view does not reach is not filled.
  drawing.SetDrawingWidth(100);
  drawing.SetDrawingHeight(0);
  geom::THVNCoordTrans away;
  // The view now covers x from -500 to -300, and the area from 0 to 100 lies wholly outside it.
  away.SetCoordTransParam({-500, 50}, {0, 0});
  TRecordingDrawDevice empty;
  drawing.Paint(empty, away, client);
  EXPECT_TRUE(empty.Records.empty());

  // Hatches, then lines, texts and points, whatever the list order; selected items last in
  // their level; items outside the view are left out.
  drawing.SetDrawingWidth(0);
  drawing.AddItem(MakePoint(&drawing, 1, {10, 10}));
  auto hatch = std::make_unique<TVectorHatch>(&drawing);
  hatch->SetPolygon(geom::THVNPolygon2d::FromBox({0, 0, 20, 20}));
  drawing.AddItem(std::move(hatch));
  drawing.AddItem(std::make_unique<TVectorLine>(&drawing, 3, 0, 0, 0, 0, 0, 0, 0,
                                                THVNVector2d(0, 0), THVNVector2d(5, 5)));
  drawing.AddItem(std::make_unique<TVectorLine>(&drawing, 4, 0, 0, 0, 0, 0, 0, 0,
                                                THVNVector2d(0, 5), THVNVector2d(5, 0)));
  drawing.AddItem(MakePoint(&drawing, 5, {1000, 1000}));
  drawing.SelSet().Add(drawing.GetItem(2));
  TRecordingDrawDevice dc;
  drawing.Paint(dc, trans, client);
  std::vector<TVDRecord::EKind> kinds;
  for (const TVDRecord& r : dc.Records) kinds.push_back(r.Kind);
  using K = TVDRecord::EKind;
  // Six things could be drawn but only five are: the point at (1000, 1000) is outside the view.
  // The point at index 0 comes last because points are the top level.
  EXPECT_EQ(kinds,
            (std::vector<K>{K::FillRect, K::FillPolygon, K::Polyline, K::Polyline, K::FillCircle}));
  EXPECT_EQ(dc.Records[2].Run.Vertices()[0].Pt, THVNVector2d(0, 5));  // unselected first
  EXPECT_EQ(dc.Records[3].Pen.Color, kVDBlue);
}

TEST(VectorDrawing, FindItemAtTakesTheTopmostAcceptedItem) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  drawing.AddItem(MakePoint(&drawing, 1, {0, 0}, 10));
  drawing.AddItem(std::make_unique<TVectorCircle>(&drawing, 2, 0, THVNVector2d(0, 0), 3, 0, 0));
  drawing.AddItem(MakePoint(&drawing, 3, {100, 0}, 10));
  // Both the point and the circle's ring are hit here, and the circle wins because it was added
  // later. An empty set of kinds accepts every kind.
  EXPECT_EQ(drawing.FindItemAt({0, 3}, {}, 0.1)->ID(), 2);
  EXPECT_EQ(drawing.FindItemAt({0, 3}, {kVDIPoint}, 0.1)->ID(), 1);
  EXPECT_EQ(drawing.FindItemAt({50, 0}, {}, 0.1), nullptr);
  // A rejected item does not end the search: with the circle filtered out, the point beneath it is
  // found.
  drawing.SetOnFilterItem(
      [](TVectorDrawing*, TVectorDrawingItem* item, bool& accept) { accept = item->ID() != 2; });
  EXPECT_EQ(drawing.FindItemAt({0, 3}, {}, 0.1)->ID(), 1);
}

TEST(VectorDrawing, ExtentAndVersionCompare) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  // Without items the box is all zeros, not an inverted box waiting for its first point.
  const geom::THVNBox2d empty = drawing.GetExtent();
  EXPECT_EQ(empty.X1, 0);
  EXPECT_EQ(empty.X2, 0);
  drawing.AddItem(MakePoint(&drawing, 1, {10, 10}, 4));
  drawing.AddItem(MakePoint(&drawing, 2, {-10, 30}, 4));
  // A size of 4 reaches 2 to each side. The points cover x 8 to 12 and -12 to -8, y 8 to 12 and 28
  // to 32, which together give -12, 8, 12, 32.
  const geom::THVNBox2d box = drawing.GetExtent();
  EXPECT_EQ(box.X1, -12);
  EXPECT_EQ(box.Y1, 8);
  EXPECT_EQ(box.X2, 12);
  EXPECT_EQ(box.Y2, 32);
  drawing.SetVersion("1.3");
  EXPECT_EQ(drawing.CompareVersion(1.3), 0);
  // The result is negative when the drawing's version is the lower one.
  EXPECT_EQ(drawing.CompareVersion(1.4), -1);
  drawing.SetVersion("abc");
  EXPECT_EQ(drawing.VersionNumber(), 0);
}

TEST(VectorDrawing, MissingFileRaises) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  try {
    // A missing file is reported by an exception, unlike bad contents, for which loading shows a
    // dialog and returns false. The FAIL after it catches a load that simply returns.
    drawing.LoadFromFile("/nonexistent/a.yvd");
    FAIL() << "no error";
  } catch (const EVDEError& e) {
    EXPECT_EQ(e.Message(), "文件[/nonexistent/a.yvd]不存在");
  }
}

}  // namespace
}  // namespace vde
