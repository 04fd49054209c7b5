// The compare-area states in a model view of side A of the generated sample, driven by mouse
// events sent to the OpenGL widget as a user draws: the areas they store, the selection they
// make, and the outlines and base-point marker proven by pixels read back.

#include "ui/setup/area_select_states.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "compare/select_area_store.h"
#include "edit/gui/editor_frame_widget.h"
#include "edit/select_sample_fixture.h"
#include "edit/view_states.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "ui/setup/area_lines.h"
#include "view/gui/scene_viewer_widget.h"
#include "view/scene/points3d.h"

namespace setup {
namespace {

using mxt::TMXTElementDrawObj;
using view::element::TMXTSceneViewer;
using TWallNames = std::set<std::string>;
namespace area = vpq::VPQRecordSelectArea;

constexpr int kAreaFrameW = 640, kAreaFrameH = 480;

bool AreaWhite(QRgb p) {
  return qRed(p) >= 235 && qGreen(p) >= 235 && qBlue(p) >= 235;
}
bool AreaYellow(QRgb p) {
  return qRed(p) >= 200 && qGreen(p) >= 200 && qBlue(p) <= 80;
}

class AreaStates : public mxt::test::TSelectSample {
 protected:
  void SetUp() override {
    TSelectSample::SetUp();
    OpenSideA();
    if (HasFatalFailure()) return;
    Viewer = std::make_unique<TMXTSceneViewer>(Container->GetSelSetService().get());
    Viewer->CameraPosition = "200,200,800000";
    Viewer->DepthOfView = 10000000;
    Viewer->FocalLength = 30;
    Viewer->NearPlaneBias = 500000;
    Viewer->LightCount = 3;
    Viewer->LightPositions = "200000,200000,500000;-200000,-300000,-500000;400000,400000,100";
    Viewer->LightStyles = "Spot;Spot;Omni";
    Viewer->NavigationEnabled = true;
    Viewer->OnSleep = [](int) {};
    Viewer->InitializeView(0);
    Frame = std::make_unique<mxt::TMXTEdoEditorFrameWidget>();
    Frame->AttachSceneViewer(Viewer.get(), false);
    Widget = Frame->SceneViewer();
    ASSERT_NE(Widget, nullptr) << "no OpenGL context on this display";
    Frame->setFixedSize(kAreaFrameW, kAreaFrameH);
    ShowFirstFloor(*Viewer);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Grab();  // the first frame applies the projection
    Viewer->SetViewDirection(1);
    // The floor's walls, framed with 1.5 m around them.
    std::vector<TMXTElementDrawObj*> walls;
    auto it = Container->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && it->Current()->GetFloorID() == 1 &&
          it->Current()->GetElementTypeID() == 0)
        walls.push_back(it->Current());
    ASSERT_FALSE(walls.empty());
    mxt::TMXTBox3d box = walls.front()->GetBox();
    for (auto* wall : walls) {
      const mxt::TMXTBox3d w = wall->GetBox();
      box.MinX = std::min(box.MinX, w.MinX);
      box.MinY = std::min(box.MinY, w.MinY);
      box.MaxX = std::max(box.MaxX, w.MaxX);
      box.MaxY = std::max(box.MaxY, w.MaxY);
    }
    Viewer->ZoomToEDOs(walls);
    Grab();
    const auto low = Viewer->WorldToScreen({box.MinX - 1500, box.MinY - 1500, 0});
    const auto high = Viewer->WorldToScreen({box.MaxX + 1500, box.MaxY + 1500, 0});
    Viewer->ZoomToScreenRect({std::min(low[0], high[0]), std::min(low[1], high[1]),
                              std::max(low[0], high[0]), std::max(low[1], high[1])});
    Grab();
    Idle = std::make_shared<mxt::TMXtNullCommandState>();
    Idle->Create(Viewer.get(), Side, {0, 0, 0, 0, 0});
    Viewer->SetCommandState(Idle);
  }
  void TearDown() override {
    if (Frame) Frame->AttachSceneViewer(nullptr, false);
    Frame.reset();
    Viewer.reset();
    TSelectSample::TearDown();
  }

