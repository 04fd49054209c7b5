// Grouped floor rendering of real element solids: slabs of one floor and style share a group
// and are repeated over the floor's standard floors from one batch of triangles.

#include <gtest/gtest.h>

#include <set>

#include "projects/takeoff_project.h"
#include "view/element/edo_group.h"
#include "view/element/polyhedron_test_fixture.h"
#include "view/element/scene_service.h"
#include "view/scene/scene_buffer.h"

namespace view::test {
namespace {

class GroupedSolids : public TPolyhedronFixture {};

TEST_F(GroupedSolids, AlikeSlabsAreDrawnTogetherOnEveryStandardFloor) {
  mxt::MXT2008Project::UseGroupedFloorRendering() = true;
  auto a = Object(Element(19, BoxSolid(0, 0, 0, 1000, 1000, 100), true, kStdFloor));
  auto b = Object(Element(19, BoxSolid(2000, 0, 0, 3000, 1000, 100), true, kStdFloor));
  TMXTSceneService service;
  service.AddSceneObject(a.get());
  service.AddSceneObject(b.get());

  auto frame = [&](bool top) {
    Flags.TopView = top;
    gl::TGLCanvas canvas;
    canvas.BeginRecord();
    scene::TGLRenderContext ctx;
    ctx.Canvas = &canvas;
    ctx.CustomData = &Flags;
    service.ElementContainer().DoRender(ctx, false, true);
    return canvas.EndRecord();
  };
  gl::TGLRecording rec = frame(false);
  ASSERT_EQ(service.ElementContainer().GroupCount(), 1);
  EXPECT_EQ(service.ElementContainer().Group(0).MemberCount(), 2);
  // Each box is 12 triangles: one batch of 24 per floor, 3000 apart.
  std::set<long> bottoms;
  for (const auto& p : rec.Primitives) {
    if (p.Kind != gl::TGLPrimitive::Triangles) continue;
    EXPECT_EQ(p.Count, 72);
    long low = 1L << 40;
    for (int v = p.First; v < p.First + p.Count; ++v)
      low = std::min(low, std::lround(rec.Vertex(v)[2]));
    bottoms.insert(low);
  }
  EXPECT_EQ(bottoms, (std::set<long>{0, 3000, 6000}));

  // In top view only the upward faces are captured: two per slab.
  rec = frame(true);
  int triangles = 0;
  for (const auto& p : rec.Primitives)
    if (p.Kind == gl::TGLPrimitive::Triangles) triangles += p.Count / 3;
  EXPECT_EQ(triangles, 3 * 4);
}

}  // namespace
}  // namespace view::test
