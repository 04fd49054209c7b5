// A floor's element container in top view, read back: what the scene draws after it is laid
// over the plan by drawing order, as it is when no container comes before it.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/table.h"
#include "model/core/stub_display_style.h"
#include "model/core/takeoff_fixture.h"
#include "projects/takeoff_project.h"
#include "view/element/edo_group.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/element/scene_service.h"
#include "view/gl/gl_canvas.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"
#include "view/scene/scene_buffer.h"

namespace view::gui {
namespace {

using namespace view::scene;

class TDepthRedStyle : public mxt::test::TStubDisplayStyle {
 public:
  TDepthRedStyle() { Solid = 0x0000FF; }
  std::uint8_t GetTransparent() const override { return 100; }
};

// A level square of the plan, 40 across, 100 above the ground: an element of the floor.
class TDepthPlanSquare : public TMXTElementDrawObj3D {
 public:
  void DrawCapturePart(TGLRenderContext& ctx, int part) override {
    if (part != 0) return;
    auto& c = *ctx.Canvas;
    c.Begin(view::gl::TGLPrimitive::Quads);
    c.Normal(0, 0, 1);
    c.Vertex(-20, -20, 100);
    c.Vertex(20, -20, 100);
    c.Vertex(20, 20, 100);
    c.Vertex(-20, 20, 100);
    c.End();
  }
};

// An unlit square of one colour that leaves the depth test as it finds it, as marks and
// overlays drawn over a plan do.
class TDepthFlatSquare : public TGLBaseSceneObject {
 public:
  TDepthFlatSquare(double half, double z, float r, float g, float b)
      : FHalf(half), FZ(z), FRed(r), FGreen(g), FBlue(b) {}
  void BuildList(TGLRenderContext& ctx) override {
    auto& c = *ctx.Canvas;
    c.Disable(view::gl::TGLCap::Lighting);
    c.Color(FRed, FGreen, FBlue, 1);
    c.Begin(view::gl::TGLPrimitive::Quads);
    c.Vertex(-FHalf, -FHalf, FZ);
    c.Vertex(FHalf, -FHalf, FZ);
    c.Vertex(FHalf, FHalf, FZ);
    c.Vertex(-FHalf, FHalf, FZ);
    c.End();
  }

 private:
  double FHalf, FZ;
  float FRed, FGreen, FBlue;
};

QColor DepthPixel(const QImage& image, TGLSceneViewWidget& view, double x, double y, double z) {
  const auto w = view.Buffer().WorldToScreen({x, y, z});
  return image.pixelColor(static_cast<int>(std::floor(w[0])), static_cast<int>(std::floor(w[1])));
}

// The plan square lies under the green square in the middle; the green one comes after it
// in drawing order but lower (z 0), so only the drawing order puts it on top.
TEST(FloorContainerPictures, WhatIsDrawnAfterAFloorInTopViewLiesOverItAsWithoutTheContainer) {
  bool& grouped = mxt::MXT2008Project::UseGroupedFloorRendering();
  const bool groupedBefore = grouped;
  grouped = true;
  for (const bool inContainer : {false, true}) {
    SCOPED_TRACE(inContainer ? "the floor's container" : "a scene without one");
    auto model = mxt::test::TakeoffModel();
    auto edo = mxt::test::MakeEDO(mxt::test::AddElement(*model, 1, 0, 1, "Q1"));
    edo->SetDisplayStyle(std::make_shared<TDepthRedStyle>());
    TGLScene bare;
    TMXTSceneService service;
    TGLScene& scene = inContainer ? service.GetScene() : bare;
    TDepthPlanSquare element;
    if (inContainer) {
      element.SetEDO(edo.get());
      element.RefreshFromEDO();
      service.AddSceneObject(&element);
    } else {
      scene.Objects().AddChild(std::make_unique<TDepthFlatSquare>(20, 100, 1, 0, 0));
    }
    scene.Objects().AddChild(std::make_unique<TDepthFlatSquare>(8, 0, 0, 1, 0));
    auto* camera = scene.Objects().AddChild(std::make_unique<TGLCamera>());
    camera->CameraStyle = TGLCameraStyle::Orthogonal;
    camera->SceneScale = 2;
    camera->DepthOfView = 100000;
    camera->SetPosition({0, 0, 1000});
    camera->SetDirection({0, 0, -1});
    camera->SetUp({0, 1, 0});
    view::TMXTViewRenderFlags flags;
    flags.TopView = true;

    TGLSceneViewWidget view;
    view.SetScene(&scene, camera);
    view.Buffer().CustomData = &flags;
    view.setFixedSize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NE(view.GLWidget(), nullptr);
    QImage image = view.GLWidget()->grabFramebuffer();
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/floor_container_depth_" +
                 (inContainer ? "container" : "bare") + ".png");
    image = image.convertToFormat(QImage::Format_RGB32);

    const QColor middle = DepthPixel(image, view, 0, 0, 0);
    EXPECT_GT(middle.green(), 200) << middle.name().toStdString();
    EXPECT_LT(middle.red(), 40) << middle.name().toStdString();
    const QColor plan = DepthPixel(image, view, 15, 15, 100);
    EXPECT_GT(plan.red(), 100) << "the plan square is drawn " << plan.name().toStdString();
    EXPECT_LT(plan.green(), 40) << plan.name().toStdString();
  }
  grouped = groupedBefore;
}

}  // namespace
}  // namespace view::gui
