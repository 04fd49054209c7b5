#pragma once

// Drawing routines shared by every scene object that draws with immediate calls: arcs of plan
// curves at a height (from the shared sine-cosine tables, finer for large radii), small
// circles, drawing in window pixels over the scene, an inverting blend, the line along a
// text, and plan curves.

#include <cstdint>

#include "view/gl/gl_canvas.h"

namespace geom {
class THVNArc2d;
class THVNCustomLine2d;
}  // namespace geom

namespace view::gl {

// Windows colour (red in the low byte) with an alpha, as the canvas's current colour.
void SetWindowsColor(TGLCanvas& canvas, std::uint32_t color, double alpha);

// Drawing in window pixels (0..width, 0..height, y up) over the scene.
class TGLOrth2DDrawGRD {
 public:
  static void BeginOrtho2D(TGLCanvas& canvas, double width, double height);
  static void EndOrtho2D(TGLCanvas& canvas);
};

namespace GLDrawFuncLib {

// The arc's angles about its centre, counter-clockwise from the first to the second (a
// clockwise arc has its ends swapped).
void GetArcAngles(const geom::THVNArc2d& arc, double& a0, double& a1);
// Table steps of an arc of radius r: 100 per 100 000 started, at most 500.
int ArcSteps(double radius);
void DrawArc(TGLCanvas& canvas, const geom::THVNArc2d& arc, double z);
void DrawArc100(TGLCanvas& canvas, const geom::THVNArc2d& arc, double z);
void DrawCircle(TGLCanvas& canvas, double x, double y, double r);
void BeginInvertBlend(TGLCanvas& canvas);
void EndInvertBlend(TGLCanvas& canvas);
// Angle in radians.
void DrawTextLine(TGLCanvas& canvas, std::uint8_t hAlign, std::uint8_t vAlign, std::uint32_t color,
                  double alpha, double width, double height, double angle);
// A straight line or a valid arc at height z; other curves draw nothing.
void DrawCurve(TGLCanvas& canvas, const geom::THVNCustomLine2d& curve, double z);

}  // namespace GLDrawFuncLib

}  // namespace view::gl
