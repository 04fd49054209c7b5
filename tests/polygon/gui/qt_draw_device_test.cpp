/*
 * Paints a drawing holding many kinds of item through the Qt draw device into an image and checks
 * single pixels. World points are mapped to pixels by rebuilding the transform the drawing's fit
 * is expected to use, so the checks hold only while both agree on rectangle and margin. The second
 * test covers selected items and the highlight that a second drawing removes.
 */
#include "polygon/gui/qt_draw_device.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "polygon/gui/polygon_form_test_support.h"
#include "polygon/polygon_test_support.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"

namespace vde {
namespace {

using gui::test::PolygonGuiApp;

// The transformation PaintFit uses for the drawing in a rectangle.
geom::THVNCoordTrans FitTrans(const TVectorDrawing& drawing, const base::TPixelRect& rect,
                              int margin) {
  geom::THVNCoordTrans trans;
  // The drawing is fitted into what the margins leave and then moved in by one margin. For 800 x
  // 600 and a margin of 20, that is 760 x 560 starting at (20,20).
  trans.ZoomAll(drawing.GetExtent(), rect.Width() - 2 * margin, rect.Height() - 2 * margin);
  trans.Pan(rect.Left + margin, rect.Top + margin);
  return trans;
}

// Whether a pixel of the colour lies within radius pixels of the world point.
bool ColourNear(const QImage& image, const geom::THVNCoordTrans& trans, geom::THVNVector2d world,
                QColor colour, int radius = 2) {
  // Rounding and line width can shift a thin stroke, so a small square around the pixel is
  // searched: radius 2 covers 5 x 5 pixels, radius 0 just one. The colour must match exactly, so
  // blended edge pixels do not count.
  const geom::THVNVector2d d = trans.WorldToDevice(world);
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      // Pixels outside the image are skipped, so a point near the border can still be tested.
      const QPoint p(static_cast<int>(d.X) + dx, static_cast<int>(d.Y) + dy);
      if (image.rect().contains(p) && image.pixelColor(p) == colour) return true;
    }
  }
  return false;
}

// Kept for looking at: in ZEB_SCREENSHOT_DIR, else the test's temporary folder.
void SaveShot(const QImage& image, const char* name) {
  const char* folder = std::getenv("ZEB_SCREENSHOT_DIR");
  const std::string path =
      (folder ? std::string(folder) : ::testing::TempDir()) + "/" + std::string(name);
  image.save(QString::fromStdString(path));
}

// Fills a fresh drawing for each test, so a selection made in one does not show in another.
class QtDrawDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PolygonGuiApp();
    RegisterVectorItemClasses();
    gui::InstallQtVectorTextMeasurer();
    testing::FillEveryKind(FDrawing);
    FDrawing.SetBackColor(0x00F0F0F0);
    // A solid fill makes the hatch's inside one plain colour, which the checks with radius 0 need.
    dynamic_cast<TVectorHatch&>(*FDrawing.GetItem(4)).SetFillStyle(kBrushSolid);
  }
  void TearDown() override { SetVectorTextMeasurerSource({}); }

  QImage Paint() {
    QImage image(800, 600, QImage::Format_RGB32);
    // Black differs from the drawing's back colour, so a grey pixel later proves that the
    // background was painted.
    image.fill(Qt::black);
    QPainter painter(&image);
    gui::TQtDrawDevice dc(painter);
    FDrawing.PaintFit(dc, kRect, kMargin, kMargin);
    return image;
  }

  static constexpr base::TPixelRect kRect{0, 0, 800, 600};
  static constexpr int kMargin = 20;
  TVectorDrawing FDrawing;
};

TEST_F(QtDrawDeviceTest, PaintsEveryKind) {
  const QImage image = Paint();
  SaveShot(image, "vector_drawing_kinds.png");
  const geom::THVNCoordTrans trans = FitTrans(FDrawing, kRect, kMargin);
  // Pixel (2,2) lies within the 20-pixel margin, so the background must cover the whole rectangle
  // and not just the fitted drawing.
  EXPECT_EQ(image.pixelColor(2, 2), QColor(240, 240, 240));                     // background
  EXPECT_TRUE(ColourNear(image, trans, {40, 50}, QColor(192, 192, 192), 0));    // hatch
  // The points at x 130 and 136 lie on either side of the arc's edge, so a bulge that is too flat
  // or too wide fails one of them.
  EXPECT_TRUE(ColourNear(image, trans, {130, 50}, QColor(192, 192, 192), 0));   // arc bulge
  EXPECT_TRUE(ColourNear(image, trans, {136, 50}, QColor(240, 240, 240), 0));   // beyond it
  EXPECT_TRUE(ColourNear(image, trans, {100, 0}, QColor(0, 170, 0)));           // line
  EXPECT_TRUE(ColourNear(image, trans, {185, 120}, QColor(0, 128, 128)));       // circle
  EXPECT_TRUE(ColourNear(image, trans, {160, 120}, QColor(240, 240, 240), 0));  // not filled
  EXPECT_TRUE(ColourNear(image, trans, {10, 10}, QColor(255, 0, 0), 0));        // point disc
  // The opaque text lies on its yellow back colour, its box from the measured outline.
  const auto& text = dynamic_cast<const TVectorText&>(*FDrawing.GetItem(1));
  EXPECT_TRUE(ColourNear(image, trans, text.Box().Center(), QColor(255, 255, 0), 3));
  int dark = 0;
  const geom::THVNVector2d a = trans.WorldToDevice({text.Box().X1, text.Box().Y1});
  const geom::THVNVector2d b = trans.WorldToDevice({text.Box().X2, text.Box().Y2});
  // Device y grows downwards while world y grows upwards, so the box's upper world corner gives
  // the smaller row and the loop runs from b to a.
  for (int y = static_cast<int>(b.Y); y < static_cast<int>(a.Y); ++y) {
    for (int x = static_cast<int>(a.X); x < static_cast<int>(b.X); ++x) {
      // Pure yellow has a lightness of 127, so the back colour is not counted and what remains
      // below 80 comes from the glyphs.
      if (image.pixelColor(x, y).lightness() < 80) ++dark;
    }
  }
  EXPECT_GT(dark, 20);
}

TEST_F(QtDrawDeviceTest, SelectionIsBlueAndHighlightUndoesItself) {
  FDrawing.SelSet().Add(FDrawing.GetItem(2));  // the line
  FDrawing.SelSet().Add(FDrawing.GetItem(1));  // the text
  const QImage selected = Paint();
  SaveShot(selected, "vector_drawing_selected.png");
  const geom::THVNCoordTrans trans = FitTrans(FDrawing, kRect, kMargin);
  EXPECT_TRUE(ColourNear(selected, trans, {100, 0}, QColor(0, 0, 255)));
  // The item's own green must be gone too, so selection replaces the colour instead of drawing
  // next to it.
  EXPECT_FALSE(ColourNear(selected, trans, {100, 0}, QColor(0, 170, 0)));

  QImage image = selected;
  // Changing image leaves this copy as it was, since QImage copies its pixels on write.
  const QImage before = image;
  {
    QPainter painter(&image);
    gui::TQtDrawDevice dc(painter);
    // Drawing the highlight a second time must restore each pixel, so a highlighted item can be
    // cleared without repainting the drawing. The inner scopes end the painter before the images
    // are compared.
    FDrawing.GetItem(4)->DrawItem(dc, trans, true);
  }
  EXPECT_NE(image, before);
  {
    QPainter painter(&image);
    gui::TQtDrawDevice dc(painter);
    FDrawing.GetItem(4)->DrawItem(dc, trans, true);
  }
  EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace vde
