/*
 * Drives the polygon drawing engine as a user would, with clicks, mode changes, closing and label
 * edits, and checks the geometry, the messages and the painted records. Make builds an engine
 * whose callbacks feed the fixture: messages gather in FInfos, the cursor goes to FCursor and the
 * offset is read from FOffset. Tests click in world millimetres, which Dev turns into pixels
 * through the engine's own transform. Dialogs are answered from a queue, with Yes when it is
 * empty. The label edit tests close or load a polygon, then call BuildLabels before they use its
 * labels.
 */
#include "polygon/polygon_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/dialogs.h"
#include "polygon/recording_device.h"

namespace vde {
namespace {

using geom::THVNVector2d;

// An engine on a 1080 x 1080 control: the default 1000 mm grid fits at one pixel per mm,
// so clicks are given in world millimetres and turned into device pixels here.
class TPolyDrawFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FDialogs = std::make_shared<base::TAnsweringDialogService>(base::kMrYes);
    base::SetDialogService(FDialogs);
  }
  void TearDown() override { base::SetDialogService(nullptr); }

  std::unique_ptr<TMXTPolygonDraw> Make(bool insertPoint, const char* horz = "100*10",
                                        const char* vert = "100*10") {
    auto draw = std::make_unique<TMXTPolygonDraw>(insertPoint, TPolyRect{0, 0, 1080, 1080});
    draw->OnInfoChanged = [this](const std::string& text, int kind) {
      FInfos.emplace_back(text, kind);
    };
    draw->OnCursorChanged = [this](int cursor) { FCursor = cursor; };
    // The offset is read when the engine asks, so a test can change FOffset between two clicks of
    // one engine.
    draw->OnQueryOffset = [this](double& dx, double& dy) {
      dx = FOffset.X;
      dy = FOffset.Y;
    };
    draw->SetAxis(horz, vert);
    return draw;
  }
  static TPolyPoint Dev(const TMXTPolygonDraw& draw, double x, double y) {
    const THVNVector2d d = draw.Trans().WorldToDevice(THVNVector2d{x, y});
    return {static_cast<int>(std::lround(d.X)), static_cast<int>(std::lround(d.Y))};
  }
  static void Click(TMXTPolygonDraw& draw, double x, double y) { draw.AddPoint(Dev(draw, x, y)); }
  // Searches the whole message history, for messages that later ones have followed; a test that
  // cares about the last message looks at FInfos.back().
  bool Said(const std::string& text, int kind) const {
    for (const auto& [t, k] : FInfos)
      if (t == text && k == kind) return true;
    return false;
  }
  std::vector<THVNVector2d> Points(const TMXTPolygonDraw& draw) const {
    std::vector<THVNVector2d> ps;
    for (const auto& v : draw.Polygon().Vertices()) ps.push_back(v.Pt);
    return ps;
  }

  std::shared_ptr<base::TAnsweringDialogService> FDialogs;
  std::vector<std::pair<std::string, int>> FInfos;
  int FCursor = 0;
  THVNVector2d FOffset;
};

TEST_F(TPolyDrawFixture, ClicksSnapWithinEightPixelsAndTakeTheOffset) {
  auto draw = Make(false);
  Click(*draw, 150, 50);  // 70 px from the nearest crossing
  EXPECT_TRUE(draw->IsEmpty());
  EXPECT_EQ(FCursor, kPolyCursorCross);
  Click(*draw, 105, 5);  // about 7 px from (100, 0)
  ASSERT_EQ(draw->Polygon().Count(), 1);
  EXPECT_EQ(draw->Polygon().Vertex(0).Pt, (THVNVector2d{100, 0}));
  EXPECT_EQ(FCursor, kPolyCursorSnap);
  Click(*draw, 208, 0);  // 8 px still snaps
  EXPECT_EQ(draw->Polygon().Count(), 2);
  Click(*draw, 309, 0);  // 9 px does not
  EXPECT_EQ(draw->Polygon().Count(), 2);

  // "正交" X = 200: a click near (0, 0) adds (200, 0) … which repeats no vertex here.
  auto other = Make(false);
  FOffset = {200, 0};
  Click(*other, 2, 1);
  EXPECT_EQ(Points(*other), (std::vector<THVNVector2d>{{200, 0}}));
  // "极坐标" ρ = 100, θ = 90.
  FOffset = {100 * std::cos(geom::kPi / 2), 100 * std::sin(geom::kPi / 2)};
  // The offset is now (0, 100), so the click on (300, 300) gives (300, 400). cos(pi / 2) is a tiny
  // non-zero number in floating point, hence the tolerance.
  Click(*other, 300, 300);
  EXPECT_NEAR(other->Polygon().Vertex(1).Pt.X, 300, 1e-9);
  EXPECT_NEAR(other->Polygon().Vertex(1).Pt.Y, 400, 1e-9);
  EXPECT_TRUE(Said("坐标 (X: 300 Y: 400)", kPolyInfoCoord));
}

