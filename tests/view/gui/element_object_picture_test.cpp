// The element objects' colours in pictures: squares drawn with the material an element 3D
// object takes from its element, read back where the view's world-to-window conversion puts
// them, on black.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "model/core/project_model_state.h"
#include "model/core/stub_display_style.h"
#include "model/core/takeoff_fixture.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"
#include "view/gui/view_wiring.h"
#include "view/scene/scene_buffer.h"

namespace view::gui {
namespace {

using namespace view::scene;

// At a scene scale of 1 a unit is a pixel, so the view spans -160 to 160 across and -120 to 120
// upwards, with room for the squares and black between them.
constexpr int kPictureW = 320, kPictureH = 240;

class TPictureState : public mxt::IMXTProjectModelState {
 public:
  std::int32_t GetCurElementTypeID() const override { return 0; }  // walls are current
  std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return nullptr; }
  mxt::TMXTOffsetSetting GetOffsetSetting() const override { return {}; }
  std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
};

class TPictureStyle : public mxt::test::TStubDisplayStyle {
 public:
  // Solid belongs to the base class, so it can only be assigned in the body. Its low byte is red:
  // 0x0000FF is red and 0x00FFFF yellow. Opacity is in per cent, 100 being opaque.
  TPictureStyle(std::int32_t solid, std::uint8_t opacity) : Opacity(opacity) { Solid = solid; }
  std::uint8_t GetTransparent() const override { return Opacity; }
  std::uint8_t Opacity;
};

// An element object that draws a square where its geometry would be.
class TSquareObject : public TMXTElementDrawObj3D {
 public:
  TSquareObject(double x, double y) : FX(x), FY(y) {}
  // Sets no colour of its own, so whatever shows in the square comes from the material applied
  // around this call.
  void BuildList(TGLRenderContext& ctx) override {
    auto& c = *ctx.Canvas;
    c.Begin(view::gl::TGLPrimitive::Quads);
    c.Vertex(FX, FY);
    c.Vertex(FX + 40, FY);
    c.Vertex(FX + 40, FY + 40);
    c.Vertex(FX, FY + 40);
    c.End();
  }

