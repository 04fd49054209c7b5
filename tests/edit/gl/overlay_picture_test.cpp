// The dynamic-input overlay over the OpenGL host, proven by pixels read back: the rubber line
// from the base point to the cursor, its dimension line, and the two boxes where the frame
// placed them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "edit/gui/editor_frame_widget.h"
#include "view/gui/scene_viewer_widget.h"

namespace mxt {
namespace {

bool OverlayLitNear(const QImage& image, double x, double y) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const QColor c = image.pixelColor(static_cast<int>(std::lround(x)) + dx,
                                        static_cast<int>(std::lround(y)) + dy);
      if (c.red() > 100 && c.green() > 100 && c.blue() > 100) return true;
    }
  return false;
}

bool OverlayDark(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return c.red() < 40 && c.green() < 40 && c.blue() < 40;
}

TEST(DynamicInputOverlay, RubberLineDimensionAndBoxesOverTheHost) {
  TMXTEdoEditorFrameWidget widget;
  widget.SceneViewer()->setFormat(view::gui::TGLViewWidget::ViewFormat());
  widget.setFixedSize(400, 300);
  TMXTEdoEditorFrame& frame = widget.Frame();
  // One pixel per 10 mm, the world origin at pixel (50, 250), y upwards in the world.
  frame.WorldToScreen = [](const geom::THVNPoint3d& p) {
    return geom::THVNVector2d{50 + p.X / 10, 250 - p.Y / 10};
  };
  frame.ScreenToWorld = [](const geom::THVNVector2d& s) {
    return geom::THVNPoint3d{(s.X - 50) * 10, (250 - s.Y) * 10, 0};
  };
  frame.Config().StartDynamicHelp = true;
  frame.Config().InputModes = 3;
  frame.Enable();
  frame.SetActive(true);
  frame.AddLine({0, 0, 0}, {2400, 0, 0}, 2, 0, 0, 0, 0);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  frame.Refresh();
  QTest::qWait(50);
  QApplication::processEvents();
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/dynamic_input_overlay.png");

  // The rubber line from the base (50, 250) to the cursor end (290, 250); the dimension line
  // 20 pixels beside it, with extension lines of 30 pixels at both ends.
  for (double x : {60.0, 120.0, 280.0}) EXPECT_TRUE(OverlayLitNear(image, x, 250)) << x;
  EXPECT_TRUE(OverlayLitNear(image, 70, 270));
  EXPECT_TRUE(OverlayLitNear(image, 50, 278));
  EXPECT_TRUE(OverlayLitNear(image, 290, 278));
  EXPECT_TRUE(OverlayDark(image, 150, 200));

  // The length box at the middle of the dimension line, the angle box beside the cursor end;
  // both white where the frame put them.
  QLineEdit* one = widget.ValueEditOne();
  QLineEdit* two = widget.ValueEditTwo();
  ASSERT_TRUE(one->isVisible());
  ASSERT_TRUE(two->isVisible());
  EXPECT_EQ(one->text().toStdString(), "2400");
  EXPECT_EQ(two->text().toStdString(), "0");
  const TMXTDynamicInputInfo* length = frame.FindInfo("Length_0");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(one->x(), std::lround(length->Left));
  EXPECT_EQ(one->y(), std::lround(length->Top));
  for (QLineEdit* box : {one, two}) {
    const QPoint at = box->mapTo(&widget, QPoint(box->width() - 3, box->height() / 2));
    const QColor c = image.pixelColor(at);
    EXPECT_TRUE(c.red() > 220 && c.green() > 220 && c.blue() > 220)
        << box->objectName().toStdString();
  }

  // Tab in the second box goes back to the first; typing into a box is never overwritten by
  // the next drawing.
  widget.activateWindow();
  two->setFocus();
  QApplication::processEvents();
  QTest::keyClick(two, Qt::Key_Tab);
  EXPECT_EQ(widget.focusWidget(), one);
  one->clear();
  QTest::keyClicks(one, "1500");
  frame.AddLine({0, 0, 0}, {3000, 0, 0}, 2, 0, 0, 0, 0);
  frame.Refresh();
  QTest::qWait(50);
  EXPECT_EQ(one->text().toStdString(), "1500");
  EXPECT_TRUE(frame.FirstTyped());
}

}  // namespace
}  // namespace mxt