TEST_F(TPolyDrawFixture, RepeatedVertexRefusedFirstVertexCloses) {
  auto draw = Make(false);
  Click(*draw, 0, 0);
  Click(*draw, 400, 0);
  Click(*draw, 400, 300);
  // (400, 0) is the second vertex, not the last one: a repeat of an earlier vertex is refused as
  // well, and the count stays at 3.
  Click(*draw, 400, 0);
  EXPECT_TRUE(Said("输入点与上一点相同，输入点无效", kPolyInfoError));
  EXPECT_EQ(draw->Polygon().Count(), 3);
  EXPECT_FALSE(draw->Closed());
  EXPECT_EQ(FInfos.back(), (std::pair<std::string, int>{"请选择下一点", kPolyInfoPrompt}));
  // The first vertex is the exception: a click on it closes the polygon and adds no vertex.
  Click(*draw, 0, 0);
  EXPECT_TRUE(draw->Closed());
  EXPECT_EQ(draw->Polygon().Count(), 3);
  EXPECT_TRUE(Said("绘图结束", kPolyInfoPrompt));
  EXPECT_EQ(FInfos.back(), (std::pair<std::string, int>{"命令：无", kPolyInfoCommand}));
  EXPECT_TRUE(draw->CheckPolygon());
}

TEST_F(TPolyDrawFixture, TwoLineVerticesCannotCloseButAnArcPairCan) {
  auto draw = Make(false);
  Click(*draw, 0, 0);
  Click(*draw, 400, 0);
  EXPECT_FALSE(draw->TryClose(true));
  EXPECT_EQ(FInfos.back(),
            (std::pair<std::string, int>{"多边形数据不足，不能封闭", kPolyInfoError}));
  // The edge leaving the last vertex becomes an arc: two vertices then close.
  draw->SetDrawMode(kPolyModeCSArc, 200);
  EXPECT_TRUE(draw->Polygon().Vertex(1).IsArc());
  EXPECT_EQ(FInfos.back(), (std::pair<std::string, int>{"半径：200.0000", kPolyInfoPrompt}));
  draw->SetDrawMode(kPolyModeLine, 0);
  EXPECT_FALSE(draw->Polygon().Vertex(1).IsArc());
  // The edge from (400, 0) back to (0, 0) is a chord of 400, the diameter for radius 200. The half
  // circle and the straight edge enclose an area, so two vertices are enough.
  draw->SetDrawMode(kPolyModeCSArc, 200);
  EXPECT_TRUE(draw->TryClose(true));
  EXPECT_TRUE(draw->Closed());
  EXPECT_EQ(draw->DrawMode(), kPolyModeLine);
}

