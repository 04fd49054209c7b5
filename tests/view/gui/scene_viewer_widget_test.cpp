// The model view's widget: what it draws over the scene (snap markers, the rotate ball and its
// drag, the rubber band), proven by pixels read back, and Qt's keys in the viewer's terms.

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "view/element/scene_viewer.h"
#include "view/gui/scene_view_widget.h"
#include "view/gui/scene_viewer_widget.h"

namespace view::gui {
namespace {

using element::TMXTSceneViewer;

// A snap provider that only holds the points it is given.
class TWidgetSnapPoints : public mxt::IMXTSnapEDOPointProvider {
 public:
  // The lists are public so that the test can refill them after the provider has been handed to
  // the viewer; a new assignment shows in the next grabbed frame.
  mxt::TMXTSnapEDOPointDynArray Points, Feet, Crossings;
  bool Enabled = true;

  geom::THVNPoint3d GetBasePoint() const override { return {}; }
  const mxt::TMXTSnapEDOPointDynArray& GetPoints() const override { return Points; }
  const mxt::TMXTSnapEDOPointDynArray& GetCursorFeet() const override { return Feet; }
  const mxt::TMXTSnapEDOPointDynArray& GetIntersections() const override { return Crossings; }
  // Sixteen low bits set, so a test of one of those kind bits against this mask succeeds.
  mxt::TMXTSnapKinds GetSnapKinds() const override { return 0xFFFF; }
  bool IsEnabled() const override { return Enabled; }
  bool IsExplicitEnabled() const override { return false; }
  int GetHighlightRange() const override { return 0; }
  std::uint32_t GetMarkerColor() const override { return mxt::kSnapMarkerYellow; }
  bool GetIntersectEnabled() const override { return false; }
  bool GetUserFlag() const override { return false; }
  void SetUserFlag(bool) override {}
  void SetHighlightRange(int) override {}
  void SetSnapKinds(mxt::TMXTSnapKinds) override {}
  void SetBasePoint(const geom::THVNPoint3d&) override {}
  void SetEnabled(bool value) override { Enabled = value; }
  void SetExplicitEnabled(bool) override {}
  void SetOnAdjust(mxt::TMXTSnapAdjustHandler) override {}
  void SetIntersectEnabled(bool) override {}
  void UpdateCandidates(const std::vector<mxt::TMXTElementDrawObj*>&,
                        const geom::THVNPoint3d&) override {}
  void SetCandidates(const std::vector<mxt::TMXTElementDrawObj*>&) override {}
  void AddCandidate(mxt::TMXTElementDrawObj*) override {}
  // Reports no hit and leaves the output references untouched, so callers must not read them after
  // a false.
  bool FindSnapPoint(const geom::THVNPoint3d&, geom::THVNPoint3d&, double, geom::THVNPoint3d&, int&,
                     std::int64_t&) override {
    return false;
  }
  void Clear(bool, bool) override {}
  void RefreshCandidates() override {}
};

// Looks at the 3 x 3 pixels around the floored position, which leaves one pixel of slack for how a
// line is rasterised. The point must lie at least one pixel inside the image, because the
// coordinates are not clamped here.
bool WidgetYellowNear(const QImage& image, double x, double y) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      // Floor picks the pixel that contains the position: x 36.5 gives 36, so columns 35 to 37 are
      // searched.
      const QColor c = image.pixelColor(static_cast<int>(std::floor(x)) + dx,
                                        static_cast<int>(std::floor(y)) + dy);
      if (c.red() > 200 && c.green() > 200 && c.blue() < 60) return true;
    }
  return false;
}

// Returns the brightest grey level of the same 3 x 3 block, so a thin line passing beside the
// exact pixel still counts. A black block gives 0.
int WidgetGrayNear(const QImage& image, double x, double y) {
  int best = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      best = std::max(best, qGray(image.pixel(static_cast<int>(std::floor(x)) + dx,
                                              static_cast<int>(std::floor(y)) + dy)));
  return best;
}

// Demands that the whole square of side 2r + 1 is almost black and gives up at the first brighter
// pixel; r = 6 covers 13 x 13 pixels. It proves absence, so it has to be asked where no
// neighbouring marker reaches in.
bool WidgetDarkAround(const QImage& image, double x, double y, int r) {
  for (int dx = -r; dx <= r; ++dx)
    for (int dy = -r; dy <= r; ++dy)
      if (qGray(image.pixel(static_cast<int>(x) + dx, static_cast<int>(y) + dy)) > 8) return false;
  return true;
}

