// Every element of side A of the generated sample drawn by its polyhedron object, as the
// program makes them, recorded in the 3D view, in top view and in frame mode.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "compare/sample_comparison.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/scene_object_factory.h"
#include "projects/takeoff_project.h"
#include "view/element/display_style_service.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/gl/gl_canvas.h"

namespace vpq::test {
namespace {

// Puts the program's own style service and scene object makers in place around each test. They are
// installed after the base set-up and before the test opens a project. Tear-down removes them
// before the base cleans up, because they are global and would otherwise carry over into later
// tests.
class SamplePolyhedra : public TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    view::InstallDisplayStyles();
    view::InstallElementSceneObjects();
  }
  void TearDown() override {
    mxt::MXTSceneObjects::ClearMakers();
    mxt::MXT2008Project::SetDisplayStyleServiceMaker(nullptr);
    TSampleComparison::TearDown();
  }
};

// Triangle and line vertices of one recorded frame of the object.
std::pair<int, int> RecordedVertices(view::TMXTEDOPolyhedronObj3D& object, bool topView) {
  // A new canvas for each frame keeps the depths checked below free of anything an earlier object
  // left behind.
  view::gl::TGLCanvas canvas;
  view::TMXTViewRenderFlags flags;
  flags.TopView = topView;
  canvas.BeginRecord();
  view::scene::TGLRenderContext ctx;
  ctx.Canvas = &canvas;
  ctx.CustomData = &flags;
  object.Render(ctx);
  const auto rec = canvas.EndRecord();
  // These checks don't stop the test, so the counts are still returned, and a failure names the
  // element through the caller's trace. The matrix depth ends at 1 because the base matrix always
  // stays on the stack.
  EXPECT_EQ(canvas.AttribDepth(), 0) << "every attribute pushed is popped";
  EXPECT_EQ(canvas.ModelViewDepth(), 1) << "every matrix pushed is popped";
  return {rec.VertexCount[static_cast<int>(view::gl::TGLPrimitive::Triangles)],
          rec.VertexCount[static_cast<int>(view::gl::TGLPrimitive::Lines)]};
}

TEST_F(SamplePolyhedra, EveryElementOfSideADrawsItsSolidPlanAndEdges) {
  const std::string file = Box / "S.KVT";
  // The test opens a copy, so the generated sample itself is left alone.
  std::filesystem::copy_file(SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", file);
  auto project = Open(file);
  auto* side = static_cast<mxt::TMXT2008Project*>(project->GetProjectA());
  ASSERT_NE(side, nullptr);
  mxt::TMXTEDOContainer* container = side->GetEDOContainer();
  ASSERT_NE(container, nullptr);
  std::map<int, int> solidByType, planByType, edgesByType;
  int objects = 0;
  auto it = container->CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next()) {
    mxt::TMXTElementDrawObj* edo = it->Current();
    if (!edo) continue;
    // Elements with no scene object, or with one of another kind, give null here and are skipped.
    auto* object = dynamic_cast<view::TMXTEDOPolyhedronObj3D*>(edo->GetSceneObject());
    if (!object) continue;
    ++objects;
    const int type = edo->GetElementTypeID();
    SCOPED_TRACE("element " + std::to_string(edo->GetEDOID()) + " of type " + std::to_string(type));
    // The first two passes use the object's own mode; the edge pass forces frame mode, and the
    // saved value is put back afterwards.
    const bool frame = object->GetFrameMode();
    solidByType[type] += RecordedVertices(*object, false).first;
    planByType[type] += RecordedVertices(*object, true).first;
    object->SetFrameMode(true);
    edgesByType[type] += RecordedVertices(*object, false).second;
    object->SetFrameMode(frame);
  }
  // Keeps the test from passing when the loop found hardly anything to draw.
  EXPECT_GT(objects, 100);
  // Counts are summed per type, so one drawn element is enough for each check. A type that never
  // occurred reads as 0 from the map and fails.
  for (int type : {0, 19}) {
    EXPECT_GT(solidByType[type], 0) << "type " << type << " solid";
    EXPECT_GT(planByType[type], 0) << "type " << type << " in plan";
    EXPECT_GT(edgesByType[type], 0) << "type " << type << " edges";
  }
  project->Close();
}

}  // namespace
}  // namespace vpq::test
