/*
 * Draws a size mark in two parts: lines and ticks in model coordinates, and a text in window
 * pixels. DoRender sets the GL state for both, has the lines drawn through BuildOrCallList and
 * then calls DrawText, which gets its place from TextPlace and projects it with the editor
 * service. The text is kept out of BuildList because its window position changes with the view.
 * The colour is read while the lines are built, so a change of selection has to report a changed
 * structure.
 */
#include "view/element/size_mark_object.h"

#include <cmath>
#include <numbers>

#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "model/elements/plan_mark_elements.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/gl/shx_font_engine.h"

namespace view {

using geom::THVNVector2d;
using gl::TGLCap;

namespace {

// Half the tick's length, in model units like the text offset below; the text size is not scaled
// by the view.
constexpr double kMarkTickHalf = 100;
constexpr double kMarkTextOffset = 200;
constexpr int kMarkTextSize = 12;

}  // namespace

TMXTGLSSizeMark::TMXTGLSSizeMark(mxt::TMXTSizeMarkEDO* element) : FElement(element) {}

mxt::TMXTElementDrawObj* TMXTGLSSizeMark::PartitionEDO() const {
  return FElement;
}

void TMXTGLSSizeMark::SetSelected(bool value) {
  // Setting the same value again must not cause a needless rebuild.
  if (value == FSelected) return;
  FSelected = value;
  FColor = value ? kAxisSelectedColor : kAxisNewColor;
  StructureChanged();
}

void TMXTGLSSizeMark::GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const {
  if (!FElement) {
    // Low above high marks an empty box, so a mark without an element adds no extent.
    low = {1, 1, 1};
    high = {-1, -1, -1};
    return;
  }
  const mxt::TMXTBox3d b = FElement->GetBox();
  low = {b.MinX, b.MinY, b.MinZ};
  high = {b.MaxX, b.MaxY, b.MaxZ};
}

scene::TAABB TMXTGLSSizeMark::LocalCullBox() const {
  // The text stands beside the lines: the box is no bound of what is drawn.
  return {};
}

void TMXTGLSSizeMark::BuildList(scene::TGLRenderContext& ctx) {
  if (!FElement) return;
  gl::TGLCanvas& c = *ctx.Canvas;
  const double z = FElement->GetElevation();
  gl::SetWindowsColor(c, FColor, 1);
  const geom::THVNCustomLine2d* line = FElement->GetLine();
  const geom::THVNLine2d& first = FElement->GetDimLine1();
  const geom::THVNLine2d& second = FElement->GetDimLine2();
  // The lines are drawn before the checks below, so a mark too short or skew for ticks still shows
  // what it has.
  if (line) AxisDrawing::DrawCurve(c, *line, z);
  AxisDrawing::DrawCurve(c, second, z);
  AxisDrawing::DrawCurve(c, first, z);
  if (!line || line->Length() <= geom::kTolerance || first.Length() <= geom::kTolerance ||
      second.Length() <= geom::kTolerance)
    return;
  // A tick needs one clear crossing. If either extension line is parallel to the dimension line or
  // misses it, both ticks are left out.
  THVNVector2d p1, p2, q;
  if (geom::THVNIntersectFunc2d::Intersect(*line, second, geom::kTolerance, p2, q) !=
          geom::TIntersectResult::OnePoint ||
      geom::THVNIntersectFunc2d::Intersect(*line, first, geom::kTolerance, p1, q) !=
          geom::TIntersectResult::OnePoint)
    return;
  c.PushAttrib(gl::GLAttrib::kLine);
  c.LineWidth(1.5);
  AxisDrawing::DrawTick(c, p2, line->DirectionAt(p2), kMarkTickHalf, z);
  AxisDrawing::DrawTick(c, p1, line->DirectionAt(p1), kMarkTickHalf, z);
  c.PopAttrib();
}

bool TMXTGLSSizeMark::TextPlace(THVNVector2d& position, double& angle) const {
  if (!FElement || FElement->GetText().empty() || !FElement->GetLine()) return false;
  // The text goes from the middle of the dimension line towards the middle between the starts of
  // the extension lines.
  const THVNVector2d m = FElement->GetLine()->MiddlePt();
  const THVNVector2d s =
      FElement->GetDimLine1().StartPt().MiddlePoint(FElement->GetDimLine2().StartPt());
  THVNVector2d v = s - m;
  if (v.IsZeroLength()) {
    // Extension lines that start on the dimension line: the text takes the line's left.
    v = (FElement->GetLine()->EndPt() - FElement->GetLine()->StartPt()).RotateHalfPi();
    if (v.IsZeroLength()) return false;
  }
  // Brings the angle into 0 up to 2 pi, as fmod keeps the sign of a negative one.
  double a = std::fmod(v.Angle(), 2 * std::numbers::pi);
  if (a < 0) a += 2 * std::numbers::pi;
  // Into the upper half plane, so that the text reads upright.
  if (a == 0 || a > std::numbers::pi) v = v.InverseXY();
  position = m + v.Normal() * kMarkTextOffset;
  // The text runs at right angles to the offset. With v pointing straight up the angle is 0 and
  // the text is level; with v pointing left it is pi / 2.
  angle = v.Angle() - std::numbers::pi / 2;
  return true;
}

void TMXTGLSSizeMark::DrawText(scene::TGLRenderContext& ctx) {
  THVNVector2d position;
  double angle = 0;
  if (!FService || !TextPlace(position, angle)) return;
  // The window's y runs down from the top while the ortho pass counts from the bottom, hence the
  // viewport height minus y below.
  const auto s = FService->WorldToScreen({position.X, position.Y, FElement->GetElevation()});
  gl::TGLCanvas& c = *ctx.Canvas;
  c.PushMatrix();
  gl::SHXFontEngine::Instance().DrawText(c, FElement->GetText(), kMarkTextSize, true, s[0],
                                         ctx.ViewportHeight - s[1], angle);
  c.PopMatrix();
}

void TMXTGLSSizeMark::DoRender(scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    gl::TGLCanvas& c = *ctx.Canvas;
    c.PushMatrix();
    // The depth test, lighting, colour and line width changed below are all covered by these
    // groups, so the pop restores them for the next object.
    c.PushAttrib(gl::GLAttrib::kEnable | gl::GLAttrib::kCurrent | gl::GLAttrib::kLine);
    c.Disable(TGLCap::DepthTest);
    c.Disable(TGLCap::Lighting);
    c.LineWidth(1);
    BuildOrCallList(ctx);
    // Picking sees the lines only; the text cannot be hit.
    if (!ctx.Picking) {
      gl::TGLOrth2DDrawGRD::BeginOrtho2D(c, ctx.ViewportWidth, ctx.ViewportHeight);
      c.Enable(TGLCap::Texture2D);
      const auto& color = gl::SHXFontEngine::Instance().DefaultTextColor;
      c.Color(color[0], color[1], color[2], color[3]);
      DrawText(ctx);
      c.Disable(TGLCap::Texture2D);
      gl::TGLOrth2DDrawGRD::EndOrtho2D(c);
    }
    c.PopAttrib();
    c.PopMatrix();
  }
  if (renderChildren) RenderChildren(ctx);
}

}  // namespace view
