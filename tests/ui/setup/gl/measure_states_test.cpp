// The measuring tools and the locate state in the model view of the editor frame on side A of
// the generated sample, driven by mouse events sent to the OpenGL widget: the area and
// perimeter of a region closed by a click or by the right button, ortho drawing, taking a
// vertex back, the two-point distance rounded to whole millimetres, and the picked elements a
// right click hands to the module.
//
// Points snap to the axis intersections of a grid the test lays over the floor (x = 0, 1000,
// 2500.5, 3000, 10000; y = 0, 2501.5, 4000, 10000; and y = 30 only from x = 500 to 1500, so that
// (1000, 30) is its one intersection); the snap provider's element points are switched off, so
// that only those intersections place points.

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

#include "edit/gui/editor_frame_widget.h"
#include "edit/select_sample_fixture.h"
#include "geom/curve.h"
#include "model/core/axis_grid_service.h"
#include "model/core/snap_provider_intf.h"
#include "model/elements/axis_grid_element.h"
#include "ui/setup/locate_edo.h"
#include "ui/setup/measure_states.h"
#include "view/gui/scene_viewer_widget.h"
#include "view/scene/points3d.h"

namespace vpq::test {
namespace {

using mxt::TMXTElementDrawObj;
using view::element::TMXTSceneViewer;

constexpr int kMeasureFrameW = 640, kMeasureFrameH = 480;

// A white pixel at the point or a neighbour: a line may fall on either side of a pixel edge.
bool WhiteNear(const QImage& image, QPoint p) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const QRgb c = image.pixel(p + QPoint(dx, dy));
      if (qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220) return true;
    }
  return false;
}

// One straight axis of the test grid.
class TMeasureAxis : public mxt::IMXTCustomAxis {
 public:
  TMeasureAxis(std::string name, geom::THVNVector2d a, geom::THVNVector2d b,
               mxt::IMXTAxisGridEDO* grid)
      : FName(std::move(name)), FLine(a, b), FGrid(grid) {}
  bool TakesPartInIntersections() const override { return true; }
  std::string GetAxisName() const override { return FName; }
  const geom::THVNCustomLine2d* GetDisplayCurve() const override { return &FLine; }
  std::unique_ptr<geom::THVNCustomLine2d> NewIntersectionCurve() const override {
    return FLine.Clone();
  }
  mxt::IMXTAxisGridEDO* GetOwnerGrid() const override { return FGrid; }

 private:
  std::string FName;
  geom::THVNLine2d FLine;
  mxt::IMXTAxisGridEDO* FGrid;
};

class TMeasureGrid : public mxt::IMXTAxisGridEDO {
 public:
  TMeasureGrid() {
    for (double x : {0.0, 1000.0, 2500.5, 3000.0, 10000.0}) Add(x, -2000, x, 12000);
    for (double y : {0.0, 2501.5, 4000.0, 10000.0}) Add(-2000, y, 12000, y);
    Add(500, 30, 1500, 30);
  }
  int GetAxisCount() const override { return static_cast<int>(FAxes.size()); }
  mxt::IMXTCustomAxis* GetAxis(int index) const override { return FAxes.at(index).get(); }
  int GetGridKind() const override { return 0; }
  double GetNormalizedRotation() const override { return 0; }
  int GetBoundAxisCount() const override { return GetAxisCount(); }
  std::int32_t GetEDOID() const override { return 900001; }
  bool IsDeleted() const override { return false; }

 private:
  void Add(double x1, double y1, double x2, double y2) {
    FAxes.push_back(std::make_unique<TMeasureAxis>(std::to_string(FAxes.size() + 1),
                                                   geom::THVNVector2d(x1, y1),
                                                   geom::THVNVector2d(x2, y2), this));
  }

  std::vector<std::unique_ptr<TMeasureAxis>> FAxes;
};

// The view of the sketch map's side A for the locator; side B has none.
class TOneSideViews : public IVPQSketchMapViews {
 public:
  explicit TOneSideViews(view::scene::IMXTEdoEditorService* view) : FView(view) {}
  view::scene::IMXTEdoEditorService* GetSideView(bool sideA) const override {
    return sideA ? FView : nullptr;
  }
  std::shared_ptr<mxt::IMXTAxisService> GetFloorAxisService(bool) const override { return {}; }

 private:
  view::scene::IMXTEdoEditorService* FView;
};

