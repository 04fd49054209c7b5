// The scene view on the X display: line objects, marks, polygons, the corner arrows and the
// octree container's culling, each proven by pixels read back where the view's own
// world-to-window conversion puts them. Without OpenGL (offscreen) the view shows its notice.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"
#include "view/scene/custom_scene_obj.h"
#include "view/scene/points3d.h"
#include "view/scene/space_partition.h"

namespace view::gui {
namespace {

using namespace view::scene;

// Draws small scenes through the scene view widget, grabs the framebuffer and tests pixels in it.
// The fixture supplies a scene and a camera looking straight down at one world unit to a pixel, so
// distances in the tests can be read as pixels. A test adds its objects, hands scene and camera to
// a view, takes a shot and only then converts world points to window positions, because the shot
// fixes the view's size. The case without OpenGL needs another Qt platform, so this program starts
// itself again as a child process.
constexpr int kViewW = 320, kViewH = 240;

// Pixels in window coordinates (y down), as the image holds them.
bool SceneLit(const QImage& image, double x, double y) {
  // Floor, not a plain cast: -0.5 must become -1 and be refused, where a cast would give 0 and
  // read the border pixel. A point outside the picture counts as dark, so a check for darkness
  // also passes there.
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  if (ix < 0 || iy < 0 || ix >= image.width() || iy >= image.height()) return false;
  const QColor c = image.pixelColor(ix, iy);
  // One channel above 40 is enough, so pure green or pure red counts as lit while a faint ambient
  // grey does not.
  return c.red() > 40 || c.green() > 40 || c.blue() > 40;
}

// Searches the square of 2r+1 pixels a side around the point: r = 1 allows for a thin line landing
// on a neighbouring pixel, r = 0 tests the pixel alone, and r = 3 makes a check for darkness cover
// 7 by 7 pixels.
bool SceneLitNear(const QImage& image, double x, double y, int r = 1) {
  for (int dx = -r; dx <= r; ++dx)
    for (int dy = -r; dy <= r; ++dy)
      if (SceneLit(image, x + dx, y + dy)) return true;
  return false;
}

// Draws a filled square of the given corners (world) but answers a box elsewhere.
class TCulledSquare : public TMXTAdvancedSceneObj {
 public:
  TCulledSquare(double x1, double y1, double x2, double y2, std::array<double, 3> low,
                std::array<double, 3> high)
      : FX1(x1), FY1(y1), FX2(x2), FY2(y2), FLow(low), FHigh(high) {}
  // The answered box is independent of the corners drawn, so a test can place the box out of view
  // while the square itself would still be visible.
  void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const override {
    low = FLow;
    high = FHigh;
  }
  void BuildList(TGLRenderContext& ctx) override {
    auto& c = *ctx.Canvas;
    c.Begin(view::gl::TGLPrimitive::Quads);
    c.Vertex(FX1, FY1);
    c.Vertex(FX2, FY1);
    c.Vertex(FX2, FY2);
    c.Vertex(FX1, FY2);
    c.End();
  }

 private:
  double FX1, FY1, FX2, FY2;
  std::array<double, 3> FLow, FHigh;
};

class SceneViewFixture : public ::testing::Test {
 protected:
  SceneViewFixture() {
    Camera = Scene.Objects().AddChild(std::make_unique<TGLCamera>());
    Camera->CameraStyle = TGLCameraStyle::Orthogonal;
    Camera->SceneScale = 1;
    Camera->DepthOfView = 100000;
    // Looking along -z with y up, world x runs right and world y runs up in the picture. The world
    // origin falls at the middle of the 320 by 240 view, so (-120, 70) lands near window (40, 50).
    Camera->SetPosition({0, 0, 1000});
    Camera->SetDirection({0, 0, -1});
    Camera->SetUp({0, 1, 0});
  }

  // Sizes and shows the view, then returns its picture. The function returns a value, so it cannot
  // use the ASSERT macros; without a GL widget it returns a null image, which callers must check
  // before reading pixels.
  QImage Shot(TGLSceneViewWidget& view, const char* name) {
    view.setFixedSize(kViewW, kViewH);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_NE(view.GLWidget(), nullptr);
    if (!view.GLWidget()) return {};
    QImage image = view.GLWidget()->grabFramebuffer();
    EXPECT_TRUE(view.GLWidget()->HasLegacyContext());
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/" + name + ".png");
    return image.convertToFormat(QImage::Format_RGB32);
  }

