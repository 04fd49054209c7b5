// Window-fixed objects, the axis arrows, the base object's box, and the layer's picking,
// conversions and update brackets, checked on recorded frames.

#include "view/scene/custom_scene_obj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene_test_util.h"
#include "view/scene/scene_buffer.h"

namespace view::scene {
namespace {

using test::AddTopCamera;
using test::RecordFrame;
using view::gl::TGLPrimitive;

// The window's centre is (200, 150), where a top camera aimed at the plan's origin shows that
// origin.
constexpr int kViewW = 400, kViewH = 300;

// A point at its own origin, drawn every frame.
std::unique_ptr<TGLDirectOpenGL> OriginMarker() {
  // The single vertex passes through the parents' transformations, so its recorded window position
  // tells where the object it hangs on has put its origin.
  auto marker = std::make_unique<TGLDirectOpenGL>();
  marker->OnRender = [](TGLRenderContext& ctx) {
    ctx.Canvas->Begin(TGLPrimitive::Points);
    ctx.Canvas->Vertex(0, 0, 0);
    ctx.Canvas->End();
  };
  return marker;
}

// One arrow cube in a top view at one pixel per unit. The scene's tree owns the camera and the
// cube, so both pointers are plain views and die with Scene.
struct TArrowScene {
  TGLScene Scene;
  TGLSceneBuffer Buffer;
  TGLCamera* Camera = nullptr;
  TScrrenDummyCube* Cube = nullptr;

  explicit TArrowScene(bool syc) {
    Camera = AddTopCamera(Scene, 0, 0, 1);
    // The buffer keeps the address of the sibling member, so a TArrowScene must stay where it was
    // built and not be copied or moved.
    Buffer.Scene = &Scene;
    Buffer.Camera = Camera;
    Buffer.Width = kViewW;
    Buffer.Height = kViewH;
    Cube = Scene.Objects().AddChild(std::make_unique<TScrrenDummyCube>());
    Cube->SetScreenX(55);
    // Window y runs down, so this puts the arrows' origin 55 pixels above the bottom edge, at y
    // 245.
    Cube->SetScreenY(kViewH - 55);
    Cube->SetSycWorldCoordinate(syc);
    Cube->AddChild(std::make_unique<TCoordinateArrowLine>())->SetArrowLength(50);
  }