class MeasureStates : public mxt::test::TSelectSample {
 protected:
  void SetUp() override {
    TSelectSample::SetUp();
    RegisterMeasureStates();
    OpenSideA();
    if (HasFailure()) return;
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
    Frame->setFixedSize(kMeasureFrameW, kMeasureFrameH);
    ShowFirstFloor(*Viewer);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Grab();  // the first frame applies the projection
    Viewer->SetViewDirection(1);
    ShowPlan(-1500, -1500, 11500, 11500);
    if (auto* snap = Viewer->GetSnapProvider()) snap->SetSnapKinds(0);

    Axes = std::make_shared<mxt::TMXTAxisGridService>(Container->GetModelState());
    Axes->BeginUpdate();
    Axes->AddAxisGrid(std::make_unique<TMeasureGrid>());
    Axes->EndUpdate();

    auto idle = std::make_shared<mxt::TMXtNullCommandState>();
    idle->Create(Viewer.get(), Side, {0, 0, 0, 0, 0});
    Viewer->SetCommandState(idle);
    Idle = idle;
  }
  void TearDown() override {
    if (Frame) Frame->AttachSceneViewer(nullptr, false);
    Frame.reset();
    Viewer.reset();
    TSelectSample::TearDown();
  }

  // The plan window from (x1, y1) to (x2, y2) lies within the view, widened to its shape.
  void ShowPlan(double x1, double y1, double x2, double y2) {
    const double aspect = double(kMeasureFrameW) / kMeasureFrameH;
    if ((x2 - x1) / (y2 - y1) < aspect) {
      const double grow = (y2 - y1) * aspect - (x2 - x1);
      x1 -= grow / 2;
      x2 += grow / 2;
    } else {
      const double grow = (x2 - x1) / aspect - (y2 - y1);
      y1 -= grow / 2;
      y2 += grow / 2;
    }
    std::vector<TMXTElementDrawObj*> walls;
    auto it = Container->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && it->Current()->GetFloorID() == 1 &&
          it->Current()->GetElementTypeID() == 0)
        walls.push_back(it->Current());
    Viewer->ZoomToEDOs(walls);
    Grab();
    const auto low = Viewer->WorldToScreen({x1, y1, 0});
    const auto high = Viewer->WorldToScreen({x2, y2, 0});
    Viewer->ZoomToScreenRect({std::min(low[0], high[0]), std::min(low[1], high[1]),
                              std::max(low[0], high[0]), std::max(low[1], high[1])});
    Grab();
  }
  QImage Grab() {
    QApplication::processEvents();
    return Frame->SceneViewer()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  void Save(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/" + name);
  }
  QPoint At(double x, double y) const {
    const auto s = Viewer->WorldToScreen({x, y, 0});
    return {static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1]))};
  }
  void MoveTo(QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), Widget->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Widget, &move);
  }
  void Click(QPoint p, Qt::KeyboardModifiers keys = {}) {
    MoveTo(p);
    QTest::mousePress(Widget, Qt::LeftButton, keys, p);
    QTest::mouseRelease(Widget, Qt::LeftButton, keys, p);
  }
  void ClickAt(double x, double y, Qt::KeyboardModifiers keys = {}) { Click(At(x, y), keys); }
  void RightClick(QPoint p) { QTest::mouseClick(Widget, Qt::RightButton, {}, p); }

  // A state of the class made by name, as the sketch map makes it, started in the view.
  template <class T>
  std::shared_ptr<T> Start(const char* className, std::vector<std::int32_t> params) {
    auto state = std::dynamic_pointer_cast<T>(
        mxt::TMXTCommandState::CreateState(className, Viewer.get(), Side, std::move(params)));
    EXPECT_NE(state, nullptr) << className;
    if (!state) return nullptr;
    state->SetAxisService(Axes);
    state->SetSelSetService(Container->GetSelSetService());
    state->SetEDOTable(Side->GetModel()->FindTable("Business", "ElementDrawObj"));
    Viewer->SetCommandState(state);
    return state;
  }
  // The outline's vertices as "x,y;x,y" in whole millimetres.
  static std::string Vertices(const TCalcRegionAreaState& state) {
    std::string text;
    if (const auto* outline = state.Outline())
      for (int i = 0; i < outline->Count(); ++i)
        text += (i ? ";" : "") + std::to_string(std::lround(outline->Point(i).X)) + "," +
                std::to_string(std::lround(outline->Point(i).Y));
    return text;
  }
  std::vector<std::string> Shown() const { return Dialogs->Texts(); }

  std::unique_ptr<TMXTSceneViewer> Viewer;
  std::unique_ptr<mxt::TMXTEdoEditorFrameWidget> Frame;
  QWidget* Widget = nullptr;
  std::shared_ptr<mxt::TMXTAxisGridService> Axes;
  mxt::TMXTCommandStatePtr Idle;
};

