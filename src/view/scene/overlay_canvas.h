#pragma once

// Drawing in window pixels over a rendered scene (y downwards from the top, as window points
// are exchanged): the overlays of a view (snap marks, rubber bands, handles). The canvas
// switches to an orthographic projection of the viewport when made and restores the
// matrices and attributes when it goes.

#include <array>
#include <cstdint>

#include "view/gl/gl_canvas.h"

namespace view::scene {

class TGLOverlayCanvas {
 public:
  TGLOverlayCanvas(view::gl::TGLCanvas& canvas, int width, int height);
  ~TGLOverlayCanvas();
  TGLOverlayCanvas(const TGLOverlayCanvas&) = delete;
  TGLOverlayCanvas& operator=(const TGLOverlayCanvas&) = delete;

  // Red, green and blue 0..1, with an alpha (blended below 1).
  void SetPenColor(double r, double g, double b, double alpha = 1);
  void SetPenWidth(double width);
  // A 16-bit dash pattern; 0xFFFF draws solid.
  void SetLineStipple(std::uint16_t pattern);

  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Line(double x1, double y1, double x2, double y2);
  void FrameRect(double x1, double y1, double x2, double y2);
  void FillRect(double x1, double y1, double x2, double y2);
  // An ellipse outline about (x, y) with the radii.
  void Ellipse(double x, double y, double rx, double ry);

 private:
  view::gl::TGLCanvas& FCanvas;
  std::array<double, 2> FPen{0, 0};
};

}  // namespace view::scene
