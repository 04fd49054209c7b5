/*
 * Draws arcs, small circles, text lines and plan curves through a TGLCanvas, and sets up two
 * temporary states, window-pixel drawing and an inverting blend. DrawCurve hands arcs to DrawArc,
 * which like DrawArc100 ends in DrawArcSteps; that takes its two angles from GetArcAngles and
 * fills the space between them with points of a shared sine-cosine table. The Begin and End pairs
 * work through the canvas's matrix and attribute stacks, so they must be balanced, and whatever is
 * pushed between them must be popped first.
 */
#include "view/gl/gl_draw_func_lib.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/curve.h"
#include "view/gl/sin_cos_buffer.h"

namespace view::gl {

namespace {

constexpr double kDrawFuncTwoPi = 2 * std::numbers::pi;
// In radians. It lets an arc end that falls on a table point count as inside the steps on both
// sides of it despite rounding.
constexpr double kDrawFuncAngleTol = 5e-6;

// Whether a lies on the counter-clockwise turn from `from` to `to`, within the tolerance.
bool AngleBetweenForDraw(double a, double from, double to) {
  auto norm = [](double v) {
    v = std::fmod(v, kDrawFuncTwoPi);
    return v < 0 ? v + kDrawFuncTwoPi : v;
  };
  double sweep = norm(to - from);
  // Equal angles can differ by a rounding error below zero, which norm turns into almost a full
  // circle. Such a sweep is taken as empty, or the step would contain every angle.
  if (sweep > kDrawFuncTwoPi - kDrawFuncAngleTol) sweep = 0;
  double d = norm(a - from);
  return d <= sweep + kDrawFuncAngleTol || d >= kDrawFuncTwoPi - kDrawFuncAngleTol;
}

void DrawArcSteps(TGLCanvas& canvas, const geom::THVNArc2d& arc, double z, int n) {
  if (!arc.IsValidateArc()) return;
  if (!arc.Seg().Arc) {
    canvas.Begin(TGLPrimitive::LineStrip);
    canvas.Vertex(arc.StartPt().X, arc.StartPt().Y, z);
    canvas.Vertex(arc.EndPt().X, arc.EndPt().Y, z);
    canvas.End();
    return;
  }
  auto table = SinCosBuffer::GetSinCosTable(n);
  const TSinCosValueRecord& t = *table;
  double r = arc.Radius();
  geom::THVNVector2d c = arc.CenterPt();
  // The strip is built on the unit circle and the matrix brings it to the centre and radius. The z
  // scale stays 1 and the z shift 0, so z passes through unchanged.
  canvas.PushMatrix();
  canvas.Translate(c.X, c.Y, 0);
  canvas.Scale(r, r, 1);
  double a0 = 0, a1 = 0;
  GLDrawFuncLib::GetArcAngles(arc, a0, a1);
  canvas.Begin(TGLPrimitive::LineStrip);
  canvas.Vertex(std::cos(a0), std::sin(a0), z);
  if (a0 < 0) a0 += kDrawFuncTwoPi;
  if (a1 < 0) a1 += kDrawFuncTwoPi;
  const int count = n + 1;
  auto angle = [&](int i) { return SinCosBuffer::TableAngle(t, i % count); };
  // Finds the step that holds the first angle but not the second, then emits table points from the
  // end of that step on. A short arc with both ends in one step gets no table points and is drawn
  // as a single chord.
  for (int i = 0; i <= n; ++i) {
    if (!AngleBetweenForDraw(a0, angle(i), angle(i + 1)) ||
        AngleBetweenForDraw(a1, angle(i), angle(i + 1)))
      continue;
    int j = (i + 1) % count;
    // The count stops the walk after one round of the table if no step is found to hold the second
    // angle.
    for (int emitted = 0; emitted < count; ++emitted) {
      canvas.Vertex(SinCosBuffer::TableCos(t, j), SinCosBuffer::TableSin(t, j), z);
      if (j != n && AngleBetweenForDraw(a1, angle(j), angle(j + 1))) break;
      j = (j + 1) % count;
    }
    break;
  }
  canvas.Vertex(std::cos(a1), std::sin(a1), z);
  canvas.End();
  canvas.PopMatrix();
}

}  // namespace

void SetWindowsColor(TGLCanvas& canvas, std::uint32_t color, double alpha) {
  // Color 0x00FF8000 gives red 0, green 128/255 and blue 1; the top byte is ignored.
  canvas.Color((color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
               ((color >> 16) & 0xFF) / 255.0, alpha);
}

void TGLOrth2DDrawGRD::BeginOrtho2D(TGLCanvas& canvas, double width, double height) {
  canvas.MatrixMode(TGLMatrixMode::Projection);
  canvas.PushMatrix();
  canvas.LoadIdentity();
  canvas.Ortho(0, width, 0, height, -1, 1);
  canvas.MatrixMode(TGLMatrixMode::ModelView);
  canvas.PushMatrix();
  canvas.LoadIdentity();
  // The line width is not in this mask, so code that changes it between the two calls has to
  // restore it itself.
  canvas.PushAttrib(GLAttrib::kCurrent | GLAttrib::kPoint | GLAttrib::kEnable |
                    GLAttrib::kColorBuffer);
  canvas.Disable(TGLCap::Lighting);
  canvas.Disable(TGLCap::DepthTest);
}

void TGLOrth2DDrawGRD::EndOrtho2D(TGLCanvas& canvas) {
  // Undoes BeginOrtho2D in reverse. Each matrix stack is selected before its pop, and the mode is
  // left at model-view for the scene drawing that follows.
  canvas.PopAttrib();
  canvas.MatrixMode(TGLMatrixMode::ModelView);
  canvas.PopMatrix();
  canvas.MatrixMode(TGLMatrixMode::Projection);
  canvas.PopMatrix();
  canvas.MatrixMode(TGLMatrixMode::ModelView);
}

namespace GLDrawFuncLib {

void GetArcAngles(const geom::THVNArc2d& arc, double& a0, double& a1) {
  geom::THVNVector2d c = arc.CenterPt();
  a0 = (arc.StartPt() - c).Angle();
  a1 = (arc.EndPt() - c).Angle();
  // The strip is always walked counter-clockwise, so a clockwise arc from 90 to 0 degrees is
  // reported as 0 to 90.
  if (arc.Clockwise()) std::swap(a0, a1);
}

int ArcSteps(double radius) {
  // A radius of 50 000 gives 100 steps, 250 000 gives 300, and 400 000 or more gives 500. The
  // limit is applied before the cast, so a huge radius cannot overflow the int.
  return static_cast<int>(std::min(100.0 * std::floor(radius / 100000 + 1), 500.0));
}

void DrawArc(TGLCanvas& canvas, const geom::THVNArc2d& arc, double z) {
  DrawArcSteps(canvas, arc, z, ArcSteps(arc.Radius()));
}

void DrawArc100(TGLCanvas& canvas, const geom::THVNArc2d& arc, double z) {
  DrawArcSteps(canvas, arc, z, 100);
}

void DrawCircle(TGLCanvas& canvas, double x, double y, double r) {
  // Fetched on the first call and kept for the life of the program, so circles of any radius share
  // it.
  static const auto circle = SinCosBuffer::GetSinCosTable(8);
  canvas.Begin(TGLPrimitive::LineStrip);
  for (int i = 0; i <= circle->N; ++i)
    canvas.Vertex(x + r * circle->Cos[i], y + r * circle->Sin[i], 0);
  canvas.End();
}

void BeginInvertBlend(TGLCanvas& canvas) {
  canvas.PushAttrib(GLAttrib::kCurrent | GLAttrib::kEnable | GLAttrib::kColorBuffer);
  canvas.Enable(TGLCap::Blend);
  // With white at alpha 1 the result is 1 - destination: a channel of 0.25 becomes 0.75. Another
  // colour or alpha set before EndInvertBlend breaks the inversion.
  canvas.BlendFunc(TGLBlendFactor::OneMinusDstColor, TGLBlendFactor::OneMinusSrcAlpha);
  canvas.Color(1, 1, 1, 1);
}

void EndInvertBlend(TGLCanvas& canvas) {
  canvas.PopAttrib();
}

void DrawTextLine(TGLCanvas& canvas, std::uint8_t hAlign, std::uint8_t vAlign, std::uint32_t color,
                  double alpha, double width, double height, double angle) {
  canvas.PushMatrix();
  canvas.PushAttrib(GLAttrib::kCurrent | GLAttrib::kLine | GLAttrib::kEnable |
                    GLAttrib::kColorBuffer);
  canvas.Disable(TGLCap::DepthTest);
  canvas.Disable(TGLCap::Lighting);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The line is 100 longer than the text. With width 300 it runs from 0 to 400, from -400 to 0, or
  // from -200 to 200 when centred; another hAlign leaves it without length.
  double w = width + 100;
  if (hAlign == 0) {
    x2 = w;
  } else if (hAlign == 1) {
    x1 = -w;
  } else if (hAlign == 2) {
    x1 = -w / 2;
    x2 = w / 2;
  }
  if (vAlign == 0) {
    y1 = y2 = -height / 2;
  } else if (vAlign == 1) {
    y1 = y2 = height / 2;
  }
  // The turn is about the current model-view origin, so the caller must have moved that to the
  // text's anchor.
  canvas.Rotate(angle * 180 / std::numbers::pi, 0, 0, 1);
  SetWindowsColor(canvas, color, alpha);
  canvas.LineWidth(2);
  canvas.Begin(TGLPrimitive::Lines);
  canvas.Vertex(x1, y1, 0);
  canvas.Vertex(x2, y2, 0);
  canvas.End();
  canvas.PopAttrib();
  canvas.PopMatrix();
}

void DrawCurve(TGLCanvas& canvas, const geom::THVNCustomLine2d& curve, double z) {
  if (auto* arc = dynamic_cast<const geom::THVNArc2d*>(&curve)) {
    // An invalid arc ends here as well and is not tried as a line.
    if (arc->IsValidateArc()) DrawArc(canvas, *arc, z);
    return;
  }
  if (auto* line = dynamic_cast<const geom::THVNLine2d*>(&curve)) {
    canvas.Begin(TGLPrimitive::Lines);
    canvas.Vertex(line->StartPt().X, line->StartPt().Y, z);
    canvas.Vertex(line->EndPt().X, line->EndPt().Y, z);
    canvas.End();
  }
}

}  // namespace GLDrawFuncLib

}  // namespace view::gl