const std::string kSquareText = "选择区域的面积为: 100.00 m2  \r周长为: 40.00 m";

TEST_F(MeasureStates, ASquareOnAxisIntersectionsIsMeasuredClosedByClickOrRightButton) {
  Frame->Frame().Config().StartDynamicHelp = true;
  Frame->Frame().Config().InputModes = 3;
  Frame->Frame().Enable();
  auto area = Start<TCalcRegionAreaState>("TCalcRegionAreaState", {1, 0});
  ASSERT_TRUE(area);
  ASSERT_EQ(Viewer->GetCurrentState(), area);

  // Counter-clockwise, closed on the first corner.
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10000.0, 0.0}, {10000.0, 10000.0}, {0.0, 10000.0}})
    ClickAt(x, y);
  ASSERT_EQ(area->Step(), 1);
  EXPECT_EQ(Vertices(*area), "0,0;10000,0;10000,10000;0,10000");
  MoveTo(At(2000, 6000));
  const QImage drawing = Grab();
  Save(drawing, "measure_region_drawing.png");
  Save(Frame->grab().toImage(), "measure_region_hints.png");
  // The drawn edges are white: the top edge, above the sample's building.
  EXPECT_TRUE(WhiteNear(drawing, At(8000, 10000))) << "the top edge drawn";
  EXPECT_FALSE(WhiteNear(drawing, At(8000, 9000)));
  ClickAt(0, 0);
  EXPECT_EQ(Shown(), (std::vector<std::string>{kSquareText}));
  EXPECT_EQ(area->Outline(), nullptr) << "the drawing starts over";
  EXPECT_EQ(area->Step(), 0);
  EXPECT_EQ(area->Lines()->GetCount(), 0);
  ASSERT_EQ(Viewer->GetCurrentState(), area) << "the tool stays for the next region";

  // Clockwise, closed with the right button after the fourth corner: the same figures.
  Dialogs->ClearRecords();
  for (auto [x, y] : {std::pair{0.0, 0.0}, {0.0, 10000.0}, {10000.0, 10000.0}, {10000.0, 0.0}})
    ClickAt(x, y);
  RightClick(At(5000, 5000));
  EXPECT_EQ(Shown(), (std::vector<std::string>{kSquareText}));
  ASSERT_EQ(Viewer->GetCurrentState(), area);

  // A right click with nothing drawn ends the tool.
  RightClick(At(5000, 5000));
  EXPECT_EQ(Viewer->GetCurrentState(), Idle);
}

