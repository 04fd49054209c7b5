// The first storey of the generated sample's side A in a model view: its axis grid and its
// auxiliary axis, and a size mark the test adds, read back from the picture: name circles at
// their leaders' ends, the auxiliary axis's offset text, a label kept inside the view after a
// pan, and the size mark's ticks.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "base/file_utils.h"
#include "compare/sample_comparison.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/scene_object_factory.h"
#include "model/elements/assit_axis.h"
#include "model/elements/axis_grid.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/draw_operations.h"
#include "model/elements/plan_mark_elements.h"
#include "model/geometry/line_shape.h"
#include "projects/takeoff_project.h"
#include "view/element/axis_grid_objects.h"
#include "view/element/display_style_service.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/scene_viewer.h"
#include "view/element/size_mark_object.h"
#include "view/gl/shx_font_engine.h"
#include "view/gui/scene_view_widget.h"
#include "view/gui/scene_viewer_widget.h"
#include "view/scene/scene_object.h"

namespace view::gui::axis_pictures {
namespace {

using geom::THVNVector2d;

constexpr int kAxisPicW = 640, kAxisPicH = 480;

bool AxisGreen(QRgb c) {
  return qGreen(c) > 90 && qRed(c) < 60 && qBlue(c) < 60;
}
bool AxisWhite(QRgb c) {
  return qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) > 180;
}
// Some pixel within r of (x, y) answers.
template <class F>
bool AxisAnyNear(const QImage& image, double x, double y, int r, F test) {
  for (int dx = -r; dx <= r; ++dx)
    for (int dy = -r; dy <= r; ++dy) {
      const int px = static_cast<int>(std::lround(x)) + dx,
                py = static_cast<int>(std::lround(y)) + dy;
      if (px >= 0 && py >= 0 && px < image.width() && py < image.height() &&
          test(image.pixel(px, py)))
        return true;
    }
  return false;
}
// The name circle of radius 13 about (x, y): lit on its ring at eight points, not filled
// between ring and text.
void ExpectAxisRing(const QImage& image, double x, double y, const std::string& what) {
  for (int k = 0; k < 8; ++k) {
    const double a = k * std::numbers::pi / 4;
    const double rx = x + 13 * std::cos(a), ry = y + 13 * std::sin(a);
    if (rx < 1 || ry < 1 || rx > kAxisPicW - 2 || ry > kAxisPicH - 2) continue;
    EXPECT_TRUE(AxisAnyNear(image, rx, ry, 1, AxisGreen)) << what << " ring at " << k * 45;
  }
  for (double r : {9.5}) {
    int green = 0;
    for (int k = 0; k < 8; ++k)
      if (AxisGreen(image.pixel(static_cast<int>(std::lround(x + r * std::cos(k * 0.785398))),
                                static_cast<int>(std::lround(y + r * std::sin(k * 0.785398))))))
        ++green;
    EXPECT_EQ(green, 0) << what << ": the circle is a ring";
  }
}

class AxisPictures : public vpq::test::TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    FGroupedBefore = mxt::MXT2008Project::UseGroupedFloorRendering();
    FImmediateBefore = mxt::MXT2008Project::ImmediateDrawing();
    view::InstallDisplayStyles();
    view::InstallElementSceneObjects();
    gl::TSHXFontSettings fonts;
    fonts.Folders = {base::GetExePath() + "data/Fonts/"};
    gl::SHXFontEngine::InstallFontSettings(fonts);
    gl::SHXFontEngine::ResetInstance();
    auto& engine = gl::SHXFontEngine::Instance();
    engine.UseSingleLineFont = [] { return true; };
    engine.ReadFontSizes = [] { return std::pair{300, 12}; };
  }
  void TearDown() override {
    mxt::MXT2008Project::UseGroupedFloorRendering() = FGroupedBefore;
    mxt::MXT2008Project::ImmediateDrawing() = FImmediateBefore;
    gl::SHXFontEngine::ResetInstance();
    mxt::MXTSceneObjects::ClearMakers();
    mxt::MXT2008Project::SetDisplayStyleServiceMaker(nullptr);
    TSampleComparison::TearDown();
  }

  QImage Grab(const char* name) {
    QImage image = Widget->grabFramebuffer();
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/" + name + ".png");
    return image.convertToFormat(QImage::Format_RGB32);
  }

  void LookAt(double cx, double cy, double scale) {
    scene::TGLCamera& camera = *Viewer->Camera();
    camera.CameraStyle = scene::TGLCameraStyle::Orthogonal;
    camera.SetPosition({cx, cy, 100000});
    camera.SetDirection({0, 0, -1});
    camera.SetUp({0, 1, 0});
    camera.SceneScale = scale;
    Viewer->CameraTarget()->SetPosition({cx, cy, 0});
  }

  // Where a name label belongs: 13 pixels beyond the projected end of the leader.
  std::array<double, 2> ExpectedLabel(const THVNVector2d& end, const THVNVector2d& outward,
                                      double leader, double z) const {
    const auto a = Viewer->WorldToScreen({end.X, end.Y, z});
    const THVNVector2d farEnd = end + outward * leader;
    const auto b = Viewer->WorldToScreen({farEnd.X, farEnd.Y, z});
    const double n = std::hypot(b[0] - a[0], b[1] - a[1]);
    return {b[0] + 13 * (b[0] - a[0]) / n, b[1] + 13 * (b[1] - a[1]) / n};
  }

  std::shared_ptr<vpq::TVPQProject> Project;
  std::unique_ptr<element::TMXTSceneViewer> Viewer;
  std::unique_ptr<TMXTSceneViewerWidget> Widget;
  bool FGroupedBefore = false, FImmediateBefore = false;
};