TEST(SceneViewerWidget, OverlayMarkersRotateBallAndRubberBandInPixels) {
  // Declared before the widget, which is given its address: locals are destroyed in reverse order,
  // so the widget goes first and its pointer does not outlive the viewer.
  TMXTSceneViewer viewer;
  viewer.CameraPosition = "0,0,800000";
  viewer.DepthOfView = 10000000;
  // The handler ignores its argument and returns at once, so a call to it adds no waiting to the
  // test.
  viewer.OnSleep = [](int) {};
  viewer.InitializeView(1);
  TMXTSceneViewerWidget widget;
  // The pixel positions below rest on this size: the centre is (160, 120) and the smaller side is
  // 240.
  widget.setFixedSize(320, 240);
  widget.SetViewer(&viewer);
  widget.show();
  // The window has to be exposed before OpenGL is asked about and frames are read back; the fatal
  // assertions stop the test here rather than let it compare empty images.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  ASSERT_TRUE(TGLSceneViewWidget::OpenGLAvailable()) << "no OpenGL on this display";
  // Each call reads a new frame, so changes to the viewer made just before it are seen. RGB32
  // drops the alpha channel, leaving plain colours for the pixel checks.
  auto grab = [&] { return widget.grabFramebuffer().convertToFormat(QImage::Format_RGB32); };
  grab();

  // Markers at the window points of their world points; only highlighted ones, and kind 6
  // draws nothing.
  auto snaps = std::make_unique<TWidgetSnapPoints>();
  // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the object
  // where it is, so the test can go on changing the lists while the viewer keeps the provider.
  TWidgetSnapPoints& points = *snaps;
  viewer.SetSnapProvider(std::move(snaps));
  auto at = [&](double x, double y, std::uint8_t kind, bool lit) {
    return mxt::TMXTSnapPoint{viewer.ScreenToWorkPlane(x, y), kind, lit};
  };
  // The window points are turned into world points first, so a marker found at its pixel proves
  // the way back as well. Neighbours stand 60 pixels apart, which keeps one marker out of
  // another's search area.
  points.Points = {at(40, 40, 5, true), at(100, 40, 1, true), at(160, 40, 5, false)};
  points.Crossings = {at(220, 40, 7, true)};
  points.Feet = {at(280, 40, 0, true), at(40, 200, 6, true)};
  QImage image = grab();
  // Pictures are written only when the environment variable names a directory; otherwise getenv
  // returns null and the checks run alone.
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/scene_viewer_overlay_markers.png");
  // The expected edge is 3.5 pixels left of the marker's centre at x 40.
  EXPECT_TRUE(WidgetYellowNear(image, 36.5, 40)) << "square's left edge";
  EXPECT_TRUE(WidgetYellowNear(image, 103.5, 40)) << "circle's right point";
  EXPECT_TRUE(WidgetDarkAround(image, 160, 40, 6)) << "a point not highlighted";
  // Four pixels right and four down from the centre (220, 40), so the point lies on a diagonal and
  // on neither axis.
  EXPECT_TRUE(WidgetYellowNear(image, 224, 44)) << "cross's diagonal";
  EXPECT_TRUE(WidgetYellowNear(image, 280, 35)) << "triangle's apex";
  EXPECT_TRUE(WidgetDarkAround(image, 40, 200, 8)) << "kind 6";
  // A switched-off provider shows nothing.
  points.Enabled = false;
  EXPECT_TRUE(WidgetDarkAround(grab(), 40, 40, 6));

  // The rotate ball: a grey circle of 4/9 of the smaller side about the centre, with four
  // handles on it; hits by where the button goes down.
  viewer.SwitchRotateBall(true);
  // Showing the ball leaves the view direction at 0, the free one, as the drag further down needs.
  EXPECT_EQ(viewer.GetViewDirection(), 0);
  image = grab();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/scene_viewer_overlay_ball.png");
  // For a height of 240, r is 106.67 and h is 6.67, so the circle crosses the horizontal through
  // the centre near x 53.3 and x 266.7.
  const double r = 240 * 4.0 / 9, h = 240 / 36.0;
  EXPECT_GT(WidgetGrayNear(image, 160 + r, 120), 60);
  EXPECT_GT(WidgetGrayNear(image, 160, 120 - r), 60);
  EXPECT_GT(WidgetGrayNear(image, 160 - r, 120 - h), 60) << "left handle";
  // The middle stays dark over 21 x 21 pixels, so the ball is an outline and does not cover the
  // model.
  EXPECT_TRUE(WidgetDarkAround(image, 160, 120, 10));
  // The codes seen here are 1 inside the circle, 2 outside it, 3 at a side handle and 4 at the
  // bottom one.
  struct THitCase {
    int X, Y, Hit;
  };
  // The casts are required because braces refuse a narrowing from double to int. They cut 266.67
  // to 266 and 226.67 to 226, still within the handles.
  for (const THitCase& c :
       {THitCase{160, 120, 1}, THitCase{5, 5, 2}, THitCase{static_cast<int>(160 + r), 120, 3},
        THitCase{160, static_cast<int>(120 + r), 4}})
    EXPECT_EQ(viewer.RotateBallHit(c.X, c.Y), c.Hit) << c.X << "," << c.Y;
  // With the program's cursor 10 shown, the hit is taken 16 pixels right and down.
  viewer.SetShownCursor(10);
  // The position (250, 104) plus 16 both ways is (266, 120), which is the right handle.
  EXPECT_EQ(viewer.RotateBallHit(static_cast<int>(160 + r) - 16, 120 - 16), 3);
  // The handle's own position now counts as (282, 136), about 123 pixels from the centre and so
  // outside the radius of 106.67.
  EXPECT_EQ(viewer.RotateBallHit(static_cast<int>(160 + r), 120), 2);
  // The offset has to be gone before the drag, or a press at the handle would be taken as one
  // outside the ball.
  viewer.SetShownCursor(0);

  // Dragging at a side handle with the button held turns the camera about the view's up
  // axis; the view direction stays free, and the release ends the drag.
  const int bx = static_cast<int>(160 + r);
  // Plain auto copies the values, so they stay as they were before the drag when the camera moves.
  const auto up = viewer.Camera()->Up();
  const auto position = viewer.Camera()->AbsolutePosition();
  // The press fixes the hit code, which then stays in force until the release sets it back to 0.
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(bx, 120));
  EXPECT_EQ(viewer.RotateBallHitCode(), 3);
  // Built by hand because QTest::mouseMove takes no held button. A move names NoButton as the
  // button that changed and lists the left one among those held.
  QMouseEvent move(QEvent::MouseMove, QPointF(bx - 30, 120),
                   widget.mapToGlobal(QPointF(bx - 30, 120)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
  // With a target 800000 away, a turn of just 0.00125 radians already moves the camera by 1000, so
  // the limit asks for a real turn without fixing its angle.
  EXPECT_GT(scene::Length(viewer.Camera()->AbsolutePosition() - position), 1000);
  // A rotation leaves its own axis unchanged, so an unmoved up vector shows which axis was used.
  EXPECT_NEAR(scene::Length(viewer.Camera()->Up() - up), 0, 1e-6) << "turned about up";
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(bx - 30, 120));
  EXPECT_EQ(viewer.RotateBallHitCode(), 0);
  viewer.SwitchRotateBall(true);  // a shown ball is hidden by the switch
  EXPECT_FALSE(viewer.RotateBallShown());
  viewer.SetViewDirection(1);
  EXPECT_TRUE(WidgetDarkAround(grab(), 160 + r, 120, 3));

  // The rubber band: silver over a black edge offset by a pixel; gone when hidden.
  viewer.ShowRubberBand({60, 150}, {200, 210}, 2, false);
  image = grab();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/scene_viewer_overlay_band.png");
  // A default QColor reads as black, so the first brighter pixel replaces it. If no edge is drawn
  // it stays black and the comparisons with 192 fail.
  QColor left;
  // Row 180 is halfway down the left edge at x 60; taking the brightest of three columns passes
  // over the black edge beside the silver.
  for (int x = 59; x <= 61; ++x)
    if (qGray(image.pixel(x, 180)) > qGray(left.rgb())) left = image.pixelColor(x, 180);
  EXPECT_NEAR(left.red(), 192, 2);
  EXPECT_NEAR(left.green(), 192, 2);
  EXPECT_NEAR(left.blue(), 192, 2);
  EXPECT_GT(WidgetGrayNear(image, 130, 150), 150) << "top edge";
  EXPECT_TRUE(WidgetDarkAround(image, 130, 180, 10)) << "a frame, not a fill";
  viewer.HideRubberBand();
  EXPECT_TRUE(WidgetDarkAround(grab(), 60, 180, 1));
}

