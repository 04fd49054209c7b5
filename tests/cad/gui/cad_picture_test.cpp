// A CAD drawing shown in the program's model view, read back from the picture: lines large
// enough on screen are drawn by their own objects in their colours, a culled short line by
// the lines aggregate, and a line of a hidden layer nowhere.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "cad/cad_display_fixture.h"
#include "view/element/scene_viewer.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"
#include "view/gui/view_wiring.h"

namespace mxt {
namespace {

using view::scene::TVec3;

// Renders small CAD drawings in an OpenGL view widget and compares single pixels of the grabbed
// frame with the expected colours. Both tests take the same path: set up a viewer, fill a drawing,
// show the widget, grab one frame, zoom to a known region, apply the visible layers and grab
// again. World points are then turned into screen points by the viewer, which works because viewer
// and widget have the same size. Thin lines are looked up with a tolerance of one pixel around the
// computed point.
QRgb CADPixelNear(const QImage& image, double x, double y, QRgb wanted) {
  // The line may fall on the neighbouring pixel row or column.
  QRgb seen = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = static_cast<int>(std::floor(x)) + dx,
                py = static_cast<int>(std::floor(y)) + dy;
      // Near the border part of the 3 by 3 neighbourhood falls outside the image and is skipped.
      if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
      const QRgb p = image.pixel(px, py) & 0xFFFFFF;
      // An exact match ends the search; alpha is ignored on both sides.
      if (p == (wanted & 0xFFFFFF)) return p;
      // Without a match the last colour that is not black is returned, so a failed check reports
      // what was drawn there.
      if (p != 0) seen = p;
    }
  return seen;
}

TEST(CADDrawingPictures, ShownLinesInTheirColoursAndACulledOneThroughItsAggregate) {
  view::element::TMXTSceneViewer viewer;
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  viewer.OnSleep = [](int) {};
  viewer.SetViewSize(320, 240);
  viewer.InitializeView(1);

  test::TCADDrawingFixture drawing;
  // Windows colours: red 0x0000FF, green 0x00FF00, yellow 0x00FFFF.
  drawing.Line("A", 0, 0, 10000, 0, 0x0000FF);
  drawing.Line("A", 0, 6000, 10000, 6000, 0x00FF00);
  drawing.Line("A", 4960, 3000, 5040, 3000, 0x00FFFF);  // 80 mm: two or three pixels
  // Ends at x 4000, clear of the short line of layer A that starts at 4960 on the same height.
  drawing.Line("B", 0, 3000, 4000, 3000, 0x00FF00);     // hidden layer

  view::gui::TGLSceneViewWidget widget;
  widget.SetScene(&viewer.SceneService().GetScene(), viewer.Camera());
  widget.setFixedSize(320, 240);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  ASSERT_NE(widget.GLWidget(), nullptr) << "no OpenGL context on this display";
  auto grab = [&] {
    return widget.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  grab();  // the first frame applies the projection
  // Fit the view to the drawing's extent, then show its layer A as the display operator does.
  const auto low = viewer.WorldToScreen({-500, -500, 0});
  // The region is 11000 by 7000 mm, so on 320 by 240 pixels the width decides: about 34 mm a
  // pixel, which makes the 80 mm line a little over two pixels long.
  const auto high = viewer.WorldToScreen({10500, 6500, 0});
  viewer.ZoomToScreenRect({std::min(low[0], high[0]), std::min(low[1], high[1]),
                           std::max(low[0], high[0]), std::max(low[1], high[1])});
  grab();
  // Comes after the zoom, because whether a line is large enough to be shown by its own object
  // depends on the scale of the view.
  drawing.Drawing.ApplyVisibleLayers(&viewer, {"A"});
  const QImage image = grab();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/cad_drawing.png");

  // Index 2 is the short line, the third one added to layer A.
  EXPECT_FALSE(drawing.ObjectOf(drawing.Drawing.GetLayerEdos("A")->at(2))->GetVisible())
      << "the short line is culled";
  // Culling must not lose the line: an aggregate has to hold it, and -1 would mean that none does.
  EXPECT_NE(drawing.AggregateKindOf(drawing.Drawing.GetLayerEdos("A")->at(2)), -1);
  struct TProbe {
    TVec3 At;
    QRgb Colour;
    const char* What;
  };
  // The drawing's colours have red in the low byte and qRgb has it in the high one, so 0x0000FF is
  // expected as (255, 0, 0).
  const TProbe probes[] = {{{2500, 0, 0}, qRgb(255, 0, 0), "the red line"},
                           {{7500, 6000, 0}, qRgb(0, 255, 0), "the green line"},
                           {{5000, 3000, 0}, qRgb(255, 255, 0), "the culled line's point"}};
  for (const TProbe& p : probes) {
    const auto s = viewer.WorldToScreen(p.At);
    EXPECT_EQ(CADPixelNear(image, s[0], s[1], p.Colour), p.Colour & 0xFFFFFF) << p.What;
  }
  const auto hidden = viewer.WorldToScreen({2000, 3000, 0});
  EXPECT_EQ(CADPixelNear(image, hidden[0], hidden[1], 0), 0u) << "a hidden layer draws nothing";
}

TEST(CADDrawingPictures, APictureFileReadByTheViewLiesUnderTheDrawingAtItsPixelSize) {
  // Set before the pictures are added, so that the decoder is there whenever their files are read.
  view::scene::SetImageDecoder(view::gui::DecodeTextureImage);
  const std::string file = (std::filesystem::temp_directory_path() / "cad_plan.png").string();
  QImage plan(100, 50, QImage::Format_RGB32);
  plan.fill(qRgb(0, 0, 255));
  ASSERT_TRUE(plan.save(QString::fromStdString(file)));

  view::element::TMXTSceneViewer viewer;
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  viewer.OnSleep = [](int) {};
  viewer.SetViewSize(320, 240);
  viewer.InitializeView(1);
  test::TCADDrawingFixture drawing;
  // Crosses the picture at half its height, to show that lines are drawn over it.
  drawing.Line("A", 0, 500, 2000, 500, 0x0000FF);
  TMXTCADImageEDO* picture = drawing.Drawing.GetImageEdos()->AddImage(file);
  // No such file exists; the picture object is still created, and it must not disturb the drawing
  // of the others.
  TMXTCADImageEDO* broken = drawing.Drawing.GetImageEdos()->AddImage(file + ".missing");

  view::gui::TGLSceneViewWidget widget;
  widget.SetScene(&viewer.SceneService().GetScene(), viewer.Camera());
  widget.setFixedSize(320, 240);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  ASSERT_NE(widget.GLWidget(), nullptr) << "no OpenGL context on this display";
  auto grab = [&] {
    return widget.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  grab();
  const auto low = viewer.WorldToScreen({-1000, -1000, 0});
  // The region is 5000 by 3000 mm, about 16 mm a pixel, so the picture covers some 128 by 64
  // pixels with black background around it.
  const auto high = viewer.WorldToScreen({4000, 2000, 0});
  viewer.ZoomToScreenRect({std::min(low[0], high[0]), std::min(low[1], high[1]),
                           std::max(low[0], high[0]), std::max(low[1], high[1])});
  grab();
  drawing.Drawing.ApplyVisibleLayers(&viewer, {"A"});
  const QImage image = grab();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/cad_picture.png");

  EXPECT_DOUBLE_EQ(picture->GetWidth(), 2000) << "100 pixels at 20 mm each";
  EXPECT_DOUBLE_EQ(picture->GetHeight(), 1000);
  EXPECT_DOUBLE_EQ(broken->GetPixelWidth(), 0) << "an unreadable file has no size";
  struct TProbe {
    TVec3 At;
    QRgb Colour;
    const char* What;
  };
  // The picture spans (0, 0) to (2000, 1000). The point (1900, 900) proves that it reaches its
  // full size, while (2500, 250) and (1000, 1200) lie just past its right and top edges. The first
  // point is 250 mm below the line, some 16 pixels, so the line cannot be picked up there.
  const TProbe probes[] = {{{1000, 250, 0}, qRgb(0, 0, 255), "inside the picture"},
                           {{1900, 900, 0}, qRgb(0, 0, 255), "near its far corner"},
                           {{1000, 500, 0}, qRgb(255, 0, 0), "the line drawn over it"},
                           {{2500, 250, 0}, qRgb(0, 0, 0), "beside it"},
                           {{1000, 1200, 0}, qRgb(0, 0, 0), "above it"}};
  for (const TProbe& p : probes) {
    const auto s = viewer.WorldToScreen(p.At);
    // Black is read from the exact pixel, since the search would be content with one black pixel
    // among nine. The coloured points may use the tolerance.
    const QRgb pixel = (p.Colour & 0xFFFFFF) == 0
                           ? image.pixel(static_cast<int>(s[0]), static_cast<int>(s[1])) & 0xFFFFFF
                           : CADPixelNear(image, s[0], s[1], p.Colour);
    EXPECT_EQ(pixel, p.Colour & 0xFFFFFF) << p.What;
  }
  view::scene::SetImageDecoder(nullptr);
}

}  // namespace
}  // namespace mxt