TEST_F(MeasureStates, UnsnappedClicksOrthoDrawingAndCtrlTakeBack) {
  auto area = Start<TCalcRegionAreaState>("TCalcRegionAreaState", {1, 0});
  ASSERT_TRUE(area);
  // A right click before any click ends the tool at once.
  RightClick(At(5000, 5000));
  EXPECT_EQ(Viewer->GetCurrentState(), Idle);
  area = Start<TCalcRegionAreaState>("TCalcRegionAreaState", {1, 0});

  // Away from every intersection a click adds nothing, yet the rubber line follows.
  ClickAt(0, 0);
  ClickAt(6500, 7000);
  EXPECT_EQ(Vertices(*area), "0,0");
  MoveTo(At(6500, 7000));
  ASSERT_GT(area->Lines()->GetCount(), 0);
  const auto* rubber = area->Lines()->GetLine(area->Lines()->GetCount() - 1);
  EXPECT_NEAR(rubber->EndPt().X, 6500, 40);
  EXPECT_NEAR(rubber->EndPt().Y, 7000, 40);

  // Three vertices, then Ctrl with a click: the last segment goes and drawing goes on from
  // the second vertex.
  ClickAt(10000, 0);
  ClickAt(10000, 10000);
  ASSERT_EQ(Vertices(*area), "0,0;10000,0;10000,10000");
  const int lines = area->Lines()->GetCount();
  ClickAt(0, 10000, Qt::ControlModifier);
  EXPECT_EQ(Vertices(*area), "0,0;10000,0");
  EXPECT_TRUE(area->LastVertex().IsEqualTo({10000, 0}));
  EXPECT_EQ(area->Step(), 1);
  EXPECT_EQ(area->Lines()->GetCount(), lines - 1) << "the segment and the rubber line out, a new "
                                                     "rubber line in";
  for (auto [x, y] : {std::pair{10000.0, 10000.0}, {0.0, 10000.0}, {0.0, 0.0}}) ClickAt(x, y);
  EXPECT_EQ(Shown(), (std::vector<std::string>{kSquareText}));

  // Ortho drawing: a click on (1000, 30) after (0, 0) adds (1000, 0). Zoomed in, so that the
  // two intersections 30 mm apart lie pixels apart.
  ShowPlan(-300, -300, 1500, 1000);
  Viewer->GetSnapProvider()->SetUserFlag(true);
  ClickAt(0, 0);
  ClickAt(1000, 30);
  EXPECT_EQ(Vertices(*area), "0,0;1000,0");
  Viewer->GetSnapProvider()->SetUserFlag(false);
  ClickAt(1000, 30);
  EXPECT_EQ(Vertices(*area), "0,0;1000,0;1000,30");

  // Esc forgets the drawing and ends the tool.
  Widget->setFocus();
  QTest::keyClick(Widget, Qt::Key_Escape);
  EXPECT_EQ(Viewer->GetCurrentState(), Idle);
  EXPECT_EQ(area->Lines()->GetCount(), 0);
}

TEST_F(MeasureStates, CtrlTakesBackAnArcInProgressWithTheSegmentBeforeIt) {
  auto area = Start<TCalcRegionAreaState>("TCalcRegionAreaState", {1, 0});
  ASSERT_TRUE(area);
  ClickAt(0, 0);
  ClickAt(0, 2501.5);
  // An arc by centre from there: its centre taken, its end not yet.
  area->SetParams({1, TCalcRegionAreaState::kKindCentreArc});
  ClickAt(1000, 2501.5);
  ASSERT_EQ(area->Step(), 2);
  ClickAt(0, 4000, Qt::ControlModifier);
  EXPECT_EQ(Vertices(*area), "0,0");
  EXPECT_EQ(area->Step(), 1);
  EXPECT_EQ(area->Lines()->GetCount(), 1) << "only the new rubber line from the first vertex";
}

TEST_F(MeasureStates, TwoPointDistanceInWholeMillimetresHalvesToEven) {
  Frame->Frame().Config().StartDynamicHelp = true;
  Frame->Frame().Config().InputModes = 3;
  Frame->Frame().Enable();
  // About 10 mm a pixel: a click lands within 8 mm of the point aimed at.
  ShowPlan(-500, -500, 4500, 4500);
  auto length = Start<TCalc2PointlengthState>("TCalc2PointlengthState", {-1});
  ASSERT_TRUE(length);
  const struct {
    double X1, Y1, X2, Y2;
    const char* Shown;
  } cases[] = {
      {0, 0, 3000, 4000, "两点之间的距离为: 5000 mm"},
      {0, 0, 2500.5, 0, "两点之间的距离为: 2500 mm"},
      {0, 0, 0, 2501.5, "两点之间的距离为: 2502 mm"},
      {3000, 4000, 3000, 4000, "两点之间的距离为: 0 mm"},
  };
  for (const auto& c : cases) {
    Dialogs->ClearRecords();
    ClickAt(c.X1, c.Y1);
    ASSERT_EQ(length->Points().size(), 1u) << c.Shown;
    MoveTo(At((c.X1 + c.X2) / 2 + 1500, (c.Y1 + c.Y2) / 2 + 1500));
    if (&c == &cases[0]) {
      Grab();
      Save(Frame->grab().toImage(), "measure_length_hints.png");
    }
    ClickAt(c.X2, c.Y2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{c.Shown}));
    ASSERT_EQ(Viewer->GetCurrentState()->GetOuterState(), length) << "measuring again";
    EXPECT_TRUE(length->Points().empty());
  }

  // Points snap within 20 mm whatever the zoom: three pixels beside an intersection (about
  // 30 mm here) take nothing.
  Dialogs->ClearRecords();
  Click(At(3000, 4000) + QPoint(3, 0));
  EXPECT_TRUE(length->Points().empty());
  // The height plays no part: the points lie on the view's working plane in any case, and a
  // right click after one point takes it back and goes on.
  ClickAt(0, 0);
  ASSERT_EQ(length->Points().size(), 1u);
  RightClick(At(5000, 5000));
  ASSERT_NE(Viewer->GetCurrentState(), Idle);
  MoveTo(At(100, 100));
  EXPECT_TRUE(length->Points().empty());
  ClickAt(0, 0);
  ClickAt(3000, 4000);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"两点之间的距离为: 5000 mm"}));

  // A right click with no point ends the tool, its line with it.
  RightClick(At(5000, 5000));
  EXPECT_EQ(Viewer->GetCurrentState(), Idle);
}

