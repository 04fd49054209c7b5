// The overlay canvas draws in window pixels (y down) whatever the camera, and leaves the
// matrices and attributes as it found them.

#include "view/scene/overlay_canvas.h"

#include <gtest/gtest.h>

#include "scene_test_util.h"

namespace view::scene {
namespace {

TEST(OverlayCanvasTest, DrawsInWindowPixelsOverAnyViewAndRestoresTheState) {
  TGLScene scene;
  TGLSceneBuffer buffer;
  buffer.Scene = &scene;
  // An off-centre, tilted perspective camera: if its matrices reached the overlay, the vertices
  // would not land on the whole pixels asked for.
  auto* camera = test::AddTopCamera(scene, 500, 700, 3);
  camera->CameraStyle = TGLCameraStyle::Perspective;
  camera->SetDirection({0.2, 0.4, -1});
  buffer.Camera = camera;
  buffer.Width = 320;
  buffer.Height = 200;
  // Declared outside the handler, which fills them by reference during the frame; they are
  // compared once it is recorded.
  int depthBefore = 0, depthAfter = 0, attribBefore = 0, attribAfter = 0;
  bool blendInside = false;
  auto* overlay = scene.Objects().AddChild(std::make_unique<TGLDirectOpenGL>());
  overlay->OnRender = [&](TGLRenderContext& ctx) {
    depthBefore = ctx.Canvas->ProjectionDepth();
    attribBefore = ctx.Canvas->AttribDepth();
    {
      // The inner block ends the canvas's life before the depths are read again, because its
      // destructor is what restores the state.
      TGLOverlayCanvas canvas(*ctx.Canvas, ctx.ViewportWidth, ctx.ViewportHeight);
      // An alpha below 1 needs blending, so the flag is read right after the pen is set.
      canvas.SetPenColor(1, 1, 1, 0.4);
      blendInside = ctx.Canvas->IsEnabled(view::gl::TGLCap::Blend);
      canvas.MoveTo(10, 20);
      canvas.LineTo(30, 40);
      canvas.FrameRect(100, 50, 150, 80);
    }
    depthAfter = ctx.Canvas->ProjectionDepth();
    attribAfter = ctx.Canvas->AttribDepth();
  };
  const auto frame = test::RecordFrame(buffer);
  ASSERT_EQ(frame.Window.size(), 2u + 8u);  // a segment, and a loop kept as four segments
  EXPECT_NEAR(frame.Window[0].X, 10, 1e-9);
  EXPECT_NEAR(frame.Window[0].Y, 20, 1e-9);
  EXPECT_NEAR(frame.Window[1].X, 30, 1e-9);
  EXPECT_NEAR(frame.Window[1].Y, 40, 1e-9);
  EXPECT_NEAR(frame.Window[2].X, 100, 1e-9);
  EXPECT_NEAR(frame.Window[2].Y, 50, 1e-9);
  // The rectangle's segments start at index 2, two vertices each. Index 5 ends the second side and
  // is therefore the corner opposite the start.
  EXPECT_NEAR(frame.Window[5].X, 150, 1e-9);
  EXPECT_NEAR(frame.Window[5].Y, 80, 1e-9);
  EXPECT_TRUE(blendInside);
  // Equal depths show that each push on the two stacks was matched by a pop; one left over would
  // add up frame after frame.
  EXPECT_EQ(depthAfter, depthBefore);
  EXPECT_EQ(attribAfter, attribBefore);
}

}  // namespace
}  // namespace view::scene
