// A state's hint over a model view in its editor frame, as the user sees it: the view makes
// the hint window for its state, and a mouse move over the view puts the hint below the
// cursor, read back from the screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "edit/command_state.h"
#include "edit/gui/editor_frame_widget.h"
#include "edit/gui/hint_manager.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_viewer_widget.h"

namespace {

using view::element::TMXTSceneViewer;

// An idle root that describes what is under the cursor on every move, as an information
// state does.
class THintingRoot : public mxt::TSimpleCommandState {
 public:
  view::scene::IMXTEdoEditorService* View = nullptr;
  std::unique_ptr<view::scene::IMXTHintManager> Hint;

 protected:
  std::vector<std::string> ClassNameChain() const override {
    return {TMXTSceneViewer::kRootMultiSelectState, "TSimpleCommandState"};
  }
  void DoMouseMove(mxt::TMXTShiftState, mxt::TMXTScreenPoint pt) override {
    if (!Hint) {
      Hint = View->CreateHintManager();
      if (!Hint) return;
      Hint->SetActive(true);
    }
    Hint->SetHintText("楼层:1-首层\r\n墙 Q-1 (" + std::to_string(pt.X) + ", " +
                      std::to_string(pt.Y) + ")");
    Hint->ShowHintAtViewPoint(pt);
  }
};

TEST(ViewHint, AMoveOverTheViewShowsTheStatesHintBelowTheCursor) {
  TMXTSceneViewer viewer;
  viewer.CameraPosition = "200,200,800000";
  viewer.OnSleep = [](int) {};
  viewer.InitializeView(1);
  EXPECT_EQ(viewer.CreateHintManager(), nullptr) << "no window, no hint";

  mxt::TMXTEdoEditorFrameWidget frame;
  frame.AttachSceneViewer(&viewer, false);
  auto* widget = frame.SceneViewer();
  ASSERT_NE(widget, nullptr) << "no OpenGL context on this display";
  frame.setGeometry(40, 40, 360, 260);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  auto root = std::make_shared<THintingRoot>();
  root->View = &viewer;
  viewer.SetCommandState(root);

  const auto moveTo = [widget](QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), widget->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QApplication::processEvents();
  };
  moveTo({120, 90});
  ASSERT_NE(root->Hint, nullptr);
  auto* hint = dynamic_cast<mxt::THintManager*>(root->Hint.get());
  ASSERT_NE(hint, nullptr);
  QLabel* window = hint->HintWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const int margin = mxt::THintManager::CursorHeightMargin(widget->cursor());
  EXPECT_EQ(window->geometry().topLeft(), widget->mapToGlobal(QPoint(120, 90)) + QPoint(0, margin));
  EXPECT_EQ(window->text(), QString::fromUtf8("楼层:1-首层\n墙 Q-1 (120, 90)"));
  // The window holds its text as the label itself measures it.
  EXPECT_LE(window->sizeHint().width(), window->width());
  EXPECT_LE(window->sizeHint().height(), window->height());

  // The next move carries it along.
  moveTo({60, 40});
  EXPECT_EQ(window->geometry().topLeft(), widget->mapToGlobal(QPoint(60, 40)) + QPoint(0, margin));

  // On screen: the hint's margin in the hint colour over the dark view, its frame around it.
  const QRect shot = frame.frameGeometry().united(window->frameGeometry()).adjusted(-4, -4, 4, 4);
  const QRect box = window->geometry().translated(-shot.topLeft());
  const auto grab = [&shot] {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  // Beside the hint the view's dark background shows.
  const QPoint beside = widget->mapToGlobal(QPoint(300, 20)) - shot.topLeft();
  // The moved window and the view under it are painted when the display server gets to them:
  // on a busy machine that can take longer than a frame, so the screen is read again until
  // both show (or time runs out and the checks below fail).
  QImage screen = grab();
  for (QDeadlineTimer deadline(5000);
       (QColor(screen.pixel(box.left() + 2, box.top() + 2)) != hint->Color() ||
        qGray(screen.pixel(beside)) >= 60) &&
       !deadline.hasExpired();
       screen = grab())
    QTest::qWait(20);
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    screen.save(QString::fromUtf8(dir) + "/view_hint.png");
  EXPECT_EQ(QColor(screen.pixel(box.left() + 2, box.top() + 2)), hint->Color());
  EXPECT_EQ(QColor(screen.pixel(box.right() - 2, box.bottom() - 2)), hint->Color());
  const QColor edge(screen.pixel(box.left(), box.top() + box.height() / 2));
  EXPECT_NE(edge, hint->Color());
  EXPECT_LT(qGray(screen.pixel(beside)), 60);

  root->Hint->HideHint();
  EXPECT_FALSE(window->isVisible());
  frame.AttachSceneViewer(nullptr, false);
  EXPECT_EQ(viewer.CreateHintManager(), nullptr);
  root->Hint.reset();
}

}  // namespace