 private:
  double FX, FY;
};

QColor PictureAt(const QImage& image, const std::array<double, 3>& window) {
  // Rounding down picks the pixel that contains the point; rounding to the nearest could step into
  // the neighbour at an edge.
  return image.pixelColor(static_cast<int>(std::floor(window[0])),
                          static_cast<int>(std::floor(window[1])));
}

bool Close(const QColor& c, int r, int g, int b) {
  // Three steps of slack in each channel absorb rounding in blending and in the framebuffer, yet
  // stay far below the differences between the colours compared.
  return std::abs(c.red() - r) <= 3 && std::abs(c.green() - g) <= 3 && std::abs(c.blue() - b) <= 3;
}

TEST(ElementObjectPictures, SelectionAndOpacityShowInTheColoursDrawn) {
  auto model = mxt::test::TakeoffModel();
  auto state = std::make_shared<TPictureState>();
  // The scene objects are given plain pointers to these elements. Holding each by unique_ptr keeps
  // its address fixed while the vector grows.
  std::vector<std::unique_ptr<mxt::test::TTestEDO>> edos;
  auto element = [&](int id, int type, std::int32_t solid, std::uint8_t opacity) {
    edos.push_back(mxt::test::MakeEDO(mxt::test::AddElement(*model, id, 0, 1, "E")));
    edos.back()->FTypeID = type;
    edos.back()->SetDisplayStyle(std::make_shared<TPictureStyle>(solid, opacity));
    return edos.back().get();
  };
  TGLScene scene;
  // The scene owns the camera and the squares; the pointers returned by AddChild are valid only as
  // long as the scene keeps them.
  auto* camera = scene.Objects().AddChild(std::make_unique<TGLCamera>());
  camera->CameraStyle = TGLCameraStyle::Orthogonal;
  camera->SceneScale = 1;
  camera->DepthOfView = 100000;
  // Looking straight down with y up, scene x runs right and scene y runs up in the picture.
  camera->SetPosition({0, 0, 1000});
  camera->SetDirection({0, 0, -1});
  camera->SetUp({0, 1, 0});
  auto place = [&](mxt::TMXTElementDrawObj* edo, double x, double y) {
    auto* object = scene.Objects().AddChild(std::make_unique<TSquareObject>(x, y));
    object->SetModelState(state);
    object->SetEDO(edo);
    // Comes after the state and the element are set, and after the element got its type and style,
    // since the material is taken from them.
    object->RefreshFromEDO();
    return object;
  };
  // A selected wall finish, a wall at 40 per cent of pure green, an opaque red slab.
  auto* finish = place(element(1, 36, 0x00FFFF, 100), -120, -20);
  finish->SetSelected(true);
  place(element(2, 0, 0x00FF00, 40), -20, -20);
  auto* slab = place(element(3, 19, 0x0000FF, 100), 80, -20);

  TGLSceneViewWidget view;
  view.SetScene(&scene, camera);
  view.setFixedSize(kPictureW, kPictureH);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_NE(view.GLWidget(), nullptr);
  // grabFramebuffer renders a frame itself, so no event loop has to run between a change and its
  // picture.
  QImage image = view.GLWidget()->grabFramebuffer();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/element_objects.png");
  // RGB32 carries no alpha, so the comparison sees only the colour channels, even under the 40 per
  // cent square.
  image = image.convertToFormat(QImage::Format_RGB32);
  auto at = [&](double x, double y) { return view.Buffer().WorldToScreen({x, y, 0}); };

  // Each square is 40 wide and starts at y -20, so its middle is 20 to the right of its x, at y 0:
  // -120 gives -100.
  const QColor selected = PictureAt(image, at(-100, 0));
  EXPECT_TRUE(Close(selected, 181, 218, 255)) << selected.name().toStdString();
  const QColor seeThrough = PictureAt(image, at(0, 0));
  // 0.4 x 255 = 102 in the green channel; the black background adds nothing.
  EXPECT_TRUE(Close(seeThrough, 0, 102, 0))
      << "0.4 of green over black, " << seeThrough.name().toStdString();
  const QColor red = PictureAt(image, at(100, 0));
  EXPECT_TRUE(Close(red, 255, 0, 0)) << red.name().toStdString();
  EXPECT_TRUE(Close(PictureAt(image, at(0, 60)), 0, 0, 0)) << "nothing drawn above";

  // Selecting repaints in the highlight.
  slab->SetSelected(true);
  image = view.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  // The slab's highlight is 0, 128, 255 while the selected finish shows the paler 181, 218, 255,
  // so the two expectations cannot share one constant.
  EXPECT_TRUE(Close(PictureAt(image, at(100, 0)), 0, 128, 255)) << "selected slab";
  // Destroys the elements while the scene and its objects still exist. Left to the end of the
  // scope, the scene would go first, as it was declared later.
  edos.clear();
}

// A square with its picture laid over it once, lower left to upper right.
class TTexturedSquare : public TMXTElementDrawObj3D {
 public:
  TTexturedSquare(double x, double y) : FX(x), FY(y) {}
  void BuildList(TGLRenderContext& ctx) override {
    auto& c = *ctx.Canvas;
    c.Begin(view::gl::TGLPrimitive::Quads);
    // A texture coordinate applies to the vertices after it, so each one must precede its corner.
    c.TexCoord(0, 0);
    c.Vertex(FX, FY);
    c.TexCoord(1, 0);
    c.Vertex(FX + 40, FY);
    c.TexCoord(1, 1);
    c.Vertex(FX + 40, FY + 40);
    c.TexCoord(0, 1);
    c.Vertex(FX, FY + 40);
    c.End();
  }

 private:
  double FX, FY;
};

// A 2 x 2 picture file of 24 bits a pixel, rows from the bottom: blue, green; red, white.
std::string TwoByTwoBitmap() {
  // clang-format off
  const unsigned char bytes[] = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header: size 70, pixels at 54
      40, 0, 0, 0,  2, 0, 0, 0,  2, 0, 0, 0,           // info header: size, width, height
      1, 0,  24, 0,  0, 0, 0, 0,  16, 0, 0, 0,         // planes, bits, no compression, 16 bytes
      0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
      255, 0, 0,  0, 255, 0,  0, 0,                    // bottom row (BGR): blue, green, padding
      0, 0, 255,  255, 255, 255,  0, 0};               // top row: red, white, padding
  // clang-format on
  return {reinterpret_cast<const char*>(bytes), sizeof bytes};
}

