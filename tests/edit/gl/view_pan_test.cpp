// Dragging with the middle button in a model view pans it: the model point under the press
// follows the cursor, and the view's idle root and cursor come back on release.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "edit/gui/editor_frame_widget.h"
#include "edit/view_states.h"
#include "framework/gui/gui_test_util.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_viewer_widget.h"

namespace {

using view::element::TMXTSceneViewer;

// Builds the move event by hand because QTest::mouseMove has no argument for held buttons, and the
// pan depends on them. Qt expects NoButton as the causing button of a move, so the held ones
// travel in the buttons argument. sendEvent delivers before it returns, so the caller can check
// the view at once.
void SendMove(QWidget* widget, QPoint at, Qt::MouseButtons held) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton,
                   held, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

TEST(ViewPan, MiddleDragMovesTheModelWithTheCursor) {
  orva::test::TGuiSandbox box;
  mxt::RegisterModelViewStates();
  TMXTSceneViewer viewer;
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  viewer.OnSleep = [](int) {};
  viewer.InitializeView(0);
  mxt::TMXTEdoEditorFrameWidget frame;
  frame.AttachSceneViewer(&viewer, false);
  auto* widget = frame.SceneViewer();
  ASSERT_NE(widget, nullptr) << "no OpenGL context on this display";
  frame.setFixedSize(320, 240);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  viewer.StartIdleRoot();
  // Kept so that the release can be checked to bring back this very state object, not merely one
  // of the same type.
  const auto root = viewer.GetRootState();
  ASSERT_TRUE(std::dynamic_pointer_cast<mxt::TMXtNullCommandState>(root));

  const QPoint from(160, 120), to(200, 150);
  // Taken before the press, because panning changes the mapping between screen and model.
  const geom::THVNPoint3d model = viewer.ScreenToWorkPlane(from.x(), from.y());
  QTest::mousePress(widget, Qt::MiddleButton, Qt::NoModifier, from);
  ASSERT_TRUE(std::dynamic_pointer_cast<mxt::TMXTPanRuntimeState>(viewer.GetCurrentState()));
  EXPECT_EQ(viewer.ShownCursor(), 1);
  // Two moves, (160,120) to (180,130) to (200,150), so the steps have to add up to the whole drag
  // of 40 by 30 pixels.
  SendMove(widget, QPoint(180, 130), Qt::MiddleButton);
  SendMove(widget, to, Qt::MiddleButton);
  const auto at = viewer.WorldToScreen(model);
  EXPECT_NEAR(at[0], to.x(), 1.0);
  EXPECT_NEAR(at[1], to.y(), 1.0);

  QTest::mouseRelease(widget, Qt::MiddleButton, Qt::NoModifier, to);
  EXPECT_EQ(viewer.GetCurrentState(), root);
  EXPECT_EQ(viewer.ShownCursor(), 0);
  // Moving on without a button pans no more.
  SendMove(widget, QPoint(20, 20), Qt::NoButton);
  const auto still = viewer.WorldToScreen(model);
  EXPECT_NEAR(still[0], to.x(), 1.0);
  EXPECT_NEAR(still[1], to.y(), 1.0);
  // Detaches while both objects are still alive; the frame holds a pointer to a viewer on this
  // stack.
  frame.AttachSceneViewer(nullptr, false);
}

}  // namespace
