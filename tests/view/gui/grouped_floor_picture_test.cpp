// Grouped floor rendering in pictures: a slab face on a floor that stands for two standard
// floors is drawn on both, seen from the side, and nothing shows above the second.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/record.h"
#include "engine/table.h"
#include "model/core/stub_display_style.h"
#include "model/core/takeoff_fixture.h"
#include "projects/takeoff_project.h"
#include "view/element/edo_group.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/scene_service.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"
#include "view/scene/scene_buffer.h"

namespace view::gui {
namespace {

using namespace view::scene;

class TRedStyle : public mxt::test::TStubDisplayStyle {
 public:
  TRedStyle() { Solid = 0x0000FF; }
  std::uint8_t GetTransparent() const override { return 100; }
};

// An upright face 40 wide and 40 high facing -y, as a slab's edge is seen from the side.
class TUprightFace : public TMXTElementDrawObj3D {
 public:
  void DrawCapturePart(TGLRenderContext& ctx, int part) override {
    if (part != 0) return;
    auto& c = *ctx.Canvas;
    c.Begin(view::gl::TGLPrimitive::Quads);
    c.Normal(0, -1, 0);
    c.Vertex(-20, 0, 0);
    c.Vertex(20, 0, 0);
    c.Vertex(20, 0, 40);
    c.Vertex(-20, 0, 40);
    c.End();
  }
};

QColor GroupedPixel(const QImage& image, const std::array<double, 3>& window) {
  return image.pixelColor(static_cast<int>(std::floor(window[0])),
                          static_cast<int>(std::floor(window[1])));
}

TEST(GroupedFloorPictures, AStandardFloorRepeatLightsTheStoreyAbove) {
  mxt::MXT2008Project::UseGroupedFloorRendering() = true;
  auto model = mxt::test::TakeoffModel();
  auto floor = model->FindTable("Business", "Floor")->ByID(2);
  floor->SetAsInteger("StdFloorCount", 2);
  floor->SetAsFloat("Height", 0.1);  // 100 mm apart, to fit the picture
  auto edo = mxt::test::MakeEDO(mxt::test::AddElement(*model, 1, 0, 2, "B1"));
  edo->FTypeID = 19;
  edo->SetDisplayStyle(std::make_shared<TRedStyle>());

  TMXTSceneService service;
  auto* camera = service.GetScene().Objects().AddChild(std::make_unique<TGLCamera>());
  camera->CameraStyle = TGLCameraStyle::Orthogonal;
  camera->SceneScale = 1;
  camera->DepthOfView = 100000;
  camera->SetPosition({0, -1000, 80});
  camera->SetDirection({0, 1, 0});
  camera->SetUp({0, 0, 1});
  TUprightFace face;
  face.SetEDO(edo.get());
  face.RefreshFromEDO();
  service.AddSceneObject(&face);

  TGLSceneViewWidget view;
  view.SetScene(&service.GetScene(), camera);
  view.setFixedSize(320, 240);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_NE(view.GLWidget(), nullptr);
  QImage image = view.GLWidget()->grabFramebuffer();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/grouped_floors.png");
  image = image.convertToFormat(QImage::Format_RGB32);
  auto at = [&](double x, double z) { return view.Buffer().WorldToScreen({x, 0, z}); };

  ASSERT_EQ(service.ElementContainer().GroupCount(), 1);
  // Shaded for a face turned to the side: 0.7 of the style's red.
  for (double z : {20.0, 120.0}) {
    const QColor c = GroupedPixel(image, at(0, z));
    EXPECT_NEAR(c.red(), 178, 3) << "storey at " << z << " " << c.name().toStdString();
    EXPECT_LE(c.green() + c.blue(), 4) << z;
  }
  for (double z : {70.0, 220.0}) {
    const QColor c = GroupedPixel(image, at(0, z));
    EXPECT_LE(c.red() + c.green() + c.blue(), 4) << "nothing between or above: " << z;
  }

  // Solids drawn as they change make no display list; from lists, the picture is the same.
  const bool immediate = mxt::MXT2008Project::ImmediateDrawing();
  mxt::MXT2008Project::ImmediateDrawing() = true;
  face.MarkChanged();
  image = view.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(service.ElementContainer().Group(0).ListId(), 0u);
  mxt::MXT2008Project::ImmediateDrawing() = false;
  face.MarkChanged();
  image = view.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  EXPECT_NE(service.ElementContainer().Group(0).ListId(), 0u);
  EXPECT_NEAR(GroupedPixel(image, at(0, 120)).red(), 178, 3);
  image = view.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  EXPECT_NEAR(GroupedPixel(image, at(0, 120)).red(), 178, 3) << "called from the list";
  mxt::MXT2008Project::ImmediateDrawing() = immediate;
}

}  // namespace
}  // namespace view::gui