  QImage Grab() {
    QApplication::processEvents();
    return Frame->SceneViewer()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  void Save(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/" + name);
  }
  QPoint At(double x, double y) {
    const auto s = Viewer->WorldToScreen({x, y, 0});
    return {static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1]))};
  }

  // The state as the form sets it up: walls selectable, the side's services, the events.
  template <class TState>
  std::shared_ptr<TState> Host(bool side = true, geom::THVNVector2d basePoint = {0, 0}) {
    auto state = TState::New(*Project, side, basePoint, Viewer.get());
    state->SetSelSetService(Container->GetSelSetService());
    state->SetBoxTreeService(Container->GetBoxTreeService());
    state->SetEDOTable(Side->GetModel()->FindTable("Business", "ElementDrawObj"));
    state->SetSelectableTypes({0});
    state->Events.OnAreaCleared = [this](bool) { ++Cleared; };
    state->Events.OnAreaFinished = [this](bool) { ++Finished; };
    state->Events.OnDrawStarted = [this](bool started) { DrawStarted = started; };
    Viewer->SetCommandState(state);
    EXPECT_EQ(Viewer->GetCurrentState(), state);
    return state;
  }

  void MoveTo(QPoint p, Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), Widget->mapToGlobal(QPointF(p)), Qt::NoButton,
                     held, Qt::NoModifier);
    QApplication::sendEvent(Widget, &move);
  }
  void Click(QPoint p) {
    MoveTo(p);
    QTest::mousePress(Widget, Qt::LeftButton, {}, p);
    QTest::mouseRelease(Widget, Qt::LeftButton, {}, p);
  }
  void Drag(QPoint from, QPoint to) {
    MoveTo(from);
    QTest::mousePress(Widget, Qt::LeftButton, {}, from);
    MoveTo((from + to) / 2, Qt::LeftButton);
    MoveTo(to, Qt::LeftButton);
    QTest::mouseRelease(Widget, Qt::LeftButton, {}, to);
  }
  void RightClick(QPoint p) { QTest::mouseClick(Widget, Qt::RightButton, {}, p); }

  std::vector<std::string> Areas(bool side, bool& isPoly) {
    return area::LoadArea(*Project, side, isPoly);
  }
  std::string Field(const char* name) {
    return Project->GetModel()->FindTable("VPQ", "SelectSimilarArea")->Item(0)->GetAsString(name);
  }

  std::unique_ptr<TMXTSceneViewer> Viewer;
  std::unique_ptr<mxt::TMXTEdoEditorFrameWidget> Frame;
  QWidget* Widget = nullptr;
  std::shared_ptr<mxt::TMXtNullCommandState> Idle;
  int Cleared = 0, Finished = 0;
  bool DrawStarted = false;
};

TEST_F(AreaStates, RectanglesAreStoredOneByOneAndAFreshStateStartsAnew) {
  const double b = Bay;
  area::SaveArea(*Project, true, true, "1.00,1.00;2.00,2.00;3.00,1.00");
  auto state = Host<TVPQRectSelectCmdState>();

  // Left to right, which the plain selection takes as a window: the area state selects every
  // wall the box touches.
  Drag(At(-1000, -1000), At(b + 1000, b + 1000));
  EXPECT_EQ(Cleared, 1) << "the first press empties the side's areas";
  EXPECT_TRUE(DrawStarted);
  EXPECT_FALSE(state->FirstPress());
  EXPECT_EQ(Field("PolyPointsA"), "") << "the older polygon went";
  EXPECT_EQ(SelectedOfType(0),
            (TWallNames{"Q-南1", "Q1-0-1x", "Q1-0-0y", "Q1-1-0y", "Q1-1-0x", "Q1-1-1x"}));
  bool isPoly = true;
  auto areas = Areas(true, isPoly);
  EXPECT_FALSE(isPoly);
  ASSERT_EQ(areas.size(), 1u);
  // The corners in plan, in drawing order, within a pixel's worth of where they were dragged.
  const auto corners = area::ParsePoints(areas[0]);
  ASSERT_EQ(corners.size(), 4u);
  const geom::THVNVector2d expected[] = {
      {-1000, -1000}, {-1000, b + 1000}, {b + 1000, b + 1000}, {b + 1000, -1000}};
  const double pixel =
      std::abs(Viewer->ScreenToWorkPlane(1, 0).X - Viewer->ScreenToWorkPlane(0, 0).X);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners[i].X, expected[i].X, 1.5 * pixel) << i;
    EXPECT_NEAR(corners[i].Y, expected[i].Y, 1.5 * pixel) << i;
  }

  // A second box by two clicks joins the first.
  Click(At(1.2 * b, 0.2 * b));
  EXPECT_EQ(Areas(true, isPoly).size(), 1u) << "one click leaves the box open";
  Click(At(1.8 * b, 0.8 * b));
  EXPECT_EQ(Areas(true, isPoly).size(), 2u);
  EXPECT_EQ(Field("RectPointsA"), areas[0] + "@" + Areas(true, isPoly)[1]);

  // Dragged straight down, the box stays open on release; the next click ends it.
  Drag(At(1.5 * b, 1.8 * b), At(1.5 * b, 1.2 * b));
  EXPECT_TRUE(state->BoxStarted());
  EXPECT_EQ(Areas(true, isPoly).size(), 2u);
  Click(At(1.9 * b, 1.1 * b));
  EXPECT_FALSE(state->BoxStarted());
  EXPECT_EQ(Areas(true, isPoly).size(), 3u);
  EXPECT_EQ(Cleared, 1);

  // Pressing the rectangle tool again: a fresh state whose first box replaces them all.
  auto again = Host<TVPQRectSelectCmdState>();
  state.reset();
  Drag(At(0.2 * b, 0.2 * b), At(0.8 * b, 0.8 * b));
  EXPECT_EQ(Cleared, 2);
  areas = Areas(true, isPoly);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(area::ParsePoints(areas[0]).size(), 4u);
  bool isPolyB = false;
  EXPECT_TRUE(Areas(false, isPolyB).empty()) << "side B keeps nothing";
}