TEST_F(TPolyDrawFixture, CircleToolMakesTwoClockwiseArcsAndClosesAtOnce) {
  auto draw = Make(true);
  Click(*draw, 100, 100);
  // The circle tool clears a drawn polygon only when the user agrees.
  FDialogs->QueueAnswer(base::kMrNo);
  // The queued No is used up here: mode and vertex stay as they were, and the second attempt gets
  // the default Yes.
  draw->SetDrawMode(kPolyModeCircle, 300);
  EXPECT_EQ(draw->DrawMode(), kPolyModeLine);
  EXPECT_EQ(draw->Polygon().Count(), 1);
  draw->SetDrawMode(kPolyModeCircle, 300);
  EXPECT_TRUE(draw->IsEmpty());
  EXPECT_EQ(FInfos.back(), (std::pair<std::string, int>{"请选择圆心", kPolyInfoPrompt}));
  Click(*draw, 500, 500);
  ASSERT_TRUE(draw->Closed());
  const auto& vs = draw->Polygon().Vertices();
  ASSERT_EQ(vs.size(), 2u);
  // With centre (500, 500) and radius 300 the vertices lie at X 500 - 300 = 200 and 500 + 300 =
  // 800. Each arc leaves its own vertex, so the pair makes the full circle.
  EXPECT_EQ(vs[0], geom::THVNVertex2d::Arc({200, 500}, geom::THVNArcType::CW, 300));
  EXPECT_EQ(vs[1], geom::THVNVertex2d::Arc({800, 500}, geom::THVNArcType::CW, 300));
  EXPECT_EQ(draw->InsertPoint(), (THVNVector2d{500, 500}));
  EXPECT_TRUE(Said("绘图结束，插入点坐标[X: 500 Y: 500]", kPolyInfoPrompt));
}

TEST_F(TPolyDrawFixture, ThreePointArcAndItsRightClick) {
  auto draw = Make(false);
  draw->SetDrawMode(kPolyMode3PArc, 0);
  Click(*draw, 0, 0);
  EXPECT_EQ(FInfos.back(), (std::pair<std::string, int>{"请选择第二点", kPolyInfoPrompt}));
  EXPECT_FALSE(draw->TryClose(true));  // one arc point taken: stays open
  Click(*draw, 200, 200);
  Click(*draw, 400, 0);
  // The arc (0,0)-(200,200)-(400,0) is clockwise with radius 200.
  ASSERT_EQ(draw->Polygon().Count(), 2);
  // The arc is stored at the vertex it leaves, with its radius; the middle point (200, 200) only
  // shapes it and is not kept as a vertex.
  EXPECT_TRUE(draw->Polygon().Vertex(0).IsArc());
  EXPECT_NEAR(draw->Polygon().Vertex(0).Radius, 200, 1e-6);
  EXPECT_EQ(draw->Polygon().Vertex(1).Pt, (THVNVector2d{400, 0}));
  EXPECT_EQ(draw->ArcPointCount(), 1);
  // A second arc through (200, 100) back to the first vertex: the right click closes it.
  draw->MouseMove(Dev(*draw, 200, 100));
  Click(*draw, 200, 100);
  // Closing supplies the first vertex as the third arc point. It is not added again, so the count
  // stays at 2 and the new arc belongs to vertex 1.
  EXPECT_TRUE(draw->TryClose(true));
  EXPECT_EQ(draw->Polygon().Count(), 2);
  EXPECT_TRUE(draw->Polygon().Vertex(1).IsArc());
}

TEST_F(TPolyDrawFixture, BackReopensThenRemovesAndFinishCentresTheInsertionPoint) {
  auto draw = Make(true);
  for (auto [x, y] : {std::pair{100, 100}, {700, 100}, {700, 400}, {100, 400}, {100, 100}})
    Click(*draw, x, y);
  ASSERT_TRUE(draw->Closed());
  ASSERT_TRUE(draw->InsertPointSet());
  // The middle of the rectangle: (100 + 700) / 2 = 400 and (100 + 400) / 2 = 250.
  EXPECT_EQ(draw->InsertPoint(), (THVNVector2d{400, 250}));
  // Undo goes in stages: the first step reopens the polygon and drops the insertion point but
  // keeps four vertices; the next removes (100, 400).
  draw->Back();
  EXPECT_FALSE(draw->Closed());
  EXPECT_FALSE(draw->InsertPointSet());
  EXPECT_EQ(draw->Polygon().Count(), 4);
  draw->Back();
  EXPECT_EQ(draw->Polygon().Count(), 3);
  EXPECT_EQ(draw->Polygon().Vertices().back().Pt, (THVNVector2d{700, 400}));
  // Reclosed, the user picks the insertion point on a grid crossing.
  EXPECT_TRUE(draw->TryClose(true));
  // From here the next click sets the insertion point; the old one is dropped at once, before the
  // new one is picked.
  draw->BeginSetInsertPoint();
  EXPECT_FALSE(draw->InsertPointSet());
  Click(*draw, 200, 200);
  EXPECT_EQ(draw->InsertPoint(), (THVNVector2d{200, 200}));
  EXPECT_TRUE(Said("绘图结束，插入点坐标[X: 200 Y: 200]", kPolyInfoPrompt));
}

