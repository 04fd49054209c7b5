// The model view's camera moves read back from pictures: a white plate fitted into the view,
// zoomed about the centre, panned, and turned to a corner view and back.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "view/element/scene_viewer.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"

namespace view::gui {
namespace {

using namespace view::scene;

// A flat white plate from (0, 0) to (10000, 6000) on the ground.
class TViewerPlate : public TGLBaseSceneObject {
 public:
  void BuildList(TGLRenderContext& ctx) override {
    auto& c = *ctx.Canvas;
    c.Color(1, 1, 1);
    c.Begin(view::gl::TGLPrimitive::Quads);
    c.Normal(0, 0, 1);
    c.Vertex(0, 0, 0);
    c.Vertex(10000, 0, 0);
    c.Vertex(10000, 6000, 0);
    c.Vertex(0, 6000, 0);
    c.End();
  }
  TAABB LocalCullBox() const override { return {{0, 0, 0}, {10000, 6000, 0}}; }
};

bool ViewerLit(const QImage& image, double x, double y) {
  const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
  if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) return false;
  return qGray(image.pixel(px, py)) > 8;  // the black background is 0
}

TEST(SceneViewerPictures, FitZoomPanAndOrbitReadBack) {
  element::TMXTSceneViewer viewer;
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  viewer.LightCount = 3;
  viewer.LightPositions = "200000,200000,500000;-200000,-300000,-500000;400000,400000,100";
  viewer.LightStyles = "Spot;Spot;Omni";
  viewer.OnSleep = [](int) {};
  viewer.SetViewSize(320, 240);
  viewer.InitializeView(1);
  auto holder = std::make_unique<TGLDummyCube>();
  holder->AddChild(std::make_unique<TViewerPlate>());
  viewer.SceneService().AddSceneObject(holder.get());

  TGLSceneViewWidget view;
  view.SetScene(&viewer.SceneService().GetScene(), viewer.Camera());
  // The buffer's default box culling stays on: the plate outgrows the view when zoomed.
  view.setFixedSize(320, 240);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_NE(view.GLWidget(), nullptr) << "no OpenGL context on this display";
  auto grab = [&] {
    return view.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  grab();  // the first frame applies the projection
  viewer.ZoomExtents();
  QImage image = grab();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/scene_viewer_fit.png");

  // Every corner of the plate lies in the view, and just inside it the plate is lit.
  // Corners and edge middles of the plate, each with the way into it; just inside the edge
  // the plate is lit, just outside it the background shows (points out of the view skipped).
  const TVec3 corners[] = {{0, 0, 0}, {10000, 0, 0}, {10000, 6000, 0}, {0, 6000, 0}};
  const TVec3 edges[] = {{0, 0, 0},    {10000, 0, 0},    {10000, 6000, 0}, {0, 6000, 0},
                         {5000, 0, 0}, {10000, 3000, 0}, {5000, 6000, 0},  {0, 3000, 0}};
  const TVec3 inward[] = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0},
                          {0, 1, 0}, {-1, 0, 0}, {0, -1, 0},  {1, 0, 0}};
  auto checkCorners = [&](const QImage& img, const char* what) {
    int checked = 0;
    for (int i = 0; i < 8; ++i) {
      const double inset = 3 / viewer.GetSceneScale();
      const auto s = viewer.WorldToScreen(edges[i] + inward[i] * inset);
      const auto o = viewer.WorldToScreen(edges[i] - inward[i] * inset);
      if (s[0] < 0 || s[1] < 0 || s[0] >= 320 || s[1] >= 240) continue;
      ++checked;
      EXPECT_TRUE(ViewerLit(img, s[0], s[1])) << what << " edge point " << i;
      EXPECT_FALSE(ViewerLit(img, o[0], o[1])) << what << " outside edge point " << i;
    }
    EXPECT_GE(checked, 2) << what;
  };
  for (const auto& c : corners) {
    const auto s = viewer.WorldToScreen(c);
    EXPECT_GE(s[0], -0.5);
    EXPECT_LE(s[0], 320.5);
    EXPECT_GE(s[1], -0.5);
    EXPECT_LE(s[1], 240.5);
  }
  checkCorners(image, "fit");

  // Zoom 1.2 about the centre: a corner moves away from the centre by a fifth of its offset.
  const auto before = viewer.WorldToScreen(corners[2]);
  viewer.ZoomAtPoint(160, 120, 1.2);
  const auto after = viewer.WorldToScreen(corners[2]);
  EXPECT_NEAR(after[0] - 160, (before[0] - 160) * 1.2, 0.5);
  EXPECT_NEAR(after[1] - 120, (before[1] - 120) * 1.2, 0.5);
  const QImage zoomed = grab();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    zoomed.save(QString::fromUtf8(dir) + "/scene_viewer_zoom.png");
  checkCorners(zoomed, "zoom");

  // A pan of 40 pixels to the right moves the picture 40 pixels.
  viewer.Pan({160, 120}, {200, 120});
  const auto panned = viewer.WorldToScreen(corners[2]);
  EXPECT_NEAR(panned[0] - after[0], 40, 1);
  EXPECT_NEAR(panned[1] - after[1], 0, 1);
  const QImage beforeOrbit = grab();
  checkCorners(beforeOrbit, "pan");

  // To the corner view and back to the top: the same picture.
  viewer.SetViewDirection(7);
  const QImage corner = grab();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    corner.save(QString::fromUtf8(dir) + "/scene_viewer_view7.png");
  EXPECT_NE(corner, beforeOrbit);
  viewer.SetViewDirection(1);
  EXPECT_EQ(grab(), beforeOrbit);

  // A pick at the plate's pixel finds the plate; beside it nothing.
  const auto mid = viewer.WorldToScreen({5000, 3000, 0});
  const auto picks = viewer.GetPickList({mid[0] - 2, mid[1] - 2, mid[0] + 2, mid[1] + 2});
  ASSERT_FALSE(picks.empty());
  EXPECT_EQ(picks.front().Object, holder->Child(0));
  EXPECT_TRUE(viewer.GetPickList({1, 1, 3, 3}).empty());

  // Walking up to the plate: steps forward show it larger.
  auto litCount = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) > 8 ? 1 : 0;
    return n;
  };
  viewer.SetWalkMode(true, {-5000, -5000});
  const QImage far = grab();
  for (int i = 0; i < 5; ++i) viewer.WalkKey('W');
  const QImage near = grab();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    near.save(QString::fromUtf8(dir) + "/scene_viewer_walk.png");
  EXPECT_GT(litCount(far), 0);
  EXPECT_GT(litCount(near), litCount(far));
  viewer.SetWalkMode(false, {});
  EXPECT_EQ(grab(), beforeOrbit);

  viewer.SceneService().RemoveSceneObject(holder.get());
}

}  // namespace
}  // namespace view::gui
