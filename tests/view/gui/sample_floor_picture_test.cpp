// One storey of the generated sample's side A, opened as a comparison opens it, put into a
// view's scene through the scene service and drawn in the OpenGL host: read back in top
// view, in frame mode and from the side.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "compare/sample_comparison.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/scene_object_factory.h"
#include "model/elements/draw_operations.h"
#include "projects/takeoff_project.h"
#include "view/element/display_style_service.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/element/scene_service.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"
#include "view/scene/scene_buffer.h"

namespace view::gui::sample_floor {
namespace {

using namespace view::scene;

constexpr int kFloorPictureW = 640, kFloorPictureH = 480;

// An element of the storey shown in the scene, with its model box.
struct TShownElement {
  mxt::TMXTElementDrawObj* EDO = nullptr;
  mxt::TMXTBox3d Box;
};

class SampleFloorPictures : public vpq::test::TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    FImmediateBefore = mxt::MXT2008Project::ImmediateDrawing();
    FGroupedBefore = mxt::MXT2008Project::UseGroupedFloorRendering();
    view::InstallDisplayStyles();
    view::InstallElementSceneObjects();
  }
  void TearDown() override {
    // Opening the comparison set both for the drawing that follows.
    mxt::MXT2008Project::ImmediateDrawing() = FImmediateBefore;
    mxt::MXT2008Project::UseGroupedFloorRendering() = FGroupedBefore;
    mxt::MXTSceneObjects::ClearMakers();
    mxt::MXT2008Project::SetDisplayStyleServiceMaker(nullptr);
    TSampleComparison::TearDown();
  }

  // A storey of the sample's side A (the first Floor row that answers which), its elements
  // added as a view adds a floor's: through the element operations into the scene service.
  void ShowStorey(TMXTSceneService& service,
                  const std::function<bool(const zeb::IZEBRecord&)>& which) {
    const std::string file = Box / "S.KVT";
    std::filesystem::copy_file(
        mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", file);
    Project = Open(file);
    auto* side = static_cast<mxt::TMXT2008Project*>(Project->GetProjectA());
    ASSERT_NE(side, nullptr);
    auto floors = side->GetModel()->FindTable("Business", "Floor");
    for (int i = 0; i < floors->Count() && !Floor; ++i)
      if (which(*floors->Item(i))) Floor = floors->Item(i);
    ASSERT_TRUE(Floor) << "no such storey in the sample";
    mxt::TMXTEDOContainer* container = side->GetEDOContainer();
    ASSERT_NE(container, nullptr);
    auto it = container->CreateIteratorAll();
    std::vector<mxt::TMXTElementDrawObj*> storey;
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && it->Current()->GetFloorID() == Floor->ID())
        storey.push_back(it->Current());
    for (mxt::TMXTElementDrawObj* edo : storey)
      mxt::TMXTEDODrawOperator::AddToScene(&service, edo, container->GetDisplayStyleService().get(),
                                           true);
    for (mxt::TMXTElementDrawObj* edo : storey) {
      auto* object = dynamic_cast<TMXTElementDrawObj3D*>(edo->GetSceneObjectIfAny());
      if (!object || !object->Parent() || !object->GetVisible()) continue;
      Shown.push_back({edo, edo->GetBox()});
      Extent = Shown.size() == 1 ? Shown.back().Box : Union(Extent, Shown.back().Box);
    }
    Camera = service.GetScene().Objects().AddChild(std::make_unique<TGLCamera>());
    Camera->CameraStyle = TGLCameraStyle::Orthogonal;
    Camera->DepthOfView = 1000000;
    Light = service.GetScene().Objects().AddChild(std::make_unique<TGLLightSource>());
    // Dimmed, so that no lit channel saturates and shifts the hue.
    Light->Diffuse = {0.6F, 0.6F, 0.6F, 1};
  }

  static mxt::TMXTBox3d Union(const mxt::TMXTBox3d& a, const mxt::TMXTBox3d& b) {
    return {std::min(a.MinX, b.MinX), std::min(a.MinY, b.MinY), std::min(a.MinZ, b.MinZ),
            std::max(a.MaxX, b.MaxX), std::max(a.MaxY, b.MaxY), std::max(a.MaxZ, b.MaxZ)};
  }
  // Whether the plan point lies in the box widened by margin.
  static bool InPlan(const mxt::TMXTBox3d& box, double x, double y, double margin) {
    return x > box.MinX - margin && x < box.MaxX + margin && y > box.MinY - margin &&
           y < box.MaxY + margin;
  }