  // The tip of the arrow in the colour (the apex of its cone), in window pixels.
  std::array<double, 2> Tip(float r, float g, float b) {
    // Records a new frame on every call, so a tip asked for after a camera move reflects that
    // move.
    const auto frame = RecordFrame(Buffer);
    for (std::size_t p = 0; p < frame.Rec.Primitives.size(); ++p) {
      // The cones are issued as triangle fans, which is how they are told from the other
      // primitives of the arrows.
      if (frame.Rec.Primitives[p].Issued != TGLPrimitive::TriangleFan) continue;
      for (const auto& v : frame.Window)
        if (v.Primitive == static_cast<int>(p)) {
          // Only a fan's first vertex is looked at, because that is the apex; the break then goes
          // on to the next fan. Colours are compared exactly, which works for components of 0 and
          // 1.
          if (v.Color[0] == r && v.Color[1] == g && v.Color[2] == b) return {v.X, v.Y};
          break;
        }
    }
    // A non-fatal failure, since the function must still return a value; the test goes on with (0,
    // 0) and its position checks fail as well.
    ADD_FAILURE() << "no arrow of that colour";
    return {0, 0};
  }
};

TEST(ScreenPosObjTest, SitsAtItsWindowPositionScaledByDPI) {
  // Positions are given at 96 DPI and scale with DPI / 96: at 120 DPI, y 30 becomes 30 * 1.25 =
  // 37.5. The corner (0, 0) stays put at both resolutions.
  struct TCase {
    int X, Y;
    double DPI, ExpectX, ExpectY;
  };
  const TCase cases[] = {
      {0, 0, 96, 0, 0},  // the upper left corner
      {0, 0, 120, 0, 0},
      {40, 30, 96, 40, 30},
      {40, 30, 120, 50, 37.5},  // 1.25 times further from the corner
  };
  for (const auto& c : cases) {
    TGLScene scene;
    TGLSceneBuffer buffer;
    buffer.Scene = &scene;
    // The camera looks far from the origin at a scale of 0.01, so a result that depended on the
    // view would miss the expected pixel by a wide margin.
    buffer.Camera = AddTopCamera(scene, 5000, -300, 0.01);
    buffer.Width = kViewW;
    buffer.Height = kViewH;
    buffer.DPI = c.DPI;
    auto* obj = scene.Objects().AddChild(std::make_unique<TScrrenDummyCube>());
    obj->SetScreenX(c.X);
    obj->SetScreenY(c.Y);
    obj->AddChild(OriginMarker());
    const auto frame = RecordFrame(buffer);
    // Exactly one vertex must be recorded before it is indexed: none would mean that the marker
    // was not drawn.
    ASSERT_EQ(frame.Window.size(), 1u);
    EXPECT_NEAR(frame.Window[0].X, c.ExpectX, 1e-6) << c.X << "," << c.Y << " at " << c.DPI;
    EXPECT_NEAR(frame.Window[0].Y, c.ExpectY, 1e-6) << c.X << "," << c.Y << " at " << c.DPI;
  }
}

TEST(ScreenPosObjTest, HiddenCubeStillShowsItsChildrenAndAVisibleOneDrawsItsEdges) {
  for (bool visible : {false, true}) {
    TArrowScene s(false);
    // The arrows are taken out first, so that the primitives counted below come from the marker
    // and the cube alone.
    s.Cube->DeleteChildren();
    s.Cube->AddChild(OriginMarker());
    s.Cube->SetCubeSize(20);
    // This flag governs the cube's own edges, which are issued as one Lines primitive, and leaves
    // its children alone.
    s.Cube->SetVisibleAtRunTime(visible);
    const auto frame = RecordFrame(s.Buffer);
    EXPECT_EQ(frame.Rec.PrimitiveCount[static_cast<int>(TGLPrimitive::Points)], 1);
    EXPECT_EQ(frame.Rec.PrimitiveCount[static_cast<int>(TGLPrimitive::Lines)], visible ? 1 : 0);
  }
}

TEST(CoordinateArrowTest, ArrowsKeepScreenOrientationUnlessTheyFollowTheWorld) {
  // Tips: X 50 px to the right of the origin at (55, h - 55), Y 50 px up, in a top view.
  for (bool syc : {false, true}) {
    // A new scene for each mode, so the quarter turn of the first pass does not carry over into
    // the second.
    TArrowScene s(syc);
    auto x = s.Tip(1, 0, 0), y = s.Tip(0, 1, 0);
    EXPECT_NEAR(x[0], 105, 1e-6);
    EXPECT_NEAR(x[1], kViewH - 55, 1e-6);
    EXPECT_NEAR(y[0], 55, 1e-6);
    EXPECT_NEAR(y[1], kViewH - 105, 1e-6);
    // A quarter turn of the view about the plan's z axis.
    s.Camera->MoveAroundTarget(0, 90);
    // The tips are read again after the turn. An arrow that ignores the world keeps its place, so
    // x stays at 105 and y at 195.
    x = s.Tip(1, 0, 0);
    y = s.Tip(0, 1, 0);
    if (!syc) {
      EXPECT_NEAR(x[0], 105, 1e-6);
      EXPECT_NEAR(y[1], kViewH - 105, 1e-6);
    } else {
      // The view's right is now the world's +y: world x points down the screen.
      EXPECT_NEAR(x[0], 55, 1e-6);
      // 245 + 50 = 295: the red arrow now hangs below the origin, while the green one has taken
      // its old place on the right.
      EXPECT_NEAR(x[1], kViewH - 5, 1e-6);
      EXPECT_NEAR(y[0], 105, 1e-6);
      EXPECT_NEAR(y[1], kViewH - 55, 1e-6);
    }
  }
}

// An empty box is written inverted, with low above high, which no real box can be. Code that
// merges or tests boxes can recognise it without a separate flag.
TEST(AdvancedSceneObjTest, BaseReportsAnEmptyBox) {
  TMXTAdvancedSceneObj obj;
  std::array<double, 3> low{}, high{};
  obj.GetLocalBox(low, high);
  EXPECT_EQ(low, (std::array<double, 3>{1, 1, 1}));
  EXPECT_EQ(high, (std::array<double, 3>{-1, -1, -1}));
  TPostRenderObject post;
  post.GetLocalBox(low, high);
  EXPECT_GT(low[2], high[2]);
}

// A flat square of side 2a at height z, in the colour.
class TSquareObj : public TGLCustomSceneObject {
 public:
  TSquareObj(double a, double z) : FA(a), FZ(z) {}
  // The corners run counter-clockwise seen from +z, so the front faces a camera that looks down.
  void BuildList(TGLRenderContext& ctx) override {
    ctx.Canvas->Begin(TGLPrimitive::Quads);
    ctx.Canvas->Vertex(-FA, -FA, FZ);
    ctx.Canvas->Vertex(FA, -FA, FZ);
    ctx.Canvas->Vertex(FA, FA, FZ);
    ctx.Canvas->Vertex(-FA, FA, FZ);
    ctx.Canvas->End();
  }
  // The box has no thickness because the square is flat. It must enclose what BuildList draws, or
  // culling would drop a square that is still partly in view.
  TAABB LocalCullBox() const override { return {{-FA, -FA, FZ}, {FA, FA, FZ}}; }

