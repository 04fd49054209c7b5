/*
 * Sets up a pixel coordinate system on the canvas for as long as the object lives, then puts back
 * what it changed. The constructor pushes both matrices and the attributes, and the destructor
 * pops them in reverse, so pushes made by others in between must be balanced and the canvas must
 * outlive this object. Pen settings go straight into the canvas state and hold for later shapes;
 * MoveTo and LineTo share a pen position kept here.
 */
#include "view/scene/overlay_canvas.h"

#include "view/gl/sin_cos_buffer.h"

namespace view::scene {

using view::gl::TGLBlendFactor;
using view::gl::TGLCap;
using view::gl::TGLMatrixMode;
using view::gl::TGLPrimitive;
namespace GLAttrib = view::gl::GLAttrib;

TGLOverlayCanvas::TGLOverlayCanvas(view::gl::TGLCanvas& canvas, int width, int height)
    : FCanvas(canvas) {
  FCanvas.MatrixMode(TGLMatrixMode::Projection);
  FCanvas.PushMatrix();
  FCanvas.LoadIdentity();
  // y runs down from the top, as window points do.
  FCanvas.Ortho(0, width, height, 0, -1, 1);
  FCanvas.MatrixMode(TGLMatrixMode::ModelView);
  FCanvas.PushMatrix();
  FCanvas.LoadIdentity();
  // Saved before the switches below, so that the destructor's PopAttrib undoes them and any later
  // pen setting.
  FCanvas.PushAttrib(GLAttrib::kAll);
  FCanvas.Disable(TGLCap::Lighting);
  FCanvas.Disable(TGLCap::DepthTest);
  FCanvas.Disable(TGLCap::Texture2D);
  FCanvas.Color(1, 1, 1, 1);
}

TGLOverlayCanvas::~TGLOverlayCanvas() {
  FCanvas.PopAttrib();
  FCanvas.MatrixMode(TGLMatrixMode::ModelView);
  FCanvas.PopMatrix();
  FCanvas.MatrixMode(TGLMatrixMode::Projection);
  FCanvas.PopMatrix();
  // The pops need the matching matrix mode, so the mode was switched twice; drawing code after
  // this finds ModelView current.
  FCanvas.MatrixMode(TGLMatrixMode::ModelView);
}

void TGLOverlayCanvas::SetPenColor(double r, double g, double b, double alpha) {
  FCanvas.Color(r, g, b, alpha);
  // Blending is also switched off again for an opaque colour, or a translucent pen would leave it
  // on.
  if (alpha < 1) {
    FCanvas.Enable(TGLCap::Blend);
    FCanvas.BlendFunc(TGLBlendFactor::SrcAlpha, TGLBlendFactor::OneMinusSrcAlpha);
  } else {
    FCanvas.Disable(TGLCap::Blend);
  }
}

void TGLOverlayCanvas::SetPenWidth(double width) {
  FCanvas.LineWidth(width);
}

void TGLOverlayCanvas::SetLineStipple(std::uint16_t pattern) {
  if (pattern == 0xFFFF) {
    FCanvas.Disable(TGLCap::LineStipple);
    return;
  }
  FCanvas.Enable(TGLCap::LineStipple);
  // With a factor of 1 each bit of the pattern covers one pixel.
  FCanvas.LineStipple(1, pattern);
}

void TGLOverlayCanvas::MoveTo(double x, double y) {
  FPen = {x, y};
}

// Each call is a line of its own, so a dash pattern starts afresh at every segment.
void TGLOverlayCanvas::LineTo(double x, double y) {
  Line(FPen[0], FPen[1], x, y);
  FPen = {x, y};
}

void TGLOverlayCanvas::Line(double x1, double y1, double x2, double y2) {
  FCanvas.Begin(TGLPrimitive::Lines);
  FCanvas.Vertex(x1, y1);
  FCanvas.Vertex(x2, y2);
  FCanvas.End();
}

void TGLOverlayCanvas::FrameRect(double x1, double y1, double x2, double y2) {
  FCanvas.Begin(TGLPrimitive::LineLoop);
  FCanvas.Vertex(x1, y1);
  FCanvas.Vertex(x2, y1);
  FCanvas.Vertex(x2, y2);
  FCanvas.Vertex(x1, y2);
  FCanvas.End();
}

void TGLOverlayCanvas::FillRect(double x1, double y1, double x2, double y2) {
  FCanvas.Begin(TGLPrimitive::Quads);
  FCanvas.Vertex(x1, y1);
  FCanvas.Vertex(x2, y1);
  FCanvas.Vertex(x2, y2);
  FCanvas.Vertex(x1, y2);
  FCanvas.End();
}

void TGLOverlayCanvas::Ellipse(double x, double y, double rx, double ry) {
  // The 64-step table is fetched once and shared by later calls. The loop closes itself, so the
  // first point is not repeated.
  static const auto table = view::gl::SinCosBuffer::GetSinCosTable(64);
  FCanvas.Begin(TGLPrimitive::LineLoop);
  for (int i = 0; i < table->N; ++i) FCanvas.Vertex(x + rx * table->Cos[i], y + ry * table->Sin[i]);
  FCanvas.End();
}

}  // namespace view::scene