TEST_F(TPolyDrawFixture, CheckPolygonMessages) {
  auto draw = Make(true);
  EXPECT_FALSE(draw->CheckPolygon());
  EXPECT_EQ(draw->Message(), "多边形数据未定义");
  Click(*draw, 0, 0);
  Click(*draw, 400, 0);
  Click(*draw, 400, 400);
  EXPECT_FALSE(draw->CheckPolygon());
  EXPECT_EQ(draw->Message(), "绘制操作未结束");
  EXPECT_EQ(FInfos.back(), (std::pair<std::string, int>{"绘制操作未结束", kPolyInfoError}));

  // A vertex on a non-adjacent edge.
  auto touching = Make(false);
  // The last vertex (200, 400) lies on the edge from (400, 400) to (0, 400).
  for (auto [x, y] : {std::pair{0, 0}, {400, 0}, {400, 400}, {0, 400}, {0, 300}, {200, 400}})
    Click(*touching, x, y);
  // Closing succeeds although the shape touches itself; CheckPolygon is what reports it.
  ASSERT_TRUE(touching->TryClose(true));
  EXPECT_FALSE(touching->CheckPolygon());
  EXPECT_EQ(touching->Message(), "多边形相交");
}

TEST_F(TPolyDrawFixture, RecordRoundTripAndLoadStartsClosed) {
  auto draw = Make(true);
  TMXTPolyData data;
  data.Name = "P";
  data.PolyData = "(0,0,0,None),(300,0,0,None),(300,200,0,None)";
  data.HorzSpace = "100*3";
  data.VertSpace = "100*2";
  data.InsertPoint = THVNVector2d{100, 50};
  ASSERT_TRUE(draw->LoadPolyData(data));
  EXPECT_TRUE(draw->Closed());
  EXPECT_EQ(draw->InsertPoint(), (THVNVector2d{100, 50}));
  TMXTPolyData saved;
  draw->SaveToPolyData(saved);
  EXPECT_EQ(saved.PolyData, data.PolyData);
  EXPECT_EQ(saved.HorzSpace, "100*3");
  EXPECT_EQ(saved.VertSpace, "100*2");
  EXPECT_EQ(saved.InsertPoint, data.InsertPoint);

  // Loading over a drawn polygon asks first; No keeps it.
  FDialogs->QueueAnswer(base::kMrNo);
  EXPECT_FALSE(draw->LoadPolyData(TMXTPolyData{}));
  EXPECT_EQ(draw->Polygon().Count(), 3);
  // An empty record starts on the default grid, open and empty.
  EXPECT_TRUE(draw->LoadPolyData(TMXTPolyData{}));
  EXPECT_TRUE(draw->IsEmpty());
  EXPECT_FALSE(draw->Closed());
  EXPECT_EQ(draw->HorzSpace(), "100*10");

  // A malformed polygon text raises and changes nothing.
  data.PolyData = "(0,0,zz";
  EXPECT_ANY_THROW(draw->LoadFromPolyData(data));
  // The failed load left the open state of the empty record; a successful load of this data would
  // have closed the polygon.
  EXPECT_FALSE(draw->Closed());
}

TEST_F(TPolyDrawFixture, PaintDrawsGridPolygonCrossAndLabels) {
  auto draw = Make(true, "100*2", "100");
  for (auto [x, y] : {std::pair{0, 0}, {200, 0}, {200, 100}, {0, 0}}) Click(*draw, x, y);
  ASSERT_TRUE(draw->Closed());
  TRecordingDrawDevice dc;
  draw->Paint(dc);
  ASSERT_FALSE(dc.Records.empty());
  // The background fill has to be the first record, or it would cover what is drawn before it.
  EXPECT_EQ(dc.Records[0].Kind, TVDRecord::EKind::FillRect);
  EXPECT_EQ(dc.Records[0].FillColor, 0);
  int texts = 0, polygons = 0, crosses = 0;
  for (const auto& r : dc.Records) {
    texts += r.Kind == TVDRecord::EKind::Text;
    polygons += r.Kind == TVDRecord::EKind::FillPolygon;
    crosses += r.Kind == TVDRecord::EKind::Cross;
  }
  // Grid spacings 100, 100 (X) and 100 (Y); labels: chains and overall dimensions.
  EXPECT_GE(texts, 3 + 3);
  EXPECT_EQ(polygons, 1);
  EXPECT_EQ(crosses, 1);
  // Painting builds the labels itself, without a call to BuildLabels by the test.
  EXPECT_FALSE(draw->LabelsDirty());
}