TEST_F(AreaStates, PolygonsAreStoredOnTheRightClickAndSelectByCrossing) {
  const double b = Bay;
  area::SaveArea(*Project, true, false, "0.00,0.00;0.00,10.00;10.00,10.00;10.00,0.00");
  // A right click before any vertex stores an empty polygon and, as on an empty drawing,
  // ends the state.
  {
    auto state = Host<TVPQPolySelectCmdState>();
    ASSERT_TRUE(state->IsPolygonMode());
    RightClick(At(b, b));
    EXPECT_EQ(state->CancelCount(), 1);
    EXPECT_FALSE(state->IsPolygonMode());
    EXPECT_NE(Viewer->GetCurrentState(), state);
    bool isPoly = false;
    EXPECT_TRUE(Areas(true, isPoly).empty());
    EXPECT_TRUE(isPoly);
    EXPECT_EQ(Finished, 1);
  }
  // An L round the bottom walls and up the left one, closed on its first vertex, then the
  // right click selects and stores it.
  auto state = Host<TVPQPolySelectCmdState>();
  const QPoint corners[] = {At(-400, -400), At(2 * b + 400, -400), At(2 * b + 400, 400),
                            At(400, 400),   At(400, b + 400),      At(-400, b + 400)};
  for (const QPoint& p : corners) Click(p);
  MoveTo(corners[0]);
  Save(Grab(), "area_polygon_band.png");
  EXPECT_EQ(Cleared, 1);
  EXPECT_EQ(Field("RectPointsA"), "") << "emptied by the first press";
  Click(corners[0]);
  EXPECT_EQ(area::ParsePoints(state->AreaText()).size(), 6u) << "closing adds no vertex";
  RightClick(corners[3]);
  // Crossing: the window of the plain selection would take Q-南1, Q1-1-0x and Q1-0-0y only.
  EXPECT_EQ(SelectedOfType(0),
            (TWallNames{"Q-南1", "Q1-1-0x", "Q1-0-0y", "Q1-0-1x", "Q1-1-0y", "Q1-2-0y"}));
  bool isPoly = false;
  const auto areas = Areas(true, isPoly);
  EXPECT_TRUE(isPoly);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(area::ParsePoints(areas[0]).size(), 6u);
  EXPECT_EQ(state->AreaText(), "");
  EXPECT_EQ(state->CancelCount(), 1);
}