  // Converts a point on the plane z = 0 only. Call it after Shot, which sets the size the
  // conversion depends on.
  std::array<double, 3> At(TGLSceneViewWidget& view, double x, double y) {
    return view.Buffer().WorldToScreen({x, y, 0});
  }

  TGLScene Scene;
  // Owned by the scene's object tree; this is only a pointer for moving it and passing it to a
  // view.
  TGLCamera* Camera;
};

TEST_F(SceneViewFixture, LineObjectsLightTheirPixels) {
  // Marks: a size-5 cross and a square, white by inversion over black.
  auto* cross = Scene.Objects().AddChild(std::make_unique<TMXTPoints3D>());
  cross->AddPoint2D({-120, 70});
  auto* square = Scene.Objects().AddChild(std::make_unique<TMXTPoints3D>());
  square->PointStyle = 1;
  square->AddPoint2D({-80, 70});
  // A dashed line and a half circle above its centre.
  geom::THVNLine2d dashed({-150, -90}, {150, -90});
  // Centre (0, 60), radius 30, counterclockwise from the right end to the left, so the curve
  // passes over the top at (0, 90).
  geom::THVNArc2d arc({30, 60}, 30, geom::THVNArcType::CCW, {-30, 60});
  auto* lines = Scene.Objects().AddChild(std::make_unique<TMXTines3D>(nullptr, false));
  lines->Dashed = true;
  lines->AddLine(&dashed);
  auto* arcs = Scene.Objects().AddChild(std::make_unique<TMXTines3D>(nullptr, false));
  arcs->AddLine(&arc);
  // A filled green polygon and an outlined one.
  geom::THVNPolygon2d filledShape, outlineShape;
  for (auto p : {geom::THVNVector2d{60, 40}, {110, 40}, {110, 90}, {60, 90}})
    filledShape.AddLinePoint(p);
  for (auto p : {geom::THVNVector2d{-10, -50}, {30, -50}, {30, -10}, {-10, -10}})
    outlineShape.AddLinePoint(p);
  auto* filled = Scene.Objects().AddChild(std::make_unique<TMXTPloygon3D>(false));
  filled->Filled = true;
  // Only the middle byte is set, so the colour is green whichever end holds red.
  filled->SetLineColorWin(0x00FF00);
  filled->AddPolygon(&filledShape);
  auto* outline = Scene.Objects().AddChild(std::make_unique<TMXTPloygon3D>(false));
  outline->AddPolygon(&outlineShape);

  TGLSceneViewWidget view;
  view.SetScene(&Scene, Camera);
  const QImage image = Shot(view, "scene_line_objects");
  ASSERT_FALSE(image.isNull());

  const auto c = At(view, -120, 70);
  EXPECT_TRUE(SceneLitNear(image, c[0], c[1]));
  EXPECT_TRUE(SceneLitNear(image, c[0] + 4, c[1] + 4)) << "the cross's arm";
  EXPECT_TRUE(SceneLitNear(image, c[0] - 4, c[1] + 4)) << "the other arm";
  // Together with the arm checks at 4 pixels this bounds the mark from both sides: it must reach
  // that far but end before 7.
  EXPECT_FALSE(SceneLit(image, c[0] + 7, c[1] + 7)) << "7 pixels beyond";
  EXPECT_FALSE(SceneLit(image, c[0] + 7, c[1]));
  const auto sq = At(view, -80, 70);
  EXPECT_TRUE(SceneLit(image, sq[0], sq[1]));
  EXPECT_TRUE(SceneLit(image, sq[0] + 3, sq[1] - 3)) << "inside the filled square";
  EXPECT_FALSE(SceneLit(image, sq[0] + 8, sq[1]));

  // Dashed: along the line lit and dark stretches alternate, each about as long.
  const auto d0 = At(view, -140, -90), d1 = At(view, 140, -90);
  // Walks the line from x = -140 to 140, ten units inside its ends. That is about 281 columns, so
  // between 94 and 186 of them must be lit.
  int lit = 0, runs = 0;
  bool prev = false;
  for (int x = static_cast<int>(d0[0]); x <= static_cast<int>(d1[0]); ++x) {
    // Two rows are read because a line on the boundary between pixel rows may be drawn in either.
    const bool on =
        SceneLitNear(image, x + 0.5, d0[1], 0) || SceneLitNear(image, x + 0.5, d0[1] - 1, 0);
    lit += on;
    // A dash is counted where a dark column turns lit, so a solid line would give a single run and
    // fail.
    if (on && !prev) ++runs;
    prev = on;
  }
  const int span = static_cast<int>(d1[0]) - static_cast<int>(d0[0]) + 1;
  EXPECT_GT(runs, 20) << "dashes";
  EXPECT_GT(lit, span / 3);
  EXPECT_LT(lit, span * 2 / 3);

  const auto top = At(view, 0, 90), centre = At(view, 0, 60),
             side = At(view, 30 / std::sqrt(2.0), 60 + 30 / std::sqrt(2.0));
  EXPECT_TRUE(SceneLitNear(image, top[0], top[1])) << "the arc's top";
  EXPECT_TRUE(SceneLitNear(image, side[0], side[1])) << "the arc at 45 degrees";
  EXPECT_FALSE(SceneLitNear(image, centre[0], centre[1] - 5)) << "inside the arc";

  const auto fillMid = At(view, 85, 65);
  const QColor g = image.pixelColor(static_cast<int>(fillMid[0]), static_cast<int>(fillMid[1]));
  EXPECT_GT(g.green(), 200);
  EXPECT_LT(g.red(), 40);
  EXPECT_FALSE(SceneLit(image, At(view, 115, 65)[0], At(view, 115, 65)[1]));
  const auto edge = At(view, 10, -50), mid = At(view, 10, -30);
  EXPECT_TRUE(SceneLitNear(image, edge[0], edge[1])) << "the outline's edge";
  EXPECT_FALSE(SceneLitNear(image, mid[0], mid[1], 3)) << "the outline's inside";

  // Taken out of the scene (its display list freed with the next frame), it is gone.
  auto taken = Scene.Objects().Remove(filled);
  ASSERT_NE(taken, nullptr);
  QTest::qWait(50);
  const QImage after = view.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  EXPECT_FALSE(SceneLit(after, fillMid[0], fillMid[1]));
  // The outline must still be there, otherwise an entirely blank frame would pass the check above.
  EXPECT_TRUE(SceneLitNear(after, edge[0], edge[1]));
}

TEST_F(SceneViewFixture, ArrowsSitInTheLowerLeftCornerAndTurnWithTheView) {
  auto* corner = Scene.Objects().AddChild(std::make_unique<TScrrenDummyCube>());
  corner->SetScreenX(55);
  // Window y runs down, so this puts the origin 55 pixels above the bottom edge; arrows of length
  // 50 then fit inside the corner.
  corner->SetScreenY(kViewH - 55);
  corner->SetSycWorldCoordinate(true);
  corner->AddChild(std::make_unique<TCoordinateArrowLine>())->SetArrowLength(50);
  TGLSceneViewWidget view;
  view.SetScene(&Scene, Camera);
  QImage image = Shot(view, "scene_arrows");
  ASSERT_FALSE(image.isNull());
  // Both lambdas capture the image by reference, so after the turn they read the new picture
  // without being redefined.
  auto red = [&](double x, double y) {
    const QColor c = image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
  };
  auto green = [&](double x, double y) {
    const QColor c = image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    return c.green() > 200 && c.red() < 60;
  };
  EXPECT_TRUE(SceneLit(image, 55, kViewH - 55)) << "the arrows' origin";
  EXPECT_TRUE(red(55 + 20, kViewH - 55)) << "X shaft to the right";
  EXPECT_TRUE(red(55 + 40, kViewH - 55)) << "X cone";
  EXPECT_TRUE(green(55, kViewH - 55 - 40)) << "Y cone upwards";
  EXPECT_FALSE(SceneLit(image, 55 + 40, kViewH - 55 - 40));
  // A quarter turn about the target: world x now points down the window, y to the right.
  Camera->MoveAroundTarget(0, 90);
  QTest::qWait(50);
  image = view.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/scene_arrows_turned.png");
  EXPECT_FALSE(red(55 + 40, kViewH - 55)) << "the X tip left its place";
  EXPECT_TRUE(red(55, kViewH - 55 + 40)) << "X cone downwards";
  EXPECT_TRUE(green(55 + 40, kViewH - 55)) << "Y cone to the right";
}

TEST_F(SceneViewFixture, AnObjectWhoseLeafIsOutOfViewLightsNothing) {
  auto* container =
      Scene.Objects().AddChild(std::make_unique<TMXTSpacePartitionSceneObjContainer>());
  // Both draw in view; the second's box lies far outside it.
  auto* shown = container->AddChild(std::make_unique<TCulledSquare>(
      -60, -20, -20, 20, std::array<double, 3>{-60, -20, 0}, std::array<double, 3>{-20, 20, 1}));
  // The square would appear at x 20 to 60, well inside the view, so only its distant box can keep
  // it dark. The first square shows that the container does draw.
  auto* culled = container->AddChild(std::make_unique<TCulledSquare>(
      20, -20, 60, 20, std::array<double, 3>{50000, 0, 0}, std::array<double, 3>{50100, 100, 1}));
  TGLSpacePartitionLeaf::Create(*container->Octree(), *shown);
  TGLSpacePartitionLeaf::Create(*container->Octree(), *culled);
  TGLSceneViewWidget view;
  view.SetScene(&Scene, Camera);
  const QImage image = Shot(view, "scene_culling");
  ASSERT_FALSE(image.isNull());
  const auto a = At(view, -40, 0), b = At(view, 40, 0);
  EXPECT_TRUE(SceneLit(image, a[0], a[1]));
  EXPECT_FALSE(SceneLit(image, b[0], b[1]));
}

TEST_F(SceneViewFixture, ALightOfTheSceneLightsALitSurface) {
  // Each pass builds its own scene and leaves the fixture's unused, so the light cannot carry over
  // between passes.
  for (bool withLight : {false, true}) {
    TGLScene scene;
    auto* camera = scene.Objects().AddChild(std::make_unique<TGLCamera>());
    camera->CameraStyle = TGLCameraStyle::Orthogonal;
    camera->DepthOfView = 100000;
    camera->SetPosition({0, 0, 1000});
    camera->SetDirection({0, 0, -1});
    camera->SetUp({0, 1, 0});
    auto* surface = scene.Objects().AddChild(std::make_unique<TGLDirectOpenGL>());
    surface->OnRender = [](TGLRenderContext& ctx) {
      auto& c = *ctx.Canvas;
      // Saves the enable flags so that switching lighting on here does not affect what is drawn
      // afterwards.
      c.PushAttrib(view::gl::GLAttrib::kEnable);
      c.Enable(view::gl::TGLCap::Lighting);
      c.Begin(view::gl::TGLPrimitive::Quads);
      // The normal points up at the light at z = 500; facing away, the surface would get no
      // diffuse light from it.
      c.Normal(0, 0, 1);
      c.Vertex(-50, -50);
      c.Vertex(50, -50);
      c.Vertex(50, 50);
      c.Vertex(-50, 50);
      c.End();
      c.PopAttrib();
    };
    if (withLight)
      scene.Objects().AddChild(std::make_unique<TGLLightSource>())->SetPosition({0, 0, 500});
    TGLSceneViewWidget view;
    view.SetScene(&scene, camera);
    const QImage image = Shot(view, withLight ? "scene_lit" : "scene_unlit");
    ASSERT_FALSE(image.isNull());
    const auto mid = At(view, 0, 0);
    const QColor c = image.pixelColor(static_cast<int>(mid[0]), static_cast<int>(mid[1]));
    if (withLight)
      EXPECT_GT(c.red(), 150) << "lit by the light above";
    else
      EXPECT_LT(c.red(), 40) << "only the faint ambient light";
  }
}

// Runs in a child process on Qt's offscreen platform (see below).
TEST(SceneViewNoGL, DISABLED_ShowsItsNoticeAndLives) {
  // Declared before the view so that it outlives it, as locals are destroyed in reverse order.
  TGLScene scene;
  TGLSceneViewWidget view;
  view.SetScene(&scene, nullptr);
  view.resize(kViewW, kViewH);
  view.show();
  // Lets Qt handle the pending show and paint events before the widgets are examined.
  QApplication::processEvents();
  ASSERT_EQ(view.GLWidget(), nullptr);
  ASSERT_NE(view.Notice(), nullptr);
  EXPECT_TRUE(view.Notice()->isVisible());
  EXPECT_TRUE(view.Notice()->text().startsWith(QString::fromUtf8("三维视图无法显示")));
  const QImage shot = view.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    shot.save(QString::fromUtf8(dir) + "/scene_notice.png");
}

TEST(SceneViewNoGL, WithoutOpenGLTheViewShowsANoticeAndTheProcessLives) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Qt picks its platform when the application object is created, so the running process cannot
  // switch and a child with its own environment is needed.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  // Runs this same executable. GoogleTest skips names starting with DISABLED_ unless told
  // otherwise, so the first flag is needed as well as the filter.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests",
               "--gtest_filter=SceneViewNoGL.DISABLED_ShowsItsNoticeAndLives"});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  // A crash shows up as the exit status, a failed check as the exit code; the child's output is
  // attached to either message.
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  // A filter that matches nothing can also exit with 0, so the summary line is what proves the
  // test really ran.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace
}  // namespace view::gui