TEST_F(AxisPictures, NamesOffsetsPannedLabelsAndSizeMarkTicksInTheFirstStorey) {
  const std::string file = Box / "S.KVT";
  std::filesystem::copy_file(
      mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", file);
  Project = Open(file);
  auto* side = static_cast<mxt::TMXT2008Project*>(Project->GetProjectA());
  ASSERT_NE(side, nullptr);
  auto floors = side->GetModel()->FindTable("Business", "Floor");
  std::shared_ptr<zeb::IZEBRecord> floor;
  for (int i = 0; i < floors->Count() && !floor; ++i)
    if (floors->Item(i)->GetAsBoolean("FirstFloorFlag")) floor = floors->Item(i);
  ASSERT_TRUE(floor);
  mxt::TMXTEDOContainer* container = side->GetEDOContainer();
  mxt::TMXTAxisGridEDO* grid = nullptr;
  mxt::TMXTAssitAxisEDO* aux = nullptr;
  auto it = container->CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next()) {
    mxt::TMXTElementDrawObj* edo = it->Current();
    if (!edo || edo->GetFloorID() != floor->ID()) continue;
    if (auto* g = dynamic_cast<mxt::TMXTAxisGridEDO*>(edo)) grid = g;
    if (auto* a = dynamic_cast<mxt::TMXTAssitAxisEDO*>(edo)) aux = a;
  }
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(aux, nullptr);
  ASSERT_EQ(aux->GetAxisKind(), 1);

  Viewer = std::make_unique<element::TMXTSceneViewer>();
  Viewer->CameraPosition = "0,0,100000";
  Viewer->DepthOfView = 1000000;
  Viewer->OnSleep = [](int) {};
  Viewer->InitializeView(1);
  auto& service = Viewer->SceneService();
  for (mxt::TMXTElementDrawObj* edo :
       {static_cast<mxt::TMXTElementDrawObj*>(grid), static_cast<mxt::TMXTElementDrawObj*>(aux)})
    mxt::TMXTEDODrawOperator::AddToScene(&service, edo, container->GetDisplayStyleService().get(),
                                         true);
  auto* gridObject = dynamic_cast<TMXTGLSAxisGrid*>(grid->GetSceneObjectIfAny());
  auto* auxObject = dynamic_cast<TMXTGLSAssitAxis*>(aux->GetSceneObjectIfAny());
  ASSERT_NE(gridObject, nullptr);
  ASSERT_NE(auxObject, nullptr);

  // The size mark, right of the grid: a 3000 mm dimension at y 1000 over extension lines
  // from y 0 to 1200.
  const geom::THVNBox2d box = grid->GetAxisExtents(false, false);
  const double z = grid->GetElevation();
  const double mx = box.X2 + 8000;
  mxt::TMXTSizeMarkEDO mark;
  auto line = std::make_unique<mxt::TMXTLineShape>();
  line->SetLine(
      std::make_unique<geom::THVNLine2d>(THVNVector2d{mx, 1000}, THVNVector2d{mx + 3000, 1000}));
  mark.Create(nullptr, std::move(line), nullptr);
  mark.GetDimInfo().DimLine1().SetExactVertex({mx, 0}, {mx, 1200});
  mark.GetDimInfo().DimLine2().SetExactVertex({mx + 3000, 0}, {mx + 3000, 1200});
  mark.GetDimInfo().SetText("3000");
  TMXTGLSSizeMark markObject(&mark);
  service.AddSceneObject(&markObject);

  Widget = std::make_unique<TMXTSceneViewerWidget>();
  Widget->setFixedSize(kAxisPicW, kAxisPicH);
  Widget->SetViewer(Viewer.get());
  Widget->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget.get()));
  ASSERT_TRUE(TGLSceneViewWidget::OpenGLAvailable()) << "no OpenGL on this display";
  const double scale = 0.3 * std::min(kAxisPicW / (box.X2 - box.X1), kAxisPicH / (box.Y2 - box.Y1));
  Grab("axis_grid_first");  // the first frame applies the projection and the view's fit
  LookAt((box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2, scale);
  QImage image = Grab("axis_grid_storey");
  ASSERT_NEAR(Viewer->GetSceneScale(), scale, 1e-9) << "the view keeps the camera set";

  // Every name label lies where its leader's end projects, plus 13 pixels, inside a lit ring.
  int rings = 0;
  for (std::size_t i = 0; i < gridObject->AxisInfos().size(); ++i) {
    const TAxisLineInfo& info = gridObject->AxisInfos()[i];
    auto curve = info.Axis->GetVisibleCurve();
    for (bool atStart : {true, false}) {
      const TAxisScreenPoint& place = gridObject->LabelPlaces()[2 * i + (atStart ? 0 : 1)];
      if (!place.Placed()) continue;
      const THVNVector2d end = atStart ? curve->StartPt() : curve->EndPt();
      const THVNVector2d out =
          (atStart ? curve->StartDirection().InverseXY() : curve->EndDirection()).Normal();
      const auto expected =
          ExpectedLabel(end, out, atStart ? info.OwnDimLength : info.PairedDimLength, z);
      const std::string what = info.Axis->GetAxisName() + (atStart ? " start" : " end");
      ASSERT_TRUE(expected[0] > 13 && expected[0] < kAxisPicW - 13 && expected[1] > 13 &&
                  expected[1] < kAxisPicH - 13)
          << what << " lies in the view: " << expected[0] << "," << expected[1] << " box " << box.X1
          << "," << box.Y1 << "," << box.X2 << "," << box.Y2 << " scale " << scale;
      EXPECT_NEAR(place.X, expected[0], 0.5) << what;
      EXPECT_NEAR(place.Y, expected[1], 0.5) << what;
      ExpectAxisRing(image, expected[0], expected[1], what);
      ++rings;
    }
  }
  EXPECT_GE(rings, 4);

  // The auxiliary axis's offset text beside it: white strokes about its projected place.
  ASSERT_FALSE(auxObject->DrawInfos().empty());
  for (const auto& info : auxObject->DrawInfos()) {
    const auto at = Viewer->WorldToScreen({info.TextPosition.X, info.TextPosition.Y, z});
    EXPECT_TRUE(AxisAnyNear(image, at[0], at[1], 8, AxisWhite)) << info.Text;
  }

  // Pan the picture down until a label at a lower axis end would fall below the view: the
  // label stays 13 pixels above the bottom border on its axis.
  int chosen = -1;
  bool chosenStart = true;
  for (std::size_t i = 0; i < gridObject->AxisInfos().size() && chosen < 0; ++i) {
    auto curve = gridObject->AxisInfos()[i].Axis->GetVisibleCurve();
    for (bool atStart : {true, false}) {
      const TAxisScreenPoint& place = gridObject->LabelPlaces()[2 * i + (atStart ? 0 : 1)];
      const THVNVector2d d = atStart ? curve->StartDirection().InverseXY() : curve->EndDirection();
      if (place.Placed() && std::abs(d.X) < 1e-6 && d.Y < 0) {
        chosen = static_cast<int>(i);
        chosenStart = atStart;
        break;
      }
    }
  }
  ASSERT_GE(chosen, 0) << "a label below a vertical axis";
  auto curve = gridObject->AxisInfos()[chosen].Axis->GetVisibleCurve();
  const THVNVector2d low = chosenStart ? curve->StartPt() : curve->EndPt();
  const auto lowOnScreen = Viewer->WorldToScreen({low.X, low.Y, z});
  const int push = static_cast<int>(kAxisPicH - lowOnScreen[1]) + 40;
  Viewer->Pan({kAxisPicW / 2, 100}, {kAxisPicW / 2, 100 + push});
  image = Grab("axis_grid_panned");
  const auto axisX = Viewer->WorldToScreen({low.X, low.Y, z})[0];
  ASSERT_GT(Viewer->WorldToScreen({low.X, low.Y, z})[1], kAxisPicH) << "the end left the view";
  const TAxisScreenPoint& kept = gridObject->LabelPlaces()[2 * chosen + (chosenStart ? 0 : 1)];
  ASSERT_TRUE(kept.Placed());
  EXPECT_NEAR(kept.X, axisX, 0.5);
  EXPECT_NEAR(kept.Y, kAxisPicH - 13, 0.5);
  // Its circle read back: the ring's left, right and top points, 13 +- 1 pixels from a
  // centre 13 pixels above the border.
  EXPECT_TRUE(AxisAnyNear(image, axisX - 13, kAxisPicH - 13, 1, AxisGreen));
  EXPECT_TRUE(AxisAnyNear(image, axisX + 13, kAxisPicH - 13, 1, AxisGreen));
  EXPECT_TRUE(AxisAnyNear(image, axisX, kAxisPicH - 26, 1, AxisGreen));

  // The size mark's ticks: seen close, a white stroke at 45 degrees through each end of the
  // dimension line, and nothing on the other diagonal.
  LookAt(mx + 1500, 1000, 0.2);
  image = Grab("size_mark");
  for (double x : {mx, mx + 3000}) {
    const auto on = Viewer->WorldToScreen({x + 60, 1000 + 60, z});
    const auto off = Viewer->WorldToScreen({x + 60, 1000 - 60, z});
    EXPECT_TRUE(AxisAnyNear(image, on[0], on[1], 1, AxisWhite)) << "tick at " << x;
    EXPECT_FALSE(AxisAnyNear(image, off[0], off[1], 1, AxisWhite)) << "other diagonal at " << x;
  }
  service.RemoveSceneObject(&markObject);
  Widget.reset();
  Viewer.reset();
  Project->Close();
}

