/*
 * Draws objects fixed to the window, a stippled wire cube among them, and a three-axis arrow
 * glyph. TScreenPosObj::Render settles visibility and picking, then DoRender swaps in a
 * window-pixel projection, draws the object and its children, and puts the matrices, enable flags
 * and options back. The cube inherits that path and supplies only its BuildList; the arrow glyph
 * draws under whatever matrices are current. Setters report a structure change only when the value
 * differs.
 */
#include "view/scene/custom_scene_obj.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace view::scene {

using view::gl::TGLCanvas;
using view::gl::TGLCap;
using view::gl::TGLMatrix;
using view::gl::TGLMatrixMode;
using view::gl::TGLPrimitive;
namespace GLAttrib = view::gl::GLAttrib;

void TMXTAdvancedSceneObj::GetLocalBox(std::array<double, 3>& low,
                                       std::array<double, 3>& high) const {
  low = {1, 1, 1};
  high = {-1, -1, -1};
}

// ---- TScreenPosObj ----

void TScreenPosObj::SetScreenX(int value) {
  if (value == FScreenX) return;
  FScreenX = value;
  StructureChanged();
}

void TScreenPosObj::SetScreenY(int value) {
  if (value == FScreenY) return;
  FScreenY = value;
  StructureChanged();
}

void TScreenPosObj::SetSycWorldCoordinate(bool value) {
  if (value == FSyc) return;
  FSyc = value;
  StructureChanged();
}

void TScreenPosObj::Render(TGLRenderContext& ctx) {
  if (!GetVisible()) return;
  const bool named = ctx.Picking && Pickable;
  if (named) {
    // The pick name is the object's index in PickObjects, so it is taken before the push_back: the
    // first object gets 0. It stays on the name stack while the children draw.
    ctx.Canvas->PushName(static_cast<int>(ctx.PickObjects.size()));
    ctx.PickObjects.push_back(this);
  }
  DoRender(ctx, true, true);
  if (named) ctx.Canvas->PopName();
}

void TScreenPosObj::AlignToView(TGLRenderContext& ctx) {
  // The world-to-eye rotation: its rows are the camera's right, up and back vectors.
  const TVec3 d = Normalized(ctx.CameraDirection);
  const TVec3 up = Normalized(ctx.CameraUp);
  // CameraUp need not be square to the direction, because the up row is worked out again from the
  // other two. It must not be parallel to it, or the cross product is zero. Looking along (0, 0,
  // -1) with up (0, 1, 0) gives the identity.
  const TVec3 right = Normalized(Cross(up, -d));
  const TVec3 rows[3] = {right, Normalized(Cross(-d, right)), -d};
  TGLMatrix m;
  for (int r = 0; r < 3; ++r) {
    m(r, 0) = rows[r].X;
    m(r, 1) = rows[r].Y;
    m(r, 2) = rows[r].Z;
  }
  ctx.Canvas->MultMatrix(m);
}

void TScreenPosObj::DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) {
  TGLCanvas& c = *ctx.Canvas;
  const int w = ctx.ViewportWidth, h = ctx.ViewportHeight;
  const double scale = ctx.DPI == 96 || ctx.DPI <= 0 ? 1.0 : ctx.DPI / 96;
  c.MatrixMode(TGLMatrixMode::ModelView);
  c.PushMatrix();
  c.LoadIdentity();
  // Moves the origin from the window's centre to the wanted pixel and flips y. In an 800 by 600
  // view at 96 DPI, position (40, 40) becomes (-360, 260).
  c.Translate(scale * FScreenX - w / 2.0, h / 2.0 - scale * FScreenY, 0);
  // Set before the view rotation, so points are turned first and then stretched along the window's
  // own axes.
  c.Scale(Scale().X, Scale().Y, 1);
  if (FSyc) AlignToView(ctx);
  c.MatrixMode(TGLMatrixMode::Projection);
  c.PushMatrix();
  c.PushAttrib(GLAttrib::kEnable);
  // The larger window side bounds the depth both ways, so in an 800 by 600 view geometry is
  // clipped beyond 800 units in front of or behind the origin.
  const double d = std::max(w, h);
  c.LoadIdentity();
  c.Ortho(-w / 2.0, w / 2.0, -h / 2.0, h / 2.0, d, -d);
  c.MatrixMode(TGLMatrixMode::ModelView);
  c.Disable(TGLCap::DepthTest);
  // Children live in window space: their world boxes mean nothing here.
  const std::uint32_t options = ctx.Options;
  ctx.Options &= ~GLRenderOption::kVisibilityCulling;
  // Undoes the state in its destructor, so the stacks stay balanced even if drawing throws. The
  // model-view stack is popped last, which leaves model-view as the current matrix mode.
  struct TRestore {
    TGLRenderContext& Ctx;
    std::uint32_t Options;
    ~TRestore() {
      TGLCanvas& cv = *Ctx.Canvas;
      Ctx.Options = Options;
      cv.PopAttrib();
      cv.MatrixMode(TGLMatrixMode::Projection);
      cv.PopMatrix();
      cv.MatrixMode(TGLMatrixMode::ModelView);
      cv.PopMatrix();
    }
  } restore{ctx, options};
  if (renderSelf) BuildOrCallList(ctx);
  if (renderChildren) RenderChildren(ctx);
}

