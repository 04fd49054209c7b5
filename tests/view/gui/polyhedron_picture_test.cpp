// A wall and a slab drawn by their polyhedron objects in the OpenGL host, read back: lit
// faces in their style's hue in top view, edges in the exact border colour in frame mode,
// the standard floors repeated upwards in a side view, and immediate drawing without lists.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "model/core/stub_display_style.h"
#include "projects/takeoff_project.h"
#include "view/element/polyhedron_test_fixture.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"
#include "view/scene/scene_buffer.h"

namespace view::test {
namespace {

using namespace view::scene;
using view::gui::TGLSceneViewWidget;

constexpr int kPolyPictureW = 320, kPolyPictureH = 240;
// Windows colours (red in the low byte).
constexpr std::int32_t kWallSolid = 0x3060C0;   // red 192, green 96, blue 48
constexpr std::int32_t kWallBorder = 0x40C0FF;  // red 255, green 192, blue 64
constexpr std::int32_t kSlabSolid = 0x30C060;   // red 96, green 192, blue 48
constexpr std::int32_t kSlabBorder = 0xFFFFFF;

class PolyhedronPictures : public TPolyhedronFixture {
 protected:
  void SetUp() override {
    TPolyhedronFixture::SetUp();
    // A comparison draws through display lists.
    mxt::MXT2008Project::ImmediateDrawing() = false;
    camera = scene.Objects().AddChild(std::make_unique<TGLCamera>());
    camera->CameraStyle = TGLCameraStyle::Orthogonal;
    camera->DepthOfView = 100000;
    auto* light = scene.Objects().AddChild(std::make_unique<TGLLightSource>());
    light->SetPosition({1500, -8000, 20000});

    TSolidEDO& wallEDO = Element(0, BoxSolid(0, 0, 0, 3000, 300, 3000));
    TSolidEDO& slabEDO = Element(19, BoxSolid(0, 300, 2800, 3000, 3000, 3000), true, kStdFloor);
    for (auto [edo, solid, border] :
         {std::tuple{&wallEDO, kWallSolid, kWallBorder}, {&slabEDO, kSlabSolid, kSlabBorder}}) {
      auto style = std::make_shared<mxt::test::TStubDisplayStyle>();
      style->Solid = solid;
      style->Border = border;
      edo->SetDisplayStyle(style);
    }
    wall = scene.Objects().AddChild(Object(wallEDO));
    slab = scene.Objects().AddChild(Object(slabEDO));
  }
  void TearDown() override {
    mxt::MXT2008Project::ImmediateDrawing() = FImmediateBefore;
    scene.Objects().DeleteChildren();
  }

  void LookDown() {
    camera->SceneScale = 0.06;
    camera->SetPosition({1500, 1500, 20000});
    camera->SetDirection({0, 0, -1});
    camera->SetUp({0, 1, 0});
    Flags.TopView = true;
  }
  void LookFromTheFront() {
    camera->SceneScale = 0.025;
    camera->SetPosition({1500, -20000, 4500});
    camera->SetDirection({0, 1, 0});
    camera->SetUp({0, 0, 1});
    Flags.TopView = false;
  }

  QImage Picture(TGLSceneViewWidget& host, const char* name) {
    QImage image = host.GLWidget()->grabFramebuffer();
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/" + name + ".png");
    return image.convertToFormat(QImage::Format_RGB32);
  }
  static QColor At(const QImage& image, TGLSceneViewWidget& host, double x, double y, double z) {
    const auto w = host.Buffer().WorldToScreen({x, y, z});
    return image.pixelColor(static_cast<int>(std::floor(w[0])), static_cast<int>(std::floor(w[1])));
  }
  static bool Black(const QColor& c) { return c.red() + c.green() + c.blue() <= 6; }

  const bool FImmediateBefore = mxt::MXT2008Project::ImmediateDrawing();
  TGLScene scene;
  TGLCamera* camera = nullptr;
  TMXTEDOPolyhedronObj3D* wall = nullptr;
  TMXTEDOPolyhedronObj3D* slab = nullptr;
};

TEST_F(PolyhedronPictures, TopViewFrameModeAndStandardFloorsReadBack) {
  TGLSceneViewWidget host;
  host.SetScene(&scene, camera);
  host.Buffer().CustomData = &Flags;
  host.setFixedSize(kPolyPictureW, kPolyPictureH);
  LookDown();
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  ASSERT_NE(host.GLWidget(), nullptr);

  // Top view, solid: each element in its style's hue, scaled by the light.
  QImage image = Picture(host, "polyhedron_top");
  const QColor wallSeen = At(image, host, 1500, 150, 3000);
  const QColor slabSeen = At(image, host, 1500, 1600, 3000);
  ASSERT_GT(wallSeen.green(), 10) << wallSeen.name().toStdString();
  ASSERT_GT(slabSeen.red(), 10) << slabSeen.name().toStdString();
  EXPECT_NEAR(double(wallSeen.red()) / wallSeen.green(), 2.0, 0.15)
      << wallSeen.name().toStdString();
  EXPECT_NEAR(double(wallSeen.blue()) / wallSeen.green(), 0.5, 0.1)
      << wallSeen.name().toStdString();
  EXPECT_NEAR(double(slabSeen.green()) / slabSeen.red(), 2.0, 0.15)
      << slabSeen.name().toStdString();
  EXPECT_NEAR(double(slabSeen.blue()) / slabSeen.red(), 0.5, 0.1) << slabSeen.name().toStdString();

  // Frame mode, lighting off: the wall's inside is background, its edge its border colour.
  wall->SetFrameMode(true);
  slab->SetFrameMode(true);
  image = Picture(host, "polyhedron_frame");
  EXPECT_TRUE(Black(At(image, host, 1500, 150, 3000)))
      << At(image, host, 1500, 150, 3000).name().toStdString();
  const auto edge = host.Buffer().WorldToScreen({1500, 0, 3000});
  bool edgeFound = false;
  for (int dy = -2; dy <= 2 && !edgeFound; ++dy) {
    const QColor c = image.pixelColor(static_cast<int>(edge[0]), static_cast<int>(edge[1]) + dy);
    edgeFound = std::abs(c.red() - 255) <= 2 && std::abs(c.green() - 192) <= 2 &&
                std::abs(c.blue() - 64) <= 2;
  }
  EXPECT_TRUE(edgeFound) << "a pixel of the wall's edge in its border colour";

  // Solid from the front: the slab's standard floors light the storeys above.
  wall->SetFrameMode(false);
  slab->SetFrameMode(false);
  LookFromTheFront();
  image = Picture(host, "polyhedron_side");
  EXPECT_FALSE(Black(At(image, host, 1500, 300, 1500))) << "the wall";
  EXPECT_FALSE(Black(At(image, host, 1500, 300, 5900))) << "the second storey's slab";
  EXPECT_FALSE(Black(At(image, host, 1500, 300, 8900))) << "the third storey's slab";
  EXPECT_TRUE(Black(At(image, host, 1500, 300, 4500))) << "nothing between them";
  EXPECT_TRUE(slab->HasBodyList());

  // Drawn immediately, the solids go to the screen without a list.
  mxt::MXT2008Project::ImmediateDrawing() = true;
  slab->StructureChanged();
  image = Picture(host, "polyhedron_immediate");
  EXPECT_FALSE(slab->HasBodyList());
  EXPECT_FALSE(Black(At(image, host, 1500, 300, 5900)));
}

}  // namespace
}  // namespace view::test