  // How high the top view draws an element's upward faces: lifted by its draw rank, so that
  // of two tops at one height the element ranked higher shows.
  static double DrawnTop(const TShownElement& e) {
    return e.Box.MaxZ + 4 * GetDrawRank(*e.EDO, nullptr);
  }
  // A point inside an element of the type that the top view shows from above: every other
  // element whose plan box (widened for its edge lines) holds the point is drawn lower. With
  // bare, no other element may hold the point at all (frame mode hides no line behind a face).
  struct TSeenPoint {
    const TShownElement* Element = nullptr;
    double X = 0, Y = 0;
  };
  std::optional<TSeenPoint> SeenFromAbove(std::int32_t type, bool bare) const {
    constexpr double kEdgeMargin = 80;
    constexpr int kSteps = 16;
    for (const TShownElement& e : Shown) {
      if (e.EDO->GetElementTypeID() != type) continue;
      for (int i = 1; i < kSteps; ++i)
        for (int j = 1; j < kSteps; ++j) {
          const double x = e.Box.MinX + (e.Box.MaxX - e.Box.MinX) * i / kSteps;
          const double y = e.Box.MinY + (e.Box.MaxY - e.Box.MinY) * j / kSteps;
          if (!InPlan(e.Box, x, y, -kEdgeMargin)) continue;
          const bool covered = std::any_of(Shown.begin(), Shown.end(), [&](const auto& other) {
            if (&other == &e || !InPlan(other.Box, x, y, kEdgeMargin)) return false;
            return bare || DrawnTop(other) >= DrawnTop(e);
          });
          if (!covered) return TSeenPoint{&e, x, y};
        }
    }
    return std::nullopt;
  }

  void LookDown(TGLSceneViewWidget& host) {
    Camera->SetPosition(
        {(Extent.MinX + Extent.MaxX) / 2, (Extent.MinY + Extent.MaxY) / 2, Extent.MaxZ + 10000});
    Camera->SetDirection({0, 0, -1});
    Camera->SetUp({0, 1, 0});
    Camera->SceneScale = 0.9 * std::min(kFloorPictureW / (Extent.MaxX - Extent.MinX),
                                        kFloorPictureH / (Extent.MaxY - Extent.MinY));
    Light->SetPosition({Extent.MinX, Extent.MinY, Extent.MaxZ + 20000});
    Flags.TopView = true;
    host.update();
  }
  // From behind (looking along -y): the storey at the bottom of the picture, room for two
  // more above it.
  void LookFromBehind(TGLSceneViewWidget& host) {
    const double bottom = Bottom(), top = bottom + 3 * StoreyHeight();
    Camera->SetPosition({(Extent.MinX + Extent.MaxX) / 2, Extent.MaxY + 50000, (bottom + top) / 2});
    Camera->SetDirection({0, -1, 0});
    Camera->SetUp({0, 0, 1});
    Camera->SceneScale = 0.9 * std::min(kFloorPictureW / (Extent.MaxX - Extent.MinX),
                                        kFloorPictureH / (top - bottom));
    Light->SetPosition({Extent.MinX, Extent.MaxY + 50000, top + 20000});
    Flags.TopView = false;
    host.update();
  }
  double Bottom() const { return Floor->GetAsFloat("StructuralElevation") * 1000; }
  double StoreyHeight() const { return Floor->GetAsFloat("Height") * 1000; }

  // Seen from behind at plan x and height z: the storey's copies lit at z and one, two ...
  // storey heights above it as the floor row counts them, nothing at the next. No element of
  // the storey reaches that high near x, so what lights above the storey is its repeat.
  void ExpectRepeatedAt(TGLSceneViewWidget& host, double x, double z, const char* name) {
    constexpr double kNear = 80;
    double highest = Bottom();
    for (const TShownElement& e : Shown)
      if (x > e.Box.MinX - kNear && x < e.Box.MaxX + kNear) highest = std::max(highest, e.Box.MaxZ);
    ASSERT_LT(highest, z + StoreyHeight()) << "an element of the storey reaches the one above";
    const QImage image = Picture(host, name);
    const int count = Floor->GetAsInteger("StdFloorCount");
    for (int copy = 0; copy <= count; ++copy) {
      const QColor seen = At(image, host, x, Extent.MaxY, z + copy * StoreyHeight());
      EXPECT_EQ(Background(seen), copy == count)
          << "copy " << copy << " of " << count << ": " << seen.name().toStdString();
    }
  }

