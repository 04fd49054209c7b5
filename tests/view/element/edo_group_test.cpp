/*
 * Checks how the floor container gathers objects that look alike into groups, captures them and
 * replays the batches over standard floors. Square adds an element and its drawing object to the
 * scene service, and Frame renders the container once into a recording. Grouping is brought up to
 * date during that render, so a change such as a selection shows in the member counts only after
 * another Frame. The square objects count their captures and log the top-view overlays, which
 * shows what the container asked of them and in what order.
 */
#include "view/element/edo_group.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "engine/record.h"
#include "engine/table.h"
#include "projects/takeoff_project.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/element/scene_service.h"
#include "view/element/style_test_fixture.h"
#include "view/scene/scene_buffer.h"

namespace view::test {
namespace {

// An element object that draws a square of 100 at X: a triangle pair when filled, its edges
// in frame mode. It counts how often it is captured.
class TSquareObject : public TMXTElementDrawObj3D {
 public:
  explicit TSquareObject(double x) : X(x) {}
  void DrawCapturePart(scene::TGLRenderContext& ctx, int part) override {
    // Other parts draw nothing and are not counted, so Captures grows by one for a whole capture
    // however many parts are requested.
    if (part != 0) return;
    ++Captures;
    gl::TGLCanvas& c = *ctx.Canvas;
    if (GetFrameMode()) {
      c.Begin(gl::TGLPrimitive::LineLoop);
      for (auto [x, y] : {std::pair{X, 0.0}, {X + 100, 0.0}, {X + 100, 100.0}, {X, 100.0}})
        c.Vertex(x, y, 0);
      c.End();
      return;
    }
    // The recording holds a quad as two triangles, which is why the tests reckon with 6 vertices a
    // square.
    c.Begin(gl::TGLPrimitive::Quads);
    c.Normal(0, 0, 1);
    for (auto [x, y] : {std::pair{X, 0.0}, {X + 100, 0.0}, {X + 100, 100.0}, {X, 100.0}})
      c.Vertex(x, y, 0);
    c.End();
  }
  void DrawBrickMoulds(scene::TGLRenderContext& ctx) override {
    // The colour is read from the canvas because the container sets it before the call; the object
    // itself chooses none.
    Overlays.push_back({X, 'm', ctx.Canvas->CurrentColor()});
  }
  void DrawPlanOutline(scene::TGLRenderContext& ctx) override {
    Overlays.push_back({X, 'o', ctx.Canvas->CurrentColor()});
  }
  double X;
  int Captures = 0;
  // What the top-view overlays drew, by whom and in which colour.
  struct TOverlay {
    double X;
    char Kind;
    std::array<float, 4> Colour;
    bool operator==(const TOverlay&) const = default;
  };
  // Shared by all squares so that the order of calls across objects is kept. It outlives a test,
  // so a test that reads it clears it first.
  static inline std::vector<TOverlay> Overlays;
};

class GroupedFloors : public TStyleFixture {
 protected:
  GroupedFloors() {
    mxt::MXT2008Project::UseGroupedFloorRendering() = true;
    Camera = Service.GetScene().Objects().AddChild(std::make_unique<scene::TGLCamera>());
    Buffer.Scene = &Service.GetScene();
    Buffer.Camera = Camera;
    Buffer.Width = Buffer.Height = 200;
  }

  // A square of an element of the type on the floor, shown in the view.
  TSquareObject& Square(int id, int type, double x, int floor = 1) {
    mxt::test::TElementRows rows = AddElement(*Project, id, 0, floor, "S");
    Rows.push_back(rows);
    Elements.push_back(mxt::test::MakeEDO(rows));
    // The type has to be set before the object is bound and refreshed, since grouping and frame
    // mode go by it.
    Elements.back()->FTypeID = type;
    Objects.push_back(std::make_unique<TSquareObject>(x));
    TSquareObject& object = *Objects.back();
    object.SetEDO(Elements.back().get());
    object.RefreshFromEDO();
    Service.AddSceneObject(&object);
    return object;
  }

  // One frame of the floor container, recorded.
  gl::TGLRecording Frame(bool topView = false) {
    gl::TGLCanvas canvas;
    canvas.BeginRecord();
    auto ctx = Buffer.MakeContext(canvas);
    // The context only points to these flags, so they must live until DoRender returns.
    TMXTViewRenderFlags flags;
    flags.TopView = topView;
    ctx.CustomData = &flags;
    Service.ElementContainer().DoRender(ctx, false, true);
    return canvas.EndRecord();
  }

  // Sizes in group order, so {2, 1} means that the first group holds two objects and the second
  // one.
  std::vector<int> MemberCounts() const {
    std::vector<int> out;
    const TMXTOneFloorEDO3DObjectes& floor = Service.ElementContainer();
    for (int i = 0; i < floor.GroupCount(); ++i) out.push_back(floor.Group(i).MemberCount());
    return out;
  }