 private:
  double FA, FZ;
};

TEST(SceneBufferTest, PickListsTheNearerOfTwoOverlappingObjectsFirst) {
  // Both insertion orders are tried, so the order of the list has to come from depth and not from
  // the place in the tree.
  for (bool lowFirst : {true, false}) {
    TGLScene scene;
    TGLSceneBuffer buffer;
    buffer.Scene = &scene;
    buffer.Camera = AddTopCamera(scene, 0, 0, 1);
    buffer.Width = kViewW;
    buffer.Height = kViewH;
    TSquareObj* low = nullptr;
    TSquareObj* high = nullptr;
    if (lowFirst) low = scene.Objects().AddChild(std::make_unique<TSquareObj>(50, 0));
    high = scene.Objects().AddChild(std::make_unique<TSquareObj>(30, 500));
    if (!lowFirst) low = scene.Objects().AddChild(std::make_unique<TSquareObj>(50, 0));
    // A 10 x 10 window about the centre (200, 150), where both squares lie under it.
    const TGLPickList list = buffer.PickObjects(195, 145, 205, 155);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Object, high);  // 500 above the other, nearer the camera
    EXPECT_EQ(list[1].Object, low);
    EXPECT_LT(list[0].ZNear, list[1].ZNear);
    // Beside the small square only the large one is there; far beside both, nothing.
    EXPECT_EQ(buffer.GetPickedObject(200 + 40, 150), low);
    EXPECT_EQ(buffer.GetPickedObject(200 + 80, 150), nullptr);
  }
}

TEST(SceneBufferTest, WindowAndWorldConvertBothWaysInBothProjections) {
  for (auto style : {TGLCameraStyle::Orthogonal, TGLCameraStyle::Perspective}) {
    TGLScene scene;
    TGLSceneBuffer buffer;
    buffer.Scene = &scene;
    TGLCamera* camera = AddTopCamera(scene, 100, 200, 2);
    camera->CameraStyle = style;
    camera->DepthOfView = 5000;
    camera->SetPosition({100, 200, 1000});
    // The tilt makes the window axes differ from the plan's, so a conversion that ignored the
    // direction would not return to the start.
    camera->SetDirection({0.3, 0.1, -1});
    buffer.Camera = camera;
    buffer.Width = kViewW;
    buffer.Height = kViewH;
    const TVec3 p{130, 180, 20};
    const auto s = buffer.WorldToScreen(p);
    // The third component of the window point is its depth. Passing it back is what makes the
    // return unique, since a pixel alone stands for a whole line of world points.
    const TVec3 back = buffer.ScreenToWorld(s[0], s[1], s[2]);
    EXPECT_NEAR(Length(back - p), 0, 1e-6);
    TVec3 hit;
    // Here the missing depth is supplied by a plane. The point has z 20 and lies on it, so the ray
    // through its pixel must meet the plane at that same point.
    ASSERT_TRUE(buffer.ScreenVectorIntersectWithPlane(
        s[0], s[1], geom::THVNPlane3d({0, 0, 20}, {0, 0, 1}), hit));
    EXPECT_NEAR(Length(hit - p), 0, 1e-6);
  }
}

TEST(SceneBufferTest, OrthographicViewIsSceneScalePixelsPerUnitAndFitsARectangle) {
  TGLScene scene;
  TGLSceneBuffer buffer;
  buffer.Scene = &scene;
  TGLCamera* camera = AddTopCamera(scene, 0, 0, 2);
  buffer.Camera = camera;
  buffer.Width = kViewW;
  buffer.Height = kViewH;
  auto s = buffer.WorldToScreen({10, 10, 0});
  // 200 + 10 * 2 = 220 across and 150 - 10 * 2 = 130 down; y is subtracted because window y runs
  // downwards.
  EXPECT_NEAR(s[0], 220, 1e-9);
  EXPECT_NEAR(s[1], 130, 1e-9);
  // Fit the 100 x 50 window rectangle at the right: its centre comes to the middle and its
  // width (the tighter side) fills the view.
  const TVec3 centre = buffer.ScreenToWorld(350, 150, 0.5);
  // Both world points are taken before the fit, because the same pixels mean other places once the
  // camera has changed.
  const TVec3 left = buffer.ScreenToWorld(300, 150, 0.5);
  // The rectangle could grow 400 / 100 = 4 times in width and 300 / 50 = 6 times in height. The
  // smaller factor keeps it wholly visible, so the scale goes from 2 to 8.
  camera->FitWindowRect(kViewW, kViewH, 300, 125, 400, 175);
  EXPECT_NEAR(camera->SceneScale, 8, 1e-9);
  EXPECT_NEAR(buffer.WorldToScreen(centre)[0], kViewW / 2.0, 1e-6);
  EXPECT_NEAR(buffer.WorldToScreen(centre)[1], kViewH / 2.0, 1e-6);
  // The point was 50 pixels left of the rectangle's centre; four times that is 200, which puts it
  // on the left border.
  EXPECT_NEAR(buffer.WorldToScreen(left)[0], 0, 1e-6);
  // The projection notice comes after the camera's projection, with the ortho edges kept.
  bool called = false;
  // The flag matters because a handler that is not called would skip the comparison inside it
  // without a failure.
  camera->OnAfterApplyProjection = [&](TGLRenderContext& ctx) {
    called = true;
    EXPECT_EQ(ctx.Canvas->Projection().M, camera->ProjectionMatrix(kViewW, kViewH).M);
  };
  RecordFrame(buffer);
  EXPECT_TRUE(called);
  // At scale 8 the 400 pixels span 50 world units between the left and right edges.
  EXPECT_NEAR(camera->LastOrthoEdges().Right - camera->LastOrthoEdges().Left,
              kViewW / camera->SceneScale, 1e-9);
}

TEST(SceneTest, UpdateBracketReportsChangesOnceAndCullingSkipsObjectsOutOfView) {
  TGLScene scene;
  int changes = 0;
  scene.OnChange = [&] { ++changes; };
  auto* square = scene.Objects().AddChild(std::make_unique<TSquareObj>(10, 0));
  EXPECT_EQ(changes, 1);
  // Three changes follow inside the bracket. The count stays at 1 until EndUpdate reports them
  // together as one.
  scene.BeginUpdate();
  square->SetPosition({10, 0, 0});
  square->StructureChanged();
  square->SetVisible(false);
  EXPECT_EQ(changes, 1);
  scene.EndUpdate();
  EXPECT_EQ(changes, 2);
  // The square was hidden inside the bracket and has to be shown again, or the frames below would
  // be empty for the wrong reason.
  square->SetVisible(true);

  TGLSceneBuffer buffer;
  buffer.Scene = &scene;
  buffer.Camera = AddTopCamera(scene, 0, 0, 1);
  buffer.Width = kViewW;
  buffer.Height = kViewH;
  EXPECT_EQ(RecordFrame(buffer).Rec.Primitives.size(), 1u);
  // The square now covers window x 590 to 610, beyond the right border at 400.
  square->SetPosition({kViewW, 0, 0});  // wholly right of the view
  EXPECT_EQ(RecordFrame(buffer).Rec.Primitives.size(), 0u);
  buffer.Options = 0;  // culling off: drawn (and clipped by OpenGL)
  EXPECT_EQ(RecordFrame(buffer).Rec.Primitives.size(), 1u);
}

TEST(SceneTest, FrustumKeepsBoxesThatReachIntoTheViewAndDropsThoseWhollyOutside) {
  // The model view's perspective camera: 800000 above the ground, near plane 500000 ahead.
  TGLScene scene;
  auto* camera = scene.Objects().AddChild(std::make_unique<TGLCamera>());
  camera->CameraStyle = TGLCameraStyle::Perspective;
  camera->FocalLength = 30;
  // With the eye at z 800000 the near plane lies at z 300000. A box from 0 to 600000 crosses it
  // and is kept; one from 400000 to 700000 lies wholly before it and is dropped.
  camera->NearPlaneBias = 500000;
  camera->DepthOfView = 1e7;
  camera->SceneScale = 1.2;
  camera->SetPosition({200, 200, 800000});
  camera->SetDirection({0, 0, -1});
  camera->SetUp({0, 1, 0});
  // At 0.2 pixels per unit a 320 pixel window shows 1600 units, x 4200 to 5800, so a box that
  // starts at x 7000 is outside.
  auto* top = AddTopCamera(scene, 5000, 3000, 0.2);
  struct TCase {
    const char* Name;
    TGLCamera* Camera;
    TAABB Box;
    bool Kept;
  };
  // Large boxes whose corners all lie outside the view must still be kept, and flat ones must not
  // be lost for having no thickness. Dropping requires a box wholly beyond the view.
  const TCase cases[] = {
      {"bigger than the view every way", camera, {{-1e8, -1e8, -1e8}, {1e8, 1e8, 1e8}}, true},
      {"flat plate at z 0 over the view", camera, {{-5e6, -5e6, 0}, {5e6, 5e6, 0}}, true},
      {"plate corner off view", camera, {{0, 0, 0}, {1e6, 1e6, 0}}, true},
      {"crossing the near plane", camera, {{0, 0, 0}, {100, 100, 600000}}, true},
      {"between eye and near plane", camera, {{0, 0, 400000}, {100, 100, 700000}}, false},
      {"behind the eye", camera, {{0, 0, 900000}, {100, 100, 1e6}}, false},
      {"flat beside the view", camera, {{1e6, 0, 0}, {2e6, 100, 0}}, false},
      {"unit cube left of a zoomed view", camera, {{-1e6, -0.5, -0.5}, {-999999, 0.5, 0.5}}, false},
      {"flat plate over a top view", top, {{-1e6, -1e6, 0}, {1e6, 1e6, 0}}, true},
      {"flat box right of a top view", top, {{7000, 0, 0}, {9000, 10, 0}}, false},
  };
  for (const TCase& c : cases) {
    // The product takes a point through the view matrix first and then the projection, so the
    // boxes can be given in world coordinates.
    const TFrustum f =
        TFrustum::FromMatrix(c.Camera->ProjectionMatrix(320, 240) * c.Camera->ViewMatrix());
    EXPECT_EQ(f.IntersectsBox(c.Box), c.Kept) << c.Name;
  }
}

TEST(SceneTest, AGroupOutOfViewStillDrawsAndPicksItsChildrenInView) {
  // A grouping cube whose box lies far off the view, holding a square in the middle of it.
  TGLScene scene;
  TGLSceneBuffer buffer;
  buffer.Scene = &scene;
  buffer.Camera = AddTopCamera(scene, 0, 0, 1);
  buffer.Width = kViewW;
  buffer.Height = kViewH;
  auto* group = scene.Objects().AddChild(std::make_unique<TGLDummyCube>());
  // The box starts at x 2000 while the view ends at x 200, and it does not include the children.
  // The group's own culling therefore must not decide for them.
  group->OwnBox = [] { return TAABB{{5 * kViewW, 0, 0}, {5 * kViewW + 1, 1, 1}}; };
  auto* inside = group->AddChild(std::make_unique<TSquareObj>(10, 0));
  auto* outside = group->AddChild(std::make_unique<TSquareObj>(10, 0));
  outside->SetPosition({3 * kViewW, 0, 0});
  // One primitive is left: the group itself and the square at x 1200 are culled, each by its own
  // box.
  EXPECT_EQ(RecordFrame(buffer).Rec.Primitives.size(), 1u);
  const TGLPickList picks =
      buffer.PickObjects(kViewW / 2 - 2, kViewH / 2 - 2, kViewW / 2 + 2, kViewH / 2 + 2);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks.front().Object, inside);
}

