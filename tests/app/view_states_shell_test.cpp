// A model view the program makes idles in the real idle root and pans with the middle button
// through the real pan state, with its command row of the shipped system model.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "app/program_wiring.h"
#include "edit/view_states.h"
#include "engine/record.h"
#include "framework/gui/gui_test_util.h"
#include "view/element/scene_viewer.h"

namespace {

using view::element::TMXTSceneViewer;

// Sends one middle-button gesture through a viewer set up by the program's wiring. The view is
// configured first, then its idle root starts, and press, move and release follow in that order.
// The press puts a pan state over the root, the move shifts the camera, and the release brings the
// same root object back.
TEST(ViewStatesShell, AViewIdlesInTheNullStateAndPansWithTheMiddleButton) {
  orva::test::TGuiSandbox box;
  app::InstallProgramWiring();
  TMXTSceneViewer viewer;
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  viewer.OnSleep = [](int) {};
  viewer.SetViewSize(800, 600);
  viewer.InitializeView(0);
  viewer.ProjectionApplied();
  viewer.StartIdleRoot();

  const auto root = viewer.GetRootState();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->IsKindOf(TMXTSceneViewer::kNullCommandState));
  EXPECT_TRUE(std::dynamic_pointer_cast<mxt::TMXtNullCommandState>(root));
  EXPECT_TRUE(viewer.IsAtRootState());

  // A copy of the position, so the later move cannot alter it.
  const std::array<float, 4> before = viewer.GetCameraPosition();
  viewer.ViewMouseDown(mxt::TMXTMouseButton::Middle, mxt::kMiddleButton, 400, 300);
  auto pan = std::dynamic_pointer_cast<mxt::TMXTPanRuntimeState>(viewer.GetCurrentState());
  ASSERT_TRUE(pan) << "the middle button starts the real pan state";
  // The outer state is where the view returns when the pan ends.
  EXPECT_EQ(pan->GetOuterState(), root);
  EXPECT_EQ(pan->GetEditorService(), &viewer);
  ASSERT_TRUE(pan->GetCommandRecord());
  EXPECT_EQ(pan->GetCommandRecord()->GetAsString("CommandStateClass"), "TMXTPanRuntimeState");
  EXPECT_EQ(pan->GetPriority(), 255);
  EXPECT_EQ(viewer.ShownCursor(), 1);

  // 50 pixels to the right of the press point.
  viewer.ViewMouseMove(mxt::kMiddleButton, 450, 300);
  EXPECT_NE(viewer.GetCameraPosition(), before);

  // The second argument is 0 because no button remains down after the release.
  viewer.ViewMouseUp(mxt::TMXTMouseButton::Middle, 0, 450, 300);
  EXPECT_EQ(viewer.GetCurrentState(), root);
  EXPECT_EQ(viewer.ShownCursor(), 0) << "the idle root's cursor returns";
}

}  // namespace