  TMXTSceneService Service;
  scene::TGLCamera* Camera = nullptr;
  scene::TGLSceneBuffer Buffer;
  std::vector<std::unique_ptr<TSquareObject>> Objects;
};

TEST_F(GroupedFloors, AlikeSlabsShareAGroupUntilOneIsSelectedAndAnEmptiedGroupGoes) {
  TSquareObject& a = Square(1, 19, 0);
  TSquareObject& b = Square(2, 19, 500);
  Square(3, 0, 1000);  // a wall: a group of its own

  gl::TGLRecording rec = Frame();
  EXPECT_EQ(MemberCounts(), (std::vector<int>{2, 1}));
  const TMXTOneFloorEDO3DObjectes& floor = Service.ElementContainer();
  EXPECT_EQ(a.Grouping().Group, &floor.Group(0));
  EXPECT_EQ(b.Grouping().Group, &floor.Group(0));
  EXPECT_EQ(b.Grouping().Index, 1);
  // The two slabs come in one batch of four triangles.
  int batches = 0;
  for (const auto& p : rec.Primitives)
    if (p.Kind == gl::TGLPrimitive::Triangles && p.Count == 12) ++batches;
  EXPECT_EQ(batches, 1);

  // Selection changes the look and with it the grouping key, so b leaves the shared group for one
  // of its own: {2, 1} becomes {1, 1, 1}.
  b.SetSelected(true);
  Frame();
  EXPECT_EQ(MemberCounts(), (std::vector<int>{1, 1, 1}));
  EXPECT_NE(b.Grouping().Group, a.Grouping().Group);
  EXPECT_EQ(b.Grouping().Key.StippleKind, 0);

  // The selected slab leaves the view: its group is empty and goes.
  Service.RemoveSceneObject(&b);
  EXPECT_EQ(b.Parent(), nullptr);
  Frame();
  EXPECT_EQ(MemberCounts(), (std::vector<int>{1, 1}));
  EXPECT_EQ(a.Grouping().Group, &floor.Group(0));
}

TEST_F(GroupedFloors, SwitchingBetweenTopAndSideViewCapturesEachObjectOnce) {
  TSquareObject& a = Square(1, 19, 0);
  TSquareObject& b = Square(2, 0, 500);
  // A second frame in the same view replays what was captured. A change of view captures afresh,
  // and so does changing back, as the earlier view's capture is not kept: the counts go 1, 2, 3.
  Frame();
  Frame();
  EXPECT_EQ(a.Captures, 1);
  EXPECT_EQ(b.Captures, 1);
  Frame(true);
  Frame(true);
  EXPECT_EQ(a.Captures, 2);
  EXPECT_EQ(b.Captures, 2);
  Frame(false);
  EXPECT_EQ(a.Captures, 3);
  EXPECT_EQ(b.Captures, 3);
}

TEST_F(GroupedFloors, AStandardFloorRepeatsUpwardsByItsHeight) {
  auto floor = Project->FindTable("Business", "Floor")->ByID(2);
  floor->SetAsInteger("StdFloorCount", 3);
  // The height of 3.0 comes out as 3000 in drawing units, so three storeys start at 0, 3000 and
  // 6000.
  floor->SetAsFloat("Height", 3.0);
  Square(1, 19, 0, 2);
  const gl::TGLRecording rec = Frame();
  // A multiset, so that a level drawn twice would fail the comparison as well.
  std::multiset<int> levels;
  for (const auto& p : rec.Primitives)
    if (p.Kind == gl::TGLPrimitive::Triangles)
      for (int v = p.First; v < p.First + p.Count; v += 6) levels.insert(rec.Vertex(v)[2]);
  EXPECT_EQ(levels, (std::multiset<int>{0, 3000, 6000}));
}

TEST_F(GroupedFloors, HiddenObjectsLeaveThePictureAndComeBack) {
  TSquareObject& a = Square(1, 19, 0);
  Square(2, 19, 500);
  // Each call renders a new frame, so the count reflects the visibility set just before it.
  auto triangleVertices = [this] {
    int n = 0;
    for (const auto& p : Frame().Primitives)
      if (p.Kind == gl::TGLPrimitive::Triangles) n += p.Count;
    return n;
  };
  EXPECT_EQ(triangleVertices(), 12);
  a.SetVisible(false);
  EXPECT_EQ(triangleVertices(), 6);
  a.SetVisible(true);
  EXPECT_EQ(triangleVertices(), 12);
}

TEST_F(GroupedFloors, TopViewOutlinesSelectedObjectsLastAndSkipsFrames) {
  Square(1, 19, 0);
  Square(2, 0, 500).SetSelected(true);
  Square(3, 19, 900).SetFrameMode(true);
  TSquareObject::Overlays.clear();
  Frame(false);
  EXPECT_TRUE(TSquareObject::Overlays.empty()) << "only in top view";
  Frame(true);
  using TOverlay = TSquareObject::TOverlay;
  constexpr std::array<float, 4> kYellow{1, 1, 0, 1}, kWhite{1, 1, 1, 1}, kBlack{0, 0, 0, 1};
  // The moulds of all filled objects come first, then the outlines, white for the plain square and
  // black for the selected one. The square at 900 is in frame mode and appears in neither pass.
  EXPECT_EQ(TSquareObject::Overlays,
            (std::vector<TOverlay>{
                {0, 'm', kYellow}, {500, 'm', kYellow}, {0, 'o', kWhite}, {500, 'o', kBlack}}));
}

TEST_F(GroupedFloors, OpeningsRooflightsAndSlabHolesDrawThemselves) {
  for (int type : {7, 14, 24}) Square(type, type, 0);
  Square(50, 19, 0);
  Frame();
  EXPECT_EQ(Service.ElementContainer().UngroupedObjects().size(), 3u);
  EXPECT_EQ(MemberCounts(), (std::vector<int>{1}));
  // The three ungrouped objects are never asked for a capture; only the slab, which went into a
  // group, has one.
  for (const auto& object : Objects)
    EXPECT_EQ(object->Captures, object->GetElementType() == 19 ? 1 : 0);
}

}  // namespace
}  // namespace view::test