TEST(SceneTest, MaterialsSetColourBlendingAndTheLibrarysTexture) {
  TGLScene scene;
  scene.Materials.AddTexture("brick", 7);
  TGLSceneBuffer buffer;
  buffer.Scene = &scene;
  buffer.Camera = AddTopCamera(scene, 0, 0, 1);
  buffer.Width = kViewW;
  buffer.Height = kViewH;
  struct TSeen {
    bool Blend = false, Texture = false;
    std::array<float, 4> Color{};
  };
  // The probes write here while the frame is drawn, so the order of the entries is the drawing
  // order.
  std::vector<TSeen> seen;
  class TProbe : public TGLCustomSceneObject {
   public:
    explicit TProbe(std::vector<TSeen>* log) : FLog(log) {}
    void BuildList(TGLRenderContext& ctx) override {
      // Reads the canvas at the moment the object is built, which shows the state its material has
      // set up beforehand.
      FLog->push_back({ctx.Canvas->IsEnabled(view::gl::TGLCap::Blend),
                       ctx.Canvas->IsEnabled(view::gl::TGLCap::Texture2D),
                       ctx.Canvas->CurrentColor()});
    }

   private:
    std::vector<TSeen>* FLog;
  };
  // Added first but expected last, so the blended pass and not the tree order must decide.
  auto* glass = scene.Objects().AddChild(std::make_unique<TProbe>(&seen));
  glass->Material.FrontColor = {0.2f, 0.4f, 0.6f, 0.5f};
  glass->Material.Blending = TGLBlendingMode::Transparency;
  auto* wall = scene.Objects().AddChild(std::make_unique<TProbe>(&seen));
  wall->Material.LibTextureName = "brick";
  auto* plain = scene.Objects().AddChild(std::make_unique<TProbe>(&seen));
  // A name that the library does not hold leaves texturing off and still lets the object draw.
  plain->Material.LibTextureName = "none such";
  RecordFrame(buffer);
  ASSERT_EQ(seen.size(), 3u);
  // Drawn blended last: the wall, the plain one, then the glass.
  EXPECT_TRUE(seen[0].Texture);
  EXPECT_FALSE(seen[0].Blend);
  EXPECT_FALSE(seen[1].Texture);
  EXPECT_TRUE(seen[2].Blend);
  EXPECT_EQ(seen[2].Color, (std::array<float, 4>{0.2f, 0.4f, 0.6f, 0.5f}));
}