// ---- Dimension labels ----

const TMXTPolyEditLabel* FindLabel(const TMXTPolygonDraw& draw, int start, int end, int dir,
                                   bool zero = false) {
  // Start and end are compared in order, so (3, 2) does not find a label from 2 to 3. The zero
  // flag picks between a visible dimension and a zero-length link. The pointer is borrowed from
  // the drawing; null means no match.
  for (const auto& l : draw.Labels())
    if (l->StartIndex == start && l->EndIndex == end && l->Direction == dir &&
        l->IsZeroLength() == zero)
      return l.get();
  return nullptr;
}

TEST_F(TPolyDrawFixture, RectangleLabelsAndTheirEdits) {
  auto draw = Make(false, "1000*3", "1000");
  for (auto [x, y] : {std::pair{0, 0}, {3000, 0}, {3000, 1000}, {0, 1000}, {0, 0}})
    Click(*draw, x, y);
  ASSERT_TRUE(draw->Closed());
  draw->BuildLabels();
  std::vector<std::string> texts;
  for (const auto& l : draw->Labels()) texts.push_back(l->Text);
  // Top, bottom, right and left chains; overall width and its link; overall height and its.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"3000", "3000", "1000", "1000", "3000", "0", "1000", "0"}));
  // The top side runs from vertex 3 to vertex 2, against the drawing order, since labels go
  // towards larger X.
  ASSERT_TRUE(FindLabel(*draw, 3, 2, 0));
  ASSERT_TRUE(FindLabel(*draw, 0, 1, 0));
  // Zero-length links join vertices at the same coordinate: 1 and 2 share X = 3000, 2 and 3 share
  // Y = 1000. An overall dimension comes with such a link, and its edit moves both vertices.
  ASSERT_TRUE(FindLabel(*draw, 1, 2, 0, true));
  ASSERT_TRUE(FindLabel(*draw, 2, 3, 1, true));
  // The overall lines stand 120 mm outside the outline: below Y = 0 and right of X = 3000.
  EXPECT_DOUBLE_EQ(draw->Labels()[4]->Line->StartPt().Y, -120);
  EXPECT_DOUBLE_EQ(draw->Labels()[6]->Line->StartPt().X, 3120);

  // The overall width moves both vertices at X = 3000.
  bool changed = false;
  ASSERT_TRUE(draw->ApplyLabelValue(*draw->Labels()[4], "3500", changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(Points(*draw), (std::vector<THVNVector2d>{{0, 0}, {3500, 0}, {3500, 1000}, {0, 1000}}));
  // The top chain moves its end vertex only.
  draw->BuildLabels();
  // Index 0 is the top chain, now 3500 long. Only vertex 2 goes back to X = 3000, so the right
  // side becomes slanted, and CheckPolygon still accepts the shape.
  ASSERT_TRUE(draw->ApplyLabelValue(*draw->Labels()[0], "3000", changed));
  EXPECT_EQ(Points(*draw), (std::vector<THVNVector2d>{{0, 0}, {3500, 0}, {3000, 1000}, {0, 1000}}));
  EXPECT_TRUE(draw->CheckPolygon());

  // The same text is no change; bad entries are refused with the message.
  draw->BuildLabels();
  ASSERT_TRUE(draw->ApplyLabelValue(*draw->Labels()[0], draw->Labels()[0]->Text, changed));
  EXPECT_FALSE(changed);
  for (const char* bad : {"0", "-5", "abc", ""}) {
    FDialogs->ClearRecords();
    EXPECT_FALSE(draw->ApplyLabelValue(*draw->Labels()[0], bad, changed)) << bad;
    EXPECT_EQ(FDialogs->Texts(), (std::vector<std::string>{"输入的数据不合法，请重新输入"}));
  }
}

TEST_F(TPolyDrawFixture, SideListsAreAscendingWhicheverWayTheRectangleIsDrawn) {
  auto draw = Make(false, "1000*3", "1000");
  for (auto [x, y] : {std::pair{0, 0}, {0, 1000}, {3000, 1000}, {3000, 0}, {0, 0}})
    Click(*draw, x, y);
  draw->BuildLabels();
  // The first four labels are the side chains; the zero-length links come after them and would
  // fail a strict comparison.
  for (int k = 0; k < 4; ++k) {
    const auto& l = *draw->Labels()[k];
    if (l.Direction == 0)
      EXPECT_LT(l.Line->StartPt().X, l.Line->EndPt().X);
    else
      EXPECT_LT(l.Line->StartPt().Y, l.Line->EndPt().Y);
  }
}

TEST_F(TPolyDrawFixture, CircleLabelAndRefusedSelfIntersection) {
  auto draw = Make(false);
  draw->SetDrawMode(kPolyModeCircle, 500);
  Click(*draw, 500, 500);
  ASSERT_TRUE(draw->Closed());
  draw->BuildLabels();
  std::vector<TMXTPolyEditLabel*> visible;
  for (const auto& l : draw->Labels())
    if (!l->IsZeroLength()) visible.push_back(l.get());
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0]->Text, "1000");
  // The one visible dimension is the diameter, 2 * 500, drawn 40 mm below the lowest point of the
  // circle at Y = 0.
  EXPECT_DOUBLE_EQ(visible[0]->Line->StartPt().Y, -40);
  bool changed = false;
  ASSERT_TRUE(draw->ApplyLabelValue(*visible[0], "1200", changed));
  double radius = 0;
  THVNVector2d center;
  // An edit to 1200 means radius 1200 / 2 = 600, and the centre stays.
  ASSERT_TRUE(draw->Polygon().IsCircle(&center, &radius));
  EXPECT_NEAR(radius, 600, 1e-9);
  EXPECT_NEAR(center.X, 500, 1e-9);
  EXPECT_NEAR(center.Y, 500, 1e-9);

  // Moving the notch of an arrow past the side edge would cross it: refused silently.
  auto arrow = Make(false, "1000*2", "1000");
  TMXTPolyData data;
  data.PolyData =
      "(0,0,0,None),(2000,0,0,None),(2000,1000,0,None),(1000,300,0,None),(0,1000,0,None)";
  data.HorzSpace = "1000*2";
  data.VertSpace = "1000";
  arrow->LoadFromPolyData(data);
  arrow->BuildLabels();
  // Vertex 3 is the notch at X = 1000, measured from vertex 0. At X = 2500 its edge to (0, 1000)
  // would pass X = 2000 at Y = 440, inside the side that runs from Y 0 to 1000.
  const TMXTPolyEditLabel* notch = FindLabel(*arrow, 0, 3, 0);
  ASSERT_TRUE(notch);
  FDialogs->ClearRecords();
  EXPECT_FALSE(arrow->ApplyLabelValue(const_cast<TMXTPolyEditLabel&>(*notch), "2500", changed));
  EXPECT_TRUE(FDialogs->Texts().empty());
  EXPECT_EQ(arrow->Polygon().Vertex(3).Pt, (THVNVector2d{1000, 300}));
}

TEST_F(TPolyDrawFixture, HitLabelFindsTheTextBoxOnlyWhenClosed) {
  auto draw = Make(false, "1000*3", "1000");
  for (auto [x, y] : {std::pair{0, 0}, {3000, 0}, {3000, 1000}, {0, 1000}}) Click(*draw, x, y);
  // The point is right for the top label, but the polygon is still open, so nothing is found.
  EXPECT_EQ(draw->HitLabel(Dev(*draw, 1500, 1070)), nullptr);
  ASSERT_TRUE(draw->TryClose(true));
  // The top chain's text sits 30 mm above its line at Y 1040.
  TMXTPolyEditLabel* hit = draw->HitLabel(Dev(*draw, 1500, 1070));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->StartIndex, 3);
  EXPECT_EQ(hit->EndIndex, 2);
  EXPECT_EQ(draw->HitLabel(Dev(*draw, 1500, 500)), nullptr);
}

}  // namespace
}  // namespace vde