// Two more things read back from the picture, in the first storey of the sample: seen from
// above, axis lines show through whatever lies over them, unless the view shows frames; and
// an arc axis whose labelled end lies outside the view has its name where the arc comes
// within 13 pixels of the border.
TEST_F(AxisPictures, AxesShowThroughFromAboveAndArcLabelsStayOnTheArc) {
  const std::string file = Box / "S.KVT";
  std::filesystem::copy_file(
      mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", file);
  Project = Open(file);
  auto* side = static_cast<mxt::TMXT2008Project*>(Project->GetProjectA());
  ASSERT_NE(side, nullptr);
  auto floors = side->GetModel()->FindTable("Business", "Floor");
  std::shared_ptr<zeb::IZEBRecord> floor;
  for (int i = 0; i < floors->Count() && !floor; ++i)
    if (floors->Item(i)->GetAsBoolean("FirstFloorFlag")) floor = floors->Item(i);
  ASSERT_TRUE(floor);
  mxt::TMXTEDOContainer* container = side->GetEDOContainer();
  mxt::TMXTAxisGridEDO* grid = nullptr;
  auto it = container->CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next())
    if (auto* g = dynamic_cast<mxt::TMXTAxisGridEDO*>(it->Current());
        g && g->GetFloorID() == floor->ID())
      grid = g;
  ASSERT_NE(grid, nullptr);

  Viewer = std::make_unique<element::TMXTSceneViewer>();
  Viewer->CameraPosition = "0,0,100000";
  Viewer->DepthOfView = 1000000;
  Viewer->OnSleep = [](int) {};
  Viewer->InitializeView(1);
  auto& service = Viewer->SceneService();
  mxt::TMXTEDODrawOperator::AddToScene(&service, grid, container->GetDisplayStyleService().get(),
                                       true);
  auto* gridObject = dynamic_cast<TMXTGLSAxisGrid*>(grid->GetSceneObjectIfAny());
  ASSERT_NE(gridObject, nullptr);
  const double z = grid->GetElevation();

  // An arc axis being drawn right of the grid: radius 6000 from -60 to +60 degrees about its
  // centre, named "Q" at its end (the upper one). It has no row: the side stays as it is.
  const geom::THVNBox2d box = grid->GetAxisExtents(false, false);
  const THVNVector2d centre{box.X2 + 20000, (box.Y1 + box.Y2) / 2};
  constexpr double kArcRadius = 6000;
  mxt::TMXTAssitAxisEDO arcAxis;
  auto shape = std::make_unique<mxt::TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNArc2d>(geom::THVNArc2d::FromAngles(
      centre, kArcRadius, -std::numbers::pi / 3, 2 * std::numbers::pi / 3)));
  arcAxis.Create(nullptr, std::move(shape), nullptr);
  arcAxis.SetAxisName("Q");
  arcAxis.SetDimSides(2);
  TMXTGLSAssitAxis arcObject;
  arcObject.AssignAxis(&arcAxis);
  service.AddSceneObject(&arcObject);

  // A grey plate 5 m above the storey, drawn before everything else with the depth test on.
  std::array<double, 4> plate{0, 0, 0, 0};  // x1, y1, x2, y2
  auto cover = std::make_unique<scene::TGLDirectOpenGL>();
  cover->OnRender = [&plate, z](scene::TGLRenderContext& ctx) {
    gl::TGLCanvas& c = *ctx.Canvas;
    c.Enable(gl::TGLCap::DepthTest);  // left on, as the storey's containers leave it
    c.Color(0.5, 0.5, 0.5, 1);
    c.Begin(gl::TGLPrimitive::Triangles);
    for (int k : {0, 1, 2, 0, 2, 3})
      c.Vertex(k == 0 || k == 3 ? plate[0] : plate[2], k < 2 ? plate[1] : plate[3], z + 5000);
    c.End();
  };
  service.GetScene().Objects().InsertChild(0, std::move(cover));

  Widget = std::make_unique<TMXTSceneViewerWidget>();
  Widget->setFixedSize(kAxisPicW, kAxisPicH);
  Widget->SetViewer(Viewer.get());
  Widget->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget.get()));
  ASSERT_TRUE(TGLSceneViewWidget::OpenGLAvailable()) << "no OpenGL on this display";
  Grab("axis_depth_first");

  // A drawn vertical axis, seen at its middle under the plate.
  const mxt::TMXTAxisEDO* vertical = nullptr;
  for (const TAxisLineInfo& info : gridObject->AxisInfos()) {
    auto curve = info.Axis->GetVisibleCurve();
    const mxt::TMXTAxisList* own = info.Axis->GetGridAxis().GetOwnerList();
    if (curve && !curve->IsArc() && std::abs(curve->StartPt().X - curve->EndPt().X) < 1e-6 && own &&
        own->Count() >= 2 && !vertical)
      vertical = info.Axis;
  }
  ASSERT_NE(vertical, nullptr);
  const THVNVector2d middle = vertical->GetVisibleCurve()->MiddlePt();
  plate = {middle.X - 3000, middle.Y - 3000, middle.X + 3000, middle.Y + 3000};
  LookAt(middle.X, middle.Y, 0.05);
  const auto& line = gridObject->LineColor;
  auto lineColour = [&line](QRgb c) {
    return std::abs(qRed(c) - line[0] * 255) < 40 && std::abs(qGreen(c) - line[1] * 255) < 40 &&
           std::abs(qBlue(c) - line[2] * 255) < 40;
  };
  auto grey = [](QRgb c) { return std::abs(qRed(c) - 128) < 8 && std::abs(qGreen(c) - 128) < 8; };
  const auto at = Viewer->WorldToScreen({middle.X, middle.Y + 1000, z});
  QImage image = Grab("axis_over_plate");
  EXPECT_TRUE(grey(image.pixel(static_cast<int>(at[0]) + 20, static_cast<int>(at[1]))))
      << "the plate is there";
  EXPECT_TRUE(AxisAnyNear(image, at[0], at[1], 1, lineColour)) << "the axis shows over it";
  service.SetFrameMode(true);
  image = Grab("axis_under_plate_frames");
  EXPECT_FALSE(AxisAnyNear(image, at[0], at[1], 1, lineColour)) << "frames: the plate hides it";
  EXPECT_TRUE(grey(image.pixel(static_cast<int>(at[0]), static_cast<int>(at[1]))));
  service.SetFrameMode(false);

  // Seen from the arc's middle at 0.06 pixels a millimetre, its ends lie 312 pixels above and
  // below it, beyond the view. The circle meets the line 13 pixels below the top border at
  // the label.
  constexpr double kArcScale = 0.06;
  const THVNVector2d arcMiddle = centre + THVNVector2d{kArcRadius, 0};
  LookAt(arcMiddle.X, arcMiddle.Y, kArcScale);
  image = Grab("arc_label");
  const double az = arcAxis.GetCachedElevation();
  const auto endOnScreen = Viewer->WorldToScreen(
      {centre.X + kArcRadius / 2, centre.Y + kArcRadius * std::sqrt(3.0) / 2, az});
  ASSERT_LT(endOnScreen[1], 0) << "the labelled end lies above the view";
  const double topY = arcMiddle.Y + (kAxisPicH / 2.0 - 13) / kArcScale;
  const double topX =
      centre.X + std::sqrt(kArcRadius * kArcRadius - (topY - centre.Y) * (topY - centre.Y));
  const auto expected = Viewer->WorldToScreen({topX, topY, az});
  ASSERT_NEAR(expected[1], 13, 1e-6);
  ASSERT_TRUE(arcObject.EndLabel().Placed());
  EXPECT_NEAR(arcObject.EndLabel().X, expected[0], 0.5);
  EXPECT_NEAR(arcObject.EndLabel().Y, 13, 0.5);
  // Its ring, read back: left, right and bottom points 13 +- 1 pixels from that centre, and
  // the name inside.
  EXPECT_TRUE(AxisAnyNear(image, expected[0] - 13, 13, 1, AxisGreen));
  EXPECT_TRUE(AxisAnyNear(image, expected[0] + 13, 13, 1, AxisGreen));
  EXPECT_TRUE(AxisAnyNear(image, expected[0], 26, 1, AxisGreen));
  EXPECT_TRUE(AxisAnyNear(image, expected[0], 13, 5, AxisWhite)) << "the name";

  service.RemoveSceneObject(&arcObject);
  Widget.reset();
  Viewer.reset();
  Project->Close();
}

}  // namespace
}  // namespace view::gui::axis_pictures