TEST(SceneViewerWidget, QtKeysBecomeVirtualKeys) {
  struct TKeyCase {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    std::uint16_t Expected;
  };
  // The keypad modifier decides between two codes for one Qt key: 7 gives 55 from the main row and
  // 103 from the keypad. Up and Clear with it mean the keypad's 8 and 5, hence 104 and 101. An
  // asterisk without it has no code of its own and gives 0.
  const TKeyCase cases[] = {
      {Qt::Key_Escape, Qt::NoModifier, 27},     {Qt::Key_Up, Qt::NoModifier, 38},
      {Qt::Key_W, Qt::NoModifier, 87},          {Qt::Key_7, Qt::NoModifier, 55},
      {Qt::Key_7, Qt::KeypadModifier, 103},     {Qt::Key_Asterisk, Qt::KeypadModifier, 106},
      {Qt::Key_Slash, Qt::KeypadModifier, 111}, {Qt::Key_Up, Qt::KeypadModifier, 104},
      {Qt::Key_Clear, Qt::KeypadModifier, 101}, {Qt::Key_F2, Qt::NoModifier, 113},
      {Qt::Key_Asterisk, Qt::NoModifier, 0},
  };
  for (const TKeyCase& c : cases)
    EXPECT_EQ(TMXTSceneViewerWidget::VirtualKey(c.Key, c.Modifiers), c.Expected) << c.Key;
  // Modifiers and mouse buttons arrive in two separate Qt sets and leave merged in one mask; the
  // comparison is exact, so an extra bit would fail too.
  EXPECT_EQ(TMXTSceneViewerWidget::ShiftState(Qt::ControlModifier | Qt::ShiftModifier,
                                              Qt::LeftButton | Qt::MiddleButton),
            mxt::kCtrlKey | mxt::kShiftKey | mxt::kLeftButton | mxt::kMiddleButton);
}

}  // namespace
}  // namespace view::gui