// ---- TScrrenDummyCube ----

TScrrenDummyCube::TScrrenDummyCube() {
  SetObjectStyle(GLObjectStyle::kDirectDraw);
}

void TScrrenDummyCube::SetCubeSize(double value) {
  if (value == FCubeSize) return;
  FCubeSize = value;
  StructureChanged();
}

void TScrrenDummyCube::SetEdgeColor(const std::array<float, 4>& value) {
  if (value == FEdgeColor) return;
  FEdgeColor = value;
  StructureChanged();
}

void TScrrenDummyCube::SetVisibleAtRunTime(bool value) {
  if (value == FVisibleAtRunTime) return;
  FVisibleAtRunTime = value;
  StructureChanged();
}

void TScrrenDummyCube::BuildList(TGLRenderContext& ctx) {
  // Leaves before PushAttrib, so nothing needs popping.
  if (!FVisibleAtRunTime && !ctx.HasOption(GLRenderOption::kDesignTime)) return;
  TGLCanvas& c = *ctx.Canvas;
  const double s = FCubeSize / 2;
  c.PushAttrib(GLAttrib::kCurrent | GLAttrib::kEnable);
  c.Disable(TGLCap::Lighting);
  c.Enable(TGLCap::LineStipple);
  c.LineStipple(1, 0xAAAA);
  c.Color(FEdgeColor[0], FEdgeColor[1], FEdgeColor[2], FEdgeColor[3]);
  c.Begin(TGLPrimitive::Lines);
  // Each axis has four parallel edges, one for each sign pair (a, b), giving 12 in all. With size
  // 2, axis 0, a = -1 and b = 1, the edge runs from (-1, -1, 1) to (1, -1, 1).
  for (int axis = 0; axis < 3; ++axis)
    for (int a = -1; a <= 1; a += 2)
      for (int b = -1; b <= 1; b += 2) {
        double p[3], q[3];
        p[axis] = -s;
        q[axis] = s;
        p[(axis + 1) % 3] = q[(axis + 1) % 3] = a * s;
        p[(axis + 2) % 3] = q[(axis + 2) % 3] = b * s;
        c.Vertex(p[0], p[1], p[2]);
        c.Vertex(q[0], q[1], q[2]);
      }
  c.End();
  c.PopAttrib();
}

// ---- TCoordinateArrowLine ----

TCoordinateArrowLine::TCoordinateArrowLine() {
  // BuildList places the letters by the current model-view matrix, so geometry kept from an
  // earlier view would leave them facing the old way.
  SetObjectStyle(GLObjectStyle::kDirectDraw | GLObjectStyle::kNoVisibilityCulling);
}

void TCoordinateArrowLine::SetArrowLength(double value) {
  if (value == FArrowLength) return;
  FArrowLength = value;
  StructureChanged();
}