TEST(SceneTest, ChildInsertAtAnIndexAndNamedCameras) {
  TGLScene scene;
  auto* a = scene.Objects().AddChild(std::make_unique<TGLDummyCube>());
  auto* b = scene.Objects().AddChild(std::make_unique<TGLDummyCube>());
  // Inserting at 1 puts the new child before the one that held that index, so b moves from 1 to 2.
  auto* c = scene.Objects().InsertChild(1, std::make_unique<TGLDummyCube>());
  EXPECT_EQ(scene.Objects().IndexOfChild(a), 0);
  EXPECT_EQ(scene.Objects().IndexOfChild(c), 1);
  EXPECT_EQ(scene.Objects().IndexOfChild(b), 2);
  // The camera hangs below b and not directly under the root, so finding it by name needs a search
  // through the whole tree.
  auto* camA = b->AddChild(std::make_unique<TGLCamera>());
  camA->Name = "审核";
  EXPECT_EQ(scene.FindCamera("审核"), camA);
  EXPECT_EQ(scene.FindCamera("送审"), nullptr);
  // Remove hands the ownership back, so b and its camera are still alive in taken. The name is no
  // longer found because the lookup follows the tree and not the objects' lifetime.
  auto taken = scene.Objects().Remove(b);
  EXPECT_EQ(taken.get(), b);
  EXPECT_EQ(scene.FindCamera("审核"), nullptr);
}

}  // namespace
}  // namespace view::scene