TEST(ElementObjectPictures, AWallFinishShowsItsStoredPictureAndABrokenOneItsColour) {
  // The decoder is shared by the whole program, so the test installs it before the first frame and
  // takes it out at the end, leaving none for later tests.
  view::scene::SetImageDecoder(DecodeTextureImage);
  auto model = mxt::test::TakeoffModel();
  // Tables are added in the Design state; the model goes back to Ready before rows are written.
  // The picture table comes first because the link table refers to it.
  model->SetState(zeb::TZEBState::Design);
  auto db = model->Database(0);
  auto pictures = db->CreateTable("MaterialTexture")->Schema();
  mxt::test::Key(*pictures, "ID");
  mxt::test::Data(*pictures, "MaterialTexture", mxt::test::kBlob);
  auto links = db->CreateTable("ElementMaterialTexture")->Schema();
  mxt::test::Key(*links, "ID");
  mxt::test::Data(*links, "ElementID", mxt::test::kInt);
  mxt::test::Ref(*links, "MaterialTextureID", "MaterialTexture");
  model->SetState(zeb::TZEBState::Ready);
  auto picturesTable = model->FindTable("Business", "MaterialTexture");
  mxt::test::AddRow(*picturesTable,
                    {{"ID", 5}, {"MaterialTexture", base::Variant::FromBytes(TwoByTwoBitmap())}});
  // Begins with the bitmap signature but has no valid header after it, so it gets past a look at
  // the first two bytes and fails in decoding.
  mxt::test::AddRow(
      *picturesTable,
      {{"ID", 6}, {"MaterialTexture", base::Variant::FromBytes("BM but no picture")}});
  auto linksTable = model->FindTable("Business", "ElementMaterialTexture");
  // An element reaches its picture through this table: element 1 leads to picture 5, the good one,
  // and element 2 to picture 6, the broken one.
  mxt::test::AddRow(*linksTable, {{"ID", 1}, {"ElementID", 1}, {"MaterialTextureID", 5}});
  mxt::test::AddRow(*linksTable, {{"ID", 2}, {"ElementID", 2}, {"MaterialTextureID", 6}});

  auto state = std::make_shared<TPictureState>();
  std::vector<std::unique_ptr<mxt::test::TTestEDO>> edos;
  TGLScene scene;
  auto* camera = scene.Objects().AddChild(std::make_unique<TGLCamera>());
  camera->CameraStyle = TGLCameraStyle::Orthogonal;
  camera->SceneScale = 1;
  camera->DepthOfView = 100000;
  camera->SetPosition({0, 0, 1000});
  camera->SetDirection({0, 0, -1});
  camera->SetUp({0, 1, 0});
  auto finish = [&](int id, double x) {
    edos.push_back(mxt::test::MakeEDO(mxt::test::AddElement(*model, id, 0, 1, "Q")));
    edos.back()->FTypeID = 36;
    edos.back()->SetDisplayStyle(std::make_shared<TPictureStyle>(0x00FFFF, 100));  // yellow
    auto* object = scene.Objects().AddChild(std::make_unique<TTexturedSquare>(x, -20));
    object->SetModelState(state);
    object->SetEDO(edos.back().get());
    object->RefreshFromEDO();
    return object;
  };
  auto* textured = finish(1, -60);
  finish(2, 20);

  TGLSceneViewWidget view;
  view.SetScene(&scene, camera);
  view.setFixedSize(kPictureW, kPictureH);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_NE(view.GLWidget(), nullptr);
  QImage image = view.GLWidget()->grabFramebuffer();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/finish_texture.png");
  image = image.convertToFormat(QImage::Format_RGB32);
  // Captures the image by reference, so after a new grab is assigned to it the same lambda reads
  // the new picture.
  auto at = [&](double x, double y) {
    return PictureAt(image, view.Buffer().WorldToScreen({x, y, 0}));
  };
  // Sample points lie in the middle of the four 20 x 20 quarters, away from the seams: the square
  // starts at x -60, so the left quarters are read at -50 and the right ones at -30.
  struct TQuarter {
    double X, Y;
    int R, G, B;
  };
  // The picture replaces the finish's own colour, pixel for pixel, the right way up.
  for (const TQuarter& q : {TQuarter{-50, -10, 0, 0, 255}, TQuarter{-30, -10, 0, 255, 0},
                            TQuarter{-50, 10, 255, 0, 0}, TQuarter{-30, 10, 255, 255, 255}}) {
    const QColor seen = at(q.X, q.Y);
    EXPECT_TRUE(Close(seen, q.R, q.G, q.B))
        << q.X << "," << q.Y << " " << seen.name().toStdString();
  }
  // The second square runs from x 20 to 60. Its picture cannot be decoded, so the yellow of its
  // display style has to remain.
  const QColor broken = at(40, 0);
  EXPECT_TRUE(Close(broken, 255, 255, 0)) << "untextured " << broken.name().toStdString();

  // Selected, the finish shows the highlight instead of its picture.
  textured->SetSelected(true);
  image = view.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  // The same point showed the picture's blue before the selection.
  EXPECT_TRUE(Close(at(-50, -10), 181, 218, 255)) << at(-50, -10).name().toStdString();
  edos.clear();
  view::scene::SetImageDecoder(nullptr);
}

}  // namespace
}  // namespace view::gui