void TCoordinateArrowLine::BuildList(TGLRenderContext& ctx) {
  TGLCanvas& c = *ctx.Canvas;
  // The shaft ends at q and the head takes the last quarter, a cone with a half-angle of 20
  // degrees and base radius p. For length 50, q is 37.5 and p about 4.55, while the shaft radius
  // stays 2.
  const double L = FArrowLength, q = 0.75 * L;
  const double p = std::tan(20 * std::numbers::pi / 180) * L / 4;
  constexpr double kShaft = 2;
  constexpr int kFacets = 12;
  // The screen-facing plane: rows of the model-view rotation are the view's right and up in
  // the object's frame.
  const TGLMatrix& mv = c.ModelView();
  // Normalizing drops any scale in the matrix, so the letter's size follows p in the object's own
  // units.
  const TVec3 right = Normalized({mv(0, 0), mv(0, 1), mv(0, 2)});
  const TVec3 up = Normalized({mv(1, 0), mv(1, 1), mv(1, 2)});

  SetupLineStyle(ctx);
  c.Disable(TGLCap::Lighting);
  // Axis k's point at distance a along it with the circle offsets u, v about it.
  auto point = [](int k, double a, double u, double v) {
    double xyz[3];
    xyz[k] = a;
    xyz[(k + 1) % 3] = u;
    xyz[(k + 2) % 3] = v;
    return TVec3{xyz[0], xyz[1], xyz[2]};
  };
  const std::array<float, 3> colors[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0.5f, 1}};
  for (int k = 0; k < 3; ++k) {
    c.Color(colors[k][0], colors[k][1], colors[k][2], 1);
    // The shaft: a strip of 12 facets round the axis.
    c.Begin(TGLPrimitive::TriangleStrip);
    // Runs to kFacets inclusive: the thirteenth pair repeats the first and closes the tube.
    for (int i = 0; i <= kFacets; ++i) {
      const double a = 2 * std::numbers::pi * i / kFacets;
      const TVec3 p0 = point(k, 0, kShaft * std::cos(a), kShaft * std::sin(a));
      const TVec3 p1 = point(k, q, kShaft * std::cos(a), kShaft * std::sin(a));
      c.Vertex(p0.X, p0.Y, p0.Z);
      c.Vertex(p1.X, p1.Y, p1.Z);
    }
    c.End();
    c.Begin(TGLPrimitive::TriangleFan);
    const TVec3 tip = point(k, L, 0, 0);
    // The first vertex is the fan's hub, so the tip must come before the rim points.
    c.Vertex(tip.X, tip.Y, tip.Z);
    for (int i = 0; i <= kFacets; ++i) {
      const double a = 2 * std::numbers::pi * i / kFacets;
      const TVec3 b = point(k, q, p * std::cos(a), p * std::sin(a));
      c.Vertex(b.X, b.Y, b.Z);
    }
    c.End();
    // The letter, about 2p high, just beyond the tip, in the screen plane.
    const TVec3 o = point(k, L + 2 * p, 0, 0);
    // Offsets are in units of p from the letter's centre, so strokes span 0.7 to either side and 1
    // up and down. For length 50 the X letter is centred near 59.1 on its axis.
    auto at = [&](double sx, double sy) { return o + right * (sx * p) + up * (sy * p); };
    std::vector<std::pair<TVec3, TVec3>> strokes;
    if (k == 0) {
      strokes = {{at(-0.7, -1), at(0.7, 1)}, {at(-0.7, 1), at(0.7, -1)}};
    } else if (k == 1) {
      strokes = {{at(-0.7, 1), at(0, 0)}, {at(0.7, 1), at(0, 0)}, {at(0, 0), at(0, -1)}};
    } else {
      strokes = {
          {at(-0.7, 1), at(0.7, 1)}, {at(0.7, 1), at(-0.7, -1)}, {at(-0.7, -1), at(0.7, -1)}};
    }
    c.Begin(TGLPrimitive::Lines);
    for (const auto& [a, b] : strokes) {
      c.Vertex(a.X, a.Y, a.Z);
      c.Vertex(b.X, b.Y, b.Z);
    }
    c.End();
  }
  c.Enable(TGLCap::Lighting);
  RestoreLineStyle(ctx);
}

}  // namespace view::scene