TEST_F(MeasureStates, ARightClickHandsThePickedElementsToTheModule) {
  auto selection = Container->GetSelSetService();
  TOneSideViews views(Viewer.get());
  TLocateSelectedEdo locator(Project.get(), selection, nullptr, &views);
  std::vector<TVPQPickedEDOs> located;
  std::vector<bool> ctrl;
  locator.SetCallbacks(
      [&](const std::shared_ptr<mxt::IMXTEDOSelSetService>& set,
          const std::shared_ptr<zeb::IZEBTable>& table, mxt::TMXTEDOContainer* container) {
        EXPECT_EQ(set.get(), selection.get());
        EXPECT_NE(table, nullptr);
        EXPECT_EQ(container, Container);
        located.push_back(PickedEDOsOf(*set));
        ctrl.push_back(locator.CtrlHeld(true));
      },
      {});
  locator.Run();
  ASSERT_NE(locator.GetState(true), nullptr);
  EXPECT_EQ(locator.GetState(false), nullptr) << "a side without a view is left out";
  ASSERT_EQ(Viewer->GetCurrentState(), locator.GetState(true));

  // Axes and regions cannot be picked: where a pick of every type finds one (the sample's
  // region lies around its building), the locate state's click picks nothing.
  auto state = locator.GetState(true);
  QPoint axisPt(-1, -1);
  const mxt::TMXTElementTypeSet unpickable{74, 75, 78, 250};
  for (int y = 8; y < kMeasureFrameH && axisPt.x() < 0; y += 16)
    for (int x = 8; x < kMeasureFrameW; x += 16)
      if (auto* any =
              state->PickEDO({x, y}, mxt::TMXTElementTypeSet{255}, {}, 2, true, false, 0, 0, false);
          any && unpickable.Contains(any->GetElementTypeID())) {
        axisPt = {x, y};
        break;
      }
  ASSERT_GE(axisPt.x(), 0) << "an axis or a region is seen somewhere";
  Click(axisPt);
  EXPECT_EQ(selection->GetCount(), 0);

  // Two walls, the second with Ctrl; the right click hands over what is selected.
  auto centre = [&](const char* name) {
    TMXTElementDrawObj* edo = Named(name);
    EXPECT_NE(edo, nullptr) << name;
    const mxt::TMXTBox3d b = edo ? edo->GetBox() : mxt::TMXTBox3d{};
    return At((b.MinX + b.MaxX) / 2, (b.MinY + b.MaxY) / 2);
  };
  Click(centre("Q-南1"));
  EXPECT_FALSE(locator.CtrlHeld(true));
  Click(centre("Q1-2-0y"), Qt::ControlModifier);
  EXPECT_TRUE(locator.CtrlHeld(true));
  const TVPQPickedEDOs before = PickedEDOsOf(*selection);
  ASSERT_FALSE(before.empty());
  RightClick(At(5000, 5000));
  ASSERT_EQ(located.size(), 1u);
  ASSERT_EQ(located[0].size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(located[0][i].EDOID, before[i].EDOID);
    EXPECT_FALSE(located[0][i].EntTypeName.empty());
  }
  EXPECT_TRUE(ctrl[0]) << "Ctrl held at the last click";
  EXPECT_EQ(selection->GetCount(), 0) << "cleared after the hand-over";
  EXPECT_EQ(Viewer->GetCurrentState(), Idle) << "nothing drawn: the view drops the state";

  // An empty selection is handed over too.
  locator.Run();
  RightClick(At(5000, 5000));
  ASSERT_EQ(located.size(), 2u);
  EXPECT_TRUE(located[1].empty());
  EXPECT_FALSE(ctrl[1]);
}

}  // namespace
}  // namespace vpq::test