TEST_F(AreaStates, OutlinesAndTheBasePointMarkerShowInTheView) {
  const double b = Bay;
  const QImage bare = Grab();
  // Two rectangles inside the left bay and the right bay, as the form stores them.
  std::string first, second;
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {0.25 * b, 0.25 * b}, {0.25 * b, 0.75 * b}, {0.75 * b, 0.75 * b}, {0.75 * b, 0.25 * b}})
    area::AppendPointText({x, y}, first);
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {1.25 * b, 0.25 * b}, {1.25 * b, 0.75 * b}, {1.75 * b, 0.75 * b}, {1.75 * b, 0.25 * b}})
    area::AppendPointText({x, y}, second);
  area::SaveArea(*Project, true, false, first);
  area::SaveArea(*Project, true, false, second);

  area::TMXTLines3DArray lines;
  area::BuildAreaLines(true, *Project, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->GetCount(), 4);
  EXPECT_TRUE(lines[0]->Dashed);
  area::ShowAreaLines(Viewer->SceneService(), lines);
  auto state = Host<TVPQRectSelectCmdState>(true, {0.5 * b, 0.5 * b});
  const QImage shown = Grab();
  Save(shown, "area_outlines.png");

  // Along the bottom edge of each rectangle, where the bare view is not white already (a gap
  // between slabs is): dashed white.
  auto whiteShare = [&](const QImage& image, double x1, double x2, double y) {
    const QPoint a = At(x1, y), c = At(x2, y);
    int white = 0, all = 0;
    for (int x = std::min(a.x(), c.x()) + 3; x <= std::max(a.x(), c.x()) - 3; ++x) {
      bool lit = false, litBefore = false;
      for (int d = -1; d <= 1; ++d) {
        lit = lit || AreaWhite(image.pixel(x, a.y() + d));
        litBefore = litBefore || AreaWhite(bare.pixel(x, a.y() + d));
      }
      if (litBefore) continue;
      ++all;
      white += lit ? 1 : 0;
    }
    return all ? double(white) / all : 0.0;
  };
  for (double x0 : {0.25 * b, 1.25 * b}) {
    SCOPED_TRACE(x0);
    const double share = whiteShare(shown, x0, x0 + 0.5 * b, 0.25 * b);
    EXPECT_GT(share, 0.2) << "drawn";
    EXPECT_LT(share, 0.9) << "dashed";
  }
  // The base point's yellow mark.
  const QPoint mark = At(0.5 * b, 0.5 * b);
  int yellow = 0;
  for (int dx = -4; dx <= 4; ++dx)
    for (int dy = -4; dy <= 4; ++dy) yellow += AreaYellow(shown.pixel(mark + QPoint(dx, dy)));
  EXPECT_GT(yellow, 3);

  area::SetAreaLinesVisible(lines, false);
  EXPECT_LT(whiteShare(Grab(), 0.25 * b, 0.75 * b, 0.25 * b), 0.05) << "hidden";
  area::SetAreaLinesVisible(lines, true);
  area::HideAreaLines(Viewer->SceneService(), lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_LT(whiteShare(Grab(), 0.25 * b, 0.75 * b, 0.25 * b), 0.05) << "taken out";
  // The marker goes with its state, which another state replaces.
  auto next = std::make_shared<mxt::TMXtNullCommandState>();
  next->Create(Viewer.get(), Side, {0, 0, 0, 0, 0});
  Viewer->SetCommandState(next);
  state.reset();
  yellow = 0;
  const QImage after = Grab();
  for (int dx = -4; dx <= 4; ++dx)
    for (int dy = -4; dy <= 4; ++dy) yellow += AreaYellow(after.pixel(mark + QPoint(dx, dy)));
  EXPECT_EQ(yellow, 0);
}

TEST_F(AreaStates, OutlinesCloseEachStoredArea) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::vector<std::pair<geom::THVNVector2d, geom::THVNVector2d>> Lines;
  };
  const std::vector<TCase> cases = {
      {"three points among empty areas",
       "@@1.00,2.00;3.00,4.00;5.00,-6.00@",
       {{{1, 2}, {3, 4}}, {{3, 4}, {5, -6}}, {{5, -6}, {1, 2}}}},
      {"one point", "7.00,8.00", {{{7, 8}, {7, 8}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto row = Project->GetModel()->FindTable("VPQ", "SelectSimilarArea")->Item(0);
    row->SetAsBoolean("IsPolyA", true);
    row->SetAsString("PolyPointsA", c.Text);
    area::TMXTLines3DArray lines;
    area::BuildAreaLines(true, *Project, lines);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->GetCount(), static_cast<int>(c.Lines.size()));
    for (int i = 0; i < lines[0]->GetCount(); ++i) {
      auto* line = dynamic_cast<geom::THVNLine2d*>(lines[0]->GetLine(i));
      ASSERT_NE(line, nullptr);
      EXPECT_TRUE(line->StartPt().IsEqualTo(c.Lines[i].first, 1e-9)) << i;
      EXPECT_TRUE(line->EndPt().IsEqualTo(c.Lines[i].second, 1e-9)) << i;
    }
  }
  // A malformed stored point reaches the caller and leaves no outline behind.
  auto row = Project->GetModel()->FindTable("VPQ", "SelectSimilarArea")->Item(0);
  row->SetAsString("PolyPointsA", "1.00,2.00@x");
  area::TMXTLines3DArray lines;
  lines.push_back(area::CreateAreaLines(Side));
  EXPECT_THROW(area::BuildAreaLines(true, *Project, lines), base::EConvertError);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace setup
