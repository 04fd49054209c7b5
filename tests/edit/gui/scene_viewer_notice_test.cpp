// The editor frame on a display without OpenGL (Qt's offscreen platform): the views' notice
// takes the OpenGL host's place, and a viewer placed in the frame still answers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/shell_test_util.h"
#include "edit/gui/editor_frame_widget.h"
#include "view/element/scene_viewer.h"

namespace mxt {
namespace {

TEST(SceneViewerNotice, FrameWithoutOpenGLShowsTheNoticeAndTheViewerAnswers) {
  orva::test::App();
  TMXTEdoEditorFrameWidget frame;
  frame.resize(400, 300);
  frame.show();
  QApplication::processEvents();
  EXPECT_EQ(frame.SceneViewer(), nullptr);
  ASSERT_NE(frame.Notice(), nullptr);
  EXPECT_TRUE(frame.Notice()->text().startsWith(QString::fromUtf8("三维视图无法显示：")));

  view::element::TMXTSceneViewer viewer;
  viewer.OnSleep = [](int) {};
  viewer.InitializeView(1);
  frame.AttachSceneViewer(&viewer, false);
  EXPECT_EQ(viewer.Width(), frame.Notice()->width());
  EXPECT_EQ(viewer.Height(), frame.Notice()->height());
  EXPECT_EQ(viewer.GetAssistantDraw(), &frame.Frame());
  frame.resize(500, 320);
  QApplication::processEvents();
  EXPECT_EQ(viewer.Width(), frame.Notice()->width());
  EXPECT_EQ(viewer.Height(), 320);
  // Conversions hold without a picture: the view's centre and back.
  const auto world = viewer.ScreenToWorkPlane(100, 80);
  const auto screen = viewer.WorldToScreen(world);
  EXPECT_NEAR(screen[0], 100, 1e-6);
  EXPECT_NEAR(screen[1], 80, 1e-6);
  frame.AttachSceneViewer(nullptr, false);
}

}  // namespace
}  // namespace mxt
