// Pictures of the drawing layer proven by pixels read back from a known scene: an orthographic
// view of one unit per pixel on black, 256 x 256. Each check computes where a primitive must
// land and looks there (within a pixel, for rasterisation) and just beside it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "base/file_utils.h"
#include "geom/curve.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/gl/shx_font_engine.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/qt_font_engine.h"

namespace view::gui {
namespace {

using namespace view::gl;

// The widget, the projection and the pixel lookups all use this side, so scene coordinates can be
// used directly as pixel coordinates; change it and the positions written into the tests must
// still fit.
constexpr int kSide = 256;

// Scene coordinates (y up) to the image's pixel (y down).
bool Lit(const QImage& image, int x, int y) {
  // Scene y 0 is the bottom row, image row 255. Both coordinates must stay within 0 to 255.
  QColor c = image.pixelColor(x, kSide - 1 - y);
  // One channel above 40 is enough, so coloured and partly covered pixels count while faint
  // fringes do not.
  return c.red() > 40 || c.green() > 40 || c.blue() > 40;
}

// Rounds to the nearest pixel, then searches the 3 x 3 block around it: 198.71 looks at 198 to
// 200. Expecting false is therefore the stricter use, since all nine pixels must be dark.
bool LitNear(const QImage& image, double x, double y) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (Lit(image, static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy))
        return true;
  return false;
}

QColor At(const QImage& image, int x, int y) {
  return image.pixelColor(x, kSide - 1 - y);
}

// Allows 2 steps of 255 per channel for rounding in the framebuffer.
bool Near(const QColor& c, int r, int g, int b) {
  return std::abs(c.red() - r) <= 2 && std::abs(c.green() - g) <= 2 && std::abs(c.blue() - b) <= 2;
}

class GLPictureFixture : public ::testing::Test {
 protected:
  // Draws the scene in a fresh widget and reads it back.
  QImage Picture(std::function<void(TGLCanvas&)> scene, const char* shot = nullptr) {
    TGLViewWidget widget;
    widget.setFixedSize(kSide, kSide);
    // The scene can be painted more than once, on exposure and again on the grab, so it must give
    // the same result each time. The model-view matrix is left current, so transforms made by a
    // scene do not touch the projection.
    widget.OnPaint = [&](TGLCanvas& canvas, int w, int h) {
      canvas.MatrixMode(TGLMatrixMode::Projection);
      canvas.LoadIdentity();
      canvas.Ortho(0, w, 0, h, -1, 1);
      canvas.MatrixMode(TGLMatrixMode::ModelView);
      canvas.LoadIdentity();
      scene(canvas);
    };
    widget.show();
    // An ASSERT cannot be used here because it returns without a value, and this method returns an
    // image.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QImage image = widget.grabFramebuffer();
    // Static, so the renderer is printed once per test run, not once per picture.
    static bool logged = false;
    if (!logged) {
      logged = true;
      std::printf("GL_RENDERER: %s\nGL_VERSION: %s\n", widget.Renderer().c_str(),
                  widget.VersionText().c_str());
    }
    // Read while the widget and its context still exist. It stays false until a picture is taken,
    // so tests check it only after calling Picture.
    FLegacy = widget.HasLegacyContext();
    if (shot)
      if (const char* dir = std::getenv("GL_SCREENSHOTS"))
        image.save(QString::fromUtf8(dir) + "/" + shot + ".png");
    // RGB32 ignores alpha, so blending that changes the framebuffer's alpha cannot alter the
    // colours compared.
    return image.convertToFormat(QImage::Format_RGB32);
  }
  bool FLegacy = false;
};

// A missing or too old OpenGL fails here, so a missing package shows.
TEST_F(GLPictureFixture, ContextOffersOpenGL21WithTheFixedFunctions) {
  QImage image = Picture([](TGLCanvas&) {});
  EXPECT_TRUE(FLegacy) << "no OpenGL 2.1 compatibility context";
  // With a scaled display the image would be larger than 256 and every lookup would land on the
  // wrong pixel, so this stops first.
  ASSERT_EQ(image.width(), kSide);
  EXPECT_TRUE(Near(At(image, 128, 128), 0, 0, 0)) << "cleared to black";
}

TEST_F(GLPictureFixture, QuarterArcLightsItsPointsAndNotItsCentre) {
  QImage image = Picture(
      [](TGLCanvas& canvas) {
        canvas.Color(1, 1, 1);
        GLDrawFuncLib::DrawArc(
            canvas, geom::THVNArc2d::FromCenter({128, 128}, {228, 128}, {128, 228}, true), 0);
      },
      "quarter_arc");
  ASSERT_TRUE(FLegacy);
  // About 70.7, the x and y offset of the 45 degree point on a radius of 100.
  const double d = 100 / std::sqrt(2.0);
  EXPECT_TRUE(LitNear(image, 228, 128));
  EXPECT_TRUE(LitNear(image, 128, 228));
  EXPECT_TRUE(LitNear(image, 128 + d, 128 + d)) << "the 45 degree point at radius 100";
  EXPECT_FALSE(LitNear(image, 128, 128)) << "the centre";
  // Four units on both axes move about 5.7 along the diagonal, to radius 94.3, far enough that the
  // 3 x 3 search cannot reach the arc itself.
  EXPECT_FALSE(LitNear(image, 128 + d - 4, 128 + d - 4)) << "just inside the arc";
  EXPECT_FALSE(LitNear(image, 128 + d + 4, 128 + d + 4)) << "just outside the arc";
  EXPECT_FALSE(LitNear(image, 128 - d, 128 - d)) << "the quarter not drawn";
}

TEST_F(GLPictureFixture, InvertingBlendTurnsWhiteBlackAndBlackWhite) {
  QImage image = Picture(
      [](TGLCanvas& canvas) {
        auto square = [&](double x0, double y0, double x1, double y1) {
          canvas.Begin(TGLPrimitive::Quads);
          canvas.Vertex(x0, y0);
          canvas.Vertex(x1, y0);
          canvas.Vertex(x1, y1);
          canvas.Vertex(x0, y1);
          canvas.End();
        };
        canvas.Color(1, 1, 1);
        square(20, 20, 100, 100);
        GLDrawFuncLib::BeginInvertBlend(canvas);
        // Overlaps the white square from 60 to 100 and lies on black from there to 140, so one
        // draw shows both directions of the inversion.
        square(60, 60, 140, 140);
        GLDrawFuncLib::EndInvertBlend(canvas);
        canvas.Color(1, 1, 1);
        square(200, 200, 220, 220);
      },
      "invert_blend");
  ASSERT_TRUE(FLegacy);
  EXPECT_TRUE(Near(At(image, 40, 40), 255, 255, 255)) << "white outside the inverted square";
  EXPECT_TRUE(Near(At(image, 80, 80), 0, 0, 0)) << "white turned black";
  EXPECT_TRUE(Near(At(image, 120, 120), 255, 255, 255)) << "black turned white";
  EXPECT_TRUE(Near(At(image, 150, 150), 0, 0, 0));
  EXPECT_TRUE(Near(At(image, 210, 210), 255, 255, 255)) << "blending ended with the bracket";
}

TEST_F(GLPictureFixture, SingleLineALightsPixelsOnlyInsideItsBox) {
  TSHXFontSettings settings;
  settings.Folders = {base::GetExePath() + "data/Fonts/"};
  TSHXFontEngine engine(settings);
  // Stops here when the fonts are absent, since the pixel checks below would only fail with less
  // telling messages.
  ASSERT_TRUE(engine.SHXAvailable()) << "generated fonts missing";
  engine.UseSingleLineFont = [] { return true; };
  engine.ReadFontSizes = [] { return std::pair{80, 12}; };
  QImage image = Picture(
      [&](TGLCanvas& canvas) {
        engine.DrawTextAt(canvas, "A", {50, 60, 0}, 80, 1, 0xFFFFFF, 0);
      },
      "shx_a");
  ASSERT_TRUE(FLegacy);
  // The source glyph spans x 1..17 and y 0..21 of its units; at size 80 a unit is
  // 2/7 * 13 pixels and the text starts 20 pixels in.
  const double u = 2.0 / 7 * 13;
  // With u about 3.71 the box runs from x 73.7 to 133.1 and from y 60 to 138.
  const double left = 50 + 20 + 1 * u, right = 50 + 20 + 17 * u, bottom = 60, top = 60 + 21 * u;
  int lit = 0;
  for (int x = 0; x < kSide; ++x)
    for (int y = 0; y < kSide; ++y) {
      if (!Lit(image, x, y)) continue;
      ++lit;
      // The margin of 1.5 covers line width and rasterisation at the box's edges.
      EXPECT_TRUE(x >= left - 1.5 && x <= right + 1.5 && y >= bottom - 1.5 && y <= top + 1.5)
          << "lit outside the box at " << x << "," << y;
    }
  // An empty picture would pass the box check above, so a minimum of lit pixels is required.
  EXPECT_GT(lit, 100);
  EXPECT_TRUE(LitNear(image, 50 + 20 + 9 * u, top)) << "the apex";
  EXPECT_TRUE(LitNear(image, 50 + 20 + 9 * u, 60 + 7 * u)) << "the bar's middle";
  // Looks near y 71, well under the bar at 86, where a filled glyph or a misplaced bar would show.
  EXPECT_FALSE(LitNear(image, 50 + 20 + 9 * u, 60 + 3 * u)) << "below the bar, inside the legs";
}

TEST_F(GLPictureFixture, FilledTextLightsPixelsInsideItsBoxAndNoneOutside) {
  auto trueType = std::make_shared<TQtTrueTypeFontEngine>();
  TSHXFontEngine engine(TSHXFontSettings{});
  engine.UseSingleLineFont = [] { return false; };
  engine.ReadFontSizes = [] { return std::pair{80, 12}; };
  // The test keeps its own shared pointer, so the texture count can still be read after drawing.
  engine.SetTrueTypeEngine(trueType);
  QImage image = Picture(
      [&](TGLCanvas& canvas) {
        engine.DrawTextAt(canvas, "墙", {40, 100, 0}, 80, 1, 0xFFFFFF, 0);
        // Freed inside the paint callback because textures can only be deleted while their context
        // is current; after Picture returns, the widget is gone.
        engine.FreeTrueTypeFonts();
      },
      "filled_wall");
  ASSERT_TRUE(FLegacy);
  // The box from the font's own metrics at the pixel size the glyphs are rendered at.
  QFont font(QString::fromUtf8(kTrueTypeFontFamily));
  font.setPixelSize(kTrueTypePixelSize);
  QFontMetrics metrics(font);
  // Scales font metrics from the glyph's rendering size to the drawn height of 80.
  const double k = 80.0 / kTrueTypePixelSize;
  // The 2 added to the advance leaves room for two more glyph pixels on the right before scaling.
  const double left = 40, right = 40 + (metrics.horizontalAdvance(QString::fromUtf8("墙")) + 2) * k;
  // The text's y of 100 is its baseline, so the descent extends the box downwards and the ascent
  // upwards.
  const double bottom = 100 - metrics.descent() * k, top = 100 + metrics.ascent() * k;
  int inside = 0, outside = 0;
  for (int x = 0; x < kSide; ++x)
    for (int y = 0; y < kSide; ++y) {
      if (!Lit(image, x, y)) continue;
      // Stray pixels are counted rather than reported singly, so a misplaced glyph gives one
      // failure with a total.
      if (x >= left - 1 && x <= right + 1 && y >= bottom - 1 && y <= top + 1)
        ++inside;
      else
        ++outside;
    }
  EXPECT_GT(inside, 200);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(trueType->TextureCount(), 0) << "released with the fonts";
}

}  // namespace
}  // namespace view::gui