  void Show(TGLSceneViewWidget& host, TMXTSceneService& service) {
    host.SetScene(&service.GetScene(), Camera);
    host.Buffer().CustomData = &Flags;
    host.setFixedSize(kFloorPictureW, kFloorPictureH);
    LookDown(host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_NE(host.GLWidget(), nullptr);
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
  static bool Background(const QColor& c) { return c.red() + c.green() + c.blue() <= 6; }
  // The seen colour has the hue of the Windows colour (red in the low byte): each channel's
  // share of the brightest within a small tolerance, as a light scales all three alike.
  static void ExpectHue(const QColor& seen, std::int32_t colour, const char* what) {
    const double expected[] = {double(colour & 0xFF), double((colour >> 8) & 0xFF),
                               double((colour >> 16) & 0xFF)};
    const double got[] = {double(seen.red()), double(seen.green()), double(seen.blue())};
    const double expectedMax = std::max({expected[0], expected[1], expected[2], 1.0});
    const double gotMax = std::max({got[0], got[1], got[2]});
    ASSERT_GT(gotMax, 20) << what << " is lit: " << seen.name().toStdString();
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[k] / gotMax, expected[k] / expectedMax, 0.03)
          << what << " channel " << k << ": seen " << seen.name().toStdString() << ", style "
          << std::hex << colour;
  }

  std::shared_ptr<vpq::TVPQProject> Project;
  std::shared_ptr<zeb::IZEBRecord> Floor;
  std::vector<TShownElement> Shown;
  mxt::TMXTBox3d Extent;
  TGLCamera* Camera = nullptr;
  TGLLightSource* Light = nullptr;
  view::TMXTViewRenderFlags Flags;
  bool FImmediateBefore = false, FGroupedBefore = false;
};

// The standard storey, counted twice: its low wall at the back, which nothing covers in plan,
// in its style's hue from above; in frame mode its inside empty and its edge in its border
// colour, lighting off; from behind, the wall again one storey up and not a third time.
TEST_F(SampleFloorPictures, TheStandardStoreysWallFromAboveInFrameModeAndRepeated) {
  TMXTSceneService service;
  ShowStorey(service, [](const zeb::IZEBRecord& f) { return f.GetAsInteger("StdFloorCount") > 1; });
  const auto wall = SeenFromAbove(0, true);
  ASSERT_TRUE(wall) << "a wall of the storey that no other element holds in plan";
  const mxt::TMXTBox3d& box = wall->Element->Box;
  ASSERT_GT(box.MaxX - box.MinX, box.MaxY - box.MinY) << "the wall runs along x";
  TGLSceneViewWidget host;
  Show(host, service);

  QImage image = Picture(host, "sample_storey_top");
  ExpectHue(At(image, host, wall->X, wall->Y, box.MaxZ),
            wall->Element->EDO->GetDisplayStyle()->GetSolidColor(), "the wall");

  // Frame mode, seen from above in the 3D view.
  service.SetFrameMode(true);
  Flags.TopView = false;
  image = Picture(host, "sample_storey_frame");
  EXPECT_TRUE(Background(At(image, host, wall->X, wall->Y, box.MaxZ)))
      << At(image, host, wall->X, wall->Y, box.MaxZ).name().toStdString();
  const std::int32_t border = wall->Element->EDO->GetDisplayStyle()->GetBorderColor();
  const auto edge = host.Buffer().WorldToScreen({wall->X, box.MinY, box.MaxZ});
  bool edgeFound = false;
  for (int dy = -2; dy <= 2 && !edgeFound; ++dy) {
    const QColor c = image.pixelColor(static_cast<int>(edge[0]), static_cast<int>(edge[1]) + dy);
    edgeFound = std::abs(c.red() - (border & 0xFF)) <= 2 &&
                std::abs(c.green() - ((border >> 8) & 0xFF)) <= 2 &&
                std::abs(c.blue() - ((border >> 16) & 0xFF)) <= 2;
  }
  EXPECT_TRUE(edgeFound) << "a pixel of the wall's edge in its border colour " << std::hex
                         << border;

  service.SetFrameMode(false);
  LookFromBehind(host);
  ExpectRepeatedAt(host, wall->X, (box.MinZ + box.MaxZ) / 2, "sample_storey_side");
  Project->Close();
}

// The ground storey: a slab's top, which no element above it covers, in its style's hue; from
// behind, nothing repeated above the storey.
TEST_F(SampleFloorPictures, TheGroundStoreysSlabFromAboveAndNotRepeated) {
  TMXTSceneService service;
  ShowStorey(service, [](const zeb::IZEBRecord& f) { return f.GetAsBoolean("FirstFloorFlag"); });
  ASSERT_EQ(Floor->GetAsInteger("StdFloorCount"), 1);
  const auto slab = SeenFromAbove(19, false);
  ASSERT_TRUE(slab) << "a slab of the storey that nothing above it covers";
  TGLSceneViewWidget host;
  Show(host, service);

  const QImage image = Picture(host, "sample_ground_top");
  ExpectHue(At(image, host, slab->X, slab->Y, slab->Element->Box.MaxZ),
            slab->Element->EDO->GetDisplayStyle()->GetSolidColor(), "the slab");

  LookFromBehind(host);
  ExpectRepeatedAt(host, slab->X, (slab->Element->Box.MinZ + slab->Element->Box.MaxZ) / 2,
                   "sample_ground_side");
  Project->Close();
}

}  // namespace
}  // namespace view::gui::sample_floor
